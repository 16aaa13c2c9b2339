#include "service/ThumbnailCacheService.h"

#include "support/FakeHttpServer.h"
#include "support/ManualClock.h"
#include "support/RunTask.h"
#include "support/TestDir.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QTest>

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr qint64 MiB = 1024 * 1024;

// A file of the given size (sparse: no disk space) last read at the given time.
void makeFile(const QString &path, qint64 size, const QDateTime &accessed)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QVERIFY(file.resize(size));
    QVERIFY(file.setFileTime(accessed, QFileDevice::FileAccessTime));
    QVERIFY(file.setFileTime(accessed, QFileDevice::FileModificationTime));
}

QStringList filesIn(const QString &folder)
{
    QStringList names = QDir(folder).entryList(QDir::Files);
    names.sort();
    return names;
}

} // namespace

// The thumbnail files on disk: their names, the download with its waits between tries, and the
// trimming of the folder to its limit.
class tst_ThumbnailCache : public QObject
{
    Q_OBJECT

    ThumbnailCacheService &cache = ThumbnailCacheService::instance();
    std::unique_ptr<TestDir> m_dir;

private Q_SLOTS:
    void init()
    {
        m_dir = std::make_unique<TestDir>();
        cache.setCacheDir(m_dir->filePath(u"thumbnail_cache"_s));
        cache.setLimitBytes(ThumbnailCacheService::defaultLimitBytes);
    }

    void cleanup()
    {
        cache.setCacheDir({});
        m_dir.reset();
    }

    void fileNames_data()
    {
        QTest::addColumn<QString>("record");
        QTest::addColumn<QString>("file");
        QTest::newRow("plain") << u"AbC-1_2.x"_s << u"AbC-1_2.x"_s;
        QTest::newRow("slash and plus") << u"Ab/c+d=="_s << u"Ab_c_d__"_s;
        QTest::newRow("climbing out") << u"../../etc/passwd"_s << u".._.._etc_passwd"_s;
        QTest::newRow("not ASCII") << u"Fotó"_s << u"Fot_"_s;
    }

    void fileNames()
    {
        QFETCH(QString, record);
        QFETCH(QString, file);
        QCOMPARE(ThumbnailCacheService::fileNameForRecord(record), file);
    }

    // The cache folder is made on first use, with its missing parents, and a record's file is found
    // under its cleaned name; a record with no file is none.
    void cachedThumbnail()
    {
        const QString folder = cache.cacheDir();
        QCOMPARE(folder, m_dir->filePath(u"thumbnail_cache"_s));
        QVERIFY(QFileInfo(folder).isDir());
        QCOMPARE(cache.getCachedThumbnail(u"A/1"_s), std::nullopt);
        m_dir->createFile(u"thumbnail_cache/A_1.jpg"_s, "jpeg");
        QCOMPARE(cache.getCachedThumbnail(u"A/1"_s), std::optional<QString>(folder + u"/A_1.jpg"_s));
    }

    void download_data()
    {
        QTest::addColumn<QList<int>>("statuses");
        QTest::addColumn<QList<qint64>>("waits");
        QTest::addColumn<bool>("stored");
        QTest::newRow("at once") << QList<int> { 200 } << QList<qint64> {} << true;
        QTest::newRow("429, 429, 200") << QList<int> { 429, 429, 200 } << QList<qint64> { 1000, 2000 } << true;
        QTest::newRow("503 four times") << QList<int> { 503, 503, 503, 503 } << QList<qint64> { 1000, 2000, 4000 }
                                        << false;
        QTest::newRow("404 gives up") << QList<int> { 404 } << QList<qint64> {} << false;
        QTest::newRow("500 gives up") << QList<int> { 500 } << QList<qint64> {} << false;
    }

