/*
 * Keeps one job group's figures and file lists up to date from rclone's answers. A stats answer
 * enters through updateStats, which feeds the speed calculator, settles the transfer time, passes
 * each file in transfer to addTransferredItem and counts transfers by the kind of job. Files
 * reported as transferred come in through the put functions, and addTransferredItem checks that
 * list first, so a transferred file is not recorded as in transfer again. Both lists are trimmed
 * to their limits as they grow. The functions that change the group call touch, which lets a
 * reader of the revision notice the change.
 */
#include "model/JobGroupInfo.h"

#include "model/StatsItem.h"
#include "util/Clock.h"
#include "util/JsonNumber.h"
#include "util/RemotePath.h"

#include <QHash>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>

using namespace Qt::Literals::StringLiterals;

namespace {

QString nowText()
{
    return Clock::instance().now().toString(Qt::ISODateWithMs);
}

// A remote that isLocalFs accepts is joined to the path as it stands; another gets a colon, so
// "gdrive" with "a/b" gives "gdrive:a/b". An empty path gives the remote alone, without a colon.
QString formatted(const QString &remote, const QString &path)
{
    if (remote.isEmpty() && path.isEmpty())
        return {};
    if (path.isEmpty())
        return remote;
    if (isLocalFs(remote))
        return remote + path;
    return remote + u":"_s + path;
}

QString twoDigits(qint64 value)
{
    return QString::number(value).rightJustified(2, u'0');
}

} // namespace

// The total starts at 1 for the copy of a single file, the one case where the count is known
// beforehand. Other jobs start at 0 and wait for updateStats.
JobGroupInfo::JobGroupInfo(QString destinationPath, QString destinationRemote, QString groupId, JobGroupType groupType,
                           QString sourcePath, QString sourceRemote, QDateTime started, bool shown,
                           JobGroupInfoExtras extras)
    : jobGroupId(std::move(groupId))
    , srcRemote(std::move(sourceRemote))
    , srcPath(std::move(sourcePath))
    , dstRemote(std::move(destinationRemote))
    , dstPath(std::move(destinationPath))
    , jobGroupType(groupType)
    , startTime(std::move(started))
    , visible(shown)
    , totalBytes(extras.initialTotalBytes)
    , totalTransfers(groupType == JobGroupType::copy && !extras.isDirectory ? 1 : 0)
    , transferTime(extras.initialTransferTime)
    , errors(extras.initialErrors)
    , jobName(std::move(extras.jobName))
    , jobManagerJobId(extras.jobManagerJobId)
    , speedCalculator(1)
    , isDirectory(extras.isDirectory)
{
    // Reads the member, because the parameter was moved from in the initializer list above.
    speedCalculator.start(this->startTime);
}

