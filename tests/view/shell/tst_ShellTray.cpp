#include "controller/connection/ConnectionController.h"
#include "controller/mounts/MountController.h"
#include "controller/mounts/MountService.h"
#include "controller/mounts/MountUi.h"
#include "controller/remotes/FetchRemoteList.h"
#include "db/Mount.h"
#include "platform/MountDriver.h"
#include "support/FuseMounts.h"
#include "support/RcloneDaemon.h"
#include "support/RunTask.h"
#include "support/UrlRecorder.h"
#include "support/ViewTestWorld.h"
#include "util/Global.h"
#include "util/WindowControl.h"
#include "view/shell/ShellTimedTasks.h"
#include "view/shell/ShellTray.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTest>

#include <memory>

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr int kTrayMountMs = 60000;

// The window as the tray sees it: counts the requests to show it.
class TrayRecordingWindow : public WindowControl
{
public:
    int shown = 0;
    void show() override { ++shown; }
};

const shellrules::TrayItem *trayItem(const QList<shellrules::TrayItem> &items, const QString &key)
{
    for (const shellrules::TrayItem &item : items) {
        if (item.key == key)
            return &item;
        if (const shellrules::TrayItem *child = trayItem(item.children, key))
            return child;
    }
    return nullptr;
}

// A mount change rebuilds the tray menu, as the GUI's MountUi does; nothing else.
class TrayMountUi : public MountUi
{
public:
    QCoro::Task<> setTrayContextMenu() override { co_await ShellTray::instance().setTrayContextMenu(); }
    void refreshLocalTabs() override { }
    QCoro::Task<bool> withProgress(std::function<QCoro::Task<bool>()> request) override
    {
        co_return co_await request();
    }
};

} // namespace

// The tray menu over a real rclone making real FUSE mounts on temporary folders: a mount made from the
// tray shows as mounted in the rebuilt menu, and unmount, Unmount all, Open and Show Window (with the
// app lock) do what their entries say.
class tst_ShellTray : public QObject
{
    Q_OBJECT

    std::unique_ptr<ViewTestWorld> m_world;
    std::unique_ptr<TestDir> m_files;
    QString m_remote;
    TrayRecordingWindow m_window;
    TrayMountUi m_mountUi;
    UrlRecorder m_opened;

    Mount saved(const QString &point)
    {
        Mount mount;
        mount.set(Mount::rcloneInfo, ConnectionController::instance().selectedConnectionInfo());
        mount.set(Mount::remoteName, m_remote);
        mount.set(Mount::remotePath, u"/"_s);
        mount.set(Mount::mountPoint, point);
        mount.set(Mount::mountCmdType, u"mount"_s);
        mount.set(Mount::id, runTask(Mount::insert(mount), 10000).value_or(-1));
        return mount;
    }

    // Clicks the entry and waits for the menu that the mount change rebuilds.
    bool clickAndWaitForMenu(const QString &key)
    {
        QSignalSpy built(&ShellTray::instance(), &ShellTray::menuBuilt);
        if (!runTask(ShellTray::instance().onTrayMenuItemClick(key), kTrayMountMs))
            return false;
        return built.wait(kTrayMountMs);
    }

    bool checked(qint64 id) const
    {
        const shellrules::TrayItem *item
            = trayItem(ShellTray::instance().items(), u"mount-remote-"_s + QString::number(id));
        return item && item->checked;
    }

private Q_SLOTS:
    void initTestCase()
    {
        if (!QFileInfo::exists(u"/dev/fuse"_s) || !mountdriver::isFusePresent())
            QSKIP("No /dev/fuse or no fusermount here: FUSE mounts cannot be made in this sandbox");
    }

