#include "controller/jobs/CoreTransferredNotifier.h"
#include "controller/jobs/FileOperation.h"
#include "controller/jobs/JobGroupManager.h"
#include "controller/jobs/JobRunSenders.h"
#include "controller/jobs/JobRunner.h"
#include "controller/jobs/JobStatusNotifier.h"
#include "controller/notify/JobNotices.h"
#include "db/Database.h"
#include "db/DbJobGroupInfo.h"
#include "db/DbTransferredItem.h"
#include "db/History.h"
#include "db/Job.h"
#include "db/TimeText.h"
#include "l10n/AppLocalizations.h"
#include "model/JobConfig.h"
#include "model/RemoteItem.h"
#include "support/ApiTestSupport.h"
#include "support/ForwardingNoticeUi.h"
#include "support/JobEndWatcher.h"
#include "support/MonitorReset.h"
#include "support/RcloneDaemon.h"
#include "support/RunTask.h"
#include "support/SavedJobs.h"
#include "support/TcpRelay.h"
#include "support/TestDir.h"
#include "support/TestFileItems.h"
#include "support/TestTime.h"
#include "support/TestWorld.h"
#include "util/comm/CommClient.h"
#include "util/comm/CommServer.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QJsonArray>
#include <QScopeGuard>
#include <QSemaphore>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <memory>

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr int kRunTimeoutMs = 60000;

// How a run that does not reach its end ends.
enum class RunEnd { quit, rcloneEnds, windowToldToQuit };

FileItem recordsItem(const QString &remote, const QString &path, bool isDir)
{
    return testItem(remote, path).folder(isDir).withParent();
}

// A saved group as the database holds it, without its key, and its files: what must stay as it ended.
struct SavedRun
{
    QString key;
    QVariantList values;
    QList<QVariantList> files;
};

QList<SavedRun> savedRuns()
{
    QList<SavedRun> runs;
    const auto rows = runTask(DbJobGroupInfo::getAll());
    if (!rows || !*rows)
        return runs;
    for (const DbJobGroupInfo &row : rows->value()) {
        SavedRun run;
        run.key = row.get(DbJobGroupInfo::jobGroupIdString, QString());
        for (const FieldSpec &field : DbJobGroupInfo::fieldList) {
            if (field.index != DbJobGroupInfo::jobGroupIdString.index)
                run.values.append(row.value(field.index));
        }
        const auto files = runTask(row.getTransferredItems());
        if (files && *files) {
            for (const DbTransferredItem &file : files->value()) {
                QVariantList values;
                for (const FieldSpec &field : DbTransferredItem::fieldList)
                    values.append(file.value(field.index));
                run.files.append(values);
            }
        }
        runs.append(run);
    }
    return runs;
}

// The run's group, in memory and as the one saved run, holds no file of the other rclone's job ("other.txt"),
// which took the run's number.
void holdsNoFileOfTheOtherJob(const JobGroupInfoPtr &group, qint64 jobId)
{
    for (const TransferredItem &file : std::as_const(group->transferredItems))
        QCOMPARE_NE(file.name, std::optional<QString>(u"other.txt"_s));
    const QList<SavedRun> saved = savedRuns();
    QCOMPARE(saved.size(), 1);
    QCOMPARE(saved.first().key, JobGroupInfo::keyOfJob(jobId));
    for (const QVariantList &file : saved.first().files)
        QCOMPARE_NE(file.value(DbTransferredItem::name.index).toString(), u"other.txt"_s);
}

// Nothing runs: the monitor holds that every ended run's last save has come back.
bool recordsSettled()
{
    return !JobStatusNotifier::instance().hasRunningJobs();
}

// The saved runs, read on the first turn of the event loop on which the monitor says nothing runs (none
// when it still says so after the time-out).
std::optional<QList<SavedRun>> savedRunsOnceNothingRuns(int timeoutMs)
{
    std::optional<QList<SavedRun>> read;
    QEventLoop loop;
    QTimer poll;
    poll.setInterval(0);
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (JobStatusNotifier::instance().hasRunningJobs())
            return;
        poll.stop();
        read = savedRuns();
        loop.quit();
    });
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    poll.start();
    loop.exec();
    return read;
}

// rclone's job id of a key, also of a set-aside one ("job/2@run.1").
qint64 jobNumberOf(const QString &key)
{
    return key.section(u'/', 1).section(u'@', 0, 0).toLongLong();
}

} // namespace

