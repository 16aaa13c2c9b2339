#pragma once

#include <QString>

#include <memory>

class QLockFile;

// Tells whether this is the first running instance of the application for this user and
// session. The first instance holds a lock file in the user's runtime folder until it ends;
// a lock left by a process that no longer runs is taken over.
class SingleInstance
{
public:
    // The lock of the process, made by the first call (later calls answer the same).
    static bool isFirstInstance();
    // For tests and for a caller that must choose the place: tries to take the lock at path.
    // Answers the held lock, or nullptr when another live process holds it.
    static std::unique_ptr<QLockFile> tryLock(const QString &path);
    static QString defaultLockPath();
};
