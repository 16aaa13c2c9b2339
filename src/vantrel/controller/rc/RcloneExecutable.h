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

} // namespace rcloneexecutable
