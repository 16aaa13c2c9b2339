#pragma once

#include <QDateTime>
#include <QHash>
#include <QObject>
#include <QPointer>

#include <functional>

#include <qcoro/qcorotask.h>

// The source of "now" and of timers for all production code. Tests install a settable
// clock (tests/support) and move time by hand; everything else reads the system clock.
// Lives on the UI thread; timers fire on the event loop of the thread that made them.
class Clock : public QObject
{
    Q_OBJECT

public:
    using TimerId = quint64;

    ~Clock() override;

    // The clock in force: the installed one, else the system clock.
    static Clock &instance();
    // Seen by tests: installs a clock (not owned), a manual one that a test moves; nullptr restores the
    // system clock.
    static void install(Clock *clock);

    virtual QDateTime now() const;
    QDateTime nowUtc() const { return now().toUTC(); }
    qint64 nowMsecs() const { return now().toMSecsSinceEpoch(); }

    // Runs fn once after msecs of this clock's time, unless context is gone or the timer is cancelled.
    virtual TimerId singleShot(qint64 msecs, QObject *context, std::function<void()> fn);
    virtual void cancel(TimerId id);

    // Suspends the calling coroutine for msecs of this clock's time.
    QCoro::Task<> sleep(qint64 msecs);

protected:
    Clock() = default;
    TimerId nextId() { return ++m_lastId; }

private:
    TimerId m_lastId = 0;
    QHash<TimerId, QPointer<QObject>> m_systemTimers;
};

// A timer that restarts on every start(): fires once after the last call in a burst.
// One wait's own wake-up: a coroutine awaits `fired` of an object that lives in its frame, so that a wake-up
// delivered after the wait ended finds no receiver instead of a finished wait.
class OneShotWake : public QObject
{
    Q_OBJECT

public:
    void fire() { Q_EMIT fired(); }

Q_SIGNALS:
    void fired();
};

class DebounceTimer : public QObject
{
    Q_OBJECT

public:
    DebounceTimer(qint64 msecs, std::function<void()> fn, QObject *parent = nullptr);
    ~DebounceTimer() override;

    void start();
    void stop();
    // Seen by tests: whether a run is waiting, which shows only once it runs.
    bool isActive() const { return m_id != 0; }

private:
    qint64 m_msecs;
    std::function<void()> m_fn;
    Clock::TimerId m_id = 0;
};
