// kelctl's data-exchange commands, run as the program an operator runs.

#include "ExchangeKelctlFixture.h"

#include "app/ProgramFolder.h"
#include "common/PackageArchive.h"
#include "common/TextCodec.h"
#include "exchange/DataExchange.h"
#include "support/KelctlRunner.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

namespace kel::test {
namespace {

const QString kKelctl = QStringLiteral(KEL_KELCTL);

TEST_F(ExchangeKelctlTest, BackupThenRestore) {
    ProgramRun r = kelctl(
        home(), {QStringLiteral("backup"), QStringLiteral("--out"), path(QStringLiteral("bak"))});
    EXPECT_EQ(r.status, 0) << r.err.toStdString();
    EXPECT_TRUE(r.out.startsWith(QStringLiteral("数据备份成功！")));
    ASSERT_TRUE(QFileInfo::exists(path(QStringLiteral("bak.db"))));
    // An existing backup is replaced only with --yes.
    r = kelctl(home(),
               {QStringLiteral("backup"), QStringLiteral("--out"), path(QStringLiteral("bak.db"))});
    EXPECT_NE(r.status, 0);
    EXPECT_TRUE(r.err.contains(QStringLiteral("--yes")));

    db().exec(QStringLiteral("DELETE FROM bm"));
    r = kelctl(home(), {QStringLiteral("restore"), path(QStringLiteral("bak.db"))});
    EXPECT_NE(r.status, 0);
    EXPECT_EQ(count(QStringLiteral("SELECT count(*) FROM bm")), 0);
    r = kelctl(home(), {QStringLiteral("restore"), path(QStringLiteral("bak.db")),
                        QStringLiteral("--yes")});
    EXPECT_EQ(r.status, 0) << r.err.toStdString();
    EXPECT_EQ(r.out.trimmed(), QStringLiteral("数据恢复成功！当前批次：2026"));
    EXPECT_EQ(count(QStringLiteral("SELECT count(*) FROM bm")), 3);
}

TEST_F(ExchangeKelctlTest, ExportsAndReceive) {
    ProgramRun r = kelctl(home(), {QStringLiteral("export-upload"), QStringLiteral("--out"),
                                   path(QStringLiteral("up.zip"))});
    EXPECT_EQ(r.status, 0) << r.err.toStdString();
    EXPECT_EQ(r.out, QStringLiteral("导出完毕，共导出2条数据！\n") +
                         path(QStringLiteral("up[1].zip")) + QLatin1Char('\n'));
    r = kelctl(home(),
               {QStringLiteral("export-upload"), QStringLiteral("--out"),
                path(QStringLiteral("none.zip")), QStringLiteral("--state"), QStringLiteral("1")});
    EXPECT_NE(r.status, 0);
    EXPECT_TRUE(r.err.contains(QStringLiteral("没有可以导出的数据！")));

    r = kelctl(home(), {QStringLiteral("export-merge"), QStringLiteral("--out"),
                        path(QStringLiteral("m")), QStringLiteral("--state"), QStringLiteral("3")});
    EXPECT_EQ(r.status, 0) << r.err.toStdString();
    EXPECT_EQ(r.out, QStringLiteral("导出完毕，共导出2条数据！\n") + path(QStringLiteral("m.db")) +
                         QLatin1Char('\n'));
    EXPECT_TRUE(QFileInfo::exists(path(QStringLiteral("m.db"))));

    // The applicant file of the package, issued back to another installation.
    ASSERT_TRUE(ExtractPackage(path(QStringLiteral("up")), path(QStringLiteral("up[1].zip")), false,
                               dm().PackagePassword(), true));
    ZipFiles({path(QStringLiteral("up/kel.xml"))}, path(QStringLiteral("issued.zip")),
             dm().PackagePassword());
    const QString office = path(QStringLiteral("office2"));
    // Same deployment: the package password is shared.
    QDir().mkpath(office + QStringLiteral("/conf"));
    QFile::copy(path(QStringLiteral("conf/deploy.ini")),
                office + QStringLiteral("/conf/deploy.ini"));
    ASSERT_EQ(kelctl(office, {QStringLiteral("init-db")}).status, 0);
    r = kelctl(office, {QStringLiteral("receive"), path(QStringLiteral("issued.zip"))});
    EXPECT_EQ(r.status, 0) << r.err.toStdString();
    EXPECT_EQ(r.out.trimmed(), QStringLiteral("共增加 2 条记录，更新 0 条记录！"));

    // One record refused: the rest is stored, and the status says that not everything was.
    writeFile(QStringLiteral("bad/p.xml"),
              codec::toGbk(
                  QStringLiteral("<?xml version=\"1.0\" encoding=\"GBK\"?><persons>"
                                 "<person><NAME>甲</NAME><IDNO>9001</IDNO><CTID>01</CTID></person>"
                                 "<person><NAME>乙</NAME><IDNO>9002</IDNO><CTID>01</CTID>"
                                 "<ZP>bm90IGEgcGhvdG8=</ZP></person></persons>")));
    ZipFiles({path(QStringLiteral("bad/p.xml"))}, path(QStringLiteral("bad.zip")),
             dm().PackagePassword());
    r = kelctl(office, {QStringLiteral("receive"), path(QStringLiteral("bad.zip"))});
    EXPECT_EQ(r.status, 3) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains(QStringLiteral("未导入：乙9002"))) << r.err.toStdString();
    EXPECT_EQ(r.out.trimmed(), QStringLiteral("共增加 1 条记录，更新 0 条记录！"));
}

// The count, whole, of the database file under the key; -1 when it does not open whole.
qint64 applicantsIn(const QString& file, const QString& key) {
    try {
        Database d; // a hot journal left by a kill is rolled back on opening
        d.open(file, key);
        if (d.scalar(QStringLiteral("PRAGMA integrity_check")).toString() != QLatin1String("ok"))
            return -1;
        return d.scalar(QStringLiteral("SELECT count(*) FROM bm")).toLongLong();
    } catch (const std::exception&) {
        return -1;
    }
}

// Restore and backup: the two commands that write the working database or a backup, with the
// applicants each leaves in the working database and in the backup (the backup holds three,
// the working database `more`).
struct WriterOfBoth {
    const char* name;
    QStringList args;
    qint64 workingAfter, backupAfter;
};
std::vector<WriterOfBoth> restoreAndBackup(const QString& backup, qint64 more) {
    return {
        {"restore", {QStringLiteral("restore"), backup, QStringLiteral("--yes")}, 3, 3},
        {"backup",
         {QStringLiteral("backup"), QStringLiteral("--out"), backup, QStringLiteral("--yes")},
         more,
         more},
    };
}

// Puts each pristine copy (first) in place of its database (second), journal gone.
bool startFrom(std::initializer_list<std::pair<QString, QString>> copies) {
    for (const auto& [pristine, file] : copies) {
        QFile::remove(file);
        QFile::remove(file + QStringLiteral("-journal"));
        if (!QFile::copy(pristine, file))
            return false;
    }
    return true;
}

// kelctl restore and backup killed at several moments: the working database and the backup
// are each the old one or the new one, whole, never a mix and never missing, and the run that
// gets through leaves no part behind.
TEST_F(ExchangeKelctlTest, KilledRestoreAndBackupLeaveTheOldOrTheNew) {
    const QString backup = path(QStringLiteral("bak.db"));
    BackupDatabaseTo(dm(), backup); // A1, A2, A3
    AddApplicants(db(), 2000, QStringLiteral("3"), SmallJpeg(120, 160), QStringLiteral("B"));
    const qint64 before = count(QStringLiteral("SELECT count(*) FROM bm"));
    const QString key = db().key();
    resetDataModule();
    const QString working = path(QStringLiteral("Data/bmk.db"));
    const QString pristine = path(QStringLiteral("pristine.db"));
    const QString pristineBackup = path(QStringLiteral("pristine-bak.db"));
    ASSERT_TRUE(QFile::copy(working, pristine));
    ASSERT_TRUE(QFile::copy(backup, pristineBackup));

    for (const WriterOfBoth& c : restoreAndBackup(backup, before)) {
        QVector<QPair<qint64, qint64>> seen;
        for (int delay : {0, 20, 60, 150, 300, 600, -1}) {
            SCOPED_TRACE(std::string(c.name) +
                         (delay < 0 ? std::string(" not killed")
                                    : " killed after " + std::to_string(delay) + " ms"));
            ASSERT_TRUE(startFrom({{pristine, working}, {pristineBackup, backup}}));
            QProcess kelctl;
            ASSERT_TRUE(runInterrupted(
                kelctl, kKelctl, QStringList{QStringLiteral("--home"), home()} + c.args, delay));
            if (delay < 0) {
                EXPECT_EQ(kelctl.exitCode(), 0) << kelctl.readAllStandardError().toStdString();
            }
            const qint64 w = applicantsIn(working, key);
            const qint64 b = applicantsIn(backup, key);
            EXPECT_TRUE(w == before || w == c.workingAfter) << w;
            EXPECT_TRUE(b == 3 || b == c.backupAfter) << b;
            seen.push_back({w, b});
        }
        EXPECT_EQ(seen.first(), qMakePair(before, qint64(3))); // killed at once: nothing done
        EXPECT_EQ(seen.last(), qMakePair(c.workingAfter, c.backupAfter));
        // Nothing but the database and its lock is left in Data/, and no part beside the backup.
        QStringList left = QDir(path(QStringLiteral("Data"))).entryList(QDir::Files | QDir::Hidden);
        left.removeAll(QStringLiteral("bmk.lock"));
        EXPECT_EQ(left, QStringList{QStringLiteral("bmk.db")}) << c.name;
        EXPECT_EQ(QDir(home()).entryList({QStringLiteral("*.part*")},
                                         QDir::Files | QDir::Dirs | QDir::Hidden),
                  QStringList())
            << c.name;
    }
}

// Backup and restore killed at every system call that decides what lies on the disk (each
// rename, unlink, sync and truncation, the first, the second, ... until a run gets through):
// the working database and the backup are each the old one or the new one, whole, and the
// next run leaves no part behind.
TEST_F(ExchangeKelctlTest, KilledAtEachFileSystemCallLeavesTheOldOrTheNew) {
    if (!straceKills())
        GTEST_SKIP() << "strace cannot trace here (scripts/install-deps.sh installs it)";
    const QString key = db().key();
    const QString backup = path(QStringLiteral("bak.db"));
    BackupDatabaseTo(dm(), backup); // A1..A3
    AddApplicants(db(), 20, QStringLiteral("3"), SmallJpeg(), QStringLiteral("B"));
    resetDataModule();
    const QString working = path(QStringLiteral("Data/bmk.db"));
    const QString pristine = path(QStringLiteral("pristine.db"));
    const QString pristineBackup = path(QStringLiteral("pristine-bak.db"));
    ASSERT_TRUE(QFile::copy(working, pristine));
    ASSERT_TRUE(QFile::copy(backup, pristineBackup));
    const qint64 more = applicantsIn(working, key);
    ASSERT_EQ(more, 23);

    const QStringList calls = {QStringLiteral("rename,renameat,renameat2"),
                               QStringLiteral("unlink,unlinkat,rmdir"),
                               QStringLiteral("fsync,fdatasync"), QStringLiteral("ftruncate")};
    for (const WriterOfBoth& c : restoreAndBackup(backup, more)) {
        int killed = 0;
        for (const QString& call : calls) {
            bool through = false;
            for (int n = 1; n <= 40 && !through; ++n) {
                SCOPED_TRACE(std::string(c.name) + " killed at " + call.toStdString() + " #" +
                             std::to_string(n));
                ASSERT_TRUE(startFrom({{pristine, working}, {pristineBackup, backup}}));
                int status = -1;
                QString err;
                through = runKilledAtCall(call, n, kKelctl,
                                          QStringList{QStringLiteral("--home"), home()} + c.args,
                                          &status, &err);
                killed += through ? 0 : 1;
                const qint64 w = applicantsIn(working, key);
                const qint64 b = applicantsIn(backup, key);
                EXPECT_TRUE(w == more || w == c.workingAfter) << w;
                EXPECT_TRUE(b == 3 || b == c.backupAfter) << b;
                if (through) {
                    EXPECT_EQ(status, 0) << err.toStdString();
                    EXPECT_EQ(w, c.workingAfter);
                    EXPECT_EQ(b, c.backupAfter);
                }
            }
            EXPECT_TRUE(through) << c.name << " still killed at the 40th " << call.toStdString();
        }
        EXPECT_GE(killed, 4) << c.name; // at least a sync and a rename or unlink each
        // Whatever the kills left is gone after a run that got through.
        QStringList left = QDir(home()).entryList({QStringLiteral("*.part*")},
                                                  QDir::Files | QDir::Dirs | QDir::Hidden);
        EXPECT_EQ(left, QStringList()) << c.name;
        left = QDir(path(QStringLiteral("Data"))).entryList(QDir::Files | QDir::Hidden);
        left.removeAll(QStringLiteral("bmk.lock"));
        EXPECT_EQ(left, QStringList{QStringLiteral("bmk.db")}) << c.name;
    }
}

// Receiving issued data, merging another office's copy, the batch state change and delete, and
// the photo import (of one photo: each photo is stored on its own), killed at timed moments and
// at each system call that decides what lies on the disk: the working database is whole and
// holds what it held before or what the whole operation leaves, never a mix.
TEST_F(ExchangeKelctlTest, KilledWritersLeaveTheStateBeforeOrAfter) {
    if (!straceKills())
        GTEST_SKIP() << "strace cannot trace here (scripts/install-deps.sh installs it)";
    const QString key = db().key();
    writeIssuedData(
        QStringLiteral("<person><NAME>张三</NAME><IDNO>1</IDNO><CTID>01</CTID></person>"
                       "<person><NAME>甲</NAME><IDNO>9001</IDNO><CTID>01</CTID></person>"
                       "<person><NAME>乙</NAME><IDNO>9002</IDNO><CTID>01</CTID></person>"));
    const QString other =
        MakeOtherCopy(path(QStringLiteral("other")), QStringLiteral("2026"), [](Database& o) {
            AddApplicant(o, {QStringLiteral("B1"), QStringLiteral("张三"), QStringLiteral("1")});
            AddApplicants(o, 30, QStringLiteral("3"), SmallJpeg(), QStringLiteral("C"));
        });
    addWorkHistoryAndAPhotoToImport();
    resetDataModule();
    const QString working = path(QStringLiteral("Data/bmk.db"));
    const QString pristine = path(QStringLiteral("pristine.db"));
    ASSERT_TRUE(QFile::copy(working, pristine));
    const QString before = ContentOf(working, key);
    ASSERT_FALSE(before.isEmpty());
    const auto startFromPristine = [&] {
        for (const QString& f : {working, working + QStringLiteral("-journal")})
            QFile::remove(f);
        ASSERT_TRUE(QFile::copy(pristine, working));
    };

    const struct {
        const char* name;
        QStringList args;
    } commands[] = {
        {"receive", {QStringLiteral("receive"), path(QStringLiteral("issued.zip"))}},
        {"merge",
         {QStringLiteral("merge"), other, QStringLiteral("--unit"), QStringLiteral("郊区"),
          QStringLiteral("--overwrite-unit")}},
        {"set-state", {QStringLiteral("set-state"), QStringLiteral("2")}},
        {"delete",
         {QStringLiteral("--yes"), QStringLiteral("delete"), QStringLiteral("--name"),
          QStringLiteral("李")}},
        {"import-photos", {QStringLiteral("import-photos"), path(QStringLiteral("photos"))}},
    };
    const QStringList calls = {QStringLiteral("rename,renameat,renameat2"),
                               QStringLiteral("unlink,unlinkat,rmdir"),
                               QStringLiteral("fsync,fdatasync"), QStringLiteral("ftruncate")};
    for (const auto& c : commands) {
        startFromPristine();
        const QStringList args = QStringList{QStringLiteral("--home"), home()} + c.args;
        ASSERT_EQ(runProgram(kKelctl, args).status, 0) << c.name;
        const QString after = ContentOf(working, key);
        ASSERT_NE(after, before) << c.name;
        int killed = 0;
        for (int delay : {0, 30, 80, 200}) {
            SCOPED_TRACE(std::string(c.name) + " killed after " + std::to_string(delay) + " ms");
            startFromPristine();
            QProcess kelctl;
            ASSERT_TRUE(runInterrupted(kelctl, kKelctl, args, delay));
            const QString now = ContentOf(working, key);
            EXPECT_TRUE(now == before || now == after) << now.left(200).toStdString();
        }
        for (const QString& call : calls) {
            bool through = false;
            for (int n = 1; n <= 40 && !through; ++n) {
                SCOPED_TRACE(std::string(c.name) + " killed at " + call.toStdString() + " #" +
                             std::to_string(n));
                startFromPristine();
                through = runKilledAtCall(call, n, kKelctl, args);
                killed += through ? 0 : 1;
                const QString now = ContentOf(working, key);
                EXPECT_TRUE(now == before || now == after) << now.left(200).toStdString();
                if (through) {
                    EXPECT_EQ(now, after);
                }
            }
            EXPECT_TRUE(through) << c.name << " still killed at the 40th " << call.toStdString();
        }
        EXPECT_GE(killed, 2) << c.name; // at least a sync or a rename
        QStringList left = QDir(path(QStringLiteral("Data"))).entryList(QDir::Files | QDir::Hidden);
        left.removeAll(QStringLiteral("bmk.lock"));
        EXPECT_EQ(left, QStringList{QStringLiteral("bmk.db")}) << c.name;
    }
}

TEST_F(ExchangeKelctlTest, MergeWithUnit) {
    const QString other =
        MakeOtherCopy(path(QStringLiteral("other")), QStringLiteral("2026"), [](Database& o) {
            AddApplicant(o, {QStringLiteral("B1"), QStringLiteral("张三"), QStringLiteral("1")});
            AddApplicant(o, {QStringLiteral("B2"), QStringLiteral("赵六"), QStringLiteral("6")});
        });
    ProgramRun r = kelctl(home(), {QStringLiteral("merge"), other, QStringLiteral("--unit"),
                                   QStringLiteral("不存在")});
    EXPECT_NE(r.status, 0);
    EXPECT_TRUE(r.err.contains(QStringLiteral("不在采集单位列表中")));
    r = kelctl(home(), {QStringLiteral("merge"), other, QStringLiteral("--unit"),
                        QStringLiteral("郊区"), QStringLiteral("--overwrite-unit")});
    EXPECT_EQ(r.status, 0) << r.err.toStdString();
    EXPECT_EQ(r.out.trimmed(), QStringLiteral("导入1重复1"));
    EXPECT_TRUE(r.err.contains(QStringLiteral("数据合并完成，导入1条，重复1条。")));
    EXPECT_EQ(text(QStringLiteral("SELECT cjdw FROM bm WHERE id = 'A1'")), QStringLiteral("郊区"));
}

} // namespace
} // namespace kel::test
