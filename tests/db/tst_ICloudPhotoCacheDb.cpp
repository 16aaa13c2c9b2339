/*
 * Runs the process-wide photo cache against a new temporary folder for each test and checks both
 * what its calls return and what they leave on disk. A cache call gives a task, and runTask waits
 * for it; its result is an optional that is empty when the task did not finish, around a result
 * that may itself be a failure. The cache opens its file on first use, so tests arrange folders
 * and files first and then make a call to set the opening off. RawFile reaches the same file over
 * a separate connection, to lay down an older schema or to read and write rows without the cache's
 * own checks.
 */
#include "db/Database.h"
#include "db/ICloudPhotoCacheDb.h"

#include "support/RunTask.h"
#include "support/TestDir.h"

#include <QFile>
#include <QSemaphore>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTest>

using namespace Qt::Literals::StringLiterals;
using namespace lumafold;

namespace {

// A connection of the test's own onto a cache file, for building old files and writing raw rows.
class RawFile
{
public:
    // Qt keeps connections in a registry by name, and adding one under a name in use replaces the
    // earlier one. The counter gives raw-1, raw-2 and so on, so two RawFile objects can be alive
    // together.
    explicit RawFile(const QString &path)
        : m_name(u"raw-"_s + QString::number(++s_count))
    {
        // SQLite creates a missing file when it opens it, which storedVersions relies on to build
        // a database from nothing. The folder has to exist already; init() makes it.
        QSqlDatabase db = QSqlDatabase::addDatabase(u"QSQLITE"_s, m_name);
        db.setDatabaseName(path);
        m_open = db.open();
    }
    ~RawFile()
    {
        // Passing false returns the connection without reopening it. The handle is a temporary
        // that is gone by the end of this statement, as removeDatabase needs: a connection removed
        // while a handle still refers to it draws a warning and leaves that handle unusable.
        QSqlDatabase::database(m_name, false).close();
        QSqlDatabase::removeDatabase(m_name);
    }
    bool isOpen() const { return m_open; }
    bool exec(const QString &statement, const QVariantList &values = {})
    {
        QSqlQuery query(QSqlDatabase::database(m_name, false));
        query.prepare(statement);
        for (const QVariant &value : values)
            query.addBindValue(value);
        return query.exec();
    }
    // Returns the first column of the first row. A failed statement and an empty result both give
    // an invalid QVariant, whose toInt() is 0.
    QVariant scalar(const QString &statement)
    {
        QSqlQuery query(QSqlDatabase::database(m_name, false));
        if (!query.exec(statement) || !query.next())
            return {};
        return query.value(0);
    }

private:
    static inline int s_count = 0;
    QString m_name;
    bool m_open = false;
};

// Builds an asset whose names all follow from the id: "A1" gives master record "MA1" and file name
// "A1.JPG". Times are passed with a trailing Z and so parse as UTC, whatever time zone the machine
// is in.
PhotoAsset asset(const QString &id, const QString &utc)
{
    PhotoAsset a;
    a.recordName = id;
    a.masterRecordName = u"M"_s + id;
    a.filename = id + u".JPG"_s;
    a.assetDate = QDateTime::fromString(utc, Qt::ISODate);
    a.size = 10;
    return a;
}

} // namespace

// The photo cache's file: where it lives, its one shared opening, its schema versions, and reading
// rows that an older or damaged file holds.
class tst_ICloudPhotoCacheDb : public QObject
{
    Q_OBJECT

    std::unique_ptr<TestDir> m_dir;
    // The singleton outlives each test's folder and carries its state from one test to the next.
    // That is why init() and cleanup() both set its folders, and why opening counts are compared
    // as differences.
    ICloudPhotoCacheDb &cache = ICloudPhotoCacheDb::instance();

    QString dataFolder() { return m_dir->createDir(u"data"_s); }
    QString cachePath() { return m_dir->filePath(u"data/lumafold_cache.db"_s); }

private Q_SLOTS:
    void init()
    {
        // Runs before each test and each data row, so no cache file is left over from an earlier
        // case.
        m_dir = std::make_unique<TestDir>();
        QVERIFY(runTask(cache.setFolders(dataFolder(), m_dir->createDir(u"documents"_s))));
    }

    void cleanup()
    {
        // The cache is pointed away from the folder first and the folder deleted after, so the
        // singleton is not left with paths into a directory that is gone.
        runTask(cache.setFolders(QString(), QString()));
        m_dir.reset();
    }

