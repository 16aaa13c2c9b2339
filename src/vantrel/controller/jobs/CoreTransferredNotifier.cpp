/*
 * Keeps the list of job groups with their transferred files, saves groups to the database and
 * loads saved ones back. coreTransferred and finalTransferred go through applyTransferred, which
 * merges the files into the group, saves it if asked and publishes it; putTransferred merges and
 * publishes at once without saving. Groups are shared objects changed in place, so their revision
 * numbers tell publishGroup whether there is anything to announce. Sequence numbers drop overtaken
 * answers, and the generation stops work that was suspended when reset() ran.
 */
#include "controller/jobs/CoreTransferredNotifier.h"
#include "model/JobGroupInfo.h"

#include "controller/jobs/JobGroupManager.h"
#include "controller/rc/JobPolling.h"
#include "db/DbJobGroupInfo.h"
#include "db/DbTransferredItem.h"
#include "db/TimeText.h"
#include "util/AppLog.h"

#include <QScopeGuard>

#include <algorithm>

using namespace Qt::Literals::StringLiterals;

namespace {

// Empty parts are skipped, so "a/b/" gives "b", while "" and "/" give an empty text.
QString lastPathElement(const QString &path)
{
    const QStringList parts = path.split(u'/', Qt::SkipEmptyParts);
    return parts.isEmpty() ? QString() : parts.last();
}

// A stored time written again as ISO-8601 text; none when it is absent or not a valid time.
std::optional<QString> normalisedTime(const std::optional<QString> &text)
{
    if (!text)
        return std::nullopt;
    const std::optional<QDateTime> time = timetext::parseIso(*text);
    if (!time)
        return std::nullopt;
    return timetext::isoLocal(*time);
}

// normalisedTime for the many times of one saved group, which lie minutes apart: the local zone's offset
// is asked at both ends of each quarter hour of UTC the times fall in (nearly every change of an offset
// falls on one), instead of once per time. A quarter hour in which the offset changes, a time without a
// zone and a year beyond four digits take the general way.
class SavedTimeText
{
public:
    std::optional<QString> of(const std::optional<QString> &text)
    {
        if (!text)
            return std::nullopt;
        const std::optional<QDateTime> time = timetext::parseIso(*text);
        if (!time)
            return std::nullopt;
        if (time->timeSpec() == Qt::LocalTime)
            return timetext::isoLocal(*time);
        const qint64 msecs = time->toMSecsSinceEpoch();
        const std::optional<int> offset = offsetOfQuarter(msecs);
        if (!offset)
            return timetext::isoLocal(*time);
        // The offset is added to the instant and the sum is read as UTC, which yields the local
        // clock without asking the time zone again. With an offset of 3600 seconds, 12:00 UTC
        // becomes 13:00.
        const QDateTime local = QDateTime::fromMSecsSinceEpoch(msecs + qint64(*offset) * 1000, Qt::UTC);
        const QDate date = local.date();
        const QTime clock = local.time();
        // Checked on the shifted date, because the offset can carry a time across the end of a
        // year.
        if (date.year() < 1 || date.year() > 9999)
            return timetext::isoLocal(*time);
        // Gives text such as 2024-03-05T07:08:09.010. It fills the same columns as
        // timetext::isoLocal above, so the two forms have to stay in step.
        return QString::asprintf("%04d-%02d-%02dT%02d:%02d:%02d.%03d", date.year(), date.month(), date.day(),
                                 clock.hour(), clock.minute(), clock.second(), clock.msec());
    }

private:
    static constexpr qint64 kQuarterMs = 15 * 60 * 1000;

