#pragma once

#include "db/History.h"
#include "db/Job.h"

#include <QDateTime>
#include <QString>

#include <optional>

#include <qcoro/qcorotask.h>

// How a request to run a saved job ended: started (its "running" History row exists and rclone has
// accepted the job), refused (reason: why rclone did not take it, "rclone is not running" among them, when
// it was sent; its History row says the same), not recorded: its History row could not be written (reason:
// the database's error), so nothing was sent to rclone and the main page says so, or not prepared: the
// job cannot be run as it is saved (reason: what is wrong with it), so nothing was sent nor written. Each
// reason is a clause in the interface language, for "Job … was not started: <reason>".
enum class RunStart { started, refused, notRecorded, notPrepared };
struct RunJobAnswer
{
    RunStart result = RunStart::refused;
    QString reason;
};

// The one writer of a saved job's run records (History rows), for every kind of run: a run is opened
// "running" before anything is asked of rclone, and completed once, with what it did. UI thread.
namespace runrecord {

// What a completed run did. A figure that cannot be known (nobody saw the run, and neither rclone nor the
// destination tells it any more) is none, written as no figure, and the failure says why; never 0.
struct RunEnd
{
    bool failed = false;
    std::optional<qint64> elapsedSeconds = 0;
    std::optional<qint64> files = 0;
    std::optional<qint64> bytes = 0;
    // The failure details, written when not empty.
    QString failure;
};

// Opens the run's "running" row, started at the given time. The row's id, or the reason it could not be
// written: then the run must not start, the failure is logged and the main page is told.
struct Opened
{
    qint64 historyId = -1;
    QString startTime;
    QString error;
    bool ok() const { return historyId > 0; }
};
QCoro::Task<Opened> open(Job job, RunExecution execution, QDateTime started);

// Completes the run's row with what it did (a row that is gone is left so) and stamps the saved job's last
// execution. Failures go to the log. From open() until its complete() a run keeps the database from being
// moved (RunsInDatabase): its record ends in the file it began in.
QCoro::Task<> complete(qint64 historyId, std::optional<qint64> savedJobId, RunEnd end);

} // namespace runrecord
