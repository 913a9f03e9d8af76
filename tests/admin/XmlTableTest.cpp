/*
 * Writes XML files into the test home and runs two readers over them: ReadXmlRecords, which hands
 * each record to a callback as a list of strings, and LoadXmlTable, which puts such records into a
 * table through an open dataset. The fixture's read turns a parse into rows that can be compared,
 * and count shows whether a load changed a table. The load tests look at the return value, the
 * table and the recorded messages together, because a failed load has to leave the table as it was
 * and tell the operator why.
 */
#include "admin/XmlTable.h"
#include "support/TestHome.h"

#include "common/TextCodec.h"

#include <QFile>

namespace kel::test {
namespace {

class XmlTableTest : public KelTest {
protected:
    // Returns one row per record, with the fields in the order of elements. A failed parse gives
    // the single row "<failed>", so tests can compare a failure like any other result. When error
    // is passed, it is emptied on success and holds the parser's text on failure.
    QVector<QStringList> read(const QByteArray& bytes, const QStringList& elements,
                              QString* error = nullptr) {
        writeFile("t.xml", bytes);
        QVector<QStringList> rows;
        QString e;
        const bool ok = ReadXmlRecords(
            path("t.xml"), elements, [&](const QStringList& v) { rows << v; }, e);
        if (error)
            *error = ok ? QString() : e;
        // Good records ahead of the fault have already reached rows, so they are replaced here.
        // Otherwise a partial read could look like a result.
        if (!ok)
            rows = {{QStringLiteral("<failed>")}};
        return rows;
    }
    // SQL cannot bind a table name as a parameter, so it is joined into the text; pass literals
    // from the test only.
    int count(const char* table) {
        return dm()
            .db()
            .scalar(QStringLiteral("select count(*) from ") + QLatin1String(table))
            .toInt();
    }
};

// Only body is encoded; declaration goes in byte for byte. That lets a test declare one encoding
// and write another, such as "gb2312" over GBK bytes. An encoding name other than exactly "UTF-8"
// gives GBK.
QByteArray doc(const char* declaration, const QString& body, const char* encoding) {
    QByteArray bytes = QByteArray(declaration);
    bytes += QByteArray(encoding) == "UTF-8" ? body.toUtf8() : codec::toGbk(body);
    return bytes;
}

TEST_F(XmlTableTest, HonoursDeclaredEncoding) {
    // 喆 and 镕 exist in GBK only; files labelled GB2312 carry them all the same.
    const QString body = QStringLiteral("<R><X><ID>1</ID><N>张喆镕</N></X></R>");
    // The record is the same in each case, so one expected row serves them all. XML without a
    // declared encoding is UTF-8, which covers both "none" and "BOM", whose declaration names no
    // encoding.
    const struct {
        const char* name;
        QByteArray bytes;
    } cases[] = {
        {"GBK", doc("<?xml version=\"1.0\" encoding=\"GBK\"?>", body, "GBK")},
        {"gb2312", doc("<?xml version=\"1.0\" encoding=\"gb2312\"?>", body, "GBK")},
        {"UTF-8", doc("<?xml version=\"1.0\" encoding=\"UTF-8\"?>", body, "UTF-8")},
        {"none", doc("", body, "UTF-8")},
        {"BOM", doc("\xEF\xBB\xBF<?xml version='1.0'?>", body, "UTF-8")},
    };
    for (const auto& c : cases)
        EXPECT_EQ(read(c.bytes, {"ID", "N"}), (QVector<QStringList>{{"1", "张喆镕"}})) << c.name;
    QString error;
    // GBK bytes without a declaration are not UTF-8: the parser says so.
    EXPECT_EQ(read(doc("", body, "GBK"), {"ID"}, &error)[0][0], "<failed>");
    EXPECT_FALSE(error.isEmpty());
}

TEST_F(XmlTableTest, RecordsByPositionMissingElementsEmpty) {
    // Root and records have unrelated names: being a child element of the root is what makes a
    // record. Fields are found by name, so the first record gives {"a1", "b1"} although B comes
    // first in it, and EXTRA and the attribute are dropped. The missing B of the second becomes an
    // empty string, which keeps the row two fields wide.
    const QByteArray bytes = R"(<?xml version="1.0" encoding="UTF-8"?>
<ANY>
  <!-- a comment is not a record -->
  <one a="attr"><B>b1</B><A>a1</A><EXTRA>x</EXTRA></one>
  <two><A>a2</A></two>
  <three><A><![CDATA[<c&d>]]></A><B>x &amp; y</B></three>
</ANY>)";
    EXPECT_EQ(read(bytes, {"A", "B"}),
              (QVector<QStringList>{{"a1", "b1"}, {"a2", ""}, {"<c&d>", "x & y"}}));
}

TEST_F(XmlTableTest, EntitiesAreNeverExpandedNorFetched) {
    // The external entity points at a file that does exist, so its absence from the result cannot
    // be put down to a failed lookup.
    writeFile("secret.txt", "SECRET");
    const QByteArray bytes = "<?xml version=\"1.0\"?>\n"
                             "<!DOCTYPE R [<!ENTITY in \"INNER\">"
                             "<!ENTITY ext SYSTEM \"file://" +
                             QFile::encodeName(path("secret.txt")) +
                             "\">]>\n"
                             "<R><X><A>a&in;</A><B>b&ext;</B></X></R>";
    // The references vanish and the read still succeeds: "a&in;" gives "a", not "aINNER", and
    // "b&ext;" gives "b", not "bSECRET".
    EXPECT_EQ(read(bytes, {"A", "B"}), (QVector<QStringList>{{"a", "b"}}));
}

TEST_F(XmlTableTest, MalformedFileGivesParserMessage) {
    QString error;
    read("<R><X><A>1</B></X></R>", {"A"}, &error);
    EXPECT_EQ(error, QStringLiteral("第 1 行：开始标记与结束标记不一致"));
    // The parts are separated by bare carriage returns: two after the heading, one between the
    // path and the message.
    EXPECT_EQ(XmlLoadFailedText("/p/NATION.xml", "msg"),
              QStringLiteral("xml载入失败\r\r/p/NATION.xml\rmsg"));
}

// Files that must never load partly or silently: each is a parser error with its text.
TEST_F(XmlTableTest, HostileFilesAreErrors) {
    const QByteArray record = "<r><NATID>01</NATID><NATNAME>n</NATNAME></r>";
    QByteArray laughs = "<?xml version=\"1.0\"?>\n<!DOCTYPE T [<!ENTITY a \"aaaaaaaaaa\">";
    // Each entity holds the previous one three times: b stands for 30 characters, c for 90, and k,
    // after ten steps, for 590,490. The expression c - 1 is an int, so it is cast back to char to
    // be appended as a letter.
    for (char c = 'b'; c <= 'k'; ++c)
        laughs += QByteArray("<!ENTITY ") + c + " \"" +
                  QByteArray("&") + char(c - 1) + ";" + QByteArray("&") + char(c - 1) + ";" +
                  QByteArray("&") + char(c - 1) + ";" + "\">";
    laughs += "]>\n<T>" + record + "<r><NATID>&k;</NATID></r></T>";
    // A good record comes first, here and in the cases built like it, so a reader that kept what
    // it had before the fault would be noticed. The field is 11,534,336 bytes, above the ten
    // million that libxml2 allows a text node by default.
    const QByteArray hugeField =
        "<T>" + record + "<r><NATID>02</NATID><NATNAME>" + QByteArray(11 * 1024 * 1024, 'x') +
        "</NATNAME></r></T>";
    // The tags are balanced, so depth alone has to make this file an error.
    const QByteArray deep = "<T>" + record + QByteArray("<d>").repeated(100000) + "x" +
                            QByteArray("</d>").repeated(100000) + "</T>";
    const struct {
        const char* name;
        QByteArray bytes;
    } cases[] = {
        {"nested entities", laughs},
        {"bytes invalid for GBK",
         "<?xml version=\"1.0\" encoding=\"GBK\"?><T>" + record + "<r><NATNAME>\x81\x20\xff</NATNAME></r></T>"},
        {"bytes invalid for UTF-8",
         "<?xml version=\"1.0\" encoding=\"UTF-8\"?><T>" + record + "<r><NATNAME>\xc3\x28</NATNAME></r></T>"},
        {"truncated", "<?xml version=\"1.0\"?><T>" + record + record.left(20)},
        {"11 MB field", hugeField},
        {"100,000 nested elements", deep},
        {"empty file", ""},
        {"no root", "<?xml version=\"1.0\"?>"},
    };
    for (const auto& c : cases) {
        QString error;
        EXPECT_EQ(read(c.bytes, {"NATID", "NATNAME"}, &error),
                  (QVector<QStringList>{{"<failed>"}}))
            << c.name;
        EXPECT_FALSE(error.isEmpty()) << c.name;
        // The t.xml that read wrote is still there, so the load meets the same bytes.
        Dataset* q = dm().RunQuery(QStringLiteral("select * from mz"));
        const int before = count("mz");
        msgs.recorded.clear();
        EXPECT_FALSE(LoadXmlTable(path("t.xml"), dm().db(), *q, {"NATID", "NATNAME"})) << c.name;
        EXPECT_EQ(count("mz"), before) << c.name << ": rows read before the fault stay out";
        // Fatal, because the next line indexes the list. It ends the whole test, not just this
        // case.
        ASSERT_EQ(msgs.recorded.size(), 1) << c.name;
        EXPECT_TRUE(msgs.recorded[0].text.contains(QStringLiteral("t.xml"))) << c.name;
    }
}

TEST_F(XmlTableTest, LoadSkipsRefusedRecordsAndFillsByPosition) {
    writeFile("zgzl.xml", codec::toGbk(QStringLiteral(
                              "<?xml version=\"1.0\" encoding=\"GBK\"?><T>"
                              "<r><CTID>1</CTID><CTNAME>幼儿园教师资格</CTNAME><RTSID>E</RTSID></r>"
                              "<r><CTID>1</CTID><CTNAME>重复</CTNAME><RTSID>X</RTSID></r>"
                              "<r><CTID>2</CTID><CTNAME>小学教师资格</CTNAME></r></T>")));
    // The element names differ from the columns id, name and rjxk. Values go in by position, so
    // the column order that select * gives has to match the list passed below.
    Dataset* q = dm().RunQuery(QStringLiteral("select * from zgzl"));
    // The second record repeats CTID 1 and is refused, yet the load still succeeds: the first name
    // stays and the record after the duplicate goes in.
    ASSERT_TRUE(LoadXmlTable(path("zgzl.xml"), dm().db(), *q, {"CTID", "CTNAME", "RTSID"}));
    const RowSet rows =
        dm().db().query(QStringLiteral("select id, name, rjxk from zgzl order by id"));
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows.rows[0], (QVector<QVariant>{"1", "幼儿园教师资格", "E"}));
    EXPECT_EQ(rows.rows[1], (QVector<QVariant>{"2", "小学教师资格", ""}));
    EXPECT_EQ(q->recordCount(), 2); // the dataset shows what was loaded
    EXPECT_TRUE(msgs.recorded.isEmpty());
}

