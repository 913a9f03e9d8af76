/*
 * Checks how the main window and the registration window work together. The main window builds its
 * registration child through a factory that has to be set before N6Click, and it keeps that one
 * child from then on. The code lists of the child are read from the database, so new code tables
 * show up only after a rebuild, either called directly or set off by a package import.
 */
#include "RegistrationWindowSupport.h"

#include "admin/TfrmCsh.h"
#include "app/MenuWindows.h"
#include "app/TfrmMain.h"
#include "common/PackageArchive.h"

#include <QComboBox>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QTest>

namespace kel::test {
namespace {

class RegistrationMainWindowTest : public RegistrationTest {
protected:
    void TearDown() override {
        // The factory and the hook are set through free functions and outlive a single test, so
        // both are emptied before the next test builds its own main window.
        setRegistrationWindowFactory({});
        setRegistrationRefreshHook({});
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
    // The child refuses to close, which is why the second N6Click can find the same window and
    // only has to maximise it again.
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
    // The indexes start at 0, so the old count is the index of the entry just added.
    EXPECT_EQ(w->cbbZgzl->count(), types + 1);
    EXPECT_EQ(w->cbbZgzl->itemText(types), QStringLiteral("8-新类"));
}

TEST_F(RegistrationMainWindowTest, PackageImportRebuildsTheOpenWindow) {
    // With no types in the table the window opens with an empty list, so the seven entries at the
    // end can only come from the package.
    dm().db().exec(QStringLiteral("delete from zgzl"));
    TfrmMain main(dm());
    setRegistrationWindowFactory(CreateFrmluru);
    main.N6Click();
    auto* frm = main.registrationWindow()->findChild<Tfrmluru*>();
    ASSERT_NE(frm, nullptr);
    EXPECT_EQ(frm->cbbZgzl->count(), 0);
    const QString zip = path(QStringLiteral("package.zip"));
    ZipFolder(QStringLiteral(KEL_FIXTURES_DIR "/package/2026"), zip, dm().PackagePassword());
    msgs.clear();
    TfrmCsh csh(main);
    files.queuePath(zip);
    QTest::mouseClick(csh.Button5, Qt::LeftButton);
    // frm was fetched before the import: the open form has to be refilled in place, for a replaced
    // one would leave this pointer dangling. The recorded messages are printed on failure to tell
    // why an import stopped.
    EXPECT_EQ(frm->cbbZgzl->count(), 7) << msgs.texts().join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(frm->ComboBox1->count(), 7);
}

} // namespace
} // namespace kel::test
