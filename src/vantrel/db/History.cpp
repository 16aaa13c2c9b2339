/*
 * Keeps the runs of jobs in the history table and translates run statuses and start kinds to and
 * from their stored values. Long lists are read in pages: getRunsPage builds a SELECT from the
 * query, historyRuns turns its rows into plain runs, and the id and sort value of the last row
 * form the cursor that the caller hands back for the next page. The paged reading, the count and
 * the plain date range reading share dateRangeBounds, so they choose runs by the same bounds.
 */
#include "db/History.h"

#include "db/Database.h"
#include "db/Sql.h"
#include "db/TimeText.h"
#include "util/AppLog.h"

#include <QSqlError>
#include <QSqlQuery>

using namespace Qt::Literals::StringLiterals;

namespace {

const QString kHistoryTable = u"history"_s;
// The runs of a job as the history window lists them until the user sorts a column: in the order they were
// recorded, whatever their start times say (the window's paged reading uses the same order).
const QString recordedOrder = u" ORDER BY id"_s;

// The runs of an executed query over id, startTime, elapsedTime, status, numFiles, numBytes,
// executionType and failureDetails, in that order; lastKey gets the ninth column of the last row.
QList<HistoryRun> historyRuns(QSqlQuery &query, QVariant *lastKey = nullptr)
{
    // A NULL column becomes nullopt; toString() alone would turn it into an empty text, and a
    // missing value could not be told from an empty one.
    const auto text = [&query](int column) -> std::optional<QString> {
        const QVariant value = query.value(column);
        return value.isNull() ? std::nullopt : std::optional<QString>(value.toString());
    };
    // Gives nullopt for NULL and also for a value that does not convert to a whole number, where
    // toLongLong() alone would give 0.
    const auto number = [&query](int column) -> std::optional<qint64> {
        const QVariant value = query.value(column);
        bool ok = false;
        const qint64 n = value.toLongLong(&ok);
        return value.isNull() || !ok ? std::nullopt : std::optional<qint64>(n);
    };
    QList<HistoryRun> runs;
    while (query.next()) {
        HistoryRun run;
        run.id = query.value(0).toLongLong();
        run.startTime = text(1);
        run.elapsedTime = number(2);
        run.status = text(3);
        run.numFiles = number(4);
        run.numBytes = number(5);
        run.executionType = number(6);
        run.failureDetails = text(7);
        runs.append(std::move(run));
        // Overwritten on each row, so the last row's value remains; without rows lastKey is left
        // untouched. A caller that passes lastKey must select a ninth column.
        if (lastKey)
            *lastKey = query.value(8);
    }
    return runs;
}

} // namespace

RunExecution runExecutionOf(std::optional<qint64> stored)
{
    return stored.value_or(0) == 0 ? RunExecution::manual : RunExecution::scheduled;
}

qint64 storedRunExecution(RunExecution execution)
{
    switch (execution) {
    case RunExecution::manual:
        return 0;
    case RunExecution::scheduled:
        return 1;
    }
    // Reached only by a value outside the enumerators; a new enumerator needs its own case above,
    // or it would be stored as a manual run.
    return 0;
}

namespace {

// The stored texts of the statuses that have one.
constexpr std::pair<RunStatus, QStringView> kStoredRunStatuses[] = { { RunStatus::running, u"running" },
                                                                     { RunStatus::completed, u"completed" },
                                                                     { RunStatus::error, u"error" },
                                                                     { RunStatus::unknown, u"unknown" } };

} // namespace

// The comparison is exact, including case: "running" is found, "Running" is unrecognised.
RunStatus runStatusOf(const std::optional<QString> &stored)
{
    if (!stored)
        return RunStatus::unrecognised;
    for (const auto &[status, text] : kStoredRunStatuses) {
        if (*stored == text)
            return status;
    }
    return RunStatus::unrecognised;
}

// Searches the same table as runStatusOf, so a status with an entry there survives being stored
// and read back.
QString storedRunStatus(RunStatus status)
{
    for (const auto &[known, text] : kStoredRunStatuses) {
        if (known == status)
            return text.toString();
    }
    return {};
}

