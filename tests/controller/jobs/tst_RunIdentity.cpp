#include "controller/chat/ChatCommands.h"
#include "controller/compare/TransferItemsNotifier.h"
#include "controller/connection/ConnectionController.h"
#include "controller/jobs/FileOperation.h"
#include "controller/jobs/JobBandwidth.h"
#include "controller/jobs/JobGroupManager.h"
#include "controller/jobs/JobManagerRules.h"
#include "controller/jobs/JobRunHooks.h"
#include "controller/jobs/JobRunner.h"
#include "controller/jobs/JobService.h"
#include "controller/jobs/JobStatusNotifier.h"
#include "controller/jobs/RunHandover.h"
#include "controller/jobs/TransferRows.h"
#include "controller/rc/APICallLogNotifier.h"
#include "db/Database.h"
#include "db/DbJobGroupInfo.h"
#include "db/History.h"
#include "db/Job.h"
#include "model/RunKey.h"
#include "support/ApiTestSupport.h"
#include "support/MonitorReset.h"
#include "support/RcloneDaemon.h"
#include "support/RunTask.h"
#include "support/SavedJobs.h"
#include "support/TestDir.h"
#include "support/TestFileItems.h"
#include "support/TestWorld.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLockFile>
#include <QScopeGuard>
#include <QSet>
#include <QTest>

#include <algorithm>
#include <memory>

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr int kRunTimeoutMs = 90000;
constexpr int kFileSize = 16 * 1024;

// One real rclone with a folder of its own: "src" holds files named by prefix, "dst" is empty.
struct Side
{
    RcloneDaemon rclone;
    TestDir dir;
    QString fs;
    QString prefix;
    int files = 0;
    qint64 fileSize = kFileSize;

    bool start(const QString &name, int count, qint64 size = kFileSize)
    {
        prefix = name;
        files = count;
        fileSize = size;
        if (!rclone.start())
            return false;
        for (int i = 1; i <= count; ++i)
            dir.createFile(u"src/%1%2.bin"_s.arg(name).arg(i, 2, 10, QLatin1Char('0')), QByteArray(size, 'x'));
        dir.createDir(u"dst"_s);
        fs = rclone.aliasFor(dir);
        return !fs.isEmpty();
    }
    // Each side is a connection of its own name, as the connections of one window are.
    ConnectionInfo info()
    {
        ConnectionInfo info;
        info.displayName = u"Side "_s + prefix;
        info.remoteAddress = rclone.address().chopped(1);
        info.userName = rclone.user();
        info.password = rclone.password();
        return info;
    }
    void select() { ConnectionController::instance().setSelectedConnectionOnly(info()); }
    std::optional<ConnectionInfo> connection()
    {
        select();
        return ConnectionController::instance().selectedConnection();
    }
    RunKey run(qint64 jobId) { return RunKey::of(connection(), jobId); }
    // The job id rclone gives next, learnt by starting a job that does nothing.
    qint64 noop() { return rclone.call(u"rc/noop"_s, { { u"_async"_s, true } }).value(u"jobid"_s).toInteger(); }
    bool finished(qint64 jobId)
    {
        return rclone.call(u"job/status"_s, { { u"jobid"_s, jobId } }).value(u"finished"_s).toBool();
    }
    QStringList landed() const { return QDir(dir.filePath(u"dst"_s)).entryList(QDir::Files); }
    QStringList own() const
    {
        QStringList names;
        for (int i = 1; i <= files; ++i)
            names << u"%1%2.bin"_s.arg(prefix).arg(i, 2, 10, QLatin1Char('0'));
        return names;
    }
};

// Both rclones give the same id to their next job: the one behind runs jobs that do nothing until it catches
// up. Answers that id.
qint64 alignNextJobIds(Side &a, Side &b)
{
    qint64 atA = a.noop();
    qint64 atB = b.noop();
    while (atA < atB)
        atA = a.noop();
    while (atB < atA)
        atB = b.noop();
    return atA + 1;
}

// The run followed on the side's connection, once there is one.
std::optional<RunKey> runOn(Side &side)
{
    const QString connection = RunKey::connectionIdOf(side.connection());
    for (const JobGroupInfoPtr &group : JobGroupManager::instance().allJobGroupInfos()) {
        if (group->run() && group->run()->connection == connection)
            return group->run();
    }
    return std::nullopt;
}

// The group of the run, by its identity.
JobGroupInfoPtr groupOf(const RunKey &run)
{
    return JobGroupManager::instance().groupOfRun(run);
}

QList<History> runsOf(qint64 savedJobId)
{
    const auto runs = runTask(History::getHistoryOfJob(savedJobId));
    return runs && *runs ? runs->value() : QList<History>();
}

