/*
 * Checks the roster export from the database to the workbook: which rows are taken, in what
 * columns, and how codes turn into names. The fixture fills the code tables and then the applicant
 * table bm. The tests enter by three ways: ExportRoster with a queued file name, the SQL of
 * rosterStatement, and the command-line roster. File names and answers have to be queued before
 * the call that asks for them, and written files are read back with readWorkbook.
 */
#include "query/RosterExport.h"
#include "cli/KelctlCommands.h"
#include "common/Messages.h"
#include "data/KelDataModule.h"
#include "exchange/WorkbookReader.h"
#include "support/TestHome.h"

#include <QFile>

#include <cstdio>

namespace kel::test {
namespace {

// The order counts: the same list is compared whole with the workbook's heading row and with the
// column names of the query, so a new or moved column has to be entered here at its exact place.
const QStringList kHeadings = {"姓名",
                               "资格种类",
                               "任教学科",
                               "数据状态",
                               "工作单位",
                               "邮编",
                               "联系电话",
                               "专业类别",
                               "户籍",
                               "政治面貌",
                               "出生地",
                               "毕业学校",
                               "所学专业代码",
                               "所学专业",
                               "最高学位",
                               "最高学历",
                               "技术职务",
                               "手机号码",
                               "通讯地址",
                               "电子邮箱",
                               "性别",
                               "出生日期",
                               "民族",
                               "报名号",
                               "证件号码",
                               "证件类型",
                               "是否师范类",
                               "档案号",
                               "鉴定单位全称",
                               "鉴定单位地址",
                               "鉴定单位电话",
                               "鉴定单位邮编",
                               "思想品德鉴定意见",
                               "身体健康状况",
                               "两学修学情况",
                               "普通话水平",
                               "教育教学能力面试情况",
                               "教育教学能力面试组长",
                               "教育教学能力试讲情况",
                               "教育教学能力试讲组长",
                               "教师资格专家审查委员会意见",
                               "教师资格专家审查委员会主任",
                               "教师资格专家审查委员会意见日期",
                               "受委托高校意见",
                               "教师资格认定机构意见",
                               "备注",
                               "采集单位",
                               "填表时间",
                               "从事职业"};

class RosterExportTest : public KelTest {
protected:
    void SetUp() override {
        KelTest::SetUp();
        // Each entry is a code table, an id and the name shown for it. The ids are those
        // addApplicant stores; a code changed in one place needs the same change in the other.
        const char* codes[][3] = {
            {"zgzl", "3", "高级中学教师资格"},
            {"rjxk", "A01", "语文"},
            {"zylb", "1", "师范类"},
            {"zzmm", "01", "中共党员"},
            {"sxzy", "0101", "哲学"},
            {"zgxw", "2", "学士"},
            {"zgxl", "1", "大学本科"},
            {"jszw", "11", "中学一级教师"},
            {"xb", "2", "女"},
            {"mz", "01", "汉族"},
            {"zjlx", "1", "身份证"},
            {"sxpd", "0", "合格"},
            {"stzk", "0", "合格"},
            {"xxkc", "1", "优秀"},
            {"pth", "3", "二级甲等"},
            {"cszy", "05", "教师"},
        };
        // A table name cannot be a bound parameter, so it is joined into the SQL, while id and
        // name are bound.
        for (const auto& c : codes)
            dm().db().exec(QStringLiteral("insert into ") + QLatin1String(c[0]) +
                               QStringLiteral(" (id, name) values (?, ?)"),
                           {QString::fromUtf8(c[1]), QString::fromUtf8(c[2])});
        // Ids, entry dates and the order of insertion rise together, so 张三 comes first and 王五
        // third by whichever of them the rows are sorted.
        addApplicant("id1", "张三", "2024-01-01");
        addApplicant("id2", "李四", "2024-01-02");
        addApplicant("id3", "王五", "2024-01-03");
    }

