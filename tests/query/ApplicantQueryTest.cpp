/*
 * Checks the path of applicants from the table bm to a list or a workbook. Entries are read from
 * bm with their codes turned into names, chosen ids are copied into querytemp, and the roster's
 * columns are selected from those staged rows. Some tests call these steps directly, others go
 * through the kelctl commands, which work on the same database, so staged rows can be inspected
 * after a command. The fixture's three applicants are the common ground, and several expected
 * lines spell out their values in full.
 */
#include "query/ApplicantQuery.h"
#include "common/Error.h"
#include "data/LikePattern.h"
#include "data/Schema.h"
#include "exchange/WorkbookReader.h"
#include "query/RosterExport.h"
#include "support/KelctlRunner.h"
#include "support/TestHome.h"

namespace kel::test {
namespace {

class ApplicantQueryTest : public KelTest {
protected:
    void SetUp() override {
        KelTest::SetUp();
        Database& db = dm().db();
        // The names given to the codes here appear word for word in the expected lines: zgzl 3 is
        // listed as 高级中学教师资格 and sxzy 0101 as 哲学.
        db.exec(QStringLiteral("insert into zgzl (id, name) values ('2', '小学教师资格'), "
                               "('3', '高级中学教师资格')"));
        db.exec(QStringLiteral("insert into sxzy (id, name, parentid) values ('0101', '哲学', "
                               "'01')"));
        db.exec(QStringLiteral("insert into xb (id, name) values ('1', '男'), ('2', '女')"));
        // k1 is the only one with a certificate number, a unit and a photo. The unit of k2 is NULL
        // and that of k3 an empty string, so a search for a blank unit has to find both forms. The
        // entry times rise from k1 to k3.
        const QVariantList rows[] = {
            {"k1", "张三", "110", "3", "4", "20241100000000001", "市教育局", "2", "1980-05-06",
             "2024-01-01 08:00:00", QByteArray("jpeg")},
            {"k2", "O'Neil", "220", "2", "3", QVariant(), QVariant(), "1", "1981-01-02",
             "2024-01-02 08:00:00", QVariant()},
            {"k3", "张四", "330", "3", "3", QVariant(), "", "1", "1982-03-04",
             "2024-01-03 08:00:00", QVariant()},
        };
        for (const QVariantList& r : rows)
            db.exec(
                QStringLiteral("insert into bm (id, xm, sfzh, zgzl, flag, zsbh, cjdw, xb, csrq, "
                               "lrsj, zp, sxzy, zylb) values (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, "
                               "'0101', '1')"),
                r);
    }
    // Row numbers follow the order of insertion, so this shows the order in which the applicants
    // were staged, not the order of their ids.
    QStringList staged() {
        QStringList t;
        const RowSet rows =
            dm().db().query(QStringLiteral("select id from querytemp order by rowid"));
        for (int r = 0; r < rows.size(); ++r)
            t << rows.value(r, QStringLiteral("id")).toString();
        return t;
    }
};

// "全部数据" reads the table in two halves on two connections at once: whatever the rows and
// the holes between their row numbers, the entries are those of one reading, in its order.
TEST_F(ApplicantQueryTest, AllDataReadInTwoHalvesIsOneReadingsEntriesInItsOrder) {
    Database& db = dm().db();
    const EntryLookups lookups = EntryLookups::load(db);
    const auto texts = [](const QVector<ApplicantEntry>& entries) {
        QStringList t;
        for (const ApplicantEntry& e : entries)
            t << e.id + QLatin1Char('|') + e.text;
        return t;
    };
    // The single reading of the same statement is the yardstick, and the lists are compared in
    // order. The two readings could agree and both lose rows, so in export mode the number is also
    // checked against the one given. Certificate mode lists a subset, so it has no such number.
    const auto compare = [&](const char* state, qsizetype rows) {
        for (QueryMode mode : {QueryMode::Export, QueryMode::Certificate}) {
            const QStringList one =
                texts(readEntries(db, allApplicantsStatement(mode), lookups, EntryShape::Query));
            EXPECT_EQ(texts(readAllEntries(db, dm().secondReader(), mode, lookups)), one) << state;
            if (mode == QueryMode::Export) {
                EXPECT_EQ(one.size(), rows) << state;
            }
        }
    };
    compare("three rows", 3);
    // Adds 60 applicants, every third with flag 4 and a certificate number, so that the two modes
    // list different rows; i = 3 gives 20241100003. All 60 share one entry time, which therefore
    // cannot decide their order among themselves.
    db.exec(QStringLiteral(
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 60) "
        "INSERT INTO bm (id, xm, sfzh, zgzl, flag, zsbh, lrsj) SELECT 'm' || i, '李' || i, "
        "'S' || i, '3', CASE WHEN i % 3 = 0 THEN '4' ELSE '3' END, CASE WHEN i % 3 = 0 THEN "
        "'2024110000' || i END, '2024-02-01 08:00:00' FROM n"));
    // Row numbers run from 1 to 63 at this point. The first condition removes single rows such as
    // 2, 9 and 16, the second a block of 16 around the middle. That leaves 40 rows, spread
    // unevenly.
    db.exec(QStringLiteral("DELETE FROM bm WHERE rowid % 7 = 2 OR rowid BETWEEN 20 AND 35"));
    compare("rows with holes", db.scalar(QStringLiteral("SELECT count(*) FROM bm")).toInt());
    // With a single row, one of the two halves has nothing to read, and after the next deletion
    // neither has. Both must still give the entries of one reading.
    db.exec(QStringLiteral("DELETE FROM bm WHERE rowid <> (SELECT max(rowid) FROM bm)"));
    compare("one row", 1);
    db.exec(QStringLiteral("DELETE FROM bm"));
    compare("no rows", 0);
}

TEST_F(ApplicantQueryTest, PatternsMatchTypedTextLiterally) {
    // The outer "%" are the wildcards; a typed "%", "_" or "\" gets a backslash before it, so
    // "50%" becomes %50\%%. A quote means nothing to LIKE and stays. SQLite has no escape
    // character of its own, so a statement using such a pattern must name the backslash in an
    // ESCAPE clause.
    const std::pair<const char*, const char*> cases[] = {
        {"abc", "%abc%"},       {"50%", "%50\\%%"},     {"a_b", "%a\\_b%"},
        {"c:\\x", "%c:\\\\x%"}, {"O'Neil", "%O'Neil%"},
    };
    for (const auto& [typed, pattern] : cases)
        EXPECT_EQ(ContainsPattern(QString::fromUtf8(typed)), QString::fromUtf8(pattern));
}

TEST_F(ApplicantQueryTest, StagingKeepsEachChosenApplicantOnceInListOrder) {
    dm().db().exec(QStringLiteral("insert into querytemp (id, xm) values ('old', '旧')"));
    const QVariant secureDelete = dm().db().scalar(QStringLiteral("PRAGMA secure_delete"));
    // Four ids are asked for, with one repeated and one unknown. The result counts the two
    // applicants staged, while the progress counts all four ids and so still reaches its end. The
    // row "old" from an earlier staging must be gone.
    const int staged = StageApplicants(dm().db(), {"k3", "k1", "k3", "missing"}, progress);
    EXPECT_EQ(staged, 2);
    EXPECT_EQ(this->staged(), (QStringList{"k3", "k1"}));
    EXPECT_EQ(progress.maximum, 4);
    EXPECT_EQ(progress.value(), 4);
    // The connection keeps its own way of deleting for everything else.
    EXPECT_EQ(dm().db().scalar(QStringLiteral("PRAGMA secure_delete")), secureDelete);
    // Every column but the photo, which stays in the applicant's own row and is read from
    // there with the staged row.
    Database& db = dm().db();
    EXPECT_EQ(db.scalar(QStringLiteral("select xm from querytemp where id = 'k1'")),
              db.scalar(QStringLiteral("select xm from bm where id = 'k1'")));
    EXPECT_TRUE(db.scalar(QStringLiteral("select zp from querytemp where id = 'k1'")).isNull());
    const RowSet rows = db.query(QStringLiteral("select ") + schema::stagedRowsWithPhoto() +
                                 QStringLiteral(" from querytemp as q where q.id = 'k1'"));
    ASSERT_EQ(rows.rows.size(), 1);
    EXPECT_EQ(rows.value(0, schema::kPhotoColumn).toByteArray(), QByteArray("jpeg"));
}

TEST_F(ApplicantQueryTest, KelctlQueryUsesTheWindowsCriteria) {
    struct Case {
        QStringList args;
        QStringList lines;
    };
    // A line joins its fields with "-", and an empty field keeps its dash: k2 has neither unit nor
    // number, hence "哲学--3-同意-". An empty --unit is a criterion of its own, finding applicants
    // without a unit, not the lack of a filter. In certificate mode the name 张 matches two
    // applicants, but only 张三 has a number.
    const Case cases[] = {
        {{"query"},
         {"张三-110-3-高级中学教师资格---哲学-市教育局-4-已发证-20241100000000001",
          "O'Neil-220-2-小学教师资格---哲学--3-同意-",
          "张四-330-3-高级中学教师资格---哲学--3-同意-"}},
        {{"query", "--name", "O'N"}, {"O'Neil-220-2-小学教师资格---哲学--3-同意-"}},
        {{"query", "--unit", ""},
         {"O'Neil-220-2-小学教师资格---哲学--3-同意-",
          "张四-330-3-高级中学教师资格---哲学--3-同意-"}},
        {{"query", "--zgzl", "3", "--name", "张"},
         {"张三-110-3-高级中学教师资格---哲学-市教育局-4-已发证-20241100000000001",
          "张四-330-3-高级中学教师资格---哲学--3-同意-"}},
        {{"query", "--mode", "certificate", "--name", "张"},
         {"张三-110-3-高级中学教师资格---哲学-市教育局-4-已发证-20241100000000001"}},
    };
    for (const Case& c : cases) {
        QString out;
        EXPECT_EQ(runKelctl(c.args, &out), 0) << c.args.join(' ').toStdString();
        EXPECT_EQ(out.split('\n', Qt::SkipEmptyParts), c.lines) << c.args.join(' ').toStdString();
    }
    // A blank name is refused with a message and exit code 1, whereas an unknown mode is thrown as
    // an Error.
    EXPECT_EQ(runKelctl({"query", "--name", " "}), 1);
    EXPECT_EQ(msgs.texts(), QStringList{"请输入姓名！"});
    EXPECT_THROW(runKelctl({"query", "--mode", "print"}), Error);
}

// Rows from the Excel import or issued data may carry no major or one the code table lacks:
// they are listed all the same, with an empty major.
TEST_F(ApplicantQueryTest, ApplicantsWithoutAKnownMajorAreListed) {
    dm().db().exec(QStringLiteral(
        "insert into bm (id, xm, sfzh, zgzl, flag, lrsj, sxzy) values "
        "('k4', '李五', '440', '2', '3', '2024-01-04 08:00:00', ''), "
        "('k5', '李六', '550', '2', '3', '2024-01-05 08:00:00', '9999'), "
        "('k6', '李七', '660', '2', '3', '2024-01-06 08:00:00', NULL)"));
    const QStringList without = {"李五-440-2-小学教师资格-----3-同意-",
                                 "李六-550-2-小学教师资格-----3-同意-",
                                 "李七-660-2-小学教师资格-----3-同意-"};
    for (const QStringList& args : {QStringList{"query"}, QStringList{"query", "--name", "李"}}) {
        QString out;
        EXPECT_EQ(runKelctl(args, &out), 0);
        const QStringList lines = out.split('\n', Qt::SkipEmptyParts);
        // The three added rows have the latest entry times and come last in the full list. An
        // empty code, an unknown one and NULL must all give the same empty field; joining the code
        // table so that unmatched rows drop out would lose them.
        EXPECT_EQ(lines.mid(lines.size() - 3), without) << args.join(' ').toStdString();
    }
}

TEST_F(ApplicantQueryTest, KelctlRosterWithChosenFields) {
    // A date as issued data keeps it is written as the program's own dates are.
    dm().db().exec(QStringLiteral("update bm set csrq = '1982/3/4 0:00:00' where id = 'k3'"));
    QString out;
    // The field list mixes a full-width and a plain comma and uses 是否是师范类 for the label 是否师范类;
    // both are accepted. The columns come out in the program's order, not as typed, and the output
    // name gets its .xlsx added.
    ASSERT_EQ(runKelctl({"roster", "--fields", "性别，出生日期,姓名,是否是师范类", "--name", "张",
                         "--out", path("名册")},
                        &out),
              0);
    const WorkbookSheet sheet = readWorkbook(path("名册.xlsx"));
    EXPECT_EQ(sheet.headings, (QStringList{"姓名", "性别", "出生日期", "是否师范类"}));
    ASSERT_EQ(sheet.rows.size(), 2);
    EXPECT_EQ(sheet.rows[0], (QStringList{"张三", "女", "1980-05-06", "1"}));
    EXPECT_EQ(sheet.rows[1], (QStringList{"张四", "男", "1982-03-04", "1"}));
    EXPECT_EQ(staged(), (QStringList{"k1", "k3"}));

    // An unknown field is named and nothing is staged or written.
    try {
        // This call has no name filter, so had it got as far as staging, querytemp would hold all
        // three applicants. It still holds k1 and k3 from the roster before, which shows that the
        // fields are checked first.
        runKelctl({"roster", "--fields", "姓名,年龄", "--out", path("其他")});
        ADD_FAILURE() << "no error";
    } catch (const Error& e) {
        EXPECT_TRUE(e.text().contains("年龄"));
    }
    EXPECT_FALSE(QFile::exists(path("其他.xlsx")));
    EXPECT_EQ(staged(), (QStringList{"k1", "k3"}));
}

TEST_F(ApplicantQueryTest, EveryRosterFieldIsAColumnOfItsOwn) {
    const QStringList labels = rosterFieldLabels();
    // The count is checked for the labels and again for the columns of the statement, so a field
    // that is added or dropped has to be changed here too.
    ASSERT_EQ(labels.size(), 48);
    StageApplicants(dm().db(), {"k1"}, progress);
    const RowSet rows = dm().db().query(rosterFieldsStatement(labels));
    ASSERT_EQ(rows.columns.size(), 48);
    // The same stored code feeds two columns, once as the name 哲学 and once as 0101 itself.
    EXPECT_EQ(rows.value(0, "所学专业"), QVariant("哲学"));
    EXPECT_EQ(rows.value(0, "所学专业代码"), QVariant("0101"));
    EXPECT_EQ(rows.value(0, "数据状态"), QVariant("已发证"));
    EXPECT_EQ(rows.value(0, "教师资格专家审查委员会意见日期"), QVariant());
    // With no field chosen the statement falls back to the name column, so it remains a valid
    // select.
    EXPECT_EQ(dm().db().query(rosterFieldsStatement({})).columns, QStringList{"姓名"});
}

} // namespace
} // namespace kel::test
