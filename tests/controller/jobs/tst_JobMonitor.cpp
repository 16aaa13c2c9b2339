#include "controller/connection/ConnectionController.h"
#include "controller/jobs/CoreStatsNotifier.h"
#include "controller/jobs/CoreTransferredNotifier.h"
#include "controller/jobs/JobGroupManager.h"
#include "controller/jobs/JobService.h"
#include "controller/jobs/JobStatusNotifier.h"
#include "controller/rc/API.h"
#include "db/DbJobGroupInfo.h"
#include "db/DbTransferredItem.h"
#include "l10n/AppLocalizations.h"
#include "model/RunKey.h"
#include "support/ApiTestSupport.h"
#include "support/FakeHttpServer.h"
#include "support/MonitorReset.h"
#include "support/RcloneDaemon.h"
#include "support/RecordingRcProxy.h"
#include "support/RunTask.h"
#include "support/TestDir.h"
#include "support/TestWorld.h"

#include <QJsonArray>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <memory>
#include <stdexcept>

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr int kJobTimeoutMs = 60000;

QStringList publishedPaths()
{
    QStringList paths;
    for (const JobStatusItem &item : JobStatusNotifier::instance().state())
        paths << item.path;
    return paths;
}

ConnectionInfo connectionTo(const QString &displayName, const QString &address)
{
    ConnectionInfo info;
    info.displayName = displayName;
    info.remoteAddress = address.endsWith(u'/') ? address.chopped(1) : address;
    info.useAccount = false;
    return info;
}

// The largest number of jobs whose status was being asked at the same moment: each job counts from
// its first to its last "job/status" request.
int mostJobsPolledAtOnce(const QList<RecordingRcProxy::Request> &statusRequests)
{
    QHash<qint64, std::pair<qint64, qint64>> spans;
    for (const RecordingRcProxy::Request &request : statusRequests) {
        const qint64 job = request.body.value(u"jobid"_s).toInteger();
        auto span = spans.find(job);
        if (span == spans.end())
            spans.insert(job, { request.atMs, request.atMs });
        else
            span->second = request.atMs;
    }
    int most = 0;
    for (const auto &probe : std::as_const(spans)) {
        const qint64 at = probe.first;
        const int open = int(std::count_if(spans.cbegin(), spans.cend(),
                                           [at](const auto &span) { return span.first <= at && at <= span.second; }));
        most = std::max(most, open);
    }
    return most;
}

struct CallbackLog
{
    QList<qint64> jobs;
    QHash<qint64, JobGroupInfoPtr> groups;
    // The folders already published when each callback ran.
    QHash<qint64, QStringList> publishedAtCallback;
};

JobFinishedCallback recordingCallback(std::shared_ptr<CallbackLog> log, qint64 jobId)
{
    return [log, jobId](JobGroupInfoPtr group) -> QCoro::Task<> {
        log->jobs.append(jobId);
        log->groups.insert(jobId, group);
        log->publishedAtCallback.insert(jobId, publishedPaths());
        co_return;
    };
}

} // namespace

