#include "controller/batch/BatchNotices.h"

#include "controller/notify/JobNotices.h"
#include "controller/settings/SettingsController.h"
#include "model/SettingsState.h"
#include "util/ViewRef.h"

using namespace Qt::Literals::StringLiterals;

QString batchDurationText(const QDateTime &start, const QDateTime &end)
{
    const qint64 seconds = std::max<qint64>(start.secsTo(end), 0);
    const auto two = [](qint64 value) { return QString::number(value).rightJustified(2, u'0'); };
    return two(seconds / 3600) + u":"_s + two(seconds / 60 % 60) + u":"_s + two(seconds % 60);
}

QCoro::Task<> sendBatchJobCompletionNotifications(BatchCompletionNotice notice)
{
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
