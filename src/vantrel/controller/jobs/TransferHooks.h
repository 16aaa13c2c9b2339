#pragma once

#include "model/JobGroupInfo.h"
#include "util/ViewRef.h"

#include <functional>

#include <qcoro/qcorotask.h>

// The transfer tab's way to start a job group again: the file operations fill retryJob at the wiring
// point (a group of a saved job reruns that job; any other restarts the same rclone operation and
// registers the new job with the monitor). An empty hook starts nothing and answers false. UI thread only.
struct TransferHooks
{
    static inline std::function<QCoro::Task<bool>(ViewRef ref, JobGroupInfoPtr group)> retryJob;

    static void reset() { retryJob = {}; }
};

// Starts the group again through TransferHooks::retryJob; false when nothing was started (no hook, no
// group, the hook failed or threw).
QCoro::Task<bool> retryJobGroup(ViewRef ref, JobGroupInfoPtr group);
