#pragma once

#include "db/Mount.h"
#include "util/ViewRef.h"

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <optional>

#include <qcoro/qcorotask.h>

// Where a mount goes: drive letters and folder targets on a Windows host, a folder on other hosts. The
// rules are plain functions; the dialog that shows them keeps its fields itself. Path rules follow the
// system of the selected connection's rclone, not the one this process runs on.
namespace mounttarget {

// The entry of the drive list that picks the free letter nearest Z: when the mount is saved.
inline const QString autoDrive = QStringLiteral("Auto:");

// "Auto:" followed by "A:" to "Z:".
QStringList driveLetters();

struct DriveLetters
{
    QStringList freeLetters; // in alphabetical order
    // What occupies a letter: "local drive", a saved mount's remote name, or that name and " (mounted)".
    QMap<QString, QString> driveStatus;

    bool operator==(const DriveLetters &) const = default;
};

// The drive letter a drive list or a saved letter target names, as "Y:": "Y:", "y:", "Y:\\" and "Y:/" all
// name Y:. None for anything else (a folder, a share, a letter outside A to Z).
std::optional<QString> driveLetterOf(const QString &drive);

// The letters not taken by a saved mount of the connection (savedMounts, whether mounted or not) nor by
// a local drive (localDrives, such as "C:", in any of the forms driveLetterOf reads). A saved mount's
// letter that is also a present drive is that mount, mounted. The status map names letters as "Y:".
DriveLetters freeDriveLetters(const QList<Mount> &savedMounts, const QStringList &localDrives);
// What "Auto:" becomes: the free letter nearest Z:; none when every letter is taken.
std::optional<QString> autoDriveLetter(const QStringList &freeLetters);

// A folder target on a Windows host, saved as the drive letter, ":" and the folder's path with "/":
// "D:/Users/me/gdrive" for the drive D: (or the root "D:/"), the folder path "/Users/me" and the name
// "gdrive".
QString windowsFolderTarget(const QString &drive, const QString &folderPath, const QString &folderName);

// The target fields of a saved mount point on a Windows host.
struct WindowsTargetFields
{
    bool letterMode = true;
    QString selectedDrive = autoDrive;
    QString folderPath;
    QString folderName;

    bool operator==(const WindowsTargetFields &) const = default;
};
// "Auto:" or a letter with its colon opens in letter mode (a letter the list does not hold as "Auto:");
// a folder target in folder mode, its drive looked up in localDiskNames as "X:/" or "X:" (else the
// list's first entry); anything else in letter mode with "Auto:".
WindowsTargetFields readWindowsTarget(const QString &saved, const QStringList &driveLetterList,
                                      const QStringList &localDiskNames);

// A folder target on other hosts: the base folder and the name joined by one "/"; an empty part adds
// nothing, a name that begins with "/" stands alone.
QString joinUnixTarget(const QString &baseFolder, const QString &folderName);
struct UnixTargetFields
{
    QString baseFolder;
    QString folderName;

    bool operator==(const UnixTargetFields &) const = default;
};
// The saved path's last part and its folder ("/" when it has none); both empty when there is no path.
UnixTargetFields readUnixTarget(const QString &saved);

enum class FolderState { absent, empty, notEmpty, notFolder, failed };
// The folder on the machine rclone runs on. local: this machine's file system is asked (the embedded
// rclone); otherwise rclone is, on the file system rootFs ("/", the root of its machine). A file (or
// anything else but a folder) in its place is notFolder; a folder that cannot be read is failed: neither
// is ever taken for empty.
QCoro::Task<FolderState> folderState(QString path, bool local, QString rootFs = QStringLiteral("/"));

struct UnixMountPoint
{
    enum class Refusal { none, notEmpty, notFolder, unreadable, notCreated };
    std::optional<QString> mountPoint; // absolute
    Refusal refusal = Refusal::none;
};
// The mount point of a target on a macOS or Linux host: the joined path made absolute, once the folder
// is known to be absent or empty and has been created through rclone (its answer awaited, so a mount
// never starts before its folder exists). Refused, with no mount point, when the folder holds entries,
// cannot be read, is no folder, or was not created; rclone's refusal is reported as for any operation.
QCoro::Task<UnixMountPoint> determineUnixMountPoint(QString baseFolder, QString folderName, ViewRef ref,
                                                    QString rootFs = QStringLiteral("/"));

// Why a saved mount point on a macOS or Linux host may not be mounted on now: rclone covers whatever the
// folder has come to hold since it was saved (it does not refuse a folder with entries), so the folder is
// looked at again as it was when saved. An absent folder is left to rclone. Never notCreated.
QCoro::Task<UnixMountPoint::Refusal> mountPointRefusal(QString mountPoint, QString rootFs = QStringLiteral("/"));

} // namespace mounttarget
