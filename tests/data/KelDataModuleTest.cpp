/*
 * Runs TkelDataModule against database files in the test's program folder, from start-up through
 * accounts and registration checks to merging and photos. For a merge, a second database is built
 * beside the working one; FindDuplicates looks for applicants already present and fills Errtemp,
 * then MergeApplicants brings in the others with their work history. Failures arrive in two ways:
 * the merge steps return false and record a message, while start-up and the direct checks throw.
 * Tests therefore look at the message list, the exceptions and the stored rows together.
 */
#include "DataTestSupport.h"
#include "support/KelctlRunner.h"
#include "support/TestHome.h"

#include "common/IniFile.h"
#include "data/Credential.h"
#include "data/Schema.h"

#include <QFileInfo>
#include <QProcess>

#include <memory>

namespace kel::test {
namespace {

class KelDataModuleTest : public KelTest {
protected:
    Database& db() { return dm().db(); }

    // A database copy of ours in the program folder with the given applicants, each with
    // one work-history row.
    QString makeSource(const QString& name, const QVector<Applicant>& applicants) {
        Database src;
        const QString file = path(name);
        // Leaves src open on the new file, so the inserts below go there and not into the working
        // database.
        createCopy(src, file);
        for (const Applicant& a : applicants) {
            insertApplicant(src, a);
            // The same period can serve all applicants, as a work-history row is told apart by its
            // applicant as well.
            insertWorkHistory(src, a.id, QStringLiteral("2001.9"), QStringLiteral("2005.7"));
        }
        return file;
    }
    QStringList messageTexts() const { return msgs.texts(); }
};

// The local applicant in the merge tests. A source row with the same name and number counts as the
// same person; whether the type matters too depends on the call.
const Applicant kZhang{QStringLiteral("L1"), QStringLiteral("张三"), QStringLiteral("X1"),
                       QStringLiteral("1")};

// --- start-up ------------------------------------------------------------------------------

// A database made before the list index existed gets it (and loses the index it replaces) when
// the program opens it; while another program writes, it opens all the same and is left as it
// is for the next start.
TEST_F(KelDataModuleTest, AnOlderDatabaseGetsTheListIndexWhenNoOtherProgramWrites) {
    // Leaves out the indexes SQLite makes by itself for keys and sorts the rest, so the result can
    // be compared as a list.
    const auto indexes = [this](Database& db) {
        QStringList names;
        for (const QVector<QVariant>& row :
             db.query(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'index' AND "
                                     "tbl_name = 'bm' AND name NOT LIKE 'sqlite_%' ORDER BY name"))
                 .rows)
            names << row.first().toString();
        return names;
    };
    // Takes the database back to its older form, then closes the module so that the next one goes
    // through start-up again.
    dm().db().exec(QStringLiteral("DROP INDEX bm_list"));
    dm().db().exec(QStringLiteral("CREATE INDEX bm_lrsj ON bm (lrsj)"));
    resetDataModule();
    const QStringList older = {QStringLiteral("bm_lrsj"), QStringLiteral("bm_person")};
    {
        QProcess holder;
        // The lock is held by a child process, as it would be by another running program.
        ASSERT_TRUE(holdWriterLock(holder, path(QStringLiteral("Data/bmk.lock"))));
        TkelDataModule module(home());
        EXPECT_EQ(indexes(module.db()), older);
        holder.kill();
        // The lock goes with the process, so its end is awaited; otherwise the opening below might
        // still find it held.
        holder.waitForFinished();
    }
    // db() opens a module anew here, and this start finds the lock free and does the work put off
    // before.
    EXPECT_EQ(indexes(db()), (QStringList{QStringLiteral("bm_list"), QStringLiteral("bm_person")}));
}

// A working database that is gone while other database files lie beside it was lost, not never
// made: no empty one takes its place.
TEST_F(KelDataModuleTest, AMissingDatabaseBesideOtherDatabaseFilesIsReportedNotReplaced) {
    // No module has been opened yet in this test, so bmk.db does not exist. The content is plain
    // text: the name beside the missing file is enough to stop the start.
    writeFile(QStringLiteral("Data/bmk.db.previous"), "the applicants of a whole season");
    // Declared outside the try block, so a start that wrongly succeeds leaves it empty and fails
    // the check below.
    QString text;
    try {
        TkelDataModule module(home());
    } catch (const DbError& e) {
        text = e.text();
    }
    EXPECT_TRUE(text.contains(QStringLiteral("不存在")) &&
                text.contains(QStringLiteral("bmk.db.previous")))
        << text.toStdString();
    // An empty database left behind by the refused start would be opened as the real one next
    // time.
    EXPECT_FALSE(QFileInfo::exists(path(QStringLiteral("Data/bmk.db"))));
}

TEST_F(KelDataModuleTest, CreatesTheWorkingDatabaseAndIsTheRunningInstance) {
    TkelDataModule& module = dm();
    EXPECT_EQ(TkelDataModule::instance(), &module);
    EXPECT_TRUE(QFileInfo::exists(path(QStringLiteral("Data/bmk.db"))));
    EXPECT_TRUE(QFileInfo::exists(path(QStringLiteral("conf/deploy.ini"))));
    EXPECT_TRUE(schema::matches(module.db(), QStringLiteral("main")));
    EXPECT_EQ(module.PackagePassword(), QStringLiteral("Rm2iRvqB2sTmYj6xTwSd"));
    {
        // The module created last becomes the running instance, and the end of the scope gives the
        // place back.
        TkelDataModule second(home());
        EXPECT_EQ(TkelDataModule::instance(), &second);
    }
    // A module opened for a while beside the program's own hands it back when it goes, in
    // whatever order the two end.
    EXPECT_EQ(TkelDataModule::instance(), &module);
    auto third = std::make_unique<TkelDataModule>(home());
    auto fourth = std::make_unique<TkelDataModule>(home());
    // third ends while fourth is the instance, so nothing changes yet. When fourth goes, the place
    // must fall to module and not to third, which no longer exists.
    third.reset();
    EXPECT_EQ(TkelDataModule::instance(), fourth.get());
    fourth.reset();
    EXPECT_EQ(TkelDataModule::instance(), &module);
}

TEST_F(KelDataModuleTest, WrongDatabasePasswordFailsTheStart) {
    { TkelDataModule first(home()); }
    // The first module has created the database and the settings and is closed again, so these
    // bytes are final.
    const QByteArray before = fileBytes(path(QStringLiteral("Data/bmk.db")));
    // Only the settings change; the database still has the password it was created with.
    WriteIniString(path(QStringLiteral("conf/deploy.ini")), QStringLiteral("deploy"),
                   QStringLiteral("DatabasePassword"), QStringLiteral("135711"));
    try {
        TkelDataModule second(home());
        ADD_FAILURE() << "opened";
    } catch (const DbError& e) {
        // With the wrong key, the file's content cannot be told from that of a file that is no
        // database, hence this kind of error.
        EXPECT_EQ(e.kind(), DbError::Kind::NotADatabase);
        EXPECT_FALSE(e.text().contains(QStringLiteral("135711")));
    }
    // A failed start must neither rewrite the database nor put a new one in its place.
    EXPECT_EQ(fileBytes(path(QStringLiteral("Data/bmk.db"))), before);
}

// --- accounts and registration checks --------------------------------------------------------

TEST_F(KelDataModuleTest, CheckLogin) {
    // A plain password with blanks around it, and a name with blanks both around and inside. The
    // outer ones are dropped, the inner one stays: the login returns 王 老师.
    db().exec(QStringLiteral("INSERT INTO kelusers (id, pwd, name) VALUES (?, ?, ?)"),
              {QStringLiteral("o'neil"), QStringLiteral(" pw1 "), QStringLiteral(" 王 老师 ")});
    // Hashed and plain passwords exist side by side, and the login has to accept both.
    db().exec(QStringLiteral("INSERT INTO kelusers (id, pwd, name) VALUES (?, ?, ?)"),
              {QStringLiteral("admin"), credential::hash(QStringLiteral("secret")),
               QStringLiteral("管理员")});
    struct Case {
        const char* id;
        const char* password;
        const char* name;
    };
    // An empty name means refused. The id ignores case, but the password does not: O'NEIL gets in,
    // Secret does not. The ids with quotes show that the text is compared as a value and does not
    // become part of the statement.
    const Case cases[] = {
        {"o'neil", "pw1", "王 老师"},    {"O'NEIL", " pw1", "王 老师"}, {"o'neil", "pw2", ""},
        {"admin", " secret ", "管理员"}, {"admin", "Secret", ""},       {"nobody", "pw1", ""},
        {"' or '1'='1", "pw1", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(dm().CheckLogin(QString::fromUtf8(c.id), QString::fromUtf8(c.password)),
                  QString::fromUtf8(c.name))
            << c.id << " / " << c.password;
}

TEST_F(KelDataModuleTest, OneAccountReplacedAndItsPasswordChanged) {
    EXPECT_TRUE(dm().UsersEmpty());
    db().exec(QStringLiteral("INSERT INTO kelusers (id, pwd, name) VALUES ('old', 'plain', 'x')"));
    EXPECT_FALSE(dm().UsersEmpty());

    // The blanks around the password are dropped before it is hashed; otherwise the login with
    // first below would fail.
    dm().SetUser(QStringLiteral("admin"), QStringLiteral("管理员"), QStringLiteral(" first "));
    // The account old is gone: setting the user replaces what was there instead of adding to it.
    EXPECT_EQ(count(db(), QStringLiteral("kelusers")), 1);
    EXPECT_TRUE(
        credential::isHashed(db().scalar(QStringLiteral("SELECT pwd FROM kelusers")).toString()));
    EXPECT_EQ(dm().CheckLogin(QStringLiteral("admin"), QStringLiteral("first")),
              QStringLiteral("管理员"));

    dm().ChangePassword(QStringLiteral("admin"), QStringLiteral("second"));
    EXPECT_EQ(dm().CheckLogin(QStringLiteral("admin"), QStringLiteral("first")), QString());
    EXPECT_EQ(dm().CheckLogin(QStringLiteral("admin"), QStringLiteral("second")),
              QStringLiteral("管理员"));
    // An unknown account is reported. An update that matched no row would otherwise look like a
    // changed password.
    EXPECT_THROW(dm().ChangePassword(QStringLiteral("nobody"), QStringLiteral("x")), Error);
}

TEST_F(KelDataModuleTest, IsRestrictedByNameAndNumberTogether) {
    // The entry has sfyx 0 and still restricts the person.
    db().exec(QStringLiteral("INSERT INTO xzk (xm, sfzh, sfyx) VALUES ('张三', 'X1', 0)"));
    EXPECT_TRUE(dm().IsRestricted(QStringLiteral("张三"), QStringLiteral("x1")));
    EXPECT_FALSE(dm().IsRestricted(QStringLiteral("张三"), QStringLiteral("X2")));
    EXPECT_FALSE(dm().IsRestricted(QStringLiteral("李四"), QStringLiteral("X1")));
}

TEST_F(KelDataModuleTest, TypeLimitReached) {
    struct Case {
        const char* what;
        QStringList typesHeld;
        const char* maximum;
        const char* wanted;
        bool reached;
    };
    // The limit counts types, not applications, and a type already held adds none. With 1 and 2
    // held and a maximum of 2, type 3 is too many; with 1 held and a maximum of 1, another
    // application for type 1 is fine.
    const Case cases[] = {
        {"nothing yet", {}, "1", "1", false},
        {"one of another type, max 2", {"1"}, "2", "2", false},
        {"two held, max 2", {"1", "2"}, "2", "3", true},
        {"same type held", {"1"}, "1", "1", false},
        {"one held, max 1", {"1"}, "1", "2", true},
        {"blanks around the maximum", {"1"}, " 2 ", "2", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts from an empty table, so types from the case before do not count.
        db().exec(QStringLiteral("DELETE FROM bm"));
        int n = 0;
        for (const QString& type : c.typesHeld)
            insertApplicant(db(), {QStringLiteral("R%1").arg(++n), QStringLiteral("张三"),
                                   QStringLiteral("X1"), type});
        // The same number under another name is another person. If this row counted, one type held
        // plus type 5 would already reach a maximum of 2, and the second case would fail.
        insertApplicant(db(), {QStringLiteral("OTHER"), QStringLiteral("李四"),
                               QStringLiteral("X1"), QStringLiteral("5")});
        EXPECT_EQ(dm().TypeLimitReached(QStringLiteral("X1"), QStringLiteral("张三"),
                                        QString::fromUtf8(c.maximum), QString::fromUtf8(c.wanted)),
                  c.reached);
    }
    // A maximum that is not a whole number is an error, not a silent zero or no limit.
    for (const char* bad : {"", "two", "2.5"})
        EXPECT_THROW(dm().TypeLimitReached(QStringLiteral("X1"), QStringLiteral("张三"),
                                           QString::fromUtf8(bad), QStringLiteral("9")),
                     Error)
            << bad;
}

// --- duplicates and merge --------------------------------------------------------------------

TEST_F(KelDataModuleTest, FindDuplicatesUsesTheTypeUnlessOneTypePerPerson) {
    insertApplicant(db(), kZhang);
    // S1 is the local person with type 2 in place of 1, so whether it is a duplicate depends on
    // the type being compared. S2 is unknown locally and must not be reported.
    const QString src = makeSource(
        QStringLiteral("merge.db"),
        {{QStringLiteral("S1"), QStringLiteral("张三"), QStringLiteral("X1"), QStringLiteral("2")},
         {QStringLiteral("S2"), QStringLiteral("李四"), QStringLiteral("X2"),
          QStringLiteral("1")}});
    struct Case {
        const char* maxTypes;
        int duplicates;
    };
    // A maximum of 1 leaves the type aside and finds S1; 2 or an empty value compares it and finds
    // nothing. The last case repeats the first to show that Errtemp is filled afresh: it holds one
    // row again, not two.
    for (const Case& c : {Case{"1", 1}, Case{"2", 0}, Case{"", 0}, Case{"1", 1}}) {
        int n = -1;
        EXPECT_TRUE(dm().FindDuplicates(src, n, QString::fromUtf8(c.maxTypes)));
        EXPECT_EQ(n, c.duplicates) << c.maxTypes;
        EXPECT_EQ(count(db(), QStringLiteral("Errtemp")), c.duplicates);
    }
    // Errtemp carries the id from the source file, not L1, the id of the local applicant it
    // matched.
    EXPECT_EQ(db().scalar(QStringLiteral("SELECT id FROM Errtemp")).toString(),
              QStringLiteral("S1"));
    EXPECT_TRUE(msgs.recorded.isEmpty());
}

TEST_F(KelDataModuleTest, MergingTheSameFileTwiceAddsNothingTheSecondTime) {
    insertApplicant(db(), kZhang);
    const QByteArray photo(40000, '\x33');
    const QString src =
        makeSource(QStringLiteral("merge.db"), {{QStringLiteral("S1"), QStringLiteral("王五"),
                                                 QStringLiteral("X5"), QStringLiteral("1"), photo},
                                                {QStringLiteral("S2"), QStringLiteral("李四"),
                                                 QStringLiteral("X2"), QStringLiteral("1")}});
    int found = -1, merged = -1;
    ASSERT_TRUE(dm().FindDuplicates(src, found, QStringLiteral("1")));
    ASSERT_TRUE(dm().MergeApplicants(src, merged));
    EXPECT_EQ(found, 0);
    EXPECT_EQ(merged, 2);
    // One local applicant plus two merged. The local one was inserted without work history, so the
    // two history rows both come from the source.
    EXPECT_EQ(count(db(), QStringLiteral("bm")), 3);
    EXPECT_EQ(count(db(), QStringLiteral("grjl")), 2);
    EXPECT_EQ(dm().ReadPhoto(QStringLiteral("S1")), photo);

    // Now S1 and S2 are in the working database themselves, so both are found as duplicates and
    // nothing is left to merge.
    ASSERT_TRUE(dm().FindDuplicates(src, found, QStringLiteral("1")));
    ASSERT_TRUE(dm().MergeApplicants(src, merged));
    EXPECT_EQ(found, 2);
    EXPECT_EQ(merged, 0);
    EXPECT_EQ(count(db(), QStringLiteral("bm")), 3);
    EXPECT_EQ(count(db(), QStringLiteral("grjl")), 2);
    EXPECT_TRUE(msgs.recorded.isEmpty());
}

TEST_F(KelDataModuleTest, MergeRollsBackWhenTheWorkHistoryIsRefused) {
    insertApplicant(db(), kZhang);
    insertWorkHistory(db(), kZhang.id, QStringLiteral("2001.9"), QStringLiteral("2005.7"));
    const QString src =
        makeSource(QStringLiteral("merge.db"), {{QStringLiteral("S1"), QStringLiteral("王五"),
                                                 QStringLiteral("X5"), QStringLiteral("1")}});
    {
        // A work-history row of a local applicant for a period it already has.
        Database other;
        // Adds the clashing row to the source after it was built. The file has no applicant L1 of
        // its own; the row refers to the local one.
        other.open(src, kDbKey);
        insertWorkHistory(other, kZhang.id, QStringLiteral("2001.9"), QStringLiteral("2005.7"),
                          QStringLiteral("别处"));
    }
    int found = -1, merged = -1;
    ASSERT_TRUE(dm().FindDuplicates(src, found, QStringLiteral("1")));
    EXPECT_FALSE(dm().MergeApplicants(src, merged));
    // S1 itself was free to be merged, but the refused history takes it back as well: the count is
    // 0 and bm keeps its one row.
    EXPECT_EQ(merged, 0);
    ASSERT_EQ(msgs.recorded.size(), 1);
    EXPECT_EQ(msgs.recorded.first().title, QStringLiteral("错误"));
    EXPECT_TRUE(msgs.recorded.first().text.contains(QStringLiteral("重复")));
    EXPECT_EQ(count(db(), QStringLiteral("bm")), 1);
    EXPECT_EQ(count(db(), QStringLiteral("grjl")), 1);
    // A transaction left open would take in whatever the program writes next.
    EXPECT_FALSE(db().inTransaction());
    // The copy was let go: the work-history step alone can attach it again.
    db().exec(QStringLiteral("DELETE FROM grjl"));
    dm().MergeWorkHistory(src);
    // With the local history emptied nothing clashes any more, and both rows of the file come in,
    // S1's and the one for L1.
    EXPECT_EQ(count(db(), QStringLiteral("grjl")), 2);
}

TEST_F(KelDataModuleTest, ForeignFilesAreRefusedAndNothingChanges) {
    insertApplicant(db(), kZhang);
    const QString good = makeSource(QStringLiteral("good.db"), {kZhang});
    int n = -1;
    // Leaves one row in Errtemp. The loop below checks that a refused file does not clear this
    // earlier result.
    ASSERT_TRUE(dm().FindDuplicates(good, n, QStringLiteral("1")));
    ASSERT_EQ(n, 1);

    Database d;
    // Each createCopy moves d on to a new file, and the statements after it change that latest
    // one.
    createCopy(d, path(QStringLiteral("other-key.db")), QStringLiteral("000000"));
    createCopy(d, path(QStringLiteral("trigger.db")));
    // If it were let in, this trigger could delete applicants while work history is being
    // inserted.
    d.exec(QStringLiteral("CREATE TRIGGER t AFTER INSERT ON grjl BEGIN DELETE FROM bm; END"));
    createCopy(d, path(QStringLiteral("view.db")));
    d.exec(QStringLiteral("CREATE VIEW v AS SELECT id FROM bm"));
    createCopy(d, path(QStringLiteral("short.db")));
    d.exec(QStringLiteral("DROP TABLE grjl"));
    // The table exists under its right name but lacks the column zmr, which the message then has
    // to mention.
    d.exec(QStringLiteral("CREATE TABLE grjl (bmid, qsj, zsj, dw, zw)"));
    // Closed before the loop, so the last file is complete when its bytes are read and compared.
    d.close();
    createPlainSqliteFile(path(QStringLiteral("plain.db")));
    writeFile(QStringLiteral("noise.db"), QByteArray(5000, '\x7f'));

    struct Case {
        const char* file;
        const char* says;
    };
    // A wrong key, an unencrypted database and plain noise share one message, since none of them
    // can be decoded with the key in use.
    const Case cases[] = {
        {"other-key.db", "密码错误或不是本系统的数据库文件"},
        {"plain.db", "密码错误或不是本系统的数据库文件"},
        {"noise.db", "密码错误或不是本系统的数据库文件"},
        {"trigger.db", "触发器或视图"},
        {"view.db", "触发器或视图"},
        {"short.db", "zmr"},
        {"missing.db", "不存在"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const QString file = path(QString::fromUtf8(c.file));
        const QByteArray before = fileBytes(file);
        msgs.clear();
        int found = -1, merged = -1;
        EXPECT_FALSE(dm().FindDuplicates(file, found, QStringLiteral("1")));
        EXPECT_FALSE(dm().MergeApplicants(file, merged));
        EXPECT_THROW(dm().CheckForeignDatabase(file), DbError);
        // One message from FindDuplicates and one from MergeApplicants; CheckForeignDatabase
        // throws and records none.
        ASSERT_EQ(msgs.recorded.size(), 2);
        for (const RecordedMessage& m : msgs.recorded) {
            EXPECT_EQ(m.title, QStringLiteral("错误"));
            EXPECT_TRUE(m.text.contains(QString::fromUtf8(c.says))) << m.text.toStdString();
            // The message is shown to the user and must not reveal the database key.
            EXPECT_FALSE(m.text.contains(kDbKey));
        }
        EXPECT_EQ(fileBytes(file), before);
        EXPECT_EQ(count(db(), QStringLiteral("bm")), 1);
        EXPECT_EQ(count(db(), QStringLiteral("Errtemp")), 1);
    }
    // SQLite creates a missing file by default when told to open it, so a refused name must not
    // leave an empty database behind.
    EXPECT_FALSE(QFileInfo::exists(path(QStringLiteral("missing.db"))));
}

// --- photos ----------------------------------------------------------------------------------

TEST_F(KelDataModuleTest, AttachPhotoByFileNameMatchesTheWholeIdNumber) {
    // The two numbers differ in their last character alone, so a comparison of the beginning would
    // confuse them.
    insertApplicant(
        db(), {QStringLiteral("A1"), QStringLiteral("张三"), QStringLiteral("11010519491231002X")});
    insertApplicant(
        db(), {QStringLiteral("A2"), QStringLiteral("李四"), QStringLiteral("110105194912310021")});
    struct Case {
        const char* file;
        const char* owner; // nullptr: nobody
    };
    // The part before the first dot is the number, so a further .a does not matter, and a small x
    // counts as X. A number cut short, one with an extra digit and an empty name belong to nobody.
    const Case cases[] = {
        {"11010519491231002X.jpg", "A1"},
        {"110105194912310021.a.jpg", "A2"},
        {"11010519491231002x.JPG", "A1"},
        {"1101051949123100.jpg", nullptr},
        {".jpg", nullptr},
        {"11010519491231002X1.jpg", nullptr},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        // New bytes for each case show which file was stored. The folder is new as well, so names
        // that differ only in case do not meet where the file system ignores it.
        const QByteArray bytes = "JPEG-" + QByteArray::number(++n);
        const QString dir = QStringLiteral("photos%1/").arg(n);
        writeFile(dir + QString::fromUtf8(c.file), bytes);
        // Read before the attempt, so an applicant the file does not belong to is checked to keep
        // the photo it had, possibly from an earlier case.
        const QByteArray a1 = dm().ReadPhoto(QStringLiteral("A1"));
        const QByteArray a2 = dm().ReadPhoto(QStringLiteral("A2"));
        EXPECT_EQ(dm().AttachPhotoByFileName(path(dir + QString::fromUtf8(c.file))),
                  c.owner != nullptr);
        const QString owner = QString::fromUtf8(c.owner ? c.owner : "");
        EXPECT_EQ(dm().ReadPhoto(QStringLiteral("A1")), owner == "A1" ? bytes : a1);
        EXPECT_EQ(dm().ReadPhoto(QStringLiteral("A2")), owner == "A2" ? bytes : a2);
    }
    EXPECT_FALSE(dm().bmADOQuery->isOpen()); // the applicant list is not needed
}

TEST_F(KelDataModuleTest, AttachPhotoByFileNameFindsApplicantsTheListDoesNotShow) {
    insertApplicant(db(), {QStringLiteral("A1"), QStringLiteral("张三"), QStringLiteral("X1")});
    insertApplicant(db(), {QStringLiteral("A2"), QStringLiteral("李四"), QStringLiteral("X2")});
    insertApplicant(db(), {QStringLiteral("A3"), QStringLiteral("李四"), QStringLiteral("X2"),
                           QStringLiteral("2")});
    // The registration window shows a search result holding only the first applicant.
    dm().OpenApplicants(QStringLiteral("select * from bm where id = ?"), {QStringLiteral("A1")});
    writeFile(QStringLiteral("X2.jpg"), "JPEG-X2");
    // The owner is looked up in the table itself; the open list holds A1 only and could not supply
    // X2.
    EXPECT_TRUE(dm().AttachPhotoByFileName(path(QStringLiteral("X2.jpg"))));
    // Of the person's two applications the first entered gets it.
    EXPECT_EQ(dm().ReadPhoto(QStringLiteral("A2")), QByteArray("JPEG-X2"));
    EXPECT_TRUE(dm().ReadPhoto(QStringLiteral("A3")).isEmpty());
    // Attaching must not reopen or move the list the user is looking at.
    EXPECT_EQ(dm().bmADOQuery->recordCount(), 1);
    EXPECT_EQ(dm().bmADOQuery->text(QStringLiteral("id")), QStringLiteral("A1"));
}

TEST_F(KelDataModuleTest, NoPhotoIsNullNeverAnEmptyValue) {
    dm().OpenAllApplicants();
    Dataset* list = dm().bmADOQuery;
    list->append();
    list->setField(QStringLiteral("id"), QStringLiteral("N1"));
    list->setField(QStringLiteral("sfzh"), QStringLiteral("X7"));
    list->post();
    // An empty file still belongs to a known person, so the call below returns true, but there is
    // no picture to keep.
    writeFile(QStringLiteral("X7.jpg"), QByteArray());
    EXPECT_TRUE(dm().AttachPhotoByFileName(path(QStringLiteral("X7.jpg"))));
    // typeof tells NULL from an empty blob, for which it would say blob. ReadPhoto alone could not
    // show the difference, as the result is empty either way.
    EXPECT_EQ(db().scalar(QStringLiteral("SELECT typeof(zp) FROM bm WHERE id = 'N1'")).toString(),
              QStringLiteral("null"));
    EXPECT_TRUE(dm().ReadPhoto(QStringLiteral("N1")).isEmpty());
}

} // namespace
} // namespace kel::test
