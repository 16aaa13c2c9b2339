/*
 * Inserts, reads and deletes the file rows of saved job groups; each operation is a lambda handed
 * to onDatabase that captures its arguments by value, so they stay valid after the calling
 * function has returned its task.
 */
#include "db/DbTransferredItem.h"

#include "db/Database.h"
#include "db/Sql.h"

using namespace Qt::Literals::StringLiterals;

namespace {

const QString kTransferredItemTable = u"TransferredItem"_s;

} // namespace

QString DbTransferredItem::tableName()
{
    return kTransferredItemTable;
}

DbTransferredItem::DbTransferredItem()
    : Record(fieldList)
{
}

QString DbTransferredItem::toString() const
{
    return describe("DbTransferredItem", { id.index, jobGroupInfoId.index, name.index, bytes.index });
}

QCoro::Task<DbResult<qint64>> DbTransferredItem::insert(DbTransferredItem item)
{
    return onDatabase<qint64>([item](QSqlDatabase &db) { return recordsql::insert(db, kTransferredItemTable, item); });
}

QCoro::Task<DbResult<QList<DbTransferredItem>>> DbTransferredItem::getAllByJobGroupInfoDbId(qint64 jobGroupInfoId)
{
    return onDatabase<QList<DbTransferredItem>>([jobGroupInfoId](QSqlDatabase &db) {
        // started_at is sorted as text, which gives the order in time as long as the stored texts
        // share one format.
        return recordsql::select<DbTransferredItem>(
            db, u"SELECT * FROM TransferredItem WHERE jobGroupInfoId = ? ORDER BY started_at ASC"_s,
            { jobGroupInfoId });
    });
}

QCoro::Task<DbResult<int>> DbTransferredItem::deleteAll()
{
    return onDatabase<int>([](QSqlDatabase &db) { return sql::exec(db, u"DELETE FROM TransferredItem"_s); });
}
