/*
 * Sends JSON requests to the CloudKit database behind the photo library and hands back the parsed
 * reply or a typed error. The query, lookup, batch and zone calls each build a body and pass it to
 * retryRequest, which posts it through postOnce, repeats it while the service is busy and sorts
 * failures with handleRequestError. postRecordRequest goes around that path and gives the raw
 * reply of a single try. The methods that send are coroutines that take their arguments by value,
 * so the data outlives each suspension.
 */
#include "lumafold/CloudKitClient.h"

#include "lumafold/AppleEndpoints.h"
#include "lumafold/HttpClient.h"
#include "lumafold/ReplyReading.h"

#include <QTimer>
#include <QUrl>

#include <qcoro/qcorotimer.h>

using namespace Qt::StringLiterals;

namespace lumafold {

namespace {

// Counts every send, the first included, so there are at most five repeats.
constexpr int maxTries = 6;

// Queries and lookups add this zone to their body; batchQuery does not, and sends its queries as
// they are given.
Json zoneId()
{
    return Json::object({ { "zoneName", "PrimarySync" } });
}

Json stringList(const QStringList &list)
{
    Json array = Json::array();
    for (const QString &entry : list)
        array.push_back(entry.toStdString());
    return array;
}

// The timer lives in the coroutine frame and so survives the suspension. It needs a running event
// loop in the current thread to fire.
QCoro::Task<> timerWait(std::chrono::milliseconds duration)
{
    QTimer timer;
    timer.setSingleShot(true);
    timer.start(duration);
    co_await timer;
}

} // namespace

// Pauses between tries go through m_wait, which starts out as the real timer.
CloudKitClient::CloudKitClient(const QString &ckdatabasews, const ICloudSession &session,
                               std::shared_ptr<HttpClient> http)
    : m_ckdatabasews(ckdatabasews)
    , m_session(session)
    , m_http(std::move(http))
    , m_wait(timerWait)
{
}

CloudKitClient::~CloudKitClient() = default;

const QStringList &CloudKitClient::assetDesiredKeys()
{
    // The list is built on the first call and shared by reference afterwards. Eight renditions
    // have the same five fields each (Width, Height, FileType, Fingerprint, Res), which makes 40
    // names, followed by 15 fields about the asset and its record. CloudKit limits a reply to the
    // desired keys, so a field that is read from a lookup must be listed here.
    static const QStringList keys = {
        u"resJPEGFullWidth"_s,
        u"resJPEGFullHeight"_s,
        u"resJPEGFullFileType"_s,
        u"resJPEGFullFingerprint"_s,
        u"resJPEGFullRes"_s,
        u"resJPEGMedWidth"_s,
        u"resJPEGMedHeight"_s,
        u"resJPEGMedFileType"_s,
        u"resJPEGMedFingerprint"_s,
        u"resJPEGMedRes"_s,
        u"resJPEGThumbWidth"_s,
        u"resJPEGThumbHeight"_s,
        u"resJPEGThumbFileType"_s,
        u"resJPEGThumbFingerprint"_s,
        u"resJPEGThumbRes"_s,
        u"resOriginalWidth"_s,
        u"resOriginalHeight"_s,
        u"resOriginalFileType"_s,
        u"resOriginalFingerprint"_s,
        u"resOriginalRes"_s,
        u"resOriginalAltWidth"_s,
        u"resOriginalAltHeight"_s,
        u"resOriginalAltFileType"_s,
        u"resOriginalAltFingerprint"_s,
        u"resOriginalAltRes"_s,
        u"resOriginalVidComplWidth"_s,
        u"resOriginalVidComplHeight"_s,
        u"resOriginalVidComplFileType"_s,
        u"resOriginalVidComplFingerprint"_s,
        u"resOriginalVidComplRes"_s,
        u"resVidMedWidth"_s,
        u"resVidMedHeight"_s,
        u"resVidMedFileType"_s,
        u"resVidMedFingerprint"_s,
        u"resVidMedRes"_s,
        u"resVidSmallWidth"_s,
        u"resVidSmallHeight"_s,
        u"resVidSmallFileType"_s,
        u"resVidSmallFingerprint"_s,
        u"resVidSmallRes"_s,
        u"filenameEnc"_s,
        u"assetDate"_s,
        u"addedDate"_s,
        u"itemType"_s,
        u"masterRef"_s,
        u"recordName"_s,
        u"recordType"_s,
        u"recordChangeTag"_s,
        u"adjustmentRenderType"_s,
        u"isFavorite"_s,
        u"isHidden"_s,
        u"orientation"_s,
        u"duration"_s,
        u"isDeleted"_s,
        u"isExpunged"_s,
    };
    return keys;
}

// The path begins with "/", so m_ckdatabasews is expected without one at its end. Every library
// type except shared maps to the private database.
QString CloudKitClient::serviceUrl(LibraryType library) const
{
    return m_ckdatabasews + u"/database/1/com.apple.photos.cloud/production/"_s
        + (library == LibraryType::shared ? u"shared"_s : u"private"_s);
}

QUrlQuery CloudKitClient::queryParams() const
{
    QUrlQuery query;
    query.addQueryItem(u"clientBuildNumber"_s, u"2522Project44"_s);
    query.addQueryItem(u"clientMasteringNumber"_s, u"2522B2"_s);
    query.addQueryItem(u"clientId"_s, m_session.clientId);
    // dsid is optional in the session; when it is unset the parameter is left out instead of being
    // sent empty.
    if (m_session.dsid)
        query.addQueryItem(u"dsid"_s, *m_session.dsid);
    query.addQueryItem(u"remapEnums"_s, u"true"_s);
    query.addQueryItem(u"getCurrentSyncToken"_s, u"true"_s);
    return query;
}

QCoro::Task<HttpReply> CloudKitClient::postOnce(QString url, Json body, HeaderKind kind)
{
    HttpRequest request;
    request.method = "POST";
    QUrl address(url);
    // setQuery replaces whatever query the address had, so parameters placed in url by a caller
    // would be lost.
    address.setQuery(queryParams());
    request.url = address;
    request.body = detail::jsonBytes(body);
    // The kind decides the headers: zones sends application/json without Origin, batch sends
    // text/plain without Origin, and record sends text/plain with Origin. The body is JSON in all
    // three cases.
    request.headers = { { "Content-Type", kind == HeaderKind::zones ? "application/json" : "text/plain" },
                        { "User-Agent", AppleEndpoints::userAgent() } };
    // The jar adds the account's cookies to every request.
    if (kind == HeaderKind::record)
        request.headers.append({ "Origin", AppleEndpoints::comHomeEndpoint().toUtf8() });
    co_return co_await m_http->send(std::move(request));
}

// One try only: a 429 or 503 comes straight back, and the caller has to check the status and parse
// the body.
QCoro::Task<HttpReply> CloudKitClient::postRecordRequest(QString url, Json body)
{
    co_return co_await postOnce(std::move(url), std::move(body), HeaderKind::record);
}

// The order matters. The session and rate-limit statuses are tested before errorText, because a
// reply with such a status may carry a text too and would then end up as a plain networkError. A
// 500 without text becomes "HTTP status 500"; no answer and no text gives "Network error".
ICloudFailure CloudKitClient::handleRequestError(const HttpReply &reply)
{
    if (reply.answered && (reply.status == 401 || reply.status == 421))
        return failure(ICloudErrorType::sessionExpired, u"Session expired"_s);
    if (reply.answered && reply.status == 429)
        return failure(ICloudErrorType::rateLimited, u"Rate limited"_s);
    if (!reply.errorText.isEmpty())
        return failure(ICloudErrorType::networkError, reply.errorText);
    if (reply.answered)
        return failure(ICloudErrorType::networkError, u"HTTP status %1"_s.arg(reply.status));
    return failure(ICloudErrorType::networkError, u"Network error"_s);
}

QCoro::Task<ICloudResult<Json>> CloudKitClient::retryRequest(QString url, Json body, HeaderKind kind)
{
    // Doubles after each busy reply: 1, 2, 4, 8 and 16 seconds, 31 seconds in all before the sixth
    // and last try.
    std::chrono::milliseconds pause { 1000 };
    for (int attempt = 1;; ++attempt) {
        // url and body are copied into each try, not moved, since a later try needs them again.
        const HttpReply reply = co_await postOnce(url, body, kind);
        // Only a complete answer with 429 or 503 is repeated; a broken connection is reported at
        // once. On the sixth try the condition fails, and the same statuses fall through to
        // handleRequestError.
        if (reply.answered && !reply.failed && (reply.status == 429 || reply.status == 503) && attempt < maxTries) {
            co_await m_wait(pause);
            pause *= 2;
            continue;
        }
        if (!reply.answered || reply.failed || reply.status < 200 || reply.status > 299)
            co_return handleRequestError(reply);
        // A 2xx status does not guarantee a usable body. An exception while reading it becomes a
        // malformed-reply error here and does not leave the coroutine.
        try {
            co_return success(detail::replyObject(reply.body));
        } catch (const std::exception &) {
            co_return detail::malformed(u"a CloudKit request"_s);
        }
    }
}

QCoro::Task<ICloudResult<Json>> CloudKitClient::queryRecords(LibraryType library, QString recordType,
                                                             QueryOptions options)
{
    Json query = Json::object();
    query["recordType"] = recordType.toStdString();
    // Filters, desired keys and the marker are left out of the body when unset, not sent as null.
    if (options.filters)
        query["filterBy"] = *options.filters;
    Json body = Json::object();
    body["query"] = query;
    body["resultsLimit"] = options.resultsLimit;
    if (options.desiredKeys)
        body["desiredKeys"] = stringList(*options.desiredKeys);
    body["zoneID"] = zoneId();
    // A marker taken from an earlier reply continues that query; without one the query starts from
    // the beginning.
    if (options.continuationMarker)
        body["continuationMarker"] = *options.continuationMarker;
    const QString url = serviceUrl(library) + u"/records/query"_s;
    co_return co_await retryRequest(url, body, HeaderKind::record);
}

// Looks in the personal library only. Names keep their order and duplicates, and an empty list
// still sends a request with an empty array.
QCoro::Task<ICloudResult<Json>> CloudKitClient::lookupRecords(QStringList recordNames)
{
    Json records = Json::array();
    for (const QString &name : std::as_const(recordNames))
        records.push_back(Json::object({ { "recordName", name.toStdString() } }));
    Json body = Json::object();
    body["records"] = records;
    body["zoneID"] = zoneId();
    body["desiredKeys"] = stringList(assetDesiredKeys());
    const QString url = serviceUrl(LibraryType::personal) + u"/records/lookup"_s;
    co_return co_await retryRequest(url, body, HeaderKind::record);
}

// The queries go unchanged under "batch", so each must already carry its record type and zone. The
// reply comes back whole, and matching results to queries is left to the caller.
QCoro::Task<ICloudResult<Json>> CloudKitClient::batchQuery(Json queries, LibraryType library)
{
    Json body = Json::object();
    body["batch"] = queries;
    const QString url = serviceUrl(library) + u"/internal/records/query/batch"_s;
    co_return co_await retryRequest(url, body, HeaderKind::batch);
}

QCoro::Task<ICloudResult<Json>> CloudKitClient::listZones()
{
    // Always asks the shared database, so zones of the private one are not part of the result.
    const QString url = serviceUrl(LibraryType::shared) + u"/zones/list"_s;
    const Json body = Json::object();
    const ICloudResult<Json> reply = co_await retryRequest(url, body, HeaderKind::zones);
    // The error keeps its type, so a caller can still tell an expired session from a network
    // failure.
    if (const ICloudError *error = errorOf(reply))
        co_return ICloudFailure { *error };
    const Json &object = *valueOf(reply);
    Json zones = Json::array();
    // A reply without a "zones" array counts as success with no zones. Entries that are not
    // objects are dropped, so callers can treat each element as an object.
    if (const auto found = object.find("zones"); found != object.end() && found->is_array()) {
        for (const Json &zone : *found) {
            if (zone.is_object())
                zones.push_back(zone);
        }
    }
    co_return success(zones);
}

} // namespace lumafold
