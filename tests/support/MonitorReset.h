#pragma once

#include "controller/JobGroupManager.h"
#include "controller/provider/CoreStatsNotifier.h"
#include "controller/provider/CoreTransferredNotifier.h"
#include "controller/provider/JobStatusNotifier.h"

// The transfer monitor back to a fresh process's state: no followed jobs, no statistics or transferred
// files, no job groups.
inline void resetTransferMonitor()
{
    JobStatusNotifier::instance().reset();
    CoreStatsNotifier::instance().reset();
    CoreTransferredNotifier::instance().reset();
    JobGroupManager::instance().removeAllJobGroupInfos();
}
