/*
 * Checks the SQLite schema of a database: column names and order, shipped code rows, defaults,
 * case-blind comparison, and the check that reports what differs. The fixture prepares the
 * database named work.db, and the tests read it back through plain SQL, with columnsOf turning a
 * table's declaration into a list of names. Only the last test also builds a second database,
 * because it has to spoil that one.
 */
#include "DataTestSupport.h"
#include "support/TestHome.h"

#include "data/Schema.h"

namespace kel::test {
namespace {

class SchemaTest : public KelTest {
protected:
    void SetUp() override {
        KelTest::SetUp();
        createCopy(db, path(QStringLiteral("work.db")));
    }
    QStringList columnsOf(const QString& table) {
        QStringList names;
        const RowSet info =
            db.query(QStringLiteral("PRAGMA table_info(") + table + QLatin1Char(')'));
        for (int r = 0; r < info.size(); ++r)
            names << info.value(r, QStringLiteral("name")).toString();
        return names;
    }
    Database db;
};

TEST_F(SchemaTest, CodeTablesStartWithIdNameAndTheirThirdColumn) {
    // Whole lists are compared, so an extra or moved column fails just as a missing one does.
    const QStringList twoColumns = {"zylb", "zjlx", "xb",   "mz",   "zzmm", "cszy",  "zgxl",
                                    "zgxw", "sxpd", "stzk", "xxkc", "pth",  "state", "graduate"};
    for (const QString& t : twoColumns)
        EXPECT_EQ(columnsOf(t), QStringList({"id", "name"})) << t.toStdString();
    EXPECT_EQ(columnsOf(QStringLiteral("zgzl")), QStringList({"id", "name", "rjxk"}));
    for (const char* t : {"rjxk", "sxzy", "jszw"})
        EXPECT_EQ(columnsOf(QString::fromLatin1(t)), QStringList({"id", "name", "parentid"})) << t;
}

TEST_F(SchemaTest, ShipsTheStatesAndGraduateRows) {
    const RowSet states = db.query(QStringLiteral("SELECT id, name FROM state ORDER BY id"));
    // Rows are flattened to "id=name", so one comparison covers ids, names, order and the number
    // of rows.
    QStringList s;
    for (const auto& row : states.rows)
        s << row.at(0).toString() + QLatin1Char('=') + row.at(1).toString();
    EXPECT_EQ(s, QStringList({"1=暂不处理", "2=不同意", "3=同意", "4=已发证"}));
    const RowSet grads = db.query(QStringLiteral("SELECT id, name FROM graduate ORDER BY id"));
    QStringList g;
    for (const auto& row : grads.rows)
        g << row.at(0).toString() + QLatin1Char('=') + row.at(1).toString();
    EXPECT_EQ(g, QStringList({"0=未知", "1=应届毕业生", "2=非应届毕业生"}));
}

TEST_F(SchemaTest, ApplicantTablesShareOneColumnListWithThePhotoLast) {
    const QStringList bm = columnsOf(QStringLiteral("bm"));
    EXPECT_EQ(bm, columnsOf(QStringLiteral("querytemp")));
    // The upper-case name must find the same table, and its description must list the columns in
    // the order the database has them.
    EXPECT_EQ(bm, schema::findTable(QStringLiteral("BM"))->columnNames());
    EXPECT_EQ(bm.last(), QStringLiteral("zp"));
    EXPECT_EQ(bm.first(), QStringLiteral("id"));
    EXPECT_EQ(bm.size(), 69);
    EXPECT_FALSE(db.tableExists(QStringLiteral("Errtemp")));
}

TEST_F(SchemaTest, QuerytempAndBmTakeEachOthersRowsWithSelectStar) {
    // The photo begins with bytes that are not valid UTF-8 and its length is given as 6, so it
    // survives the round trip only if it is handled as binary data. A2 has no photo.
    insertApplicant(db, {QStringLiteral("A1"), QStringLiteral("张三"), QStringLiteral("X1"),
                         QStringLiteral("2"), QByteArray("\xff\xd8jpeg", 6)});
    insertApplicant(db, {QStringLiteral("A2"), QStringLiteral("李四"), QStringLiteral("X2")});
    db.exec(QStringLiteral("UPDATE bm SET jgyj = 1, flag = '3' WHERE id = 'A1'"));
    const QString everything = QStringLiteral("SELECT * FROM %1 ORDER BY id");
    const RowSet original = db.query(everything.arg(QStringLiteral("bm")));

    // INSERT with SELECT * pairs columns by position and not by name, so this works only while
    // both tables keep the same columns in the same order.
    db.exec(QStringLiteral("INSERT INTO querytemp SELECT * FROM bm"));
    EXPECT_EQ(db.query(everything.arg(QStringLiteral("querytemp"))).rows, original.rows);

    db.exec(QStringLiteral("DELETE FROM bm"));
    db.exec(QStringLiteral("INSERT INTO bm SELECT * FROM querytemp"));
    EXPECT_EQ(db.query(everything.arg(QStringLiteral("bm"))).rows, original.rows);
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT typeof(zp) FROM bm WHERE id = 'A2'")).toString(),
              QStringLiteral("null"));
}

TEST_F(SchemaTest, DefaultsAndAssignedIds) {
    db.exec(QStringLiteral("INSERT INTO bmd (pcid, PCNAME) VALUES ('7', '第七批')"));
    const RowSet bmd = db.query(QStringLiteral("SELECT id, name, ismultikel, issuedate FROM bmd"));
    EXPECT_EQ(bmd.value(0, QStringLiteral("id")).toLongLong(), 1);
    EXPECT_EQ(bmd.value(0, QStringLiteral("name")).toString(), QStringLiteral("教师资格认定"));
    EXPECT_EQ(bmd.value(0, QStringLiteral("ismultikel")).toString(), QStringLiteral("1"));
    EXPECT_EQ(bmd.value(0, QStringLiteral("issuedate")).toString(), QString(""));

    db.exec(QStringLiteral("INSERT INTO xzk (xm, sfzh) VALUES ('张三', 'X1')"));
    // With the only row gone, a plain SQLite integer key would start again at 1.
    db.exec(QStringLiteral("DELETE FROM xzk"));
    db.exec(QStringLiteral("INSERT INTO xzk (xm, sfzh) VALUES ('李四', 'X2')"));
    // AUTOINCREMENT: an id is never handed out twice.
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT id FROM xzk")).toLongLong(), 2);
    insertApplicant(db, {QStringLiteral("A1"), QStringLiteral("张三"), QStringLiteral("X1")});
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT sxpdjdPassed FROM bm")).toLongLong(), 0);
}

TEST_F(SchemaTest, CodesNamesAndIdNumbersCompareCaseBlind) {
    insertApplicant(
        db, {QStringLiteral("abc"), QStringLiteral("Li"), QStringLiteral("11010519491231002X")});
    // All three conditions must hold for the one row, so a single column that compared
    // case-sensitively would bring the count to 0.
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT count(*) FROM bm WHERE sfzh = ? AND xm = ? "
                                       "AND id = ?"),
                        {QStringLiteral("11010519491231002x"), QStringLiteral("LI"),
                         QStringLiteral("ABC")})
                  .toLongLong(),
              1);
}

TEST_F(SchemaTest, MatchesNamesWhatIsMissing) {
    QString problem;
    EXPECT_TRUE(schema::matches(db, QStringLiteral("main"), &problem));

    Database partial;
    partial.open(path(QStringLiteral("partial.db")), kDbKey, true);
    schema::create(partial);
    partial.exec(QStringLiteral("DROP TABLE grjl"));
    EXPECT_FALSE(schema::matches(partial, QStringLiteral("main"), &problem));
    EXPECT_TRUE(problem.contains(QStringLiteral("grjl")));

    // The table is back but lacks zmr, so the check must look inside tables and name the column.
    partial.exec(QStringLiteral("CREATE TABLE grjl (bmid, qsj, zsj, dw, zw)"));
    EXPECT_FALSE(schema::matches(partial, QStringLiteral("main"), &problem));
    EXPECT_TRUE(problem.contains(QStringLiteral("zmr")));
}

} // namespace
} // namespace kel::test
