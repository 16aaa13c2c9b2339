/*
 * Checks the CloudKit client, the photo listing built on it and the file download against a fake
 * HTTP server, looking both at the results and at the requests that arrived. init() makes a new
 * server, HTTP client and list of waits, and makeClient() builds on all three, so it can only be
 * used after init(). The client's wait function is swapped for one that notes the delay and
 * returns at once, so the backoff is tested without spending the time. The helpers number their
 * records and sync tokens, so a result shows which page it came from.
 */
#include "lumafold/CloudKitClient.h"
#include "lumafold/HttpClient.h"
#include "lumafold/ICloudDownloadService.h"
#include "lumafold/PhotosService.h"

#include "support/FakeHttpServer.h"
#include "support/RunTask.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace lumafold;
using Response = FakeHttpServer::Response;

namespace {

// The fake server keeps the query string apart in Request::query, so this path matches whatever
// clientId or dsid a request carries.
const QString privateQuery = u"/database/1/com.apple.photos.cloud/production/private/records/query"_s;

// Finishes without sleeping and leaves the delay in the list. The shared pointer is taken by value
// so that the coroutine frame owns a share of the list; a reference could dangle if the frame
// outlived the caller's variable.
QCoro::Task<> recordWait(std::shared_ptr<QList<qint64>> waits, std::chrono::milliseconds duration)
{
    waits->append(duration.count());
    co_return;
}

// Appends a master and the asset that points back to it through masterRef. Id "3" gives M3 and A3,
// so a list of names shows whether masters or assets were returned.
void pairRecords(QJsonArray &records, const QString &id)
{
    const QString masterName = u"M"_s + id;
    const QString assetName = u"A"_s + id;
    records.append(QJsonObject {
        { u"recordType"_s, u"CPLMaster"_s },
        { u"recordName"_s, masterName },
        { u"fields"_s, QJsonObject { { u"itemType"_s, QJsonObject { { u"value"_s, u"public.jpeg"_s } } } } } });
    records.append(QJsonObject {
        { u"recordType"_s, u"CPLAsset"_s },
        { u"recordName"_s, assetName },
        { u"fields"_s,
          QJsonObject { { u"masterRef"_s,
                          QJsonObject { { u"value"_s, QJsonObject { { u"recordName"_s, masterName } } } } } } } });
}

// The token carries the first id: page(3, 2) holds M3, A3, M4 and A4 with the token "token-3".
QJsonObject page(int firstId, int pairs, bool orphan = false)
{
    QJsonArray records;
    for (int i = 0; i < pairs; ++i)
        pairRecords(records, QString::number(firstId + i));
    // A master without an asset makes records and pairs disagree: page(0, 3, true) has seven
    // records but three pairs, so counting records in any way would not give the next rank 3.
    if (orphan) {
        records.append(QJsonObject { { u"recordType"_s, u"CPLMaster"_s }, { u"recordName"_s, u"lonely"_s } });
    }
    return { { u"records"_s, records }, { u"syncToken"_s, u"token-%1"_s.arg(firstId) } };
}

// Reads the rank back out of the request's filter list. A request without that filter gives -1,
// which no page uses, so it shows up in the recorded ranks instead of passing for the first page.
qint64 startRank(const FakeHttpServer::Request &request)
{
    for (const QJsonValue filter : request.json().value(u"query"_s).toObject().value(u"filterBy"_s).toArray()) {
        if (filter.toObject().value(u"fieldName"_s).toString() == u"startRank"_s)
            return filter.toObject().value(u"fieldValue"_s).toObject().value(u"value"_s).toInteger();
    }
    return -1;
}

} // namespace

class tst_CloudKitClient : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<FakeHttpServer> m_server;
    std::shared_ptr<HttpClient> m_http;
    std::shared_ptr<QList<qint64>> m_waits;

    // Passing std::nullopt builds a session without a dsid, for the test that the parameter is
    // then left out.
    std::shared_ptr<CloudKitClient> makeClient(std::optional<QString> dsid = u"777"_s)
    {
        ICloudSession session;
        session.clientId = u"auth-1"_s;
        session.dsid = dsid;
        QString base = m_server->baseUrl();
        // The base URL ends in a slash and the service paths start with one. Without the chop the
        // request path would begin with two and miss privateQuery.
        base.chop(1);
        auto client = std::make_shared<CloudKitClient>(base, session, m_http);
        // The lambda holds its own share of the list rather than this, so the list lives as long
        // as the client's wait function does.
        auto waits = m_waits;
        client->setWait([waits](std::chrono::milliseconds d) { return recordWait(waits, d); });
        return client;
    }

