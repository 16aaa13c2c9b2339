#pragma once

#include "db/Job.h"
#include "model/ConnectionInfo.h"

#include <QString>
#include <QVariantMap>

#include <functional>
#include <optional>

#include <qcoro/qcorotask.h>

// The job runner's calls into the usage log and the place guard of saved jobs, which live above it. Installed
// at the wiring point (controller/SubsystemHooks.cpp); an empty hook does nothing and refuses nothing. UI thread
// only.
struct JobRunHooks
{
    static inline std::function<void(QString event, QVariantMap parameters)> logUsageEvent;
    // Why the job may not reach its places (its ends and the places its options name) in the rclone of the
    // connection it runs on (none: the selected one); empty when it may.
    static inline std::function<QCoro::Task<QString>(Job job, std::optional<ConnectionInfo> on)> placeRefusal;

    // Seen by tests: each case starts from hooks of its own; the application fills them once.
    static void reset()
    {
        logUsageEvent = {};
        placeRefusal = {};
    }
};
