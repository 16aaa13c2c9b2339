#include "util/secure/AppLock.h"

#include "util/AppLog.h"
#include "util/secure/AppLockPassword.h"
#include "util/secure/SecureSharedPreferences.h"

#include <QSettings>
#include <QtConcurrent/QtConcurrentRun>

#include <QFutureWatcher>

#include <qcoro/qcorosignal.h>

#include <functional>

using namespace Qt::Literals::StringLiterals;

namespace {

// Runs fn on the worker pool and resumes on this thread. The watcher is ours and goes with
// deleteLater: QCoro 0.8's own future awaiter can crash on a future that is done at once.
template<typename T> QCoro::Task<T> onWorker(std::function<T()> fn)
{
    auto *watcher = new QFutureWatcher<T>;
    const QFuture<T> future = QtConcurrent::run(std::move(fn));
    watcher->setFuture(future);
    if (!future.isFinished())
        co_await qCoro(watcher, &QFutureWatcherBase::finished);
    watcher->deleteLater();
    co_return future.result();
}

} // namespace

// Every co_await below stands alone in its statement, with its arguments bound to locals first:
// GCC 12 mishandles temporaries that share a full expression with a co_await.

QCoro::Task<bool> AppLock::isActive(SecureSharedPreferences *store)
{
    if (!store)
        co_return false;
    if (store->isKeyUnavailable()) {
        // Whether the lock is on cannot be read in this run: where it may be, it stays on. No
        // password verifies without the key; the dialog's Exit and reset still work.
        const QSet<QString> names = co_await store->getKeys();
        co_return names.contains(enabledKey) && names.contains(passwordKey);
    }
    const QString enabledName = enabledKey;
    const std::optional<bool> enabled = co_await store->getBool(enabledName);
    if (!enabled || !*enabled)
        co_return false;
    const QString passwordName = passwordKey;
    const std::optional<QString> password = co_await store->getString(passwordName);
    const bool hasPassword = password && !password->isEmpty();
    co_return hasPassword;
}

QCoro::Task<bool> AppLock::verifyPassword(SecureSharedPreferences *store, QString typed)
{
    if (!store)
        co_return false;
    const QString passwordName = passwordKey;
    const std::optional<QString> read = co_await store->getString(passwordName);
    const QString stored = read ? *read : QString();
    if (stored.isEmpty())
        co_return false;
    std::function<bool()> check = [typed, stored] { return AppLockPassword::verify(typed, stored); };
    const bool ok = co_await onWorker<bool>(std::move(check));
    if (ok && !AppLockPassword::isHashed(stored)) {
        const bool moved = co_await setPassword(store, typed);
        if (moved)
            appLogInfo(u"App lock password moved to a salted digest"_s);
    }
    co_return ok;
}

QCoro::Task<bool> AppLock::setPassword(SecureSharedPreferences *store, QString password)
{
    if (!store)
        co_return false;
    const QString passwordName = passwordKey;
    if (password.isEmpty()) {
        const QString empty;
        const bool removed = co_await store->setString(passwordName, empty);
        co_return removed;
    }
    std::function<QString()> make = [password] { return AppLockPassword::hash(password); };
    const QString digest = co_await onWorker<QString>(std::move(make));
    if (digest.isEmpty())
        co_return false;
    const bool stored = co_await store->setString(passwordName, digest);
    co_return stored;
}

QCoro::Task<bool> AppLock::eraseStores(QSettings *preferences, SecureSharedPreferences *store)
{
    if (preferences) {
        preferences->clear();
        preferences->sync();
        if (preferences->status() != QSettings::NoError) {
            appLogError(u"Failed to reset app lock data: the preference store could not be written"_s);
            co_return false;
        }
    }
    if (store) {
        const bool cleared = co_await store->clear();
        if (!cleared) {
            appLogError(u"Failed to reset app lock data: the secure storage could not be cleared"_s);
            co_return false;
        }
    }
    co_return true;
}