    void concurrentCallersShareOneOpening()
    {
        // A file where the data folder should be: the opening fails for both callers, the next call
        // opens again.
        QVERIFY(runTask(cache.setFolders(m_dir->filePath(u"blocked/inner"_s), QString())));
        // With "blocked" an ordinary file, "blocked/inner" cannot be created as a directory.
        // Setting the folders succeeded above all the same, since the path is put to use only at
        // the first opening.
        QFile blocker(m_dir->filePath(u"blocked"_s));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        const int before = cache.openingCount();
        // The database worker is held until both callers have asked: a task runs from the moment it is made,
        // and a worker quicker than this thread would otherwise end the first opening before the second
        // caller comes, which then rightly opens again.
        QSemaphore workerHeld;
        // The semaphore starts at zero, so the worker waits here until the release below. Keep
        // QVERIFY out of the lines between: a failed check returns from the function, which would
        // destroy the semaphore while the worker still waits on it.
        dbdetail::postToWorker([&workerHeld] { workerHeld.acquire(); });
        auto first = cache.getSyncToken();
        auto second = cache.getSyncedCount();
        workerHeld.release();
        const auto token = runTask(std::move(first));
        const auto count = runTask(std::move(second));
        // The first operand says the task finished, the second that it finished with a failure. A
        // timeout therefore cannot pass for the expected error.
        QVERIFY(token && !*token);
        QVERIFY(count && !*count);
        // A failed opening counts too, and the two callers together account for one.
        QCOMPARE(cache.openingCount(), before + 1);

        // Once the obstacle is gone the earlier failure must not stick. The worker needs no
        // holding for this pair: an opening that succeeded is shared with later callers, so the
        // count reaches before + 2 whatever the timing.
        QVERIFY(QFile::remove(m_dir->filePath(u"blocked"_s)));
        auto third = cache.getSyncedCount();
        auto fourth = cache.getSyncToken();
        const auto counted = runTask(std::move(third));
        const auto read = runTask(std::move(fourth));
        QVERIFY(counted && *counted);
        QCOMPARE(counted->value(), qint64(0));
        // A token that was never stored is a successful read with an empty value, not an error.
        QVERIFY(read && *read && !read->value());
        QCOMPARE(cache.openingCount(), before + 2);
    }

    void emptyUpsertOpensNothing()
    {
        const int before = cache.openingCount();
        // Empty lists succeed without touching the database, so the opening count stays put and no
        // file appears in the data folder.
        QVERIFY(runTask(cache.upsertAssets({}, LibraryType::personal))->ok());
        QVERIFY(runTask(cache.deleteAssets({}))->ok());
        QCOMPARE(cache.openingCount(), before);
        QVERIFY(!QFile::exists(cachePath()));
    }

    void olderFileMovesToTheDataFolder()
    {
        const QString legacy = m_dir->filePath(u"documents/lumafold_cache.db"_s);
        // Filled through the cache itself, then moved back to where an older version kept it.
        QVERIFY(
            runTask(cache.upsertAssets({ asset(u"A1"_s, u"2024-03-09T10:00:00Z"_s) }, LibraryType::personal))->ok());
        // Setting the folders again, even to the same paths, makes the next call open afresh.
        // Without it the cache would still be working on the file that is renamed below.
        QVERIFY(runTask(cache.setFolders(dataFolder(), m_dir->createDir(u"documents"_s))));
        QVERIFY(QFile::rename(cachePath(), legacy));

        // This first use finds no file in the data folder and one in the documents folder. The
        // count of 1 shows that the old file was taken over; a newly created cache would give 0.
        const auto count = runTask(cache.getSyncedCount());
        QVERIFY(count && *count);
        QCOMPARE(count->value(), qint64(1));
        QVERIFY(QFile::exists(cachePath()));
        QVERIFY(!QFile::exists(legacy));
        QCOMPARE(cache.filePath(), cachePath());
    }

    void storedVersions_data()
    {
        QTest::addColumn<int>("version");
        QTest::addColumn<qint64>("assetsKept");
        // The current schema version is 2, as the end of the test checks. Version 1 lies below it
        // and is upgraded in place; version 3 lies above it, and its contents are discarded.
        QTest::newRow("version 1 keeps its assets") << 1 << qint64(1);
        QTest::newRow("version 3 starts empty") << 3 << qint64(0);
    }

