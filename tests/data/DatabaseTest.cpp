/*
 * Tests Database against real files: opening with a key, running statements, translating failures,
 * transactions, attaching and backup. Every test starts with a new keyed work.db open in db, and
 * further files are made beside it under the test's home. Failures are expected as DbError or its
 * text, and after most of them the test also checks that nothing was left behind, such as a
 * changed file, an added row or a partial backup. Tests that compare or reopen a file close its
 * connection first.
 */
#include "DataTestSupport.h"
#include "support/TestHome.h"

#include "data/Schema.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <functional>

namespace kel::test {
namespace {

// Gives each test an open, empty database of the program's schema. Tests may close and reopen it.
class DatabaseTest : public KelTest {
protected:
    void SetUp() override {
        KelTest::SetUp();
        createCopy(db, path(QStringLiteral("work.db")));
    }
    Database db;
};

// --- opening -----------------------------------------------------------------------------

TEST_F(DatabaseTest, NewFileIsEncryptedAndReopensWithTheKey) {
    insertApplicant(db, {QStringLiteral("A1"), QStringLiteral("张三"), QStringLiteral("X1")});
    db.close();
    // An unencrypted SQLite file starts with this text, so its absence shows that even the header
    // was encrypted.
    EXPECT_FALSE(fileBytes(path(QStringLiteral("work.db"))).startsWith("SQLite format 3"));
    db.open(path(QStringLiteral("work.db")), kDbKey);
    EXPECT_EQ(count(db, QStringLiteral("bm")), 1);
}

TEST_F(DatabaseTest, RefusesFilesTheKeyDoesNotOpenAndLeavesThemAlone) {
    // Releases work.db, which is opened again below with a wrong key and compared byte for byte.
    db.close();
    Database other;
    createCopy(other, path(QStringLiteral("other-key.db")), QStringLiteral("135799"));
    other.close();
    createPlainSqliteFile(path(QStringLiteral("plain.db")));
    // The 13 extra bytes make the length 8205, which is not a whole number of database pages.
    writeFile(QStringLiteral("random.db"), QByteArray(8192, '\x5a') + "tail of noise");

    struct Case {
        const char* what;
        QString file;
        QString key;
    };
    const Case cases[] = {
        {"wrong password", path(QStringLiteral("work.db")), QStringLiteral("999999")},
        {"other key", path(QStringLiteral("other-key.db")), kDbKey},
        {"plain sqlite file", path(QStringLiteral("plain.db")), kDbKey},
        {"random bytes", path(QStringLiteral("random.db")), kDbKey},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Taken before the attempt, so that the comparison at the end shows whether a refused open
        // wrote to the file.
        const QByteArray before = fileBytes(c.file);
        Database d;
        try {
            d.open(c.file, c.key);
            ADD_FAILURE() << "opened";
        } catch (const DbError& e) {
            EXPECT_EQ(e.kind(), DbError::Kind::NotADatabase);
            EXPECT_TRUE(e.text().contains(QStringLiteral("密码错误或不是本系统的数据库文件")));
            // The key that was tried must not appear in the message shown to the operator.
            EXPECT_FALSE(e.text().contains(c.key));
        }
        // After a failed open the object must count as closed, not hold a half-opened connection.
        EXPECT_FALSE(d.isOpen());
        EXPECT_EQ(fileBytes(c.file), before);
    }
}

TEST_F(DatabaseTest, MissingFileIsNotCreatedUnlessAsked) {
    Database d;
    EXPECT_THROW(d.open(path(QStringLiteral("none.db")), kDbKey), DbError);
    // SQLite itself can create a missing file on opening, so the exception alone would not prove
    // that none was made.
    EXPECT_FALSE(QFileInfo::exists(path(QStringLiteral("none.db"))));
}

// --- statements ----------------------------------------------------------------------------

TEST_F(DatabaseTest, KeyViolationsAreDuplicateKeysOtherConstraintsAreNot) {
    insertApplicant(db, {QStringLiteral("ab1"), QStringLiteral("张三"), QStringLiteral("X1")});
    insertWorkHistory(db, QStringLiteral("ab1"), QStringLiteral("2001.9"),
                      QStringLiteral("2005.7"));
    struct Case {
        const char* what;
        QString sql;
        QVariantList params;
        DbError::Kind kind;
    };
    // Applicant ids ignore case, so "AB1" collides with "ab1". A work history row is identified by
    // applicant, start and end, so another employer in the same period still collides. A missing
    // id breaks a constraint without repeating a key.
    const Case cases[] = {
        {"applicant id again, other case",
         QStringLiteral("INSERT INTO bm (id) VALUES (?)"),
         {QStringLiteral("AB1")},
         DbError::Kind::DuplicateKey},
        {"same applicant and period",
         QStringLiteral("INSERT INTO grjl (bmid, qsj, zsj, dw) VALUES (?, ?, ?, ?)"),
         {QStringLiteral("ab1"), QStringLiteral("2001.9"), QStringLiteral("2005.7"),
          QStringLiteral("另一单位")},
         DbError::Kind::DuplicateKey},
        {"missing applicant id",
         QStringLiteral("INSERT INTO bm (xm) VALUES (?)"),
         {QStringLiteral("李四")},
         DbError::Kind::Constraint},
        {"unknown table",
         QStringLiteral("INSERT INTO nosuch (a) VALUES (?)"),
         {1},
         DbError::Kind::General},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        try {
            db.exec(c.sql, c.params);
            ADD_FAILURE() << "accepted";
        } catch (const DbError& e) {
            EXPECT_EQ(e.kind(), c.kind);
            // The message speaks of a repeat exactly when the kind is DuplicateKey, so the text
            // and the flag cannot drift apart.
            EXPECT_EQ(e.isDuplicateKey(), e.text().contains(QStringLiteral("重复")));
        }
    }
    // The refused inserts added nothing to the two rows made at the start.
    EXPECT_EQ(count(db, QStringLiteral("bm")), 1);
    EXPECT_EQ(count(db, QStringLiteral("grjl")), 1);
}

// Failures of the disk and the engine reach the operator in Chinese, naming the file; a
// repeated key names the table and column.
TEST_F(DatabaseTest, EngineFailuresAreSaidInChineseWithTheFile) {
    const QString work = QDir::toNativeSeparators(path(QStringLiteral("work.db")));
    // Returns the text of the DbError that run throws. Other exceptions pass through and fail the
    // test.
    auto failureOf = [](const std::function<void()>& run) {
        try {
            run();
        } catch (const DbError& e) {
            return e.text();
        }
        // Matches none of the expected messages, so a call that wrongly succeeds shows up in the
        // comparison.
        return QStringLiteral("(no error)");
    };
    const QString missing = path(QStringLiteral("no-such-folder/x.db"));
    EXPECT_EQ(failureOf([&] {
                  Database d;
                  // Creation is allowed here, which leaves the missing folder as the cause of the
                  // failure.
                  d.open(missing, kDbKey, true);
              }),
              QStringLiteral("数据库无法打开：%1（文件夹不存在）")
                  .arg(QDir::toNativeSeparators(missing)));

    insertApplicant(db, {QStringLiteral("A1"), QStringLiteral("张三"), QStringLiteral("X1")});
    EXPECT_EQ(failureOf([&] { db.exec(QStringLiteral("INSERT INTO bm (id) VALUES ('a1')")); }),
              QStringLiteral("记录重复：bm.id"));
    // The engine's refusals of a statement: no English reaches the operator, the names do.
    db.exec(QStringLiteral("CREATE TABLE t (a TEXT NOT NULL, b INTEGER CHECK (b > 0))"));
    // The first two rows break the NOT NULL and CHECK rules of table t, and their messages name no
    // file. The others end with the path of work.db, and a missing table or column is named; the
    // misspelled keyword falls back to the general message.
    const struct {
        const char* sql;
        QString said;
    } refusals[] = {
        {"INSERT INTO t (b) VALUES (1)", QStringLiteral("字段不能为空：t.a")},
        {"INSERT INTO t (a, b) VALUES ('x', 0)", QStringLiteral("数据不符合数据库的约束")},
        {"SELECT * FROM nothere", QStringLiteral("数据库中没有表 nothere：") + work},
        {"SELECT nocol FROM t", QStringLiteral("数据库中没有字段 nocol：") + work},
        {"INSERT INTO t (a, c) VALUES ('x', 1)",
         QStringLiteral("数据库的表 t 中没有字段 c：") + work},
        {"SELEC 1", QStringLiteral("数据库操作失败：") + work},
    };
    for (const auto& r : refusals)
        EXPECT_EQ(failureOf([&] { db.exec(QString::fromUtf8(r.sql)); }), r.said) << r.sql;

    const qint64 pages = db.scalar(QStringLiteral("PRAGMA page_count")).toLongLong();
    db.exec(QStringLiteral("PRAGMA max_page_count = %1").arg(pages));
    EXPECT_EQ(failureOf([&] {
                  db.exec(QStringLiteral("INSERT INTO bm (id, zp) VALUES ('A2', ?)"),
                          {QByteArray(200000, 'x')});
              }),
              QStringLiteral("磁盘空间不足，数据库无法写入：") + work);
}

TEST_F(DatabaseTest, ValuesAreBoundAsTheyAre) {
    // If this value were joined into the statement, its quote would end the string and the rest
    // would run as SQL. It must come back unchanged.
    const QString hostile = QStringLiteral("O'Brien'); DROP TABLE bm; --");
    // A QDate is stored as ISO text, a bool as 1 or 0, and a null QByteArray as NULL, which the
    // query below makes visible.
    db.exec(QStringLiteral("INSERT INTO bm (id, xm, csrq, jgyj, msPassed, zp) "
                           "VALUES (?, ?, ?, ?, ?, ?)"),
            {QStringLiteral("A1"), hostile, QDate(1990, 3, 5), true, false, QByteArray()});
    const RowSet rows =
        db.query(QStringLiteral("SELECT xm, csrq, jgyj, msPassed, zp IS NULL AS nophoto FROM bm"));
    ASSERT_EQ(rows.size(), 1);
    // Columns are found by name without regard to case: the query says xm.
    EXPECT_EQ(rows.value(0, QStringLiteral("XM")).toString(), hostile);
    EXPECT_EQ(rows.value(0, QStringLiteral("csrq")).toString(), QStringLiteral("1990-03-05"));
    EXPECT_EQ(rows.value(0, QStringLiteral("jgyj")).toLongLong(), 1);
    EXPECT_EQ(rows.value(0, QStringLiteral("msPassed")).toLongLong(), 0);
    EXPECT_EQ(rows.value(0, QStringLiteral("nophoto")).toLongLong(), 1);
}

TEST_F(DatabaseTest, OneStatementPerCallAndParameterCountChecked) {
    insertApplicant(db, {QStringLiteral("A1"), QStringLiteral("张三"), QStringLiteral("X1")});
    // The applicant is still counted at the end, so the second statement did not run unnoticed.
    EXPECT_THROW(db.exec(QStringLiteral("DELETE FROM grjl; DELETE FROM bm")), DbError);
    // SQLite would treat an unbound parameter as NULL, and the statement would quietly match no
    // row; the count check turns that into an error.
    EXPECT_THROW(db.exec(QStringLiteral("DELETE FROM bm WHERE id = ?")), DbError);
    EXPECT_EQ(count(db, QStringLiteral("bm")), 1);
}

TEST_F(DatabaseTest, TransactionRollsBackUnlessCommitted) {
    {
        // Leaving the block without commit() makes the destructor roll back, which is also what
        // happens when an exception passes through.
        Transaction tx(db);
        insertApplicant(db, {QStringLiteral("A1"), QStringLiteral("张三"), QStringLiteral("X1")});
    }
    EXPECT_EQ(count(db, QStringLiteral("bm")), 0);
    // The rollback must also end the transaction, so that the next one can begin.
    EXPECT_FALSE(db.inTransaction());
    {
        Transaction tx(db);
        insertApplicant(db, {QStringLiteral("A2"), QStringLiteral("李四"), QStringLiteral("X2")});
        tx.commit();
    }
    EXPECT_EQ(count(db, QStringLiteral("bm")), 1);
}

// --- other files ---------------------------------------------------------------------------

TEST_F(DatabaseTest, AttachesAKeyedCopyAndNeverCreatesAMissingOne) {
    Database other;
    createCopy(other, path(QStringLiteral("copy.db")));
    insertApplicant(other, {QStringLiteral("C1"), QStringLiteral("王五"), QStringLiteral("X3")});
    // The copy is closed before db attaches the same file.
    other.close();

    db.attach(path(QStringLiteral("copy.db")), QStringLiteral("src"), kDbKey);
    EXPECT_EQ(count(db, QStringLiteral("src.bm")), 1);
    // The table name is matched without regard to case, within the attached database alone.
    EXPECT_TRUE(db.tableExists(QStringLiteral("BM"), QStringLiteral("src")));
    // Frees the name src, so that the next attach fails because of the missing file and not
    // because the name is taken.
    db.detach(QStringLiteral("src"));

    EXPECT_THROW(db.attach(path(QStringLiteral("gone.db")), QStringLiteral("src"), kDbKey),
                 DbError);
    EXPECT_FALSE(QFileInfo::exists(path(QStringLiteral("gone.db"))));
    // File and key are good here; the name is refused because it is not a plain identifier.
    EXPECT_THROW(db.attach(path(QStringLiteral("copy.db")), QStringLiteral("x; DROP"), kDbKey),
                 DbError);
}

TEST_F(DatabaseTest, BackupIsAVerifiedCopyThatOpensWithTheKey) {
    const QByteArray photo(30000, '\x17');
    insertApplicant(
        db, {QStringLiteral("A1"), QStringLiteral("张三"), QStringLiteral("X1"), {}, photo});
    insertApplicant(db, {QStringLiteral("A2"), QStringLiteral("李四"), QStringLiteral("X2")});
    writeFile(QStringLiteral("backup.db"), "an older file under the same name");
    // A file of the operator's that merely has the .part ending must survive the backup, even
    // though it sits right next to the target under its name.
    writeFile(QStringLiteral("backup.db.part"), "the operator's own file");

    db.backupTo(path(QStringLiteral("backup.db")));

    Database copy;
    // The copy must be encrypted with the key of the source, so another key is tried first and has
    // to fail.
    EXPECT_THROW(copy.open(path(QStringLiteral("backup.db")), QStringLiteral("111111")), DbError);
    copy.open(path(QStringLiteral("backup.db")), kDbKey);
    EXPECT_EQ(count(copy, QStringLiteral("bm")), 2);
    EXPECT_EQ(copy.scalar(QStringLiteral("SELECT zp FROM bm WHERE id = 'A1'")).toByteArray(),
              photo);
    QString problem;
    // matches() puts its reason into problem, which is printed if the check fails.
    EXPECT_TRUE(schema::matches(copy, QStringLiteral("main"), &problem)) << problem.toStdString();
    QFile own(path(QStringLiteral("backup.db.part")));
    ASSERT_TRUE(own.open(QIODevice::ReadOnly));
    EXPECT_EQ(own.readAll(), QByteArray("the operator's own file"));
    // Hidden files are listed too, so a temporary file left by the backup would be found under
    // either kind of name.
    EXPECT_EQ(QDir(home()).entryList(QDir::Files | QDir::Hidden).filter(QStringLiteral(".part")),
              QStringList{QStringLiteral("backup.db.part")});
}

TEST_F(DatabaseTest, FailedBackupLeavesNoFile) {
    struct Case {
        const char* target;
        const char* cause;
    };
    // A folder now occupies the name that the second backup is to be written to.
    QDir(home()).mkpath(QStringLiteral("a-folder.db"));
    for (const Case& c : {Case{"no-such-folder/backup.db", "文件夹不存在"},
                          Case{"a-folder.db", "同名的文件夹已经存在"}}) {
        SCOPED_TRACE(c.target);
        const QString target = path(QString::fromUtf8(c.target));
        try {
            db.backupTo(target);
            ADD_FAILURE() << "no error";
        } catch (const Error& e) {
            // The operator has to learn both which target failed and why.
            EXPECT_TRUE(e.text().contains(QDir::toNativeSeparators(target)))
                << e.text().toStdString();
            EXPECT_TRUE(e.text().contains(QString::fromUtf8(c.cause))) << e.text().toStdString();
        }
        // No partial file may remain in the home folder after either failure.
        EXPECT_EQ(QDir(home()).entryList({QStringLiteral("*.part")}, QDir::Files | QDir::Hidden),
                  QStringList());
    }
    // The folder in the way must be neither removed nor replaced.
    EXPECT_TRUE(QFileInfo(path(QStringLiteral("a-folder.db"))).isDir());
}

} // namespace
} // namespace kel::test