    // The local offset in seconds throughout the quarter hour of msecs; none when it changes in it.
    std::optional<int> offsetOfQuarter(qint64 msecs)
    {
        // Division in C++ rounds toward zero, so times before 1970 need their own formula to round
        // down. For -1 it gives 0 - 1 = -1, for -900000 also -1, and for -900001 it gives -1 - 1 =
        // -2; without it, the quarters on both sides of zero would share number 0.
        const qint64 quarter = msecs >= 0 ? msecs / kQuarterMs : (msecs + 1) / kQuarterMs - 1;
        // A stored value may itself be empty, meaning that the offset changes in this quarter
        // hour; that answer is remembered too and not worked out again.
        if (const auto known = m_offsets.constFind(quarter); known != m_offsets.cend())
            return *known;
        const auto offsetAt
            = [](qint64 at) { return QDateTime::fromMSecsSinceEpoch(at, Qt::UTC).toLocalTime().offsetFromUtc(); };
        const qint64 begin = quarter * kQuarterMs;
        const int first = offsetAt(begin);
        // The second probe is the last millisecond inside the quarter, begin + 899999. Probing the
        // start of the next one would also reject a quarter whose offset changes only as it ends.
        const std::optional<int> offset
            = offsetAt(begin + kQuarterMs - 1) == first ? std::optional<int>(first) : std::nullopt;
        m_offsets.insert(quarter, offset);
        return offset;
    }