    // Each try waits for exactly its time on the clock before it goes out; what the last try brought
    // is the answer.
    void download()
    {
        QFETCH(QList<int>, statuses);
        QFETCH(QList<qint64>, waits);
        QFETCH(bool, stored);
        ScopedManualClock clock;
        FakeHttpServer server;
        QVERIFY(server.listen());
        for (int status : std::as_const(statuses)) {
            const FakeHttpServer::Response response { status,
                                                      status == 200 ? QByteArray("picture") : QByteArray("busy"),
                                                      "image/jpeg" };
            server.enqueueResponse(u"/t/1"_s, response);
        }

        std::optional<QString> result;
        bool done = false;
        auto run = [&]() -> QCoro::Task<> {
            result = co_await cache.downloadAndCache(u"A+1"_s, server.baseUrl() + u"t/1"_s);
            done = true;
        };
        auto task = run();
        for (int i = 0; i < waits.size(); ++i) {
            QTRY_COMPARE_WITH_TIMEOUT(server.requestCount(u"/t/1"_s), i + 1, 10000);
            QTRY_COMPARE_WITH_TIMEOUT(clock->pendingTimers(), 1, 10000);
            clock->advance(waits[i] - 1);
            // Time passes on purpose: a millisecond early, no retry may go out.
            QTest::qWait(50);
            QCOMPARE(server.requestCount(u"/t/1"_s), i + 1);
            clock->advance(1);
        }
        QTRY_VERIFY_WITH_TIMEOUT(done, 10000);
        QCOMPARE(server.requestCount(u"/t/1"_s), int(statuses.size()));
        QCOMPARE(clock->pendingTimers(), 0);
        const QString file = m_dir->filePath(u"thumbnail_cache/A_1.jpg"_s);
        QCOMPARE(result, stored ? std::optional<QString>(file) : std::nullopt);
        QCOMPARE(QFile::exists(file), stored);
        if (stored)
            QCOMPARE(m_dir->readFile(u"thumbnail_cache/A_1.jpg"_s), QByteArray("picture"));
    }

    void prune_data()
    {
        QTest::addColumn<QList<qint64>>("sizesMiB"); // file i was read i hours ago: the last is the oldest
        QTest::addColumn<qint64>("extraBytes"); // added to the first file
        QTest::addColumn<QStringList>("kept");
        // 21 files of 10 MiB: the least recently read goes, 200 MiB remain.
        QStringList all20;
        for (int i = 0; i < 20; ++i)
            all20 << u"f%1.jpg"_s.arg(i, 2, 10, QChar(u'0'));
        QTest::newRow("210 MiB") << QList<qint64>(21, 10) << qint64(0) << all20;
        QTest::newRow("exactly 200 MiB is left alone") << QList<qint64>(20, 10) << qint64(0) << all20;
        QStringList all20but19 = all20;
        all20but19.removeLast();
        QTest::newRow("one byte over") << QList<qint64>(20, 10) << qint64(1) << all20but19;
        // The order is the access time alone: the oldest goes even where a newer one would have sufficed.
        QTest::newRow("oldest first, whatever the size")
            << QList<qint64> { 30, 40, 150 } << qint64(0) << QStringList { u"f00.jpg"_s, u"f01.jpg"_s };
    }

    // The default limit of 200 MiB, on sparse files that take no room.
    void prune()
    {
        QFETCH(QList<qint64>, sizesMiB);
        QFETCH(qint64, extraBytes);
        QFETCH(QStringList, kept);
        const QString folder = cache.cacheDir();
        const QDateTime now = QDateTime::currentDateTimeUtc();
        for (int i = 0; i < sizesMiB.size(); ++i) {
            makeFile(folder + u"/f%1.jpg"_s.arg(i, 2, 10, QChar(u'0')), sizesMiB[i] * MiB + (i == 0 ? extraBytes : 0),
                     now.addSecs(-3600 * (i + 1)));
        }
        // A sub-folder is neither counted nor removed.
        QDir(folder).mkdir(u"sub"_s);
        QVERIFY(runTask(cache.pruneIfNeeded(), 30000));
        QCOMPARE(filesIn(folder), kept);
        QVERIFY(QFileInfo(folder + u"/sub"_s).isDir());
    }

    // A hit counts as an access: a thumbnail the grid just showed outlives older ones.
    void hitRefreshesAccess()
    {
        cache.setLimitBytes(250);
        const QString folder = cache.cacheDir();
        const QDateTime now = QDateTime::currentDateTimeUtc();
        makeFile(folder + u"/old.jpg"_s, 100, now.addDays(-3));
        makeFile(folder + u"/mid.jpg"_s, 100, now.addDays(-2));
        makeFile(folder + u"/new.jpg"_s, 100, now.addDays(-1));
        QVERIFY(cache.getCachedThumbnail(u"old"_s));
        QVERIFY(runTask(cache.pruneIfNeeded(), 30000));
        QCOMPARE(filesIn(folder), (QStringList { u"new.jpg"_s, u"old.jpg"_s }));
    }
};

QTEST_GUILESS_MAIN(tst_ThumbnailCache)
#include "tst_ThumbnailCache.moc"
