#pragma once

#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

#include <qcoro/qcorotask.h>

// One desktop notification with a single action button.
struct DesktopNotice
{
    QString title;
    QString body;
    QStringList detailLines; // shown where the platform's form has room for them (Windows)
    QString buttonLabel;
    QString payload; // handed back with the button's response
};

// The user's activation of a notification or of its button.
struct NotificationResponse
{
    int id = 0;
    QString actionId;
    QString payload;
};

// The action of a notification's button.
inline constexpr char16_t notificationActionSyncDetails[] = u"syncDetails";

// Where the desktop notifications hand the user's responses, to the notices that come later. Filled at core's
// wiring point (installSubsystemHooks()) and emptied by resetSubsystemHooks().
struct DesktopNotificationHooks
{
    // Receives every response; empty: responses are dropped.
    static inline std::function<void(NotificationResponse)> onResponse;

    // Seen by tests: emptied between cases through resetSubsystemHooks(); the application fills it once.
    static void reset() { onResponse = {}; }
};

// The process's desktop notifications. On Linux they go to org.freedesktop.Notifications on the session bus
// over QtDBus, with the button as the notification's one action; ActionInvoked comes back as a response.
// Every notification takes the next number of a process-wide counter, whatever the server numbers it.
// UI thread; made on first use, never destroyed. Every response goes to DesktopNotificationHooks::onResponse.
class DesktopNotifications : public QObject
{
    Q_OBJECT

public:
    // How long the server may take to answer Notify. Its answer holds the number that the notification's
    // actions come back with: one given up on leaves the notification on screen with a dead button. A desktop
    // under load answers seconds late, so only a server that has hung is given up on.
    static constexpr int busTimeoutMs = 60000;

    static DesktopNotifications &instance();

    // Shows the notice; answers the number it took, or nothing when no notification server answered.
    QCoro::Task<std::optional<int>> show(DesktopNotice notice);

private Q_SLOTS:
    void onActionInvoked(uint serverId, const QString &actionKey);
    void onNotificationClosed(uint serverId, uint reason);

private:
    DesktopNotifications();

    struct Shown
    {
        int id = 0;
        QString payload;
    };
    int m_nextId = 0;
    QHash<uint, Shown> m_shown;
};

// What the Windows notification facility is given: its registration and the toast of a notice. Plain
// builders, compiled everywhere and tested here; which facility runs is chosen at run time.
namespace WindowsToast {

struct Settings
{
    QString appName;
    QString appUserModelId;
    QString activatorGuid;
};

Settings initSettingsWindows();

// The toast XML: title and body, one row of one column holding the detail lines as plain texts, the
// application icon in place of the application's logo, and the button (label, the payload as its argument,
// its image, the action "syncDetails", activation in the foreground, dismissed once activated).
QString toastXml(const DesktopNotice &notice, const QString &appIconPath);

} // namespace WindowsToast
