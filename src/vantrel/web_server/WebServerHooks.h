#pragma once

#include "db/Job.h"

#include <functional>

#include <qcoro/qcorotask.h>

// What the web server calls in subsystems that come later; installed at the wiring point
// (controller/SubsystemHooks.cpp) and emptied by resetSubsystemHooks().
struct WebServerHooks
{
    // Starts a saved job as a manual run (not scheduled, without resync) the way the window does;
    // answers true once rclone has accepted it, false when it was refused (already running, for one).
    // Empty while the application cannot run jobs: the run route then answers 503 "App not ready".
    static inline std::function<QCoro::Task<bool>(Job job)> runJob;

    static void reset() { runJob = {}; }
};
