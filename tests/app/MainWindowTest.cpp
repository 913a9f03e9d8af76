/*
 * Runs the main window against a test database, with the clock stopped at 2026-12-16 09:30, and
 * checks its menus, tool bar, status panels and messages. The batches in bmd when TfrmMain is
 * constructed decide its state: the last one is loaded into globals(), an expired one brings a
 * warning, and with none the window asks for initialisation when shown and turns the data menus
 * off. Windows behind menu items are reached through hooks set with setMenuWindow and
 * setRegistrationWindowFactory, which tests fill with their own functions or the real windows.
 * Modal windows and popups are read from timers, since they hold up the code that opened them.
 */
#include "admin/TfrmCsh.h"
#include "app/MenuWindows.h"
#include "app/TfrmMain.h"
#include "common/Clock.h"
#include "common/IniFile.h"
#include "data/Session.h"
#include "registration/Tfrmluru.h"
#include "support/TestHome.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>

namespace kel::test {
namespace {

class MainWindowTest : public KelTest {
protected:
    void SetUp() override {
        KelTest::SetUp();
        // Expiry, lock window and status bar date depend on the current time; a fixed one gives
        // the same results on any day.
        clock::set([] { return QDateTime(QDate(2026, 12, 16), QTime(9, 30)); });
    }
    // The hooks outlive the window, and several hold lambdas that refer to a test's local
    // variables. One left in place could be called by a later test when those variables are gone.
    void TearDown() override {
        setRegistrationWindowFactory({});
        setMenuWindow(QStringLiteral("N21"), {});
        setRegistrationRefreshHook({});
        KelTest::TearDown();
    }
    // The dates are stored as text, so a test can also store one that cannot be read. Call this
    // before making TfrmMain, whose constructor loads the batch.
    void addBatch(const QString& pcid, const QString& begin, const QString& end) {
        dm().db().exec(QStringLiteral("insert into bmd (pcid, PCNAME, VALIDBEGINDATE, "
                                      "VALIDENDDATE) values (?, ?, ?, ?)"),
                       {pcid, QStringLiteral("测试批次"), begin, end});
    }
    // A separator becomes "-" and an item its object name and caption, so a single comparison
    // covers order, names and texts.
    QStringList itemTexts(QMenu* m) {
        QStringList texts;
        for (QAction* a : m->actions())
            texts << (a->isSeparator() ? QStringLiteral("-")
                                       : a->objectName() + QLatin1Char(' ') + a->text());
        return texts;
    }
};

TEST_F(MainWindowTest, MenuHasEveryItemInOrder) {
    TfrmMain w(dm());
    QStringList top;
    for (QAction* a : w.menuBar()->actions())
        top << a->objectName() + QLatin1Char(' ') + a->text();
    EXPECT_EQ(top,
              (QStringList{"N1 系统设置", "N5 数据录入", "N7 数据管理", "N13 打印", "N8 帮助"}));
    EXPECT_EQ(itemTexts(w.menu("N1")),
              (QStringList{"Csh 系统初始化...", "N16 院系管理", "N20 限制库管理", "N3 用户设置...",
                           "N15 显示工具栏", "-", "N9 退出"}));
    EXPECT_EQ(itemTexts(w.menu("N5")),
              (QStringList{"N6 录入", "N12 批量导入照片", "N18 照片大小设置"}));
    EXPECT_EQ(itemTexts(w.menu("N7")),
              (QStringList{"Excel2 Excel导入", "N2 数据备份", "N23 数据恢复", "-",
                           "N27 数据导出...", "N4 数据合并...", "-", "N19 接收下发数据"}));
    EXPECT_EQ(itemTexts(w.menu("N13")), (QStringList{"N14 证书打印...", "N21 承诺书受理凭证",
                                                     "N24 打印高校承诺书", "N22 打印设置"}));
    EXPECT_TRUE(w.menu("N8")->actions().isEmpty());
    EXPECT_EQ(w.item("N21")->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_P));
    EXPECT_TRUE(w.item("N15")->isChecked());

