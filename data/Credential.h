#pragma once
// Password credentials of kelusers.pwd: an Argon2id string (libsodium) of the trimmed
// password. A pwd not in that form is a plain password from an earlier installation.

#include <QString>

namespace kel::credential {

QString hash(const QString& password); // of the trimmed password, fresh salt
bool isHashed(const QString& pwd);
bool verify(const QString& storedPwd, const QString& typedPassword);

} // namespace kel::credential
