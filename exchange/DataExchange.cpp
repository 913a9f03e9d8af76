#include "exchange/DataExchange.h"

#include "common/AppPaths.h"
#include "common/Error.h"
#include "common/Messages.h"
#include "common/UiServices.h"
#include "data/Dataset.h"
#include "data/KelDataModule.h"
#include "data/Schema.h"
#include "data/Session.h"
#include "query/ExcelTools.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace kel {

namespace {

const QString kAlias = QStringLiteral("src");

QString native(const QString& path) {
    return QDir::toNativeSeparators(path);
}

bool sameFile(const QString& a, const QString& b) {
    const QFileInfo fa(a), fb(b);
    return fa.absoluteFilePath() == fb.absoluteFilePath() ||
           (fa.exists() && fb.exists() && fa.canonicalFilePath() == fb.canonicalFilePath());
}

// Detaches the other copy whatever happens.
class Attached {
public:
    Attached(TkelDataModule& dm, const QString& path) : db_(dm.db()) {
        dm.AttachCopy(path, kAlias);
    }
    ~Attached() {
        try {
            db_.detach(kAlias);
        } catch (...) {
            // The next attach reports a copy that is still attached.
        }
    }
    Attached(const Attached&) = delete;
    Attached& operator=(const Attached&) = delete;

private:
    Database& db_;
};

// The batch test: the other copy holds a batch row of a batch this database holds.
bool sameBatch(Database& db) {
    return db.scalar(QStringLiteral("SELECT count(*) FROM ") + kAlias +
                     QStringLiteral(".bmd AS x INNER JOIN bmd AS z ON z.pcid = x.pcid"))
               .toLongLong() > 0;
}

QString restrictionColumns(const QString& qualifier) {
    QStringList names;
    for (const QString& c : schema::findTable(QStringLiteral("xzk"))->columnNames())
        if (c != QLatin1String("id"))
            names << qualifier + QLatin1Char('"') + c + QLatin1Char('"');
    return names.join(QStringLiteral(", "));
}

// Every page of the copy is read and checked.
void checkWhole(Database& copy, const QString& path) {
    const QString result = copy.scalar(QStringLiteral("PRAGMA quick_check")).toString();
    if (result != QLatin1String("ok"))
        throw Error(QStringLiteral("数据库文件已损坏：") + native(path));
}

} // namespace

// --- backup ----------------------------------------------------------------------------------

void BackupDatabaseTo(TkelDataModule& dm, const QString& target) {
    if (sameFile(target, dm.databasePath()))
        throw Error(QStringLiteral("备份文件不能是正在使用的数据库文件"));
    dm.db().backupTo(target);
}

bool BackupDatabase(TkelDataModule& dm) {
    const QString target = ui::fileDialogs().saveFile(QStringLiteral("数据备份"), kDatabaseFilter,
                                                      QStringLiteral("bmk") + globals().BatchPcid,
                                                      QStringLiteral("db"));
    if (target.isEmpty())
        return false;
    if (QFileInfo::exists(target) && !AskQuestion(QStringLiteral("文件已经存在是否覆盖？")))
        return false;
    try {
        BackupDatabaseTo(dm, target);
    } catch (const std::exception& e) {
        ShowAttention(QStringLiteral("数据备份失败\r\r") + native(target) + QStringLiteral("\r") +
                      errorText(e));
        return false;
    }
    ShowAttention(QStringLiteral("数据备份成功！"));
    return true;
}

// --- restore ---------------------------------------------------------------------------------

bool RestoreDatabase(TkelDataModule& dm, const std::function<void()>& afterRestore) {
    if (!AskQuestion(
            QStringLiteral("数据恢复会导致在数据备份之后的所有更改都丢失，确实要恢复吗？")))
        return false;
    const QString path = ui::fileDialogs().openFile(QStringLiteral("数据恢复"), kDatabaseFilter);
    if (path.isEmpty() || !QFileInfo(path).isFile())
        return false;
    return RestoreDatabaseFrom(dm, path, afterRestore);
}

