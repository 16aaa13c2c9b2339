#include "controller/jobs/JobGroupManager.h"

#include "db/DbJobGroupInfo.h"

using namespace Qt::Literals::StringLiterals;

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

JobGroupInfoPtr JobGroupManager::groupForJob(qint64 jobId, JobGroupType jobGroupType, QString srcRemote,
                                             QDateTime startTime, JobGroupOptions options, QString *setAsideKey)
{
    const QString key = JobGroupInfo::keyOfJob(jobId);
    if (const JobGroupInfoPtr known = m_groups.value(key)) {
        if (!known->isFinished)
            return known;
        QString aside;
        do {
            aside = key + u"@"_s + DbJobGroupInfo::currentSessionId() + u"."_s + QString::number(++m_setAside);
        } while (m_groups.contains(aside));
        m_groups.remove(key);
        known->jobGroupId = aside;
        ++known->revision;
        m_groups.insert(aside, known);
        if (setAsideKey)
            *setAsideKey = aside;
    }
    return addOrUpdateJobGroupInfo(key, jobGroupType, std::move(srcRemote), std::move(startTime), std::move(options));
}

void JobGroupManager::removeAllJobGroupInfos()
{
    m_groups.clear();
}
