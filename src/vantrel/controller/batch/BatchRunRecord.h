#pragma once

#include "controller/batch/BatchRun.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <optional>

#include <qcoro/qcorotask.h>

// How one batch run ended, as its one history row and its notices tell it.
struct BatchRunRecord
{
    // The saved job's id; none for a job that was never saved (a single step run): no row is written.
    std::optional<qint64> batchJobId;
    QString title;
    // Empty when the run never started.
    QDateTime startTime;
    QDateTime endTime;
    // batchRunStatus's word: "success", "completedWithErrors", "failed" or "cancelled".
    QString status;
    int stepsCompleted = 0;
    int totalSteps = 0;
    std::optional<QString> failedStepId;
    std::optional<QString> errorMessage;
    QStringList logLines;
};

// The status word a run's history row and its notices take: "cancelled" when the user stopped it;
// "failed" when it stopped before its end; "completedWithErrors" when it went to its end past steps that
// failed (their policy let the run go on); "success" only when it went to its end and every step did.
QString batchRunStatus(bool cancelled, bool ranToEnd, bool stepFailed);

// Records one finished batch run: the BatchJobHistory row and the job's last execution time (saved jobs
// only), then the end-of-batch notices. Only lastExecution is written to the job: the run's title and
// steps may be edits that were never saved. A failed insert is logged and the rest still done.
// UI thread; every caller records a run exactly once.
QCoro::Task<> recordBatchRun(BatchRunRecord record);

// Writes the saved job's last execution time and nothing else of it.
QCoro::Task<bool> saveBatchLastExecution(qint64 batchJobId, QDateTime endTime);