TEST_F(XmlTableTest, LoadBatchThroughNamedColumns) {
    writeFile("info.xml", "<I><B><BSID>2026001</BSID><BSNAME>n</BSNAME>"
                          "<VALIDBEGINDATE>2026-03-01</VALIDBEGINDATE>"
                          "<VALIDENDDATE>2027-12-31</VALIDENDDATE></B></I>");
    // The select list sets the target columns, so BSID lands in PCID and BSNAME in PCNAME. The
    // column ismultikel is in neither the list nor the file, yet reads back as "1" below.
    Dataset* q =
        dm().RunQuery(QStringLiteral("select PCID,PCNAME,VALIDBEGINDATE,VALIDENDDATE from bmd"));
    ASSERT_TRUE(LoadXmlTable(path("info.xml"), dm().db(), *q,
                             {"BSID", "BSNAME", "VALIDBEGINDATE", "VALIDENDDATE"}));
    const RowSet r =
        dm().db().query(QStringLiteral("select pcid, PCNAME, VALIDENDDATE, ismultikel from bmd"));
    ASSERT_EQ(r.size(), 1);
    EXPECT_EQ(r.rows[0], (QVector<QVariant>{"2026001", "n", "2027-12-31", "1"}));
}

// The parser's complaint reaches the operator in Chinese, with the line, and none of libxml2's
// own lines reaches the terminal.
TEST_F(XmlTableTest, MalformedTableFileShowsTheCauseAndLoadsNothing) {
    const QByteArray gbk = "<?xml version=\"1.0\" encoding=\"GBK\"?>";
    const struct {
        const char* name;
        QByteArray bytes;
        QString shown;
    } cases[] = {
        {"mismatch", "<T><r><SEXID>1</SEXID><SEXNAME>男</SEXNAME></r>\n<r><SEXID>2</r></T>",
         QStringLiteral("第 2 行：开始标记与结束标记不一致")},
        {"cut off", "<T><r><SEXID>1</SEXID>", QStringLiteral("文件不完整")},
        {"two roots", "<T></T><T></T>", QStringLiteral("根元素结束后还有内容")},
        {"entity", "<T><r><SEXID>&x;</SEXID></r></T>", QStringLiteral("实体引用无效")},
        {"empty", "", QStringLiteral("文件不完整")},
        {"bytes not GBK", gbk + "<T><r><SEXID>\x81\x20\xff\xff</SEXID></r></T>",
         QStringLiteral("含有无效字符，或字符与文件声明的编码不符")},
        {"bytes not UTF-8", "<T><r><SEXID>\xff\xfe</SEXID></r></T>",
         QStringLiteral("第 1 行：含有无效字符，或字符与文件声明的编码不符")},
    };
    Dataset* q = dm().RunQuery(QStringLiteral("select * from xb"));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        msgs.clear();
        writeFile("bad.xml", c.bytes);
        // By default libxml2 prints its errors to stderr. GetCapturedStderr also ends the capture,
        // so it has to run before an assertion that could leave the test.
        testing::internal::CaptureStderr();
        EXPECT_FALSE(LoadXmlTable(path("bad.xml"), dm().db(), *q, {"SEXID", "SEXNAME"}));
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
        ASSERT_EQ(msgs.recorded.size(), 1);
        EXPECT_EQ(msgs.recorded[0].title, QStringLiteral("注意"));
        const QString text = msgs.recorded[0].text;
        // With an empty message XmlLoadFailedText gives just heading and path, which serves as the
        // expected beginning.
        EXPECT_TRUE(text.startsWith(XmlLoadFailedText(path("bad.xml"), {}))) << text.toStdString();
        EXPECT_TRUE(text.contains(c.shown)) << text.toStdString();
        // The "mismatch" file has a complete record before its fault, so zero rows shows that this
        // record was not kept.
        EXPECT_EQ(count("xb"), 0);
    }
}

} // namespace
} // namespace kel::test
