#include "controller/batch/BatchJobRunner.h"

#include "controller/batch/BatchEditorStep.h"
#include "controller/batch/BatchOperationCatalogue.h"
#include "controller/batch/BatchStepOptions.h"
#include "controller/jobs/JobBandwidth.h"
#include "controller/jobs/JobRunHooks.h"
#include "controller/jobs/JobService.h"
#include "controller/rc/API.h"
#include "controller/settings/SettingsController.h"
#include "util/AppLog.h"

#include <QTimer>

#include <algorithm>

#include <qcoro/qcorosignal.h>

using namespace Qt::Literals::StringLiterals;

namespace {

// The saved job a step that transfers or deletes does the work of, for the place guard every run of a saved
// job passes: its ends as the step names them. None for a step of no such type.
std::optional<Job> batchStepAsJob(BatchStepType type, const batchopts::Params &params)
{
    std::optional<JobTypeCode> code;
    switch (type) {
    case BatchStepType::copy:
    case BatchStepType::copyFolder:
    case BatchStepType::copyFile:
        code = JobTypeCode::copy;
        break;
    case BatchStepType::sync:
        code = JobTypeCode::sync;
        break;
    case BatchStepType::move:
        code = JobTypeCode::move;
        break;
    case BatchStepType::rename:
        code = JobTypeCode::rename;
        break;
    case BatchStepType::delete_:
    case BatchStepType::deleteFile:
    case BatchStepType::purge:
    case BatchStepType::rmdirs:
        code = JobTypeCode::delete_;
        break;
    case BatchStepType::mkdir:
    case BatchStepType::check:
    case BatchStepType::filelist:
    case BatchStepType::sleep:
        break;
    }
    if (!code)
        return std::nullopt;
    const auto either = [&params](const QString &first, const QString &second) {
        return params.contains(first) ? params.value(first) : params.value(second);
    };
    Job job;
    job.set(Job::title, u"Batch step"_s);
    job.set(Job::type, qint64(*code));
    job.set(Job::configJson, u"{}"_s);
    if (*code == JobTypeCode::delete_) {
        job.set(Job::srcRemote, either(u"remote"_s, u"src_remote"_s));
        job.set(Job::srcPath, either(u"src_path"_s, u"path"_s));
        return job;
    }
    job.set(Job::srcRemote, params.value(u"src_remote"_s));
    job.set(Job::srcPath, params.value(u"src_path"_s));
    job.set(Job::dstRemote, params.value(u"dst_remote"_s));
    job.set(Job::dstPath, params.value(u"dst_path"_s));
    return job;
}

int parseRetryCount(const BatchJobRunner::Params &params)
{
    const QString text
        = params.contains(u"retry_count"_s) ? params.value(u"retry_count"_s) : params.value(u"_retryCount"_s, u"3"_s);
    bool ok = false;
    const int count = text.trimmed().toInt(&ok);
    if (!ok)
        return 3;
    return std::max(count, 0);
}

BatchExecutionEvent eventOf(BatchExecutionEvent::Kind kind, const QString &stepId, const QString &error = QString())
{
    BatchExecutionEvent event;
    event.kind = kind;
    event.stepId = stepId;
    event.error = error;
    return event;
}

} // namespace

BatchJobRunner::BatchJobRunner(BatchJob job, ViewRef ref, QObject *parent)
    : m_job(std::move(job))
    , m_ref(std::move(ref))
{
    setParent(parent);
}

void BatchJobRunner::publish(BatchExecutionEvent event)
{
    Q_EMIT executionEvent(event);
}

void BatchJobRunner::publishProgress(double progress, const QString &message)
{
    BatchExecutionEvent event;
    event.kind = BatchExecutionEvent::Kind::stepProgress;
    event.progress = progress;
    event.message = message;
    publish(event);
}

QCoro::Task<bool> BatchJobRunner::execute()
{
    if (m_executed) {
        appLogWarning(u"A batch runner is executed once"_s);
        co_return false;
    }
    m_executed = true;
    try {
        co_return co_await run();
    } catch (const std::exception &error) {
        // Nothing below throws on purpose; an exception still ends the run as a failure.
        const QString text = u"Exception: "_s + QString::fromUtf8(error.what());
        publish(eventOf(BatchExecutionEvent::Kind::batchFailed, m_context.currentStepId.value_or(QString()), text));
        co_return false;
    }
}

