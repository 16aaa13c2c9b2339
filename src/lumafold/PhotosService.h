#pragma once

#include "lumafold/ICloudResult.h"
#include "lumafold/PhotoModels.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

namespace lumafold {

class CloudKitClient;
class PhotosService;

struct IncrementalSyncResult
{
    QList<PhotoAsset> updatedAssets;
    QStringList deletedRecordNames;
    QString syncToken;
};

// The library's assets page by page, oldest first. A page is requested only when next() is called, so
// the caller can store each page before the next request goes out; stopping is simply not asking any
// more. The service must outlive the stream.
class AssetStream
{
public:
    using Progress = std::function<void(qint64 countSoFar, qint64 total)>;

    AssetStream(PhotosService *service, LibraryType library, Progress onProgress);

    // The next page; a failure is the last event; nothing once the stream has ended.
    QCoro::Task<std::optional<ICloudResult<QList<PhotoAsset>>>> next();

private:
    PhotosService *m_service;
    LibraryType m_library;
    Progress m_onProgress;
    qint64 m_rank = 0;
    bool m_ended = false;
};

// The photo-library layer over the CloudKit client: counts, pages through all photos, reads albums and
// their members, smart-folder members and changes since a sync token, and looks up download and
// thumbnail addresses. Lives on the client's thread; several operations may run at once and share only
// syncToken.
class PhotosService
{
public:
    explicit PhotosService(std::shared_ptr<CloudKitClient> client);
    ~PhotosService();

    CloudKitClient &client() const { return *m_client; }
    // The last sync token a reply delivered.
    std::optional<QString> syncToken() const { return m_syncToken; }

    QCoro::Task<ICloudResult<qint64>> getAssetCount(LibraryType library = LibraryType::personal);
    std::unique_ptr<AssetStream> fetchAllAssets(LibraryType library = LibraryType::personal,
                                                AssetStream::Progress onProgress = {});
    // Every user album of the personal library, page after page.
    QCoro::Task<ICloudResult<QList<PhotoAlbum>>> fetchAlbums();
    QCoro::Task<ICloudResult<QStringList>> fetchAlbumAssetIds(QString albumRecordName);
    QCoro::Task<ICloudResult<QStringList>> fetchSmartFolderAssetIds(SmartFolderType folder,
                                                                    LibraryType library = LibraryType::personal);
    QCoro::Task<ICloudResult<IncrementalSyncResult>> fetchUpdatedAssets(QString syncToken);
    QCoro::Task<ICloudResult<QString>> getDownloadUrl(PhotoAsset asset);
    QCoro::Task<ICloudResult<QHash<QString, QString>>> getBatchThumbUrls(QList<PhotoAsset> assets);

    static constexpr int pageSize = 400;

private:
    friend class AssetStream;
    QCoro::Task<ICloudResult<QStringList>> fetchMemberIds(LibraryType library, QString recordType, Json filters);
    void takeSyncToken(const Json &reply);

    std::shared_ptr<CloudKitClient> m_client;
    std::optional<QString> m_syncToken;
};

} // namespace lumafold
