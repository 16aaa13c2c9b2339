#pragma once

#include <QString>

#include <qcoro/qcorotask.h>

class QSettings;
class SecureSharedPreferences;

// The app lock over the secure storage: whether it is on, the check of a typed password, the
// change of the password and the erasing of the application's data that the lock dialog's
// reset runs. Only a salted digest of the password is stored (AppLockPassword); a password that
// an older version stored as typed is replaced by its digest at its first successful check.
// UI thread; the digests are computed on a worker.
class AppLock
{
public:
    static inline const QString enabledKey = QStringLiteral("vtrel.appLockEnabled");
    static inline const QString passwordKey = QStringLiteral("vtrel.appLockPassword");

    // The lock is switched on and a password is stored. In a run whose secure storage has no key,
    // both entries being present counts as on.
    static QCoro::Task<bool> isActive(SecureSharedPreferences *store);
    static QCoro::Task<bool> verifyPassword(SecureSharedPreferences *store, QString typed);
    // Stores the digest of the password; an empty password removes the entry.
    static QCoro::Task<bool> setPassword(SecureSharedPreferences *store, QString password);
    // Empties the preference store, then the secure storage. Answers false when a step failed;
    // what was already erased stays erased. The database is the caller's to delete.
    static QCoro::Task<bool> eraseStores(QSettings *preferences, SecureSharedPreferences *store);
};