std::optional<BatchJobRunner::Params> BatchJobRunner::resolveParameters(const BatchStep &step, QString *error) const
{
    Params resolved;
    for (auto it = step.parameters.begin(); it != step.parameters.end(); ++it) {
        // Earlier steps' outputs are outside text (file names, listings): they may fill a path, never a
        // flag, a filter or a limit.
        if (batchopts::isOptionKey(it.key())) {
            const QString value = VariableResolver::resolveSystemVariables(it.value(), m_context);
            if (!VariableResolver::stepReferences(value).isEmpty()) {
                *error = u"Step output variables cannot be used in the option "_s + it.key();
                return std::nullopt;
            }
            resolved.insert(it.key(), value);
        } else {
            resolved.insert(it.key(), VariableResolver::resolve(it.value(), m_context));
        }
    }
    // Outside text may fill a path, but never make a file system of its own: a listed file named
    // ":webdav,url=...:" would set up a remote, with options that run programs or send passwords,
    // that nobody looked at. What the step was saved with (its dates filled in) stays allowed.
    Params saved;
    for (auto it = step.parameters.begin(); it != step.parameters.end(); ++it)
        saved.insert(it.key(), VariableResolver::resolveSystemVariables(it.value(), m_context));
    const QStringList allowed = batchopts::connectionStringsOf(saved);
    for (const QString &text : batchopts::connectionStringsOf(resolved)) {
        if (!allowed.contains(text)) {
            *error = u"A step output would make an on-the-fly remote or connection string, which the step was not "
                     u"saved with: "_s
                + text.left(200);
            return std::nullopt;
        }
    }
    return resolved;
}

QCoro::Task<bool> BatchJobRunner::run()
{
    using Kind = BatchExecutionEvent::Kind;
    const BatchStepsDecoding decoding = m_job.decodeSteps();
    if (decoding.error) {
        appLogError(u"Batch job \""_s + m_job.get(BatchJob::title).value_or(QString()) + u"\": "_s + *decoding.error);
        publish(eventOf(Kind::batchFailed, QString(), *decoding.error));
        co_return false;
    }
    QList<BatchStep> steps = decoding.steps;
    std::stable_sort(steps.begin(), steps.end(),
                     [](const BatchStep &a, const BatchStep &b) { return a.order < b.order; });

    // A destructive step left unfilled (a template's "--min-age" without a value, an empty path) would
    // act on everything it reaches: the whole batch waits until it is filled in.
    QList<BatchEditorStep> editorSteps;
    for (const BatchStep &step : std::as_const(steps))
        editorSteps << BatchEditorStep::fromBatchStep(step);
    const QStringList gaps = BatchCatalogue::destructiveStepGaps(editorSteps);
    if (!gaps.isEmpty()) {
        const QString text = u"Not run: "_s + gaps.join(u"; "_s);
        appLogError(u"Batch job \""_s + m_job.get(BatchJob::title).value_or(QString()) + u"\": "_s + text);
        publish(eventOf(Kind::batchFailed, QString(), text));
        co_return false;
    }

    // A step that failed under the skip policy lets the run go on, but the run did not succeed.
    bool stepFailed = false;
    for (const BatchStep &step : std::as_const(steps)) {
        if (m_cancelled)
            co_return false;
        m_context.currentStepId = step.id;
        publish(eventOf(Kind::stepStarted, step.id, QString()));

        QString resolveError;
        batchopts::ErrorPolicy policy = batchopts::ErrorPolicy::stop;
        BatchStepResult result = BatchStepResult::failure(step.id, QString());
        std::optional<QString> exception;
        try {
            const std::optional<Params> params = resolveParameters(step, &resolveError);
            policy = batchopts::errorPolicy(params ? *params : step.parameters);
            const int retries = parseRetryCount(params ? *params : step.parameters);
            const int attempts = policy == batchopts::ErrorPolicy::retry ? retries + 1 : 1;

            result = BatchStepResult::failure(step.id, resolveError);
            for (int attempt = 1; params && attempt <= attempts; ++attempt) {
                // A cancel stops further attempts; the attempt already running ends by itself.
                if (m_cancelled) {
                    if (attempt > 1)
                        break;
                    result = BatchStepResult::failure(step.id, u"Cancelled by user"_s);
                    break;
                }
                if (attempt > 1)
                    publishProgress(double(attempt - 1) / attempts,
                                    u"Retrying ("_s + QString::number(attempt - 1) + u"/"_s + QString::number(retries)
                                        + u")"_s);
                // GCC 12 miscompiles co_await inside a conditional expression: one await per statement.
                if (m_executor)
                    result = co_await m_executor(step, *params);
                else
                    result = co_await _executeStep(step, *params);
                result.stepId = step.id;
                if (result.success)
                    break;
            }
        } catch (const std::exception &error) {
            exception = QString::fromUtf8(error.what());
        } catch (...) {
            exception = u"unknown error"_s;
        }
        if (exception) {
            // Whatever the policy, a step that raised ends the run, and the step's own failure is told first.
            const QString text = u"Exception: "_s + *exception;
            publish(eventOf(Kind::stepFailed, step.id, text));
            publish(eventOf(Kind::batchFailed, step.id, text));
            co_return false;
        }

        result.outputs.insert(u"is_success"_s, result.success ? u"true"_s : u"false"_s);
        m_context.stepResults.insert(step.id, result);
        if (result.success) {
            BatchExecutionEvent completed = eventOf(Kind::stepCompleted, step.id);
            completed.result = result;
            publish(completed);
            continue;
        }
        const QString error = result.error.value_or(QString()).isEmpty() ? u"Unknown error"_s : *result.error;
        publish(eventOf(Kind::stepFailed, step.id, error));
        stepFailed = true;
        if (policy == batchopts::ErrorPolicy::skip) {
            BatchExecutionEvent skipped = eventOf(Kind::stepProgress, step.id);
            skipped.progress = 1;
            skipped.message = u"Step failed but skipped by policy"_s;
            skipped.note = true;
            publish(skipped);
            continue;
        }
        publish(eventOf(Kind::batchFailed, step.id, error));
        co_return false;
    }
    // A cancel during the last step has already ended the batch as failed, even when that step got done.
    if (m_cancelled)
        co_return false;
    publish(eventOf(Kind::batchCompleted, QString(), QString()));
    co_return !stepFailed;
}

