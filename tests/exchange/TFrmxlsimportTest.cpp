/*
 * Drives the Excel import window with simulated clicks and keys, and checks its buttons, gauge,
 * problem list and messages along with the database. The normal course is Button1 to choose a
 * file, Button4 to check it and Button2 to import it. The path that Button1 receives is queued in
 * files beforehand, and the messages shown are recorded in msgs. Much of the testing concerns when
 * Button2 is enabled, which depends on the kind of problems found and on chkPassedOnly. The last
 * test reaches the window through the main window's menu instead of creating it directly.
 */
#include "ExcelImportSupport.h"

#include "app/MenuWindows.h"
#include "app/TfrmMain.h"
#include "common/Clock.h"
#include "data/Session.h"
#include "data/WriterLock.h"
#include "exchange/TFrmxlsimport.h"
#include "registration/Tfrmluru.h"
#include "support/KelctlRunner.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <memory>

namespace kel::test {
namespace {

class TFrmxlsimportTest : public ExcelImportTest {
protected:
    // Waits until the window is really on screen, since the tests ask for the visibility of its
    // parts and send it input. The caller owns the window. The check is an EXPECT because ASSERT
    // cannot be used in a function that returns a value.
    std::unique_ptr<TFrmxlsimport> openWindow() {
        auto w = std::make_unique<TFrmxlsimport>(dm());
        w->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(w.get()));
        return w;
    }
    // A click on a disabled button has no effect, and the test would then fail later for an
    // unclear reason. The ASSERT leaves only this helper; the calling test goes on.
    static void click(QAbstractButton* button) {
        ASSERT_TRUE(button->isEnabled()) << button->text().toStdString();
        QTest::mouseClick(button, Qt::LeftButton);
    }
    // Splitting an empty text would give a list with one empty string. Skipping empty parts makes
    // an empty memo an empty list, on which the isEmpty() and size() checks rely.
    static QStringList memo(const TFrmxlsimport& w) {
        return w.lstchong->toPlainText().split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }
};

TEST_F(TFrmxlsimportTest, CheckThenImportThroughTheWindow) {
    const QString file = writeSheet(
        QStringLiteral("采集点.xlsx"),
        {rowWith({{"姓名", "甲"}}), rowWith({{"姓名", "乙"}, {"最高学历", "大学专科"}})});
    auto w = openWindow();
    EXPECT_EQ(w->windowTitle(), QStringLiteral("Excel导入报名数据"));
    // Button2 starts out enabled, before a file is chosen; it is choosing one that turns it off
    // until a check allows the import.
    EXPECT_TRUE(w->Button2->isEnabled());
    EXPECT_FALSE(w->Gauge1->isVisible());

    // The path has to be queued before the click, because the request for a file is answered while
    // the click is being handled.
    files.queuePath(file);
    click(w->Button1);
    ASSERT_EQ(files.requests.size(), 1);
    EXPECT_EQ(files.requests[0].filter, QStringLiteral("Excel 文件 (*.xls *.xlsx)"));
    EXPECT_EQ(w->Edit1->text(), file);
    EXPECT_FALSE(w->Button2->isEnabled()); // choosing a file disables the import

    // The closing message comes once the run is over: the gauge hidden, the buttons back.
    bool runOver = true;
    // The state is read at the moment a message is shown, not after the click has returned.
    // Because of the &&, a single message that comes too early leaves runOver false for good.
    msgs.onShown = [&](const RecordedMessage&) {
        runOver = runOver && !w->Gauge1->isVisible() && w->Button4->isEnabled();
    };
    click(w->Button4);
    EXPECT_EQ(w->Label3->text(), QStringLiteral("本批次id是：2026001"));
    EXPECT_EQ(memo(*w),
              QStringList{QStringLiteral(
                  "11010519491231002X 乙 高级中学教师资格 最高学历应为本科及本科以上,请核对")});
    EXPECT_EQ(msgs.texts(), QStringList{QStringLiteral(
                                "当前欲导入的Excel文件存在问题！请按照上述提示核对修改！")});
    EXPECT_TRUE(runOver);
    EXPECT_EQ(w->Gauge1->maximum(), 2);
    EXPECT_EQ(w->Gauge1->value(), 1); // the row that passed
    EXPECT_FALSE(w->Gauge1->isVisible());
    // The education line leaves the import to the operator.
    EXPECT_TRUE(w->Button2->isEnabled());
    EXPECT_TRUE(w->btnExportProblems->isEnabled());

    msgs.clear();
    // runOver keeps its result from the check, and the condition is now that Button2 is already
    // off when the import reports its count.
    msgs.onShown = [&](const RecordedMessage&) {
        runOver = runOver && !w->Gauge1->isVisible() && !w->Button2->isEnabled();
    };
    click(w->Button2);
    EXPECT_TRUE(runOver);
    // Removed so that the messages of the second check are not measured by the import's condition.
    msgs.onShown = {};
    // Both rows are imported although 乙 has an education line, since chkPassedOnly is not ticked.
    // With two entries each they make four rows in grjl.
    EXPECT_EQ(msgs.texts(), QStringList{QStringLiteral("共导入2条记录")});
    EXPECT_EQ(count(QStringLiteral("select count(*) from bm where pcid = '2026001'")), 2);
    EXPECT_EQ(count(QStringLiteral("select count(*) from grjl")), 4);
    EXPECT_FALSE(w->Button2->isEnabled());
    EXPECT_TRUE(w->Button4->isEnabled());

    // Checked again, both rows are now there.
    msgs.clear();
    click(w->Button4);
    // 乙 is in the table too, but its line still names the education: each of these rows gets a
    // single line.
    EXPECT_EQ(memo(*w),
              (QStringList{QStringLiteral("11010519491231002X 甲 高级中学教师资格 已存在"),
                           QStringLiteral("11010519491231002X 乙 高级中学教师资格 "
                                          "最高学历应为本科及本科以上,请核对")}));
}

// While another program writes, the import is refused at once with the message that names
// the lock and nothing is imported; the same click imports once the other program is done.
TEST_F(TFrmxlsimportTest, TheImportIsRefusedWhileAnotherProgramWrites) {
    const QString file = writeSheet(QStringLiteral("采集点.xlsx"),
                                    {rowWith({{"姓名", "甲"}}), rowWith({{"姓名", "乙"}})});
    auto w = openWindow();
    files.queuePath(file);
    click(w->Button1);
    click(w->Button4);
    ASSERT_TRUE(w->Button2->isEnabled());
    QProcess holder;
    // The lock is taken only after the check has passed, so it is the import alone that runs into
    // it.
    ASSERT_TRUE(holdWriterLock(holder, path(QStringLiteral("Data/bmk.lock"))));
    msgs.clear();
    click(w->Button2);
    EXPECT_TRUE(msgs.texts().join('|').contains(kWriterBusyText))
        << msgs.texts().join('|').toStdString();
    EXPECT_EQ(count(QStringLiteral("select count(*) from bm")), 0);
    EXPECT_EQ(count(QStringLiteral("select count(*) from grjl")), 0);
    holder.kill();
    // The other process must be gone before the next click, or it might still hold the lock.
    holder.waitForFinished();
    msgs.clear();
    // click() asserts that Button2 is enabled, so this also shows that a refused import does not
    // demand a new check.
    click(w->Button2);
    EXPECT_EQ(msgs.texts(), QStringList{QStringLiteral("共导入2条记录")});
}

TEST_F(TFrmxlsimportTest, CorrectFileEnablesTheImportAndProblemsAreSavedBesideIt) {
    const QString good = writeSheet(QStringLiteral("good.xlsx"), {validRow()});
    const QString bad = writeSheet(QStringLiteral("bad.xlsx"),
                                   {validRow(), rowWith({{"姓名", "乙"}, {"民族", ""}})});
    auto w = openWindow();
    // No file has been chosen yet, so the check only asks for one.
    click(w->Button4);
    EXPECT_EQ(msgs.texts(), QStringList{QStringLiteral("请先选择要导入的Excel文件！")});
    EXPECT_EQ(msgs.recorded[0].title, QStringLiteral("注意"));

    files.queuePath(bad);
    click(w->Button1);
    msgs.clear();
    click(w->Button4);
    EXPECT_FALSE(w->Button2->isEnabled()); // problems other than education keep it off
    ASSERT_TRUE(w->btnExportProblems->isEnabled());
    msgs.clear();
    click(w->btnExportProblems);
    // The name is formed from the checked workbook, here bad.xlsx, and the file is placed in the
    // same directory.
    const QString saved = path(QStringLiteral("bad_问题记录.xlsx"));
    EXPECT_EQ(msgs.texts(), QStringList{QStringLiteral("问题记录已保存到 %1").arg(saved)});
    // The first column is the row in the checked sheet with the headings counted: headings are row
    // 1, the valid row is 2 and 乙 is 3. value(0) gives an empty list if nothing was saved, so the
    // comparison fails without an index out of range.
    EXPECT_EQ(ReadApplicantWorkbook(saved).rows.value(0),
              (QStringList{"3", "11010519491231002X", "乙", "高级中学教师资格", "民族为空"}));

    files.queuePath(good);
    click(w->Button1);
    // Choosing another file drops the problems of the last one, so they cannot be saved under the
    // new file's name.
    EXPECT_FALSE(w->btnExportProblems->isEnabled());
    msgs.clear();
    click(w->Button4);
    EXPECT_TRUE(memo(*w).isEmpty());
    EXPECT_EQ(msgs.texts(),
              QStringList{QStringLiteral("检测完毕，当前Excel文件完全正确可以导入！")});
    EXPECT_TRUE(w->Button2->isEnabled());
}

TEST_F(TFrmxlsimportTest, PassedOnlyOptionAndAnUnreadableFile) {
    const QString file =
        writeSheet(QStringLiteral("mixed.xlsx"),
                   {rowWith({{"姓名", "甲"}}), rowWith({{"姓名", "乙"}, {"户籍", ""}}),
                    rowWith({{"姓名", "丙"}, {"最高学历", "大学专科"}})});
    writeFile(QStringLiteral("broken.xlsx"), "not a workbook");
    auto w = openWindow();
    files.queuePath(path(QStringLiteral("broken.xlsx")));
    click(w->Button1);
    click(w->Button4);
    // The unreadable file gives exactly one message, which names its path. The window must then be
    // ready for another attempt, and the steps below make one in the same window.
    ASSERT_EQ(msgs.recorded.size(), 1);
    EXPECT_EQ(msgs.recorded[0].title, QStringLiteral("错误"));
    EXPECT_TRUE(msgs.recorded[0].text.contains(path(QStringLiteral("broken.xlsx"))));
    EXPECT_FALSE(w->Gauge1->isVisible());
    EXPECT_TRUE(w->Button4->isEnabled());

    files.queuePath(file);
    click(w->Button1);
    click(w->Button4); // 丙's education line enables the import
    EXPECT_EQ(memo(*w).size(), 2);
    w->chkPassedOnly->setFocus();
    QTest::keyClick(w->chkPassedOnly, Qt::Key_Space);
    ASSERT_TRUE(w->chkPassedOnly->isChecked());
    msgs.clear();
    click(w->Button2);
    // A row with only an education problem counts as passed here: 甲 and 丙 are imported, and 乙,
    // whose 户籍 is empty, is left out. 丙 comes first in the result because its code point is lower
    // than that of 甲.
    EXPECT_EQ(msgs.texts(), QStringList{QStringLiteral("共导入2条记录")});
    EXPECT_EQ(dm().db().query(QStringLiteral("select xm from bm order by xm")).rows,
              (QVector<QVector<QVariant>>{{"丙"}, {"甲"}}));
}

// A check that finds a bad row leaves "导入" off; with "只导入检测通过的记录" ticked, before or
// after the check, the rows that passed can be imported, and exactly those are.
TEST_F(TFrmxlsimportTest, PassedOnlyEnablesTheImportOfThePassingRows) {
    const QString file = writeSheet(QStringLiteral("bad.xlsx"),
                                    {rowWith({{"姓名", "甲"}}), rowWith({{"姓名", "乙"}, {"户籍", ""}})});
    auto w = openWindow();
    files.queuePath(file);
    click(w->Button1);
    click(w->Button4);
    EXPECT_EQ(memo(*w).size(), 1);
    EXPECT_FALSE(w->Button2->isEnabled());
    w->chkPassedOnly->setFocus();
    QTest::keyClick(w->chkPassedOnly, Qt::Key_Space);
    // The tick takes effect on the result of the check already made; the file is not checked
    // again.
    EXPECT_TRUE(w->Button2->isEnabled());
    QTest::keyClick(w->chkPassedOnly, Qt::Key_Space); // unticked: off again
    EXPECT_FALSE(w->Button2->isEnabled());
    QTest::keyClick(w->chkPassedOnly, Qt::Key_Space);
    msgs.clear();
    click(w->Button2);
    EXPECT_EQ(msgs.texts(), QStringList{QStringLiteral("共导入1条记录")});
    EXPECT_EQ(dm().db().query(QStringLiteral("select xm from bm")).rows,
              (QVector<QVector<QVariant>>{{"甲"}}));
    // The box is still ticked at this point, so a finished import turns the button off regardless
    // of it.
    EXPECT_FALSE(w->Button2->isEnabled());

    // Ticked before the check, and nothing passes: nothing to import.
    const QString none = writeSheet(QStringLiteral("none.xlsx"), {rowWith({{"户籍", ""}})});
    files.queuePath(none);
    click(w->Button1);
    click(w->Button4);
    // The box has stayed ticked since the first file, so it is the lack of passing rows that keeps
    // the button off.
    EXPECT_FALSE(w->Button2->isEnabled());
}

// From the menu item "Excel导入" to the registration list: the window opens modally over the
// main window, imports, and on "退出" the open registration window shows all applicants.
TEST_F(TFrmxlsimportTest, MenuItemOpensTheWindowAndLeavingShowsAllApplicants) {
    // Fixes the day inside the validity of the batch inserted next, 2026-01-01 to 2027-06-30, so
    // the result does not depend on when the test is run.
    clock::set([] { return QDateTime(QDate(2026, 12, 16), QTime(9, 0)); });
    dm().db().exec(QStringLiteral("insert into bmd (pcid, PCNAME, VALIDBEGINDATE, VALIDENDDATE) "
                                  "values ('2026001', '测试批次', '2026-01-01', '2027-06-30')"));
    QFile conf(QStringLiteral(KEL_FIXTURES_DIR "/../../share/conf/FieldConf.xml"));
    ASSERT_TRUE(conf.open(QIODevice::ReadOnly));
    writeFile(QStringLiteral("conf/FieldConf.xml"), conf.readAll());
    const QString file = writeSheet(QStringLiteral("menu.xlsx"), {validRow()});
    installMenuWindows();
    TfrmMain main(dm());
    main.show();
    main.item(QStringLiteral("N6"))->trigger();
    // The registration window is opened before the import and stays open, so that its count can be
    // seen to change from 0 to 1.
    auto* reg = main.registrationWindow()->findChild<Tfrmluru*>();
    ASSERT_NE(reg, nullptr);
    EXPECT_EQ(reg->lblCount->text(), QStringLiteral("人数：0"));
    msgs.clear();

    QString title;
    // Triggering the menu item does not return until the modal window is closed, so the operator's
    // steps are queued first. The timer fires once that window runs its event loop. The locals
    // captured by reference are still alive then, because trigger() is waiting.
    QTimer::singleShot(0, [&] {
        auto* w = qobject_cast<TFrmxlsimport*>(QApplication::activeModalWidget());
        // If the expected window is not the active one, the title stays empty and the comparison
        // below fails, instead of a null pointer being used.
        if (!w)
            return;
        title = w->windowTitle();
        files.queuePath(file);
        QTest::mouseClick(w->Button1, Qt::LeftButton);
        QTest::mouseClick(w->Button4, Qt::LeftButton);
        QTest::mouseClick(w->Button2, Qt::LeftButton);
        // Has to come last: it closes the window and so lets trigger() return.
        QTest::mouseClick(w->Button3, Qt::LeftButton);
    });
    main.item(QStringLiteral("Excel2"))->trigger();
    // The window functions are set through free functions and would outlast this test, so empty
    // ones are put in their place.
    setMenuWindow(QStringLiteral("Excel2"), {});
    setRegistrationWindowFactory({});
    EXPECT_EQ(title, QStringLiteral("Excel导入报名数据"));
    EXPECT_EQ(msgs.texts(),
              (QStringList{QStringLiteral("检测完毕，当前Excel文件完全正确可以导入！"),
                           QStringLiteral("共导入1条记录")}));
    // Nothing in the test refreshes the registration window; the new count must come from leaving
    // the import window.
    EXPECT_EQ(reg->lblCount->text(), QStringLiteral("人数：1"));
}

} // namespace
} // namespace kel::test
