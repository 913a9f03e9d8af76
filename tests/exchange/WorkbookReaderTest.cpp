#include "exchange/WorkbookReader.h"
#include "ExchangeTestSupport.h"
#include "common/Error.h"
#include "exchange/IsolatedRun.h"
#include "exchange/SharedStringTable.h"
#include "support/TestHome.h"

#include <QDirIterator>
#include <QFile>

#include <xlsxwriter.h>
#include <zip.h>

#include <future>
#include <map>
#include <string>
#include <thread>

#include <unistd.h>

namespace kel::test {
namespace {

// Zips a fixture folder (its parts as plain XML) into a workbook file.
void zipFolder(const QString& folder, const QString& target) {
    int error = 0;
    zip_t* zip = zip_open(QFile::encodeName(target).constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    ASSERT_NE(zip, nullptr);
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString file = it.next();
        const QByteArray name = file.mid(folder.size() + 1).toUtf8();
        zip_source_t* source = zip_source_file(zip, QFile::encodeName(file).constData(), 0, -1);
        ASSERT_NE(source, nullptr);
        ASSERT_GE(zip_file_add(zip, name.constData(), source, ZIP_FL_OVERWRITE), 0);
    }
    ASSERT_EQ(zip_close(zip), 0);
}

// The parts of a one-sheet workbook around the given sheet XML: workbook, relationships, and
// whatever of shared strings and styles the test adds to the map.
Parts workbookParts(const QByteArray& sheetXml) {
    return {
        {"xl/workbook.xml",
         "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
         "<workbook xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
         "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">"
         "<sheets><sheet name=\"s\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>"},
        {"xl/_rels/workbook.xml.rels",
         "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
         "<Relationships "
         "xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
         "<Relationship Id=\"rId1\" Type=\"http://x/worksheet\" "
         "Target=\"worksheets/sheet1.xml\"/>"
         "<Relationship Id=\"rId2\" Type=\"http://x/sharedStrings\" "
         "Target=\"sharedStrings.xml\"/>"
         "<Relationship Id=\"rId3\" Type=\"http://x/styles\" Target=\"styles.xml\"/>"
         "</Relationships>"},
        {"xl/worksheets/sheet1.xml", sheetXml},
    };
}

// A worksheet part around the XML of its rows.
QByteArray sheetOf(const QByteArray& rows) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
           "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
           "<sheetData>" +
           rows + "</sheetData></worksheet>";
}

QByteArray inlineCell(const QByteArray& ref, const QByteArray& text) {
    return "<c" + (ref.isEmpty() ? QByteArray() : " r=\"" + ref + "\"") +
           " t=\"inlineStr\"><is><t>" + text + "</t></is></c>";
}

// Makes the archive declare another unpacked size for one member, in its local header and in
// the central directory alike, as a damaged or forged file would.
void forgeDeclaredSize(const QString& file, const std::string& member, quint32 size) {
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    QByteArray bytes = f.readAll();
    const QByteArray name = QByteArray::fromStdString(member);
    int patched = 0;
    const auto put32 = [&](qsizetype at) {
        for (int i = 0; i < 4; ++i)
            bytes[at + i] = char((size >> (8 * i)) & 0xFF);
    };
    for (qsizetype at = bytes.indexOf("PK\x03\x04"); at >= 0;
         at = bytes.indexOf("PK\x03\x04", at + 4))
        if (bytes.mid(at + 30, name.size()) == name) {
            put32(at + 22);
            ++patched;
        }
    for (qsizetype at = bytes.indexOf("PK\x01\x02"); at >= 0;
         at = bytes.indexOf("PK\x01\x02", at + 4))
        if (bytes.mid(at + 46, name.size()) == name) {
            put32(at + 24);
            ++patched;
        }
    ASSERT_EQ(patched, 2);
    f.seek(0);
    f.write(bytes);
}

class WorkbookReaderTest : public KelTest {
protected:
    QString typedWorkbook() {
        const QString target = path(QStringLiteral("typed.xlsx"));
        zipFolder(QStringLiteral(KEL_FIXTURES_DIR "/workbooks/typed"), target);
        return target;
    }

    QString writeWorkbookOf(const QString& name, const Parts& parts) {
        const QString target = path(name);
        writeParts(target, parts);
        return target;
    }

