#pragma once

#include "model/JobGroupInfo.h"
#include "support/SettledWait.h"

#include <QList>
#include <QObject>
#include <QString>

#include <functional>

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

// What the shared waits for jobs (support/SettledWait.h) take as the end of what they wait for.
namespace jobwaits {

// Whether the job monitor follows nothing any more and has nothing left to tell: no job registered, queued or
// polled, no ended job's save on its way (its folders are published half a second after its end, within the
// moment a settled wait allows).
bool monitorIdle();

// Where the monitor stands, for a wait's message: whether jobs run, how many loops poll, how many jobs wait for
// a place, and the folders published for listing again.
QString monitorReport();

// Waits up to timeoutMs until count() (the ends seen so far) reaches expected; stops at once, failing, when more
// have ended or the monitor follows nothing any more and fewer have, so that a job that ends twice, or never
// while nothing runs, fails in seconds with the count and the monitor's state.
settledwait::Outcome waitForEnds(const std::function<qsizetype()> &count, qsizetype expected, int timeoutMs);

} // namespace jobwaits
