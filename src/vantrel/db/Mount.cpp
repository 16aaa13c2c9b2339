/*
 * Keeps mount configurations and their last status in the mounts table. The work runs through
 * onDatabase, and most results then pass through valueOrLog, which logs a failure and puts a
 * fallback in its place. The insert and the queries return that value, whereas update and remove
 * use the helper for its log entry and still return the status. The connection rename differs: it
 * hands its result back unlogged.
 */
#include "db/Mount.h"

#include "db/Database.h"
#include "db/Sql.h"
#include "util/AppLog.h"

using namespace Qt::Literals::StringLiterals;

namespace {

const QString kMountTable = u"mounts"_s;

// Call sites name T explicitly, because fallbacks such as {} and -1 would not let the compiler
// deduce it.
template<typename T> T valueOrLog(const DbResult<T> &result, const QString &what, T fallback)
{
    if (result)
        return result.value();
    appLogError(what + u": "_s + result.error());
    return fallback;
}

} // namespace

Mount::Mount()
    : Record(fieldList)
{
    set(status, u"configured"_s);
}

QString Mount::toString() const
{
    return describe("Mount", { id.index, remoteName.index, remotePath.index, mountPoint.index, status.index });
}

QCoro::Task<qint64> Mount::insert(Mount mount)
{
    // This has to come before the lambda below copies the mount. A new Mount already starts as
    // "configured", so it matters for one whose status was cleared since.
    if (mount.isNull(status))
        mount.set(status, u"configured"_s);
    std::function<DbResult<qint64>(QSqlDatabase &)> work
        = [mount](QSqlDatabase &db) { return recordsql::insert(db, kMountTable, mount); };
    const DbResult<qint64> result = co_await onDatabase<qint64>(std::move(work));
    co_return valueOrLog<qint64>(result, u"Failed to save mount"_s, -1);
}

QCoro::Task<DbStatus> Mount::update(Mount mount)
{
    std::function<DbResult<DbDone>(QSqlDatabase &)> work
        = [mount](QSqlDatabase &db) { return statusOf(recordsql::update(db, kMountTable, mount)); };
    const DbStatus result = co_await onDatabase<DbDone>(std::move(work));
    valueOrLog<DbDone>(result, u"Failed to update mount"_s, {});
    co_return result;
}

QCoro::Task<DbStatus> Mount::remove(qint64 mountId)
{
    std::function<DbResult<DbDone>(QSqlDatabase &)> work = [mountId](QSqlDatabase &db) {
        return statusOf(sql::exec(db, u"DELETE FROM mounts WHERE id = ?"_s, { mountId }));
    };
    const DbStatus result = co_await onDatabase<DbDone>(std::move(work));
    valueOrLog<DbDone>(result, u"Failed to delete mount"_s, {});
    co_return result;
}

QCoro::Task<QList<Mount>> Mount::getAll()
{
    std::function<DbResult<QList<Mount>>(QSqlDatabase &)> work
        = [](QSqlDatabase &db) { return recordsql::select<Mount>(db, u"SELECT * FROM mounts"_s); };
    const DbResult<QList<Mount>> result = co_await onDatabase<QList<Mount>>(std::move(work));
    // An empty list can mean an empty table or a failed read; just the log tells them apart.
    co_return valueOrLog<QList<Mount>>(result, u"Failed to read mounts"_s, {});
}

QCoro::Task<std::optional<Mount>> Mount::getMount(qint64 mountId)
{
    std::function<DbResult<std::optional<Mount>>(QSqlDatabase &)> work = [mountId](QSqlDatabase &db) {
        return recordsql::selectFirst<Mount>(db, u"SELECT * FROM mounts WHERE id = ? LIMIT 1"_s, { mountId });
    };
    const DbResult<std::optional<Mount>> result = co_await onDatabase<std::optional<Mount>>(std::move(work));
    co_return valueOrLog<std::optional<Mount>>(result, u"Failed to read mount"_s, std::nullopt);
}

QCoro::Task<DbStatus> Mount::updateConnectionName(QString oldName, QString newName)
{
    // Values are bound in the order of the question marks, so newName, the value to write, comes
    // before oldName, the value to match.
    return onDatabase<DbDone>([oldName, newName](QSqlDatabase &db) {
        return statusOf(
            sql::exec(db, u"UPDATE mounts SET rcloneInfo = ? WHERE rcloneInfo = ?"_s, { newName, oldName }));
    });
}

QCoro::Task<std::optional<Mount>> Mount::findByMountConfig(QString rcloneInfo, QString remoteName, QString remotePath,
                                                           QString mountPoint)
{
    // The order must follow the question marks in the statement. All four columns have to match,
    // and a row with NULL in one of them is not found, since = is not true for NULL.
    const QVariantList params = { rcloneInfo, remoteName, remotePath, mountPoint };
    std::function<DbResult<std::optional<Mount>>(QSqlDatabase &)> work = [params](QSqlDatabase &db) {
        return recordsql::selectFirst<Mount>(db,
                                             u"SELECT * FROM mounts WHERE rcloneInfo = ? AND remoteName = ? "
                                             "AND remotePath = ? AND mountPoint = ? LIMIT 1"_s,
                                             params);
    };
    const DbResult<std::optional<Mount>> result = co_await onDatabase<std::optional<Mount>>(std::move(work));
    co_return valueOrLog<std::optional<Mount>>(result, u"Failed to find mount"_s, std::nullopt);
}

QCoro::Task<> Mount::updateStatus(qint64 mountId, QString newStatus, std::optional<QString> errorDetails)
{
    // This row is kept nearly empty because update writes just the set fields, so the rest of the
    // saved configuration stays. With status "mounted" and no details it holds id, status and a
    // null lastError, which clears an old error; "error" without details leaves lastError unset
    // and so out of the statement.
    Mount row;
    row.unset(status);
    row.set(id, mountId);
    row.set(status, newStatus);
    if (errorDetails)
        row.set(lastError, *errorDetails);
    else if (newStatus != u"error"_s)
        row.setNull(lastError);
    std::function<DbResult<DbDone>(QSqlDatabase &)> work
        = [row](QSqlDatabase &db) { return statusOf(recordsql::update(db, kMountTable, row)); };
    const DbStatus result = co_await onDatabase<DbDone>(std::move(work));
    valueOrLog<DbDone>(result, u"Failed to update mount status"_s, {});
}
