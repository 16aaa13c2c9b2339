#include "controller/compare/CompareDeleteItemNotifier.h"
#include "controller/compare/TransferItemsNotifier.h"
#include "controller/jobs/CoreStatsNotifier.h"
#include "controller/jobs/JobStatusNotifier.h"
#include "support/ApiTestSupport.h"
#include "support/FakeHttpServer.h"
#include "support/RcloneDaemon.h"
#include "support/RunTask.h"
#include "support/SettledWait.h"
#include "support/TestDir.h"
#include "support/TestFileItems.h"
#include "support/TestWorld.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QSet>
#include <QSignalSpy>
#include <QTest>

#include <memory>

using namespace Qt::Literals::StringLiterals;

namespace {

FileItem fileItem(const QString &remote, const QString &path, qint64 size, bool isDir = false)
{
    return testItem(remote, path).folder(isDir).size(size);
}

CompareRowKey rowKey(const QString &left, const QString &right = {})
{
    CompareRowKey key;
    key.leftId = left;
    if (!right.isEmpty())
        key.rightId = right;
    return key;
}

// A copy of srcFolder/name on remote into dstFolder on the same remote, to the right.
TransferItem copyItem(const QString &remote, const QString &srcFolder, const QString &name, const QString &dstFolder,
                      qint64 size)
{
    auto sides = std::make_shared<CompareTransferItem>();
    sides->leftItem = fileItem(remote, srcFolder + u"/"_s + name, size);
    sides->rightItem = fileItem(remote, dstFolder, size);
    sides->type = FileComparisonType::copyToRight;
    sides->leftWithin = { remote, srcFolder };
    sides->rightWithin = { remote, dstFolder };
    TransferItem item;
    item.item = sides;
    item.row = rowKey(srcFolder + u"/"_s + name);
    item.size = size;
    item.operationType = FileOperationType::copyToRight;
    return item;
}

// The rows of the deletions seen done.
QList<CompareRowKey> deletedRows(const CompareDeleteItemState &state)
{
    QList<CompareRowKey> rows;
    for (const CompareDeleteDone &done : state.completedRows)
        rows << done.row;
    return rows;
}

void resetMonitors()
{
    TransferItemsNotifier::instance().reset();
    CompareDeleteItemNotifier::instance().reset();
    JobStatusNotifier::instance().reset();
    CoreStatsNotifier::instance().reset();
}

QJsonObject jobStatus(qint64 id, bool finished, const QString &error = {})
{
    return QJsonObject { { u"id"_s, id },
                         { u"finished"_s, finished },
                         { u"success"_s, finished && error.isEmpty() },
                         { u"error"_s, error },
                         { u"startTime"_s, u"2024-01-01T00:00:00Z"_s },
                         { u"endTime"_s, u"2024-01-01T00:00:01Z"_s },
                         { u"group"_s, QString(u"job/"_s + QString::number(id)) },
                         { u"output"_s, QJsonObject() } };
}

} // namespace

// The compare view's copy queue and deletions against a real rclone: at most four copies at once in the
// order given, with an rclone slowed by --bwlimit; cancelling; failures end as failures; each deletion
// published once, as deleted only when rclone deleted it.
class tst_CompareActions : public QObject
{
    Q_OBJECT

    std::unique_ptr<TestWorld> m_world;
    std::unique_ptr<RcloneDaemon> m_rclone;
    QObject m_view;

    void startRclone(const QString &bwlimit)
    {
        m_rclone = std::make_unique<RcloneDaemon>();
        RcloneDaemon::Options options;
        if (!bwlimit.isEmpty())
            options.extraArgs = { u"--bwlimit"_s, bwlimit };
        QVERIFY2(m_rclone->start(options), m_rclone->output().constData());
        selectConnection(m_rclone->address(), m_rclone->user(), m_rclone->password());
    }

    // Files src/f0 ... of the given size, and the alias onto their folder.
    QString makeFiles(TestDir &dir, int count, qint64 size)
    {
        for (int i = 0; i < count; ++i) {
            QFile file(dir.createFile(u"src/f"_s + QString::number(i)));
            if (!file.open(QIODevice::ReadWrite) || !file.resize(size))
                return {};
        }
        dir.createDir(u"dst"_s);
        return m_rclone->aliasFor(dir);
    }

