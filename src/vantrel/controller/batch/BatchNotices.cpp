/*
 * Fills the notification record for a finished batch run, turning its start and end into
 * local-time text and a duration, then awaits the sending on the main page's view.
 */
#include "controller/batch/BatchNotices.h"

#include "controller/notify/JobNotices.h"
#include "controller/notify/NoticeFormat.h"
#include "controller/settings/SettingsController.h"
#include "model/SettingsState.h"
#include "util/ViewRef.h"

using namespace Qt::Literals::StringLiterals;

QString batchDurationText(const QDateTime &start, const QDateTime &end)
{
    return NoticeFormat::durationText(double(start.secsTo(end)));
}

QCoro::Task<> sendBatchJobCompletionNotifications(BatchCompletionNotice notice)
{
    // Copied into a local before the only suspension point, so a settings change made while the
    // sends are under way doesn't alter this notice. Like the parameter taken by value, it lives
    // in the coroutine frame until the awaited call has finished.
    const SettingsState settings = SettingsController::instance().state();
    BatchRunNotice batch;
    batch.batchName = notice.batchJobName;
    batch.cancelled = notice.cancelled;
    batch.duration = batchDurationText(notice.startTime, notice.endTime);
    batch.completionTime = notice.endTime.toLocalTime().toString(u"yyyy-MM-dd HH:mm:ss"_s);
    batch.failedStepId = notice.failedStepId;
    batch.startTime = notice.startTime.toLocalTime().toString(u"yyyy-MM-dd HH:mm:ss"_s);
    batch.executionLog = notice.logLines;
    batch.stepsCompleted = notice.stepsCompleted;
    batch.success = notice.success;
    batch.completedWithErrors = notice.completedWithErrors;
    batch.totalSteps = notice.totalSteps;
    co_await JobNotices::notifyBatchFinished(ViewRef::mainPage().view(), settings, batch);
}
