#pragma once

#include "controller/jobs/CoreStatsNotifier.h"
#include "controller/jobs/CoreTransferredNotifier.h"
#include "controller/jobs/JobGroupManager.h"
#include "controller/jobs/JobStatusNotifier.h"

// The transfer monitor back to a fresh process's state: no followed jobs, no statistics or transferred
// files, no job groups.
inline void resetTransferMonitor()
{
    JobStatusNotifier::instance().reset();
    CoreStatsNotifier::instance().reset();
    CoreTransferredNotifier::instance().reset();
    JobGroupManager::instance().removeAllJobGroupInfos();
}
