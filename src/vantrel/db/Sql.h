#pragma once

#include "db/DbResult.h"

#include <QList>
#include <QString>
#include <QVariant>

class QSqlDatabase;
class QSqlQuery;

// Statement helpers for code that runs on the database worker. Values always travel as bound
// parameters; statement texts are built only from the layer's own table and column names.
namespace sql {

// Runs one statement; answers the number of rows it changed.
DbResult<int> exec(QSqlDatabase &db, const QString &statement, const QVariantList &params = {});

// Prepares and runs a query, leaving it positioned before its first row.
DbStatus query(QSqlQuery &query, const QString &statement, const QVariantList &params = {});

// "<what>: <driver text>" for a failed statement.
QString errorText(const QSqlQuery &query);

} // namespace sql

#include <QSqlDatabase>
#include <functional>

namespace sql {

// Runs fn in one transaction on the worker: committed when fn succeeds, rolled back otherwise.
template<typename T> DbResult<T> inTransaction(QSqlDatabase &db, const std::function<DbResult<T>()> &fn)
{
    if (!db.transaction())
        return DbResult<T>::failure(QStringLiteral("Cannot begin a transaction"));
    DbResult<T> result = fn();
    if (!result) {
        db.rollback();
        return result;
    }
    if (!db.commit()) {
        db.rollback();
        return DbResult<T>::failure(QStringLiteral("Cannot commit a transaction"));
    }
    return result;
}

} // namespace sql
