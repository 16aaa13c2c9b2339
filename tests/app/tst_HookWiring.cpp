#include "app/AppEntry.h"
#include "app/GuiHooks.h"
#include "app/QtWindowControl.h"
#include "app/Vantrel.h"
#include "controller/SubsystemHooks.h"
#include "controller/connection/ConnectionController.h"
#include "controller/connection/ConnectionUi.h"
#include "controller/jobs/JobRunHooks.h"
#include "controller/jobs/JobStatusNotifier.h"
#include "controller/mounts/MountUi.h"
#include "controller/notify/NoticeHooks.h"
#include "controller/notify/NoticeUi.h"
#include "controller/rc/ApiHooks.h"
#include "controller/remotes/FetchRemoteList.h"
#include "controller/remotes/RemoteController.h"
#include "controller/remotes/RemotesHooks.h"
#include "db/Database.h"
#include "platform/DesktopNotifications.h"
#include "support/RunTask.h"
#include "support/ViewTestWorld.h"
#include "util/CoreUi.h"
#include "util/Global.h"
#include "util/RemotePath.h"
#include "util/WindowControl.h"
#include "util/comm/CommClient.h"
#include "view/components/FilePicker.h"
#include "view/components/GuiCoreUi.h"
#include "view/components/ShellKeys.h"
#include "view/connection/SynologyNASDetectionDialog.h"
#include "view/jobmanager/JobGroupInfoDialog.h"
#include "view/jobs/JobEditorHooks.h"
#include "view/shell/ShellTray.h"
#include "view/shell/ShellViews.h"
#include "view/shell/ShellWindow.h"

#include <QDialog>
#include <QLabel>
#include <QScopeGuard>
#include <QTest>

#include <memory>
#include <utility>

using namespace Qt::Literals::StringLiterals;

namespace {

// Every hook slot of the application, by name, and whether it is filled now.
QList<std::pair<QString, bool>> hookSlots()
{
    return {
        // The GUI's own implementations, not the stand-ins of core or of the test world.
        { u"CoreUi"_s, dynamic_cast<GuiCoreUi *>(&CoreUi::instance()) != nullptr },
        { u"WindowControl"_s, dynamic_cast<QtWindowControl *>(&WindowControl::instance()) != nullptr },
        { u"MountUi"_s, MountUi::installed() != nullptr },
        { u"NoticeUi"_s, dynamic_cast<GuiNoticeUi *>(NoticeUi::installed()) != nullptr },
        { u"ConnectionUi"_s, ConnectionUi::installed() != nullptr },
        { u"ApiHooks::isDropboxBusiness"_s, bool(ApiHooks::isDropboxBusiness) },
        { u"ApiHooks::getRemoteType"_s, bool(ApiHooks::getRemoteType) },
        { u"ApiHooks::fetchAllRemoteDetails"_s, bool(ApiHooks::fetchAllRemoteDetails) },
        { u"ApiHooks::iCloudListDirectory"_s, bool(ApiHooks::iCloudListDirectory) },
        { u"RemotesHooks::onICloudRemoteLoaded"_s, bool(RemotesHooks::onICloudRemoteLoaded) },
        { u"ConnectionHooks::rescheduleTasks"_s, bool(ConnectionHooks::rescheduleTasks) },
        { u"ConnectionHooks::initMountOptions"_s, bool(ConnectionHooks::initMountOptions) },
        { u"ConnectionHooks::logUsageEvent"_s, bool(ConnectionHooks::logUsageEvent) },
        { u"RemotesHooks::logUsageEvent"_s, bool(RemotesHooks::logUsageEvent) },
        { u"JobRunHooks::logUsageEvent"_s, bool(JobRunHooks::logUsageEvent) },
        { u"JobRunHooks::placeRefusal"_s, bool(JobRunHooks::placeRefusal) },
        { u"NoticeHooks::logUsageEvent"_s, bool(NoticeHooks::logUsageEvent) },
        { u"DesktopNotificationHooks::onResponse"_s, bool(DesktopNotificationHooks::onResponse) },
        { u"RemotePathHooks::pathStyle"_s, bool(RemotePathHooks::pathStyle) },
        { u"RemotePathHooks::configuredRemote"_s, bool(RemotePathHooks::configuredRemote) },
        { u"CommClientHooks::jobsRunning"_s, bool(CommClientHooks::jobsRunning) },
        { u"CommClientHooks::recordInterruptedRuns"_s, bool(CommClientHooks::recordInterruptedRuns) },
        { u"CommClientHooks::databaseMoving"_s, bool(CommClientHooks::databaseMoving) },
        { u"CommClientHooks::databaseMoved"_s, bool(CommClientHooks::databaseMoved) },
        { u"DatabaseHooks::moving"_s, bool(DatabaseHooks::moving) },
        { u"DatabaseHooks::moveEnded"_s, bool(DatabaseHooks::moveEnded) },
        { u"DatabaseHooks::otherWindowsRunning"_s, bool(DatabaseHooks::otherWindowsRunning) },
        { u"ShellViews::makeExplorerPanel"_s, bool(ShellViews::makeExplorerPanel) },
        { u"ShellViews::makeInfoView"_s, bool(ShellViews::makeInfoView) },
        { u"ShellViews::makeMenuBar"_s, bool(ShellViews::makeMenuBar) },
        { u"ShellViews::resetPanelTabs"_s, bool(ShellViews::resetPanelTabs) },
        { u"SynologyHandOff::openRemoteForm"_s, bool(SynologyHandOff::openRemoteForm) },
        { u"JobEditorHooks::openDryRun"_s, bool(JobEditorHooks::openDryRun) },
        { u"JobEditorHooks::showJobManager"_s, bool(JobEditorHooks::showJobManager) },
        { u"TrayHooks::newMount"_s, bool(TrayHooks::newMount) },
        { u"TrayHooks::openRemote"_s, bool(TrayHooks::openRemote) },
        { u"TrayHooks::unlockPrompt"_s, bool(TrayHooks::unlockPrompt) },
    };
}

// The hooks whose subsystem or view is not part of the application yet; each leaves this list when its
// view installs it.
const QStringList kNotBuiltYet {};

} // namespace

