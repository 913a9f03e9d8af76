// The applicant search "查询" of the registration window's "更多查询", driven through its
// controls: the found applicants in the grid and, exactly those, in querytemp.

#include "QueryDialogSupport.h"

#include "registration/TFrmquerymore.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <QTimer>

namespace kel::test {
namespace {

// Holds five applicants whose names, units, sexes and states differ, so that each criterion picks
// a known subset. Their entry times rise from M1 to M5, which lets results sorted by lrsj be
// compared as plain lists of ids.
class MoreQueryTest : public RegistrationTest {
protected:
    void SetUp() override {
        RegistrationTest::SetUp();
        insertApplicant("M1", QStringLiteral("张三"), "110101199003071234", "4",
                        "2026-01-01 08:00:00",
                        {{"cjdw", QStringLiteral("北京采集点")}, {"flag", "1"}, {"xb", "1"}});
        // The underscore in this name is a wildcard in SQL LIKE. No unit is given here and M3 has
        // an empty one; a search for applicants without a unit must find both.
        insertApplicant("M2", QStringLiteral("张_明"), "110101199003071235", "4",
                        "2026-01-02 08:00:00", {{"flag", "1"}, {"xb", "2"}});
        insertApplicant("M3", QStringLiteral("张小明"), "110101199003071236", "4",
                        "2026-01-03 08:00:00", {{"cjdw", ""}, {"flag", "3"}, {"xb", "1"}});
        insertApplicant("M4", QStringLiteral("O'Brien"), "110101199003071237", "5",
                        "2026-01-04 08:00:00",
                        {{"cjdw", QStringLiteral("上海采集点")},
                         {"flag", "4"},
                         {"zsbh", "ZS1"},
                         {"xb", "1"},
                         {"bmh", "B-7"}});
        insertApplicant("M5", QStringLiteral("王五"), "110101199003071238", "4",
                        "2026-01-05 08:00:00", {{"flag", "1"}, {"xb", "1"}});
        // A search left over from before: the next one must not keep it.
        dm().db().exec("insert into querytemp select * from bm where id='M5'");
    }
    // The window has to be active before keys are sent to its fields. The caller owns the dialog,
    // which closes when the pointer goes out of scope.
    std::unique_ptr<TFrmquerymore> openDialog() {
        auto d = std::make_unique<TFrmquerymore>(dm(), nullptr);
        d->show();
        QApplication::setActiveWindow(d.get());
        EXPECT_TRUE(QTest::qWaitForWindowActive(d.get()));
        return d;
    }
    // The click toggles the box, so call this once for each criterion of a dialog. A failed ASSERT
    // leaves only this helper, not the test that called it.
    static void check(TFrmquerymore& d, MoreCriterion c) {
        QTest::mouseClick(d.checkBox(c), Qt::LeftButton);
        ASSERT_TRUE(d.checkBox(c)->isChecked());
        ASSERT_TRUE(d.input(c)->isEnabled());
    }
    static void click(QPushButton* b) { QTest::mouseClick(b, Qt::LeftButton); }
    QStringList ids(const QString& sql) {
        QStringList list;
        for (const auto& row : dm().db().query(sql).rows)
            list << row.value(0).toString();
        return list;
    }
    static QStringList gridIds(const TFrmquerymore& d) {
        QStringList list;
        // A grid without a model yields an empty list, the same as a search that found nobody.
        const QAbstractItemModel* m = d.DBGrid1->model();
        for (int r = 0; m && r < m->rowCount(); ++r)
            list << m->index(r, 0).data().toString(); // the id column, hidden
        return list;
    }
    QStringList queryTemp() { return ids("select id from querytemp order by lrsj"); }
};

TEST_F(MoreQueryTest, QuerytempHoldsExactlyTheApplicantsFound) {
    auto d = openDialog();
    EXPECT_FALSE(d->Edit1->isEnabled()); // until its box is checked
    check(*d, MoreCriterion::Name);
    // 张 alone matches M1, M2 and M3. The empty unit then drops M1, which has one.
    typeInto(d->Edit1, QStringLiteral("张"));
    check(*d, MoreCriterion::Unit); // left empty: applicants without a collection unit
    click(d->Button1);
    EXPECT_TRUE(msgs.recorded.isEmpty());
    EXPECT_EQ(d->Label1->text(), QStringLiteral("记录：2"));
    EXPECT_EQ(d->DBGrid1->model()->rowCount(), 2);
    // M5 was in the table from SetUp and is gone, so the search replaces the old content instead
    // of adding to it.
    EXPECT_EQ(queryTemp(), (QStringList{"M2", "M3"}));

    QStringList titles;
    const QHeaderView* header = d->DBGrid1->horizontalHeader();
    // Walks the columns in the order shown on screen and skips hidden ones such as the id, so both
    // the order and the selection of columns are checked.
    for (int v = 0; v < header->count(); ++v) {
        const int column = header->logicalIndex(v);
        if (!header->isSectionHidden(column))
            titles << d->DBGrid1->model()->headerData(column, Qt::Horizontal).toString();
    }
    EXPECT_EQ(titles, (QStringList{"姓名", "性别", "证件号码", "资格种类", "报名号", "工作单位",
                                   "毕业院校", "所学专业", "证书编号", "采集单位", "数据状态"}));

    // 全部 lists everyone and leaves querytemp to the last 查询.
    click(d->Button2);
    EXPECT_EQ(d->Label1->text(), QStringLiteral("记录：5"));
    EXPECT_EQ(queryTemp(), (QStringList{"M2", "M3"}));
}

TEST_F(MoreQueryTest, TypedTextIsMatchedLiterally) {
    struct Case {
        MoreCriterion criterion;
        QString text;
        QStringList found;
    };
    // As a wildcard, the underscore in the first text would also find M1 and M3, and the percent
    // sign would find everyone. The quote in O'B must not end the SQL string. For the unit, 北京 is
    // enough to match 北京采集点.
    for (const Case& c : {Case{MoreCriterion::Name, QStringLiteral("张_"), {"M2"}},
                          Case{MoreCriterion::Name, QStringLiteral("O'B"), {"M4"}},
                          Case{MoreCriterion::Name, QStringLiteral("%"), {}},
                          Case{MoreCriterion::Bmh, QStringLiteral("B-7"), {"M4"}},
                          Case{MoreCriterion::Unit, QStringLiteral("北京"), {"M1"}}}) {
        // A new dialog for each case, since boxes checked earlier would narrow the next search.
        auto d = openDialog();
        check(*d, c.criterion);
        typeInto(d->input(c.criterion), c.text);
        click(d->Button1);
        EXPECT_EQ(queryTemp(), c.found) << c.text.toStdString();
        // The grid and querytemp must agree, because later steps work on querytemp while the
        // operator sees the grid.
        EXPECT_EQ(gridIds(*d), c.found);
    }
    EXPECT_TRUE(msgs.recorded.isEmpty());
}

TEST_F(MoreQueryTest, ChosenSexAndStateSelect) {
    auto d = openDialog();
    check(*d, MoreCriterion::Sex);
    chooseItem(d->ComboBox1, QStringLiteral("1-男"));
    check(*d, MoreCriterion::State);
    chooseItem(d->ComboBox3, QStringLiteral("1-暂不处理"));
    click(d->Button1);
    // M2 shares state 1 but has sex 2; M3 and M4 share sex 1 but are in states 3 and 4. Both
    // criteria must hold together.
    EXPECT_EQ(queryTemp(), (QStringList{"M1", "M5"}));
}

TEST_F(MoreQueryTest, ACheckedEmptyCriterionStopsWithQuerytempEmpty) {
    struct Case {
        MoreCriterion criterion;
        QString prompt;
    };
    // Unlike the unit, where an empty field has a meaning of its own, these criteria need a value
    // once checked.
    for (const Case& c : {Case{MoreCriterion::Sex, QStringLiteral("请选择性别！")},
                          Case{MoreCriterion::Bmh, QStringLiteral("请输入报名号！")},
                          Case{MoreCriterion::State, QStringLiteral("请选择数据状态！")},
                          Case{MoreCriterion::Major, QStringLiteral("请选择所学专业！")}}) {
        // The previous round emptied querytemp, so M5 is put back to show that it gets cleared. On
        // the first round the row from SetUp is still there, hence "or ignore".
        dm().db().exec("insert or ignore into querytemp select * from bm where id='M5'");
        auto d = openDialog();
        msgs.clear();
        // A valid name criterion comes along, to show that one empty criterion stops the whole
        // search and not just its own part.
        check(*d, MoreCriterion::Name);
        typeInto(d->Edit1, QStringLiteral("张"));
        check(*d, c.criterion);
        click(d->Button1);
        EXPECT_EQ(msgs.texts(), QStringList{c.prompt});
        EXPECT_TRUE(queryTemp().isEmpty());
        EXPECT_EQ(d->Label1->text(), QStringLiteral("记录："));
    }
}

TEST_F(MoreQueryTest, NoCriterionFindsEveryApplicant) {
    auto d = openDialog();
    click(d->Button1);
    EXPECT_EQ(queryTemp(), (QStringList{"M1", "M2", "M3", "M4", "M5"}));
    EXPECT_EQ(d->Label1->text(), QStringLiteral("记录：5"));
}

TEST_F(MoreQueryTest, SelectAndReturnHandsTheSearchToTheRegistrationList) {
    Tfrmluru::setMoreQueriesHook([](Tfrmluru& r) { ShowMoreQueries(r); });
    auto w = openActiveWindow();
    QObject context;
    bool driven = false;
    // Has to be queued before the click on 更多查询, which blocks while the modal search window is
    // open.
    QTimer::singleShot(0, &context, [&] {
        auto* d = qobject_cast<TFrmquerymore*>(QApplication::activeModalWidget());
        if (!d)
            return ADD_FAILURE() << "the applicant search is not shown";
        EXPECT_EQ(d->windowTitle(), QStringLiteral("查询"));
        check(*d, MoreCriterion::Sex);
        chooseItem(d->ComboBox1, QStringLiteral("2-女"));
        click(d->Button1);
        // Ends the modal loop, so the click that opened the window returns and the checks below
        // can run.
        click(d->Button3); // 选择并返回
        driven = true;
    });
    QTest::mouseClick(w->Button5, Qt::LeftButton); // 更多查询
    ASSERT_TRUE(driven);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    Dataset* list = dm().bmADOQuery;
    // ASSERT, because the next line reads row 0 and needs it to exist.
    ASSERT_EQ(list->recordCount(), 1);
    EXPECT_EQ(list->value(0, list->columnIndex("id")).toString(), QStringLiteral("M2"));
    EXPECT_EQ(w->lblCount->text(), QStringLiteral("人数：1"));
    EXPECT_TRUE(w->GroupBox2->isEnabled());
    EXPECT_EQ(queryTemp(), QStringList{"M2"});
}

} // namespace
} // namespace kel::test
