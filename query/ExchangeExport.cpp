/*
 * Hands applicants on in two forms: numbered zip archives of XML files, and a cut-down copy of the
 * database. Both read their choice from querytemp, so staging has to come first; StageApplicants
 * here fills it by state. The archives take only staged rows of state 3, the copy whichever are
 * staged. Both exports return the number of applicants, or -1 when there is nothing to export or
 * the operator backs out, and leave failures to the caller as exceptions.
 */
#include "query/ExchangeExport.h"

#include "admin/PackageArchive.h"
#include "common/AppPaths.h"
#include "common/Clock.h"
#include "common/Error.h"
#include "common/Messages.h"
#include "common/ScratchFolder.h"
#include "common/UiServices.h"
#include "data/KelDataModule.h"
#include "data/Schema.h"
#include "query/ExchangeXml.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace kel {

namespace {

QString native(const QString& path) {
    return QDir::toNativeSeparators(path);
}

QString today() {
    return clock::today().toString(QStringLiteral("yyyy-MM-dd"));
}

QString tmpFolder() {
    return AppFile(QStringLiteral("tmp"));
}

// A table's first rows as an exchange file of its own columns.
void writeTableXml(Database& db, const QString& select, const QString& file) {
    Statement st = db.prepare(select);
    RowCursor rows(st);
    WritePersonsXml(file, rows);
}

// The canonical paths see through links, but Qt gives an empty one for a missing file; without the
// exists() test two missing files would count as the same.
bool sameFile(const QString& a, const QString& b) {
    const QFileInfo fa(a), fb(b);
    return fa.absoluteFilePath() == fb.absoluteFilePath() ||
           (fa.exists() && fa.canonicalFilePath() == fb.canonicalFilePath());
}

void removeQuietly(const QString& path) {
    QFile::remove(path);
    QFile::remove(path + QStringLiteral("-journal"));
}

} // namespace

void ClearTmpFolder() {
    ScratchFolder::remove(tmpFolder());
}

// The ending is cut off first so that the number lands before it: "list.ZIP" with number 2 gives
// "list[2].zip", and so does plain "list".
QString UploadArchiveName(const QString& chosen, int number) {
    QString base = chosen;
    if (base.endsWith(QLatin1String(".zip"), Qt::CaseInsensitive))
        base.chop(4);
    return base + QLatin1Char('[') + QString::number(number) + QStringLiteral("].zip");
}

// An empty state stages every applicant. The old rows go in the same transaction as the new ones
// come. Rows are inserted by entry time, ties by rowid, and ExportUploadPackage reads them back in
// querytemp's rowid order.
int StageApplicants(TkelDataModule& dm, const QString& state) {
    Database& db = dm.db();
    Transaction tx(db);
    db.exec(QStringLiteral("DELETE FROM querytemp"));
    const QString stage =
        QStringLiteral("INSERT INTO querytemp SELECT ") + schema::stagingSelectList();
    const int n =
        state.isEmpty()
            ? db.exec(stage + QStringLiteral(" FROM bm ORDER BY lrsj, rowid"))
            : db.exec(stage + QStringLiteral(" FROM bm WHERE flag = ? ORDER BY lrsj, rowid"),
                      {state});
    tx.commit();
    return n;
}

