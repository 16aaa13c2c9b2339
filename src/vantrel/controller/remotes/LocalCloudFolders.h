#pragma once

#include "model/FileItem.h"
#include "platform/CloudDriveTools.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

enum class CloudFolderType { googleDrive, dropbox, oneDrive, iCloud };

// The name of the service as users know it: the display name of a type with one folder and the
// MimeType of the entries added to a listing.
QString cloudFolderLabel(CloudFolderType type);

// The folders of one cloud-drive program on this computer: existing folders, shortest first, each with
// a display name (none where there is no name of its own).
struct CloudFolder
{
    CloudFolderType type = CloudFolderType::googleDrive;
    QList<std::optional<QString>> displayNames;
    QStringList paths;

    bool operator==(const CloudFolder &) const = default;
};

// Where the detection looks. The default follows the system the application runs on: on Windows the
// profile folder USERPROFILE, the registry of Google Drive for desktop and drive labels; elsewhere the
// home folder, where the same folders are looked for (no registry, no drive letters).
struct CloudFolderProbe
{
    bool windows = false;
    // The profile (Windows) or home folder; empty: none.
    QString profileFolder;
    // The value of an environment variable, for %NAME% in registry values.
    std::function<std::optional<QString>(const QString &name)> environment;
    clouddrivetools::SyncToolRunner runTool;

    static CloudFolderProbe forThisSystem();
};

// The four types in order, each with its folders (empty lists for a type without one). Synchronous;
// every failure counts as "not found".
QList<CloudFolder> getLocalCloudFolders();
QList<CloudFolder> getLocalCloudFolders(const CloudFolderProbe &probe);

// Adds the cloud-drive folders that lie directly in the profile folder to a listing of that folder on a
// local file system, unless the listing holds an entry of that name. Other listings stay unchanged.
void injectLocalCloudFolders(QList<FileItem> &listing, const FileItem &folder);
void injectLocalCloudFolders(QList<FileItem> &listing, const FileItem &folder, const CloudFolderProbe &probe);

// The steps of the detection, for tests.
namespace cloudfolders {
QStringList findPrefixedDirs(const QString &folder, const QString &prefix);
std::optional<QString> normalizeWindowsMountPoint(const QString &text, const CloudFolderProbe &probe);
QString expandWindowsEnvVars(const QString &text, const CloudFolderProbe &probe);
bool isLikelyGoogleDriveMount(const QString &path, const CloudFolderProbe &probe);
QStringList detectWindowsGoogleDriveMountPoints(const CloudFolderProbe &probe);
} // namespace cloudfolders