// The job monitor against a real rclone (and fakes for the answers rclone does not give): the limit of
// four polled jobs, callbacks, published folders, giving up, connections, saving.
class tst_JobMonitor : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        QStandardPaths::setTestModeEnabled(true);
        QVERIFY2(m_rclone.start(), m_rclone.output().constData());
    }
    void init()
    {
        m_world = std::make_unique<TestWorld>();
        QVERIFY(m_world->isReady());
        resetTransferMonitor();
        m_proxy = std::make_unique<RecordingRcProxy>(quint16(m_rclone.port()));
        QVERIFY(m_proxy->listen());
        selectConnection(m_proxy->address(), m_rclone.user(), m_rclone.password());
        throttle(u"off"_s);
    }
    void cleanup()
    {
        resetTransferMonitor();
        throttle(u"off"_s);
        m_proxy.reset();
        m_world.reset();
    }

    // Six throttled copies registered at once: at most four are polled at a time, every callback runs
    // once before its folders are published, a folder shared by all belongs to the last one, and a
    // published folder leaves the list after its delay.
    void sixJobsFourAtATime()
    {
        TestDir dir;
        for (int i = 0; i < 6; ++i)
            dir.createFile(u"src%1/file.bin"_s.arg(i), QByteArray(400 * 1024, 'x'));
        const QString fs = m_rclone.aliasFor(dir);
        // Slow enough that no copy ends while the six are registered, on a busy machine too: the 2.4 MB
        // share 200 kB/s, about 12 s in all.
        throttle(u"200k"_s);
        auto log = std::make_shared<CallbackLog>();
        QList<qint64> ids;
        for (int i = 0; i < 6; ++i) {
            const qint64 id = startCopy(fs + u":src%1"_s.arg(i), fs + u":dst%1"_s.arg(i));
            QVERIFY(id > 0);
            ids << id;
            JobStatusFetchOptions options;
            options.isDirectory = true;
            options.onJobFinished = recordingCallback(log, id);
            QVERIFY(runTask(JobStatusNotifier::instance().addJobStatusFetch(
                id, { fs + u":dst%1"_s.arg(i), fs + u":shared"_s }, JobGroupType::copy, fs + u":src"_s, options)));
        }
        QCOMPARE(JobStatusNotifier::instance().activeCount(), 4);
        QCOMPARE(JobStatusNotifier::instance().queuedCount(), 2);
        QVERIFY(JobStatusNotifier::instance().hasRunningJobs());

        QTRY_COMPARE_WITH_TIMEOUT(log->jobs.size(), 6, kJobTimeoutMs);
        QTRY_COMPARE_WITH_TIMEOUT(publishedPaths().size(), 7, 5000);
        QVERIFY(!JobStatusNotifier::instance().hasRunningJobs());

        QCOMPARE(mostJobsPolledAtOnce(m_proxy->requests(u"job/status"_s)), 4);
        for (const qint64 id : ids) {
            QCOMPARE(log->jobs.count(id), 1);
            const int index = int(ids.indexOf(id));
            QVERIFY(!log->publishedAtCallback.value(id).contains(fs + u":dst%1"_s.arg(index)));
            const JobGroupInfoPtr group = log->groups.value(id);
            QVERIFY(group);
            QVERIFY(group->isFinished);
            QCOMPARE(group->errors, 0);
            QCOMPARE(group->bytes, 400 * 1024);
        }
        const QStringList published = publishedPaths();
        QCOMPARE(published.count(fs + u":shared"_s), 1);
        for (int i = 0; i < 6; ++i)
            QCOMPARE(published.count(fs + u":dst%1"_s.arg(i)), 1);

        JobStatusNotifier::instance().removePathAfterDelay(fs + u":dst0"_s);
        QVERIFY(publishedPaths().contains(fs + u":dst0"_s));
        QTRY_VERIFY_WITH_TIMEOUT(!publishedPaths().contains(fs + u":dst0"_s), 5000);
        QCOMPARE(publishedPaths().size(), 6);
    }

    // Four jobs polled side by side: each is asked its status once a cycle, never twice within one (but for
    // the question that confirms, after its last figures, that rclone still tells of the finished job), and
    // its transferred files and statistics no more often than its status.
    void jobsPolledOnceACycle()
    {
        TestDir dir;
        for (int i = 0; i < 4; ++i)
            dir.createFile(u"src%1/file.bin"_s.arg(i), QByteArray(200 * 1024, 'x'));
        const QString fs = m_rclone.aliasFor(dir);
        // The 800 kB share 200 kB/s: about four cycles of each job.
        throttle(u"200k"_s);
        QSignalSpy ended(&JobStatusNotifier::instance(), &JobStatusNotifier::jobEnded);
        QList<qint64> ids;
        for (int i = 0; i < 4; ++i) {
            const qint64 id = startCopy(fs + u":src%1"_s.arg(i), fs + u":dst%1"_s.arg(i));
            QVERIFY(id > 0);
            ids << id;
            JobStatusFetchOptions options;
            options.isDirectory = true;
            QVERIFY(runTask(JobStatusNotifier::instance().addJobStatusFetch(
                id, { fs + u":dst%1"_s.arg(i) }, JobGroupType::copy, fs + u":src%1"_s.arg(i), options)));
        }
        QTRY_COMPARE_WITH_TIMEOUT(ended.size(), 4, kJobTimeoutMs);

        const auto requestsOf = [this](const QString &path, qint64 id, const QString &field) {
            QList<qint64> times;
            for (const RecordingRcProxy::Request &request : m_proxy->requests(path)) {
                const QJsonValue value = request.body.value(field);
                if (value.isString() ? value.toString() == u"job/"_s + QString::number(id) : value.toInteger() == id)
                    times << request.atMs;
            }
            return times;
        };
        for (const qint64 id : std::as_const(ids)) {
            const QList<qint64> status = requestsOf(u"job/status"_s, id, u"jobid"_s);
            QVERIFY2(status.size() >= 2, qPrintable(u"job %1 was asked %2 times"_s.arg(id).arg(status.size())));
            // A cycle lasts a second; the wake-up of a busy machine may come late, never early by much. The
            // last question follows the one that said the job finished at once.
            for (qsizetype i = 1; i < status.size() - 1; ++i)
                QVERIFY2(status.at(i) - status.at(i - 1) >= JobStatusNotifier::cycleMs - 300,
                         qPrintable(u"job %1: status asked %2 ms after the one before"_s.arg(id).arg(
                             status.at(i) - status.at(i - 1))));
            // One fetch of the files before the first status and one saving fetch after the last.
            QVERIFY(requestsOf(u"core/transferred"_s, id, u"group"_s).size() <= status.size() + 2);
            // While it runs, then the final statistics.
            QVERIFY(requestsOf(u"core/stats"_s, id, u"group"_s).size() <= status.size());
        }
    }

    // 150 copied files: the group keeps the newest 100 and its saved row has 100 file rows.
    void savedGroupKeepsHundredFiles()
    {
        TestDir dir;
        for (int i = 0; i < 150; ++i)
            dir.createFile(u"src/f%1.txt"_s.arg(i, 3, 10, QChar(u'0')), QByteArray::number(i));
        const QString fs = m_rclone.aliasFor(dir);
        const qint64 id = startCopy(fs + u":src"_s, fs + u":dst"_s);
        QVERIFY(id > 0);
        QSignalSpy ended(&JobStatusNotifier::instance(), &JobStatusNotifier::jobEnded);
        JobStatusFetchOptions options;
        options.isDirectory = true;
        options.dstRemote = fs + u":dst"_s;
        QVERIFY(runTask(JobStatusNotifier::instance().addJobStatusFetch(id, { fs + u":dst"_s }, JobGroupType::copy,
                                                                        fs + u":src"_s, options)));
        QVERIFY(ended.wait(kJobTimeoutMs));
        const QString key = u"job/"_s + QString::number(id);
        std::optional<DbJobGroupInfo> row;
        QTRY_VERIFY_WITH_TIMEOUT((row = savedRow(key)).has_value(), 10000);
        const auto files = runTask(row->getTransferredItems());
        QVERIFY(files && files->ok());
        QCOMPARE(files->value().size(), 100);
        QSet<QString> names;
        for (const DbTransferredItem &file : files->value())
            names.insert(file.get(DbTransferredItem::name, QString()));
        QCOMPARE(names.size(), 100);
        QCOMPARE(row->get(DbJobGroupInfo::transfers, 0), 150);
        QCOMPARE(row->get(DbJobGroupInfo::jobGroupType, QString()), u"Copy"_s);
        const JobGroupInfoPtr group = JobGroupManager::instance().getJobGroupInfo(key);
        QCOMPARE(group->transferredItems.size(), 100);
        QCOMPARE(CoreTransferredNotifier::instance().state().first(), group);
        QCOMPARE(CoreTransferredNotifier::instance().countErrorsForJob(id), 0);
    }

    // A server that drops every status request: the job is given up after three failed cycles with
    // the reason in its group, while a job on rclone beside it runs to its end unharmed.
    void droppedConnectionsGiveUp()
    {
        FakeHttpServer fake;
        QVERIFY(fake.listen());
        fake.dropJobStatusRequests();

        TestDir dir;
        dir.createFile(u"src/file.bin"_s, QByteArray(300 * 1024, 'x'));
        const QString fs = m_rclone.aliasFor(dir);
        throttle(u"100k"_s);
        const qint64 running = startCopy(fs + u":src"_s, fs + u":dst"_s);
        QVERIFY(running > 0);

        auto log = std::make_shared<CallbackLog>();
        JobStatusFetchOptions onRclone;
        onRclone.onJobFinished = recordingCallback(log, running);
        QVERIFY(runTask(JobStatusNotifier::instance().addJobStatusFetch(running, { fs + u":dst"_s }, JobGroupType::copy,
                                                                        fs + u":src"_s, onRclone)));
        JobStatusFetchOptions onFake;
        onFake.connection = connectionTo(u"Dropping"_s, fake.baseUrl());
        onFake.onJobFinished = recordingCallback(log, 77);
        QVERIFY(runTask(JobStatusNotifier::instance().addJobStatusFetch(77, { u"fake:folder"_s }, JobGroupType::copy,
                                                                        u"fake:src"_s, onFake)));

        QTRY_VERIFY_WITH_TIMEOUT(log->jobs.contains(77), 20000);
        const JobGroupInfoPtr given = log->groups.value(77);
        QVERIFY(given);
        QVERIFY(given->isFinished);
        QCOMPARE(given->errors, 1);
        QCOMPARE(given->errorMessage, u"Job monitoring failed after 3 retries"_s);
        // Three failed cycles; Qt's HTTP client sends a request once more when the server closes a kept
        // connection without answering.
        const int statusRequests = fake.requestCount(u"job/status"_s);
        QVERIFY2(statusRequests >= 3 && statusRequests <= 6, qPrintable(QString::number(statusRequests)));
        QVERIFY(!JobStatusNotifier::instance().isRegistered(77));

        throttle(u"off"_s);
        QTRY_VERIFY_WITH_TIMEOUT(log->jobs.contains(running), kJobTimeoutMs);
        QCOMPARE(log->groups.value(running)->errors, 0);
        QTRY_VERIFY_WITH_TIMEOUT(publishedPaths().contains(fs + u":dst"_s), 5000);
        QVERIFY(!publishedPaths().contains(u"fake:folder"_s));
        QCOMPARE(log->jobs.count(77), 1);
    }

    // Whoever learns of a job's end finds its group saved in its final state: a slot on jobEnded that reads the
    // database at once sees the row, for a job that finished on rclone and for one given up.
    void endedJobsGroupIsSavedBeforeItsEnd_data()
    {
        QTest::addColumn<bool>("givenUp");
        QTest::newRow("finished") << false;
        QTest::newRow("given up") << true;
    }
    void endedJobsGroupIsSavedBeforeItsEnd()
    {
        QFETCH(bool, givenUp);
        FakeHttpServer fake;
        QVERIFY(fake.listen());
        TestDir dir;
        qint64 id = 77;
        JobStatusFetchOptions options;
        if (givenUp) {
            fake.dropJobStatusRequests();
            options.connection = connectionTo(u"Dropping"_s, fake.baseUrl());
        } else {
            dir.createFile(u"src/a.txt"_s, "a");
            const QString fs = m_rclone.aliasFor(dir);
            id = startCopy(fs + u":src"_s, fs + u":dst"_s);
            QVERIFY(id > 0);
        }
        const QString key = u"job/"_s + QString::number(id);
        // What the database held when the end was told; shared with the slot's read, which may outlive a
        // failed check.
        auto seen = std::make_shared<std::optional<std::optional<DbJobGroupInfo>>>();
        QObject scope;
        connect(&JobStatusNotifier::instance(), &JobStatusNotifier::jobEnded, &scope, [seen, key, id](qint64 ended) {
            if (ended != id)
                return;
            QCoro::connect(DbJobGroupInfo::getByJobGroupIdString(key), &JobStatusNotifier::instance(),
                           [seen](const DbResult<std::optional<DbJobGroupInfo>> &row) {
                               *seen = row ? row.value() : std::nullopt;
                           });
        });
        QVERIFY(runTask(JobStatusNotifier::instance().addJobStatusFetch(id, { u"fake:folder"_s }, JobGroupType::copy,
                                                                        u"fake:src"_s, options)));
        QTRY_VERIFY_WITH_TIMEOUT(seen->has_value(), kJobTimeoutMs);
        const std::optional<DbJobGroupInfo> row = **seen;
        QVERIFY2(row, "no saved group when the end was told");
        if (givenUp) {
            QCOMPARE(row->get(DbJobGroupInfo::errors, 0), 1);
            QCOMPARE(row->get(DbJobGroupInfo::errorMessage, QString()), u"Job monitoring failed after 3 retries"_s);
        } else {
            QCOMPARE(row->get(DbJobGroupInfo::errors, -1), 0);
            QCOMPARE(row->get(DbJobGroupInfo::transfers, 0), 1);
        }
    }

    // The times of a finished job's files are saved as local times without a zone, each by the offset
    // its zone had at that moment, also when the files of one save straddle a change of the offset (on a
    // quarter hour, or within one as St. John's did in 2006).
    void savedFileTimesAreLocal_data()
    {
        QTest::addColumn<QByteArray>("zone");
        QTest::addColumn<QStringList>("answered");
        QTest::addColumn<QStringList>("saved");
        QTest::newRow("UTC") << QByteArray("UTC")
                             << QStringList { u"2026-12-17T08:55:23.123456789Z"_s, u"2026-12-17T09:55:23+01:00"_s }
                             << QStringList { u"2026-12-17T08:55:23.123"_s, u"2026-12-17T08:55:23.000"_s };
        QTest::newRow("Berlin, clocks go forward")
            << QByteArray("Europe/Berlin")
            << QStringList { u"2026-03-29T00:59:59.500Z"_s, u"2026-03-29T01:00:00.250Z"_s,
                             u"2026-03-29T03:10:00.000+02:00"_s, u"2026-01-15T09:00:00Z"_s }
            << QStringList { u"2026-03-29T01:59:59.500"_s, u"2026-03-29T03:00:00.250"_s, u"2026-03-29T03:10:00.000"_s,
                             u"2026-01-15T10:00:00.000"_s };
        QTest::newRow("St. John's, change within a quarter hour")
            << QByteArray("America/St_Johns")
            << QStringList { u"2006-04-02T03:30:30.000Z"_s, u"2006-04-02T03:31:30.000Z"_s }
            << QStringList { u"2006-04-02T00:00:30.000"_s, u"2006-04-02T01:01:30.000"_s };
    }

    void savedFileTimesAreLocal()
    {
        QFETCH(QByteArray, zone);
        QFETCH(QStringList, answered);
        QFETCH(QStringList, saved);
        const QByteArray zoneBefore = qgetenv("TZ");
        const bool hadZone = qEnvironmentVariableIsSet("TZ");
        const auto restoreZone = qScopeGuard([&] {
            if (hadZone)
                qputenv("TZ", zoneBefore);
            else
                qunsetenv("TZ");
        });
        qputenv("TZ", zone);

        QJsonArray files;
        for (qsizetype i = 0; i < answered.size(); ++i)
            files.append(QJsonObject { { u"name"_s, u"f%1"_s.arg(i) },
                                       { u"size"_s, 1 },
                                       { u"bytes"_s, 1 },
                                       { u"checked"_s, false },
                                       { u"error"_s, QString() },
                                       { u"started_at"_s, answered.at(i) },
                                       { u"completed_at"_s, answered.at(i) },
                                       { u"group"_s, u"job/9"_s } });
        FakeHttpServer fake;
        QVERIFY(fake.listen());
        fake.setResponse(u"core/transferred"_s, FakeHttpServer::Response::fromJson({ { u"transferred"_s, files } }));
        JobGroupManager::instance().addOrUpdateJobGroupInfo(u"job/9"_s, JobGroupType::copy, u"remote:src"_s,
                                                            QDateTime::currentDateTime());
        QVERIFY(runTask(
            CoreTransferredNotifier::instance().coreTransferred(9, true, connectionTo(u"Fake"_s, fake.baseUrl()))));

        const std::optional<DbJobGroupInfo> row = savedRow(u"job/9"_s);
        QVERIFY(row);
        const auto rows = runTask(row->getTransferredItems());
        QVERIFY(rows && rows->ok());
        QHash<QString, std::pair<QString, QString>> times;
        for (const DbTransferredItem &file : rows->value())
            times.insert(file.get(DbTransferredItem::name, QString()),
                         { file.get(DbTransferredItem::started_at, QString()),
                           file.get(DbTransferredItem::completed_at, QString()) });
        QCOMPARE(times.size(), saved.size());
        for (qsizetype i = 0; i < saved.size(); ++i) {
            QCOMPARE(times.value(u"f%1"_s.arg(i)).first, saved.at(i));
            QCOMPARE(times.value(u"f%1"_s.arg(i)).second, saved.at(i));
        }
    }

    // Two connections' rclones both number a job 9: the files fetched for the run of one land in its own group
    // although the other run's files were put into the other group while the answer was on its way.
    void answersOfOneJobIdOnTwoConnectionsLandApart()
    {
        const auto fileAnswer = [](const QString &name) {
            return FakeHttpServer::Response::fromJson(
                { { u"transferred"_s,
                    QJsonArray { QJsonObject { { u"name"_s, name },
                                               { u"size"_s, 1 },
                                               { u"bytes"_s, 1 },
                                               { u"checked"_s, false },
                                               { u"error"_s, QString() },
                                               { u"started_at"_s, u"2026-12-17T08:55:23Z"_s },
                                               { u"completed_at"_s, u"2026-12-17T08:55:24Z"_s },
                                               { u"group"_s, u"job/9"_s } } } } });
        };
        FakeHttpServer first;
        FakeHttpServer second;
        QVERIFY(first.listen());
        QVERIFY(second.listen());
        second.setResponse(u"core/transferred"_s, fileAnswer(u"second.bin"_s));
        const ConnectionInfo onFirst = connectionTo(u"First"_s, first.baseUrl());
        const ConnectionInfo onSecond = connectionTo(u"Second"_s, second.baseUrl());
        JobGroupManager &groups = JobGroupManager::instance();
        const JobGroupInfoPtr firstGroup = groups.groupForRun(RunKey::of(onFirst, 9), JobGroupType::copy,
                                                              u"first:src"_s, QDateTime::currentDateTime(), {});
        const JobGroupInfoPtr secondGroup = groups.groupForRun(RunKey::of(onSecond, 9), JobGroupType::copy,
                                                               u"second:src"_s, QDateTime::currentDateTime(), {});
        QVERIFY(firstGroup && secondGroup && firstGroup != secondGroup);

        CoreTransferredNotifier &notifier = CoreTransferredNotifier::instance();
        // The second run's fetch is asked first and answered last.
        QCoro::Task<> fetching = notifier.coreTransferred(9, false, onSecond, secondGroup);
        TransferredItem firstFile;
        firstFile.name = u"first.bin"_s;
        notifier.putTransferred(9, firstGroup, { firstFile });
        QVERIFY(runTask(std::move(fetching)));

        const auto namesOf = [](const JobGroupInfoPtr &group) {
            QStringList names;
            for (const TransferredItem &item : std::as_const(group->transferredItems))
                names << item.name.value_or(QString());
            return names;
        };
        QCOMPARE(namesOf(firstGroup), QStringList { u"first.bin"_s });
        QCOMPARE(namesOf(secondGroup), QStringList { u"second.bin"_s });
    }

    // rclone refusing the status request (500) ends the job as finished and unsuccessful.
    void refusedStatusEndsUnsuccessful()
    {
        FakeHttpServer fake;
        QVERIFY(fake.listen());
        fake.setResponse(u"job/status"_s,
                         FakeHttpServer::Response::fromJson({ { u"error"_s, u"job not found"_s } }, 500));
        fake.setResponse(u"core/stats"_s, FakeHttpServer::Response::fromJson({}));
        fake.setResponse(u"core/transferred"_s,
                         FakeHttpServer::Response::fromJson({ { u"transferred"_s, QJsonArray() } }));
        selectConnection(fake.baseUrl());
        auto log = std::make_shared<CallbackLog>();
        JobStatusFetchOptions options;
        options.onJobFinished = recordingCallback(log, 5);
        QVERIFY(runTask(JobStatusNotifier::instance().addJobStatusFetch(5, { u"remote:dst"_s }, JobGroupType::sync,
                                                                        u"remote:src"_s, options)));
        QTRY_COMPARE_WITH_TIMEOUT(log->jobs.size(), 1, 10000);
        const JobGroupInfoPtr group = log->groups.value(5);
        QVERIFY(group->isFinished);
        QVERIFY(group->errors > 0);
        QCOMPARE(group->errorMessage, u"Failed to get job status. Status Code: 500. rclone: job not found"_s);
        QCOMPARE(fake.requestCount(u"job/status"_s), 1);
        QTRY_COMPARE_WITH_TIMEOUT(publishedPaths(), QStringList { u"remote:dst"_s }, 5000);
    }

    // One success rule for every follower of a job: only a finished status that says "success" true
    // with no error is a success; a status without "success" is not one.
    void jobEndsByItsStatus_data()
    {
        QTest::addColumn<QByteArray>("status");
        QTest::addColumn<bool>("success");
        QTest::addColumn<QString>("error");
        QTest::newRow("succeeded") << QByteArray(R"({"id":5,"finished":true,"success":true,"error":""})") << true
                                   << QString();
        QTest::newRow("failed") << QByteArray(R"({"id":5,"finished":true,"success":false,"error":"disk full"})")
                                << false << u"disk full"_s;
        QTest::newRow("finished without a success field")
            << QByteArray(R"({"id":5,"finished":true})") << false << u"Error"_s;
    }

    void jobEndsByItsStatus()
    {
        QFETCH(QByteArray, status);
        QFETCH(bool, success);
        QFETCH(QString, error);
        FakeHttpServer fake;
        QVERIFY(fake.listen());
        FakeHttpServer::Response answer;
        answer.body = status;
        fake.setResponse(u"job/status"_s, answer);
        fake.setResponse(u"core/stats"_s, FakeHttpServer::Response::fromJson({}));
        fake.setResponse(u"core/transferred"_s,
                         FakeHttpServer::Response::fromJson({ { u"transferred"_s, QJsonArray() } }));
        selectConnection(fake.baseUrl());
        const std::optional<JobHandle> handle
            = runTask(JobService::follow(5, { u"remote:dst"_s }, JobGroupType::sync, u"remote:src"_s));
        QVERIFY(handle && handle->followed());
        const std::optional<JobOutcome> outcome = runTask(JobService::outcome(*handle), 20000);
        QVERIFY(outcome);
        QVERIFY(outcome->end == JobOutcome::End::finished);
        QCOMPARE(outcome->success, success);
        QCOMPARE(outcome->error, error);
        // The monitor's group, which the transfer views and the batch steps read, says the same.
        QVERIFY(outcome->group);
        QCOMPARE(outcome->group->errors > 0, !success);
    }

    // rclone ends while it copies: the job ends as failed within the retry bound, saying that rclone ended.
    void rcloneKilledMidJob()
    {
        RcloneDaemon dying;
        QVERIFY2(dying.start(), dying.output().constData());
        TestDir dir;
        dir.createFile(u"src/file.bin"_s, QByteArray(1024 * 1024, 'x'));
        const QString fs = dying.aliasFor(dir);
        dying.call(u"core/bwlimit"_s, { { u"rate"_s, u"50k"_s } });
        int status = 0;
        const QJsonObject body { { u"srcFs"_s, QString(fs + u":src"_s) },
                                 { u"dstFs"_s, QString(fs + u":dst"_s) },
                                 { u"_async"_s, true } };
        const QJsonObject started = dying.call(u"sync/copy"_s, body, &status);
        QCOMPARE(status, 200);
        const qint64 id = started.value(u"jobid"_s).toInteger();
        ConnectionInfo connection = connectionTo(u"Dying"_s, dying.address());
        connection.useAccount = true;
        connection.userName = dying.user();
        connection.password = dying.password();

        auto log = std::make_shared<CallbackLog>();
        JobStatusFetchOptions options;
        options.connection = connection;
        options.onJobFinished = recordingCallback(log, id);
        QVERIFY(runTask(JobStatusNotifier::instance().addJobStatusFetch(id, { fs + u":dst"_s }, JobGroupType::copy,
                                                                        fs + u":src"_s, options)));
        // Monitored for real first: its statistics arrive.
        QTRY_VERIFY_WITH_TIMEOUT(!CoreStatsNotifier::instance().state().isEmpty(), 15000);
        dying.stop();
        QTRY_COMPARE_WITH_TIMEOUT(log->jobs.size(), 1, 15000);
        const JobGroupInfoPtr group = log->groups.value(id);
        QVERIFY(group->isFinished);
        QVERIFY(group->errors > 0);
        QCOMPARE(group->errorMessage, AppLocalizations::of(nullptr)->rcloneEndedDuringRun());
        QVERIFY(CoreStatsNotifier::instance().state().isEmpty());
        // Running until its group's last save has come back.
        QTRY_VERIFY(!JobStatusNotifier::instance().hasRunningJobs());
    }

    // The batch runner starts the next job from a callback: no deadlock, and the second job's callback
    // runs too.
    void callbackStartsAnotherJob()
    {
        TestDir dir;
        dir.createFile(u"src/a.txt"_s, "a");
        const QString fs = m_rclone.aliasFor(dir);
        const qint64 first = startCopy(fs + u":src"_s, fs + u":one"_s);
        QVERIFY(first > 0);
        auto secondId = std::make_shared<qint64>(0);
        auto secondDone = std::make_shared<bool>(false);
        JobStatusFetchOptions options;
        options.onJobFinished = [fs, secondId, secondDone](JobGroupInfoPtr) -> QCoro::Task<> {
            const qint64 next
                = co_await API::syncCopyJob(fs + u":src"_s, fs + u":two"_s, JobGroupType::copy, ViewRef());
            *secondId = next;
            JobStatusFetchOptions nextOptions;
            nextOptions.onJobFinished = [secondDone](JobGroupInfoPtr group) -> QCoro::Task<> {
                *secondDone = group && group->isFinished;
                co_return;
            };
            const QStringList nextPaths { fs + u":two"_s };
            co_await JobStatusNotifier::instance().addJobStatusFetch(next, nextPaths, JobGroupType::copy,
                                                                     fs + u":src"_s, nextOptions);
        };
        QVERIFY(runTask(JobStatusNotifier::instance().addJobStatusFetch(first, { fs + u":one"_s }, JobGroupType::copy,
                                                                        fs + u":src"_s, options)));
        QTRY_VERIFY_WITH_TIMEOUT(*secondDone, kJobTimeoutMs);
        QVERIFY(*secondId > first);
        QTRY_COMPARE_WITH_TIMEOUT(publishedPaths(), (QStringList { fs + u":one"_s, fs + u":two"_s }), 5000);
    }

    // A callback that throws: the job still ends (folders published, group saved), the callback ran once.
    void failingCallbackStillCompletes()
    {
        TestDir dir;
        dir.createFile(u"src/a.txt"_s, "a");
        const QString fs = m_rclone.aliasFor(dir);
        const qint64 id = startCopy(fs + u":src"_s, fs + u":dst"_s);
        auto calls = std::make_shared<int>(0);
        JobStatusFetchOptions options;
        options.onJobFinished = [calls](JobGroupInfoPtr) -> QCoro::Task<> {
            ++*calls;
            throw std::runtime_error("callback failed");
            co_return;
        };
        QVERIFY(runTask(JobStatusNotifier::instance().addJobStatusFetch(id, { fs + u":dst"_s }, JobGroupType::copy,
                                                                        fs + u":src"_s, options)));
        QTRY_COMPARE_WITH_TIMEOUT(publishedPaths(), QStringList { fs + u":dst"_s }, kJobTimeoutMs);
        QCOMPARE(*calls, 1);
        QTRY_VERIFY_WITH_TIMEOUT(savedRow(u"job/"_s + QString::number(id)).has_value(), 10000);
    }

    // Selecting another connection while a job runs: the job is still asked of its own rclone and
    // ends successfully; the newly selected server hears nothing of it.
    void jobStaysOnItsConnection()
    {
        TestDir dir;
        dir.createFile(u"src/file.bin"_s, QByteArray(300 * 1024, 'x'));
        const QString fs = m_rclone.aliasFor(dir);
        throttle(u"150k"_s);
        const qint64 id = startCopy(fs + u":src"_s, fs + u":dst"_s);
        auto log = std::make_shared<CallbackLog>();
        JobStatusFetchOptions options;
        options.onJobFinished = recordingCallback(log, id);
        QVERIFY(runTask(JobStatusNotifier::instance().addJobStatusFetch(id, { fs + u":dst"_s }, JobGroupType::copy,
                                                                        fs + u":src"_s, options)));

        FakeHttpServer other;
        QVERIFY(other.listen());
        other.setResponse(u"job/status"_s,
                          FakeHttpServer::Response::fromJson({ { u"error"_s, u"job not found"_s } }, 500));
        ConnectionInfo selected = connectionTo(u"Other"_s, other.baseUrl());
        ConnectionController::instance().setSelectedConnectionOnly(selected);

        QTRY_COMPARE_WITH_TIMEOUT(log->jobs.size(), 1, kJobTimeoutMs);
        const JobGroupInfoPtr group = log->groups.value(id);
        QCOMPARE(group->errors, 0);
        QCOMPARE(group->bytes, 300 * 1024);
        QVERIFY(group->errorMessage.isEmpty());
        QCOMPARE(other.requests().size(), 0);
    }

    // With no job left the monitor's one-second tick stops, so that an application at rest is not woken each
    // second; the next registered job starts it again and is followed to its end.
    void tickStopsWhileIdleAndResumes()
    {
        TestDir dir;
        dir.createFile(u"src/a.bin"_s, QByteArray(100 * 1024, 'a'));
        const QString fs = m_rclone.aliasFor(dir);
        auto log = std::make_shared<CallbackLog>();
        for (int round = 0; round < 2; ++round) {
            const QString destination = fs + u":dst%1"_s.arg(round);
            const qint64 id = startCopy(fs + u":src"_s, destination);
            QVERIFY(id > 0);
            JobStatusFetchOptions options;
            options.isDirectory = true;
            options.onJobFinished = recordingCallback(log, id);
            QVERIFY(runTask(JobStatusNotifier::instance().addJobStatusFetch(id, { destination }, JobGroupType::copy,
                                                                            fs + u":src"_s, options)));
            QVERIFY(monitorTimerRunning());
            QTRY_COMPARE_WITH_TIMEOUT(log->jobs.size(), round + 1, kJobTimeoutMs);
            QCOMPARE(log->groups.value(id)->bytes, 100 * 1024);
            QTRY_VERIFY_WITH_TIMEOUT(publishedPaths().contains(destination), 5000);
            QTRY_VERIFY_WITH_TIMEOUT(!monitorTimerRunning(), 5000);
        }
    }