    // Keyed by the number of the quarter hour since 1970 in UTC.
    QHash<qint64, std::optional<int>> m_offsets;
};

DbJobGroupInfo rowOf(const JobGroupInfo &group)
{
    DbJobGroupInfo row;
    row.set(DbJobGroupInfo::sessionId, DbJobGroupInfo::currentSessionId());
    row.set(DbJobGroupInfo::jobGroupIdString, group.jobGroupId);
    row.set(DbJobGroupInfo::jobManagerJobId, group.jobManagerJobId);
    row.set(DbJobGroupInfo::jobName, group.jobName);
    row.set(DbJobGroupInfo::srcRemote, group.srcRemote);
    row.set(DbJobGroupInfo::srcPath, group.srcPath);
    row.set(DbJobGroupInfo::dstRemote, group.dstRemote);
    row.set(DbJobGroupInfo::dstPath, group.dstPath);
    row.setJobGroupTypeEnum(group.jobGroupType);
    row.setStartTimeAsDateTime(group.startTime);
    row.set(DbJobGroupInfo::bytes, group.bytes);
    row.set(DbJobGroupInfo::totalBytes, group.totalBytes);
    row.set(DbJobGroupInfo::speed, group.currentSpeedBps());
    row.set(DbJobGroupInfo::transfers, group.transfers);
    row.set(DbJobGroupInfo::totalTransfers, group.totalTransfers);
    row.set(DbJobGroupInfo::transferTime, group.transferTime);
    row.set(DbJobGroupInfo::errors, group.errors);
    row.set(DbJobGroupInfo::isCancelJob, group.isCancelJob());
    row.set(DbJobGroupInfo::visible, group.visible);
    // A failure no file was charged with has no other place to keep its text until the next start. Written
    // (or emptied) every time, so that a row never keeps a text its group does not have.
    if (group.errors > 0 && !group.errorMessage.isEmpty())
        row.set(DbJobGroupInfo::errorMessage, group.errorMessage);
    else
        row.setNull(DbJobGroupInfo::errorMessage);
    return row;
}

// The caller passes one SavedTimeText for all files of a group, so that they share the offsets
// found. A missing checked is stored as false and therefore does not read back as missing.
DbTransferredItem fileRowOf(const TransferredItem &item, SavedTimeText &times)
{
    DbTransferredItem row;
    row.set(DbTransferredItem::error, item.error);
    row.set(DbTransferredItem::name, item.name);
    row.set(DbTransferredItem::size, item.size);
    row.set(DbTransferredItem::bytes, item.bytes);
    row.set(DbTransferredItem::checked, item.checked.value_or(false));
    row.set(DbTransferredItem::started_at, times.of(item.startedAt));
    row.set(DbTransferredItem::completed_at, times.of(item.completedAt));
    row.set(DbTransferredItem::original_group_field, item.group);
    return row;
}

// Rebuilds a group from its row as a job that has ended: finished and collapsed, whatever the row
// holds. Columns without a value fall back to the defaults given here.
JobGroupInfoPtr groupOfRow(const DbJobGroupInfo &row)
{
    JobGroupInfoExtras extras;
    extras.initialTotalBytes = row.get(DbJobGroupInfo::totalBytes, 0);
    extras.initialTransferTime = row.get(DbJobGroupInfo::transferTime, 0.0);
    extras.initialErrors = row.get(DbJobGroupInfo::errors, 0);
    extras.jobName = row.get(DbJobGroupInfo::jobName);
    extras.jobManagerJobId = row.get(DbJobGroupInfo::jobManagerJobId);
    // A row without a start time gets the epoch, which puts it behind later start times when the
    // list is sorted newest first.
    const QDateTime startTime = row.startTimeAsDateTime().value_or(QDateTime::fromMSecsSinceEpoch(0));
    auto group = std::make_shared<JobGroupInfo>(
        row.get(DbJobGroupInfo::dstPath, QString()), row.get(DbJobGroupInfo::dstRemote, QString()),
        row.get(DbJobGroupInfo::jobGroupIdString, QString()), row.jobGroupTypeEnum().value_or(JobGroupType::none),
        row.get(DbJobGroupInfo::srcPath, QString()), row.get(DbJobGroupInfo::srcRemote, QString()), startTime,
        row.get(DbJobGroupInfo::visible, true), std::move(extras));
    group->totalTransfers = row.get(DbJobGroupInfo::totalTransfers, 0);
    group->bytes = row.get(DbJobGroupInfo::bytes, 0);
    group->transfers = row.get(DbJobGroupInfo::transfers, 0);
    group->speed = row.get(DbJobGroupInfo::speed, 0.0);
    if (row.get(DbJobGroupInfo::isCancelJob, false))
        group->markCancelled();
    // The text is taken over only together with errors. If it is empty,
    // loadCompletedJobsFromDatabase fills it in once the files are read.
    if (group->errors > 0)
        group->errorMessage = row.get(DbJobGroupInfo::errorMessage, QString());
    group->isFinished = true;
    group->isExpanded = false;
    return group;
}

// Times are normalised on reading as well, so a stored text that is not a valid time comes back as
// absent.
TransferredItem itemOfRow(const DbTransferredItem &row)
{
    TransferredItem item;
    item.error = row.get(DbTransferredItem::error);
    item.name = row.get(DbTransferredItem::name);
    item.size = row.get(DbTransferredItem::size);
    item.bytes = row.get(DbTransferredItem::bytes);
    item.checked = row.get(DbTransferredItem::checked);
    item.startedAt = normalisedTime(row.get(DbTransferredItem::started_at));
    item.completedAt = normalisedTime(row.get(DbTransferredItem::completed_at));
    item.group = row.get(DbTransferredItem::original_group_field);
    return item;
}

QString firstFileError(const JobGroupInfo &group)
{
    for (const TransferredItem &item : group.transferredItems) {
        if (!item.error.value_or(QString()).isEmpty())
            return *item.error;
    }
    // A failure no file was charged with: the same fallback as a job that ends without rclone's text.
    return u"Error"_s;
}

// The comparison is strict, as sorting requires; groups with equal start times count as equal, and
// the stable sorts below leave them in their order.
bool newerFirst(const JobGroupInfoPtr &a, const JobGroupInfoPtr &b)
{
    return a->startTime > b->startTime;
}

// The run a fetch is for: the group's own when it knows it, else the job of the connection it is asked of.
RunKey fetchedRunOf(qint64 jobId, const JobGroupInfoPtr &group, const std::optional<ConnectionInfo> &connection)
{
    if (group && group->run())
        return *group->run();
    return RunKey::of(connection, jobId);
}

} // namespace

CoreTransferredNotifier &CoreTransferredNotifier::instance()
{
    static auto *notifier = new CoreTransferredNotifier;
    return *notifier;
}