    static const TransferItemsInfo &copies() { return TransferItemsNotifier::instance().state(); }

private Q_SLOTS:
    void init()
    {
        m_world = std::make_unique<TestWorld>();
        QVERIFY(m_world->isReady());
        resetMonitors();
    }

    void cleanup()
    {
        // A copy waits for its job's end, and only the monitor's last poll of the job sends it (a cancelled job
        // too): the reset below would leave such a copy waiting for ever.
        QTRY_VERIFY_WITH_TIMEOUT(JobStatusNotifier::instance().activeCount() == 0
                                     && JobStatusNotifier::instance().queuedCount() == 0,
                                 30000);
        resetMonitors();
        m_rclone.reset();
        m_world.reset();
    }

    void copiesRunFourAtATimeInOrder()
    {
        startRclone(u"512K"_s);
        TestDir dir;
        constexpr int count = 10;
        constexpr qint64 size = 160 * 1024;
        const QString remote = makeFiles(dir, count, size);
        QVERIFY(!remote.isEmpty());

        int mostRunning = 0;
        // The handler reads this function's locals: its receiver ends with them, also when a check fails.
        QObject listening;
        connect(&TransferItemsNotifier::instance(), &TransferItemsNotifier::changed, &listening, [&mostRunning] {
            const auto &items = copies().transferItems;
            const int running = int(std::count_if(items.begin(), items.end(), [](const TransferItem &item) {
                return item.jobid > 0 && !item.isCompleted;
            }));
            mostRunning = std::max(mostRunning, running);
            // First in, first started: no item has a job while one queued before it still has none.
            for (qsizetype i = 1; i < items.size(); ++i) {
                if (items[i].jobid > 0 && items[i - 1].jobid == 0 && !items[i - 1].isCompleted)
                    QFAIL("an item started before one queued earlier");
            }
        });
        TransferItemsNotifier::instance().clearTransferItems();
        for (int i = 0; i < count; ++i) {
            QCoro::connect(
                TransferItemsNotifier::instance().addTransferItem(
                    ViewRef(&m_view), copyItem(remote, u"src"_s, u"f"_s + QString::number(i), u"dst"_s, size)),
                this, [] {});
        }
        QCOMPARE(copies().totalCount, count);
        QCOMPARE(copies().totalSize, count * size);
        QTRY_COMPARE_WITH_TIMEOUT(copies().totalCompleteCount, count, 120000);
        QCOMPARE(mostRunning, TransferItemsNotifier::maxRunningJobs);
        QCOMPARE(copies().totalErrorCount, 0);
        QCOMPARE(copies().totalReceivedSize, count * size);
        qint64 previousJob = 0;
        for (const TransferItem &item : copies().transferItems) {
            QVERIFY(item.isSuccess);
            QVERIFY(item.jobid > previousJob); // rclone numbers its jobs in the order they were asked for
            previousJob = item.jobid;
            QCOMPARE(QFileInfo(dir.filePath(u"dst/"_s + item.item->leftItem.Name)).size(), size);
        }
    }

