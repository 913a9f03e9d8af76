/*
 * Runs the kelctl program as a child process on the fixture's home directory and checks its exit
 * status, what it prints and the database it leaves. Workbooks are built with writeSheet and
 * handed to excel-check or excel-import; the tables are then read back through the fixture's own
 * connection. Problem lines are expected on standard output and closing messages on standard
 * error. The kill test differs: it gives up the fixture's data module first, because it swaps the
 * database file between rounds.
 */
#include "ExcelImportSupport.h"

#include "exchange/ExcelImport.h"
#include "support/KelctlRunner.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>

namespace kel::test {
namespace {

class KelctlExcelTest : public ExcelImportTest {
protected:
    void SetUp() override {
        // The base class has to be set up first, since dm() is used in the next statement. The
        // batch inserted there is the one the imported row is expected to carry in bm.pcid.
        ExcelImportTest::SetUp();
        dm().db().exec(
            QStringLiteral("insert into bmd (pcid, ismultikel) values ('2026009', '1')"));
    }
    // Puts --home in front of the command's own arguments, so callers pass only the command and
    // its options. The status and the two streams come back separately and the caller does the
    // asserting.
    ProgramRun kelctl(const QStringList& args) {
        return runProgram(QStringLiteral(KEL_KELCTL), QStringList{"--home", home()} + args, {},
                          home());
    }
};

TEST_F(KelctlExcelTest, CheckPrintsTheLinesAndSucceedsOnlyForACorrectFile) {
    const QString bad = writeSheet(QStringLiteral("bad.xlsx"),
                                   {validRow(), rowWith({{"姓名", "乙"}, {"民族", "火星族"}})});
    // Only the second row has a wrong 民族, so one bad row out of two is enough for status 1.
    // Comparing the whole of out also shows that the valid row prints nothing and that the closing
    // message stays out of standard output.
    ProgramRun r = kelctl({"excel-check", bad});
    EXPECT_EQ(r.status, 1) << r.err.toStdString();
    EXPECT_EQ(r.out, QStringLiteral("11010519491231002X 乙 高级中学教师资格 民族有错误\n"));
    EXPECT_TRUE(
        r.err.contains(QStringLiteral("当前欲导入的Excel文件存在问题！请按照上述提示核对修改！")))
        << r.err.toStdString();

    const QString good = writeSheet(QStringLiteral("good.xlsx"), {validRow()});
    r = kelctl({"excel-check", good});
    EXPECT_EQ(r.status, 0) << r.err.toStdString();
    EXPECT_EQ(r.out, QString());
    EXPECT_TRUE(r.err.contains(QStringLiteral("检测完毕，当前Excel文件完全正确可以导入！")));

    r = kelctl({"excel-import", good});
    EXPECT_EQ(r.status, 0) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains(QStringLiteral("共导入1条记录"))) << r.err.toStdString();
    EXPECT_EQ(value(QStringLiteral("select pcid from bm")), QStringLiteral("2026009"));
    // One applicant row brings two work history entries; the kill test counts on the same ratio.
    EXPECT_EQ(count(QStringLiteral("select count(*) from grjl")), 2);

    // The batch allows one type per person: the same row is now already there.
    r = kelctl({"excel-check", good});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, QStringLiteral("11010519491231002X 王芳 高级中学教师资格 已存在\n"));
}

// kelctl excel-check F >log 2>&1: the problem lines and the closing message share one file,
// each whole and in the order written.
TEST_F(KelctlExcelTest, LinesAndMessagesReachOneFileInTheirOrder) {
    const QString bad = writeSheet(QStringLiteral("bad.xlsx"),
                                   {validRow(), rowWith({{"姓名", "乙"}, {"民族", "火星族"}})});
    QProcess p;
    // With merged channels both streams of the child arrive in one buffer, in the order they were
    // written. runProgram returns them apart, which would lose that order.
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.setWorkingDirectory(home());
    p.start(QStringLiteral(KEL_KELCTL),
            {QStringLiteral("--home"), home(), QStringLiteral("excel-check"), bad});
    ASSERT_TRUE(p.waitForFinished(120000));
    const QString all = QString::fromUtf8(p.readAll());
    const qsizetype problem =
        all.indexOf(QStringLiteral("11010519491231002X 乙 高级中学教师资格 民族有错误\n"));
    const qsizetype closing =
        all.indexOf(QStringLiteral("当前欲导入的Excel文件存在问题！请按照上述提示核对修改！"));
    // indexOf returns -1 for text that is not found. Without this assertion a missing problem line
    // would count as standing before the closing message, because -1 is less than any position
    // found.
    ASSERT_GE(problem, 0) << all.toStdString();
    ASSERT_GE(closing, 0) << all.toStdString();
    EXPECT_LT(problem, closing) << all.toStdString();
}

