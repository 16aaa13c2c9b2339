#pragma once

#include "controller/jobs/JobRunHooks.h"
#include "controller/notify/ChatNotice.h"
#include "controller/notify/NotificationMail.h"
#include "platform/DesktopNotifications.h"

// The job runner's notice hooks, served by the notice senders: each hook sends one notice through its
// sender with the settings of the moment and answers whether it went out. The runner decides which
// notices a run sends, in which order and with which time limit.
namespace JobRunSenders {

void install();

// The detail lines lose the line breaks the runner ends them with; the platform lays them out.
DesktopNotice desktopNotice(const JobDesktopNotice &notice, const QString &buttonLabel);

} // namespace JobRunSenders
