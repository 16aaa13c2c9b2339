#pragma once

#include <QString>

class QSettings;

// Where the rclone program is found: the configured location when it names a file, else the one beside the
// application, else (on Linux, where rclone is installed as a package) the one on the search path.
namespace rcloneexecutable {

// The location the user set under Settings, Embedded Rclone; empty when none is set.
QString configuredPath(QSettings &preferences);
QString resolve(const QString &savedPath);
QString besideApplication();

// Whether the rclone program at the path is the system's to update, so that rclone's own self-update is not
// offered: on a system where the update runs without elevation (not Windows), when a package of the system's
// package manager owns the file the path reaches, or when this user may not put a new file in its place.
// False for a path that reaches no file (the update then says that no rclone was found). Reads the package
// manager's file lists: call it off the UI thread.
bool isUpdatedBySystem(const QString &executable);

} // namespace rcloneexecutable