// The row and the headings are those of a correct file and only the sheet's name differs, so the
// refusal can come from nothing else.
TEST_F(KelctlExcelTest, ImportOfAFileWithoutSheet1ChangesNothing) {
    const QString file = writeSheet(QStringLiteral("other.xlsx"), {validRow()}, allHeadings(),
                                    QStringLiteral("报名表"));
    const ProgramRun r = kelctl({"excel-import", file});
    EXPECT_NE(r.status, 0);
    EXPECT_TRUE(r.err.contains(QStringLiteral("没有名为“Sheet1”的工作表"))) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains(file));
    EXPECT_EQ(count(QStringLiteral("select count(*) from bm")), 0);
}

TEST_F(KelctlExcelTest, TemplateHasEveryHeadingAndNeedsNoDatabase) {
    const QString target = path(QStringLiteral("模板"));
    // Calls runProgram directly because kelctl() would add the fixture's home. The home named here
    // does not exist, and the test expects that it still does not afterwards.
    const ProgramRun r =
        runProgram(QStringLiteral(KEL_KELCTL),
                   {"--home", path(QStringLiteral("nowhere")), "excel-template", "--out", target});
    EXPECT_EQ(r.status, 0) << r.err.toStdString();
    // The target was given without an extension, so the command itself must have added .xlsx.
    const WorkbookSheet sheet = ReadApplicantWorkbook(target + QStringLiteral(".xlsx"));
    EXPECT_EQ(sheet.headings, allHeadings());
    EXPECT_FALSE(QFileInfo::exists(path(QStringLiteral("nowhere"))));
    // An existing file is kept unless --yes.
    EXPECT_NE(kelctl({"excel-template", "--out", target + QStringLiteral(".xlsx")}).status, 0);
    EXPECT_EQ(kelctl({"--yes", "excel-template", "--out", target + QStringLiteral(".xlsx")}).status,
              0);
}

// One transaction for the whole import: kelctl killed at any moment of a 3,000-row import
// leaves the applicants and work history of before, or all of the new ones.
TEST_F(KelctlExcelTest, KilledImportLeavesTheStateBeforeOrTheWholeImport) {
    constexpr int kRows = 3000;
    QVector<SheetRow> rows;
    // The rows differ only in the name and share one identity number. The run that is not killed
    // must still import all 3000 of them.
    for (int i = 0; i < kRows; ++i)
        rows << rowWith({{"姓名", QStringLiteral("考生%1").arg(i)}});
    const QString file = writeSheet(QStringLiteral("large.xlsx"), rows);
    // One applicant without work history makes the state before the import 1 and 0, which an
    // emptied database cannot imitate. The whole import is then 3001 applicants and 6000 entries.
    insertApplicant(QStringLiteral("110101199001011234"), QStringLiteral("张三"),
                    QStringLiteral("4"));
    // Read before the data module is reset, because the database is opened again with this key
    // after each round.
    const QString key = dm().db().key();
    resetDataModule();
    const QString db = path(QStringLiteral("Data/bmk.db"));
    const QString pristine = path(QStringLiteral("pristine.db"));
    ASSERT_TRUE(QFile::copy(db, pristine));

    // Delays are in milliseconds, and -1 lets the import finish. Without that last round, an
    // import that never commits would pass every time as the state before.
    for (int delay : {0, 200, 500, 800, 1000, 1200, -1}) {
        SCOPED_TRACE(delay < 0 ? std::string("not killed")
                               : "killed after " + std::to_string(delay) + " ms");
        QFile::remove(db);
        // A journal left by the killed round before belongs to the old file. SQLite would roll it
        // back into the fresh copy and spoil it.
        QFile::remove(db + QStringLiteral("-journal"));
        ASSERT_TRUE(QFile::copy(pristine, db));
        QProcess kelctl;
        ASSERT_TRUE(runInterrupted(kelctl, QStringLiteral(KEL_KELCTL),
                                   {"--home", home(), "excel-import", file}, delay));
        Database after; // a hot journal left by the kill is rolled back on opening
        after.open(db, key);
        EXPECT_EQ(after.scalar(QStringLiteral("pragma integrity_check")).toString(),
                  QStringLiteral("ok"));
        const qint64 applicants =
            after.scalar(QStringLiteral("select count(*) from bm")).toLongLong();
        const qint64 history =
            after.scalar(QStringLiteral("select count(*) from grjl")).toLongLong();
        const bool before = applicants == 1 && history == 0;
        const bool whole = applicants == kRows + 1 && history == 2 * kRows;
        EXPECT_TRUE(before || whole) << applicants << " applicants, " << history << " entries";
        if (delay < 0) {
            EXPECT_TRUE(whole) << kelctl.readAllStandardError().toStdString();
        }
    }
}

} // namespace
} // namespace kel::test
