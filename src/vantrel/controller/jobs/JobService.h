#pragma once

#include "controller/jobs/JobStatusNotifier.h"
#include "controller/rc/JobPolling.h"
#include "model/ConnectionInfo.h"
#include "model/JobGroupInfo.h"
#include "model/JobStatus.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

// What one rclone job came to, as every caller reads it.
struct JobOutcome
{
    enum class End {
        finished, // rclone reported the job finished
        givenUp, // the monitor could not ask rclone about it, several times in a row
        timedOut, // the caller's wait ended first; the job may still run
        notStarted, // rclone refused the job or gave no job to follow
    };
    End end = End::notStarted;
    bool success = false;
    // Why it did not succeed: rclone's error, the group's last error or the monitor's reason; empty on success.
    QString error;
    // The job's group as the monitor left it; null when it has none.
    JobGroupInfoPtr group;
    // rclone's last status of the job, when it reported the end.
    std::optional<JobStatus> status;
};

// The end of one followed job, shared by every wait on it. UI thread only.
class JobEnd : public QObject
{
    Q_OBJECT

public:
    bool done() const { return m_done; }
    const JobOutcome &outcome() const { return m_outcome; }
    // The first call decides; later ones are ignored.
    void finish(JobOutcome outcome);

Q_SIGNALS:
    void ended();

private:
    bool m_done = false;
    JobOutcome m_outcome;
};

// A job started through the job service. id: rclone's answer to the start (below 0: refused or not
// reachable, and nothing is followed). end: the end of the job registered with the monitor; run: that job's
// identity, by which it is stopped and its statistics are found.
struct JobHandle
{
    qint64 id = -1;
    std::shared_ptr<JobEnd> end;
    // The run followed: its connection with the id (none while nothing is followed).
    RunKey run;

    bool followed() const { return bool(end); }
};

// The one way core starts and follows an rclone job: the start request's job id is registered with the
// job monitor (JobStatusNotifier), which polls the job on its connection until rclone reports its end or
// it has to give the job up, and the handle's end gives one outcome with one success rule (succeeded()).
// Waits run on the Clock, so tests move them. UI thread only.
namespace JobService {

// A finished status is a success only when rclone says so ("success" true) and gives no error; a status
// without "success" is not one.
bool succeeded(const JobStatus &status);

// The answer to "job/status" on the job's connection (none: the one selected when asked).
using StatusAnswer = JobPolling::StatusAnswer;
QCoro::Task<StatusAnswer> queryStatus(std::optional<ConnectionInfo> connection, qint64 jobId);

// Awaits the start request and registers the job it answers with the monitor (the folders to list again
// when it ends, its group's type, source and options, as JobStatusNotifier::addJobStatusFetch takes them).
// options.onJobFinished still runs inside the monitor, before the handle ends.
QCoro::Task<JobHandle> start(QCoro::Task<qint64> request, QStringList paths, JobGroupType type, QString source,
                             JobStatusFetchOptions options = {});
// What a caller does with a job's outcome inside the monitor: after options.onJobFinished, before the handle
// ends and before the monitor publishes the job's folders (a list that is read again then sees its work). The
// monitor waits for it, so it must be short. For a job registered again, the first registration's runs.
using OutcomeCallback = std::function<QCoro::Task<>(JobOutcome outcome)>;

// The same for a job id already answered.
QCoro::Task<JobHandle> follow(qint64 jobId, QStringList paths, JobGroupType type, QString source,
                              JobStatusFetchOptions options = {}, OutcomeCallback onOutcome = {});

// Stops the job on the connection it runs on, whatever is selected meanwhile (one not followed: the selected
// one); true once rclone said it did.
QCoro::Task<bool> stop(qint64 jobId);
// The same for the run of that connection and job id: a run not followed here is stopped only when its
// connection is the selected one.
QCoro::Task<bool> stop(RunKey run);
// The group of the run a bare job id names, the one stop(jobId) stops (JobStatusNotifier::runOf): the followed
// run of that id on the selected connection, else one on another connection, else the selected connection's
// last run of that id; without any of them the group under "job/<id>" (one loaded back from the database).
JobGroupInfoPtr groupOf(qint64 jobId);
// The user cancels the group's run: the group says so from now on and its job is stopped on its own
// connection. False for a group of no run or one that has ended (nothing changes then), and when rclone did
// not stop the job (the failure is logged).
QCoro::Task<bool> cancel(JobGroupInfoPtr group);

// Waits for the job's end, at most timeoutMs of the Clock when given. A handle that started nothing
// answers notStarted at once.
QCoro::Task<JobOutcome> outcome(JobHandle handle, std::optional<qint64> timeoutMs = std::nullopt);
// Waits for an end that is finished from elsewhere, at most timeoutMs of the Clock when given; none at the
// time-out.
QCoro::Task<std::optional<JobOutcome>> waitForEnd(std::shared_ptr<JobEnd> end, std::optional<qint64> timeoutMs);

// The outcome of a job whose monitoring has ended with this group and rclone's last status (none: given up).
JobOutcome outcomeOf(const JobGroupInfoPtr &group, const std::optional<JobStatus> &status);

} // namespace JobService
