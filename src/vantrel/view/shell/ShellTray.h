#pragma once

#include "view/shell/ShellRules.h"

#include <QObject>
#include <QPointer>

#include <functional>

#include <qcoro/qcorotask.h>

class QMenu;
class QSettings;
class QSystemTrayIcon;
class QWidget;

// What the tray reaches in other views, filled at the GUI wiring point (installGuiHooks) and emptied by
// resetGuiHooks(); an empty hook does nothing.
struct TrayHooks
{
    // New mount (Mount submenu), in the explorer.
    static inline std::function<void()> newMount;
    // Open on a remote, in the explorer.
    static inline std::function<void(const QString &remoteName)> openRemote;
    // The main window's password prompt before Show Window while the app lock holds it in the tray (answers
    // true once unlocked); empty in extra windows.
    static inline std::function<QCoro::Task<bool>()> unlockPrompt;

    // Seen by tests: the hooks are shared by the whole process; each test starts without them.
    static void reset()
    {
        newMount = {};
        openRemote = {};
        unlockPrompt = {};
    }
};

// The main window's tray icon and its menu: Show Window, Open (a remote in the explorer), Mount
// (the saved mounts as check boxes, Unmount all, New mount) and Exit. Made the first time the main
// window hides, or a second after start once the tray notice has been shown. On a desktop without a
// tray host nothing is shown and the application keeps working (it is woken by starting it again).
class ShellTray : public QObject
{
    Q_OBJECT

public:
    static ShellTray &instance();
    // Whether this desktop can show a tray icon.
    static bool isAvailable();

    // Makes the icon (when the desktop has a tray) and builds the menu; Exit quits with these preferences.
    QCoro::Task<> setupTray(QWidget *context, QSettings *preferences);
    // Builds the menu again (after every mount change).
    QCoro::Task<> setTrayContextMenu();
    // The items of the menu last built.
    const QList<shellrules::TrayItem> &items() const { return m_items; }
    // What a click on the item with this key does.
    QCoro::Task<> onTrayMenuItemClick(QString key);

Q_SIGNALS:
    void menuBuilt();

private:
    ShellTray() = default;
    void fillMenu(QMenu *menu, const QList<shellrules::TrayItem> &items);

    QPointer<QWidget> m_context;
    QSettings *m_preferences = nullptr;
    shellrules::TrayLabels m_labels;
    QSystemTrayIcon *m_icon = nullptr;
    QMenu *m_menu = nullptr;
    QList<shellrules::TrayItem> m_items;
};
