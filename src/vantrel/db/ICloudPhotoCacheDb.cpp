/*
 * Keeps a local SQLite cache of iCloud assets, albums, memberships and sync state, and answers
 * queries on it through coroutines. A query or write copies its arguments into a function object,
 * which runFunction passes to the Database that handle() supplies. The first such call opens the
 * file: a job moves a legacy file into place, compares user_version with schemaVersion and builds
 * or upgrades the tables, while calls arriving meanwhile wait for that same opening. Failures
 * travel back as values in DbResult or DbStatus. The opening state lives in m_handle and
 * m_pending, and setFolders drains both before it switches folders.
 */
#include "db/ICloudPhotoCacheDb.h"

#include "util/AppLog.h"
#include "util/Clock.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPromise>
#include <QSqlError>
#include <QSqlQuery>
#include <QStandardPaths>

#include <qcoro/qcorofuture.h>

using namespace Qt::Literals::StringLiterals;
using namespace lumafold;

namespace {

// Key of the connection in Qt's process-wide registry. openOnWorker registers the connection under
// it and handle() passes the same name to Database, so both must use this constant.
const QString kConnectionName = u"lumafold_cache"_s;

// Shared by createStatements and upgradeStatements, which pick the entries by index, so a new or
// reordered entry has to be followed in both. The composite primary keys allow a given asset and
// album, or asset and type, to be paired once.
const QStringList kMembershipTables {
    u"CREATE TABLE icloud_asset_albums (asset_record_name TEXT NOT NULL, album_record_name TEXT NOT NULL, "
    "PRIMARY KEY (asset_record_name, album_record_name))"_s,
    u"CREATE TABLE icloud_asset_smart_folders (asset_record_name TEXT NOT NULL, smart_folder_type TEXT NOT NULL, "
    "PRIMARY KEY (asset_record_name, smart_folder_type))"_s,
};
const QString kSmartTypeIndex
    = u"CREATE INDEX IF NOT EXISTS idx_smart_type ON icloud_asset_smart_folders (smart_folder_type)"_s;

// Builds the full layout for a file whose user_version is 0, as in a newly created one. The tables
// are created without IF NOT EXISTS, so a table that already exists makes the whole build fail and
// roll back.
QStringList createStatements()
{
    return {
        u"CREATE TABLE icloud_assets (record_name TEXT PRIMARY KEY, master_record TEXT NOT NULL, "
        "filename TEXT NOT NULL, asset_date INTEGER NOT NULL, added_date INTEGER, size INTEGER NOT NULL, "
        "width INTEGER, height INTEGER, asset_type TEXT NOT NULL, item_type TEXT, is_live_photo INTEGER DEFAULT 0, "
        "versions_json TEXT, library_type TEXT DEFAULT 'personal', synced_at INTEGER NOT NULL)"_s,
        u"CREATE INDEX idx_asset_date ON icloud_assets (asset_date)"_s,
        u"CREATE INDEX idx_library_date ON icloud_assets (library_type, asset_date)"_s,
        kMembershipTables[0],
        kMembershipTables[1],
        kSmartTypeIndex,
        u"CREATE TABLE icloud_albums (record_name TEXT PRIMARY KEY, name TEXT NOT NULL, album_type TEXT NOT NULL, "
        "smart_type TEXT, library_type TEXT DEFAULT 'personal', synced_at INTEGER NOT NULL)"_s,
        u"CREATE TABLE icloud_sync_state (library_type TEXT PRIMARY KEY, total_count INTEGER, synced_count INTEGER, "
        "last_sync INTEGER, sync_token TEXT)"_s,
    };
}

// Rebuilds just the two membership tables for a file with a nonzero version below schemaVersion.
// Assets, albums and sync state stay, but memberships are lost until they are added again.
// Dropping a table also drops its indexes, hence the smart type index at the end.
QStringList upgradeStatements()
{
    return { u"DROP TABLE IF EXISTS icloud_asset_albums"_s, u"DROP TABLE IF EXISTS icloud_asset_smart_folders"_s,
             kMembershipTables[0], kMembershipTables[1], kSmartTypeIndex };
}

// assetFromRow reads these columns by position, 0 for record_name to 11 for versions_json, so a
// change of order must be made in both places. The statement has to alias icloud_assets as a.
const QString kAssetColumns = u"a.record_name, a.master_record, a.filename, a.asset_date, a.added_date, a.size, "
                              "a.width, a.height, a.asset_type, a.item_type, a.is_live_photo, a.versions_json"_s;
// Newest first; the record name keeps assets of one moment in a stable order.
const QString kNewestFirst = u" ORDER BY a.asset_date DESC, a.record_name ASC"_s;

QString failureText(const QSqlQuery &query)
{
    return query.lastError().text();
}

// Runs the statements in order and stops at the first failure. Statements that already ran stay in
// effect unless the caller wraps the call in inTransaction.
DbStatus execAll(QSqlDatabase &db, const QStringList &statements)
{
    for (const QString &statement : statements) {
        QSqlQuery query(db);
        if (!query.exec(statement))
            return DbStatus::failure(failureText(query));
    }
    return DbDone {};
}

// Runs fn inside one transaction; rolled back when it fails.
DbStatus inTransaction(QSqlDatabase &db, const std::function<DbStatus()> &fn)
{
    if (!db.transaction())
        return DbStatus::failure(db.lastError().text());
    // fn must report failure through its status: an exception would pass through here without
    // reaching the rollback below.
    DbStatus status = fn();
    if (!status) {
        db.rollback();
        return status;
    }
    if (!db.commit()) {
        // The error text is read before the rollback, which could replace the connection's last
        // error.
        const QString error = db.lastError().text();
        db.rollback();
        return DbStatus::failure(error);
    }
    return status;
}

// Values are bound by position, so their order must match the question marks in the statement.
DbStatus execBound(QSqlDatabase &db, const QString &statement, const QVariantList &values)
{
    QSqlQuery query(db);
    if (!query.prepare(statement))
        return DbStatus::failure(failureText(query));
    for (const QVariant &value : values)
        query.addBindValue(value);
    if (!query.exec())
        return DbStatus::failure(failureText(query));
    return DbDone {};
}

// Deletes the database together with SQLite's side files. A journal or WAL left behind could be
// taken for part of a new database created under the same name. Side files that do not exist
// merely make remove return false, which is ignored.
void removeFileSet(const QString &path)
{
    for (const QString &suffix : { u""_s, u"-journal"_s, u"-wal"_s, u"-shm"_s })
        QFile::remove(path + suffix);
}

// On the worker: opens the file under the cache's connection, with its pragma and schema.
DbStatus openOnWorker(const QString &path)
{
    // A connection may still be registered from an earlier opening, and addDatabase would have to
    // replace it.
    if (QSqlDatabase::contains(kConnectionName))
        QSqlDatabase::removeDatabase(kConnectionName);
    // Opening is a lambda so that its QSqlDatabase and QSqlQuery objects are destroyed on return.
    // removeDatabase needs that, because a connection must not be removed while such objects still
    // use it.
    const auto open = [&path]() -> DbResult<int> {
        QSqlDatabase db = QSqlDatabase::addDatabase(u"QSQLITE"_s, kConnectionName);
        db.setDatabaseName(path);
        if (!db.open())
            return DbResult<int>::failure(db.lastError().text());
        QSqlQuery pragma(db);
        // SQLite keeps this setting per connection, not in the file, so it has to be repeated at
        // each opening.
        if (!pragma.exec(u"PRAGMA foreign_keys = ON"_s))
            return DbResult<int>::failure(failureText(pragma));
        QSqlQuery version(db);
        // user_version is an integer in the SQLite file header. It reads 0 in a new file, which
        // leads to createStatements below.
        if (!version.exec(u"PRAGMA user_version"_s) || !version.next())
            return DbResult<int>::failure(failureText(version));
        return version.value(0).toInt();
    };
    DbResult<int> version = open();
    if (version && version.value() > ICloudPhotoCacheDb::schemaVersion) {
        // Written by a later version: its layout is unknown here, so the cache starts empty again.
        QSqlDatabase::database(kConnectionName, false).close();
        // The connection is closed and unregistered before its files are deleted. The second
        // open() then creates an empty file with version 0, so the schema is built from scratch
        // further down.
        QSqlDatabase::removeDatabase(kConnectionName);
        removeFileSet(path);
        version = open();
    }
    // Covers a failure of the first opening as well as of the second one after the reset. The
    // connection is unregistered so that a later attempt starts anew.
    if (!version) {
        QSqlDatabase::removeDatabase(kConnectionName);
        return version.failureAs<DbDone>();
    }
    // The false argument fetches the registered connection without trying to open it, since open()
    // has already done so.
    QSqlDatabase db = QSqlDatabase::database(kConnectionName, false);
    if (version.value() < ICloudPhotoCacheDb::schemaVersion) {
        const QStringList statements = version.value() == 0 ? createStatements() : upgradeStatements();
        const DbStatus built = inTransaction(db, [&] {
            DbStatus done = execAll(db, statements);
            if (!done)
                return done;
            return execAll(db, { u"PRAGMA user_version = %1"_s.arg(ICloudPhotoCacheDb::schemaVersion) });
        });
        if (!built) {
            db.close();
            // Replacing db with an empty object releases this function's hold on the connection,
            // which has to happen before removeDatabase.
            db = QSqlDatabase();
            QSqlDatabase::removeDatabase(kConnectionName);
            return built;
        }
    }
    return DbDone {};
}

// This text is both written to library_type and compared with it, so a changed name would leave
// rows already stored unmatched.
QString libraryText(LibraryType library)
{
    return memberName(library);
}

// Dates are stored as milliseconds since the epoch. utcPart relies on this unit when it divides by
// 1000.
qint64 msecs(const QDateTime &date)
{
    return date.toMSecsSinceEpoch();
}

// Turns the versions_json column back into a map. A NULL, empty, malformed or non-object value
// gives an empty map, not an error, so one bad cell does not spoil the whole query.
VersionMap readVersions(const QVariant &column)
{
    VersionMap versions;
    if (column.isNull())
        return versions;
    const std::string text = column.toString().toStdString();
    if (text.empty())
        return versions;
    // The last argument turns parse exceptions off; a syntax error gives a discarded value, which
    // the next check catches.
    const Json json = Json::parse(text, nullptr, false);
    if (json.is_discarded() || !json.is_object())
        return versions;
    try {
        for (const auto &[key, value] : json.items()) {
            // A key that photoVersionFromName does not recognise is filed under original.
            const PhotoVersion version
                = photoVersionFromName(QString::fromStdString(key)).value_or(PhotoVersion::original);
            // The right side of an assignment is evaluated first, so when fromJson throws, no
            // blank entry is added. With three entries of which the second is broken, the map
            // holds the first alone, because the exception also ends the loop.
            versions[version] = AssetVersionInfo::fromJson(value);
        }
    } catch (const std::exception &) {
        // The entries read before the broken one are kept.
    }
    return versions;
}

// Reads one row laid out as kAssetColumns and replaces NULL in optional columns with plain
// defaults, so callers cannot tell a NULL width from a stored 0.
PhotoAsset assetFromRow(const QSqlQuery &query)
{
    PhotoAsset asset;
    asset.recordName = query.value(0).toString();
    asset.masterRecordName = query.value(1).toString();
    asset.filename = query.value(2).toString();
    asset.assetDate = QDateTime::fromMSecsSinceEpoch(query.value(3).toLongLong(), Qt::UTC);
    // A NULL added date becomes 1970-01-01 UTC, which is a valid QDateTime; testing isValid() does
    // not reveal that the date was absent.
    asset.addedDate
        = QDateTime::fromMSecsSinceEpoch(query.value(4).isNull() ? 0 : query.value(4).toLongLong(), Qt::UTC);
    asset.size = query.value(5).toLongLong();
    asset.width = query.value(6).isNull() ? 0 : query.value(6).toInt();
    asset.height = query.value(7).isNull() ? 0 : query.value(7).toInt();
    // Whatever text is not exactly "movie" is read as an image.
    asset.assetType = query.value(8).toString() == u"movie"_s ? AssetType::movie : AssetType::image;
    asset.itemType = query.value(9).isNull() ? QString() : query.value(9).toString();
    asset.isLivePhoto = !query.value(10).isNull() && query.value(10).toLongLong() != 0;
    asset.versions = readVersions(query.value(11));
    return asset;
}

// Runs a statement that must select kAssetColumns first and in order, with values matching its
// question marks. No matching rows gives a successful empty list.
DbResult<QList<PhotoAsset>> selectAssets(QSqlDatabase &db, const QString &statement, const QVariantList &values)
{
    QSqlQuery query(db);
    // Rows are read once from first to last, so Qt need not cache them for moving backwards.
    query.setForwardOnly(true);
    if (!query.prepare(statement))
        return DbResult<QList<PhotoAsset>>::failure(failureText(query));
    for (const QVariant &value : values)
        query.addBindValue(value);
    if (!query.exec())
        return DbResult<QList<PhotoAsset>>::failure(failureText(query));
    QList<PhotoAsset> assets;
    while (query.next())
        assets.append(assetFromRow(query));
    return assets;
}

// Collects the first column of each row as text, in the order the statement gives.
DbResult<QStringList> selectTexts(QSqlDatabase &db, const QString &statement, const QVariantList &values)
{
    QSqlQuery query(db);
    query.setForwardOnly(true);
    if (!query.prepare(statement))
        return DbResult<QStringList>::failure(failureText(query));
    for (const QVariant &value : values)
        query.addBindValue(value);
    if (!query.exec())
        return DbResult<QStringList>::failure(failureText(query));
    QStringList texts;
    while (query.next()) {
        const QString text = query.value(0).toString();
        // NULL converts to an empty string, so rows for which strftime yields no date part are
        // dropped here.
        if (!text.isEmpty())
            texts.append(text);
    }
    return texts;
}

// Finds the enumerator by comparing names one after another. The scan depends on the values from
// favorites to recentlyDeleted being contiguous; an enumerator outside that range would not be
// found.
std::optional<SmartFolderType> smartTypeFromName(const QString &name)
{
    for (int i = int(SmartFolderType::favorites); i <= int(SmartFolderType::recentlyDeleted); ++i) {
        if (memberName(SmartFolderType(i)) == name)
            return SmartFolderType(i);
    }
    return std::nullopt;
}

// UTC calendar parts of asset_date, as SQLite computes them.
QString utcPart(const char *format)
{
    // The division by 1000 turns milliseconds into the seconds that 'unixepoch' expects. For
    // asset_date 1704067200000 it gives 1704067200, or 2024-01-01 00:00 UTC, so "%Y" yields "2024"
    // and "%m" yields "01". The format goes into the SQL unescaped and must be a fixed literal, as
    // it is in the callers here.
    return u"strftime('"_s + QString::fromLatin1(format) + u"', a.asset_date / 1000, 'unixepoch')"_s;
}

} // namespace