    QStringList tools, shown;
    for (QAction* a : w.toolBar()->actions()) {
        tools << a->text();
        // The button's own text is read as well, because QToolButton shows the action's icon text,
        // and Qt by default derives that from the caption without its "...".
        if (auto* button = qobject_cast<QToolButton*>(w.toolBar()->widgetForAction(a)))
            shown << button->text();
    }
    const QStringList captions = {"录入", "承诺书受理凭证", "系统初始化...", "用户设置...", "退出"};
    EXPECT_EQ(tools, captions);
    EXPECT_EQ(shown, captions); // what the buttons show, "..." included
}

TEST_F(MainWindowTest, WithoutBatchAsksForInitialisationAndDisablesDataMenus) {
    TfrmMain w(dm());
    // The notice belongs to showing the window; the constructor alone stays silent.
    EXPECT_TRUE(msgs.recorded.isEmpty());
    w.show();
    ASSERT_EQ(msgs.texts(), QStringList{"首先对系统进行初始化"});
    EXPECT_EQ(msgs.recorded[0].title, QStringLiteral("注意"));
    for (const char* c : {"N16", "N20", "N2", "N3", "N4", "N6"})
        EXPECT_FALSE(w.item(c)->isEnabled()) << c;
    for (const char* c : {"N5", "N7", "N13"})
        EXPECT_FALSE(w.menu(c)->menuAction()->isEnabled()) << c;
    for (const char* c : {"Csh", "N15", "N9"})
        EXPECT_TRUE(w.item(c)->isEnabled()) << c;
    EXPECT_TRUE(w.menu("N8")->menuAction()->isEnabled());

    // Each tool button is enabled exactly when its item can be reached in the menus:
    // "录入" and "用户设置..." are off, and so is "承诺书受理凭证", whose 打印 menu is off.
    auto button = [&](int i) { return w.toolBar()->actions().at(i); };
    EXPECT_FALSE(button(0)->isEnabled());
    EXPECT_FALSE(button(1)->isEnabled());
    EXPECT_FALSE(button(3)->isEnabled());
    EXPECT_TRUE(button(2)->isEnabled());
    // Neither its button nor its shortcut runs it.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    // Drops the notice from show, so that a message recorded from here on could only come from the
    // button or the shortcut.
    msgs.clear();
    QTest::mouseClick(w.toolBar()->widgetForAction(button(1)), Qt::LeftButton);
    // A shortcut needs an active window. Without the wait above, this key might go nowhere and the
    // silence would prove nothing.
    QTest::keyClick(&w, Qt::Key_P, Qt::ControlModifier);
    EXPECT_TRUE(msgs.recorded.isEmpty()) << msgs.texts().join(' ').toStdString();

    // A package import switches them back on.
    w.setDataMenusEnabled(true);
    EXPECT_TRUE(w.item("N6")->isEnabled());
    EXPECT_TRUE(button(0)->isEnabled());
    EXPECT_TRUE(button(1)->isEnabled());
    EXPECT_TRUE(w.menu("N7")->menuAction()->isEnabled());
    // The same key and click now give one message each, so the silence before came from the
    // disabled menu. There is no registration window yet, hence nothing to print.
    QTest::keyClick(&w, Qt::Key_P, Qt::ControlModifier);
    QTest::mouseClick(w.toolBar()->widgetForAction(button(1)), Qt::LeftButton);
    EXPECT_EQ(msgs.texts(), (QStringList{"没有需要打印的数据", "没有需要打印的数据"}));
}

TEST_F(MainWindowTest, LoadsTheLastBatchAndWarnsWhenExpired) {
    addBatch(QStringLiteral("2025A"), QStringLiteral("2025-01-01"), QStringLiteral("2025-06-30"));
    addBatch(QStringLiteral("2026B"), QStringLiteral("2026-01-01"), QStringLiteral("2026-12-15"));
    // Set before the window is made, because the constructor writes it into the status panel.
    globals().LoginUserName = QStringLiteral("张三");
    TfrmMain w(dm());
    const GlobalValues& g = globals();
    // Of the two rows the one inserted second is loaded. Its record id "2" is also the beginning
    // of the title.
    EXPECT_EQ(g.BatchPcid, QStringLiteral("2026B"));
    EXPECT_EQ(g.BatchRecId, QStringLiteral("2"));
    EXPECT_EQ(g.BatchTitle, QStringLiteral("2") + QStringLiteral("教师资格认定"));
    EXPECT_EQ(g.BatchMaxTypes, QStringLiteral("1"));
    // Exact equality works because the clock stands still: the window runs from 2026-09-07 09:30
    // to 2027-03-26 09:30.
    EXPECT_EQ(g.LockWindowStart, clock::now().addDays(-100));
    EXPECT_EQ(g.LockWindowEnd, clock::now().addDays(100));
    EXPECT_EQ(w.statusPanel(2)->text(), QStringLiteral("用户：张三"));
    // 2026-12-16 09:30 is after the end date 2026-12-15's whole day.
    ASSERT_EQ(msgs.recorded.size(), 1);
    EXPECT_EQ(msgs.recorded[0].title, QStringLiteral("注意"));
    EXPECT_TRUE(msgs.recorded[0].text.startsWith(QStringLiteral("您当前使用的参数文件已经过期")));
    w.show();
    EXPECT_EQ(msgs.recorded.size(), 1); // a batch is loaded: no initialisation notice
    EXPECT_TRUE(w.item("N6")->isEnabled());
}

TEST_F(MainWindowTest, UnreadableEndDateGoesToTheGeneralErrorMessage) {
    addBatch(QStringLiteral("2026B"), QStringLiteral("2026-01-01"), QStringLiteral("not a date"));
    // The expiry check cannot read this end date. The constructor must not let that error out: it
    // becomes one message, and the batch values stay loaded.
    TfrmMain w(dm());
    ASSERT_EQ(msgs.recorded.size(), 1);
    EXPECT_EQ(msgs.recorded[0].title, QStringLiteral("错误"));
    EXPECT_EQ(globals().BatchPcid, QStringLiteral("2026B")); // the window still opens
}

TEST_F(MainWindowTest, CaptionFollowsEveryResize) {
    TfrmMain w(dm());
    w.show();
    msgs.clear();
    for (QSize size : {QSize(900, 700), QSize(1010, 650)}) {
        w.resize(size);
        // The caption gives the outer size, frame included, and the frame's width depends on the
        // platform. The expected numbers are therefore read back from the window and not taken
        // from size.
        const QRect outer = w.frameGeometry();
        EXPECT_EQ(w.windowTitle(),
                  QStringLiteral("Veridan[%1,%2]_V4.1.5").arg(outer.width()).arg(outer.height()));
        // Shows that the resize has taken effect; the caption check alone would also pass with an
        // unchanged size.
        EXPECT_GE(outer.width(), size.width());
    }
}

TEST_F(MainWindowTest, ClosingAsksFirst) {
    addBatch(QStringLiteral("2026B"), QStringLiteral("2026-01-01"), QStringLiteral("2027-01-01"));
    TfrmMain w(dm());
    w.show();
    // Queued beforehand, because close asks and takes its answer within the call.
    msgs.queueAnswer(false);
    EXPECT_FALSE(w.close());
    EXPECT_TRUE(w.isVisible());
    msgs.queueAnswer(true);
    // Leaving through the menu has to ask the same question as closing the window, which makes two
    // recorded questions in all.
    w.item("N9")->trigger();
    EXPECT_FALSE(w.isVisible());
    ASSERT_EQ(msgs.recorded.size(), 2);
    EXPECT_EQ(msgs.recorded[0].title, QStringLiteral("确认"));
    EXPECT_EQ(msgs.recorded[0].text, QStringLiteral("确定要退出吗？"));
    EXPECT_EQ(msgs.recorded[0].buttons, MsgButtons::YesNo);
}

TEST_F(MainWindowTest, ToolbarToggleAndUnpluggedItems) {
    addBatch(QStringLiteral("2026B"), QStringLiteral("2026-01-01"), QStringLiteral("2027-01-01"));
    TfrmMain w(dm());
    w.show();
    // Triggering a checkable item flips it, and this one starts checked, so the first trigger
    // hides the tool bar and the second brings it back.
    w.item("N15")->trigger();
    EXPECT_FALSE(w.item("N15")->isChecked());
    EXPECT_FALSE(w.toolBar()->isVisible());
    w.item("N15")->trigger();
    EXPECT_TRUE(w.toolBar()->isVisible());

    // A window that has not joined the program says so rather than pretending to work.
    setMenuWindow(QStringLiteral("N12"), {});
    w.item("N12")->trigger();
    // The batch is valid until 2027, so no expiry warning adds to the count.
    ASSERT_EQ(msgs.recorded.size(), 1);
    EXPECT_EQ(msgs.recorded[0].title, QStringLiteral("注意"));
}

TEST_F(MainWindowTest, VoucherWithoutRegistrationWindowHasNothingToPrint) {
    addBatch(QStringLiteral("2026B"), QStringLiteral("2026-01-01"), QStringLiteral("2027-01-01"));
    bool printed = false;
    // The hook would note a call. It must not be reached, because the command first looks for an
    // applicant to print.
    setMenuWindow(QStringLiteral("N21"), [&](TfrmMain&) { printed = true; });
    TfrmMain w(dm());
    w.item("N21")->trigger();
    EXPECT_FALSE(printed);
    ASSERT_EQ(msgs.texts(), QStringList{"没有需要打印的数据"});
    EXPECT_EQ(msgs.recorded[0].title, QStringLiteral("注意"));
}

// The voucher of the applicant the operator picked in the registration window's list, with
// the print options of main.ini, through Ctrl+P.
TEST_F(MainWindowTest, VoucherPrintsTheApplicantChosenInTheList) {
    addBatch(QStringLiteral("2026B"), QStringLiteral("2026-01-01"), QStringLiteral("2027-01-01"));
    // Two types, so that the name printed at the end shows whose type was looked up: 李四 has type
    // 4, 张三 type 1.
    dm().db().exec(QStringLiteral("insert into zgzl (id, name, rjxk) values "
                                  "('1', '幼儿园教师资格', 'A'), ('4', '高级中学教师资格', 'B')"));
    const QString ini = path(QStringLiteral("main.ini"));
    // The two options get opposite values, so mixing them up would be noticed. They are also
    // spelled differently, "True" and "no", and both have to be understood.
    WriteIniString(ini, QStringLiteral("print"), QStringLiteral("preview"), QStringLiteral("True"));
    WriteIniString(ini, QStringLiteral("print"), QStringLiteral("showDlg"), QStringLiteral("no"));
    QList<VoucherRequest> printed;
    // Stands in for the printing window and keeps the request it would have been given.
    setMenuWindow(QStringLiteral("N21"), [&](TfrmMain& main) { printed << main.voucherRequest(); });
    setRegistrationWindowFactory(CreateFrmluru);
    TfrmMain w(dm());
    w.resize(1024, 768);
    w.show();
    w.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    auto pressCtrlP = [&] { QTest::keyClick(&w, Qt::Key_P, Qt::ControlModifier); };

    // An empty list: the registration window is there, but no applicant is.
    w.item("N6")->trigger();
    auto* frm = w.registrationWindow()->findChild<Tfrmluru*>();
    ASSERT_NE(frm, nullptr);
    msgs.clear();
    pressCtrlP();
    EXPECT_TRUE(printed.isEmpty());
    EXPECT_EQ(msgs.texts(), QStringList{"没有需要打印的数据"});

    // These rows go in behind the open window's back, so the list has to be loaded again before it
    // can show them.
    dm().db().exec(QStringLiteral("insert into bm (id, xm, sfzh, zgzl, lrsj) values "
                                  "('R1', '张三', '1', '1', '2026-01-01 08:00:00'), "
                                  "('R2', '李四', '2', '4', '2026-01-02 08:00:00')"));
    QTest::mouseClick(frm->Button2, Qt::LeftButton); // "显示全部"
    QTableView* grid = frm->DBGrid1;
    QModelIndex cell; // the cell showing the name
    // The cell is found by its text, which keeps the test independent of the order of rows and
    // columns.
    for (int r = 0; r < grid->model()->rowCount(); ++r)
        for (int c = 0; c < grid->model()->columnCount(); ++c)
            if (grid->model()->index(r, c).data().toString() == QStringLiteral("李四"))
                cell = grid->model()->index(r, c);
    ASSERT_TRUE(cell.isValid()) << "李四 is not in the list";
    // A click can only hit a cell inside the viewport, so it is scrolled there before its
    // rectangle is taken.
    grid->scrollTo(cell);
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->visualRect(cell).center());
    // Confirms that the click chose the record. Otherwise a wrong voucher below could not be told
    // from a missed click.
    ASSERT_EQ(frm->edtXm->text(), QStringLiteral("李四"));
    msgs.clear();
    pressCtrlP();
    EXPECT_TRUE(msgs.recorded.isEmpty()) << msgs.texts().join('|').toStdString();
    ASSERT_EQ(printed.size(), 1);
    EXPECT_EQ(printed[0].name, QStringLiteral("李四"));
    EXPECT_EQ(printed[0].typeName, QStringLiteral("高级中学教师资格"));
    EXPECT_TRUE(printed[0].preview);
    EXPECT_FALSE(printed[0].showDlg);
    EXPECT_TRUE(globals().PrintPreview);
    EXPECT_FALSE(globals().PrintShowDlg);
}

