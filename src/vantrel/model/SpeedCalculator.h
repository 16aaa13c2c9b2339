#pragma once

#include <QDateTime>
#include <QList>

#include <optional>

// Turns a running byte count into a steady transfer speed: at most one sample a second, the samples of
// the last ten seconds, their average rate blended into the shown value by an exponential moving
// average. "Now" comes from the Clock. A plain value; UI thread only (because of the Clock).
class SpeedCalculator
{
public:
    static constexpr int windowSeconds = 10;
    static constexpr double alpha = 0.2;

    // Starts at the current time; no sample is taken during the first warmUpSeconds.
    explicit SpeedCalculator(int warmUpSeconds);

    // Restarts the measurement at the given time: no samples, speed 0.
    void start(const QDateTime &time);
    // Records the cumulative byte count; may take a sample and recompute the speed.
    void update(qint64 bytes);

    // Smoothed speed in bytes per second.
    double currentSpeed() const { return m_currentSpeed; }
    int warmUpSeconds() const { return m_warmUpSeconds; }

    // Seen by tests: the last count and the samples behind the smoothed speed, which is all the application
    // shows. The samples in the window, oldest first: cumulative byte counts and their milliseconds since the
    // start.
    qint64 lastBytes() const { return m_lastBytes; }
    const QList<qint64> &byteSamples() const { return m_byteSamples; }
    const QList<qint64> &timeSamples() const { return m_timeSamples; }

private:
    int m_warmUpSeconds;
    std::optional<QDateTime> m_startTime;
    qint64 m_lastBytes = 0;
    QList<qint64> m_byteSamples;
    QList<qint64> m_timeSamples;
    double m_currentSpeed = 0.0;
};
