#pragma once

#include "support/TestTime.h"

#include <QElapsedTimer>
#include <QString>
#include <QTest>

using namespace Qt::Literals::StringLiterals;

// A wait for a condition that stops as soon as the condition can no longer come true. Besides the condition it
// is told when what it waits for is over (the job has ended, the window has settled, the compare has finished):
// once that has held for a moment and the condition still does not, the wait ends at once instead of sitting out
// its time-out, and says what it waited for and what it saw instead. A fault that comes back then fails its test
// in seconds, by name, however long the time-out a loaded machine needs.
namespace settledwait {

// How long "over" must hold, the condition still false, before the wait gives up: the events its end has
// posted (a row applied on the next turn of the event loop, a view's short timer) run meanwhile.
inline constexpr int kSettleMs = 2000;

struct Outcome
{
    bool met = false;
    // When not met: what was awaited, why the wait stopped, and what was seen.
    QString report;
};

// Waits up to timeoutMs for condition(); over() says that nothing under way can make it come true any more,
// seen() what stands instead, what names what is awaited.
template<typename Condition, typename Over, typename Seen>
Outcome waitFor(const QString &what, Condition condition, Over over, Seen seen, int timeoutMs)
{
    const int settleMs = testtime::scaledMs(kSettleMs);
    QElapsedTimer clock;
    clock.start();
    qint64 overSince = -1;
    bool gaveUp = false;
    const bool met = QTest::qWaitFor(
        [&] {
            if (condition())
                return true;
            if (!over()) {
                overSince = -1;
                return false;
            }
            if (overSince < 0)
                overSince = clock.elapsed();
            gaveUp = clock.elapsed() - overSince >= settleMs;
            return gaveUp;
        },
        timeoutMs);
    if (met && !gaveUp)
        return { true, {} };
    // The last look: the condition may have come true on the very pass that gave up.
    if (condition())
        return { true, {} };
    const QString why = gaveUp ? u" will not come: what it waits for has ended otherwise (waited "_s
            + QString::number(clock.elapsed()) + u" ms)"_s
                               : u" not seen within "_s + QString::number(timeoutMs) + u" ms"_s;
    return { false, what + why + u"\nseen instead: "_s + seen() };
}

} // namespace settledwait

// QVERIFY of a condition awaited for at most timeoutMs that fails at once when over holds and the condition
// still does not; what (a QString) names what is awaited, seen (a QString) what stands instead.
#define SETTLED_TRY_VERIFY(what, condition, over, seen, timeoutMs)                                                     \
    do {                                                                                                               \
        const settledwait::Outcome settledOutcome                                                                      \
            = settledwait::waitFor((what), [&] { return bool(condition); }, [&] { return bool(over); },                \
                                   [&] { return QString(seen); }, (timeoutMs));                                        \
        QVERIFY2(settledOutcome.met, qPrintable(settledOutcome.report));                                               \
    } while (false)

// The same for a text that must come to read expected: the message names both.
#define SETTLED_TRY_COMPARE_TEXT(what, actual, expected, over, context, timeoutMs)                                     \
    do {                                                                                                               \
        const QString settledExpected = (expected);                                                                    \
        const settledwait::Outcome settledOutcome = settledwait::waitFor(                                              \
            (what) + u": "_s + settledExpected, [&] { return QString(actual) == settledExpected; },                    \
            [&] { return bool(over); }, [&]() -> QString { return QString(actual) + u"\n"_s + QString(context); },     \
            (timeoutMs));                                                                                              \
        QVERIFY2(settledOutcome.met, qPrintable(settledOutcome.report));                                               \
    } while (false)
