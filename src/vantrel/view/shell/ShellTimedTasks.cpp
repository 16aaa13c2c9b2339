/*
 * Sets the main window's delayed chores on the shared Clock and carries them out as coroutines.
 * startMainPageTimedTasks only arms the timers and returns; the work happens when they fire. A
 * page can be destroyed while a timer or a database read is pending, so it is held in a QPointer
 * and tested again before use. The update check keeps the time of its last run in the preferences,
 * which is how the interval carries over from one start to the next.
 */
#include "view/shell/ShellTimedTasks.h"

#include "controller/connection/ConnectionController.h"
#include "controller/mounts/MountService.h"
#include "db/Mount.h"
#include "l10n/AppLocalizations.h"
#include "platform/UpdateChecker.h"
#include "util/AppLog.h"
#include "util/Clock.h"
#include "util/Global.h"
#include "util/PreferenceStore.h"
#include "util/ViewRef.h"
#include "util/secure/SecureSharedPreferences.h"
#include "view/components/SharedDialogs.h"
#include "view/connection/SynologyNASDetectionDialog.h"
#include "view/shell/ShellTray.h"

#include <QDateTime>
#include <QDir>
#include <QPointer>
#include <QSettings>
#include <QWidget>

using namespace Qt::Literals::StringLiterals;

namespace shelltasks {

namespace {
const QString lastUpdateCheckKey = u"lastUpdateCheck"_s;
}

void startMainPageTimedTasks(QWidget *page, QSettings *preferences)
{
    // Window 0 is the main window. Without this test each extra window would start the same
    // automatic mounts again.
    if (Global::windowId != 0)
        return;
    // The preferences are captured below as a plain pointer, so they must outlive the timers, the
    // last of which fires after five minutes.
    QPointer<QWidget> guard(page);
    Clock &clock = Clock::instance();
    clock.singleShot(1000, page, [guard, preferences] {
        // The flag is read when the timer fires, not when it is set.
        if (guard && preferences->value(u"tray_already_warned"_s, false).toBool())
            ShellTray::instance().setupTray(guard, preferences);
    });
    clock.singleShot(1000, page, [guard] {
        if (guard)
            tellWhereSecretsAreKept(Global::securePreferences);
    });
    clock.singleShot(2000, page, [guard] { autoMount(guard); });
    clock.singleShot(10000, page, [guard] {
        if (guard)
            showSynologyPromptIfFound(guard);
    });
    clock.singleShot(300000, page, [preferences] { checkForMonthlyUpdate(preferences); });
}

QCoro::Task<> autoMount(QWidget *page)
{
    QPointer<QWidget> guard(page);
    if (!ConnectionController::instance().selectedConnection()) {
        appLogWarning(u"Auto mount: No connection selected"_s);
        co_return;
    }
    const QList<Mount> mounts = co_await Mount::getAll();
    // The page may have gone while the mounts were being read.
    if (!guard)
        co_return;
    qint64 delay = 0;
    for (const Mount &mount : mounts) {
        if (mount.get(Mount::autoMount).value_or(0) != 1)
            continue;
        // Grows only for marked mounts, so skipped ones leave no gap: the third marked mount
        // starts three seconds after the list was read.
        delay += 1000;
        // The mount is captured by copy because the list ends with this coroutine, before the
        // timers fire.
        Clock::instance().singleShot(delay, guard, [mount, guard] {
            if (guard)
                mountRemote(mount, ViewRef(guard));
        });
    }
}

QCoro::Task<> tellWhereSecretsAreKept(SecureSharedPreferences *secure)
{
    if (!secure || !secure->takeKeyInFileNotice())
        co_return;
    const QString file = QDir::toNativeSeparators(secure->preferences().fileName());
    appLogWarning(u"The key of the secure storage is kept in "_s + file + u": the user has been told"_s);
    const AppLocalizations *texts = AppLocalizations::of(nullptr);
    co_await showMessageDialog(texts->secretsInPreferenceFileTitle(), texts->secretsInPreferenceFile(file));
}

bool updateCheckDue(const QString &stored, const QDateTime &now)
{
    if (stored.isEmpty())
        return true;
    const QDateTime last = QDateTime::fromString(stored, Qt::ISODateWithMs);
    // An unreadable time counts as due; the check that follows replaces it with a readable one.
    if (!last.isValid()) {
        appLogError(u"Failed to parse last update check date: "_s + stored);
        return true;
    }
    // The division drops part days: 29 days and 23 hours give 29 and are not due, 30 full days
    // are. A stored time in the future gives no positive count and is not due either.
    return last.secsTo(now) / 86400 > 29;
}

QCoro::Task<> checkForMonthlyUpdate(QSettings *preferences)
{
    const QDateTime now = Clock::instance().now();
    if (!updateCheckDue(preferences->value(lastUpdateCheckKey).toString(), now))
        co_return;
    co_await UpdateChecker::instance().checkForUpdates();
    // Written only after the check has returned, so quitting during it leaves the old time and the
    // next run tries again. The time is taken anew and stored without an offset, which
    // updateCheckDue reads as local time.
    PreferenceStore::write(*preferences, lastUpdateCheckKey,
                           Clock::instance().now().toString(u"yyyy-MM-ddTHH:mm:ss.zzz"_s));
}

} // namespace shelltasks
