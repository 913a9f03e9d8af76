// kelctl: the command-line front end of Kel's operations.

#include "common/CliServices.h"
#include "common/Error.h"
#include "cli/KelctlCommands.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

int main(int argc, char** argv) {
    // No windows here: image work (photos) needs QtGui's classes, never a display.
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments();
    args.removeFirst();
    try {
        const kel::cli::Options options = kel::cli::parseOptions(args);
        if (!options.home.isEmpty()) {
            QDir().mkpath(options.home);
            qputenv("VERIDAN_HOME", QFile::encodeName(QDir(options.home).absolutePath()));
        }
        kel::CliMessages messages(options.yes);
        kel::CliFileDialogs dialogs(options.openFile, options.saveTo, options.folder);
        kel::CliProgress progress(options.quiet);
        kel::ui::setMessages(&messages);
        kel::ui::setFileDialogs(&dialogs);
        kel::ui::setProgress(&progress);
        const int status = kel::cli::runCommand(options, stdout);
        kel::ui::setMessages(nullptr);
        kel::ui::setFileDialogs(nullptr);
        kel::ui::setProgress(nullptr);
        return status != 0 ? status : (messages.errorsShown() > 0 ? 1 : 0);
    } catch (const std::exception& e) {
        std::fputs(("kelctl: " + kel::errorText(e) + QLatin1Char('\n')).toUtf8().constData(),
                   stderr);
        return 1;
    }
}