// Whether every run of the saved job has ended as completed.
bool allCompleted(qint64 savedJobId, qsizetype count)
{
    const QList<History> runs = runsOf(savedJobId);
    return runs.size() == count && std::all_of(runs.cbegin(), runs.cend(), [](const History &run) {
               return run.get(History::status) == std::optional<QString>(u"completed"_s);
           });
}

// A saved Copy of the side's "src" into its "dst"; its id is set (-1 when the save failed).
Job savedCopy(const Side &side)
{
    return savedjobs::limitedCopy(side.fs, u"4M"_s);
}

std::optional<History> onlyRunOf(qint64 savedJobId)
{
    const auto runs = runTask(History::getHistoryOfJob(savedJobId));
    if (!runs || !*runs || runs->value().size() != 1)
        return std::nullopt;
    return runs->value().first();
}

QString statusOf(qint64 savedJobId)
{
    const std::optional<History> run = onlyRunOf(savedJobId);
    return run ? run->get(History::status).value_or(QString()) : QString();
}

QStringList namesOf(const JobGroupInfoPtr &group)
{
    QStringList names;
    for (const TransferredItem &file : std::as_const(group->transferredItems))
        names << file.name.value_or(QString()).section(u'/', -1);
    names.sort();
    return names;
}

QStringList savedKeys()
{
    QStringList keys;
    const auto rows = runTask(DbJobGroupInfo::getAll());
    if (rows && *rows) {
        for (const DbJobGroupInfo &row : rows->value())
            keys << row.get(DbJobGroupInfo::jobGroupIdString, QString());
    }
    keys.sort();
    return keys;
}

FileItem folderItem(const QString &fs, const QString &path)
{
    return testItem(fs, path).folder(true).withParent();
}

// The compare window's copy of the side's src/<name> into its "dst".
TransferItem compareCopy(const Side &side, const QString &name)
{
    auto sides = std::make_shared<CompareTransferItem>();
    sides->leftItem = testItem(side.fs, u"src/"_s + name).size(side.fileSize);
    sides->rightItem = testItem(side.fs, u"dst"_s).folder(true);
    sides->type = FileComparisonType::copyToRight;
    sides->leftWithin = { side.fs, u"src"_s };
    sides->rightWithin = { side.fs, u"dst"_s };
    TransferItem item;
    item.item = sides;
    item.row.leftId = u"src/"_s + name;
    item.size = side.fileSize;
    item.operationType = FileOperationType::copyToRight;
    return item;
}

// The runs that have live statistics, in the monitor's order.
QList<RunKey> liveRuns()
{
    QList<RunKey> runs;
    for (const JobStatsItemJobId &entry : CoreStatsNotifier::instance().state())
        runs << entry.run;
    return runs;
}

} // namespace

