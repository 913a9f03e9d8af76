#include "cli/KelctlCommands.h"

#include "common/AppPaths.h"
#include "common/CliServices.h"
#include "common/Error.h"
#include "data/KelDataModule.h"
#include "query/RosterExport.h"

#include <QDir>
#include <QFileInfo>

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

// The file the roster goes to: a workbook always ends in .xlsx, so any other name gets it,
// as the save dialog gives the extension to a name typed without one.
QString rosterFile(const QString& given) {
    if (given.endsWith(QLatin1String(".xlsx"), Qt::CaseInsensitive))
        return given;
    return given + QStringLiteral(".xlsx");
}

// The workbook library only says "usually a permissions error" when it cannot create the
// file; the reasons an operator can act on are checked here, before anything is written.
void checkTarget(const QString& file) {
    const QFileInfo target(file);
    const QString folder = QDir::toNativeSeparators(target.absolutePath());
    if (!QFileInfo(target.absolutePath()).isDir())
        throw Error(QStringLiteral("无法导出花名册到 %1：文件夹 %2 不存在").arg(file, folder));
    if (target.isDir())
        throw Error(QStringLiteral("无法导出花名册到 %1：这是一个文件夹").arg(file));
    if (!QFileInfo(target.absolutePath()).isWritable())
        throw Error(QStringLiteral("无法导出花名册到 %1：文件夹 %2 不可写").arg(file, folder));
}

} // namespace

// kelctl roster --out FILE[.xlsx]
int roster(const Options& options, std::FILE* out) {
    const QString given = options.value(QStringLiteral("out")).trimmed();
    if (given.isEmpty())
        throw Error(QStringLiteral("roster 需要 --out 文件（Excel 工作簿 .xlsx）"));
    const QString target = rosterFile(given);
    checkTarget(target);
    TkelDataModule dm(AppPath());
    SaveDialogAnswer answer(target);
    if (!ExportRoster(dm, RosterRows::All)) {
        std::fputs(QStringLiteral("kelctl: 花名册未导出：%1\n").arg(target).toUtf8().constData(),
                   stderr);
        return 1;
    }
    std::fputs(QStringLiteral("花名册已导出：%1\n").arg(target).toUtf8().constData(), out);
    return 0;
}

} // namespace kel::cli
