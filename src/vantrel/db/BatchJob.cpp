/*
 * Reads and writes batch job records and turns their steps from JSON text into values and back.
 * The instance methods work on the fields held in memory and touch no database; setSteps() changes
 * the record only, and update() is needed to store it. The static operations hand a closure to
 * onDatabase() and answer with its result or its error.
 */
#include "db/BatchJob.h"

#include "db/Database.h"
#include "db/Sql.h"

#include <QJsonArray>
#include <QJsonDocument>

using namespace Qt::Literals::StringLiterals;

namespace {

const QString kBatchJobTable = u"batch_job"_s;

} // namespace

BatchJob::BatchJob()
    : Record(fieldList)
{
}

QString BatchJob::toString() const
{
    return describe("BatchJob", { id.index, title.index, connectionName.index, scheduleEnabled.index });
}

// Counts the elements of the array without decoding them as steps: "[{},{}]" gives 2 and "{}"
// gives 0. The count can therefore be above zero while steps() is empty because decoding failed.
int BatchJob::stepCount() const
{
    const auto text = get(stepsJson);
    if (!text || text->isEmpty())
        return 0;
    const QJsonDocument document = QJsonDocument::fromJson(text->toUtf8());
    return document.isArray() ? int(document.array().size()) : 0;
}

QList<BatchStep> BatchJob::steps() const
{
    // On an error the whole list is dropped, so no caller works with part of the steps. An empty
    // answer does not tell a job without steps from an unreadable one; decodeSteps() does.
    BatchStepsDecoding decoding = decodeSteps();
    return decoding.error ? QList<BatchStep> {} : decoding.steps;
}

BatchStepsDecoding BatchJob::decodeSteps() const
{
    return decodeBatchSteps(get(stepsJson).value_or(QString()));
}

void BatchJob::setSteps(const QList<BatchStep> &steps)
{
    set(stepsJson, encodeBatchSteps(steps));
}

QVariantMap BatchJob::toJson() const
{
    QVariantMap map;
    // Every field gets an entry, so an unset one shows up as a null value rather than a missing
    // key.
    for (const FieldSpec &field : fields())
        map.insert(QString::fromLatin1(field.name), isSet(field.index) ? value(field.index) : QVariant());
    return map;
}

QCoro::Task<DbResult<qint64>> BatchJob::insert(BatchJob batchJob)
{
    // The closure holds its own copy of the record and does not depend on the parameter's
    // lifetime.
    return onDatabase<qint64>([batchJob](QSqlDatabase &db) { return recordsql::insert(db, kBatchJobTable, batchJob); });
}

QCoro::Task<DbStatus> BatchJob::update(BatchJob batchJob)
{
    return onDatabase<DbDone>(
        [batchJob](QSqlDatabase &db) { return statusOf(recordsql::update(db, kBatchJobTable, batchJob)); });
}

QCoro::Task<DbResult<std::optional<BatchJob>>> BatchJob::get(qint64 batchJobId)
{
    return onDatabase<std::optional<BatchJob>>([batchJobId](QSqlDatabase &db) {
        return recordsql::selectFirst<BatchJob>(db, u"SELECT * FROM batch_job WHERE id = ?"_s, { batchJobId });
    });
}

QCoro::Task<DbResult<QList<BatchJob>>> BatchJob::getByConnectionName(QString connectionName)
{
    return onDatabase<QList<BatchJob>>([connectionName](QSqlDatabase &db) {
        // The query sets no order, and in SQL a row whose connectionName is NULL matches no name.
        return recordsql::select<BatchJob>(db, u"SELECT * FROM batch_job WHERE connectionName = ?"_s,
                                           { connectionName });
    });
}

QCoro::Task<DbResult<QList<BatchJob>>> BatchJob::getAll()
{
    return onDatabase<QList<BatchJob>>(
        [](QSqlDatabase &db) { return recordsql::select<BatchJob>(db, u"SELECT * FROM batch_job"_s, {}); });
}

QCoro::Task<DbResult<bool>> BatchJob::isTitleUnique(QString title, std::optional<qint64> exceptId)
{
    return onDatabase<bool>([title, exceptId](QSqlDatabase &db) -> DbResult<bool> {
        // Titles are compared across all connections. With exceptId the job's own row is left out,
        // so saving job 5 under its unchanged title still answers true.
        const DbResult<QList<BatchJob>> rows = exceptId
            ? recordsql::select<BatchJob>(db, u"SELECT * FROM batch_job WHERE title = ? AND id != ?"_s,
                                          { title, *exceptId })
            : recordsql::select<BatchJob>(db, u"SELECT * FROM batch_job WHERE title = ?"_s, { title });
        // A failed read says nothing about the title, so it is passed on as a failure instead of
        // an answer.
        if (!rows)
            return DbResult<bool>::failure(rows.error());
        return rows.value().isEmpty();
    });
}

QCoro::Task<DbStatus> BatchJob::remove(qint64 batchJobId)
{
    return onDatabase<DbDone>([batchJobId](QSqlDatabase &db) {
        return statusOf(sql::exec(db, u"DELETE FROM batch_job WHERE id = ?"_s, { batchJobId }));
    });
}
