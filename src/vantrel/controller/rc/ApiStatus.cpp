// What the job monitor polls: statistics, status and transferred files of a job, and its cancel.
// No view: failures go to the application log only.
#include "controller/rc/API.h"
#include "controller/rc/ApiRequest.h"
#include "controller/rc/JobPolling.h"
#include "model/JobStatus.h"
#include "model/StatsItem.h"
#include "model/TransferredItem.h"
#include "util/AppLog.h"

using namespace Qt::Literals::StringLiterals;

// The selected connection's answers; the job monitor asks the connection each job was started on.
QCoro::Task<StatsItem> API::coreStatsJob(qint64 jobId)
{
    co_return co_await JobPolling::coreStats(std::nullopt, jobId);
}

QCoro::Task<JobStatus> API::getJobStatus(qint64 jobId)
{
    const JobPolling::StatusAnswer answer = co_await JobPolling::jobStatus(std::nullopt, jobId);
    co_return answer.status;
}

QCoro::Task<QList<TransferredItem>> API::fetchTransferredJob(qint64 jobId)
{
    co_return co_await JobPolling::transferred(std::nullopt, jobId);
}

QCoro::Task<bool> API::cancelJob(qint64 jobId)
{
    const QJsonObject body { { u"jobid"_s, jobId } };
    const ApiResponse response = co_await ApiRequest::post(selectedTarget(), u"job/stop"_s, body);
    if (!response.answered) {
        ApiRequest::reportException({}, u"cancelJob"_s, response.errorText, {}, false);
        co_return false;
    }
    if (response.statusCode != 200) {
        appLogError(u"Failed to cancel job. Status Code: "_s + QString::number(response.statusCode));
        co_return false;
    }
    co_return true;
}