QString ICloudPhotoCacheDb::fileName()
{
    return u"lumafold_cache.db"_s;
}

// Created on first use and never deleted, so no destructor runs during static teardown at exit,
// when Qt may already be gone.
ICloudPhotoCacheDb &ICloudPhotoCacheDb::instance()
{
    static auto *cache = new ICloudPhotoCacheDb;
    return *cache;
}

// An empty m_dataFolder selects the platform's application data folder; setFolders with an empty
// string therefore restores that default.
QString ICloudPhotoCacheDb::dataFolder() const
{
    return m_dataFolder.isEmpty() ? QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) : m_dataFolder;
}

QString ICloudPhotoCacheDb::legacyFolder() const
{
    return m_legacyFolder.isEmpty() ? QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation)
                                    : m_legacyFolder;
}

QString ICloudPhotoCacheDb::filePath() const
{
    return QDir(dataFolder()).filePath(fileName());
}

// Switches folders in three steps: wait for a running opening, close the open handle, then store
// the new paths. Nothing is opened here; the next call to handle() does that.
QCoro::Task<> ICloudPhotoCacheDb::setFolders(QString dataFolder, QString legacyFolder)
{
    if (m_pending) {
        // The future is copied because handle() resets m_pending before it finishes the promise,
        // while this coroutine is still waiting.
        QFuture<DbResult<DatabasePtr>> pending = *m_pending;
        co_await pending;
    }
    if (m_handle) {
        // m_handle is emptied before the wait, so a caller that runs during the close is not given
        // the handle that is being closed.
        const DatabasePtr handle = std::exchange(m_handle, nullptr);
        co_await handle->close();
    }
    m_dataFolder = dataFolder;
    m_legacyFolder = legacyFolder;
}

