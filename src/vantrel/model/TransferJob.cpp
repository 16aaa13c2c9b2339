/*
 * Derives what a transfer row shows from its raw counters, its job type and, where needed, its
 * job's group: status, progress, time left, paths and sizes. Job rows and file rows have separate
 * status rules, in which the order of the tests decides the result. Both status functions may
 * rewrite the row's error text with a capital first letter, so they are not const, unlike the
 * display functions. The job type is compared as plain text, so its spelling here must match what
 * is stored in the row.
 */
#include "model/TransferJob.h"

#include "model/JobGroupInfo.h"
#include "util/FileSizeFormatter.h"
#include "util/JsonNumber.h"
#include "util/RemotePath.h"

#include <cmath>
#include <limits>

using namespace Qt::Literals::StringLiterals;

namespace {

// For these jobs a byte total of zero says nothing about whether work was done, so status and
// progress treat them separately.
bool isCountedWithoutBytes(const QString &jobType)
{
    return jobType == u"Delete"_s || jobType == u"New Folder"_s || jobType == u"Rename"_s;
}

QString capitalised(const QString &text)
{
    if (text.isEmpty())
        return text;
    return text.left(1).toUpper() + text.mid(1);
}

// A source or destination that starts with "//" or ":" is shown without its first character.
QString withoutLeadingMark(const QString &path)
{
    // "//share/a" becomes "/share/a", and ":x" becomes "x". Only one character goes, even when
    // both slashes are present.
    if (path.startsWith(u"//"_s) || path.startsWith(u':'))
        return path.mid(1);
    return path;
}

// The last name of a place: a colon ends only the remote part ("gdrive:dir/a:b" gives "a:b").
QString lastComponent(const QString &path)
{
    QString trimmed = rclonePlace(path).path;
    // Trailing slashes would otherwise give an empty name: "a/b//" is cut to "a/b" and yields "b".
    // Without any slash, lastIndexOf returns -1 and the whole text is kept.
    while (trimmed.size() > 1 && trimmed.endsWith(u'/'))
        trimmed.chop(1);
    return trimmed.mid(trimmed.lastIndexOf(u'/') + 1);
}

// Pads but never cuts: 7 gives "07", 120 stays "120", which hours above 99 rely on.
QString paddedTwoDigits(qint64 value)
{
    return QString::number(value).rightJustified(2, u'0');
}

} // namespace

QString TransferJobStatusInfo::getStatusExplain() const
{
    switch (status) {
    case TransferJobStatus::queued:
        return u"Waiting for available workers."_s;
    case TransferJobStatus::running:
        return u"Transferring... Time left is estimated from current speed."_s;
    case TransferJobStatus::successOperated:
        return u"Completed - changes applied."_s;
    case TransferJobStatus::successNoOperation:
        return u"Completed - no changes detected."_s;
    case TransferJobStatus::failed:
        return errorText.isEmpty() ? u"Transfer failed due to errors."_s : errorText;
    case TransferJobStatus::canceled:
        return u"Stopped by user."_s;
    }
    return {};
}

TransferJobStatusInfo TransferJob::getParentStatusInfo(const JobGroupInfo *group, int errorCount)
{
    // Errors are not looked at until the job has finished: before that, a row is queued while it
    // has no bytes and running afterwards, whatever errorCount says.
    if (bytes <= 0 && !isFinish)
        return { TransferJobStatus::queued, u"Queued"_s, {} };
    if (!isFinish)
        return { TransferJobStatus::running, u"Running"_s, {} };
    if (errorCount != 0) {
        TransferJobStatusInfo info { TransferJobStatus::failed, u"Failed"_s, {} };
        if (!error.isEmpty()) {
            error = capitalised(error);
            info.errorText = error;
        }
        // Cancellation is tested last and replaces the whole info, so a canceled job carries no
        // errorText, though error in the row stays capitalised. It is reached only with a non-zero
        // errorCount; a finished job without errors is judged by its results.
        if (group && group->isCancelJob())
            info = { TransferJobStatus::canceled, u"Canceled"_s, {} };
        return info;
    }
    if (totalBytes != 0 || isCountedWithoutBytes(jobType))
        return { TransferJobStatus::successOperated, u"Success"_s, {} };
    // A move onto an identical file carries no bytes, yet the source was removed: the move changed that.
    if (jobType == u"Move"_s && transfers > 0)
        return { TransferJobStatus::successOperated, u"Success"_s, {} };
    return { TransferJobStatus::successNoOperation, u"No Changes"_s, {} };
}

