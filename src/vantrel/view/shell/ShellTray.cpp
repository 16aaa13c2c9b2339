/*
 * Keeps the process's one tray icon and a menu built from the known remotes and the saved mounts.
 * setupTray stores the labels and preferences, makes the icon if it can, then has
 * setTrayContextMenu turn the data into an item tree, which fillMenu copies into the QMenu. An
 * action carries nothing but its item's key; onTrayMenuItemClick works out from that text what to
 * do. Mount clicks read the database again, so they act on the present state and not on what the
 * menu showed.
 */
#include "view/shell/ShellTray.h"

#include "controller/connection/ConnectionController.h"
#include "controller/mounts/MountService.h"
#include "controller/remotes/FetchRemoteList.h"
#include "db/Mount.h"
#include "l10n/AppLocalizations.h"
#include "util/AppLog.h"
#include "util/Global.h"
#include "util/ViewRef.h"
#include "util/WindowControl.h"
#include "util/comm/CommServer.h"
#include "view/components/AppIcons.h"
#include "view/shell/ShellWindow.h"

#include <QDesktopServices>
#include <QDir>
#include <QMenu>
#include <QSystemTrayIcon>
#include <QUrl>

using namespace Qt::Literals::StringLiterals;

namespace {

// An unset field reads as empty text, so a mount without a status counts as not mounted.
QString textOf(const Mount &mount, Field<QString> field)
{
    return mount.get(field).value_or(QString());
}

void showAllWindows()
{
    // The broadcast reaches the extra windows, which are processes of their own; this process then
    // brings its own window forward.
    Global::commServer().broadcastMessage(QLatin1StringView(CommMessage::showWindow));
    WindowControl::instance().showAndFocus();
}

} // namespace

ShellTray &ShellTray::instance()
{
    // Held by pointer and not deleted: a static object would be destroyed at process exit, when
    // the QApplication its icon needs may already be gone.
    static ShellTray *tray = new ShellTray;
    return *tray;
}

bool ShellTray::isAvailable()
{
    return QSystemTrayIcon::isSystemTrayAvailable();
}

QCoro::Task<> ShellTray::setupTray(QWidget *context, QSettings *preferences)
{
    m_context = context;
    m_preferences = preferences;
    const AppLocalizations *texts = AppLocalizations::of(context);
    m_labels = { texts->showWindow(), texts->exit(), texts->unmountAll(), texts->newMount() };
    // Later calls renew the context and labels but keep the icon. The tray is looked for on each
    // call until there is an icon, so a tray host that appears late is still picked up.
    if (isAvailable() && !m_icon) {
        m_icon = new QSystemTrayIcon(QIcon(u":/assets/images/tray_icon_color.png"_s), this);
        m_icon->setToolTip(u"Vantrel"_s);
        // Has no parent, and setContextMenu does not take ownership; the menu lives as long as
        // this object.
        m_menu = new QMenu;
        m_icon->setContextMenu(m_menu);
        connect(m_icon, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
            if (reason == QSystemTrayIcon::Trigger && m_menu)
                m_menu->popup(QCursor::pos());
        });
        m_icon->show();
    }
    // Done without an icon too: the items are then still built and menuBuilt is still emitted.
    co_await setTrayContextMenu();
}

QCoro::Task<> ShellTray::setTrayContextMenu()
{
    QStringList remotes;
    for (const RemoteItem &remote : FetchRemoteList::instance().remoteItemList())
        remotes << remote.remoteName;
    QList<shellrules::TrayMount> mounts;
    const QList<Mount> saved = co_await configuredMounts();
    for (const Mount &mount : saved) {
        mounts << shellrules::TrayMount { mount.get(Mount::id).value_or(0), textOf(mount, Mount::remoteName),
                                          textOf(mount, Mount::remotePath), textOf(mount, Mount::mountPoint),
                                          textOf(mount, Mount::status) == u"mounted"_s };
    }
    m_items = shellrules::trayMenu(m_labels, remotes, mounts);
    if (m_menu) {
        // No wait lies between clearing and filling, so two rebuilds that overlap at the database
        // read cannot mix their entries.
        m_menu->clear();
        fillMenu(m_menu, m_items);
    }
    Q_EMIT menuBuilt();
}

