#include "platform/ProcessEndWatcher.h"

#include "platform/ProcessControl.h"

#include <QSocketNotifier>
#include <QTimer>

#ifdef Q_OS_LINUX
#include <sys/syscall.h>
#include <unistd.h>
#endif

namespace {

constexpr int pollMs = 1000;

} // namespace

ProcessEndWatcher::ProcessEndWatcher(QObject *parent)
    : QObject(parent)
{
}

ProcessEndWatcher::~ProcessEndWatcher()
{
    stop();
}

void ProcessEndWatcher::watch(qint64 pid)
{
    stop();
    if (pid <= 0)
        return;
    m_pid = pid;
#if defined(Q_OS_LINUX) && defined(SYS_pidfd_open)
    m_fd = int(::syscall(SYS_pidfd_open, pid_t(pid), 0));
    if (m_fd >= 0) {
        m_notifier = new QSocketNotifier(m_fd, QSocketNotifier::Read, this);
        connect(m_notifier, &QSocketNotifier::activated, this, &ProcessEndWatcher::report);
        return;
    }
#endif
    // No process descriptor (an older kernel, or the process is gone already): look for it.
    poll();
}

void ProcessEndWatcher::stop()
{
    if (m_notifier) {
        m_notifier->setEnabled(false);
        delete m_notifier;
        m_notifier = nullptr;
    }
#ifdef Q_OS_LINUX
    if (m_fd >= 0)
        ::close(m_fd);
#endif
    m_fd = -1;
    if (m_timer) {
        Clock::instance().cancel(m_timer);
        m_timer = 0;
    }
    m_pid = 0;
}

void ProcessEndWatcher::poll()
{
    m_timer = 0;
    if (!processcontrol::isRunning(m_pid)) {
        // Reported from the event loop, so that a caller of watch() sees the signal after it returned.
        QTimer::singleShot(0, this, [this, pid = m_pid] {
            if (m_pid == pid)
                report();
        });
        return;
    }
    m_timer = Clock::instance().singleShot(pollMs, this, [this] { poll(); });
}

void ProcessEndWatcher::report()
{
    const qint64 pid = m_pid;
    stop();
    if (pid > 0)
        Q_EMIT ended(pid);
}