// Fields absent from the answer are not treated alike: bytes falls back to 0, while totalBytes,
// errors and totalTransfers keep their last values.
void JobGroupInfo::updateStats(const StatsItem &stats)
{
    const qint64 answeredBytes = stats.bytes.value_or(0);
    speedCalculator.update(answeredBytes);
    speed = speedCalculator.currentSpeed();
    bytes = answeredBytes;
    if (stats.totalBytes)
        totalBytes = *stats.totalBytes;
    if (stats.errors)
        errors = *stats.errors;
    if (stats.totalTransfers)
        totalTransfers = *stats.totalTransfers;

    // A positive transferTime from rclone wins. Without one, an unfinished job shows the elapsed
    // time, and a finished one keeps the time it already has, so late answers do not let the clock
    // run on.
    if (stats.transferTime && *stats.transferTime > 0) {
        transferTime = *stats.transferTime;
    } else {
        // Requiring a total of at least 1 keeps an answer of 0 out of 0 bytes, as before anything
        // is known, from counting as complete.
        const bool complete
            = stats.bytes && stats.totalBytes && *stats.totalBytes >= 1 && *stats.bytes == *stats.totalBytes;
        if (!complete) {
            if (stats.elapsedTime)
                transferTime = *stats.elapsedTime;
        } else if (!(transferTime > 0)) {
            // A complete job that never got a time takes the wall time since its start. The
            // comparison keeps a clock standing before startTime from giving a negative time.
            const QDateTime now = Clock::instance().now();
            if (now > startTime)
                transferTime = double(startTime.msecsTo(now)) / 1000.0;
        }
    }

    if (stats.transferring && !stats.transferring->isEmpty()) {
        // One reading of the clock serves as the start of every file first seen in this answer;
        // addTransferredItem keeps the earlier start of a file it already knows.
        const QString now = nowText();
        for (const TransferringItem &entry : *stats.transferring) {
            TransferredItem item;
            item.error = QString();
            item.name = entry.name;
            item.size = entry.size;
            item.bytes = entry.bytes;
            item.checked = false;
            item.startedAt = now;
            item.completedAt = now;
            item.group = entry.group;
            addTransferredItem(item);
        }
    }

    // A delete counts deleted files in transfers and deleted directories in totalBytes. This has
    // to come after the general assignment of totalBytes above, which it replaces.
    if (jobGroupType == JobGroupType::delete_) {
        transfers = stats.deletes.value_or(0);
        totalBytes = stats.deletedDirs.value_or(0);
    } else if (jobGroupType == JobGroupType::move) {
        // What a move moved: rclone counts each file it moved as renamed, whether on its own disk or
        // transferred to another and then deleted at the source (an rclone that does not count renames has
        // the transfers); a file the destination held already, the same, is only deleted at the source.
        const qint64 transferred = stats.transfers.value_or(0);
        // With 3 transfers, 4 deletes and no renames, one file was only deleted, so transfers
        // becomes 3 + 1 = 4. With 5 renames and nothing else it becomes 5. The floor of 0 covers
        // answers with fewer deletes than transfers.
        const qint64 onlyDeleted = std::max<qint64>(0, stats.deletes.value_or(0) - transferred);
        transfers = std::max(stats.renames.value_or(0), transferred) + onlyDeleted;
        // Raises the total where the count has passed it, so that a move does not show more files
        // done than it has in all.
        if (totalTransfers < transfers)
            totalTransfers = transfers;
    } else {
        transfers = stats.transfers.value_or(0);
    }
    // Counts as a change even when the answer held the same figures; setRevision lets a caller
    // take that back.
    touch();
}

void JobGroupInfo::addTransferredItem(const TransferredItem &item)
{
    if (!item.name || item.name->isEmpty())
        return;
    // A name already in transferredItems is neither added nor refreshed here. An entry it has in
    // transferringItems stays as it was.
    if (transferredItem(*item.name))
        return;
    for (TransferredItem &entry : transferringItems) {
        // A file seen again keeps its place and its first startedAt; completedAt moves to the
        // present, so it tells the latest sighting.
        if (entry.name == item.name) {
            TransferredItem updated = item;
            updated.startedAt = entry.startedAt;
            updated.completedAt = nowText();
            entry = std::move(updated);
            touch();
            return;
        }
    }
    transferringItems.prepend(item);
    // A long job sees many files in transfer; the oldest sightings go first.
    while (transferringItems.size() > maxTransferringItems)
        transferringItems.removeLast();
    touch();
}

void JobGroupInfo::endTransfersWith(const QString &reason)
{
    for (TransferredItem &entry : transferringItems) {
        // An entry that already has an error keeps it, and the revision grows only for entries
        // that are changed.
        if (entry.error.value_or(QString()).isEmpty()) {
            entry.error = reason;
            touch();
        }
    }
}

// The pointer leads into transferredItems and holds only until that list is next changed.
const TransferredItem *JobGroupInfo::transferredItem(const QString &name) const
{
    for (const TransferredItem &entry : transferredItems) {
        if (entry.name == name)
            return &entry;
    }
    return nullptr;
}

void JobGroupInfo::putTransferredItem(const TransferredItem &item)
{
    if (!item.name || item.name->isEmpty())
        return;
    // Names are unique in the list, so the search can stop at the first match. Removing before
    // appending moves the name to the newest end, away from the trimming at the front.
    for (qsizetype i = 0; i < transferredItems.size(); ++i) {
        if (transferredItems.at(i).name == item.name) {
            transferredItems.removeAt(i);
            break;
        }
    }
    transferredItems.append(item);
    while (transferredItems.size() > maxTransferredItems)
        transferredItems.removeFirst();
    touch();
}