    void storedVersions()
    {
        QFETCH(int, version);
        QFETCH(qint64, assetsKept);
        {
            // The inner block closes this connection before the cache makes its first call, so the
            // cache meets a finished file, as after a restart.
            RawFile raw(cachePath());
            QVERIFY(raw.isOpen());
            QVERIFY(raw.exec(u"CREATE TABLE icloud_assets (record_name TEXT PRIMARY KEY, master_record TEXT NOT NULL, "
                             "filename TEXT NOT NULL, asset_date INTEGER NOT NULL, added_date INTEGER, size INTEGER "
                             "NOT NULL, width INTEGER, height INTEGER, asset_type TEXT NOT NULL, item_type TEXT, "
                             "is_live_photo INTEGER DEFAULT 0, versions_json TEXT, library_type TEXT DEFAULT "
                             "'personal', synced_at INTEGER NOT NULL)"_s));
            // library_type is left out and takes its default 'personal', the library that
            // queryByAlbum asks for further down.
            QVERIFY(raw.exec(u"INSERT INTO icloud_assets (record_name, master_record, filename, asset_date, size, "
                             "asset_type, synced_at) VALUES ('A1', 'M1', 'a.jpg', 0, 1, 'image', 0)"_s));
            // The old membership table had another shape; its rows are dropped.
            QVERIFY(raw.exec(u"CREATE TABLE icloud_asset_albums (asset TEXT, album TEXT)"_s));
            QVERIFY(raw.exec(u"INSERT INTO icloud_asset_albums VALUES ('A1', 'X')"_s));
            QVERIFY(raw.exec(u"CREATE TABLE icloud_albums (record_name TEXT PRIMARY KEY, name TEXT NOT NULL, "
                             "album_type TEXT NOT NULL, smart_type TEXT, library_type TEXT DEFAULT 'personal', "
                             "synced_at INTEGER NOT NULL)"_s));
            QVERIFY(raw.exec(u"CREATE TABLE icloud_sync_state (library_type TEXT PRIMARY KEY, total_count INTEGER, "
                             "synced_count INTEGER, last_sync INTEGER, sync_token TEXT)"_s));
            QVERIFY(raw.exec(u"PRAGMA user_version = %1"_s.arg(version)));
        }
        const auto count = runTask(cache.getSyncedCount());
        QVERIFY(count && *count);
        QCOMPARE(count->value(), assetsKept);
        // Succeeds for version 3 as well, where asset A1 no longer exists: a membership row does
        // not need its asset to be present.
        QVERIFY(runTask(cache.addAssetAlbum(u"A1"_s, u"R1"_s))->ok());
        QVERIFY(runTask(cache.addAssetSmartFolder(u"A1"_s, SmartFolderType::favorites))->ok());
        QVERIFY(
            runTask(cache.upsertAlbums({ PhotoAlbum { u"R1"_s, u"Trip"_s, AlbumType::user, std::nullopt } }))->ok());
        const auto inAlbum = runTask(cache.queryByAlbum(u"R1"_s, LibraryType::personal));
        QVERIFY(inAlbum && *inAlbum);
        // The membership is there in both cases, but the query returns assets. It finds A1 after
        // version 1 and nothing after version 3.
        QCOMPARE(inAlbum->value().size(), int(assetsKept));
        RawFile raw(cachePath());
        QCOMPARE(raw.scalar(u"PRAGMA user_version"_s).toInt(), 2);
        // One row, the A1 and R1 link added above. If the old A1 and X row had survived, there
        // would be two.
        QCOMPARE(raw.scalar(u"SELECT COUNT(*) FROM icloud_asset_albums"_s).toInt(), 1);
    }

    void rowsReadSafely_data()
    {
        QTest::addColumn<QVariant>("versionsJson");
        QTest::addColumn<QList<int>>("versions"); // PhotoVersion values present
        QTest::addColumn<qint64>("originalSize");
        // A QVariant built from a type alone is a typed null, which is bound as SQL NULL and not
        // as empty text.
        QTest::newRow("NULL") << QVariant(QMetaType::fromType<QString>()) << QList<int>() << qint64(0);
        QTest::newRow("not JSON") << QVariant(u"{broken"_s) << QList<int>() << qint64(0);
        QTest::newRow("not an object") << QVariant(u"[1, 2]"_s) << QList<int>() << qint64(0);
        QTest::newRow("unknown key counts as original")
            << QVariant(u"{\"bogus\": {\"size\": 1}}"_s) << QList<int> { int(PhotoVersion::original) } << qint64(1);
        // Entries are taken in the order of the text and reading stops at the first bad one:
        // "original" stays, "medium" has text for a size, and the valid "thumb" after it is lost.
        // In alphabetical order "medium" would come first and nothing would be kept.
        QTest::newRow("a broken entry keeps the ones before it")
            << QVariant(u"{\"original\": {\"size\": 5}, \"medium\": {\"size\": \"x\"}, \"thumb\": {\"size\": 2}}"_s)
            << QList<int> { int(PhotoVersion::original) } << qint64(5);
    }

