#pragma once

#include "util/Clock.h"

#include <QObject>

class QSocketNotifier;

// Tells when a process ends that is not a child of ours (a detached one, known by its id). On Linux
// a process file descriptor becomes readable at the end, so nothing polls; elsewhere the process is
// looked for once a second. UI thread only.
class ProcessEndWatcher : public QObject
{
    Q_OBJECT

public:
    explicit ProcessEndWatcher(QObject *parent = nullptr);
    ~ProcessEndWatcher() override;

    // Watches this process instead of the one before; ended() follows soon when it is gone already.
    void watch(qint64 pid);
    void stop();
    qint64 pid() const { return m_pid; }

Q_SIGNALS:
    void ended(qint64 pid);

private:
    void poll();
    void report();

    qint64 m_pid = 0;
    int m_fd = -1;
    QSocketNotifier *m_notifier = nullptr;
    Clock::TimerId m_timer = 0;
};