// Returns the open database, joins an opening in progress or starts one. Nothing suspends between
// the checks and the setting of m_pending, so two calls on one thread cannot both start an
// opening. No lock guards these members, so callers must stay on one thread.
QCoro::Task<DbResult<DatabasePtr>> ICloudPhotoCacheDb::handle()
{
    if (m_handle)
        co_return DbResult<DatabasePtr>(m_handle);
    if (m_pending) {
        QFuture<DbResult<DatabasePtr>> pending = *m_pending;
        co_return co_await pending;
    }
    // Counts openings actually started; calls answered from m_handle or m_pending do not add to
    // it.
    ++m_openings;
    // The promise is completed by hand at the end of this coroutine, which lets waiting calls
    // receive the same result, success or failure.
    auto promise = std::make_shared<QPromise<DbResult<DatabasePtr>>>();
    promise->start();
    QFuture<DbResult<DatabasePtr>> pending = promise->future();
    m_pending = pending;

    const QString path = filePath();
    const QString legacy = QDir(legacyFolder()).filePath(fileName());
    // The job holds copies of both paths and touches no member, so it can run on another thread.
    std::function<DbStatus()> job = [path, legacy]() -> DbStatus {
        // SQLite creates a missing database file but not its folder.
        if (!QDir().mkpath(QFileInfo(path).absolutePath()))
            return DbStatus::failure(u"Cannot create the folder of "_s + path);
        // A cache an older version kept in the documents folder (often synced to a cloud) moves here.
        if (legacy != path && !QFile::exists(path) && QFile::exists(legacy)) {
            // The move is tried only when no file exists at the new path, so an existing cache
            // there wins. If renaming fails, the file is copied instead, and the legacy one is
            // removed only after the copy succeeded.
            if (!QFile::rename(legacy, path)) {
                if (QFile::copy(legacy, path))
                    QFile::remove(legacy);
            }
            // SQLite looks for side files by name next to the database, and they can hold changes
            // not yet in the main file, so they move along with it. One that cannot be moved is
            // deleted from the old folder.
            for (const QString &suffix : { u"-journal"_s, u"-wal"_s, u"-shm"_s }) {
                if (QFile::exists(legacy + suffix) && !QFile::rename(legacy + suffix, path + suffix))
                    QFile::remove(legacy + suffix);
            }
        }
        return openOnWorker(path);
    };
    const DbStatus opened = co_await dbdetail::awaitFuture(dbdetail::submit(std::move(job)));
    DbResult<DatabasePtr> result = opened ? DbResult<DatabasePtr>(std::make_shared<Database>(kConnectionName, path))
                                          : opened.failureAs<DatabasePtr>();
    // A failure is logged and returned but not remembered: m_handle stays empty, so the next call
    // tries to open again.
    if (result)
        m_handle = result.value();
    else
        appLogError(u"The photo cache could not be opened: "_s + result.error());
    // m_pending is cleared, and m_handle set, before the promise finishes. A waiter that resumes
    // and calls handle() again then finds the final state and not a finished opening.
    m_pending.reset();
    promise->addResult(result);
    promise->finish();
    co_return result;
}

