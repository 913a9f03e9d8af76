#include "admin/SystemInit.h"

#include "admin/PackageArchive.h"
#include "admin/XmlTable.h"
#include "app/Globals.h"
#include "common/AppPaths.h"
#include "common/Error.h"
#include "common/Messages.h"
#include "common/UiServices.h"
#include "data/KelDataModule.h"

#include <QDir>
#include <QFileInfo>

namespace kel {

namespace {

InitStep codeStep(const char* text, const char* file, const char* table,
                  std::initializer_list<const char*> elements) {
    InitStep s{QString::fromUtf8(text),
               QString::fromLatin1(file),
               QString::fromLatin1(table),
               QStringLiteral("select * from ") + QLatin1String(table),
               {}};
    for (const char* e : elements)
        s.elements << QLatin1String(e);
    return s;
}

QVector<InitStep> buildSteps() {
    InitStep batch = codeStep("正在导入认定时间信息......", "INFO.xml", "bmd",
                              {"BSID", "BSNAME", "VALIDBEGINDATE", "VALIDENDDATE"});
    batch.select = QStringLiteral("select PCID,PCNAME,VALIDBEGINDATE,VALIDENDDATE from bmd");
    return {
        {QStringLiteral("正在导入用户信息......"), {}, {}, {}, {}},
        batch,
        codeStep("正在导入资格种类......", "CERTIFICATIONTYPE.xml", "zgzl",
                 {"CTID", "CTNAME", "RTSID"}),
        codeStep("正在导入政治面貌......", "POLITICS.xml", "zzmm", {"POLIID", "POLINAME"}),
        codeStep("正在导入民族......", "NATION.xml", "mz", {"NATID", "NATNAME"}),
        codeStep("正在导入专业类别......", "CATEGORY.xml", "zylb", {"CATEGORYID", "CATEGORYNAME"}),
        codeStep("正在导入证件类型......", "IDTYPE.xml", "zjlx", {"IDTYPEID", "IDTYPENAME"}),
        codeStep("正在导入性别......", "SEX.xml", "xb", {"SEXID", "SEXNAME"}),
        codeStep("正在导入所学专业......", "SPECIALTY.xml", "sxzy", {"SPEID", "SPENAME", "PSPEID"}),
        codeStep("正在导入最高学位......", "DEGREE.xml", "zgxw", {"DEGID", "DEGNAME"}),
        codeStep("正在导入最高学历......", "EDUBACKGROUND.xml", "zgxl", {"EBID", "EBNAME"}),
        codeStep("正在导入从事职业......", "OCCUPATION.xml", "cszy", {"OCCUID", "OCCUNAME"}),
        codeStep("正在导入技术职务......", "TECHNIQUEJOB.xml", "jszw", {"TJID", "TJNAME", "PTJID"}),
        codeStep("正在导入任教学科......", "TEACHSUBJECT.xml", "rjxk", {"TSID", "TSNAME", "PTSID"}),
        codeStep("正在导入任教思想品德鉴定意见......", "CHARACTER.xml", "sxpd", {"CHID", "CHNAME"}),
        codeStep("正在导入身体和健康状况......", "HEALTH.xml", "Stzk", {"HEAID", "HEANAME"}),
        codeStep("正在导入修学教育学（高等教育学）、教育心理学（高等教育心理学）课程情况......",
                 "COURCE.xml", "Xxkc", {"COURCEID", "COURCENAME"}),
        codeStep("正在导入普通话水平......", "PUTONGHUA.xml", "Pth", {"PTHID", "PTHNAME"}),
    };
}

QStringList xmlFilesIn(const QString& folder) {
    // Without QDir::CaseSensitive the pattern matches *.XML as well.
    return QDir(folder).entryList({QStringLiteral("*.xml")},
                                  QDir::Files | QDir::Hidden | QDir::System);
}

// Batch numbers are decimal integers; anything else cannot be compared.
qint64 batchNumber(const QString& text, const QString& what) {
    bool ok = false;
    const qint64 n = text.trimmed().toLongLong(&ok);
    if (!ok)
        throw Error(QStringLiteral("%1“%2”不是有效的整数，无法比较批次").arg(what, text));
    return n;
}

} // namespace

const QVector<InitStep>& InitSteps() {
    static const QVector<InitStep> steps = buildSteps();
    return steps;
}

const QStringList& RequiredPackageFiles() {
    static const QStringList files = {
        QStringLiteral("INFO.xml"),
        QStringLiteral("TECHNIQUEJOB.xml"),
        QStringLiteral("NATION.xml"),
        QStringLiteral("CATEGORY.xml"),
        QStringLiteral("IDTYPE.xml"),
        QStringLiteral("SEX.xml"),
        QStringLiteral("TEACHSUBJECT.xml"),
        QStringLiteral("SPECIALTY.xml"),
        QStringLiteral("OCCUPATION.xml"),
        QStringLiteral("EDUBACKGROUND.xml"),
        QStringLiteral("DEGREE.xml"),
        QStringLiteral("POLITICS.xml"),
        QStringLiteral("CHARACTER.xml"),
        QStringLiteral("HEALTH.xml"),
        QStringLiteral("COURCE.xml"),
        QStringLiteral("PUTONGHUA.xml"),
        QStringLiteral("CERTIFICATIONTYPE.xml"),
    };
    return files;
}

bool CheckPackageFiles(const QString& folder) {
    const QStringList present = xmlFilesIn(folder);
    for (const QString& required : RequiredPackageFiles())
        if (!present.contains(required, Qt::CaseInsensitive))
            return false;
    return true;
}

QString FindFileNoCase(const QString& folder, const QString& name) {
    const QDir dir(folder);
    for (const QString& f : dir.entryList(QDir::Files | QDir::Hidden | QDir::System))
        if (f.compare(name, Qt::CaseInsensitive) == 0)
            return dir.filePath(f);
    return {};
}

void DeleteExtractedXml(const QString& folder) {
    QDir dir(folder);
    for (const QString& f : xmlFilesIn(folder))
        dir.remove(f);
}

SystemInit::SystemInit(TkelDataModule& dm, Hooks hooks) : dm_(dm), hooks_(std::move(hooks)) {}

QString SystemInit::packageFolder() {
    return AppFile(QStringLiteral("initinfo"));
}

bool SystemInit::run() {
    const QString archive = ui::fileDialogs().openFile(
        QStringLiteral("Open Existing ZIP File"),
        QStringLiteral("ZIP Files (*.ZIP, *.EXE) (*.zip *.ZIP *.exe *.EXE)"));
    if (archive.isEmpty()) {
        ShowAttention(QStringLiteral("用户中途放弃选择zip文件！"));
        return false;
    }
    return importPackage(archive);
}

bool SystemInit::importPackage(const QString& archivePath) {
    const QString folder = packageFolder();
    if (!ExtractPackage(folder, archivePath, true, dm_.PackagePassword(), true)) {
        ShowAttention(QStringLiteral("解压失败！请重试！"));
        return false;
    }
    if (!CheckPackageFiles(folder)) {
        stopWithMessage(QStringLiteral("所选择的目录下的参数文件不全，导入失败"));
        return false;
    }
    if (!globals().BatchPcid.isEmpty() && !compareBatch(folder))
        return false;
    loadTables(folder);
    DeleteExtractedXml(folder);
    if (hooks_.afterImport)
        hooks_.afterImport();
    else
        ReloadBatchValues(dm_);
    ui::progress().setText(QStringLiteral("导入成功！"));
    ShowNotice(QStringLiteral("导入成功！"));
    return true;
}

void SystemInit::stopWithMessage(const QString& text) {
    DeleteExtractedXml(packageFolder());
    ShowAttention(text);
}

bool SystemInit::compareBatch(const QString& folder) {
    QString newPcid, error;
    bool first = true;
    const bool parsed = ReadXmlRecords(
        FindFileNoCase(folder, QStringLiteral("info.xml")), {QStringLiteral("BSID")},
        [&](const QStringList& values) {
            if (std::exchange(first, false))
                newPcid = values.at(0);
        },
        error);
    if (!parsed) {
        // The extracted files stay; a later attempt replaces them by newer entries only.
        ShowAttention(XmlLoadFailedText(error));
        return false;
    }
    const QString current = globals().BatchPcid;
    qint64 newer = 0, now = 0;
    try {
        newer = batchNumber(newPcid, QStringLiteral("参数文件的批次号"));
        now = batchNumber(current, QStringLiteral("当前批次号"));
    } catch (...) {
        DeleteExtractedXml(folder);
        throw;
    }
    if (newer < now) {
        stopWithMessage(
            QStringLiteral("将要导入的参数文件比现在正在使用的参数文件旧，不能执行导入！"));
        return false;
    }
    if (newer == now) {
        dm_.ExecSql(QStringLiteral("delete from bmd where pcid=?"), {current});
        return true;
    }
    return backupPreviousBatch(current.trimmed());
}

bool SystemInit::backupPreviousBatch(const QString& currentPcid) {
    ShowAttention(QStringLiteral("将要导入的是新的参数文件，上一批次的数据将被清除，"
                                 "清除数据前会把上一批次的数据导出，\r"
                                 "请您妥善保存导出的备份文件！"));
    const QString target =
        ui::fileDialogs().saveFile(QStringLiteral("数据备份"), QStringLiteral("数据库文件(*.db)"),
                                   QStringLiteral("bmk") + currentPcid, QStringLiteral("db"));
    if (target.isEmpty()) {
        DeleteExtractedXml(packageFolder());
        return false;
    }
    if (QFileInfo::exists(target) && !AskQuestion(QStringLiteral("文件已经存在是否覆盖？"))) {
        DeleteExtractedXml(packageFolder());
        return false;
    }
    ui::progress().setText(QStringLiteral("正在备份数据......"));
    ui::progress().keepAlive();
    // The previous batch's applicants are cleared only after both copies are verified.
    try {
        const QFileInfo working(dm_.databasePath());
        if (QFileInfo(target).absoluteFilePath() == working.absoluteFilePath() ||
            QFileInfo(target).canonicalFilePath() == working.canonicalFilePath())
            throw Error(QStringLiteral("备份文件不能是正在使用的数据库文件"));
        dm_.db().backupTo(target);
        dm_.db().backupTo(
            AppFile(QStringLiteral("Data/bmk") + currentPcid + QStringLiteral(".db")));
    } catch (const std::exception& e) {
        stopWithMessage(QStringLiteral("数据备份失败\r\r") + errorText(e));
        return false;
    }
    dm_.ClearApplicants();
    dm_.ClearRestrictions();
    dm_.ClearQueryTemp();
    if (hooks_.afterClear)
        hooks_.afterClear();
    return true;
}

void SystemInit::loadTables(const QString& folder) {
    for (const InitStep& step : InitSteps()) {
        ui::progress().setText(step.text);
        ui::progress().keepAlive();
        if (step.table.isEmpty())
            continue;
        dm_.ExecSql(QStringLiteral("delete from ") + step.table);
        Dataset* query = dm_.RunQuery(step.select);
        // A file that cannot be parsed has been reported and leaves its table empty.
        LoadXmlTable(FindFileNoCase(folder, step.file), dm_.db(), *query, step.elements);
    }
}

} // namespace kel
