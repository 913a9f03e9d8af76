/*
 * Drives the restriction window as an operator would, by filling fields, clicking buttons and
 * pressing keys in the grid. Each test then compares the recorded messages, the rows of table xzk
 * and the position of the dataset dm().qryXzk, which the window and the tests share. SetUp fixes
 * the clock and fills the code tables before a window exists, and tests put their rows in with
 * addEntry before they build the window that lists them.
 */
#include "admin/Restrictions.h"
#include "admin/TfrmXzk.h"
#include "common/Clock.h"
#include "data/Session.h"
#include "support/TestHome.h"

#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableView>
#include <QTest>

#include <functional>

namespace kel::test {
namespace {

// Entry dates and the lock window are measured from this moment, so results do not depend on the
// day the tests run.
const QDateTime kNow(QDate(2024, 6, 15), QTime(10, 30));

class RestrictionsTest : public KelTest {
protected:
    void SetUp() override {
        KelTest::SetUp();
        // Must come before ReloadBatchValues, which works out the lock window from the current
        // time.
        clock::set([] { return kNow; });
        Database& db = dm().db();
        // The window's lists show these rows as "id-name", for example "1-男". The first element is
        // spelled out as a tuple to fix the type of the whole list. A table name cannot be a bound
        // parameter, so it is joined into the statement while id and name are bound.
        for (const auto& [table, id, name] : {std::tuple{"xb", "1", "男"},
                                              {"xb", "2", "女"},
                                              {"mz", "01", "汉族"},
                                              {"mz", "02", "蒙古族"},
                                              {"zjlx", "1", "身份证"},
                                              {"zjlx", "2", "护照"}})
            db.exec(QStringLiteral("insert into ") + QLatin1String(table) +
                        QStringLiteral(" (id, name) values (?, ?)"),
                    {QString::fromUtf8(id), QString::fromUtf8(name)});
        ReloadBatchValues(dm()); // the lock window around "now"
        // Expected in column lrry of an entry added through the window.
        globals().LoginUserId = QStringLiteral("op1");
    }

    // Writes straight to the table, past the window's checks. Only five columns are set; xb, mz,
    // hj, gzdw and cxsj stay null, and some tests rely on that. The lrsj date is the one that
    // decides whether the entry may still be edited.
    void addEntry(const QString& xm, const QString& sfzh, const QString& zjlx, const QDate& lrsj) {
        dm().db().exec(QStringLiteral("insert into xzk (xm, sfzh, zjlx, kssj, lrsj) values "
                                      "(?, ?, ?, ?, ?)"),
                       {xm, sfzh, zjlx, lrsj.toString(Qt::ISODate), lrsj.toString(Qt::ISODate)});
    }

    static void choose(QComboBox* list, const QString& item) {
        // findText gives -1 for an unknown item, which would quietly clear the choice; the
        // assertion turns that into a failure.
        list->setCurrentIndex(list->findText(item));
        ASSERT_GE(list->currentIndex(), 0) << item.toStdString();
    }

    // A complete, valid entry in the entry area.
    static void fill(TfrmXzk& w) {
        // The spaces around the name, the document number and the duration are deliberate: they
        // must be trimmed on saving, while those around the reason must be kept.
        w.edtXm->setText(QStringLiteral(" 张三 "));
        w.edtSfzh->setText(QStringLiteral("110101199001011234 "));
        choose(w.cbbZjlx, QStringLiteral("1-身份证"));
        w.dtpks->setDate(QDate(2024, 1, 2));
        w.edtcxsj->setText(QStringLiteral(" 3 "));
        w.mmoxzyy->setPlainText(QStringLiteral(" 吊销 "));
        w.edtZsbh->setText(QStringLiteral("Z001"));
        choose(w.cbbXb, QStringLiteral("1-男"));
        choose(w.cbbMz, QStringLiteral("01-汉族"));
        w.dtCsrq->setDate(QDate(1990, 1, 1));
        w.edtHj->setText(QStringLiteral("北京"));
        w.edtGzdw->setText(QStringLiteral("一中"));
    }

    int rows() { return dm().db().scalar(QStringLiteral("select count(*) from xzk")).toInt(); }