// The common path of the queries and writes below. If the opening fails, fn is never run and the
// error is passed on as a DbResult of the requested type.
template<typename R>
QCoro::Task<DbResult<R>> ICloudPhotoCacheDb::runFunction(std::function<DbResult<R>(QSqlDatabase &)> fn)
{
    DbResult<DatabasePtr> db = co_await handle();
    if (!db)
        co_return db.template failureAs<R>();
    co_return co_await db.value()->run<R>(std::move(fn));
}

// The range includes start and excludes end, so adjoining ranges share no asset. With days as
// ranges, a photo taken exactly at midnight belongs to the day that begins then.
QCoro::Task<DbResult<QList<PhotoAsset>>> ICloudPhotoCacheDb::queryByDateRange(QDateTime start, QDateTime end,
                                                                              LibraryType library)
{
    const QVariantList values { libraryText(library), msecs(start), msecs(end) };
    std::function<DbResult<QList<PhotoAsset>>(QSqlDatabase &)> statement = [values](QSqlDatabase &db) {
        return selectAssets(db,
                            u"SELECT "_s + kAssetColumns
                                + u" FROM icloud_assets a WHERE a.library_type = ? AND a.asset_date >= ? "
                                  "AND a.asset_date < ?"_s
                                + kNewestFirst,
                            values);
    };
    co_return co_await runFunction<QList<PhotoAsset>>(std::move(statement));
}

