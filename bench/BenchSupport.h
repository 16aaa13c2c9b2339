#pragma once

// What the benchmarks share: medians, the process's peak memory, and a real rclone rcd selected as the
// connection without the test guard in between (the figures time rclone, not the guard).
#include "controller/ConnectionController.h"
#include "support/RcloneDaemon.h"

#include <QList>

#include <sys/resource.h>

#include <algorithm>
#include <cstdio>

namespace bench {

inline double median(QList<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

inline double peakRssMb()
{
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss / 1024.0;
}

// Starts rclone on its own port and selects it; false, with rclone's output on stderr, when it did not
// start.
inline bool startAndSelectRclone(RcloneDaemon &rclone)
{
    RcloneDaemon::Options direct;
    direct.guarded = false;
    if (!rclone.start(direct)) {
        std::fprintf(stderr, "rclone rcd did not start:\n%s\n", rclone.output().constData());
        return false;
    }
    ConnectionInfo connection;
    QString address = rclone.address();
    address.chop(1);
    connection.remoteAddress = address;
    connection.userName = rclone.user();
    connection.password = rclone.password();
    ConnectionController::instance().setSelectedConnection(connection);
    return true;
}

} // namespace bench
