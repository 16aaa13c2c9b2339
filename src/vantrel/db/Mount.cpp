#include "db/Mount.h"

#include "db/Database.h"
#include "db/Sql.h"
#include "util/AppLog.h"

using namespace Qt::Literals::StringLiterals;

namespace {

const QString kTable = u"mounts"_s;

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
    if (mount.isNull(status))
        mount.set(status, u"configured"_s);
    const DbResult<qint64> result
        = co_await onDatabase<qint64>([mount](QSqlDatabase &db) { return recordsql::insert(db, kTable, mount); });
    co_return valueOrLog<qint64>(result, u"Failed to save mount"_s, -1);
}

QCoro::Task<> Mount::update(Mount mount)
{
    const DbStatus result = co_await onDatabase<DbDone>(
        [mount](QSqlDatabase &db) { return statusOf(recordsql::update(db, kTable, mount)); });
    valueOrLog<DbDone>(result, u"Failed to update mount"_s, {});
}

QCoro::Task<> Mount::remove(qint64 mountId)
{
    const DbStatus result = co_await onDatabase<DbDone>([mountId](QSqlDatabase &db) {
        return statusOf(sql::exec(db, u"DELETE FROM mounts WHERE id = ?"_s, { mountId }));
    });
    valueOrLog<DbDone>(result, u"Failed to delete mount"_s, {});
}

QCoro::Task<QList<Mount>> Mount::getAll()
{
    const DbResult<QList<Mount>> result = co_await onDatabase<QList<Mount>>(
        [](QSqlDatabase &db) { return recordsql::select<Mount>(db, u"SELECT * FROM mounts"_s); });
    co_return valueOrLog<QList<Mount>>(result, u"Failed to read mounts"_s, {});
}

QCoro::Task<std::optional<Mount>> Mount::getMount(qint64 mountId)
{
    const DbResult<std::optional<Mount>> result
        = co_await onDatabase<std::optional<Mount>>([mountId](QSqlDatabase &db) {
              return recordsql::selectFirst<Mount>(db, u"SELECT * FROM mounts WHERE id = ? LIMIT 1"_s, { mountId });
          });
    co_return valueOrLog<std::optional<Mount>>(result, u"Failed to read mount"_s, std::nullopt);
}

QCoro::Task<std::optional<Mount>> Mount::findByMountConfig(QString rcloneInfo, QString remoteName, QString remotePath,
                                                           QString mountPoint)
{
    const QVariantList params = { rcloneInfo, remoteName, remotePath, mountPoint };
    const DbResult<std::optional<Mount>> result = co_await onDatabase<std::optional<Mount>>([params](QSqlDatabase &db) {
        return recordsql::selectFirst<Mount>(db,
                                             u"SELECT * FROM mounts WHERE rcloneInfo = ? AND remoteName = ? "
                                             "AND remotePath = ? AND mountPoint = ? LIMIT 1"_s,
                                             params);
    });
    co_return valueOrLog<std::optional<Mount>>(result, u"Failed to find mount"_s, std::nullopt);
}

QCoro::Task<> Mount::updateStatus(qint64 mountId, QString newStatus, std::optional<QString> errorDetails)
{
    Mount row;
    row.unset(status);
    row.set(id, mountId);
    row.set(status, newStatus);
    if (errorDetails)
        row.set(lastError, *errorDetails);
    else if (newStatus != u"error"_s)
        row.setNull(lastError);
    const DbStatus result
        = co_await onDatabase<DbDone>([row](QSqlDatabase &db) { return statusOf(recordsql::update(db, kTable, row)); });
    valueOrLog<DbDone>(result, u"Failed to update mount status"_s, {});
}
