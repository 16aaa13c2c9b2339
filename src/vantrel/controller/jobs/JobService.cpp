/*
 * Turns the monitor's callbacks for an rclone job into one JobOutcome that callers can await or
 * receive by callback. follow registers the job with JobStatusNotifier and hooks two completions:
 * one keeps the final status, the other combines it with the group and finishes the shared JobEnd.
 * start awaits a request for the job id and hands it to follow, while outcome and waitForEnd wait
 * on the JobEnd in the handle. stop and cancel only pass a request to the monitor; they never
 * finish the JobEnd themselves.
 */
#include "controller/jobs/JobService.h"

#include "controller/jobs/JobGroupManager.h"
#include "controller/rc/ApiRequest.h"
#include "controller/rc/JobPolling.h"
#include "util/AppLog.h"
#include "util/Clock.h"

#include <QHash>

#include <exception>

#include <qcoro/qcorosignal.h>

using namespace Qt::Literals::StringLiterals;

// The first outcome wins: a later call changes nothing and emits nothing.
void JobEnd::finish(JobOutcome outcome)
{
    if (m_done)
        return;
    // Flag and outcome are set before the signal, because a waiter woken by ended reads done() and
    // outcome() straight away.
    m_done = true;
    m_outcome = std::move(outcome);
    Q_EMIT ended();
}

