/*
 * Rewrites or deletes the batch_job rows that carry a given connection name, each with one SQL
 * statement run through onDatabase.
 */
#include "db/BatchJobConnection.h"

#include "db/Database.h"
#include "db/Sql.h"

using namespace Qt::Literals::StringLiterals;

QCoro::Task<DbStatus> updateBatchJobConnectionName(QString oldName, QString newName)
{
    return onDatabase<DbDone>([oldName, newName](QSqlDatabase &db) {
        // Values bind in placeholder order, so newName comes first: renaming "a" to "b" passes {
        // "b", "a" }.
        return statusOf(
            sql::exec(db, u"UPDATE batch_job SET connectionName = ? WHERE connectionName = ?"_s, { newName, oldName }));
    });
}

QCoro::Task<DbStatus> deleteBatchJobsByConnectionName(QString connectionName)
{
    return onDatabase<DbDone>([connectionName](QSqlDatabase &db) {
        return statusOf(sql::exec(db, u"DELETE FROM batch_job WHERE connectionName = ?"_s, { connectionName }));
    });
}
