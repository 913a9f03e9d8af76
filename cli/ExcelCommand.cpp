#include "cli/KelctlCommands.h"

#include "common/AppPaths.h"
#include "common/Error.h"
#include "data/KelDataModule.h"
#include "data/Session.h"
#include "exchange/ExcelImport.h"
#include "query/ExcelTools.h"

#include <QDir>
#include <QFileInfo>

namespace kel::cli {

namespace {

void print(std::FILE* out, const QString& line) {
    std::fputs((line + QLatin1Char('\n')).toUtf8().constData(), out);
}

QString workbookArgument(const Options& o, const char* command) {
    if (o.arguments.size() != 1)
        throw Error(QStringLiteral("%1 需要一个 Excel 文件：kelctl %1 文件.xls|文件.xlsx")
                        .arg(QLatin1String(command)));
    return o.arguments.first();
}

} // namespace

// kelctl excel-check FILE: the window's 检测; the problem lines go to standard output, one a
// line, the closing message to standard error. Exit status 0 only for a file without any
// problem line.
int excelCheck(const Options& o, std::FILE* out) {
    const QString file = workbookArgument(o, "excel-check");
    TkelDataModule dm(AppPath());
    ReloadBatchValues(dm);
    CheckOptions options;
    options.maxTypes = globals().BatchMaxTypes;
    const CheckResult result = CheckApplicantWorkbook(
        dm.db(), file, options, [out](const SheetProblem& p) { print(out, p.line()); });
    return result.problems.isEmpty() ? 0 : 1;
}

// kelctl excel-import FILE: the window's 导入, every row of the sheet into the current batch.
int excelImport(const Options& o, std::FILE* out) {
    const QString file = workbookArgument(o, "excel-import");
    TkelDataModule dm(AppPath());
    ReloadBatchValues(dm);
    ImportOptions options;
    options.pcid = globals().BatchPcid;
    options.maxTypes = globals().BatchMaxTypes;
    const ImportResult result = ImportApplicantWorkbook(dm.db(), file, options);
    print(out, QStringLiteral("已导入 %1 条记录到批次 %2").arg(result.imported).arg(options.pcid));
    return 0;
}

// kelctl excel-template --out FILE.xlsx: the empty workbook a collection point fills in.
int excelTemplate(const Options& o, std::FILE* out) {
    QString target = o.value(QStringLiteral("out")).trimmed();
    if (target.isEmpty())
        throw Error(QStringLiteral("excel-template 需要 --out 文件（Excel 工作簿 .xlsx）"));
    target = workbookTarget(target);
    if (QFileInfo(target).isDir())
        throw Error(QStringLiteral("无法写入 %1：这是一个文件夹").arg(target));
    if (QFileInfo::exists(target) && !o.yes)
        throw Error(QStringLiteral("文件 %1 已存在；加 --yes 才会覆盖").arg(target));
    WriteApplicantTemplate(target);
    print(out, QStringLiteral("Excel导入模板已写入：%1").arg(QDir::toNativeSeparators(target)));
    return 0;
}

} // namespace kel::cli
