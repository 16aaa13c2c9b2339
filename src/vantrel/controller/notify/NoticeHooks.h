#pragma once

#include <QString>

#include <functional>

// Calls of the notices into subsystems above them or not written yet. Each is empty until its subsystem
// installs it at the wiring point (controller/SubsystemHooks.h); an empty hook does nothing.
struct NoticeHooks
{
    // Usage statistics ("email_sent_smtp", "email_sent_relay").
    static inline std::function<void(QString event)> logUsageEvent;

    // Seen by tests: each case starts from hooks of its own; the application fills them once.
    static void reset() { logUsageEvent = {}; }
};
