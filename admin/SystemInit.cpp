/*
 * Replaces the batch record and the code tables with the contents of a chosen package. The import
 * extracts the archive into a scratch folder, checks that the files are there, reads the batch
 * number and compares it with the current one. A newer batch first needs a successful backup. The
 * old data is then cleared and the tables loaded in one transaction, and the hooks refresh the
 * caller after the commit. The step list drives the load: each step names the file, the table and
 * the elements that go into its columns.
 */
#include "admin/SystemInit.h"

#include "admin/XmlTable.h"
#include "common/AppPaths.h"
#include "common/Error.h"
#include "common/IniFile.h"
#include "common/Messages.h"
#include "common/PackageArchive.h"
#include "common/ScratchFolder.h"
#include "common/TextUtils.h"
#include "common/UiServices.h"
#include "data/KelDataModule.h"
#include "data/Session.h"

#include <QDir>
#include <QFileInfo>

namespace kel {

namespace {

// The select takes whole rows, so the elements must be listed in the table's own column order.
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

// The batch step replaces the default select with named columns, because the element names differ
// from the column names: BSID goes into PCID and BSNAME into PCNAME, paired by position. The first
// step has only a text, which makes 18 steps for 17 files.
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

// Returns bare names, not paths. Hidden and system files count too, so a file's attributes do not
// make it look missing.
QStringList xmlFilesIn(const QString& folder) {
    // Without QDir::CaseSensitive the pattern matches *.XML as well.
    return QDir(folder).entryList({QStringLiteral("*.xml")},
                                  QDir::Files | QDir::Hidden | QDir::System);
}

QString native(const QString& path) {
    return QDir::toNativeSeparators(path);
}

// A batch number is a whole number of digits alone, small enough to compare.
bool parseBatchNumber(const QString& text, qint64& number) {
    // toLongLong refuses a number too large for 64 bits but accepts a sign; the digits test turns
    // "-5" away. number is written even when the result is false, so callers must test the result
    // first.
    bool ok = false;
    number = text.toLongLong(&ok);
    return ok && IsDigits(text);
}

// The current batch number of the working database; anything but a whole number cannot be
// compared and is an error of the database, not of the package.
qint64 currentBatchNumber(const QString& text) {
    qint64 n = 0;
    if (!parseBatchNumber(text, n))
        throw Error(QStringLiteral("当前批次号“%1”不是有效的整数，无法比较批次").arg(text));
    return n;
}

// Where the last package was chosen from, remembered for the next time.
const QString kPathSection = QStringLiteral("path");
const QString kPackageFolderKey = QStringLiteral("package");

// A remembered folder that has since been removed falls back to the home folder, as does a missing
// entry.
QString lastPackageFolder() {
    try {
        const QString folder =
            ReadIniString(AppFile(QStringLiteral("main.ini")), kPathSection, kPackageFolderKey);
        if (!folder.isEmpty() && QFileInfo(folder).isDir())
            return folder;
    } catch (const std::exception&) {
        // An unreadable main.ini only means no remembered folder.
    }
    return QDir::homePath();
}

void rememberPackageFolder(const QString& archive) {
    try {
        WriteIniString(AppFile(QStringLiteral("main.ini")), kPathSection, kPackageFolderKey,
                       QFileInfo(archive).absolutePath());
    } catch (const std::exception&) {
        // Not remembering the folder does not stop the import.
    }
}

} // namespace

// Built on the first call and kept for the life of the program, so the returned reference stays
// valid.
const QVector<InitStep>& InitSteps() {
    static const QVector<InitStep> steps = buildSteps();
    return steps;
}

// A file named in buildSteps belongs here too, since this list alone decides whether a package is
// complete before anything is cleared. The order does not matter.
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

// Tests presence only, not content. Extra XML files are ignored, and "info.XML" satisfies
// "INFO.xml".
bool CheckPackageFiles(const QString& folder) {
    const QStringList present = xmlFilesIn(folder);
    for (const QString& required : RequiredPackageFiles())
        if (!present.contains(required, Qt::CaseInsensitive))
            return false;
    return true;
}

// Gives the path with the name as it is spelled on disk, which a case-sensitive file system needs
// to open it.
QString FindFileNoCase(const QString& folder, const QString& name) {
    const QDir dir(folder);
    for (const QString& f : dir.entryList(QDir::Files | QDir::Hidden | QDir::System))
        if (f.compare(name, Qt::CaseInsensitive) == 0)
            return dir.filePath(f);
    return {};
}

SystemInit::SystemInit(TkelDataModule& dm, Hooks hooks) : dm_(dm), hooks_(std::move(hooks)) {}

QString SystemInit::packageFolder() {
    return AppFile(QStringLiteral("initinfo"));
}

bool SystemInit::run() {
    const QString archive = ui::fileDialogs().openFile(
        QStringLiteral("Open Existing ZIP File"),
        QStringLiteral("ZIP Files (*.ZIP, *.EXE) (*.zip *.ZIP *.exe *.EXE)"), lastPackageFolder());
    if (archive.isEmpty()) {
        ShowAttention(QStringLiteral("用户中途放弃选择zip文件！"));
        return false;
    }
    // Done before the import, so the folder is remembered even if the package is then refused.
    rememberPackageFolder(archive);
    return importPackage(archive);
}

bool SystemInit::importPackage(const QString& archivePath) {
    // One writer per program folder, from the extraction to the commit; the package goes
    // into a fresh folder, so nothing an earlier run left can pass for part of it.
    const WriterLock lock = dm_.db().lockForWriting();
    // Declared after the lock and so destroyed before it: the folder is removed while other
    // writers are still kept out, on every return path.
    const ScratchFolder work(packageFolder());
    const QString folder = work.path();
    ExtractReport extract;
    if (!ExtractPackage(folder, archivePath, true, dm_.PackagePassword(), true, {}, &extract)) {
        ShowAttention(QStringLiteral("解压失败！请重试！\r\r") + native(archivePath) +
                      QStringLiteral("\r") + extract.failure);
        return false;
    }
    if (!CheckPackageFiles(folder)) {
        // Entries the password did not open were skipped: that, not a short package, is
        // why files are missing.
        ShowAttention(extract.skippedEntries > 0
                          ? QStringLiteral("参数文件密码错误或文件已损坏\r\r") + native(archivePath)
                          : QStringLiteral("所选择的目录下的参数文件不全，导入失败"));
        return false;
    }
    QString newPcid;
    if (!readBatchNumber(folder, newPcid))
        return false;

    // With no current batch there is nothing to compare or back up, and newBatch stays false.
    // Otherwise, with batch 12 current, package 11 is refused, 12 reloads the tables and 13 starts
    // a new batch. The comparison is numeric because as text "9" would sort after "10".
    const QString current = globals().BatchPcid.trimmed();
    bool newBatch = false;
    if (!current.isEmpty()) {
        const qint64 now = currentBatchNumber(current);
        // No check of the conversion is needed: readBatchNumber accepts only text that converts.
        const qint64 next = newPcid.toLongLong();
        if (next < now) {
            ShowAttention(
                QStringLiteral("将要导入的参数文件比现在正在使用的参数文件旧，不能执行导入！"));
            return false;
        }
        newBatch = next > now;
        // Comes before the transaction opens, so a cancelled or failed backup ends the import with
        // the database untouched.
        if (newBatch && !backupPreviousBatch(current))
            return false;
    }

    // Everything below commits once at the end, or not at all.
    {
        // The block ends the transaction before the hooks run, so they read committed data.
        // Leaving it without commit, by return or by exception, undoes the clearing as well as the
        // loading.
        Transaction tx(dm_.db());
        if (newBatch) {
            dm_.ClearApplicants();
            dm_.ClearRestrictions();
            dm_.ClearQueryTemp();
        } else if (!current.isEmpty()) {
            // Importing the current batch again keeps the applicants and restrictions; the batch
            // row and the code tables are replaced.
            dm_.ExecSql(QStringLiteral("delete from bmd where pcid=?"), {current});
        }
        if (!loadTables(folder, newPcid))
            return false;
        tx.commit();
    }
    if (newBatch && hooks_.afterClear)
        hooks_.afterClear();
    // The hook takes the place of ReloadBatchValues, so it must re-read the batch itself: the next
    // import compares against globals().BatchPcid.
    if (hooks_.afterImport)
        hooks_.afterImport();
    else
        ReloadBatchValues(dm_);
    ui::progress().setText(QStringLiteral("导入成功！"));
    ShowNotice(QStringLiteral("导入成功！"));
    return true;
}

bool SystemInit::readBatchNumber(const QString& folder, QString& pcid) {
    const QString info = FindFileNoCase(folder, QStringLiteral("info.xml"));
    QStringList numbers;
    QString error;
    if (!ReadXmlRecords(
            info, {QStringLiteral("BSID")},
            [&](const QStringList& values) {
                // Keeps at most two entries, enough to tell none, one and several apart. Records
                // 7, 8 and 9 leave "7" and "…", so the size is 2 and the package is refused.
                if (numbers.size() < 2)
                    numbers << values.at(0).trimmed();
                else
                    numbers.last() = QStringLiteral("…");
            },
            error)) {
        ShowAttention(XmlLoadFailedText(info, error));
        return false;
    }
    // One package carries one batch: with several, which one would be current is a guess.
    if (numbers.size() != 1) {
        ShowAttention(numbers.isEmpty()
                          ? QStringLiteral("参数文件 INFO.xml 中没有批次记录，导入失败")
                          : QStringLiteral("参数文件 INFO.xml 中有多条批次记录，导入失败"));
        return false;
    }
    // Set before the number is checked, so the caller may use pcid only when the result is true.
    pcid = numbers.first();
    qint64 number = 0;
    if (!parseBatchNumber(pcid, number)) {
        ShowAttention(
            QStringLiteral("参数文件的批次号“%1”不是有效的整数，导入失败").arg(pcid));
        return false;
    }
    return true;
}

// A false result stops the whole import. That covers closing the save dialog and declining to
// overwrite, as well as a failed copy.
bool SystemInit::backupPreviousBatch(const QString& currentPcid) {
    ShowAttention(QStringLiteral("将要导入的是新的参数文件，上一批次的数据将被清除，"
                                 "清除数据前会把上一批次的数据导出，\r"
                                 "请您妥善保存导出的备份文件！"));
    // For current batch 12 the proposed name is "bmk12" with the extension "db".
    const QString target =
        ui::fileDialogs().saveFile(QStringLiteral("数据备份"), QStringLiteral("数据库文件(*.db)"),
                                   QStringLiteral("bmk") + currentPcid, QStringLiteral("db"));
    if (target.isEmpty())
        return false;
    if (QFileInfo::exists(target) && !AskQuestion(QStringLiteral("文件已经存在是否覆盖？")))
        return false;
    ui::progress().setText(QStringLiteral("正在备份数据......"));
    ui::progress().keepAlive();
    // The previous batch's applicants are cleared only after both copies are verified.
    try {
        const QFileInfo working(dm_.databasePath());
        // The absolute paths catch the same file written the same way; the canonical ones also see
        // through links. A target that does not exist yet has an empty canonical path, so it does
        // not match the existing working file. The error is caught below and shown like any other
        // backup failure.
        if (QFileInfo(target).absoluteFilePath() == working.absoluteFilePath() ||
            QFileInfo(target).canonicalFilePath() == working.canonicalFilePath())
            throw Error(QStringLiteral("备份文件不能是正在使用的数据库文件"));
        dm_.db().backupTo(target);
        // A second copy goes into the program's own Data folder without asking, so one remains
        // even if the operator loses the chosen file.
        dm_.db().backupTo(
            AppFile(QStringLiteral("Data/bmk") + currentPcid + QStringLiteral(".db")));
    } catch (const std::exception& e) {
        ShowAttention(QStringLiteral("数据备份失败\r\r") + errorText(e));
        return false;
    }
    return true;
}

// Must run inside the caller's transaction, because each table is emptied before its file is read.
// The update of bmd has no condition and relies on readBatchNumber having admitted a single
// record.
bool SystemInit::loadTables(const QString& folder, const QString& pcid) {
    for (const InitStep& step : InitSteps()) {
        ui::progress().setText(step.text);
        ui::progress().keepAlive();
        if (step.table.isEmpty())
            continue;
        dm_.ExecSql(QStringLiteral("delete from ") + step.table);
        // Run after the delete, so the dataset handed to LoadXmlTable starts without the old rows.
        Dataset* query = dm_.RunQuery(step.select);
        // A file that cannot be read has been reported; the caller's transaction undoes
        // every table loaded so far.
        if (!LoadXmlTable(FindFileNoCase(folder, step.file), dm_.db(), *query, step.elements))
            return false;
        // The batch number is kept as checked: without the blanks around it.
        if (step.table == QLatin1String("bmd"))
            dm_.ExecSql(QStringLiteral("update bmd set PCID=?"), {pcid});
    }
    return true;
}

} // namespace kel
