/*
 * Reads assets, albums, membership lists, changes and download addresses from iCloud Photos
 * through a CloudKitClient and turns the replies into model types. Asset and member listings page
 * by a start rank that grows with the assets found, while fetchAlbums follows the service's
 * continuation marker. AssetStream::next and fetchUpdatedAssets both record the newest sync token
 * in the service's m_syncToken. Errors of the client's query and lookup calls are passed up
 * unchanged. Streams point back to the service that made them.
 */
#include "lumafold/PhotosService.h"

#include "lumafold/CloudKitClient.h"
#include "lumafold/HttpClient.h"
#include "lumafold/RecordParser.h"
#include "lumafold/ReplyReading.h"

#include <QSet>

using namespace Qt::StringLiterals;

namespace lumafold {

namespace {

// Builds one query condition. filter("startRank", "INT64", 200) gives fieldName "startRank", a
// fieldValue of type "INT64" and value 200, and the comparator "EQUALS".
Json filter(const char *field, const char *type, const Json &value, const char *comparator = "EQUALS")
{
    Json object = Json::object();
    object["fieldName"] = field;
    object["fieldValue"] = Json::object({ { "type", type }, { "value", value } });
    object["comparator"] = comparator;
    return object;
}

// The pair of conditions that selects a page: where it starts and in which direction it runs.
// Callers raise the rank between pages.
Json pagingFilters(qint64 rank)
{
    return Json::array({ filter("startRank", "INT64", rank), filter("direction", "STRING", "ASCENDING") });
}

// Answers a reference into the reply, or to a shared empty array when "records" is missing or no
// array. The reply must outlive the reference, so callers keep it in a named variable.
const Json &recordsOf(const Json &reply)
{
    static const Json none = Json::array();
    const auto it = reply.find("records");
    return it != reply.end() && it->is_array() ? *it : none;
}

struct SmartFolderQuery
{
    const char *recordType;
    const char *smartAlbum; // nullptr: no "smartAlbum" filter
};

// Most folders share one record type and differ in the "smartAlbum" value; bursts, hidden and
// recently deleted each have a record type of their own and need no such filter.
SmartFolderQuery smartFolderQuery(SmartFolderType folder)
{
    constexpr const char *inSmartAlbum = "CPLAssetAndMasterInSmartAlbumByAssetDate";
    switch (folder) {
    case SmartFolderType::favorites:
        return { inSmartAlbum, "FAVORITE" };
    case SmartFolderType::videos:
        return { inSmartAlbum, "VIDEO" };
    case SmartFolderType::livePhotos:
        return { inSmartAlbum, "LIVE" };
    case SmartFolderType::screenshots:
        return { inSmartAlbum, "SCREENSHOT" };
    case SmartFolderType::panoramas:
        return { inSmartAlbum, "PANORAMA" };
    case SmartFolderType::timeLapse:
        return { inSmartAlbum, "TIMELAPSE" };
    case SmartFolderType::sloMo:
        return { inSmartAlbum, "SLOMO" };
    case SmartFolderType::bursts:
        return { "CPLBurstStackAssetAndMasterByAssetDate", nullptr };
    case SmartFolderType::hidden:
        return { "CPLAssetAndMasterHiddenByAssetDate", nullptr };
    case SmartFolderType::recentlyDeleted:
        break;
    }
    return { "CPLAssetAndMasterDeletedByExpungedDate", nullptr };
}

// A guard against a service that keeps answering pages: far beyond any real library.
constexpr int maxAlbumPages = 10000;

} // namespace

// Keeps a plain pointer to the service, which must outlive the stream.
AssetStream::AssetStream(PhotosService *service, LibraryType library, Progress onProgress)
    : m_service(service)
    , m_library(library)
    , m_onProgress(std::move(onProgress))
{
}

// Fetches one page per call and answers its assets, a failure, or nothing at the end. Calls must
// not overlap: the rank moves on only after the reply, so a second call made meanwhile would ask
// for the same page.
QCoro::Task<std::optional<ICloudResult<QList<PhotoAsset>>>> AssetStream::next()
{
    if (m_ended)
        co_return std::nullopt;
    CloudKitClient::QueryOptions options;
    options.filters = pagingFilters(m_rank);
    options.desiredKeys = CloudKitClient::assetDesiredKeys();
    options.resultsLimit = PhotosService::pageSize;
    const ICloudResult<Json> reply = co_await m_service->client().queryRecords(
        m_library, u"CPLAssetAndMasterByAssetDateWithoutHiddenOrDeleted"_s, options);
    // A failure also ends the stream: the caller sees it once and gets nothing from then on.
    // Trying again takes a new stream.
    if (const ICloudError *error = errorOf(reply)) {
        m_ended = true;
        co_return ICloudResult<QList<PhotoAsset>>(ICloudFailure { *error });
    }
    const Json &object = *valueOf(reply);
    // Done before the check for an empty page, so the token of the closing reply is kept too.
    m_service->takeSyncToken(object);
    const Json &records = recordsOf(object);
    const QList<PhotoAsset> page = records.empty() ? QList<PhotoAsset>() : RecordParser::parseAssets(records);
    // Covers both a reply without records and one whose records yield no asset. The end is found
    // this way, which costs one request after the last filled page.
    if (page.isEmpty()) {
        m_ended = true;
        co_return std::nullopt;
    }
    // The rank counts pairs, not records.
    m_rank += page.size();
    // Called after the rank has moved on, so the count includes the page about to be answered: a
    // rank of 200 and a page of 150 assets report 350.
    if (m_onProgress)
        m_onProgress(m_rank, -1);
    co_return ICloudResult<QList<PhotoAsset>>(success(page));
}

PhotosService::PhotosService(std::shared_ptr<CloudKitClient> client)
    : m_client(std::move(client))
{
}

PhotosService::~PhotosService() = default;

// A reply without a token leaves the previous one in place.
void PhotosService::takeSyncToken(const Json &reply)
{
    if (const auto token = detail::textField(reply, "syncToken"))
        m_syncToken = *token;
}

// Asks the service's index for the number instead of paging through the assets.
QCoro::Task<ICloudResult<qint64>> PhotosService::getAssetCount(LibraryType library)
{
    Json query = Json::object();
    query["resultsLimit"] = 1;
    query["query"] = Json::object(
        { { "filterBy",
            filter("indexCountID", "STRING_LIST", Json::array({ "CPLAssetByAssetDateWithoutHiddenOrDeleted" }), "IN") },
          { "recordType", "HyperionIndexCountLookup" } });
    query["zoneWide"] = true;
    query["zoneID"] = Json::object({ { "zoneName", "PrimarySync" } });
    Json queries = Json::array();
    queries.push_back(query);
    const ICloudResult<Json> reply = co_await m_client->batchQuery(queries, library);
    if (const ICloudError *error = errorOf(reply))
        co_return ICloudFailure { *error };
    try {
        // One query was sent, so its answer is the first batch entry. Each at() throws when its
        // step is missing, and the catch below turns that into a failure naming the cause.
        const Json &count
            = valueOf(reply)->at("batch").at(0).at("records").at(0).at("fields").at("itemCount").at("value");
        // Without this check get<qint64>() would cut a fractional number down to an integer.
        if (!count.is_number_integer())
            throw std::runtime_error("itemCount is not an integer");
        co_return success(count.get<qint64>());
    } catch (const std::exception &e) {
        co_return failure(ICloudErrorType::unknown, u"Failed to parse asset count: "_s + QString::fromUtf8(e.what()));
    }
}

// Sends nothing yet; the first request goes out with the first call of next().
std::unique_ptr<AssetStream> PhotosService::fetchAllAssets(LibraryType library, AssetStream::Progress onProgress)
{
    return std::make_unique<AssetStream>(this, library, std::move(onProgress));
}

// Collects the albums of the personal library over all pages. An error on a later page discards
// what was gathered, so a caller never mistakes a failed listing for a short one.
QCoro::Task<ICloudResult<QList<PhotoAlbum>>> PhotosService::fetchAlbums()
{
    QList<PhotoAlbum> albums;
    std::optional<Json> marker;
    try {
        for (int page = 0; page < maxAlbumPages; ++page) {
            CloudKitClient::QueryOptions options;
            options.continuationMarker = marker;
            const ICloudResult<Json> reply
                = co_await m_client->queryRecords(LibraryType::personal, u"CPLAlbumByPositionLive"_s, options);
            if (const ICloudError *error = errorOf(reply))
                co_return ICloudFailure { *error };
            const Json &object = *valueOf(reply);
            for (const Json &record : recordsOf(object)) {
                const QString recordName = detail::textField(record, "recordName").value_or(QString());
                if (recordName == u"----Root-Folder----"_s || recordName == u"----Project-Root-Folder----"_s)
                    continue;
                const Json fields = record.is_object() ? record.value("fields", Json::object()) : Json::object();
                if (const auto deleted = fields.find("isDeleted"); deleted != fields.end() && deleted->is_object()) {
                    const auto value = deleted->find("value");
                    if (value != deleted->end() && !value->is_null() && value->get<bool>())
                        continue;
                }
                // Stays unset when the record has no encoded name; the record name then takes its
                // place below.
                std::optional<QString> name;
                if (const auto encoded = fields.find("albumNameEnc"); encoded != fields.end() && encoded->is_object()) {
                    const QString encoding = detail::textField(*encoded, "type").value_or(u"ENCRYPTED_BYTES"_s);
                    if (const auto value = encoded->find("value"); value != encoded->end())
                        name = RecordParser::decodeFilename(*value, encoding);
                }
                // Album names become folder names: one safe path component, like file names.
                std::optional<QString> safe = name ? RecordParser::safeComponent(*name) : std::nullopt;
                // Falls back in steps: the decoded name, then the record name, then "_". Two
                // albums may end up with the same name, so recordName is what tells them apart.
                if (!safe)
                    safe = RecordParser::safeComponent(recordName);
                PhotoAlbum album;
                album.recordName = recordName;
                album.name = safe.value_or(u"_"_s);
                album.type = AlbumType::user;
                albums.append(album);
            }
            // Further pages follow while the service hands out a new continuation marker.
            const auto next = object.find("continuationMarker");
            // A repeated marker ends the loop as well. Otherwise the same page would be fetched
            // again and its albums appended each time until maxAlbumPages is reached.
            if (next == object.end() || next->is_null() || (marker && *next == *marker))
                break;
            marker = *next;
        }
    } catch (const std::exception &) {
        co_return detail::malformed(u"the album query"_s);
    }
    co_return success(albums);
}

// Shared by the album and smart folder listings, which differ in library, record type and filters.
// It answers the record names of the assets found, or a failure without any names if one page
// fails.
QCoro::Task<ICloudResult<QStringList>> PhotosService::fetchMemberIds(LibraryType library, QString recordType,
                                                                     Json filters)
{
    QStringList names;
    qint64 rank = 0;
    try {
        for (;;) {
            // Copied afresh for each page: appending to filters itself would pile up the start
            // ranks of earlier pages.
            Json pageFilters = filters;
            for (const Json &paging : pagingFilters(rank))
                pageFilters.push_back(paging);
            CloudKitClient::QueryOptions options;
            options.filters = pageFilters;
            // Only these two fields are read below, so nothing more is requested.
            options.desiredKeys = QStringList { u"recordName"_s, u"recordType"_s };
            options.resultsLimit = pageSize;
            const ICloudResult<Json> reply = co_await m_client->queryRecords(library, recordType, options);
            if (const ICloudError *error = errorOf(reply))
                co_return ICloudFailure { *error };
            const Json &records = recordsOf(*valueOf(reply));
            qint64 found = 0;
            for (const Json &record : records) {
                // Other record types are neither listed nor counted, because the rank advances by
                // assets. A page of 200 records with 100 of type CPLAsset moves it by 100. A
                // record without a type is skipped too.
                if (detail::textField(record, "recordType") != u"CPLAsset"_s)
                    continue;
                names.append(QString::fromStdString(record.at("recordName").get<std::string>()));
                ++found;
            }
            // A page without any asset is the only regular way out, so the last filled page is
            // followed by one more request.
            if (found == 0)
                break;
            rank += found;
        }
    } catch (const std::exception &) {
        co_return detail::malformed(u"a member query"_s);
    }
    co_return success(names);
}

// Needs no library argument: albums are listed from the personal library, and their members are
// looked up there as well.
QCoro::Task<ICloudResult<QStringList>> PhotosService::fetchAlbumAssetIds(QString albumRecordName)
{
    Json filters = Json::array({ filter("parentId", "STRING", albumRecordName.toStdString()) });
    co_return co_await fetchMemberIds(LibraryType::personal, u"CPLContainerRelationLiveByAssetDate"_s, filters);
}

QCoro::Task<ICloudResult<QStringList>> PhotosService::fetchSmartFolderAssetIds(SmartFolderType folder,
                                                                               LibraryType library)
{
    const SmartFolderQuery query = smartFolderQuery(folder);
    // Stays empty for folders without a "smartAlbum" value, whose record type alone selects the
    // members. fetchMemberIds adds the paging conditions.
    Json filters = Json::array();
    if (query.smartAlbum)
        filters.push_back(filter("smartAlbum", "STRING", query.smartAlbum));
    co_return co_await fetchMemberIds(library, QString::fromLatin1(query.recordType), filters);
}

// Asks what changed in the personal library since the given token and splits the answer into
// updated assets and deleted record names. The token in the result is the one to pass next time.
QCoro::Task<ICloudResult<IncrementalSyncResult>> PhotosService::fetchUpdatedAssets(QString syncToken)
{
    Json body = Json::object();
    body["zoneID"] = Json::object({ { "zoneName", "PrimarySync" } });
    body["syncToken"] = syncToken.toStdString();
    Json keys = Json::array();
    for (const QString &key : CloudKitClient::assetDesiredKeys())
        keys.push_back(key.toStdString());
    body["desiredKeys"] = keys;
    const HttpReply reply = co_await m_client->postRecordRequest(
        m_client->serviceUrl(LibraryType::personal) + u"/records/changes"_s, body);
    // An expired token and a lapsed sign-in share the kind sessionExpired, so a caller has to look
    // at statusCode: 410 calls for a full sync, 401 or 421 for a restored session.
    if (reply.answered && reply.status == 410)
        co_return failure(ICloudErrorType::sessionExpired, u"Sync token expired, full re-sync required"_s, 410);
    // The sign-in lapsed: the caller restores the session rather than reading everything again.
    if (reply.answered && (reply.status == 401 || reply.status == 421))
        co_return failure(ICloudErrorType::sessionExpired, u"Session expired"_s, reply.status);
    // Must follow the checks above, which would otherwise be swallowed by this general failure.
    // The message prefers the transfer's own text, then the status, and reads "null" when there is
    // neither.
    if (!reply.answered || reply.failed || reply.status < 200 || reply.status > 299) {
        const QString text = !reply.errorText.isEmpty() ? reply.errorText
            : reply.answered                            ? u"HTTP status %1"_s.arg(reply.status)
                                                        : u"null"_s;
        co_return failure(ICloudErrorType::networkError, u"Incremental sync failed: "_s + text);
    }
    try {
        const Json object = detail::replyObject(reply.body);
        IncrementalSyncResult result;
        // Falls back to the token that was passed in, so the next sync starts from the same point
        // instead of from an empty token.
        result.syncToken = detail::textField(object, "syncToken").value_or(syncToken);
        Json changed = Json::array();
        for (const Json &record : recordsOf(object)) {
            // Only a JSON true marks a deletion; a missing "deleted" counts as false. Deleted
            // records are reported by name and kept away from the parser, and one without a name
            // is dropped.
            if (record.is_object() && record.value("deleted", Json(false)) == Json(true)) {
                if (const auto name = detail::textField(record, "recordName"))
                    result.deletedRecordNames.append(*name);
                continue;
            }
            changed.push_back(record);
        }
        result.updatedAssets = RecordParser::parseAssets(changed);
        // Stored after the parsing has succeeded. If parseAssets throws, the old token stays and
        // these changes are not passed over.
        m_syncToken = result.syncToken;
        co_return success(result);
    } catch (const std::exception &e) {
        co_return failure(ICloudErrorType::unknown, u"Incremental sync failed: "_s + QString::fromUtf8(e.what()));
    }
}

// Looks up the master record, not the asset record, and reads the address of the original from it.
QCoro::Task<ICloudResult<QString>> PhotosService::getDownloadUrl(PhotoAsset asset)
{
    const QStringList names(asset.masterRecordName);
    const ICloudResult<Json> reply = co_await m_client->lookupRecords(names);
    if (const ICloudError *error = errorOf(reply))
        co_return ICloudFailure { *error };
    const Json &records = recordsOf(*valueOf(reply));
    // Kept apart from the failure below: here the record itself is missing, there the record
    // exists but carries no address.
    if (records.empty())
        co_return failure(ICloudErrorType::unknown, u"Master record not found: "_s + asset.masterRecordName);
    try {
        // A missing field anywhere along this path throws and ends in the same failure as an
        // address that is not text.
        const Json &url = records.at(0).at("fields").at("resOriginalRes").at("value").at("downloadURL");
        if (!url.is_string())
            throw std::runtime_error("downloadURL is not a text");
        co_return success(QString::fromStdString(url.get<std::string>()));
    } catch (const std::exception &) {
        co_return failure(ICloudErrorType::unknown,
                          u"downloadURL not available for version "_s + textForm(PhotoVersion::original));
    }
}

// Fetches the thumbnail addresses of many assets with one lookup, keyed by each asset's own
// recordName. Assets without an address are left out, so a caller must expect fewer entries than
// assets.
QCoro::Task<ICloudResult<QHash<QString, QString>>> PhotosService::getBatchThumbUrls(QList<PhotoAsset> assets)
{
    QHash<QString, QString> answer;
    // Nothing to look up, so no request is sent.
    if (assets.isEmpty())
        co_return success(answer);
    QStringList masters;
    QSet<QString> seen;
    for (const PhotoAsset &asset : std::as_const(assets)) {
        // Assets may share a master record, which is asked for once, in order of first appearance.
        // Two assets with one master send one name and still get two entries in the answer.
        if (!seen.contains(asset.masterRecordName)) {
            seen.insert(asset.masterRecordName);
            masters.append(asset.masterRecordName);
        }
    }
    const ICloudResult<Json> reply = co_await m_client->lookupRecords(masters);
    if (const ICloudError *error = errorOf(reply))
        co_return ICloudFailure { *error };
    QHash<QString, QString> byMaster;
    for (const Json &record : recordsOf(*valueOf(reply))) {
        const auto name = detail::textField(record, "recordName");
        if (!name)
            continue;
        // A pointer, because the value is found inside the try block and used after it. It points
        // into the reply, which lives until the end of the method.
        const Json *value = nullptr;
        try {
            value = &record.at("fields").at("resJPEGThumbRes").at("value");
        } catch (const std::exception &) {
            // A record without a thumbnail is skipped, so it does not fail the whole batch.
            continue;
        }
        if (const auto url = detail::textField(*value, "downloadURL"))
            byMaster.insert(*name, *url);
    }
    // Goes back from masters to assets, giving each asset the address found for its master.
    for (const PhotoAsset &asset : std::as_const(assets)) {
        if (const auto it = byMaster.constFind(asset.masterRecordName); it != byMaster.constEnd())
            answer.insert(asset.recordName, *it);
    }
    co_return success(answer);
}

} // namespace lumafold
