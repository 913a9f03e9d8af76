/*
 * Drives the password window with typed text and mouse clicks, then checks the messages, the
 * stored credential and whether a login works. Accounts are inserted straight into kelusers before
 * the window is created, as it takes the account it shows from there. The tests cover both plain
 * and hashed stored passwords, refused changes, and a database without an account.
 */
#include "admin/TfrmUserMng.h"
#include "data/Credential.h"
#include "support/TestHome.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

namespace kel::test {
namespace {

class UserSettingsTest : public KelTest {
protected:
    // Stores the password exactly as given, so a test can plant either plain text or a finished
    // hash.
    void addUser(const QString& id, const QString& pwd, const QString& name) {
        dm().db().exec(QStringLiteral("insert into kelusers (id, pwd, name) values (?, ?, ?)"),
                       {id, pwd, name});
    }
    QString storedPwd(const QString& id) {
        return dm().db().scalar("select pwd from kelusers where id = ?", {id}).toString();
    }
    // Fills the three fields and clicks the change button without judging the outcome; the caller
    // reads it from msgs and the database.
    void change(TfrmUserMng& w, const QString& old, const QString& neu, const QString& cfm) {
        w.edtOldPwd->setText(old);
        w.edtNewPwd->setText(neu);
        w.edtCfmPwd->setText(cfm);
        QTest::mouseClick(w.BitBtn3, Qt::LeftButton);
    }
};

TEST_F(UserSettingsTest, LegacyPlainPasswordIsReplacedByHash) {
    // The blanks around the stored password and name are deliberate: the name must be shown
    // trimmed, and typing old1 must match.
    addUser("admin", " old1 ", " 管理员 ");
    TfrmUserMng w(dm());
    w.show(); // open, as its routine shows it
    EXPECT_EQ(w.windowTitle(), QStringLiteral("用户设置"));
    EXPECT_EQ(w.edtUser->text(), QStringLiteral("管理员"));
    EXPECT_FALSE(w.edtUser->isEnabled());
    EXPECT_EQ(w.edtOldPwd->echoMode(), QLineEdit::Password);

    // The new password and its confirmation differ only in outer blanks and must count as equal.
    // The blank inside is kept, as the login with "new pw" shows.
    change(w, "old1", "  new pw ", "new pw");
    ASSERT_EQ(msgs.recorded.size(), 1);
    EXPECT_EQ(msgs.recorded[0].title, QStringLiteral("提示"));
    EXPECT_EQ(msgs.recorded[0].text, QStringLiteral("密码修改成功"));
    EXPECT_TRUE(credential::isHashed(storedPwd("admin")));
    EXPECT_FALSE(storedPwd("admin").contains("new pw"));
    EXPECT_EQ(dm().CheckLogin("admin", "new pw"), QStringLiteral("管理员"));
    EXPECT_EQ(dm().CheckLogin("admin", "old1"), QString());
    EXPECT_TRUE(w.isVisible()); // stays open until the operator closes it

    // A second change in the same window checks against the new credential.
    msgs.clear();
    change(w, "new pw", "third", "third");
    EXPECT_EQ(msgs.texts(), QStringList{QStringLiteral("密码修改成功")});
    EXPECT_EQ(dm().CheckLogin("admin", "third"), QStringLiteral("管理员"));
    EXPECT_TRUE(w.isVisible());
    // "退出" closes it.
    QTest::mouseClick(w.BitBtn4, Qt::LeftButton);
    EXPECT_FALSE(w.isVisible());
    EXPECT_EQ(w.result(), int(QDialog::Rejected));
}

TEST_F(UserSettingsTest, RefusalsWriteNothing) {
    const QString hashed = credential::hash("secret");
    addUser("admin", hashed, "管理员");
    TfrmUserMng w(dm());
    // In the third row the old password is right once trimmed, so the mismatch of a and b is what
    // gets reported. One window serves all three rows.
    const struct {
        const char *old, *neu, *cfm, *message;
    } cases[] = {
        {"wrong", "a", "a", "原始密码错误"},
        {"", "a", "a", "原始密码错误"},
        {" secret ", "a", "b", "前后输入的新密码不匹配"},
    };
    for (const auto& c : cases) {
        msgs.clear();
        change(w, c.old, c.neu, c.cfm);
        ASSERT_EQ(msgs.recorded.size(), 1) << c.message;
        EXPECT_EQ(msgs.recorded[0].title, QStringLiteral("注意"));
        EXPECT_EQ(msgs.recorded[0].text, QString::fromUtf8(c.message));
        EXPECT_EQ(storedPwd("admin"), hashed);
        EXPECT_EQ(w.edtNewPwd->text(), QString::fromUtf8(c.neu)); // fields keep their text
    }
}

TEST_F(UserSettingsTest, EmptyNewPasswordIsAccepted) {
    addUser("admin", credential::hash("secret"), "管理员");
    TfrmUserMng w(dm());
    // Three blanks trim to nothing and so match the empty confirmation. The empty password is
    // still stored as a hash, and the old one stops working.
    change(w, "secret", "   ", "");
    EXPECT_EQ(msgs.texts(), QStringList{QStringLiteral("密码修改成功")});
    EXPECT_TRUE(credential::isHashed(storedPwd("admin")));
    EXPECT_EQ(dm().CheckLogin("admin", ""), QStringLiteral("管理员"));
    EXPECT_EQ(dm().CheckLogin("admin", "secret"), QString());
}

TEST_F(UserSettingsTest, FirstAccountIsShownAndChanged) {
    addUser("first", "p1", "一号");
    // Both accounts share the password p1, so an update that selected rows by password would
    // change this one too.
    addUser("second", "p1", "二号");
    TfrmUserMng w(dm());
    EXPECT_EQ(w.edtUser->text(), QStringLiteral("一号"));
    change(w, "p1", "p2", "p2");
    EXPECT_EQ(dm().CheckLogin("first", "p2"), QStringLiteral("一号"));
    EXPECT_EQ(storedPwd("second"), QStringLiteral("p1"));
}

TEST_F(UserSettingsTest, NoAccountOffersNothingToChange) {
    TfrmUserMng w(dm());
    // The window is never shown here, so isVisible would be false regardless; isVisibleTo asks
    // whether the label would appear along with it.
    EXPECT_TRUE(w.lblNoAccount->isVisibleTo(&w));
    EXPECT_FALSE(w.BitBtn3->isEnabled());
    EXPECT_FALSE(w.edtOldPwd->isEnabled());
    EXPECT_TRUE(w.BitBtn4->isEnabled());
    EXPECT_TRUE(msgs.recorded.isEmpty());
}

} // namespace
} // namespace kel::test