int ExportUploadPackage(TkelDataModule& dm, const ExportStatus& status) {
    Database& db = dm.db();
    const QString selectState3 = QStringLiteral("FROM querytemp AS q WHERE q.flag = '3'");
    const int total =
        int(db.scalar(QStringLiteral("SELECT count(*) ") + selectState3).toLongLong());
    if (total == 0) {
        ShowAttention(QStringLiteral("没有可以导出的数据！"));
        return -1;
    }
    const QString chosen = ui::fileDialogs().saveFile(QStringLiteral("导出网络版上传文件"),
                                                      QStringLiteral("zip压缩包(*.zip)"), today(),
                                                      QStringLiteral("zip"));
    if (chosen.isEmpty())
        return -1;
    const ExchangeMapping mapping = ReadExchangeMapping(AppFile(QStringLiteral("conf/datatoweb")));
    if (status)
        status(QStringLiteral("正在导出数据，请稍候......"));
    // The scratch folder is ours alone while the export runs.
    const WriterLock lock = db.lockForWriting();
    Statement st =
        db.prepare(QStringLiteral("SELECT ") + schema::stagedRowsWithPhoto() + QLatin1Char(' ') +
                   selectState3 + QStringLiteral(" ORDER BY q.rowid"));
    RowCursor rows(st);
    // One cursor serves all archives: each pass goes on at the row where the last one stopped, and
    // the loop ends when none is left.
    for (int n = 1; !rows.atEnd(); ++n) {
        const ScratchFolder tmp(tmpFolder());
        const QDir dir(tmp.path());
        const QString kel = dir.filePath(QStringLiteral("kel.xml"));
        const QString lmt = dir.filePath(QStringLiteral("lmt.xml"));
        const QString cjdw = dir.filePath(QStringLiteral("cjdw.xml"));
        WritePersonsXml(kel, rows, mapping, &db);
        // Both tables are written again for each archive, so each one carries them beside its
        // share of the applicants.
        writeTableXml(db, QStringLiteral("select * from xzk order by kssj"), lmt);
        writeTableXml(db, QStringLiteral("select * from cjdw"), cjdw);
        ZipFiles({cjdw, lmt, kel}, UploadArchiveName(chosen, n), dm.PackagePassword());
    }
    ShowAttention(QStringLiteral("导出完毕，共导出") + QString::number(total) +
                  QStringLiteral("条数据！"));
    return total;
}

int ExportMergeDatabase(TkelDataModule& dm) {
    const QString target = ui::fileDialogs().saveFile(QStringLiteral("导出单机版合并文件"),
                                                      QStringLiteral("数据库文件(*.db)"), today(),
                                                      QStringLiteral("db"));
    if (target.isEmpty())
        return -1;
    if (QFileInfo::exists(target) && !AskQuestion(QStringLiteral("文件已经存在是否覆盖？")))
        return -1;
    Database& db = dm.db();
    // An existing target is removed before the finished copy takes its name, so choosing the open
    // database would delete the data being exported.
    if (sameFile(target, dm.databasePath()))
        throw Error(QStringLiteral("合并文件不能是正在使用的数据库文件：") + native(target));
    // Built under a scratch name beside the target; the target appears only when complete.
    const QString partial = target + QStringLiteral(".tmp");
    removeQuietly(partial);
    int count = 0;
    try {
        // The whole database is copied first and cut down afterwards, so the deletions touch only
        // the copy. querytemp comes along in it, which is why the conditions below can refer to
        // it.
        db.backupTo(partial);
        Database copy;
        copy.open(partial, db.key());
        {
            // The block ends this transaction before VACUUM, which SQLite refuses to run inside
            // one.
            Transaction tx(copy);
            // The chosen applicants keep their own rows, photos and all.
            copy.exec(QStringLiteral("DELETE FROM bm WHERE id NOT IN (SELECT id FROM querytemp)"));
            copy.exec(
                QStringLiteral("DELETE FROM grjl WHERE bmid NOT IN (SELECT id FROM querytemp)"));
            tx.commit();
        }
        // The pages of the applicants left out would otherwise still lie in the file.
        copy.exec(QStringLiteral("VACUUM"));
        count = int(copy.scalar(QStringLiteral("SELECT count(*) FROM bm")).toLongLong());
        copy.close();
        // QFile::rename does not replace an existing file, so the old target has to go first.
        if (QFileInfo::exists(target) && !QFile::remove(target))
            throw Error(QStringLiteral("无法覆盖文件：") + native(target));
        if (!QFile::rename(partial, target))
            throw Error(QStringLiteral("无法写入文件：") + native(target));
    } catch (...) {
        // The copy is declared inside the try block, so it is already destroyed here and no longer
        // holds the file.
        removeQuietly(partial);
        throw;
    }
    ShowAttention(QStringLiteral("导出完毕，共导出") + QString::number(count) +
                  QStringLiteral("条数据！"));
    return count;
}

} // namespace kel
