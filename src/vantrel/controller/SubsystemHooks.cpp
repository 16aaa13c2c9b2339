#include "controller/SubsystemHooks.h"

#include "controller/ApiHooks.h"
#include "controller/BatchRunHooks.h"
#include "controller/ConnectionController.h"
#include "controller/FetchRemoteList.h"
#include "controller/ICloudProvider.h"
#include "controller/JobRunHooks.h"
#include "controller/JobRunner.h"
#include "controller/MountController.h"
#include "controller/TaskScheduler.h"
#include "controller/notify/JobNotices.h"
#include "controller/provider/JobStatusNotifier.h"
#include "platform/DesktopNotifications.h"
#include "util/Global.h"
#include "util/RemotePath.h"
#include "util/comm/CommServer.h"
#include "web_server/WebServerHooks.h"

#include <QSysInfo>

namespace {

JobRunGroup toJobRunGroup(const JobGroupInfo &group)
{
    JobRunGroup run;
    run.groupId = group.jobGroupId;
    run.errors = group.errors;
    run.totalBytes = group.totalBytes;
    run.totalTransfers = group.totalTransfers;
    run.transfers = group.transfers;
    run.transferTime = group.transferTime;
    for (const TransferredItem &item : group.transferredItems)
        run.files.append({ item.name.value_or(QString()), item.error.value_or(QString()) });
    run.lastError = group.errorMessage;
    run.cancelled = group.isCancelJob;
    run.startTime = group.startTime;
    run.type = group.jobGroupType;
    run.source = group.srcRemotePathFormatted();
    run.destination = group.dstRemotePathFormatted();
    return run;
}

QCoro::Task<> finishRun(std::function<QCoro::Task<>(std::optional<JobRunGroup>)> finished, JobGroupInfoPtr group)
{
    if (finished)
        co_await finished(group ? std::optional<JobRunGroup>(toJobRunGroup(*group)) : std::nullopt);
}

} // namespace

void installSubsystemHooks()
{
    // Later subsystems add their line here, each under a comment naming what it answers.

    // The remote list answers the client's questions about remotes (Dropbox Business, backend types)
    // and reloads after a remote is created, updated or deleted.
    ApiHooks &api = ApiHooks::instance();
    api.isDropboxBusiness = [](const QString &name) { return FetchRemoteList::instance().isDropboxBusiness(name); };
    api.getRemoteType = [](const QString &name) { return FetchRemoteList::instance().getRemoteType(name); };
    api.fetchAllRemoteDetails = [] { return FetchRemoteList::instance().fetchAllRemoteDetails(); };

    // Listings of the iCloud Photos remote come from the current photo adapter; the remote list fills
    // that slot when it brings the remote and no sign-in or restore has filled it yet.
    api.iCloudListDirectory = [](QString path) { return icloud::listCurrentAdapter(std::move(path)); };
    FetchRemoteList::instance().onICloudRemoteLoaded = [](const RemoteItem &item) { icloud::adoptRemoteItem(item); };

    // The path rules follow the operating system of the rclone we talk to; with no connection
    // selected, the one we run on.
    setRemotePathStyleSource([] {
        const ConnectionController &connections = ConnectionController::instance();
        if (!connections.selectedConnection())
            return QSysInfo::productType() == QStringLiteral("windows") ? PathStyle::Windows : PathStyle::Posix;
        return connections.isWindows() ? PathStyle::Windows : PathStyle::Posix;
    });

    // A change of connection reloads the mount options and mount types of the newly selected rclone.
    ConnectionController::instance().hooks().initMountOptions = [] { return MountController::instance().init(); };

    // The per-window preference keys count the windows the comm server has logged in.
    Global::setCommClientCountSource([] { return Global::commServer().clientCount(); });

    // A change of the selected connection, once its remote list has loaded, reschedules the scheduler
    // to that connection's jobs and batch jobs.
    ConnectionController::instance().hooks().rescheduleTasks = []() -> QCoro::Task<> {
        TaskScheduler::instance().rescheduleTasks();
        co_return;
    };

    // The job runner follows its rclone jobs through the transfer monitor; the run's completion sees
    // the finished group. The notice senders and the batch engine add their lines here once they exist.
    JobRunHooks::addJobStatusFetch = [](JobRunRegistration registration) {
        JobStatusFetchOptions options;
        options.dstRemote = registration.destination;
        options.jobGroupVisible = registration.visible;
        options.jobManagerJobId = registration.jobManagerJobId;
        options.jobName = registration.jobName;
        options.onJobFinished = [finished = registration.onJobFinished](JobGroupInfoPtr group) {
            return finishRun(finished, std::move(group));
        };
        JobStatusNotifier::instance().addJobStatusFetch(registration.rcloneJobId, registration.refreshFolders,
                                                        registration.type, registration.source, options);
    };

    // A click on a desktop notification's "See details" opens the finished job group's details.
    DesktopNotifications::responseHandler = [](NotificationResponse response) {
        QCoro::connect(JobNotices::openJobGroupDetails(std::move(response)), &DesktopNotifications::instance(), [] {});
    };

    // The web server's run route starts a saved job as a manual run, as the job manager does.
    WebServerHooks::runJob = [](Job job) { return runJob(std::move(job), ViewRef()); };
}

void resetSubsystemHooks()
{
    ApiHooks::instance() = ApiHooks {};
    FetchRemoteList::instance().onICloudRemoteLoaded = {};
    setRemotePathStyleSource({});
    ConnectionController::instance().hooks().initMountOptions = {};
    Global::setCommClientCountSource(nullptr);
    ConnectionController::instance().hooks().rescheduleTasks = {};
    JobRunHooks::reset();
    BatchRunHooks::reset();
    DesktopNotifications::responseHandler = {};
    WebServerHooks::reset();
}
