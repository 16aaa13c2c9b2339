#pragma once

#include "controller/batch/BatchContext.h"
#include "controller/batch/BatchRun.h"
#include "db/BatchJob.h"
#include "model/JobGroupType.h"
#include "util/ViewRef.h"

#include <QMap>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

#include <qcoro/qcorotask.h>

// Two folders compared file by file: rclone's check where it has one, otherwise the listings of both
// trees by relative path and size. ok is false (with the reason) when neither could be had.
struct BatchComparison
{
    bool ok = false;
    QString error;
    QStringList missingOnSrc;
    QStringList missingOnDst;
    // On both sides, with different contents (or that could not be compared).
    QStringList differ;

    qint64 count() const { return missingOnSrc.size() + missingOnDst.size() + differ.size(); }
};
QCoro::Task<BatchComparison> compareBatchFolders(QString srcRemote, QString srcPath, QString dstRemote,
                                                 QString dstPath);

// Runs the steps of one batch job once, in order of their position: resolves each step's variables,
// runs it through the executor of its type (an rclone job followed by the job monitor, a direct
// request, or a pause), applies its error policy (stop, skip or retry) and publishes the execution
// events. Writes nothing to the database: its callers record the run and send the notices. A run that
// goes past a failed step (skip policy) still ends with batchCompleted, but execute() answers false.
// UI thread only. Made, subscribed to, executed once, dropped; cancel() may be called while it runs.
class BatchJobRunner : public BatchRun
{
    Q_OBJECT

public:
    using Params = QMap<QString, QString>;
    using StepExecutor = std::function<QCoro::Task<BatchStepResult>(BatchStep step, Params params)>;

    BatchJobRunner(BatchJob job, ViewRef ref, QObject *parent = nullptr);

    QCoro::Task<bool> execute() override;
    // Sets the cancel mark, asks rclone to stop the job the running step waits for, and publishes the
    // batch's failure. The running step ends by itself.
    void cancel();
    bool isCancelled() const { return m_cancelled; }
    const BatchContext &context() const { return m_context; }
    // Seen by tests: the rclone job the running step waits for, which a case stops or watches from outside; the runner
    // keeps it to itself.
    std::optional<qint64> currentJobId() const { return m_currentJobId; }

    // Seen by tests: recording executors in place of every step type's, for the runner's own rules without
    // rclone. Replaces the executors of every step type.
    void setStepExecutor(StepExecutor executor) { m_executor = std::move(executor); }

    // The executor of the step's type.
    QCoro::Task<BatchStepResult> _executeStep(BatchStep step, Params params);

    // The outcome of waiting for an rclone job.
    struct JobGroupSummary
    {
        qint64 errors = 0;
        QString lastError;
        qint64 transfers = 0;
        qint64 totalBytes = 0;
    };
    struct JobWait
    {
        bool finished = false; // false: the time-out came first
        std::optional<JobGroupSummary> group;
    };
    // What the job monitor is told of a step's rclone job.
    struct JobFollow
    {
        QStringList refreshFolders;
        JobGroupType type = JobGroupType::copy;
        QString source;
        QString destination;
        QString jobName;
        bool visible = true;
        int timeoutSeconds = 86400;
    };

private:
    QCoro::Task<bool> run();
    void publish(BatchExecutionEvent event);
    void publishProgress(double progress, const QString &message);
    // Resolves the step's parameters; none with the reason when a step output would fill an option, or
    // make an on-the-fly remote or connection string the step was not saved with.
    std::optional<Params> resolveParameters(const BatchStep &step, QString *error) const;

    // Registers the job with the monitor and waits for its end or the time-out; a job still running at
    // the time-out is stopped, so that no later attempt runs beside it.
    QCoro::Task<JobWait> followJob(qint64 jobId, JobFollow follow);
    bool showSyncJobs() const;

    QCoro::Task<BatchStepResult> executeOfType(BatchStep step, Params params);
    QCoro::Task<BatchStepResult> executeSyncOrCopyFolder(QString stepId, Params params, JobGroupType type);
    QCoro::Task<BatchStepResult> executeMove(QString stepId, Params params);
    QCoro::Task<BatchStepResult> executeCopyFiles(QString stepId, Params params);
    QCoro::Task<BatchStepResult> executeCopyFile(QString stepId, Params params);
    QCoro::Task<BatchStepResult> executeCopyFilesWithWildcard(QString stepId, Params params);
    QCoro::Task<bool> copySingleFileSync(QString srcRemote, QString srcPath, QString dstRemote, QString dstPath);
    QCoro::Task<BatchStepResult> executeDeleteFiles(QString stepId, Params params);
    QCoro::Task<BatchStepResult> executeDeleteOrPurge(QString stepId, Params params, bool purge);
    QCoro::Task<BatchStepResult> executeRmdirs(QString stepId, Params params);
    QCoro::Task<BatchStepResult> executeMkdir(QString stepId, Params params);
    QCoro::Task<BatchStepResult> executeFilelist(QString stepId, Params params);
    QCoro::Task<BatchStepResult> executeCheck(QString stepId, Params params);
    QCoro::Task<BatchStepResult> executeSleep(QString stepId, Params params);

    BatchJob m_job;
    ViewRef m_ref;
    BatchContext m_context;
    bool m_cancelled = false;
    bool m_executed = false;
    std::optional<qint64> m_currentJobId;
    // The --bwlimit the step running now holds, kept with the request of each job it follows for a retry.
    std::optional<QString> m_stepLimit;
    StepExecutor m_executor;
};
