/*
 * Fills a new test database with small code tables and writes applicant workbooks that tests can
 * check and import. SetUp seeds the names that sheet cells are looked up by, then sets the batch
 * values on the shared globals. The texts in validRow match those seeded names, so a change on one
 * side needs the same change on the other. Tests shape rows with rowWith, pass them to writeSheet
 * for a finished file, and afterwards read the database back through count and value.
 */
#include "ExcelImportSupport.h"

#include "data/Session.h"
#include "exchange/ExcelImport.h"

#include <QFile>

#include <xlsxwriter.h>

#include <tuple>

namespace kel::test {

void ExcelImportTest::SetUp() {
    // The base class goes first, because the database is used from the next line on.
    KelTest::SetUp();
    Database& db = dm().db();
    // Entries are table, id, name. The table name is joined into the SQL text because a
    // placeholder can bind a value but not an identifier. "Driver" is in Latin letters so that
    // tests can match it in another case.
    const std::tuple<const char*, const char*, const char*> codes[] = {
        {"zjlx", "1", "身份证"},    {"zjlx", "2", "护照"},          {"xb", "1", "男"},
        {"xb", "2", "女"},          {"zylb", "1", "文科"},          {"mz", "01", "汉族"},
        {"zzmm", "01", "中共党员"}, {"sxzy", "0101", "汉语言文学"}, {"zgxl", "1", "大学本科"},
        {"zgxl", "2", "大学专科"},  {"zgxl", "3", "中师"},          {"zgxw", "1", "学士"},
        {"cszy", "1", "教师"},      {"cszy", "2", "Driver"},        {"jszw", "1", "中学一级教师"},
        {"sxpd", "1", "合格"},      {"sxpd", "2", "不合格"},        {"stzk", "1", "合格"},
        {"stzk", "2", "不合格"},    {"xxkc", "1", "合格"},          {"xxkc", "2", "不合格"},
        {"pth", "1", "一级甲等"},   {"pth", "2", "三级甲等"},       {"pth", "3", "三级乙等"},
        {"pth", "4", "不合格"},
    };
    // state and graduate hold the rows every new database ships with.
    for (const auto& [table, id, name] : codes)
        db.exec(QStringLiteral("insert into ") + QLatin1String(table) +
                    QStringLiteral(" (id, name) values (?, ?)"),
                {QString::fromUtf8(id), QString::fromUtf8(name)});
    // The third value names subject parents by letter. The tests expect ABC to accept 美术, which
    // sits under C, and D to refuse it.
    const std::tuple<const char*, const char*, const char*> types[] = {
        {"2", "小学教师资格", "B"},
        {"4", "高级中学教师资格", "D"},
        {"7", "中等职业学校实习指导教师资格", "ABC"},
        {"8", "高等学校教师资格", "H"},
    };
    for (const auto& [id, name, subjectClass] : types)
        db.exec(QStringLiteral("insert into zgzl (id, name, rjxk) values (?, ?, ?)"),
                {QString::fromUtf8(id), QString::fromUtf8(name), QString::fromUtf8(subjectClass)});
    // 语文 exists under several parents; 美术 only under a C parent.
    const std::tuple<const char*, const char*, const char*> subjects[] = {
        {"B01", "语文", "B"}, {"A01", "语文", "A"}, {"D01", "语文", "D"}, {"C05", "美术", "C"}};
    for (const auto& [id, name, parent] : subjects)
        db.exec(QStringLiteral("insert into rjxk (id, name, parentid) values (?, ?, ?)"),
                {QString::fromUtf8(id), QString::fromUtf8(name), QString::fromUtf8(parent)});
    // Held by reference, so the assignments reach the shared values. The tests' import options
    // repeat the same batch id and limit.
    GlobalValues& g = globals();
    g.BatchPcid = QStringLiteral("2026001");
    g.BatchMaxTypes = QStringLiteral("2");
    g.AppDir = home();
}

// Sex and birth date have to agree with the ID number: 11010519491231002X contains 19491231, and
// its 17th digit, 2, is even for a woman. Changing one of the three alone makes the row fail.
SheetRow ExcelImportTest::validRow() {
    return {
        {"证件类型", "身份证"},
        {"证件号码", "11010519491231002X"},
        {"姓名", "王芳"},
        {"资格种类", "高级中学教师资格"},
        {"出生日期", "1949-12-31"},
        {"性别", "女"},
        {"任教学科", "语文"},
        {"专业类别", "文科"},
        {"工作单位", "第一中学"},
        {"户籍", "北京市"},
        {"民族", "汉族"},
        {"政治面貌", "中共党员"},
        {"毕业学校", "北京师范大学"},
        {"是否应届毕业生", "非应届毕业生"},
        {"所学专业", "汉语言文学"},
        {"最高学历", "大学本科"},
        {"最高学位", "学士"},
        {"从事职业", "教师"},
        {"技术职务", "中学一级教师"},
        {"教师资格认定机构意见", "同意"},
        {"思想品德鉴定意见", "合格"},
        {"身体健康状况", "合格"},
        {"两学修学情况", "合格"},
        {"普通话水平", "一级甲等"},
        {"出生地", "北京"},
        {"通讯地址", "北京市西城区"},
        {"邮编", "100032"},
        {"联系电话", "010-66001234"},
        {"手机号码", "13800000000"},
        {"档案号", "0012"},
        {"电子邮箱", "wf@example.cn"},
        {"填表时间", "2026-12-01"},
        {"鉴定单位全称", "西城区教委"},
        {"鉴定单位地址", "西城区"},
        {"鉴定单位电话", "010-66005678"},
        {"鉴定单位邮编", "100035"},
        {"教育教学能力面试情况", "合格"},
        {"教育教学能力面试组长", "周组长"},
        {"教育教学能力试讲情况", "良好"},
        {"教育教学能力试讲组长", "吴组长"},
        {"教师资格专家审查委员会意见", "同意认定"},
        {"教师资格专家审查委员会主任", "郑主任"},
        {"教师资格专家审查委员会意见日期", "2026-12-10"},
        {"受委托高校意见", "同意"},
        {"备注", "无"},
        {"起时间1", "1972-09"},
        {"终时间1", "1990-07"},
        {"单位1", "北京师范大学"},
        {"职务1", "学生"},
        {"证明人1", "李老师"},
        {"起时间2", "1990-08"},
        {"终时间2", "2026-11"},
        {"单位2", "第一中学"},
        {"职务2", "教师"},
        {"证明人2", "陈校长"},
    };
}

// Inserting an existing key replaces its value, so a change to "" blanks the cell while the
// heading stays.
SheetRow ExcelImportTest::rowWith(const SheetRow& changes) {
    SheetRow row = validRow();
    for (auto it = changes.cbegin(); it != changes.cend(); ++it)
        row.insert(it.key(), it.value());
    return row;
}

// The order of the three lists is the column order of written sheets, and the template's headings
// are compared with it too.
QStringList ExcelImportTest::allHeadings() {
    return checkedHeadings() + importOnlyHeadings() + workHistoryHeadings();
}

// Headings go to row 0, so rows[0] becomes row 2 in Excel's counting. Cells whose heading is not
// in headings are dropped, which is how tests leave out a column.
QString ExcelImportTest::writeSheet(const QString& name, const QVector<SheetRow>& rows,
                                    const QStringList& headings, const QString& sheetName) {
    const QString target = path(name);
    lxw_workbook* book = workbook_new(QFile::encodeName(target).constData());
    EXPECT_NE(book, nullptr);
    lxw_worksheet* sheet = workbook_add_worksheet(book, sheetName.toUtf8().constData());
    for (int c = 0; c < headings.size(); ++c)
        worksheet_write_string(sheet, 0, lxw_col_t(c), headings.at(c).toUtf8().constData(),
                               nullptr);
    for (int r = 0; r < rows.size(); ++r)
        for (int c = 0; c < headings.size(); ++c) {
            // A heading the row lacks gives an empty text, the same as a blank cell. A single
            // space is not empty and is written.
            const QString text = rows.at(r).value(headings.at(c));
            if (!text.isEmpty())
                worksheet_write_string(sheet, lxw_row_t(r + 1), lxw_col_t(c),
                                       text.toUtf8().constData(), nullptr);
        }
    // Closing writes the file and frees book and sheet. gtest's ASSERT_ forms need a void
    // function, hence EXPECT_ here.
    EXPECT_EQ(workbook_close(book), LXW_NO_ERROR);
    return target;
}

// zgzl is the code, such as "4", not the name. The id is built from number and type, so one person
// can be inserted once per type.
void ExcelImportTest::insertApplicant(const QString& sfzh, const QString& xm, const QString& zgzl) {
    dm().db().exec(QStringLiteral("insert into bm (id, sfzh, xm, zgzl) values (?, ?, ?, ?)"),
                   {QStringLiteral("old-") + sfzh + zgzl, sfzh, xm, zgzl});
}

int ExcelImportTest::count(const QString& sql, const QVariantList& params) {
    return dm().db().scalar(sql, params).toInt();
}

// A null result becomes an empty string, so callers cannot tell null from empty text.
QString ExcelImportTest::value(const QString& sql, const QVariantList& params) {
    return dm().db().scalar(sql, params).toString();
}

} // namespace kel::test