private:
    // Whether a timer of the monitor runs: its tick, or a delay of a published folder.
    static bool monitorTimerRunning()
    {
        const QList<QTimer *> timers = JobStatusNotifier::instance().findChildren<QTimer *>(Qt::FindDirectChildrenOnly);
        return std::any_of(timers.cbegin(), timers.cend(), [](const QTimer *timer) { return timer->isActive(); });
    }

    void throttle(const QString &rate) { m_rclone.call(u"core/bwlimit"_s, { { u"rate"_s, rate } }); }

    qint64 startCopy(const QString &srcFs, const QString &dstFs)
    {
        int status = 0;
        const QJsonObject answer = m_rclone.call(
            u"sync/copy"_s, { { u"srcFs"_s, srcFs }, { u"dstFs"_s, dstFs }, { u"_async"_s, true } }, &status);
        return status == 200 ? answer.value(u"jobid"_s).toInteger() : -1;
    }

    static std::optional<DbJobGroupInfo> savedRow(const QString &key)
    {
        const auto found = runTask(DbJobGroupInfo::getByJobGroupIdString(key));
        if (!found || !found->ok())
            return std::nullopt;
        return found->value();
    }

    RcloneDaemon m_rclone;
    std::unique_ptr<TestWorld> m_world;
    std::unique_ptr<RecordingRcProxy> m_proxy;
};

QTEST_GUILESS_MAIN(tst_JobMonitor)
#include "tst_JobMonitor.moc"