// Two rclones each number their jobs from 1: runs of one job id on two connections are two runs, each with its
// own group, figures, files, record, end, cancel and retry.
class tst_RunIdentity : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }
    void init()
    {
        QVERIFY(TestWorld::renew(m_world));
        resetTransferMonitor();
        m_handover = std::make_unique<QTemporaryDir>();
        runhandover::setFolder(m_handover->path());
    }
    void cleanup()
    {
        QTRY_VERIFY_WITH_TIMEOUT(!JobStatusNotifier::instance().hasRunningJobs(), kRunTimeoutMs);
        for (const ConnectionInfo &stored : QList<ConnectionInfo>(ConnectionController::instance().connections()))
            runTask(ConnectionController::instance().removeConnection(stored));
        resetTransferMonitor();
        JobBandwidth::instance().reset();
        runhandover::setFolder(QString());
        m_world.reset();
    }

    void savedRunsOfOneJobIdOnTwoConnections_data()
    {
        QTest::addColumn<int>("firstFiles");
        QTest::addColumn<int>("secondFiles");
        // At the runs' own 64 KiB/s, four files take a second, twelve three and thirty seven and a half.
        QTest::newRow("the later run ends first") << 30 << 4;
        QTest::newRow("the earlier run ends first") << 12 << 30;
    }
    // A saved Copy runs on one connection and another on a second one, overlapping, and both rclones give them
    // the same job id: each ends with its own History row, group, figures and files, and both groups are saved.
    void savedRunsOfOneJobIdOnTwoConnections()
    {
        QFETCH(int, firstFiles);
        QFETCH(int, secondFiles);
        Side first;
        Side second;
        QVERIFY2(first.start(u"a"_s, firstFiles), first.rclone.output().constData());
        QVERIFY2(second.start(u"b"_s, secondFiles), second.rclone.output().constData());
        alignNextJobIds(first, second);

        first.select();
        const Job firstJob = savedjobs::limitedCopy(first.fs, u"64k"_s);
        QVERIFY(firstJob.get(Job::id).value_or(-1) > 0);
        QCOMPARE(runTask(runJob(firstJob, ViewRef())), std::optional<bool>(true));
        QTRY_VERIFY_WITH_TIMEOUT(runOn(first), kRunTimeoutMs);
        const RunKey firstRun = *runOn(first);
        const qint64 id = firstRun.jobId;
        QTRY_VERIFY_WITH_TIMEOUT(groupOf(firstRun)->bytes > 0, kRunTimeoutMs);

        second.select();
        const Job secondJob = savedjobs::limitedCopy(second.fs, u"64k"_s);
        QVERIFY(secondJob.get(Job::id).value_or(-1) > 0);
        QCOMPARE(runTask(runJob(secondJob, ViewRef())), std::optional<bool>(true));
        const RunKey secondRun = second.run(id);
        QTRY_VERIFY_WITH_TIMEOUT(groupOf(secondRun), kRunTimeoutMs);
        // Both are followed at once, as two runs.
        QVERIFY(JobStatusNotifier::instance().isRegistered(firstRun));
        QVERIFY(JobStatusNotifier::instance().isRegistered(secondRun));
        QCOMPARE_NE(groupOf(firstRun), groupOf(secondRun));
        QCOMPARE_NE(groupOf(firstRun)->jobGroupId, groupOf(secondRun)->jobGroupId);

        const qint64 firstSaved = *firstJob.get(Job::id);
        const qint64 secondSaved = *secondJob.get(Job::id);
        QTRY_COMPARE_WITH_TIMEOUT(statusOf(firstSaved), u"completed"_s, kRunTimeoutMs);
        QTRY_COMPARE_WITH_TIMEOUT(statusOf(secondSaved), u"completed"_s, kRunTimeoutMs);
        QTRY_VERIFY_WITH_TIMEOUT(!JobStatusNotifier::instance().hasRunningJobs(), kRunTimeoutMs);

        struct Expected
        {
            Side *side;
            RunKey run;
            qint64 saved;
        };
        for (const Expected &each :
             { Expected { &first, firstRun, firstSaved }, Expected { &second, secondRun, secondSaved } }) {
            const JobGroupInfoPtr group = groupOf(each.run);
            QVERIFY(group);
            QVERIFY(group->isFinished);
            QCOMPARE(group->errors, 0);
            QCOMPARE(group->totalTransfers, qint64(each.side->files));
            QCOMPARE(group->totalBytes, qint64(each.side->files) * kFileSize);
            QCOMPARE(namesOf(group), each.side->own());
            QCOMPARE(each.side->landed(), each.side->own());
            const std::optional<History> row = onlyRunOf(each.saved);
            QVERIFY(row);
            QCOMPARE(row->get(History::numFiles), std::optional<qint64>(each.side->files));
            QCOMPARE(row->get(History::numBytes), std::optional<qint64>(qint64(each.side->files) * kFileSize));
        }
        // Two saved groups: the one that kept "job/<id>" and the other one under a key of its own.
        const QStringList keys = savedKeys();
        QCOMPARE(keys.size(), 2);
        QVERIFY2(keys.contains(JobGroupInfo::keyOfJob(id)), qPrintable(keys.join(u", "_s)));
        QVERIFY(JobGroupInfo::isJobKey(keys.at(0)) && JobGroupInfo::isJobKey(keys.at(1)));
        // Each rclone's limit is its own one again.
        QCOMPARE(first.rclone.call(u"core/bwlimit"_s).value(u"rate"_s).toString(), u"off"_s);
        QCOMPARE(second.rclone.call(u"core/bwlimit"_s).value(u"rate"_s).toString(), u"off"_s);
    }

    // Two copies of one job id on two connections: following one again keeps its own end; cancelling one (as
    // the transfer tab does) stops it in its own rclone and leaves the other one running to its end.
    void cancellingOneLeavesTheOtherRunning()
    {
        Side first;
        Side second;
        QVERIFY2(first.start(u"a"_s, 40), first.rclone.output().constData());
        QVERIFY2(second.start(u"b"_s, 8), second.rclone.output().constData());
        alignNextJobIds(first, second);
        QCOMPARE(first.rclone.call(u"core/bwlimit"_s, { { u"rate"_s, u"64k"_s } }).value(u"rate"_s).toString(),
                 u"64Ki"_s);
        QCOMPARE(second.rclone.call(u"core/bwlimit"_s, { { u"rate"_s, u"64k"_s } }).value(u"rate"_s).toString(),
                 u"64Ki"_s);

        QList<JobHandle> handles;
        first.select();
        const auto started = runTask(FileOperation::copyFileItems(
            ViewRef(), { folderItem(first.fs, u"src"_s) }, folderItem(first.fs, u"dst"_s), wholeRemote(first.fs)));
        QVERIFY(started && *started > 0);
        const qint64 id = *started;
        second.select();
        const auto secondStarted = runTask(FileOperation::copyFileItems(
            ViewRef(), { folderItem(second.fs, u"src"_s) }, folderItem(second.fs, u"dst"_s), wholeRemote(second.fs)));
        QVERIFY(secondStarted);
        QCOMPARE(*secondStarted, id);
        // The handle of each, as a caller that follows a job it learnt of gets it.
        for (Side *side : { &first, &second }) {
            JobStatusFetchOptions options;
            options.connection = side->connection();
            handles << *runTask(
                JobService::follow(id, { side->fs + u":dst"_s }, JobGroupType::copy, side->fs + u":src"_s, options));
        }
        const RunKey firstRun = first.run(id);
        const RunKey secondRun = second.run(id);
        QVERIFY(groupOf(firstRun) && groupOf(secondRun));
        QCOMPARE_NE(groupOf(firstRun), groupOf(secondRun));
        QVERIFY(handles.at(0).end && handles.at(1).end);
        QCOMPARE_NE(handles.at(0).end, handles.at(1).end);
        // Registered again (another folder to list), each run keeps its own one end.
        for (int i = 0; i < 2; ++i) {
            Side *side = i == 0 ? &first : &second;
            JobStatusFetchOptions options;
            options.connection = side->connection();
            const auto again = runTask(
                JobService::follow(id, { side->fs + u":src"_s }, JobGroupType::copy, side->fs + u":src"_s, options));
            QVERIFY(again);
            QCOMPARE(again->end, handles.at(i).end);
        }

        // The first connection is selected; the second one's run is cancelled.
        first.select();
        QCOMPARE(runTask(JobService::cancel(groupOf(secondRun))), std::optional<bool>(true));
        QTRY_VERIFY_WITH_TIMEOUT(handles.at(1).end->done(), kRunTimeoutMs);
        QTRY_VERIFY_WITH_TIMEOUT(second.finished(id), kRunTimeoutMs);
        QVERIFY(groupOf(secondRun)->isCancelJob());
        QVERIFY(!groupOf(firstRun)->isCancelJob());
        QVERIFY(!JobStatusNotifier::instance().isRegistered(secondRun));
        QVERIFY(!handles.at(0).end->done());
        QVERIFY(!first.finished(id));
        QVERIFY(JobStatusNotifier::instance().isRegistered(firstRun));
        // The other one goes on to its end, whole.
        first.rclone.call(u"core/bwlimit"_s, { { u"rate"_s, u"off"_s } });
        const auto firstEnd = runTask(JobService::outcome(handles.at(0), kRunTimeoutMs), kRunTimeoutMs + 5000);
        QVERIFY(firstEnd);
        QVERIFY2(firstEnd->success, qPrintable(firstEnd->error));
        // The folder copy lands as a folder of that name.
        QCOMPARE(QDir(first.dir.filePath(u"dst/src"_s)).entryList(QDir::Files), first.own());
        QCOMPARE(namesOf(groupOf(firstRun)), first.own());
        QVERIFY(!groupOf(firstRun)->isCancelJob());
    }

    // A saved job run again on a connection that is not the selected one (a retry of a run made there) is judged
    // where it runs: one remote name may lead to a protected folder in one rclone and to a harmless one in another.
    void placesAreJudgedInTheRcloneTheJobRunsOn()
    {
        Side protectedSide;
        Side harmless;
        QVERIFY2(protectedSide.start(u"p"_s, 1), protectedSide.rclone.output().constData());
        QVERIFY2(harmless.start(u"h"_s, 1), harmless.rclone.output().constData());
        const auto makeShared = [](Side &side, const QString &folder) {
            side.rclone.call(u"config/create"_s,
                             { { u"name"_s, u"shared"_s },
                               { u"type"_s, u"alias"_s },
                               { u"parameters"_s, QJsonObject { { u"remote"_s, folder } } } });
        };
        makeShared(protectedSide, m_world->databaseFolder());
        makeShared(harmless, harmless.dir.path());
        Job job;
        job.set(Job::title, u"Shared copy"_s);
        job.set(Job::type, 9);
        job.set(Job::srcRemote, u"shared"_s);
        job.set(Job::srcPath, Database::fileName());
        job.set(Job::dstRemote, harmless.fs);
        job.set(Job::dstPath, u"dst"_s);
        job.set(Job::configJson, u"{}"_s);
        QVERIFY(JobRunHooks::placeRefusal);
        harmless.select();
        QCOMPARE(runTask(JobRunHooks::placeRefusal(job, std::nullopt)), std::optional<QString>(QString()));
        const std::optional<QString> there = runTask(JobRunHooks::placeRefusal(job, protectedSide.info()));
        QVERIFY(there);
        QVERIFY2(!there->isEmpty(), "the protected folder was judged in the selected rclone");
        QCOMPARE(ConnectionController::instance().selectedConnection()->displayName, harmless.info().displayName);
    }

    void retryGoesToItsOwnRclone_data()
    {
        QTest::addColumn<bool>("savedJob");
        QTest::newRow("failed file copies") << false;
        QTest::newRow("saved jobs") << true;
    }
    // Two runs of one job id on two connections, failed copies or saved jobs' runs: a retry of each is sent to
    // its own rclone, whichever connection is selected, and followed there as a run of that connection. A saved
    // job is run again there as that saved job; once its connection is gone, its retry is refused and sent
    // nowhere.
    void retryGoesToItsOwnRclone()
    {
        QFETCH(bool, savedJob);
        Side first;
        Side second;
        QVERIFY2(first.start(u"a"_s, 1), first.rclone.output().constData());
        QVERIFY2(second.start(u"b"_s, 1), second.rclone.output().constData());
        // Both are connections of this window; the selection only says which one new work goes to.
        for (Side *side : { &first, &second }) {
            side->select();
            runTask(ConnectionController::instance().addConnection(side->info()));
        }
        // A saved job's run asks rclone a few things first, as many on each side: the ids stay the same.
        qint64 id = alignNextJobIds(first, second);
        QHash<Side *, qint64> saved;
        for (Side *side : { &first, &second }) {
            side->select();
            if (savedJob) {
                const Job job = savedCopy(*side);
                QVERIFY(job.get(Job::id).value_or(-1) > 0);
                saved.insert(side, *job.get(Job::id));
                QCOMPARE(runTask(runJob(job, ViewRef())), std::optional<bool>(true));
                QTRY_VERIFY_WITH_TIMEOUT(runOn(*side), kRunTimeoutMs);
                if (side == &first)
                    id = runOn(*side)->jobId;
                QCOMPARE(runOn(*side)->jobId, id);
            } else {
                const auto started
                    = runTask(FileOperation::copyFileItems(ViewRef(), { folderItem(side->fs, u"missing"_s) },
                                                           folderItem(side->fs, u"dst"_s), wholeRemote(side->fs)));
                QCOMPARE(started, std::optional<qint64>(id));
            }
        }
        const RunKey firstRun = first.run(id);
        const RunKey secondRun = second.run(id);
        QTRY_VERIFY_WITH_TIMEOUT(!JobStatusNotifier::instance().hasRunningJobs(), kRunTimeoutMs);
        QVERIFY(groupOf(firstRun) && groupOf(secondRun));
        if (savedJob) {
            QTRY_VERIFY_WITH_TIMEOUT(allCompleted(saved.value(&first), 1), kRunTimeoutMs);
            QTRY_VERIFY_WITH_TIMEOUT(allCompleted(saved.value(&second), 1), kRunTimeoutMs);
        } else {
            QVERIFY(groupOf(firstRun)->errors > 0 && groupOf(secondRun)->errors > 0);
        }

        struct Retry
        {
            Side *own;
            Side *other;
            RunKey run;
        };
        QSet<RunKey> seen { firstRun, secondRun };
        for (const Retry &retry : { Retry { &first, &second, firstRun }, Retry { &second, &first, secondRun } }) {
            // The other connection is selected when the retry is asked for.
            retry.other->select();
            const auto answer = runTask(retryJobGroup(ViewRef(), groupOf(retry.run)));
            QVERIFY(answer);
            QVERIFY2(answer->started, qPrintable(answer->declined));
            QTRY_VERIFY_WITH_TIMEOUT(!JobStatusNotifier::instance().hasRunningJobs(), kRunTimeoutMs);
            // Followed as a run of its own connection, on which rclone ran the copy again.
            QList<JobGroupInfoPtr> retried;
            for (const JobGroupInfoPtr &group : JobGroupManager::instance().allJobGroupInfos()) {
                if (group->run() && !seen.contains(*group->run()))
                    retried << group;
            }
            QCOMPARE(retried.size(), 1);
            seen.insert(*retried.first()->run());
            QCOMPARE(retried.first()->run()->connection, retry.run.connection);
            QVERIFY(retry.own->finished(retried.first()->run()->jobId));
            if (savedJob) {
                // Run again as that saved job, recorded with it; the other one's record is as it was.
                QCOMPARE(retried.first()->jobManagerJobId, std::optional<qint64>(saved.value(retry.own)));
                QTRY_VERIFY_WITH_TIMEOUT(allCompleted(saved.value(retry.own), 2), kRunTimeoutMs);
                QCOMPARE(runsOf(saved.value(retry.other)).size(), retry.own == &first ? 1 : 2);
                QCOMPARE(retry.own->landed(), retry.own->own());
            }
        }
        if (!savedJob)
            return;

        // The first connection is removed: its run's retry is refused, not sent to the selected one.
        const ConnectionInfo gone = first.info();
        runTask(ConnectionController::instance().removeConnection(gone));
        second.select();
        const qint64 nextAtSecond = second.noop() + 1;
        const auto refused = runTask(retryJobGroup(ViewRef(), groupOf(firstRun)));
        QVERIFY(refused);
        QVERIFY(!refused->started);
        QVERIFY2(refused->declined.contains(gone.displayName), qPrintable(refused->declined));
        QCOMPARE(runsOf(saved.value(&first)).size(), 2);
        QCOMPARE(second.noop(), nextAtSecond);
        QVERIFY(!JobStatusNotifier::instance().hasRunningJobs());
    }

    void readersOfAJobIdFindItsRun_data()
    {
        QTest::addColumn<bool>("busyFirst");
        QTest::newRow("the busy job's run came first") << true;
        QTest::newRow("the other job's run came first") << false;
    }
    // Two saved jobs run at once on two connections under one job id. The Job Manager's busy check of one of
    // them finds its run only, whichever holds "job/<id>", and its stop before a new run stops that run and
    // leaves the other one going; chat control's status of that id is the run its stop would stop, the
    // selected connection's.
    void readersOfAJobIdFindItsRun()
    {
        QFETCH(bool, busyFirst);
        Side first;
        Side second;
        QVERIFY2(first.start(u"a"_s, 30), first.rclone.output().constData());
        QVERIFY2(second.start(u"b"_s, 30), second.rclone.output().constData());
        alignNextJobIds(first, second);
        // The busy job runs on the first connection, the other one on the second.
        QHash<Side *, qint64> saved;
        qint64 id = -1;
        Side *later = busyFirst ? &second : &first;
        for (Side *side : busyFirst ? QList<Side *> { &first, &second } : QList<Side *> { &second, &first }) {
            side->select();
            const Job job = savedjobs::limitedCopy(side->fs, u"64k"_s);
            QVERIFY(job.get(Job::id).value_or(-1) > 0);
            saved.insert(side, *job.get(Job::id));
            QCOMPARE(runTask(runJob(job, ViewRef())), std::optional<bool>(true));
            QTRY_VERIFY_WITH_TIMEOUT(runOn(*side), kRunTimeoutMs);
            if (id < 0)
                id = runOn(*side)->jobId;
            QCOMPARE(runOn(*side)->jobId, id);
        }
        const RunKey busyRun = first.run(id);
        const RunKey otherRun = second.run(id);
        QTRY_VERIFY_WITH_TIMEOUT(liveRuns().contains(busyRun) && liveRuns().contains(otherRun), kRunTimeoutMs);
        QCOMPARE(groupOf(busyRun)->jobManagerJobId, std::optional<qint64>(saved.value(&first)));

        later->select();
        const QList<RunKey> busy = jobmanager::busyRcloneJobIds({ saved.value(&first) }, liveRuns());
        QCOMPARE(busy, QList<RunKey> { busyRun });
        const JobGroupInfoPtr status = ChatJobControl::defaults().jobGroup(id);
        QCOMPARE(status, groupOf(later->run(id)));

        QVERIFY(
            runTask(jobmanager::stopJobsAndWait(busy, std::chrono::milliseconds(kRunTimeoutMs)), kRunTimeoutMs + 5000)
                .value_or(false));
        QVERIFY(first.finished(id));
        QVERIFY(!second.finished(id));
        QVERIFY(JobStatusNotifier::instance().isRegistered(otherRun));
        QTRY_VERIFY_WITH_TIMEOUT(allCompleted(saved.value(&second), 1), kRunTimeoutMs);
        QCOMPARE(second.landed(), second.own());
    }

    // The compare window copies a file on one connection and then one on another, and both rclones give the
    // copies one job id: each copy shows its own run's bytes and ends with its own run, and the one left is
    // cancelled on its own rclone while the other connection is selected.
    void compareCopiesOfOneJobIdOnTwoConnections()
    {
        Side fast;
        Side slow;
        QVERIFY2(fast.start(u"a"_s, 1, 4 * kFileSize), fast.rclone.output().constData());
        QVERIFY2(slow.start(u"b"_s, 1, 16 * kFileSize), slow.rclone.output().constData());
        // About four seconds for the fast one's file, a minute for the slow one's.
        fast.rclone.call(u"core/bwlimit"_s, { { u"rate"_s, u"16k"_s } });
        slow.rclone.call(u"core/bwlimit"_s, { { u"rate"_s, u"4k"_s } });
        alignNextJobIds(fast, slow);
        QObject view;
        TransferItemsNotifier &copies = TransferItemsNotifier::instance();
        copies.reset();
        const auto resetCopies = qScopeGuard([&copies] { copies.reset(); });
        // The most the slow copy has shown as copied before the fast one ended.
        qint64 slowShown = 0;
        QObject listening;
        connect(&copies, &TransferItemsNotifier::changed, &listening, [&copies, &slowShown] {
            const QList<TransferItem> &items = copies.state().transferItems;
            if (items.size() == 2 && !items.at(0).isCompleted)
                slowShown = std::max(slowShown, items.at(1).receivedByte);
        });
        for (Side *side : { &fast, &slow }) {
            side->select();
            QVERIFY(runTask(copies.addTransferItem(ViewRef(&view), compareCopy(*side, side->own().first()))));
        }
        const auto item = [&copies](int at) { return copies.state().transferItems.value(at); };
        QCOMPARE(copies.state().transferItems.size(), 2);
        const qint64 id = item(0).jobid;
        QVERIFY(id > 0);
        QCOMPARE(item(1).jobid, id);
        QCOMPARE(item(0).run, fast.run(id));
        QCOMPARE(item(1).run, slow.run(id));

        // The fast copy's run has its statistics first and ends first; the slow one is still on its way and
        // has shown no more than its own run had copied.
        QTRY_VERIFY_WITH_TIMEOUT(item(0).isCompleted, kRunTimeoutMs);
        QVERIFY(item(0).isSuccess);
        QCOMPARE(item(0).receivedByte, fast.fileSize);
        QVERIFY2(slowShown <= groupOf(slow.run(id))->bytes,
                 qPrintable(u"%1 of %2"_s.arg(slowShown).arg(groupOf(slow.run(id))->bytes)));
        QVERIFY(!slow.finished(id));
        QVERIFY(!item(1).isCompleted);
        QVERIFY2(item(1).receivedByte < slow.fileSize, qPrintable(QString::number(item(1).receivedByte)));
        QCOMPARE(fast.landed(), fast.own());

        // Cancelled while the fast copy's connection is selected: the slow copy stops in its own rclone.
        fast.select();
        QVERIFY(runTask(copies.cancelTransferring(), kRunTimeoutMs));
        QTRY_VERIFY_WITH_TIMEOUT(slow.finished(id), kRunTimeoutMs);
        QVERIFY(item(1).isCancelled);
        QVERIFY(item(0).isSuccess && !item(0).isCancelled);
        slow.rclone.call(u"core/bwlimit"_s, { { u"rate"_s, u"off"_s } });
    }

    // A copy that fails on one connection and one of the same job id that succeeds on another, both started
    // from a view: the API call log tells each run's end, the failure and the success, rather than the first
    // end taking the other run's start.
    void callLogTellsTheEndOfEachRun()
    {
        Side failing;
        Side copying;
        QVERIFY2(failing.start(u"a"_s, 1), failing.rclone.output().constData());
        QVERIFY2(copying.start(u"b"_s, 4), copying.rclone.output().constData());
        copying.rclone.call(u"core/bwlimit"_s, { { u"rate"_s, u"16k"_s } });
        const qint64 id = alignNextJobIds(failing, copying);
        APICallLogNotifier::instance().clearLogs();
        QObject view;
        const QString from[] = { u"missing"_s, u"src"_s };
        int at = 0;
        for (Side *side : { &failing, &copying }) {
            side->select();
            const auto started
                = runTask(FileOperation::copyFileItems(ViewRef(&view), { folderItem(side->fs, from[at++]) },
                                                       folderItem(side->fs, u"dst"_s), wholeRemote(side->fs)));
            QCOMPARE(started, std::optional<qint64>(id));
        }
        QTRY_VERIFY_WITH_TIMEOUT(!JobStatusNotifier::instance().hasRunningJobs(), kRunTimeoutMs);
        QCOMPARE(QDir(copying.dir.filePath(u"dst/src"_s)).entryList(QDir::Files), copying.own());
        // The requests' own entries say "started"; the ends follow, one of each.
        QList<OperationStatus> ends;
        for (const APICallLog &entry : APICallLogNotifier::instance().state()) {
            if (entry.status != OperationStatus::started)
                ends << entry.status;
        }
        std::sort(ends.begin(), ends.end());
        QList<OperationStatus> expected { OperationStatus::success, OperationStatus::failed };
        std::sort(expected.begin(), expected.end());
        QCOMPARE(ends, expected);
        copying.rclone.call(u"core/bwlimit"_s, { { u"rate"_s, u"off"_s } });
    }

    void connectionsOfOneNameAndAddress_data()
    {
        QTest::addColumn<ConnectionInfo>("earlier");
        QTest::addColumn<ConnectionInfo>("later");
        QTest::addColumn<bool>("sameRclone");
        QTest::addColumn<bool>("sameConnection");
        ConnectionInfo embedded;
        embedded.isInternal = true;
        embedded.displayName = ConnectionInfo::kEmbeddedDisplayName;
        embedded.remoteAddress = u"http://127.0.0.1:5572"_s;
        embedded.session = u"4101"_s;
        ConnectionInfo restarted = embedded;
        restarted.session = u"4202"_s;
        restarted.password = u"new"_s;
        ConnectionInfo entered = embedded;
        entered.isInternal = false;
        entered.session.clear();
        ConnectionInfo edited = entered;
        edited.userName = u"someone"_s;
        edited.rcloneVersion = u"v1.66.0"_s;
        QTest::newRow("the embedded rclone started again at its address") << embedded << restarted << false << true;
        QTest::newRow("a connection entered at the embedded rclone's name and address")
            << embedded << entered << false << false;
        QTest::newRow("the embedded rclone's connection probed again")
            << embedded << ConnectionInfo::copy(embedded) << true << true;
        QTest::newRow("an entered connection whose login changed") << entered << edited << true << true;
    }
    // Two connections of one display name and address are two rclones where one of them is the embedded
    // rclone's, or both are and it has started again: a run of one job id on each is two runs with two groups.
    // A retry finds the embedded rclone's connection again after its rclone started anew.
    void connectionsOfOneNameAndAddress()
    {
        QFETCH(ConnectionInfo, earlier);
        QFETCH(ConnectionInfo, later);
        QFETCH(bool, sameRclone);
        QFETCH(bool, sameConnection);
        const RunKey first = RunKey::of(earlier, 3);
        const RunKey second = RunKey::of(later, 3);
        QCOMPARE(first == second, sameRclone);
        QCOMPARE(first.connectionName(), earlier.displayName);

        JobGroupManager &groups = JobGroupManager::instance();
        const JobGroupInfoPtr firstGroup = groups.groupForRun(first, JobGroupType::copy, u"a:src"_s,
                                                              QDateTime::currentDateTimeUtc(), JobGroupOptions {});
        const JobGroupInfoPtr secondGroup = groups.groupForRun(second, JobGroupType::copy, u"a:src"_s,
                                                               QDateTime::currentDateTimeUtc(), JobGroupOptions {});
        QCOMPARE(firstGroup == secondGroup, sameRclone);
        QCOMPARE(groups.groupOfRun(first), firstGroup);

        ConnectionController::instance().setSelectedConnectionOnly(later);
        const std::optional<ConnectionInfo> found = ConnectionController::instance().connectionOfRun(first);
        QCOMPARE(found.has_value(), sameConnection);
        if (found)
            QCOMPARE(found->session, later.session);
    }

    void limitsOfTwoWindowsOnOneRclone_data()
    {
        QTest::addColumn<bool>("otherGoesOn");
        QTest::newRow("the other window's run goes on") << true;
        QTest::newRow("the other window has ended") << false;
    }
    // Another window's run holds a limit on the same rclone (its file of runs says so while its process lives)
    // when a run of this window holds its own: the limit from before is the user's one, not the other window's
    // that rclone applies then; when this window's hold ends, the other's limit stays in force while that
    // window lives, and the user's comes back once it no longer does.
    void limitsOfTwoWindowsOnOneRclone()
    {
        QFETCH(bool, otherGoesOn);
        Side side;
        QVERIFY2(side.start(u"a"_s, 1), side.rclone.output().constData());
        const auto rate = [&side] { return side.rclone.call(u"core/bwlimit"_s).value(u"rate"_s).toString(); };
        QCOMPARE(rate(), u"off"_s);
        // The other window: its run's limit in force in rclone, the file of its runs beside a lock it holds.
        const std::optional<ConnectionInfo> connection = side.connection();
        side.rclone.call(u"core/bwlimit"_s, { { u"rate"_s, u"1M"_s } });
        JobGoingOn other;
        other.rcloneJobId = 1;
        other.connectionName = connection->displayName;
        other.connectionAddress = connection->remoteAddress;
        other.run = SavedRunGoingOn {};
        other.run->historyId = 1;
        other.run->limit = JobBandwidth::Held { u"1M"_s, u"off"_s };
        const QString otherFile = QDir(runhandover::folder()).filePath(u"1-other.live"_s);
        QLockFile otherLock(otherFile + u".lock"_s);
        QVERIFY(otherLock.tryLock(0));
        {
            QFile file(otherFile);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(QJsonDocument(QJsonObject { { u"jobs"_s, QJsonArray { other.toJson() } } }).toJson());
        }

        const JobBandwidth::HoldAnswer held = *runTask(JobBandwidth::instance().hold(connection, u"2M"_s));
        QVERIFY2(held.id, qPrintable(held.error));
        QCOMPARE(rate(), u"2Mi"_s);
        QCOMPARE(JobBandwidth::instance().held(*held.id)->before, u"off"_s);
        // An ended window leaves its file until the next take-over, but no lock.
        if (!otherGoesOn)
            otherLock.unlock();
        runTask(JobBandwidth::instance().release(*held.id));
        QCOMPARE(rate(), otherGoesOn ? u"1Mi"_s : u"off"_s);
        QFile::remove(otherFile);
    }

private:
    std::unique_ptr<TestWorld> m_world;
    std::unique_ptr<QTemporaryDir> m_handover;
};

QTEST_GUILESS_MAIN(tst_RunIdentity)
#include "tst_RunIdentity.moc"
