#include "controller/icloud/ICloudProvider.h"
#include "db/ICloudPhotoCacheDb.h"
#include "service/ThumbnailBatch.h"
#include "service/ThumbnailCacheService.h"

#include "support/FakeICloud.h"
#include "support/RunTask.h"
#include "support/TestFileItems.h"
#include "support/TestWorld.h"
#include "util/secure/SecureSharedPreferences.h"

#include "lumafold/AppleEndpoints.h"
#include "lumafold/ICloudSession.h"

#include <QDir>
#include <QJsonArray>
#include <QTest>
#include <QTimer>

using namespace Qt::Literals::StringLiterals;

namespace {

QCoro::Task<> noWait(std::chrono::milliseconds)
{
    co_return;
}

lumafold::PhotoAsset assetFor(int id)
{
    lumafold::PhotoAsset asset;
    asset.recordName = u"A%1"_s.arg(id);
    asset.masterRecordName = u"M%1"_s.arg(id);
    asset.filename = u"IMG_%1.JPG"_s.arg(id, 4, 10, QChar(u'0'));
    asset.assetDate = QDateTime(QDate(2024, 3, 1), QTime(12, 0), Qt::UTC).addSecs(id);
    asset.addedDate = asset.assetDate;
    asset.size = 1000 + id;
    return asset;
}

FileItem photoItem(int id)
{
    const QString name = u"IMG_%1.JPG"_s.arg(id, 4, 10, QChar(u'0'));
    return testItem(std::nullopt, u"All Photos/"_s + name).id(u"A%1"_s.arg(id)).size(1000 + id);
}

} // namespace

// The thumbnail batch of the photo grid against a fake of Apple's services: how addresses are looked
// up, how many downloads run at once, what is fetched again and when the batch stops.
class tst_ThumbnailBatch : public QObject
{
    Q_OBJECT

    std::unique_ptr<TestWorld> m_world;
    std::unique_ptr<FakeICloud> m_fake;
    ICloudProvider &provider = ICloudProvider::instance();
    ThumbnailCacheService &cache = ThumbnailCacheService::instance();
    QString m_cacheFolder;

    // The photo cache holds assets 0 .. count-1 and the session is signed in.
    void prepare(int count, bool signIn = true)
    {
        QList<lumafold::PhotoAsset> assets;
        for (int i = 0; i < count; ++i)
            assets.append(assetFor(i));
        QVERIFY(
            runTask(ICloudPhotoCacheDb::instance().upsertAssets(assets, lumafold::LibraryType::personal), 30000)->ok());
        if (!signIn)
            return;
        QVERIFY(*runTask(
            m_world->secure().setString(u"icloud_session"_s, QString::fromUtf8(m_fake->storedSession().toJson()))));
        QCOMPARE(runTask(provider.restoreICloudSession(), 60000), std::optional<bool>(true));
        m_fake->server().clearRequests();
    }

    // The record names each lookup asked for, in order.
    QList<int> lookupSizes() const
    {
        QList<int> sizes;
        for (const FakeHttpServer::Request &request : m_fake->server().requests()) {
            if (request.path.endsWith(u"/records/lookup"_s))
                sizes.append(int(request.json().value(u"records"_s).toArray().size()));
        }
        return sizes;
    }

    struct Outcome
    {
        QHash<QString, QString> found;
        bool ended = false;
    };

    // Runs one batch over the items; shown answers whether the grid is still there.
    Outcome runBatch(
        const QList<FileItem> &items, std::function<bool()> shown = [] { return true; })
    {
        auto outcome = std::make_shared<Outcome>();
        ThumbnailBatchSink sink;
        sink.shown = std::move(shown);
        sink.known = [outcome](const QString &record) { return outcome->found.contains(record); };
        sink.found = [outcome](const QString &record, const QString &file) { outcome->found.insert(record, file); };
        outcome->ended = runTask(loadThumbnailsBatch(items, sink), 120000).has_value();
        return *outcome;
    }

private Q_SLOTS:
    void init()
    {
        m_world = std::make_unique<TestWorld>();
        QVERIFY(m_world->isReady());
        provider.reset();
        m_fake = std::make_unique<FakeICloud>();
        QVERIFY(m_fake->listen());
        const lumafold::AppleEndpoints endpoints = m_fake->endpoints();
        provider.setEndpointsFactory([endpoints](const QString &) { return endpoints; });
        provider.setCloudKitWait([](std::chrono::milliseconds d) { return noWait(d); });
        m_cacheFolder = m_world->dir().filePath(u"thumbnail_cache"_s);
        cache.setCacheDir(m_cacheFolder);
        cache.setLimitBytes(ThumbnailCacheService::defaultLimitBytes);
    }

    void cleanup()
    {
        cache.setCacheDir({});
        cache.setLimitBytes(ThumbnailCacheService::defaultLimitBytes);
        provider.reset();
        m_fake.reset();
        m_world.reset();
    }