void BatchJobRunner::cancel()
{
    m_cancelled = true;
    if (m_currentJobId) {
        const qint64 jobId = *m_currentJobId;
        m_currentJobId.reset();
        QCoro::connect(JobService::stop(jobId), this, [jobId](bool stopped) {
            if (!stopped)
                appLogError(u"Batch: rclone did not stop job "_s + QString::number(jobId));
        });
    }
    publish(eventOf(BatchExecutionEvent::Kind::batchFailed, m_context.currentStepId.value_or(QString()),
                    u"Cancelled by user"_s));
}

bool BatchJobRunner::showSyncJobs() const
{
    return SettingsController::instance().state().showSyncJobs;
}

QCoro::Task<BatchJobRunner::JobWait> BatchJobRunner::followJob(qint64 jobId, JobFollow follow)
{
    m_currentJobId = jobId;
    JobStatusFetchOptions options;
    options.dstRemote = follow.destination;
    options.jobGroupVisible = follow.visible;
    options.jobName = follow.jobName;
    options.bandwidthLimit = m_stepLimit;
    const JobHandle handle
        = co_await JobService::follow(jobId, follow.refreshFolders, follow.type, follow.source, options);
    const JobOutcome end = co_await JobService::outcome(handle, qint64(follow.timeoutSeconds) * 1000);
    JobWait outcome;
    outcome.finished = end.end == JobOutcome::End::finished || end.end == JobOutcome::End::givenUp;
    if (outcome.finished && (end.group || !end.success)) {
        JobGroupSummary summary;
        if (const JobGroupInfoPtr &group = end.group)
            summary = JobGroupSummary { group->errors, group->errorMessage, group->transfers, group->totalBytes };
        if (!end.success) {
            summary.errors = std::max<qint64>(summary.errors, 1);
            if (summary.lastError.isEmpty())
                summary.lastError = end.error;
        }
        outcome.group = summary;
    }
    const bool ours = m_currentJobId == jobId;
    if (ours)
        m_currentJobId.reset();
    if (!outcome.finished && ours) {
        // A job left running past its time-out would run beside a retry of the same step.
        const bool stopped = co_await JobService::stop(jobId);
        if (!stopped)
            appLogError(u"Batch: rclone did not stop timed-out job "_s + QString::number(jobId));
    }
    if (outcome.finished && !ours && m_cancelled) {
        // The job ended because the batch was cancelled: whatever rclone counted, it did not finish its work.
        JobGroupSummary group = outcome.group.value_or(JobGroupSummary {});
        group.errors = std::max<qint64>(group.errors, 1);
        group.lastError = u"Cancelled by user"_s;
        outcome.group = group;
    }
    co_return outcome;
}

