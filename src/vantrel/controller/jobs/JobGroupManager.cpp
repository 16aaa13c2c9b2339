/*
 * Keeps the job groups in two maps that share the same objects, one by text key and one by the
 * identity of a run. A run comes in through groupForRun, which looks it up by identity first,
 * settles who may hold the plain key, and then stores the group in both maps. A group stored
 * through addJobGroupInfo or addOrUpdateJobGroupInfo alone is in the key map only, so groupOfRun
 * does not find it.
 */
#include "controller/jobs/JobGroupManager.h"

#include "db/DbJobGroupInfo.h"

using namespace Qt::Literals::StringLiterals;

JobGroupManager &JobGroupManager::instance()
{
    // Never deleted, so no destructor runs at exit while other code may still hold a reference.
    static auto *manager = new JobGroupManager;
    return *manager;
}

JobGroupInfoPtr JobGroupManager::getJobGroupInfo(const QString &jobGroupId) const
{
    // An unknown key gives a null pointer and adds no entry to the map.
    return m_groups.value(jobGroupId);
}

void JobGroupManager::addJobGroupInfo(JobGroupInfoPtr group)
{
    if (!group)
        return;
    // Copied out before the pointer is moved away. The map's key does not follow a later change of
    // jobGroupId, so whoever renames a group must also store it anew.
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

QString JobGroupManager::ownKey(const QString &key)
{
    QString own;
    do {
        // The counter goes up on each try: "job/7" becomes "job/7@", the session id, then ".1",
        // and ".2" for the next one.
        own = key + u"@"_s + DbJobGroupInfo::currentSessionId() + u"."_s + QString::number(++m_setAside);
    } while (m_groups.contains(own));
    return own;
}

JobGroupInfoPtr JobGroupManager::groupForRun(const RunKey &run, JobGroupType jobGroupType, QString srcRemote,
                                             QDateTime startTime, JobGroupOptions options, QString *setAsideKey,
                                             QString *setAsideFrom)
{
    // A finished group of the same run is not answered again; the insert into m_runs below
    // replaces it there.
    if (const JobGroupInfoPtr known = m_runs.value(run); known && !known->isFinished)
        return known;
    QString key = JobGroupInfo::keyOfJob(run.jobId);
    if (const JobGroupInfoPtr holder = m_groups.value(key)) {
        if (holder->isFinished) {
            const QString aside = ownKey(key);
            // Taken out under the old key before the group is renamed, so that map key and
            // jobGroupId agree again after the insert.
            m_groups.remove(key);
            holder->jobGroupId = aside;
            holder->touch();
            m_groups.insert(aside, holder);
            if (setAsideKey)
                *setAsideKey = aside;
            if (setAsideFrom)
                *setAsideFrom = key;
        } else {
            // Another connection's job of that number goes on under the key.
            key = ownKey(key);
        }
    }
    JobGroupInfoPtr group
        = addOrUpdateJobGroupInfo(key, jobGroupType, std::move(srcRemote), std::move(startTime), std::move(options));
    group->m_run = run;
    m_runs.insert(run, group);
    return group;
}

JobGroupInfoPtr JobGroupManager::groupOfRun(const RunKey &run) const
{
    return m_runs.value(run);
}

void JobGroupManager::removeAllJobGroupInfos()
{
    // Both maps go together, or groupOfRun would still find groups that have no key. The set-aside
    // counter goes on.
    m_groups.clear();
    m_runs.clear();
}
