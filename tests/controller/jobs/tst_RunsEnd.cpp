#include "controller/batch/BatchJobRunner.h"
#include "controller/connection/ConnectionController.h"
#include "controller/jobs/JobBandwidth.h"
#include "controller/jobs/JobGroupManager.h"
#include "controller/jobs/JobRunner.h"
#include "controller/jobs/JobService.h"
#include "controller/jobs/JobStatusNotifier.h"
#include "controller/jobs/RunHandover.h"
#include "db/BatchJob.h"
#include "db/History.h"
#include "db/Job.h"
#include "l10n/AppLocalizations.h"
#include "support/ApiTestSupport.h"
#include "support/MonitorReset.h"
#include "support/RcloneDaemon.h"
#include "support/RunTask.h"
#include "support/SavedJobs.h"
#include "support/SettledWait.h"
#include "support/TestDir.h"
#include "support/TestWorld.h"

#include <QDir>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr int kRunTimeoutMs = 90000;
// 40 files of 16 KiB: ten seconds at the run's own 64 KiB/s, a blink without it.
constexpr int kFiles = 40;
constexpr int kFileSize = 16 * 1024;
const QString kLimit = u"64k"_s;

void makeSourceFiles(TestDir &dir)
{
    for (int i = 1; i <= kFiles; ++i)
        dir.createFile(u"src/f%1.bin"_s.arg(i, 2, 10, QLatin1Char('0')), QByteArray(kFileSize, char('a' + i % 26)));
    dir.createDir(u"dst"_s);
}

// The files that have landed at the destination.
int filesOnDisk(const TestDir &dir)
{
    return int(QDir(dir.filePath(u"dst"_s)).entryList(QDir::Files).size());
}

std::optional<History> onlyRunOf(qint64 jobId)
{
    const auto runs = runTask(History::getHistoryOfJob(jobId));
    if (!runs || !*runs || runs->value().size() != 1)
        return std::nullopt;
    return runs->value().first();
}

QString statusOf(qint64 jobId)
{
    const std::optional<History> run = onlyRunOf(jobId);
    return run ? run->get(History::status).value_or(QString()) : QString();
}

// The one group the monitor follows, once it holds some finished files.
JobGroupInfoPtr runningGroupWithFiles(int files)
{
    const QList<JobGroupInfoPtr> groups = JobGroupManager::instance().allJobGroupInfos();
    if (groups.size() != 1 || groups.first()->transfers < files)
        return {};
    return groups.first();
}

// The monitor follows no run: a run that is not followed changes neither its files nor its record any more.
bool nothingFollowed()
{
    return !JobStatusNotifier::instance().hasRunningJobs();
}

// What a wait on the run saw instead: its record, and what the monitor follows.
QString runReport(qint64 jobId)
{
    const QList<JobGroupInfoPtr> groups = JobGroupManager::instance().allJobGroupInfos();
    return u"record \"%1\"; the monitor follows %2 runs; %3 groups, the first with %4 files done"_s.arg(statusOf(jobId))
        .arg(JobStatusNotifier::instance().hasRunningJobs() ? u"some"_s : u"no"_s)
        .arg(groups.size())
        .arg(groups.isEmpty() ? -1 : groups.first()->transfers);
}

// Selects the daemon as a connection of that name (connections are told apart by their names).
void selectNamed(const QString &name, const RcloneDaemon &rclone)
{
    ConnectionInfo info;
    info.displayName = name;
    info.remoteAddress = rclone.address();
    info.userName = rclone.user();
    info.password = rclone.password();
    ConnectionController::instance().setSelectedConnectionOnly(info);
}

QString bandwidthOf(RcloneDaemon &rclone)
{
    return rclone.call(u"core/bwlimit"_s).value(u"rate"_s).toString();
}

} // namespace