void JobGroupInfo::putTransferredItems(const QList<TransferredItem> &items)
{
    // Each put moves its name to the end: the list ends up as the entries not reported again, then each
    // reported name at the place of its last report, less the oldest beyond the limit.
    QHash<QString, qsizetype> lastReport;
    lastReport.reserve(items.size());
    int puts = 0;
    for (qsizetype i = 0; i < items.size(); ++i) {
        if (!items.at(i).name || items.at(i).name->isEmpty())
            continue;
        // A later report of the same name overwrites the index. Items b, c, b give b = 2 and c =
        // 1; on a list of a, b the result is a, c, b.
        lastReport.insert(*items.at(i).name, i);
        ++puts;
    }
    if (puts == 0)
        return;
    QList<TransferredItem> merged;
    merged.reserve(transferredItems.size() + lastReport.size());
    for (const TransferredItem &entry : std::as_const(transferredItems)) {
        if (!entry.name || !lastReport.contains(*entry.name))
            merged.append(entry);
    }
    for (qsizetype i = 0; i < items.size(); ++i) {
        const std::optional<QString> &name = items.at(i).name;
        // Takes an item only at the index of its name's last report, which keeps names unique in
        // the merged list.
        if (name && !name->isEmpty() && lastReport.value(*name) == i)
            merged.append(items.at(i));
    }
    if (merged.size() > maxTransferredItems)
        merged.remove(0, merged.size() - maxTransferredItems);
    transferredItems = std::move(merged);
    // Grows the revision by the number of named items, repeats included, just as one put for each
    // would.
    touch(quint64(puts));
}

QString JobGroupInfo::srcRemotePathFormatted() const
{
    return formatted(srcRemote, srcPath);
}

QString JobGroupInfo::dstRemotePathFormatted() const
{
    return formatted(dstRemote, dstPath);
}

QString JobGroupInfo::transferTimeDisplay() const
{
    // rclone's figure, checked before it becomes a whole number of seconds.
    const std::optional<qint64> seconds = jsonnumber::truncated(transferTime, 0);
    // The negated comparison also catches NaN, which is not above 0.
    if (!(transferTime > 0) || !seconds)
        return u"00:00:00"_s;
    const qint64 total = *seconds;
    // For 3725.9 seconds the total is 3725: 1 hour, 62 % 60 = 2 minutes and 5 seconds, so
    // "01:02:05". Hours are not wrapped at a day and may take more than two digits.
    return twoDigits(total / 3600) + u":"_s + twoDigits(total / 60 % 60) + u":"_s + twoDigits(total % 60);
}

void JobGroupInfo::markCancelled()
{
    // A repeated call leaves the revision alone, so views see one change.
    if (m_cancelled)
        return;
    m_cancelled = true;
    touch();
}

std::optional<qint64> JobGroupInfo::jobId() const
{
    // A group of an earlier run set aside as "job/<id>@<run>" keeps the id that run's rclone gave it.
    static const QRegularExpression key(u"^job/(\\d+)(@.+)?$"_s);
    const QRegularExpressionMatch match = key.match(jobGroupId);
    if (!match.hasMatch())
        return std::nullopt;
    bool ok = false;
    const qint64 id = match.captured(1).toLongLong(&ok);
    // The pattern accepts digits of any length, so an id too large for qint64 matches and still
    // gives none.
    return ok ? std::optional<qint64>(id) : std::nullopt;
}

QString JobGroupInfo::keyOfJob(qint64 jobId)
{
    return u"job/"_s + QString::number(jobId);
}

// Tests only the form of the key and does not convert the digits, so it can accept a key for which
// jobId gives none.
bool JobGroupInfo::isJobKey(const QString &jobGroupId)
{
    static const QRegularExpression key(u"^job/\\d+(@.+)?$"_s);
    return key.match(jobGroupId).hasMatch();
}
