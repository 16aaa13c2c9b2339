/*
 * Takes the place of the job monitor behind JobRunHooks::addJobStatusFetch. Each registration is
 * recorded and gets its own follow() coroutine, which polls the job, builds its group from
 * rclone's answers, awaits the run's callback and only then counts and signals the end.
 */
#include "support/PollingJobMonitor.h"

#include "controller/rc/API.h"
#include "controller/jobs/JobService.h"
#include "model/JobStatus.h"
#include "model/StatsItem.h"
#include "model/TransferredItem.h"

#include <QPointer>
#include <QTimer>

#include <qcoro/qcorosignal.h>

using namespace Qt::Literals::StringLiterals;

namespace {

QCoro::Task<> pause(int msecs)
{
    // Lives in the coroutine's frame, so it lasts until its timeout resumes the coroutine.
    QTimer timer;
    timer.setSingleShot(true);
    timer.start(msecs);
    co_await qCoro(&timer, &QTimer::timeout);
}

} // namespace

PollingJobMonitor::PollingJobMonitor()
{
    // Guarded, because a copy of the hook or a suspended follow() may outlive this object; both
    // check it before touching a member.
    QPointer<PollingJobMonitor> self(this);
    m_previous = JobRunHooks::addJobStatusFetch;
    JobRunHooks::addJobStatusFetch = [self](JobRunRegistration registration) {
        if (!self)
            return;
        self->registrations.append(registration);
        self->follow(std::move(registration));
    };
}

PollingJobMonitor::~PollingJobMonitor()
{
    JobRunHooks::addJobStatusFetch = m_previous;
}

QCoro::Task<> PollingJobMonitor::follow(JobRunRegistration registration)
{
    QPointer<PollingJobMonitor> self(this);
    const qint64 id = registration.rcloneJobId;
    JobStatus status;
    // At most about a minute.
    for (int i = 0; i < 300; ++i) {
        status = co_await API::getJobStatus(id);
        if (status.finished.value_or(false) || !self)
            break;
        co_await pause(200);
    }
    if (!self)
        co_return;
    // Stays empty when withoutGroup is set, and the callback is still called with it.
    std::optional<JobRunGroup> group;
    if (!withoutGroup) {
        const StatsItem stats = co_await API::coreStatsJob(id);
        const QList<TransferredItem> files = co_await API::fetchTransferredJob(id);
        JobRunGroup g;
        g.groupId = u"job/"_s + QString::number(id);
        g.errors = stats.errors.value_or(0);
        g.totalBytes = stats.totalBytes.value_or(0);
        g.totalTransfers = stats.totalTransfers.value_or(0);
        g.transfers = stats.transfers.value_or(0);
        g.transferTime = stats.transferTime.value_or(0);
        g.lastError = stats.lastError.value_or(QString());
        // As the monitor does: a job rclone says did not succeed counts an error.
        if (status.finished.value_or(false) && !JobService::succeeded(status)) {
            // Raises 0 to 1 but leaves a higher count, such as 3, as it is.
            g.errors = std::max<qint64>(g.errors, 1);
            if (g.lastError.isEmpty())
                g.lastError = status.error.value_or(QString());
        }
        g.type = registration.type;
        g.source = registration.source;
        g.destination = registration.destination;
        // rclone lists the newest first; the monitor keeps them in the order first recorded.
        for (auto it = files.rbegin(); it != files.rend(); ++it)
            g.files.append({ it->name.value_or(QString()), it->error.value_or(QString()) });
        group = g;
    }
    if (registration.onJobFinished)
        co_await registration.onJobFinished(group);
    if (!self)
        co_return;
    // After the callback has returned, so whoever waits for jobCompleted finds its work done.
    ++completed;
    Q_EMIT jobCompleted(id);
}
