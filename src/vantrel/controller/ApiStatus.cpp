// What the job monitor polls: statistics, status and transferred files of a job, and its cancel.
// No view: failures go to the application log only.
#include "controller/API.h"
#include "controller/ApiRequest.h"
#include "model/JobStatus.h"
#include "model/StatsItem.h"
#include "model/TransferredItem.h"
#include "util/AppLog.h"

#include <QJsonArray>

using namespace Qt::Literals::StringLiterals;

namespace {

// The statistics group that rclone gives a job: 12 becomes "job/12". The status and stop calls
// take the bare number as "jobid" instead.
QString groupOf(qint64 jobId)
{
    return u"job/"_s + QString::number(jobId);
}

} // namespace

// A refused, unanswered or unreadable reply yields a default StatsItem, so the caller sees no
// error; the reason goes to the log.
QCoro::Task<StatsItem> API::coreStatsJob(qint64 jobId)
{
    const QJsonObject body { { u"group"_s, groupOf(jobId) } };
    const ApiResponse response = co_await ApiRequest::post(u"core/stats"_s, body);
    // Starts as the transport's error text and is then handed to both decoding steps, so the one
    // report at the end serves every failure that gets there.
    QString error = response.errorText;
    if (response.answered && response.statusCode != 200) {
        appLogError(u"Failed to fetch stats. Status Code: "_s + QString::number(response.statusCode));
        co_return StatsItem {};
    }
    if (response.answered) {
        if (const auto object = ApiRequest::decodeObject(response.body, &error)) {
            if (auto stats = StatsItem::fromJson(*object, &error))
                co_return *stats;
        }
    }
    ApiRequest::reportException({}, u"coreStatsJob"_s, error, {}, false, true);
    co_return StatsItem {};
}

// Both kinds of failure come back as an unsuccessful JobStatus carrying the job's id and a reason,
// but they differ in finished, which tells a poller whether asking again makes sense.
QCoro::Task<JobStatus> API::getJobStatus(qint64 jobId)
{
    const QJsonObject body { { u"jobid"_s, jobId } };
    const ApiResponse response = co_await ApiRequest::post(u"job/status"_s, body);
    QString error = response.errorText;
    if (response.answered && response.statusCode != 200) {
        const QString code = QString::number(response.statusCode);
        appLogError(u"Failed to get job "_s + QString::number(jobId) + u" status. Status Code: "_s + code);
        JobStatus refused;
        refused.id = jobId;
        // rclone did answer and refused, for example because it does not know the id, so the job
        // is given as over.
        refused.finished = true;
        refused.success = false;
        refused.error = u"Failed to get job status. Status Code: "_s + code;
        co_return refused;
    }
    if (response.answered) {
        if (const auto object = ApiRequest::decodeObject(response.body, &error)) {
            if (auto status = JobStatus::fromJson(*object, &error))
                co_return *status;
        }
    }
    ApiRequest::reportException({}, u"getJobStatus"_s, error, {}, false, true);
    JobStatus failed;
    failed.id = jobId;
    // No readable answer says nothing about the job itself, so it is not reported as ended.
    failed.finished = false;
    failed.success = false;
    failed.error = error;
    co_return failed;
}

// With the id -1 the body names no group, and rclone then lists the transfers of all groups. The
// list is all or nothing: one unreadable entry discards those read before it and the result is
// empty.
QCoro::Task<QList<TransferredItem>> API::fetchTransferredJob(qint64 jobId)
{
    const QJsonObject body = jobId == -1 ? QJsonObject {} : QJsonObject { { u"group"_s, groupOf(jobId) } };
    const ApiResponse response = co_await ApiRequest::post(u"core/transferred"_s, body);
    QString error = response.errorText;
    if (response.answered && response.statusCode != 200) {
        appLogError(u"Failed to fetch transferred. Status Code: "_s + QString::number(response.statusCode));
        co_return QList<TransferredItem> {};
    }
    if (response.answered) {
        if (const auto object = ApiRequest::decodeObject(response.body, &error)) {
            const QJsonValue transferred = object->value(u"transferred"_s);
            if (transferred.isArray()) {
                QList<TransferredItem> items;
                bool allRead = true;
                for (const QJsonValue &element : transferred.toArray()) {
                    // An entry that is not an object never reaches fromJson and becomes an empty
                    // optional, so both cases share the check below.
                    auto item
                        = element.isObject() ? TransferredItem::fromJson(element.toObject(), &error) : std::nullopt;
                    if (!item) {
                        // Keeps the text that fromJson left and supplies one where the entry was
                        // not an object.
                        if (error.isEmpty())
                            error = u"FormatException: a transferred entry is not an object"_s;
                        allRead = false;
                        break;
                    }
                    items.append(*item);
                }
                // An empty array passes as well, so a job without transfers gives an empty list
                // and no report.
                if (allRead)
                    co_return items;
            } else {
                error = u"FormatException: \"transferred\" is not a list"_s;
            }
        }
    }
    ApiRequest::reportException({}, u"fetchTransferredJob"_s, error, {}, false, true);
    co_return QList<TransferredItem> {};
}

// True means that rclone accepted the stop request with status 200, not that the job has already
// ended; getJobStatus tells that.
QCoro::Task<bool> API::cancelJob(qint64 jobId)
{
    const QJsonObject body { { u"jobid"_s, jobId } };
    const ApiResponse response = co_await ApiRequest::post(u"job/stop"_s, body);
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