class tst_HookWiring : public QObject
{
    Q_OBJECT

    // Runs the GUI's wiring points as the start order does, with a root view of the world's preferences
    // (the world has run core's, installSubsystemHooks()).
    std::unique_ptr<Vantrel> wire(ViewTestWorld &world)
    {
        auto root = std::make_unique<Vantrel>(&world.preferences());
        installGuiHooks(root.get());
        return root;
    }

private Q_SLOTS:
    // After the core and GUI wiring points, no hook is empty unless its view is not built yet; a listed
    // hook that is filled leaves the list, and the end of the view test world empties every slot again.
    void everyHookIsFilledAtTheWiringPoints()
    {
        QStringList names;
        {
            ViewTestWorld world;
            QVERIFY(world.isReady());
            std::unique_ptr<Vantrel> root = wire(world);
            QStringList empty;
            QStringList listedButFilled;
            for (const auto &[name, filled] : hookSlots()) {
                names << name;
                if (!filled && !kNotBuiltYet.contains(name))
                    empty << name;
                if (filled && kNotBuiltYet.contains(name))
                    listedButFilled << name;
            }
            QVERIFY2(empty.isEmpty(), qPrintable(u"Left empty by the wiring points: "_s + empty.join(u", "_s)));
            QVERIFY2(listedButFilled.isEmpty(),
                     qPrintable(u"Filled, so no longer waiting for a view: "_s + listedButFilled.join(u", "_s)));
        }
        for (const QString &listed : kNotBuiltYet)
            QVERIFY2(names.contains(listed), qPrintable(u"Not a hook slot: "_s + listed));

        // The world's end empties every slot again, so the next test starts from nothing.
        QStringList filled;
        for (const auto &[name, isFilled] : hookSlots()) {
            if (isFilled)
                filled << name;
        }
        QVERIFY2(filled.isEmpty(), qPrintable(u"Not emptied by the resets: "_s + filled.join(u", "_s)));
    }

    // Ctrl+W takes the window system's way out: the close request of the root (the tray notice, then
    // hiding in the tray), once per press.
    void ctrlWClosesTheWindow()
    {
        ViewTestWorld world;
        QVERIFY(world.isReady());
        std::unique_ptr<Vantrel> root = wire(world);
        shellwindow::trayHostAvailable = [] { return true; };
        const auto noTray = qScopeGuard([] { shellwindow::trayHostAvailable = {}; });
        int notices = 0;
        dialogseam::queueDialogAction([&notices](QDialog *dialog) {
            ++notices;
            dialogseam::press(u"choiceButton0"_s)(dialog);
        });
        root->show();
        ShellKeys &keys = ShellKeys::instance();
        keys.handle(QEvent::KeyPress, Qt::Key_Control, false, false);
        keys.handle(QEvent::KeyPress, Qt::Key_W, false, false);
        keys.handle(QEvent::KeyRelease, Qt::Key_W, false, false);
        keys.handle(QEvent::KeyRelease, Qt::Key_Control, false, false);
        QTRY_VERIFY(!root->isVisible());
        QCOMPARE(notices, 1);
        QVERIFY(world.preferences().value(u"tray_already_warned"_s).toBool());
        // W alone closes nothing.
        root->show();
        keys.handle(QEvent::KeyPress, Qt::Key_W, false, false);
        keys.handle(QEvent::KeyRelease, Qt::Key_W, false, false);
        // Time passes on purpose: nothing may close.
        QTest::qWait(50);
        QVERIFY(root->isVisible());
    }

