/*
 * Checks that timers on a manual clock fire only as the test advances it, by due time, and not
 * once cancelled or once their context object is gone. DebounceTimer runs on the same clock, so
 * its quiet period costs no real waiting. Only the last test sleeps on the system clock.
 */
#include "support/ManualClock.h"
#include "support/RunTask.h"
#include "util/Clock.h"

#include <QTest>

class tst_Clock : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void manualTimersFireInDueOrder()
    {
        ScopedManualClock clock;
        QStringList fired;
        QObject context;
        // The later timer is set first, so firing in order of creation would give b before a.
        Clock::instance().singleShot(2000, &context, [&] { fired << QStringLiteral("b"); });
        Clock::instance().singleShot(1000, &context, [&] { fired << QStringLiteral("a"); });
        const auto cancelled = Clock::instance().singleShot(1500, &context, [&] { fired << QStringLiteral("x"); });
        Clock::instance().cancel(cancelled);

        clock->advance(999);
        QVERIFY(fired.isEmpty());
        clock->advance(1001);
        QCOMPARE(fired, (QStringList { QStringLiteral("a"), QStringLiteral("b") }));
    }

    void timerOfDeadContextDoesNotFire()
    {
        ScopedManualClock clock;
        bool fired = false;
        {
            QObject context;
            Clock::instance().singleShot(10, &context, [&] { fired = true; });
        }
        clock->advance(100);
        QVERIFY(!fired);
    }

    void debounceFiresOnceAfterBurst()
    {
        ScopedManualClock clock;
        int calls = 0;
        DebounceTimer debounce(2000, [&] { ++calls; });
        // Each start() puts the deadline 2000 ms ahead again: 5 × 500 = 2500 ms pass without a
        // call.
        for (int i = 0; i < 5; ++i) {
            debounce.start();
            clock->advance(500);
        }
        QCOMPARE(calls, 0);
        clock->advance(2000);
        QCOMPARE(calls, 1);
    }

    void systemSleepResumes()
    {
        QElapsedTimer timer;
        timer.start();
        QVERIFY(runTask(Clock::instance().sleep(50), 5000));
        QVERIFY(timer.elapsed() >= 45);
    }
};

QTEST_GUILESS_MAIN(tst_Clock)
#include "tst_Clock.moc"