QCoro::Task<> CoreTransferredNotifier::coreTransferred(qint64 jobId, bool saveToDatabase,
                                                       std::optional<ConnectionInfo> connection,
                                                       JobGroupInfoPtr jobGroup, bool fetch)
{
    // One fetch per run on its way at a time; the saving one always goes.
    const RunKey run = fetchedRunOf(jobId, jobGroup, connection);
    if (!saveToDatabase && m_inFlight.value(run) > 0)
        co_return;
    ++m_running;
    // Lowers the count on every way out, including the early returns after a suspension.
    const auto ended = qScopeGuard([this] { --m_running; });
    const quint64 generation = m_generation;
    const quint64 sequence = ++m_lastSequence;
    ++m_inFlight[run];
    QList<TransferredItem> items;
    // Without a fetch the list stays empty, and the fetch flag goes along to applyTransferred so
    // that this is not mistaken for a job that listed no files.
    if (fetch)
        items = co_await JobPolling::transferred(std::move(connection), jobId);
    // After a reset the counts belong to newer fetches, so this one leaves without lowering them.
    if (generation != m_generation)
        co_return;
    if (--m_inFlight[run] <= 0)
        m_inFlight.remove(run);
    co_await applyTransferred(jobId, std::move(jobGroup), std::move(items), saveToDatabase, fetch, sequence);
}

// For a caller that already holds the last answer. It counts as fetched and is always saved, and
// its fresh number makes earlier fetches of the run that are still on their way lose. No fetch is
// counted in m_inFlight, as none is started here.
QCoro::Task<> CoreTransferredNotifier::finalTransferred(qint64 jobId, JobGroupInfoPtr group,
                                                        QList<TransferredItem> items)
{
    ++m_running;
    const auto ended = qScopeGuard([this] { --m_running; });
    co_await applyTransferred(jobId, std::move(group), std::move(items), true, true, ++m_lastSequence);
}

QCoro::Task<> CoreTransferredNotifier::applyTransferred(qint64 jobId, JobGroupInfoPtr jobGroup,
                                                        QList<TransferredItem> items, bool saveToDatabase, bool fetched,
                                                        quint64 sequence)
{
    const quint64 generation = m_generation;
    // A group handed in takes precedence; the lookup by job id is only for callers without one.
    const JobGroupInfoPtr group
        = jobGroup ? jobGroup : JobGroupManager::instance().getJobGroupInfo(JobGroupInfo::keyOfJob(jobId));
    if (!group)
        co_return;
    // An answer overtaken by a later one (the final one) would only move older reports to the end.
    const RunKey run = fetchedRunOf(jobId, group, std::nullopt);
    // If a poll took number 8 and the final answer number 9 was applied first, 9 > 8 drops the
    // poll here, before it can touch the group.
    if (m_lastApplied.value(run) > sequence)
        co_return;
    // Noted before the save suspends, so an older answer that resumes during the save is already
    // turned away.
    m_lastApplied.insert(run, sequence);

    mergeTransferred(*group, items);
    const JobGroupType type = group->jobGroupType;
    // The file name completes the source of a finished single-file job that lists no files; only the
    // final fetch does it, so the name is added once.
    if (saveToDatabase && fetched && group->isFinished && items.isEmpty()) {
        // A download takes the name from its destination: srcRemote "r:docs" with dstRemote
        // "/home/a.txt" becomes "r:docs/a.txt". Uploads and copies take it from srcPath instead.
        if (type == JobGroupType::download) {
            group->srcRemote = group->srcRemote + u"/"_s + lastPathElement(group->dstRemote);
            // mergeTransferred compares only the file list, so this change of srcRemote has to be
            // marked separately.
            group->touch();
        } else if (type == JobGroupType::upload || type == JobGroupType::copy) {
            group->srcRemote = group->srcRemote + u"/"_s + lastPathElement(group->srcPath);
            group->touch();
        }
    }
    // Saving comes before publishing, so the attempt to store the row is over when groupChanged is
    // emitted. A failed save is only logged, and the group is published all the same.
    if (saveToDatabase) {
        co_await saveTransferredJobToDb(group);
        // A reset during the save has emptied the list; publishing now would put the old group
        // back into it.
        if (generation != m_generation)
            co_return;
    }
    publishGroup(group);
}