TransferJobStatusInfo TransferJob::getChildStatusInfo(const JobGroupInfo *group)
{
    if (bytes < 1) {
        // With no bytes and no group there is nothing to judge by, so the row counts as queued
        // even if error is set.
        if (!group)
            return { TransferJobStatus::queued, u"Queued"_s, {} };
        if (group->isFinished && error.isEmpty()) {
            // A file rclone only compared is reported as checked (a file row's total then counts 1); a file
            // it copied is not, though an empty one carries no bytes: that one was copied all the same.
            if (totalTransfers == 0)
                return { TransferJobStatus::successOperated, u"Success"_s, {} };
            return { TransferJobStatus::successNoOperation, u"No Changes"_s, {} };
        }
        if (!error.isEmpty())
            return { TransferJobStatus::failed, u"Failed"_s, {} };
        return { TransferJobStatus::queued, u"Queued"_s, {} };
    }
    if (!error.isEmpty()) {
        error = capitalised(error);
        const bool canceled = group && group->isCancelJob();
        // The error itself becomes the label of the cell here, while a job row keeps a fixed label
        // and carries the text in errorText.
        return { canceled ? TransferJobStatus::canceled : TransferJobStatus::failed, error, {} };
    }
    // A file's bytes may pass its size: into a crypt remote rclone counts the encrypted bytes it wrote,
    // which carry a header and a tag per block over the plain size. Only bytes still missing mean running.
    if (totalBytes < 1 || bytes < totalBytes)
        return { TransferJobStatus::running, u"Running"_s, {} };
    // From here on all bytes have arrived. A speed other than zero shows that data moved; without
    // a group no further test is possible.
    if (speed != 0.0 || !group)
        return { TransferJobStatus::successOperated, u"Success"_s, {} };
    // A file of zero speed is still a success in these kinds of job. For the other kinds the
    // group's speed decides: zero there as well means nothing was changed.
    switch (group->jobGroupType) {
    case JobGroupType::copy:
    case JobGroupType::upload:
    case JobGroupType::download:
    case JobGroupType::delete_:
    case JobGroupType::newFolder:
        return { TransferJobStatus::successOperated, u"Success"_s, {} };
    default:
        break;
    }
    if (group->speed == 0.0)
        return { TransferJobStatus::successNoOperation, u"No Changes"_s, {} };
    return { TransferJobStatus::successOperated, u"Success"_s, {} };
}

double TransferJob::getProgress() const
{
    // A finished job with an error fills the bar, whatever share of the bytes arrived. This comes
    // first so that it also covers the jobs counted without bytes.
    if (isFinish && !error.isEmpty())
        return 1.0;
    if (isCountedWithoutBytes(jobType))
        return (isFinish && error.isEmpty()) || (isChild && bytes > 0) ? 1.0 : 0.0;
    if (totalBytes == 0)
        return 0.0;
    const double ratio = double(bytes) / double(totalBytes);
    // Keeps a nearly complete bar from looking full: 9,999,500 of 10,000,000 bytes is 0.99995 and
    // returns 0.99.
    if (ratio >= 0.9999 && bytes < totalBytes)
        return 0.99;
    // The count may exceed the total, so 1,100 of 1,000 bytes is held at 1.0.
    return std::clamp(ratio, 0.0, 1.0);
}

QString TransferJob::displayPercentage() const
{
    if (isFinish && error.isEmpty())
        return u"100%"_s;
    if (totalBytes == 0)
        return u"0%"_s;
    // Only the lower end is limited, so 1,100 of 1,000 bytes reads "110%". A job that ended with
    // an error shows the share it reached, not the full bar of getProgress.
    const double percent = std::max(0.0, 100.0 * double(bytes) / double(totalBytes));
    return QString::number(jsonnumber::rounded(percent).value_or(0)) + u'%';
}

QString TransferJob::displaySpeed() const
{
    return FileSizeFormatter::transferSpeed(speed);
}

QString TransferJob::getRemainingTime(const JobGroupInfo *group) const
{
    const qint64 remaining = totalBytes - bytes;
    qint64 seconds = 0;
    // With a speed of zero, or more bytes than the total, seconds stays 0 and the result is "-".
    // An estimate that truncated cannot return becomes the largest integer and ends up as "∞"
    // below.
    if (remaining >= 0 && speed > 0.0)
        seconds
            = jsonnumber::truncated(std::floor(double(remaining) / speed)).value_or(std::numeric_limits<qint64>::max());
    if (group && group->isFinished && remaining >= 1)
        return u"-"_s;
    const qint64 hours = seconds / 3600;
    // 8760 hours are 365 days; from there on no figure is given. Below that, 7,384 bytes left at 2
    // bytes/s are 3,692 seconds, shown as "01:01:32".
    if (hours >= 8760)
        return u"∞"_s;
    const qint64 minutes = (seconds % 3600) / 60;
    const qint64 secs = seconds % 60;
    if (hours == 0 && minutes == 0 && secs == 0)
        return u"-"_s;
    return paddedTwoDigits(hours) + u':' + paddedTwoDigits(minutes) + u':' + paddedTwoDigits(secs);
}

