#include "platform/SingleInstance.h"

#include <QDir>
#include <QLockFile>
#include <QStandardPaths>

using namespace Qt::Literals::StringLiterals;

QString SingleInstance::defaultLockPath()
{
    QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (folder.isEmpty())
        folder = QDir::tempPath();
    return folder + u"/Vantrel.lock"_s;
}

std::unique_ptr<QLockFile> SingleInstance::tryLock(const QString &path)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    auto lock = std::make_unique<QLockFile>(path);
    // A dead owner makes the lock stale at once (QLockFile checks the process); the age limit,
    // which QLockFile needs for that check to run at all, is beyond any real session.
    lock->setStaleLockTime(std::chrono::hours(24 * 365));
    if (!lock->tryLock(0))
        return nullptr;
    return lock;
}

bool SingleInstance::isFirstInstance()
{
    static const std::unique_ptr<QLockFile> held = tryLock(defaultLockPath());
    return held != nullptr;
}