// Runs without suspending, so the group is merged and its change announced when this returns.
// Nothing is written to the database.
void CoreTransferredNotifier::putTransferred(qint64 jobId, const JobGroupInfoPtr &group,
                                             const QList<TransferredItem> &items)
{
    if (!group)
        return;
    // The newest number makes fetches of this run begun earlier drop their answers.
    m_lastApplied.insert(fetchedRunOf(jobId, group, std::nullopt), ++m_lastSequence);
    mergeTransferred(*group, items);
    publishGroup(group);
}

// Puts the files into the group and then sets the revision by comparing the lists before and
// after, whatever the steps between did to it. An answer that repeats the known files leaves
// revision 7 at 7, and one that changes the list makes it 8.
void CoreTransferredNotifier::mergeTransferred(JobGroupInfo &group, const QList<TransferredItem> &items)
{
    const QList<TransferredItem> before = group.transferredItems;
    const quint64 revisionBefore = group.revision();
    group.putTransferredItems(items);
    const JobGroupType type = group.jobGroupType;
    // A finished delete or rename with a single entry shows no file list. The clearing has to come
    // before the comparison: when the list was empty, the entry is added and removed again, and
    // the lists compare equal, so no change is announced.
    if ((type == JobGroupType::delete_ || type == JobGroupType::rename) && group.isFinished
        && group.transferredItems.size() == 1)
        group.transferredItems.clear();
    if (group.transferredItems == before)
        group.setRevision(revisionBefore);
    else
        group.setRevision(revisionBefore + 1);
}

// Stores the group with its files in one call. A failure is logged and not passed on, so callers
// carry on as after a success.
QCoro::Task<> CoreTransferredNotifier::saveTransferredJobToDb(JobGroupInfoPtr group)
{
    QList<DbTransferredItem> files;
    files.reserve(group->transferredItems.size());
    SavedTimeText times;
    for (const TransferredItem &item : std::as_const(group->transferredItems))
        files.append(fileRowOf(item, times));
    // The row and the file rows are filled before the coroutine suspends, so changes to the shared
    // group during the save do not reach them.
    const DbResult<qint64> saved = co_await DbJobGroupInfo::save(rowOf(*group), std::move(files));
    if (!saved)
        appLogWarning(u"Could not save the transfer group "_s + group->jobGroupId);
}

// Starts the rename and returns without waiting for it; a failure only reaches the log.
void CoreTransferredNotifier::groupSetAside(const QString &jobGroupId, const QString &asideKey)
{
    // The database worker takes requests in order: a save of the group already asked for lands before the
    // rename, a later one finds no row under the new key and inserts it.
    [](QString key, QString aside) -> QCoro::Task<> {
        // The keys are parameters by value and the lambda captures nothing, because the coroutine
        // may still run when the caller's strings and the lambda object are gone.
        const DbResult<int> renamed = co_await DbJobGroupInfo::setAside(key, aside);
        if (!renamed)
            appLogWarning(u"Could not set aside the transfer group "_s + key + u": "_s + renamed.error());
    }(jobGroupId, asideKey);
    // Emitted at once, possibly before the rename is done: it announces the list in memory, not
    // the state of the database.
    Q_EMIT listReset();
}

