/*
 * Checks how the adapter turns paths into folder and file listings, using a real cache database
 * filled once with six photos and three albums. initTestCase stores the data and builds the
 * adapter; the tests then only read, so they share one cache and differ in the path or the time
 * zone. Listings go through list(), which runs the adapter's coroutine to its end. The time zone
 * is changed for the whole process, so its original value is saved at the start and put back at
 * the end.
 */
#include "controller/icloud/ICloudRemoteAdapter.h"
#include "db/ICloudPhotoCacheDb.h"

#include "support/RunTask.h"
#include "support/TestDir.h"

#include <QTest>

#include <ctime>

using namespace Qt::Literals::StringLiterals;
using namespace lumafold;

namespace {

// The trailing Z in the date text makes it a UTC time whatever the zone of the computer. The
// master record gets a name of its own, such as "MP1" for "P1", so the two identifiers cannot be
// confused unnoticed.
PhotoAsset photo(const QString &id, const QString &name, const QString &utc, qint64 size = 100)
{
    PhotoAsset a;
    a.recordName = id;
    a.masterRecordName = u"M"_s + id;
    a.filename = name;
    a.assetDate = QDateTime::fromString(utc, Qt::ISODate);
    a.size = size;
    return a;
}

// An empty zone stands for a variable that was not set, so it is removed rather than set to
// nothing. This lets cleanupTestCase pass back whatever initTestCase read.
void setZone(const QByteArray &zone)
{
    if (zone.isEmpty())
        qunsetenv("TZ");
    else
        qputenv("TZ", zone);
    // The C library keeps its zone data until told to read TZ again.
    tzset();
}

} // namespace

// The virtual folder tree over a cache of a few photos: which folders and files each path lists, in
// every time zone of the computer.
class tst_ICloudRemoteAdapter : public QObject
{
    Q_OBJECT

    std::unique_ptr<TestDir> m_dir;
    std::unique_ptr<ICloudRemoteAdapter> m_adapter;
    // The value of TZ from before the tests, needed by cleanupTestCase.
    QByteArray m_zone;

    // A failed listing returns an empty list and prints a warning, which tells a time-out from an
    // error of the adapter.
    QList<FileItem> list(const QString &path)
    {
        const auto items = runTask(m_adapter->listDirectory(path));
        if (!items || !*items) {
            qWarning("listing failed: %s", items ? qPrintable(items->error()) : "time-out");
            return {};
        }
        return items->value();
    }

    // Keeps the order of the listing, so comparing the names also checks the sorting.
    static QStringList namesOf(const QList<FileItem> &items)
    {
        QStringList names;
        for (const FileItem &item : items)
            names.append(item.Name);
        return names;
    }

    static QStringList pathsOf(const QList<FileItem> &items)
    {
        QStringList paths;
        for (const FileItem &item : items)
            paths.append(item.Path);
        return paths;
    }

private Q_SLOTS:
    void initTestCase()
    {
        // Read before any test calls setZone.
        m_zone = qgetenv("TZ");
        m_dir = std::make_unique<TestDir>();
        ICloudPhotoCacheDb &cache = ICloudPhotoCacheDb::instance();
        // The cache is a singleton, so it is directed to folders of the test directory before
        // anything is written.
        QVERIFY(runTask(cache.setFolders(m_dir->createDir(u"data"_s), m_dir->createDir(u"documents"_s))));
        // P1 and P3 lie one hour apart on either side of midnight UTC. In Tokyo P1 already falls
        // on 10 March, and in New York P3 still falls on 9 March, so grouping by local date would
        // misplace one of them in either zone. P1 and P2 share a name and a UTC day but differ in
        // size.
        const QList<PhotoAsset> personal {
            photo(u"P1"_s, u"IMG_0001.JPG"_s, u"2024-03-09T23:30:00Z"_s, 11),
            photo(u"P2"_s, u"IMG_0001.JPG"_s, u"2024-03-09T08:00:00Z"_s, 22),
            photo(u"P3"_s, u"clip.MP4"_s, u"2024-03-10T00:30:00Z"_s),
            photo(u"P4"_s, u"c.png"_s, u"2024-11-02T12:00:00Z"_s),
            photo(u"P5"_s, u"old.heic"_s, u"2023-07-01T12:00:00Z"_s),
        };
        QVERIFY(runTask(cache.upsertAssets(personal, LibraryType::personal))->ok());
        QVERIFY(runTask(cache.upsertAssets({ photo(u"S1"_s, u"shared.jpg"_s, u"2022-01-05T00:00:00Z"_s) },
                                           LibraryType::shared))
                    ->ok());
        // R2 and R3 share a title that contains a slash, so a path can neither be split at each
        // slash nor name one album uniquely.
        QVERIFY(runTask(cache.upsertAlbums({ { u"R1"_s, u"Trips"_s, AlbumType::user, std::nullopt },
                                             { u"R2"_s, u"Trips/2024"_s, AlbumType::user, std::nullopt },
                                             { u"R3"_s, u"Trips/2024"_s, AlbumType::user, std::nullopt } }))
                    ->ok());
        QVERIFY(runTask(cache.addAssetAlbum(u"P5"_s, u"R1"_s))->ok());
        QVERIFY(runTask(cache.addAssetAlbum(u"P4"_s, u"R2"_s))->ok());
        QVERIFY(runTask(cache.addAssetAlbum(u"P3"_s, u"R3"_s))->ok());
        // A membership of an asset that is not cached is dropped by the join.
        QVERIFY(runTask(cache.addAssetAlbum(u"gone"_s, u"R2"_s))->ok());
        m_adapter = std::make_unique<ICloudRemoteAdapter>(cache, RemoteItem::createSynthetic(u"iCloud Photos"_s));
    }