    // Where the desktop has no tray, closing the main window is the way out: the tray's Exit runs, with
    // its question while jobs run (answered Cancel here: the application and its window stay), and the
    // notice that the application keeps running in the background is not shown.
    void closeWithoutATrayQuitsAsExitDoes()
    {
        ViewTestWorld world;
        QVERIFY(world.isReady());
        std::unique_ptr<Vantrel> root = wire(world);
        shellwindow::trayHostAvailable = [] { return false; };
        const auto noTray = qScopeGuard([] { shellwindow::trayHostAvailable = {}; });
        // A job is running in this window: the job monitor follows it.
        QVERIFY(runTask(JobStatusNotifier::instance().addJobStatusFetch(7, {}, JobGroupType::copy, u"src"_s)));
        const auto noJobs = qScopeGuard([] { JobStatusNotifier::instance().reset(); });
        QVERIFY(JobStatusNotifier::instance().hasRunningJobs());
        root->show();
        QVERIFY(root->isVisible());
        QStringList texts;
        dialogseam::queueDialogAction([&texts](QDialog *dialog) {
            for (const QLabel *label : dialog->findChildren<QLabel *>())
                texts << label->text();
            dialogseam::press(u"choiceButton1"_s)(dialog);
        });
        root->close();
        QTRY_VERIFY_WITH_TIMEOUT(!texts.isEmpty(), 10000);
        const QString text = texts.join(u' ');
        QVERIFY2(text.contains(u"Are you sure you want to quit the app and cancel all active transfers?"_s),
                 qPrintable(text));
        QCOMPARE(dialogseam::openedDialogs().size(), 1);
        QVERIFY(root->isVisible());
        QVERIFY(!root->isMinimized());
        QVERIFY(!world.preferences().contains(u"tray_already_warned"_s));
    }

    // Uploads and downloads ask core's CoreUi for files and folders; once wired it opens the application's
    // pickers: a picked file is one upload source (its size read from the file later), a cancelled picker
    // gives nothing.
    void pickersOpenTheFilePicker()
    {
        ViewTestWorld world;
        QVERIFY(world.isReady());
        std::unique_ptr<Vantrel> root = wire(world);
        auto *view = new QWidget(root.get());
        FilePicker::setNextResult(FilePicker::Kind::openFile, u"/data/a.txt"_s);
        const auto files = runTask(CoreUi::instance().pickFiles(ViewRef(view), u"/data"_s));
        QVERIFY(files);
        QCOMPARE(files->size(), 1);
        QCOMPARE(files->first().path, u"/data/a.txt"_s);
        QVERIFY(!files->first().size);
        FilePicker::setNextResult(FilePicker::Kind::openFile, QString());
        const auto cancelled = runTask(CoreUi::instance().pickFiles(ViewRef(view), QString()));
        QVERIFY(cancelled && cancelled->isEmpty());
        FilePicker::setNextResult(FilePicker::Kind::folder, u"/downloads"_s);
        QCOMPARE(runTask(CoreUi::instance().pickFolder(ViewRef(view))), std::optional(u"/downloads"_s));
        FilePicker::setNextResult(FilePicker::Kind::folder, QString());
        QCOMPARE(runTask(CoreUi::instance().pickFolder(ViewRef())), std::optional(QString()));
    }

    // A job run from a dialog closes that dialog, and only a dialog: a view on the root window stays.
    void jobStartClosesTheDialogItRanFrom()
    {
        ViewTestWorld world;
        QVERIFY(world.isReady());
        std::unique_ptr<Vantrel> root = wire(world);
        root->show();
        auto *dialog = new QDialog(root.get());
        auto *inDialog = new QWidget(dialog);
        dialog->show();
        QVERIFY(dialog->isVisible());
        auto *onRoot = new QWidget(root.get());
        CoreUi::instance().closeTopRoute(ViewRef(onRoot));
        QVERIFY(root->isVisible());
        QVERIFY(dialog->isVisible());
        CoreUi::instance().closeTopRoute(ViewRef(inDialog));
        QVERIFY(!dialog->isVisible());
        QVERIFY(root->isVisible());
    }
};

QTEST_MAIN(tst_HookWiring)
#include "tst_HookWiring.moc"
