#pragma once

#include "model/JobGroupInfo.h"
#include "model/RunKey.h"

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
// receive the live group, which the monitor keeps changing. The group of a run is also found by the run's
// identity (its connection and job id, RunKey): each rclone numbers its jobs from 1, so two runs of one
// job id on two connections are two groups, the later one under a key of its own ("job/<id>@<run>.<n>")
// while the other one's goes on.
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
    // The group of a run being registered with the monitor. The run's group whose job has not ended is
    // answered as it is: a run registered again keeps its one group. A finished group under the key
    // "job/<id>" belongs to an earlier job of that number (rclone numbers its jobs anew when it starts again,
    // and another connection's rclone numbers its own): it is set aside under a key of its own,
    // "job/<id>@<run>.<n>" (*setAsideKey, its key before in *setAsideFrom), so that it stays as it ended, and
    // a new group is made for the run. A group of another run under that key that has not ended keeps it:
    // the new group takes a key of its own.
    JobGroupInfoPtr groupForRun(const RunKey &run, JobGroupType jobGroupType, QString srcRemote, QDateTime startTime,
                                JobGroupOptions options, QString *setAsideKey = nullptr,
                                QString *setAsideFrom = nullptr);
    // The group made for the run, as long as no later run of that identity replaced it; null for none.
    JobGroupInfoPtr groupOfRun(const RunKey &run) const;
    // Seen by tests: every group (in no particular order) where a case does not know the keys its runs were
    // given, and none left between cases; the application finds groups by key and keeps them for the process.
    void removeAllJobGroupInfos();
    QList<JobGroupInfoPtr> allJobGroupInfos() const { return m_groups.values(); }

    qsizetype size() const { return m_groups.size(); }

private:
    JobGroupManager() = default;
    // A key of its own for another group of that job key, unused so far.
    QString ownKey(const QString &key);

    QHash<QString, JobGroupInfoPtr> m_groups;
    QHash<RunKey, JobGroupInfoPtr> m_runs;
    quint64 m_setAside = 0;
};
