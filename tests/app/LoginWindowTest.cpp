/*
 * Drives the login window as an operator would, typing into its edits and pressing OK, and reads
 * the result from the dialog, the recorded messages, globals() and main.ini. Accounts have to be
 * in the database before the login is tried. The startKel tests pass a function that stands for
 * running the login window, and its return value decides whether the start goes on. They get back
 * the main window or null, and the cancelled flag tells an operator's refusal from a failed start.
 */
#include "app/KelApplication.h"
#include "app/TfrmDl.h"
#include "app/TfrmMain.h"
#include "common/IniFile.h"
#include "data/Session.h"
#include "support/TestHome.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

namespace kel::test {
namespace {

class LoginWindowTest : public KelTest {
protected:
    // A screen that needs no resolution warning.
    const QSize screen{1024, 768};

    // Inserts the row directly and not through SetUser, so the password is stored just as given,
    // blanks included. The values are bound, so an id with a quote such as "o'neil" needs no
    // escaping.
    void addUser(const QString& id, const QString& pwd, const QString& name) {
        dm().db().exec(QStringLiteral("insert into kelusers (id, pwd, name) values (?, ?, ?)"),
                       {id, pwd, name});
    }
};

// One matching dimension is enough: 1280x768 has the height and 1024x600 the width. 1280x1024
// still warns, because its 1024 is the height and not the width.
TEST(ResolutionWarning, OnlyWhenNeitherDimensionMatches) {
    EXPECT_FALSE(ResolutionWarningNeeded({1024, 768}));
    EXPECT_FALSE(ResolutionWarningNeeded({1280, 768}));
    EXPECT_FALSE(ResolutionWarningNeeded({1024, 600}));
    EXPECT_TRUE(ResolutionWarningNeeded({1280, 1024}));
    EXPECT_TRUE(ResolutionWarningNeeded({800, 600}));
}

TEST_F(LoginWindowTest, WarnsAboutResolutionAndPrefillsLastUser) {
    // Written before the window is made, because the constructor alone has to fill in the name and
    // give the warning: the window is not shown in this test.
    WriteIniString(path(QStringLiteral("main.ini")), QStringLiteral("user"), QStringLiteral("name"),
                   QStringLiteral("op1"));
    TfrmDl dl(QSize(1280, 1024));
    ASSERT_EQ(msgs.recorded.size(), 1);
    EXPECT_EQ(msgs.recorded[0].title, QStringLiteral("注意"));
    EXPECT_EQ(msgs.recorded[0].text, QStringLiteral("当前系统未在推荐分辨率下，信息可能显示不全！\r"
                                                    "请使用推荐分辨率（1024*768）！"));
    EXPECT_EQ(dl.windowTitle(), QStringLiteral("系统登录"));
    EXPECT_EQ(dl.edtName->text(), QStringLiteral("op1"));
    EXPECT_EQ(dl.edtPwd->echoMode(), QLineEdit::Password);
    ASSERT_NE(TkelDataModule::instance(), nullptr); // the login window opened the database
}

TEST_F(LoginWindowTest, WrongPasswordKeepsDialogOpenWithPasswordSelected) {
    addUser(QStringLiteral("admin"), QStringLiteral("secret"), QStringLiteral("管理员"));
    TfrmDl dl(screen);
    dl.show();
    dl.edtName->setText(QStringLiteral("admin"));
    dl.edtPwd->setText(QStringLiteral("wrong"));
    // Focus starts in the name edit, so finding it in the password edit afterwards shows that the
    // failed login moved it there.
    dl.edtName->setFocus();
    QTest::mouseClick(dl.btnOk, Qt::LeftButton);

    ASSERT_EQ(msgs.recorded.size(), 1);
    EXPECT_EQ(msgs.recorded[0].title, QStringLiteral("注意"));
    EXPECT_EQ(msgs.recorded[0].text, QStringLiteral("用户名或密码错误"));
    // QDialog::Rejected is 0 too, so the result alone could not tell a rejected dialog from one
    // still open; the visibility does.
    EXPECT_TRUE(dl.isVisible());
    EXPECT_EQ(dl.result(), 0);
    EXPECT_EQ(dl.focusWidget(), dl.edtPwd);
    EXPECT_EQ(dl.edtPwd->selectedText(), QStringLiteral("wrong"));
    EXPECT_TRUE(globals().LoginUserName.isEmpty());
}

TEST_F(LoginWindowTest, GoodLoginSetsUserAndRemembersId) {
    // A plain legacy password, typed with blanks around the id and the password.
    addUser(QStringLiteral("o'neil"), QStringLiteral(" pw1 "), QStringLiteral(" 张三 "));
    TfrmDl dl(screen);
    dl.edtName->setText(QStringLiteral("  o'neil "));
    // The stored " pw1 " and this "pw1  " have their blanks in different places, so they match
    // only when the blanks around both are set aside.
    dl.edtPwd->setText(QStringLiteral("pw1  "));
    QTest::mouseClick(dl.btnOk, Qt::LeftButton);

    EXPECT_TRUE(msgs.recorded.isEmpty());
    EXPECT_EQ(dl.result(), int(QDialog::Accepted));
    EXPECT_EQ(globals().LoginUserId, QStringLiteral("o'neil"));
    EXPECT_EQ(globals().LoginUserName, QStringLiteral("张三"));
    EXPECT_EQ(ReadIniString(path(QStringLiteral("main.ini")), QStringLiteral("user"),
                            QStringLiteral("name")),
              QStringLiteral("o'neil"));
}

TEST_F(LoginWindowTest, StartWithoutAccountsSkipsLogin) {
    bool loginShown = false;
    // In the startKel tests cancelled starts as the opposite of the value expected, so startKel
    // itself has to set it.
    bool cancelled = true;
    // No account has been added, so no login is due. The function would refuse it, so a login
    // asked for by mistake would also end the start.
    auto main = startKel(
        [&](TfrmDl&) {
            loginShown = true;
            return int(QDialog::Rejected);
        },
        cancelled);
    ASSERT_NE(main, nullptr);
    EXPECT_FALSE(loginShown);
    EXPECT_FALSE(cancelled);
    EXPECT_TRUE(globals().LoginUserId.isEmpty());
    EXPECT_EQ(main->statusPanel(2)->text(), QStringLiteral("用户："));
}

TEST_F(LoginWindowTest, CancelledLoginEndsTheProgram) {
    // One account is enough to make startKel ask for a login.
    dm().SetUser(QStringLiteral("admin"), QStringLiteral("管理员"), QStringLiteral("pw"));
    bool loginShown = false;
    bool cancelled = false;
    auto main = startKel(
        [&](TfrmDl&) {
            loginShown = true;
            return int(QDialog::Rejected);
        },
        cancelled);
    EXPECT_TRUE(loginShown);
    EXPECT_TRUE(cancelled);
    EXPECT_EQ(main, nullptr);
}

TEST_F(LoginWindowTest, WrongDatabasePasswordStopsTheStart) {
    dm(); // creates Data/bmk.db with the deployment key
    // Another deployment's key: the database no longer opens.
    WriteIniString(path(QStringLiteral("conf/deploy.ini")), QStringLiteral("deploy"),
                   QStringLiteral("DatabasePassword"), QStringLiteral("111111"));
    // Drops the data module made above, so that startKel opens the existing file again with the
    // key that deploy.ini now holds.
    resetDataModule();
    bool cancelled = true;
    auto main = startKel([](TfrmDl&) { return int(QDialog::Accepted); }, cancelled);
    EXPECT_EQ(main, nullptr);
    // A cancelled login returns null as well; this flag tells the two apart.
    EXPECT_FALSE(cancelled);
    ASSERT_FALSE(msgs.recorded.isEmpty());
    EXPECT_EQ(msgs.recorded.last().title, QStringLiteral("错误"));
    // The operator may see this text, so the configured password must not be in it.
    EXPECT_FALSE(msgs.recorded.last().text.contains(QStringLiteral("111111")));
}

} // namespace
} // namespace kel::test
