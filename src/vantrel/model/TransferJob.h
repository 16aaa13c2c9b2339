#pragma once

#include <QDateTime>
#include <QString>

class JobGroupInfo;

// The status of one transfer row.
enum class TransferJobStatus { queued, running, successOperated, successNoOperation, failed, canceled };

// The filters of the transfer table.
enum class TransfersFilter { all, running, failedOrCanceled, success };

// The state of a copy run of the folder comparison view; compared by identity only.
enum class TransferState { none, start, transferring, finish };

// The status of one row with the text of its status cell. errorText is extra error text of a failed
// job row (empty otherwise).
struct TransferJobStatusInfo
{
    TransferJobStatus status = TransferJobStatus::queued;
    QString label;
    QString errorText;

    // The one-line explanation under the status cell.
    QString getStatusExplain() const;
    bool operator==(const TransferJobStatusInfo &) const = default;
};

// One row of the transfer table: a job (a group's row) or one file of an expanded job (a child row).
// A plain value; the operations that need the job's group take it (null when it is not registered).
struct TransferJob
{
    // rclone's id of the job in the run that started it.
    qint64 jobId = 0;
    // The key of the job's group; it tells a group of an earlier run ("job/<id>@<run>") from this run's
    // job of the same id, which rclone hands out again after every start.
    QString jobGroupId;
    QString jobType;
    QString srcRemotePath;
    QString dstRemotePath;
    qint64 bytes = 0;
    qint64 totalBytes = 0;
    double speed = 0.0;
    QString name;
    bool isChild = false;
    bool isExpanded = false;
    QDateTime startTime;
    QString error;
    qint64 totalTransfers = 0;
    qint64 transfers = 0;
    bool isFinish = false;
    QString jobName;

    // A job row's status. errorCount is the number of errors the monitor knows for the job. Stores the
    // capitalised error text in error when the job failed.
    TransferJobStatusInfo getParentStatusInfo(const JobGroupInfo *group, int errorCount);
    // A file row's status; stores the capitalised error text in error when the file failed.
    TransferJobStatusInfo getChildStatusInfo(const JobGroupInfo *group);

    // 0 to 1; never full before the last byte.
    double getProgress() const;
    QString displayPercentage() const;
    QString displaySpeed() const;
    QString getRemainingTime(const JobGroupInfo *group) const;
    QString getFiles() const;
    QString displaySize() const;
    QString receivedSize() const;
    QString getSrcRemotePath() const;
    QString getDstRemotePath(const JobGroupInfo *group) const;
    QString getFormattedStartTime() const;
    // A labelled block of every value, for diagnostics.
    QString toString() const;

    bool operator==(const TransferJob &) const = default;
};

// The word of a status for a job row's filter: whether a job of that status shows under the filter.
bool transfersFilterMatches(TransfersFilter filter, TransferJobStatus status);
// "All", "Running", "Failed/Canceled", "Success".
QString transfersFilterText(TransfersFilter filter);
