#include "controller/batch/BatchJobRunner.h"
#include "controller/connection/ConnectionController.h"
#include "controller/jobs/JobBandwidth.h"
#include "controller/jobs/JobGroupManager.h"
#include "controller/jobs/JobRunner.h"
#include "controller/jobs/JobService.h"
#include "controller/jobs/JobStatusNotifier.h"
#include "controller/jobs/RunHandover.h"
#include "controller/jobs/RunRecord.h"
#include "controller/jobs/TransferRows.h"
#include "controller/rc/API.h"
#include "db/BatchJob.h"
#include "db/DatabaseRelocation.h"
#include "db/DbJobGroupInfo.h"
#include "db/History.h"
#include "db/Job.h"
#include "l10n/AppLocalizations.h"
#include "model/TransferJob.h"
#include "support/ApiTestSupport.h"
#include "support/MonitorReset.h"
#include "support/RcloneDaemon.h"
#include "support/RunTask.h"
#include "support/SavedJobs.h"
#include "support/SettledWait.h"
#include "support/TestDir.h"
#include "support/TestWorld.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLockFile>
#include <QProcess>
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

// A saved job's limited run started on the selected connection: the saved job's id and rclone's job id, once
// the run has landed some files; none, with *why saying what was seen instead, when it did not get so far.
struct LimitedRun
{
    qint64 jobId = -1;
    qint64 rcloneJobId = -1;
};
std::optional<LimitedRun> startLimitedRun(RcloneDaemon &rclone, TestDir &dir, int landedFiles, QString *why)
{
    const Job job = savedjobs::limitedCopy(rclone.aliasFor(dir), kLimit, u"Test"_s);
    LimitedRun run;
    run.jobId = job.get(Job::id).value_or(-1);
    if (run.jobId <= 0) {
        *why = u"the limited job was not saved"_s;
        return std::nullopt;
    }
    const std::optional<RunJobAnswer> answer = runTask(startJobRun(job, ViewRef()));
    if (!answer || answer->result != RunStart::started) {
        const QString how = !answer                   ? u"gave no answer within 30 s"_s
            : answer->result == RunStart::notRecorded ? u"was not recorded"_s
            : answer->result == RunStart::notPrepared ? u"was not prepared"_s
                                                      : u"was refused"_s;
        *why = u"the limited run %1 (%2); %3"_s.arg(how, answer ? answer->reason : QString(), runReport(run.jobId));
        return std::nullopt;
    }
    const settledwait::Outcome landed = settledwait::waitFor(
        u"%1 files of the run done"_s.arg(landedFiles),
        [landedFiles] { return bool(runningGroupWithFiles(landedFiles)); }, nothingFollowed,
        [&run] { return runReport(run.jobId); }, kRunTimeoutMs);
    if (!landed.met) {
        *why = landed.report;
        return std::nullopt;
    }
    run.rcloneJobId = runningGroupWithFiles(landedFiles)->jobId().value_or(-1);
    return run;
}

// What is left of this process at its end, as the next start finds it: the database, the hand-over files and
// rclone; the runs the database says are running stay so when a hand-over names them.
bool startAgain()
{
    resetTransferMonitor();
    JobBandwidth::instance().reset();
    return bool(runTask(History::resetAllJobStatuses(runhandover::pendingHistoryIds())));
}

// The hand-over files of the folder (or those of the pattern) with their texts.
QHash<QString, QByteArray> handoverTexts(const QString &folder, const QString &pattern = u"*.json"_s)
{
    QHash<QString, QByteArray> texts;
    const QDir dir(folder);
    for (const QString &name : dir.entryList({ pattern }, QDir::Files)) {
        QFile file(dir.filePath(name));
        if (file.open(QIODevice::ReadOnly))
            texts.insert(dir.filePath(name), file.readAll());
    }
    return texts;
}

void writeFiles(const QHash<QString, QByteArray> &texts)
{
    for (auto entry = texts.begin(); entry != texts.end(); ++entry) {
        QFile file(entry.key());
        if (file.open(QIODevice::WriteOnly))
            file.write(entry.value());
    }
}

