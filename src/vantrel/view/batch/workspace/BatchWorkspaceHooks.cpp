/*
 * Supplies the workspace's windowless fallbacks: a tab content that shows just a step's name, and
 * a coroutine that carries out a BatchRunRequest and passes one line of text to a callback. A dry
 * run goes through BatchDryRun and stores nothing. A real run goes through BatchJobRunner, whose
 * events fill local variables; once it ends, these are written as a history row if the request
 * names a saved job.
 */
#include "view/batch/workspace/BatchWorkspaceHooks.h"

#include "controller/batch/BatchDryRun.h"
#include "controller/batch/BatchJobRunner.h"
#include "controller/batch/BatchRunRecord.h"
#include "db/BatchJobHistory.h"
#include "db/TimeText.h"
#include "util/Clock.h"

#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;

namespace {

class PlaceholderTabContent : public BatchStepTabContent
{
public:
    explicit PlaceholderTabContent(QWidget *parent)
        : BatchStepTabContent(parent)
    {
        setObjectName(u"placeholderTabContent"_s);
        auto *layout = new QVBoxLayout(this);
        m_label = new QLabel(this);
        m_label->setObjectName(u"placeholderStepName"_s);
        layout->addWidget(m_label);
        layout->addStretch(1);
    }

    void showStep(const QList<BatchEditorStep> &steps, int index, EditorTab) override
    {
        // An index outside the list, such as the schedule position just past the last step, clears
        // the label instead of reading beyond the list.
        m_label->setText(index >= 0 && index < steps.size() ? steps[index].name : QString());
    }

private:
    QLabel *m_label = nullptr;
};

} // namespace

namespace BatchWorkspaceStandIns {

BatchStepTabContent *makePlaceholderTabContent(QWidget *parent)
{
    return new PlaceholderTabContent(parent);
}

QCoro::Task<bool> runHeadless(QWidget *context, BatchRunRequest request, std::function<void(QString)> report)
{
    const QString title = request.job.get(BatchJob::title).value_or(QString());
    if (request.dryRun) {
        BatchDryRun dryRun(request.job.steps(), ViewRef(context));
        co_await dryRun.startDryRun();
        // With five results of which one failed, the report reads "4 / 5" and the task returns
        // false.
        int failed = 0;
        for (const DryRunStepResult &result : dryRun.results)
            failed += result.status == DryRunStatus::failed ? 1 : 0;
        if (report)
            report(title + u": "_s + QString::number(dryRun.results.size() - failed) + u" / "_s
                   + QString::number(dryRun.results.size()));
        co_return failed == 0;
    }
    const QDateTime start = Clock::instance().now().toLocalTime();
    BatchJobRunner runner(request.job, ViewRef(context));
    int completed = 0;
    std::optional<QString> failedStepId;
    std::optional<QString> error;
    bool ranToEnd = false;
    bool stepFailed = false;
    // Connected before execute so that early events are counted. The locals captured by reference
    // live in the coroutine frame and so last across the co_await.
    QObject::connect(&runner, &BatchRun::executionEvent, &runner, [&](const BatchExecutionEvent &event) {
        using Kind = BatchExecutionEvent::Kind;
        if (event.kind == Kind::stepCompleted)
            ++completed;
        stepFailed = stepFailed || event.kind == Kind::stepFailed;
        ranToEnd = ranToEnd || event.kind == Kind::batchCompleted;
        // A later failure event overwrites an earlier one, so the row names the last failure
        // reported.
        if (event.kind == Kind::stepFailed || event.kind == Kind::batchFailed) {
            failedStepId = event.stepId;
            error = event.error;
        }
    });
    const bool success = co_await runner.execute();
    const QDateTime end = Clock::instance().now().toLocalTime();
    if (request.savedJobId) {
        BatchJobHistory run;
        run.set(BatchJobHistory::batchJobId, *request.savedJobId);
        run.set(BatchJobHistory::startTime, timetext::isoLocal(start));
        run.set(BatchJobHistory::endTime, timetext::isoLocal(end));
        run.set(BatchJobHistory::elapsedTime, start.secsTo(end));
        // Either the batchCompleted event or a true result from execute counts as having reached
        // the end; a failed step is passed on separately.
        run.set(BatchJobHistory::status, batchRunStatus(false, ranToEnd || success, stepFailed));
        run.set(BatchJobHistory::stepsCompleted, completed);
        run.set(BatchJobHistory::totalSteps, request.job.stepCount());
        run.set(BatchJobHistory::failedStepId, failedStepId);
        run.set(BatchJobHistory::errorMessage, error);
        co_await BatchJobHistory::insert(run);
        // Only the time of the run: the saved title and steps stay as the user saved them.
        BatchJob stamp;
        // Only the id and the execution time are set on this otherwise empty job.
        stamp.set(BatchJob::id, *request.savedJobId);
        stamp.set(BatchJob::lastExecution, timetext::savedTime(end));
        co_await BatchJob::update(stamp);
    }
    if (report)
        report(title + u": "_s + (success ? u"✓"_s : u"✗ "_s + error.value_or(QString())));
    co_return success;
}

} // namespace BatchWorkspaceStandIns