QString TransferJob::getFiles() const
{
    if (transfers == 0 && totalTransfers == 0)
        return {};
    // A deletion shows only the number done, such as "3", where other jobs show "3/5". Both
    // counters at zero give an empty text for every type.
    if (jobType == u"Delete"_s)
        return QString::number(transfers);
    return QString::number(transfers) + u'/' + QString::number(totalTransfers);
}

QString TransferJob::displaySize() const
{
    return FileSizeFormatter::readableFileSize(double(totalBytes));
}

QString TransferJob::receivedSize() const
{
    return FileSizeFormatter::readableFileSize(double(bytes));
}

QString TransferJob::getSrcRemotePath() const
{
    const QString source = withoutLeadingMark(srcRemotePath);
    if (!isChild)
        return source;
    if (jobType == u"Upload"_s)
        return lastComponent(name);
    return removePrefix(source, name);
}

QString TransferJob::getDstRemotePath(const JobGroupInfo *group) const
{
    const QString destination = withoutLeadingMark(dstRemotePath);
    // Downloads are settled before the general child branch, since their file rows show the last
    // name of the destination and their job rows its parent folder.
    if (jobType == u"Download"_s) {
        if (isChild)
            return lastComponent(destination);
        return getParentPath(destination);
    }
    if (isChild) {
        if (jobType == u"Delete"_s)
            return u"(Delete)"_s;
        if (jobType == u"Copy"_s || jobType == u"Move"_s || jobType == u"Upload"_s)
            return u"(New)"_s;
        return removePrefix(destination, name);
    }
    if (jobType == u"Delete"_s) {
        // The folder text needs several things at once: a known group, a transfer count other than
        // 1, no items running or done, and no errors. Anything else reads "(Delete)".
        if (transfers == 1 || !group || !group->transferringItems.isEmpty())
            return u"(Delete)"_s;
        if (group->transferredItems.isEmpty() && group->errors == 0)
            return u"(Folder deleted)"_s;
        return u"(Delete)"_s;
    }
    return destination;
}

QString TransferJob::getFormattedStartTime() const
{
    // An invalid start time gives an empty string.
    return startTime.toString(u"yyyy/MM/dd HH:mm:ss"_s);
}

QString TransferJob::toString() const
{
    // The longest labels, such as "dstRemotePath:", have 14 characters, so a width of 15 lines up
    // all the values; a longer label would push its value out of the column.
    const auto line = [](const QString &label, const QString &value) {
        return u"  "_s + QString(label + u':').leftJustified(15) + u' ' + value + u'\n';
    };
    const auto flag = [](bool value) { return value ? u"true"_s : u"false"_s; };
    return u"TransferJob {\n"_s + line(u"jobId"_s, QString::number(jobId)) + line(u"jobType"_s, jobType)
        + line(u"srcRemotePath"_s, srcRemotePath) + line(u"dstRemotePath"_s, dstRemotePath) + line(u"name"_s, name)
        + line(u"isChild"_s, flag(isChild)) + line(u"bytes"_s, receivedSize()) + line(u"totalBytes"_s, displaySize())
        + line(u"speed"_s, displaySpeed()) + line(u"progress"_s, displayPercentage()) + line(u"files"_s, getFiles())
        + line(u"remainingTime"_s, getRemainingTime(nullptr)) + line(u"startTime"_s, getFormattedStartTime())
        + line(u"error"_s, error.isEmpty() ? u"-"_s : error) + line(u"isFinish"_s, flag(isFinish)) + u'}';
}

bool transfersFilterMatches(TransfersFilter filter, TransferJobStatus status)
{
    // The three narrower filters split the six statuses between them: each status matches exactly
    // one, and queued counts as running.
    switch (filter) {
    case TransfersFilter::all:
        return true;
    case TransfersFilter::running:
        return status == TransferJobStatus::queued || status == TransferJobStatus::running;
    case TransfersFilter::failedOrCanceled:
        return status == TransferJobStatus::failed || status == TransferJobStatus::canceled;
    case TransfersFilter::success:
        return status == TransferJobStatus::successOperated || status == TransferJobStatus::successNoOperation;
    }
    return false;
}

QString transfersFilterText(TransfersFilter filter)
{
    switch (filter) {
    case TransfersFilter::all:
        return u"All"_s;
    case TransfersFilter::running:
        return u"Running"_s;
    case TransfersFilter::failedOrCanceled:
        return u"Failed/Canceled"_s;
    case TransfersFilter::success:
        return u"Success"_s;
    }
    return {};
}
