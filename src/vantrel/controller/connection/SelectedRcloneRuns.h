#pragma once

#include "model/ConnectionInfo.h"

#include <qcoro/qcorotask.h>

// Whether the rclone of the selected connection runs: the embedded one only with a process of its own (its
// stored address outlives a failed start), any rclone only when an answer comes (a refused login is one).
// What the status bar calls "rclone is not running" is a false here.
QCoro::Task<bool> selectedRcloneRuns();
// The same of another connection's rclone.
QCoro::Task<bool> rcloneRuns(ConnectionInfo connection);
