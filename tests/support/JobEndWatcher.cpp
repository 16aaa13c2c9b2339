#include "support/JobEndWatcher.h"

#include "controller/jobs/JobGroupManager.h"
#include "controller/jobs/JobStatusNotifier.h"

JobEndWatcher::JobEndWatcher()
{
    connect(&JobStatusNotifier::instance(), &JobStatusNotifier::jobEnded, this, [this](qint64 jobId) {
        ended.append(JobGroupManager::instance().getJobGroupInfo(JobGroupInfo::keyOfJob(jobId)));
        endedIds.append(jobId);
        ++completed;
        Q_EMIT jobCompleted(jobId);
    });
}
