/*
 * Runs backup, restore and merge on real database files and checks the rows, the messages shown
 * and the files left behind. The fixture holds the working database, while otherCopy builds a
 * second file that plays another office's data. Answers and file paths for the dialogs are queued
 * before the call that asks for them. Restore replaces the working data with a copy of the same
 * batch, whereas merge adds the other file's applicants to it; where either fails, the tests check
 * that the local rows are still as before.
 */
#include "ExchangeTestSupport.h"

#include "data/Schema.h"
#include "data/Session.h"
#include "exchange/DataExchange.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace kel::test {
namespace {

class BackupRestoreMergeTest : public ExchangeTest {
protected:
    void SetUp() override {
        ExchangeTest::SetUp();
        ReloadBatchValues(dm());
        // These are the two collection units that the tests hand to merge.
        db().exec(QStringLiteral("INSERT INTO cjdw (cjdw) VALUES ('城区'), ('郊区')"));
    }
    // Another collection point's copy of batch pcid with the given applicants (each with one
    // work-history row) and restriction rows.
    QString otherCopy(const QString& pcid, const QVector<Applicant>& applicants,
                      const QStringList& restricted = {}) {
        // The counter goes up before it is used, giving other1, other2 and so on, so several
        // copies in one test do not share a name. The lambda holds the arguments by reference and
        // must therefore run before this function returns.
        return MakeOtherCopy(path(QStringLiteral("other") + QString::number(++copies_)), pcid,
                             [&](Database& other) {
                                 for (const Applicant& a : applicants) {
                                     AddApplicant(other, a);
                                     AddWorkHistory(other, a.id, QStringLiteral("2001-01-01"),
                                                    QStringLiteral("学校"));
                                 }
                                 // The ID number is derived from the name, 甲 giving 甲ID. A test
                                 // that adds the same pair locally thus gets a restriction row
                                 // known on both sides.
                                 for (const QString& name : restricted)
                                     AddRestriction(other, name, name + QStringLiteral("ID"));
                             });
    }
    bool merge(const QString& file, const QString& unit, MergeCounts& counts) {
        return MergeDatabase(dm(), file, unit, counts);
    }
    int copies_ = 0;
};

TEST_F(BackupRestoreMergeTest, BackupIsAVerifiedCopy) {
    AddApplicant(db(), {QStringLiteral("A1"), QStringLiteral("张三"), QStringLiteral("1")});
    const QString target = path(QStringLiteral("bak/bmk2026.db"));
    // The folder has to exist before the backup; the second half of the test relies on a missing
    // folder to make the backup fail.
    QDir().mkpath(path(QStringLiteral("bak")));
    files.queuePath(target);
    EXPECT_TRUE(BackupDatabase(dm()));
    // The proposed name is bmk followed by 2026, the batch of the working database.
    EXPECT_EQ(files.requests.first().defaultName, QStringLiteral("bmk2026"));
    EXPECT_EQ(msgs.texts(), QStringList{QStringLiteral("数据备份成功！")});
    Database copy;
    // The copy opens with the working database's own key, and the row is read from the copy and
    // not from the source.
    copy.open(target, db().key());
    EXPECT_EQ(copy.scalar(QStringLiteral("SELECT xm FROM bm")).toString(), QStringLiteral("张三"));
    copy.close();

    // A target that cannot be written is reported, not called a success.
    msgs.clear();
    files.queuePath(path(QStringLiteral("missing/folder/bmk.db")));
    EXPECT_FALSE(BackupDatabase(dm()));
    ASSERT_EQ(msgs.recorded.size(), 1);
    EXPECT_TRUE(msgs.recorded[0].text.startsWith(QStringLiteral("数据备份失败")));
}

TEST_F(BackupRestoreMergeTest, RestoreReplacesTheDatabaseWithACopyOfTheSameBatch) {
    AddApplicant(db(), {QStringLiteral("A1"), QStringLiteral("张三"), QStringLiteral("1")});
    BackupDatabaseTo(dm(), path(QStringLiteral("bak.db")));
    // Added after the backup, so A2 must be gone once the restore is done: the count falls from 2
    // to 1.
    AddApplicant(db(), {QStringLiteral("A2"), QStringLiteral("李四"), QStringLiteral("2")});
    // The restore asks before it replaces anything; true accepts.
    msgs.queueAnswer(true);
    files.queuePath(path(QStringLiteral("bak.db")));
    bool reloaded = false;
    EXPECT_TRUE(RestoreDatabase(dm(), [&] { reloaded = true; }));
    EXPECT_TRUE(reloaded);
    EXPECT_EQ(msgs.texts().last(), QStringLiteral("数据恢复成功！"));
    EXPECT_EQ(count(QStringLiteral("SELECT count(*) FROM bm")), 1);
    // Neither helper file may remain beside the database after a successful restore.
    EXPECT_FALSE(QFileInfo::exists(dm().databasePath() + QStringLiteral(".previous")));
    EXPECT_FALSE(QFileInfo::exists(dm().databasePath() + QStringLiteral(".restore")));
    // The restored database is the working one from now on, also for writing.
    AddApplicant(db(), {QStringLiteral("A3"), QStringLiteral("王五"), QStringLiteral("3")});
    // The data module is set up anew, so the count comes from the file on disk: A1 from the backup
    // and A3 written after the restore.
    resetDataModule();
    EXPECT_EQ(count(QStringLiteral("SELECT count(*) FROM bm")), 2);
}

// The restore writes into the file the working database is: another program that has it
// open reads the restored applicants and writes where this one reads.
TEST_F(BackupRestoreMergeTest, AnotherProgramWithTheDatabaseOpenSeesTheRestore) {
    AddApplicant(db(), {QStringLiteral("A1"), QStringLiteral("张三"), QStringLiteral("1")});
    BackupDatabaseTo(dm(), path(QStringLiteral("bak.db")));
    AddApplicant(db(), {QStringLiteral("A2"), QStringLiteral("李四"), QStringLiteral("2")});
    Database other;
    other.open(dm().databasePath(), db().key());
    // Proves that the second connection has read the state before the restore, with both A1 and
    // A2.
    ASSERT_EQ(other.scalar(QStringLiteral("SELECT count(*) FROM bm")).toLongLong(), 2);
    EXPECT_TRUE(RestoreDatabaseFrom(dm(), path(QStringLiteral("bak.db"))));
    // If the restore had put a new file in place of the old one, this connection would still hold
    // the old file and read A1 and A2.
    EXPECT_EQ(other.scalar(QStringLiteral("SELECT group_concat(id) FROM bm")).toString(),
              QStringLiteral("A1"));
    AddApplicant(other, {QStringLiteral("A3"), QStringLiteral("王五"), QStringLiteral("3")});
    // The inner query sorts the ids because group_concat by itself promises no order.
    EXPECT_EQ(text(QStringLiteral("SELECT group_concat(id) FROM (SELECT id FROM bm ORDER BY id)")),
              QStringLiteral("A1,A3"));
}

// A copy that is to become the working database must be ours to the last column.
TEST_F(BackupRestoreMergeTest, RestoreOfACopyWithAColumnOfItsOwnIsRefused) {
    AddApplicant(db(), {QStringLiteral("A1"), QStringLiteral("张三"), QStringLiteral("1")});
    const QString copy = path(QStringLiteral("bak.db"));
    BackupDatabaseTo(dm(), copy);
    {
        // The block closes this connection before the restore opens the copy.
        Database changed;
        changed.open(copy, db().key());
        changed.exec(QStringLiteral("ALTER TABLE bm ADD COLUMN secret TEXT"));
        // With bm emptied in the copy, a restore that went through by mistake would show as the
        // loss of A1.
        changed.exec(QStringLiteral("DELETE FROM bm"));
    }
    EXPECT_FALSE(RestoreDatabaseFrom(dm(), copy));
    ASSERT_EQ(msgs.recorded.size(), 1);
    EXPECT_EQ(msgs.recorded[0].title, QStringLiteral("错误"));
    EXPECT_TRUE(msgs.recorded[0].text.contains(QStringLiteral("数据表 bm 多出列：secret")))
        << msgs.recorded[0].text.toStdString();
    EXPECT_EQ(text(QStringLiteral("SELECT group_concat(id) FROM bm")), QStringLiteral("A1"));
    // The working database itself passes the same check.
    EXPECT_TRUE(schema::matches(db(), QStringLiteral("main"), nullptr, true));
}

TEST_F(BackupRestoreMergeTest, RestoreOfAnotherBatchIsRefused) {
    AddApplicant(db(), {QStringLiteral("A1"), QStringLiteral("张三"), QStringLiteral("1")});
    const QString other =
        otherCopy(QStringLiteral("2027"),
                  {{QStringLiteral("B1"), QStringLiteral("赵六"), QStringLiteral("9")}});
    EXPECT_FALSE(RestoreDatabaseFrom(dm(), other));
    // The full list is compared, so the refusal must be the only message. Its title marks it as a
    // notice, whereas a copy with the wrong columns is reported as an error.
    EXPECT_EQ(msgs.texts(), QStringList{QStringLiteral("将要导入的数据不是相同批次，不能恢复！")});
    EXPECT_EQ(msgs.recorded[0].title, QStringLiteral("提示"));
    EXPECT_EQ(text(QStringLiteral("SELECT group_concat(id) FROM bm")), QStringLiteral("A1"));
}

TEST_F(BackupRestoreMergeTest, DamagedRestoreCopyLeavesTheOldDatabaseWorking) {
    AddApplicant(db(), {QStringLiteral("A1"), QStringLiteral("张三"), QStringLiteral("1")});
    // A copy of the same batch with one damaged page among the photos: its tables and batch
    // read, the whole file does not.
    const QString damaged = otherCopy(QStringLiteral("2026"), {});
    {
        Database other;
        other.open(damaged, db().key());
        // The 300 photos make the file large enough for the damage to fall well behind the pages
        // that are read first.
        AddApplicants(other, 300, QStringLiteral("1"), SmallJpeg(200, 200));
    }
    QFile file(damaged);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    // The write starts 3 * 4096 - 100 = 12,188 bytes before the end and covers 512 bytes. With
    // pages of 4096 bytes that is offset 100 to 611 of the third page from the end, so just one
    // page is hit.
    ASSERT_TRUE(file.seek(file.size() - 3 * 4096 + 100));
    file.write(QByteArray(512, 'x'));
    file.close();
    EXPECT_FALSE(RestoreDatabaseFrom(dm(), damaged));
    ASSERT_EQ(msgs.recorded.size(), 1);
    EXPECT_EQ(msgs.recorded[0].title, QStringLiteral("错误"));
    EXPECT_TRUE(msgs.recorded[0].text.startsWith(QStringLiteral("数据恢复失败")))
        << msgs.recorded[0].text.toStdString();
    EXPECT_EQ(text(QStringLiteral("SELECT group_concat(id) FROM bm")), QStringLiteral("A1"));
    // Reading alone would not show that the database is still usable, so a row is written as well:
    // A1 and A2 make 2.
    AddApplicant(db(), {QStringLiteral("A2"), QStringLiteral("李四"), QStringLiteral("2")});
    EXPECT_EQ(count(QStringLiteral("SELECT count(*) FROM bm")), 2);
}

TEST_F(BackupRestoreMergeTest, MergeStampsTheUnitAndTheSecondRunImportsNothing) {
    AddApplicant(db(), {QStringLiteral("A1"), QStringLiteral("张三"), QStringLiteral("1")});
    // 甲 is also in the other copy and 乙 is only there, so the merge must take this table from 1
    // row to 2.
    AddRestriction(db(), QStringLiteral("甲"), QStringLiteral("甲ID"));
    const QString other =
        otherCopy(QStringLiteral("2026"),
                  {{QStringLiteral("B1"), QStringLiteral("赵六"), QStringLiteral("9")},
                   {QStringLiteral("B2"), QStringLiteral("钱七"), QStringLiteral("8")}},
                  {QStringLiteral("甲"), QStringLiteral("乙")});
    {
        // The other office's own scratch table of an earlier merge is not ours.
        Database source;
        source.open(other, db().key());
        source.exec(QStringLiteral("CREATE TABLE Errtemp AS SELECT * FROM bm"));
    }
    // Taken after the block above has closed its connection, so the later comparison sees only
    // what the merge itself does to the file.
    const QByteArray sourceBefore = ReadAll(other);
    MergeCounts counts;
    ASSERT_TRUE(merge(other, QStringLiteral("郊区"), counts));
    EXPECT_EQ(counts.imported, 2);
    EXPECT_EQ(counts.duplicates, 0);
    EXPECT_EQ(msgs.texts().last(), QStringLiteral("数据合并完成，导入2条，重复0条。"));
    // Imported rows carry the unit passed to merge.
    EXPECT_EQ(text(QStringLiteral("SELECT group_concat(cjdw) FROM bm WHERE id LIKE 'B%'")),
              QStringLiteral("郊区,郊区"));
    EXPECT_EQ(count(QStringLiteral("SELECT count(*) FROM grjl WHERE bmid LIKE 'B%'")), 2);
    EXPECT_EQ(count(QStringLiteral("SELECT count(*) FROM xzk")), 2); // 甲 once, 乙 added
    // The chosen file is only read: it may sit on read-only media.
    EXPECT_EQ(ReadAll(other), sourceBefore);

    msgs.clear();
    msgs.queueAnswer(false); // 记录已经存在，是否覆盖采集单位名称？
    // The second run names a different unit, so an overwrite despite the declined question would
    // be visible in cjdw.
    ASSERT_TRUE(merge(other, QStringLiteral("城区"), counts));
    EXPECT_EQ(counts.imported, 0);
    EXPECT_EQ(counts.duplicates, 2);
    EXPECT_EQ(msgs.texts().last(), QStringLiteral("数据合并完成，导入0条，重复2条。"));
    // A1, B1 and B2: the repeated applicants were counted as duplicates and not added again.
    EXPECT_EQ(count(QStringLiteral("SELECT count(*) FROM bm")), 3);
    EXPECT_EQ(count(QStringLiteral("SELECT count(*) FROM grjl")), 2);
    EXPECT_EQ(count(QStringLiteral("SELECT count(*) FROM xzk")), 2);
    // Declined: the local applicants keep their unit.
    EXPECT_EQ(text(QStringLiteral("SELECT group_concat(cjdw) FROM bm WHERE id LIKE 'B%'")),
              QStringLiteral("郊区,郊区"));
}

TEST_F(BackupRestoreMergeTest, OverwriteUnitTouchesOnlyApplicantsOfTheSameType) {
    // A1 and A2 are the same person in the same unit and differ only in type, 01 and 02. The
    // incoming B1 has type 01.
    AddApplicant(db(), {QStringLiteral("A1"),
                        QStringLiteral("张三"),
                        QStringLiteral("1"),
                        QStringLiteral("01"),
                        QStringLiteral("3"),
                        {},
                        QStringLiteral("城区")});
    AddApplicant(db(), {QStringLiteral("A2"),
                        QStringLiteral("张三"),
                        QStringLiteral("1"),
                        QStringLiteral("02"),
                        QStringLiteral("3"),
                        {},
                        QStringLiteral("城区")});
    const QString other =
        otherCopy(QStringLiteral("2026"), {{QStringLiteral("B1"), QStringLiteral("张三"),
                                            QStringLiteral("1"), QStringLiteral("01")}});
    // Must be set before the merge, which reads it to decide what a duplicate is. With 2 the type
    // counts, so B1 matches A1 and not A2; accepting the question then moves only A1 to the new
    // unit.
    globals().BatchMaxTypes = QStringLiteral("2");
    msgs.queueAnswer(true);
    MergeCounts counts;
    ASSERT_TRUE(merge(other, QStringLiteral("郊区"), counts));
    EXPECT_EQ(counts.duplicates, 1);
    EXPECT_EQ(text(QStringLiteral("SELECT cjdw FROM bm WHERE id = 'A1'")), QStringLiteral("郊区"));
    EXPECT_EQ(text(QStringLiteral("SELECT cjdw FROM bm WHERE id = 'A2'")), QStringLiteral("城区"));
}

// bm compares ID numbers case-blind, the scratch table of duplicates does not: the unit chosen
// reaches the local applicant whose ID number differs only in the case of its "x".
TEST_F(BackupRestoreMergeTest, OverwriteUnitReachesAnIdNumberThatDiffersInCase) {
    Applicant local{QStringLiteral("A1"), QStringLiteral("张三"),
                    QStringLiteral("11010519491231002x")};
    local.cjdw = QStringLiteral("城区");
    AddApplicant(db(), local);
    const QString other = otherCopy(
        QStringLiteral("2026"),
        {{QStringLiteral("B1"), QStringLiteral("张三"), QStringLiteral("11010519491231002X")}});
    msgs.queueAnswer(true); // 记录已经存在，是否覆盖采集单位名称？
    MergeCounts counts;
    ASSERT_TRUE(merge(other, QStringLiteral("郊区"), counts));
    // The count shows that x and X were matched as the same person; the unit read next shows that
    // the update reached the local row as well.
    EXPECT_EQ(counts.duplicates, 1);
    EXPECT_EQ(text(QStringLiteral("SELECT cjdw FROM bm WHERE id = 'A1'")), QStringLiteral("郊区"));
}

// With one type per person a known name and ID number is a duplicate whatever the type; with
// more, only the same type is.
TEST_F(BackupRestoreMergeTest, DuplicatesFollowTheBatchMaximumOfTypes) {
    struct Case {
        const char* maxTypes;
        int imported, duplicates;
    };
    // The incoming applicant has type 02 and the local one 01. With a maximum of 1 that gives 0
    // imported and 1 duplicate, with 2 it gives 1 imported and 0 duplicates.
    for (const Case& c : {Case{"1", 0, 1}, Case{"2", 1, 0}}) {
        SCOPED_TRACE(c.maxTypes);
        // Clears the rows of the round before, so that A1 can be added again and is the only local
        // match.
        db().exec(QStringLiteral("DELETE FROM bm"));
        AddApplicant(db(), {QStringLiteral("A1"), QStringLiteral("张三"), QStringLiteral("1"),
                            QStringLiteral("01")});
        const QString other =
            otherCopy(QStringLiteral("2026"), {{QStringLiteral("B1"), QStringLiteral("张三"),
                                                QStringLiteral("1"), QStringLiteral("02")}});
        globals().BatchMaxTypes = QString::fromLatin1(c.maxTypes);
        // The question about the unit comes up only when there are duplicates, so an answer is
        // queued only for that round.
        if (c.duplicates > 0)
            msgs.queueAnswer(false);
        MergeCounts counts;
        ASSERT_TRUE(merge(other, QStringLiteral("城区"), counts));
        EXPECT_EQ(counts.imported, c.imported);
        EXPECT_EQ(counts.duplicates, c.duplicates);
    }
}

TEST_F(BackupRestoreMergeTest, MergeOfAnotherBatchOrAForeignFileChangesNothing) {
    const QString other =
        otherCopy(QStringLiteral("2027"),
                  {{QStringLiteral("B1"), QStringLiteral("赵六"), QStringLiteral("9")}},
                  {QStringLiteral("乙")});
    MergeCounts counts;
    EXPECT_FALSE(merge(other, QStringLiteral("城区"), counts));
    EXPECT_EQ(msgs.texts(), QStringList{QStringLiteral("将要导入的数据不是相同批次，不能合并！")});
    EXPECT_EQ(count(QStringLiteral("SELECT count(*) FROM bm")), 0);
    // The restriction rows stay out as well: a wrong batch must be refused before anything is
    // copied.
    EXPECT_EQ(count(QStringLiteral("SELECT count(*) FROM xzk")), 0);

    msgs.clear();
    // Two blocks of 4096 bytes that have a plausible size but are no database. This is reported as
    // an error, unlike the wrong batch.
    writeFile(QStringLiteral("junk.db"), QByteArray(8192, 'x'));
    EXPECT_FALSE(merge(path(QStringLiteral("junk.db")), QStringLiteral("城区"), counts));
    ASSERT_EQ(msgs.recorded.size(), 1);
    EXPECT_EQ(msgs.recorded[0].title, QStringLiteral("错误"));
}

// A failure in the applicant copy takes back the restriction rows and the stamped unit too.
TEST_F(BackupRestoreMergeTest, FailedMergeLeavesBothDatabasesAsTheyWere) {
    // Name and ID number both differ from those of the incoming B1, so it is not counted as a
    // duplicate and goes on to the insert, where the equal id stops it.
    AddApplicant(db(), {QStringLiteral("B1"), QStringLiteral("另一个人"), QStringLiteral("5")});
    // Same id as a local applicant but another person: the copy cannot be inserted.
    const QString other = otherCopy(QStringLiteral("2026"),
                                    {{QStringLiteral("B1"),
                                      QStringLiteral("赵六"),
                                      QStringLiteral("9"),
                                      QStringLiteral("01"),
                                      QStringLiteral("3"),
                                      {},
                                      QStringLiteral("原单位")}},
                                    {QStringLiteral("乙")});
    MergeCounts counts;
    EXPECT_FALSE(merge(other, QStringLiteral("城区"), counts));
    EXPECT_EQ(msgs.recorded.last().title, QStringLiteral("错误"));
    EXPECT_EQ(count(QStringLiteral("SELECT count(*) FROM xzk")), 0);
    EXPECT_EQ(text(QStringLiteral("SELECT xm FROM bm")), QStringLiteral("另一个人"));
    // The chosen file is opened again after the failure to show that its applicant still has the
    // old unit and not the 城区 passed to merge.
    Database source;
    source.open(other, db().key());
    EXPECT_EQ(source.scalar(QStringLiteral("SELECT cjdw FROM bm")).toString(),
              QStringLiteral("原单位"));
}

} // namespace
} // namespace kel::test
