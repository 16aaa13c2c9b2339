/*
 * Answers the requests reaching the fake by matching their paths and building CloudKit-style JSON
 * from the public members. The constructor installs answer() as the server's handler. It calls
 * answerSignIn(), which passes paths it does not know to answerLibrary(); a request unknown there
 * too goes back to the server's scripted answers. The members are read as a request arrives, so a
 * test may change them between requests. The handlers also write to them: counters, the queued
 * thumbnail statuses, the last cookie and the lapsed flag. A signin/init must precede
 * signin/complete, because m_oracle carries the SRP exchange from one to the other.
 */
#include "support/FakeICloud.h"

#include "support/SrpOracle.h"

#include "lumafold/AppleEndpoints.h"
#include "lumafold/ICloudSession.h"

#include <QJsonArray>
#include <QJsonObject>

using namespace Qt::Literals::StringLiterals;
using Response = FakeHttpServer::Response;

namespace {

const QByteArray kSalt = QByteArray::fromHex("00112233445566778899aabbccddeeff");

// Reads the offset at which a paged query starts. A missing key on the way down reads as an empty
// JSON object or array, so a body without the filter counts as the first page.
qint64 startRank(const QJsonObject &body)
{
    for (const QJsonValue filter : body.value(u"query"_s).toObject().value(u"filterBy"_s).toArray()) {
        if (filter.toObject().value(u"fieldName"_s).toString() == u"startRank"_s)
            return filter.toObject().value(u"fieldValue"_s).toObject().value(u"value"_s).toInteger();
    }
    return 0;
}

// Takes the first filter with this field name; the result is empty when there is none.
QString filterValue(const QJsonObject &body, const QString &field)
{
    for (const QJsonValue filter : body.value(u"query"_s).toObject().value(u"filterBy"_s).toArray()) {
        if (filter.toObject().value(u"fieldName"_s).toString() == field)
            return filter.toObject().value(u"fieldValue"_s).toObject().value(u"value"_s).toString();
    }
    return {};
}

// CloudKit puts a field's content under "value", so each bare content has to be wrapped.
QJsonObject value(const QJsonValue &v)
{
    return QJsonObject { { u"value"_s, v } };
}

} // namespace

FakeICloud::FakeICloud()
{
    // The captured pointer stays good because the server is a member and, being a QObject, keeps
    // this class from being copied or moved.
    m_server.setHandler([this](const FakeHttpServer::Request &request) { return answer(request); });
}

// Defined here, where SrpOracle is a complete type; the header only declares it, which is not
// enough for unique_ptr to delete it.
FakeICloud::~FakeICloud() = default;

bool FakeICloud::listen()
{
    return m_server.listen();
}

QString FakeICloud::ckBase() const
{
    QString base = m_server.baseUrl();
    base.chop(1);
    return base;
}

lumafold::AppleEndpoints FakeICloud::endpoints() const
{
    const QString base = ckBase();
    // One base serves all three services, since the handlers tell requests apart by path alone.
    return lumafold::AppleEndpoints::forDomain(u"com"_s)->withBases(base, base, base);
}

lumafold::ICloudSession FakeICloud::storedSession() const
{
    lumafold::ICloudSession session;
    session.appleId = u"someone@example.com"_s;
    session.clientId = u"auth-fake"_s;
    session.domain = u"com"_s;
    session.sessionToken = u"stale-token"_s;
    session.scnt = u"scnt-0"_s;
    session.sessionId = u"sess-0"_s;
    session.accountCountry = u"USA"_s;
    session.dsid = u"12345"_s;
    // An account login replaces this value with "rotated-N", so the two can be told apart.
    session.cookies = { { u"X-APPLE-WEBAUTH-USER"_s, u"first"_s } };
    session.serviceEndpoints = { { u"ckdatabasews"_s, ckBase() } };
    session.createdAt = u"2024-01-01T00:00:00"_s;
    return session;
}

