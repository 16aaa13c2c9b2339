#pragma once

#include <QString>
#include <QStringList>

// Mounts that only this test process (and the rclone it starts afterwards) can see: the calling thread
// enters a mount namespace of its own whose mounts propagate nowhere, so a bind mount of "/" made here never
// shows on the machine and ends with the process at the latest. Each bind mount is read-only, and every
// mount is detached again when this object goes, before the temporary folders that hold them are removed
// (a folder's removal would otherwise walk into what is mounted there). Needs root (or CAP_SYS_ADMIN); where
// that is missing, enter() says why and nothing is mounted. Call enter() on the main thread before any
// process is started that must see the mounts.
class PrivateMounts
{
public:
    PrivateMounts() = default;
    PrivateMounts(const PrivateMounts &) = delete;
    PrivateMounts &operator=(const PrivateMounts &) = delete;
    ~PrivateMounts();

    // Empty when the namespace is entered; otherwise the reason it cannot be.
    QString enter();

    // `source` shown read-only at `target` (an existing folder, or a file for a file); empty, or the reason.
    QString bindReadOnly(const QString &source, const QString &target);
    // A procfs at `target` (an existing folder); empty, or the reason.
    QString mountProc(const QString &target);

    // A file system of its own in memory at `target` (an existing folder), holding at most `bytes`: a second
    // file system, or a small one that fills up. Empty, or the reason.
    QString mountTmpfs(const QString &target, qint64 bytes);

    // Detaches every mount made here, the newest first.
    void release();

private:
    bool m_entered = false;
    QStringList m_mounted;
};
