#include "cli/KelctlCommands.h"

#include "admin/SystemInit.h"
#include "common/AppPaths.h"
#include "common/CliServices.h"
#include "common/Error.h"
#include "data/KelDataModule.h"
#include "data/Session.h"

namespace kel::cli {

namespace {
// Puts the command's own answers for the open and save dialogs in place for one run.
class DialogAnswers {
public:
    DialogAnswers(const QString& open, const QString& save)
        : previous_(&ui::fileDialogs()), answers_(open, save, {}) {
        ui::setFileDialogs(&answers_);
    }
    ~DialogAnswers() { ui::setFileDialogs(previous_); }
    DialogAnswers(const DialogAnswers&) = delete;
    DialogAnswers& operator=(const DialogAnswers&) = delete;

    const CliFileDialogs& answers() const { return answers_; }

private:
    FileDialogs* previous_;
    CliFileDialogs answers_;
};

void printError(const QString& text) {
    std::fputs((QStringLiteral("kelctl: ") + text + QLatin1Char('\n')).toUtf8().constData(),
               stderr);
}
} // namespace

// kelctl init-package PACKAGE [--backup-to FILE] [--yes]
// The package answers the open dialog, --backup-to the save dialog of a new batch's
// backup, --yes the overwrite question.
int initPackage(const Options& o, std::FILE* out) {
    if (o.arguments.size() != 1)
        throw Error(QStringLiteral("init-package 需要参数包文件：init-package 参数包 "
                                   "[--backup-to 文件] [--yes]"));
    TkelDataModule dm(AppPath());
    ReloadBatchValues(dm);
    QString backup = o.value(QStringLiteral("backup-to"));
    if (backup.isEmpty())
        backup = o.saveTo;
    DialogAnswers dialogs(o.arguments.first(), backup);
    if (!SystemInit(dm).run()) {
        // The import asks for the backup of the previous batch through the save dialog and
        // stops without a word when it is cancelled, as an operator who cancelled knows why.
        // Here nobody cancelled: the command line had no answer, so say which one it needs.
        if (dialogs.answers().unanswered(CliFileDialogs::Kind::Save))
            printError(QStringLiteral("参数包属于新的批次，导入前须备份当前批次 %1 的数据库："
                                      "请用 --backup-to 文件 指定备份文件。未导入任何数据")
                           .arg(globals().BatchPcid));
        else
            printError(QStringLiteral("未导入参数包 %1").arg(o.arguments.first()));
        return 1;
    }
    std::fputs((QStringLiteral("当前批次：") + globals().BatchPcid + QLatin1Char('\n'))
                   .toUtf8()
                   .constData(),
               out);
    return 0;
}

} // namespace kel::cli