    void cancelEndsEveryItemCancelled()
    {
        startRclone(u"64K"_s);
        TestDir dir;
        constexpr int count = 8;
        constexpr qint64 size = 512 * 1024;
        const QString remote = makeFiles(dir, count, size);
        QVERIFY(!remote.isEmpty());
        TransferItemsNotifier::instance().clearTransferItems();
        for (int i = 0; i < count; ++i) {
            QCoro::connect(
                TransferItemsNotifier::instance().addTransferItem(
                    ViewRef(&m_view), copyItem(remote, u"src"_s, u"f"_s + QString::number(i), u"dst"_s, size)),
                this, [] {});
        }
        QTRY_VERIFY_WITH_TIMEOUT(copies().transferItems.at(3).jobid > 0, 30000);
        QVERIFY(runTask(TransferItemsNotifier::instance().cancelTransferring(), 60000));

        QCOMPARE(copies().totalCompleteCount, count);
        QCOMPARE(copies().totalErrorCount, count);
        QList<qint64> started;
        for (const TransferItem &item : copies().transferItems) {
            QVERIFY(item.isCompleted);
            QVERIFY(item.isCancelled);
            QVERIFY(!item.isSuccess);
            if (item.jobid > 0)
                started << item.jobid;
        }
        QCOMPARE(started.size(), TransferItemsNotifier::maxRunningJobs);
        // rclone stopped every started job, and no waiting item was started afterwards.
        for (qint64 id : std::as_const(started)) {
            QTRY_VERIFY_WITH_TIMEOUT(
                m_rclone->call(u"job/status"_s, QJsonObject { { u"jobid"_s, id } }).value(u"finished"_s).toBool(),
                30000);
        }
        for (int i = TransferItemsNotifier::maxRunningJobs; i < count; ++i) {
            QCOMPARE(copies().transferItems.at(i).jobid, 0);
            QVERIFY(!QFileInfo::exists(dir.filePath(u"dst/f"_s + QString::number(i))));
        }
        QCOMPARE(TransferItemsNotifier::instance().runningCount(), 0);
    }

    // A copy whose job fails and a copy that rclone refuses both end the run, as failures.
    void failedCopiesEndTheRun()
    {
        startRclone(QString());
        TestDir dir;
        const QString remote = makeFiles(dir, 1, 10);
        TransferItemsNotifier::instance().clearTransferItems();
        QVERIFY(runTask(TransferItemsNotifier::instance().addTransferItem(
            ViewRef(&m_view), copyItem(remote, u"src"_s, u"missing"_s, u"dst"_s, 10))));
        QTRY_COMPARE_WITH_TIMEOUT(copies().totalCompleteCount, 1, 30000);
        QVERIFY(copies().transferItems.at(0).jobid > 0);
        QVERIFY(!copies().transferItems.at(0).isSuccess);

        FakeHttpServer refusing;
        QVERIFY(refusing.listen());
        refusing.setResponse(u"operations/copyfile"_s,
                             FakeHttpServer::Response::fromJson(QJsonObject { { u"error"_s, u"refused"_s } }, 500));
        selectConnection(refusing.baseUrl());
        QVERIFY(runTask(TransferItemsNotifier::instance().addTransferItem(
            ViewRef(&m_view), copyItem(remote, u"src"_s, u"f0"_s, u"dst"_s, 10))));
        QCOMPARE(copies().totalCount, 2);
        QCOMPARE(copies().totalCompleteCount, 2);
        QCOMPARE(copies().totalErrorCount, 2);
        QCOMPARE(copies().transferItems.at(1).jobid, 0);
    }

    // The bytes shown for a copy stay within its size, even when the statistics report more.
    void progressStaysWithinTheSize()
    {
        FakeHttpServer fake;
        QVERIFY(fake.listen());
        bool finished = false;
        fake.setHandler([&finished](const FakeHttpServer::Request &request) -> std::optional<FakeHttpServer::Response> {
            const QString path = request.path.mid(1);
            if (path == u"operations/copyfile"_s)
                return FakeHttpServer::Response::fromJson(QJsonObject { { u"jobid"_s, 7 } });
            if (path == u"job/status"_s)
                return FakeHttpServer::Response::fromJson(jobStatus(7, finished));
            if (path == u"core/stats"_s)
                return FakeHttpServer::Response::fromJson(QJsonObject { { u"bytes"_s, 150 } });
            if (path == u"core/transferred"_s)
                return FakeHttpServer::Response::fromJson(QJsonObject { { u"transferred"_s, QJsonArray() } });
            return std::nullopt;
        });
        selectConnection(fake.baseUrl());
        TransferItemsNotifier::instance().clearTransferItems();
        QList<qint64> seen;
        // The handler appends to a local list: its receiver ends with it, also when a check fails.
        QObject listening;
        connect(&TransferItemsNotifier::instance(), &TransferItemsNotifier::changed, &listening,
                [&seen] { seen << copies().transferItems.value(0).receivedByte; });
        QVERIFY(runTask(TransferItemsNotifier::instance().addTransferItem(
            ViewRef(&m_view), copyItem(u"r"_s, u"src"_s, u"a"_s, u"dst"_s, 100))));
        QTRY_COMPARE_WITH_TIMEOUT(copies().transferItems.at(0).receivedByte, 100, 30000);
        finished = true;
        QTRY_COMPARE_WITH_TIMEOUT(copies().totalCompleteCount, 1, 30000);
        for (qint64 bytes : std::as_const(seen))
            QVERIFY(bytes == 0 || bytes == 100);
        QVERIFY(copies().transferItems.at(0).isSuccess);
    }