TEST_F(MainWindowTest, StatusBarDateHasOneFormatOnEveryMachine) {
    addBatch(QStringLiteral("2026B"), QStringLiteral("2026-01-01"), QStringLiteral("2027-01-01"));
    // An empty child window is enough here, since the test looks at the status panel and not at
    // the registration window.
    setRegistrationWindowFactory([](TfrmMain& main) -> QWidget* {
        auto* child = new QWidget;
        main.mdiArea()->addSubWindow(child);
        return child;
    });
    TfrmMain w(dm());
    EXPECT_EQ(w.statusPanel(4)->text(), QStringLiteral("2026-12-16"));
    w.item("N6")->trigger(); // the panel shows the loading text, then the date again
    EXPECT_EQ(w.statusPanel(4)->text(), QStringLiteral("2026-12-16"));
}

// Right-clicking the tool bar or the menu bar offers "显示工具栏" itself, never a menu of its
// own that could disagree with the item.
TEST_F(MainWindowTest, ToolBarRightClickMenuIsTheShowToolbarItem) {
    addBatch(QStringLiteral("2026B"), QStringLiteral("2026-01-01"), QStringLiteral("2027-01-01"));
    TfrmMain w(dm());
    w.resize(1024, 768);
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    // Right-clicks the widget through the window, as the window system delivers it, then
    // picks the popup's only entry.
    auto rightClickAndPick = [&](QWidget* where) {
        QStringList entries;
        bool checked = false;
        // Set before the right-click, so that it runs while the popup is open. It notes the
        // entries, and the check mark as it was before the pick changes it.
        QTimer::singleShot(0, [&] {
            auto* popup = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            if (!popup)
                return;
            for (QAction* a : popup->actions())
                entries << a->text();
            // A popup with another number of entries is closed without a pick; the comparison of
            // entries then reports it.
            if (popup->actions().size() != 1) {
                popup->close();
                return;
            }
            QAction* entry = popup->actions().first();
            checked = entry->isChecked();
            QTest::mouseClick(popup, Qt::LeftButton, {}, popup->actionGeometry(entry).center());
        });
        // Four pixels from the right end and at half height, so that the click meets the bar
        // itself and not one of its buttons or menus.
        const QPoint at = where->mapTo(&w, QPoint(where->width() - 4, where->height() / 2));
        QTest::mouseClick(w.windowHandle(), Qt::RightButton, {}, at);
        // Gives the timer and the popup time to finish before the entries are compared.
        QTest::qWait(50);
        EXPECT_EQ(entries, QStringList{"显示工具栏"});
        return checked;
    };
    EXPECT_TRUE(rightClickAndPick(w.toolBar())); // shown as checked, picked: hides it
    EXPECT_FALSE(w.toolBar()->isVisible());
    EXPECT_FALSE(w.item("N15")->isChecked());
    EXPECT_FALSE(rightClickAndPick(w.menuBar())); // the tool bar is gone; the menu bar offers
    EXPECT_TRUE(w.toolBar()->isVisible());
    EXPECT_TRUE(w.item("N15")->isChecked());
}

