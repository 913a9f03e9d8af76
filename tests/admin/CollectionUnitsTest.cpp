/*
 * Drives the window that edits the collection units by clicks and keys, then compares the cjdw
 * table, the recorded messages and the chosen unit with what is expected. Rows go into the
 * database before the window is built, because it shows what it finds on opening. Questions are
 * answered from a queue in msgs, so an answer has to be queued before the click that asks. Button1
 * adds a unit, Button2 deletes the highlighted one and Button3 returns it.
 */
#include "admin/TFrmcjdw.h"
#include "data/KelDataModule.h"
#include "support/TestHome.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTest>

namespace kel::test {
namespace {

class CollectionUnitsTest : public KelTest {
protected:
    void addUnit(const QString& unit) {
        dm().db().exec(QStringLiteral("insert into cjdw (cjdw) values (?)"), {unit});
    }
    // The id is fixed, so this is meant for one call in a test. The applicant's cjdw is what makes
    // the unit count as in use.
    void addApplicant(const QString& unit) {
        dm().db().exec(QStringLiteral("insert into bm (id, xm, cjdw) values (?, ?, ?)"),
                       {QStringLiteral("A1"), QStringLiteral("张三"), unit});
    }
    QStringList units() {
        // Ordered by rowid, so units come back in the order they were inserted and whole lists can
        // be compared.
        const RowSet rows = dm().db().query(QStringLiteral("select cjdw from cjdw order by rowid"));
        QStringList out;
        for (int r = 0; r < rows.size(); ++r)
            out << rows.value(r, QStringLiteral("cjdw")).toString();
        return out;
    }
    // Clicks the grid row, as the operator picks a unit.
    void clickRow(TFrmcjdw& w, int row) {
        const QModelIndex cell = w.DBGrid1->model()->index(row, 0);
        // Moves the current cell without a mouse event, so it also works in tests that never show
        // the window.
        w.DBGrid1->setCurrentIndex(cell);
    }
    // Types a name into the row opened by "增加" and leaves it with Enter.
    void typeNewUnit(TFrmcjdw& w, const QString& name) {
        QTest::mouseClick(w.Button1, Qt::LeftButton);
        // Asked for only after the click, since newRow() is -1 while no new row is open.
        const QModelIndex cell = w.DBGrid1->model()->index(w.newRow(), 0);
        auto* editor = qobject_cast<QLineEdit*>(w.DBGrid1->indexWidget(cell));
        // Inside a helper this ends the helper alone; the calling test carries on and fails in its
        // own checks.
        ASSERT_NE(editor, nullptr);
        editor->setText(name);
        QTest::keyClick(editor, Qt::Key_Return);
        // The grid commits the editor, then the row is stored: one posted step each.
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
    }
};

TEST_F(CollectionUnitsTest, ShowsUnitsUnderTheirTitle) {
    addUnit(QStringLiteral("一中"));
    TFrmcjdw w(dm());
    EXPECT_EQ(w.windowTitle(), QStringLiteral("编辑采集单位"));
    QAbstractItemModel* m = w.DBGrid1->model();
    ASSERT_EQ(m->rowCount(), 1);
    EXPECT_EQ(m->headerData(0, Qt::Horizontal).toString(), QStringLiteral("信息采集单位"));
    EXPECT_EQ(m->index(0, 0).data().toString(), QStringLiteral("一中"));
}

TEST_F(CollectionUnitsTest, UnitWithQuoteIsDeletedAfterQuestion) {
    addUnit(QStringLiteral("一中"));
    addUnit(QStringLiteral("O'Neil学校"));
    TFrmcjdw w(dm());
    w.show();
    clickRow(w, 1);
    msgs.queueAnswer(true);
    QTest::mouseClick(w.Button2, Qt::LeftButton);

    ASSERT_EQ(msgs.recorded.size(), 1);
    EXPECT_EQ(msgs.recorded[0].title, QStringLiteral("确认"));
    EXPECT_EQ(msgs.recorded[0].text, QStringLiteral("确定要删除'O''Neil学校'吗？"));
    EXPECT_EQ(units(), QStringList{QStringLiteral("一中")});
    EXPECT_EQ(w.DBGrid1->model()->rowCount(), 1);
}

TEST_F(CollectionUnitsTest, AnsweringNoKeepsTheUnit) {
    addUnit(QStringLiteral("一中"));
    TFrmcjdw w(dm());
    clickRow(w, 0);
    msgs.queueAnswer(false);
    QTest::mouseClick(w.Button2, Qt::LeftButton);
    EXPECT_EQ(units(), QStringList{QStringLiteral("一中")});
}

// The unit is refused because an applicant has it. No answer is queued, and the single recorded
// message is the refusal, so no question came before it.
TEST_F(CollectionUnitsTest, UnitInUseIsRefusedWithoutQuestion) {
    addUnit(QStringLiteral("O'Neil学校"));
    addApplicant(QStringLiteral("O'Neil学校"));
    TFrmcjdw w(dm());
    clickRow(w, 0);
    QTest::mouseClick(w.Button2, Qt::LeftButton);

    ASSERT_EQ(msgs.recorded.size(), 1);
    EXPECT_EQ(msgs.recorded[0].title, QStringLiteral("提示"));
    EXPECT_EQ(msgs.recorded[0].text, QStringLiteral("此信息采集单位有数据，不能删除！"));
    EXPECT_EQ(units(), QStringList{QStringLiteral("O'Neil学校")});
}

TEST_F(CollectionUnitsTest, NewUnitIsStoredAndChosen) {
    addUnit(QStringLiteral("一中"));
    TFrmcjdw w(dm());
    w.show();
    typeNewUnit(w, QStringLiteral("二中"));
    EXPECT_TRUE(msgs.recorded.isEmpty()) << msgs.texts().join(",").toStdString();
    EXPECT_EQ(units(), (QStringList{QStringLiteral("一中"), QStringLiteral("二中")}));
    // No row is clicked here: the unit just stored must have stayed the highlighted one.
    QTest::mouseClick(w.Button3, Qt::LeftButton);
    EXPECT_EQ(w.result(), int(QDialog::Accepted));
    EXPECT_EQ(w.chosenUnit(), QStringLiteral("二中"));
}

// Enter is never pressed and no events are processed in between, so the click on Button3 must
// itself commit the open editor and store the row before it reads the choice.
TEST_F(CollectionUnitsTest, NameStillBeingTypedIsStoredByChooseAndReturn) {
    TFrmcjdw w(dm());
    w.show();
    QTest::mouseClick(w.Button1, Qt::LeftButton);
    const QModelIndex cell = w.DBGrid1->model()->index(w.newRow(), 0);
    auto* editor = qobject_cast<QLineEdit*>(w.DBGrid1->indexWidget(cell));
    ASSERT_NE(editor, nullptr);
    editor->setText(QStringLiteral("三中"));
    QTest::mouseClick(w.Button3, Qt::LeftButton);
    EXPECT_EQ(units(), QStringList{QStringLiteral("三中")});
    EXPECT_EQ(w.chosenUnit(), QStringLiteral("三中"));
}

TEST_F(CollectionUnitsTest, BlankNamesAreNotStored) {
    addUnit(QStringLiteral("一中"));
    TFrmcjdw w(dm());
    w.show();
    // Three blanks are dropped together with the row opened for them, which is why newRow() falls
    // back to -1.
    typeNewUnit(w, QStringLiteral("   "));
    EXPECT_EQ(units(), QStringList{QStringLiteral("一中")});
    EXPECT_EQ(w.newRow(), -1);
    // Nor can an existing unit be emptied in the grid.
    EXPECT_FALSE(w.DBGrid1->model()->setData(w.DBGrid1->model()->index(0, 0), QString()));
    EXPECT_EQ(units(), QStringList{QStringLiteral("一中")});
}

// "删除" and "选择并返回" act on the highlighted unit: the first one on opening, the one the
// keys moved to afterwards.
TEST_F(CollectionUnitsTest, HighlightedUnitIsTheOneActedOn) {
    for (const char* unit : {"一中", "二中", "三中"})
        addUnit(QString::fromUtf8(unit));
    TFrmcjdw w(dm());
    w.show();
    // The grid gets keyboard focus only in an active window, so the test waits for that before it
    // sends keys.
    QApplication::setActiveWindow(&w);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    // Gives an empty text unless exactly one row is selected, so no selection or a multiple one
    // fails the comparisons too.
    auto highlighted = [&] {
        const QModelIndexList rows = w.DBGrid1->selectionModel()->selectedRows(0);
        return rows.size() == 1 ? rows.first().data().toString() : QString();
    };
    EXPECT_EQ(highlighted(), QStringLiteral("一中"));
    w.DBGrid1->setFocus();
    QTest::keyClick(w.DBGrid1, Qt::Key_Down);
    QTest::keyClick(w.DBGrid1, Qt::Key_Down);
    EXPECT_EQ(highlighted(), QStringLiteral("三中"));
    // Down twice reaches 三中 and Up returns to 二中, so the unit deleted is neither the first nor the
    // last and a window that ignored the keys would fail.
    QTest::keyClick(w.DBGrid1, Qt::Key_Up);
    msgs.queueAnswer(true);
    QTest::mouseClick(w.Button2, Qt::LeftButton);
    ASSERT_EQ(msgs.texts(), QStringList{QStringLiteral("确定要删除'二中'吗？")});
    EXPECT_EQ(units(), (QStringList{QStringLiteral("一中"), QStringLiteral("三中")}));
    // Which neighbour takes over the highlight is left open. What counts is that one does and that
    // Button3 returns that same unit.
    const QString next = highlighted();
    EXPECT_FALSE(next.isEmpty());
    QTest::mouseClick(w.Button3, Qt::LeftButton);
    EXPECT_EQ(w.chosenUnit(), next);
}

TEST_F(CollectionUnitsTest, ChooseReturnsClickedUnit) {
    addUnit(QStringLiteral("一中"));
    addUnit(QStringLiteral("二中"));
    TFrmcjdw w(dm());
    // The second row is taken because the first is highlighted on opening and would pass without a
    // click.
    clickRow(w, 1);
    QTest::mouseClick(w.Button3, Qt::LeftButton);
    EXPECT_EQ(w.chosenUnit(), QStringLiteral("二中"));
}

} // namespace
} // namespace kel::test