    // The reader refuses the file, naming it and the cause.
    void expectRefused(const QString& file, const QString& cause,
                       const WorkbookLimits& limits = {}) {
        SCOPED_TRACE(file.toStdString());
        try {
            readWorkbook(file, limits);
            ADD_FAILURE() << "read " << file.toStdString();
        } catch (const Error& e) {
            EXPECT_TRUE(e.text().contains(cause)) << e.text().toStdString();
            EXPECT_TRUE(e.text().contains(file)) << e.text().toStdString();
        }
    }
};

TEST_F(WorkbookReaderTest, EveryCellAsTheTextItShows) {
    const WorkbookSheet sheet = readWorkbook(typedWorkbook());
    EXPECT_EQ(sheet.headings,
              (QStringList{"姓名", "证件号码", "出生日期", "数量", "是否", "时间", "代码"}));
    ASSERT_EQ(sheet.rows.size(), 3); // the row of empty cells is left out
    // Rich text without its phonetic run; a date format; a whole number without ".0".
    EXPECT_EQ(sheet.rows[0], (QStringList{"张三 ", "11010519491231002X", "1990-01-01", "42", "TRUE",
                                          "12:00:00", "001"}));
    // A formula's text result, a Chinese custom date format, exponent, negative, binary noise.
    EXPECT_EQ(sheet.rows[1],
              (QStringList{"abc", "", "2023-03-15", "1.5E+20", "FALSE", "-3", "0.3"}));
    // An error value, a two-decimal format, a cell without reference after D, "42.0".
    EXPECT_EQ(sheet.rows[2],
              (QStringList{"A&B中文<", "#N/A", "", "3.00", "123456789012", "", "42"}));
}

// A comment is outside the plain form the fast scanner takes: the general parser reads the
// part instead, with the same result.
TEST_F(WorkbookReaderTest, CommentedSheetReadsTheSame) {
    const QString folder = path(QStringLiteral("commented"));
    const QString fixture = QStringLiteral(KEL_FIXTURES_DIR "/workbooks/typed");
    QDirIterator it(fixture, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString file = it.next();
        QFile in(file);
        ASSERT_TRUE(in.open(QIODevice::ReadOnly));
        QByteArray bytes = in.readAll();
        if (file.endsWith(QStringLiteral("data.xml")))
            bytes.replace("<sheetData>", "<!-- written by hand --><sheetData>");
        writeFile(QStringLiteral("commented/") + file.mid(fixture.size() + 1), bytes);
    }
    const QString target = path(QStringLiteral("commented.xlsx"));
    zipFolder(folder, target);
    const WorkbookSheet plain = readWorkbook(typedWorkbook());
    const WorkbookSheet commented = readWorkbook(target);
    EXPECT_EQ(commented.headings, plain.headings);
    EXPECT_EQ(commented.rows, plain.rows);
    EXPECT_EQ(commented.rows.size(), 3);
}

// Records what a read hands on, and throws at the row given.
class RecordingSink : public WorkbookRowSink {
public:
    void headings(const QStringList& h, int rowsHint) override {
        given << QStringLiteral("headings %1 (%2)").arg(h.join(QLatin1Char(','))).arg(rowsHint);
    }
    void row(const WorkbookRow& row) override {
        given << QStringLiteral("row %1 %2").arg(row.sheetRow()).arg(row.cell(0));
        if (row.sheetRow() == throwAt)
            throw Error(QStringLiteral("stopped at %1").arg(throwAt));
    }
    QStringList given;
    int throwAt = 0;
};

// Rows are handed on as they are read; a part the plain reading gives up on part way (here
// at a comment after the fourth row) is read again by the full parser, and what was handed on
// is not handed on twice.
TEST_F(WorkbookReaderTest, RowsAreHandedOnOnceEachAndASinkCanStopTheRead) {
    QByteArray rows;
    for (int r = 1; r <= 6; ++r) {
        rows += "<row r=\"" + QByteArray::number(r) + "\">" +
                inlineCell("A" + QByteArray::number(r), "v" + QByteArray::number(r)) + "</row>";
        if (r == 4)
            rows += "<!-- later -->";
    }
    QByteArray sheet = sheetOf(rows);
    sheet.replace("<sheetData>", "<dimension ref=\"A1:A6\"/><sheetData>");
    const QString file = path(QStringLiteral("rows.xlsx"));
    writeParts(file, workbookParts(sheet));
    const QStringList expected = {"headings v1 (5)", "row 2 v2", "row 3 v3",
                                  "row 4 v4",        "row 5 v5", "row 6 v6"};
    RecordingSink all;
    readWorkbookRows(file, QString(), all);
    EXPECT_EQ(all.given, expected);

    for (int stop : {3, 5}) { // before the comment, and after the part is read again
        RecordingSink stopping;
        stopping.throwAt = stop;
        try {
            readWorkbookRows(file, QString(), stopping);
            ADD_FAILURE() << "the read went on past row " << stop;
        } catch (const Error& e) {
            EXPECT_EQ(errorText(e), QStringLiteral("stopped at %1").arg(stop));
        }
        EXPECT_EQ(stopping.given, expected.mid(0, stop)) << stop;
    }
}

TEST_F(WorkbookReaderTest, HeadingsAreFoundCaseBlind) {
    WorkbookSheet sheet;
    sheet.headings = QStringList{"姓名", "Sfzh"};
    sheet.rows = {QStringList{"张三"}};
    EXPECT_EQ(sheet.columnIndex(QStringLiteral("SFZH")), 1);
    EXPECT_EQ(sheet.columnIndex(QStringLiteral("民族")), -1);
    EXPECT_EQ(sheet.cell(0, 1), QString()); // shorter row
    EXPECT_EQ(sheet.cell(5, 0), QString());
    try {
        sheet.requireColumn(QStringLiteral("民族"));
        FAIL() << "a missing heading must stop the caller";
    } catch (const Error& e) {
        EXPECT_TRUE(e.text().contains(QStringLiteral("民族")));
    }
}

TEST_F(WorkbookReaderTest, WorkbookWrittenInRowOrderWithInlineStringsAndNumbers) {
    const QString target = path(QStringLiteral("numbers.xlsx"));
    lxw_workbook_options options = {};
    options.constant_memory = LXW_TRUE; // cells as inline strings
    lxw_workbook* book = workbook_new_opt(QFile::encodeName(target).constData(), &options);
    lxw_worksheet* ws = workbook_add_worksheet(book, nullptr);
    lxw_format* date = workbook_add_format(book);
    format_set_num_format(date, "yyyy-mm-dd");
    worksheet_write_string(ws, 0, 0, "证件号码", nullptr);
    worksheet_write_string(ws, 0, 1, "金额", nullptr);
    worksheet_write_string(ws, 0, 2, "日期", nullptr);
    worksheet_write_string(ws, 1, 0, "440524188001010014", nullptr);
    worksheet_write_number(ws, 1, 1, 1.25, nullptr);
    lxw_datetime day = {2024, 2, 29, 0, 0, 0};
    worksheet_write_datetime(ws, 1, 2, &day, date);
    worksheet_write_number(ws, 2, 1, 7, nullptr);
    worksheet_write_number(ws, 2, 2, 59, date); // before Excel's phantom 29 February 1900
    ASSERT_EQ(workbook_close(book), LXW_NO_ERROR);

    const WorkbookSheet sheet = readWorkbook(target);
    EXPECT_EQ(sheet.headings, (QStringList{"证件号码", "金额", "日期"}));
    ASSERT_EQ(sheet.rows.size(), 2);
    EXPECT_EQ(sheet.rows[0], (QStringList{"440524188001010014", "1.25", "2024-02-29"}));
    EXPECT_EQ(sheet.rows[1], (QStringList{"", "7", "1900-02-28"}));
}

// A number is read as the text its format shows: zero padding, fixed decimals, grouping.
TEST_F(WorkbookReaderTest, NumbersReadAsTheTextTheirFormatShows) {
    const struct {
        const char* format;
        double value;
        const char* shown;
    } cases[] = {
        {"000000", 10020, "010020"},       {"00", 7, "07"},
        {"0.000", 1.5, "1.500"},           {"#,##0.0", 1234.56, "1,234.6"},
        {"#,##0", -1234567, "-1,234,567"}, {"0.00", -0.001, "0.00"},
        {"\"No.\"0000", 12, "No.0012"},    {"000000;(000000)", 10020, "010020"},
        {"0\\元", 5, "5元"},
        {"@", 10020, "10020"},             {"0.00E+00", 12345, "12345"},
        {"General", 10020, "10020"},       {"[Red]0.0", 2, "2.0"},
    };
    const QString target = path(QStringLiteral("formats.xlsx"));
    lxw_workbook* book = workbook_new(QFile::encodeName(target).constData());
    lxw_worksheet* ws = workbook_add_worksheet(book, nullptr);
    worksheet_write_string(ws, 0, 0, "值", nullptr);
    lxw_row_t row = 1;
    for (const auto& c : cases) {
        lxw_format* f = workbook_add_format(book);
        format_set_num_format(f, c.format);
        worksheet_write_number(ws, row++, 0, c.value, f);
    }
    ASSERT_EQ(workbook_close(book), LXW_NO_ERROR);
    const WorkbookSheet sheet = readWorkbook(target);
    ASSERT_EQ(sheet.rows.size(), int(std::size(cases)));
    for (int i = 0; i < sheet.rows.size(); ++i)
        EXPECT_EQ(sheet.rows[i].cell(0), QString::fromUtf8(cases[i].shown)) << cases[i].format;
}

// An old-format workbook (BIFF8, made by another spreadsheet program): the first sheet only,
// the ID number kept as text, the date as the date it shows, numbers without ".0".
TEST_F(WorkbookReaderTest, OldFormatWorkbookReadsItsFirstSheet) {
    const WorkbookSheet sheet =
        readWorkbook(QStringLiteral(KEL_FIXTURES_DIR "/workbooks/xls/roster.xls"));
    EXPECT_EQ(sheet.headings, (QStringList{"姓名", "证件号码", "出生日期", "数量", "代码"}));
    ASSERT_EQ(sheet.rows.size(), 2);
    EXPECT_EQ(sheet.rows[0],
              (QStringList{"张三", "11010519491231002X", "1990-01-01", "42", "001"}));
    EXPECT_EQ(sheet.rows[1],
              (QStringList{"李四", "440524188001010014", "2024-02-29", "1.25", "7"}));
}

TEST_F(WorkbookReaderTest, FilesThatAreNoWorkbookGiveAClearError) {
    writeFile(QStringLiteral("plain.xlsx"), "name,number\n");
    writeFile(QStringLiteral("fake.xls"),
              QByteArray::fromHex("D0CF11E0A1B11AE1") + QByteArray(600, '\x01'));
    const QString noWorkbook = path(QStringLiteral("other.xlsx"));
    zipFolder(QStringLiteral(KEL_FIXTURES_DIR "/workbooks/typed/_rels"), noWorkbook);
    const struct {
        QString file;
        QString says;
    } cases[] = {
        {path(QStringLiteral("missing.xlsx")), QStringLiteral("无法打开文件")},
        {path(QStringLiteral("plain.xlsx")), QStringLiteral("不是Excel文件")},
        {path(QStringLiteral("fake.xls")), QStringLiteral("无法读取Excel文件")},
        {noWorkbook, QStringLiteral("不是Excel工作簿")},
    };
    for (const auto& c : cases) {
        try {
            readWorkbook(c.file);
            ADD_FAILURE() << "read " << c.file.toStdString();
        } catch (const Error& e) {
            EXPECT_TRUE(e.text().contains(c.says)) << e.text().toStdString();
            EXPECT_TRUE(e.text().contains(c.file)) << e.text().toStdString();
        }
    }
}

// Rows keep only the cells with text, in column order; of two cells in one column the later
// wins, as a later write over the same cell would.
TEST_F(WorkbookReaderTest, RowsKeepTheirCellsInColumnOrder) {
    const WorkbookRow row(QVector<WorkbookCell>{
        {5, "e"}, {1, "b"}, {5, "E"}, {0, "a"}, {3, ""}, {16383, "z"}, {1, "B"}});
    EXPECT_EQ(row.cells(), (QVector<WorkbookCell>{{0, "a"}, {1, "B"}, {5, "E"}, {16383, "z"}}));
    EXPECT_EQ(row.size(), 16384);
    EXPECT_EQ(row.cell(5), QStringLiteral("E"));
    EXPECT_EQ(row.cell(4), QString());
    EXPECT_EQ(row.cell(-1), QString());
    EXPECT_EQ(row.cell(20000), QString());
    const WorkbookRow dense(QStringList{"a", "", "c", ""});
    EXPECT_EQ(dense.size(), 3);
    EXPECT_EQ(dense.toStringList(), (QStringList{"a", "", "c"}));
    EXPECT_EQ(dense, (QStringList{"a", "", "c"}));
    EXPECT_FALSE(dense == (QStringList{"a", "c"}));
}

// A style index the styles part does not hold (negative, past its end, beyond int, no number)
// shows the number as General; only a real date style makes it a date, and a date style on a
// value no date can hold shows the value.
TEST_F(WorkbookReaderTest, StyleIndexesOutsideTheStylesShowTheNumber) {
    const struct {
        QByteArray style;
        QByteArray value;
        QString shows;
    } cases[] = {
        {"-100000000", "32874", "32874"},
        {"-1", "32874", "32874"},
        {"2", "32874", "32874"},
        {"99999999999", "32874", "32874"},
        {"x1", "32874", "32874"},
        {"1", "32874", "1990-01-01"},
        {"0", "32874", "32874"},
        {"1", "1e300", "1E+300"},
        {"1", "-5", "-5"},
        {"1", "nan", "nan"},
        {"2147483647", "7", "7"},
    };
    QByteArray rows = "<row>" + inlineCell("A1", "值") + "</row>";
    for (const auto& c : cases)
        rows += "<row><c s=\"" + c.style + "\"><v>" + c.value + "</v></c></row>";
    Parts parts = workbookParts(sheetOf(rows));
    parts["xl/styles.xml"] =
        "<styleSheet><cellXfs count=\"2\"><xf numFmtId=\"0\"/><xf numFmtId=\"14\"/></cellXfs>"
        "</styleSheet>";
    const WorkbookSheet sheet = readWorkbook(writeWorkbookOf(QStringLiteral("s.xlsx"), parts));
    ASSERT_EQ(sheet.rows.size(), qsizetype(std::size(cases)));
    for (size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(sheet.cell(int(i), 0), cases[i].shows)
            << "s=" << cases[i].style.toStdString() << " v=" << cases[i].value.toStdString();
}

// A shared-string index the table does not hold gives an empty cell, never another string.
TEST_F(WorkbookReaderTest, SharedStringIndexesOutsideTheTableAreEmpty) {
    Parts parts = workbookParts(sheetOf(
        "<row><c t=\"s\"><v>0</v></c><c t=\"s\"><v>-1</v></c><c t=\"s\"><v>2</v></c>"
        "<c t=\"s\"><v>4294967296</v></c><c t=\"s\"><v>1x</v></c><c t=\"s\"><v>1</v></c></row>"));
    parts["xl/sharedStrings.xml"] = "<sst><si><t>甲</t></si><si><t>乙</t></si></sst>";
    const WorkbookSheet sheet = readWorkbook(writeWorkbookOf(QStringLiteral("s.xlsx"), parts));
    EXPECT_EQ(sheet.headings, (QStringList{"甲", "", "", "", "", "乙"}));
}

// A cell whose reference lies outside Excel's grid (past column XFD or row 1,048,576, or no
// reference at all) is left out with the unreferenced cells after it in its row: it never
// lands on a real column. The grid's last column and row still read.
TEST_F(WorkbookReaderTest, ReferencesOutsideTheGridAreLeftOut) {
    const struct {
        QByteArray ref;
        QVector<WorkbookCell> row;
    } cases[] = {
        {"ZZZBSOQXKK2", {{0, "a"}}},
        {"XFE2", {{0, "a"}}},
        {"AAAA2", {{0, "a"}}},
        {"A1048577", {{0, "a"}}},
        {"C99999999999", {{0, "a"}}},
        {"C0", {{0, "a"}}},
        {"C-2", {{0, "a"}}},
        {"c2", {{0, "a"}}},
        {"C", {{0, "a"}}},
        {"C2x", {{0, "a"}}},
        {"XFD2", {{0, "a"}, {16383, "x"}}}, // the cell after XFD has no column left
        {"C1048576", {{0, "a"}, {2, "x"}, {3, "y"}}},
        {"AB7", {{0, "a"}, {27, "x"}, {28, "y"}}},
    };
    QByteArray rows = "<row>" + inlineCell("A1", "h") + "</row>";
    for (const auto& c : cases)
        rows += "<row>" + inlineCell("A2", "a") + inlineCell(c.ref, "x") + inlineCell({}, "y") +
                "</row>";
    const WorkbookSheet sheet =
        readWorkbook(writeWorkbookOf(QStringLiteral("refs.xlsx"), workbookParts(sheetOf(rows))));
    ASSERT_EQ(sheet.rows.size(), qsizetype(std::size(cases)));
    for (size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(sheet.rows[qsizetype(i)].cells(), cases[i].row) << cases[i].ref.toStdString();
}

// A cell at column XFD on every row: each row holds its two cells, not 16,384.
TEST_F(WorkbookReaderTest, SparseRowsHoldOnlyTheirCells) {
    constexpr int kSparseRows = 20000;
    QByteArray rows =
        "<row r=\"1\">" + inlineCell("A1", "姓名") + inlineCell("XFD1", "末列") + "</row>";
    for (int r = 2; r <= kSparseRows + 1; ++r) {
        const QByteArray n = QByteArray::number(r);
        rows += "<row r=\"" + n + "\"><c r=\"A" + n + "\"><v>" + n + "</v></c><c r=\"XFD" + n +
                "\"><v>1</v></c></row>";
    }
    const WorkbookSheet sheet =
        readWorkbook(writeWorkbookOf(QStringLiteral("sparse.xlsx"), workbookParts(sheetOf(rows))));
    ASSERT_EQ(sheet.headings.size(), 16384);
    EXPECT_EQ(sheet.columnIndex(QStringLiteral("末列")), 16383);
    ASSERT_EQ(sheet.rows.size(), kSparseRows);
    for (int r = 0; r < kSparseRows; ++r) {
        ASSERT_EQ(sheet.rows[r].cells().size(), 2) << r;
        ASSERT_EQ(sheet.rows[r].size(), 16384);
    }
    EXPECT_EQ(sheet.cell(kSparseRows - 1, 0), QString::number(kSparseRows + 1));
    EXPECT_EQ(sheet.cell(kSparseRows - 1, 16383), QStringLiteral("1"));
    EXPECT_EQ(sheet.cell(kSparseRows - 1, 16382), QString());
}

// The plain scanner takes the part in pieces of 256 KB: a reference, a tag and a text cut by a
// piece's end read as if whole, and a long run without "<" (white space between rows here) is
// passed over once.
TEST_F(WorkbookReaderTest, PiecesCutAnywhereReadTheSame) {
    constexpr int kPiece = 256 * 1024;
    const QByteArray head = sheetOf("");
    const QByteArray before = head.left(head.indexOf("</sheetData>"));
    for (int shift = 0; shift <= 12; ++shift) {
        SCOPED_TRACE(shift);
        // The text "A&amp;B&#x4E2D;<" begins a few bytes before the piece's end.
        const QByteArray cellHead = "<row><c t=\"inlineStr\"><is><t>";
        const int pad = kPiece - int(before.size()) - int(cellHead.size()) - shift;
        const QByteArray sheetXml = before + QByteArray(pad, ' ') + cellHead +
                                    "A&amp;B&#x4E2D;&lt;</t></is></c>" + inlineCell("B1", "乙") +
                                    "</row>" + QByteArray(3 * kPiece, '\n') + "<row>" +
                                    inlineCell("A2", "丙") + "</row></sheetData></worksheet>";
        const WorkbookSheet sheet = readWorkbook(
            writeWorkbookOf(QStringLiteral("cut%1.xlsx").arg(shift), workbookParts(sheetXml)));
        EXPECT_EQ(sheet.headings, (QStringList{"A&B中<", "乙"}));
        ASSERT_EQ(sheet.rows.size(), 1);
        EXPECT_EQ(sheet.rows[0], (QStringList{"丙"}));
    }
}

// The memory budget counts the texts a read keeps: all of them for a sheet held whole, only
// the row being read when the rows are handed on and forgotten (shared or inline alike).
TEST_F(WorkbookReaderTest, RowsHandedOnCountOnlyWhileTheyAreRead) {
    QByteArray strings = "<sst>";
    QByteArray rows;
    for (int r = 1; r <= 40; ++r) {
        const QByteArray text = QByteArray(100, char('a' + r % 26));
        strings += "<si><t>" + text + QByteArray::number(r) + "</t></si>";
        rows += "<row r=\"" + QByteArray::number(r) + "\"><c r=\"A" + QByteArray::number(r) +
                "\" t=\"s\"><v>" + QByteArray::number(r - 1) + "</v></c>" +
                inlineCell("B" + QByteArray::number(r), text) + "</row>";
    }
    Parts parts = workbookParts(sheetOf(rows));
    parts["xl/sharedStrings.xml"] = strings + "</sst>";
    const QString file = writeWorkbookOf(QStringLiteral("budget.xlsx"), parts);
    WorkbookLimits limits;
    // The shared-string table's 4.4 KB, then rows of two 100-character texts as UTF-16
    // (400 bytes each): a read that keeps its rows passes the budget by the fifth.
    limits.textBytes = 6000;
    expectRefused(file, QStringLiteral("内容超过"), limits);
    RecordingSink forgetting;
    readWorkbookRows(file, QString(), forgetting, limits);
    ASSERT_EQ(forgetting.given.size(), 40);
    EXPECT_EQ(forgetting.given.last(), QStringLiteral("row 40 ") +
                                           QString(100, QChar('a' + 40 % 26)) +
                                           QStringLiteral("40"));
}

// Limits keep a small file from taking gigabytes: past each one the file is refused by name.
TEST_F(WorkbookReaderTest, LimitsRefuseTheFileByName) {
    QByteArray strings = "<sst>";
    for (int i = 0; i < 1001; ++i)
        strings += "<si/>";
    strings += "</sst>";
    Parts parts = workbookParts(sheetOf("<row><c t=\"s\"><v>0</v></c></row>"));
    parts["xl/sharedStrings.xml"] = strings;
    const QString manyStrings = writeWorkbookOf(QStringLiteral("strings.xlsx"), parts);
    WorkbookLimits limits;
    limits.sharedStrings = 1000;
    expectRefused(manyStrings, QStringLiteral("共享字符串超过 1000 个"), limits);
    limits.sharedStrings = 1001;
    EXPECT_NO_THROW(readWorkbook(manyStrings, limits));

    QByteArray rows;
    for (int r = 1; r <= 3; ++r)
        rows += "<row><c><v>1</v></c><c><v>2</v></c><c><v>3</v></c><c><v>4</v></c></row>";
    const QString twelveCells =
        writeWorkbookOf(QStringLiteral("cells.xlsx"), workbookParts(sheetOf(rows)));
    limits = {};
    limits.cells = 11;
    expectRefused(twelveCells, QStringLiteral("单元格超过 11 个"), limits);
    limits.cells = 12;
    EXPECT_EQ(readWorkbook(twelveCells, limits).rows.size(), 2);

    limits = {};
    limits.treePartBytes = 100;
    expectRefused(twelveCells, QStringLiteral("过大"), limits);
}

// One budget for the memory of the whole read: a cell that shows a shared string refers to
// it, so thousands of cells showing one long string cost it once (each its own copy, a
// 240 KB file took 6 GB); texts of their own are counted each. And one budget for its time.
TEST_F(WorkbookReaderTest, OneMemoryBudgetAndOneTimeBudgetForTheWholeRead) {
    const QByteArray longText(30000, 'a');
    QByteArray rows;
    for (int r = 1; r <= 400; ++r)
        rows += "<row><c t=\"s\"><v>0</v></c><c t=\"s\"><v>0</v></c><c t=\"s\"><v>0</v></c>"
                "</row>";
    Parts parts = workbookParts(sheetOf(rows));
    parts["xl/sharedStrings.xml"] = "<sst><si><t>" + longText + "</t></si></sst>";
    const QString shared = writeWorkbookOf(QStringLiteral("shared.xlsx"), parts);
    WorkbookLimits limits;
    limits.textBytes = 1 << 20; // 1200 cells x 60 KB would be 70 MB as copies
    const WorkbookSheet sheet = readWorkbook(shared, limits);
    ASSERT_EQ(sheet.rows.size(), 399);
    EXPECT_EQ(sheet.rows[398].cell(2), QString::fromLatin1(longText));

    QByteArray own;
    for (int r = 1; r <= 40; ++r)
        own += "<row><c t=\"inlineStr\"><is><t>" + longText + "</t></is></c></row>";
    const QString inlineTexts =
        writeWorkbookOf(QStringLiteral("inline.xlsx"), workbookParts(sheetOf(own)));
    expectRefused(inlineTexts, QStringLiteral("的内容超过 1 MB"), limits);
    // The shared-string table counts too, whether or not a cell shows its texts.
    QByteArray table = "<sst>";
    for (int i = 0; i < 40; ++i)
        table += "<si><t>" + longText + QByteArray::number(i) + "</t></si>";
    parts = workbookParts(sheetOf("<row><c t=\"s\"><v>0</v></c></row>"));
    parts["xl/sharedStrings.xml"] = table + "</sst>";
    expectRefused(writeWorkbookOf(QStringLiteral("table.xlsx"), parts),
                  QStringLiteral("的内容超过 1 MB"), limits);

    limits = {};
    limits.seconds = 0;
    expectRefused(shared, QStringLiteral("超过 0 秒"), limits);
}

// The child that reads an old-format workbook is stopped when its reply grows past its bound
// or it does not finish in time (stuck in the library).
TEST(IsolatedRunTest, AChildPastItsLimitsIsStopped) {
    IsolatedLimits limits;
    limits.maxBytes = 1 << 20;
    limits.seconds = 1;
    EXPECT_EQ(RunIsolated([] { return QByteArray(1000, 'x'); }, QStringLiteral("坏"), limits),
              QByteArray(1000, 'x'));
    for (const auto& work : std::vector<std::function<QByteArray()>>{
             [] { return QByteArray(2 << 20, 'x'); },
             [] {
                 ::sleep(600);
                 return QByteArray("late");
             }}) {
        try {
            RunIsolated(work, QStringLiteral("坏"), limits);
            ADD_FAILURE() << "the child's reply was taken";
        } catch (const Error& e) {
            EXPECT_EQ(e.text(), QStringLiteral("坏"));
        }
    }
}

// Ten million empty shared strings pack into a few hundred KB; the table is refused at its
// limit instead of being held.
TEST_F(WorkbookReaderTest, TenMillionSharedStringsAreRefused) {
    QByteArray strings;
    strings.reserve(50'000'020);
    strings += "<sst>";
    for (int i = 0; i < 10'000'000; ++i)
        strings += "<si/>";
    strings += "</sst>";
    Parts parts = workbookParts(sheetOf("<row><c t=\"s\"><v>0</v></c></row>"));
    parts["xl/sharedStrings.xml"] = std::move(strings);
    expectRefused(writeWorkbookOf(QStringLiteral("bomb.xlsx"), parts),
                  QStringLiteral("共享字符串超过 4000000 个"));
}

// A cell holds at most Excel's 32,767 characters; a longer text, inline or shared, is refused.
TEST_F(WorkbookReaderTest, TextsLongerThanACellAreRefused) {
    const QByteArray longest(kWorkbookMaxCellText, 'a');
    const WorkbookSheet sheet = readWorkbook(
        writeWorkbookOf(QStringLiteral("longest.xlsx"),
                        workbookParts(sheetOf("<row>" + inlineCell("A1", longest) + "</row>"))));
    EXPECT_EQ(sheet.headings.value(0).size(), kWorkbookMaxCellText);

    expectRefused(writeWorkbookOf(
                      QStringLiteral("inline.xlsx"),
                      workbookParts(sheetOf("<row>" + inlineCell("A1", longest + "a") + "</row>"))),
                  QStringLiteral("超过 32767 个字符"));
    Parts parts = workbookParts(sheetOf("<row><c t=\"s\"><v>0</v></c></row>"));
    parts["xl/sharedStrings.xml"] = "<sst><si><t>" + QByteArray(200'000, 'b') + "</t></si></sst>";
    expectRefused(writeWorkbookOf(QStringLiteral("shared.xlsx"), parts),
                  QStringLiteral("超过 32767 个字符"));
}

QByteArray nested(int depth) {
    return QByteArray("<x>").repeated(depth) + QByteArray("</x>").repeated(depth);
}

const QByteArray kLaughs =
    "<!DOCTYPE worksheet [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\">"
    "<!ENTITY c \"&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;\"><!ENTITY d \"&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;\">"
    "<!ENTITY e \"&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;\"><!ENTITY f \"&e;&e;&e;&e;&e;&e;&e;&e;&e;&e;\">"
    "<!ENTITY g \"&f;&f;&f;&f;&f;&f;&f;&f;&f;&f;\"><!ENTITY h \"&g;&g;&g;&g;&g;&g;&g;&g;&g;&g;\">"
    "<!ENTITY i \"&h;&h;&h;&h;&h;&h;&h;&h;&h;&h;\">]>";

// Malformed parts and packages: each is refused with the file's name and its cause.
TEST_F(WorkbookReaderTest, HostilePartsAreRefusedByName) {
    const QByteArray goodSheet = sheetOf("<row>" + inlineCell("A1", "h") + "</row>");
    const auto with = [&](const std::string& part, const QByteArray& bytes) {
        Parts parts = workbookParts(goodSheet);
        parts[part] = bytes;
        return parts;
    };
    const std::string sheet = "xl/worksheets/sheet1.xml";
    const QString notXml = QStringLiteral("无法解析");
    Parts noSheet = workbookParts(goodSheet);
    noSheet.erase(sheet);
    const struct {
        const char* name;
        Parts parts;
        QString cause;
    } cases[] = {
        {"nosheet.xlsx", noSheet, QStringLiteral("缺少 xl/worksheets/sheet1.xml")},
        {"empty.xlsx", with(sheet, ""), notXml},
        {"words.xlsx", with(sheet, QByteArray(3'000'000, 'w')), notXml},
        {"open.xlsx", with(sheet, "<worksheet><sheetData><row"), notXml},
        {"stray.xlsx", with(sheet, "</row><worksheet/>"), notXml},
        {"tworoots.xlsx", with(sheet, "<worksheet/><worksheet/>"), notXml},
        {"unclosed.xlsx", with(sheet, "<worksheet><sheetData>"), notXml},
        {"badref.xlsx", with(sheet, sheetOf("<row><c><v>&#xD800;</v></c></row>")), notXml},
        {"entity.xlsx", with(sheet, sheetOf("<row><c><v>&zz;</v></c></row>")), notXml},
        {"laughs.xlsx",
         with(sheet, "<?xml version=\"1.0\"?>" + kLaughs +
                         "<worksheet><sheetData><row><c t=\"inlineStr\"><is><t>&i;</t></is></c>"
                         "</row></sheetData></worksheet>"),
         notXml},
        {"stylelaughs.xlsx",
         with("xl/styles.xml", kLaughs + "<styleSheet><numFmts><numFmt numFmtId=\"200\" "
                                         "formatCode=\"&i;\"/></numFmts></styleSheet>"),
         notXml},
        {"deepbook.xlsx", with("xl/workbook.xml", nested(100000)), notXml},
        {"deeprels.xlsx", with("xl/_rels/workbook.xml.rels", nested(100000)), notXml},
        {"nosheets.xlsx", with("xl/workbook.xml", "<workbook><sheets/></workbook>"),
         QStringLiteral("没有工作表")},
        {"gbk.xlsx", with(sheet, "<?xml version=\"1.0\" encoding=\"GBK\"?><worksheet><sheetData>"),
         notXml},
    };
    for (const auto& c : cases)
        expectRefused(writeWorkbookOf(QString::fromLatin1(c.name), c.parts), c.cause);

    // A sheet nested deeper than any real one is walked without recursion by either parser:
    // it holds no cells.
    for (const QByteArray& deep : {nested(100000), "<!-- by hand -->" + nested(100000)}) {
        const WorkbookSheet empty =
            readWorkbook(writeWorkbookOf(QStringLiteral("deep.xlsx"), with(sheet, deep)));
        EXPECT_TRUE(empty.headings.isEmpty());
        EXPECT_TRUE(empty.rows.isEmpty());
    }
}

// A part whose declared unpacked size lies: the reader neither trusts nor allocates it, and
// reads the member to its real end.
// A member whose bytes no longer match its checksum is refused by name, even when what it
// holds still reads as a sheet: the unpacking meets the damage at the member's end, on its
// own thread, and the read fails there.
TEST_F(WorkbookReaderTest, AMemberThatFailsItsChecksumIsRefused) {
    QByteArray rows;
    for (int r = 1; r <= 3000; ++r)
        rows += "<row>" + inlineCell({}, "text" + QByteArray::number(r)) + "</row>";
    const QString file = path(QStringLiteral("crc.xlsx"));
    {
        const Parts parts = workbookParts(sheetOf(rows));
        int error = 0;
        zip_t* zip =
            zip_open(QFile::encodeName(file).constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
        ASSERT_NE(zip, nullptr);
        for (const auto& [name, bytes] : parts) {
            zip_source_t* source =
                zip_source_buffer(zip, bytes.constData(), zip_uint64_t(bytes.size()), 0);
            const zip_int64_t index = zip_file_add(zip, name.c_str(), source, ZIP_FL_OVERWRITE);
            ASSERT_GE(index, 0);
            ASSERT_EQ(zip_set_file_compression(zip, zip_uint64_t(index), ZIP_CM_STORE, 0), 0);
        }
        ASSERT_EQ(zip_close(zip), 0);
    }
    QByteArray bytes = ReadAll(file);
    const qsizetype at = bytes.indexOf("text2999");
    ASSERT_GT(at, 0);
    bytes[at] = 'T'; // still a sheet, no longer the bytes the checksum was made of
    writeFile(QStringLiteral("crc.xlsx"), bytes);
    expectRefused(file, QStringLiteral("已损坏（xl/worksheets/sheet1.xml："));
}

TEST_F(WorkbookReaderTest, DeclaredSizesThatLieAreNotTrusted) {
    const QByteArray goodSheet = sheetOf("<row>" + inlineCell("A1", "h") + "</row>");
    for (const std::string part : {"xl/workbook.xml", "xl/worksheets/sheet1.xml"}) {
        for (const quint32 size : {0xFFFFFFF0u, 10u}) {
            SCOPED_TRACE(part + " " + std::to_string(size));
            const QString file =
                writeWorkbookOf(QStringLiteral("forged.xlsx"), workbookParts(goodSheet));
            forgeDeclaredSize(file, part, size);
            EXPECT_EQ(readWorkbook(file).headings, (QStringList{"h"}));
        }
    }
}

// A damaged old-format workbook (cut short, or bytes overwritten) is refused or read; the
// reader never crashes on it.
TEST_F(WorkbookReaderTest, DamagedOldFormatWorkbooksAreRefusedOrRead) {
    QFile in(QStringLiteral(KEL_FIXTURES_DIR "/workbooks/xls/roster.xls"));
    ASSERT_TRUE(in.open(QIODevice::ReadOnly));
    const QByteArray good = in.readAll();
    std::vector<QByteArray> damaged;
    for (const qsizetype cut : {qsizetype(512), qsizetype(1024), good.size() / 2, good.size() - 1})
        damaged.push_back(good.left(cut));
    for (qsizetype at = 512; at < good.size(); at += 997) {
        QByteArray b = good;
        for (qsizetype i = at; i < qMin(at + 16, b.size()); ++i)
            b[i] = char(0xFF);
        damaged.push_back(b);
    }
    int refused = 0;
    for (size_t i = 0; i < damaged.size(); ++i) {
        const QString name = QStringLiteral("damaged%1.xls").arg(i);
        writeFile(name, damaged[i]);
        try {
            readWorkbook(path(name));
        } catch (const Error& e) {
            ++refused;
            EXPECT_TRUE(e.text().contains(path(name))) << e.text().toStdString();
        }
    }
    EXPECT_GT(refused, 0);
}

// The table keeps every string's bytes whatever its length and wherever its block ends: empty
// strings, strings that fill a block to its last byte, the longest string, many short ones;
// and it refuses what it was not made for.
TEST(SharedStringTableTest, EveryStringKeepsItsBytesAcrossBlocks) {
    SharedStringTable table(300000);
    std::vector<std::string> added;
    const auto add = [&](std::string s) {
        table.add(s);
        added.push_back(std::move(s));
    };
    const std::size_t longest = SharedStringTable::kLongestString;
    add("");
    add(std::string(longest, 'a'));
    add(std::string(longest, 'x')); // two of them would fill a block to its very end
    add("");                        // right after the longest one
    add(std::string(longest - 1, 'b'));
    add("张三");
    for (int i = 0; i < 200000; ++i) // many short ones over several blocks
        add(std::to_string(i) + "单位" + std::string(std::size_t(i % 13), char('c' + i % 7)));
    add(std::string(longest, 'd'));
    add("");
    ASSERT_EQ(table.size(), std::int64_t(added.size()));
    for (std::size_t i = 0; i < added.size(); ++i)
        ASSERT_TRUE(table.at(std::int64_t(i)) == added[i]) << "string " << i;
    EXPECT_EQ(table.text(5), QStringLiteral("张三"));
    EXPECT_THROW(table.add(std::string(longest + 1, 'e')), std::length_error);

    // A last, empty string after two that would fill a block to its end.
    SharedStringTable full(3);
    full.add(std::string(longest, 'f'));
    full.add(std::string(longest, 'g'));
    full.add("");
    EXPECT_TRUE(full.at(1) == std::string(longest, 'g'));
    EXPECT_TRUE(full.at(2).empty());
    EXPECT_THROW(full.add("one too many"), std::length_error);
}

// One thread adds while another reads each string as soon as it is there: every string is
// read whole, a waiting reader is woken while the writer goes on (not only at its end), a
// string never added is said to be missing once the writer is done, the writer's failure
// reaches a reader that waits, and a reader that gives up stops the writer.
TEST(SharedStringTableTest, AReaderWaitsForEachStringTheWriterAdds) {
    constexpr int kStrings = 300000;
    const auto stringOf = [](int i) {
        return std::to_string(i) + std::string(std::size_t(i % 29), char('a' + i % 26));
    };
    {
        SharedStringTable table(kStrings);
        std::thread writer([&] {
            for (int i = 0; i < kStrings; ++i)
                table.add(stringOf(i));
            table.finish();
        });
        for (int i = 0; i < kStrings; ++i) {
            ASSERT_TRUE(table.waitFor(i));
            ASSERT_TRUE(table.at(i) == stringOf(i)) << "string " << i;
        }
        EXPECT_FALSE(table.waitFor(kStrings));
        writer.join();
    }
    {
        // The writer starts late, so that the reader waits, and finishes only once the reader
        // had its string, or after ten seconds.
        SharedStringTable table(kStrings);
        std::promise<void> read;
        std::future<void> hadIt = read.get_future();
        bool wokenBeforeTheEnd = false;
        std::thread writer([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            for (int i = 0; i < 20000; ++i)
                table.add(stringOf(i));
            wokenBeforeTheEnd =
                hadIt.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
            table.finish();
        });
        EXPECT_TRUE(table.waitFor(0));
        read.set_value();
        writer.join();
        EXPECT_TRUE(wokenBeforeTheEnd);
    }
    {
        SharedStringTable table(10);
        std::thread writer([&] {
            table.add("a");
            table.finish(std::make_exception_ptr(std::runtime_error("the part is damaged")));
        });
        EXPECT_TRUE(table.waitFor(0));
        EXPECT_THROW(table.waitFor(1), std::runtime_error);
        writer.join();
    }
    SharedStringTable table(10);
    table.add("a");
    table.abandon();
    EXPECT_THROW(table.add("b"), SharedStringTable::Abandoned);
}

} // namespace
} // namespace kel::test
