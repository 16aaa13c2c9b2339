#pragma once

#include <QString>

// Where the rclone program is found: the configured location when it names a file, else the one beside the
// application, else (on Linux, where rclone is installed as a package) the one on the search path.
namespace rcloneexecutable {

QString resolve(const QString &savedPath);
QString besideApplication();

} // namespace rcloneexecutable