    // The window shown and active, as the operator has it.
    static void showActive(TfrmXzk& w) {
        w.show();
        // Keyboard focus belongs to the active window, so tests that press keys in the grid need
        // this first.
        QApplication::setActiveWindow(&w);
        ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    }
    // The name in the grid's highlighted row, empty unless exactly one row is highlighted.
    QString highlighted(TfrmXzk& w) {
        // selectedRows returns one index per fully selected row, placed in the given column, so
        // data() on it reads the name. This relies on the grid model numbering its columns as the
        // dataset does.
        const QModelIndexList selected = w.dbgrdXzk->selectionModel()->selectedRows(
            dm().qryXzk->columnIndex(QStringLiteral("xm")));
        return selected.size() == 1 ? selected.first().data().toString() : QString();
    }
    static void key(TfrmXzk& w, Qt::Key k) {
        w.dbgrdXzk->setFocus();
        QTest::keyClick(w.dbgrdXzk, k);
    }
};

TEST_F(RestrictionsTest, GridShowsElevenTitledColumnsInOrder) {
    addEntry(QStringLiteral("李四"), QStringLiteral("X1"), QStringLiteral("1"), kNow.date());
    TfrmXzk w(dm());
    EXPECT_EQ(w.windowTitle(), QStringLiteral("申请资格限制库管理"));
    QStringList titles;
    QHeaderView* header = w.dbgrdXzk->horizontalHeader();
    // Walks the header by visual position and maps each one to its logical column, so the titles
    // come out in the order seen on screen, without the hidden columns.
    for (int v = 0; v < header->count(); ++v) {
        const int logical = header->logicalIndex(v);
        if (!header->isSectionHidden(logical))
            titles << w.dbgrdXzk->model()->headerData(logical, Qt::Horizontal).toString();
    }
    EXPECT_EQ(titles,
              (QStringList{"姓名", "性别", "民族", "出生日期", "户籍", "工作单位", "证件号码",
                           "证件类型", "限制开始时间", "持续时间", "证书编号"}));
    EXPECT_EQ(w.cbbZjlx->count(), 2);
    EXPECT_EQ(w.cbbMz->itemText(1), QStringLiteral("02-蒙古族"));
    EXPECT_EQ(w.cbbXb->currentIndex(), -1); // nothing chosen at first
}

TEST_F(RestrictionsTest, ValidationStepsInOrder) {
    struct Case {
        const char* message; // empty: accepted
        // Spoils a form that fill() has just made valid, so the message can be traced to this one
        // change.
        std::function<void(TfrmXzk&)> change;
    };
    // For the duration, "3年", blanks and "-1" are refused and "0" is accepted, so zero is the
    // lowest valid value.
    const Case cases[] = {
        {"姓名不能为空", [](TfrmXzk& w) { w.edtXm->setText("  "); }},
        {"请选择性别", [](TfrmXzk& w) { w.cbbXb->setCurrentIndex(-1); }},
        {"请选择民族", [](TfrmXzk& w) { w.cbbMz->setCurrentIndex(-1); }},
        {"户籍不能为空", [](TfrmXzk& w) { w.edtHj->setText(" "); }},
        {"工作单位不能为空", [](TfrmXzk& w) { w.edtGzdw->clear(); }},
        {"证件号码不能为空", [](TfrmXzk& w) { w.edtSfzh->setText(" "); }},
        {"请选择证件类型", [](TfrmXzk& w) { w.cbbZjlx->setCurrentIndex(-1); }},
        {"持续时间错误", [](TfrmXzk& w) { w.edtcxsj->setText("3年"); }},
        {"持续时间错误", [](TfrmXzk& w) { w.edtcxsj->setText("  "); }},
        {"持续时间错误", [](TfrmXzk& w) { w.edtcxsj->setText("-1"); }},
        // The first failing step is the one told.
        {"请选择性别",
         [](TfrmXzk& w) {
             // Two faults at once: the sex is checked before the duration, so only its message may
             // appear.
             w.cbbXb->setCurrentIndex(-1);
             w.edtcxsj->setText("x");
         }},
        {"", [](TfrmXzk& w) { w.edtcxsj->setText("0"); }},
    };
    for (const Case& c : cases) {
        // Clears entries left by earlier rounds, which could otherwise trigger "已存在" and would
        // upset the row counts.
        dm().ClearRestrictions();
        msgs.clear();
        // A new window each round keeps one case's change out of the next.
        TfrmXzk w(dm());
        fill(w);
        c.change(w);
        QTest::mouseClick(w.btnAppend, Qt::LeftButton);
        const QString expected = QString::fromUtf8(c.message);
        if (expected.isEmpty()) {
            EXPECT_TRUE(msgs.recorded.isEmpty()) << msgs.texts().join(",").toStdString();
            EXPECT_EQ(rows(), 1);
        } else {
            // Has to stop the test on failure, because the next lines read recorded[0].
            ASSERT_EQ(msgs.recorded.size(), 1) << c.message;
            EXPECT_EQ(msgs.recorded[0].title, QStringLiteral("注意"));
            EXPECT_EQ(msgs.recorded[0].text, expected);
            EXPECT_EQ(rows(), 0) << c.message;
        }
    }
}

TEST_F(RestrictionsTest, AddWritesEveryColumn) {
    TfrmXzk w(dm());
    fill(w);
    QTest::mouseClick(w.btnAppend, Qt::LeftButton);
    ASSERT_TRUE(msgs.recorded.isEmpty());
    const RowSet r = dm().db().query(QStringLiteral("select * from xzk"));
    ASSERT_EQ(r.size(), 1);
    // The values show the trimming: the name, number and duration lose their outer spaces and the
    // reason keeps them. Columns lrsj and lrry are not typed in but come from the fixed clock and
    // the login user.
    const QStringList expected = {"xm=张三",
                                  "xb=1",
                                  "mz=01",
                                  "csrq=1990-01-01",
                                  "hj=北京",
                                  "gzdw=一中",
                                  "sfzh=110101199001011234",
                                  "zjlx=1",
                                  "xzlx=3",
                                  "kssj=2024-01-02",
                                  "cxsj=3",
                                  "zsbh=Z001",
                                  "xzyy= 吊销 ",
                                  "lrsj=2024-06-15",
                                  "lrry=op1",
                                  "sfyx=1"};
    for (const QString& pair : expected) {
        // The part before the first "=" is the column name. Comparing whole "column=value" texts
        // makes a failure name its column.
        const QString column = pair.section('=', 0, 0);
        EXPECT_EQ(column + "=" + r.value(0, column).toString(), pair);
    }
    EXPECT_EQ(w.dbgrdXzk->model()->rowCount(), 1);
    EXPECT_EQ(dm().qryXzk->text("xm"), QStringLiteral("张三")); // the new row is current
}

TEST_F(RestrictionsTest, SamePersonAndTypeExistsAnotherTypeIsAdded) {
    // Another person's entry comes first, so the grid has to move to stand on 张三 after the
    // refusal.
    addEntry(QStringLiteral("王五"), QStringLiteral("X9"), QStringLiteral("2"), kNow.date());
    addEntry(QStringLiteral("张三"), QStringLiteral("110101199001011234"), QStringLiteral("1"),
             kNow.date());
    TfrmXzk w(dm());
    fill(w);
    QTest::mouseClick(w.btnAppend, Qt::LeftButton);
    EXPECT_EQ(msgs.texts(), QStringList{QStringLiteral("已存在")});
    EXPECT_EQ(rows(), 2);
    EXPECT_EQ(dm().qryXzk->text("xm"), QStringLiteral("张三")); // the grid stands on it

    msgs.clear();
    // The same document number under another type counts as a different entry, so the table grows
    // from 2 rows to 3.
    choose(w.cbbZjlx, QStringLiteral("2-护照"));
    QTest::mouseClick(w.btnAppend, Qt::LeftButton);
    EXPECT_TRUE(msgs.recorded.isEmpty());
    EXPECT_EQ(rows(), 3);
}

TEST_F(RestrictionsTest, ChangeNeedsClickedRowThenRewritesIt) {
    addEntry(QStringLiteral("李四"), QStringLiteral("X1"), QStringLiteral("1"), kNow.date());
    TfrmXzk w(dm());
    fill(w);
    // The form is complete but no row has been chosen, so the change is refused and the stored
    // name stays as it was.
    QTest::mouseClick(w.btnUpdate, Qt::LeftButton);
    EXPECT_EQ(msgs.texts(), QStringList{QStringLiteral("首先选择更改记录")});
    EXPECT_EQ(dm().db().scalar("select xm from xzk").toString(), QStringLiteral("李四"));

    msgs.clear();
    // Calls the grid's click handler directly for row 0, which loads that entry into the fields
    // and marks it as the one to change.
    w.dbgrdXzkCellClick(0);
    EXPECT_EQ(w.edtXm->text(), QStringLiteral("李四"));
    EXPECT_EQ(w.cbbZjlx->currentText(), QStringLiteral("1-身份证"));
    // addEntry left xb, mz, hj, gzdw and cxsj null for this entry, so the test supplies them
    // before saving.
    w.edtXm->setText(QStringLiteral("李四四"));
    choose(w.cbbXb, QStringLiteral("2-女"));
    choose(w.cbbMz, QStringLiteral("02-蒙古族"));
    w.edtHj->setText(QStringLiteral("上海"));
    w.edtGzdw->setText(QStringLiteral("二中"));
    w.edtcxsj->setText(QStringLiteral("5"));
    QTest::mouseClick(w.btnUpdate, Qt::LeftButton);
    EXPECT_TRUE(msgs.recorded.isEmpty()) << msgs.texts().join(",").toStdString();
    const RowSet r = dm().db().query("select xm, xb, mz, cxsj from xzk");
    // Still one row: the entry was rewritten in place and not added again.
    ASSERT_EQ(r.size(), 1);
    EXPECT_EQ(r.value(0, "xm").toString(), QStringLiteral("李四四"));
    EXPECT_EQ(r.value(0, "xb").toString(), QStringLiteral("2"));
    EXPECT_EQ(r.value(0, "mz").toString(), QStringLiteral("02"));
    EXPECT_EQ(r.value(0, "cxsj").toString(), QStringLiteral("5"));
}

TEST_F(RestrictionsTest, EditLockFollowsEntryDate) {
    // Counted back from 15 June 2024, 101 days give 6 March, which is locked, and 99 days give 8
    // March, which is still open. The limit lies between them; 7 March itself is not tested.
    addEntry(QStringLiteral("旧"), QStringLiteral("X1"), QStringLiteral("1"),
             kNow.date().addDays(-101));
    addEntry(QStringLiteral("新"), QStringLiteral("X2"), QStringLiteral("1"), kNow.date());
    addEntry(QStringLiteral("边"), QStringLiteral("X3"), QStringLiteral("1"),
             kNow.date().addDays(-99));
    TfrmXzk w(dm());
    const struct {
        const char* name;
        bool editable;
    } cases[] = {{"旧", false}, {"新", true}, {"边", true}, {"旧", false}};
    // The old entry is visited twice, so the buttons must also go back to disabled after an
    // editable entry had enabled them.
    for (const auto& c : cases) {
        ASSERT_TRUE(dm().qryXzk->locate("xm", QString::fromUtf8(c.name)));
        w.dbgrdXzkCellClick(dm().qryXzk->currentRow());
        EXPECT_EQ(w.btnUpdate->isEnabled(), c.editable) << c.name;
        EXPECT_EQ(w.btnDelete->isEnabled(), c.editable) << c.name;
    }
    // An entry without a date cannot be edited.
    EXPECT_FALSE(
        RestrictionEditable(QString(), globals().LockWindowStart, globals().LockWindowEnd));
    // A time of day after the date must not stop the text from being read as a date inside the
    // window.
    EXPECT_TRUE(RestrictionEditable("2024-06-15 09:00:00", globals().LockWindowStart,
                                    globals().LockWindowEnd));
}

TEST_F(RestrictionsTest, DeleteRemovesCurrentEntryWithoutQuestion) {
    addEntry(QStringLiteral("甲"), QStringLiteral("X1"), QStringLiteral("1"), kNow.date());
    addEntry(QStringLiteral("乙"), QStringLiteral("X2"), QStringLiteral("1"), kNow.date());
    TfrmXzk w(dm());
    w.dbgrdXzkCellClick(1);
    // Read before the click, since the dataset moves to another row once this one is deleted.
    // Reading the name also spares the test from assuming the row order.
    const QString gone = dm().qryXzk->text("xm");
    QTest::mouseClick(w.btnDelete, Qt::LeftButton);
    EXPECT_TRUE(msgs.recorded.isEmpty());
    EXPECT_EQ(rows(), 1);
    EXPECT_NE(dm().db().scalar("select xm from xzk").toString(), gone);
    EXPECT_EQ(w.dbgrdXzk->model()->rowCount(), 1);
}

// The grid's highlighted row is the entry "删除" and "修改" act on, whatever moved it; the
// entry area shows that entry once the operator has chosen one.
TEST_F(RestrictionsTest, HighlightedRowIsTheEntryActedOn) {
    for (const char* name : {"甲", "乙", "丙"})
        addEntry(QString::fromUtf8(name), QStringLiteral("X") + QString::fromUtf8(name),
                 QStringLiteral("1"), kNow.date());
    TfrmXzk w(dm());
    showActive(w);
    // Opening: the current entry is highlighted; nothing is chosen for "修改" yet.
    EXPECT_EQ(highlighted(w), dm().qryXzk->text("xm"));
    // Fixes the starting point: the key moves below count from the first entry.
    EXPECT_EQ(highlighted(w), QStringLiteral("甲"));
    EXPECT_TRUE(w.edtXm->text().isEmpty());

    // One key press must move the dataset, the highlight, the entry area and clickedId together;
    // if one lagged behind, a button could act on another entry than the one shown.
    key(w, Qt::Key_Down);
    EXPECT_EQ(dm().qryXzk->text("xm"), QStringLiteral("乙"));
    EXPECT_EQ(highlighted(w), QStringLiteral("乙"));
    EXPECT_EQ(w.edtXm->text(), QStringLiteral("乙"));
    EXPECT_EQ(w.clickedId(), dm().qryXzk->text("id"));

    // "删除" takes the highlighted entry; the next one is highlighted and shown.
    QTest::mouseClick(w.btnDelete, Qt::LeftButton);
    EXPECT_TRUE(msgs.recorded.isEmpty());
    EXPECT_EQ(dm().db().scalar("select count(*) from xzk where xm='乙'").toInt(), 0);
    EXPECT_EQ(rows(), 2);
    // With 乙 gone from the middle, 丙 moves up into its place and becomes current.
    EXPECT_EQ(highlighted(w), QStringLiteral("丙"));
    EXPECT_EQ(dm().qryXzk->text("xm"), QStringLiteral("丙"));
    EXPECT_EQ(w.edtXm->text(), QStringLiteral("丙"));

    // "修改" after a key move changes the highlighted entry.
    key(w, Qt::Key_Up);
    // One step up from 丙 reaches 甲 directly, because 乙 no longer lies between them.
    EXPECT_EQ(highlighted(w), QStringLiteral("甲"));
    w.edtHj->setText(QStringLiteral("上海"));
    choose(w.cbbXb, QStringLiteral("1-男"));
    choose(w.cbbMz, QStringLiteral("01-汉族"));
    w.edtGzdw->setText(QStringLiteral("一中"));
    w.edtcxsj->setText(QStringLiteral("2"));
    QTest::mouseClick(w.btnUpdate, Qt::LeftButton);
    EXPECT_TRUE(msgs.recorded.isEmpty()) << msgs.texts().join(",").toStdString();
    EXPECT_EQ(dm().db().scalar("select hj from xzk where xm='甲'").toString(),
              QStringLiteral("上海"));
    // addEntry never sets hj, so null here shows that the change did not also reach the entry that
    // was current before the key press.
    EXPECT_TRUE(dm().db().scalar("select hj from xzk where xm='丙'").isNull());
}

// "已存在" leaves the grid on the entry found, highlighted, and the typed values in place.
TEST_F(RestrictionsTest, EntryFoundAlreadyListedIsHighlighted) {
    // Listed first, so the highlight has to move from it to the entry found.
    addEntry(QStringLiteral("王五"), QStringLiteral("X9"), QStringLiteral("2"), kNow.date());
    addEntry(QStringLiteral("张三"), QStringLiteral("110101199001011234"), QStringLiteral("1"),
             kNow.date());
    TfrmXzk w(dm());
    showActive(w);
    fill(w);
    QTest::mouseClick(w.btnAppend, Qt::LeftButton);
    ASSERT_EQ(msgs.texts(), QStringList{QStringLiteral("已存在")});
    EXPECT_EQ(highlighted(w), QStringLiteral("张三"));
    // The entry found has no hj of its own, so 北京 can only be the typed value: the fields were not
    // reloaded from the table.
    EXPECT_EQ(w.edtHj->text(), QStringLiteral("北京"));
    // The entry found also counts as the chosen one, although nobody clicked it.
    EXPECT_EQ(w.clickedId(), dm().qryXzk->text("id"));
}

TEST_F(RestrictionsTest, RefusedRowShowsSaveFailedAndIsCancelled) {
    // The trigger makes SQLite refuse every insert into xzk. The form itself is valid, so the
    // failure arises only when the row is saved.
    dm().db().exec(QStringLiteral("CREATE TRIGGER refuse BEFORE INSERT ON xzk "
                                  "BEGIN SELECT RAISE(ABORT, 'refused'); END"));
    TfrmXzk w(dm());
    fill(w);
    QTest::mouseClick(w.btnAppend, Qt::LeftButton);
    EXPECT_EQ(msgs.texts(), QStringList{QStringLiteral("保存失败")});
    EXPECT_EQ(msgs.recorded[0].title, QStringLiteral("注意"));
    EXPECT_EQ(rows(), 0);
    // Back in Browse state, the dataset holds no half-finished insert.
    EXPECT_EQ(dm().qryXzk->state(), Dataset::State::Browse);
    // The refused row must leave the dataset too; otherwise the grid would list an entry that the
    // table does not hold.
    EXPECT_EQ(dm().qryXzk->recordCount(), 0);
}

} // namespace
} // namespace kel::test
