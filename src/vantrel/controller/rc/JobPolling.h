#pragma once

#include "controller/rc/ApiRequest.h"
#include "model/ConnectionInfo.h"
#include "model/JobStatus.h"

#include <QJsonObject>
#include <QList>

#include <optional>

#include <qcoro/qcorotask.h>

struct StatsItem;
struct TransferredItem;

// What the job monitor asks rclone about one job, sent to the connection the job was started on (none:
// the connection selected when the request is sent), whatever is selected meanwhile. rclone numbers
// jobs per process, so a job's id means something only on its own connection. No view, no API call
// log; failures go to the application log.
namespace JobPolling {

// The answer to "job/status" on the job's connection (none: the one selected when asked). failed: the
// request failed on its way (refused or dropped connection, time-out) or the answer could not be read;
// status is then not finished, with the reason as its error. A refusal (a status other than 200) is not a
// failure: the job is answered finished and unsuccessful, with the error "Failed to get job status. Status
// Code: " and the status.
struct StatusAnswer
{
    JobStatus status;
    bool failed = false;
    // The HTTP status of a refusal; 0 when rclone answered 200 or did not answer.
    int refusedWith = 0;
};
QCoro::Task<StatusAnswer> jobStatus(std::optional<ConnectionInfo> connection, qint64 jobId);

// A POST of the body to the endpoint of the job's connection (none: the selected one), with the login
// the connection has now under its name.
QCoro::Task<ApiResponse> post(std::optional<ConnectionInfo> connection, QString endpoint, QJsonObject body);
// "core/stats" of the group "job/<id>"; the empty StatsItem on any failure.
QCoro::Task<StatsItem> coreStats(std::optional<ConnectionInfo> connection, qint64 jobId);
// "core/transferred" of the group "job/<id>"; an empty list on any failure.
QCoro::Task<QList<TransferredItem>> transferred(std::optional<ConnectionInfo> connection, qint64 jobId);

} // namespace JobPolling
