#pragma once

#include "controller/batch/BatchJobRunner.h"
#include "db/BatchJob.h"
#include "db/BatchStep.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

// One batch run watched by the execution monitor: the steps in running order with their marks, the
// live log, and the outcome. It records the run exactly once (by the cancel, or else by the event that
// ends the run): one history row and the last execution time for a saved job, and the notices.
// UI thread. When it goes away while the run goes on, the runner finishes on its own and nothing more
// is shown or recorded.
class BatchExecutionMonitorState : public QObject
{
    Q_OBJECT

public:
    enum class StepStatus { pending, running, completed, failed };

    // fallbackTitle: the run's name in the notices when the job has none.
    BatchExecutionMonitorState(BatchJob job, QString fallbackTitle, QObject *parent = nullptr);
    ~BatchExecutionMonitorState() override;

    const BatchJob &job() const { return m_job; }
    QString title() const;
    const QList<BatchStep> &steps() const { return m_steps; }
    StepStatus status(const QString &stepId) const { return m_statuses.value(stepId, StepStatus::pending); }
    bool isRunning() const { return m_running; }
    bool isSuccess() const { return m_success; }
    // The run went to its end past steps that failed (skip policy); isSuccess() is then false.
    bool isCompletedWithErrors() const { return m_completedWithErrors; }
    int failedStepCount() const;
    QString currentStepId() const { return m_currentStepId; }
    QString errorMessage() const { return m_errorMessage; }
    const QStringList &log() const { return m_log; }
    // Seen by tests: the run's start and the step it failed at as kept, which the window words only inside
    // its log and status lines.
    QDateTime startTime() const { return m_startTime; }
    QString failedStepId() const { return m_failedStepId; }
    // The rclone job the running step waits for (tests).
    BatchJobRunner *runner() const { return m_runner; }

    // Starts the runner; once. A job that was never saved says first, in the log, that its run is not kept.
    void startExecution();
    // That first line's text.
    static QString unsavedRunNotice();
    // Stops the run without asking: recorded as cancelled at once, the runner told afterwards.
    void cancelExecution();
    void addLog(const QString &text);

Q_SIGNALS:
    void changed();
    void stepStarted(const QString &stepId);
    // The run's record (row, last execution time, notices) is done.
    void recorded();

private:
    void handleEvent(const BatchExecutionEvent &event);
    void saveExecutionHistory(bool cancelled = false);
    void executionFinished(bool success);

    BatchJob m_job;
    QString m_fallbackTitle;
    QList<BatchStep> m_steps;
    QHash<QString, StepStatus> m_statuses;
    bool m_running = true;
    bool m_success = false;
    bool m_completedWithErrors = false;
    bool m_recorded = false;
    bool m_executing = false;
    int m_completed = 0;
    QDateTime m_startTime;
    QString m_currentStepId;
    QString m_errorMessage;
    QString m_failedStepId;
    QStringList m_log;
    QPointer<BatchJobRunner> m_runner;
};