private Q_SLOTS:
    // Qt Test runs this before each test function and each data row, so request counts and waits
    // start from zero every time. If listen() fails here, the test itself is not run.
    void init()
    {
        m_server = std::make_unique<FakeHttpServer>();
        QVERIFY(m_server->listen());
        m_http = std::make_shared<HttpClient>(false);
        m_waits = std::make_shared<QList<qint64>>();
    }

    // Each row gives the statuses in the order the server sends them. Their number is also the
    // number of requests expected, so a row fixes when the client must stop asking.
    void retries_data()
    {
        QTest::addColumn<QList<int>>("statuses");
        QTest::addColumn<QString>("expected"); // empty: success
        QTest::addColumn<QList<qint64>>("waits");
        // The delay doubles from one second and there are at most five retries, so six requests in
        // all. Really waiting would take 31 seconds a row.
        const QList<qint64> all { 1000, 2000, 4000, 8000, 16000 };
        QTest::newRow("429 five times, then 200") << QList<int> { 429, 429, 429, 429, 429, 200 } << QString() << all;
        QTest::newRow("429 six times") << QList<int> { 429, 429, 429, 429, 429, 429 }
                                       << u"ICloudError(ICloudErrorType.rateLimited: Rate limited)"_s << all;
        QTest::newRow("503 six times") << QList<int> { 503, 503, 503, 503, 503, 503 }
                                       << u"ICloudError(ICloudErrorType.networkError: HTTP status 503)"_s << all;
        // An expired session is given up at once: one status, no wait. 421 is treated the same way
        // as 401 here.
        QTest::newRow("401 without retry")
            << QList<int> { 401 } << u"ICloudError(ICloudErrorType.sessionExpired: Session expired)"_s
            << QList<qint64>();
        QTest::newRow("421 without retry")
            << QList<int> { 421 } << u"ICloudError(ICloudErrorType.sessionExpired: Session expired)"_s
            << QList<qint64>();
        QTest::newRow("503 then 200") << QList<int> { 503, 200 } << QString() << QList<qint64> { 1000 };
    }

    void retries()
    {
        QFETCH(QList<int>, statuses);
        QFETCH(QString, expected);
        QFETCH(QList<qint64>, waits);
        for (int status : std::as_const(statuses))
            m_server->enqueueResponse(privateQuery, Response { status, "{\"records\":[]}" });
        auto client = makeClient();
        // runTask() gives an outer optional that says whether the task finished; the value or
        // error is inside it. Both layers need their own check before use.
        const auto result = runTask(client->queryRecords(LibraryType::personal, u"CPLAlbumByPositionLive"_s));
        QVERIFY(result);
        if (expected.isEmpty())
            QVERIFY(valueOf(*result));
        else
            QCOMPARE(errorOf(*result)->toString(), expected);
        // For queries the HTTP status appears at most in the message text; the error's statusCode
        // stays unset, unlike in the download test further down.
        QVERIFY(!errorOf(*result) || !errorOf(*result)->statusCode);
        QCOMPARE(*m_waits, waits);
        QCOMPARE(m_server->requestCount(privateQuery), statuses.size());
    }

    void parametersAndBody()
    {
        m_server->setResponse(privateQuery, Response { 200, "{}" });
        // Only the end of the task is checked here, as this test is about what was sent and not
        // about the reply.
        QVERIFY(runTask(makeClient(std::nullopt)->queryRecords(LibraryType::personal, u"T"_s)));
        FakeHttpServer::Request sent = m_server->requests().last();
        QVERIFY(!sent.query.contains(u"dsid"_s));
        QVERIFY(sent.query.contains(u"clientId=auth-1"_s));
        // Optional arguments that were not given must be missing from the body, not sent as null
        // or as empty lists.
        QVERIFY(!sent.json().value(u"query"_s).toObject().contains(u"filterBy"_s));
        QVERIFY(!sent.json().contains(u"desiredKeys"_s));
        QCOMPARE(sent.json().value(u"resultsLimit"_s).toInt(), 200);
        // The body is JSON, yet it is sent as plain text.
        QCOMPARE(sent.headers.value("content-type"), QByteArray("text/plain"));

        QVERIFY(runTask(makeClient()->queryRecords(LibraryType::personal, u"T"_s)));
        QVERIFY(m_server->requests().last().query.contains(u"dsid=777"_s));
        // Pins the length of the key list: whoever adds or removes a key has to change this number
        // too.
        QCOMPARE(CloudKitClient::assetDesiredKeys().size(), 55);
    }

    // A reply without the zone list counts as no zones, not as an error.
    void zonesMayBeMissing()
    {
        m_server->setResponse(u"/database/1/com.apple.photos.cloud/production/shared/zones/list"_s,
                              Response { 200, "{}" });
        const auto zones = runTask(makeClient()->listZones());
        QVERIFY(zones && valueOf(*zones));
        QVERIFY(valueOf(*zones)->empty());
    }

    // The rank advances by complete pairs: 0 plus 3 pairs gives 3, plus 2 gives 5, plus 1 gives 6,
    // and the empty page at 6 ends the stream. Progress is reported for the three pages with
    // assets, not for the empty one.
    void assetStreamIsRankedByPairs()
    {
        QList<qint64> ranks;
        // The handler refers to a local list while the server lives on until the next init(), so
        // no request may arrive after this function returns.
        m_server->setHandler([&ranks](const FakeHttpServer::Request &request) -> std::optional<Response> {
            const qint64 rank = startRank(request);
            ranks.append(rank);
            if (rank == 0)
                return Response::fromJson(page(0, 3, true));
            if (rank == 3)
                return Response::fromJson(page(3, 2));
            if (rank == 5)
                return Response::fromJson(page(5, 1));
            return Response::fromJson({ { u"records"_s, QJsonArray() } });
        });
        PhotosService photos(makeClient());
        QList<qint64> progress;
        // The stream passes -1 in place of a total. A failed QCOMPARE marks the test as failed but
        // returns only from this lambda.
        auto stream = photos.fetchAllAssets(LibraryType::personal, [&progress](qint64 n, qint64 total) {
            QCOMPARE(total, -1);
            progress.append(n);
        });
        QStringList names;
        // Four rounds are enough; the limit of ten keeps a stream that never ends from hanging the
        // test.
        for (int guard = 0; guard < 10; ++guard) {
            auto next = runTask(stream->next());
            QVERIFY(next);
            // There are three layers: next says the task finished, *next says there is an item at
            // all, and **next is the page or the error.
            if (!*next)
                break;
            QVERIFY(valueOf(**next));
            for (const PhotoAsset &asset : *valueOf(**next))
                names.append(asset.recordName);
        }
        QCOMPARE(ranks, (QList<qint64> { 0, 3, 5, 6 }));
        QCOMPARE(progress, (QList<qint64> { 3, 5, 6 }));
        QCOMPARE(names, (QStringList { u"A0"_s, u"A1"_s, u"A2"_s, u"A3"_s, u"A4"_s, u"A5"_s }));
        // The last empty page has no token, and it must not wipe out the one from the page before
        // it.
        QCOMPARE(photos.syncToken(), std::optional<QString>(u"token-5"_s));
    }

    // A page that has records but no complete pair ends the stream just as an empty one does.
    void pageWithoutPairEndsTheStream()
    {
        QJsonArray mastersOnly { QJsonObject { { u"recordType"_s, u"CPLMaster"_s }, { u"recordName"_s, u"M"_s } } };
        m_server->enqueueResponse(privateQuery, Response::fromJson({ { u"records"_s, mastersOnly } }));
        // Would answer a second request with two pairs, so a stream that read on would return
        // assets and raise the request count.
        m_server->setResponse(privateQuery, Response::fromJson(page(0, 2)));
        PhotosService photos(makeClient());
        auto stream = photos.fetchAllAssets();
        const auto first = runTask(stream->next());
        QVERIFY(first && !*first);
        QCOMPARE(m_server->requestCount(privateQuery), 1);
    }

    // The error comes out once, as an item, and the following call reports the end. A caller
    // looping until the end therefore stops instead of meeting the same error again and again.
    void streamEndsWithTheError()
    {
        m_server->setResponse(privateQuery, Response { 401, "{}" });
        PhotosService photos(makeClient());
        auto stream = photos.fetchAllAssets();
        const auto first = runTask(stream->next());
        QVERIFY(first && *first && errorOf(**first));
        QCOMPARE(errorOf(**first)->kind, ICloudErrorType::sessionExpired);
        QVERIFY(!*runTask(stream->next()));
    }

    void albumsPast200AreRead()
    {
        // Builds one page of albums with Base64 names, plus records that test the filtering. The
        // root folder is added only to the first page.
        auto albumPage = [](int from, int count, bool marker) {
            QJsonArray records;
            if (from == 0)
                records.append(QJsonObject { { u"recordName"_s, u"----Root-Folder----"_s } });
            for (int i = from; i < from + count; ++i) {
                const QString name = u"Album %1"_s.arg(i);
                records.append(QJsonObject {
                    { u"recordName"_s, u"R%1"_s.arg(i) },
                    { u"fields"_s,
                      QJsonObject {
                          { u"albumNameEnc"_s,
                            QJsonObject { { u"value"_s, QString::fromLatin1(name.toUtf8().toBase64()) } } } } } });
            }
            // Deleted records must be dropped; keeping them would add one album per page.
            records.append(QJsonObject {
                { u"recordName"_s, u"gone"_s },
                { u"fields"_s, QJsonObject { { u"isDeleted"_s, QJsonObject { { u"value"_s, true } } } } } });
            // This name is not valid Base64, so the album is kept and shows its record name
            // instead.
            records.append(QJsonObject {
                { u"recordName"_s, u"Rbad%1"_s.arg(from) },
                { u"fields"_s, QJsonObject { { u"albumNameEnc"_s, QJsonObject { { u"value"_s, u"%%%"_s } } } } } });
            QJsonObject reply { { u"records"_s, records } };
            // The marker names the next start, here "next-200", and its absence tells the client
            // that this was the last page.
            if (marker)
                reply.insert(u"continuationMarker"_s, u"next-%1"_s.arg(from + count));
            return reply;
        };
        m_server->enqueueResponse(privateQuery, Response::fromJson(albumPage(0, 200, true)));
        m_server->enqueueResponse(privateQuery, Response::fromJson(albumPage(200, 60, false)));
        PhotosService photos(makeClient());
        const auto albums = runTask(photos.fetchAlbums());
        QVERIFY(albums && valueOf(*albums));
        // 200 and 60 named albums plus one with an unreadable name from each page make 262; the
        // root folder and the two deleted records are not counted.
        QCOMPARE(valueOf(*albums)->size(), 262);
        QCOMPARE(valueOf(*albums)->at(0).name, u"Album 0"_s);
        // The root folder is gone from the front, so the named albums fill 0 to 199 and the
        // unreadable one follows at 200.
        QCOMPARE(valueOf(*albums)->at(200).recordName, u"Rbad0"_s);
        QCOMPARE(valueOf(*albums)->at(200).name, u"Rbad0"_s);
        QCOMPARE(valueOf(*albums)->last().name, u"Rbad200"_s);
        const auto requests = m_server->requests();
        QCOMPARE(requests.size(), 2);
        QVERIFY(!requests.first().json().contains(u"continuationMarker"_s));
        QCOMPARE(requests.last().json().value(u"continuationMarker"_s).toString(), u"next-200"_s);
    }

    // Three assets share two masters, so two names are asked for. The reply knows only M1, which
    // gives a URL to both A1 and A2, while A3 simply has no entry.
    void thumbnailsLookEachMasterUpOnce()
    {
        const QJsonObject thumb { { u"resJPEGThumbRes"_s,
                                    QJsonObject {
                                        { u"value"_s, QJsonObject { { u"downloadURL"_s, u"http://thumb/1"_s } } } } } };
        m_server->setResponse(u"/database/1/com.apple.photos.cloud/production/private/records/lookup"_s,
                              Response::fromJson({ { u"records"_s,
                                                     QJsonArray { QJsonObject { { u"recordName"_s, u"M1"_s },
                                                                                { u"fields"_s, thumb } } } } }));
        PhotosService photos(makeClient());
        PhotoAsset a;
        a.recordName = u"A1"_s;
        a.masterRecordName = u"M1"_s;
        PhotoAsset b = a;
        b.recordName = u"A2"_s;
        PhotoAsset c = a;
        c.recordName = u"A3"_s;
        c.masterRecordName = u"M9"_s;
        const auto urls = runTask(photos.getBatchThumbUrls({ a, b, c }));
        QVERIFY(urls && valueOf(*urls));
        QCOMPARE(valueOf(*urls)->size(), 2);
        QCOMPARE(valueOf(*urls)->value(u"A2"_s), u"http://thumb/1"_s);
        const QJsonArray asked = m_server->requests().first().json().value(u"records"_s).toArray();
        QCOMPARE(asked.size(), 2);
    }

    void failedDownloadKeepsTheEarlierFile_data()
    {
        QTest::addColumn<int>("status");
        QTest::newRow("403") << 403;
        QTest::newRow("404") << 404;
    }

    // The error's body must never reach the target: the earlier content stays, and no .tmp file is
    // left beside it.
    void failedDownloadKeepsTheEarlierFile()
    {
        QFETCH(int, status);
        QTemporaryDir folder;
        const QString target = folder.filePath(u"IMG_1.JPG"_s);
        QFile earlier(target);
        QVERIFY(earlier.open(QIODevice::WriteOnly));
        earlier.write("earlier");
        // Closing flushes the text to disk, so the file is complete before the download starts.
        earlier.close();
        m_server->setResponse(u"/photo"_s, Response { status, "expired", "text/plain" });
        ICloudDownloadService downloads(std::make_shared<HttpClient>(true));
        const auto result = runTask(downloads.downloadFile(m_server->baseUrl() + u"photo"_s, target));
        QVERIFY(result && errorOf(*result));
        QCOMPARE(errorOf(*result)->kind, ICloudErrorType::networkError);
        QCOMPARE(errorOf(*result)->statusCode, std::optional<int>(status));
        QVERIFY(!QFile::exists(target + u".tmp"_s));
        QFile kept(target);
        QVERIFY(kept.open(QIODevice::ReadOnly));
        QCOMPARE(kept.readAll(), QByteArray("earlier"));
    }

    void downloadReplacesTheTarget()
    {
        QTemporaryDir folder;
        const QString target = folder.filePath(u"IMG_2.JPG"_s);
        QFile earlier(target);
        QVERIFY(earlier.open(QIODevice::WriteOnly));
        earlier.write("old");
        earlier.close();
        // Large enough that the body need not arrive in one read, so progress may be reported
        // several times.
        const QByteArray body(300000, 'p');
        m_server->setResponse(u"/photo"_s, Response { 200, body, "image/jpeg" });
        ICloudDownloadService downloads(std::make_shared<HttpClient>(true));
        qint64 lastReceived = 0;
        const auto result
            = runTask(downloads.downloadFile(m_server->baseUrl() + u"photo"_s, target,
                                             [&lastReceived](qint64 received, qint64) { lastReceived = received; }));
        QVERIFY(result && valueOf(*result));
        QCOMPARE(*valueOf(*result), target);
        // Only the last report is compared, since how the body is split up depends on the network.
        QCOMPARE(lastReceived, body.size());
        QFile written(target);
        QVERIFY(written.open(QIODevice::ReadOnly));
        QCOMPARE(written.readAll(), body);
        // The listing holds the target alone, so the temporary file is gone as well.
        QCOMPARE(QDir(folder.path()).entryList(QDir::Files), QStringList { u"IMG_2.JPG"_s });
        QCOMPARE(m_server->requests().first().headers.value("user-agent").left(11), QByteArray("Mozilla/5.0"));
    }

    // The three times must keep their order: the client gives up after 300 ms, the server would
    // answer after 5000, and the limit of 20000 for runTask() is only there to stop a hang.
    void silentDownloadTimesOut()
    {
        QTemporaryDir folder;
        Response silent { 200, "late" };
        silent.delayMs = 5000;
        m_server->setResponse(u"/photo"_s, silent);
        auto http = std::make_shared<HttpClient>(true);
        http->setTimeout(std::chrono::milliseconds(300));
        ICloudDownloadService downloads(http);
        const QString target = folder.filePath(u"x.JPG"_s);
        const auto result = runTask(downloads.downloadFile(m_server->baseUrl() + u"photo"_s, target), 20000);
        QVERIFY(result && errorOf(*result));
        QCOMPARE(errorOf(*result)->kind, ICloudErrorType::networkError);
        QVERIFY(!QFile::exists(target + u".tmp"_s));
        QVERIFY(!QFile::exists(target));
    }
};

// Q_OBJECT is used in a .cpp file, so the moc output has to be included after the class; without
// it the meta-object code would be missing at link time.
QTEST_GUILESS_MAIN(tst_CloudKitClient)
#include "tst_CloudKitClient.moc"