    // rclone stops answering while a copy runs: after three failed status requests in a row the item ends
    // as failed, and the run can end.
    void unreachableRcloneEndsTheCopyAsFailed()
    {
        FakeHttpServer fake;
        QVERIFY(fake.listen());
        fake.setResponse(u"operations/copyfile"_s, FakeHttpServer::Response::fromJson({ { u"jobid"_s, 7 } }));
        fake.dropJobStatusRequests();
        selectConnection(fake.baseUrl());
        TransferItemsNotifier::instance().clearTransferItems();
        QVERIFY(runTask(TransferItemsNotifier::instance().addTransferItem(
            ViewRef(&m_view), copyItem(u"r"_s, u"src"_s, u"a"_s, u"dst"_s, 100))));
        QCOMPARE(copies().transferItems.at(0).jobid, 7);
        QTRY_COMPARE_WITH_TIMEOUT(copies().totalCompleteCount, 1, 30000);
        QVERIFY(!copies().transferItems.at(0).isSuccess);
        QCOMPARE(copies().totalErrorCount, 1);
        // Three failed requests; Qt's HTTP client sends a request once more when the server closes a kept
        // connection without answering. The job is no longer asked about.
        const int statusRequests = fake.requestCount(u"job/status"_s);
        QVERIFY2(statusRequests >= 3 && statusRequests <= 6, qPrintable(QString::number(statusRequests)));
        QVERIFY(!JobStatusNotifier::instance().isRegistered(7));
        QCOMPARE(TransferItemsNotifier::instance().runningCount(), 0);
    }

    void deletionsArePublishedOnceEach()
    {
        startRclone(QString());
        TestDir dir;
        dir.createFile(u"a.txt"_s, "a");
        dir.createFile(u"b.txt"_s, "b");
        dir.createFile(u"c.txt"_s, "c");
        const QString remote = m_rclone->aliasFor(dir);
        CompareDeleteItemNotifier &deletions = CompareDeleteItemNotifier::instance();
        QList<CompareRowKey> keys;
        for (const QString &name : { u"a.txt"_s, u"b.txt"_s, u"missing.txt"_s, u"c.txt"_s }) {
            keys << rowKey(name, name);
            QVERIFY(runTask(deletions.deleteRowFiles(ViewRef(&m_view), { fileItem(remote, name, 1) }, keys.last(), true,
                                                     ChosenLocation { remote, QString() })));
            QVERIFY(deletions.state().isLoading);
        }
        QTRY_VERIFY_WITH_TIMEOUT(!deletions.state().isLoading, 30000);
        const QList<CompareRowKey> deleted = deletedRows(deletions.state());
        QCOMPARE(deleted.size(), 3);
        for (int i : { 0, 1, 3 })
            QVERIFY(deleted.contains(keys[i]));
        for (const CompareDeleteDone &done : deletions.state().completedRows)
            QVERIFY(done.isLeftSide);
        // The file that was not there is a failure, not a deleted row.
        QCOMPARE(deletions.state().failedRows.size(), 1);
        QCOMPARE(deletions.state().failedRows.first().row, keys[2]);
        QVERIFY(!QFileInfo::exists(dir.filePath(u"a.txt"_s)));
        QVERIFY(!QFileInfo::exists(dir.filePath(u"c.txt"_s)));

        deletions.clearRow(keys[0]);
        QCOMPARE(deletions.state().completedRows.size(), 2);
        QVERIFY(!deletedRows(deletions.state()).contains(keys[0]));
    }

