#pragma once

#include "model/ConnectionInfo.h"

#include <QString>

#include <optional>

#include <qcoro/qcorotask.h>

// A saved job's --bwlimit. rclone's remote control keeps one bandwidth limit for all the transfers of a
// process and takes no limit from a job's own options, so the job's limit is set as rclone's limit
// ("core/bwlimit") while the job runs: transfers running at that time share it. When the last job with a
// limit on a connection ends, the limit rclone had before the first of them comes back; while several
// run, the one started last applies. UI thread only.
namespace jobbandwidth {

// Sets the rate (as rclone reads --bwlimit, "1M", "off", a timetable) on the connection (none: the selected
// one) and answers the hold to release when the job ends; none, with *error, when rclone refused it (the job
// should not run with its limit ignored).
QCoro::Task<std::optional<quint64>> hold(std::optional<ConnectionInfo> connection, QString rate,
                                         QString *error = nullptr);
// Ends a hold: the limit of the hold started last on that connection applies, else the one from before.
QCoro::Task<> release(quint64 holdId);

} // namespace jobbandwidth