// The bounds are texts because startTime is a text column and BETWEEN compares it as such; they
// have to be in the format in which start times are stored. With only a start given, the range
// runs from there to the year 2100.
std::pair<QString, QString> dateRangeBounds(const std::optional<QDateTime> &start, const std::optional<QDateTime> &end)
{
    const QDateTime from = start.value_or(QDateTime(QDate(2000, 1, 1), QTime(0, 0)));
    const QDateTime to = end.value_or(QDateTime(QDate(2100, 1, 1), QTime(0, 0)));
    return { timetext::isoLocal(from), timetext::isoLocal(to) };
}

History::History()
    : Record(fieldList)
{
}

QString History::toString() const
{
    return describe("History", { id.index, jobId.index, startTime.index, status.index });
}

QCoro::Task<qint64> History::insert(History history)
{
    const DbResult<qint64> result = co_await insertRow(std::move(history));
    co_return result ? result.value() : -1;
}

// The failure is logged here and not in insert, which calls this method, so either way in leaves
// one log entry for it.
QCoro::Task<DbResult<qint64>> History::insertRow(History history)
{
    std::function<DbResult<qint64>(QSqlDatabase &)> work
        = [history](QSqlDatabase &db) { return recordsql::insert(db, kHistoryTable, history); };
    const DbResult<qint64> result = co_await onDatabase<qint64>(std::move(work));
    if (!result)
        appLogError(u"Failed to insert job history: "_s + result.error());
    co_return result;
}

QCoro::Task<DbStatus> History::update(History history)
{
    return onDatabase<DbDone>(
        [history](QSqlDatabase &db) { return statusOf(recordsql::update(db, kHistoryTable, history)); });
}

// An id without a row deletes nothing and still counts as success.
QCoro::Task<DbStatus> History::remove(qint64 historyId)
{
    return onDatabase<DbDone>([historyId](QSqlDatabase &db) {
        return statusOf(sql::exec(db, u"DELETE FROM history WHERE id = ?"_s, { historyId }));
    });
}

QCoro::Task<DbStatus> History::deleteAll(qint64 jobId)
{
    return onDatabase<DbDone>([jobId](QSqlDatabase &db) {
        return statusOf(sql::exec(db, u"DELETE FROM history WHERE jobId = ?"_s, { jobId }));
    });
}

QCoro::Task<DbResult<std::optional<History>>> History::getHistory(qint64 historyId)
{
    return onDatabase<std::optional<History>>([historyId](QSqlDatabase &db) {
        return recordsql::selectFirst<History>(db, u"SELECT * FROM history WHERE id = ?"_s, { historyId });
    });
}

// No ORDER BY here, so callers can't rely on the order of the rows.
QCoro::Task<DbResult<QList<History>>> History::getAll()
{
    return onDatabase<QList<History>>(
        [](QSqlDatabase &db) { return recordsql::select<History>(db, u"SELECT * FROM history"_s); });
}

QCoro::Task<DbResult<QList<History>>> History::getHistoryOfJob(qint64 jobId)
{
    return onDatabase<QList<History>>([jobId](QSqlDatabase &db) {
        return recordsql::select<History>(db, u"SELECT * FROM history WHERE jobId = ?"_s + recordedOrder, { jobId });
    });
}

QCoro::Task<DbResult<QList<History>>>
History::getHistoryOfJobWithDateRange(qint64 jobId, std::optional<QDateTime> start, std::optional<QDateTime> end)
{
    // The default bounds are not used when both are missing: BETWEEN matches no run whose
    // startTime is NULL, nor one outside 2000 to 2100, and those runs belong in the full list.
    if (!start && !end)
        return getHistoryOfJob(jobId);
    const auto [from, to] = dateRangeBounds(start, end);
    return onDatabase<QList<History>>([jobId, from, to](QSqlDatabase &db) {
        return recordsql::select<History>(
            db, u"SELECT * FROM history WHERE jobId = ? AND startTime BETWEEN ? AND ?"_s + recordedOrder,
            { jobId, from, to });
    });
}

