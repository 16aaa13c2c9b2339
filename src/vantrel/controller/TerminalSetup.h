#pragma once

#include "platform/TerminalEnvironment.h"

#include <QString>

#include <qcoro/qcorotask.h>

// What the terminal tab's shell is started with: the rclone and the configuration the application
// uses. Every step falls back rather than fails, so the shell always starts. UI thread.
namespace terminalsetup {

// The rclone of the saved location (or the one the application finds without it); "rclone" when
// none can be found.
QCoro::Task<QString> detectRcloneBinaryPath();
// The configuration file the selected rclone reports when it exists, else the saved location when it
// exists, else rclone's default below the home folder.
QCoro::Task<QString> detectRcloneConfig(QString home);
// The shell of this system with its composed environment.
QCoro::Task<platform::TerminalLaunch> prepareTerminalLaunch();

} // namespace terminalsetup
