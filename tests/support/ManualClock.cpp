/*
 * Keeps time for tests by hand: singleShot() files a callback under its due time, and advance()
 * steps from one due time to the next before settling on the end of the span.
 */
#include "support/ManualClock.h"

ManualClock::ManualClock(QDateTime start)
    : m_now(std::move(start))
{
}

ManualClock::~ManualClock() = default;

Clock::TimerId ManualClock::singleShot(qint64 msecs, QObject *context, std::function<void()> fn)
{
    const TimerId id = nextId();
    m_timers.insert(id, Timer { m_now.addMSecs(qMax<qint64>(0, msecs)), context, std::move(fn) });
    return id;
}

void ManualClock::cancel(TimerId id)
{
    m_timers.remove(id);
}

void ManualClock::advance(qint64 msecs)
{
    const QDateTime end = m_now.addMSecs(msecs);
    for (;;) {
        // Earliest due timer first; ties keep the order in which they were started.
        auto next = m_timers.end();
        for (auto it = m_timers.begin(); it != m_timers.end(); ++it) {
            if (it->due <= end && (next == m_timers.end() || it->due < next->due))
                next = it;
        }
        if (next == m_timers.end())
            break;
        // Taken out before it runs, since the callback may itself start or cancel timers and so
        // change the map.
        Timer timer = next.value();
        m_timers.erase(next);
        m_now = qMax(m_now, timer.due);
        if (timer.context)
            timer.fn();
    }
    m_now = end;
}
