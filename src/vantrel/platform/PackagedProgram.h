#pragma once

#include <QString>

// Whether a program file on this machine belongs to the system, judged by what the file system says about
// the file the path reaches (links followed), never by how the path reads. Plain blocking file reads: run it
// off the UI thread.
namespace platform {

// Where dpkg keeps the lists of the files each installed package owns.
QString defaultDpkgInfoFolder();

// Whether a package of the system's package manager owns the file: one of dpkg's file lists names a path
// that reaches the same file. False where there is no such list (no dpkg, or a program of one's own).
bool isOwnedBySystemPackage(const QString &program, const QString &dpkgInfoFolder = defaultDpkgInfoFolder());

// Whether this process may put a new file in the program's place: a program updates itself by writing its
// new file beside the old one and renaming it over, so the folder of the file the path reaches must be
// writable.
bool canReplaceProgram(const QString &program);

} // namespace platform
