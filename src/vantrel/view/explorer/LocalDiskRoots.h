#pragma once

#include "controller/remotes/LocalCloudFolders.h"
#include "model/RemoteItem.h"

#include <QList>
#include <QString>

#include <optional>

#include <qcoro/qcorotask.h>

// The roots of the local disk tab, for the system the selected rclone runs on (not the one this
// application runs on): Windows (also without a connection) one root per drive letter, the home folder
// opened on its drive and the cloud-sync folders; macOS and Linux the root "/" opened on the home
// folder (macOS adds the cloud-sync folders). Home and cloud folders only for the embedded rclone.
// A root's path is only the folder it opens on: the tab reaches the whole file system or drive of a local
// root, and what it changes is judged against that (the explorer's commands).
namespace localdisk {

// None where the system has no local disk tab (Android, iOS, an unknown system).
QCoro::Task<std::optional<QList<RemoteItem>>> localRootItems();
// Whether a refresh after a mount change builds the roots again (Windows, or no connection).
bool rebuildsOnRefresh();

// The steps, for tests.
// A drive root ("C:/") opened on the home path when it is the home drive.
QList<RemoteItem> windowsDriveRoots(const QStringList &driveLetters, const QString &homeDrive, const QString &homePath);
// The cloud-sync folders appended to the roots (an item of the same name and path replaced).
void addCloudRoots(QList<RemoteItem> &roots, const QList<CloudFolder> &folders);
// The root "/" opened on a home path given with or without its leading "/".
RemoteItem fileSystemRoot(const QString &homePath);
// Whether the root stands for a whole file system or drive ("/", "C:/"), whatever folder it opens on: its
// tree item is the disk's root, and what acts on the item acts there.
bool isWholeDisk(const RemoteItem &root);
// The folder the root's tree item stands for: the disk's root for a whole disk, its path otherwise.
QString rootFolderPath(const RemoteItem &root);
RemoteItem localRoot(const QString &name, const QString &path);

} // namespace localdisk
