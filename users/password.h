#pragma once
// Stored passwords of sys_user.password.
//
// A password is stored as an Argon2id hash string (libsodium's
// crypto_pwhash_str: "$argon2id$v=19$m=...,t=...,p=...$salt$hash"), never as
// reversible text. Older installations stored the Base64 text of the
// password (uo_fun.f_encode); such a value is still accepted at login, once:
// the login then stores the hash in its place.
//
//   QString stored = password::hash(typed);          // what w_init and the user windows write
//   switch (password::verify(typed, stored)) {
//   case password::Check::Right:       ...            // log in
//   case password::Check::RightLegacy: ...            // log in, then write password::hash(typed)
//   case password::Check::Wrong:       ...            // refuse
//   }
//
// The password's UTF-8 bytes are hashed, so a hash does not depend on the
// code page setting. Text is never logged or kept by this module.

#include <QString>

namespace password {

// The stored form of a password: an Argon2id hash string with a fresh
// random salt, so two hashes of one password differ. Any text may be
// hashed, the empty text included. Answers an empty string only when the
// hash could not be made (out of memory); callers treat that as a failed
// write.
QString hash(const QString &plain);

// True when the stored value is a hash string (it begins "$argon2");
// a Base64 text can never begin with "$".
bool isHash(const QString &stored);

enum class Check {
    Wrong,        // the typed password does not match
    Right,        // it matches the stored hash
    RightLegacy,  // it matches a stored legacy Base64 text: replace it by hash(typed)
};

// Checks a typed password against the stored value of sys_user.password.
//  - a hash string: Right when the password matches it, else Wrong;
//  - any other text is a legacy Base64 text, decoded with uo_fun.f_decode
//    (a value that cannot be decoded matches nothing): RightLegacy when the
//    decoded text equals the typed one exactly, else Wrong. An empty stored
//    text is the legacy form of the empty password.
//  - a null stored value matches nothing (Wrong).
Check verify(const QString &typed, const QString &stored);

// True for a stored hash made with weaker settings than hash() uses now,
// or for any value that is not a hash: the login may then store a new hash
// after a successful check.
bool needsRehash(const QString &stored);

} // namespace password
