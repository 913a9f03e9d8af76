/*
 * Checks how passwords are stored and compared. hash() trims the password and returns a salted
 * Argon2id text, and verify() accepts a typed password against either such a text or a plain
 * stored one.
 */
#include "data/Credential.h"

#include <gtest/gtest.h>

namespace kel::test {
namespace {

TEST(CredentialTest, HashIsSaltedArgon2idOfTheTrimmedPassword) {
    const QString a = credential::hash(QStringLiteral("  secret "));
    const QString b = credential::hash(QStringLiteral("secret"));
    EXPECT_TRUE(a.startsWith(QStringLiteral("$argon2id$")));
    // Both calls hash the same trimmed text, so the salt makes the difference. Two hashes can
    // therefore not be compared for equality; verify() has to do it.
    EXPECT_NE(a, b);
    EXPECT_TRUE(credential::isHashed(a));
    EXPECT_FALSE(a.contains(QStringLiteral("secret")));
    EXPECT_LE(a.size(), 128);
}

TEST(CredentialTest, Verify) {
    const QString hashed = credential::hash(QStringLiteral("密码 123"));
    struct Case {
        const char* what;
        QString stored;
        const char* typed;
        bool ok;
    };
    // Blanks at the ends are ignored on both sides, but inner blanks and letter case count. An
    // empty stored password matches input that is empty after trimming.
    const Case cases[] = {
        {"hashed, same", hashed, "密码 123", true},
        {"hashed, blanks around", hashed, "  密码 123\t", true},
        {"hashed, inner blank differs", hashed, "密码123", false},
        {"hashed, wrong", hashed, "密码 124", false},
        {"plain, same", QStringLiteral("abc"), "abc", true},
        {"plain, blanks on both sides", QStringLiteral(" abc "), "abc  ", true},
        {"plain, case differs", QStringLiteral("abc"), "ABC", false},
        {"plain empty, typed empty", QString(), "  ", true},
        {"plain empty, typed text", QString(), "x", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(credential::verify(c.stored, QString::fromUtf8(c.typed)), c.ok) << c.what;
}

} // namespace
} // namespace kel::test
