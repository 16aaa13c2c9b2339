/*
 * Starts rclone jobs through API and checks what they leave behind: directory trees, job statuses,
 * statistics and, in one case, the request that was sent. A typical case fills a fresh TestDir,
 * starts a job with runTask, passes the returned id to waitForJob and then compares TestDir::tree
 * with the expected list. An id above 0 belongs to a job that runs in the background, while calls
 * that finish before returning give 0. One daemon serves the whole class, and init selects it
 * again before each test because some cases switch the connection elsewhere.
 */
#include "controller/rc/API.h"
#include "model/JobStatus.h"
#include "model/StatsItem.h"
#include "model/TransferredItem.h"
#include "support/ApiTestSupport.h"
#include "support/FakeHttpServer.h"
#include "support/RcloneDaemon.h"

#include "support/RunTask.h"
#include "support/TestDir.h"
#include "util/Clock.h"
#include <QScopeGuard>

#include <QDir>
#include <QJsonArray>
#include <QJsonObject>
#include <QStandardPaths>
#include <QTest>

using namespace Qt::Literals::StringLiterals;

namespace {

// Polls job/status until rclone reports the job finished (or 20 s pass).
QCoro::Task<JobStatus> waitForJob(qint64 id)
{
    JobStatus status;
    // 200 rounds with 100 ms between them make up the 20 s, plus the time the requests take. When
    // they run out, the last unfinished status is returned, so callers must check it.
    for (int i = 0; i < 200; ++i) {
        status = co_await API::getJobStatus(id);
        // A status without a finished value counts as still running.
        if (status.finished.value_or(false))
            co_return status;
        co_await Clock::instance().sleep(100);
    }
    co_return status;
}

} // namespace

