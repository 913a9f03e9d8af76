#include "exchange/WorkbookReader.h"
#include "common/Error.h"
#include "support/TestHome.h"

#include <QDirIterator>
#include <QFile>

#include <xlsxwriter.h>
#include <zip.h>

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

class WorkbookReaderTest : public KelTest {
protected:
    QString typedWorkbook() {
        const QString target = path(QStringLiteral("typed.xlsx"));
        zipFolder(QStringLiteral(KEL_FIXTURES_DIR "/workbooks/typed"), target);
        return target;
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

} // namespace
} // namespace kel::test
