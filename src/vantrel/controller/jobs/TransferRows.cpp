/*
 * Turns job groups into the flat rows of the transfer table and decides which of them a filter
 * shows. buildTransferRows first tidies the group's in-transfer list, then makes the job row
 * through transferJobRow and, for an expanded group, adds file rows that take over the group's
 * ids, paths and start time. Rows carry copies, so later questions about a row go back to the live
 * group by key or job id. applyTransfersFilter works out the status of the visible groups and
 * leaves the result in matchesFilter, which transferGroupShown and transferFilesShown read.
 */
#include "controller/jobs/TransferRows.h"
#include "model/JobGroupInfo.h"

#include "controller/jobs/CoreStatsNotifier.h"
#include "controller/jobs/CoreTransferredNotifier.h"
#include "controller/jobs/FileOperation.h"
#include "controller/jobs/JobGroupManager.h"
#include "util/AppLog.h"

#include <QVarLengthArray>

using namespace Qt::Literals::StringLiterals;

TransfersFilterNotifier &TransfersFilterNotifier::instance()
{
    static auto *notifier = new TransfersFilterNotifier;
    return *notifier;
}

void TransfersFilterNotifier::setState(TransfersFilter filter)
{
    // An unchanged filter sends no signal. A new one is stored before changed() goes out, so a
    // slot that calls state() reads the new value.
    if (m_state == filter)
        return;
    m_state = filter;
    Q_EMIT changed();
}

TransferJob transferJobRow(const JobGroupInfo &group)
{
    TransferJob parent;
    // A group without a job id gives 0 here; the row can still be traced back through jobGroupId.
    parent.jobId = group.jobId().value_or(0);
    parent.jobGroupId = group.jobGroupId;
    parent.jobType = JobGroupTypes::displayWord(group.jobGroupType);
    parent.srcRemotePath = group.srcRemote;
    parent.dstRemotePath = group.dstRemote;
    parent.bytes = group.bytes;
    parent.totalBytes = group.totalBytes;
    parent.speed = group.speed;
    parent.isExpanded = group.isExpanded;
    parent.startTime = group.startTime;
    // A message left in the group shows only while the group counts at least one error.
    parent.error = group.errors >= 1 ? group.errorMessage : QString();
    parent.totalTransfers = group.totalTransfers;
    parent.transfers = group.transfers;
    parent.isFinish = group.isFinished;
    parent.jobName = group.jobName.value_or(QString());
    return parent;
}

QList<TransferJob> buildTransferRows(const JobGroupInfoPtr &group)
{
    QList<TransferJob> rows;
    if (!group || !group->visible)
        return rows;
    // The files in transfer come first, the latest sighting on top, then the finished ones. A file in
    // transfer that has finished meanwhile, or that was seen twice, is dropped from the group's list.
    const QList<TransferredItem> &finishedFiles = group->transferredItems;
    // A copy, because the loop below removes entries from the group's own list. inTransfer points
    // into this copy, so it must live until addFile has read the last pointer.
    const QList<TransferredItem> transferring = group->transferringItems;
    QVarLengthArray<const TransferredItem *, 16> inTransfer;
    for (const TransferredItem &item : transferring) {
        const auto sameName = [&item](const TransferredItem &file) { return file.name == item.name; };
        const bool seen = std::any_of(finishedFiles.cbegin(), finishedFiles.cend(), sameName)
            || std::any_of(inTransfer.cbegin(), inTransfer.cend(),
                           [&sameName](const TransferredItem *file) { return sameName(*file); });
        if (seen)
            group->transferringItems.removeOne(item);
        else
            inTransfer.append(&item);
    }

    const TransferJob parent = transferJobRow(*group);
    rows.append(parent);
    if (!group->isExpanded)
        return rows;

    const qsizetype fileCount = inTransfer.size() + finishedFiles.size();
    rows.reserve(1 + fileCount);
    double speedSum = 0.0;
    const auto addFile = [&](const TransferredItem &file) {
        TransferJob child;
        child.jobId = parent.jobId;
        child.jobGroupId = parent.jobGroupId;
        child.jobType = parent.jobType;
        child.srcRemotePath = group->srcRemote;
        child.dstRemotePath = group->dstRemote;
        child.bytes = file.bytes.value_or(0);
        child.totalBytes = file.size.value_or(0);
        // A lone file takes the job's speed; with several, each reports its own.
        child.speed = fileCount == 1 ? parent.speed : file.getSpeed();
        child.name = file.name.value_or(QString());
        child.isChild = true;
        child.startTime = group->startTime;
        child.error = file.error.value_or(QString());
        const bool checked = file.checked.value_or(false);
        // An unchecked file counts 0 of 0, a checked one 1 of 1, and a checked one with an error 0
        // of 1.
        child.totalTransfers = checked ? 1 : 0;
        child.transfers = checked && child.error.isEmpty() ? 1 : 0;
        child.isFinish = group->isFinished;
        speedSum += child.speed;
        rows.append(std::move(child));
    };
    for (auto file = inTransfer.crbegin(); file != inTransfer.crend(); ++file)
        addFile(**file);
    for (const TransferredItem &file : finishedFiles)
        addFile(file);
    // When the job itself reports no speed, its row shows the mean over the file rows, finished
    // ones included: two files at 100 and 300 give 200. A lone file has copied the job's 0, so the
    // sum stays 0 and nothing changes.
    if (rows.front().speed == 0.0 && speedSum > 0.0 && fileCount > 0)
        rows.front().speed = speedSum / double(fileCount);
    return rows;
}

