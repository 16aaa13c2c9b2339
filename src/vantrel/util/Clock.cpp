/*
 * Supplies the current time and one-shot timers, from an installed clock or else from a system
 * clock built on QTimer. Both sleep() and DebounceTimer rest on singleShot(), so a clock that
 * overrides it governs them too.
 */
#include "util/Clock.h"

#include <QTimer>

#include <qcoro/qcorosignal.h>

#include <algorithm>
#include <limits>

namespace {

class SystemClock final : public Clock
{
};

Clock *installedClock = nullptr;

} // namespace

Clock::~Clock() = default;

Clock &Clock::instance()
{
    static SystemClock *system = new SystemClock;
    return installedClock ? *installedClock : *system;
}

void Clock::install(Clock *clock)
{
    installedClock = clock;
}

QDateTime Clock::now() const
{
    return QDateTime::currentDateTime();
}

Clock::TimerId Clock::singleShot(qint64 msecs, QObject *context, std::function<void()> fn)
{
    const TimerId id = nextId();
    auto *timer = new QTimer(context);
    timer->setSingleShot(true);
    timer->setTimerType(Qt::PreciseTimer);
    m_systemTimers.insert(id, timer);
    QObject::connect(timer, &QTimer::timeout, timer, [this, id, timer, fn = std::move(fn)] {
        // Dropped before fn runs, so a cancel() of this id from within fn finds nothing.
        m_systemTimers.remove(id);
        timer->deleteLater();
        fn();
    });
    // QTimer takes an int here: negative waits become 0, and longer ones are capped at 2147483647
    // ms.
    timer->start(static_cast<int>(std::clamp<qint64>(msecs, 0, std::numeric_limits<int>::max())));
    return id;
}

void Clock::cancel(TimerId id)
{
    if (QPointer<QObject> timer = m_systemTimers.take(id))
        timer->deleteLater();
}

QCoro::Task<> Clock::sleep(qint64 msecs)
{
    // A private object carries the wake-up signal, so the sleep works with any clock.
    OneShotWake waker;
    bool fired = false;
    singleShot(msecs, &waker, [&] {
        fired = true;
        waker.fire();
    });
    // A clock may run the callback inside singleShot(); awaiting a signal already emitted would
    // never resume.
    if (!fired)
        co_await qCoro(&waker, &OneShotWake::fired);
}

DebounceTimer::DebounceTimer(qint64 msecs, std::function<void()> fn, QObject *parent)
    : QObject(parent)
    , m_msecs(msecs)
    , m_fn(std::move(fn))
{
}

DebounceTimer::~DebounceTimer()
{
    stop();
}

void DebounceTimer::start()
{
    stop();
    m_id = Clock::instance().singleShot(m_msecs, this, [this] {
        // Cleared before the call, so a start() made by m_fn keeps its new id.
        m_id = 0;
        m_fn();
    });
}

void DebounceTimer::stop()
{
    if (m_id != 0)
        Clock::instance().cancel(m_id);
    m_id = 0;
}