TEST_F(MainWindowTest, RegistrationCommandCreatesOnceAndWarnsWhenExpired) {
    addBatch(QStringLiteral("2026B"), QStringLiteral("2026-01-01"), QStringLiteral("2026-12-15"));
    int created = 0;
    QString panelWhileLoading;
    setRegistrationWindowFactory([&](TfrmMain& main) -> QWidget* {
        ++created;
        // The loading text is there only while the window is being made, so it has to be read from
        // inside the factory.
        panelWhileLoading = main.statusPanel(4)->text();
        auto* child = new QWidget;
        main.mdiArea()->addSubWindow(child);
        return child;
    });
    TfrmMain w(dm());
    // The constructor has already warned about the expired batch. Dropping that message leaves the
    // two from the commands below.
    msgs.clear();
    w.item("N6")->trigger();
    // The second command has to reuse the window of the first, so created stays at 1.
    w.item("N6")->trigger();
    EXPECT_EQ(created, 1);
    EXPECT_EQ(panelWhileLoading, QStringLiteral("正在载入数据........"));
    EXPECT_NE(w.statusPanel(4)->text(), panelWhileLoading);
    EXPECT_EQ(msgs.recorded.size(), 2); // the expiry warning after each command
}

TEST_F(MainWindowTest, MenuItemsOpenTheirWindows) {
    addBatch(QStringLiteral("2026B"), QStringLiteral("2026-01-01"), QStringLiteral("2027-01-01"));
    // Puts the real windows behind the menu items, so the titles below are their own.
    installMenuWindows();
    TfrmMain w(dm());
    w.show();
    const QStringList components = {"Csh", "N16", "N20", "N3"};
    QStringList titles;
    auto openAndClose = [&](QAction* action) {
        // The window runs modally: note which one it is and close it.
        QTimer::singleShot(0, [&] {
            if (QWidget* modal = QApplication::activeModalWidget()) {
                titles << modal->windowTitle();
                modal->close();
            }
        });
        action->trigger();
    };
    for (const QString& c : components)
        openAndClose(w.item(c));
    // The tool button has to open the same window as item N3, so its title is expected twice.
    openAndClose(w.toolBar()->actions().at(3)); // the tool button of "用户设置..."
    // TearDown clears only the N21 window, so these four are taken out here to keep the real
    // windows from later tests.
    for (const QString& c : components)
        setMenuWindow(c, {});
    EXPECT_EQ(titles, (QStringList{"系统初始化", "高校院系信息", "申请资格限制库管理", "用户设置",
                                   "用户设置"}));
}

} // namespace
} // namespace kel::test
