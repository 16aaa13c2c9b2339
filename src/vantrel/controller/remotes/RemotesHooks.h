#pragma once

#include "model/RemoteItem.h"

#include <QString>
#include <QVariantMap>

#include <functional>

// What the remote list and the remote controller ask of subsystems above them. Filled at the wiring point
// (installSubsystemHooks) and emptied by reset(); an empty hook is skipped.
struct RemotesHooks
{
    // Fills the iCloud Photos adapter slot when the remote list brings the iCloud Photos remote (the
    // iCloud subsystem); empty: nothing to fill.
    static inline std::function<void(const RemoteItem &item)> onICloudRemoteLoaded;
    // The remote controller's usage events, to the process's collector; empty: dropped.
    static inline std::function<void(const QString &event, const QVariantMap &parameters)> logUsageEvent;

    // Seen by tests: each case starts from hooks of its own; the application fills them once.
    static void reset()
    {
        onICloudRemoteLoaded = {};
        logUsageEvent = {};
    }
};
