#pragma once

#include "lumafold/ICloudResult.h"
#include "lumafold/ICloudSession.h"
#include "lumafold/PhotoModels.h"

#include <QStringList>
#include <QUrlQuery>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace lumafold {

class HttpClient;
struct HttpReply;

struct CloudKitQueryOptions
{
    std::optional<Json> filters; // a list of filter objects
    std::optional<QStringList> desiredKeys;
    int resultsLimit = 200;
    // The reply's "continuationMarker" of the previous page, to read the next one.
    std::optional<Json> continuationMarker;
};

// Requests of the CloudKit web service to the Photos container of a signed-in account: record queries,
// lookups, internal batch queries and the zone list. Adds the parameters and headers the service
// expects, retries while it asks to slow down (429, 503: waits of 1, 2, 4, 8 and 16 s), and answers
// every failure as an ICloudFailure. Knows nothing of photos.
//
// Shares the HTTP client (and so the cookie jar and the time-out) of the ICloudAuth that signed in.
// Lives on its thread; several requests may be in flight at once.
class CloudKitClient
{
public:
    // Waits between tries; tests replace it to record the waits instead of spending them.
    using Wait = std::function<QCoro::Task<>(std::chrono::milliseconds)>;

    using QueryOptions = CloudKitQueryOptions;

    CloudKitClient(const QString &ckdatabasews, const ICloudSession &session, std::shared_ptr<HttpClient> http);
    ~CloudKitClient();

    void setWait(Wait wait) { m_wait = std::move(wait); }

    // The record fields every asset request asks for.
    static const QStringList &assetDesiredKeys();

    QString serviceUrl(LibraryType library) const;
    QUrlQuery queryParams() const;

    QCoro::Task<ICloudResult<Json>> queryRecords(LibraryType library, QString recordType, QueryOptions options = {});
    QCoro::Task<ICloudResult<Json>> lookupRecords(QStringList recordNames);
    QCoro::Task<ICloudResult<Json>> batchQuery(Json queries, LibraryType library);
    // The reply's "zones" list (empty when it has none).
    QCoro::Task<ICloudResult<Json>> listZones();

    // One POST with the parameters and headers of a record query, without retries and without judging
    // the status: for the change query of the photo library.
    QCoro::Task<HttpReply> postRecordRequest(QString url, Json body);

private:
    enum class HeaderKind { record, batch, zones };
    QCoro::Task<HttpReply> postOnce(QString url, Json body, HeaderKind kind);
    QCoro::Task<ICloudResult<Json>> retryRequest(QString url, Json body, HeaderKind kind);
    static ICloudFailure handleRequestError(const HttpReply &reply);

    QString m_ckdatabasews;
    ICloudSession m_session;
    std::shared_ptr<HttpClient> m_http;
    Wait m_wait;
};

} // namespace lumafold