// Years are UTC years: a photo taken late on 31 December local time may be listed under the next
// one.
QCoro::Task<DbResult<QStringList>> ICloudPhotoCacheDb::getDistinctYears(LibraryType library)
{
    const QVariantList values { libraryText(library) };
    std::function<DbResult<QStringList>(QSqlDatabase &)> statement = [values](QSqlDatabase &db) {
        return selectTexts(db,
                           u"SELECT DISTINCT "_s + utcPart("%Y")
                               + u" AS y FROM icloud_assets a WHERE a.library_type = ? ORDER BY y DESC"_s,
                           values);
    };
    co_return co_await runFunction<QStringList>(std::move(statement));
}

// year is compared as text with the output of strftime, so it must have four digits, as
// getDistinctYears returns it. Months come back padded, "01" to "12", which makes the text order
// the calendar order.
QCoro::Task<DbResult<QStringList>> ICloudPhotoCacheDb::getDistinctMonths(QString year, LibraryType library)
{
    const QVariantList values { libraryText(library), year };
    std::function<DbResult<QStringList>(QSqlDatabase &)> statement = [values](QSqlDatabase &db) {
        return selectTexts(db,
                           u"SELECT DISTINCT "_s + utcPart("%m")
                               + u" AS m FROM icloud_assets a WHERE a.library_type = ? AND "_s + utcPart("%Y")
                               + u" = ? ORDER BY m ASC"_s,
                           values);
    };
    co_return co_await runFunction<QStringList>(std::move(statement));
}

