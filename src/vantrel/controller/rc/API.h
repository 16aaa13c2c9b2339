#pragma once

#include "controller/rc/ApiTypes.h"
#include "controller/rc/RcloneFlags.h"
#include "model/ConnectionInfo.h"
#include "model/JobGroupType.h"
#include "model/RcFailure.h"
#include "model/RcTarget.h"
#include "model/RunRequest.h"
#include "util/ViewRef.h"

#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>

#include <chrono>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

class DiskUsage;
class HttpClient;
struct GetVersionResult;
struct JobStatus;
struct MountPoint;
struct RcloneCommand;
struct RemoteFsInfo;
struct StatsItem;
struct TransferredItem;

// The outcome of config/create or config/update. error: rclone's reason of a refusal or the reason the
// request failed, redacted, for the form to show; none when no reason came (an answer that is not
// JSON), and the form then keeps what it shows.
struct RemoteChangeResult
{
    bool ok = false;
    std::optional<QString> error;
};

// The client of rclone's remote-control interface. Holds no state (apart from the listing cache and the
// test seams); every operation is a static coroutine that sends its requests to the target of the selected
// connection (selectedTarget(), taken when it starts) and answers a plain value: failures are values, never
// exceptions. Its call log entries go to the window's API call log (APICallLogNotifier). All run on the UI thread;
// large answers are decoded on a worker.
class API
{
public:
    // ---- Frame ----
    // The target of a request that names no connection: the selected connection's, as RcConnections
    // builds it (no address and no login without a selected connection). The operations below take it
    // once, when they start; this is the one place that reads the selected connection for them.
    static RcTarget selectedTarget();
    static std::unique_ptr<HttpClient> getHttpClient(bool disableSSLVerification);
    static QString prepareFs(const QString &fs);

    // The limit of the wait for a response's headers (30 s); tests shorten it.
    static std::chrono::milliseconds responseTimeout();
    // Seen by tests: a short wait for a fake server that never answers.
    static void setResponseTimeout(std::chrono::milliseconds timeout);

    // ---- Listing ----
    static QCoro::Task<QList<FileItem>> fetchChildFileItems(FileItem folder, bool dirsOnly,
                                                            ListingOptions options = {});
    static QCoro::Task<ListingResult> fetchChildFileItemsResult(FileItem folder, bool dirsOnly,
                                                                ListingOptions options = {});
    // Seen by tests: a folder listed anew by rclone in each case and each burst of typing, where the application would
    // answer from its cache.
    static void clearFileItemCache();

    // ---- File and folder jobs (job id; 0 without "jobid"; -1 on failure) ----
    // Those that take a connection (on) send to it, with its login as known now, whatever is selected
    // meanwhile; without one they go to the selected connection.
    static QCoro::Task<qint64> copyFileJob(QString srcRemote, QString srcPath, QString dstRemote, QString dstPath,
                                           bool async, JobGroupType type, ViewRef ref);
    // Copies one file of a local folder (the folder itself is rclone's source file system) asynchronously.
    static QCoro::Task<qint64> copyLocalFileJob(QString localFolder, QString fileName, QString dstRemote,
                                                QString dstPath, JobGroupType type, ViewRef ref);
    static QCoro::Task<qint64> moveFileJob(QString srcRemote, QString srcPath, QString dstRemote, QString dstPath,
                                           JobGroupType type, ViewRef ref);
    static QCoro::Task<qint64> syncCopyJob(QString srcFs, QString dstFs, JobGroupType type, ViewRef ref,
                                           SyncJobOptions options = {}, std::optional<ConnectionInfo> on = {});
    static QCoro::Task<qint64> syncSyncJob(QString srcFs, QString dstFs, JobGroupType type, ViewRef ref,
                                           SyncJobOptions options = {}, std::optional<ConnectionInfo> on = {});
    // What rclone made of the request: the job, its refusal with the status code, or no answer.
    static QCoro::Task<JobStartAnswer> syncMoveJob(QString srcFs, QString dstFs, JobGroupType type, ViewRef ref,
                                                   SyncJobOptions options = {}, std::optional<ConnectionInfo> on = {});
    static QCoro::Task<qint64> syncBisyncJob(QString path1, QString path2, JobGroupType type, ViewRef ref,
                                             BisyncJobOptions options, std::optional<ConnectionInfo> on = {});
    static QCoro::Task<qint64> deleteJob(QString fs, QString path, ViewRef ref, DeleteJobOptions options = {});
    static QCoro::Task<qint64> deleteSingleFileJob(QString fs, QString path, ViewRef ref);
    static QCoro::Task<qint64> purgeJob(QString fs, QString path, ViewRef ref, std::optional<ConnectionInfo> on = {});
    static QCoro::Task<qint64> deleteEmptyDirectoryJob(QString fs, QString path, ViewRef ref);
    static QCoro::Task<qint64> createDirectoryJob(QString fs, QString path, JobGroupType type, ViewRef ref,
                                                  bool async = false, std::optional<ConnectionInfo> on = {});