QCoro::Task<BatchStepResult> BatchJobRunner::_executeStep(BatchStep step, Params params)
{
    // One gate for every type: a missing place, or a root where the step deletes or moves away from.
    if (const std::optional<QString> refusal = batchopts::stepRefusal(step.type, params))
        co_return BatchStepResult::failure(step.id, *refusal);
    // The place guard of a saved job's run, for the step that does such a job's work.
    if (const std::optional<Job> job = batchStepAsJob(step.type, params); job && JobRunHooks::placeRefusal) {
        const QString refusal = co_await JobRunHooks::placeRefusal(*job, std::nullopt);
        if (!refusal.isEmpty())
            co_return BatchStepResult::failure(step.id, u"Refusing to run the step: "_s + refusal);
    }
    // rclone takes no bandwidth limit from a job's options: the step's one is rclone's own while the step
    // runs, and the earlier one afterwards. A limit rclone refuses fails the step, which would otherwise
    // go on at full speed.
    const std::optional<QString> limit
        = batchopts::splitRequestOptions(batchopts::buildExtraConfig(params)).bandwidthLimit;
    std::optional<quint64> bandwidthHold;
    if (limit) {
        const JobBandwidth::HoldAnswer held = co_await JobBandwidth::instance().hold(std::nullopt, *limit);
        bandwidthHold = held.id;
        if (!bandwidthHold)
            co_return BatchStepResult::failure(step.id,
                                               u"rclone did not take the bandwidth limit --bwlimit "_s + *limit
                                                   + u" ("_s + held.error + u")"_s);
    }
    m_stepLimit = limit;
    BatchStepResult result = co_await executeOfType(step, std::move(params));
    m_stepLimit.reset();
    if (bandwidthHold)
        co_await JobBandwidth::instance().release(*bandwidthHold);
    co_return result;
}

QCoro::Task<BatchStepResult> BatchJobRunner::executeOfType(BatchStep step, Params params)
{
    switch (step.type) {
    case BatchStepType::mkdir:
        co_return co_await executeMkdir(step.id, params);
    case BatchStepType::copy:
    case BatchStepType::copyFolder:
        co_return co_await executeSyncOrCopyFolder(step.id, params, JobGroupType::copy);
    case BatchStepType::copyFile:
        co_return co_await executeCopyFiles(step.id, params);
    case BatchStepType::sync:
        co_return co_await executeSyncOrCopyFolder(step.id, params, JobGroupType::sync);
    case BatchStepType::check:
        co_return co_await executeCheck(step.id, params);
    case BatchStepType::move:
    case BatchStepType::rename:
        co_return co_await executeMove(step.id, params);
    case BatchStepType::delete_:
        co_return co_await executeDeleteFiles(step.id, params);
    case BatchStepType::deleteFile:
        co_return co_await executeDeleteOrPurge(step.id, params, false);
    case BatchStepType::purge:
        co_return co_await executeDeleteOrPurge(step.id, params, true);
    case BatchStepType::rmdirs:
        co_return co_await executeRmdirs(step.id, params);
    case BatchStepType::filelist:
        co_return co_await executeFilelist(step.id, params);
    case BatchStepType::sleep:
        co_return co_await executeSleep(step.id, params);
    }
    co_return BatchStepResult::failure(step.id, u"Unknown step type"_s);
}

QCoro::Task<BatchStepResult> BatchJobRunner::executeSleep(QString stepId, Params params)
{
    const int seconds = batchopts::intParam(params, u"sleep_seconds"_s, 10);
    publishProgress(0, u"Sleeping for "_s + QString::number(seconds) + u" seconds..."_s);
    for (int i = 1; i <= seconds; ++i) {
        if (m_cancelled)
            co_return BatchStepResult::failure(stepId, u"Cancelled during sleep"_s);
        QTimer tick;
        tick.setSingleShot(true);
        tick.start(1000);
        co_await qCoro(&tick, &QTimer::timeout);
        publishProgress(double(i) / seconds, QString::number(i) + u" / "_s + QString::number(seconds) + u" sec"_s);
    }
    BatchStepResult result { stepId, true, std::nullopt, {} };
    result.outputs.insert(u"sleep_seconds"_s, qint64(seconds));
    co_return result;
}
