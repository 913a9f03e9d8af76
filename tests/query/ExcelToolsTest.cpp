/*
 * Tests the export of a dataset to an .xlsx workbook by reading the written file back. A test
 * queues the save path in files and any yes/no answer in msgs, calls ExportDataSetToWorkbook, then
 * compares the recorded requests and messages with the workbook. Queue entries must be in place
 * before the call, because the export asks for them while it runs. Headings and rows are read
 * through readWorkbook, while cell formats and column widths are checked in the package's raw XML.
 * The naming rule for the target file is tested alone, without a database.
 */
#include "query/ExcelTools.h"
#include "common/Clock.h"
#include "common/Messages.h"
#include "data/KelDataModule.h"
#include "exchange/WorkbookReader.h"
#include "support/TestHome.h"

#include <QFile>
#include <QRegularExpression>

#include <zip.h>

namespace kel::test {
namespace {

// An .xlsx file is a zip archive, and this returns one entry of it unpacked. The result is empty
// when the archive cannot be opened or has no such entry, so a caller's search for text in it then
// fails.
QByteArray packagePart(const QString& workbook, const char* part) {
    int error = 0;
    zip_t* zip = zip_open(QFile::encodeName(workbook).constData(), ZIP_RDONLY, &error);
    if (!zip)
        return {};
    zip_stat_t st;
    QByteArray bytes;
    if (zip_stat(zip, part, 0, &st) == 0) {
        zip_file_t* f = zip_fopen(zip, part, 0);
        // The size reported by zip_stat is the unpacked one, so a single read fills the buffer.
        bytes.resize(qsizetype(st.size));
        zip_fread(f, bytes.data(), st.size);
        zip_fclose(f);
    }
    // Closes the archive without writing anything back to it.
    zip_discard(zip);
    return bytes;
}

class ExcelToolsTest : public KelTest {
protected:
    void SetUp() override {
        KelTest::SetUp();
        // Values that a numeric cell would damage: leading zeros, as in 001 and 0020, and an
        // 18-digit number, of which Excel keeps only 15 digits. The first applicant's NULL
        // telephone gives a blank cell.
        const QVariantList rows[] = {
            {"id1", "张三", "11010519491231002X", "001", QVariant(), "2024-01-02 08:00:00"},
            {"id2", "Mary·Ann", "440524188001010014", "0020", "0531-1234567",
             "2024-01-03 08:00:00"},
        };
        for (const QVariantList& r : rows)
            dm().db().exec(QStringLiteral("insert into bm (id, xm, sfzh, bmh, lxdh, lrsj) "
                                          "values (?, ?, ?, ?, ?, ?)"),
                           r);
    }