// The job id is not carried over, so toHistory has to be given it. A row without an id gets 0 and
// comes back from toHistory with id 0, no longer unset.
HistoryRun HistoryRun::of(const History &history)
{
    HistoryRun run;
    run.id = history.get(History::id).value_or(0);
    run.startTime = history.get(History::startTime);
    run.elapsedTime = history.get(History::elapsedTime);
    run.status = history.get(History::status);
    run.numFiles = history.get(History::numFiles);
    run.numBytes = history.get(History::numBytes);
    run.executionType = history.get(History::executionType);
    run.failureDetails = history.get(History::failureDetails);
    return run;
}

History HistoryRun::toHistory(qint64 jobId) const
{
    History history;
    history.set(History::id, id);
    history.set(History::jobId, jobId);
    history.set(History::startTime, startTime);
    history.set(History::elapsedTime, elapsedTime);
    history.set(History::status, status);
    history.set(History::numFiles, numFiles);
    history.set(History::numBytes, numBytes);
    history.set(History::executionType, executionType);
    history.set(History::failureDetails, failureDetails);
    return history;
}

// COALESCE keeps the sort value from being NULL. The paging compares it with =, < and >, and NULL
// satisfies none of these, so such runs would drop out of the pages. An index over an expression
// serves only queries that use the same expression, so a change here has to go together with the
// schema's indexes.
QString historyRunOrderKey(HistoryRunOrder order)
{
    switch (order) {
    // The empty text is the signal by which getRunsPage sorts by id alone.
    case HistoryRunOrder::stored:
        return {};
    case HistoryRunOrder::executionType:
        return u"COALESCE(executionType, 0)"_s;
    case HistoryRunOrder::startTime:
        return u"COALESCE(startTime, '')"_s;
    case HistoryRunOrder::elapsedTime:
        return u"COALESCE(elapsedTime, 0)"_s;
    case HistoryRunOrder::status:
        // Sorted by the stored text, so ascending gives completed, error, running, unknown.
        return u"COALESCE(status, '')"_s;
    case HistoryRunOrder::numBytes:
        return u"COALESCE(numBytes, 0)"_s;
    case HistoryRunOrder::speed:
        // A missing or zero time gives speed 0 and avoids a division by zero. Whole numbers divide
        // without a fraction: 1000 bytes in 3 units of time give 333, so nearly equal speeds can
        // tie and then follow the id.
        return u"(CASE WHEN COALESCE(elapsedTime, 0) > 0 THEN COALESCE(numBytes, 0) / elapsedTime ELSE 0 END)"_s;
    case HistoryRunOrder::numFiles:
        return u"COALESCE(numFiles, 0)"_s;
    }
    return {};
}

