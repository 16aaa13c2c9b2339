#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

#include <qcoro/qcorotask.h>

// One drive of the machine where the selected connection's rclone runs, with its free bytes.
// On the local machine the list comes from PowerShell (cmd as fallback) on Windows and from the
// mounted volumes elsewhere; on an external connection rclone is asked letter by letter.
struct WindowsDrive
{
    QString driveLetter; // "C:"; on systems without drive letters the volume's root path
    std::optional<qint64> freeSpace;

    QString toString() const;
    bool operator==(const WindowsDrive &) const = default;

    // One CSV line of the PowerShell drive query; an empty driveLetter when the line is unusable.
    static WindowsDrive parse(const QString &line);

    // Never fails: failures give a shorter or empty list. isInternal says whether the selected
    // connection is the embedded rclone (false when nothing is selected). This and
    // getDrivesOfExternalConnection ask rclone, so they are defined above this folder, beside the
    // remote-control client (controller/rc/WindowsDriveQuery.cpp).
    static QCoro::Task<QList<WindowsDrive>> getDrives(bool isInternal);

    // The Windows way of reading the local drives: PowerShell, else cmd's dir per existing root.
    // rootExists decides which drive roots ("C:\\") exist; the tools are looked up on PATH.
    static QCoro::Task<QList<WindowsDrive>> getDrivesWithWindowsTools(std::function<bool(const QString &)> rootExists);

    // The mounted volumes of this machine, for systems without drive letters.
    static QList<WindowsDrive> getMountedVolumes();

    static QCoro::Task<QList<WindowsDrive>> getDrivesOfExternalConnection();
};

// Command builders and output parsers of the Windows tools, plain functions so that recorded
// outputs can be checked on any system.
namespace drivetools {

inline constexpr int toolTimeoutMs = 30000;

QStringList powerShellDriveListArguments();
QList<WindowsDrive> parsePowerShellDriveList(const QString &output);

QStringList dirArguments(const QString &driveRoot);
// The free bytes from the last "bytes free" line of cmd's dir output; none for other languages.
std::optional<qint64> parseDirFreeSpace(const QString &output);

} // namespace drivetools
