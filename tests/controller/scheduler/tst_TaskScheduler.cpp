#include "controller/connection/ConnectionController.h"
#include "controller/scheduler/TaskScheduler.h"
#include "db/BatchJobHistory.h"
#include "db/History.h"
#include "model/JobConfig.h"
#include "support/JobEndWatcher.h"
#include "support/RcloneDaemon.h"
#include "support/RelayedBatchNotices.h"
#include "support/RunTask.h"
#include "support/TestWorld.h"
#include "util/AppLog.h"
#include "util/Global.h"

#include <QSignalSpy>
#include <QTest>

using namespace Qt::Literals::StringLiterals;

namespace {

qint64 insertJob(const QString &title, const QString &remote, const QString &dst, const QString &connection,
                 const QString &minutes, const QString &hours, bool enabled = true,
                 const QString &daysOfMonth = QString())
{
    JobConfig config;
    config.enableScheduling = enabled;
    config.schedule.minutes = minutes;
    config.schedule.hours = hours;
    config.schedule.daysOfMonth = daysOfMonth;
    Job job;
    job.set(Job::title, title);
    job.set(Job::type, 9);
    job.set(Job::srcRemote, remote);
    job.set(Job::srcPath, u"src"_s);
    job.set(Job::dstRemote, remote);
    job.set(Job::dstPath, dst);
    job.set(Job::configJson, config.toText());
    job.set(Job::connectionName, connection);
    job.set(Job::isChildJob, u"false"_s);
    return runTask(Job::insert(job))->valueOr(-1);
}

bool logHas(const QString &text)
{
    for (const AppLogEntry &entry : AppLogger::instance().entries()) {
        if (entry.message.contains(text))
            return true;
    }
    return false;
}

// Starts the scheduler afresh (the scheduler lives as long as the process) and waits for its tasks.
bool restartScheduler()
{
    QSignalSpy started(&TaskScheduler::instance(), &TaskScheduler::started);
    TaskScheduler::instance().rescheduleTasks();
    return started.size() > 0 || started.wait(10000);
}

// A scheduled batch job of the "Test" connection with the given steps; its id.
qint64 insertScheduledBatch(const QString &title, const QString &stepsJson = u"[{}]"_s)
{
    BatchJob batch;
    batch.set(BatchJob::title, title);
    batch.set(BatchJob::connectionName, u"Test"_s);
    batch.set(BatchJob::stepsJson, stepsJson);
    batch.set(BatchJob::scheduleEnabled, 1);
    return runTask(BatchJob::insert(batch))->valueOr(-1);
}

// A step of a batch's steps text.
QString stepText(const QString &id, const QString &type, const QString &parameters, int order)
{
    return u"{\"id\":\""_s + id + u"\",\"type\":\""_s + type + u"\",\"parameters\":{"_s + parameters + u"},\"order\":"_s
        + QString::number(order) + u"}"_s;
}

// A sleep step: the run waits that many seconds of real time, which the test clock does not shorten.
QString sleepStep(const QString &id, int seconds, int order)
{
    return stepText(id, u"sleep"_s, u"\"sleep_seconds\":\""_s + QString::number(seconds) + u"\""_s, order);
}

// A check step without a destination: the runner refuses it before it asks rclone anything.
QString refusedStep(const QString &id, int order, const QString &policy = QString())
{
    const QString parameters
        = u"\"src_remote\":\"a\""_s + (policy.isEmpty() ? QString() : u",\"error_policy\":\""_s + policy + u"\""_s);
    return stepText(id, u"check"_s, parameters, order);
}

const QString kRefusal = u"Missing required parameters: src_remote or dst_remote"_s;

// A batch that stays running for the given seconds after its start.
QString longSteps(int seconds)
{
    return u"["_s + sleepStep(u"s1"_s, seconds, 0) + u"]"_s;
}

// The runs of the batch of that title the scheduler has started so far.
int runsStarted(const QString &title)
{
    int runs = 0;
    for (const AppLogEntry &entry : AppLogger::instance().entries())
        runs += entry.message == u"Batch job running: "_s + title ? 1 : 0;
    return runs;
}

qsizetype runsRecorded(qint64 id)
{
    return runTask(BatchJobHistory::getHistoryOfBatchJob(id))->value().size();
}

// A minute that came while the first run of the batch went on gives one run after it: the second starts once
// the first has been recorded, and no third follows.
void expectOneRunAfterTheFirst(const QString &title, qint64 id)
{
    QTRY_COMPARE_WITH_TIMEOUT(runsStarted(title), 2, 20000);
    QCOMPARE(runsRecorded(id), 1);
    QTRY_COMPARE_WITH_TIMEOUT(runsRecorded(id), 2, 20000);
    QCOMPARE(runsStarted(title), 2);
}

} // namespace

