#include "controller/SubsystemHooks.h"

#include "controller/UsageDataCollector.h"
#include "controller/connection/ConnectionController.h"
#include "controller/connection/ConnectionUi.h"
#include "controller/icloud/ICloudProvider.h"
#include "controller/jobs/JobRunHooks.h"
#include "controller/jobs/JobStatusNotifier.h"
#include "controller/jobs/RunHandover.h"
#include "controller/mounts/MountController.h"
#include "controller/mounts/MountService.h"
#include "controller/mounts/MountUi.h"
#include "controller/notify/JobNotices.h"
#include "controller/notify/NoticeHooks.h"
#include "controller/notify/NoticeUi.h"
#include "controller/rc/ApiHooks.h"
#include "controller/remotes/FetchRemoteList.h"
#include "controller/remotes/RemoteController.h"
#include "controller/remotes/RemotesHooks.h"
#include "controller/scheduler/TaskScheduler.h"
#include "controller/settings/SettingsController.h"
#include "db/Database.h"
#include "platform/DesktopNotifications.h"
#include "platform/HostSystem.h"
#include "platform/PseudoTerminal.h"
#include "util/Global.h"
#include "util/RemotePath.h"
#include "util/comm/CommClient.h"
#include "util/comm/CommServer.h"
#include "web_server/DbRoutes.h"

void installSubsystemHooks()
{
    // Later subsystems add their line here, each under a comment naming what it answers.

    // The terminal tab's shells and their jobs end with the process, also on a planned end that skips
    // every destructor.
    setExitStep(QStringLiteral("terminals"), &PseudoTerminal::endAll);

    // The remote list answers the client's questions about remotes (Dropbox Business, backend types)
    // and reloads after a remote is created, updated or deleted.
    ApiHooks::isDropboxBusiness
        = [](const QString &name) { return FetchRemoteList::instance().isDropboxBusiness(name); };
    ApiHooks::getRemoteType = [](const QString &name) { return FetchRemoteList::instance().getRemoteType(name); };
    ApiHooks::fetchAllRemoteDetails = [] { return FetchRemoteList::instance().fetchAllRemoteDetails(); };

    // Listings of the iCloud Photos remote come from the current photo adapter; the remote list fills
    // that slot when it brings the remote and no sign-in or restore has filled it yet.
    ApiHooks::iCloudListDirectory = [](QString path) { return icloud::listCurrentAdapter(std::move(path)); };
    RemotesHooks::onICloudRemoteLoaded = [](const RemoteItem &item) { icloud::adoptRemoteItem(item); };

    // The path rules follow the operating system of the rclone we talk to; with no connection
    // selected, the one we run on.
    RemotePathHooks::pathStyle = [] {
        const ConnectionController &connections = ConnectionController::instance();
        if (!connections.selectedConnection())
            return platform::operatingSystem() == QStringLiteral("windows") ? PathStyle::Windows : PathStyle::Posix;
        return connections.isWindows() ? PathStyle::Windows : PathStyle::Posix;
    };
    // The root rule follows a remote that wraps another place (an alias, a crypt, a union, ...) or a local
    // remote to the local folder it stands on, as the remote list knows them; a remote the list does not
    // hold (not loaded yet) is judged by its text.
    RemotePathHooks::configuredRemote = [](const QString &name) -> std::optional<RemotePathHooks::ConfiguredRemote> {
        const std::optional<RemoteItem> item = FetchRemoteList::instance().getRemoteItem(name);
        if (!item)
            return std::nullopt;
        return RemotePathHooks::ConfiguredRemote { item->remoteType,
                                                   item->getOption(QStringLiteral("remote")).toString(),
                                                   item->getOption(QStringLiteral("upstreams")).toString() };
    };

    // A change of connection reloads the mount options and mount types of the newly selected rclone.
    ConnectionHooks::initMountOptions = [] { return MountController::instance().init(); };

    // An extra window tells the main window whether it has jobs running (the quit confirmation): the
    // transfer monitor knows.
    CommClientHooks::jobsRunning = [] { return JobStatusNotifier::instance().hasRunningJobs(); };
    // Told to quit by the main window, an extra window ends its runs as the main window does at its own quit:
    // stopped and recorded when the quit cancels every transfer, handed over to the next start when rclone
    // keeps running.
    CommClientHooks::recordInterruptedRuns = []() -> QCoro::Task<> {
        if (SettingsController::instance().state().killRcloneWithApp)
            co_await JobStatusNotifier::instance().interruptAll();
        else
            co_await runhandover::handOver();
    };

    // A change of the selected connection, once its remote list has loaded, reschedules the scheduler
    // to that connection's jobs and batch jobs.
    ConnectionHooks::rescheduleTasks = []() -> QCoro::Task<> {
        TaskScheduler::instance().rescheduleTasks();
        co_return;
    };

    // A move of the database is heard by every holder: the extra windows stop using the file while it moves
    // and then open it where it is, and the scheduler reads its tasks from the database open now.
    DatabaseHooks::moving
        = [] { Global::commServer().broadcastMessage(QLatin1StringView(CommMessage::databaseMoving)); };
    DatabaseHooks::moveEnded = [](bool switched) {
        Global::commServer().broadcastMessage(QLatin1StringView(CommMessage::databaseMoved));
        if (switched)
            TaskScheduler::instance().rescheduleTasks();
    };
    DatabaseHooks::otherWindowsRunning = [] { return Global::commServer().windowsWithJobsRunning(); };
    CommClientHooks::databaseMoving = [] { return pauseDatabaseForMove(); };
    CommClientHooks::databaseMoved = [] { return resumeDatabaseAfterMove(); };

    // A click on a desktop notification's "See details" opens the finished job group's details.
    DesktopNotificationHooks::onResponse = [](NotificationResponse response) {
        QCoro::connect(JobNotices::openJobGroupDetails(std::move(response)), &DesktopNotifications::instance(), [] {});
    };

    // Every usage event of core goes to the one collector of the process (made on the first event).
    auto logUsageEvent = [](const QString &event, const QVariantMap &parameters) {
        UsageDataCollector::instance().logEvent(event, parameters);
    };
    ConnectionHooks::logUsageEvent = logUsageEvent;
    RemotesHooks::logUsageEvent = logUsageEvent;
    JobRunHooks::logUsageEvent = logUsageEvent;
    // A saved job runs, by whatever way it is started, only as far as a change of it through the web may reach.
    JobRunHooks::placeRefusal = [](Job job, std::optional<ConnectionInfo> on) {
        return DbRoutes::placeRefusal(std::move(job), std::move(on));
    };
    NoticeHooks::logUsageEvent = [](QString event) { UsageDataCollector::instance().logEvent(event); };
}

void resetSubsystemHooks()
{
    ApiHooks::reset();
    RemotesHooks::reset();
    RemotePathHooks::reset();
    ConnectionHooks::reset();
    CommClientHooks::reset();
    DatabaseHooks::reset();
    JobRunHooks::reset();
    DesktopNotificationHooks::reset();
    NoticeHooks::reset();
    MountUi::install(nullptr);
    NoticeUi::install(nullptr);
    ConnectionUi::install(nullptr);
}
