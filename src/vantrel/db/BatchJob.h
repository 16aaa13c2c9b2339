#pragma once

#include "db/BatchStep.h"
#include "db/Record.h"

#include <QVariantMap>

#include <qcoro/qcorotask.h>

// A saved batch job (table "batch_job"): its steps as JSON text, its connection and its schedule. The
// scheduler reads the scheduled ones of the selected connection and stamps their last execution.
// Static operations run on the shared database handle; failures reach the caller as values.
class BatchJob : public Record
{
public:
    static constexpr Field<qint64> id { 0, "id" };
    static constexpr Field<QString> title { 1, "title" };
    static constexpr Field<QString> stepsJson { 2, "stepsJson" };
    static constexpr Field<QString> created { 3, "created" };
    static constexpr Field<QString> lastExecution { 4, "lastExecution" };
    static constexpr Field<QString> connectionName { 5, "connectionName" };
    // 1 when the schedule is on.
    static constexpr Field<qint64> scheduleEnabled { 6, "scheduleEnabled" };
    static constexpr Field<QString> scheduleMinutes { 7, "scheduleMinutes" };
    static constexpr Field<QString> scheduleHours { 8, "scheduleHours" };
    static constexpr Field<QString> scheduleDaysOfWeek { 9, "scheduleDaysOfWeek" };
    static constexpr Field<QString> scheduleDaysOfMonth { 10, "scheduleDaysOfMonth" };
    static constexpr Field<QString> scheduleMonths { 11, "scheduleMonths" };
    static constexpr Field<QString> description { 12, "description" };
    static constexpr Field<QString> risk { 13, "risk" };

    static constexpr FieldSpec fieldList[] = { id,
                                               title,
                                               stepsJson,
                                               created,
                                               lastExecution,
                                               connectionName,
                                               scheduleEnabled,
                                               scheduleMinutes,
                                               scheduleHours,
                                               scheduleDaysOfWeek,
                                               scheduleDaysOfMonth,
                                               scheduleMonths,
                                               description,
                                               risk };
    static_assert(fieldsInOrder(fieldList));

    BatchJob();
    using Record::get;
    QString toString() const;

    // The number of steps in stepsJson; 0 when it is absent or not a JSON array.
    int stepCount() const;

    // The steps of stepsJson; empty when the text is absent, empty or cannot be decoded.
    QList<BatchStep> steps() const;
    // The same, with the reason when the text cannot be decoded (the runner refuses such a job).
    BatchStepsDecoding decodeSteps() const;
    // Encodes the steps into stepsJson and marks it.
    void setSteps(const QList<BatchStep> &steps);
    // Seen by tests: every field by name, null when unset, so a stored record is compared whole.
    QVariantMap toJson() const;

    static QCoro::Task<DbResult<qint64>> insert(BatchJob batchJob);
    static QCoro::Task<DbStatus> update(BatchJob batchJob);
    static QCoro::Task<DbResult<std::optional<BatchJob>>> get(qint64 batchJobId);
    static QCoro::Task<DbResult<QList<BatchJob>>> getByConnectionName(QString connectionName);
    static QCoro::Task<DbResult<QList<BatchJob>>> getAll();
    // Whether no row has exactly this title, the row of exceptId not counted.
    static QCoro::Task<DbResult<bool>> isTitleUnique(QString title, std::optional<qint64> exceptId = std::nullopt);
    static QCoro::Task<DbStatus> remove(qint64 batchJobId);
};
