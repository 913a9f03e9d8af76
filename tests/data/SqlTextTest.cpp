/*
 * Checks the two functions that work on the text of a SELECT: one names the single table a query
 * reads, the other rewrites the select list so that chosen columns are not fetched. The tests are
 * tables of input and expected text and need no database, since fakeColumns supplies the column
 * names that a "*" stands for. A statement the rewriter does not handle must come back exactly as
 * it went in.
 */
#include "data/SqlText.h"

#include <gtest/gtest.h>

namespace kel::test {
namespace {

TEST(SqlTextTest, SingleSourceTable) {
    struct Case {
        const char* sql;
        const char* table;
    };
    // An empty table name means there is no single plain source: a join, a comma list, a schema
    // prefix, a union, a derived table or a statement that is not a SELECT. A subquery in the
    // WHERE clause does not count as a source, and the word "from" inside a string literal is not
    // taken for the keyword.
    const Case cases[] = {
        {"select * from bm", "bm"},
        {"SELECT * FROM bm order by lrsj asc", "bm"},
        {"select PCID,PCNAME from bmd", "bmd"},
        {"select a.* from bm as a where a.id in (select id from querytemp)", "bm"},
        {"select * from grjl g where bmid = ?", "grjl"},
        {"select * from xzk order by kssj;", "xzk"},
        {"select * from grjl as a,querytemp where a.bmid=querytemp.id", ""},
        {"select * from bm inner join grjl on bm.id = grjl.bmid", ""},
        {"select * from src.bm", ""},
        {"select * from bm union select * from querytemp", ""},
        {"select * from (select * from bm)", ""},
        {"delete from bm", ""},
        {"select 'from x' from bm where xm = 'from y'", "bm"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(sqltext::singleSourceTable(QString::fromUtf8(c.sql)), QString::fromUtf8(c.table))
            << c.sql;
}

// The schema is ignored, so src.bm has the same columns as bm. An unknown table gives an empty
// list, which leaves "*" with nothing to expand to and the statement unchanged.
QStringList fakeColumns(const QString& schema, const QString& table) {
    if (table.compare(QLatin1String("bm"), Qt::CaseInsensitive) == 0)
        return {"id", "xm", "zp"};
    if (table == QLatin1String("grjl"))
        return {"bmid", "qsj"};
    return {};
}

TEST(SqlTextTest, PhotoColumnIsLeftOutOfTheResult) {
    struct Case {
        const char* sql;
        const char* expected; // nullptr: unchanged
    };
    // A star becomes the quoted columns of each source, prefixed with its alias if it has one, and
    // zp becomes NULL under its own name, so the result keeps its column count, names and order.
    // The star inside 'a*b' is text and stays.
    const Case cases[] = {
        {"select * from bm order by lrsj asc",
         R"(select "bm"."id", "bm"."xm", NULL AS "zp" from bm order by lrsj asc)"},
        {"select a.* from bm as a where a.xm = 'a*b'",
         R"(select "a"."id", "a"."xm", NULL AS "zp" from bm as a where a.xm = 'a*b')"},
        {"select * from grjl as a, bm b where a.bmid = b.id",
         R"(select "a"."bmid", "a"."qsj", "b"."id", "b"."xm", NULL AS "zp" from grjl as a, bm b where a.bmid = b.id)"},
        {"select xm, ZP from bm", R"(select xm, NULL AS "ZP" from bm)"},
        {"select distinct b.zp, count(*) from bm b",
         R"(select distinct NULL AS "zp", count(*) from bm b)"},
        {"select * from src.bm",
         R"(select "src"."bm"."id", "src"."bm"."xm", NULL AS "zp" from src.bm)"},
        {"select * from bm left join grjl on bm.id = grjl.bmid where 1",
         R"(select "bm"."id", "bm"."xm", NULL AS "zp", "grjl"."bmid", "grjl"."qsj" from bm left join grjl on bm.id = grjl.bmid where 1)"},
        {"select * from grjl", nullptr},
        {"select xm, zp as photo from bm", nullptr},
        {"select * from bm natural join grjl", nullptr},
        {"select * from (select * from bm)", nullptr},
        {"select * from bm union all select * from bm", nullptr},
        {"select * from nosuch", nullptr},
        {"update bm set zp = null", nullptr},
    };
    for (const Case& c : cases) {
        const QString sql = QString::fromUtf8(c.sql);
        const QString expected = c.expected ? QString::fromUtf8(c.expected) : sql;
        // Compared case-blind, so ZP is caught too, and the alias keeps the spelling of the query.
        const auto photo = [](const QString& c) {
            return c.compare(QStringLiteral("zp"), Qt::CaseInsensitive) == 0;
        };
        EXPECT_EQ(sqltext::withoutColumns(sql, photo, fakeColumns), expected) << c.sql;
    }
}

TEST(SqlTextTest, ColumnsLeftOutCanBeDroppedFromTheResult) {
    const auto leaveOut = [](const QString& c) {
        return c.compare(QStringLiteral("zp"), Qt::CaseInsensitive) == 0 ||
               c.compare(QStringLiteral("xm"), Qt::CaseInsensitive) == 0;
    };
    struct Case {
        const char* sql;
        const char* expected; // nullptr: unchanged
    };
    // Drop removes the column itself, so later ones move up: in the second case id goes from
    // second place to first. Only plain columns go; upper(xm) and the xm in the WHERE clause stay.
    const Case cases[] = {
        {"select * from bm where xm like ? order by lrsj asc",
         R"(select "bm"."id" from bm where xm like ? order by lrsj asc)"},
        {"select xm, id, upper(xm) as name from bm b", "select id, upper(xm) as name from bm b"},
        {"select xm, zp from bm", nullptr}, // nothing would be left to read
        {"select * from (select * from bm)", nullptr},
    };
    for (const Case& c : cases) {
        const QString sql = QString::fromUtf8(c.sql);
        const QString expected = c.expected ? QString::fromUtf8(c.expected) : sql;
        EXPECT_EQ(sqltext::withoutColumns(sql, leaveOut, fakeColumns, sqltext::LeftOut::Drop),
                  expected)
            << c.sql;
    }
}

} // namespace
} // namespace kel::test
