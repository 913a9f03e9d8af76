/*
 * Runs the print commands from the place a user starts them to the report they produce: a main
 * menu item, Ctrl+P in the main window, or the handlers registered for the query window. The
 * fixture installs process-wide handlers and puts a recording presenter where the printer and
 * preview would be, so a test reads back the mode chosen and the memo texts laid out. Applicants
 * travel from bm through the querytemp table when the query window prints. Because the handlers,
 * the presenter and the clock are global, TearDown has to put them all back before the next test.
 */
#include "app/MenuWindows.h"
#include "app/ProgramFolder.h"
#include "app/TfrmMain.h"
#include "common/Clock.h"
#include "common/IniFile.h"
#include "query/PrintDocuments.h"
#include "query/QueryWindowLinks.h"
#include "query/TfrmPrintSet.h"
#include "registration/Tfrmluru.h"
#include "support/TestHome.h"

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QMdiArea>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <QTimer>

namespace kel::test {
namespace {

class Recorder : public ReportPresenter {
public:
    void preview(report::Report& r) override { record(QStringLiteral("preview"), r); }
    void print(report::Report& r, bool) override { record(QStringLiteral("print"), r); }
    void design(report::Report& r, const QString&) override { record(QStringLiteral("design"), r); }
    QStringList modes;
    QStringList texts; // every memo text of the last report

private:
    // The memo texts are read out during the call, so nothing here keeps a reference to the report
    // afterwards. The modes pile up over a test, while the texts are replaced by each report.
    void record(const QString& mode, report::Report& r) {
        modes << mode;
        texts.clear();
        for (int i = 0; i < r.pageCount(); ++i)
            for (const report::PlacedBand& b : r.page(i).bands)
                for (const report::ReportObject& o : b.band->objects)
                    texts << r.memoText(o, b, i);
    }
};

// The query window's side of its buttons, as the open window offers it.
class FakeQueryWindow : public QueryWindowAccess {
public:
    explicit FakeQueryWindow(Database& db) : db_(db) {}
    QWidget* window() override { return nullptr; }
    bool exportMode() const override { return false; }
    void showAdvancedQueryRows(const QString&, const QVariantList&) override {}
    int chosenCount() const override { return chosen.size(); }
    // Replaces the whole content of querytemp, so rows from an earlier run never mix in. The
    // return value is the number of ids chosen, not of rows copied: an id missing from bm still
    // counts.
    int stageChosenApplicants() override {
        calls << QStringLiteral("stage");
        db_.exec(QStringLiteral("delete from querytemp"));
        for (const QString& id : chosen)
            db_.exec(QStringLiteral("insert into querytemp select * from bm where id = ?"), {id});
        return chosen.size();
    }
    void showProgressText(const QString& text) override { calls << text; }
    void hideProgressText() override { calls << QStringLiteral("hide"); }
    QStringList chosen;
    QStringList calls;

private:
    Database& db_;
};

class PrintMenuTest : public KelTest {
protected:
    void SetUp() override {
        KelTest::SetUp();
        // A fixed time keeps the tests independent of the day they run. It lies inside the
        // validity period of the batch inserted below, 2026-01-01 to 2027-01-01.
        clock::set([] { return QDateTime(QDate(2026, 12, 16), QTime(9, 30)); });
        PrepareProgramFolder(home());
        dm().db().exec(QStringLiteral("insert into bmd (pcid, PCNAME, VALIDBEGINDATE, "
                                      "VALIDENDDATE) values ('2026B', '测试批次', '2026-01-01', "
                                      "'2027-01-01')"));
        installMenuWindows();
        setReportPresenter(&output); // in place of the printer and the preview window
    }
    // The presenter is a pointer to a member of this fixture and must be withdrawn before the
    // fixture is destroyed. The empty handlers undo what installMenuWindows registered.
    void TearDown() override {
        for (const char* item : {"Csh", "N16", "N20", "N3", "N21", "N22", "N24"})
            setMenuWindow(QLatin1String(item), {});
        setRegistrationWindowFactory({});
        setQueryAction(QueryAction::Print, {});
        setQueryAction(QueryAction::PrintDesign, {});
        setReportPresenter(nullptr);
        clock::set({});
        KelTest::TearDown();
    }
    Recorder output;
};

// Ctrl+P prints the receipt of the applicant shown, with the name as it stands in the box.
TEST_F(PrintMenuTest, ReceiptTakesTheNameOnScreenThroughCtrlP) {
    dm().db().exec(QStringLiteral("insert into zgzl (id, name, rjxk) values "
                                  "('4', '高级中学教师资格', 'B')"));
    dm().db().exec(QStringLiteral("insert into bm (id, xm, sfzh, zgzl, lrsj) values "
                                  "('R1', '张三', '1', '4', '2026-01-01 08:00:00')"));
    // With preview off the receipt goes straight to the printer, which is why the mode expected
    // below is "print" and not "preview".
    WriteIniString(path(QStringLiteral("main.ini")), QStringLiteral("print"),
                   QStringLiteral("preview"), QStringLiteral("False"));
    TfrmMain w(dm());
    w.resize(1024, 768);
    w.show();
    w.activateWindow();
    // The shortcut and the typed keys depend on keyboard focus, which a window has only once it is
    // active.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    w.item("N6")->trigger();
    auto* frm = w.registrationWindow()->findChild<Tfrmluru*>();
    ASSERT_NE(frm, nullptr);
    QTest::mouseClick(frm->Button2, Qt::LeftButton); // "显示全部"
    ASSERT_EQ(frm->edtXm->text(), QStringLiteral("张三"));
    frm->edtXm->setFocus();
    // Selecting everything makes the typed name replace the loaded one. The row in bm still says
    // 张三, so a receipt reading O'Brien can only have taken the name from the box.
    frm->edtXm->selectAll();
    QTest::keyClicks(frm->edtXm, QStringLiteral("O'Brien"));
    msgs.clear();
    QTest::keyClick(&w, Qt::Key_P, Qt::ControlModifier);
    ASSERT_EQ(output.modes, QStringList{"print"}) << msgs.texts().join('|').toStdString();
    // The name is part of a longer memo, so the texts are joined and searched as one string.
    // Calling contains on the list itself would need a memo equal to the whole text.
    EXPECT_TRUE(output.texts.join('|').contains(QStringLiteral("申请人O'Brien：")))
        << output.texts.join('|').toStdString();
    EXPECT_TRUE(output.texts.join('|').contains(QStringLiteral("高级中学教师资格")));
}

TEST_F(PrintMenuTest, UniversityLetterAndPrintSettingsFromTheMenu) {
    TfrmMain w(dm());
    w.item("N24")->trigger();
    EXPECT_EQ(output.modes, QStringList{"print"});
    EXPECT_TRUE(output.texts.contains(QStringLiteral("高等学校承诺书")));
    QString title;
    // Queued before the menu item is triggered, because the dialog holds up trigger() until it is
    // closed. The timer fires inside the dialog's own event loop, notes the title and cancels. If
    // no such dialog is open then, the title stays empty and the check fails.
    QTimer::singleShot(0, [&] {
        for (QWidget* top : QApplication::topLevelWidgets())
            if (auto* dialog = qobject_cast<TfrmPrintSet*>(top)) {
                title = dialog->windowTitle();
                QTest::mouseClick(dialog->btnCancel, Qt::LeftButton);
            }
    });
    w.item("N22")->trigger();
    EXPECT_EQ(title, QStringLiteral("打印设置"));
    EXPECT_TRUE(msgs.recorded.isEmpty()) << msgs.texts().join('|').toStdString();
}

TEST_F(PrintMenuTest, QueryWindowPrintStagesTheChosenListThenPreviews) {
    for (const char* code : {"insert into xb (id, name) values ('1', '男')",
                             "insert into mz (id, name) values ('01', '汉族')",
                             "insert into zgzl (id, name) values ('4', '高级中学教师资格')",
                             "insert into rjxk (id, name) values ('A01', '语文')"})
        dm().db().exec(QString::fromUtf8(code));
    dm().db().exec(
        QStringLiteral("insert into bm (id, xm, xb, mz, zgzl, rjxk, flag, zsbh, issuedate) values "
                       "('a', '甲', '1', '01', '4', 'A01', '4', '001', '2026-07-01'), "
                       "('b', '乙', '1', '01', '4', 'A01', '4', '002', '2026-07-01')"));
    FakeQueryWindow window(dm().db());
    const QueryActionHandler print = queryAction(QueryAction::Print);
    ASSERT_TRUE(print);
    print(window); // nothing chosen: nothing happens
    EXPECT_TRUE(window.calls.isEmpty());
    EXPECT_TRUE(output.modes.isEmpty());

    // Only 乙 is chosen, so querytemp receives one of the two applicants and 甲 must not turn up in
    // the report.
    window.chosen = QStringList{"b"};
    print(window);
    // The order matters: the progress text is up before staging starts and is taken down at the
    // end.
    EXPECT_EQ(window.calls, (QStringList{"正在准备打印数据，请稍候......", "stage", "hide"}));
    EXPECT_EQ(output.modes, QStringList{"preview"});
    EXPECT_TRUE(output.texts.contains(QStringLiteral("乙")));
    EXPECT_FALSE(output.texts.contains(QStringLiteral("甲")));

    // The designer sees what querytemp holds, without staging again.
    window.calls.clear();
    queryAction(QueryAction::PrintDesign)(window);
    EXPECT_TRUE(window.calls.isEmpty());
    EXPECT_EQ(output.modes.last(), QStringLiteral("design"));
}

} // namespace
} // namespace kel::test
