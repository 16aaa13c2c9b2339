#pragma once

#include "util/Clock.h"

#include <QMap>
#include <QPointer>

#include <functional>

// A clock whose time moves only when the test says so. advance() fires the timers that fall
// due, in time order, each seeing now() at its own due time.
class ManualClock : public Clock
{
    Q_OBJECT

public:
    explicit ManualClock(QDateTime start = QDateTime(QDate(2026, 1, 15), QTime(10, 0)));
    ~ManualClock() override;

    QDateTime now() const override { return m_now; }
    TimerId singleShot(qint64 msecs, QObject *context, std::function<void()> fn) override;
    void cancel(TimerId id) override;

    void setNow(const QDateTime &now) { m_now = now; }
    void advance(qint64 msecs);
    int pendingTimers() const { return int(m_timers.size()); }

private:
    struct Timer
    {
        QDateTime due;
        QPointer<QObject> context;
        std::function<void()> fn;
    };

    QDateTime m_now;
    QMap<TimerId, Timer> m_timers;
};

// Installs a ManualClock for the lifetime of the guard.
class ScopedManualClock
{
public:
    explicit ScopedManualClock(QDateTime start = QDateTime(QDate(2026, 1, 15), QTime(10, 0)))
        : m_clock(start)
    {
        Clock::install(&m_clock);
    }
    ~ScopedManualClock() { Clock::install(nullptr); }
    ManualClock &operator*() { return m_clock; }
    ManualClock *operator->() { return &m_clock; }

private:
    ManualClock m_clock;
};