    // The rows differ only in id, name and entry date, bound to the first, second and last place;
    // the other columns are literals shared by all applicants here.
    void addApplicant(const char* id, const char* name, const char* entered) {
        dm().db().exec(
            QStringLiteral(
                "insert into bm (id, xm, zgzl, rjxk, flag, gzdw, yb, zylb, zzmm, sxzy, zgxw, zgxl, "
                "jszw, xb, csrq, mz, bmh, sfzh, zjlx, jddwZip, sxpdjd, stzkjd, xxkcjd, pthjd, "
                "wyhyjDate, cjdw, tbsj, cszy, lrsj) values (?, ?, '3', 'A01', '3', '一中', "
                "'250001', '1', '01', '0101', '2', '1', '11', '2', '1980-05-06', '01', '001', "
                "'11010519491231002X', '1', '250002', '0', '0', '1', '3', '2024-05-01', '某单位', "
                "'2024-04-01', '05', ?)"),
            {QString::fromUtf8(id), QString::fromUtf8(name), QString::fromUtf8(entered)});
    }
};

TEST_F(RosterExportTest, FortyNineColumnsWithCodesShownByName) {
    // The name is queued without a suffix, and the file is then found with .xlsx added.
    files.queuePath(path(QStringLiteral("roster")));
    ASSERT_TRUE(ExportRoster(dm(), RosterRows::All));
    const WorkbookSheet sheet = readWorkbook(path(QStringLiteral("roster.xlsx")));
    EXPECT_EQ(sheet.headings, kHeadings);
    ASSERT_EQ(sheet.rows.size(), 3);
    const auto cell = [&](const char* heading) {
        return sheet.cell(0, sheet.columnIndex(QString::fromUtf8(heading)));
    };
    // Some codes are shown twice: zylb 1 appears as 师范类 and as a plain 1 under 是否师范类, and sxzy
    // 0101 as both code and name. Leading zeros, as in 001, have to survive the trip through the
    // workbook.
    const std::pair<const char*, const char*> expected[] = {
        {"姓名", "张三"},
        {"资格种类", "高级中学教师资格"},
        {"任教学科", "语文"},
        {"数据状态", "同意"},
        {"专业类别", "师范类"},
        {"是否师范类", "1"},
        {"所学专业代码", "0101"},
        {"所学专业", "哲学"},
        {"最高学位", "学士"},
        {"最高学历", "大学本科"},
        {"技术职务", "中学一级教师"},
        {"性别", "女"},
        {"出生日期", "1980-05-06"},
        {"民族", "汉族"},
        {"报名号", "001"},
        {"证件号码", "11010519491231002X"},
        {"证件类型", "身份证"},
        {"鉴定单位邮编", "250002"},
        {"思想品德鉴定意见", "合格"},
        {"两学修学情况", "优秀"},
        {"普通话水平", "二级甲等"},
        {"教师资格认定机构意见", "同意"},
        {"采集单位", "某单位"},
        {"填表时间", "2024-04-01"},
        {"从事职业", "教师"},
        {"政治面貌", "中共党员"},
        {"教师资格专家审查委员会意见日期", "2024-05-01"},
    };
    for (const auto& [heading, value] : expected)
        EXPECT_EQ(cell(heading), QString::fromUtf8(value)) << heading;
    EXPECT_EQ(sheet.cell(2, 0), QStringLiteral("王五"));
}

// Of the three rows just id1 agrees in both id and name. id2 exists but belongs to 李四, and 王五
// exists but under id3, so neither a matching id nor a matching name is enough.
TEST_F(RosterExportTest, BatchDeleteRowsNeedIdAndNameInQueryTemp) {
    dm().db().exec(QStringLiteral("insert into querytemp (id, xm) values ('id1', '张三'), "
                                  "('id2', '别人'), ('id9', '王五')"));
    Dataset* rows = dm().RunQuery(rosterStatement(RosterRows::QueryTemp));
    ASSERT_EQ(rows->recordCount(), 1);
    EXPECT_EQ(rows->text(QStringLiteral("姓名")), QStringLiteral("张三"));
    EXPECT_EQ(rows->columns(), kHeadings);
}

TEST_F(RosterExportTest, KelctlRosterWritesAllApplicants) {
    cli::Options options;
    options.command = QStringLiteral("roster");
    options.values.insert(QStringLiteral("out"), path(QStringLiteral("all")));
    std::FILE* out = std::tmpfile();
    EXPECT_EQ(cli::roster(options, out), 0);
    std::fclose(out);
    EXPECT_EQ(msgs.texts(), QStringList{QStringLiteral("导出完毕，共导出3条数据！") +
                                        WrittenFilesText({path(QStringLiteral("all.xlsx"))})});
    const WorkbookSheet sheet = readWorkbook(path(QStringLiteral("all.xlsx")));
    EXPECT_EQ(sheet.headings.size(), 49);
    EXPECT_EQ(sheet.rows.size(), 3);

    // Without --yes an existing file stays as it is.
    msgs.queueAnswer(false);
    // all.xlsx exists from the first call, so the command asks, gets the queued No and returns 1.
    EXPECT_EQ(cli::roster(options, stdout), 1);
    options.values.clear();
    // With the options cleared there is no out value, and the command throws instead of returning
    // a code.
    EXPECT_THROW(cli::roster(options, stdout), Error);
}

} // namespace
} // namespace kel::test