// Each photo gives two records, its master and then the asset that points to it through masterRef:
// the id "7" yields "M7" and "A7", and a page of two photos holds four records.
QJsonObject FakeICloud::pageOf(const QList<Photo> &photos, const QString &token)
{
    QJsonArray records;
    for (const Photo &photo : photos) {
        const QString master = u"M"_s + photo.id;
        // The same name must appear in masterRef below, or the asset cannot be joined to its file
        // name and size.
        records.append(QJsonObject {
            { u"recordType"_s, u"CPLMaster"_s },
            { u"recordName"_s, master },
            { u"fields"_s,
              QJsonObject {
                  { u"filenameEnc"_s, QJsonObject { { u"value"_s, photo.filename }, { u"type"_s, u"STRING"_s } } },
                  { u"itemType"_s, value(u"public.jpeg"_s) },
                  { u"resOriginalRes"_s, value(QJsonObject { { u"size"_s, qint64(photo.body.size()) } }) } } } });
        records.append(
            QJsonObject { { u"recordType"_s, u"CPLAsset"_s },
                          { u"recordName"_s, QString(u"A"_s + photo.id) },
                          { u"fields"_s,
                            QJsonObject { { u"masterRef"_s, value(QJsonObject { { u"recordName"_s, master } }) },
                                          { u"assetDate"_s, value(photo.date.toMSecsSinceEpoch()) },
                                          { u"addedDate"_s, value(photo.date.toMSecsSinceEpoch()) } } } });
    }
    return { { u"records"_s, records }, { u"syncToken"_s, token } };
}

std::optional<Response> FakeICloud::answer(const FakeHttpServer::Request &request)
{
    const QString &path = request.path;
    if (signInDelayMs > 0 && (path.contains(u"/appleauth/"_s) || path.endsWith(u"/accountLogin"_s))) {
        // The answer is worked out on arrival and only its sending is delayed, so counters and
        // flags change before the client hears anything.
        std::optional<Response> delayed = answerSignIn(request);
        if (delayed)
            delayed->delayMs = signInDelayMs;
        return delayed;
    }
    return answerSignIn(request);
}

std::optional<Response> FakeICloud::answerSignIn(const FakeHttpServer::Request &request)
{
    const QJsonObject body = request.json();
    const QString &path = request.path;
    if (path.endsWith(u"/verify/trusteddevice/securitycode"_s)) {
        // Wrong codes are counted too.
        ++codeRequests;
        const bool right = body.value(u"securityCode"_s).toObject().value(u"code"_s).toString() == code;
        return Response { right ? 204 : 400, {} };
    }
    if (path.endsWith(u"/verify/phone"_s)) {
        ++smsRequests;
        return Response::fromJson({});
    }
    if (path.endsWith(u"/2sv/trust"_s)) {
        Response r { 204, {} };
        r.headers = { { "X-Apple-TwoSV-Trust-Token", "trust-1" }, { "X-Apple-Session-Token", "trusted-token" } };
        return r;
    }
    if (path.endsWith(u"/signin/init"_s)) {
        // Counted before initStatus is looked at, so refused attempts are included.
        ++passwordSignIns;
        if (initStatus != 200)
            return Response { initStatus, "{}" };
        // Created once and kept for later sign-ins; each init asks it for a new challenge.
        if (!m_oracle)
            m_oracle = std::make_unique<SrpOracle>();
        // The salt, the 1000 iterations and "s2k" must equal those in the answer below: the client
        // derives its key from them, and a difference would make the right password fail.
        const auto b = m_oracle->challenge(body.value(u"accountName"_s).toString(), password, u"s2k"_s, 1000, kSalt,
                                           QByteArray::fromBase64(body.value(u"a"_s).toString().toLatin1()));
        if (!b)
            return Response { 500, "{}" };
        Response r = Response::fromJson({ { u"salt"_s, QString::fromLatin1(kSalt.toBase64()) },
                                          { u"b"_s, QString::fromLatin1(b->toBase64()) },
                                          { u"c"_s, u"c-token"_s },
                                          { u"iteration"_s, 1000 },
                                          { u"protocol"_s, u"s2k"_s } });
        r.headers = { { "scnt", "scnt-1" }, { "X-Apple-ID-Session-Id", "sess-1" } };
        return r;
    }
    if (path.endsWith(u"/signin/complete"_s)) {
        // Without an earlier init there is no oracle, so m2 stays empty and the answer is 401.
        const auto m2 = m_oracle ? m_oracle->verify(QByteArray::fromBase64(body.value(u"m1"_s).toString().toLatin1()))
                                 : std::nullopt;
        const bool proved = m2 && *m2 == QByteArray::fromBase64(body.value(u"m2"_s).toString().toLatin1());
        // completeStatus applies only once the proofs match: with 409 set, the right password gets
        // 409 and a wrong one still gets 401.
        Response r { proved ? completeStatus : 401, "{}" };
        r.headers = { { "X-Apple-Session-Token", "fresh-token" }, { "X-Apple-ID-Account-Country", "USA" } };
        return r;
    }
    if (path.endsWith(u"/accountLogin"_s)) {
        ++accountLogins;
        // A refused login has already been counted but leaves the cookie and sessionLapsed alone.
        // If login 1 is refused and login 2 succeeds, the first cookie is therefore "rotated-2".
        if (refuseStaleToken && body.value(u"dsWebAuthToken"_s).toString() == u"stale-token"_s)
            return Response { 401, "{}" };
        lastRotatedCookie = u"rotated-%1"_s.arg(accountLogins);
        sessionLapsed = false;
        // The service address leads back to this fake, so the library requests that follow reach
        // the same handler.
        Response r = Response::fromJson(
            { { u"dsInfo"_s, QJsonObject { { u"dsid"_s, u"12345"_s } } },
              { u"webservices"_s, QJsonObject { { u"ckdatabasews"_s, QJsonObject { { u"url"_s, ckBase() } } } } } });
        r.headers = { { "Set-Cookie", "X-APPLE-WEBAUTH-USER=" + lastRotatedCookie.toLatin1() + "; Path=/" } };
        return r;
    }
    return answerLibrary(request);
}

