#pragma once

#include <QString>
#include <QStringList>

// Whether the machine can mount: the file-system driver that rclone's mounts need. Only meaningful for
// the embedded rclone, which runs on this machine. Each test answers false on any error.
namespace mountdriver {

// By the system the selected connection's rclone reports: "windows" WinFsp, "macos" macFUSE or FUSE-T,
// "linux" FUSE; any other system has none.
bool isDriverInstalled(const QString &os);

// WinFsp's launcher service is registered (Windows only; false elsewhere).
bool isWinFSPInstalled();
// A libosxfuse*.dylib in libraryFolder (macFUSE), or the FUSE-T folder exists; each is looked for
// whether or not the other's folder is there.
bool isMacFuseInstalled(const QString &libraryFolder = QStringLiteral("/usr/local/lib"),
                        const QString &fuseTFolder = QStringLiteral("/Library/Application Support/fuse-t"));
// The FUSE device is there and a fusermount helper is found on the search path (the system's PATH
// when none is given).
bool isFusePresent(const QString &device = QStringLiteral("/dev/fuse"), const QStringList &searchPath = {});

} // namespace mountdriver
