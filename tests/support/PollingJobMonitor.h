#pragma once

#include "controller/jobs/JobRunHooks.h"

#include <QList>
#include <QObject>

#include <qcoro/qcorotask.h>

// Stands in for the transfer monitor in tests of the job runner: follows every job the runner registers
// by polling rclone's job/status (real time, so it works under the test clock too), then reads the
// group's statistics and transferred files and calls the run's completion callback, waiting for it as
// the monitor does. Stands in JobRunHooks for its lifetime, then puts the hook it found back.
class PollingJobMonitor : public QObject
{
    Q_OBJECT

public:
    PollingJobMonitor();
    ~PollingJobMonitor() override;

    QList<JobRunRegistration> registrations;
    // Completion callbacks that have returned.
    int completed = 0;
    // Hand the callback no group, as a monitor that lost the job does.
    bool withoutGroup = false;

Q_SIGNALS:
    void jobCompleted(qint64 rcloneJobId);

private:
    QCoro::Task<> follow(JobRunRegistration registration);

    std::function<void(JobRunRegistration)> m_previous;
};
