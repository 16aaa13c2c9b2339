#pragma once

#include <QString>

// The app-lock password is only ever verified, so only a salted PBKDF2-SHA-256 digest of it is
// stored, as "pbkdf2_sha256$<iterations>$<salt, Base64>$<digest, Base64>". A value without that
// form is a password stored as typed by an older version; it still verifies (and the caller
// then replaces it with a digest). Pure functions; hashing takes a noticeable fraction of a
// second by design, so callers off the UI thread run it on a worker.
namespace AppLockPassword {

inline constexpr int defaultIterations = 310000;

QString hash(const QString &password, int iterations = defaultIterations);
bool isHashed(const QString &stored);
// Compares in constant time; an empty stored value matches nothing.
bool verify(const QString &typed, const QString &stored);

} // namespace AppLockPassword
