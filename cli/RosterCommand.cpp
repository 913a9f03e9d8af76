#include "cli/KelctlCommands.h"

#include "common/AppPaths.h"
#include "common/CliServices.h"
#include "common/Error.h"
#include "data/KelDataModule.h"
#include "query/ExcelTools.h"
#include "query/RosterExport.h"

namespace kel::cli {

namespace {

// The export asks for its file through the save dialog; --out answers it for this command.
class SaveDialogAnswer {
public:
    explicit SaveDialogAnswer(const QString& path)
        : previous_(&ui::fileDialogs()), answer_(QString(), path, QString()) {
        ui::setFileDialogs(&answer_);
    }
    ~SaveDialogAnswer() { ui::setFileDialogs(previous_); }
    SaveDialogAnswer(const SaveDialogAnswer&) = delete;
    SaveDialogAnswer& operator=(const SaveDialogAnswer&) = delete;

private:
    FileDialogs* previous_;
    CliFileDialogs answer_;
};

} // namespace

// kelctl roster --out FILE.xlsx
int roster(const Options& options, std::FILE* out) {
    const QString target = options.value(QStringLiteral("out")).trimmed();
    if (target.isEmpty())
        throw Error(QStringLiteral("roster 需要 --out FILE.xlsx"));
    TkelDataModule dm(AppPath());
    SaveDialogAnswer answer(target);
    if (!ExportRoster(dm, RosterRows::All))
        return 1;
    const QString line = QStringLiteral("roster: %1\n").arg(workbookTarget(target));
    std::fputs(line.toUtf8().constData(), out);
    return 0;
}

} // namespace kel::cli
