// kelctl: the command-line front end of Kel's operations.

#include "cli/KelctlCommands.h"
#include "common/CliServices.h"
#include "common/Error.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QGuiApplication>

#include <memory>

namespace {

void printError(const QString& text) {
    std::fputs(("kelctl: " + text + QLatin1Char('\n')).toUtf8().constData(), stderr);
}

} // namespace

int main(int argc, char** argv) {
    // Results (standard output) and messages (standard error) often go to one file: each line
    // leaves as it is written, so the file holds them whole and in their order.
    std::setvbuf(stdout, nullptr, _IOLBF, BUFSIZ);
    QStringList args;
    for (int i = 1; i < argc; ++i)
        args.append(QString::fromLocal8Bit(argv[i]));
    kel::cli::Options options;
    try {
        options = kel::cli::parseOptions(args);
    } catch (const std::exception& e) {
        printError(kel::errorText(e) + QStringLiteral("；kelctl --help 列出全部命令和选项"));
        return 2;
    }
    // No windows here: image work (photos) needs QtGui's classes, never a display. Printing
    // lays out text, which needs the fonts of a GUI application: one without a screen.
    std::unique_ptr<QCoreApplication> app;
    if (options.command == QLatin1String("print")) {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        app = std::make_unique<QGuiApplication>(argc, argv);
    } else {
        app = std::make_unique<QCoreApplication>(argc, argv);
    }
    // Only init-db creates the program folder; here it is only named.
    if (!options.home.isEmpty())
        qputenv("VERIDAN_HOME", QFile::encodeName(QDir(options.home).absolutePath()));
    kel::CliMessages messages(options.yes);
    kel::CliFileDialogs dialogs(options.openFile, options.saveTo, options.folder);
    kel::CliProgress progress(!options.verbose);
    kel::ui::setMessages(&messages);
    kel::ui::setFileDialogs(&dialogs);
    kel::ui::setProgress(&progress);
    int status = 1;
    try {
        status = kel::cli::runCommand(options, stdout);
        // An operation that reported an error has not succeeded, whatever it returned.
        if (status == 0 && messages.errorsShown() > 0)
            status = 1;
    } catch (const std::exception& e) {
        printError(kel::errorText(e));
        status = 1;
    }
    std::fflush(stdout);
    kel::ui::setMessages(nullptr);
    kel::ui::setFileDialogs(nullptr);
    kel::ui::setProgress(nullptr);
    return status;
}
