#pragma once

#include "model/JobGroupInfo.h"

#include <QList>
#include <QObject>

// Watches the job monitor (JobStatusNotifier) in tests of code that starts and follows rclone jobs: records
// every job whose monitoring has ended, in order, with its group as the monitor left it, and tells each end.
// An end is seen after the job's completion (a run's History row, for instance) has been handled.
class JobEndWatcher : public QObject
{
    Q_OBJECT

public:
    JobEndWatcher();

    // The groups of the ended jobs, in the order they ended (null for a job without one).
    QList<JobGroupInfoPtr> ended;
    // The rclone ids of the ended jobs, in the order they ended.
    QList<qint64> endedIds;
    int completed = 0;

Q_SIGNALS:
    void jobCompleted(qint64 rcloneJobId);
};