    void init()
    {
        m_world = std::make_unique<ViewTestWorld>(TestWorld::Options { .rclone = true });
        QVERIFY(m_world->isReady());
        m_files = std::make_unique<TestDir>();
        m_files->createFile(u"hello.txt"_s, "hello");
        m_remote = m_world->rclone()->aliasFor(*m_files);
        QVERIFY(runTask(FetchRemoteList::instance().fetchAllRemoteDetails(), 20000).value_or(false));
        QVERIFY(runTask(MountController::instance().fetchMountOptions(), 30000));
        // As the GUI's wiring point installs it: a mount change rebuilds the tray menu.
        MountUi::install(&m_mountUi);
        WindowControl::install(&m_window);
        m_window.shown = 0;
        QDesktopServices::setUrlHandler(u"file"_s, &m_opened, "open");
        m_opened.opened.clear();
        QWidget context;
        QVERIFY(runTask(ShellTray::instance().setupTray(&context, &m_world->preferences()), 20000));
    }

    void cleanup()
    {
        QDesktopServices::unsetUrlHandler(u"file"_s);
        WindowControl::install(nullptr);
        TrayHooks::openRemote = {};
        Global::appLockActive = false;
        Global::lockedInTray = false;
        TrayHooks::unlockPrompt = {};
        if (m_world && m_world->rclone())
            m_world->rclone()->call(u"mount/unmountall"_s);
        if (m_world)
            fusemounts::unmountBelow(m_world->dir().path());
        m_world.reset();
        m_files.reset();
    }

    // A mount's entry mounts it and the menu built after it shows it ticked; the entry again unmounts it
    // and the tick goes.
    void mountFromTheTrayShowsMounted()
    {
        const QString point = m_world->dir().createDir(u"mnt/tray"_s);
        const Mount mount = saved(point);
        const qint64 id = mount.get(Mount::id, -1);
        QVERIFY(runTask(ShellTray::instance().setTrayContextMenu(), 20000));
        QVERIFY(trayItem(ShellTray::instance().items(), u"mount-remote-"_s + QString::number(id)));
        QVERIFY(!checked(id));

        QVERIFY(clickAndWaitForMenu(u"mount-remote-"_s + QString::number(id)));
        QVERIFY(checked(id));
        QVERIFY(fusemounts::fuseMountPoints().contains(point));
        QVERIFY(QFileInfo::exists(point + u"/hello.txt"_s));
        // The world's rclone is reached as an external connection: its folders are not opened here.
        QVERIFY(m_opened.opened.isEmpty());

        QVERIFY(clickAndWaitForMenu(u"mount-remote-"_s + QString::number(id)));
        QVERIFY(!checked(id));
        QTRY_VERIFY_WITH_TIMEOUT(!fusemounts::fuseMountPoints().contains(point), kTrayMountMs);
    }

    // Unmount all leaves every saved mount unmounted, and the menu says so.
    void unmountAllFromTheTray()
    {
        QList<qint64> ids;
        QStringList points;
        for (const QString &name : { u"one"_s, u"two"_s }) {
            points << m_world->dir().createDir(u"mnt/"_s + name);
            ids << saved(points.last()).get(Mount::id, -1);
            QVERIFY(clickAndWaitForMenu(u"mount-remote-"_s + QString::number(ids.last())));
        }
        QVERIFY(checked(ids.at(0)) && checked(ids.at(1)));
        QVERIFY(clickAndWaitForMenu(u"mount-remote-unmount-all"_s));
        QTRY_VERIFY_WITH_TIMEOUT(!checked(ids.at(0)) && !checked(ids.at(1)), kTrayMountMs);
        for (const QString &point : std::as_const(points))
            QTRY_VERIFY_WITH_TIMEOUT(!fusemounts::fuseMountPoints().contains(point), kTrayMountMs);
    }

    // The main window's timed tasks: the tray at 1 s once its notice was shown, the automatic mounts from
    // 2 s, one a second, only those marked; an extra window starts none of them.
    void timedStartUpTasks_data()
    {
        QTest::addColumn<int>("windowId");
        QTest::newRow("main window") << 0;
        QTest::newRow("extra window") << 1;
    }

