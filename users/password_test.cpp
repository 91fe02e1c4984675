// Stored passwords: hashes that verify only their own password, and the
// legacy Base64 texts that the login accepts once.
#include "users/password.h"

#include "session/test_support.h"
#include "session/uo_function.h"

#include <gtest/gtest.h>

#include <sodium.h>

namespace {

struct HashCase {
    const char *name;
    QString password;
};

class PasswordHash : public ::testing::TestWithParam<HashCase> {};

TEST_P(PasswordHash, HashVerifiesOnlyItsOwnPasswordAndIsNotReversible)
{
    const QString pw = GetParam().password;
    const QString h = password::hash(pw);
    ASSERT_FALSE(h.isEmpty());
    EXPECT_TRUE(h.startsWith(QLatin1String("$argon2id$"))) << h.toStdString();
    EXPECT_TRUE(password::isHash(h));
    EXPECT_FALSE(password::needsRehash(h));
    // The stored text holds neither the password nor its Base64 form.
    uo_function fun;
    if (!pw.isEmpty()) {
        EXPECT_FALSE(h.contains(pw));
        EXPECT_FALSE(h.contains(fun.f_encode(pw)));
    }
    EXPECT_EQ(password::verify(pw, h), password::Check::Right);
    // Near misses: letter case, a trailing blank, one character less.
    EXPECT_EQ(password::verify(pw + QLatin1Char(' '), h), password::Check::Wrong);
    if (!pw.isEmpty()) {
        EXPECT_EQ(password::verify(pw.left(pw.size() - 1), h), password::Check::Wrong);
    }
    if (pw.toUpper() != pw) {
        EXPECT_EQ(password::verify(pw.toUpper(), h), password::Check::Wrong);
    }
    // A fresh salt each time: the same password never gives the same text.
    const QString again = password::hash(pw);
    EXPECT_NE(again, h);
    EXPECT_EQ(password::verify(pw, again), password::Check::Right);
}

INSTANTIATE_TEST_SUITE_P(Passwords, PasswordHash,
                         ::testing::Values(HashCase{"Empty", QString()}, HashCase{"Ascii", QStringLiteral("secret")},
                                           HashCase{"Chinese", QStringLiteral("口令abc")},
                                           HashCase{"Blanks", QStringLiteral("  ")},
                                           HashCase{"QuotesAndDollar", QStringLiteral("a'b\"$argon2id$")}),
                         [](const auto &info) { return std::string(info.param.name); });

struct LegacyCase {
    const char *name;
    QString stored;
    QString typed;
    password::Check expected;
};

class PasswordLegacy : public ::testing::TestWithParam<LegacyCase> {};

TEST_P(PasswordLegacy, StoredBase64IsAcceptedOnlyForItsPlainText)
{
    const LegacyCase &c = GetParam();
    EXPECT_EQ(password::verify(c.typed, c.stored), c.expected);
    EXPECT_FALSE(password::isHash(c.stored));
    EXPECT_TRUE(password::needsRehash(c.stored));
}

INSTANTIATE_TEST_SUITE_P(
    Legacy, PasswordLegacy,
    ::testing::Values(
        // "secret" as f_encode writes it (no "=") and with the padding a
        // standard encoder adds.
        LegacyCase{"Unpadded", QStringLiteral("c2VjcmV0"), QStringLiteral("secret"), password::Check::RightLegacy},
        LegacyCase{"Padded", QStringLiteral("YWJjZA=="), QStringLiteral("abcd"), password::Check::RightLegacy},
        LegacyCase{"WrongPassword", QStringLiteral("c2VjcmV0"), QStringLiteral("Secret"), password::Check::Wrong},
        // GBK bytes of "口令" in Base64.
        LegacyCase{"Chinese", QStringLiteral("v9rB7g"), QStringLiteral("口令"), password::Check::RightLegacy},
        // The typed text itself is no Base64 of anything it would match.
        LegacyCase{"TypedTheStoredText", QStringLiteral("c2VjcmV0"), QStringLiteral("c2VjcmV0"),
                   password::Check::Wrong},
        LegacyCase{"EmptyStoredEmptyTyped", QStringLiteral(""), QString(), password::Check::RightLegacy},
        LegacyCase{"EmptyStoredAnyTyped", QStringLiteral(""), QStringLiteral("x"), password::Check::Wrong},
        // Text outside ASCII cannot be Base64: it matches nothing and does
        // not raise the decoder's error.
        LegacyCase{"NotBase64", QStringLiteral("口令"), QStringLiteral("口令"), password::Check::Wrong},
        LegacyCase{"NullStored", QString(), QString(), password::Check::Wrong}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(Password, DamagedHashMatchesNothing)
{
    QString h = password::hash(QStringLiteral("secret"));
    ASSERT_FALSE(h.isEmpty());
    h[h.size() - 2] = h[h.size() - 2] == QLatin1Char('A') ? QLatin1Char('B') : QLatin1Char('A');
    EXPECT_EQ(password::verify(QStringLiteral("secret"), h), password::Check::Wrong);
    EXPECT_EQ(password::verify(QStringLiteral("secret"), QStringLiteral("$argon2id$garbage")), password::Check::Wrong);
}

TEST(Password, HashMadeWithWeakerSettingsNeedsRehash)
{
    // A valid Argon2id hash with the smallest work factors libsodium takes.
    char weak[crypto_pwhash_STRBYTES];
    ASSERT_EQ(crypto_pwhash_str(weak, "secret", 6, crypto_pwhash_OPSLIMIT_MIN, crypto_pwhash_MEMLIMIT_MIN), 0);
    const QString h = QString::fromLatin1(weak);
    EXPECT_EQ(password::verify(QStringLiteral("secret"), h), password::Check::Right);
    EXPECT_TRUE(password::needsRehash(h));
}

} // namespace