std::optional<Response> FakeICloud::answerLibrary(const FakeHttpServer::Request &request)
{
    const QJsonObject body = request.json();
    const QString &path = request.path;
    // Only database paths are refused; downloads under /photo/ and /thumb/ go on working during a
    // lapse.
    if (sessionLapsed && path.contains(u"/database/1/"_s))
        return Response { 401, "{}" };
    if (path.endsWith(u"/internal/records/query/batch"_s)) {
        // The count is the size of the whole library, whatever the batch asks for.
        const QJsonObject count { { u"fields"_s, QJsonObject { { u"itemCount"_s, value(qint64(library.size())) } } } };
        return Response::fromJson(
            { { u"batch"_s, QJsonArray { QJsonObject { { u"records"_s, QJsonArray { count } } } } } });
    }
    if (path.endsWith(u"/records/changes"_s)) {
        ++changeQueries;
        // The last value is closeWithoutAnswer, so the connection is closed and the 200 is not
        // sent.
        if (changesUnanswered)
            return Response { 200, {}, "application/json", {}, 0, true };
        // With changesStatus 500 and changesStatusTimes 2, queries 1 and 2 get 500 and query 3
        // gets the changes. Unanswered queries use up the limit as well.
        if (changesStatus != 200 && (changesStatusTimes < 0 || changeQueries <= changesStatusTimes))
            return Response { changesStatus, "{}" };
        QJsonObject page = pageOf(changed, u"token-changes"_s);
        if (omitSyncToken)
            page.remove(u"syncToken"_s);
        // toArray() returns a copy, so the extended array has to be inserted again. The deleted
        // entries are full record names, not photo ids.
        QJsonArray records = page.value(u"records"_s).toArray();
        for (const QString &name : std::as_const(deleted))
            records.append(QJsonObject { { u"recordName"_s, name }, { u"deleted"_s, true } });
        page.insert(u"records"_s, records);
        return Response::fromJson(page);
    }
    if (path.endsWith(u"/records/lookup"_s)) {
        QJsonArray records;
        for (const QJsonValue asked : body.value(u"records"_s).toArray()) {
            const QString master = asked.toObject().value(u"recordName"_s).toString();
            // Dropping the leading letter turns "M7" into "photo/7". The name is not checked
            // against the library, so an unknown photo shows only as a 404 on download.
            const QString url = m_server.baseUrl() + u"photo/"_s + master.mid(1);
            records.append(QJsonObject {
                { u"recordName"_s, master },
                { u"fields"_s,
                  QJsonObject { { u"resOriginalRes"_s, value(QJsonObject { { u"downloadURL"_s, url } }) } } } });
        }
        // Thumbnail addresses beside the originals.
        for (qsizetype i = 0; i < records.size(); ++i) {
            // JSON values are copies, so the change is written back level by level: fields,
            // record, array.
            QJsonObject record = records[i].toObject();
            QJsonObject fields = record.value(u"fields"_s).toObject();
            const QString url = m_server.baseUrl() + u"thumb/"_s + record.value(u"recordName"_s).toString().mid(1);
            fields.insert(u"resJPEGThumbRes"_s, value(QJsonObject { { u"downloadURL"_s, url } }));
            record.insert(u"fields"_s, fields);
            records[i] = record;
        }
        return Response::fromJson({ { u"records"_s, records } });
    }
    if (path.startsWith(u"/thumb/"_s)) {
        ++thumbRequests;
        const QString id = path.mid(7);
        // A reference, so that takeFirst() uses up the stored queue. With 503 and 429 queued, the
        // third request gets the picture.
        QList<int> &statuses = thumbStatuses[id];
        if (!statuses.isEmpty()) {
            Response refused { statuses.takeFirst(), "busy", "text/plain" };
            refused.delayMs = thumbDelayMs;
            return refused;
        }
        Response picture { 200, thumbnailBody ? thumbnailBody(id) : "thumb-" + id.toLatin1(), "image/jpeg" };
        picture.delayMs = thumbDelayMs;
        return picture;
    }
    if (path.startsWith(u"/photo/"_s)) {
        const QString id = path.mid(7);
        // Only the library is searched; a photo listed in changed alone answers 404.
        for (const Photo &photo : std::as_const(library)) {
            if (photo.id == id)
                return Response { 200, photo.body, "image/jpeg" };
        }
        return Response { 404, "gone", "text/plain" };
    }
    if (path.endsWith(u"/zones/list"_s))
        return Response::fromJson({ { u"zones"_s, QJsonArray() } });
    if (path.endsWith(u"/records/query"_s)) {
        const QString type = body.value(u"query"_s).toObject().value(u"recordType"_s).toString();
        const qint64 rank = startRank(body);
        if (type == u"CPLAssetAndMasterByAssetDateWithoutHiddenOrDeleted"_s) {
            // With pageSize 2, rank 2 gives 2 / 2 + 1, page 2. pageSize must not be 0 here, and a
            // failed page is not counted in assetPages.
            if (failPage > 0 && rank / pageSize + 1 == failPage)
                return Response { failPageStatus, "{}" };
            ++assetPages;
            // mid() shortens the last page and is empty past the end. Three photos with pageSize 2
            // give two at rank 0 ("token-2"), one at rank 2 ("token-3"), then none.
            const QList<Photo> page = library.mid(rank, pageSize);
            QJsonObject object = pageOf(page, u"token-%1"_s.arg(rank + page.size()));
            if (omitSyncToken)
                object.remove(u"syncToken"_s);
            Response r = Response::fromJson(object);
            r.delayMs = pageDelayMs;
            return r;
        }
        if (type == u"CPLAlbumByPositionLive"_s) {
            if (failAlbums)
                return Response { 500, "{}" };
            // All albums go out in one answer, whatever the start rank, with their names as base64
            // of UTF-8.
            QJsonArray records;
            for (const Album &album : std::as_const(albums)) {
                records.append(
                    QJsonObject { { u"recordName"_s, album.recordName },
                                  { u"fields"_s,
                                    QJsonObject { { u"albumNameEnc"_s,
                                                    value(QString::fromLatin1(album.name.toUtf8().toBase64())) } } } });
            }
            return Response::fromJson({ { u"records"_s, records } });
        }
        if (type == u"CPLContainerRelationLiveByAssetDate"_s) {
            QJsonArray records;
            const QString parent = filterValue(body, u"parentId"_s);
            if (failAlbumMembers.contains(parent))
                return Response { 500, "{}" };
            for (const Album &album : std::as_const(albums)) {
                // The members all come at rank 0; a later rank gets an empty list, which ends the
                // paging.
                if (album.recordName != parent || rank > 0)
                    continue;
                for (const QString &asset : album.assetIds)
                    records.append(QJsonObject { { u"recordType"_s, u"CPLAsset"_s }, { u"recordName"_s, asset } });
            }
            return Response::fromJson({ { u"records"_s, records } });
        }
        // Other record types get an empty result instead of the server's 404.
        return Response::fromJson({ { u"records"_s, QJsonArray() } });
    }
    return std::nullopt;
}