// How runs end when the application stops following them: a quit that cancels them stops them where they are
// before anything is recorded or given back; a quit that keeps rclone running (or a closed window whose runs go
// on) leaves them running with their limits, and whoever takes them over follows them to their real end.
class tst_RunsEnd : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }
    void init()
    {
        QVERIFY(TestWorld::renew(m_world));
        resetTransferMonitor();
        JobBandwidth::instance().reset();
        m_handover = std::make_unique<QTemporaryDir>();
        runhandover::setFolder(m_handover->path());
    }
    void cleanup()
    {
        QTRY_VERIFY_WITH_TIMEOUT(!JobStatusNotifier::instance().hasRunningJobs(), kRunTimeoutMs);
        resetTransferMonitor();
        JobBandwidth::instance().reset();
        runhandover::setFolder(QString());
        m_world.reset();
    }

    // "Quit and cancel all active transfers": the run is stopped in rclone before it is recorded, so the disk
    // holds what the record says and no more, and the run's limit is given back only then.
    void cancelledRunEndsWhereItWas()
    {
        TestDir dir;
        makeSourceFiles(dir);
        RcloneDaemon rclone;
        QVERIFY2(rclone.start(), rclone.output().constData());
        selectConnection(rclone.address(), rclone.user(), rclone.password());
        const Job job = savedjobs::limitedCopy(rclone.aliasFor(dir), kLimit, u"Test"_s);
        const qint64 jobId = job.get(Job::id).value_or(-1);
        QVERIFY(jobId > 0);
        QCOMPARE(runTask(runJob(job, ViewRef())), std::optional<bool>(true));
        SETTLED_TRY_VERIFY(u"three files of the run done"_s, runningGroupWithFiles(3), nothingFollowed(),
                           runReport(jobId), kRunTimeoutMs);
        const qint64 rcloneJobId = runningGroupWithFiles(3)->jobId().value_or(-1);
        QCOMPARE(bandwidthOf(rclone), u"64Ki"_s);

        QVERIFY(runTask(JobStatusNotifier::instance().interruptAll(), kRunTimeoutMs));
        // rclone ended the job before the quit went on: nothing more lands.
        const QJsonObject status = rclone.call(u"job/status"_s, { { u"jobid"_s, rcloneJobId } });
        QCOMPARE(status.value(u"finished"_s).toBool(), true);
        const int landed = filesOnDisk(dir);
        SETTLED_TRY_VERIFY(u"the run recorded as ended"_s, statusOf(jobId) != u"running"_s, nothingFollowed(),
                           runReport(jobId), kRunTimeoutMs);
        const std::optional<History> run = onlyRunOf(jobId);
        QVERIFY(run);
        QCOMPARE(run->get(History::status), std::optional<QString>(u"error"_s));
        QVERIFY2(run->get(History::failureDetails)
                     .value_or(QString())
                     .contains(AppLocalizations::of(nullptr)->runInterruptedByQuit()),
                 qPrintable(run->get(History::failureDetails).value_or(QString())));
        const qint64 recorded = run->get(History::numFiles).value_or(-1);
        QVERIFY2(recorded >= 3 && recorded < kFiles, qPrintable(QString::number(recorded)));
        // The record says what is on the disk, but for the files the stop cut short: rclone writes a small file
        // before the limit lets its transfer end, one per parallel transfer (4).
        QVERIFY2(landed >= recorded && landed <= recorded + 4,
                 qPrintable(u"%1 on the disk, %2 recorded"_s.arg(landed).arg(recorded)));
        QCOMPARE(bandwidthOf(rclone), u"off"_s);
        QCOMPARE(filesOnDisk(dir), landed);
    }

    void runGoingOnIsTakenOver_data()
    {
        QTest::addColumn<bool>("rcloneEnds");
        QTest::newRow("rclone runs it on") << false;
        QTest::newRow("rclone ended meanwhile") << true;
    }
    // The quit that keeps rclone running (or an extra window's close) hands the run over: it is not recorded as
    // failed and keeps its limit; whoever takes it over (the next start, the main window) follows it to its
    // real end and gives the limit back then, or, when rclone no longer runs it, records what was last seen.
    void runGoingOnIsTakenOver()
    {
        QFETCH(bool, rcloneEnds);
        TestDir dir;
        makeSourceFiles(dir);
        RcloneDaemon rclone;
        QVERIFY2(rclone.start(), rclone.output().constData());
        selectConnection(rclone.address(), rclone.user(), rclone.password());
        const Job job = savedjobs::limitedCopy(rclone.aliasFor(dir), kLimit, u"Test"_s);
        const qint64 jobId = job.get(Job::id).value_or(-1);
        QVERIFY(jobId > 0);
        QCOMPARE(runTask(runJob(job, ViewRef())), std::optional<bool>(true));
        SETTLED_TRY_VERIFY(u"two files of the run done"_s, runningGroupWithFiles(2), nothingFollowed(),
                           runReport(jobId), kRunTimeoutMs);
        const qint64 rcloneJobId = runningGroupWithFiles(2)->jobId().value_or(-1);

        QVERIFY(runTask(runhandover::handOver(), kRunTimeoutMs));
        QVERIFY(!JobStatusNotifier::instance().hasRunningJobs());
        QCOMPARE(statusOf(jobId), u"running"_s);
        QCOMPARE(bandwidthOf(rclone), u"64Ki"_s);
        QCOMPARE(rclone.call(u"job/status"_s, { { u"jobid"_s, rcloneJobId } }).value(u"finished"_s).toBool(), false);
        QVERIFY(filesOnDisk(dir) < kFiles);
        if (rcloneEnds)
            rclone.stop();

        // The next start: nothing of this process is left but the database and the hand-over.
        const qint64 historyId = onlyRunOf(jobId)->get(History::id).value_or(-1);
        resetTransferMonitor();
        JobBandwidth::instance().reset();
        QCOMPARE(runhandover::pendingHistoryIds(), QList<qint64>({ historyId }));
        QVERIFY(runTask(History::resetAllJobStatuses(runhandover::pendingHistoryIds())));
        QCOMPARE(statusOf(jobId), u"running"_s);
        QVERIFY(runTask(runhandover::takeOver(), kRunTimeoutMs));
        QVERIFY(runhandover::pendingHistoryIds().isEmpty());

        // A run taken over is followed until its end; one that nothing follows stays "running" for good.
        SETTLED_TRY_VERIFY(u"the taken-over run recorded as ended"_s, statusOf(jobId) != u"running"_s,
                           nothingFollowed(), runReport(jobId), kRunTimeoutMs);
        const std::optional<History> run = onlyRunOf(jobId);
        QVERIFY(run);
        if (rcloneEnds) {
            QCOMPARE(run->get(History::status), std::optional<QString>(u"error"_s));
            QVERIFY2(run->get(History::failureDetails)
                         .value_or(QString())
                         .contains(AppLocalizations::of(nullptr)->rcloneEndedDuringRun()),
                     qPrintable(run->get(History::failureDetails).value_or(QString())));
            const qint64 seen = run->get(History::numFiles).value_or(-1);
            QVERIFY2(seen >= 2 && seen <= filesOnDisk(dir), qPrintable(QString::number(seen)));
            return;
        }
        QCOMPARE(run->get(History::status), std::optional<QString>(u"completed"_s));
        QCOMPARE(run->get(History::numFiles), std::optional<qint64>(kFiles));
        QCOMPARE(filesOnDisk(dir), kFiles);
        // Kept to the end: ten seconds at the limit, a fraction of one without it.
        QVERIFY2(run->get(History::elapsedTime).value_or(0) >= 7,
                 qPrintable(QString::number(run->get(History::elapsedTime).value_or(0))));
        QTRY_COMPARE_WITH_TIMEOUT(bandwidthOf(rclone), u"off"_s, 10000);
    }

    // A cancel stops the job on the rclone that runs it, whatever connection is selected by then.
    void stopGoesToTheJobsConnection()
    {
        TestDir dir;
        makeSourceFiles(dir);
        RcloneDaemon slow;
        QVERIFY2(slow.start(slowTransferOptions()), slow.output().constData());
        selectConnection(slow.address(), slow.user(), slow.password());
        const QString remote = slow.aliasFor(dir);
        BatchJob batch;
        batch.setSteps({ { u"slow"_s,
                           BatchStepType::copyFolder,
                           { { u"src_remote"_s, remote },
                             { u"src_path"_s, u"src"_s },
                             { u"dst_remote"_s, remote },
                             { u"dst_path"_s, u"dst"_s } },
                           0 } });
        BatchJobRunner runner(batch, ViewRef());
        std::optional<bool> answer;
        QCoro::connect(runner.execute(), this, [&answer](bool ok) { answer = ok; });
        QTRY_VERIFY_WITH_TIMEOUT(runner.currentJobId().has_value(), kRunTimeoutMs);
        const qint64 rcloneJobId = *runner.currentJobId();
        // The user looks at another connection meanwhile.
        RcloneDaemon other;
        QVERIFY2(other.start(), other.output().constData());
        selectNamed(u"Other"_s, other);
        runner.cancel();
        QTRY_VERIFY_WITH_TIMEOUT(answer.has_value(), kRunTimeoutMs);
        QCOMPARE(*answer, false);
        const QJsonObject status = slow.call(u"job/status"_s, { { u"jobid"_s, rcloneJobId } });
        QCOMPARE(status.value(u"finished"_s).toBool(), true);
        QCOMPARE(status.value(u"success"_s).toBool(), false);
        QVERIFY(filesOnDisk(dir) < kFiles);
    }

private:
    std::unique_ptr<TestWorld> m_world;
    std::unique_ptr<QTemporaryDir> m_handover;
};

QTEST_GUILESS_MAIN(tst_RunsEnd)
#include "tst_RunsEnd.moc"
