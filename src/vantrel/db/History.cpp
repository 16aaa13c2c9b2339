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

// The runs of an executed query over id, startTime, elapsedTime, status, numFiles, numBytes,
// executionType and failureDetails, in that order.
QList<HistoryRun> historyRuns(QSqlQuery &query)
{
    const auto text = [&query](int column) -> std::optional<QString> {
        const QVariant value = query.value(column);
        return value.isNull() ? std::nullopt : std::optional<QString>(value.toString());
    };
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
    }
    return runs;
}

} // namespace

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
    std::function<DbResult<qint64>(QSqlDatabase &)> work
        = [history](QSqlDatabase &db) { return recordsql::insert(db, kHistoryTable, history); };
    const DbResult<qint64> result = co_await onDatabase<qint64>(std::move(work));
    if (!result) {
        appLogError(u"Failed to insert job history: "_s + result.error());
        co_return -1;
    }
    co_return result.value();
}

QCoro::Task<DbStatus> History::update(History history)
{
    return onDatabase<DbDone>(
        [history](QSqlDatabase &db) { return statusOf(recordsql::update(db, kHistoryTable, history)); });
}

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

QCoro::Task<DbResult<QList<History>>> History::getAll()
{
    return onDatabase<QList<History>>(
        [](QSqlDatabase &db) { return recordsql::select<History>(db, u"SELECT * FROM history"_s); });
}

QCoro::Task<DbResult<QList<History>>> History::getHistoryOfJob(qint64 jobId)
{
    return onDatabase<QList<History>>([jobId](QSqlDatabase &db) {
        return recordsql::select<History>(db, u"SELECT * FROM history WHERE jobId = ?"_s, { jobId });
    });
}

QCoro::Task<DbResult<QList<History>>>
History::getHistoryOfJobWithDateRange(qint64 jobId, std::optional<QDateTime> start, std::optional<QDateTime> end)
{
    if (!start && !end)
        return getHistoryOfJob(jobId);
    const auto [from, to] = dateRangeBounds(start, end);
    return onDatabase<QList<History>>([jobId, from, to](QSqlDatabase &db) {
        return recordsql::select<History>(db, u"SELECT * FROM history WHERE jobId = ? AND startTime BETWEEN ? AND ?"_s,
                                          { jobId, from, to });
    });
}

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

QCoro::Task<DbResult<QList<HistoryRun>>>
History::getRunsOfJobWithDateRange(qint64 jobId, std::optional<QDateTime> start, std::optional<QDateTime> end)
{
    const bool ranged = start || end;
    const auto [from, to] = dateRangeBounds(start, end);
    return onDatabase<QList<HistoryRun>>([jobId, ranged, from, to](QSqlDatabase &db) -> DbResult<QList<HistoryRun>> {
        QSqlQuery query(db);
        query.setForwardOnly(true);
        const QString statement = u"SELECT id, startTime, elapsedTime, status, numFiles, numBytes, executionType, "
                                  u"failureDetails FROM history WHERE jobId = ?"_s
            + (ranged ? u" AND startTime BETWEEN ? AND ?"_s : QString());
        if (!query.prepare(statement))
            return DbResult<QList<HistoryRun>>::failure(query.lastError().text());
        query.addBindValue(jobId);
        if (ranged) {
            query.addBindValue(from);
            query.addBindValue(to);
        }
        if (!query.exec())
            return DbResult<QList<HistoryRun>>::failure(query.lastError().text());
        return historyRuns(query);
    });
}

namespace {

// The SQL key of an order; a missing value sorts as zero or as the empty text, as the table shows it.
QString historyRunOrderKey(HistoryRunOrder order)
{
    switch (order) {
    case HistoryRunOrder::stored:
        return {};
    case HistoryRunOrder::executionType:
        return u"COALESCE(executionType, 0)"_s;
    case HistoryRunOrder::startTime:
        return u"COALESCE(startTime, '')"_s;
    case HistoryRunOrder::elapsedTime:
        return u"COALESCE(elapsedTime, 0)"_s;
    case HistoryRunOrder::status:
        return u"COALESCE(status, '')"_s;
    case HistoryRunOrder::numBytes:
        return u"COALESCE(numBytes, 0)"_s;
    case HistoryRunOrder::speed:
        return u"(CASE WHEN COALESCE(elapsedTime, 0) > 0 THEN COALESCE(numBytes, 0) / elapsedTime ELSE 0 END)"_s;
    case HistoryRunOrder::numFiles:
        return u"COALESCE(numFiles, 0)"_s;
    }
    return {};
}

} // namespace

