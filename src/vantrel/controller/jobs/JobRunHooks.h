#pragma once

#include <QString>
#include <QVariantMap>

#include <functional>

// The job runner's call into the usage log, which lives above it. Installed at the wiring point
// (controller/SubsystemHooks.cpp); an empty hook does nothing. UI thread only.
struct JobRunHooks
{
    static inline std::function<void(QString event, QVariantMap parameters)> logUsageEvent;

    // Seen by tests: each case starts from hooks of its own; the application fills them once.
    static void reset() { logUsageEvent = {}; }
};