    void batching_data()
    {
        QTest::addColumn<int>("photos");
        QTest::addColumn<QList<int>>("lookups");
        QTest::newRow("120 photos") << 120 << QList<int> { 50, 50, 20 };
        QTest::newRow("7 photos") << 7 << QList<int> { 7 };
    }

    // Addresses are asked for 50 photos at a time and downloads run 6 at once (and no more): every
    // photo ends with its thumbnail on disk under its record name.
    void batching()
    {
        QFETCH(int, photos);
        QFETCH(QList<int>, lookups);
        prepare(photos);
        m_fake->thumbDelayMs = 200;
        int inFlight = 0;
        int peak = 0;
        connect(&m_fake->server(), &FakeHttpServer::requestReceived, this, [&](const FakeHttpServer::Request &request) {
            if (!request.path.startsWith(u"/thumb/"_s))
                return;
            peak = std::max(peak, ++inFlight);
            // Half the answer's delay: a download of the next group cannot have started by then.
            QTimer::singleShot(100, this, [&] { --inFlight; });
        });
        QList<FileItem> items;
        for (int i = 0; i < photos; ++i)
            items.append(photoItem(i));
        FileItem noId = photoItem(9999);
        noId.ID.reset();
        items.append(noId);
        items.append(photoItem(5000)); // not in the photo cache

        const Outcome outcome = runBatch(items);
        QVERIFY(outcome.ended);
        QCOMPARE(lookupSizes(), lookups);
        QCOMPARE(peak, std::min(photos, 6));
        QCOMPARE(m_fake->thumbRequests, photos);
        QCOMPARE(outcome.found.size(), photos);
        QCOMPARE(outcome.found.value(u"A3"_s), m_cacheFolder + u"/A3.jpg"_s);
        QFile file(m_cacheFolder + u"/A3.jpg"_s);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), QByteArray("thumb-3"));
        disconnect(&m_fake->server(), nullptr, this, nullptr);
    }

    // A thumbnail address that answers 429 is tried again after a second and still arrives.
    void busyThumbnailTriedAgain()
    {
        prepare(3);
        m_fake->thumbStatuses.insert(u"1"_s, { 429 });
        const Outcome outcome = runBatch({ photoItem(0), photoItem(1), photoItem(2) });
        QCOMPARE(outcome.found.size(), 3);
        QCOMPARE(m_fake->thumbRequests, 4);
    }

    // Thumbnails on disk are taken from there, in a later batch (or run) without asking Apple again.
    void onDiskNotFetchedAgain()
    {
        prepare(8);
        QList<FileItem> items;
        for (int i = 0; i < 8; ++i)
            items.append(photoItem(i));
        QCOMPARE(runBatch(items).found.size(), 8);
        m_fake->server().clearRequests();
        m_fake->thumbRequests = 0;
        const Outcome again = runBatch(items);
        QCOMPARE(again.found.size(), 8);
        QCOMPARE(m_fake->thumbRequests, 0);
        QCOMPARE(lookupSizes(), QList<int>());
    }

    // A grid that is gone stops its batch before the next group of downloads.
    void goneGridStops()
    {
        prepare(20);
        QList<FileItem> items;
        for (int i = 0; i < 20; ++i)
            items.append(photoItem(i));
        int found = 0;
        auto outcome = std::make_shared<int>(0);
        ThumbnailBatchSink sink;
        sink.shown = [outcome] { return *outcome < 6; };
        sink.known = [](const QString &) { return false; };
        sink.found = [outcome](const QString &, const QString &) { ++*outcome; };
        QVERIFY(runTask(loadThumbnailsBatch(items, sink), 60000));
        found = *outcome;
        QCOMPARE(found, 6);
        QCOMPARE(m_fake->thumbRequests, 6);
    }

    // Without a sign-in (none stored) nothing is asked and the placeholders stay.
    void withoutSignIn()
    {
        prepare(3, false);
        const Outcome outcome = runBatch({ photoItem(0), photoItem(1), photoItem(2) });
        QVERIFY(outcome.ended);
        QVERIFY(outcome.found.isEmpty());
        QCOMPARE(lookupSizes(), QList<int>());
        QCOMPARE(m_fake->thumbRequests, 0);
    }

    // The batch trims the cache to its limit when it ends.
    void trimmedAfterBatch()
    {
        prepare(10);
        cache.setLimitBytes(30); // four thumbnails of 7 bytes
        QList<FileItem> items;
        for (int i = 0; i < 10; ++i)
            items.append(photoItem(i));
        QCOMPARE(runBatch(items).found.size(), 10);
        const auto total = [this] {
            qint64 bytes = 0;
            for (const QFileInfo &info : QDir(m_cacheFolder).entryInfoList(QDir::Files))
                bytes += info.size();
            return bytes;
        };
        QTRY_VERIFY_WITH_TIMEOUT(total() <= 30, 10000);
        QVERIFY(total() > 0);
    }
};

QTEST_GUILESS_MAIN(tst_ThumbnailBatch)
#include "tst_ThumbnailBatch.moc"
