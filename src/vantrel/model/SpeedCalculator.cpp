/*
 * Cumulative byte counts go in through update(), which keeps two parallel lists, count and elapsed
 * time, and derives the speed from the oldest and newest entries left in them.
 */
#include "model/SpeedCalculator.h"

#include "util/Clock.h"

namespace {

constexpr qint64 kSampleSpacingMs = 1000;
constexpr qint64 kWindowMs = SpeedCalculator::windowSeconds * 1000;

} // namespace

SpeedCalculator::SpeedCalculator(int warmUpSeconds)
    : m_warmUpSeconds(warmUpSeconds)
{
    start(Clock::instance().now());
}

void SpeedCalculator::start(const QDateTime &time)
{
    m_startTime = time;
    m_lastBytes = 0;
    m_byteSamples.clear();
    m_timeSamples.clear();
    m_currentSpeed = 0.0;
}

void SpeedCalculator::update(qint64 bytes)
{
    if (!m_startTime)
        return;
    m_lastBytes = bytes;
    const qint64 elapsed = m_startTime->msecsTo(Clock::instance().now());
    if (elapsed < qint64(m_warmUpSeconds) * 1000)
        return;
    if (!m_timeSamples.isEmpty() && elapsed - m_timeSamples.last() < kSampleSpacingMs)
        return;
    m_byteSamples.append(bytes);
    m_timeSamples.append(elapsed);
    // Cannot empty the lists: the sample just appended differs from itself by 0.
    while (m_timeSamples.last() - m_timeSamples.first() > kWindowMs) {
        m_byteSamples.removeFirst();
        m_timeSamples.removeFirst();
    }
    if (m_byteSamples.size() < 2)
        return;
    const qint64 spanMs = m_timeSamples.last() - m_timeSamples.first();
    const double rate
        = spanMs > 0 ? double(m_byteSamples.last() - m_byteSamples.first()) / (double(spanMs) / 1000.0) : 0.0;
    // At a steady 1,000 bytes/s, from 0, this gives 200, then 360, then 488, nearing 1,000; the
    // two weights must sum to 1.
    m_currentSpeed = alpha * rate + 0.8 * m_currentSpeed;
}
