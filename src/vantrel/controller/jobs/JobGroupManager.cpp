#include "controller/jobs/JobGroupManager.h"

JobGroupManager &JobGroupManager::instance()
{
    static auto *manager = new JobGroupManager;
    return *manager;
}

JobGroupInfoPtr JobGroupManager::getJobGroupInfo(const QString &jobGroupId) const
{
    return m_groups.value(jobGroupId);
}

void JobGroupManager::addJobGroupInfo(JobGroupInfoPtr group)
{
    if (!group)
        return;
    const QString key = group->jobGroupId;
    m_groups.insert(key, std::move(group));
}

JobGroupInfoPtr JobGroupManager::addOrUpdateJobGroupInfo(QString jobGroupId, JobGroupType jobGroupType,
                                                         QString srcRemote, QDateTime startTime,
                                                         JobGroupOptions options)
{
    JobGroupInfoExtras extras;
    extras.jobName = std::move(options.jobName);
    extras.jobManagerJobId = options.jobManagerJobId;
    extras.isDirectory = options.isDirectory;
    auto group = std::make_shared<JobGroupInfo>(QString(), std::move(options.dstRemote), std::move(jobGroupId),
                                                jobGroupType, std::move(options.srcPath), std::move(srcRemote),
                                                std::move(startTime), options.jobGroupVisible, std::move(extras));
    addJobGroupInfo(group);
    return group;
}

void JobGroupManager::removeAllJobGroupInfos()
{
    m_groups.clear();
}