    // The request that started rclone's job jobId on that connection, as it was sent (its "How the first run
    // was followed" left empty): taken once, by the job's registration with the monitor; none for a job this
    // process did not start, or one whose request was taken already.
    static std::optional<RunRequest> takeStartedRequest(const std::optional<ConnectionInfo> &connection, qint64 jobId);
    // Sends a request that started a job again, as it is, to the connection it first went to (with that
    // connection's login as known now), whatever is selected meanwhile. A request that went to no connection
    // is not sent.
    static QCoro::Task<JobStartAnswer> resendJob(RunRequest request, ViewRef ref);

    // ---- Job status, statistics, transfers, cancel (no view, no API call log) ----
    static QCoro::Task<StatsItem> coreStatsJob(qint64 jobId);
    static QCoro::Task<JobStatus> getJobStatus(qint64 jobId);
    static QCoro::Task<QList<TransferredItem>> fetchTransferredJob(qint64 jobId);
    // Seen by tests: rclone's job/stop alone, without the job service's end of the run it stops.
    static QCoro::Task<bool> cancelJob(qint64 jobId);

    // ---- core/command runs and rclone's help ----
    // Seen by tests: a sync, a copy and a delete as one core/command run each, with their command lines; no
    // view of this system starts one.
    static QCoro::Task<CoreCommandResult> runSyncJobWithCoreCommand(QString srcFs, QString dstFs, JobGroupType type,
                                                                    ViewRef ref, CoreCommandSyncOptions options);
    static QCoro::Task<CoreCommandResult> runCopyJobWithCoreCommand(QString srcFs, QString dstFs, ViewRef ref,
                                                                    CoreCommandCopyOptions options);
    static QCoro::Task<CoreCommandResult> runDeleteJobWithCoreCommand(QString fs, QString command, ViewRef ref,
                                                                      QString configPath, QStringList excludeRule,
                                                                      bool removeEmptyFolders);
    // rclone's command as a dry run of the positional words (file systems) with the flags, each "--name" or
    // "--name=value": the command line of rcloneflags::dryRunArguments, with what rclone's help says of the
    // command's flags. A flag refused there ends the run before rclone hears of it: the result's error
    // names it and notSent is set.
    static QCoro::Task<CoreCommandResult> runDryRunWithCoreCommand(QString command, QStringList positionals,
                                                                   QStringList flags, JobGroupType type, ViewRef ref);
    // Which flags of the command need a value and which may stand alone, as rclone's help on the selected
    // connection lists them (its global flags and the command's own); none when rclone could not be asked.
    // Asked once per connection and command.
    static QCoro::Task<std::optional<rcloneflags::FlagKinds>> fetchFlagKinds(QString command);
    static QCoro::Task<CoreCommandResult> dedupeWithCoreCommand(QString path);
    static QCoro::Task<QList<RcloneCommand>> getRcloneCommands();
    static QCoro::Task<QString> getCommandHelp(QString command);
    static QList<RcloneCommand> parseRcloneCommands(const QString &helpOutput);
    // Seen by tests: the command lines of those core/command runs, checked without running rclone.
    static QStringList syncCoreCommandArgs(const QString &srcFs, const QString &dstFs,
                                           const CoreCommandSyncOptions &options);
    static QStringList copyCoreCommandArgs(const QString &srcFs, const QString &dstFs,
                                           const CoreCommandCopyOptions &options);
    static QStringList deleteCoreCommandArgs(const QString &fs, const QString &command, const QString &configPath,
                                             const QStringList &excludeRule, bool removeEmptyFolders);

