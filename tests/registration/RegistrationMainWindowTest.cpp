#include "RegistrationWindowSupport.h"

#include "app/MenuWindows.h"
#include "app/TfrmMain.h"

#include <QComboBox>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>

namespace kel::test {
namespace {

class RegistrationMainWindowTest : public RegistrationTest {
protected:
    void TearDown() override {
        setRegistrationWindowFactory({});
        RegistrationTest::TearDown();
    }
};

TEST_F(RegistrationMainWindowTest, RegistrationCommandCreatesOneMaximisedChildForGood) {
    insertApplicant("R1", QStringLiteral("张三"), "1", "4", "2026-01-01 08:00:00");
    TfrmMain main(dm());
    setRegistrationWindowFactory(CreateFrmluru);
    main.N6Click();
    QWidget* window = main.registrationWindow();
    ASSERT_NE(window, nullptr);
    auto* sub = qobject_cast<QMdiSubWindow*>(window);
    ASSERT_NE(sub, nullptr);
    EXPECT_EQ(main.mdiArea()->subWindowList().size(), 1);
    EXPECT_TRUE(sub->isMaximized());
    auto* frm = sub->findChild<Tfrmluru*>();
    ASSERT_NE(frm, nullptr);
    EXPECT_EQ(frm->edtXm->text(), QStringLiteral("张三"));
    EXPECT_FALSE(sub->close());
    sub->showNormal();
    main.N6Click();
    EXPECT_EQ(main.registrationWindow(), window);
    EXPECT_TRUE(sub->isMaximized());
    EXPECT_EQ(main.mdiArea()->subWindowList().size(), 1);
}

TEST_F(RegistrationMainWindowTest, RebuildReadsNewCodeTables) {
    auto w = openWindow();
    const int types = w->cbbZgzl->count();
    dm().db().exec(QStringLiteral("insert into zgzl (id, name, rjxk) values ('8', '新类', 'ABC')"));
    w->Rebuild();
    w->FormShow();
    EXPECT_EQ(w->cbbZgzl->count(), types + 1);
    EXPECT_EQ(w->cbbZgzl->itemText(types), QStringLiteral("8-新类"));
}

} // namespace
} // namespace kel::test
