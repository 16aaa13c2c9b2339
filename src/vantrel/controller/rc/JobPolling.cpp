/*
 * Asks rclone for a job's statistics, transferred files and status, and turns each HTTP answer
 * into model objects. The three queries go through post(), which picks the target, and then sort
 * the answer in the same order: a status other than 200 is logged and returned at once, a 200 body
 * is decoded, and what remains, no answer or an unreadable one, falls through to the
 * reportException call at the end. Only jobStatus tells its caller which of these happened.
 */
#include "controller/rc/JobPolling.h"
#include "model/JobGroupInfo.h"

#include "controller/rc/API.h"
#include "controller/rc/ApiRequest.h"
#include "controller/rc/RcConnections.h"
#include "l10n/AppLocalizations.h"
#include "l10n/RcFailureTexts.h"
#include "model/StatsItem.h"
#include "model/TransferredItem.h"
#include "util/AppLog.h"

#include <QJsonArray>
#include <QJsonDocument>

using namespace Qt::Literals::StringLiterals;

namespace JobPolling {

QCoro::Task<ApiResponse> post(std::optional<ConnectionInfo> connection, QString endpoint, QJsonObject body)
{
    const RcConnections &connections = RcConnections::current();
    // The target is fixed before the wait, so selecting another connection while the request is in
    // flight does not redirect it.
    RcTarget target = connection ? connections.rcTarget(connections.currentOf(*connection)) : API::selectedTarget();
    co_return co_await ApiRequest::post(std::move(target), std::move(endpoint), std::move(body));
}

QCoro::Task<StatsItem> coreStats(std::optional<ConnectionInfo> connection, qint64 jobId)
{
    const QJsonObject body { { u"group"_s, JobGroupInfo::keyOfJob(jobId) } };
    const ApiResponse response = co_await post(std::move(connection), u"core/stats"_s, body);
    // Holds the request's own error when no answer came; otherwise the decoding steps below write
    // their reason into it, so one report at the end serves both cases.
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

QCoro::Task<QList<TransferredItem>> transferred(std::optional<ConnectionInfo> connection, qint64 jobId)
{
    // A jobId of -1 sends no group, so the request is not narrowed to one job.
    const QJsonObject body
        = jobId == -1 ? QJsonObject {} : QJsonObject { { u"group"_s, JobGroupInfo::keyOfJob(jobId) } };
    const ApiResponse response = co_await post(std::move(connection), u"core/transferred"_s, body);
    QString error = response.errorText;
    if (response.answered && response.statusCode != 200) {
        appLogError(u"Failed to fetch transferred. Status Code: "_s + QString::number(response.statusCode));
        co_return QList<TransferredItem> {};
    }
    if (response.answered) {
        if (const auto object = ApiRequest::decodeObject(response.body, &error)) {
            const QJsonValue list = object->value(u"transferred"_s);
            if (list.isArray()) {
                QList<TransferredItem> items;
                bool allRead = true;
                for (const QJsonValue &element : list.toArray()) {
                    auto item
                        = element.isObject() ? TransferredItem::fromJson(element.toObject(), &error) : std::nullopt;
                    if (!item) {
                        // An entry that is not an object never reaches fromJson, which would
                        // otherwise have given the reason.
                        if (error.isEmpty())
                            error = u"FormatException: a transferred entry is not an object"_s;
                        allRead = false;
                        break;
                    }
                    items.append(*item);
                }
                // All or nothing: with three entries and the second unreadable, the first is
                // dropped too and the result is empty. An empty array passes as read, without a
                // report.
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

QCoro::Task<StatusAnswer> jobStatus(std::optional<ConnectionInfo> connection, qint64 jobId)
{
    const QJsonObject body { { u"jobid"_s, jobId } };
    const ApiResponse response = co_await JobPolling::post(std::move(connection), u"job/status"_s, body);
    QString error = response.errorText;
    StatusAnswer answer;
    if (response.answered && response.statusCode != 200) {
        const QString code = QString::number(response.statusCode);
        appLogError(u"Failed to get job "_s + QString::number(jobId) + u" status. Status Code: "_s + code);
        answer.refusedWith = response.statusCode;
        answer.status.id = jobId;
        // A refusal ends the job for the caller: a 500 gives refusedWith 500, finished true,
        // success false, and failed stays false.
        answer.status.finished = true;
        answer.status.success = false;
        answer.status.error
            = rcfailure::text(*AppLocalizations::of(nullptr), ApiRequest::refusalOf(RcCall::jobStatus, response));
        co_return answer;
    }
    if (response.answered) {
        if (const auto object = ApiRequest::decodeObject(response.body, &error)) {
            if (auto status = JobStatus::fromJson(*object, &error)) {
                answer.status = *status;
                co_return answer;
            }
        }
    }
    ApiRequest::reportException({}, u"getJobStatus"_s, error, {}, false, true);
    answer.failed = true;
    answer.status.id = jobId;
    // Without a readable answer the job's state is unknown, so it must not look finished; failed
    // tells this apart from a job that is still running.
    answer.status.finished = false;
    answer.status.success = false;
    answer.status.error = error;
    co_return answer;
}

} // namespace JobPolling