    // ---- Remote configuration ----
    static QCoro::Task<QStringList> fetchRemoteItems();
    // The same with its failures told apart from a configuration without remotes: none when rclone could
    // not be asked, refused, or gave an unreadable answer. Writes the log lines of fetchRemoteItems.
    static QCoro::Task<std::optional<QStringList>> fetchRemoteItemsResult();
    static QCoro::Task<QVariantMap> fetchRemoteDetails(QString remoteName);
    // The same of a given target: the questions of one reload stay with the connection it began with.
    static QCoro::Task<std::optional<QStringList>> fetchRemoteItemsResult(RcTarget target);
    static QCoro::Task<QVariantMap> fetchRemoteDetails(QString remoteName, RcTarget target);
    // Every remote's stored options (with its "type") by name, as rclone's configuration holds them now
    // (config/dump); none when rclone could not be asked or gave an unreadable answer. The options hold
    // secrets: nothing of the answer is logged.
    static QCoro::Task<std::optional<QMap<QString, QVariantMap>>> fetchConfigDump();
    // The backends of rclone's catalogue, each as rclone describes it.
    static QCoro::Task<QList<QJsonObject>> fetchProviders();
    // On success the remote list is read again.
    static QCoro::Task<RemoteChangeResult> createRemote(QString remoteName, RemoteConfigRequest item,
                                                        bool nonInteractive = false);
    static QCoro::Task<RemoteChangeResult> updateRemote(QString remoteName, RemoteConfigRequest item);
    static QCoro::Task<bool> deleteRemote(QString remoteName);
    static QCoro::Task<QString> getConfigPath();
    static QCoro::Task<bool> clearFsCache();
    // Wakes rclone's authorisation server (a GET of "/", no credentials) on the host of the selected
    // connection (127.0.0.1 for the embedded rclone; nothing is sent without a connection), so that a
    // config/create waiting for a browser login comes back. Its port is 53682; tests point it at a fake.
    static QCoro::Task<void> getRequestOnAuthWebServer();
    // Seen by tests: the browser-login server's port moved to a fake's on 127.0.0.1, and put back after.
    static quint16 authWebServerPort();
    static void setAuthWebServerPort(quint16 port);

    // ---- Queries ----
    // Probes a connection (a form passes it with its edited texts laid over); the answer carries the
    // system and version it learnt, for the caller to apply.
    static QCoro::Task<GetVersionResult> getVersion(ConnectionInfo connection, ViewRef ref = {});
    static QCoro::Task<std::optional<QVariantMap>> getSize(QString fs, QString path);
    static QCoro::Task<std::optional<QString>> getPublicLink(QString fs, QString path);
    static QCoro::Task<std::optional<FileItem>> checkFolderExists(QString fs, QString path);
    static QCoro::Task<std::optional<RemoteFsInfo>> getFsInfo(QString fs);
    static QCoro::Task<std::optional<RemoteFsInfo>> getFsInfo(QString fs, RcTarget target);
    // The remote's usage (-1 where unknown); a time-out of rclone's answer is reported to the caller.
    static QCoro::Task<RemoteAboutAnswer> fetchRemoteAbout(QString remoteName);
    // rclone's "core/du" for a directory of the selected connection's machine; none on any failure.
    static QCoro::Task<std::optional<DiskUsage>> getDiskUsage(QString dir);
    static QCoro::Task<QList<CompareItem>> fetchComparison(QString srcFs, QString dstFs);
    static QCoro::Task<ComparisonResult> fetchComparisonResult(QString srcFs, QString dstFs);

    // ---- Mounts ----
    static QCoro::Task<bool> mount(QString fs, QString mountPoint, QString mountType, QVariantMap mountOptions,
                                   QVariantMap vfsOptions, ViewRef ref, std::optional<QVariantMap> extraConfig);
    static QCoro::Task<bool> unmount(QString mountPoint, ViewRef ref);
    static QCoro::Task<bool> unmountAllActiveMounts(ViewRef ref);
    static QCoro::Task<QList<MountPoint>> fetchMountList();
    static QCoro::Task<QJsonObject> fetchMountTypes();
    static QCoro::Task<QJsonObject> fetchMountOptions();

private:
    static QCoro::Task<JobStartAnswer> startJob(QString endpoint, QJsonObject body, QString jobGroupText, RcCall call,
                                                QString operation, ViewRef ref, bool testTooManyOpenFiles = false,
                                                std::optional<ConnectionInfo> on = {});
    static QCoro::Task<JobStartAnswer> startJobOn(RunRequest request, RcTarget target, ViewRef ref,
                                                  bool testTooManyOpenFiles);
};

// rclone's log output (with --use-json-log, one JSON object per line) as the texts of its JSON records,
// in order. Lines that are not a JSON object are left out.
QStringList extractJsonStrings(const QString &text);
