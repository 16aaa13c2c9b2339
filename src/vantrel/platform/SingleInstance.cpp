#include "platform/SingleInstance.h"

#include "util/Global.h"
#include "util/LockFiles.h"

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
    // A dead owner makes the lock stale at once (QLockFile checks the process), and so does one that names this
    // process without its hold; the age limit, which QLockFile needs for that check to run at all, is beyond any
    // real session.
    return lockfiles::take(path, std::chrono::hours(24 * 365));
}

bool SingleInstance::isFirstInstance()
{
    static std::unique_ptr<QLockFile> held = [] {
        std::unique_ptr<QLockFile> lock = tryLock(defaultLockPath());
        // The process ends without its destructors: the lock is given back on the way out.
        if (lock)
            setExitStep(u"singleInstance"_s, [] {
                if (held)
                    held->unlock();
            });
        return lock;
    }();
    return held != nullptr;
}