// Both arguments must have the form the other two methods return: month "03" matches March, while
// "3" matches nothing.
QCoro::Task<DbResult<QStringList>> ICloudPhotoCacheDb::getDistinctDays(QString year, QString month, LibraryType library)
{
    const QVariantList values { libraryText(library), year, month };
    std::function<DbResult<QStringList>(QSqlDatabase &)> statement = [values](QSqlDatabase &db) {
        return selectTexts(db,
                           u"SELECT DISTINCT "_s + utcPart("%d")
                               + u" AS d FROM icloud_assets a WHERE a.library_type = ? AND "_s + utcPart("%Y")
                               + u" = ? AND "_s + utcPart("%m") + u" = ? ORDER BY d ASC"_s,
                           values);
    };
    co_return co_await runFunction<QStringList>(std::move(statement));
}

// The join starts from memberships but returns cached assets only, so a membership whose asset is
// not stored yields no row. The table's primary key keeps an asset from appearing twice.
QCoro::Task<DbResult<QList<PhotoAsset>>> ICloudPhotoCacheDb::queryByAlbum(QString albumRecordName, LibraryType library)
{
    const QVariantList values { albumRecordName, libraryText(library) };
    std::function<DbResult<QList<PhotoAsset>>(QSqlDatabase &)> statement = [values](QSqlDatabase &db) {
        return selectAssets(db,
                            u"SELECT "_s + kAssetColumns
                                + u" FROM icloud_assets a JOIN icloud_asset_albums m ON m.asset_record_name = "
                                  "a.record_name WHERE m.album_record_name = ? AND a.library_type = ?"_s
                                + kNewestFirst,
                            values);
    };
    co_return co_await runFunction<QList<PhotoAsset>>(std::move(statement));
}

QCoro::Task<DbResult<QList<PhotoAsset>>> ICloudPhotoCacheDb::queryBySmartFolder(SmartFolderType type,
                                                                                LibraryType library)
{
    // The same memberName text is written by addAssetSmartFolder; the two must agree for the rows
    // to match.
    const QVariantList values { memberName(type), libraryText(library) };
    std::function<DbResult<QList<PhotoAsset>>(QSqlDatabase &)> statement = [values](QSqlDatabase &db) {
        return selectAssets(db,
                            u"SELECT "_s + kAssetColumns
                                + u" FROM icloud_assets a JOIN icloud_asset_smart_folders s ON s.asset_record_name = "
                                  "a.record_name WHERE s.smart_folder_type = ? AND a.library_type = ?"_s
                                + kNewestFirst,
                            values);
    };
    co_return co_await runFunction<QList<PhotoAsset>>(std::move(statement));
}

// Lists user albums by name, with the record name deciding between equal names so that the order
// is stable.
QCoro::Task<DbResult<QList<PhotoAlbum>>> ICloudPhotoCacheDb::getAlbums(LibraryType library)
{
    const QString libraryName = libraryText(library);
    std::function<DbResult<QList<PhotoAlbum>>(QSqlDatabase &)> statement
        = [libraryName](QSqlDatabase &db) -> DbResult<QList<PhotoAlbum>> {
        QSqlQuery query(db);
        query.setForwardOnly(true);
        query.prepare(u"SELECT record_name, name, album_type, smart_type FROM icloud_albums WHERE album_type = 'user' "
                      "AND library_type = ? ORDER BY name ASC, record_name ASC"_s);
        query.addBindValue(libraryName);
        if (!query.exec())
            return DbResult<QList<PhotoAlbum>>::failure(failureText(query));
        QList<PhotoAlbum> albums;
        while (query.next()) {
            PhotoAlbum album;
            album.recordName = query.value(0).toString();
            album.name = query.value(1).toString();
            album.type = query.value(2).toString() == u"user"_s ? AlbumType::user : AlbumType::smartFolder;
            // A NULL smart_type leaves the field untouched, while text that matches no known type
            // is read as favorites.
            if (!query.value(3).isNull())
                album.smartFolderType
                    = smartTypeFromName(query.value(3).toString()).value_or(SmartFolderType::favorites);
            albums.append(album);
        }
        return albums;
    };
    co_return co_await runFunction<QList<PhotoAlbum>>(std::move(statement));
}

// Distinguishes three outcomes: a failed result for a database error, a successful empty optional
// for an unknown name, and the asset itself.
QCoro::Task<DbResult<std::optional<PhotoAsset>>> ICloudPhotoCacheDb::getAssetByRecordName(QString recordName)
{
    std::function<DbResult<std::optional<PhotoAsset>>(QSqlDatabase &)> statement
        = [recordName](QSqlDatabase &db) -> DbResult<std::optional<PhotoAsset>> {
        const DbResult<QList<PhotoAsset>> found = selectAssets(
            db, u"SELECT "_s + kAssetColumns + u" FROM icloud_assets a WHERE a.record_name = ? LIMIT 1"_s,
            { recordName });
        if (!found)
            return found.failureAs<std::optional<PhotoAsset>>();
        if (found.value().isEmpty())
            return std::optional<PhotoAsset>();
        return std::optional<PhotoAsset>(found.value().first());
    };
    co_return co_await runFunction<std::optional<PhotoAsset>>(std::move(statement));
}

