/*
 * Hashes passwords and checks a typed one against the stored text, hashed or plain. Both hash()
 * and verify() trim the password and hash its UTF-8 bytes, so that preparation must stay the same
 * in the two.
 */
#include "data/Credential.h"

#include "common/Error.h"

#include <sodium.h>

namespace kel::credential {

namespace {

void ensureSodium() {
    // Initialised once, at first use; a failure is remembered, and each later call throws too.
    static const bool ready = sodium_init() >= 0;
    if (!ready)
        throw Error(QStringLiteral("密码模块初始化失败"));
}

} // namespace

QString hash(const QString& password) {
    ensureSodium();
    const QByteArray plain = password.trimmed().toUtf8();
    char out[crypto_pwhash_STRBYTES];
    if (crypto_pwhash_str(out, plain.constData(), static_cast<unsigned long long>(plain.size()),
                          crypto_pwhash_OPSLIMIT_INTERACTIVE,
                          crypto_pwhash_MEMLIMIT_INTERACTIVE) != 0)
        throw Error(QStringLiteral("密码加密失败：内存不足"));
    // The string carries its own salt and cost settings, so changing the limits above leaves
    // stored hashes verifiable.
    return QString::fromLatin1(out);
}

bool isHashed(const QString& pwd) {
    // Every string crypto_pwhash_str writes starts with its algorithm tag.
    return pwd.startsWith(QLatin1String(crypto_pwhash_STRPREFIX)) ||
           pwd.startsWith(QLatin1String("$argon2i$"));
}

bool verify(const QString& storedPwd, const QString& typedPassword) {
    const QString typed = typedPassword.trimmed();
    if (!isHashed(storedPwd))
        return storedPwd.trimmed() == typed;
    ensureSodium();
    const QByteArray stored = storedPwd.trimmed().toLatin1();
    const QByteArray plain = typed.toUtf8();
    return crypto_pwhash_str_verify(stored.constData(), plain.constData(),
                                    static_cast<unsigned long long>(plain.size())) == 0;
}

} // namespace kel::credential