    void timedStartUpTasks()
    {
        QFETCH(int, windowId);
        Global::windowId = windowId;
        const auto restore = qScopeGuard([] { Global::windowId = 0; });
        QList<Mount> mounts;
        QStringList points;
        for (const QString &name : { u"auto1"_s, u"manual"_s, u"auto2"_s }) {
            points << m_world->dir().createDir(u"mnt/"_s + name);
            Mount mount = saved(points.last());
            mount.set(Mount::autoMount, name.startsWith(u"auto"_s) ? 1 : 0);
            const auto updated = runTask(Mount::update(mount), 10000);
            QVERIFY(updated && updated->ok());
            mounts << mount;
        }
        m_world->preferences().setValue(u"tray_already_warned"_s, true);
        ManualClock &clock = m_world->clock();
        QWidget page;
        QSignalSpy built(&ShellTray::instance(), &ShellTray::menuBuilt);
        shelltasks::startMainPageTimedTasks(&page, &m_world->preferences());
        clock.advance(999);
        // Time passes on purpose: a millisecond early, the menu must not be built.
        QTest::qWait(50);
        QCOMPARE(built.count(), 0);
        clock.advance(1);
        if (windowId == 0)
            QVERIFY(built.wait(kTrayMountMs));
        const int timersBeforeRead = clock.pendingTimers();
        clock.advance(1000); // 2 s: the list of automatic mounts is read
        if (windowId == 0) {
            // The read has answered once the two automatic mounts wait on the clock, a second apart.
            QTRY_COMPARE_WITH_TIMEOUT(clock.pendingTimers(), timersBeforeRead - 1 + 2, kTrayMountMs);
        }
        for (int second = 0; second < 2; ++second)
            clock.advance(1000);
        if (windowId == 0) {
            QTRY_VERIFY_WITH_TIMEOUT(fusemounts::fuseMountPoints().contains(points.at(0)), kTrayMountMs);
            QTRY_VERIFY_WITH_TIMEOUT(fusemounts::fuseMountPoints().contains(points.at(2)), kTrayMountMs);
        } else {
            // Time passes on purpose: another window must not build the menu nor mount.
            QTest::qWait(1000);
            QCOMPARE(built.count(), 0);
            QVERIFY(!fusemounts::fuseMountPoints().contains(points.at(0)));
        }
        QVERIFY(!fusemounts::fuseMountPoints().contains(points.at(1)));
    }

    // Open lists the remotes and opens the chosen one in the shown window.
    void openRemoteShowsTheWindow()
    {
        QVERIFY(trayItem(ShellTray::instance().items(), u"open-remote-"_s + m_remote));
        QStringList opened;
        TrayHooks::openRemote = [&opened](const QString &name) { opened << name; };
        QVERIFY(runTask(ShellTray::instance().onTrayMenuItemClick(u"open-remote-"_s + m_remote), 10000));
        QCOMPARE(opened, QStringList { m_remote });
        QCOMPARE(m_window.shown, 1);
    }

    // With the app lock on and the window locked in the tray, Show Window asks to unlock first; a refused
    // unlock leaves the window hidden.
    void showWindowUnlocksFirst_data()
    {
        QTest::addColumn<bool>("locked");
        QTest::addColumn<bool>("unlocks");
        QTest::addColumn<int>("prompts");
        QTest::addColumn<int>("shown");
        QTest::newRow("no lock") << false << false << 0 << 1;
        QTest::newRow("locked, unlocked") << true << true << 1 << 1;
        QTest::newRow("locked, refused") << true << false << 1 << 0;
    }

    void showWindowUnlocksFirst()
    {
        QFETCH(bool, locked);
        QFETCH(bool, unlocks);
        QFETCH(int, prompts);
        QFETCH(int, shown);
        Global::appLockActive = locked;
        Global::lockedInTray = locked;
        int asked = 0;
        TrayHooks::unlockPrompt = [&asked, unlocks]() -> QCoro::Task<bool> {
            ++asked;
            co_return unlocks;
        };
        QVERIFY(runTask(ShellTray::instance().onTrayMenuItemClick(u"show-window"_s), 10000));
        QCOMPARE(asked, prompts);
        QCOMPARE(m_window.shown, shown);
    }
};

QTEST_MAIN(tst_ShellTray)
#include "tst_ShellTray.moc"
