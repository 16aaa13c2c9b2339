#pragma once

#include "db/DbJobGroupInfo.h"
#include "db/DbTransferredItem.h"

#include <QList>
#include <QString>

#include <functional>
#include <optional>

// Calls of the notices into subsystems above them or not written yet. Each is empty until its subsystem
// installs it at the wiring point (controller/SubsystemHooks.h); an empty hook does nothing.
struct NoticeHooks
{
    // Usage statistics ("email_sent_smtp", "email_sent_relay").
    static inline std::function<void(QString event)> logUsageEvent;
    // Opens the dialog with a saved job group's details and files (none when the group is gone).
    static inline std::function<void(std::optional<DbJobGroupInfo> group, QList<DbTransferredItem> items)>
        showJobGroupInfoDialog;

    static void reset()
    {
        logUsageEvent = {};
        showJobGroupInfoDialog = {};
    }
};
