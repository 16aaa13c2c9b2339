#pragma once

#include <QLockFile>
#include <QString>

#include <chrono>
#include <memory>

// Lock files that tell a living process's claim from one left behind. QLockFile takes a lock whose process has
// ended (or is another program now) for stale, but not one that names this process's own id: a process that
// started with the id of the one that left it (a container or sandbox starts its program with the same small id
// each time) would take its predecessor's lock for a living one. Such a lock is stale when nobody holds the file
// open under its lock (QLockFile keeps an flock on the file while it holds it, which ends with its process).
namespace lockfiles {

// The lock at path taken at once, or nullptr when a living process holds it (this one included).
std::unique_ptr<QLockFile> take(const QString &path, std::chrono::milliseconds staleTime);
// Takes the lock object at once, as take() does.
bool tryTake(QLockFile &lock);

} // namespace lockfiles