    void rowsReadSafely()
    {
        QFETCH(QVariant, versionsJson);
        QFETCH(QList<int>, versions);
        QFETCH(qint64, originalSize);
        // Called for its side effect: the cache has to create the file and its tables before the
        // raw insert below can work.
        QVERIFY(runTask(cache.getSyncToken())->ok());
        {
            RawFile raw(cachePath());
            // NULL is written out for is_live_photo, so a column default cannot hide how the
            // reader treats a missing flag.
            QVERIFY(raw.exec(u"INSERT INTO icloud_assets (record_name, master_record, filename, asset_date, "
                             "added_date, size, width, height, asset_type, item_type, is_live_photo, versions_json, "
                             "synced_at) VALUES ('A1', 'M1', 'a.mov', 1000, NULL, 7, NULL, NULL, 'movie', NULL, NULL, "
                             "?, 0)"_s,
                             { versionsJson }));
        }
        const auto read = runTask(cache.getAssetByRecordName(u"A1"_s));
        QVERIFY(read && *read && read->value());
        const PhotoAsset &a = *read->value();
        // A missing date reads as the start of 1970 in UTC, not as an invalid QDateTime.
        QCOMPARE(a.addedDate, QDateTime::fromMSecsSinceEpoch(0, Qt::UTC));
        QCOMPARE(a.width, 0);
        QCOMPARE(a.height, 0);
        QCOMPARE(a.itemType, QString());
        QCOMPARE(a.isLivePhoto, false);
        QCOMPARE(a.assetType, AssetType::movie);
        QList<int> present;
        for (const auto &[version, info] : a.versions)
            present.append(int(version));
        QCOMPARE(present, versions);
        if (!versions.isEmpty())
            QCOMPARE(a.versions.at(PhotoVersion::original).size, originalSize);
        // An unknown record name is a successful read without a value.
        const auto missing = runTask(cache.getAssetByRecordName(u"nothing"_s));
        QVERIFY(missing && *missing && !missing->value());
    }

    void tokenAndClearing()
    {
        QVERIFY(runTask(cache.setSyncToken(u"one"_s))->ok());
        QVERIFY(runTask(cache.setSyncToken(u"two"_s))->ok());
        QCOMPARE(runTask(cache.getSyncToken())->value(), std::optional<QString>(u"two"_s));
        QVERIFY(runTask(cache.upsertAssets(
                            { asset(u"A1"_s, u"2024-03-09T10:00:00Z"_s), asset(u"A2"_s, u"2024-03-09T11:00:00Z"_s) },
                            LibraryType::personal))
                    ->ok());
        QVERIFY(runTask(cache.upsertAssets({ asset(u"S1"_s, u"2024-03-09T10:00:00Z"_s) }, LibraryType::shared))->ok());
        // Three assets are stored, but S1 is in the shared library; the synced count covers the
        // personal one and gives 2.
        QCOMPARE(runTask(cache.getSyncedCount())->value(), qint64(2));
        // Names that are not cached are passed over, so the count falls from 2 to 1 and the call
        // still succeeds.
        QVERIFY(runTask(cache.deleteAssets({ u"A2"_s, u"not cached"_s }))->ok());
        QCOMPARE(runTask(cache.getSyncedCount())->value(), qint64(1));
        QVERIFY(runTask(cache.clearAll())->ok());
        QCOMPARE(runTask(cache.getSyncToken())->value(), std::optional<QString>());
        QCOMPARE(runTask(cache.getSyncedCount())->value(), qint64(0));
        // Clearing reaches the shared library too: S1 would otherwise still give the year 2024.
        QCOMPARE(runTask(cache.getDistinctYears(LibraryType::shared))->value(), QStringList());
        // An empty token could also come from a row holding NULL. The raw count shows that the row
        // itself is gone.
        RawFile raw(cachePath());
        QCOMPARE(raw.scalar(u"SELECT COUNT(*) FROM icloud_sync_state"_s).toInt(), 0);
    }
};

// Supplies main() with a QCoreApplication, so no display is needed. The .moc file is included
// below because the Q_OBJECT class is defined in a source file.
QTEST_GUILESS_MAIN(tst_ICloudPhotoCacheDb)
#include "tst_ICloudPhotoCacheDb.moc"
