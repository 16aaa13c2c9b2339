/*
 * Prepares, binds and runs statements through QSqlQuery and turns driver errors into failed
 * results that carry the statement text. exec runs query on a local QSqlQuery and keeps only the
 * row count.
 */
#include "db/Sql.h"

#include <QSqlError>
#include <QSqlQuery>

using namespace Qt::Literals::StringLiterals;

namespace sql {

QString errorText(const QSqlQuery &query)
{
    const QSqlError error = query.lastError();
    QString text = error.text().trimmed();
    if (text.isEmpty())
        text = u"statement failed"_s;
    return text + u" ("_s + query.lastQuery() + u")"_s;
}

DbStatus query(QSqlQuery &query, const QString &statement, const QVariantList &params)
{
    // Must be set before the statement runs; callers can then only step forward.
    query.setForwardOnly(true);
    if (!query.prepare(statement))
        return DbStatus::failure(errorText(query));
    // Values bind by position, in the order of the placeholders.
    for (const QVariant &param : params)
        query.addBindValue(param);
    if (!query.exec())
        return DbStatus::failure(errorText(query));
    return DbDone {};
}

DbResult<int> exec(QSqlDatabase &db, const QString &statement, const QVariantList &params)
{
    QSqlQuery q(db);
    const DbStatus status = query(q, statement, params);
    if (!status)
        return status.failureAs<int>();
    return q.numRowsAffected();
}

} // namespace sql