// Counts rows of the personal library alone, whichever other libraries are cached.
QCoro::Task<DbResult<qint64>> ICloudPhotoCacheDb::getSyncedCount()
{
    std::function<DbResult<qint64>(QSqlDatabase &)> statement = [](QSqlDatabase &db) -> DbResult<qint64> {
        QSqlQuery query(db);
        if (!query.exec(u"SELECT COUNT(*) FROM icloud_assets WHERE library_type = 'personal'"_s) || !query.next())
            return DbResult<qint64>::failure(failureText(query));
        return query.value(0).toLongLong();
    };
    co_return co_await runFunction<qint64>(std::move(statement));
}

// A missing row and a NULL token both give a successful empty optional, so callers handle "no
// token yet" in one way.
QCoro::Task<DbResult<std::optional<QString>>> ICloudPhotoCacheDb::getSyncToken()
{
    std::function<DbResult<std::optional<QString>>(QSqlDatabase &)> statement
        = [](QSqlDatabase &db) -> DbResult<std::optional<QString>> {
        QSqlQuery query(db);
        if (!query.exec(u"SELECT sync_token FROM icloud_sync_state WHERE library_type = 'personal'"_s))
            return DbResult<std::optional<QString>>::failure(failureText(query));
        if (!query.next() || query.value(0).isNull())
            return std::optional<QString>();
        return std::optional<QString>(query.value(0).toString());
    };
    co_return co_await runFunction<std::optional<QString>>(std::move(statement));
}

QCoro::Task<DbStatus> ICloudPhotoCacheDb::setSyncToken(QString token)
{
    const qint64 now = msecs(Clock::instance().now());
    // REPLACE writes a whole new row, so total_count and synced_count, which are not listed,
    // become NULL. now is taken when the method is called, not when the statement runs.
    std::function<DbResult<DbDone>(QSqlDatabase &)> statement = [token, now](QSqlDatabase &db) {
        return execBound(db,
                         u"INSERT OR REPLACE INTO icloud_sync_state (library_type, sync_token, last_sync) "
                         "VALUES ('personal', ?, ?)"_s,
                         { token, now });
    };
    co_return co_await runFunction<DbDone>(std::move(statement));
}

// Stores the batch in one transaction, so a failure on one asset undoes the whole batch. A record
// name that is already cached, or repeated in the list, ends up with the last values written.
// Memberships are in other tables and stay as they are.
QCoro::Task<DbStatus> ICloudPhotoCacheDb::upsertAssets(QList<PhotoAsset> assets, LibraryType library)
{
    if (assets.isEmpty())
        co_return DbDone {};
    const qint64 now = msecs(Clock::instance().now());
    const QString libraryName = libraryText(library);
    std::function<DbResult<DbDone>(QSqlDatabase &)> statement = [assets = std::move(assets), now,
                                                                 libraryName](QSqlDatabase &db) {
        return inTransaction(db, [&]() -> DbStatus {
            QSqlQuery query(db);
            if (!query.prepare(
                    u"INSERT OR REPLACE INTO icloud_assets (record_name, master_record, filename, "
                    "asset_date, added_date, size, width, height, asset_type, item_type, is_live_photo, "
                    "versions_json, library_type, synced_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"_s))
                return DbStatus::failure(failureText(query));
            for (const PhotoAsset &asset : assets) {
                // The 14 values follow the column list of the statement one by one. The library
                // comes from the parameter, not from the asset.
                const QVariantList values { asset.recordName,
                                            asset.masterRecordName,
                                            asset.filename,
                                            msecs(asset.assetDate),
                                            msecs(asset.addedDate),
                                            asset.size,
                                            asset.width,
                                            asset.height,
                                            asset.assetType == AssetType::movie ? u"movie"_s : u"image"_s,
                                            asset.itemType,
                                            asset.isLivePhoto ? 1 : 0,
                                            QString::fromStdString(versionsToJson(asset.versions).dump()),
                                            libraryName,
                                            now };
                // The statement is prepared once and reused. Binding by index overwrites every
                // value of the previous asset, so none carries over.
                for (int i = 0; i < values.size(); ++i)
                    query.bindValue(i, values[i]);
                if (!query.exec())
                    return DbStatus::failure(failureText(query));
            }
            return DbDone {};
        });
    };
    co_return co_await runFunction<DbDone>(std::move(statement));
}

