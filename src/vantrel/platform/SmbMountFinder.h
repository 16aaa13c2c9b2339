#pragma once

#include <QString>
#include <QStringList>

#include <optional>

#include <qcoro/qcorotask.h>

// One SMB share mounted on a macOS machine, as "mount -t smbfs" lists it:
// "//user@server/share on /Volumes/share (smbfs, nodev, nosuid, mounted by user)".
struct SmbMount
{
    QString remote; // the share as the mount command names it
    QString local; // the mount point
    QString mountedBy; // empty when the line names no user
    QStringList options;

    // The options take no part.
    bool operator==(const SmbMount &other) const
    {
        return remote == other.remote && local == other.local && mountedBy == other.mountedBy;
    }
};

// The current SMB mounts, or the reason they could not be found ("Error finding SMB mounts: ...").
struct SmbMountsResult
{
    QList<SmbMount> mounts;
    std::optional<QString> error;
};

namespace smbmounts {

// One line of the mount command's output; nothing for a line of another form.
std::optional<SmbMount> parseLine(const QString &line);
// Every line that parses, in order.
QList<SmbMount> parseOutput(const QString &output);

// Runs "mount -t smbfs". The program is a setting for tests.
QCoro::Task<SmbMountsResult> findAllMounts();
// The first mount whose mount point is the path, or none; the error of findAllMounts passes on.
QCoro::Task<SmbMountsResult> findByLocalPath(QString localPath);
// Seen by tests: a stand-in mount program that prints the mounts of the case, since the machine has none.
void setMountProgram(const QString &program);

} // namespace smbmounts
