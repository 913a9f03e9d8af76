/*
 * Drives the registration window's applicant search and the batch commands that work on its
 * result. Four rows go into bm before each test. A search turns the checked boxes into one SQL
 * statement, loads the list dataset and writes the found ids to querytemp; the batch buttons later
 * act on those ids, not on whatever bm holds by then. Message boxes and file dialogs take their
 * answers from the msgs and files queues, so an answer has to be queued before the click that
 * needs it. Further tests cover sorting, widening and keyboard moves in the list.
 */
#include "RegistrationWindowSupport.h"

#include "data/WriterLock.h"
#include "registration/ApplicantSearch.h"
#include "support/KelctlRunner.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QScopeGuard>
#include <QScrollArea>
#include <QScrollBar>
#include <QTableView>
#include <QTest>

namespace kel::test {
namespace {

// The four rows differ in what the tests look for: type 4 on R1, R3 and R4 but type 5 on R2,
// certificate numbers on R3 and R4, a quote in R2's name. Their lrsj values rise from R1 to R4,
// which gives the order of the unsorted list. A change to one row therefore shifts the expected
// ids in several tests.
class RegistrationSearchTest : public RegistrationTest {
protected:
    void SetUp() override {
        // The base set-up goes first, because the inserts below need its database.
        RegistrationTest::SetUp();
        insertApplicant("R1", QStringLiteral("张三"), "110101199003071234", "4",
                        "2026-01-01 08:00:00", {{"cjdw", "北京采集点"}, {"flag", "1"}});
        // The apostrophe would end an SQL string literal if a search pasted the name into its
        // statement.
        insertApplicant("R2", QStringLiteral("O'Brien"), "110101199003071235", "5",
                        "2026-01-02 08:00:00", {{"cjdw", "上海采集点"}, {"flag", "1"}});
        insertApplicant("R3", QStringLiteral("张四"), "110101199003071236", "4",
                        "2026-01-03 08:00:00",
                        {{"cjdw", "北京采集点"}, {"flag", "4"}, {"zsbh", "ZS1"}});
        insertApplicant("R4", QStringLiteral("王五"), "110101199003071237", "4",
                        "2026-01-04 08:00:00", {{"flag", "1"}, {"zsbh", "ZS2"}});
    }
    // Takes the first column of each row as text, so a joined column checks two values in one
    // string: with id || flag, R1 with flag 3 reads R13. The order is that of the query, so
    // callers that expect several rows sort them in the SQL.
    QStringList ids(const QString& sql) {
        QStringList list;
        const RowSet rows = dm().db().query(sql);
        for (const auto& row : rows.rows)
            list << row.value(0).toString();
        return list;
    }
    // Reads the dataset behind the list row by row, so the result has the list's own order and
    // shows what the last search loaded.
    QStringList listedIds() {
        QStringList list;
        Dataset* d = dm().bmADOQuery;
        for (int r = 0; r < d->recordCount(); ++r)
            list << d->value(r, d->columnIndex("id")).toString();
        return list;
    }
};

// Calls BuildSearch without a window and compares the exact SQL. The values have to travel as
// bound parameters in the order of the question marks: name, number, type, unit.
TEST_F(RegistrationSearchTest, ConditionFollowsTheCheckedBoxesWithBoundValues) {
    // With no box checked there is no where clause, and the whole table comes back sorted by lrsj.
    SearchBoxes none;
    EXPECT_EQ(BuildSearch(none).sql, QStringLiteral("select * from bm order by lrsj asc"));
    SearchBoxes all;
    all.byName = all.byId = all.byType = all.byUnit = true;
    all.name = QStringLiteral("O'B");
    all.idNumber = QStringLiteral("1");
    // Of this item the first character, 4, is bound; the text after it is for the operator.
    all.typeItem = QStringLiteral("4-高级中学教师资格");
    all.unit = QStringLiteral("北京采集点");
    const SearchStatement s = BuildSearch(all);
    EXPECT_EQ(s.sql, QStringLiteral("select * from bm where rowid in (select rowid from bm where "
                                    "xm like ? escape '\\' and  sfzh=? and  zgzl=? and  cjdw=? ) "
                                    "order by "
                                    "lrsj asc"));
    EXPECT_EQ(s.params, (QVariantList{"%O'B%", "1", "4", QStringLiteral("北京采集点")}));
    // Each case checks one box and leaves its value empty. BuildSearch then returns no SQL and
    // puts the prompt for the absent value into missing.
    struct Missing {
        SearchBoxes boxes;
        QString prompt;
    };
    SearchBoxes name;
    name.byName = true;
    SearchBoxes type;
    type.byType = true;
    SearchBoxes unit;
    unit.byUnit = true;
    SearchBoxes id;
    id.byId = true;
    for (const Missing& m : {Missing{name, QStringLiteral("请输入姓名！")},
                             Missing{id, QStringLiteral("请输入证件号码！")},
                             Missing{type, QStringLiteral("请选择资格种类！")},
                             Missing{unit, QStringLiteral("请选择采集单位！")}}) {
        const SearchStatement r = BuildSearch(m.boxes);
        EXPECT_TRUE(r.sql.isEmpty());
        EXPECT_EQ(r.missing, m.prompt);
    }
}

// Goes from the check box through to querytemp. The box opens its list, the item at index 3
// searches for type 4, and R1, R3 and R4 have to appear both in the list and in querytemp, since
// the batch commands work from that table.
TEST_F(RegistrationSearchTest, TypeSearchUsesTheItemsFirstCharacterAndFillsQuerytemp) {
    auto w = openWindow();
    EXPECT_FALSE(w->ComboBox1->isEnabled());
    w->CheckBox3->setChecked(true);
    EXPECT_TRUE(w->ComboBox1->isEnabled());
    w->ComboBox1->setCurrentIndex(3); // "4-高级中学教师资格"
    QTest::mouseClick(w->Button1, Qt::LeftButton);
    EXPECT_TRUE(msgs.texts().isEmpty());
    EXPECT_EQ(listedIds(), (QStringList{"R1", "R3", "R4"}));
    EXPECT_EQ(ids("select id from querytemp order by id"), (QStringList{"R1", "R3", "R4"}));
    EXPECT_EQ(w->lblCount->text(), QStringLiteral("人数：3"));
    EXPECT_TRUE(w->GroupBox2->isEnabled());
    // Choosing a row closes the batch group until the next search.
    QTest::mouseClick(w->DBGrid1->viewport(), Qt::LeftButton, {},
                      w->DBGrid1->visualRect(w->DBGrid1->model()->index(1, 4)).center());
    EXPECT_FALSE(w->GroupBox2->isEnabled());
    // The click went to row 1, the second found row. That is R3, because R2 has type 5 and is not
    // in the list.
    EXPECT_EQ(w->edtXm->text(), QStringLiteral("张四"));
}

// The typed text matches any part of a name, so O'Br finds O'Brien. The escape clause of the
// statement turns % and _ into plain characters, and since no sample name contains them, both
// searches come back empty. As wildcards they would have matched all four names.
TEST_F(RegistrationSearchTest, NameSearchTakesQuotesAndWildcardsAsText) {
    auto w = openWindow();
    w->CheckBox1->setChecked(true);
    w->Edit1->setText(QStringLiteral("O'Br"));
    QTest::mouseClick(w->Button1, Qt::LeftButton);
    EXPECT_EQ(listedIds(), QStringList{"R2"});
    for (const char* wildcard : {"%", "_"}) {
        w->Edit1->setText(QString::fromLatin1(wildcard));
        QTest::mouseClick(w->Button1, Qt::LeftButton);
        EXPECT_TRUE(listedIds().isEmpty()) << wildcard << " is a character, not a wildcard";
    }
    w->Edit1->clear();
    QTest::mouseClick(w->Button1, Qt::LeftButton);
    // The box is checked but nothing is typed, so the prompt from BuildSearch appears in place of
    // a search.
    ASSERT_EQ(msgs.texts(), QStringList{QStringLiteral("请输入姓名！")});
    EXPECT_EQ(msgs.recorded[0].title, QGuiApplication::applicationDisplayName());
    // The first search found R2, so zero rows here also shows that no id of an earlier search
    // lingers.
    EXPECT_EQ(count("select count(*) from querytemp"), 0);
    // Button2 lists everybody again although CheckBox1 is still checked.
    QTest::mouseClick(w->Button2, Qt::LeftButton);
    EXPECT_EQ(listedIds(), (QStringList{"R1", "R2", "R3", "R4"}));
}

// R5 is inserted after the search, so it is in bm but not in querytemp. The change sets flag 3 on
// R1 and R2. R3 and R4 keep 4 and 1 because they have certificate numbers, and R5 keeps 1 because
// the search did not find it.
TEST_F(RegistrationSearchTest, BatchStateChangeLeavesNumberedRowsAlone) {
    auto w = openWindow();
    QTest::mouseClick(w->Button1, Qt::LeftButton); // all applicants
    insertApplicant("R5", QStringLiteral("赵六"), "5", "4", "2026-01-05 08:00:00", {{"flag", "1"}});
    QTest::mouseClick(w->Button9, Qt::LeftButton); // "同意"
    EXPECT_EQ(msgs.texts(),
              (QStringList{QStringLiteral("查询到记录中存在已有证书编号的数据，将只修改没有证书编号"
                                          "的数据！"),
                           QStringLiteral("修改完成，请再次查询查看！")}));
    EXPECT_EQ(msgs.recorded[0].title, QStringLiteral("提示"));
    EXPECT_EQ(ids("select id || flag from bm order by id"),
              (QStringList{"R13", "R23", "R34", "R41", "R51"}));
    // The form shows the current applicant as the change left them: "同意", nothing edited.
    EXPECT_EQ(dm().bmADOQuery->text(QStringLiteral("id")), QStringLiteral("R1"));
    EXPECT_TRUE(w->rdjgyj[2]->isChecked());
    EXPECT_FALSE(w->BitBtn6->isEnabled());
}

// The deletion matches id and name together. The search finds R1, R3 and R4, and R3 is then
// renamed, so R1 and R4 go while R2 and R3 stay. R4 goes in spite of its certificate number, which
// would have protected it from a batch state change.
TEST_F(RegistrationSearchTest, BatchDeleteExportsFirstAndKeepsRowsWhoseNameChanged) {
    dm().db().exec("insert into grjl (bmid, qsj, zsj, dw) values ('R1', '2001', '2005', 'a'), "
                   "('R2', '2001', '2005', 'b')");
    auto w = openWindow();
    w->CheckBox3->setChecked(true);
    w->ComboBox1->setCurrentIndex(3);
    QTest::mouseClick(w->Button1, Qt::LeftButton);
    // R3 is renamed after the search: its id is still in querytemp, its name no longer.
    dm().db().exec(QStringLiteral("update bm set xm='改名' where id='R3'"));
    msgs.queueAnswer(true);
    files.queuePath(path("roster.xlsx"));
    // -1 means not measured yet. The hook runs at each message and counts bm at the first one
    // shown once the workbook exists, so the 4 expected below proves that the export came before
    // the deletion.
    int rowsAtExport = -1;
    msgs.onShown = [&](const RecordedMessage&) {
        if (rowsAtExport < 0 && QFile::exists(path("roster.xlsx")))
            rowsAtExport = count("select count(*) from bm");
    };
    QTest::mouseClick(w->Button15, Qt::LeftButton);
    // The hook refers to the local rowsAtExport, so it is taken off before that variable goes out
    // of scope.
    msgs.onShown = {};
    EXPECT_EQ(msgs.recorded.first().text,
              QStringLiteral("确定要删除这些数据吗？数据首先导出EXCEL，然后删除"));
    EXPECT_EQ(msgs.recorded.first().title, QStringLiteral("确认"));
    EXPECT_EQ(msgs.texts().last(), QStringLiteral("数据已经删除！"));
    EXPECT_TRUE(QFile::exists(path("roster.xlsx")));
    EXPECT_EQ(rowsAtExport, 4); // the workbook was written before anything was deleted
    EXPECT_EQ(ids("select id from bm order by id"), (QStringList{"R2", "R3"}));
    EXPECT_EQ(ids("select bmid from grjl"), QStringList{"R2"});
    EXPECT_TRUE(w->edtXm->text().isEmpty());
}

// While another program writes, the batch commands are refused at once with the message
// that names the lock, and every found applicant stays as it was.
TEST_F(RegistrationSearchTest, BatchCommandsAreRefusedWhileAnotherProgramWrites) {
    // The search and the snapshot come before the lock is taken, so the refusals below concern the
    // batch commands alone.
    auto w = openWindow();
    QTest::mouseClick(w->Button1, Qt::LeftButton); // all applicants
    const QStringList before = ids("select id || flag from bm order by id");
    QProcess holder;
    ASSERT_TRUE(holdWriterLock(holder, path("Data/bmk.lock")));
    QTest::mouseClick(w->Button9, Qt::LeftButton); // "同意"
    // An ASSERT, because last() must not be called on an empty list.
    ASSERT_FALSE(msgs.recorded.isEmpty());
    EXPECT_TRUE(msgs.recorded.last().text.contains(kWriterBusyText))
        << msgs.texts().join('|').toStdString();
    // Cleared so that the busy text found next comes from the delete command and not from the
    // state change.
    msgs.clear();
    msgs.queueAnswer(true);
    files.queuePath(QString()); // no roster
    QTest::mouseClick(w->Button15, Qt::LeftButton);
    ASSERT_FALSE(msgs.recorded.isEmpty());
    EXPECT_TRUE(msgs.recorded.last().text.contains(kWriterBusyText))
        << msgs.texts().join('|').toStdString();
    EXPECT_FALSE(msgs.texts().contains(QStringLiteral("数据已经删除！")));
    EXPECT_EQ(ids("select id || flag from bm order by id"), before);
}

// An empty path stands for a cancelled save dialog. The operator has already confirmed the
// deletion, so it goes on without a workbook: 王 finds R4 alone, and R4 is gone afterwards.
TEST_F(RegistrationSearchTest, BatchDeleteGoesOnWhenTheExportIsCancelled) {
    auto w = openWindow();
    w->CheckBox1->setChecked(true);
    w->Edit1->setText(QStringLiteral("王"));
    QTest::mouseClick(w->Button1, Qt::LeftButton);
    msgs.queueAnswer(true);
    files.queuePath(QString());
    QTest::mouseClick(w->Button15, Qt::LeftButton);
    EXPECT_EQ(ids("select id from bm order by id"), (QStringList{"R1", "R2", "R3"}));
}

// The arrow belongs to one column at a time. The first click on a title sorts ascending, the
// second descending, and a click on another title takes the arrow off the earlier one.
TEST_F(RegistrationSearchTest, TitleClickSortsWithAnArrow) {
    auto w = openWindow();
    QTableView* grid = w->DBGrid1;
    const int xm = dm().bmADOQuery->columnIndex("xm");
    const int sfzh = dm().bmADOQuery->columnIndex("sfzh");
    // A click on a column title, where the operator clicks it.
    const auto clickTitle = [grid](int column) {
        QHeaderView* header = grid->horizontalHeader();
        // A hidden section offers no place to click. A failure here leaves the lambda, not the
        // test.
        ASSERT_FALSE(header->isSectionHidden(column));
        // Scrolling comes before the click point is computed, because the point depends on where
        // the column then stands in the viewport.
        grid->scrollTo(grid->model()->index(0, column));
        const QPoint at(header->sectionViewportPosition(column) + header->sectionSize(column) / 2,
                        header->height() / 2);
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, at);
    };
    EXPECT_EQ(w->sortTitle(xm), QStringLiteral("姓名"));
    clickTitle(sfzh);
    EXPECT_EQ(w->sortTitle(sfzh), QStringLiteral("证件号码 ▲"));
    clickTitle(sfzh);
    EXPECT_EQ(w->sortTitle(sfzh), QStringLiteral("证件号码 ▼"));
    // Descending order puts the highest number, R4's, at the top.
    EXPECT_EQ(grid->model()->index(0, sfzh).data().toString(),
              QStringLiteral("110101199003071237"));
    clickTitle(xm);
    EXPECT_EQ(w->sortTitle(sfzh), QStringLiteral("证件号码"));
    EXPECT_EQ(w->sortTitle(xm), QStringLiteral("姓名 ▲"));
    // A click on a sorted row loads that applicant.
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {},
                      grid->visualRect(grid->model()->index(0, xm)).center());
    // Latin letters sort before Chinese characters, so O'Brien is first. The click has to load the
    // row by its place in the sorted list; in the unsorted order the first row would be 张三.
    EXPECT_EQ(w->edtXm->text(), QStringLiteral("O'Brien"));
}