// Pages go on from a value and an id, not from a row offset, so runs added or removed before the
// cursor do not shift the next page. The cursor is meaningful only for a query with the same
// order, because its key is compared with that order's expression.
QCoro::Task<DbResult<HistoryRunPage>> History::getRunsPage(HistoryRunQuery runs, std::optional<HistoryRunCursor> after,
                                                           qint64 limit)
{
    // One bound is enough to make the query ranged; the other then takes its default. The flag
    // also decides whether from and to are bound, which must match the marks in the statement.
    const bool ranged = runs.start || runs.end;
    const auto [from, to] = dateRangeBounds(runs.start, runs.end);
    const QString where
        = u" FROM history WHERE jobId = ?"_s + (ranged ? u" AND startTime BETWEEN ? AND ?"_s : QString());
    const QString orderKey = historyRunOrderKey(runs.order);
    // The stored order is the id; the value of the order is read as the ninth column, to go on from.
    const QString key = orderKey.isEmpty() ? u"id"_s : orderKey;
    // The first eight columns must stay in the order in which historyRuns reads them, with the
    // sort value ninth.
    const QString select = u"SELECT id, startTime, elapsedTime, status, numFiles, numBytes, executionType, "
                           u"failureDetails, "_s
        + key + where;
    const qint64 jobId = runs.jobId;
    const bool stored = orderKey.isEmpty();
    const bool ascending = runs.ascending;
    // Captured by value: this function is not a coroutine, so its locals end when it returns the
    // task, while the work may still have to run.
    return onDatabase<HistoryRunPage>([=](QSqlDatabase &db) -> DbResult<HistoryRunPage> {
        HistoryRunPage page;
        // Runs a statement over the query's runs with further bound values and appends its runs to the page;
        // the number of runs it gave, or -1 when it failed.
        QString error;
        const auto read = [&](const QString &statement, const QVariantList &values) -> qint64 {
            QSqlQuery query(db);
            query.setForwardOnly(true);
            if (!query.prepare(statement)) {
                error = query.lastError().text();
                return -1;
            }
            // Values are bound by position: job id, then the range if there is one, then the
            // caller's values. Each statement passed in has to place its marks in that order.
            query.addBindValue(jobId);
            if (ranged) {
                query.addBindValue(from);
                query.addBindValue(to);
            }
            for (const QVariant &value : values)
                query.addBindValue(value);
            if (!query.exec()) {
                error = query.lastError().text();
                return -1;
            }
            const qsizetype before = page.runs.size();
            QVariant lastKey;
            page.runs.append(historyRuns(query, &lastKey));
            const qint64 added = page.runs.size() - before;
            // A reading without rows leaves the earlier cursor in place. A page that got no runs
            // at all has no last, so the caller can't take a cursor from it.
            if (added > 0)
                page.last = HistoryRunCursor { page.runs.constLast().id, lastKey };
            return added;
        };
        const auto failed = [&] { return DbResult<HistoryRunPage>::failure(error); };
        // A limit of 0 or less reads one run. With 0 wanted, the page would come back empty
        // without being marked as the end, and a caller reading until the end would not finish.
        const qint64 wanted = std::max<qint64>(1, limit);
        const auto left = [&] { return wanted - page.runs.size(); };
        if (stored) {
            // The stored order runs forward by id; the query's direction plays no part in it.
            const qint64 got = after ? read(select + u" AND id > ? ORDER BY id LIMIT ?"_s, { after->id, wanted })
                                     : read(select + u" ORDER BY id LIMIT ?"_s, { wanted });
            if (got < 0)
                return failed();
            // Only a page that is not full proves the end. With 5 runs and a limit of 5, end stays
            // false, and the next page is empty with end set.
            page.end = left() > 0;
            return page;
        }
        // Equal values keep the stored order in both directions. Each index entry of an order holds the
        // value and then the id, so the rest of a run of equal values is one range of the index.
        QVariant groupKey;
        if (after) {
            groupKey = after->key;
            // First finishes the value at which the last page stopped: after id 7 with value 100,
            // these are the runs of value 100 with an id above 7. Skipping this step would lose
            // them, since the statements below look only at other values.
            if (read(select + u" AND "_s + key + u" = ? AND id > ? ORDER BY id LIMIT ?"_s,
                     { after->key, after->id, left() })
                < 0)
                return failed();
        }
        // The page is full, and whether more runs follow has not been looked at, so end stays
        // false.
        if (left() <= 0)
            return page;
        if (ascending) {
            const qint64 got = after ? read(select + u" AND "_s + key + u" > ? ORDER BY "_s + key + u", id LIMIT ?"_s,
                                            { after->key, left() })
                                     : read(select + u" ORDER BY "_s + key + u", id LIMIT ?"_s, { left() });
            if (got < 0)
                return failed();
            page.end = left() > 0;
            return page;
        }
        // Descending: an index read backwards would turn the stored order of equal values around too, so
        // each value's runs are read forwards, one value after the other from the highest.
        const QString highest = u"(SELECT MAX("_s + key + u")"_s + where;
        // The subquery repeats the WHERE clause, so its job id and range are bound a second time.
        // With a range, the first statement binds job id, from, to, job id, from, to and the
        // limit.
        QVariantList highestValues { jobId };
        if (ranged)
            highestValues << from << to;
        // Without a cursor there is no value to stay below yet. With one, its value has been
        // finished above, so the search starts at the next lower value.
        bool first = !after;
        // With value 30 for ids 2 and 5, value 20 for id 1 and a limit of 3, the first round reads
        // 2 and 5, the second finds 20 as the highest value below 30 and reads 1. The page is then
        // full and the loop ends.
        while (left() > 0) {
            const qint64 got = first ? read(select + u" AND "_s + key + u" = "_s + highest + u") ORDER BY id LIMIT ?"_s,
                                            highestValues + QVariantList { left() })
                                     : read(select + u" AND "_s + key + u" = "_s + highest + u" AND "_s + key
                                                + u" < ?) ORDER BY id LIMIT ?"_s,
                                            highestValues + QVariantList { groupKey, left() });
            if (got < 0)
                return failed();
            // When no lower value is left, MAX gives NULL, which equals nothing, so no rows means
            // that the order is exhausted.
            if (got == 0) {
                page.end = true;
                break;
            }
            first = false;
            // Rows were read, so last is set. If the limit cut this value short, nothing is left
            // to read and the loop stops, so it moves on only from values read completely.
            groupKey = page.last->key;
        }
        return page;
    });
}