// Puts the group into the list, or in place of the entry with the same key, and emits groupChanged
// only if there is something new to show.
void CoreTransferredNotifier::publishGroup(const JobGroupInfoPtr &group)
{
    const auto found = std::find_if(m_state.begin(), m_state.end(), [&group](const JobGroupInfoPtr &entry) {
        return entry->jobGroupId == group->jobGroupId;
    });
    if (found != m_state.end()) {
        const bool sameObject = found->get() == group.get();
        // The list already holds this very object, so only the revision can tell whether it
        // changed since it was last announced.
        if (sameObject && m_publishedRevision.value(group.get()) == group->revision())
            return;
        if (!sameObject) {
            // Another object of the same key takes the place in the list and keeps the expanded
            // state of the one it replaces.
            group->isExpanded = (*found)->isExpanded;
            // The hash is keyed by address. The old entry has to go before the object may be
            // freed, or a later group at the same address could inherit its revision and go
            // unannounced.
            m_publishedRevision.remove(found->get());
            *found = group;
        }
    } else {
        // A new group goes to the front, in keeping with the newest-first order of the loaded
        // list.
        m_state.prepend(group);
    }
    // Recorded before the signal, so a slot that publishes the unchanged group again causes no
    // second signal.
    m_publishedRevision.insert(group.get(), group->revision());
    Q_EMIT groupChanged(group->jobGroupId);
}

int CoreTransferredNotifier::countErrorsForJob(qint64 jobId) const
{
    return countErrorsForJob(JobGroupInfo::keyOfJob(jobId));
}

// Counts the group's own errors as one, however many there are, and adds one for each file with an
// error text. A group with errors 3 and two such files gives 1 + 2 = 3; an unknown key gives 0.
int CoreTransferredNotifier::countErrorsForJob(const QString &key) const
{
    const auto found = std::find_if(m_state.cbegin(), m_state.cend(),
                                    [&key](const JobGroupInfoPtr &entry) { return entry->jobGroupId == key; });
    if (found == m_state.cend())
        return 0;
    const JobGroupInfo &group = **found;
    int count = group.errors > 0 ? 1 : 0;
    const auto hasError = [](const TransferredItem &item) { return item.error && !item.error->isEmpty(); };
    count += int(std::count_if(group.transferringItems.cbegin(), group.transferringItems.cend(), hasError));
    count += int(std::count_if(group.transferredItems.cbegin(), group.transferredItems.cend(), hasError));
    return count;
}

// Counts list entries under the key that have errors, not the errors themselves: one entry with
// errors 5 gives 1.
int CoreTransferredNotifier::errorCountByJob(const QString &jobGroupId) const
{
    return int(std::count_if(m_state.cbegin(), m_state.cend(), [&jobGroupId](const JobGroupInfoPtr &entry) {
        return entry->jobGroupId == jobGroupId && entry->errors > 0;
    }));
}

void CoreTransferredNotifier::toggleExpand(qint64 jobId)
{
    toggleExpand(JobGroupInfo::keyOfJob(jobId));
}

void CoreTransferredNotifier::toggleExpand(const QString &key)
{
    for (const JobGroupInfoPtr &entry : std::as_const(m_state)) {
        if (entry->jobGroupId == key) {
            entry->isExpanded = !entry->isExpanded;
            // Emitted directly, since expanding does not change the revision here and publishGroup
            // would stay silent.
            Q_EMIT groupChanged(key);
            return;
        }
    }
}

void CoreTransferredNotifier::selectedTransferJobFilter(qint64 jobId)
{
    selectedTransferJobFilter(JobGroupInfo::keyOfJob(jobId));
}

void CoreTransferredNotifier::selectedTransferJobFilter(const QString &key)
{
    for (const JobGroupInfoPtr &entry : std::as_const(m_state)) {
        if (entry->jobGroupId == key) {
            // A job that is already collapsed causes no signal.
            if (!entry->isExpanded)
                return;
            entry->isExpanded = false;
            Q_EMIT groupChanged(key);
            return;
        }
    }
}

// Empties the list in memory only: the database rows and the groups in JobGroupManager stay.
// m_isLoaded is kept as well, so a later load does not bring the cleared jobs back.
void CoreTransferredNotifier::clearAllTransferredJobs()
{
    m_state.clear();
    m_publishedRevision.clear();
    Q_EMIT listReset();
}