    // The aliases become the headings. A where clause is put in ahead of the sort, and the sort on
    // lrsj puts id1 before id2.
    Dataset* applicants(const char* where = "") {
        return dm().RunQuery(QStringLiteral("select xm as \"姓名\", sfzh as \"证件号码\", bmh as "
                                            "\"报名号\", lxdh as \"联系电话\" from bm ") +
                             QLatin1String(where) + QStringLiteral(" order by lrsj"));
    }
};

TEST_F(ExcelToolsTest, RoundTripKeepsEveryCharacter) {
    // The suggested file name is the current date, so the clock is pinned.
    clock::set([] { return QDateTime(QDate(2025, 3, 9), QTime(10, 0)); });
    files.queuePath(path(QStringLiteral("名单")));
    Dataset* data = applicants();
    // The cursor is put on the second row so that the check after the export can tell whether it
    // was left or put back there.
    data->moveTo(1);
    EXPECT_TRUE(ExportDataSetToWorkbook(data, 100));

    ASSERT_EQ(files.requests.size(), 1);
    EXPECT_EQ(files.requests[0].kind, QStringLiteral("save"));
    EXPECT_EQ(files.requests[0].filter, QStringLiteral("Excel 文件(*.xlsx)"));
    EXPECT_EQ(files.requests[0].defaultName, QStringLiteral("2025-03-09"));
    ASSERT_EQ(msgs.recorded.size(), 1);
    EXPECT_EQ(msgs.recorded[0].title, QStringLiteral("注意"));
    // The closing message says where the workbook went.
    EXPECT_EQ(msgs.recorded[0].text, QStringLiteral("导出完毕，共导出2条数据！\r文件夹：") +
                                         QDir::toNativeSeparators(home().chopped(1)) +
                                         QStringLiteral("\r文件：名单.xlsx"));
    EXPECT_EQ(data->currentRow(), 1);

    const WorkbookSheet sheet = readWorkbook(path(QStringLiteral("名单.xlsx")));
    EXPECT_EQ(sheet.headings, (QStringList{"姓名", "证件号码", "报名号", "联系电话"}));
    ASSERT_EQ(sheet.rows.size(), 2);
    // Three values, not four: the blank telephone at the end of the row is not returned.
    EXPECT_EQ(sheet.rows[0], (QStringList{"张三", "11010519491231002X", "001"}));
    EXPECT_EQ(sheet.rows[1],
              (QStringList{"Mary·Ann", "440524188001010014", "0020", "0531-1234567"}));
    EXPECT_EQ(progress.texts, QStringList{QStringLiteral("正在导出数据，请稍候......")});
    EXPECT_EQ(progress.maximum, 2);
    EXPECT_EQ(progress.value(), 2);
}

TEST_F(ExcelToolsTest, EveryCellIsTextAndColumnsFitTheirContent) {
    files.queuePath(path(QStringLiteral("out.xlsx")));
    ASSERT_TRUE(ExportDataSetToWorkbook(applicants(), 100));
    const QString book = path(QStringLiteral("out.xlsx"));
    const QString styles = QString::fromUtf8(packagePart(book, "xl/styles.xml"));
    const QString cells = QString::fromUtf8(packagePart(book, "xl/worksheets/sheet1.xml"));
    // Format 49 is the built-in "@".
    EXPECT_TRUE(styles.contains(QStringLiteral("numFmtId=\"49\""))) << styles.toStdString();
    const qsizetype cellCount = cells.count(QStringLiteral("<c "));
    // Three rows, heading included, times four columns.
    EXPECT_EQ(cellCount, 12);
    // Each cell points to style 1, the blank one too, so text typed there later also stays text.
    EXPECT_EQ(cells.count(QStringLiteral(" s=\"1\"")), cellCount);
    // A cell of type "s" holds an index into the shared strings, and a blank cell has none: 12 - 1
    // = 11.
    EXPECT_EQ(cells.count(QStringLiteral("t=\"s\"")), 11); // one NULL telephone: blank
    // Captures the column number and its width; the four matches asserted below mean that each
    // column has an element of its own.
    const QRegularExpression col(
        QStringLiteral("<col min=\"(\\d)\" max=\"\\d\" width=\"([0-9.]+)\""));
    QMap<int, double> widths;
    for (auto m = col.globalMatch(cells); m.hasNext();) {
        const auto match = m.next();
        widths[match.captured(1).toInt()] = match.captured(2).toDouble();
    }
    ASSERT_EQ(widths.size(), 4);
    EXPECT_GT(widths[2], widths[1]); // 18-character numbers against short names
    // Widths are counted in characters, so an 18-character number needs more than 18.
    EXPECT_GT(widths[2], 18.0);
}

TEST_F(ExcelToolsTest, EmptyDatasetGivesTheHeadingRowOnly) {
    files.queuePath(path(QStringLiteral("empty")));
    EXPECT_TRUE(ExportDataSetToWorkbook(applicants("where xm = 'nobody'"), 100));
    EXPECT_EQ(msgs.texts(), QStringList{QStringLiteral("导出完毕，共导出0条数据！") +
                                        WrittenFilesText({path(QStringLiteral("empty.xlsx"))})});
    const WorkbookSheet sheet = readWorkbook(path(QStringLiteral("empty.xlsx")));
    EXPECT_EQ(sheet.headings, (QStringList{"姓名", "证件号码", "报名号", "联系电话"}));
    EXPECT_TRUE(sheet.rows.isEmpty());
}

TEST_F(ExcelToolsTest, TagLimitLeavesOutHigherTags) {
    files.queuePath(path(QStringLiteral("tags.xlsx")));
    // The limit is inclusive: with 100 passed in, tag 101 is left out and tag 100 stays. Columns
    // without a tag stay as well.
    const FieldTags tags = {{QStringLiteral("证件号码"), 101}, {QStringLiteral("报名号"), 100}};
    EXPECT_TRUE(ExportDataSetToWorkbook(applicants(), 100, tags));
    const WorkbookSheet sheet = readWorkbook(path(QStringLiteral("tags.xlsx")));
    EXPECT_EQ(sheet.headings, (QStringList{"姓名", "报名号", "联系电话"}));
    EXPECT_EQ(sheet.rows[0], (QStringList{"张三", "001"}));
}

TEST_F(ExcelToolsTest, CancelAndClosedDatasetWriteNothing) {
    // An empty path stands for a cancelled save dialog.
    files.queuePath(QString());
    EXPECT_FALSE(ExportDataSetToWorkbook(applicants(), 100));
    Dataset closed(QStringLiteral("closed"));
    EXPECT_FALSE(ExportDataSetToWorkbook(&closed, 100));
    EXPECT_FALSE(ExportDataSetToWorkbook(nullptr, 100));
    EXPECT_TRUE(msgs.recorded.isEmpty());
    // The one request belongs to the cancelled export; the closed and the null dataset are turned
    // down before a path is asked for.
    EXPECT_EQ(files.requests.size(), 1);
}

TEST_F(ExcelToolsTest, ExistingFileIsReplacedOnlyAfterYes) {
    writeFile(QStringLiteral("old.xlsx"), "keep");
    files.queuePath(path(QStringLiteral("old.xlsx")));
    // The operator answers no, so the old bytes must survive.
    msgs.queueAnswer(false);
    EXPECT_FALSE(ExportDataSetToWorkbook(applicants(), 100));
    ASSERT_EQ(msgs.recorded.size(), 1);
    EXPECT_EQ(msgs.recorded[0].title, QStringLiteral("询问"));
    EXPECT_EQ(msgs.recorded[0].text, QStringLiteral("文件已经存在是否覆盖？"));
    EXPECT_EQ(msgs.recorded[0].buttons, MsgButtons::YesNo);
    QFile old(path(QStringLiteral("old.xlsx")));
    ASSERT_TRUE(old.open(QIODevice::ReadOnly));
    EXPECT_EQ(old.readAll(), QByteArray("keep"));
    old.close();

    msgs.clear();
    files.queuePath(path(QStringLiteral("old"))); // the extension is added before the check
    msgs.queueAnswer(true);
    EXPECT_TRUE(ExportDataSetToWorkbook(applicants(), 100));
    EXPECT_EQ(msgs.texts(), (QStringList{QStringLiteral("文件已经存在是否覆盖？"),
                                         QStringLiteral("导出完毕，共导出2条数据！") +
                                             WrittenFilesText({path(QStringLiteral("old.xlsx"))})}));
    // Reading two rows from the file shows that the workbook has taken the place of the text
    // "keep".
    EXPECT_EQ(readWorkbook(path(QStringLiteral("old.xlsx"))).rows.size(), 2);
}

TEST_F(ExcelToolsTest, UnwritableFileIsReportedWithItsReason) {
    // The parent folder does not exist, and the export must not create the file by making it.
    const QString target = path(QStringLiteral("no-such-folder/out.xlsx"));
    files.queuePath(target);
    EXPECT_FALSE(ExportDataSetToWorkbook(applicants(), 100));
    ASSERT_EQ(msgs.recorded.size(), 1);
    EXPECT_EQ(msgs.recorded[0].title, QStringLiteral("提示"));
    EXPECT_TRUE(msgs.recorded[0].text.contains(target)) << msgs.recorded[0].text.toStdString();
    EXPECT_GT(msgs.recorded[0].text.size(), target.size() + 8); // the reason follows the name
    EXPECT_FALSE(QFile::exists(target));
}

TEST_F(ExcelToolsTest, CellTooLongForExcelIsAnErrorAndLeavesNoFile) {
    // Excel allows 32767 characters in a cell, so 40000 cannot be stored.
    dm().db().exec(QStringLiteral("update bm set remark = ? where id = 'id2'"),
                   {QString(40000, QLatin1Char('x'))});
    files.queuePath(path(QStringLiteral("long.xlsx")));
    EXPECT_FALSE(ExportDataSetToWorkbook(
        dm().RunQuery(QStringLiteral("select xm as \"姓名\", remark as \"备注\" from bm")), 100));
    ASSERT_EQ(msgs.recorded.size(), 1);
    EXPECT_EQ(msgs.recorded[0].title, QStringLiteral("错误"));
    // A failed export must not leave a partial workbook that could be taken for a complete one.
    EXPECT_FALSE(QFile::exists(path(QStringLiteral("long.xlsx"))));
}

TEST(WorkbookTarget, AWorkbookIsAlwaysNamedXlsx) {
    // An .xls ending is replaced whatever its case, and an .xlsx ending is kept as typed. Any
    // other suffix is part of the name, so r.2026 becomes r.2026.xlsx, and a dot in a folder name
    // is no extension.
    const std::pair<const char*, const char*> cases[] = {
        {"/d/2025-03-09", "/d/2025-03-09.xlsx"}, {"/d/a.xls", "/d/a.xlsx"},
        {"/d/B.XLS", "/d/B.xlsx"},               {"/d/c.XLSX", "/d/c.XLSX"},
        {"/d.x/a", "/d.x/a.xlsx"},               {"/d/r.2026", "/d/r.2026.xlsx"},
    };
    for (const auto& [chosen, written] : cases)
        EXPECT_EQ(workbookTarget(QString::fromUtf8(chosen)), QString::fromUtf8(written));
}

} // namespace
} // namespace kel::test