// Checks the list's normal width, its wide state and the way back. The widths depend on the font,
// so they are tested against limits, while the second double click has to restore the exact
// starting width.
TEST_F(RegistrationSearchTest, GridShowsFiveColumnsAndWidensOnDoubleClickToShowThemAll) {
    // A desktop with a larger font than the nominal widths were made for: the ID numbers
    // widen their column.
    const QFont font = QApplication::font();
    QFont larger = font;
    larger.setPointSizeF(font.pointSizeF() * 1.5);
    QApplication::setFont(larger);
    // The font belongs to the whole application. The guard puts it back even if the test leaves
    // early, so that later tests do not measure with the larger one.
    const auto restore = qScopeGuard([&] { QApplication::setFont(font); });
    auto w = openActiveWindow();
    QStringList shown;
    QHeaderView* header = w->DBGrid1->horizontalHeader();
    // Walks the visual positions rather than the logical ones, so the titles are collected in
    // their order on the screen.
    for (int v = 0; v < header->count(); ++v)
        if (!header->isSectionHidden(header->logicalIndex(v)))
            shown << w->sortTitle(header->logicalIndex(v));
    EXPECT_EQ(shown, (QStringList{"姓名", "证件号码", "采集单位", "工作单位", "档案号"}));
    EXPECT_EQ(w->lblCount->text(), QStringLiteral("人数：4"));
    // The normal width holds at least the nominal 193 pixels (more when the font needs it to
    // show the name and the whole ID number).
    const int normal = w->DBGrid1->width();
    EXPECT_GE(normal, 193);
    // A double click: the first click, then the second one within the interval.
    const auto doubleClick = [&] {
        QWidget* rows = w->DBGrid1->viewport();
        // The column under x = 5 is the leftmost one in view, so the click lands five pixels
        // inside its first row.
        const QPoint at(header->sectionViewportPosition(header->logicalIndexAt(5)) + 5, 5);
        QTest::mouseClick(rows, Qt::LeftButton, {}, at);
        QTest::mouseDClick(rows, Qt::LeftButton, {}, at);
        QTest::mouseRelease(rows, Qt::LeftButton, {}, at);
        QCoreApplication::processEvents(); // the layout follows the new width
    };
    doubleClick();
    EXPECT_GE(w->DBGrid1->width(), 500);
    // The wide list takes the place of the form, which has to come back with the second double
    // click.
    EXPECT_TRUE(w->formScroll_->isHidden());
    // Wide, the list shows all five columns without scrolling sideways.
    EXPECT_EQ(w->DBGrid1->horizontalScrollBar()->maximum(), 0);
    doubleClick();
    EXPECT_EQ(w->DBGrid1->width(), normal);
    EXPECT_FALSE(w->formScroll_->isHidden());
}

} // namespace
} // namespace kel::test

namespace kel::test {
namespace {

// The Down key moves from R1 to R2 without a mouse click, and both the dataset and the form have
// to follow.
TEST_F(RegistrationSearchTest, KeyboardMoveInTheGridLoadsTheApplicant) {
    auto w = openWindow();
    w->show();
    EXPECT_EQ(w->edtXm->text(), QStringLiteral("张三"));
    w->DBGrid1->setFocus();
    QTest::keyClick(w->DBGrid1, Qt::Key_Down);
    EXPECT_EQ(dm().bmADOQuery->text("id"), QStringLiteral("R2"));
    EXPECT_EQ(w->edtXm->text(), QStringLiteral("O'Brien"));
}

} // namespace
} // namespace kel::test
