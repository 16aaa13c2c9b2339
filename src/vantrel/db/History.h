#pragma once

#include "db/Record.h"

#include <QDateTime>

#include <qcoro/qcorotask.h>

// One run of a saved job (table "history"), from "running" to "completed" or "error"; runs that an
// earlier process left "running" become "unknown" at the next start, unless they were handed over to it. Static
// operations run on the shared database handle; failures reach the caller except where said.
class History;

// How a run was started, as the "executionType" column stores it: 0 by the user, 1 by the scheduler. The
// column came later than the table, so rows of earlier versions may hold no value: they read as manual, and
// any number but 0 reads as scheduled, as the history has always shown it.
enum class RunExecution { manual, scheduled };
RunExecution runExecutionOf(std::optional<qint64> stored);
qint64 storedRunExecution(RunExecution execution);

// A run's status as the "status" column stores it: "running", "completed", "error", and "unknown" for a run
// that an earlier process left running. Any other stored text, and a missing one, is unrecognised: such a
// run counts neither as done nor as failed, and its text is shown as it stands.
enum class RunStatus { running, completed, error, unknown, unrecognised };
RunStatus runStatusOf(const std::optional<QString> &stored);
// The stored text of a status; unrecognised is never written and has none (empty).
QString storedRunStatus(RunStatus status);

// One run as a long list shows it: the values of a History row without the record frame, so that many
// thousands of runs are read quickly and take little memory. A plain value.
struct HistoryRun
{
    qint64 id = 0;
    std::optional<QString> startTime;
    std::optional<qint64> elapsedTime;
    std::optional<QString> status;
    std::optional<qint64> numFiles;
    std::optional<qint64> numBytes;
    std::optional<qint64> executionType;
    std::optional<QString> failureDetails;

    static HistoryRun of(const History &history);
    History toHistory(qint64 jobId) const;
};

// Plain values and implicitly shared texts only: a long list of runs grows by moving its memory, not
// run by run.
Q_DECLARE_TYPEINFO(HistoryRun, Q_RELOCATABLE_TYPE);

// The order of a page of runs: by a stored value (ties keep the stored order) or by the stored order.
enum class HistoryRunOrder { stored, executionType, startTime, elapsedTime, status, numBytes, speed, numFiles };

// Which runs of a job a page is read from, and in which order.
struct HistoryRunQuery
{
    qint64 jobId = -1;
    std::optional<QDateTime> start;
    std::optional<QDateTime> end;
    HistoryRunOrder order = HistoryRunOrder::stored;
    bool ascending = true;
};

// Where a page of runs goes on: after the run of this id, whose value in the query's order (as the
// database reads it) is key.
struct HistoryRunCursor
{
    qint64 id = 0;
    QVariant key;
};

// Runs that follow a place in the query's order; last is the place of the last of them, end tells that
// no run follows it.
struct HistoryRunPage
{
    QList<HistoryRun> runs;
    std::optional<HistoryRunCursor> last;
    bool end = false;
};

class History : public Record
{
public:
    static constexpr Field<qint64> id { 0, "id" };
    static constexpr Field<qint64> jobId { 1, "jobId" };
    static constexpr Field<QString> startTime { 2, "startTime" };
    static constexpr Field<qint64> elapsedTime { 3, "elapsedTime" };
    static constexpr Field<QString> status { 4, "status" };
    static constexpr Field<qint64> numFiles { 5, "numFiles" };
    static constexpr Field<qint64> numBytes { 6, "numBytes" };
    static constexpr Field<qint64> executionType { 7, "executionType" };
    static constexpr Field<QString> failureDetails { 8, "failureDetails" };

    static constexpr FieldSpec fieldList[]
        = { id, jobId, startTime, elapsedTime, status, numFiles, numBytes, executionType, failureDetails };
    static_assert(fieldsInOrder(fieldList));

    History();
    QString toString() const;

    // The new row id; -1 when the insert fails (the failure is logged, not passed on).
    static QCoro::Task<qint64> insert(History history);
    // The same with the failure passed on (also logged).
    static QCoro::Task<DbResult<qint64>> insertRow(History history);
    static QCoro::Task<DbStatus> update(History history);
    static QCoro::Task<DbStatus> remove(qint64 historyId);
    // Every run of the job.
    static QCoro::Task<DbStatus> deleteAll(qint64 jobId);
    static QCoro::Task<DbResult<std::optional<History>>> getHistory(qint64 historyId);
    static QCoro::Task<DbResult<QList<History>>> getAll();
    // The job's runs in the order they were recorded, as the history window lists them.
    static QCoro::Task<DbResult<QList<History>>> getHistoryOfJob(qint64 jobId);
    // Seen by tests: a job's runs between two dates in one plain reading, which the history view's paged
    // reading is compared with. Runs whose startTime lies between the bounds, both included; a missing start
    // is 1 January 2000 and a missing end 1 January 2100 (local midnight).
    static QCoro::Task<DbResult<QList<History>>>
    getHistoryOfJobWithDateRange(qint64 jobId, std::optional<QDateTime> start, std::optional<QDateTime> end);
    // The newest run; a History with every field unset when the job has none.
    // At most limit runs of the query's order that follow after (from the first without it). Each page is
    // read from an index of the order, so a page deep in a long history costs what the first one costs.
    static QCoro::Task<DbResult<HistoryRunPage>> getRunsPage(HistoryRunQuery runs,
                                                             std::optional<HistoryRunCursor> after, qint64 limit);
    // The number of runs the query finds.
    static QCoro::Task<DbResult<qint64>> countRuns(HistoryRunQuery runs);
    static QCoro::Task<DbResult<History>> getLatestHistoryOfJob(qint64 jobId);
    static QCoro::Task<DbResult<bool>> isJobRunning(qint64 jobId);
    // Runs left "running" become "unknown", but those of stillRunning: they go on in rclone and are followed.
    static QCoro::Task<DbStatus> resetAllJobStatuses(QList<qint64> stillRunning = {});
};

// The SQL value of a run that an order sorts by (empty for the stored order); a missing value sorts as zero
// or as the empty text, as the table shows it. The schema's indexes of the history are made of these values.
QString historyRunOrderKey(HistoryRunOrder order);

// The text bounds of a date range query: missing bounds become 1 January 2000 and 2100.
std::pair<QString, QString> dateRangeBounds(const std::optional<QDateTime> &start, const std::optional<QDateTime> &end);
