#include "cli/KelctlCommands.h"
#include "cli/QueryCommand.h"

#include "common/AppPaths.h"
#include "common/CliServices.h"
#include "common/Error.h"
#include "common/Messages.h"
#include "data/KelDataModule.h"
#include "query/ExcelTools.h"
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

// --fields "姓名,性别,...": the labels in their order ("，" separates as well as ",").
QStringList rosterFields(const QString& given) {
    QStringList fields;
    for (QString label : QString(given)
                             .replace(QStringLiteral("，"), QStringLiteral(","))
                             .split(QLatin1Char(','), Qt::SkipEmptyParts))
        if (!(label = label.trimmed()).isEmpty())
            fields << label;
    return fields;
}

} // namespace

// kelctl roster --out FILE[.xlsx]
// kelctl roster --fields "姓名,性别,..." --out FILE[.xlsx] [query options]
int roster(const Options& options, std::FILE* out) {
    const QString given = options.value(QStringLiteral("out")).trimmed();
    if (given.isEmpty())
        throw Error(QStringLiteral("roster 需要 --out 文件（Excel 工作簿 .xlsx）"));
    const bool chosenFields = options.values.contains(QStringLiteral("fields"));
    if (!chosenFields && (hasQueryCriteria(options) || options.values.contains("mode")))
        throw Error(QStringLiteral("查询条件和 --mode 只用于 roster --fields"));
    const QStringList fields = rosterFields(options.value(QStringLiteral("fields")));
    // A label that is not a roster field is refused before anything is staged.
    rosterFieldsStatement(fields);
    const CriteriaQuery q = queryOfOptions(options);
    if (chosenFields && !q.refusal.isEmpty()) {
        ShowAttention(q.refusal);
        return 1;
    }
    const QString target = workbookTarget(given);
    checkTarget(target);
    TkelDataModule dm(AppPath());
    SaveDialogAnswer answer(target);
    bool written = false;
    if (chosenFields) {
        // The query window's roster: the applicants found are staged, as the chosen list is,
        // and stay this run's until the roster is written.
        const WriterLock staged = dm.db().lockForWriting();
        QStringList ids;
        for (const ApplicantEntry& e :
             readEntries(dm.db(), q.statement, EntryLookups::load(dm.db()), EntryShape::Query))
            ids << e.id;
        StageApplicants(dm.db(), ids, ui::progress());
        written = ExportRosterFields(dm, fields);
    } else {
        written = ExportRoster(dm, RosterRows::All);
    }
    if (!written) {
        std::fputs(QStringLiteral("kelctl: 花名册未导出：%1\n").arg(target).toUtf8().constData(),
                   stderr);
        return 1;
    }
    std::fputs(QStringLiteral("花名册已导出：%1\n").arg(target).toUtf8().constData(), out);
    return 0;
}

} // namespace kel::cli
