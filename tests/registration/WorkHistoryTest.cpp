/*
 * Drives the work-history window TfrmGrjl through simulated clicks and keys, then checks the
 * result in the grl table's rows, the edits, the grid and the recorded messages. A fixture puts
 * one applicant into bm, and helpers add numbered history rows, type into the edits and click grid
 * rows. Most tests seed rows before building the window, act on it, and compare what the user sees
 * with what the database holds. The last two go through ShowfrmGrjl instead, where a timer queued
 * beforehand has to act while the call is running.
 */
#include "data/Dataset.h"
#include "registration/TfrmGrjl.h"
#include "support/TestHome.h"

#include <QApplication>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <QTimer>

namespace kel::test {
namespace {

// Key shared by the bm row and the grjl rows that refer to it through bmid, so the window opened
// with it finds the seeded history.
const QString kId = QStringLiteral("A00000000000000000000000000001");

class WorkHistoryTest : public KelTest {
protected:
    // The base set-up runs before dm() is used here. The inserted bm row makes kId a known
    // applicant; the refusal test for ShowfrmGrjl uses an id that has no such row.
    void SetUp() override {
        KelTest::SetUp();
        dm().db().exec(QStringLiteral("insert into bm (id, xm) values (?, ?)"),
                       {kId, QStringLiteral("张三")});
    }

    // Row i runs from September of year i to July of the next, with both years padded to two
    // digits: i = 2 gives 2002.09 to 2003.07 at 单位2. Periods and dw values therefore differ
    // between rows, so a test can identify a row by either. zmr is left NULL, which is why tests
    // that update a seeded row fill it first.
    void addRows(int count) {
        for (int i = 1; i <= count; ++i)
            dm().db().exec(QStringLiteral("insert into grjl (bmid, qsj, zsj, dw, zw, zmr) "
                                          "values (?, ?, ?, ?, ?, ?)"),
                           {kId, QStringLiteral("20%1.09").arg(i, 2, 10, QLatin1Char('0')),
                            QStringLiteral("20%1.07").arg(i + 1, 2, 10, QLatin1Char('0')),
                            QStringLiteral("单位%1").arg(i), QStringLiteral("教师"), QVariant()});
    }

    // Counts in the database rather than in the grid, so a refused or failed write cannot be
    // hidden by what the window displays.
    int storedRows() {
        return dm()
            .db()
            .scalar(QStringLiteral("select count(*) from grjl where bmid = ?"), {kId})
            .toInt();
    }

    // Only sets the texts; nothing is stored until the caller clicks a button. Blanks are passed
    // through untouched, which the trimming and empty-item tests depend on.
    static void fill(TfrmGrjl& w, const char* qsj, const char* zsj, const char* dw, const char* zw,
                     const char* zmr) {
        w.edtQsj->setText(QString::fromUtf8(qsj));
        w.edtZsj->setText(QString::fromUtf8(zsj));
        w.edtDw->setText(QString::fromUtf8(dw));
        w.edtZw->setText(QString::fromUtf8(zw));
        w.edtZmr->setText(QString::fromUtf8(zmr));
    }

