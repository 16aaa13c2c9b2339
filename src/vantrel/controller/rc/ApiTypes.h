#pragma once

#include "model/CompareItem.h"
#include "model/FileItem.h"
#include "model/RemoteAbout.h"

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>

#include <optional>
#include <utility>

// The options and answers of API's operations: what its callers build and read.

// What rclone made of a request that starts a job.
struct JobStartAnswer
{
    enum class Outcome {
        started, // rclone took the job: jobId is its id (0 when it ran the request at once and gave none)
        refused, // rclone answered with an HTTP error, statusCode
        failed, // no answer, or one that could not be read (reported to the user already)
    };
    Outcome outcome = Outcome::failed;
    qint64 jobId = -1;
    int statusCode = 0;

    static JobStartAnswer started(qint64 id) { return { Outcome::started, id, 0 }; }
    static JobStartAnswer refused(int status) { return { Outcome::refused, -1, status }; }
    static JobStartAnswer failed() { return {}; }
    // The job's id; -1 unless rclone took the job.
    qint64 id() const { return outcome == Outcome::started ? jobId : -1; }

    bool operator==(const JobStartAnswer &) const = default;
};

// Options of the sync family (sync/copy, sync/sync, sync/move) and of sync/bisync.
struct SyncJobOptions
{
    int transfers = 4;
    int checkers = 8;
    int multiThreadStreams = 4;
    int retries = 3;
    bool checkSum = false;
    // As the job configuration stores them: texts. The depth is sent as an integer.
    std::optional<QString> maxDepth;
    std::optional<QString> maxAge;
    std::optional<QString> maxSize;
    std::optional<QStringList> excludeRule;
    // Command-line flag names without dashes to values, from the user's custom flags.
    std::optional<QVariantMap> extraConfig;
    // Further members of the request's "_filter" (rclone's filter option names); they override the
    // members above of the same name.
    QJsonObject extraFilter;
    // sync/sync and sync/copy.
    bool isCreateEmptySrcDirs = true;
};

struct BisyncJobOptions
{
    int transfers = 4;
    int checkers = 8;
    int multiThreadStreams = 4;
    int retries = 3;
    bool checkSum = false;
    bool createEmptySrcDirs = true;
    bool force = false;
    bool resync = false;
    std::optional<QString> maxDepth;
    std::optional<QString> maxAge;
    std::optional<QString> maxSize;
    QStringList excludeRule;
    std::optional<QVariantMap> extraConfig;
};

struct DeleteJobOptions
{
    int checkers = 8;
    // Paths (from the remote's root) of the chosen files inside the folder; all files when absent.
    std::optional<QStringList> files;
    std::optional<QStringList> excludeRule;
    std::optional<QVariantMap> extraConfig;
    // Further members of the request's "_filter" (rclone's filter option names).
    QJsonObject extraFilter;
};

struct ListingOptions
{
    bool filesOnly = false;
    std::optional<QString> hashType;
    int maxRetries = 3;
    bool useCache = false;
    // The whole subtree: every entry below the folder, each with its path from the remote's root.
    bool recurse = false;
    // A failure goes to the call log; off for a listing whose caller recovers from its failure.
    bool logFailure = true;
};

// A listing and whether it succeeded: an empty list alone cannot tell a failure from an empty folder.
struct ListingResult
{
    QList<FileItem> items;
    bool ok = false;
    QString error;
};

// A comparison and whether rclone answered it.
struct ComparisonResult
{
    QList<CompareItem> items;
    bool ok = false;
    QString error;
};

// The usage of a remote, or the time-out that kept it from coming: the remote panel shows that failure.
struct RemoteAboutAnswer
{
    RemoteAbout about;
    std::optional<QString> timeoutError;
};

// What a run through core/command gave. rclone streams the command's output back and answers HTTP 200
// even when the command fails; it then ends the stream with its own result object ("error", "status"),
// which makes the run a failure. output holds the streamed text in both cases (empty when rclone refused
// the request or it failed on the way); error holds the reason of a failure.
struct CoreCommandResult
{
    QString output;
    bool ok = false;
    QString error;
    // The command line was refused before rclone was asked (error says why).
    bool notSent = false;
};

// Arguments of the core/command dry runs.
struct CoreCommandSyncOptions
{
    int checkers = 8;
    QString configPath;
    QStringList excludeRule;
    bool dryRun = true;
    std::optional<QString> maxAge;
    std::optional<QString> maxSize;
    int transfers = 4;
    bool checkSum = false;
    // Kept in the caller's order.
    QList<std::pair<QString, QVariant>> extraConfig;
    bool forceSync = false;
    bool isBisync = false;
    bool isCreateEmptySrcDirs = true;
    std::optional<QString> maxDepth;
    int multiThreadStreams = 4;
    int retries = 1;
    bool withResync = false;
};

struct CoreCommandCopyOptions
{
    int checkers = 8;
    QString configPath;
    QStringList excludeRule;
    int transfers = 4;
    std::optional<QString> maxAge;
    std::optional<QString> maxDepth;
    std::optional<QString> maxSize;
    int multiThreadStreams = 4;
    int retries = 1;
};

// One option of a remote as the remote form holds it.
struct RemoteOptionValue
{
    QString name;
    // rclone's per-option provider condition ("AWS,Ceph", "!AWS"); absent when none.
    std::optional<QString> provider;
    bool modified = false;
    QString value;
    // rclone marks the option as a password: it is sent obscured, as rclone stores it.
    bool isPassword = false;
};

// What config/create and config/update need of a backend with its options.
struct RemoteConfigRequest
{
    QString type;
    QList<RemoteOptionValue> options;
};