// The limited runs that a file of runs going on (this process's own, "*.live") in the folder keeps, as a start
// reads them.
int limitedRunsKeptLive(const QString &folder)
{
    int kept = 0;
    for (const QByteArray &text : handoverTexts(folder, u"*.live"_s)) {
        for (const QJsonValue job : QJsonDocument::fromJson(text).object().value(u"jobs"_s).toArray())
            kept += job.toObject().value(u"run"_s).toObject().contains(u"limit"_s) ? 1 : 0;
    }
    return kept;
}

// The figures of a run's record, to compare one take-over with another.
QVariantList figuresOf(const History &run)
{
    return { run.get(History::status).value_or(QString()), run.get(History::numFiles).value_or(-1),
             run.get(History::numBytes).value_or(-1), run.get(History::elapsedTime).value_or(-1),
             run.get(History::failureDetails).value_or(QString()) };
}

// The connection to the daemon as the application's embedded one.
bool registerAsEmbedded(const RcloneDaemon &rclone)
{
    ConnectionInfo embedded;
    embedded.isInternal = true;
    embedded.displayName = ConnectionInfo::kEmbeddedDisplayName;
    embedded.remoteAddress = rclone.address().chopped(rclone.address().endsWith(u'/') ? 1 : 0);
    embedded.userName = rclone.user();
    embedded.password = rclone.password();
    embedded.useAccount = true;
    ConnectionController &connections = ConnectionController::instance();
    runTask(connections.setInternalConnection(embedded), 60000);
    if (!connections.internalConnection())
        return false;
    connections.setSelectedConnectionOnly(*connections.internalConnection());
    return true;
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

    // A run cut short, by the quit or by the user's cancel, counts what arrived whole: rclone counts the bytes its
    // stopped transfers had read and leaves their files out of its file count, but they never arrived (rclone
    // removes them). The monitor's row counts the job's files; the run's record and the saved group count the
    // files done and their bytes.
    void interruptedRunCountsWholeFiles_data()
    {
        QTest::addColumn<bool>("cancel");
        QTest::newRow("the quit") << false;
        QTest::newRow("the user's cancel") << true;
    }
    void interruptedRunCountsWholeFiles()
    {
        QFETCH(bool, cancel);
        // Four parallel transfers share the limit: each file takes three seconds, long enough to be cut short
        // part of the way.
        constexpr int files = 24;
        constexpr qint64 size = 48 * 1024;
        TestDir dir;
        for (int i = 1; i <= files; ++i)
            dir.createFile(u"src/g%1.bin"_s.arg(i, 2, 10, QLatin1Char('0')), QByteArray(size, char('a' + i % 26)));
        dir.createDir(u"dst"_s);
        RcloneDaemon rclone;
        QVERIFY2(rclone.start(), rclone.output().constData());
        selectConnection(rclone.address(), rclone.user(), rclone.password());
        const Job job = savedjobs::limitedCopy(rclone.aliasFor(dir), kLimit, u"Test"_s);
        const qint64 jobId = job.get(Job::id).value_or(-1);
        QVERIFY(jobId > 0);
        QCOMPARE(runTask(runJob(job, ViewRef())), std::optional<bool>(true));
        // Some files done, and more read of the ones on their way than those files hold.
        const auto partway = [] {
            const JobGroupInfoPtr group = runningGroupWithFiles(1);
            return group && group->bytes >= group->transfers * size + size;
        };
        SETTLED_TRY_VERIFY(u"files done and others part of the way"_s, partway(), nothingFollowed(), runReport(jobId),
                           kRunTimeoutMs);
        const JobGroupInfoPtr group = runningGroupWithFiles(1);
        if (cancel) {
            group->markCancelled();
            QCOMPARE(runTask(API::cancelJob(group->jobId().value_or(-1))), std::optional<bool>(true));
        } else {
            QVERIFY(runTask(JobStatusNotifier::instance().interruptAll(), kRunTimeoutMs));
        }
        SETTLED_TRY_VERIFY(u"the run recorded as ended"_s, statusOf(jobId) != u"running"_s, nothingFollowed(),
                           runReport(jobId), kRunTimeoutMs);
        QTRY_VERIFY_WITH_TIMEOUT(nothingFollowed(), kRunTimeoutMs);

        const qint64 done = group->transfers;
        QVERIFY2(done >= 1 && done < files, qPrintable(QString::number(done)));
        QCOMPARE(group->bytes, done * size);
        QCOMPARE(group->totalTransfers, qint64(files));
        const QList<TransferJob> rows = buildTransferRows(group);
        QVERIFY(!rows.isEmpty());
        QCOMPARE(rows.first().getFiles(), u"%1/%2"_s.arg(done).arg(files));

        const std::optional<History> run = onlyRunOf(jobId);
        QVERIFY(run);
        QCOMPARE(run->get(History::status), std::optional<QString>(u"error"_s));
        QCOMPARE(run->get(History::numFiles), std::optional<qint64>(done));
        QCOMPARE(run->get(History::numBytes), std::optional<qint64>(done * size));
        const auto saved = runTask(DbJobGroupInfo::getAll());
        QVERIFY(saved && *saved && saved->value().size() == 1);
        const DbJobGroupInfo &row = saved->value().first();
        QCOMPARE(row.get(DbJobGroupInfo::bytes), std::optional<qint64>(done * size));
        QCOMPARE(row.get(DbJobGroupInfo::transfers), std::optional<qint64>(done));
        QCOMPARE(row.get(DbJobGroupInfo::totalTransfers), std::optional<qint64>(files));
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
        RunsInDatabase::completed(historyId); // the next process has opened no run of its own
        QCOMPARE(RunsInDatabase::count(), 0);
        QVERIFY(runTask(runhandover::takeOver(), kRunTimeoutMs));
        QVERIFY(runhandover::pendingHistoryIds().isEmpty());
        // Until the taken-over run is recorded, the database it is recorded in stays where it is.
        if (!rcloneEnds)
            QCOMPARE(RunsInDatabase::count(), 1);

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
        QCOMPARE(RunsInDatabase::count(), 0);
    }

    void runEndedBeforeTheTakeOver_data()
    {
        QTest::addColumn<bool>("forgotten");
        QTest::newRow("rclone still tells its status") << false;
        QTest::newRow("rclone has forgotten its status") << true;
    }
    // The quit kept rclone running and the run ended before the next start: it is recorded as rclone ended it,
    // with its files, its bytes and its own time (not the take-over's), also when rclone has forgotten the
    // job's status by then; its limit, which nothing holds any more, is given back to the one from before.
    // A take-over that comes again to a run already recorded (a process that ended before it removed its
    // file) leaves the record as it is.
    void runEndedBeforeTheTakeOver()
    {
        QFETCH(bool, forgotten);
        TestDir dir;
        makeSourceFiles(dir);
        RcloneDaemon rclone;
        RcloneDaemon::Options options;
        // rclone forgets a finished job's status after a minute; this one forgets it at once.
        if (forgotten)
            options.extraArgs = { u"--rc-job-expire-duration=1s"_s, u"--rc-job-expire-interval=1s"_s };
        QVERIFY2(rclone.start(options), rclone.output().constData());
        selectConnection(rclone.address(), rclone.user(), rclone.password());
        rclone.call(u"core/bwlimit"_s, { { u"rate"_s, u"500k"_s } });
        QString notStarted;
        const std::optional<LimitedRun> started = startLimitedRun(rclone, dir, 2, &notStarted);
        QVERIFY2(started, qPrintable(notStarted));
        QCOMPARE(bandwidthOf(rclone), u"64Ki"_s);
        QVERIFY(runTask(runhandover::handOver(), kRunTimeoutMs));

        // rclone runs the job to its end with nobody following it.
        const QJsonObject id { { u"jobid"_s, started->rcloneJobId } };
        const auto ended = [&rclone, &id, forgotten] {
            int status = 0;
            const QJsonObject answer = rclone.call(u"job/status"_s, id, &status);
            return forgotten ? status == 500 : answer.value(u"finished"_s).toBool();
        };
        QTRY_VERIFY_WITH_TIMEOUT(ended(), kRunTimeoutMs);
        QCOMPARE(filesOnDisk(dir), kFiles);
        QVERIFY(startAgain());
        const QHash<QString, QByteArray> handedOver = handoverTexts(m_handover->path());
        QCOMPARE(handedOver.size(), 1);
        QVERIFY(runTask(runhandover::takeOver(), kRunTimeoutMs));

        QTRY_VERIFY_WITH_TIMEOUT(statusOf(started->jobId) != u"running"_s, kRunTimeoutMs);
        const std::optional<History> run = onlyRunOf(started->jobId);
        QVERIFY(run);
        QCOMPARE(run->get(History::status), std::optional<QString>(u"completed"_s));
        QCOMPARE(run->get(History::numFiles), std::optional<qint64>(kFiles));
        QCOMPARE(run->get(History::numBytes), std::optional<qint64>(qint64(kFiles) * kFileSize));
        // Ten seconds at its limit: the run's own time, not the moment the take-over took.
        const qint64 elapsed = run->get(History::elapsedTime).value_or(0);
        QVERIFY2(elapsed >= 7 && elapsed <= 30, qPrintable(QString::number(elapsed)));
        QTRY_COMPARE_WITH_TIMEOUT(bandwidthOf(rclone), u"500Ki"_s, 10000);
        QVERIFY(handoverTexts(m_handover->path()).isEmpty());
        // Its group is saved as it ended, also when rclone's statistics alone tell it.
        QTRY_VERIFY_WITH_TIMEOUT(!JobStatusNotifier::instance().hasRunningJobs(), kRunTimeoutMs);
        const auto groups = runTask(DbJobGroupInfo::getAll());
        QVERIFY(groups && *groups);
        const auto saved
            = std::find_if(groups->value().cbegin(), groups->value().cend(), [&](const DbJobGroupInfo &row) {
                  return row.get(DbJobGroupInfo::jobGroupIdString)
                      == std::optional(JobGroupInfo::keyOfJob(started->rcloneJobId));
              });
        QVERIFY(saved != groups->value().cend());
        QCOMPARE(saved->get(DbJobGroupInfo::totalTransfers), std::optional<qint64>(kFiles));
        QCOMPARE(saved->get(DbJobGroupInfo::bytes), std::optional<qint64>(qint64(kFiles) * kFileSize));
        QCOMPARE(saved->get(DbJobGroupInfo::errors), std::optional<qint64>(0));
        const auto savedFiles = runTask(saved->getTransferredItems());
        QVERIFY(savedFiles && *savedFiles);
        QCOMPARE(savedFiles->value().size(), kFiles);

        // The same hand-over once more, when rclone has ended since: the record stays as the first take-over
        // made it, not one of a run that rclone ended.
        rclone.stop();
        QVERIFY(startAgain());
        writeFiles(handedOver);
        QVERIFY(runTask(runhandover::takeOver(), kRunTimeoutMs));
        QVERIFY(handoverTexts(m_handover->path()).isEmpty());
        QTRY_VERIFY_WITH_TIMEOUT(!JobStatusNotifier::instance().hasRunningJobs(), kRunTimeoutMs);
        const std::optional<History> again = onlyRunOf(started->jobId);
        QVERIFY(again);
        QCOMPARE(figuresOf(*again), figuresOf(*run));
    }

    void restartedRcloneIsNotTheRun_data()
    {
        QTest::addColumn<bool>("numberReused");
        QTest::newRow("another job under the run's number") << true;
        QTest::newRow("no job under the run's number") << false;
    }
    // rclone ended during a handed-over run and another one answers on the connection, numbering its jobs
    // anew: whatever job it runs under the run's number is not the run. The run is recorded with what was seen
    // of it, saying rclone was restarted; the other job is not followed and the other rclone's limit is left
    // alone.
    void restartedRcloneIsNotTheRun()
    {
        QFETCH(bool, numberReused);
        TestDir dir;
        makeSourceFiles(dir);
        RcloneDaemon first;
        QVERIFY2(first.start(), first.output().constData());
        selectConnection(first.address(), first.user(), first.password());
        // Numbers the next rclone will not reach while it starts.
        for (int i = 0; i < 20; ++i)
            first.call(u"rc/noop"_s);
        QString notStarted;
        const std::optional<LimitedRun> started = startLimitedRun(first, dir, 2, &notStarted);
        QVERIFY2(started, qPrintable(notStarted));
        QVERIFY(runTask(runhandover::handOver(), kRunTimeoutMs));
        first.stop();

        // The other rclone, at the connection's address.
        RcloneDaemon second;
        RcloneDaemon::Options options = slowTransferOptions();
        if (!numberReused)
            options.extraArgs << u"--rc-job-expire-duration=1s"_s << u"--rc-job-expire-interval=1s"_s;
        QVERIFY2(second.start(options), second.output().constData());
        TestDir other;
        makeSourceFiles(other);
        const QString otherFs = second.aliasFor(other);
        if (numberReused) {
            qint64 next = 0;
            while (next < started->rcloneJobId - 1)
                next = second.call(u"rc/noop"_s, { { u"_async"_s, true } }).value(u"jobid"_s).toInteger();
            const QString source = otherFs + u":src"_s;
            const QString destination = otherFs + u":dst"_s;
            const QJsonObject request { { u"srcFs"_s, source }, { u"dstFs"_s, destination }, { u"_async"_s, true } };
            const QJsonObject copy = second.call(u"sync/copy"_s, request);
            QCOMPARE(copy.value(u"jobid"_s).toInteger(), started->rcloneJobId);
        } else {
            int status = 0;
            second.call(u"job/status"_s, { { u"jobid"_s, started->rcloneJobId } }, &status);
            QCOMPARE(status, 500);
        }
        QHash<QString, QByteArray> texts = handoverTexts(m_handover->path());
        QCOMPARE(texts.size(), 1);
        const QString secondAddress = second.address().chopped(second.address().endsWith(u'/') ? 1 : 0);
        for (QByteArray &text : texts) {
            QJsonObject document = QJsonDocument::fromJson(text).object();
            QJsonArray jobs = document.value(u"jobs"_s).toArray();
            for (QJsonValueRef entry : jobs) {
                QJsonObject job = entry.toObject();
                job.insert(u"connectionAddress"_s, secondAddress);
                entry = job;
            }
            document.insert(u"jobs"_s, jobs);
            text = QJsonDocument(document).toJson();
        }
        writeFiles(texts);
        selectConnection(second.address(), second.user(), second.password());
        const QString secondLimit = bandwidthOf(second);

        QVERIFY(startAgain());
        QVERIFY(runTask(runhandover::takeOver(), kRunTimeoutMs));
        QTRY_VERIFY_WITH_TIMEOUT(statusOf(started->jobId) != u"running"_s, kRunTimeoutMs);
        QVERIFY(!JobStatusNotifier::instance().isRegistered(started->rcloneJobId));
        const std::optional<History> run = onlyRunOf(started->jobId);
        QVERIFY(run);
        QCOMPARE(run->get(History::status), std::optional<QString>(u"error"_s));
        QVERIFY2(run->get(History::failureDetails)
                     .value_or(QString())
                     .contains(AppLocalizations::of(nullptr)->rcloneEndedDuringRunRestarted()),
                 qPrintable(run->get(History::failureDetails).value_or(QString())));
        const qint64 seen = run->get(History::numFiles).value_or(-1);
        QVERIFY2(seen >= 2 && seen < kFiles, qPrintable(QString::number(seen)));
        QCOMPARE(bandwidthOf(second), secondLimit);
        // The other job goes on, nobody's run.
        if (numberReused) {
            const QJsonObject status = second.call(u"job/status"_s, { { u"jobid"_s, started->rcloneJobId } });
            QCOMPARE(status.value(u"finished"_s).toBool(), false);
        }
    }

    void startGivesBackAnUnheldLimit_data()
    {
        QTest::addColumn<bool>("handedOver");
        QTest::addColumn<QString>("flags");
        QTest::addColumn<QString>("limitAfter");
        QTest::newRow("ended without a word, no limit of the user's") << false << QString() << u"off"_s;
        QTest::newRow("ended without a word, the user's own limit")
            << false << u"--fast-list --bwlimit 1M"_s << u"1Mi"_s;
        QTest::newRow("handed over: the run keeps it") << true << u"--bwlimit=1M"_s << u"64Ki"_s;
    }
    // The application ended without giving the run's limit back (a hang-up it did not handle, a kill): the next
    // start gives the embedded rclone the user's own limit again (that of rclone's flags, else none), unless a
    // run handed over holds it; that one keeps it until its end.
    void startGivesBackAnUnheldLimit()
    {
        QFETCH(bool, handedOver);
        QFETCH(QString, flags);
        QFETCH(QString, limitAfter);
        TestDir dir;
        makeSourceFiles(dir);
        RcloneDaemon rclone;
        QVERIFY2(rclone.start(), rclone.output().constData());
        QVERIFY(registerAsEmbedded(rclone));
        QString notStarted;
        const std::optional<LimitedRun> started = startLimitedRun(rclone, dir, 2, &notStarted);
        QVERIFY2(started, qPrintable(notStarted));
        QCOMPARE(bandwidthOf(rclone), u"64Ki"_s);
        if (handedOver) {
            QVERIFY(runTask(runhandover::handOver(), kRunTimeoutMs));
        } else {
            // The run is on disk among this process's runs going on, with its limit, as the start finds it: a
            // start must not take it for a run of another process that holds the limit.
            QTRY_COMPARE_WITH_TIMEOUT(limitedRunsKeptLive(m_handover->path()), 1, 20000);
        }

        QVERIFY(startAgain());
        QVERIFY(runTask(runhandover::takeOverAtStart(flags), kRunTimeoutMs));
        QCOMPARE(bandwidthOf(rclone), limitAfter);
        if (!handedOver) {
            QCOMPARE(statusOf(started->jobId), u"unknown"_s);
            return;
        }
        QTRY_VERIFY_WITH_TIMEOUT(statusOf(started->jobId) != u"running"_s, kRunTimeoutMs);
        QCOMPARE(statusOf(started->jobId), u"completed"_s);
        QTRY_COMPARE_WITH_TIMEOUT(bandwidthOf(rclone), u"off"_s, 10000);
    }

    void overlappingHoldsKeepTheUserLimit_data()
    {
        QTest::addColumn<QString>("order");
        QTest::newRow("the older released while the newer is on its way") << u"hold, hold+release"_s;
        QTest::newRow("a new first hold while the last release is on its way") << u"hold, release+hold"_s;
        QTest::newRow("two first holds at once") << u"hold+hold"_s;
    }
    // Holds and releases that overlap, each sent before the one before it has been answered: rclone ends with the
    // limit of the hold still in force and, once the last is released, the user's own limit again.
    void overlappingHoldsKeepTheUserLimit()
    {
        QFETCH(QString, order);
        RcloneDaemon rclone;
        QVERIFY2(rclone.start(), rclone.output().constData());
        selectConnection(rclone.address(), rclone.user(), rclone.password());
        rclone.call(u"core/bwlimit"_s, { { u"rate"_s, u"500k"_s } });
        JobBandwidth &bandwidth = JobBandwidth::instance();
        const std::optional<ConnectionInfo> connection = ConnectionController::instance().selectedConnection();
        std::optional<quint64> last;
        if (order == u"hold+hold"_s) {
            QCoro::Task<JobBandwidth::HoldAnswer> one = bandwidth.hold(connection, u"1M"_s);
            QCoro::Task<JobBandwidth::HoldAnswer> two = bandwidth.hold(connection, u"2M"_s);
            const auto first = runTask(std::move(one));
            const auto second = runTask(std::move(two));
            QVERIFY(first && first->id && second && second->id);
            QCOMPARE(bandwidthOf(rclone), u"2Mi"_s);
            QVERIFY(runTask(bandwidth.release(*first->id)));
            last = second->id;
        } else {
            const auto first = runTask(bandwidth.hold(connection, u"1M"_s));
            QVERIFY(first && first->id);
            QCOMPARE(bandwidthOf(rclone), u"1Mi"_s);
            QCoro::Task<> release;
            QCoro::Task<JobBandwidth::HoldAnswer> two;
            if (order == u"hold, hold+release"_s) {
                two = bandwidth.hold(connection, u"2M"_s);
                release = bandwidth.release(*first->id);
            } else {
                release = bandwidth.release(*first->id);
                two = bandwidth.hold(connection, u"2M"_s);
            }
            QVERIFY(runTask(std::move(release)));
            const auto second = runTask(std::move(two));
            QVERIFY(second && second->id);
            last = second->id;
        }
        QCOMPARE(bandwidthOf(rclone), u"2Mi"_s);
        QVERIFY(runTask(bandwidth.release(*last)));
        QCOMPARE(bandwidthOf(rclone), u"500Ki"_s);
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

    // A process killed after its run's limit was set and kept, before rclone took the run: the start that takes
    // its file over records the run as unanswered and gives the limit back, rather than taking the file it is
    // working on for another living process's hold.
    void killedRequestGivesItsLimitBack()
    {
        TestDir dir;
        makeSourceFiles(dir);
        RcloneDaemon rclone;
        QVERIFY2(rclone.start(), rclone.output().constData());
        QVERIFY(registerAsEmbedded(rclone));
        const Job job = savedjobs::limitedCopy(rclone.aliasFor(dir), kLimit, u"Test"_s);
        const qint64 jobId = job.get(Job::id).value_or(-1);
        QVERIFY(jobId > 0);
        const std::optional<runrecord::Opened> opened
            = runTask(runrecord::open(job, RunExecution::manual, QDateTime::currentDateTime()));
        QVERIFY(opened && opened->ok());
        QCOMPARE(rclone.call(u"core/bwlimit"_s, { { u"rate"_s, kLimit } }).value(u"rate"_s).toString(), u"64Ki"_s);

        // What the killed process left: its file of runs going on, locked by a process that is gone.
        QProcess gone;
        gone.start(u"true"_s, {});
        QVERIFY(gone.waitForFinished(10000));
        const qint64 deadPid = gone.processId() > 0 ? gone.processId() : 999999;
        JobGoingOn requested;
        requested.connectionName = ConnectionInfo::kEmbeddedDisplayName;
        requested.connectionAddress = ConnectionController::instance().internalConnection()->remoteAddress;
        requested.internalConnection = true;
        requested.type = JobGroupType::copy;
        requested.requestTime = QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs);
        SavedRunGoingOn run;
        run.historyId = opened->historyId;
        run.savedJobId = jobId;
        run.title = u"Test"_s;
        run.limit = JobBandwidth::Held { kLimit, u"off"_s };
        requested.run = run;
        const QString live = QDir(m_handover->path()).filePath(u"%1-1.live"_s.arg(deadPid));
        QFile file(live);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(QJsonDocument(QJsonObject { { u"jobs"_s, QJsonArray { requested.toJson() } } }).toJson());
        file.close();
        QByteArray lockText;
        {
            QLockFile mine(m_handover->path() + u"/scratch.lock"_s);
            QVERIFY(mine.tryLock(1000));
            QFile text(m_handover->path() + u"/scratch.lock"_s);
            QVERIFY(text.open(QIODevice::ReadOnly));
            lockText = text.readAll();
        }
        lockText = QByteArray::number(deadPid) + lockText.mid(lockText.indexOf('\n'));
        QFile lock(live + u".lock"_s);
        QVERIFY(lock.open(QIODevice::WriteOnly));
        lock.write(lockText);
        lock.close();

        QVERIFY(startAgain());
        QVERIFY(runTask(runhandover::takeOverAtStart(QString()), kRunTimeoutMs));
        QTRY_VERIFY_WITH_TIMEOUT(statusOf(jobId) != u"running"_s, kRunTimeoutMs);
        QVERIFY2(onlyRunOf(jobId)
                     ->get(History::failureDetails)
                     .value_or(QString())
                     .contains(AppLocalizations::of(nullptr)->runRequestUnanswered()),
                 qPrintable(runReport(jobId)));
        QTRY_COMPARE_WITH_TIMEOUT(bandwidthOf(rclone), u"off"_s, 10000);
        QVERIFY(!QFile::exists(live));
    }

private:
    std::unique_ptr<TestWorld> m_world;
    std::unique_ptr<QTemporaryDir> m_handover;
};

QTEST_GUILESS_MAIN(tst_RunsEnd)
#include "tst_RunsEnd.moc"
