/*
 * Keeps the latest statistics of the tracked runs in one list and passes them on to the runs' job
 * groups. An answer comes in through coreStat, which fetches it, or through putStats, which is
 * handed one. Both end in applyStats, which updates the list, then the group, and then reports a
 * failure. A run has to be registered with addJob first, as answers for an untracked run are
 * dropped. Sequence numbers decide between overlapping answers, and the generation ends fetches
 * begun before a reset.
 */
#include "controller/jobs/CoreStatsNotifier.h"
#include "model/JobGroupInfo.h"

#include "controller/jobs/JobGroupManager.h"
#include "controller/rc/ApiSettings.h"
#include "controller/rc/DialogRules.h"
#include "controller/rc/JobPolling.h"
#include "controller/remotes/FetchRemoteList.h"
#include "l10n/AppLocalizations.h"
#include "util/CoreUi.h"
#include "util/RemotePath.h"
#include "util/ViewRef.h"

using namespace Qt::Literals::StringLiterals;

namespace {

// The remote name of a destination, as rclone reads it (up to the first colon after the name); the whole
// text for a local place or one that begins with a colon.
QString statsRemoteNameOf(const QString &dstRemote)
{
    const FsAndPath place = rclonePlace(dstRemote);
    return place.fs.isEmpty() || isLocalFs(place.fs) || place.fs.startsWith(u':') ? dstRemote : place.fs;
}

} // namespace

CoreStatsNotifier &CoreStatsNotifier::instance()
{
    static auto *notifier = new CoreStatsNotifier;
    return *notifier;
}

void CoreStatsNotifier::setState(QList<JobStatsItemJobId> state)
{
    // An equal list is not announced, so removing a run without an entry or collapsing a collapsed
    // one emits nothing.
    if (state == m_state)
        return;
    m_state = std::move(state);
    Q_EMIT changed();
}

void CoreStatsNotifier::addJob(const RunKey &run, std::optional<ConnectionInfo> connection)
{
    // Tracking makes no entry yet; applyStats appends it with the first statistics.
    m_tracked.insert(run, std::move(connection));
}

void CoreStatsNotifier::removeJob(const RunKey &run)
{
    // m_inFlight is left alone: a fetch still on its way lowers its own count when it resumes,
    // then finds the run untracked and stops.
    m_tracked.remove(run);
    m_lastApplied.remove(run);
    QList<JobStatsItemJobId> state = m_state;
    state.removeIf([&run](const JobStatsItemJobId &entry) { return entry.run == run; });
    setState(std::move(state));
}

QCoro::Task<> CoreStatsNotifier::coreStat(RunKey run, bool final)
{
    const qint64 jobId = run.jobId;
    if (!m_tracked.contains(run))
        co_return;
    // One fetch per job on its way at a time: a slow rclone does not pile up requests. The final one
    // always goes.
    if (!final && m_inFlight.value(run) > 0)
        co_return;
    const quint64 generation = m_generation;
    // One counter serves all runs. If a poll takes 5 and the final fetch 6, and 6 answers first,
    // m_lastApplied holds 6 and the poll's answer is dropped because 6 > 5.
    const quint64 sequence = ++m_lastSequence;
    ++m_inFlight[run];
    const StatsItem stats = co_await JobPolling::coreStats(m_tracked.value(run), jobId);
    // Checked before the count is lowered: reset() cleared the counts, and an old fetch would
    // otherwise take away the count of one started since.
    if (generation != m_generation)
        co_return;
    if (--m_inFlight[run] <= 0)
        m_inFlight.remove(run);
    // The job may have ended meanwhile, or a later fetch (the final one) may have answered first.
    if (!m_tracked.contains(run) || m_lastApplied.value(run) > sequence)
        co_return;
    m_lastApplied.insert(run, sequence);
    applyStats(run, stats);
}

void CoreStatsNotifier::putStats(const RunKey &run, const StatsItem &stats)
{
    if (!m_tracked.contains(run))
        return;
    // Taking the highest number so far makes every fetch of this run begun earlier lose when it
    // answers.
    m_lastApplied.insert(run, ++m_lastSequence);
    applyStats(run, stats);
}

void CoreStatsNotifier::applyStats(const RunKey &run, const StatsItem &stats)
{
    const qint64 jobId = run.jobId;
    QList<JobStatsItemJobId> state = m_state;
    bool replaced = false;
    for (JobStatsItemJobId &entry : state) {
        if (entry.run == run) {
            // The entry is rebuilt, but keeps its expanded state, so new figures do not reopen a
            // collapsed job.
            entry = JobStatsItemJobId { jobId, run, stats, entry.isExpanded };
            replaced = true;
            break;
        }
    }
    if (!replaced)
        state.append(JobStatsItemJobId { jobId, run, stats, true });
    setState(std::move(state));

    if (const JobGroupInfoPtr group = JobGroupManager::instance().groupOfRun(run)) {
        group->updateStats(stats);
        classifyFailure(jobId, group, stats);
    }
}

void CoreStatsNotifier::classifyFailure(qint64 jobId, const JobGroupInfoPtr &group, const StatsItem &stats)
{
    // isFailed is set at the first answer with errors and turns later ones away here, which keeps
    // the report to one per group.
    if (group->isFailed || !stats.errors || *stats.errors <= 0)
        return;
    group->isFailed = true;
    group->errorMessage = stats.lastError.value_or(u"Error"_s);
    const ViewRef context = ViewRef::mainPage();
    // A cancelled job is marked failed as well, but gets its own notice instead of the error
    // dialog.
    if (group->isCancelJob()) {
        if (ApiSettings::showNetworkErrorDialog())
            CoreUi::showNetworkErrorDialog(context, u"Job "_s + QString::number(jobId) + u" was canceled by user"_s,
                                           u"Job Canceled"_s);
        return;
    }
    const QString lastError = stats.lastError.value_or(QString());
    const QString reason = stats.lastError ? lastError : group->errorMessage;
    // The text alone is not enough: unless the destination is also a Dropbox remote, the general
    // dialog below is used.
    if (reason.contains(u"disallowed"_s)) {
        const std::optional<QString> type
            = FetchRemoteList::instance().getRemoteType(statsRemoteNameOf(group->dstRemote));
        if (type && type->toLower() == u"dropbox"_s) {
            DialogRules::showDropboxDotFileDialog(context, lastError.isEmpty() ? group->errorMessage : lastError);
            return;
        }
    }
    if (ApiSettings::showNetworkErrorDialog())
        CoreUi::showNetworkErrorDialog(context, AppLocalizationsFrame::of(context.view())->jobError(jobId));
}

void CoreStatsNotifier::toggleExpand(const RunKey &run)
{
    QList<JobStatsItemJobId> state = m_state;
    for (JobStatsItemJobId &entry : state) {
        if (entry.run == run)
            entry = JobStatsItemJobId { entry.jobId, entry.run, entry.stats, !entry.isExpanded };
    }
    setState(std::move(state));
}

void CoreStatsNotifier::selectedTransferJobFilter(const RunKey &run)
{
    QList<JobStatsItemJobId> state = m_state;
    for (JobStatsItemJobId &entry : state) {
        if (entry.run == run)
            entry = JobStatsItemJobId { entry.jobId, entry.run, entry.stats, false };
    }
    setState(std::move(state));
}

void CoreStatsNotifier::reset()
{
    // m_lastSequence is not set back, so numbers keep rising across a reset.
    ++m_generation;
    m_tracked.clear();
    m_inFlight.clear();
    m_lastApplied.clear();
    setState({});
}