// Every file and folder job against a real rclone: each runs to its end and leaves the expected tree.
class tst_ApiJobs : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        // Sends QStandardPaths to test locations, so the run stays away from the user's own
        // settings and data. It has to come before anything looks up such a path.
        QStandardPaths::setTestModeEnabled(true);
        // If this check fails, Qt Test runs none of the test functions, and the daemon's output
        // becomes the failure message.
        QVERIFY2(m_rclone.start(), m_rclone.output().constData());
    }
    void init()
    {
        // Some cases read the first or last log entry, which means nothing while entries of an
        // earlier case remain.
        clearLogs();
        selectConnection(m_rclone.address(), m_rclone.user(), m_rclone.password());
    }

    void copyAndMoveFiles()
    {
        TestDir dir;
        dir.createFile(u"src/a.txt"_s, "a");
        dir.createFile(u"src/b.txt"_s, "b");
        const QString fs = m_rclone.aliasFor(dir);
        QObject view;
        // The true argument asks for a background job and so yields an id. The later call with
        // false has already copied its file when it returns, which is why nothing waits for it.
        const qint64 id = *runTask(
            API::copyFileJob(fs, u"src/a.txt"_s, fs, u"dst/a.txt"_s, true, JobGroupType::copy, ViewRef(&view)));
        QVERIFY(id > 0);
        QCOMPARE(runTask(waitForJob(id))->success, std::optional<bool>(true));
        QCOMPARE(APICallLogNotifier::instance().state().first().details,
                 u"{\"jobid\":"_s + QString::number(id) + u"}"_s);
        // Paths with a leading slash are still below the remote's root.
        QCOMPARE(
            runTask(API::copyFileJob(fs, u"/src/b.txt"_s, fs, u"/dst/c.txt"_s, false, JobGroupType::copy, ViewRef())),
            0);
        const qint64 move
            = *runTask(API::moveFileJob(fs, u"src/b.txt"_s, fs, u"moved/b.txt"_s, JobGroupType::move, ViewRef()));
        QVERIFY(move > 0);
        QCOMPARE(runTask(waitForJob(move))->success, std::optional<bool>(true));
        // Folders end in a slash, and the order of the list counts. The missing src/b.txt shows
        // that the move removed its source, while src/a.txt survived its copy.
        QCOMPARE(TestDir::tree(dir.path()),
                 (QStringList { u"dst/"_s, u"dst/a.txt"_s, u"dst/c.txt"_s, u"moved/"_s, u"moved/b.txt"_s, u"src/"_s,
                                u"src/a.txt"_s }));
    }

    // The three jobs form a chain: copy and sync both read src, then the move empties the folder
    // that sync has just filled. Their order must stay as it is.
    void syncFamily()
    {
        TestDir dir;
        dir.createFile(u"src/top.txt"_s, "1");
        dir.createFile(u"src/deep/inner.txt"_s, "2");
        dir.createDir(u"src/emptydir"_s);
        // Exists only at the destination, so that sync has something to delete; a plain copy would
        // leave it there.
        dir.createFile(u"sync/stale.txt"_s, "old");
        const QString src = dir.filePath(u"src"_s);

        SyncJobOptions shallow;
        // Depth 1 covers the direct entries of src. The folder deep is therefore created but stays
        // empty, since deep/inner.txt lies on the second level.
        shallow.maxDepth = u"1"_s;
        const qint64 copy
            = *runTask(API::syncCopyJob(src, dir.filePath(u"copy"_s), JobGroupType::copy, ViewRef(), shallow));
        QVERIFY(copy > 0);
        QCOMPARE(runTask(waitForJob(copy))->success, std::optional<bool>(true));
        // The depth arrived as a number: only the top level was copied.
        QCOMPARE(TestDir::tree(dir.filePath(u"copy"_s)), (QStringList { u"deep/"_s, u"emptydir/"_s, u"top.txt"_s }));

        const qint64 sync = *runTask(API::syncSyncJob(src, dir.filePath(u"sync"_s), JobGroupType::sync, ViewRef()));
        QCOMPARE(runTask(waitForJob(sync))->success, std::optional<bool>(true));
        QCOMPARE(TestDir::tree(dir.filePath(u"sync"_s)),
                 (QStringList { u"deep/"_s, u"deep/inner.txt"_s, u"emptydir/"_s, u"top.txt"_s }));

        const JobStartAnswer move = *runTask(
            API::syncMoveJob(dir.filePath(u"sync"_s), dir.filePath(u"moved"_s), JobGroupType::move, ViewRef()));
        const qint64 moveId = move.id();
        QVERIFY(moveId > 0);
        QCOMPARE(runTask(waitForJob(moveId))->success, std::optional<bool>(true));
        QCOMPARE(TestDir::tree(dir.filePath(u"moved"_s)),
                 (QStringList { u"deep/"_s, u"deep/inner.txt"_s, u"emptydir/"_s, u"top.txt"_s }));
        // An empty list means that the move left no folders behind either, not even emptydir.
        QCOMPARE(TestDir::tree(dir.filePath(u"sync"_s)), QStringList());

        // Statistics can still be read by id after the job has ended. The two transfers are
        // top.txt and deep/inner.txt; created folders and the deleted stale.txt do not count.
        const StatsItem stats = *runTask(API::coreStatsJob(sync));
        QCOMPARE(stats.transfers, std::optional<qint64>(2));
        const auto transferred = *runTask(API::fetchTransferredJob(sync));
        QStringList names;
        for (const TransferredItem &item : transferred)
            names << item.name.value_or(QString());
        names.sort();
        QVERIFY2(names.contains(u"deep/inner.txt"_s) && names.contains(u"top.txt"_s), qPrintable(names.join(u',')));
        // -1 names no single job, yet the call must still return transfers.
        QVERIFY(!runTask(API::fetchTransferredJob(-1))->isEmpty());
    }

    void bisync()
    {
        TestDir dir;
        dir.createFile(u"one/a.txt"_s, "a");
        dir.createFile(u"two/b.txt"_s, "b");
        BisyncJobOptions options;
        // Without listings from an earlier run, rclone refuses a bisync unless resync is set. A
        // resync brings both sides to the union, so a.txt and b.txt end up in each folder.
        options.resync = true;
        const qint64 id = *runTask(
            API::syncBisyncJob(dir.filePath(u"one"_s), dir.filePath(u"two"_s), JobGroupType::sync, ViewRef(), options));
        QVERIFY(id > 0);
        const JobStatus status = *runTask(waitForJob(id));
        QVERIFY2(status.success.value_or(false), qPrintable(status.toString()));
        QCOMPARE(TestDir::tree(dir.filePath(u"one"_s)), (QStringList { u"a.txt"_s, u"b.txt"_s }));
        QCOMPARE(TestDir::tree(dir.filePath(u"two"_s)), (QStringList { u"a.txt"_s, u"b.txt"_s }));
    }

    // rclone's operations/delete reads only "fs": the folder must be the file system, or every file of
    // the remote's root goes.
    void deleteFolderLeavesSiblings()
    {
        TestDir dir;
        dir.createFile(u"root/sub/x.txt"_s, "x");
        dir.createFile(u"root/sub/deep/y.txt"_s, "y");
        dir.createFile(u"root/sibling.txt"_s, "s");
        dir.createFile(u"root/other/z.txt"_s, "z");
        const qint64 id = *runTask(API::deleteJob(m_rclone.aliasFor(dir), u"root/sub"_s, ViewRef()));
        QVERIFY(id > 0);
        QCOMPARE(runTask(waitForJob(id))->success, std::optional<bool>(true));
        // Files go at every depth below root/sub, but the folders sub and sub/deep remain, because
        // operations/delete removes files only.
        QCOMPARE(TestDir::tree(dir.filePath(u"root"_s)),
                 (QStringList { u"other/"_s, u"other/z.txt"_s, u"sibling.txt"_s, u"sub/"_s, u"sub/deep/"_s }));
    }

    // What operations/delete receives: rclone deletes below "fs" and ignores "remote", so the folder must
    // be the file system itself. Checked on a recording server, where a fault deletes nothing.
    void deleteSendsTheFolderAsFs_data()
    {
        // fs, path and files are the arguments for deleteJob; sentFs is the single file system
        // string expected in the request.
        QTest::addColumn<QString>("fs");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QStringList>("files");
        QTest::addColumn<QString>("sentFs");
        QTest::newRow("folder of a remote") << u"r"_s << u"root/sub"_s << QStringList() << u"r:root/sub"_s;
        // The colon is already there and must not be doubled, and the slash before root is
        // dropped.
        QTest::newRow("leading slash") << u"r:"_s << u"/root/sub"_s << QStringList() << u"r:root/sub"_s;
        // A local path is joined without any colon.
        QTest::newRow("local root") << u"/"_s << u"srv/sub"_s << QStringList() << u"/srv/sub"_s;
        QTest::newRow("chosen files") << u"r"_s << u"root"_s << QStringList { u"root/a.txt"_s } << u"r:root"_s;
        QTest::newRow("the remote itself") << u"r"_s << QString() << QStringList() << u"r:"_s;
    }
    void deleteSendsTheFolderAsFs()
    {
        QFETCH(QString, fs);
        QFETCH(QString, path);
        QFETCH(QStringList, files);
        QFETCH(QString, sentFs);
        FakeHttpServer server;
        QVERIFY(server.listen());
        server.setResponse(u"operations/delete"_s, FakeHttpServer::Response::fromJson({ { u"jobid"_s, 7 } }));
        selectConnection(server.baseUrl());
        DeleteJobOptions options;
        // Rows without chosen files leave the option untouched instead of setting an empty list.
        if (!files.isEmpty())
            options.files = files;
        QCOMPARE(runTask(API::deleteJob(fs, path, ViewRef(), options)), 7);
        QCOMPARE(server.requestCount(u"operations/delete"_s), 1);
        const QJsonObject body = server.requests().first().json();
        QCOMPARE(body.value(u"fs"_s).toString(), sentFs);
        // A missing key would read as undefined and fail here, so "remote" has to be sent as a
        // string.
        QCOMPARE(body.value(u"remote"_s), QJsonValue(QString()));
    }

    // Names holding pattern characters match only themselves.
    void deleteChosenFilesExactly()
    {
        TestDir dir;
        // Each extra file would fall to a looser match: x.txt if [x] were a character class,
        // axb.txt if the star were a wildcard, and sub/[x].txt if the name matched at any depth.
        for (const QString &name :
             { u"[x].txt"_s, u"x.txt"_s, u"a*b.txt"_s, u"axb.txt"_s, u"{c}.txt"_s, u"sub/[x].txt"_s })
            dir.createFile(u"root/"_s + name, "1");
        const QString folder = u"root"_s;
        DeleteJobOptions options;
        // Chosen files are named from the remote's root, so they repeat the folder that is also
        // passed as the path.
        options.files = QStringList { folder + u"/[x].txt"_s, folder + u"/a*b.txt"_s };
        const qint64 id = *runTask(API::deleteJob(m_rclone.aliasFor(dir), folder, ViewRef(), options));
        QVERIFY(id > 0);
        QCOMPARE(runTask(waitForJob(id))->success, std::optional<bool>(true));
        QCOMPARE(TestDir::tree(dir.filePath(u"root"_s)),
                 (QStringList { u"axb.txt"_s, u"sub/"_s, u"sub/[x].txt"_s, u"x.txt"_s, u"{c}.txt"_s }));
    }

    void deleteAndCreateFolders()
    {
        TestDir dir;
        dir.createFile(u"f.txt"_s, "f");
        dir.createFile(u"full/a.txt"_s, "a");
        dir.createDir(u"empty"_s);
        const QString fs = m_rclone.aliasFor(dir);
        const qint64 single = *runTask(API::deleteSingleFileJob(fs, u"f.txt"_s, ViewRef()));
        QCOMPARE(runTask(waitForJob(single))->success, std::optional<bool>(true));
        // Unlike deleteJob, a purge takes the folder itself along with its contents.
        const qint64 purge = *runTask(API::purgeJob(fs, u"full"_s, ViewRef()));
        QCOMPARE(runTask(waitForJob(purge))->success, std::optional<bool>(true));
        // Synchronous in rclone: gone when the call returns.
        QCOMPARE(runTask(API::deleteEmptyDirectoryJob(fs, u"empty"_s, ViewRef())), 0);
        QVERIFY(!dir.exists(u"empty"_s));
        QCOMPARE(runTask(API::createDirectoryJob(fs, u"made"_s, JobGroupType::newFolder, ViewRef())), 0);
        QVERIFY(dir.exists(u"made"_s));
        const qint64 async
            = *runTask(API::createDirectoryJob(fs, u"made2"_s, JobGroupType::newFolder, ViewRef(), true));
        QVERIFY(async > 0);
        QCOMPARE(runTask(waitForJob(async))->success, std::optional<bool>(true));
        QCOMPARE(TestDir::tree(dir.path()), (QStringList { u"made/"_s, u"made2/"_s }));
    }

    void statusOfUnknownJobAndCancel()
    {
        // An unknown job counts as finished and failed, so waitForJob stops at its first poll
        // instead of using up its 20 s.
        const JobStatus unknown = *runTask(API::getJobStatus(987654));
        QCOMPARE(unknown.id, 987654);
        QCOMPARE(unknown.finished, std::optional<bool>(true));
        QCOMPARE(unknown.success, std::optional<bool>(false));
        QVERIFY(unknown.error->startsWith(u"Failed to get job status. Status Code: "_s));
        QCOMPARE(runTask(API::cancelJob(987654)), false);
        QVERIFY(AppLogger::instance().entries().last().message.startsWith(u"Failed to cancel job. Status Code: "_s));

        // A slow copy that the user stops. rclone's bandwidth limit is process-wide, not per job,
        // so it is set on the daemon for the length of this case.
        int status = 0;
        m_rclone.call(u"core/bwlimit"_s, QJsonObject { { u"rate"_s, u"10k"_s } }, &status);
        QCOMPARE(status, 200);
        // A failed check returns from the function early; the guard lifts the limit even then, so
        // later cases are not slowed down.
        const auto unlimit = qScopeGuard([this] {
            m_rclone.call(u"core/bwlimit"_s, QJsonObject { { u"rate"_s, u"off"_s } });
        });
        TestDir dir;
        // 2 MiB at 10 KiB/s needs about 205 s, far longer than the waits below, so the copy cannot
        // finish by itself before it is cancelled.
        dir.createFile(u"big.bin"_s, QByteArray(2 * 1024 * 1024, 'x'));
        const qint64 id
            = *runTask(API::syncCopyJob(dir.path(), dir.filePath(u"out"_s), JobGroupType::copy, ViewRef(), {}));
        QVERIFY(id > 0);
        QCOMPARE(runTask(API::getJobStatus(id))->finished, std::optional<bool>(false));
        // Stopped once its transfer runs: a job stopped before it has begun may end without an error.
        QJsonObject group;
        // rclone keeps a job's statistics in a group named after its id, such as job/12. Until a
        // transfer starts, the array is empty or absent, and both keep the wait going.
        group.insert(u"group"_s, QString(u"job/"_s + QString::number(id)));
        QTRY_VERIFY_WITH_TIMEOUT(!m_rclone.call(u"core/stats"_s, group).value(u"transferring"_s).toArray().isEmpty(),
                                 20000);
        QCOMPARE(runTask(API::cancelJob(id)), true);
        const JobStatus stopped = *runTask(waitForJob(id));
        QCOMPARE(stopped.finished, std::optional<bool>(true));
        QCOMPARE(stopped.success, std::optional<bool>(false));
    }

    void statusWhileUnreachable()
    {
        // Nothing normally listens on port 1, so the request fails without any reply.
        selectConnection(u"http://127.0.0.1:1"_s);
        const JobStatus status = *runTask(API::getJobStatus(5));
        // Unlike an unknown job, an unreachable server leaves the job unfinished: losing the
        // connection does not show that the job has ended.
        QCOMPARE(status.finished, std::optional<bool>(false));
        QCOMPARE(status.success, std::optional<bool>(false));
        QVERIFY(status.error && !status.error->isEmpty());
        // Statistics and transfers fall back to empty values when the call fails.
        QCOMPARE(*runTask(API::coreStatsJob(5)), StatsItem {});
        QVERIFY(runTask(API::fetchTransferredJob(5))->isEmpty());
    }

private:
    // Shared by all cases, so daemon-wide state such as the bandwidth limit carries over from one
    // to the next unless it is reset.
    RcloneDaemon m_rclone;
};

QTEST_GUILESS_MAIN(tst_ApiJobs)
#include "tst_ApiJobs.moc"
