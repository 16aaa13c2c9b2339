/*
 * Follows one batch run and turns its events into a mark for each step, a timestamped log and an
 * outcome that a view can read. startExecution() creates the runner and connects its events to
 * handleEvent(), which updates the fields and then emits changed(). The event that ends the run,
 * or cancelExecution() before it, goes to saveExecutionHistory(), where m_recorded lets only the
 * first caller through. The answer of execute() arrives apart from the events, in
 * executionFinished(). m_running tells whether the run can still be cancelled, m_executing whether
 * execute() is still pending.
 */
#include "view/batch/monitor/BatchExecutionMonitorState.h"

#include "controller/batch/BatchJobRunner.h"
#include "controller/batch/BatchRunRecord.h"
#include "util/Clock.h"
#include "view/batch/monitor/BatchMonitorRules.h"

#include <QCoreApplication>

#include <algorithm>

using namespace Qt::Literals::StringLiterals;

BatchExecutionMonitorState::BatchExecutionMonitorState(BatchJob job, QString fallbackTitle, QObject *parent)
    : QObject(parent)
    , m_job(std::move(job))
    , m_fallbackTitle(std::move(fallbackTitle))
{
    // Read from m_job, because the parameter has already been moved from.
    m_steps = m_job.steps();
    // The runner's own order, so that the timeline reads as the run goes.
    std::stable_sort(m_steps.begin(), m_steps.end(),
                     [](const BatchStep &a, const BatchStep &b) { return a.order < b.order; });
    for (const BatchStep &step : std::as_const(m_steps))
        m_statuses.insert(step.id, StepStatus::pending);
}

BatchExecutionMonitorState::~BatchExecutionMonitorState()
{
    // The run goes on without us: it deletes itself when execute() has returned.
    if (m_runner)
        disconnect(m_runner, nullptr, this, nullptr);
}

QString BatchExecutionMonitorState::title() const
{
    // A missing title and an empty one are treated alike: both give the fallback.
    const QString title = m_job.get(BatchJob::title).value_or(QString());
    return title.isEmpty() ? m_fallbackTitle : title;
}

// Counts the marks as they stand now. Each step id has one entry and a later event replaces it, so
// a step that failed and was started again no longer counts.
int BatchExecutionMonitorState::failedStepCount() const
{
    return int(std::count(m_statuses.cbegin(), m_statuses.cend(), StepStatus::failed));
}

void BatchExecutionMonitorState::addLog(const QString &text)
{
    // Gives for example "[14:05:09] ▶ Starting step: a". The closing lines of a run begin with a
    // line break, so their time stands alone on the line above them.
    m_log << u"["_s + Clock::instance().now().toLocalTime().toString(u"HH:mm:ss"_s) + u"] "_s + text;
}

QString BatchExecutionMonitorState::unsavedRunNotice()
{
    return u"This batch job is not saved: this run is not kept in its history. Save the job to keep its runs."_s;
}

void BatchExecutionMonitorState::startExecution()
{
    // A call while the runner exists or execute() is pending changes nothing, so start time and
    // log stay those of the first call.
    if (m_runner || m_executing)
        return;
    m_startTime = Clock::instance().now().toLocalTime();
    // Only a saved job's runs are kept: a job that was never saved is told so before its steps run.
    if (!m_job.get(BatchJob::id))
        addLog(unsavedRunNotice());
    auto *runner = new BatchJobRunner(m_job, ViewRef::mainPage());
    m_runner = runner;
    m_executing = true;
    // Connected before execute() is called, so that events raised during that call already reach
    // handleEvent().
    connect(runner, &BatchRun::executionEvent, this, &BatchExecutionMonitorState::handleEvent);
    QPointer<BatchExecutionMonitorState> self(this);
    // The runner, not this object, is the context of the continuation: it is then deleted even
    // when this object has gone, in which case self is null and the answer is dropped.
    QCoro::connect(runner->execute(), runner, [self, runner](bool success) {
        if (self)
            self->executionFinished(success);
        runner->deleteLater();
    });
    Q_EMIT changed();
}

void BatchExecutionMonitorState::executionFinished(bool success)
{
    m_executing = false;
    // Cleared here as well, so that the run cannot stay marked as running if execute() returns
    // without a closing event.
    m_running = false;
    // The runner answers false for a run that went past a failed step: that run stays "with errors".
    m_success = success && !m_completedWithErrors;
    Q_EMIT changed();
}

