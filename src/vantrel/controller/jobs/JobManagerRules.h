#pragma once

#include "db/BatchJob.h"
#include "db/Job.h"
#include "model/RunKey.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <chrono>
#include <optional>
#include <utility>

#include <qcoro/qcorotask.h>

// The plain rules of the job manager: which jobs and batch jobs it lists, the titles of copies, the
// shortened times, the live rclone jobs of a saved job, the history's cell texts. Pure functions, apart
// from stopJobsAndWait.
namespace jobmanager {

// The integers of the JSON array in anotherAddTargetList; nothing for a missing, empty or unreadable text.
QList<qint64> childIdsOf(const Job &job);
bool isChildJob(const Job &job);
// Whether a record with this connection name belongs to the selected connection (none selected: the
// records without a connection name).
bool belongsTo(const std::optional<QString> &recordConnection, const std::optional<QString> &currentConnection);
// The first job with the id whose title is set.
std::optional<Job> findJob(const QList<Job> &jobs, qint64 id);
// The job rows: the top-level jobs of the connection in table order, each expanded parent followed by its
// children found by id (whatever their connection).
QList<Job> jobRows(const QList<Job> &allJobs, const std::optional<QString> &connection, const QList<qint64> &expanded);
QList<BatchJob> batchRows(const QList<BatchJob> &allBatchJobs, const std::optional<QString> &connection);
// The title of a copy: a number in parentheses at the end counts up, else " (1)" is appended; a candidate
// that one of the taken titles already has appends " (n)" to the whole title with n counting on.
QString duplicateTitle(const QString &title, const QStringList &taken);
// "MM-dd HH:mm" of a stored "yyyy-MM-dd HH:mm:ss" time of a job row; empty when absent or short.
QString jobRowTime(const std::optional<QString> &text);
// The same for a batch row, which needs the whole minute ("yyyy-MM-dd HH:mm" at least).
QString batchRowTime(const std::optional<QString> &text);
// "remote:path" with a trailing ":/" of the remote dropped (D:/ and /Photos read D:/Photos); empty
// without a remote.
QString endpointText(const std::optional<QString> &remote, const std::optional<QString> &path);
// Of the monitor's live runs (in its order), those whose group belongs to one of the saved jobs. Each run is
// known by its connection with its job id: a run of that id on another connection is another run.
QList<RunKey> busyRcloneJobIds(const QList<qint64> &savedJobIds, const QList<RunKey> &liveRuns);
// Hours (any number of digits), minutes and seconds, each two digits at least: 3725 gives "01:02:05".
QString formatDuration(qint64 seconds);
// The rows of an error details dialog: each line with a ":" as its file (before the first ":") and its
// message, both trimmed.
QList<std::pair<QString, QString>> errorDetailRows(const QString &failureDetails);

// Asks rclone to stop each run on its own connection and waits until the monitor has recorded the end of
// every one of them (its History row is then completed, so a new run of the saved job is no longer refused
// as running). False when some run had not ended within the time-out.
QCoro::Task<bool> stopJobsAndWait(QList<RunKey> runs, std::chrono::milliseconds timeout);

} // namespace jobmanager
