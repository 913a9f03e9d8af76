#pragma once
// The installation's operator account: the first row of kelusers, and changing its password.

#include <QString>

namespace kel {
class TkelDataModule;

struct UserAccount {
    QString id;
    QString name; // trimmed
    bool exists = false;
};

// The first row "select * from kelusers" returns (exists false when the table is empty).
UserAccount FirstAccount(TkelDataModule& dm);

// Checks the old password against the account's stored credential and the two new ones
// against each other, then stores the trimmed new password as a fresh credential. Every
// outcome is told to the operator; true when the password was changed.
bool ChangeAccountPassword(TkelDataModule& dm, const UserAccount& account, const QString& oldPwd,
                           const QString& newPwd, const QString& confirmPwd);

} // namespace kel