// The scheduler with the test clock: its minute ticker, which jobs and batch jobs it takes, what a job
// task and a batch task do, and a reschedule that meets a start.
class tst_TaskScheduler : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init() { AppLogger::instance().clear(); }

    // A job due at the next minute copies for real as a scheduled run, its child after it; jobs of
    // another connection and switched-off schedules stay silent.
    void firesAtItsMinute()
    {
        TestWorld world(TestWorld::Options { .rclone = true });
        QVERIFY(world.isReady());
        world.clock().setNow(QDateTime(QDate(2026, 1, 15), QTime(10, 0, 30)));
        JobEndWatcher monitor;
        TestDir dir;
        dir.createFile(u"src/a.txt"_s, "a");
        const QString remote = world.rclone()->aliasFor(dir);

        const qint64 parent = insertJob(u"Parent"_s, remote, u"dst"_s, u"Test"_s, u"1"_s, u"10"_s);
        const qint64 child = insertJob(u"Child"_s, remote, u"dst2"_s, u"Test"_s, {}, {}, false);
        const qint64 other = insertJob(u"Other"_s, remote, u"dst3"_s, u"Other"_s, u"1"_s, u"10"_s);
        const qint64 off = insertJob(u"Off"_s, remote, u"dst4"_s, u"Test"_s, u"1"_s, u"10"_s, false);
        Job parentJob = runTask(Job::get(parent))->value();
        parentJob.set(Job::anotherAddTargetList, u"["_s + QString::number(child) + u"]"_s);
        QVERIFY(runTask(Job::update(parentJob))->ok());
        Job childJob = runTask(Job::get(child))->value();
        childJob.set(Job::isChildJob, u"true"_s);
        childJob.set(Job::parentId, QString::number(parent));
        QVERIFY(runTask(Job::update(childJob))->ok());

        QVERIFY(restartScheduler());
        QCOMPARE(TaskScheduler::instance().taskNames(), QStringList { u"job:"_s + QString::number(parent) });
        // A second start while started only logs.
        runTask(TaskScheduler::instance().startScheduler());
        QVERIFY(logHas(u"Scheduler already running, skipping."_s));

        world.clock().advance(29000);
        // Time passes on purpose: a second early, no task may run.
        QTest::qWait(200);
        QVERIFY(!logHas(u"Task running for job"_s));
        world.clock().advance(1000);
        QVERIFY(logHas(u"Task running for job: Parent"_s));
        // The job monitor polls on the test clock: each look moves it on a second.
        QTRY_VERIFY_WITH_TIMEOUT((world.clock().advance(1000), monitor.completed == 2), 60000);
        QVERIFY(dir.exists(u"dst/a.txt"_s));
        QVERIFY(dir.exists(u"dst2/a.txt"_s));
        QVERIFY(!dir.exists(u"dst3"_s));
        QVERIFY(!dir.exists(u"dst4"_s));
        const History parentRun = runTask(History::getHistoryOfJob(parent))->value().value(0);
        const History childRun = runTask(History::getHistoryOfJob(child))->value().value(0);
        QCOMPARE(parentRun.get(History::executionType), std::optional<qint64>(1));
        QCOMPARE(childRun.get(History::executionType), std::optional<qint64>(1));
        QVERIFY(*childRun.get(History::id) > *parentRun.get(History::id));
        QVERIFY(runTask(History::getHistoryOfJob(other))->value().isEmpty());
        QVERIFY(runTask(History::getHistoryOfJob(off))->value().isEmpty());
    }

    // Reschedules that arrive while a start reads the database: afterwards every enabled schedule of the
    // connection is registered exactly once.
    void rescheduleDuringStart()
    {
        TestWorld world;
        QVERIFY(world.isReady());
        world.clock();
        selectConnectionNamed(u"Test"_s);
        QStringList expected;
        for (int i = 0; i < 5; ++i)
            expected << u"job:"_s + QString::number(insertJob(u"J%1"_s.arg(i), u"r"_s, u"d"_s, u"Test"_s, u"0"_s, {}));
        QVERIFY(restartScheduler());

        TaskScheduler::instance().rescheduleTasks();
        expected << u"job:"_s + QString::number(insertJob(u"Late"_s, u"r"_s, u"d"_s, u"Test"_s, u"0"_s, {}));
        TaskScheduler::instance().rescheduleTasks();
        const bool starting = TaskScheduler::instance().isStarting();
        runTask(TaskScheduler::instance().startScheduler());
        if (starting)
            QVERIFY(logHas(u"Scheduler start already in progress, skipping."_s));
        TaskScheduler::instance().rescheduleTasks();
        QTRY_VERIFY_WITH_TIMEOUT(TaskScheduler::instance().isStarted(), 10000);
        QTRY_COMPARE_WITH_TIMEOUT(TaskScheduler::instance().taskNames(), expected, 10000);
        QVERIFY(!TaskScheduler::instance().isStarting());
    }

    // A schedule that cannot be read, or that never fires, is skipped and logged; the others go on.
    void badSchedulesAreSkipped()
    {
        TestWorld world;
        QVERIFY(world.isReady());
        world.clock();
        selectConnectionNamed(u"Test"_s);
        insertJob(u"Reversed"_s, u"r"_s, u"d"_s, u"Test"_s, u"30-10/5"_s, {});
        insertJob(u"Stepless"_s, u"r"_s, u"d"_s, u"Test"_s, u"5/2"_s, {});
        const qint64 broken = insertJob(u"Broken"_s, u"r"_s, u"d"_s, u"Test"_s, u"0"_s, {});
        Job brokenJob = runTask(Job::get(broken))->value();
        brokenJob.set(Job::configJson, u"{\"enableScheduling\":\"yes\"}"_s);
        runTask(Job::update(brokenJob));
        insertJob(u"Unfinished"_s, u"r"_s, u"d"_s, u"Test"_s, u"1,3-"_s, u"2"_s);
        insertJob(u"Day 32"_s, u"r"_s, u"d"_s, u"Test"_s, u"0"_s, u"2"_s, true, u"32"_s);
        const qint64 good = insertJob(u"Good"_s, u"r"_s, u"d"_s, u"Test"_s, u"0-30/10,45"_s, u"2"_s);

        BatchJob offBatch;
        offBatch.set(BatchJob::title, u"Off"_s);
        offBatch.set(BatchJob::connectionName, u"Test"_s);
        offBatch.set(BatchJob::scheduleEnabled, 0);
        offBatch.set(BatchJob::scheduleMinutes, u"5"_s);
        runTask(BatchJob::insert(offBatch));
        BatchJob onBatch = offBatch;
        onBatch.set(BatchJob::title, u"On"_s);
        onBatch.set(BatchJob::scheduleEnabled, 1);
        const qint64 on = runTask(BatchJob::insert(onBatch))->valueOr(-1);
        // Saved columns that name nothing in range are refused, not read as every value.
        BatchJob reversedBatch = onBatch;
        reversedBatch.set(BatchJob::title, u"Reversed days"_s);
        reversedBatch.set(BatchJob::scheduleDaysOfWeek, u"5-1"_s);
        runTask(BatchJob::insert(reversedBatch));
        BatchJob sundayBatch = onBatch;
        sundayBatch.set(BatchJob::title, u"Sundays"_s);
        sundayBatch.set(BatchJob::scheduleDaysOfWeek, u"7"_s);
        const qint64 sunday = runTask(BatchJob::insert(sundayBatch))->valueOr(-1);

        QVERIFY(restartScheduler());
        QCOMPARE(TaskScheduler::instance().taskNames(),
                 (QStringList { u"job:"_s + QString::number(good), u"batch:"_s + QString::number(on),
                                u"batch:"_s + QString::number(sunday) }));
        QVERIFY(logHas(u"Schedule of job \"Reversed\" skipped: minutes: "_s));
        QVERIFY(logHas(u"Schedule of job \"Stepless\" skipped: minutes: "_s));
        QVERIFY(logHas(u"Schedule of job \"Broken\" skipped"_s));
        QVERIFY(logHas(u"Schedule of job \"Unfinished\" skipped: minutes: "_s));
        QVERIFY(logHas(u"Schedule of job \"Day 32\" skipped: days of the month: "_s));
        QVERIFY(logHas(u"Schedule of batch job \"Reversed days\" skipped: days of the week: "_s));

        // An extra window process neither starts nor reschedules.
        Global::windowId = 1;
        TaskScheduler::instance().rescheduleTasks();
        QVERIFY(TaskScheduler::instance().isStarted());
        Global::windowId = 0;
    }

    // Every reschedule reads the schedules as saved now: a job whose schedule changed runs at its new
    // minute only, a job with the same text as another runs at that text's minute, and a schedule that
    // cannot be read is logged again each time.
    void rescheduleReadsSchedulesAsSavedNow()
    {
        TestWorld world;
        QVERIFY(world.isReady());
        world.clock().setNow(QDateTime(QDate(2026, 1, 15), QTime(10, 0, 30)));
        selectConnectionNamed(u"Test"_s);
        const qint64 moved = insertJob(u"Moved"_s, u"r"_s, u"d"_s, u"Test"_s, u"5"_s, u"11"_s);
        insertJob(u"Twin"_s, u"r"_s, u"d"_s, u"Test"_s, u"5"_s, u"11"_s);
        insertJob(u"Stepless"_s, u"r"_s, u"d"_s, u"Test"_s, u"5/2"_s, {});
        QVERIFY(restartScheduler());
        QCOMPARE(TaskScheduler::instance().taskNames().size(), 2);

        Job job = runTask(Job::get(moved))->value();
        JobConfig config;
        QVERIFY(readJobConfig(job.get(Job::configJson), config).ok());
        config.schedule.minutes = u"7"_s;
        job.set(Job::configJson, config.toText());
        QVERIFY(runTask(Job::update(job))->ok());
        AppLogger::instance().clear();
        QVERIFY(restartScheduler());
        QVERIFY(logHas(u"Schedule of job \"Stepless\" skipped: minutes: "_s));

        world.clock().setNow(QDateTime(QDate(2026, 1, 15), QTime(11, 5, 0)));
        TaskScheduler::instance().tickNow();
        QVERIFY(logHas(u"Task running for job: Twin"_s));
        QVERIFY(!logHas(u"Task running for job: Moved"_s));
        world.clock().setNow(QDateTime(QDate(2026, 1, 15), QTime(11, 7, 0)));
        TaskScheduler::instance().tickNow();
        QVERIFY(logHas(u"Task running for job: Moved"_s));
    }

    // A reschedule takes every job as saved now, also when a field other than its schedule changed: a job
    // renamed runs under its new title, a job removed between two others is gone, the others run as before.
    void rescheduleTakesJobsAsSavedNow()
    {
        TestWorld world;
        QVERIFY(world.isReady());
        world.clock().setNow(QDateTime(QDate(2026, 2, 16), QTime(10, 0, 30)));
        selectConnectionNamed(u"Test"_s);
        const qint64 first = insertJob(u"First"_s, u"r"_s, u"d"_s, u"Test"_s, u"5"_s, u"11"_s);
        const qint64 gone = insertJob(u"Gone"_s, u"r"_s, u"d"_s, u"Test"_s, u"5"_s, u"11"_s);
        const qint64 renamed = insertJob(u"Renamed"_s, u"r"_s, u"d"_s, u"Test"_s, u"5"_s, u"11"_s);
        QVERIFY(restartScheduler());
        const auto name = [](qint64 id) -> QString { return u"job:"_s + QString::number(id); };
        QCOMPARE(TaskScheduler::instance().taskNames(), QStringList({ name(first), name(gone), name(renamed) }));

        QVERIFY(runTask(Job::remove(gone))->ok());
        Job job = runTask(Job::get(renamed))->value();
        job.set(Job::title, u"Renamed now"_s);
        QVERIFY(runTask(Job::update(job))->ok());
        QVERIFY(restartScheduler());
        QCOMPARE(TaskScheduler::instance().taskNames(), QStringList({ name(first), name(renamed) }));

        AppLogger::instance().clear();
        world.clock().setNow(QDateTime(QDate(2026, 2, 16), QTime(11, 5, 0)));
        TaskScheduler::instance().tickNow();
        // The tasks start on their own and log as they do.
        const auto ran = [] {
            QStringList names;
            for (const AppLogEntry &entry : AppLogger::instance().entries()) {
                if (entry.message.startsWith(u"Task running for job: "_s))
                    names << entry.message.mid(22);
            }
            names.sort();
            return names;
        };
        QTRY_COMPARE_WITH_TIMEOUT(ran(), QStringList({ u"First"_s, u"Renamed now"_s }), 10000);
    }

    // The batch task runs the batch engine, writes the run from its events, stamps the batch job and sends its
    // notice: a step refused before it reaches rclone ends the run as failed.
    void batchTask()
    {
        TestWorld world;
        QVERIFY(world.isReady());
        world.clock().setNow(QDateTime(QDate(2026, 1, 15), QTime(10, 4, 50)));
        selectConnectionNamed(u"Test"_s);
        BatchJob batch;
        batch.set(BatchJob::title, u"Nightly"_s);
        batch.set(BatchJob::connectionName, u"Test"_s);
        batch.set(BatchJob::stepsJson,
                  u"["_s + sleepStep(u"s1"_s, 0, 0) + u","_s + refusedStep(u"s2"_s, 1) + u","_s
                      + sleepStep(u"s3"_s, 0, 2) + u"]"_s);
        batch.set(BatchJob::scheduleEnabled, 1);
        batch.set(BatchJob::scheduleMinutes, u"5"_s);
        const qint64 id = runTask(BatchJob::insert(batch))->valueOr(-1);

        RelayedBatchNotices notices;
        QVERIFY(notices.start());
        QVERIFY(restartScheduler());
        world.clock().advance(10000);
        QTRY_COMPARE_WITH_TIMEOUT(notices.size(), 1, 10000);
        const auto runs = runTask(BatchJobHistory::getHistoryOfBatchJob(id))->value();
        QCOMPARE(runs.size(), 1);
        const BatchJobHistory run = runs[0];
        QCOMPARE(run.get(BatchJobHistory::status), std::optional<QString>(u"failed"_s));
        QCOMPARE(run.get(BatchJobHistory::stepsCompleted), std::optional<qint64>(1));
        QCOMPARE(run.get(BatchJobHistory::totalSteps), std::optional<qint64>(3));
        QCOMPARE(run.get(BatchJobHistory::failedStepId), std::optional<QString>(u"s2"_s));
        QCOMPARE(run.get(BatchJobHistory::errorMessage), std::optional<QString>(kRefusal));
        QCOMPARE(run.get(BatchJobHistory::startTime), std::optional<QString>(u"2026-01-15T10:05:00.000"_s));
        QCOMPARE(run.get(BatchJobHistory::executionLog),
                 std::optional<QString>(u"[10:05:00] ▶ Starting step: s1\n"
                                        "[10:05:00] ✓ Completed step: s1\n"
                                        "[10:05:00] ▶ Starting step: s2\n"
                                        "[10:05:00] ✗ Failed step: s2\n"
                                        "[10:05:00]   Error: "_s
                                        + kRefusal + u"\n[10:05:00] ═══ Batch job failed at step s2 ═══"_s));
        QCOMPARE(notices.notices()[0].subject, u"[Vantrel] BATCH FAILED — Nightly"_s);
        QVERIFY(notices.notices()[0].lines.contains(u"Steps completed: 1/3"_s));
        QCOMPARE(runTask(BatchJob::get(id))->value()->get(BatchJob::lastExecution),
                 std::optional<QString>(u"2026-01-15 10:05:00"_s));
    }

    // A scheduled run that goes to its end past a step that failed under the skip policy is recorded and
    // told as completed with errors, never as a success.
    void batchTaskPastAFailedStep()
    {
        TestWorld world;
        QVERIFY(world.isReady());
        // Days apart from the other tests' minutes: the scheduler checks each wall-clock minute once.
        world.clock().setNow(QDateTime(QDate(2026, 3, 20), QTime(10, 4, 50)));
        selectConnectionNamed(u"Test"_s);
        const qint64 id = insertScheduledBatch(
            u"Partly"_s, u"["_s + refusedStep(u"s1"_s, 0, u"skip"_s) + u","_s + sleepStep(u"s2"_s, 0, 1) + u"]"_s);

        RelayedBatchNotices notices;
        QVERIFY(notices.start());
        QVERIFY(restartScheduler());
        world.clock().advance(10000);
        QTRY_COMPARE_WITH_TIMEOUT(notices.size(), 1, 10000);
        const QList<BatchJobHistory> runs = runTask(BatchJobHistory::getHistoryOfBatchJob(id))->value();
        QCOMPARE(runs.size(), 1);
        QCOMPARE(runs[0].get(BatchJobHistory::status), std::optional<QString>(u"completedWithErrors"_s));
        QCOMPARE(runs[0].get(BatchJobHistory::stepsCompleted), std::optional<qint64>(1));
        QCOMPARE(runs[0].get(BatchJobHistory::failedStepId), std::optional<QString>(u"s1"_s));
        QVERIFY(runs[0]
                    .get(BatchJobHistory::executionLog)
                    .value_or(QString())
                    .endsWith(u" ═══ Batch job completed with errors ═══"_s));
        QCOMPARE(notices.notices()[0].subject, u"[Vantrel] BATCH COMPLETED WITH ERRORS — Partly"_s);
    }

    // A batch still running when the tasks are registered again does not start a second time beside
    // itself: the new task's minute waits for the running one, as the old task's would have.
    void rescheduleKeepsRunningBatch()
    {
        TestWorld world;
        QVERIFY(world.isReady());
        // A day after the other tests' minutes: the scheduler checks each wall-clock minute once.
        world.clock().setNow(QDateTime(QDate(2026, 2, 10), QTime(10, 4, 50)));
        selectConnectionNamed(u"Test"_s);
        const qint64 id = insertScheduledBatch(u"Long"_s, longSteps(3));

        QVERIFY(restartScheduler());
        world.clock().advance(10000);
        QCOMPARE(runsStarted(u"Long"_s), 1);

        QVERIFY(restartScheduler());
        world.clock().advance(60000);
        QCOMPARE(runsStarted(u"Long"_s), 1);
        QCOMPARE(runsRecorded(id), 0);

        expectOneRunAfterTheFirst(u"Long"_s, id);
    }

    // A batch whose schedule is switched off while it runs leaves the tasks, and comes back when the
    // schedule is switched on again before the run has ended: the task that comes back still knows of the
    // run, so its minute gives one run after it, not a second one beside it.
    void scheduleSwitchedOffAndOnWhileRunning()
    {
        TestWorld world;
        QVERIFY(world.isReady());
        world.clock().setNow(QDateTime(QDate(2026, 2, 11), QTime(10, 4, 50)));
        selectConnectionNamed(u"Test"_s);
        const qint64 id = insertScheduledBatch(u"Long"_s, longSteps(4));
        const QString task = u"batch:"_s + QString::number(id);
        const auto switchSchedule = [id](bool on) {
            BatchJob change;
            change.set(BatchJob::id, id);
            change.set(BatchJob::scheduleEnabled, on ? 1 : 0);
            return bool(*runTask(BatchJob::update(change)));
        };

        QVERIFY(restartScheduler());
        world.clock().advance(10000);
        QCOMPARE(runsStarted(u"Long"_s), 1);

        QVERIFY(switchSchedule(false));
        QVERIFY(restartScheduler());
        QCOMPARE(TaskScheduler::instance().taskNames(), QStringList());
        world.clock().advance(60000);
        QCOMPARE(runsStarted(u"Long"_s), 1);

        QVERIFY(switchSchedule(true));
        QVERIFY(restartScheduler());
        QCOMPARE(TaskScheduler::instance().taskNames(), QStringList { task });
        world.clock().advance(60000);
        // Time passes on purpose: no second start may follow.
        QTest::qWait(50);
        QCOMPARE(runsStarted(u"Long"_s), 1);
        QCOMPARE(runsRecorded(id), 0);

        expectOneRunAfterTheFirst(u"Long"_s, id);
    }

    // A minute with many runs starts them in turns: the tick returns before all have started, and every
    // one of them starts once, after it. Each start goes through many instant steps before it waits, as a
    // long batch's start does.
    void manyRunsOfAMinuteStartInTurns()
    {
        TestWorld world;
        QVERIFY(world.isReady());
        world.clock().setNow(QDateTime(QDate(2026, 4, 10), QTime(10, 4, 50)));
        selectConnectionNamed(u"Test"_s);
        QStringList steps;
        for (int i = 0; i < 40; ++i)
            steps << sleepStep(u"quick"_s + QString::number(i), 0, i);
        steps << sleepStep(u"wait"_s, 3, 40);
        constexpr int batches = 12;
        QList<qint64> ids;
        for (int i = 0; i < batches; ++i) {
            ids << insertScheduledBatch(u"Batch %1"_s.arg(i), u"["_s + steps.join(u","_s) + u"]"_s);
            QVERIFY(ids.last() > 0);
        }
        const auto started = [] {
            int runs = 0;
            for (int i = 0; i < batches; ++i)
                runs += runsStarted(u"Batch %1"_s.arg(i));
            return runs;
        };

        QVERIFY(restartScheduler());
        world.clock().advance(10000);
        QVERIFY(started() >= 1);
        QVERIFY2(started() < batches, qPrintable(QString::number(started())));
        QTRY_COMPARE_WITH_TIMEOUT(started(), batches, 10000);
        // All of them run at once: none has ended yet.
        for (const qint64 id : std::as_const(ids))
            QCOMPARE(runsRecorded(id), 0);
        // Time passes on purpose: no further start may follow.
        QTest::qWait(50);
        QCOMPARE(started(), batches);

        for (const qint64 id : std::as_const(ids))
            QTRY_COMPARE_WITH_TIMEOUT(runsRecorded(id), 1, 20000);
        QCOMPARE(started(), batches);
    }

    // The end of a scheduled run writes the job's last execution time and nothing else: a rename and new
    // steps saved while it ran stay.
    void batchRunKeepsEditsSavedWhileItRan()
    {
        TestWorld world;
        QVERIFY(world.isReady());
        world.clock().setNow(QDateTime(QDate(2026, 3, 10), QTime(10, 4, 50)));
        selectConnectionNamed(u"Test"_s);
        const qint64 id = insertScheduledBatch(u"Before"_s, longSteps(2));

        QVERIFY(restartScheduler());
        world.clock().advance(10000);
        QCOMPARE(runsStarted(u"Before"_s), 1);

        BatchJob edit;
        edit.set(BatchJob::id, id);
        edit.set(BatchJob::title, u"After"_s);
        edit.set(BatchJob::stepsJson, longSteps(5));
        QVERIFY(bool(*runTask(BatchJob::update(edit))));
        QCOMPARE(runsRecorded(id), 0);
        QTRY_COMPARE_WITH_TIMEOUT(runsRecorded(id), 1, 20000);
        QTRY_VERIFY_WITH_TIMEOUT(
            runTask(BatchJob::get(id))->value()->get(BatchJob::lastExecution).value_or(QString()).size() > 0, 10000);
        const BatchJob saved = *runTask(BatchJob::get(id))->value();
        QCOMPARE(saved.get(BatchJob::title), std::optional<QString>(u"After"_s));
        QCOMPARE(saved.get(BatchJob::stepsJson), std::optional<QString>(longSteps(5)));
        QCOMPARE(saved.get(BatchJob::lastExecution), std::optional<QString>(u"2026-03-10 10:05:00"_s));
    }

    void schedules()
    {
        Job job;
        QVERIFY(!TaskScheduler::loadSchedule(job));
        job.set(Job::configJson, u"{\"enableScheduling\":true,\"minutes\":\"0-30/10\",\"hours\":null}"_s);
        TaskSchedule expected;
        expected.enableScheduling = true;
        expected.fields.minutes = u"0-30/10"_s;
        QCOMPARE(TaskScheduler::loadSchedule(job), std::optional<TaskSchedule>(expected));
        job.set(Job::configJson, u"[1]"_s);
        QString error;
        QVERIFY(!TaskScheduler::loadSchedule(job, &error));
        QVERIFY(!error.isEmpty());
    }

private:
    static void selectConnectionNamed(const QString &name)
    {
        ConnectionInfo info;
        info.displayName = name;
        info.remoteAddress = u"http://127.0.0.1:9"_s;
        ConnectionController::instance().setSelectedConnectionOnly(info);
    }
};

QTEST_GUILESS_MAIN(tst_TaskScheduler)
#include "tst_TaskScheduler.moc"
