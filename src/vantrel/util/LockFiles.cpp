#include "util/LockFiles.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSysInfo>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace {

// Whether a process holds the file open under its lock; a file that cannot be opened counts as held.
bool heldOpen(const QString &path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return true;
    const bool held = ::flock(fd, LOCK_EX | LOCK_NB) != 0;
    ::close(fd);
    return held;
}

} // namespace

namespace lockfiles {

bool tryTake(QLockFile &lock)
{
    if (lock.tryLock(0))
        return true;
    if (lock.error() != QLockFile::LockFailedError)
        return false;
    qint64 pid = 0;
    QString host;
    QString application;
    if (!lock.getLockInfo(&pid, &host, &application) || pid != QCoreApplication::applicationPid()
        || (!host.isEmpty() && host != QSysInfo::machineHostName()))
        return false;
    // The file names this process: left by an ended one that had its id, unless this process holds it.
    if (heldOpen(lock.fileName()))
        return false;
    return lock.removeStaleLockFile() && lock.tryLock(0);
}

std::unique_ptr<QLockFile> take(const QString &path, std::chrono::milliseconds staleTime)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    auto lock = std::make_unique<QLockFile>(path);
    lock->setStaleLockTime(staleTime);
    if (!tryTake(*lock))
        return nullptr;
    return lock;
}

} // namespace lockfiles
