#pragma once

#include <QString>

namespace platform {

// The operating system this process runs on, in the words a connection's system is kept in: "windows",
// "macos" or "linux", else the kernel's own name. Fixed when the program is built.
QString operatingSystem();

} // namespace platform