JobGroupInfoPtr transferJobGroup(qint64 jobId)
{
    return JobGroupManager::instance().getJobGroupInfoNoWait(JobGroupInfo::keyOfJob(jobId));
}

JobGroupInfoPtr transferJobGroup(const TransferJob &row)
{
    if (row.jobGroupId.isEmpty())
        return transferJobGroup(row.jobId);
    return JobGroupManager::instance().getJobGroupInfoNoWait(row.jobGroupId);
}

QString transferJobKey(const TransferJob &row)
{
    return row.jobGroupId.isEmpty() ? JobGroupInfo::keyOfJob(row.jobId) : row.jobGroupId;
}

TransferJobStatusInfo transferJobStatusInfo(TransferJob &row)
{
    const JobGroupInfoPtr group = transferJobGroup(row);
    // A child's status comes from its own row and the group; the monitor's error counts are looked
    // up for a job row only. The group can be null in both cases.
    if (row.isChild)
        return row.getChildStatusInfo(group.get());
    const CoreTransferredNotifier &transferred = CoreTransferredNotifier::instance();
    const QString key = transferJobKey(row);
    const int errors = transferred.countErrorsForJob(key) + transferred.errorCountByJob(key);
    return row.getParentStatusInfo(group.get(), errors);
}

bool transferGroupShown(const JobGroupInfo &group, TransfersFilter filter)
{
    return group.visible && (filter == TransfersFilter::all || group.matchesFilter);
}

bool transferFilesShown(const JobGroupInfo &group)
{
    return group.matchesFilter && group.isExpanded;
}

void applyTransfersFilter(TransfersFilter filter)
{
    const QList<JobGroupInfoPtr> groups = CoreTransferredNotifier::instance().state();
    for (const JobGroupInfoPtr &group : groups) {
        if (!group->visible)
            continue;
        TransferJob parent = transferJobRow(*group);
        const bool matches = transfersFilterMatches(filter, transferJobStatusInfo(parent).status);
        // Stored before the two notifiers are called, so code they trigger already sees the new
        // match. Invisible groups were skipped and keep their old value.
        group->matchesFilter = matches;
        if (matches) {
            // The statistics belong to the run that goes on under the group only.
            if (group->run())
                CoreStatsNotifier::instance().selectedTransferJobFilter(*group->run());
            CoreTransferredNotifier::instance().selectedTransferJobFilter(parent.jobGroupId);
        }
    }
}

QCoro::Task<FileOperation::RetryAnswer> retryJobGroup(ViewRef ref, JobGroupInfoPtr group)
{
    if (!group)
        co_return FileOperation::RetryAnswer {};
    try {
        const FileOperation::RetryAnswer answer = co_await FileOperation::retry(std::move(ref), std::move(group));
        co_return answer;
    } catch (const std::exception &error) {
        // A std::exception ends in the same default answer as a missing group, so the caller need
        // not catch it; the reason is in the log.
        appLogWarning(u"Retrying a job failed: "_s + QString::fromUtf8(error.what()));
        co_return FileOperation::RetryAnswer {};
    }
}
