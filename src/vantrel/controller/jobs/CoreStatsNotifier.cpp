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
    if (state == m_state)
        return;
    m_state = std::move(state);
    Q_EMIT changed();
}

void CoreStatsNotifier::addJob(qint64 jobId, std::optional<ConnectionInfo> connection)
{
    m_tracked.insert(jobId, std::move(connection));
}

void CoreStatsNotifier::removeJob(qint64 jobId)
{
    m_tracked.remove(jobId);
    m_lastApplied.remove(jobId);
    QList<JobStatsItemJobId> state = m_state;
    state.removeIf([jobId](const JobStatsItemJobId &entry) { return entry.jobId == jobId; });
    setState(std::move(state));
}

QCoro::Task<> CoreStatsNotifier::coreStat(qint64 jobId, bool final)
{
    if (!m_tracked.contains(jobId))
        co_return;
    // One fetch per job on its way at a time: a slow rclone does not pile up requests. The final one
    // always goes.
    if (!final && m_inFlight.value(jobId) > 0)
        co_return;
    const quint64 generation = m_generation;
    const quint64 sequence = ++m_lastSequence;
    ++m_inFlight[jobId];
    const StatsItem stats = co_await JobPolling::coreStats(m_tracked.value(jobId), jobId);
    if (generation != m_generation)
        co_return;
    if (--m_inFlight[jobId] <= 0)
        m_inFlight.remove(jobId);
    // The job may have ended meanwhile, or a later fetch (the final one) may have answered first.
    if (!m_tracked.contains(jobId) || m_lastApplied.value(jobId) > sequence)
        co_return;
    m_lastApplied.insert(jobId, sequence);
    applyStats(jobId, stats);
}

void CoreStatsNotifier::putStats(qint64 jobId, const StatsItem &stats)
{
    if (!m_tracked.contains(jobId))
        return;
    m_lastApplied.insert(jobId, ++m_lastSequence);
    applyStats(jobId, stats);
}

void CoreStatsNotifier::applyStats(qint64 jobId, const StatsItem &stats)
{
    QList<JobStatsItemJobId> state = m_state;
    bool replaced = false;
    for (JobStatsItemJobId &entry : state) {
        if (entry.jobId == jobId) {
            entry = JobStatsItemJobId { jobId, stats, entry.isExpanded };
            replaced = true;
            break;
        }
    }
    if (!replaced)
        state.append(JobStatsItemJobId { jobId, stats, true });
    setState(std::move(state));

    if (const JobGroupInfoPtr group = JobGroupManager::instance().getJobGroupInfo(JobGroupInfo::keyOfJob(jobId))) {
        group->updateStats(stats);
        classifyFailure(jobId, group, stats);
    }
}

void CoreStatsNotifier::classifyFailure(qint64 jobId, const JobGroupInfoPtr &group, const StatsItem &stats)
{
    if (group->isFailed || !stats.errors || *stats.errors <= 0)
        return;
    group->isFailed = true;
    group->errorMessage = stats.lastError.value_or(u"Error"_s);
    const ViewRef context = ViewRef::mainPage();
    if (group->isCancelJob) {
        if (ApiSettings::showNetworkErrorDialog())
            CoreUi::showNetworkErrorDialog(context, u"Job "_s + QString::number(jobId) + u" was canceled by user"_s,
                                           u"Job Canceled"_s);
        return;
    }
    const QString lastError = stats.lastError.value_or(QString());
    const QString reason = stats.lastError ? lastError : group->errorMessage;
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

void CoreStatsNotifier::toggleExpand(qint64 jobId)
{
    QList<JobStatsItemJobId> state = m_state;
    for (JobStatsItemJobId &entry : state) {
        if (entry.jobId == jobId)
            entry = JobStatsItemJobId { entry.jobId, entry.stats, !entry.isExpanded };
    }
    setState(std::move(state));
}

void CoreStatsNotifier::selectedTransferJobFilter(qint64 jobId)
{
    QList<JobStatsItemJobId> state = m_state;
    for (JobStatsItemJobId &entry : state) {
        if (entry.jobId == jobId)
            entry = JobStatsItemJobId { entry.jobId, entry.stats, false };
    }
    setState(std::move(state));
}

void CoreStatsNotifier::reset()
{
    ++m_generation;
    m_tracked.clear();
    m_inFlight.clear();
    m_lastApplied.clear();
    setState({});
}
