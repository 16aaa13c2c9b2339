#pragma once

#include "db/Record.h"

#include <QDateTime>

#include <qcoro/qcorotask.h>

// One run of a batch job (table "batch_job_history"), written once at the end of the run; deleted
// with its batch job. Failures reach the caller except those of insert.
class BatchJobHistory : public Record
{
public:
    static constexpr Field<qint64> id { 0, "id" };
    static constexpr Field<qint64> batchJobId { 1, "batchJobId" };
    static constexpr Field<QString> startTime { 2, "startTime" };
    static constexpr Field<QString> endTime { 3, "endTime" };
    static constexpr Field<qint64> elapsedTime { 4, "elapsedTime" };
    static constexpr Field<QString> status { 5, "status" };
    static constexpr Field<qint64> stepsCompleted { 6, "stepsCompleted" };
    static constexpr Field<qint64> totalSteps { 7, "totalSteps" };
    static constexpr Field<QString> failedStepId { 8, "failedStepId" };
    static constexpr Field<QString> errorMessage { 9, "errorMessage" };
    static constexpr Field<QString> executionLog { 10, "executionLog" };

    static constexpr FieldSpec fieldList[]
        = { id,         batchJobId,   startTime,    endTime,     elapsedTime, status, stepsCompleted,
            totalSteps, failedStepId, errorMessage, executionLog };
    static_assert(fieldsInOrder(fieldList));

    BatchJobHistory();
    QString toString() const;

    // The new row id; -1 when the insert fails (logged, not passed on).
    static QCoro::Task<qint64> insert(BatchJobHistory run);
    static QCoro::Task<DbStatus> remove(qint64 runId);
    static QCoro::Task<DbStatus> deleteAll(qint64 batchJobId);
    // Newest start first.
    static QCoro::Task<DbResult<QList<BatchJobHistory>>> getHistoryOfBatchJob(qint64 batchJobId);
    static QCoro::Task<DbResult<QList<BatchJobHistory>>>
    getHistoryOfBatchJobWithDateRange(qint64 batchJobId, std::optional<QDateTime> start, std::optional<QDateTime> end);
};
