#pragma once

#include "model/JobGroupInfo.h"

#include <QHash>
#include <QList>
#include <QString>

// The named values of JobGroupManager::addOrUpdateJobGroupInfo.
struct JobGroupOptions
{
    QString dstRemote;
    QString srcPath;
    bool jobGroupVisible = true;
    bool isDirectory = false;
    std::optional<QString> jobName;
    std::optional<qint64> jobManagerJobId;
};

// Every job group of this window process by its key ("job/<id>"), from registration (or loading at
// start) until the process ends; clearing the transfer list does not remove groups from here. Readers
// receive the live group, which the monitor keeps changing.
//
// UI thread only. Every operation completes at once: the map is never changed across a wait, so it
// needs no lock, and getJobGroupInfoNoWait is the same lookup as getJobGroupInfo.
class JobGroupManager
{
public:
    static JobGroupManager &instance();

    JobGroupInfoPtr getJobGroupInfo(const QString &jobGroupId) const;
    JobGroupInfoPtr getJobGroupInfoNoWait(const QString &jobGroupId) const { return getJobGroupInfo(jobGroupId); }
    // Stores the group under its key, replacing a group of the same key. Ignores a null group.
    void addJobGroupInfo(JobGroupInfoPtr group);
    // Makes a new group (empty dstPath, initial values 0) and stores it, replacing, not merging, an older
    // group of the same key. Answers the new group.
    JobGroupInfoPtr addOrUpdateJobGroupInfo(QString jobGroupId, JobGroupType jobGroupType, QString srcRemote,
                                            QDateTime startTime, JobGroupOptions options = {});
    void removeAllJobGroupInfos();
    // Every group, in no particular order.
    QList<JobGroupInfoPtr> allJobGroupInfos() const { return m_groups.values(); }
    qsizetype size() const { return m_groups.size(); }

private:
    JobGroupManager() = default;
    QHash<QString, JobGroupInfoPtr> m_groups;
};
