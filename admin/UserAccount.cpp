/*
 * Finds the operator account in kelusers and replaces its password after checking the old one and
 * the repeated new one.
 */
#include "admin/UserAccount.h"

#include "common/Messages.h"
#include "data/Credential.h"
#include "data/KelDataModule.h"

namespace kel {

UserAccount FirstAccount(TkelDataModule& dm) {
    // The query names no order, so the first row is whichever the database returns first.
    Dataset* q = dm.RunQuery(QStringLiteral("select * from kelusers"));
    if (q->isEmpty())
        return {};
    q->first();
    return {q->text(QStringLiteral("id")), q->text(QStringLiteral("name")).trimmed(), true};
}

bool ChangeAccountPassword(TkelDataModule& dm, const UserAccount& account, const QString& oldPwd,
                           const QString& newPwd, const QString& confirmPwd) {
    // Refused without a message; TfrmUserMng disables its button in this case.
    if (!account.exists)
        return false;
    // The credential as stored now: an earlier change in the same window replaced it.
    const QString stored =
        dm.db()
            .scalar(QStringLiteral("select pwd from kelusers where id = ?"), {account.id})
            .toString();
    if (!credential::verify(stored, oldPwd)) {
        ShowAttention(QStringLiteral("原始密码错误"));
        return false;
    }
    // Compared trimmed, as stored: " abc" and "abc " match and "abc" is kept.
    if (newPwd.trimmed() != confirmPwd.trimmed()) {
        ShowAttention(QStringLiteral("前后输入的新密码不匹配"));
        return false;
    }
    dm.ChangePassword(account.id, newPwd.trimmed());
    ShowNotice(QStringLiteral("密码修改成功"));
    return true;
}

} // namespace kel