// A run's record against a real rclone and a real database file: each job has one group that ends as the
// job ended, and a record once saved stays as it was, also when rclone ends, starts again and numbers its
// jobs from the start.
class tst_RunRecords : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }
    void init()
    {
        QVERIFY(TestWorld::renew(m_world));
        resetTransferMonitor();
    }
    void cleanup()
    {
        QTRY_VERIFY_WITH_TIMEOUT(recordsSettled(), kRunTimeoutMs);
        resetTransferMonitor();
        m_world.reset();
    }

    void moveEndsInItsOneGroup_data()
    {
        QTest::addColumn<bool>("isDir");
        QTest::newRow("folder") << true;
        QTest::newRow("file") << false;
    }
    // A move changes two folders yet is one job: one group, and the group the transfer list shows is the
    // one that ends, saved once.
    void moveEndsInItsOneGroup()
    {
        QFETCH(bool, isDir);
        RcloneDaemon rclone;
        QVERIFY2(rclone.start(), rclone.output().constData());
        selectConnection(rclone.address(), rclone.user(), rclone.password());
        TestDir dir;
        dir.createFile(u"src/album/x.txt"_s, "x");
        dir.createFile(u"src/a.txt"_s, "a");
        dir.createDir(u"dst"_s);
        const QString fs = rclone.aliasFor(dir);
        const QString moved = isDir ? u"album"_s : u"a.txt"_s;
        QSignalSpy ended(&JobStatusNotifier::instance(), &JobStatusNotifier::jobEnded);
        QVERIFY(
            runTask(FileOperation::moveFileItems(ViewRef(), { recordsItem(fs, u"src/"_s + moved, isDir) },
                                                 recordsItem(fs, u"dst"_s, true), wholeRemote(fs), wholeRemote(fs))));
        const settledwait::Outcome once = jobwaits::waitForEnds([&ended] { return ended.size(); }, 1, kRunTimeoutMs);
        QVERIFY2(once.met, qPrintable(once.report));
        QTRY_COMPARE_WITH_TIMEOUT(JobStatusNotifier::instance().activeCount(), 0, kRunTimeoutMs);
        QCOMPARE(ended.size(), 1);
        const QString key = JobGroupInfo::keyOfJob(ended.first().first().toLongLong());

        QCOMPARE(JobGroupManager::instance().size(), 1);
        const JobGroupInfoPtr group = JobGroupManager::instance().getJobGroupInfo(key);
        QVERIFY(group);
        QVERIFY(group->isFinished);
        QCOMPARE(group->errors, 0);
        const QList<JobGroupInfoPtr> shown = CoreTransferredNotifier::instance().state();
        QCOMPARE(shown.size(), 1);
        QCOMPARE(shown.first(), group);
        const QList<SavedRun> saved = savedRuns();
        QCOMPARE(saved.size(), 1);
        QCOMPARE(saved.first().key, key);
    }

    // rclone ends during a run and a new one numbers its jobs from 1 again: the ended run says why it
    // ended, the new runs get records of their own, every earlier record and its files stay as they were,
    // and the transfer list keeps the newest first.
    void restartedRcloneKeepsEarlierRecords()
    {
        TestDir dir;
        dir.createFile(u"src/one/a.txt"_s, "a");
        dir.createFile(u"src/one/b.txt"_s, "bb");
        dir.createFile(u"src/big/big.bin"_s, QByteArray(4 * 1024 * 1024, 'z'));
        dir.createDir(u"dst"_s);

        auto first = std::make_unique<RcloneDaemon>();
        // The big copy outlives the first rclone.
        QVERIFY2(first->start(slowTransferOptions()), first->output().constData());
        selectConnection(first->address(), first->user(), first->password());
        QString fs = first->aliasFor(dir);
        const auto done = runTask(FileOperation::copyFileItems(ViewRef(), { recordsItem(fs, u"src/one"_s, true) },
                                                               recordsItem(fs, u"dst"_s, true), wholeRemote(fs)));
        QVERIFY(done && *done > 0);
        const qint64 doneId = *done;
        QTRY_VERIFY_WITH_TIMEOUT(recordsSettled(), kRunTimeoutMs);
        const JobGroupInfoPtr doneGroup = JobGroupManager::instance().getJobGroupInfo(JobGroupInfo::keyOfJob(doneId));
        QVERIFY(doneGroup);
        // The desktop notice of the first run, as its end would show it.
        const DesktopNotice doneNotice = JobRunSenders::desktopNotice(
            jobrun::desktopNotice(*AppLocalizations::of(nullptr), Job(), fs, fs, RunExecution::manual, *doneGroup),
            u"See details"_s);
        const auto killed = runTask(FileOperation::copyFileItems(ViewRef(), { recordsItem(fs, u"src/big"_s, true) },
                                                                 recordsItem(fs, u"dst"_s, true), wholeRemote(fs)));
        QVERIFY(killed && *killed > 0);
        const qint64 killedId = *killed;
        const JobGroupInfoPtr killedGroup
            = JobGroupManager::instance().getJobGroupInfo(JobGroupInfo::keyOfJob(killedId));
        QVERIFY(killedGroup);
        QTRY_VERIFY_WITH_TIMEOUT(killedGroup->bytes > 0, kRunTimeoutMs);
        first->stop();
        QTRY_VERIFY_WITH_TIMEOUT(killedGroup->isFinished, kRunTimeoutMs);
        QTRY_VERIFY_WITH_TIMEOUT(recordsSettled(), kRunTimeoutMs);
        QCOMPARE(killedGroup->errorMessage, AppLocalizations::of(nullptr)->rcloneEndedDuringRun());
        QVERIFY(killedGroup->bytes > 0);
        const QList<SavedRun> before = savedRuns();
        QCOMPARE(before.size(), 2);

        RcloneDaemon second;
        QVERIFY2(second.start(), second.output().constData());
        selectConnection(second.address(), second.user(), second.password());
        fs = second.aliasFor(dir);
        QList<qint64> later;
        for (int run = 0; run < 2; ++run) {
            const auto id = runTask(FileOperation::copyFileItems(ViewRef(), { recordsItem(fs, u"src/one"_s, true) },
                                                                 recordsItem(fs, u"dst"_s, true), wholeRemote(fs)));
            QVERIFY(id && *id > 0);
            later.append(*id);
            QTRY_VERIFY_WITH_TIMEOUT(recordsSettled(), kRunTimeoutMs);
        }
        // The new rclone hands out the numbers of the earlier runs again.
        QCOMPARE(later, (QList<qint64> { doneId, killedId }));

        const QList<SavedRun> after = savedRuns();
        QCOMPARE(after.size(), 4);
        for (const SavedRun &earlier : before) {
            const auto kept = std::find_if(after.cbegin(), after.cend(),
                                           [&earlier](const SavedRun &run) { return run.values == earlier.values; });
            QVERIFY2(kept != after.cend(), qPrintable(earlier.key));
            QCOMPARE(kept->files, earlier.files);
            QCOMPARE(jobNumberOf(kept->key), jobNumberOf(earlier.key));
        }
        QCOMPARE(killedGroup->errorMessage, AppLocalizations::of(nullptr)->rcloneEndedDuringRun());

        // Newest first, each run once.
        const QList<JobGroupInfoPtr> shown = CoreTransferredNotifier::instance().state();
        QCOMPARE(shown.size(), 4);
        for (qsizetype i = 1; i < shown.size(); ++i)
            QVERIFY(shown.at(i - 1)->startTime >= shown.at(i)->startTime);
        QCOMPARE(shown.at(0)->jobGroupId, JobGroupInfo::keyOfJob(killedId));
        QCOMPARE(shown.at(1)->jobGroupId, JobGroupInfo::keyOfJob(doneId));
        QCOMPARE(shown.at(2), killedGroup);
        QCOMPARE(shown.at(0)->errors, 0);
        QVERIFY(shown.at(0)->errorMessage.isEmpty());

        // The first run's notice opens the first run's record, set aside since, not the later run's of its key.
        QVERIFY(doneGroup->jobGroupId != JobGroupInfo::keyOfJob(doneId));
        std::optional<DbJobGroupInfo> opened;
        int opens = 0;
        ForwardingNoticeUi noticeUi([&opened, &opens](std::optional<DbJobGroupInfo> group, QList<DbTransferredItem>) {
            opened = std::move(group);
            ++opens;
        });
        NotificationResponse response;
        response.actionId = QString::fromUtf16(notificationActionSyncDetails);
        response.payload = doneNotice.payload;
        runTask(JobNotices::openJobGroupDetails(response));
        QCOMPARE(opens, 1);
        QVERIFY(opened);
        QCOMPARE(opened->get(DbJobGroupInfo::jobGroupIdString), std::optional<QString>(doneGroup->jobGroupId));
        QCOMPARE(opened->get(DbJobGroupInfo::startTime),
                 std::optional<QString>(timetext::isoLocal(doneGroup->startTime)));
    }

    // A new rclone answers at the address of the one that ended during a run: the run says rclone ended and
    // was restarted, and keeps what was seen of it, however the new rclone answers under its number; the
    // files of the new rclone's job of that number never land in it.
    void rcloneRestartedBehindTheSameAddress_data()
    {
        QTest::addColumn<bool>("sameLogin");
        QTest::newRow("refuses the old login") << false;
        QTest::newRow("takes the old login") << true;
    }
    void rcloneRestartedBehindTheSameAddress()
    {
        QFETCH(bool, sameLogin);
        TestDir dir;
        dir.createFile(u"src/big/big.bin"_s, QByteArray(4 * 1024 * 1024, 'z'));
        dir.createFile(u"other/other.txt"_s, "another job's file");
        dir.createDir(u"dst"_s);
        RcloneDaemon first;
        // Without a login each rclone takes every request, as a restarted one with the same login would.
        QVERIFY2(first.start(slowTransferOptions(sameLogin)), first.output().constData());
        MovableRelay front;
        QVERIFY(front.listen(quint16(first.port())));
        selectConnection(front.address(), first.user(), first.password());
        const QString fs = first.aliasFor(dir);
        const auto id = runTask(FileOperation::copyFileItems(ViewRef(), { recordsItem(fs, u"src/big"_s, true) },
                                                             recordsItem(fs, u"dst"_s, true), wholeRemote(fs)));
        QVERIFY(id && *id > 0);
        const JobGroupInfoPtr group = JobGroupManager::instance().getJobGroupInfo(JobGroupInfo::keyOfJob(*id));
        QVERIFY(group);
        QTRY_VERIFY_WITH_TIMEOUT(group->bytes > 0, kRunTimeoutMs);
        const qint64 seen = group->bytes;

        RcloneDaemon second;
        RcloneDaemon::Options fresh;
        fresh.noAuth = sameLogin;
        QVERIFY2(second.start(fresh), second.output().constData());
        // The new rclone has run a job of the same number, whose files it lists under that number.
        const QString otherFs = second.aliasFor(dir);
        QJsonObject otherCopy;
        otherCopy.insert(u"srcFs"_s, QString(otherFs + u":other"_s));
        otherCopy.insert(u"dstFs"_s, QString(otherFs + u":elsewhere"_s));
        otherCopy.insert(u"_async"_s, true);
        qint64 otherId = 0;
        while (otherId < *id) {
            otherId = second.call(u"sync/copy"_s, otherCopy).value(u"jobid"_s).toInteger();
            QVERIFY(otherId > 0);
        }
        QCOMPARE(otherId, *id);
        QTRY_VERIFY_WITH_TIMEOUT(
            second.call(u"job/status"_s, { { u"jobid"_s, otherId } }).value(u"finished"_s).toBool(), kRunTimeoutMs);
        QVERIFY(dir.exists(u"elsewhere/other.txt"_s));
        const QJsonArray otherFiles
            = second.call(u"core/transferred"_s, { { u"group"_s, JobGroupInfo::keyOfJob(otherId) } })
                  .value(u"transferred"_s)
                  .toArray();
        QCOMPARE(otherFiles.size(), 1);
        QCOMPARE(otherFiles.first().toObject().value(u"name"_s).toString(), u"other.txt"_s);
        // The address now leads to the new rclone, on every connection from here on.
        front.leadTo(quint16(second.port()));
        QTRY_VERIFY_WITH_TIMEOUT(group->isFinished, kRunTimeoutMs);
        first.stop();
        QTRY_VERIFY_WITH_TIMEOUT(recordsSettled(), kRunTimeoutMs);
        QTRY_COMPARE_WITH_TIMEOUT(CoreTransferredNotifier::instance().runningFetches(), 0, kRunTimeoutMs);
        QCOMPARE(group->errorMessage, AppLocalizations::of(nullptr)->rcloneEndedDuringRunRestarted());
        QVERIFY(group->errors > 0);
        QVERIFY(group->bytes >= seen);
        holdsNoFileOfTheOtherJob(group, *id);
        if (QTest::currentTestFailed())
            return;
    }

    // rclone ends, or starts again behind the address of the one that ran a job, after saying the job finished
    // and before answering its last figures: the run keeps what was seen of it and says rclone ended (and was
    // restarted), however the new rclone answers under its number; the new rclone's figures and files of its
    // job of that number never land in it, and it is saved once, as it ended.
    void restartBetweenFinishAndLastFigures_data()
    {
        QTest::addColumn<bool>("restarted");
        QTest::addColumn<bool>("sameLogin");
        QTest::newRow("restarted, refuses the old login") << true << false;
        QTest::newRow("restarted, takes the old login") << true << true;
        QTest::newRow("ended") << false << false;
    }
    void restartBetweenFinishAndLastFigures()
    {
        QFETCH(bool, restarted);
        QFETCH(bool, sameLogin);
        TestDir dir;
        dir.createFile(u"src/part/p.bin"_s, QByteArray(256 * 1024, 'p'));
        dir.createFile(u"other/other.txt"_s, "another job's file");
        dir.createDir(u"dst"_s);
        RcloneDaemon first;
        QVERIFY2(first.start(slowTransferOptions(sameLogin)), first.output().constData());
        RcloneDaemon second;
        RcloneDaemon::Options fresh;
        fresh.noAuth = sameLogin;
        QVERIFY2(second.start(fresh), second.output().constData());
        MovableRelay front;
        QVERIFY(front.listen(quint16(first.port())));
        selectConnection(front.address(), first.user(), first.password());
        const QString fs = first.aliasFor(dir);
        const QString otherFs = second.aliasFor(dir);

        // Planted where rclone has said the job finished: what was seen of the run is noted, the first rclone
        // ends, and when it is restarted the new one runs a job of the same number to its end and the address
        // leads to it from then on.
        qint64 seenBytes = -1;
        qint64 otherBytes = -1;
        bool planted = false;
        JobStatusNotifier::instance().setFinishedStatusProbe([&](qint64 jobId) -> QCoro::Task<> {
            const JobGroupInfoPtr group = JobGroupManager::instance().getJobGroupInfo(JobGroupInfo::keyOfJob(jobId));
            seenBytes = group ? group->bytes : -1;
            if (!restarted) {
                first.stop();
                front.dropConnections();
                planted = true;
                co_return;
            }
            QJsonObject otherCopy;
            otherCopy.insert(u"srcFs"_s, QString(otherFs + u":other"_s));
            otherCopy.insert(u"dstFs"_s, QString(otherFs + u":elsewhere"_s));
            otherCopy.insert(u"_async"_s, true);
            qint64 otherId = 0;
            do {
                otherId = second.call(u"sync/copy"_s, otherCopy).value(u"jobid"_s).toInteger(-1);
            } while (otherId > 0 && otherId < jobId);
            const bool otherEnded = otherId == jobId
                && QTest::qWaitFor(
                                        [&second, otherId] {
                                            return second.call(u"job/status"_s, { { u"jobid"_s, otherId } })
                                                .value(u"finished"_s)
                                                .toBool();
                                        },
                                        kRunTimeoutMs);
            otherBytes = second.call(u"core/stats"_s, { { u"group"_s, JobGroupInfo::keyOfJob(jobId) } })
                             .value(u"bytes"_s)
                             .toInteger(-1);
            front.leadTo(quint16(second.port()));
            first.stop();
            planted = otherEnded;
            co_return;
        });
        const auto id = runTask(FileOperation::copyFileItems(ViewRef(), { recordsItem(fs, u"src/part"_s, true) },
                                                             recordsItem(fs, u"dst"_s, true), wholeRemote(fs)));
        QVERIFY(id && *id > 0);
        const JobGroupInfoPtr group = JobGroupManager::instance().getJobGroupInfo(JobGroupInfo::keyOfJob(*id));
        QVERIFY(group);
        QTRY_VERIFY_WITH_TIMEOUT(planted, kRunTimeoutMs);
        QTRY_VERIFY_WITH_TIMEOUT(recordsSettled(), kRunTimeoutMs);
        JobStatusNotifier::instance().setFinishedStatusProbe({});
        QVERIFY(seenBytes > 0);
        if (restarted) {
            QVERIFY(dir.exists(u"elsewhere/other.txt"_s));
            QCOMPARE(otherBytes, qint64(QByteArray("another job's file").size()));
        }

        const AppLocalizations *l10n = AppLocalizations::of(nullptr);
        const QString reason = restarted ? l10n->rcloneEndedDuringRunRestarted() : l10n->rcloneEndedDuringRun();
        QVERIFY(group->isFinished);
        QCOMPARE(group->errorMessage, reason);
        QVERIFY(group->errors > 0);
        QCOMPARE(group->bytes, seenBytes);
        holdsNoFileOfTheOtherJob(group, *id);
        if (QTest::currentTestFailed())
            return;
        const auto rows = runTask(DbJobGroupInfo::getAll());
        QVERIFY(rows && *rows);
        const DbJobGroupInfo row = rows->value().first();
        QCOMPARE(row.get(DbJobGroupInfo::bytes), std::optional<qint64>(seenBytes));
        QCOMPARE(row.get(DbJobGroupInfo::errorMessage), std::optional<QString>(reason));
    }

    // The application quits after rclone has said a run finished and before the run is saved: the quit waits
    // for it, and the run is recorded as it finished, not as interrupted, before the quit goes on.
    void quitWhileARunFinishes()
    {
        TestDir dir;
        dir.createFile(u"src/part/p.bin"_s, QByteArray(3000, 'p'));
        dir.createDir(u"dst"_s);
        RcloneDaemon rclone;
        QVERIFY2(rclone.start(), rclone.output().constData());
        selectConnection(rclone.address(), rclone.user(), rclone.password());
        const QString fs = rclone.aliasFor(dir);
        std::optional<QList<DbJobGroupInfo>> savedAtQuitEnd;
        JobStatusNotifier::instance().setFinishedStatusProbe([&savedAtQuitEnd](qint64) -> QCoro::Task<> {
            [](std::optional<QList<DbJobGroupInfo>> *saved) -> QCoro::Task<> {
                co_await JobStatusNotifier::instance().interruptAll();
                const DbResult<QList<DbJobGroupInfo>> rows = co_await DbJobGroupInfo::getAll();
                *saved = rows ? rows.value() : QList<DbJobGroupInfo>();
            }(&savedAtQuitEnd);
            co_return;
        });
        const auto id = runTask(FileOperation::copyFileItems(ViewRef(), { recordsItem(fs, u"src/part"_s, true) },
                                                             recordsItem(fs, u"dst"_s, true), wholeRemote(fs)));
        QVERIFY(id && *id > 0);
        QTRY_VERIFY_WITH_TIMEOUT(savedAtQuitEnd.has_value(), kRunTimeoutMs);
        JobStatusNotifier::instance().setFinishedStatusProbe({});
        QCOMPARE(savedAtQuitEnd->size(), 1);
        const DbJobGroupInfo row = savedAtQuitEnd->first();
        QCOMPARE(row.get(DbJobGroupInfo::jobGroupIdString), std::optional<QString>(JobGroupInfo::keyOfJob(*id)));
        QCOMPARE(row.get(DbJobGroupInfo::errors), std::optional<qint64>(0));
        QCOMPARE(row.get(DbJobGroupInfo::bytes), std::optional<qint64>(3000));
        QVERIFY(!row.get(DbJobGroupInfo::errorMessage));
    }

    void unfinishedRunKeepsWhatItDid_data()
    {
        QTest::addColumn<int>("end");
        QTest::newRow("the application quits") << int(RunEnd::quit);
        QTest::newRow("rclone ends") << int(RunEnd::rcloneEnds);
        QTest::newRow("an extra window is told to quit") << int(RunEnd::windowToldToQuit);
    }
    // A saved job's run and an explorer copy that do not reach their end (the application quits, an extra
    // window that runs them is told to quit, or rclone ends) keep what was last seen of them, in the
    // History row and in the saved group, and say why they ended.
    void unfinishedRunKeepsWhatItDid()
    {
        QFETCH(int, end);
        const bool quit = end != int(RunEnd::rcloneEnds);
        TestDir dir;
        dir.createFile(u"src/big/big.bin"_s, QByteArray(4 * 1024 * 1024, 'z'));
        dir.createFile(u"src/other/other.bin"_s, QByteArray(4 * 1024 * 1024, 'y'));
        dir.createDir(u"dst"_s);
        RcloneDaemon rclone;
        QVERIFY2(rclone.start(slowTransferOptions()), rclone.output().constData());
        selectConnection(rclone.address(), rclone.user(), rclone.password());
        const QString fs = rclone.aliasFor(dir);

        Job job;
        job.set(Job::title, u"Nightly copy"_s);
        job.set(Job::type, 9);
        job.set(Job::srcRemote, fs);
        job.set(Job::srcPath, u"src/big"_s);
        job.set(Job::dstRemote, fs);
        job.set(Job::dstPath, u"dst/big"_s);
        job.set(Job::configJson, u"{}"_s);
        job.set(Job::connectionName, u"Test"_s);
        const qint64 jobId = runTask(Job::insert(job))->valueOr(-1);
        QVERIFY(jobId > 0);
        job.set(Job::id, jobId);
        QCOMPARE(runTask(runJob(job, ViewRef())), std::optional<bool>(true));
        const auto copy = runTask(FileOperation::copyFileItems(ViewRef(), { recordsItem(fs, u"src/other"_s, true) },
                                                               recordsItem(fs, u"dst"_s, true), wholeRemote(fs)));
        QVERIFY(copy && *copy > 0);
        const QList<JobGroupInfoPtr> groups = JobGroupManager::instance().allJobGroupInfos();
        QCOMPARE(groups.size(), 2);
        for (const JobGroupInfoPtr &group : groups)
            QTRY_VERIFY_WITH_TIMEOUT(group->bytes > 0, kRunTimeoutMs);

        const AppLocalizations *l10n = AppLocalizations::of(nullptr);
        const QString reason = quit ? l10n->runInterruptedByQuit() : l10n->rcloneEndedDuringRun();
        if (end == int(RunEnd::quit)) {
            QVERIFY(runTask(JobStatusNotifier::instance().interruptAll()));
        } else if (end == int(RunEnd::rcloneEnds)) {
            rclone.stop();
        } else {
            // This process plays the extra window: the main window's quit tells it "terminate", and it ends
            // only once its runs are recorded.
            CommServer server(0);
            server.setAuthKey(u"key"_s);
            QVERIFY(*runTask(server.start(), 5000));
            QSignalSpy loggedIn(&server, &CommServer::clientLoggedIn);
            CommClient client(u"127.0.0.1"_s, server.port(), 0);
            client.setWindowId(1);
            std::optional<bool> runningAtExit;
            client.setExitHandler(
                [&runningAtExit](int) { runningAtExit = JobStatusNotifier::instance().hasRunningJobs(); });
            runTask(client.connect(u"key"_s), 5000);
            QTRY_COMPARE(loggedIn.size(), 1);
            server.broadcastMessage(QLatin1StringView(CommMessage::terminate));
            QTRY_VERIFY_WITH_TIMEOUT(runningAtExit.has_value(), kRunTimeoutMs);
            QCOMPARE(*runningAtExit, false);
        }
        QTRY_VERIFY_WITH_TIMEOUT(recordsSettled(), kRunTimeoutMs);
        const JobGroupInfoPtr runGroup = groups.at(0)->jobManagerJobId ? groups.at(0) : groups.at(1);
        QCOMPARE(runGroup->jobManagerJobId, std::optional<qint64>(jobId));

        // The History row is completed once the completion has run.
        std::optional<History> run;
        QTRY_VERIFY_WITH_TIMEOUT(
            [&] {
                const auto runs = runTask(History::getHistoryOfJob(jobId));
                if (!runs || !*runs || runs->value().size() != 1)
                    return false;
                run = runs->value().first();
                return run->get(History::status) != u"running"_s;
            }(),
            kRunTimeoutMs);
        QCOMPARE(run->get(History::status), std::optional<QString>(u"error"_s));
        QVERIFY2(run->get(History::failureDetails).value_or(QString()).contains(reason),
                 qPrintable(run->get(History::failureDetails).value_or(QString())));
        // The bytes of what arrived whole: the quit stops the one big file part of the way, and rclone removes
        // what it wrote; when rclone ends, what it last told of stays.
        if (end == int(RunEnd::rcloneEnds))
            QVERIFY(run->get(History::numBytes).value_or(0) > 0);
        else
            QCOMPARE(run->get(History::numBytes), std::optional<qint64>(0));
        QCOMPARE(run->get(History::numBytes), std::optional<qint64>(runGroup->bytes));
        QVERIFY(run->get(History::numBytes).value_or(0) < 4 * 1024 * 1024);

        const QList<SavedRun> saved = savedRuns();
        QCOMPARE(saved.size(), 2);
        const auto rows = runTask(DbJobGroupInfo::getAll());
        QVERIFY(rows && *rows);
        for (const DbJobGroupInfo &row : rows->value()) {
            QCOMPARE(row.get(DbJobGroupInfo::errorMessage), std::optional<QString>(reason));
            if (end == int(RunEnd::rcloneEnds))
                QVERIFY(row.get(DbJobGroupInfo::bytes).value_or(0) > 0);
            else
                QCOMPARE(row.get(DbJobGroupInfo::bytes), std::optional<qint64>(0));
            QVERIFY(row.get(DbJobGroupInfo::errors).value_or(0) > 0);
        }
    }

    void nothingRunsOnceEveryRunIsSaved_data()
    {
        QTest::addColumn<bool>("rcloneEnds");
        QTest::newRow("the run finishes") << false;
        QTest::newRow("rclone ends during the run") << true;
    }
    // Whoever reads the database the moment the monitor says nothing runs finds each run saved as it ended.
    void nothingRunsOnceEveryRunIsSaved()
    {
        QFETCH(bool, rcloneEnds);
        TestDir dir;
        const QByteArray content(rcloneEnds ? 4 * 1024 * 1024 : 3000, 'q');
        dir.createFile(u"src/part/q.bin"_s, content);
        dir.createDir(u"dst"_s);
        RcloneDaemon rclone;
        RcloneDaemon::Options options;
        if (rcloneEnds)
            options.extraArgs = { u"--bwlimit"_s, u"64k"_s };
        QVERIFY2(rclone.start(options), rclone.output().constData());
        selectConnection(rclone.address(), rclone.user(), rclone.password());
        const QString fs = rclone.aliasFor(dir);
        const auto id = runTask(FileOperation::copyFileItems(ViewRef(), { recordsItem(fs, u"src/part"_s, true) },
                                                             recordsItem(fs, u"dst"_s, true), wholeRemote(fs)));
        QVERIFY(id && *id > 0);
        const JobGroupInfoPtr group = JobGroupManager::instance().getJobGroupInfo(JobGroupInfo::keyOfJob(*id));
        QVERIFY(group);
        if (rcloneEnds) {
            QTRY_VERIFY_WITH_TIMEOUT(group->bytes > 0, kRunTimeoutMs);
            rclone.stop();
        }

        const std::optional<QList<SavedRun>> saved = savedRunsOnceNothingRuns(kRunTimeoutMs);
        QVERIFY(saved);
        QCOMPARE(saved->size(), 1);
        QCOMPARE(saved->first().key, JobGroupInfo::keyOfJob(*id));
        const auto rows = runTask(DbJobGroupInfo::getAll());
        QVERIFY(rows && *rows);
        const DbJobGroupInfo row = rows->value().first();
        QCOMPARE(row.get(DbJobGroupInfo::errors), std::optional<qint64>(rcloneEnds ? qint64(group->errors) : 0));
        QCOMPARE(row.get(DbJobGroupInfo::bytes), std::optional<qint64>(group->bytes));
        if (rcloneEnds) {
            QCOMPARE(row.get(DbJobGroupInfo::errorMessage),
                     std::optional<QString>(AppLocalizations::of(nullptr)->rcloneEndedDuringRun()));
        } else {
            QCOMPARE(group->bytes, qint64(content.size()));
            QCOMPARE(saved->first().files.size(), 1);
            QCOMPARE(saved->first().files.first().value(DbTransferredItem::name.index).toString(), u"q.bin"_s);
        }
    }

    // An ended run whose last save the database has not yet taken still runs: the monitor says so until the
    // save has come back, however long the database keeps it waiting, and only then is the run in it.
    void runRunsUntilItsHeldSaveComesBack()
    {
        TestDir dir;
        dir.createFile(u"src/part/h.bin"_s, QByteArray(2000, 'h'));
        dir.createDir(u"dst"_s);
        RcloneDaemon rclone;
        QVERIFY2(rclone.start(), rclone.output().constData());
        selectConnection(rclone.address(), rclone.user(), rclone.password());
        const QString fs = rclone.aliasFor(dir);

        // Once rclone has said the job finished, the database's one worker is kept busy until the test lets it
        // go, so that the run's last save waits behind it (let go in any case when the test leaves).
        const auto gate = std::make_shared<QSemaphore>();
        const int holdMs = testtime::scaledMs(kRunTimeoutMs);
        const auto letGo = qScopeGuard([gate] { gate->release(); });
        bool holding = false;
        JobStatusNotifier::instance().setFinishedStatusProbe([gate, holdMs, &holding](qint64) -> QCoro::Task<> {
            dbdetail::postToWorker([gate, holdMs] { gate->tryAcquire(1, holdMs); });
            holding = true;
            co_return;
        });
        QSignalSpy ended(&JobStatusNotifier::instance(), &JobStatusNotifier::jobEnded);
        const auto id = runTask(FileOperation::copyFileItems(ViewRef(), { recordsItem(fs, u"src/part"_s, true) },
                                                             recordsItem(fs, u"dst"_s, true), wholeRemote(fs)));
        QVERIFY(id && *id > 0);
        // The job leaves the followed ones as its last save sets out.
        QTRY_VERIFY_WITH_TIMEOUT(holding && !JobStatusNotifier::instance().isRegistered(*id), kRunTimeoutMs);
        JobStatusNotifier::instance().setFinishedStatusProbe({});
        QVERIFY(ended.isEmpty());
        QVERIFY2(JobStatusNotifier::instance().hasRunningJobs(), "nothing runs while the run's save is held back");

        gate->release();
        const settledwait::Outcome end = jobwaits::waitForEnds([&ended] { return ended.size(); }, 1, kRunTimeoutMs);
        QVERIFY2(end.met, qPrintable(end.report));
        QTRY_VERIFY_WITH_TIMEOUT(!JobStatusNotifier::instance().hasRunningJobs(), kRunTimeoutMs);
        const QList<SavedRun> saved = savedRuns();
        QCOMPARE(saved.size(), 1);
        QCOMPARE(saved.first().key, JobGroupInfo::keyOfJob(*id));
    }

    // A saved copy with --bwlimit 1M runs at that rate: rclone's own limit is the job's while it runs and
    // the one from before afterwards.
    void jobsBandwidthLimitHolds()
    {
        constexpr int kMegabytes = 3;
        TestDir dir;
        dir.createFile(u"src/three.bin"_s, QByteArray(kMegabytes * 1024 * 1024, 'b'));
        RcloneDaemon rclone;
        QVERIFY2(rclone.start(), rclone.output().constData());
        selectConnection(rclone.address(), rclone.user(), rclone.password());
        const QString fs = rclone.aliasFor(dir);
        QCOMPARE(rclone.call(u"core/bwlimit"_s).value(u"rate"_s).toString(), u"off"_s);

        Job job = savedjobs::limitedCopy(fs, u"1M"_s, u"Test"_s);
        const qint64 jobId = job.get(Job::id).value_or(-1);
        QVERIFY(jobId > 0);
        QElapsedTimer timer;
        timer.start();
        QCOMPARE(runTask(runJob(job, ViewRef())), std::optional<bool>(true));
        QCOMPARE(rclone.call(u"core/bwlimit"_s).value(u"bytesPerSecond"_s).toInteger(), 1024 * 1024);
        QTRY_VERIFY_WITH_TIMEOUT(recordsSettled(), kRunTimeoutMs);
        const qint64 elapsedMs = timer.elapsed();
        QVERIFY(dir.exists(u"dst/three.bin"_s));
        // 3 MiB at 1 MiB/s, rclone's burst of one second's worth allowed for; unlimited it takes a blink.
        QVERIFY2(elapsedMs >= (kMegabytes - 1) * 1000 - 200, qPrintable(QString::number(elapsedMs)));
        QTRY_COMPARE_WITH_TIMEOUT(rclone.call(u"core/bwlimit"_s).value(u"rate"_s).toString(), u"off"_s, 10000);
        const auto runs = runTask(History::getHistoryOfJob(jobId));
        QVERIFY(runs && *runs);
        QCOMPARE(runs->value().first().get(History::status), std::optional<QString>(u"completed"_s));

        // A limit rclone cannot read is refused with the run, which would otherwise go at full speed.
        JobConfig config;
        config.customFlags = u"--bwlimit lots"_s;
        job.set(Job::configJson, config.toText());
        job.set(Job::dstPath, u"dst2"_s);
        QCOMPARE(runTask(runJob(job, ViewRef())), std::optional<bool>(false));
        QVERIFY(!dir.exists(u"dst2"_s));
        const auto refused = runTask(History::getHistoryOfJob(jobId));
        QVERIFY(refused && *refused);
        QCOMPARE(refused->value().size(), 2);
        const History last = refused->value().first().get(History::status) == u"error"_s ? refused->value().first()
                                                                                         : refused->value().last();
        QCOMPARE(last.get(History::status), std::optional<QString>(u"error"_s));
        QVERIFY2(last.get(History::failureDetails).value_or(QString()).contains(u"--bwlimit lots"_s),
                 qPrintable(last.get(History::failureDetails).value_or(QString())));
        QCOMPARE(rclone.call(u"core/bwlimit"_s).value(u"rate"_s).toString(), u"off"_s);
    }

private:
    std::unique_ptr<TestWorld> m_world;
};

QTEST_GUILESS_MAIN(tst_RunRecords)
#include "tst_RunRecords.moc"
