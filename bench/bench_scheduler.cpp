// Prints the scheduler's figures for 10,000 saved jobs (or the count given) on varied schedules: the time from a
// reschedule to every task registered, and the CPU time of a minute tick (the matching of every task against the
// minute, with the few matching tasks started). Targets: under 100 ms and under 5 ms.
// Usage: bench_scheduler [jobs]
#include "BenchReport.h"
#include "controller/connection/ConnectionController.h"
#include "controller/scheduler/TaskScheduler.h"
#include "db/Database.h"
#include "model/JobConfig.h"
#include "support/RunTask.h"
#include "support/TestWorld.h"
#include "util/Schedule.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QStandardPaths>

#include <algorithm>
#include <cstdio>
#include <ctime>

using namespace Qt::Literals::StringLiterals;

namespace {

// Counts the CPU time of every thread of the process, so the difference of two readings includes
// work that other threads did in between, but no time spent asleep or waiting.
double cpuMs()
{
    timespec ts {};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return ts.tv_sec * 1000.0 + ts.tv_nsec / 1e6;
}

// Draws one of four shapes with equal chance: a single value, a range, a stepped range or a pair.
// Both bounds are inclusive, hence the + 1 in the draws.
QString randomField(QRandomGenerator &random, int min, int max)
{
    switch (random.bounded(4)) {
    case 0:
        return QString::number(min + int(random.bounded(max - min + 1)));
    case 1: {
        const int a = min + int(random.bounded(max - min + 1));
        // The end lies up to 4 above the start and is cut at max: with 0 to 59, a start of 57 and
        // a draw of 4 give 57-59, not 57-61.
        return u"%1-%2"_s.arg(a).arg(std::min(max, a + int(random.bounded(5))));
    }
    case 2:
        return u"%1-%2/%3"_s.arg(min).arg(max).arg(2 + random.bounded(10));
    default:
        // The two values are drawn independently, so they may be equal or in descending order.
        return u"%1,%2"_s.arg(min + int(random.bounded(max - min + 1))).arg(min + int(random.bounded(max - min + 1)));
    }
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QStandardPaths::setTestModeEnabled(true);
    TestWorld world;
    if (!world.isReady())
        return 1;
    world.clock().setNow(QDateTime(QDate(2026, 1, 15), QTime(10, 0, 30)));
    ConnectionInfo connection;
    connection.displayName = u"Bench"_s;
    connection.remoteAddress = u"http://127.0.0.1:9"_s;
    ConnectionController::instance().setSelectedConnectionOnly(connection);

    const int jobs = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 10000;
    // The fixed seed gives the same schedules on every run with the same count, which keeps the
    // figures comparable.
    QRandomGenerator random(1000);
    QList<ScheduleMatcher> matchers;
    for (int i = 0; i < jobs; ++i) {
        JobConfig config;
        config.enableScheduling = true;
        config.schedule.minutes = randomField(random, 0, 59);
        config.schedule.hours = randomField(random, 0, 23);
        // About a third of the jobs get a weekday field and, drawn separately, a quarter a day of
        // the month; the others keep the config's defaults.
        if (random.bounded(3) == 0)
            config.schedule.daysOfWeek = randomField(random, 0, 6);
        if (random.bounded(4) == 0)
            config.schedule.daysOfMonth = randomField(random, 1, 31);
        Job job;
        job.set(Job::title, u"Job %1"_s.arg(i));
        job.set(Job::type, 9);
        job.set(Job::srcRemote, u"a"_s);
        job.set(Job::srcPath, u"src"_s);
        job.set(Job::dstRemote, u"b"_s);
        job.set(Job::dstPath, u"dst"_s);
        job.set(Job::configJson, config.toText());
        // A second, parsed copy of each schedule lets the loop below count the matching jobs
        // itself. A schedule that does not parse is left out of that count, though its job is
        // still saved.
        if (const auto matcher
            = ScheduleMatcher::parse(config.schedule.minutes, config.schedule.hours, config.schedule.daysOfWeek,
                                     config.schedule.daysOfMonth, config.schedule.months))
            matchers.append(*matcher);
        job.set(Job::connectionName, u"Bench"_s);
        runTask(Job::insert(job));
    }

    TaskScheduler &scheduler = TaskScheduler::instance();
    double bestReschedule = 1e9;
    for (int round = 0; round < 5; ++round) {
        // The spy must exist before the call, or a signal emitted during it would be missed.
        QSignalSpy started(&scheduler, &TaskScheduler::started);
        QElapsedTimer timer;
        timer.start();
        scheduler.rescheduleTasks();
        // wait() returns only for a further emission, so a signal that has already arrived is
        // checked first. Ten seconds without one end the run with code 2.
        if (started.isEmpty() && !started.wait(10000))
            return 2;
        bestReschedule = std::min(bestReschedule, timer.nsecsElapsed() / 1e6);
    }
    std::printf("tasks registered: %lld\n", qlonglong(scheduler.taskNames().size()));
    std::printf("reschedule all (best of 5): %.2f ms (target < 100 ms)\n", bestReschedule);

    // Ticks over two hours of minutes; the CPU time of each tick itself.
    double total = 0;
    double worst = 0;
    qsizetype worstStarts = 0;
    qsizetype allStarts = 0;
    const int ticks = 120;
    for (int i = 0; i < ticks; ++i) {
        const QDateTime minute = QDateTime(QDate(2026, 1, 15), QTime(11, 0)).addSecs(60 * i);
        world.clock().setNow(minute);
        // Counted before the first CPU reading, so that this matching is not charged to the tick.
        const qsizetype starts = std::count_if(matchers.begin(), matchers.end(),
                                               [&](const ScheduleMatcher &m) { return m.matches(minute); });
        allStarts += starts;
        const double before = cpuMs();
        scheduler.tickNow();
        const double spent = cpuMs() - before;
        total += spent;
        // The first tick is printed apart and kept out of the worst value, but it still counts in
        // the total and so in the mean.
        if (i == 0) {
            std::printf("first tick CPU (the first jobs started in this process): %.3f ms with %lld jobs started\n",
                        spent, qlonglong(starts));
        } else if (spent > worst) {
            worst = spent;
            worstStarts = starts;
        }
        // Pending events are handled after the second reading, outside the measured span.
        QCoreApplication::processEvents();
    }
    std::printf("minute tick CPU: mean %.3f ms, worst after the first %.3f ms with %lld jobs started (target < 5 ms)\n",
                total / ticks, worst, qlonglong(worstStarts));
    // The whole tick time, matching included, is divided by the starts: 240 ms over 480 starts
    // gives 0.5 ms. Without starts it prints 0 instead of dividing by zero.
    std::printf("jobs started over %d ticks: %lld, %.3f ms CPU per tick and started job\n", ticks, qlonglong(allStarts),
                allStarts ? total / double(allStarts) : 0.0);
    const QByteArray name = "scheduler, " + QByteArray::number(jobs) + " saved jobs: ";
    bench::report(QByteArray(name + "worst minute tick").constData(), worst, "ms", "<", 5);
    bench::report(QByteArray(name + "reschedule").constData(), bestReschedule, "ms", "<", 100);
    return 0;
}
