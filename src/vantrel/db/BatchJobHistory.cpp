/*
 * Stores, deletes and reads batch_job_history rows through lambdas handed to onDatabase; they
 * capture copies, so they do not depend on the caller's arguments still existing when they run.
 * The deletes and reads hand the database outcome to the caller, while insert awaits it and turns
 * a failure into -1. Both reads return rows in the same order, and the date-limited one hands over
 * to the other when it gets no bounds.
 */
#include "db/BatchJobHistory.h"

#include "db/Database.h"
#include "db/History.h"
#include "db/Sql.h"
#include "util/AppLog.h"

using namespace Qt::Literals::StringLiterals;

namespace {

// Only insert uses this constant: the DELETE and SELECT texts spell the table name themselves, so
// a rename must change them too.
const QString kBatchJobHistoryTable = u"batch_job_history"_s;

} // namespace

BatchJobHistory::BatchJobHistory()
    : Record(fieldList)
{
}

QString BatchJobHistory::toString() const
{
    // Picks positions 0, 1, 2 and 5 of fieldList, which leaves out the error message and the
    // execution log.
    return describe("BatchJobHistory", { id.index, batchJobId.index, startTime.index, status.index });
}

QCoro::Task<qint64> BatchJobHistory::insert(BatchJobHistory run)
{
    std::function<DbResult<qint64>(QSqlDatabase &)> work
        = [run](QSqlDatabase &db) { return recordsql::insert(db, kBatchJobHistoryTable, run); };
    const DbResult<qint64> result = co_await onDatabase<qint64>(std::move(work));
    if (!result) {
        appLogError(u"Failed to insert batch job history: "_s + result.error());
        co_return -1;
    }
    co_return result.value();
}

QCoro::Task<DbStatus> BatchJobHistory::remove(qint64 runId)
{
    return onDatabase<DbDone>([runId](QSqlDatabase &db) {
        return statusOf(sql::exec(db, u"DELETE FROM batch_job_history WHERE id = ?"_s, { runId }));
    });
}

QCoro::Task<DbStatus> BatchJobHistory::deleteAll(qint64 batchJobId)
{
    return onDatabase<DbDone>([batchJobId](QSqlDatabase &db) {
        return statusOf(sql::exec(db, u"DELETE FROM batch_job_history WHERE batchJobId = ?"_s, { batchJobId }));
    });
}

QCoro::Task<DbResult<QList<BatchJobHistory>>> BatchJobHistory::getHistoryOfBatchJob(qint64 batchJobId)
{
    return onDatabase<QList<BatchJobHistory>>([batchJobId](QSqlDatabase &db) {
        return recordsql::select<BatchJobHistory>(
            db, u"SELECT * FROM batch_job_history WHERE batchJobId = ? ORDER BY startTime DESC"_s, { batchJobId });
    });
}

QCoro::Task<DbResult<QList<BatchJobHistory>>>
BatchJobHistory::getHistoryOfBatchJobWithDateRange(qint64 batchJobId, std::optional<QDateTime> start,
                                                   std::optional<QDateTime> end)
{
    // One bound is enough to go on: dateRangeBounds then still yields both values the query needs.
    if (!start && !end)
        return getHistoryOfBatchJob(batchJobId);
    const auto [from, to] = dateRangeBounds(start, end);
    return onDatabase<QList<BatchJobHistory>>([batchJobId, from, to](QSqlDatabase &db) {
        // BETWEEN includes both ends, so a run whose startTime equals from or to is returned.
        return recordsql::select<BatchJobHistory>(db,
                                                  u"SELECT * FROM batch_job_history WHERE batchJobId = ? "
                                                  "AND startTime BETWEEN ? AND ? ORDER BY startTime DESC"_s,
                                                  { batchJobId, from, to });
    });
}