    // The row is counted from 0, so row 1 is the second seeded row. visualRect gives viewport
    // coordinates, so the click must go to the viewport and not to the table itself. Callers show
    // the window first so that the grid is laid out.
    static void clickRow(TfrmGrjl& w, int row) {
        const QModelIndex index = w.DBGrid1->model()->index(row, 1);
        const QRect cell = w.DBGrid1->visualRect(index);
        QTest::mouseClick(w.DBGrid1->viewport(), Qt::LeftButton, {}, cell.center());
    }
};

TEST_F(WorkHistoryTest, GridShowsFiveTitledColumns) {
    addRows(1);
    TfrmGrjl w(dm(), kId);
    EXPECT_EQ(w.windowTitle(), QStringLiteral("个人简历"));
    QStringList titles;
    auto* header = w.DBGrid1->horizontalHeader();
    // Walks the columns in displayed order and skips hidden ones, so the comparison covers the
    // order the user sees and not the order of the model.
    for (int visual = 0; visual < header->count(); ++visual) {
        const int logical = header->logicalIndex(visual);
        if (!w.DBGrid1->isColumnHidden(logical))
            titles << w.DBGrid1->model()->headerData(logical, Qt::Horizontal).toString();
    }
    EXPECT_EQ(titles, (QStringList{"开始时间", "终止时间", "单位", "职务", "证明人"}));
    EXPECT_EQ(w.Button4->text(), QStringLiteral("退出(Esc)"));
}

TEST_F(WorkHistoryTest, ClickCopiesTheRowIntoTheEdits) {
    addRows(2);
    TfrmGrjl w(dm(), kId);
    w.show();
    // A leftover text proves that the click overwrites the edit even when the column is NULL,
    // instead of leaving the previous row's value standing.
    w.edtZmr->setText(QStringLiteral("old"));
    clickRow(w, 1);
    EXPECT_EQ(w.edtQsj->text(), QStringLiteral("2002.09"));
    EXPECT_EQ(w.edtZsj->text(), QStringLiteral("2003.07"));
    EXPECT_EQ(w.edtDw->text(), QStringLiteral("单位2"));
    EXPECT_EQ(w.edtZw->text(), QStringLiteral("教师"));
    EXPECT_EQ(w.edtZmr->text(), QString()); // NULL shows as empty
}

TEST_F(WorkHistoryTest, EmptyItemsAreRefusedInOrder) {
    TfrmGrjl w(dm(), kId);
    // The first and third cases show that blanks alone count as empty. The fourth leaves both zw
    // and zmr empty and expects the zmr message, which fixes the order: zmr is checked before zw.
    const struct {
        const char *qsj, *zsj, *dw, *zw, *zmr, *message;
    } cases[] = {
        {" ", "b", "c", "d", "e", "开始时间不能为空"}, {"a", "", "c", "d", "e", "终止时间不能为空"},
        {"a", "b", "  ", "d", "e", "单位不能为空"},    {"a", "b", "c", "", "", "证明人不能为空"},
        {"a", "b", "c", "", "e", "职务不能为空"},
    };
    for (const auto& c : cases) {
        msgs.clear();
        fill(w, c.qsj, c.zsj, c.dw, c.zw, c.zmr);
        QTest::mouseClick(w.btnAppend, Qt::LeftButton);
        // Stops the test unless exactly one message came, since the lines below index the first
        // entry.
        ASSERT_EQ(msgs.recorded.size(), 1) << c.message;
        EXPECT_EQ(msgs.recorded[0].title, QStringLiteral("错误"));
        EXPECT_EQ(msgs.recorded[0].icon, MsgIcon::Warning);
        EXPECT_EQ(msgs.recorded[0].text, QString::fromUtf8(c.message));
    }
    EXPECT_EQ(storedRows(), 0);
}

TEST_F(WorkHistoryTest, AddWritesTrimmedTextsAndKeepsTheEdits) {
    TfrmGrjl w(dm(), kId);
    fill(w, " 2001.9 ", "2005.7", " 一中 ", "教师", "李四 ");
    QTest::mouseClick(w.btnAppend, Qt::LeftButton);
    EXPECT_TRUE(msgs.recorded.isEmpty());
    const RowSet rows = dm().db().query(QStringLiteral("select * from grjl"));
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows.value(0, QStringLiteral("bmid")).toString(), kId);
    EXPECT_EQ(rows.value(0, QStringLiteral("qsj")).toString(), QStringLiteral("2001.9"));
    EXPECT_EQ(rows.value(0, QStringLiteral("dw")).toString(), QStringLiteral("一中"));
    EXPECT_EQ(rows.value(0, QStringLiteral("zmr")).toString(), QStringLiteral("李四"));
    // Trimming applies to the stored values only; the edit still holds the blanks that were typed.
    EXPECT_EQ(w.edtDw->text(), QStringLiteral(" 一中 "));
    EXPECT_EQ(w.DBGrid1->model()->rowCount(), 1);
}

TEST_F(WorkHistoryTest, SamePeriodTwiceIsTold) {
    TfrmGrjl w(dm(), kId);
    fill(w, "2001", "2005", "一中", "教师", "李四");
    QTest::mouseClick(w.btnAppend, Qt::LeftButton);
    // Only dw changes, so the second add is refused for its period alone and not because the whole
    // row is a duplicate.
    w.edtDw->setText(QStringLiteral("二中"));
    QTest::mouseClick(w.btnAppend, Qt::LeftButton);
    ASSERT_EQ(msgs.recorded.size(), 1);
    EXPECT_EQ(msgs.recorded[0].title, QStringLiteral("注意"));
    EXPECT_EQ(msgs.recorded[0].text, QStringLiteral("此时间段的记录已经存在"));
    EXPECT_EQ(storedRows(), 1);
    // The refused add must not leave the dataset in an insert or edit state. The typed text stays,
    // so the user can correct the period and try again.
    EXPECT_EQ(w.rows()->state(), Dataset::State::Browse);
    EXPECT_EQ(w.edtDw->text(), QStringLiteral("二中"));
}

TEST_F(WorkHistoryTest, NineRowsRefuseAddButAllowUpdate) {
    addRows(9);
    TfrmGrjl w(dm(), kId);
    w.show();
    // The period 2030 to 2031 matches no seeded row, so the row limit is the only reason left for
    // a refusal.
    fill(w, "2030", "2031", "新单位", "校长", "王五");
    QTest::mouseClick(w.btnAppend, Qt::LeftButton);
    ASSERT_EQ(msgs.texts(), QStringList{QStringLiteral("当前教师简历条目达到9条!不允许再添加！")});
    EXPECT_EQ(msgs.recorded[0].title, QStringLiteral("注意"));
    EXPECT_EQ(storedRows(), 9);

    msgs.clear();
    // Selects 单位3 and replaces the refused texts in the edits with that row's values. The new zw
    // and zmr have to be typed after this click, or it would overwrite them.
    clickRow(w, 2);
    w.edtZw->setText(QStringLiteral("校长"));
    w.edtZmr->setText(QStringLiteral("王五"));
    QTest::mouseClick(w.btnUpdate, Qt::LeftButton);
    EXPECT_TRUE(msgs.recorded.isEmpty());
    EXPECT_EQ(dm().db()
                  .scalar(QStringLiteral("select zw from grjl where bmid = ? and dw = ?"),
                          {kId, QStringLiteral("单位3")})
                  .toString(),
              QStringLiteral("校长"));
    EXPECT_EQ(storedRows(), 9);
}

TEST_F(WorkHistoryTest, UpdateOntoAnotherRowsPeriodIsRefused) {
    addRows(3);
    TfrmGrjl w(dm(), kId);
    w.show();
    clickRow(w, 0);
    // The seeded zmr is NULL, so it is filled to leave the period as the only objection. The
    // period typed next belongs to the second row, while the current row is the first.
    w.edtZmr->setText(QStringLiteral("王五"));
    w.edtQsj->setText(QStringLiteral("2002.09"));
    w.edtZsj->setText(QStringLiteral("2003.07"));
    QTest::mouseClick(w.btnUpdate, Qt::LeftButton);
    EXPECT_EQ(msgs.texts(), QStringList{QStringLiteral("此时间段的记录已经存在")});
    EXPECT_EQ(
        dm().db()
            .scalar(QStringLiteral("select qsj from grjl where dw = ?"), {QStringLiteral("单位1")})
            .toString(),
        QStringLiteral("2001.09"));
}

TEST_F(WorkHistoryTest, DeleteTakesTheCurrentRowWithoutQuestion) {
    addRows(3);
    TfrmGrjl w(dm(), kId);
    w.show();
    clickRow(w, 1);
    QTest::mouseClick(w.btnDelete, Qt::LeftButton);
    EXPECT_TRUE(msgs.recorded.isEmpty());
    EXPECT_EQ(storedRows(), 2);
    EXPECT_EQ(dm().db()
                  .scalar(QStringLiteral("select count(*) from grjl where dw = ?"),
                          {QStringLiteral("单位2")})
                  .toInt(),
              0);
}

// The grid's highlighted row is the row "删除" and "更新" act on: highlighted on opening,
// moved by keys; after a delete the edits show the row that took its place.
TEST_F(WorkHistoryTest, HighlightedRowIsTheRowActedOn) {
    addRows(4);
    TfrmGrjl w(dm(), kId);
    w.show();
    QApplication::setActiveWindow(&w);
    // Key events depend on focus, so the window has to be active before keys are sent to the grid.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    const int dw = w.rows()->columnIndex(QStringLiteral("dw"));
    // Yields the dw of the highlighted row, or an empty string unless exactly one row is selected.
    // The empty result is also what the final delete is compared against.
    auto highlighted = [&] {
        const QModelIndexList rows = w.DBGrid1->selectionModel()->selectedRows(dw);
        return rows.size() == 1 ? rows.first().data().toString() : QString();
    };
    EXPECT_EQ(highlighted(), QStringLiteral("单位1"));
    // On opening, a row is already highlighted but the edits stay empty; they fill only once the
    // user moves or clicks.
    EXPECT_TRUE(w.edtDw->text().isEmpty());

    w.DBGrid1->setFocus();
    QTest::keyClick(w.DBGrid1, Qt::Key_Down);
    EXPECT_EQ(highlighted(), QStringLiteral("单位2"));
    EXPECT_EQ(w.rows()->text(QStringLiteral("dw")), QStringLiteral("单位2"));
    EXPECT_EQ(w.edtDw->text(), QStringLiteral("单位2"));
    EXPECT_EQ(w.edtQsj->text(), QStringLiteral("2002.09"));

    QTest::mouseClick(w.btnDelete, Qt::LeftButton);
    EXPECT_TRUE(msgs.recorded.isEmpty());
    EXPECT_EQ(dm().db().scalar("select count(*) from grjl where dw='单位2'").toInt(), 0);
    EXPECT_EQ(highlighted(), QStringLiteral("单位3"));
    EXPECT_EQ(w.edtDw->text(), QStringLiteral("单位3"));
    EXPECT_EQ(w.edtQsj->text(), QStringLiteral("2003.09"));
    EXPECT_EQ(w.edtZsj->text(), QStringLiteral("2004.07"));

    // "更新" writes into the highlighted row.
    w.DBGrid1->setFocus();
    // Ctrl+End jumps to the last row. After the delete the rows are 单位1, 单位3 and 单位4, so this
    // lands on 单位4.
    QTest::keyClick(w.DBGrid1, Qt::Key_End, Qt::ControlModifier);
    EXPECT_EQ(highlighted(), QStringLiteral("单位4"));
    w.edtZmr->setText(QStringLiteral("李主任"));
    QTest::mouseClick(w.btnUpdate, Qt::LeftButton);
    EXPECT_TRUE(msgs.recorded.isEmpty()) << msgs.texts().join(",").toStdString();
    EXPECT_EQ(dm().db().scalar("select zmr from grjl where dw='单位4'").toString(),
              QStringLiteral("李主任"));

    // Deleting the last rows one by one: the edits follow, and empty with the last row.
    for (int left = 2; left >= 0; --left) {
        QTest::mouseClick(w.btnDelete, Qt::LeftButton);
        EXPECT_EQ(storedRows(), left);
        EXPECT_EQ(w.edtDw->text(), highlighted());
        EXPECT_EQ(w.edtDw->text(), left ? w.rows()->text(QStringLiteral("dw")) : QString());
    }
}

TEST_F(WorkHistoryTest, ExitNeedsThreeRowsButTheCloseBoxDoesNot) {
    addRows(2);
    TfrmGrjl w(dm(), kId);
    w.show();
    QTest::mouseClick(w.Button4, Qt::LeftButton);
    EXPECT_TRUE(w.isVisible());
    // Escape takes the same refusal as the button, so two identical messages are expected by now.
    QTest::keyClick(&w, Qt::Key_Escape);
    EXPECT_TRUE(w.isVisible());
    const QString refusal = QStringLiteral("当前教师简历条目不足3条!");
    EXPECT_EQ(msgs.texts(), (QStringList{refusal, refusal}));
    EXPECT_EQ(msgs.recorded[0].title, QStringLiteral("注意"));

    w.close(); // the title-bar close box
    EXPECT_FALSE(w.isVisible());
    // Still two messages: closing the window directly skips the three-row check.
    EXPECT_EQ(msgs.recorded.size(), 2);
}

TEST_F(WorkHistoryTest, ExitWithThreeRowsCloses) {
    addRows(3);
    TfrmGrjl w(dm(), kId);
    w.show();
    QTest::mouseClick(w.Button4, Qt::LeftButton);
    EXPECT_FALSE(w.isVisible());
    EXPECT_TRUE(msgs.recorded.isEmpty());
}

TEST_F(WorkHistoryTest, ShowfrmGrjlRefusesAnUnknownApplicant) {
    dm();
    bool windowShown = false;
    QObject context; // drops the timer when no event loop ran it
    // Queued before the call because a modal window would block it. If one did open, the callback
    // would note it and close it, so the test fails instead of hanging.
    QTimer::singleShot(0, &context, [&] {
        if (QWidget* modal = QApplication::activeModalWidget()) {
            windowShown = true;
            modal->close();
        }
    });
    ShowfrmGrjl(QStringLiteral("nobody"));
    EXPECT_EQ(msgs.texts(), QStringList{QStringLiteral("请首先添加该申请人的基本信息")});
    EXPECT_EQ(msgs.recorded[0].title, QStringLiteral("注意"));
    EXPECT_FALSE(windowShown);
}

TEST_F(WorkHistoryTest, ShowfrmGrjlOpensModallyForTheApplicant) {
    addRows(3);
    QString title;
    // Starts at -1 so that a callback that never ran cannot be mistaken for an empty grid.
    int rows = -1;
    QObject context;
    QTimer::singleShot(0, &context, [&] {
        QWidget* modal = QApplication::activeModalWidget();
        auto* w = qobject_cast<TfrmGrjl*>(modal);
        if (!w) {
            ADD_FAILURE() << "no work-history window: "
                          << (modal ? modal->metaObject()->className() : "none");
            // Closes whatever modal window is open, so that ShowfrmGrjl can return after the
            // failure is reported.
            if (modal)
                modal->close();
            return;
        }
        title = w->windowTitle();
        rows = w->DBGrid1->model()->rowCount();
        // Leaving through the button works because three rows were seeded; with fewer the window
        // would refuse and stay open.
        QTest::mouseClick(w->Button4, Qt::LeftButton);
    });
    ShowfrmGrjl(kId);
    EXPECT_EQ(title, QStringLiteral("个人简历"));
    EXPECT_EQ(rows, 3);
    EXPECT_TRUE(msgs.recorded.isEmpty());
}

} // namespace
} // namespace kel::test
