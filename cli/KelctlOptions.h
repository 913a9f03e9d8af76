#pragma once
// kelctl's command line: global options, the command and its own options.

#include <QHash>
#include <QString>
#include <QStringList>

namespace kel::cli {

struct Options {
    QString home;         // --home DIR
    bool yes = false;     // --yes: answer every question with Yes
    QString saveTo;       // --save-to FILE: answers save dialogs
    QString openFile;     // --open FILE: answers open dialogs
    QString folder;       // --folder DIR: answers folder dialogs
    bool verbose = false; // --verbose: print the progress texts as the operation goes
    bool help = false;    // --help, -h or the command "help"
    QString command;
    QStringList arguments;          // positional arguments after the command
    QHash<QString, QString> values; // --name VALUE options of the command

    QString value(const QString& name) const { return values.value(name); }
};

// Throws kel::Error on an unknown or incomplete option.
Options parseOptions(const QStringList& args);

} // namespace kel::cli