bool RestoreDatabaseFrom(TkelDataModule& dm, const QString& path,
                         const std::function<void()>& afterRestore) {
    Database& db = dm.db();
    const WriterLock lock = db.lockForWriting();
    const QString working = dm.databasePath();
    try {
        if (sameFile(path, working))
            throw Error(QStringLiteral("不能用正在使用的数据库文件恢复"));
        Attached source(dm, path);
        if (!sameBatch(db)) {
            ShowNotice(QStringLiteral("将要导入的数据不是相同批次，不能恢复！"));
            return false;
        }
    } catch (const std::exception& e) {
        ShowError(errorText(e));
        return false;
    }

    try {
        // The copy is read by the engine (never copied as a file): it opens with our key, is
        // ours to the last column and reads whole before anything here changes. Its pages
        // then replace the working database's in one engine transaction, in the open file:
        // a kill leaves the old database or the restored one, and another program that has
        // the database open reads the restored one.
        Database source;
        source.open(path, db.key());
        QString problem;
        if (!schema::matches(source, QStringLiteral("main"), &problem, true))
            throw Error(QStringLiteral("不是本系统的数据库文件（") + problem +
                        QStringLiteral("）"));
        checkWhole(source, path);
        db.restoreFrom(source);
        db.scalar(QStringLiteral("SELECT count(*) FROM bmd"));
    } catch (const std::exception& e) {
        ShowError(QStringLiteral("数据恢复失败，数据库没有改变：\r") + native(path) +
                  QStringLiteral("\r") + errorText(e));
        return false;
    }
    if (afterRestore)
        afterRestore();
    else
        ReloadBatchValues(dm);
    ShowNotice(QStringLiteral("数据恢复成功！"));
    return true;
}

// --- merge -----------------------------------------------------------------------------------

bool MergeDatabase(TkelDataModule& dm, const QString& path, const QString& unit,
                   MergeCounts& counts, const std::function<void(const QString&)>& status) {
    counts = {};
    Database& db = dm.db();
    try {
        const WriterLock lock = db.lockForWriting();
        if (sameFile(path, dm.databasePath()))
            throw Error(QStringLiteral("不能合并正在使用的数据库文件"));
        Attached source(dm, path);
        if (!sameBatch(db)) {
            ShowNotice(QStringLiteral("将要导入的数据不是相同批次，不能合并！"));
            return false;
        }
        if (status)
            status(QStringLiteral("正在合并数据，请稍候......"));
        MergeCounts found;
        {
            Transaction tx(db);
            // Restriction entries of persons not yet in the local list; ids are ours.
            db.exec(QStringLiteral("INSERT INTO xzk (") + restrictionColumns({}) +
                    QStringLiteral(") SELECT ") + restrictionColumns(QStringLiteral("z.")) +
                    QStringLiteral(" FROM ") + kAlias +
                    QStringLiteral(".xzk AS z WHERE NOT EXISTS (SELECT 1 FROM xzk AS x "
                                   "WHERE x.sfzh = z.sfzh AND x.xm = z.xm)"));
            found.duplicates = dm.FindDuplicatesIn(kAlias, globals().BatchMaxTypes);
            // The local applicants the chosen file also holds take the chosen unit. The unit is
            // set as a value: Errtemp, made by CREATE TABLE AS, compares ID numbers
            // case-sensitively where bm does not, so a unit read back from it could be none.
            if (found.duplicates > 0 &&
                AskQuestion(QStringLiteral("记录已经存在，是否覆盖采集单位名称？")))
                db.exec(QStringLiteral(
                            "UPDATE main.bm SET cjdw = ? WHERE rowid IN (SELECT a.rowid FROM "
                            "main.bm AS a "
                            "INNER JOIN main.Errtemp AS b ON a.sfzh = b.sfzh AND a.xm = b.xm AND "
                            "a.zgzl = b.zgzl)"),
                        {unit});
            // Every applicant taken from the chosen file carries the chosen unit; the file
            // itself is only read (it may sit on read-only media).
            found.imported = dm.MergeApplicantsFrom(kAlias, unit);
            tx.commit();
        }
        counts = found;
    } catch (const std::exception& e) {
        ShowError(errorText(e));
        return false;
    }
    ShowNotice(QStringLiteral("数据合并完成，导入") + QString::number(counts.imported) +
               QStringLiteral("条，重复") + QString::number(counts.duplicates) +
               QStringLiteral("条。"));
    return true;
}

QString duplicatesStatement() {
    return QStringLiteral("select xm as 姓名,sfzh as 证件号码,gzdw as 工作单位,lxdh as 联系电话 "
                          "from Errtemp");
}

void OfferDuplicates(Dataset& duplicates) {
    if (!duplicates.isEmpty() && AskQuestion(QStringLiteral("是否保存重复的数据？")))
        ExportDataSetToWorkbook(&duplicates, 0);
}

} // namespace kel
