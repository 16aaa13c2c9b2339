#pragma once

#include <QDateTime>
#include <QList>
#include <QString>

#include <nlohmann/json.hpp>

#include <map>
#include <optional>

// Plain model types of the iCloud Photos client and their enumerations. Where a member is stored or
// sent, its bare name is used ("thumb"); the text form is "PhotoVersion.thumb".
namespace lumafold {

using Json = nlohmann::ordered_json;

enum class AssetType { image, movie };
enum class PhotoVersion { original, alternative, adjusted, medium, thumb, livePhotoVideo };
enum class AlbumType { user, smartFolder };
enum class SmartFolderType {
    favorites,
    videos,
    livePhotos,
    screenshots,
    panoramas,
    bursts,
    timeLapse,
    sloMo,
    hidden,
    recentlyDeleted,
};
enum class LibraryType { personal, shared };
enum class ICloudAuthState { authenticated, needs2FA, needs2SA, needsRepair };

QString memberName(AssetType value);
QString memberName(PhotoVersion value);
QString memberName(AlbumType value);
QString memberName(SmartFolderType value);
QString memberName(LibraryType value);
QString memberName(ICloudAuthState value);
std::optional<PhotoVersion> photoVersionFromName(const QString &name);

// "PhotoVersion.original" and so on.
QString textForm(PhotoVersion value);

// The CloudKit resource field of each version, in this fixed order; its file-type field is the same
// name with the trailing "Res" replaced by "FileType".
struct VersionField
{
    PhotoVersion version;
    const char *resourceField;
    const char *fileTypeField;
};
const QList<VersionField> &versionFields();

struct AssetVersionInfo
{
    qint64 size = 0;
    std::optional<QString> fileChecksum;
    std::optional<QString> fileType;

    // {"size": n} plus "fileChecksum" and "fileType" only when set.
    Json toJson() const;
    // Throws nlohmann::json::exception when "size" is no integer or the others are not strings.
    static AssetVersionInfo fromJson(const Json &object);
    bool operator==(const AssetVersionInfo &) const = default;
};

using VersionMap = std::map<PhotoVersion, AssetVersionInfo>;

// The whole map as one object keyed by member name; reading skips unknown keys.
Json versionsToJson(const VersionMap &versions);
// Seen by tests: the versions read back from what the cache writes, to compare the two; the application only writes
// them.
VersionMap versionsFromJson(const Json &object);

struct PhotoAsset
{
    QString recordName;
    QString masterRecordName;
    QString filename;
    QDateTime assetDate = QDateTime::fromMSecsSinceEpoch(0, Qt::UTC);
    QDateTime addedDate = QDateTime::fromMSecsSinceEpoch(0, Qt::UTC);
    qint64 size = 0;
    int width = 0;
    int height = 0;
    AssetType assetType = AssetType::image;
    QString itemType;
    bool isLivePhoto = false;
    VersionMap versions;

    bool operator==(const PhotoAsset &) const = default;
};

struct PhotoAlbum
{
    QString recordName;
    QString name;
    AlbumType type = AlbumType::user;
    std::optional<SmartFolderType> smartFolderType;

    bool operator==(const PhotoAlbum &) const = default;
};

} // namespace lumafold