    // Puts the zone back and takes the folders away from the cache singleton, which outlives this
    // test class's directory.
    void cleanupTestCase()
    {
        setZone(m_zone);
        runTask(ICloudPhotoCacheDb::instance().setFolders(QString(), QString()));
    }

    void paths_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<QStringList>("paths");
        const QStringList roots = ICloudRemoteAdapter::rootFolderNames();
        // The shared library repeats the same root folders. Their names are equal to the personal
        // ones; only the paths carry the "Shared Library/" prefix.
        QStringList sharedRoots;
        for (const QString &name : roots)
            sharedRoots.append(u"Shared Library/"_s + name);
        // The day's two photos have the same name, so the name appears twice and neither entry
        // replaces the other.
        const QStringList day { u"IMG_0001.JPG"_s, u"IMG_0001.JPG"_s };
        QTest::newRow("root") << QString() << roots << roots;
        QTest::newRow("lone slash") << u"/"_s << roots << roots;
        QTest::newRow("shared root") << u"Shared Library"_s << roots << sharedRoots;
        QTest::newRow("years") << u"All Photos"_s << QStringList { u"2024"_s, u"2023"_s }
                               << QStringList { u"All Photos/2024"_s, u"All Photos/2023"_s };
        // Leading, doubled and trailing slashes are ignored, and the paths in the result are built
        // without them. Months are listed in ascending order, while years come newest first.
        QTest::newRow("months, stray slashes") << u"/All Photos//2024/"_s << QStringList { u"03"_s, u"11"_s }
                                               << QStringList { u"All Photos/2024/03"_s, u"All Photos/2024/11"_s };
        QTest::newRow("days") << u"All Photos/2024/03"_s << QStringList { u"09"_s, u"10"_s }
                              << QStringList { u"All Photos/2024/03/09"_s, u"All Photos/2024/03/10"_s };
        QTest::newRow("day 09") << u"All Photos/2024/03/09"_s << day
                                << QStringList { u"All Photos/2024/03/09/IMG_0001.JPG"_s,
                                                 u"All Photos/2024/03/09/IMG_0001.JPG"_s };
        // The day is found without its leading zero, and the resulting paths keep the spelling
        // that was asked for.
        QTest::newRow("day 9") << u"All Photos/2024/03/9"_s << day
                               << QStringList { u"All Photos/2024/03/9/IMG_0001.JPG"_s,
                                                u"All Photos/2024/03/9/IMG_0001.JPG"_s };
        // February 2024 has 29 days, so day 38 is 38 - 29 = 9 March and lists the same two photos.
        QTest::newRow("day 38 of February rolls over")
            << u"All Photos/2024/02/38"_s << day
            << QStringList { u"All Photos/2024/02/38/IMG_0001.JPG"_s, u"All Photos/2024/02/38/IMG_0001.JPG"_s };
        // A month that is not a number gives an empty listing, not an error.
        QTest::newRow("month xx") << u"All Photos/2024/xx/01"_s << QStringList() << QStringList();
        QTest::newRow("fifth level") << u"All Photos/2024/03/09/more"_s << QStringList() << QStringList();
        // Albums with the same title are listed once each, with identical paths.
        QTest::newRow("albums") << u"Albums"_s << QStringList { u"Trips"_s, u"Trips/2024"_s, u"Trips/2024"_s }
                                << QStringList { u"Albums/Trips"_s, u"Albums/Trips/2024"_s, u"Albums/Trips/2024"_s };
        // The rest of the path is taken as one title. Of the two albums that bear it, R2 is used:
        // its member is P4, c.png, while clip.MP4 in R3 does not appear.
        QTest::newRow("album with a slash, first of its name")
            << u"Albums/Trips/2024"_s << QStringList { u"c.png"_s } << QStringList { u"Albums/Trips/2024/c.png"_s };
        QTest::newRow("album") << u"Albums/Trips"_s << QStringList { u"old.heic"_s }
                               << QStringList { u"Albums/Trips/old.heic"_s };
        QTest::newRow("unknown album") << u"Albums/Nowhere"_s << QStringList() << QStringList();
        // The folder is known but has not been loaded, and listing it gives an empty result.
        QTest::newRow("smart folder not loaded") << u"Favorites"_s << QStringList() << QStringList();
        QTest::newRow("shared years") << u"Shared Library/All Photos"_s << QStringList { u"2022"_s }
                                      << QStringList { u"Shared Library/All Photos/2022"_s };
        QTest::newRow("outside the tree") << u"Nowhere/2024"_s << QStringList() << QStringList();
    }

    void paths()
    {
        QFETCH(QString, path);
        QFETCH(QStringList, names);
        QFETCH(QStringList, paths);
        const QList<FileItem> items = list(path);
        QCOMPARE(namesOf(items), names);
        QCOMPARE(pathsOf(items), paths);
    }

    // The zones lie on opposite sides of UTC, so a shift of the date in either direction would be
    // noticed.
    void dayFollowsUtcInEveryZone_data()
    {
        QTest::addColumn<QByteArray>("zone");
        QTest::newRow("Tokyo") << QByteArray("Asia/Tokyo");
        QTest::newRow("New York") << QByteArray("America/New_York");
    }

    void dayFollowsUtcInEveryZone()
    {
        QFETCH(QByteArray, zone);
        // Stays in force for later tests too, until the next setZone call.
        setZone(zone);
        QCOMPARE(namesOf(list(u"All Photos/2024/03"_s)), (QStringList { u"09"_s, u"10"_s }));
        const QList<FileItem> day = list(u"All Photos/2024/03/09"_s);
        QCOMPARE(day.size(), 2);
        // Newest first; same name and path, different identifiers.
        QCOMPARE(day[0].ID, std::optional<QString>(u"P1"_s));
        QCOMPARE(day[1].ID, std::optional<QString>(u"P2"_s));
        // The time is written in UTC with milliseconds, although the process runs in another zone.
        QCOMPARE(day[0].ModTime, u"2024-03-09T23:30:00.000Z"_s);
        QCOMPARE(day[0].Size, qint64(11));
        // Derived from the .JPG ending; the cached asset was given no type.
        QCOMPARE(day[0].MimeType, u"image/jpeg"_s);
        QCOMPARE(day[0].Remote, std::optional<QString>(u"lumafold:"_s));
        QVERIFY(!day[0].IsDir);
        QVERIFY(day[0].remoteItem);
        QCOMPARE(namesOf(list(u"All Photos/2024/03/10"_s)), QStringList { u"clip.MP4"_s });

        // Folders carry no time, size or identifier, so callers have to look at IsDir before
        // relying on those fields.
        const FileItem folder = list(u"All Photos"_s).first();
        QVERIFY(folder.IsDir);
        QCOMPARE(folder.ModTime, QString());
        QCOMPARE(folder.Size, qint64(0));
        QVERIFY(!folder.ID);
    }

    // The type depends on the file name's ending, without regard to case. MP4 maps to
    // video/quicktime like the other expectations of this table, and a missing or unlisted ending
    // falls back to application/octet-stream.
    void mimeTypes_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("mime");
        QTest::newRow("HEIC") << u"IMG_0001.HEIC"_s << u"image/heic"_s;
        QTest::newRow("jpeg") << u"a.jpeg"_s << u"image/jpeg"_s;
        QTest::newRow("tif") << u"scan.tif"_s << u"image/tiff"_s;
        QTest::newRow("MP4") << u"clip.MP4"_s << u"video/quicktime"_s;
        QTest::newRow("no dot") << u"README"_s << u"application/octet-stream"_s;
        QTest::newRow("other") << u"a.raw"_s << u"application/octet-stream"_s;
    }

    void mimeTypes()
    {
        QFETCH(QString, name);
        QFETCH(QString, mime);
        QCOMPARE(ICloudRemoteAdapter::mimeTypeOf(name), mime);
    }
};

// A QCoreApplication is enough for these tests, as they need an event loop for the coroutines but
// no windows.
QTEST_GUILESS_MAIN(tst_ICloudRemoteAdapter)
#include "tst_ICloudRemoteAdapter.moc"