// Reads the saved groups once, row by row with their files, registers them with JobGroupManager
// and adds the job entries to the list. Jobs may start or be published while it is suspended, so
// it checks for existing groups before it adds any.
QCoro::Task<> CoreTransferredNotifier::loadCompletedJobsFromDatabase()
{
    // m_isLoading turns away calls that arrive while the rows are being read, m_isLoaded those
    // that come afterwards.
    if (m_isLoading || m_isLoaded)
        co_return;
    m_isLoading = true;
    const quint64 generation = m_generation;
    const DbResult<QList<DbJobGroupInfo>> rows = co_await DbJobGroupInfo::getAll();
    // reset() has already cleared both flags, and a new load may have set them again, so an
    // outdated one leaves them as they are.
    if (generation != m_generation)
        co_return;
    QList<JobGroupInfoPtr> loaded;
    if (rows) {
        for (const DbJobGroupInfo &row : rows.value()) {
            // A row without a value for visible counts as hidden here and is not loaded.
            if (!row.get(DbJobGroupInfo::visible, false))
                continue;
            JobGroupInfoPtr group = groupOfRow(row);
            const DbResult<QList<DbTransferredItem>> files = co_await row.getTransferredItems();
            if (generation != m_generation)
                co_return;
            // If the files cannot be read, the group is still loaded, with an empty file list.
            if (files) {
                for (const DbTransferredItem &file : files.value()) {
                    const TransferredItem item = itemOfRow(file);
                    // Files are told apart by name, so one without a name is left out.
                    if (!item.name)
                        continue;
                    // A later row of the same name takes the earlier one's place.
                    bool replaced = false;
                    for (TransferredItem &entry : group->transferredItems) {
                        if (entry.name == item.name) {
                            entry = item;
                            replaced = true;
                            break;
                        }
                    }
                    if (!replaced)
                        group->transferredItems.append(item);
                }
            }
            // A row saved without the group's error text (before it was kept): a failed run takes the first
            // error of its files again, so that it reads as it did when it ended (not as finished whole).
            if (group->errors > 0 && group->errorMessage.isEmpty())
                group->errorMessage = firstFileError(*group);
            // A job of this run registered while the rows were read is newer than any saved row of its
            // key: it keeps its place.
            if (JobGroupManager::instance().getJobGroupInfo(group->jobGroupId))
                continue;
            // Groups whose key is not a job key are registered here too, but do not enter the list
            // shown.
            JobGroupManager::instance().addJobGroupInfo(group);
            if (JobGroupInfo::isJobKey(group->jobGroupId))
                loaded.append(group);
        }
    } else {
        appLogWarning(u"Could not load the saved transfer groups"_s);
    }
    std::stable_sort(loaded.begin(), loaded.end(), newerFirst);
    bool changedAny = false;
    for (const JobGroupInfoPtr &group : std::as_const(loaded)) {
        const auto found = std::find_if(m_state.begin(), m_state.end(), [&group](const JobGroupInfoPtr &entry) {
            return entry->jobGroupId == group->jobGroupId;
        });
        // The key was published while the rows were read; that entry is kept and the saved one
        // left out.
        if (found != m_state.end())
            continue;
        m_state.append(group);
        // Noting the revision keeps a later publishGroup of the unchanged group silent; the single
        // listReset below announces all of them together.
        m_publishedRevision.insert(group.get(), group->revision());
        changedAny = true;
    }
    if (changedAny) {
        // Sorted again as a whole, because m_state may already hold jobs that were published
        // before or during the load.
        std::stable_sort(m_state.begin(), m_state.end(), newerFirst);
        Q_EMIT listReset();
    }
    // Set after a failed read too, so the next attempt comes only after reset().
    m_isLoaded = true;
    m_isLoading = false;
}

void CoreTransferredNotifier::reset()
{
    // Makes suspended fetches, saves and loads stop when they resume. m_running is not cleared,
    // since each of them still lowers it on its way out, and m_lastSequence keeps rising.
    ++m_generation;
    m_state.clear();
    m_inFlight.clear();
    m_lastApplied.clear();
    m_publishedRevision.clear();
    m_isLoading = false;
    m_isLoaded = false;
    Q_EMIT listReset();
}