    // Status answers slower than the monitor's cycle: every deletion is still published once; a refused
    // request and a status refusal are failures, and the loading state ends.
    void slowStatusAnswersAndRefusals()
    {
        FakeHttpServer fake;
        QVERIFY(fake.listen());
        int nextJob = 0;
        fake.setHandler([&nextJob](const FakeHttpServer::Request &request) -> std::optional<FakeHttpServer::Response> {
            const QString path = request.path.mid(1);
            if (path == u"operations/deletefile"_s) {
                if (request.json().value(u"remote"_s).toString() == u"refused"_s)
                    return FakeHttpServer::Response::fromJson(QJsonObject { { u"error"_s, u"no"_s } }, 500);
                return FakeHttpServer::Response::fromJson(QJsonObject { { u"jobid"_s, ++nextJob } });
            }
            if (path == u"job/status"_s) {
                const qint64 id = request.json().value(u"jobid"_s).toInteger();
                if (id == 4)
                    return FakeHttpServer::Response::fromJson(QJsonObject { { u"error"_s, u"gone"_s } }, 500);
                FakeHttpServer::Response slow = FakeHttpServer::Response::fromJson(jobStatus(id, true));
                slow.delayMs = 1300;
                return slow;
            }
            if (path == u"core/stats"_s || path == u"core/transferred"_s)
                return FakeHttpServer::Response::fromJson(QJsonObject());
            return std::nullopt;
        });
        selectConnection(fake.baseUrl());
        CompareDeleteItemNotifier &deletions = CompareDeleteItemNotifier::instance();
        QList<CompareRowKey> keys;
        for (const QString &name : { u"a"_s, u"b"_s, u"c"_s, u"refused"_s, u"d"_s }) {
            keys << rowKey(name);
            QVERIFY(runTask(deletions.deleteRowFiles(ViewRef(&m_view), { fileItem(u"r"_s, name, 1) }, keys.last(),
                                                     false, ChosenLocation { u"r"_s, QString() })));
        }
        QVERIFY(!deletions.state().isLeftSide);
        QTRY_VERIFY_WITH_TIMEOUT(!deletions.state().isLoading, 30000);
        const QList<CompareRowKey> deleted = deletedRows(deletions.state());
        QCOMPARE(
            QSet<QString>({ deleted.value(0).leftId.value_or(QString()), deleted.value(1).leftId.value_or(QString()),
                            deleted.value(2).leftId.value_or(QString()) }),
            QSet<QString>({ u"a"_s, u"b"_s, u"c"_s }));
        QCOMPARE(deleted.size(), 3);
        QCOMPARE(deletions.state().failedRows.size(), 2);
        QCOMPARE(deletions.state().failedRows.at(0).row, keys[3]);
        QCOMPARE(deletions.state().failedRows.at(1).row, keys[4]);
        QCOMPARE(deletions.pendingCount(), 0);
    }

    // A deletion on the right asked for before one on the left is seen finished: each outcome, done or
    // failed, keeps the side it was asked for, not the side of the latest request.
    void eachDeletionKeepsItsSide()
    {
        startRclone(QString());
        TestDir dir;
        dir.createFile(u"left/a.txt"_s, "a");
        dir.createFile(u"right/b.txt"_s, "b");
        const QString remote = m_rclone->aliasFor(dir);
        CompareDeleteItemNotifier &deletions = CompareDeleteItemNotifier::instance();
        const CompareRowKey a = rowKey(u"left/a.txt"_s, u"right/a.txt"_s);
        const CompareRowKey b = rowKey(u"left/b.txt"_s, u"right/b.txt"_s);
        const CompareRowKey gone = rowKey(u"left/gone.txt"_s, u"right/gone.txt"_s);
        QVERIFY(runTask(deletions.deleteRowFiles(ViewRef(&m_view), { fileItem(remote, u"left/a.txt"_s, 1) }, a, true,
                                                 ChosenLocation { remote, u"left"_s })));
        QVERIFY(runTask(deletions.deleteRowFiles(ViewRef(&m_view), { fileItem(remote, u"left/gone.txt"_s, 1) }, gone,
                                                 true, ChosenLocation { remote, u"left"_s })));
        QVERIFY(runTask(deletions.deleteRowFiles(ViewRef(&m_view), { fileItem(remote, u"right/b.txt"_s, 1) }, b, false,
                                                 ChosenLocation { remote, u"right"_s })));
        QTRY_VERIFY_WITH_TIMEOUT(!deletions.state().isLoading, 30000);
        QCOMPARE(deletions.state().completedRows.size(), 2);
        QVERIFY(deletions.state().completedRows.contains(CompareDeleteDone { a, true }));
        QVERIFY(deletions.state().completedRows.contains(CompareDeleteDone { b, false }));
        QCOMPARE(deletions.state().failedRows.size(), 1);
        QCOMPARE(deletions.state().failedRows.first().row, gone);
        QVERIFY(deletions.state().failedRows.first().isLeftSide);
        QVERIFY(!QFileInfo::exists(dir.filePath(u"left/a.txt"_s)));
        QVERIFY(!QFileInfo::exists(dir.filePath(u"right/b.txt"_s)));
    }

