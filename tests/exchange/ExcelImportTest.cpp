/*
 * Tests how an applicant sheet is read, checked and imported into bm and its work-history table
 * grjl, and how the problem workbook and the template are written. A typical test writes a
 * workbook with writeSheet, reads it with ReadApplicantWorkbook and passes the sheet to
 * CheckApplicantSheet or ImportApplicantSheet along with the path, which error texts quote.
 * ImportApplicantWorkbook is the other way in and imports while it reads. Outcomes are judged by
 * the returned result, by the recorded msgs and progress, and by queries on the database the
 * fixture seeded.
 */
#include "ExcelImportSupport.h"

#include "common/Error.h"
#include "data/Session.h"
#include "exchange/ExcelImport.h"

#include <QFile>
#include <QProcess>
#include <QStandardPaths>

#include <xlsxwriter.h>
#include <zip.h>

#include <functional>

namespace kel::test {
namespace {

// The limit is a text, not a number, so a test can pass one that does not parse.
CheckOptions checkOptions(const QString& maxTypes = QStringLiteral("2")) {
    CheckOptions o;
    o.maxTypes = maxTypes;
    return o;
}

// With onlyPassed false, rows that the check would report are imported as well.
ImportOptions importOptions(bool onlyPassed = false) {
    ImportOptions o;
    o.pcid = QStringLiteral("2026001");
    o.maxTypes = QStringLiteral("2");
    o.onlyPassed = onlyPassed;
    return o;
}

// ---- the sheet ------------------------------------------------------------------------------

TEST_F(ExcelImportTest, SheetNamedSheet1IsFoundCaseBlindAmongOthers) {
    const QString target = path(QStringLiteral("two.xlsx"));
    lxw_workbook* book = workbook_new(QFile::encodeName(target).constData());
    // A sheet with other content comes first, so a reader that simply took the first sheet would
    // fail the test.
    worksheet_write_string(workbook_add_worksheet(book, "说明"), 0, 0, "notes", nullptr);
    lxw_worksheet* data = workbook_add_worksheet(book, "SHEET1");
    worksheet_write_string(data, 0, 0, "姓名", nullptr);
    worksheet_write_string(data, 3, 0, "王芳", nullptr); // rows 2 and 3 left blank
    ASSERT_EQ(workbook_close(book), LXW_NO_ERROR);

    const WorkbookSheet sheet = ReadApplicantWorkbook(target);
    EXPECT_EQ(sheet.headings, QStringList{"姓名"});
    ASSERT_EQ(sheet.rows.size(), 1);
    EXPECT_EQ(sheet.rows[0], QStringList{"王芳"});
    // sheetRow is the position in the file, not in rows: the cell written at zero-based row 3 is
    // Excel row 4, although the blank rows before it are dropped and it is rows[0].
    EXPECT_EQ(sheet.rows[0].sheetRow(), 4);
    // The first sheet is still what readWorkbook gives its other callers.
    EXPECT_EQ(readWorkbook(target).headings, QStringList{"notes"});
}

TEST_F(ExcelImportTest, WorkbookWithoutSheet1IsRefusedByName) {
    const QString xlsx = writeSheet(QStringLiteral("data.xlsx"), {validRow()}, allHeadings(),
                                    QStringLiteral("报名"));
    const QString xls = QStringLiteral(KEL_FIXTURES_DIR "/workbooks/xls/roster.xls");
    // One file of each format, so that both readers are held to the same error text.
    for (const QString& file : {xlsx, xls}) {
        try {
            ReadApplicantWorkbook(file);
            // ADD_FAILURE lets the loop go on to the second file, where FAIL would leave the test.
            ADD_FAILURE() << file.toStdString();
        } catch (const Error& e) {
            EXPECT_EQ(e.text(),
                      QStringLiteral("Excel文件 %1 中没有名为“Sheet1”的工作表").arg(file));
        }
    }
}

// The old format through a fixture made by another program: "Sheet1" is its second sheet, the
// ID number's final "x" is lower case, the second row's date is written with slashes.
TEST_F(ExcelImportTest, OldFormatWorkbookIsCheckedAndImported) {
    const QString file = QStringLiteral(KEL_FIXTURES_DIR "/workbooks/xls/applicants.xls");
    const WorkbookSheet sheet = ReadApplicantWorkbook(file);
    ASSERT_EQ(sheet.rows.size(), 2);
    EXPECT_EQ(sheet.rows[1].sheetRow(), 3);

    const CheckResult check = CheckApplicantSheet(dm().db(), sheet, file, checkOptions());
    // 赵敏 has a 15-digit number and a date with slashes, the same combination that the table of
    // cases below expects to be a mismatch.
    ASSERT_EQ(check.problems.size(), 1);
    EXPECT_EQ(check.problems[0].line(),
              QStringLiteral("110105491231002 赵敏 高级中学教师资格 身份证号出生年月性别不匹配"));
    EXPECT_EQ(msgs.texts().last(),
              QStringLiteral("当前欲导入的Excel文件存在问题！请按照上述提示核对修改！"));

    // onlyPassed is off, so 赵敏 is imported despite the problem just reported, which makes two.
    const ImportResult imported = ImportApplicantSheet(dm().db(), sheet, file, importOptions());
    EXPECT_EQ(imported.imported, 2);
    // The fixture's lower-case "x" is stored in upper case.
    EXPECT_EQ(value(QStringLiteral("select sfzh from bm where xm = '王芳'")),
              QStringLiteral("11010519491231002X"));
    // The second entry of 王芳 has no reference person, 赵敏 has none complete.
    EXPECT_EQ(count(QStringLiteral("select count(*) from grjl")), 1);
    EXPECT_EQ(value(QStringLiteral("select dw from grjl")), QStringLiteral("北京师范大学"));
}

// ---- the check ------------------------------------------------------------------------------

struct CheckCase {
    const char* what;
    // Applied on top of validRow, so whatever a case does not mention is correct.
    SheetRow changes;
    QString line; // empty: the row passes
};

// All cases go into one sheet, one row per case, and are checked in a single run. The problems are
// then matched back to the cases by row index.
TEST_F(ExcelImportTest, EachRowGetsTheLineOfItsFirstFailingCheck) {
    // Start of the line for rows whose number, name and type are unchanged. Cases that alter one
    // of these spell out the whole line; with an empty number, for instance, the name comes first
    // and the ID type follows it.
    const QString wf = QStringLiteral("11010519491231002X 王芳 高级中学教师资格");
    // The ID cases work on 11010519491231002X. The weighted sum of its first 17 digits is 167, and
    // 167 mod 11 is 2, which stands for X, so a final 1 is wrong. The 15-digit form
    // 110105491231002 has a two-digit year and no check character; its last digit, 2, gives the
    // sex.
    const CheckCase cases[] = {
        {"valid", {}, {}},
        // An empty ID type ends the row: the empty name after it is not reported.
        {"empty id type",
         {{"证件类型", " "}, {"姓名", ""}},
         "11010519491231002X  高级中学教师资格 证件类型为空"},
        {"unknown id type", {{"证件类型", "军官证"}}, wf + " 证件类型有错误"},
        {"empty number", {{"证件号码", ""}}, "王芳 身份证 高级中学教师资格 证件号码为空"},
        {"date not 10 long", {{"出生日期", "1949-1-31"}}, wf + " 出生日期有错误"},
        {"sex unknown", {{"性别", "F"}}, wf + " 性别有错误"},
        {"wrong check char",
         {{"证件号码", "110105194912310021"}},
         "110105194912310021 王芳 高级中学教师资格 身份证号错误"},
        {"lower-case x", {{"证件号码", "11010519491231002x"}}, {}},
        {"sex against number", {{"性别", "男"}}, wf + " 身份证号出生年月性别不匹配"},
        {"15 digits, hyphen date", {{"证件号码", "110105491231002"}}, {}},
        {"15 digits, slash date",
         {{"证件号码", "110105491231002"}, {"出生日期", "1949/12/31"}},
         "110105491231002 王芳 高级中学教师资格 身份证号出生年月性别不匹配"},
        {"passport skips the ID rules", {{"证件类型", "护照"}, {"证件号码", "E1234"}}, {}},
        {"empty name", {{"姓名", ""}}, "11010519491231002X 高级中学教师资格 姓名为空"},
        {"unknown type", {{"资格种类", "初中教师"}}, "11010519491231002X 王芳 资格种类有错误"},
        {"unknown subject", {{"任教学科", "体育"}}, wf + " 任教学科有错误"},
        {"class D refuses a C subject",
         {{"任教学科", "美术"}},
         wf + " 任教学科和资格种类关联有错误，请仔细检查"},
        {"class H takes any subject", {{"资格种类", "高等学校教师资格"}, {"任教学科", "美术"}}, {}},
        {"class ABC", {{"资格种类", "中等职业学校实习指导教师资格"}, {"任教学科", "美术"}}, {}},
        {"class B has no subject rule", {{"资格种类", "小学教师资格"}, {"任教学科", "美术"}}, {}},
        {"empty household", {{"户籍", ""}}, wf + " 户籍为空"},
        {"politics may be empty", {{"政治面貌", ""}}, {}},
        {"politics unknown", {{"政治面貌", "群众"}}, wf + " 政治面貌有错误"},
        {"occupation case-blind", {{"从事职业", "DRIVER"}}, {}},
        {"opinion unknown", {{"教师资格认定机构意见", "待定"}}, wf + " 教师资格认定机构意见有错误"},
        {"moral failed",
         {{"思想品德鉴定意见", "不合格"}},
         wf + " 思想品德鉴定意见为不合格，请核对"},
        {"putonghua 3A", {{"普通话水平", "三级甲等"}}, wf + " 普通话水平为三级甲等，请核对"},
        {"putonghua 3B", {{"普通话水平", "三级乙等"}}, wf + " 普通话水平为三级乙等，请核对"},
    };
    QVector<SheetRow> rows;
    // Many of these rows share one number and type and are still expected to pass, so rows of a
    // sheet are not compared with each other. The check for an existing applicant looks in bm,
    // which is empty here.
    for (const CheckCase& c : cases)
        rows << rowWith(c.changes);
    const QString file = writeSheet(QStringLiteral("cases.xlsx"), rows);
    const CheckResult result =
        CheckApplicantSheet(dm().db(), ReadApplicantWorkbook(file), file, checkOptions());
    QHash<int, QString> lines;
    // p.row counts data rows from 0 and so equals the index in cases. A second problem for a row
    // would overwrite the first here, but it would upset the count compared with the gauge below.
    for (const SheetProblem& p : result.problems)
        lines.insert(p.row, p.line());
    // A row without a problem is absent from the hash, and value() then gives an empty text, which
    // is what passing cases expect.
    for (int i = 0; i < int(std::size(cases)); ++i)
        EXPECT_EQ(lines.value(i), cases[i].line) << cases[i].what;
    EXPECT_FALSE(result.importAllowed);
    // The gauge counts the rows that passed.
    EXPECT_EQ(progress.value(), int(std::size(cases)) - result.problems.size());
}

TEST_F(ExcelImportTest, EducationLineAllowsTheImport) {
    const QString file =
        writeSheet(QStringLiteral("edu.xlsx"),
                   {validRow(), rowWith({{"最高学历", "大学专科"}, {"最高学位", "未知"}})});
    // Filled by the callback as problems are found, so this also shows that the callback receives
    // the finished line.
    QStringList seen;
    const CheckResult result =
        CheckApplicantSheet(dm().db(), ReadApplicantWorkbook(file), file, checkOptions(),
                            [&](const SheetProblem& p) { seen << p.line(); });
    // The education line ends the row: its unknown degree is not reported.
    EXPECT_EQ(seen,
              QStringList{QStringLiteral(
                  "11010519491231002X 王芳 高级中学教师资格 最高学历应为本科及本科以上,请核对")});
    // An education problem is reported but does not block the import, so problems can be non-empty
    // while importAllowed is true.
    EXPECT_TRUE(result.importAllowed);
    EXPECT_EQ(msgs.texts(), QStringList{QStringLiteral(
                                "当前欲导入的Excel文件存在问题！请按照上述提示核对修改！")});
}

TEST_F(ExcelImportTest, CorrectFileSaysSo) {
    const QString file = writeSheet(QStringLiteral("ok.xlsx"), {validRow()});
    const CheckResult result =
        CheckApplicantSheet(dm().db(), ReadApplicantWorkbook(file), file, checkOptions());
    // Both values matter: a file with nothing but education problems also allows the import, but
    // its problem list is not empty.
    EXPECT_TRUE(result.problems.isEmpty());
    EXPECT_TRUE(result.importAllowed);
    ASSERT_EQ(msgs.recorded.size(), 1);
    EXPECT_EQ(msgs.recorded[0].title, QStringLiteral("提示"));
    EXPECT_EQ(msgs.recorded[0].text, QStringLiteral("检测完毕，当前Excel文件完全正确可以导入！"));
}

TEST_F(ExcelImportTest, PersonChecksAgainstTheDatabase) {
    // Type "4" is 高级中学教师资格, the type validRow applies for, so this person is already registered
    // for it.
    insertApplicant(QStringLiteral("11010519491231002X"), QStringLiteral("王芳"),
                    QStringLiteral("4"));
    // 李明 holds type "8" and applies for "4" in the sheet. That is a second type: too many with a
    // limit of 1, allowed with a limit of 2.
    insertApplicant(QStringLiteral("110105194912310038"), QStringLiteral("李明"),
                    QStringLiteral("8"));
    dm().db().exec(QStringLiteral("insert into xzk (xm, sfzh) values ('赵敏', '110105491231002')"));
    // The 17th digit of this number is 3, odd for a man, so the sex has to change with it. The
    // weighted sum is 169, and 169 mod 11 is 4, which gives the check character 8. Without both,
    // the row would end at an ID problem before reaching the database checks.
    const SheetRow li = rowWith({{"证件号码", "110105194912310038"},
                                 {"姓名", "李明"},
                                 {"性别", "男"},
                                 {"出生日期", "1949-12-31"}});
    const QString file =
        writeSheet(QStringLiteral("people.xlsx"),
                   {validRow(), li, rowWith({{"证件号码", "110105491231002"}, {"姓名", "赵敏"}})});
    const WorkbookSheet sheet = ReadApplicantWorkbook(file);
    // Runs the check again on the same sheet with another limit. Nothing is imported in between,
    // so a difference between the two lists comes from the limit alone.
    auto lines = [&](const QString& maxTypes) {
        QStringList l;
        for (const SheetProblem& p :
             CheckApplicantSheet(dm().db(), sheet, file, checkOptions(maxTypes)).problems)
            l << p.suffix;
        return l;
    };
    // The same person and type: already there, whatever the limit.
    EXPECT_EQ(lines(QStringLiteral("1")), (QStringList{" 已存在", " 超出最大类别数", " 限制人员"}));
    EXPECT_EQ(lines(QStringLiteral("2")), (QStringList{" 已存在", " 限制人员"}));
}

TEST_F(ExcelImportTest, MaxTypesThatIsNoNumberStopsTheCheckClearly) {
    // The first row ends at its empty name, before the limit is needed. The second is valid and
    // gets as far as the limit, where the text fails to parse.
    const QString file =
        writeSheet(QStringLiteral("max.xlsx"), {rowWith({{"姓名", ""}}), validRow()});
    // Declared outside the try block: when the check throws there is no result to look at, and the
    // callback is the only source of the earlier lines.
    QStringList seen;
    try {
        CheckApplicantSheet(dm().db(), ReadApplicantWorkbook(file), file,
                            checkOptions(QStringLiteral("二")),
                            [&](const SheetProblem& p) { seen << p.suffix; });
        // FAIL records the failure and returns from the test, so it does not end up in the catch
        // below.
        FAIL() << "checked";
    } catch (const Error& e) {
        EXPECT_TRUE(e.text().contains(QStringLiteral("最大报考类别数“二”不是整数")))
            << e.text().toStdString();
    }
    EXPECT_EQ(seen, QStringList{" 姓名为空"}); // the lines found before stay
}

TEST_F(ExcelImportTest, MissingHeadingIsNamedOnceAndNothingRuns) {
    QStringList headings = allHeadings();
    // validRow still has a 户籍 cell, but writeSheet writes only the listed headings, so the column
    // is missing from the file altogether.
    headings.removeAll(QStringLiteral("户籍"));
    const QString checkFile = writeSheet(QStringLiteral("h1.xlsx"), {validRow()}, headings);
    try {
        CheckApplicantSheet(dm().db(), ReadApplicantWorkbook(checkFile), checkFile, checkOptions());
        FAIL() << "checked";
    } catch (const Error& e) {
        EXPECT_EQ(
            e.text(),
            QStringLiteral("Excel文件 %1 的工作表 Sheet1 中没有列“户籍”，无法检测").arg(checkFile));
    }
    // The error is thrown without a message to the user having been recorded first.
    EXPECT_TRUE(msgs.recorded.isEmpty());

    headings = allHeadings();
    headings.removeAll(QStringLiteral("备注"));
    // validRow fills just two work-history entries, yet the ninth entry's column is still
    // required: a column may be blank but not absent. Both missing headings have to appear in a
    // single error.
    headings.removeAll(QStringLiteral("证明人9"));
    const QString importFile = writeSheet(QStringLiteral("h2.xlsx"), {validRow()}, headings);
    try {
        ImportApplicantSheet(dm().db(), ReadApplicantWorkbook(importFile), importFile,
                             importOptions());
        FAIL() << "imported";
    } catch (const Error& e) {
        EXPECT_EQ(e.text(),
                  QStringLiteral("Excel文件 %1 的工作表 Sheet1 中没有列“备注”、“证明人9”，"
                                 "未导入任何记录")
                      .arg(importFile));
    }
    EXPECT_EQ(count(QStringLiteral("select count(*) from bm")), 0);
}

// ---- the import -----------------------------------------------------------------------------

TEST_F(ExcelImportTest, ImportMapsEveryColumn) {
    // The rows cover different conversions. The first has a lower-case "x" and a reference person
    // that is only a space; the second has a type with several subject classes, an unknown nation,
    // an occupation in other case and a missing start; the third has a type whose class has no
    // subjects.
    const QString file = writeSheet(
        QStringLiteral("import.xlsx"),
        {rowWith({{"证件号码", "11010519491231002x"}, {"证明人2", " "}}),
         rowWith({{"姓名", "李明"},
                  {"资格种类", "中等职业学校实习指导教师资格"},
                  {"民族", "满族"},
                  {"从事职业", "driver"},
                  {"起时间1", ""}}),
         rowWith({{"姓名", "赵敏"}, {"资格种类", "高等学校教师资格"}, {"任教学科", "语文"}})});
    const ImportResult result =
        ImportApplicantSheet(dm().db(), ReadApplicantWorkbook(file), file, importOptions());
    EXPECT_EQ(result.imported, 3);
    EXPECT_EQ(msgs.texts(), QStringList{QStringLiteral("共导入3条记录")});
    EXPECT_EQ(msgs.recorded[0].title, QStringLiteral("提示"));
    EXPECT_EQ(progress.value(), 3);

    const RowSet wf = dm().db().query(QStringLiteral("select * from bm where xm = '王芳'"));
    ASSERT_EQ(wf.size(), 1);
    // Names are stored as the ids seeded by the fixture. 高级中学教师资格 becomes zgzl "4", whose class is
    // D, so 语文 becomes D01 and not the B01 or A01 that carry the same name. Values are compared as
    // text, which keeps the leading zeros of "01" and "0012" significant.
    const QVariantMap expected = {
        {"pcid", "2026001"},
        {"sfzh", "11010519491231002X"},
        {"zjlx", "1"},
        {"gzdw", "第一中学"},
        {"hj", "北京市"},
        {"zgzl", "4"},
        {"zylb", "1"},
        {"xb", "2"},
        {"mz", "01"},
        {"zzmm", "01"},
        {"csrq", "1949-12-31"},
        {"csd", "北京"},
        {"byxx", "北京师范大学"},
        {"sxzy", "0101"},
        {"zgxw", "1"},
        {"zgxl", "1"},
        {"cszy", "1"},
        {"jszw", "1"},
        {"rjxk", "D01"},
        {"txdz", "北京市西城区"},
        {"yb", "100032"},
        {"lxdh", "010-66001234"},
        {"mobile", "13800000000"},
        {"dah", "0012"},
        {"flag", "3"},
        {"graduateid", "2"},
        {"dzyx", "wf@example.cn"},
        {"tbsj", "2026-12-01"},
        {"user", "admin"},
        {"jddwname", "西城区教委"},
        {"jddwadd", "西城区"},
        {"jddwtel", "010-66005678"},
        {"jddwZip", "100035"},
        {"sxpdjd", "1"},
        {"sxpdjdPassed", "1"},
        {"stzkjd", "1"},
        {"stzkjdPassed", "1"},
        {"xxkcjd", "1"},
        {"xxkcjdPassed", "1"},
        {"pthjd", "1"},
        {"pthjdPassed", "1"},
        {"ms", "合格"},
        {"mszz", "周组长"},
        {"msPassed", "1"},
        {"sj", "良好"},
        {"sjzz", "吴组长"},
        {"sjPassed", "1"},
        {"wyhyj", "同意认定"},
        {"zr", "郑主任"},
        {"wyhyjDate", "2026-12-10"},
        {"wyhyjPassed", "1"},
        {"gxyj", "同意"},
        {"jgyj", "1"},
        {"remark", "无"},
    };
    // Only the listed columns are compared; a column of bm that is not in expected goes unnoticed.
    for (auto it = expected.cbegin(); it != expected.cend(); ++it)
        EXPECT_EQ(wf.value(0, it.key()).toString(), it.value().toString())
            << it.key().toStdString();
    // The id differs from import to import, so its length is what can be tested.
    EXPECT_EQ(wf.value(0, QStringLiteral("id")).toString().size(), 30);

    // Type "7" takes the first subject coded A, B or C; an unknown nation is an empty code;
    // class H finds no subject coded H.
    EXPECT_EQ(value(QStringLiteral("select rjxk from bm where xm = '李明'")),
              QStringLiteral("B01"));
    EXPECT_EQ(value(QStringLiteral("select mz from bm where xm = '李明'")), QString());
    EXPECT_EQ(value(QStringLiteral("select cszy from bm where xm = '李明'")), QStringLiteral("2"));
    EXPECT_EQ(value(QStringLiteral("select rjxk from bm where xm = '赵敏'")), QString());

    // 王芳's second entry lacks its reference person; 李明's first lacks its start.
    const RowSet history = dm().db().query(
        QStringLiteral("select b.xm, g.qsj, g.zsj, g.dw, g.zw, g.zmr from grjl g join bm b on "
                       "b.id = g.bmid order by b.xm, g.qsj"));
    // Three applicants with two entries each make six, less the two incomplete ones. Sorted by
    // name and start, that is one row for 李明, one for 王芳 and two for 赵敏.
    ASSERT_EQ(history.size(), 4);
    EXPECT_EQ(history.rows[0],
              (QVector<QVariant>{"李明", "1990-08", "2026-11", "第一中学", "教师", "陈校长"}));
    EXPECT_EQ(history.rows[1][0].toString(), QStringLiteral("王芳"));
    EXPECT_EQ(history.rows[1][1].toString(), QStringLiteral("1972-09"));
    EXPECT_EQ(history.rows[2][0].toString(), QStringLiteral("赵敏"));
}

// Both ways in: a sheet held in memory, and a workbook imported as it is read (where the
// refusal has to stop the reader).
TEST_F(ExcelImportTest, RefusedRowStopsTheImportAndKeepsTheRowsBefore) {
    // The second row repeats a period: the database refuses its second work-history entry.
    const QString file =
        writeSheet(QStringLiteral("refused.xlsx"),
                   {rowWith({{"姓名", "甲"}}),
                    rowWith({{"姓名", "乙"}, {"起时间2", "1972-09"}, {"终时间2", "1990-07"}}),
                    rowWith({{"姓名", "丙"}})});
    const std::function<void()> imports[] = {
        [&] {
            ImportApplicantSheet(dm().db(), ReadApplicantWorkbook(file), file, importOptions());
        },
        [&] { ImportApplicantWorkbook(dm().db(), file, importOptions()); },
    };
    for (const auto& import : imports) {
        // grjl rows point to bm through bmid, so they are deleted before the rows they belong to.
        dm().db().exec(QStringLiteral("delete from grjl"));
        dm().db().exec(QStringLiteral("delete from bm"));
        // Recorded messages pile up over both passes, and the count below expects one.
        msgs.recorded.clear();
        try {
            import();
            FAIL() << "imported";
        } catch (const Error& e) {
            // Row 3 is the number seen in Excel: the headings are row 1, 甲 is row 2 and 乙 is row
            // 3.
            EXPECT_TRUE(e.text().startsWith(
                QStringLiteral("Excel文件 %1 的第 3 行（11010519491231002X 乙）无法保存：")
                    .arg(file)))
                << e.text().toStdString();
            EXPECT_TRUE(
                e.text().endsWith(QStringLiteral("此行及其后的记录未导入，此前的 1 条记录已导入")))
                << e.text().toStdString();
        }
        ASSERT_EQ(msgs.recorded.size(), 1);
        EXPECT_EQ(msgs.recorded[0].title, QStringLiteral("注意"));
        EXPECT_EQ(msgs.recorded[0].text, QStringLiteral("保存失败"));
        // 乙 is refused as a whole: neither its bm row nor its first work-history entry, which was
        // fine in itself, may remain. 丙 is valid but comes after the stop.
        EXPECT_EQ(dm().db().query(QStringLiteral("select xm from bm")).rows,
                  (QVector<QVector<QVariant>>{{"甲"}}));
        EXPECT_EQ(count(QStringLiteral("select count(*) from grjl")), 2); // 甲's two entries only
        // A transaction left open by the error would also swallow the deletes and inserts of the
        // next pass.
        EXPECT_FALSE(dm().db().inTransaction());
    }
}

// A workbook read as it is imported can turn out damaged after rows were already imported:
// the import then keeps none of them.
TEST_F(ExcelImportTest, AWorkbookFoundDamagedPartWayImportsNothing) {
    const QString file = writeSheet(
        QStringLiteral("cut.xlsx"),
        {rowWith({{"姓名", "甲"}}), rowWith({{"姓名", "乙"}}), rowWith({{"姓名", "丙"}})});
    // The sheet part cut after the first applicant's row, as a broken copy leaves it.
    int error = 0;
    // Flag 0 opens the existing archive for changes. The file on disk stays as it is until
    // zip_close.
    zip_t* zip = zip_open(QFile::encodeName(file).constData(), 0, &error);
    ASSERT_NE(zip, nullptr);
    const char* member = "xl/worksheets/sheet1.xml";
    zip_stat_t stat;
    ASSERT_EQ(zip_stat(zip, member, 0, &stat), 0);
    QByteArray xml(qsizetype(stat.size), '\0');
    zip_file_t* in = zip_fopen(zip, member, 0);
    ASSERT_NE(in, nullptr);
    ASSERT_EQ(zip_fread(in, xml.data(), stat.size), zip_int64_t(stat.size));
    zip_fclose(in);
    // The first closing tag ends the heading row and the second ends 甲's row. indexOf gives -1 if
    // there is none, which the next line catches.
    const qsizetype second = xml.indexOf("</row>", xml.indexOf("</row>") + 1);
    ASSERT_GT(second, 0);
    // "</row>" has 6 characters, so the cut falls right behind the tag. Headings and 甲 can still
    // be read in full, and the damage shows only after them.
    xml.truncate(second + 6);
    // The last argument, 0, leaves the buffer with the caller. libzip reads it during zip_close,
    // so xml must live and stay unchanged until then.
    zip_source_t* source = zip_source_buffer(zip, xml.constData(), zip_uint64_t(xml.size()), 0);
    ASSERT_GE(zip_file_add(zip, member, source, ZIP_FL_OVERWRITE), 0);
    ASSERT_EQ(zip_close(zip), 0);

    EXPECT_THROW(ImportApplicantWorkbook(dm().db(), file, importOptions()), Error);
    // Unlike a refused row, where earlier rows stay, 甲 must be gone again here although it could
    // be read.
    EXPECT_EQ(count(QStringLiteral("select count(*) from bm")), 0);
    EXPECT_EQ(count(QStringLiteral("select count(*) from grjl")), 0);
    EXPECT_FALSE(dm().db().inTransaction());
}

TEST_F(ExcelImportTest, OnlyPassedRowsAreImportedWhenAsked) {
    // 甲 is valid and 乙 lacks a household. 丙 has only the education problem, which does not keep a
    // row out. 丁 has that problem too, but also a failed 普通话水平, so the import has to look past the
    // education problem to skip it.
    const QString file =
        writeSheet(QStringLiteral("only.xlsx"),
                   {rowWith({{"姓名", "甲"}}), rowWith({{"姓名", "乙"}, {"户籍", ""}}),
                    rowWith({{"姓名", "丙"}, {"最高学历", "大学专科"}}),
                    rowWith({{"姓名", "丁"}, {"最高学历", "大学专科"}, {"普通话水平", "不合格"}})});
    const ImportResult result =
        ImportApplicantSheet(dm().db(), ReadApplicantWorkbook(file), file, importOptions(true));
    EXPECT_EQ(result.imported, 2);
    EXPECT_EQ(result.skipped, 2);
    EXPECT_EQ(dm().db().query(QStringLiteral("select xm from bm order by xm")).rows,
              (QVector<QVector<QVariant>>{{"丙"}, {"甲"}}));
    EXPECT_EQ(msgs.texts(), QStringList{QStringLiteral("共导入2条记录")});
}

TEST_F(ExcelImportTest, ProblemWorkbookAndTemplate) {
    const QString file =
        writeSheet(QStringLiteral("p.xlsx"), {validRow(), rowWith({{"姓名", "乙"}, {"户籍", ""}})});
    const WorkbookSheet sheet = ReadApplicantWorkbook(file);
    const CheckResult result = CheckApplicantSheet(dm().db(), sheet, file, checkOptions());
    // The path is derived from the source file: same folder, with the suffix added before the
    // extension.
    const QString target = problemWorkbookPath(file);
    EXPECT_EQ(target, path(QStringLiteral("p_问题记录.xlsx")));
    WriteProblemWorkbook(target, result.problems);
    // The applicant reader can open this file only because its sheet is named Sheet1 as well.
    const WorkbookSheet problems = ReadApplicantWorkbook(target);
    EXPECT_EQ(problems.headings, (QStringList{"行号", "证件号码", "姓名", "资格种类", "问题"}));
    ASSERT_EQ(problems.rows.size(), 1);
    // The row number is the one in the source sheet, where 乙 follows the headings and one valid
    // row. The problem text stands without the leading space that SheetProblem's suffix has.
    EXPECT_EQ(problems.rows[0],
              (QStringList{"3", "11010519491231002X", "乙", "高级中学教师资格", "户籍为空"}));

    const QString templ = path(QStringLiteral("template.xlsx"));
    WriteApplicantTemplate(templ);
    const WorkbookSheet empty = ReadApplicantWorkbook(templ);
    // Comparing the lists also fixes the column order, not just the set of headings.
    EXPECT_EQ(empty.headings, allHeadings());
    EXPECT_TRUE(empty.rows.isEmpty());
}

// What a collection point sends after filling our template in an office suite and saving it
// there, as .xlsx or .xls: the suite's own writer, run headless (LibreOffice Calc, installed by
// scripts/install-deps.sh for this test). It is checked and imported like the original.
TEST_F(ExcelImportTest, ATemplateReSavedByAnOfficeSuiteIsCheckedAndImportedLikeTheOriginal) {
    const QString soffice = QStandardPaths::findExecutable(QStringLiteral("soffice"));
    if (soffice.isEmpty())
        GTEST_SKIP() << "LibreOffice Calc (soffice) is not installed: the re-saved workbooks "
                        "are not tried";
    const QString templ = path(QStringLiteral("template.xlsx"));
    WriteApplicantTemplate(templ);
    // 乙 fails on the household. 丙 fails on the check character, since 11010519491231003 calls for
    // 8 and not 7. One row of three is left to import.
    const QString filled =
        writeSheet(QStringLiteral("filled.xlsx"),
                   {validRow(), rowWith({{"姓名", "乙"}, {"户籍", ""}}),
                    rowWith({{"姓名", "丙"}, {"证件号码", "110105194912310037"}})},
                   allHeadings(), kApplicantSheetName);
    // What the check says and what the import stores, to compare.
    const auto outcome = [&](const QString& file) {
        // Rows stored by an earlier call would make the check report 王芳 as already existing and
        // spoil the comparison.
        dm().db().exec(QStringLiteral("delete from grjl"));
        dm().db().exec(QStringLiteral("delete from bm"));
        const WorkbookSheet sheet = ReadApplicantWorkbook(file);
        QStringList seen;
        // The check runs before the import for the same reason: once imported, the valid row would
        // be reported too. The loop may use the member directly, as binding to it keeps the
        // temporary result alive.
        for (const SheetProblem& p : CheckApplicantSheet(dm().db(), sheet, file, checkOptions()).problems)
            seen << p.line();
        seen << QString::number(ImportApplicantSheet(dm().db(), sheet, file, importOptions(true)).imported);
        const RowSet rows = dm().db().query(QStringLiteral(
            "select xm, sfzh, zgzl, rjxk, csrq, mz, xb, hj, gzdw from bm order by xm"));
        // Cells are flattened into one list, which is enough because the query fixes the order of
        // rows and columns.
        for (const auto& row : rows.rows)
            for (const QVariant& v : row)
                seen << v.toString();
        seen << QString::number(count(QStringLiteral("select count(*) from grjl")));
        return seen;
    };
    const QStringList original = outcome(filled);
    // Makes sure the reference itself is right; otherwise two equally wrong outcomes would count
    // as a match. first() is valid since two counts are added to the list in any case.
    ASSERT_EQ(original.first(), QStringLiteral("11010519491231002X 乙 高级中学教师资格 户籍为空"));
    for (const char* format : {"xlsx", "xls"}) {
        SCOPED_TRACE(format);
        // A folder per format, because the converted files keep the base names of their sources.
        const QString out = path(QStringLiteral("saved-") + QLatin1String(format));
        QProcess office;
        // A profile of its own inside the test folder keeps the run apart from the user's settings
        // and from an office instance that is already open. Both workbooks are converted in one
        // run.
        office.start(soffice, {QStringLiteral("--headless"), QStringLiteral("--norestore"),
                               QStringLiteral("-env:UserInstallation=file://") + path(QStringLiteral("office")),
                               QStringLiteral("--convert-to"), QLatin1String(format),
                               QStringLiteral("--outdir"), out, filled, templ});
        // Waits up to three minutes, as a first start has to create the profile. The result is
        // also false when the program could not be started.
        ASSERT_TRUE(office.waitForFinished(180000));
        ASSERT_EQ(office.exitCode(), 0) << office.readAllStandardError().toStdString();
        const QString suffix = QStringLiteral(".") + QLatin1String(format);
        const WorkbookSheet empty = ReadApplicantWorkbook(out + QStringLiteral("/template") + suffix);
        // The suite must neither drop nor reorder headings, nor turn the blank area below them
        // into rows.
        EXPECT_EQ(empty.headings, allHeadings());
        EXPECT_TRUE(empty.rows.isEmpty());
        msgs.clear();
        // Covers problem lines, number of imported rows, stored values and work-history count at
        // once. A date cell that came back in another form, for example, would show up here.
        EXPECT_EQ(outcome(out + QStringLiteral("/filled") + suffix), original);
    }
}

} // namespace
} // namespace kel::test
