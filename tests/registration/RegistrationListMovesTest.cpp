// The applicant list and the form: the highlighted row of the grid is the applicant the
// commands act on, whatever moved it, and unsaved changes in the form are given up only when
// the operator agrees.

#include "RegistrationWindowSupport.h"

#include "admin/GridColumns.h"
#include "data/Dataset.h"

#include <QApplication>
#include <QCheckBox>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTest>

#include <functional>

namespace kel::test {
namespace {

const QString kDiscard = QStringLiteral("当前记录已修改，是否放弃修改？");

class RegistrationListMovesTest : public RegistrationTest {
protected:
    void SetUp() override {
        RegistrationTest::SetUp();
        insertApplicant("R1", QStringLiteral("张三"), "110101199003071234", "4",
                        "2026-01-01 08:00:00");
        insertApplicant("R2", QStringLiteral("李四"), "110101199003071235", "4",
                        "2026-01-02 08:00:00");
        insertApplicant("R3", QStringLiteral("王五"), "110101199003071236", "4",
                        "2026-01-03 08:00:00");
    }

    // The grid shows the list's columns in the list's order (the others hidden).
    int nameColumn() { return dm().bmADOQuery->columnIndex(QStringLiteral("xm")); }
    // The name in the grid's highlighted (selected) row, empty unless exactly one is.
    QString highlightedName(Tfrmluru& w) {
        const QModelIndexList rows = w.DBGrid1->selectionModel()->selectedRows(nameColumn());
        return rows.size() == 1 ? rows.first().data().toString() : QString();
    }
    QString currentId() { return dm().bmADOQuery->text(QStringLiteral("id")); }