    // A row's files in two folders of the side: each is deleted in its own folder, and a namesake of the
    // second under the first's folder stays; the row is deleted once both jobs have ended. A row whose
    // files the gate partly refuses is a failure, not a deleted row.
    void rowFilesAreDeletedWhereEachLies()
    {
        startRclone(QString());
        TestDir dir;
        dir.createFile(u"side/x/a.txt"_s, "a");
        dir.createFile(u"side/y/b.txt"_s, "b");
        dir.createFile(u"side/x/side/y/b.txt"_s, "namesake");
        dir.createFile(u"side/z/c.txt"_s, "c");
        dir.createFile(u"elsewhere/d.txt"_s, "d");
        const QString remote = m_rclone->aliasFor(dir);
        const ChosenLocation side { remote, u"side"_s };
        CompareDeleteItemNotifier &deletions = CompareDeleteItemNotifier::instance();
        const CompareRowKey both = rowKey(u"side/x/a.txt"_s, u"side/y/b.txt"_s);
        QVERIFY(runTask(deletions.deleteRowFiles(
            ViewRef(&m_view), { fileItem(remote, u"side/x/a.txt"_s, 1), fileItem(remote, u"side/y/b.txt"_s, 1) }, both,
            true, side)));
        const CompareRowKey partly = rowKey(u"side/z/c.txt"_s, u"elsewhere/d.txt"_s);
        QVERIFY(runTask(deletions.deleteRowFiles(
            ViewRef(&m_view), { fileItem(remote, u"side/z/c.txt"_s, 1), fileItem(remote, u"elsewhere/d.txt"_s, 1) },
            partly, true, side)));
        QTRY_VERIFY_WITH_TIMEOUT(!deletions.state().isLoading, 30000);
        // The refused row's other file goes all the same, as the explorer's deletion lets the rest through.
        QTRY_VERIFY_WITH_TIMEOUT(!JobStatusNotifier::instance().hasRunningJobs(), 30000);
        QCOMPARE(deletedRows(deletions.state()), QList<CompareRowKey> { both });
        QCOMPARE(deletions.state().failedRows.size(), 1);
        QCOMPARE(deletions.state().failedRows.first().row, partly);
        QCOMPARE(TestDir::tree(dir.filePath(u"side"_s)),
                 (QStringList { u"x/"_s, u"x/side/"_s, u"x/side/y/"_s, u"x/side/y/b.txt"_s, u"y/"_s, u"z/"_s }));
        QVERIFY(QFileInfo::exists(dir.filePath(u"elsewhere/d.txt"_s)));
    }

