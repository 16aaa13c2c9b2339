#pragma once

#include "controller/jobs/FileOperation.h"
#include "model/JobGroupInfo.h"
#include "model/TransferJob.h"
#include "util/ViewRef.h"

#include <QList>
#include <QObject>

#include <qcoro/qcorotask.h>

// The selected filter of the transfer table; "all" at start, never saved. Process-wide, made on first
// use, never destroyed. UI thread only.
class TransfersFilterNotifier : public QObject
{
    Q_OBJECT

public:
    static TransfersFilterNotifier &instance();

    TransfersFilter state() const { return m_state; }
    void setState(TransfersFilter filter);

Q_SIGNALS:
    void changed();

private:
    TransfersFilterNotifier() = default;
    TransfersFilter m_state = TransfersFilter::all;
};

// The job row of a group (no file rows, speed as the group has it).
TransferJob transferJobRow(const JobGroupInfo &group);
// The rows of one group: its job row, then, while it is expanded, one row per file: the files still in
// transfer (oldest first), then the finished ones. None for a group that is not visible. A file that
// is listed both in transfer and finished shows once, finished, and leaves the group's in-transfer list.
QList<TransferJob> buildTransferRows(const JobGroupInfoPtr &group);

// The group of a job id, as JobGroupManager holds it (null when not registered).
JobGroupInfoPtr transferJobGroup(qint64 jobId);
// The group of a row by its group's key (by its job id when it has no key).
JobGroupInfoPtr transferJobGroup(const TransferJob &row);
// The key of a row's group: its own, or that of its job id when it has none.
QString transferJobKey(const TransferJob &row);
// The row's status, with the errors the monitor knows for its job.
TransferJobStatusInfo transferJobStatusInfo(TransferJob &row);
// Whether a group's job row shows in the transfer list under the filter: a visible group under "all"
// always, else when it matches the filter.
bool transferGroupShown(const JobGroupInfo &group, TransfersFilter filter);
// Whether a shown group's file rows show: while it matches the filter and is expanded.
bool transferFilesShown(const JobGroupInfo &group);
// Recomputes which groups of the transfer list match the filter, and collapses the matching ones.
void applyTransfersFilter(TransfersFilter filter);

// Starts the group again through the file operations (FileOperation::retry: a group of a saved job reruns
// that job; any other sends its first run's request again and registers the new job with the monitor); not
// started when there is no group, the start failed or threw, or the retry declined (with its reason).
QCoro::Task<FileOperation::RetryAnswer> retryJobGroup(ViewRef ref, JobGroupInfoPtr group);