namespace JobService {

// A missing finished or success counts as false, a missing error as no error. A finished,
// successful status that still carries an error text is a failure.
bool succeeded(const JobStatus &status)
{
    return status.finished.value_or(false) && status.success.value_or(false)
        && status.error.value_or(QString()).isEmpty();
}

QCoro::Task<StatusAnswer> queryStatus(std::optional<ConnectionInfo> connection, qint64 jobId)
{
    co_return co_await JobPolling::jobStatus(std::move(connection), jobId);
}

JobOutcome outcomeOf(const JobGroupInfoPtr &group, const std::optional<JobStatus> &status)
{
    JobOutcome outcome;
    outcome.group = group;
    outcome.status = status;
    const QString groupError = group ? group->errorMessage : QString();
    // Without a final status the run's result is unknown, so it ends as givenUp even if the group
    // shows no errors.
    if (!status) {
        outcome.end = JobOutcome::End::givenUp;
        outcome.error = groupError.isEmpty() ? u"Job monitoring failed"_s : groupError;
        return outcome;
    }
    outcome.end = JobOutcome::End::finished;
    // Errors counted in the group overrule rclone's status: success with 2 group errors is a
    // failure, whose text is the status error, else the group's message, else "Error".
    outcome.success = succeeded(*status) && (!group || group->errors <= 0);
    if (!outcome.success) {
        outcome.error = status->error.value_or(QString());
        if (outcome.error.isEmpty())
            outcome.error = groupError.isEmpty() ? u"Error"_s : groupError;
    }
    return outcome;
}

QCoro::Task<JobHandle> follow(qint64 jobId, QStringList paths, JobGroupType type, QString source,
                              JobStatusFetchOptions options, OutcomeCallback onOutcome)
{
    JobHandle handle;
    handle.id = jobId;
    // A negative id yields a handle without an end, and nothing is registered with the monitor.
    if (jobId < 0)
        co_return handle;
    // A job registered again (more folders to list) keeps its one end: the monitor keeps the first
    // completion only. A job of that id on another connection is another run, with an end of its own.
    static QHash<RunKey, std::weak_ptr<JobEnd>> followed;
    const RunKey run = JobStatusNotifier::runOf(jobId, options.connection);
    handle.run = run;
    if (JobStatusNotifier::instance().isRegistered(run)) {
        if (auto known = followed.value(run).lock()) {
            handle.end = known;
            co_await JobStatusNotifier::instance().addJobStatusFetch(jobId, std::move(paths), type, std::move(source),
                                                                     std::move(options));
            co_return handle;
        }
    }
    // The map holds weak pointers, so it keeps no end alive; entries whose end is gone are swept
    // out before a new one is added.
    followed.removeIf([](QHash<RunKey, std::weak_ptr<JobEnd>>::iterator entry) { return entry.value().expired(); });
    auto end = std::make_shared<JobEnd>();
    followed.insert(run, end);
    auto lastStatus = std::make_shared<std::optional<JobStatus>>();
    handle.end = end;
    // This has to run before onJobFinished: with lastStatus still empty, outcomeOf would report
    // givenUp.
    options.onJobEnd = [lastStatus](std::optional<JobStatus> status) { *lastStatus = std::move(status); };
    // The caller's completion is moved into the capture before the member is overwritten. The
    // lambda also owns the end, which therefore lives on even if the handle is dropped.
    options.onJobFinished = [end, lastStatus, jobId, callback = std::move(options.onJobFinished),
                             onOutcome = std::move(onOutcome)](JobGroupInfoPtr group) -> QCoro::Task<> {
        // The caller's own completion runs inside the monitor as before; whatever it does, the handle ends.
        if (callback)
            co_await runJobFinishedCallback(callback, group, jobId);
        JobOutcome outcome = outcomeOf(group, *lastStatus);
        if (onOutcome) {
            // The wrapper holds its own copy of the outcome, so the move into finish below is
            // harmless. Waiters wake only after onOutcome has been awaited.
            const JobFinishedCallback withOutcome
                = [onOutcome, outcome](JobGroupInfoPtr) { return onOutcome(outcome); };
            co_await runJobFinishedCallback(withOutcome, group, jobId);
        }
        end->finish(std::move(outcome));
    };
    co_await JobStatusNotifier::instance().addJobStatusFetch(jobId, std::move(paths), type, std::move(source),
                                                             std::move(options));
    co_return handle;
}

QCoro::Task<JobHandle> start(QCoro::Task<qint64> request, QStringList paths, JobGroupType type, QString source,
                             JobStatusFetchOptions options)
{
    const qint64 jobId = co_await std::move(request);
    co_return co_await follow(jobId, std::move(paths), type, std::move(source), std::move(options));
}

QCoro::Task<bool> stop(qint64 jobId)
{
    co_return co_await JobStatusNotifier::instance().stopJob(jobId);
}

QCoro::Task<bool> stop(RunKey run)
{
    co_return co_await JobStatusNotifier::instance().stopJob(std::move(run));
}

JobGroupInfoPtr groupOf(qint64 jobId)
{
    if (JobGroupInfoPtr group = JobGroupManager::instance().groupOfRun(JobStatusNotifier::instance().runOf(jobId)))
        return group;
    return JobGroupManager::instance().getJobGroupInfoNoWait(JobGroupInfo::keyOfJob(jobId));
}

QCoro::Task<bool> cancel(JobGroupInfoPtr group)
{
    if (!group || !group->run() || group->isFinished)
        co_return false;
    // Marked before the await, so the group already counts as cancelled if the job ends while the
    // stop request is pending.
    group->markCancelled();
    co_return co_await JobStatusNotifier::instance().stopJob(*group->run());
}

// Answers nothing for a null end or when the time runs out first. Taking the pointer by value
// keeps the JobEnd alive while the coroutine is suspended.
QCoro::Task<std::optional<JobOutcome>> waitForEnd(std::shared_ptr<JobEnd> end, std::optional<qint64> timeoutMs)
{
    if (!end)
        co_return std::nullopt;
    if (!end->done()) {
        // One wake serves both the job's end and the timer, whichever comes first; done() is
        // checked again afterwards to tell them apart.
        auto wait = std::make_shared<OneShotWake>();
        QObject::connect(end.get(), &JobEnd::ended, wait.get(), &OneShotWake::fire);
        Clock::TimerId timer = 0;
        if (timeoutMs)
            timer = Clock::instance().singleShot(*timeoutMs, wait.get(), [raw = wait.get()] { raw->fire(); });
        co_await qCoro(wait.get(), &OneShotWake::fired);
        if (timer != 0)
            Clock::instance().cancel(timer);
    }
    if (!end->done())
        co_return std::nullopt;
    co_return end->outcome();
}

// A timeout only ends this wait, not the job: with 5000 ms and a job that ends after 7 seconds the
// answer is timedOut, and a later call with the same handle gets the real outcome.
QCoro::Task<JobOutcome> outcome(JobHandle handle, std::optional<qint64> timeoutMs)
{
    if (!handle.followed()) {
        JobOutcome none;
        none.end = JobOutcome::End::notStarted;
        none.error = u"The job was not started"_s;
        co_return none;
    }
    const auto ended = co_await waitForEnd(handle.end, timeoutMs);
    if (ended)
        co_return *ended;
    JobOutcome late;
    late.end = JobOutcome::End::timedOut;
    late.error = u"Timeout"_s;
    co_return late;
}

} // namespace JobService
