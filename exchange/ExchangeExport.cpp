#include "exchange/ExchangeExport.h"

#include "common/AppPaths.h"
#include "common/Clock.h"
#include "common/Error.h"
#include "common/Messages.h"
#include "common/PackageArchive.h"
#include "common/PendingFile.h"
#include "common/ScratchFolder.h"
#include "common/UiServices.h"
#include "data/KelDataModule.h"
#include "data/Schema.h"
#include "exchange/ExchangeXml.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QThread>

#include <cerrno>
#include <cstdio>
#include <deque>
#include <future>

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

bool sameFile(const QString& a, const QString& b) {
    const QFileInfo fa(a), fb(b);
    return fa.absoluteFilePath() == fb.absoluteFilePath() ||
           (fa.exists() && fa.canonicalFilePath() == fb.canonicalFilePath());
}

// The archives "<name>[n].zip" that an export under the chosen name writes, as they stand
// beside it now.
QStringList uploadArchivesOf(const QString& chosen) {
    const QFileInfo first(UploadArchiveName(chosen, 1));
    const QString base = first.fileName().chopped(QStringLiteral("[1].zip").size());
    const QRegularExpression pattern(QStringLiteral("^") + QRegularExpression::escape(base) +
                                         QStringLiteral("\\[[0-9]+\\]\\.zip$"),
                                     QRegularExpression::CaseInsensitiveOption);
    QStringList found;
    const QDir dir = first.absoluteDir();
    for (const QString& name : dir.entryList(QDir::Files))
        if (pattern.match(name).hasMatch())
            found << dir.filePath(name);
    return found;
}

} // namespace

void ClearTmpFolder() {
    ScratchFolder::remove(tmpFolder());
}

QString UploadArchiveName(const QString& chosen, int number) {
    QString base = chosen;
    if (base.endsWith(QLatin1String(".zip"), Qt::CaseInsensitive))
        base.chop(4);
    return base + QLatin1Char('[') + QString::number(number) + QStringLiteral("].zip");
}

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
    // Archives of an earlier export under this name would pass for part of this one.
    const QStringList earlier = uploadArchivesOf(chosen);
    if (!earlier.isEmpty() &&
        !AskQuestion(QStringLiteral("已经有同名的上传文件（%1 个），是否删除后重新导出？")
                         .arg(earlier.size())))
        return -1;
    // The archives are made in a folder of their own beside the chosen name and moved there
    // only when all are complete: a failed or killed export leaves no archive that looks
    // usable.
    const QFileInfo target(chosen);
    const PendingFolder staging(chosen);
    QStringList made;
    {
        // The scratch folder is ours alone while the export runs.
        const WriterLock lock = db.lockForWriting();
        Statement st =
            db.prepare(QStringLiteral("SELECT ") + schema::stagedRowsWithPhoto() +
                       QLatin1Char(' ') + selectState3 + QStringLiteral(" ORDER BY q.rowid"));
        RowCursor rows(st);
        // The archives are independent: while other threads compress and encrypt the ones
        // written, this one (the only one that reads the database) writes the next one's
        // files into a folder of its own. Compressing takes most of the time: as many
        // archives at once as there are cores.
        const ScratchFolder tmp(tmpFolder());
        const QString password = dm.PackagePassword();
        const size_t parallel = size_t(qMax(1, QThread::idealThreadCount()));
        std::deque<std::pair<std::future<void>, QString>> zipping; // and the folder it reads
        const auto finishOldest = [&zipping, &staging] {
            try {
                zipping.front().first.get(); // the archive is whole, or its failure is here
            } catch (const Error& e) {
                throw Error(staging.told(e.text()));
            }
            QDir(zipping.front().second).removeRecursively();
            zipping.pop_front();
        };
        for (int n = 1; !rows.atEnd(); ++n) {
            const QDir dir(QDir(tmp.path()).filePath(QString::number(n)));
            if (!QDir().mkpath(dir.path()))
                throw Error(QStringLiteral("无法创建文件夹：") + native(dir.path()));
            const QString kel = dir.filePath(QStringLiteral("kel.xml"));
            const QString lmt = dir.filePath(QStringLiteral("lmt.xml"));
            const QString cjdw = dir.filePath(QStringLiteral("cjdw.xml"));
            WritePersonsXml(kel, rows, mapping, &db);
            writeTableXml(db, QStringLiteral("select * from xzk order by kssj"), lmt);
            writeTableXml(db, QStringLiteral("select * from cjdw"), cjdw);
            while (zipping.size() >= parallel)
                finishOldest();
            made << QFileInfo(UploadArchiveName(chosen, n)).fileName();
            zipping.emplace_back(
                std::async(std::launch::async,
                           [files = QStringList{cjdw, lmt, kel},
                            archive = QDir(staging.path()).filePath(made.last()), password] {
                               ZipFiles(files, archive, password, ZipSpeed::Fast);
                           }),
                dir.path());
        }
        while (!zipping.empty())
            finishOldest();
    }
    for (const QString& old : earlier)
        if (!QFile::remove(old))
            throw Error(QStringLiteral("无法删除文件：") + native(old));
    QStringList written;
    for (const QString& name : made) {
        const QString from = QDir(staging.path()).filePath(name);
        const QString to = QDir(target.absolutePath()).filePath(name);
        if (::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) != 0)
            throw Error(
                QStringLiteral("无法写入文件 %1：%2").arg(native(to), systemErrorText(errno)));
        written << to;
    }
    // The files are named after the chosen name ("upload[1].zip" for "upload.zip"): say which.
    ShowAttention(QStringLiteral("导出完毕，共导出") + QString::number(total) +
                  QStringLiteral("条数据！") + WrittenFilesText(written));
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
    if (sameFile(target, dm.databasePath()))
        throw Error(QStringLiteral("合并文件不能是正在使用的数据库文件：") + native(target));
    // Built under a name of its own beside the target; the target is replaced only when the
    // copy is complete.
    PendingFile partial(target);
    int count = 0;
    try {
        db.backupTo(partial.path());
        Database copy;
        copy.open(partial.path(), db.key());
        {
            Transaction tx(copy);
            // The chosen applicants keep their own rows, photos and all.
            copy.exec(QStringLiteral("DELETE FROM bm WHERE id NOT IN (SELECT id FROM querytemp)"));
            copy.exec(
                QStringLiteral("DELETE FROM grjl WHERE bmid NOT IN (SELECT id FROM querytemp)"));
            // What goes to the other office is what its merge reads: this station's scratch
            // tables (the staged set, the last merge's duplicates) and its operator account
            // stay here.
            copy.exec(QStringLiteral("DELETE FROM querytemp"));
            copy.exec(QStringLiteral("DELETE FROM kelusers"));
            if (copy.tableExists(QStringLiteral("Errtemp")))
                copy.exec(QStringLiteral("DELETE FROM Errtemp"));
            tx.commit();
        }
        // The pages of the rows left out would otherwise still lie in the file.
        copy.exec(QStringLiteral("VACUUM"));
        count = int(copy.scalar(QStringLiteral("SELECT count(*) FROM bm")).toLongLong());
    } catch (const DbError& e) {
        throw DbError(partial.told(e.text()), e.kind(), e.code());
    }
    partial.commit();
    ShowAttention(QStringLiteral("导出完毕，共导出") + QString::number(count) +
                  QStringLiteral("条数据！") + WrittenFilesText({target}));
    return count;
}

} // namespace kel