    void clickRow(Tfrmluru& w, int gridRow) {
        const QModelIndex index = w.DBGrid1->model()->index(gridRow, nameColumn());
        QTest::mouseClick(w.DBGrid1->viewport(), Qt::LeftButton, {},
                          w.DBGrid1->visualRect(index).center());
        QCoreApplication::processEvents();
    }
    static void keyDown(Tfrmluru& w) {
        w.DBGrid1->setFocus();
        QTest::keyClick(w.DBGrid1, Qt::Key_Down);
        QCoreApplication::processEvents();
    }
    // An unsaved change typed into the form.
    static void typeRemark(Tfrmluru& w) {
        w.edtRemark->setFocus();
        QTest::keyClicks(w.edtRemark, QStringLiteral("later"));
    }
};

TEST_F(RegistrationListMovesTest, OpeningHighlightsTheApplicantShown) {
    auto w = openActiveWindow();
    EXPECT_EQ(currentId(), QStringLiteral("R1"));
    EXPECT_EQ(w->edtXm->text(), QStringLiteral("张三"));
    EXPECT_EQ(highlightedName(*w), QStringLiteral("张三"));
    // Also while another control has the focus, the highlight is drawn as such.
    const QPalette p = w->DBGrid1->palette();
    EXPECT_EQ(p.color(QPalette::Inactive, QPalette::Highlight),
              p.color(QPalette::Active, QPalette::Highlight));
}

TEST_F(RegistrationListMovesTest, KeysAndClicksMoveTheApplicantActedOn) {
    auto w = openActiveWindow();
    keyDown(*w);
    EXPECT_EQ(currentId(), QStringLiteral("R2"));
    EXPECT_EQ(w->edtXm->text(), QStringLiteral("李四"));
    EXPECT_EQ(highlightedName(*w), QStringLiteral("李四"));
    QTest::keyClick(w->DBGrid1, Qt::Key_End, Qt::ControlModifier);
    EXPECT_EQ(currentId(), QStringLiteral("R3"));
    QTest::keyClick(w->DBGrid1, Qt::Key_Home, Qt::ControlModifier);
    EXPECT_EQ(currentId(), QStringLiteral("R1"));
    clickRow(*w, 2);
    EXPECT_EQ(currentId(), QStringLiteral("R3"));
    EXPECT_EQ(w->edtXm->text(), QStringLiteral("王五"));
    // "删除" removes the highlighted applicant, and the next one is highlighted and shown.
    keyDown(*w); // at the end already: stays
    QTest::keyClick(w->DBGrid1, Qt::Key_Up);
    EXPECT_EQ(highlightedName(*w), QStringLiteral("李四"));
    msgs.queueAnswer(true);
    QTest::mouseClick(w->BitBtn5, Qt::LeftButton);
    ASSERT_EQ(msgs.recorded.size(), 1);
    EXPECT_TRUE(msgs.recorded[0].text.contains(QStringLiteral("李四")));
    EXPECT_EQ(count("select count(*) from bm where id='R2'"), 0);
    EXPECT_EQ(count("select count(*) from bm"), 2);
    EXPECT_EQ(currentId(), QStringLiteral("R3"));
    EXPECT_EQ(highlightedName(*w), QStringLiteral("王五"));
}

TEST_F(RegistrationListMovesTest, SortedGridStillActsOnTheHighlightedApplicant) {
    auto w = openActiveWindow();
    // Two clicks on the name title: descending, 王五 (U+738B), 李四 (U+674E), 张三 (U+5F20).
    const int name = nameColumn();
    QHeaderView* header = w->DBGrid1->horizontalHeader();
    const QRect title(header->sectionViewportPosition(name), 0, header->sectionSize(name),
                      header->height());
    for (int i = 0; i < 2; ++i)
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, title.center());
    QStringList shown;
    for (int r = 0; r < 3; ++r)
        shown << w->DBGrid1->model()->index(r, name).data().toString();
    ASSERT_EQ(shown, (QStringList{QStringLiteral("王五"), QStringLiteral("李四"),
                                  QStringLiteral("张三")}));
    // The highlighted applicant stays the one shown in the form through the sort.
    EXPECT_EQ(highlightedName(*w), w->edtXm->text());
    w->DBGrid1->setFocus();
    QTest::keyClick(w->DBGrid1, Qt::Key_Home, Qt::ControlModifier);
    EXPECT_EQ(w->edtXm->text(), shown[0]);
    QTest::keyClick(w->DBGrid1, Qt::Key_Down);
    EXPECT_EQ(w->edtXm->text(), shown[1]);
    EXPECT_EQ(highlightedName(*w), shown[1]);
    EXPECT_EQ(dm().bmADOQuery->text(QStringLiteral("xm")), shown[1]);
}

TEST_F(RegistrationListMovesTest, AnApplicantAddedIsHighlighted) {
    auto w = openActiveWindow();
    w->BitBtn2->click();
    fillValid(*w, QStringLiteral("赵六"), idNumber(QStringLiteral("11010119851120453")));
    QTest::mouseClick(w->BitBtn4, Qt::LeftButton);
    ASSERT_EQ(msgs.texts(), QStringList{QStringLiteral("信息保存成功！")});
    EXPECT_EQ(dm().bmADOQuery->text(QStringLiteral("xm")), QStringLiteral("赵六"));
    EXPECT_EQ(highlightedName(*w), QStringLiteral("赵六"));
}

// Every way of leaving the form's applicant asks first when the form holds unsaved changes;
// No keeps the form and the highlighted applicant as they were, Yes moves.
TEST_F(RegistrationListMovesTest, UnsavedChangesAreGivenUpOnlyAfterAsking) {
    struct Case {
        const char* what;
        std::function<void(Tfrmluru&)> leave;
        QString afterYes; // the applicant loaded after Yes (empty: the form is cleared)
    };
    const QVector<Case> cases = {
        {"key", [](Tfrmluru& w) { keyDown(w); }, QStringLiteral("R2")},
        {"click", [this](Tfrmluru& w) { clickRow(w, 2); }, QStringLiteral("R3")},
        {"clear", [](Tfrmluru& w) { QTest::mouseClick(w.BitBtn2, Qt::LeftButton); }, QString()},
        {"search",
         [](Tfrmluru& w) {
             w.CheckBox1->setChecked(true);
             w.Edit1->setText(QStringLiteral("王"));
             QTest::mouseClick(w.Button1, Qt::LeftButton);
         },
         QStringLiteral("R3")},
        {"show all", [](Tfrmluru& w) { QTest::mouseClick(w.Button2, Qt::LeftButton); },
         QStringLiteral("R1")},
        {"click on the applicant shown", [this](Tfrmluru& w) { clickRow(w, 0); },
         QStringLiteral("R1")},
    };
    for (const Case& c : cases) {
        for (const bool yes : {false, true}) {
            SCOPED_TRACE(std::string(c.what) + (yes ? " yes" : " no"));
            auto w = openActiveWindow();
            ASSERT_EQ(currentId(), QStringLiteral("R1"));
            typeRemark(*w);
            ASSERT_TRUE(w->isModified());
            msgs.queueAnswer(yes);
            c.leave(*w);
            ASSERT_EQ(msgs.texts(), QStringList{kDiscard});
            EXPECT_EQ(msgs.recorded[0].title, QStringLiteral("询问"));
            EXPECT_EQ(msgs.recorded[0].buttons, MsgButtons::YesNo);
            msgs.clear();
            if (!yes) {
                EXPECT_EQ(w->edtRemark->text(), QStringLiteral("later"));
                EXPECT_EQ(currentId(), QStringLiteral("R1"));
                EXPECT_EQ(w->edtXm->text(), QStringLiteral("张三"));
                EXPECT_EQ(highlightedName(*w), QStringLiteral("张三"));
                continue;
            }
            EXPECT_TRUE(w->edtRemark->text().isEmpty());
            EXPECT_FALSE(w->isModified());
            if (c.afterYes.isEmpty()) {
                EXPECT_TRUE(w->edtXm->text().isEmpty());
            } else {
                EXPECT_EQ(currentId(), c.afterYes);
                EXPECT_EQ(w->edtXm->text(), value("select xm from bm where id=?", {c.afterYes}));
                EXPECT_EQ(highlightedName(*w), w->edtXm->text());
            }
        }
    }
}

TEST_F(RegistrationListMovesTest, WithoutChangesNothingIsAsked) {
    auto w = openActiveWindow();
    keyDown(*w);
    clickRow(*w, 2);
    QTest::mouseClick(w->Button2, Qt::LeftButton);
    QTest::mouseClick(w->BitBtn2, Qt::LeftButton);
    // A cleared form typed into is a change; saving it leaves nothing unsaved.
    fillValid(*w, QStringLiteral("赵六"), idNumber(QStringLiteral("11010119851120453")));
    QTest::mouseClick(w->BitBtn4, Qt::LeftButton);
    keyDown(*w);
    EXPECT_EQ(msgs.texts(), QStringList{QStringLiteral("信息保存成功！")});
}

TEST_F(RegistrationListMovesTest, ChangesTypedIntoAnEmptyFormAreAskedAbout) {
    dm().db().exec(QStringLiteral("delete from bm"));
    auto w = openActiveWindow();
    w->edtXm->setFocus();
    QTest::keyClicks(w->edtXm, QStringLiteral("Anna"));
    msgs.queueAnswer(false);
    QTest::mouseClick(w->BitBtn2, Qt::LeftButton);
    EXPECT_EQ(msgs.texts(), QStringList{kDiscard});
    EXPECT_EQ(w->edtXm->text(), QStringLiteral("Anna"));
}

} // namespace
} // namespace kel::test
