#pragma once

#include <QDateTime>
#include <QString>

#include <qcoro/qcorotask.h>

class QSettings;
class QWidget;
class SecureSharedPreferences;

// The main window's delayed tasks after its first frame: the tray icon at 1 s (once the tray notice
// was shown in an earlier run), the automatic mounts from 2 s (one a second), the offer of a found
// Synology NAS at 10 s, the monthly update check at 300 s; and at 1 s, once, the notice that the secure
// storage's key lives in the preference file. Extra windows run none of them.
namespace shelltasks {

void startMainPageTimedTasks(QWidget *page, QSettings *preferences);
// Starts each saved mount marked for automatic mounting, one a second, without waiting for one
// before the next.
QCoro::Task<> autoMount(QWidget *page);
// The update check when the last one is 30 or more whole days old (or unreadable).
QCoro::Task<> checkForMonthlyUpdate(QSettings *preferences);
// Tells the user where the stored passwords' key is kept when no credential store answered and it lives
// in the preference file; once for that file (SecureSharedPreferences::takeKeyInFileNotice).
QCoro::Task<> tellWhereSecretsAreKept(SecureSharedPreferences *secure);
// Whether a check is due at now for the stored "lastUpdateCheck" text.
bool updateCheckDue(const QString &stored, const QDateTime &now);

} // namespace shelltasks