void ShellTray::fillMenu(QMenu *menu, const QList<shellrules::TrayItem> &items)
{
    using Kind = shellrules::TrayItem::Kind;
    for (const shellrules::TrayItem &item : items) {
        switch (item.kind) {
        case Kind::separator:
            menu->addSeparator();
            break;
        case Kind::submenu:
            fillMenu(menu->addMenu(item.label), item.children);
            break;
        case Kind::normal:
        case Kind::checkbox: {
            QAction *action = menu->addAction(item.label);
            if (!item.icon.isEmpty())
                action->setIcon(QIcon(item.icon));
            action->setCheckable(item.kind == Kind::checkbox);
            action->setChecked(item.checked);
            // A copy, because a rebuild replaces the items while a click is still being handled.
            const QString key = item.key;
            connect(action, &QAction::triggered, this, [this, key] { onTrayMenuItemClick(key); });
            break;
        }
        }
    }
}

// The key is taken by value so that the coroutine keeps its own copy across its waits.
QCoro::Task<> ShellTray::onTrayMenuItemClick(QString key)
{
    if (key == u"show-window"_s) {
        // closeWindow sets lockedInTray when it hides the main window under the app lock. A prompt
        // that is not answered with the password leaves the windows hidden.
        if (Global::appLockActive && Global::lockedInTray && TrayHooks::unlockPrompt) {
            const bool unlocked = co_await TrayHooks::unlockPrompt();
            if (!unlocked)
                co_return;
        }
        showAllWindows();
        co_return;
    }
    if (key == u"exit-app"_s) {
        // Set by setupTray; before that call Exit has no effect.
        if (m_preferences)
            shellwindow::quitApp(m_preferences);
        co_return;
    }
    if (key.startsWith(u"open-remote-"_s)) {
        // 12 is the length of "open-remote-". Cutting by length keeps dashes in the name:
        // "open-remote-a-b" opens "a-b".
        if (TrayHooks::openRemote)
            TrayHooks::openRemote(key.mid(12));
        WindowControl::instance().showAndFocus();
        co_return;
    }
    if (!key.startsWith(u"mount-remote-"_s))
        co_return;
    // 13 is the length of "mount-remote-", so "mount-remote-7" leaves "7".
    const QString rest = key.mid(13);
    if (rest.isEmpty())
        co_return;
    if (rest == u"unmount-all"_s) {
        const QList<Mount> all = co_await Mount::getAll();
        for (const Mount &mount : all) {
            // Mounts are ended one after another, each waited for before the next, and those not
            // recorded as mounted are passed over.
            if (textOf(mount, Mount::status) == u"mounted"_s)
                co_await unmountRemote(textOf(mount, Mount::mountPoint), ViewRef::mainPage());
        }
        co_return;
    }
    if (rest == u"new-mount"_s) {
        WindowControl::instance().showAndFocus();
        if (TrayHooks::newMount)
            TrayHooks::newMount();
        co_return;
    }
    bool ok = false;
    const qint64 id = rest.toLongLong(&ok);
    if (!ok)
        co_return;
    // Read again because the mount may have been deleted or changed since the menu was built.
    const std::optional<Mount> mount = co_await Mount::getMount(id);
    if (!mount)
        co_return;
    const QString mountPoint = textOf(*mount, Mount::mountPoint);
    // The recorded status decides the direction, not the check mark, which Qt flips by itself on
    // the click.
    if (textOf(*mount, Mount::status) == u"mounted"_s) {
        co_await unmountRemote(mountPoint, ViewRef::mainPage());
        co_return;
    }
    const bool mounted = co_await mountRemote(*mount, ViewRef::mainPage());
    // Looked up after the mount has finished, since another connection may have been selected
    // meanwhile.
    const std::optional<ConnectionInfo> &selected = ConnectionController::instance().selectedConnection();
    if (mounted && selected && selected->isInternal && !mountPoint.isEmpty()) {
        QString path = mountPoint;
        // A bare "X:" means the current folder of that drive on Windows; "X:\" is its root.
        if (path.size() == 2 && path.at(1) == u':')
            path += u"\\"_s;
        const QUrl address = QUrl::fromLocalFile(path);
        if (!QDesktopServices::openUrl(address))
            appLogInfo(u"Could not launch "_s + address.toString());
    }
}
