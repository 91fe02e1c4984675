// Stored passwords: Argon2id hashes, and the legacy Base64 form accepted once.
#include "users/password.h"

#include "runtime/core/error.h"
#include "session/session.h"
#include "session/uo_function.h"

#include <QByteArray>

#include <sodium.h>

#include <memory>

namespace password {

namespace {

// Makes Argon2id strings for new passwords and checks typed text against a stored value. The
// stored value's prefix picks the path in verify: libsodium checks a hash, while other text goes
// through the legacy decoder and is compared as plain text. Hashing, hash checks and the rehash
// test share one initialisation of libsodium and give up with their failure answer when it does
// not succeed.
bool sodiumReady()
{
    // sodium_init() returns 1 when the library is already initialised, so only a negative result
    // is a failure.
    static const bool ready = sodium_init() >= 0;
    return ready;
}

// The settings of new hashes: libsodium's interactive limits.
constexpr unsigned long long kOpsLimit = crypto_pwhash_OPSLIMIT_INTERACTIVE;
constexpr size_t kMemLimit = crypto_pwhash_MEMLIMIT_INTERACTIVE;

// Wipes a byte array's contents before it is freed.
struct Wiped {
    QByteArray bytes;
    explicit Wiped(QByteArray b) : bytes(std::move(b)) {}
    ~Wiped()
    {
        // data() detaches a shared array, so the wipe reaches the real bytes only while no other
        // QByteArray shares them.
        if (!bytes.isEmpty())
            sodium_memzero(bytes.data(), size_t(bytes.size()));
    }
};

QString decodeLegacy(const QString &stored, bool &ok)
{
    ok = true;
    try {
        if (uo_fun)
            return uo_fun->f_decode(stored);
        uo_function fun;
        return fun.f_decode(stored);
    } catch (const rt::RuntimeError &) {
        // Not a Base64 text at all (a character outside ASCII).
        ok = false;
        return {};
    }
}

} // namespace

QString hash(const QString &plain)
{
    if (!sodiumReady())
        return {};
    Wiped pw(plain.toUtf8());
    char out[crypto_pwhash_STRBYTES];
    if (crypto_pwhash_str(out, pw.bytes.constData(), (unsigned long long)pw.bytes.size(), kOpsLimit, kMemLimit) != 0)
        return {};
    return QString::fromLatin1(out);
}

bool isHash(const QString &stored)
{
    return stored.startsWith(QLatin1String("$argon2"));
}

Check verify(const QString &typed, const QString &stored)
{
    // This test must precede isEmpty(), because a null QString is also empty and would match an
    // empty typed password.
    if (stored.isNull())
        return Check::Wrong;
    if (isHash(stored)) {
        if (!sodiumReady())
            return Check::Wrong;
        const QByteArray h = stored.toLatin1();
        Wiped pw(typed.toUtf8());
        return crypto_pwhash_str_verify(h.constData(), pw.bytes.constData(), (unsigned long long)pw.bytes.size()) == 0
            ? Check::Right
            : Check::Wrong;
    }
    if (stored.isEmpty())
        return typed.isEmpty() ? Check::RightLegacy : Check::Wrong;
    bool ok = false;
    const QString plain = decodeLegacy(stored, ok);
    if (!ok)
        return Check::Wrong;
    return plain == typed ? Check::RightLegacy : Check::Wrong;
}

bool needsRehash(const QString &stored)
{
    if (!isHash(stored) || !sodiumReady())
        return true;
    const QByteArray h = stored.toLatin1();
    // A malformed hash gives -1, which also counts as needing a rehash.
    return crypto_pwhash_str_needs_rehash(h.constData(), kOpsLimit, kMemLimit) != 0;
}

} // namespace password