QCoro::Task<DbResult<qint64>> History::countRuns(HistoryRunQuery runs)
{
    // Same condition and bounds as in getRunsPage, so the count fits the pages; order and
    // direction do not matter here.
    const bool ranged = runs.start || runs.end;
    const auto [from, to] = dateRangeBounds(runs.start, runs.end);
    const qint64 jobId = runs.jobId;
    return onDatabase<qint64>([jobId, ranged, from, to](QSqlDatabase &db) -> DbResult<qint64> {
        QSqlQuery count(db);
        count.setForwardOnly(true);
        if (!count.prepare(u"SELECT COUNT(*) FROM history WHERE jobId = ?"_s
                           + (ranged ? u" AND startTime BETWEEN ? AND ?"_s : QString())))
            return DbResult<qint64>::failure(count.lastError().text());
        count.addBindValue(jobId);
        if (ranged) {
            count.addBindValue(from);
            count.addBindValue(to);
        }
        // COUNT gives one row even when no run matches, with 0 in it; next() has to move onto that
        // row before the value can be read.
        if (!count.exec() || !count.next())
            return DbResult<qint64>::failure(count.lastError().text());
        return count.value(0).toLongLong();
    });
}

QCoro::Task<DbResult<History>> History::getLatestHistoryOfJob(qint64 jobId)
{
    return onDatabase<History>([jobId](QSqlDatabase &db) -> DbResult<History> {
        // The newest run is the one with the highest id, not the latest startTime, so a changed
        // clock does not affect the choice.
        const auto latest = recordsql::selectFirst<History>(
            db, u"SELECT * FROM history WHERE jobId = ? ORDER BY id DESC LIMIT 1"_s, { jobId });
        if (!latest)
            return latest.failureAs<History>();
        return latest.value().value_or(History());
    });
}

// Goes by the stored status alone, so a run left "running" by an ended process counts until
// resetAllJobStatuses has changed it. A failed reading is passed on and not taken for "not
// running".
QCoro::Task<DbResult<bool>> History::isJobRunning(qint64 jobId)
{
    return onDatabase<bool>([jobId](QSqlDatabase &db) -> DbResult<bool> {
        const auto running
            = recordsql::selectFirst<History>(db, u"SELECT * FROM history WHERE jobId = ? AND status = ? LIMIT 1"_s,
                                              { jobId, storedRunStatus(RunStatus::running) });
        if (!running)
            return running.failureAs<bool>();
        return running.value().has_value();
    });
}

// Has to run before this process records runs of its own: a new "running" row would become
// "unknown" as well unless its id is in stillRunning.
QCoro::Task<DbStatus> History::resetAllJobStatuses(QList<qint64> stillRunning)
{
    return onDatabase<DbDone>([stillRunning](QSqlDatabase &db) {
        QString statement = u"UPDATE history SET status = ? WHERE status = ?"_s;
        QVariantList values { storedRunStatus(RunStatus::unknown), storedRunStatus(RunStatus::running) };
        // Ids 4 and 9 add " AND id NOT IN (?, ?)", and their values follow the two statuses in the
        // order of the marks. An empty list adds no clause, and every running row is changed.
        if (!stillRunning.isEmpty()) {
            QStringList marks;
            for (const qint64 id : stillRunning) {
                marks << u"?"_s;
                values << id;
            }
            statement += u" AND id NOT IN ("_s + marks.join(u", "_s) + u")"_s;
        }
        return statusOf(sql::exec(db, statement, values));
    });
}
