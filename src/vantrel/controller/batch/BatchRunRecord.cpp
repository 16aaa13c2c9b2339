#include "controller/batch/BatchRunRecord.h"

#include "controller/batch/BatchNotices.h"
#include "db/BatchJob.h"
#include "db/BatchJobHistory.h"
#include "db/TimeText.h"
#include "util/AppLog.h"

using namespace Qt::Literals::StringLiterals;

QString batchRunStatus(bool cancelled, bool ranToEnd, bool stepFailed)
{
    if (cancelled)
        return u"cancelled"_s;
    if (!ranToEnd)
        return u"failed"_s;
    return stepFailed ? u"completedWithErrors"_s : u"success"_s;
}

QCoro::Task<bool> saveBatchLastExecution(qint64 batchJobId, QDateTime endTime)
{
    // A record holding only the id and the time: update writes the fields that are set, so a title or
    // steps the caller still has in an editor never reach the saved row.
    BatchJob stamp;
    stamp.set(BatchJob::id, batchJobId);
    stamp.set(BatchJob::lastExecution, timetext::savedTime(endTime));
    const DbStatus updated = co_await BatchJob::update(stamp);
    if (!updated)
        appLogError(u"Failed to update batch job: "_s + updated.error());
    co_return bool(updated);
}

QCoro::Task<> recordBatchRun(BatchRunRecord record)
{
    if (record.batchJobId) {
        const qint64 elapsed = record.startTime.isValid() ? record.startTime.secsTo(record.endTime) : 0;
        BatchJobHistory run;
        run.set(BatchJobHistory::batchJobId, *record.batchJobId);
        run.set(BatchJobHistory::startTime,
                record.startTime.isValid() ? timetext::isoLocal(record.startTime) : QString());
        run.set(BatchJobHistory::endTime, timetext::isoLocal(record.endTime));
        run.set(BatchJobHistory::elapsedTime, std::max<qint64>(elapsed, 0));
        run.set(BatchJobHistory::status, record.status);
        run.set(BatchJobHistory::stepsCompleted, record.stepsCompleted);
        run.set(BatchJobHistory::totalSteps, record.totalSteps);
        run.set(BatchJobHistory::failedStepId, record.failedStepId);
        run.set(BatchJobHistory::errorMessage, record.errorMessage);
        run.set(BatchJobHistory::executionLog, record.logLines.join(u'\n'));
        co_await BatchJobHistory::insert(run);
        co_await saveBatchLastExecution(*record.batchJobId, record.endTime);
    }
    BatchCompletionNotice notice;
    notice.batchJobName = record.title;
    notice.cancelled = record.status == u"cancelled"_s;
    notice.endTime = record.endTime;
    notice.failedStepId = record.failedStepId;
    notice.startTime = record.startTime.isValid() ? record.startTime : record.endTime;
    notice.logLines = record.logLines;
    notice.stepsCompleted = record.stepsCompleted;
    notice.success = record.status == u"success"_s;
    notice.completedWithErrors = record.status == u"completedWithErrors"_s;
    notice.totalSteps = record.totalSteps;
    co_await sendBatchJobCompletionNotifications(std::move(notice));
}