void BatchExecutionMonitorState::cancelExecution()
{
    // The flag drops with the first cancel, so a second press, or one after the closing event,
    // does nothing.
    if (!m_running)
        return;
    m_running = false;
    // Recorded before the runner hears of it: its closing failure event then changes only the view.
    saveExecutionHistory(true);
    if (m_runner)
        m_runner->cancel();
    Q_EMIT changed();
}

void BatchExecutionMonitorState::handleEvent(const BatchExecutionEvent &event)
{
    using Kind = BatchExecutionEvent::Kind;
    switch (event.kind) {
    case Kind::stepStarted:
        m_currentStepId = event.stepId;
        m_statuses.insert(event.stepId, StepStatus::running);
        addLog(u"▶ Starting step: "_s + event.stepId);
        Q_EMIT stepStarted(event.stepId);
        break;
    case Kind::stepProgress:
        // A note carries no percentage. Otherwise a progress of 0.256 is logged as "(25.6%)".
        if (event.note)
            addLog(u"  "_s + event.message);
        else
            addLog(u"  "_s + event.message + u" ("_s + QString::number(event.progress * 100, 'f', 1) + u"%)"_s);
        break;
    case Kind::stepCompleted: {
        m_statuses.insert(event.stepId, StepStatus::completed);
        ++m_completed;
        addLog(u"✓ Completed step: "_s + event.stepId);
        addLog(u"  Outputs:"_s);
        if (event.result) {
            for (auto it = event.result->outputs.begin(); it != event.result->outputs.end(); ++it)
                addLog(u"    "_s + it.key() + u": "_s + batchmonitor::formatOutputValue(it.value()));
        }
        break;
    }
    case Kind::stepFailed:
        m_statuses.insert(event.stepId, StepStatus::failed);
        m_failedStepId = event.stepId;
        addLog(u"✗ Failed step: "_s + event.stepId);
        addLog(u"  Error: "_s + event.error);
        // Kept even if the run goes on past this step, so that a run completed with errors can
        // still name its last error.
        m_errorMessage = event.error;
        break;
    case Kind::batchFailed:
        m_running = false;
        m_failedStepId = event.stepId;
        addLog(u"\n═══ Batch job failed at step "_s + event.stepId + u" ═══"_s);
        m_errorMessage = event.error;
        // Comes after the log line and the error, because the record copies both as they are at
        // this moment.
        saveExecutionHistory();
        break;
    case Kind::batchCompleted:
        m_running = false;
        // Steps skipped by their policy after a failure leave the run completed, but not successful.
        m_completedWithErrors = failedStepCount() > 0;
        // With three steps of which one failed, failedStepCount() gives 1: the run counts as
        // completed with errors and not as a success. Both flags must be set before
        // saveExecutionHistory(), which derives the status from them.
        m_success = !m_completedWithErrors;
        addLog(m_success ? u"\n═══ Batch job completed successfully ═══"_s
                         : u"\n═══ Batch job completed with errors ═══"_s);
        saveExecutionHistory();
        break;
    }
    Q_EMIT changed();
}

void BatchExecutionMonitorState::saveExecutionHistory(bool cancelled)
{
    if (m_recorded)
        return;
    m_recorded = true;
    BatchRunRecord record;
    record.batchJobId = m_job.get(BatchJob::id);
    record.title = title();
    record.startTime = m_startTime;
    record.endTime = Clock::instance().now().toLocalTime();
    // The second argument is true when the run reached its end, with or without failed steps.
    // After a cancel both flags are still false and the first argument tells the case.
    record.status = batchRunStatus(cancelled, m_success || m_completedWithErrors, m_completedWithErrors);
    record.stepsCompleted = m_completed;
    record.totalSteps = int(m_steps.size());
    if (!m_failedStepId.isEmpty())
        record.failedStepId = m_failedStepId;
    if (!m_errorMessage.isEmpty())
        record.errorMessage = m_errorMessage;
    record.logLines = m_log;
    // Not awaited by the run, and finished even when the monitor has gone.
    QPointer<BatchExecutionMonitorState> self(this);
    QCoro::connect(recordBatchRun(record), qApp, [self] {
        if (self)
            Q_EMIT self->recorded();
    });
}
