/*
 * Records each job end that the notifier signals, and gives tests a wait for a number of ends that
 * reports the monitor's state.
 */
#include "support/JobEndWatcher.h"

#include "controller/jobs/JobGroupManager.h"
#include "controller/jobs/JobStatusNotifier.h"

#include <QStringList>

using namespace Qt::Literals::StringLiterals;

JobEndWatcher::JobEndWatcher()
{
    connect(&JobStatusNotifier::instance(), &JobStatusNotifier::jobEnded, this, [this](qint64 jobId) {
        // The group is looked up at the moment of the end, so the entry shows its state then.
        // ended and endedIds grow together and share their indexes.
        ended.append(JobGroupManager::instance().getJobGroupInfo(JobGroupInfo::keyOfJob(jobId)));
        endedIds.append(jobId);
        ++completed;
        // Emitted last, so that receivers find the lists and the counter already updated.
        Q_EMIT jobCompleted(jobId);
    });
}

namespace jobwaits {

bool monitorIdle()
{
    const JobStatusNotifier &monitor = JobStatusNotifier::instance();
    return !monitor.hasRunningJobs() && monitor.activeCount() == 0 && monitor.queuedCount() == 0;
}

QString monitorReport()
{
    const JobStatusNotifier &monitor = JobStatusNotifier::instance();
    QStringList published;
    for (const JobStatusItem &item : monitor.state())
        published << item.path;
    return u"job monitor: "_s + (monitor.hasRunningJobs() ? u"jobs running"_s : u"no job running"_s) + u", "_s
        + QString::number(monitor.activeCount()) + u" polled, "_s + QString::number(monitor.queuedCount())
        + u" queued; folders published: "_s + (published.isEmpty() ? u"none"_s : published.join(u", "_s));
}

settledwait::Outcome waitForEnds(const std::function<qsizetype()> &count, qsizetype expected, int timeoutMs)
{
    // The count must match exactly. The second condition covers a count that can no longer come
    // right: 3 ends when 2 are expected, or an idle monitor with no job left to end.
    return settledwait::waitFor(
        QString::number(expected) + u" job end(s)"_s, [&] { return count() == expected; },
        [&] { return count() > expected || monitorIdle(); },
        [&]() -> QString { return QString::number(count()) + u" ended; "_s + monitorReport(); }, timeoutMs);
}

} // namespace jobwaits
