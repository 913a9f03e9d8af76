// The code look-up behind the registration window's two "?" buttons: leaves only, with their
// ancestors, subjects limited by the qualification type, and the pick written back.

#include "QueryDialogSupport.h"

#include "registration/TFrmquerymore2.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <functional>

namespace kel::test {
namespace {

// Works on a small code tree seeded by SetUp and routes the window's look-up hook to
// ShowCodeLookup. Tests go through lookUp, which opens the modal window from a "?" button, and
// through search, which runs one query inside it.
class CodeLookupTest : public RegistrationTest {
protected:
    void SetUp() override {
        RegistrationTest::SetUp();
        Database& db = dm().db();
        // A9 is an inner node because A901 hangs below it, while B901 and D901 are leaves directly
        // under B and D. All four names begin with 实验, so one search shows both the leaf rule and
        // the subject limit.
        db.exec("insert into rjxk (id, name, parentid) values ('A9', '实验组', 'A'), "
                "('A901', '实验物理', 'A9'), ('B901', '实验化学', 'B'), "
                "('D901', '实验生物', 'D')");
        // The last column ties type 8 to subjects under B, so of the seeded subjects only B901 may
        // be offered for it.
        db.exec("insert into zgzl (id, name, rjxk) values ('8', '测试资格', 'B')");
        db.exec("insert into sxzy (id, name, parentid) values ('99', '测试门类', '001'), "
                "('9901', '测试专业', '99')");
        insertApplicant("L1", QStringLiteral("张三"), "110101199003071234", "4",
                        "2026-01-01 08:00:00", {{"flag", "1"}});
        Tfrmluru::setCodeListHook(
            [](Tfrmluru& r, QComboBox*, const QString& caption) { ShowCodeLookup(r, caption); });
    }
    // Clicks the "?" button and runs the look-up window through drive.
    void lookUp(QPushButton* questionMark, const std::function<void(TFrmquerymore2&)>& drive) {
        // The timer is bound to this local object, so a callback that has not run when lookUp
        // returns is dropped instead of touching dead references.
        QObject context;
        bool driven = false;
        // Queued before the click because the click does not return while the modal window is
        // open; the callback runs inside that window's event loop.
        QTimer::singleShot(0, &context, [&] {
            auto* d = qobject_cast<TFrmquerymore2*>(QApplication::activeModalWidget());
            if (!d)
                return ADD_FAILURE() << "the code look-up is not shown";
            drive(*d);
            driven = true;
            // A drive that does not pick an entry leaves the window open. Escape closes it, as
            // otherwise the click below would never return.
            if (d->isVisible())
                QTest::keyClick(d, Qt::Key_Escape);
        });
        QTest::mouseClick(questionMark, Qt::LeftButton);
        EXPECT_TRUE(driven);
        EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    }
    // Types the name and presses Enter; the entries listed.
    static QStringList search(TFrmquerymore2& d, const QString& text) {
        typeInto(d.Edit1, text);
        QTest::keyClick(d.Edit1, Qt::Key_Return);
        return itemTexts(d.ListBox1);
    }
};

TEST_F(CodeLookupTest, SubjectsFollowTheQualificationTypesPrefix) {
    struct Case {
        QString type;
        QStringList entries;
    };
    // An entry is the leaf followed by its ancestors up to the root, joined by underscores: A901,
    // then A9, then A. Type 4 reaches both A and B, type 8 only B, type 5 only D.
    const Case cases[] = {
        {QStringLiteral("4-高级中学教师资格"),
         {QStringLiteral("A901-实验物理_A9-实验组_A-中小学文科"),
          QStringLiteral("B901-实验化学_B-中小学理科")}},
        {QStringLiteral("8-测试资格"), {QStringLiteral("B901-实验化学_B-中小学理科")}},
        {QStringLiteral("5-中等职业学校教师资格"),
         {QStringLiteral("D901-实验生物_D-中等职业学校专业课")}},
    };
    // One window serves all the cases, so each look-up must follow the type chosen just before it.
    auto w = openActiveWindow();
    for (const Case& c : cases) {
        chooseItem(w->cbbZgzl, c.type);
        QString mode;
        QStringList found;
        lookUp(w->btnRjxkList, [&](TFrmquerymore2& d) {
            mode = d.Label2->text();
            found = search(d, QStringLiteral("实验"));
        });
        EXPECT_EQ(mode, QStringLiteral("任教学科列表："));
        EXPECT_EQ(found, c.entries) << c.type.toStdString();
    }
    EXPECT_TRUE(msgs.recorded.isEmpty());
}

TEST_F(CodeLookupTest, NamesOfInnerNodesOnlyListNothing) {
    auto w = openActiveWindow();
    chooseItem(w->cbbZgzl, QStringLiteral("4-高级中学教师资格"));
    QStringList inner, wildcard, empty;
    lookUp(w->btnRjxkList, [&](TFrmquerymore2& d) {
        // 实验组 is the name of A9, which has a child, so it is not listed. A percent sign must count
        // as plain text; as a wildcard it would list every leaf.
        inner = search(d, QStringLiteral("实验组"));
        wildcard = search(d, QStringLiteral("%"));
        // Fills the list with A901 and B901 first, so that the blank search can be seen to leave
        // both entries standing.
        search(d, QStringLiteral("实验"));
        empty = search(d, QStringLiteral("  "));
    });
    EXPECT_TRUE(inner.isEmpty());
    EXPECT_TRUE(wildcard.isEmpty());
    EXPECT_EQ(empty.size(), 2); // the list stays as it was
    // Only the blank text brings a prompt; a search without a match stays silent.
    EXPECT_EQ(msgs.texts(), QStringList{QStringLiteral("请输入查询条件！")});
}

TEST_F(CodeLookupTest, ChosenMajorGoesIntoTheFormAsAnEdit) {
    auto w = openActiveWindow();
    ASSERT_TRUE(w->Button4->isEnabled()); // an applicant is loaded, nothing edited
    ASSERT_FALSE(w->BitBtn4->isEnabled());
    QStringList found;
    lookUp(w->btnSxzyList, [&](TFrmquerymore2& d) {
        EXPECT_EQ(d.Label2->text(), QStringLiteral("所学专业列表："));
        found = search(d, QStringLiteral("测试"));
        clickRow(d.ListBox1, 0);
        QTest::mouseClick(d.Button2, Qt::LeftButton); // 选择并返回
    });
    // 99 also matches 测试 but has 9901 below it, so it appears only as the ancestor.
    EXPECT_EQ(found, QStringList{QStringLiteral("9901-测试专业_99-测试门类")});
    // Only the leaf's code and name reach the form; the ancestor part is cut off.
    EXPECT_EQ(w->cbbSxzy->currentText(), QStringLiteral("9901-测试专业"));
    EXPECT_FALSE(w->Button4->isEnabled()); // 个人简历
    EXPECT_TRUE(w->BitBtn4->isEnabled());  // 增加
    EXPECT_TRUE(w->BitBtn6->isEnabled());  // 更新
}

TEST_F(CodeLookupTest, ChosenSubjectGoesIntoTheSubjectList) {
    auto w = openActiveWindow();
    chooseItem(w->cbbZgzl, QStringLiteral("8-测试资格"));
    lookUp(w->btnRjxkList, [&](TFrmquerymore2& d) {
        search(d, QStringLiteral("实验化学"));
        clickRow(d.ListBox1, 0);
        QTest::mouseClick(d.Button2, Qt::LeftButton);
    });
    EXPECT_EQ(w->cbbRjxk->currentText(), QStringLiteral("B901-实验化学"));
}

} // namespace
} // namespace kel::test