QCoro::Task<DbResult<HistoryRunPage>> History::getRunsPage(HistoryRunQuery runs, qint64 offset, qint64 limit,
                                                           bool withTotal)
{
    const bool ranged = runs.start || runs.end;
    const auto [from, to] = dateRangeBounds(runs.start, runs.end);
    const QString where
        = u" FROM history WHERE jobId = ?"_s + (ranged ? u" AND startTime BETWEEN ? AND ?"_s : QString());
    const QString key = historyRunOrderKey(runs.order);
    // Ties keep the stored order in both directions, so a page boundary never splits equal rows unevenly.
    const QString orderBy = key.isEmpty()
        ? u" ORDER BY id"_s
        : u" ORDER BY "_s + key + (runs.ascending ? u" ASC"_s : u" DESC"_s) + u", id"_s;
    const qint64 jobId = runs.jobId;
    return onDatabase<HistoryRunPage>([jobId, ranged, from, to, where, orderBy, offset, limit,
                                       withTotal](QSqlDatabase &db) -> DbResult<HistoryRunPage> {
        const auto bind = [&](QSqlQuery &query) {
            query.addBindValue(jobId);
            if (ranged) {
                query.addBindValue(from);
                query.addBindValue(to);
            }
        };
        HistoryRunPage page;
        if (withTotal) {
            QSqlQuery count(db);
            count.setForwardOnly(true);
            if (!count.prepare(u"SELECT COUNT(*)"_s + where))
                return DbResult<HistoryRunPage>::failure(count.lastError().text());
            bind(count);
            if (!count.exec() || !count.next())
                return DbResult<HistoryRunPage>::failure(count.lastError().text());
            page.total = count.value(0).toLongLong();
        }
        QSqlQuery query(db);
        query.setForwardOnly(true);
        const QString statement = u"SELECT id, startTime, elapsedTime, status, numFiles, numBytes, executionType, "
                                  u"failureDetails"_s
            + where + orderBy + u" LIMIT ? OFFSET ?"_s;
        if (!query.prepare(statement))
            return DbResult<HistoryRunPage>::failure(query.lastError().text());
        bind(query);
        query.addBindValue(limit < 0 ? qint64(-1) : limit);
        query.addBindValue(std::max<qint64>(0, offset));
        if (!query.exec())
            return DbResult<HistoryRunPage>::failure(query.lastError().text());
        page.runs = historyRuns(query);
        return page;
    });
}

QCoro::Task<DbResult<History>> History::getLatestHistoryOfJob(qint64 jobId)
{
    return onDatabase<History>([jobId](QSqlDatabase &db) -> DbResult<History> {
        const auto latest = recordsql::selectFirst<History>(
            db, u"SELECT * FROM history WHERE jobId = ? ORDER BY id DESC LIMIT 1"_s, { jobId });
        if (!latest)
            return latest.failureAs<History>();
        return latest.value().value_or(History());
    });
}

QCoro::Task<DbResult<bool>> History::isJobRunning(qint64 jobId)
{
    return onDatabase<bool>([jobId](QSqlDatabase &db) -> DbResult<bool> {
        const auto running = recordsql::selectFirst<History>(
            db, u"SELECT * FROM history WHERE jobId = ? AND status = ? LIMIT 1"_s, { jobId, u"running"_s });
        if (!running)
            return running.failureAs<bool>();
        return running.value().has_value();
    });
}

QCoro::Task<DbStatus> History::updateJobId(qint64 oldJobId, qint64 newJobId)
{
    return onDatabase<DbDone>([oldJobId, newJobId](QSqlDatabase &db) {
        return statusOf(sql::exec(db, u"UPDATE history SET jobId = ? WHERE jobId = ?"_s, { newJobId, oldJobId }));
    });
}

QCoro::Task<DbStatus> History::resetAllJobStatuses()
{
    return onDatabase<DbDone>([](QSqlDatabase &db) {
        return statusOf(
            sql::exec(db, u"UPDATE history SET status = ? WHERE status = ?"_s, { u"unknown"_s, u"running"_s }));
    });
}
