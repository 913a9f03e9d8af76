#include "cli/KelctlCommands.h"

#include "admin/SystemInit.h"
#include "app/Globals.h"
#include "common/AppPaths.h"
#include "common/CliServices.h"
#include "common/Error.h"
#include "data/KelDataModule.h"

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

private:
    FileDialogs* previous_;
    CliFileDialogs answers_;
};
} // namespace

// kelctl init-package PACKAGE [--backup-to FILE] [--yes]
// The package answers the open dialog, --backup-to the save dialog of a new batch's
// backup, --yes the overwrite question.
int initPackage(const Options& o, std::FILE* out) {
    if (o.arguments.size() != 1)
        throw Error(QStringLiteral("init-package 需要参数包文件：init-package PACKAGE "
                                   "[--backup-to FILE] [--yes]"));
    TkelDataModule dm(AppPath());
    ReloadBatchValues(dm);
    DialogAnswers answers(o.arguments.first(), o.value(QStringLiteral("backup-to")));
    if (!SystemInit(dm).run())
        return 1;
    std::fputs(
        (QStringLiteral("batch: ") + globals().BatchPcid + QLatin1Char('\n')).toUtf8().constData(),
        out);
    return 0;
}

} // namespace kel::cli