// Writes the albums in one transaction, each replacing the row of the same record name, and files
// them under the personal library.
QCoro::Task<DbStatus> ICloudPhotoCacheDb::upsertAlbums(QList<PhotoAlbum> albums)
{
    if (albums.isEmpty())
        co_return DbDone {};
    const qint64 now = msecs(Clock::instance().now());
    std::function<DbResult<DbDone>(QSqlDatabase &)> statement = [albums = std::move(albums), now](QSqlDatabase &db) {
        return inTransaction(db, [&]() -> DbStatus {
            for (const PhotoAlbum &album : albums) {
                // A typed null variant is bound as SQL NULL, which getAlbums reads back as no
                // smart folder type.
                const QVariant smart = album.smartFolderType ? QVariant(memberName(*album.smartFolderType))
                                                             : QVariant(QMetaType::fromType<QString>());
                const DbStatus done = execBound(
                    db,
                    u"INSERT OR REPLACE INTO icloud_albums (record_name, name, album_type, smart_type, library_type, "
                    "synced_at) VALUES (?, ?, ?, ?, 'personal', ?)"_s,
                    { album.recordName, album.name, album.type == AlbumType::user ? u"user"_s : u"smartFolder"_s, smart,
                      now });
                if (!done)
                    return done;
            }
            return DbDone {};
        });
    };
    co_return co_await runFunction<DbDone>(std::move(statement));
}

// Removes each asset with its memberships in one transaction. The tables declare no foreign keys,
// so SQLite cascades nothing and the membership rows must be deleted explicitly. Names that are
// not cached delete no rows and do not count as failures.
QCoro::Task<DbStatus> ICloudPhotoCacheDb::deleteAssets(QStringList recordNames)
{
    if (recordNames.isEmpty())
        co_return DbDone {};
    std::function<DbResult<DbDone>(QSqlDatabase &)> statement
        = [recordNames = std::move(recordNames)](QSqlDatabase &db) {
              return inTransaction(db, [&]() -> DbStatus {
                  for (const QString &name : recordNames) {
                      for (const QString &deleteSql :
                           { u"DELETE FROM icloud_asset_albums WHERE asset_record_name = ?"_s,
                             u"DELETE FROM icloud_asset_smart_folders WHERE asset_record_name = ?"_s,
                             u"DELETE FROM icloud_assets WHERE record_name = ?"_s }) {
                          const DbStatus done = execBound(db, deleteSql, { name });
                          if (!done)
                              return done;
                      }
                  }
                  return DbDone {};
              });
          };
    co_return co_await runFunction<DbDone>(std::move(statement));
}

// OR IGNORE turns a repeated pair into a successful no-op. The asset and album need not be cached
// yet, since nothing ties these columns to the other tables.
QCoro::Task<DbStatus> ICloudPhotoCacheDb::addAssetAlbum(QString assetRecordName, QString albumRecordName)
{
    std::function<DbResult<DbDone>(QSqlDatabase &)> statement = [assetRecordName, albumRecordName](QSqlDatabase &db) {
        return execBound(db,
                         u"INSERT OR IGNORE INTO icloud_asset_albums (asset_record_name, album_record_name) "
                         "VALUES (?, ?)"_s,
                         { assetRecordName, albumRecordName });
    };
    co_return co_await runFunction<DbDone>(std::move(statement));
}

// Adding the same pair again succeeds without a change, as with albums.
QCoro::Task<DbStatus> ICloudPhotoCacheDb::addAssetSmartFolder(QString assetRecordName, SmartFolderType type)
{
    const QString typeName = memberName(type);
    std::function<DbResult<DbDone>(QSqlDatabase &)> statement = [assetRecordName, typeName](QSqlDatabase &db) {
        return execBound(db,
                         u"INSERT OR IGNORE INTO icloud_asset_smart_folders (asset_record_name, smart_folder_type) "
                         "VALUES (?, ?)"_s,
                         { assetRecordName, typeName });
    };
    co_return co_await runFunction<DbDone>(std::move(statement));
}

// Empties the tables in one transaction but keeps the file, its layout and user_version, so the
// open handle stays usable. The sync token goes too, and getSyncToken then returns an empty
// optional.
QCoro::Task<DbStatus> ICloudPhotoCacheDb::clearAll()
{
    std::function<DbResult<DbDone>(QSqlDatabase &)> statement = [](QSqlDatabase &db) {
        return inTransaction(db, [&] {
            return execAll(db,
                           { u"DELETE FROM icloud_asset_smart_folders"_s, u"DELETE FROM icloud_asset_albums"_s,
                             u"DELETE FROM icloud_assets"_s, u"DELETE FROM icloud_albums"_s,
                             u"DELETE FROM icloud_sync_state"_s });
        });
    };
    co_return co_await runFunction<DbDone>(std::move(statement));
}
