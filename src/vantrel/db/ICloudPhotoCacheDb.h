#pragma once

#include "db/Database.h"
#include "db/DbResult.h"

#include "lumafold/PhotoModels.h"

#include <QDateTime>
#include <QFuture>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

#include <qcoro/qcorotask.h>

// The local copy of the iCloud photo library's metadata: assets of the personal and the shared library,
// user albums, album and smart-folder membership and the change token of the last complete sync. Its
// own SQLite file, "lumafold_cache.db" in the application's data folder (a file an older version left in
// the documents folder is moved there at the first opening), schema version 2.
//
// One instance per process (instance()), used from the UI thread; the statements run on the database
// worker under a connection of their own, one after the other. The file is opened at the first operation
// and stays open; callers that arrive while it opens share that one opening, and a failed opening is
// tried again by the next call. Failures are values (DbResult); a damaged versions_json never fails a read.
class ICloudPhotoCacheDb
{
public:
    using PhotoAsset = lumafold::PhotoAsset;
    using PhotoAlbum = lumafold::PhotoAlbum;
    using LibraryType = lumafold::LibraryType;
    using SmartFolderType = lumafold::SmartFolderType;

    static constexpr int schemaVersion = 2;
    static QString fileName();

    static ICloudPhotoCacheDb &instance();

    // Assets of the library with start <= asset date < end, newest first.
    QCoro::Task<DbResult<QList<PhotoAsset>>> queryByDateRange(QDateTime start, QDateTime end, LibraryType library);
    // Distinct UTC years ("2024"), latest first; months ("01".."12") and days ("01".."31") ascending.
    QCoro::Task<DbResult<QStringList>> getDistinctYears(LibraryType library);
    QCoro::Task<DbResult<QStringList>> getDistinctMonths(QString year, LibraryType library);
    QCoro::Task<DbResult<QStringList>> getDistinctDays(QString year, QString month, LibraryType library);
    QCoro::Task<DbResult<QList<PhotoAsset>>> queryByAlbum(QString albumRecordName, LibraryType library);
    QCoro::Task<DbResult<QList<PhotoAsset>>> queryBySmartFolder(SmartFolderType type, LibraryType library);
    // User albums of the library by name.
    QCoro::Task<DbResult<QList<PhotoAlbum>>> getAlbums(LibraryType library);
    QCoro::Task<DbResult<std::optional<PhotoAsset>>> getAssetByRecordName(QString recordName);
    // Assets of the personal library.
    QCoro::Task<DbResult<qint64>> getSyncedCount();
    QCoro::Task<DbResult<std::optional<QString>>> getSyncToken();
    QCoro::Task<DbStatus> setSyncToken(QString token);
    // Insert or replace, one transaction per call; an empty list does not open the file.
    QCoro::Task<DbStatus> upsertAssets(QList<PhotoAsset> assets, LibraryType library);
    QCoro::Task<DbStatus> upsertAlbums(QList<PhotoAlbum> albums);
    // Each asset with its memberships, in one transaction.
    QCoro::Task<DbStatus> deleteAssets(QStringList recordNames);
    QCoro::Task<DbStatus> addAssetAlbum(QString assetRecordName, QString albumRecordName);
    QCoro::Task<DbStatus> addAssetSmartFolder(QString assetRecordName, SmartFolderType type);
    // Every row of every table, the sync token included, in one transaction.
    QCoro::Task<DbStatus> clearAll();

    // Where the file is (or will be) kept.
    QString filePath() const;
    // Seen by tests: the data folder and the older version's folder in the case's temporary folder.
    // For tests: the data folder and the folder an older version kept the file in; closes an open file
    // first. Empty texts give the platform's folders back.
    QCoro::Task<> setFolders(QString dataFolder, QString legacyFolder);
    // Seen by tests: how many openings were started, to tell that one opening served several callers.
    // How many openings this process has started.
    int openingCount() const { return m_openings; }

private:
    ICloudPhotoCacheDb() = default;

    QCoro::Task<DbResult<DatabasePtr>> handle();
    // Callers bind the statement function to a local first: GCC 12 destroys temporaries of a co_await
    // expression twice.
    template<typename R> QCoro::Task<DbResult<R>> runFunction(std::function<DbResult<R>(QSqlDatabase &)> fn);

    QString dataFolder() const;
    QString legacyFolder() const;

    DatabasePtr m_handle;
    std::optional<QFuture<DbResult<DatabasePtr>>> m_pending;
    QString m_dataFolder;
    QString m_legacyFolder;
    int m_openings = 0;
};
