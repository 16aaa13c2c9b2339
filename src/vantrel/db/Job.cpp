/*
 * Stores saved jobs in the job table and reads them back. The operations wrap their database work
 * in a function and pass it to onDatabase, whose result carries either the value or the failure.
 * Whole jobs go through the recordsql helpers, which build statements from the fields that are
 * set, while narrow changes use SQL written here. Children are found through the id list that the
 * parent row holds as JSON text, not through their parentId column, and writing one of the two
 * links does not change the other.
 */
#include "db/Job.h"

#include "db/Database.h"
#include "db/Sql.h"
#include "util/JsonNumber.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <cstdio>

#include <nlohmann/json.hpp>

using namespace Qt::Literals::StringLiterals;

namespace {

const QString kJobTable = u"job"_s;

// Loads the jobs of the listed ids in their order; an id without a row gives an empty Job.
DbResult<QList<Job>> loadChildren(QSqlDatabase &db, const QJsonArray &ids)
{
    QList<Job> children;
    for (const QJsonValue &element : ids) {
        const std::optional<qint64> number = jsonnumber::toInteger(element);
        if (!number) {
            // The element is wrapped in an array because QJsonDocument prints only arrays and
            // objects; a bad element "x" shows in the message as ["x"].
            return DbResult<QList<Job>>::failure(
                u"child job id is not an integer: "_s
                + QString::fromUtf8(QJsonDocument(QJsonArray { element }).toJson(QJsonDocument::Compact)));
        }
        const auto child = recordsql::selectFirst<Job>(db, u"SELECT * FROM job WHERE id = ?"_s, { *number });
        if (!child)
            return child.failureAs<QList<Job>>();
        // The empty Job keeps the result aligned with the ids: for [4,9] with row 9 gone, entry 0
        // is job 4 and entry 1 has no field set.
        children.append(child.value().value_or(Job()));
    }
    return children;
}

} // namespace

QString Job::tableName()
{
    return kJobTable;
}

Job::Job()
    : Record(fieldList)
{
}

nlohmann::ordered_json Job::toJson() const
{
    return toOrderedJson();
}

QString Job::toString() const
{
    return describe("Job", { id.index, title.index, type.index, connectionName.index });
}

QCoro::Task<DbResult<qint64>> Job::insert(Job job)
{
    return onDatabase<qint64>([job](QSqlDatabase &db) { return recordsql::insert(db, kJobTable, job); });
}

QCoro::Task<DbStatus> Job::update(Job job)
{
    // The id picks the row and just the set fields are written, so a partly filled Job leaves the
    // other columns as they are.
    return onDatabase<DbDone>([job](QSqlDatabase &db) { return statusOf(recordsql::update(db, kJobTable, job)); });
}

QCoro::Task<DbStatus> Job::remove(qint64 jobId)
{
    return onDatabase<DbDone>(
        [jobId](QSqlDatabase &db) { return statusOf(sql::exec(db, u"DELETE FROM job WHERE id = ?"_s, { jobId })); });
}

QCoro::Task<DbResult<Job>> Job::get(qint64 jobId)
{
    return onDatabase<Job>([jobId](QSqlDatabase &db) -> DbResult<Job> {
        const auto job = recordsql::selectFirst<Job>(db, u"SELECT * FROM job WHERE id = ?"_s, { jobId });
        if (!job)
            return job.failureAs<Job>();
        // A missing row is a success here, so callers tell it by the unset id and not by a
        // failure.
        return job.value().value_or(Job());
    });
}

QCoro::Task<DbResult<QList<Job>>> Job::getAll()
{
    return onDatabase<QList<Job>>([](QSqlDatabase &db) { return recordsql::select<Job>(db, u"SELECT * FROM job"_s); });
}

QCoro::Task<DbResult<QList<Job>>> Job::getChildJobs(std::optional<Job> parent)
{
    if (!parent)
        co_return QList<Job>();
    const QString list = parent->get(anotherAddTargetList, QString());
    if (list.isEmpty())
        co_return QList<Job>();
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(list.toUtf8(), &parseError);
    // Text that does not parse and JSON that is not an array, such as {}, are failures the caller
    // sees, unlike the load errors further down.
    if (parseError.error != QJsonParseError::NoError || !document.isArray())
        co_return DbResult<QList<Job>>::failure(u"anotherAddTargetList is not a JSON array: "_s + list);

    // A list that cannot be loaded, the database not opening included, reads as no children.
    std::function<DbResult<QList<Job>>(QSqlDatabase &)> work
        = [ids = document.array()](QSqlDatabase &db) { return loadChildren(db, ids); };
    const DbResult<QList<Job>> children = co_await onDatabase<QList<Job>>(std::move(work));
    if (!children) {
        std::fputs(qPrintable(u"Error fetching child jobs: "_s + children.error() + u"\n"_s), stdout);
        std::fflush(stdout);
        co_return QList<Job>();
    }
    co_return children;
}

QCoro::Task<DbStatus> Job::updateParentId(qint64 childId, qint64 parentId)
{
    // The parent's id is bound as text, 12 as "12", because parentId is a text field; the child's
    // id stays an integer like the id field.
    return onDatabase<DbDone>([childId, parentId](QSqlDatabase &db) {
        return statusOf(
            sql::exec(db, u"UPDATE job SET parentId = ? WHERE id = ?"_s, { QString::number(parentId), childId }));
    });
}

QCoro::Task<DbResult<bool>> Job::isJobNameUnique(QString title, std::optional<qint64> exceptJobId)
{
    // A job being edited is left out through exceptJobId: job 7 keeping its own title finds no
    // other row and counts as unique, while without the exception its own row would make the
    // answer false.
    return onDatabase<bool>([title, exceptJobId](QSqlDatabase &db) -> DbResult<bool> {
        const DbResult<QList<Job>> rows = exceptJobId
            ? recordsql::select<Job>(db, u"SELECT * FROM job WHERE title = ? AND id != ?"_s, { title, *exceptJobId })
            : recordsql::select<Job>(db, u"SELECT * FROM job WHERE title = ?"_s, { title });
        if (!rows)
            return rows.failureAs<bool>();
        return rows.value().isEmpty();
    });
}

QCoro::Task<DbStatus> Job::deleteJobByConnectionName(QString connectionName)
{
    return onDatabase<DbDone>([connectionName](QSqlDatabase &db) {
        return statusOf(sql::exec(db, u"DELETE FROM job WHERE connectionName = ?"_s, { connectionName }));
    });
}

QCoro::Task<DbStatus> Job::updateConnectionName(QString oldName, QString newName)
{
    return onDatabase<DbDone>([oldName, newName](QSqlDatabase &db) {
        return statusOf(
            sql::exec(db, u"UPDATE job SET connectionName = ? WHERE connectionName = ?"_s, { newName, oldName }));
    });
}
