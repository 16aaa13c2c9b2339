#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

// Taking a mount point out of the system's folder tree when its server could not unmount it, because a
// program still works inside it (a shell or a file manager with the folder open). Without this, ending the
// server leaves a dead folder ("Transport endpoint is not connected") until someone unmounts it by hand.
// Linux: the kernel's mount table and fusermount's lazy unmount; elsewhere a mount goes with its server,
// and nothing is done.
namespace mountdetach {

// The mount points of a mount table in the "/proc/self/mounts" form (device, mount point, type, ...; a
// blank, tab, line break or backslash of a path written as an octal escape), in table order; with a type
// prefix ("fuse"), only those of a type that starts with it.
QStringList mountPointsIn(const QByteArray &table, const QByteArray &typePrefix = {});
// Whether the system lists the folder as a mount point now (Linux; false elsewhere).
bool isMounted(const QString &point);
// Detaches the mount at once, whether or not it is busy (fusermount3, else fusermount, "-u -z"); the
// programs inside keep what they hold and lose it when the server ends. Waits at most timeoutMs; answers
// whether the system no longer lists it. False for a relative path and on systems without the tool.
QCoro::Task<bool> detach(QString point, int timeoutMs);

} // namespace mountdetach
