#pragma once

#include "controller/batch/BatchContext.h"
#include "db/BatchJob.h"
#include "util/ViewRef.h"

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

// One event of a running batch job.
struct BatchExecutionEvent
{
    enum class Kind { stepStarted, stepProgress, stepCompleted, stepFailed, batchFailed, batchCompleted };

    BatchExecutionEvent(Kind eventKind = Kind::stepStarted, QString eventStepId = {}, QString eventError = {})
        : kind(eventKind)
        , stepId(std::move(eventStepId))
        , error(std::move(eventError))
    {
    }

    Kind kind = Kind::stepStarted;
    QString stepId;
    QString error;
    // stepProgress: 0 to 1 and a message; it belongs to the step last started. A note says something of the
    // step that is no share of its work done (a failure the policy skips): its progress means nothing.
    double progress = 0;
    QString message;
    bool note = false;
    // stepCompleted: the step's result.
    std::optional<BatchStepResult> result;
};

// A batch job's run as the scheduler drives it: events while it runs, and its outcome.
class BatchRun : public QObject
{
    Q_OBJECT

public:
    // Runs the steps; true when the batch went to its end and every step succeeded.
    virtual QCoro::Task<bool> execute() = 0;

Q_SIGNALS:
    void executionEvent(const BatchExecutionEvent &event);
};

// The end-of-batch notices.
struct BatchCompletionNotice
{
    QString batchJobName;
    bool cancelled = false;
    QDateTime endTime;
    std::optional<QString> failedStepId;
    QDateTime startTime;
    QStringList logLines;
    int stepsCompleted = 0;
    // success: the run went to its end and every step did. completedWithErrors: it went to its end past
    // failed steps; success is then false.
    bool success = false;
    bool completedWithErrors = false;
    int totalSteps = 0;
};