    // A row's files in two folders take two jobs. When one of them fails, the row is a failure, published once
    // both have ended and never as deleted on the way, whichever of its jobs fails; its other file goes all the
    // same.
    void rowWithAFailedJobIsAFailure_data()
    {
        QTest::addColumn<bool>("firstFails");
        QTest::newRow("the first folder's job fails") << true;
        QTest::newRow("the second folder's job fails") << false;
    }
    void rowWithAFailedJobIsAFailure()
    {
        QFETCH(bool, firstFails);
        startRclone(QString());
        TestDir dir;
        dir.createDir(u"side/x"_s);
        dir.createDir(u"side/y"_s);
        dir.createFile(firstFails ? u"side/y/b.txt"_s : u"side/x/a.txt"_s, "there");
        const QString remote = m_rclone->aliasFor(dir);
        CompareDeleteItemNotifier &deletions = CompareDeleteItemNotifier::instance();
        const CompareRowKey row = rowKey(u"side/x/a.txt"_s, u"side/y/b.txt"_s);
        QList<CompareDeleteItemState> published;
        QObject scope;
        connect(&deletions, &CompareDeleteItemNotifier::changed, &scope,
                [&published, &deletions] { published << deletions.state(); });
        QVERIFY(runTask(deletions.deleteRowFiles(
            ViewRef(&m_view), { fileItem(remote, u"side/x/a.txt"_s, 1), fileItem(remote, u"side/y/b.txt"_s, 1) }, row,
            true, ChosenLocation { remote, u"side"_s })));
        const auto report = [&deletions] {
            return u"%1, %2 rows deleted, %3 failed, %4 followed; the monitor follows %5 jobs"_s
                .arg(deletions.state().isLoading ? u"loading"_s : u"not loading"_s)
                .arg(deletions.state().completedRows.size())
                .arg(deletions.state().failedRows.size())
                .arg(deletions.pendingCount())
                .arg(JobStatusNotifier::instance().activeCount());
        };
        SETTLED_TRY_VERIFY(u"the row's end published, both jobs ended"_s,
                           !deletions.state().isLoading && !JobStatusNotifier::instance().hasRunningJobs(),
                           !JobStatusNotifier::instance().hasRunningJobs(), report(), 30000);
        for (const CompareDeleteItemState &state : std::as_const(published))
            QVERIFY2(deletedRows(state).isEmpty(), "the row was published as deleted");
        QCOMPARE(deletions.state().failedRows.size(), 1);
        QCOMPARE(deletions.state().failedRows.first().row, row);
        QCOMPARE(deletions.state().failedRows.first().reason, CompareDeleteFailure::Reason::failed);
        QCOMPARE(deletions.pendingCount(), 0);
        QCOMPARE(TestDir::tree(dir.filePath(u"side"_s)), (QStringList { u"x/"_s, u"y/"_s }));
    }

    // A deletion is published when its job's end is signalled, not on a later tick: by the time the monitor
    // tells that the job has ended, the row is already in the published outcomes, done or failed.
    void deletionPublishedAtItsJobsEnd_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("deleted");
        QTest::newRow("deleted") << u"a.txt"_s << true;
        QTest::newRow("missing file") << u"missing.txt"_s << false;
    }
    void deletionPublishedAtItsJobsEnd()
    {
        QFETCH(QString, name);
        QFETCH(bool, deleted);
        startRclone(QString());
        TestDir dir;
        dir.createFile(u"a.txt"_s, "a");
        const QString remote = m_rclone->aliasFor(dir);
        CompareDeleteItemNotifier &deletions = CompareDeleteItemNotifier::instance();
        std::optional<CompareDeleteItemState> atEnd;
        QObject scope;
        connect(&JobStatusNotifier::instance(), &JobStatusNotifier::jobEnded, &scope,
                [&atEnd, &deletions] { atEnd = deletions.state(); });
        const CompareRowKey key = rowKey(name, name);
        QVERIFY(runTask(deletions.deleteRowFiles(ViewRef(&m_view), { fileItem(remote, name, 1) }, key, true,
                                                 ChosenLocation { remote, QString() })));
        QTRY_VERIFY_WITH_TIMEOUT(atEnd.has_value(), 30000);
        QCOMPARE(deletedRows(*atEnd), deleted ? QList<CompareRowKey> { key } : QList<CompareRowKey>());
        QCOMPARE(atEnd->failedRows.size(), deleted ? 0 : 1);
        QVERIFY(!atEnd->isLoading);
    }
};

QTEST_GUILESS_MAIN(tst_CompareActions)
#include "tst_CompareActions.moc"
