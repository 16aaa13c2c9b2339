#include "controller/batch/BatchJobRunner.h"
#include "controller/jobs/CoreTransferredNotifier.h"
#include "controller/jobs/FileOperation.h"
#include "controller/jobs/JobBandwidth.h"
#include "controller/jobs/JobGroupManager.h"
#include "controller/jobs/JobRunner.h"
#include "controller/jobs/JobStatusNotifier.h"
#include "db/BatchJob.h"
#include "db/DbJobGroupInfo.h"
#include "db/Job.h"
#include "l10n/AppLocalizations.h"
#include "model/JobConfig.h"
#include "model/RunRequest.h"
#include "support/ApiTestSupport.h"
#include "support/FakeHttpServer.h"
#include "support/MonitorReset.h"
#include "support/RcloneDaemon.h"
#include "support/RecordingRcProxy.h"
#include "support/RunTask.h"
#include "support/TestDir.h"
#include "support/TestWorld.h"

#include <QCryptographicHash>
#include <QDirIterator>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>

#include <memory>

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr int kJobTimeoutMs = 60000;

// Every file below root by its relative path, with the SHA-256 of its content.
QMap<QString, QByteArray> fileHashesBelow(const QString &root)
{
    QMap<QString, QByteArray> hashes;
    QDirIterator it(root, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            continue;
        hashes.insert(QDir(root).relativeFilePath(path),
                      QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256).toHex());
    }
    return hashes;
}

// The hashes the files of these contents have.
QMap<QString, QByteArray> hashesOfContents(const QMap<QString, QByteArray> &contents)
{
    QMap<QString, QByteArray> hashes;
    for (auto it = contents.cbegin(); it != contents.cend(); ++it)
        hashes.insert(it.key(), QCryptographicHash::hash(it.value(), QCryptographicHash::Sha256).toHex());
    return hashes;
}

QString hashesText(const QMap<QString, QByteArray> &hashes)
{
    QStringList lines;
    for (auto it = hashes.cbegin(); it != hashes.cend(); ++it)
        lines << it.key() + u' ' + QString::fromLatin1(it.value().left(12));
    return lines.join(u", "_s);
}

// The requests that start a job of the kinds these runs send.
QList<RecordingRcProxy::Request> startRequests(const RecordingRcProxy &proxy)
{
    QList<RecordingRcProxy::Request> starts;
    // A run is started as a job; the questions asked before it (what a remote is) are not runs.
    for (const RecordingRcProxy::Request &request : proxy.requests()) {
        if ((request.path.startsWith(u"sync/"_s) || request.path.startsWith(u"operations/"_s))
            && request.body.value(u"_async"_s).toBool())
            starts << request;
    }
    return starts;
}

QString bodyText(const QJsonObject &body)
{
    return QString::fromUtf8(QJsonDocument(body).toJson(QJsonDocument::Compact));
}

// One step run as a batch runs it, to its end.
bool batchStepSucceeded(BatchStepType type, const QMap<QString, QString> &params)
{
    BatchJobRunner runner { BatchJob(), ViewRef() };
    const auto result = runTask(runner._executeStep({ u"s"_s, type, params, 0 }, params), kJobTimeoutMs);
    return result && result->success;
}

JobGroupInfoPtr onlyGroup()
{
    const QList<JobGroupInfoPtr> groups = JobGroupManager::instance().allJobGroupInfos();
    return groups.size() == 1 ? groups.first() : nullptr;
}

ConnectionInfo connectionTo(const QString &name, const QString &address, const RcloneDaemon &rclone)
{
    ConnectionInfo info;
    info.displayName = name;
    QString base = address;
    while (base.endsWith(u'/'))
        base.chop(1);
    info.remoteAddress = base;
    info.userName = rclone.user();
    info.password = rclone.password();
    return info;
}

} // namespace

// A retry sends what the first run sent, against a real rclone behind a recording relay: the same request
// with its filters and options, to the same rclone, judged again; a group whose request is not known declines.
class tst_RetryReplays : public QObject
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
        JobBandwidth::instance().reset();
        m_proxy = std::make_unique<RecordingRcProxy>(quint16(m_rclone.port()));
        QVERIFY(m_proxy->listen());
        selectConnection(m_proxy->address(), m_rclone.user(), m_rclone.password());
    }
    void cleanup()
    {
        QTRY_VERIFY_WITH_TIMEOUT(!JobStatusNotifier::instance().hasRunningJobs(), kJobTimeoutMs);
        resetTransferMonitor();
        JobBandwidth::instance().reset();
        m_proxy.reset();
        m_world.reset();
    }

    // A batch step and a job run from the editor without saving, each with an exclude filter, a backup folder
    // and a bandwidth limit: the retry keeps exactly the files the first run kept (the excluded file at the
    // destination, or left at the source), backs up what it overwrites, holds the limit again, and rclone
    // receives the first run's request whole.
    void retryKeepsWhatTheFirstRunKept_data()
    {
        QTest::addColumn<QString>("origin"); // "batch", "editor"
        QTest::addColumn<QString>("kind"); // "sync", "copy", "move"
        QTest::newRow("a batch Sync step") << u"batch"_s << u"sync"_s;
        QTest::newRow("a batch Copy step") << u"batch"_s << u"copy"_s;
        QTest::newRow("a batch Move step") << u"batch"_s << u"move"_s;
        QTest::newRow("a Sync job run unsaved from the editor") << u"editor"_s << u"sync"_s;
        QTest::newRow("a Copy job run unsaved from the editor") << u"editor"_s << u"copy"_s;
    }
    void retryKeepsWhatTheFirstRunKept()
    {
        QFETCH(QString, origin);
        QFETCH(QString, kind);
        TestDir dir;
        dir.createFile(u"src/a.txt"_s, "a1");
        // A copy would overwrite the destination's excluded file, a sync delete it, a move take the source's.
        if (kind == u"move"_s)
            dir.createFile(u"src/stay.me"_s, "stays at the source");
        else if (kind == u"copy"_s)
            dir.createFile(u"src/keep.me"_s, "the source's own");
        dir.createFile(u"dst/keep.me"_s, "kept at the destination");
        dir.createDir(u"bak"_s);
        const QString fs = m_rclone.aliasFor(dir);
        const QString backup = u"--backup-dir "_s + fs + u":bak"_s;
        const QString limit = u"100M"_s;
        const QString flags = backup + u" --bwlimit "_s + limit;

        const auto runFirst = [&]() -> bool {
            if (origin == u"batch"_s) {
                const QMap<QString, QString> params { { u"src_remote"_s, fs },      { u"src_path"_s, u"src"_s },
                                                      { u"dst_remote"_s, fs },      { u"dst_path"_s, u"dst"_s },
                                                      { u"_exclude"_s, u"*.me"_s }, { u"_customFlags"_s, flags } };
                const BatchStepType type = kind == u"sync"_s ? BatchStepType::sync
                    : kind == u"copy"_s                      ? BatchStepType::copyFolder
                                                             : BatchStepType::move;
                return batchStepSucceeded(type, params);
            }
            JobConfig config = JobConfig::newJob();
            config.excludeRules = { u"*.me"_s };
            config.excludeRulesEnabled = { u"*.me"_s };
            config.customFlags = flags;
            Job job;
            // As the editor runs a job it has not saved.
            job.set(Job::id, qint64(-1));
            job.set(Job::title, u"Unsaved "_s + kind);
            job.set(Job::type, qint64(kind == u"sync"_s ? 7 : 9));
            job.set(Job::srcRemote, fs);
            job.set(Job::srcPath, u"src"_s);
            job.set(Job::dstRemote, fs);
            job.set(Job::dstPath, u"dst"_s);
            job.set(Job::configJson, config.toText());
            job.set(Job::connectionName, u"Test"_s);
            return runTask(runJob(job, ViewRef()), kJobTimeoutMs).value_or(false);
        };
        QVERIFY(runFirst());
        QTRY_VERIFY_WITH_TIMEOUT(!JobStatusNotifier::instance().hasRunningJobs(), kJobTimeoutMs);
        const QList<RecordingRcProxy::Request> first = startRequests(*m_proxy);
        QCOMPARE(first.size(), 1);
        // The first run kept the excluded file, as the filter asked.
        QMap<QString, QByteArray> expected { { u"src/a.txt"_s, "a1" },
                                             { u"dst/a.txt"_s, "a1" },
                                             { u"dst/keep.me"_s, "kept at the destination" } };
        if (kind == u"move"_s) {
            expected.remove(u"src/a.txt"_s);
            expected.insert(u"src/stay.me"_s, "stays at the source");
        } else if (kind == u"copy"_s) {
            expected.insert(u"src/keep.me"_s, "the source's own");
        }
        QCOMPARE(hashesText(fileHashesBelow(dir.path())), hashesText(hashesOfContents(expected)));
        const JobGroupInfoPtr group = onlyGroup();
        QVERIFY(group);
        QVERIFY(group->request);

        // A new and a changed file at the source: the retry brings them over and backs up what it overwrites.
        dir.createFile(u"src/a.txt"_s, "a2");
        dir.createFile(u"src/b.txt"_s, "b");
        m_proxy->clear();
        resetTransferMonitor();
        const auto answer = runTask(FileOperation::retry(ViewRef(), group), kJobTimeoutMs);
        QVERIFY(answer);
        QVERIFY2(answer->started, qPrintable(answer->declined));
        QTRY_VERIFY_WITH_TIMEOUT(!JobStatusNotifier::instance().hasRunningJobs(), kJobTimeoutMs);

        expected.insert(u"dst/a.txt"_s, "a2");
        expected.insert(u"dst/b.txt"_s, "b");
        expected.insert(u"bak/a.txt"_s, "a1");
        if (kind != u"move"_s) {
            expected.insert(u"src/a.txt"_s, "a2");
            expected.insert(u"src/b.txt"_s, "b");
        }
        QCOMPARE(hashesText(fileHashesBelow(dir.path())), hashesText(hashesOfContents(expected)));

        const QList<RecordingRcProxy::Request> again = startRequests(*m_proxy);
        QCOMPARE(again.size(), 1);
        QCOMPARE(again.first().path, first.first().path);
        QCOMPARE(bodyText(again.first().body), bodyText(first.first().body));
        const QJsonObject body = again.first().body;
        QVERIFY2(bodyText(body.value(u"_filter"_s).toObject()).contains(u"*.me"_s), qPrintable(bodyText(body)));
        QVERIFY2(bodyText(body.value(u"_config"_s).toObject()).contains(fs + u":bak"_s), qPrintable(bodyText(body)));
        // The first run's limit is held again while the retry runs.
        bool held = false;
        for (const RecordingRcProxy::Request &request : m_proxy->requests(u"core/bwlimit"_s))
            held = held || request.body.value(u"rate"_s).toString() == limit;
        QVERIFY(held);

        // The retry is followed as the first run was, so it can be retried in turn.
        const JobGroupInfoPtr retried = onlyGroup();
        QVERIFY(retried);
        QVERIFY(retried->request);
        QCOMPARE(bodyText(retried->request->body), bodyText(group->request->body));
        QCOMPARE(retried->request->refresh, group->request->refresh);
    }

    // A retry goes to the rclone the first run ran on, whatever connection is selected when it is sent.
    void retryRunsOnTheFirstRunsRclone()
    {
        TestDir dir;
        dir.createFile(u"src/a.txt"_s, "a");
        const QString fs = m_rclone.aliasFor(dir);
        const QMap<QString, QString> params {
            { u"src_remote"_s, fs }, { u"src_path"_s, u"src"_s }, { u"dst_remote"_s, fs }, { u"dst_path"_s, u"dst"_s }
        };
        QVERIFY(batchStepSucceeded(BatchStepType::copyFolder, params));
        const JobGroupInfoPtr group = onlyGroup();
        QVERIFY(group);

        RecordingRcProxy other(quint16(m_rclone.port()));
        QVERIFY(other.listen());
        ConnectionController::instance().setSelectedConnectionOnly(connectionTo(u"Other"_s, other.address(), m_rclone));
        dir.createFile(u"src/b.txt"_s, "b");
        m_proxy->clear();
        QCOMPARE(runTask(FileOperation::retryJob(ViewRef(), group), kJobTimeoutMs), std::optional<bool>(true));
        QTRY_VERIFY_WITH_TIMEOUT(!JobStatusNotifier::instance().hasRunningJobs(), kJobTimeoutMs);
        QCOMPARE(m_proxy->requests(u"sync/copy"_s).size(), 1);
        QVERIFY(!m_proxy->requests(u"job/status"_s).isEmpty());
        QCOMPARE(startRequests(other).size(), 0);
        QCOMPARE(other.requests(u"job/status"_s).size(), 0);
        QCOMPARE(dir.readFile(u"dst/b.txt"_s), QByteArray("b"));
    }

    // A group whose first request is not known declines with its reason, and rclone is sent nothing.
    void groupWithoutKnownRequestDeclines_data()
    {
        QTest::addColumn<QString>("group");
        QTest::newRow("loaded back from the database") << u"loaded back"_s;
        QTest::newRow("recorded without its request") << u"no request"_s;
        QTest::newRow("a photo copy from a temporary file") << u"photo"_s;
    }
    void groupWithoutKnownRequestDeclines()
    {
        QFETCH(QString, group);
        TestDir dir;
        dir.createFile(u"src/a.txt"_s, "a");
        dir.createFile(u"dst/keep.me"_s, "k");
        const QString fs = m_rclone.aliasFor(dir);
        const AppLocalizations *texts = AppLocalizations::of(nullptr);
        JobGroupInfoPtr declining;
        QString reason = texts->retryRequestUnknown();
        if (group == u"loaded back"_s) {
            const QMap<QString, QString> params { { u"src_remote"_s, fs },
                                                  { u"src_path"_s, u"src"_s },
                                                  { u"dst_remote"_s, fs },
                                                  { u"dst_path"_s, u"dst"_s },
                                                  { u"_exclude"_s, u"*.me"_s } };
            QVERIFY(batchStepSucceeded(BatchStepType::sync, params));
            const JobGroupInfoPtr ran = onlyGroup();
            QVERIFY(ran && ran->request);
            const QString key = ran->jobGroupId;
            const auto saved = [key] {
                const auto row = runTask(DbJobGroupInfo::getByJobGroupIdString(key));
                return row && row->ok() && row->value().has_value();
            };
            QTRY_VERIFY_WITH_TIMEOUT(saved(), 10000);
            resetTransferMonitor();
            QVERIFY(runTask(CoreTransferredNotifier::instance().loadCompletedJobsFromDatabase()));
            declining = JobGroupManager::instance().getJobGroupInfo(key);
        } else {
            const QString source
                = group == u"photo"_s ? FileOperation::iCloudSourcePrefix() + u"p.jpg"_s : fs + u":src"_s;
            declining = std::make_shared<JobGroupInfo>(QString(), fs + u":dst"_s, u"job/900001"_s, JobGroupType::sync,
                                                       QString(), source, QDateTime::currentDateTimeUtc(), true);
            if (group == u"photo"_s) {
                reason = texts->retryPhotoCopyGone();
                // Even with a request: the temporary file it copied from is gone.
                RunRequest request;
                request.endpoint = u"operations/copyfile"_s;
                request.connection = ConnectionController::instance().selectedConnection();
                declining->request = std::make_shared<const RunRequest>(request);
            }
        }
        QVERIFY(declining);
        m_proxy->clear();
        const auto answer = runTask(FileOperation::retry(ViewRef(), declining), kJobTimeoutMs);
        QVERIFY(answer);
        QVERIFY(!answer->started);
        QCOMPARE(answer->declined, reason);
        QCOMPARE(startRequests(*m_proxy).size(), 0);
        QCOMPARE(dir.readFile(u"dst/keep.me"_s), QByteArray("k"));
    }

    // A replayed request passes the gates of a first run again: one that would delete at the root of its
    // remote, or climb above it, is refused with its reason and never sent. (The connection is a stand-in
    // that records what reaches it: no rclone would ever receive such a request.)
    void replayIsJudgedAgain_data()
    {
        QTest::addColumn<QString>("endpoint");
        QTest::addColumn<QString>("place"); // the place on the remote "mem" as the request names it
        QTest::newRow("a sync onto a remote's root") << u"sync/sync"_s << QString();
        QTest::newRow("a sync climbing above the root") << u"sync/sync"_s << u"dst/../.."_s;
        QTest::newRow("a two-way sync at the root") << u"sync/bisync"_s << u" ./"_s;
        QTest::newRow("a move away from the root") << u"sync/move"_s << u"a/.."_s;
        QTest::newRow("a file moved from above the root") << u"operations/movefile"_s << u"../a.txt"_s;
        QTest::newRow("a purge of the root") << u"operations/purge"_s << QString();
        QTest::newRow("a copy landing above the root") << u"operations/copyfile"_s << u"a/../../x"_s;
    }
    void replayIsJudgedAgain()
    {
        QFETCH(QString, endpoint);
        QFETCH(QString, place);
        FakeHttpServer standIn;
        QVERIFY(standIn.listen());
        selectConnection(standIn.baseUrl(), u"user"_s, u"secret"_s);
        const QString named = u"mem:"_s + place;
        RunRequest request;
        request.endpoint = endpoint;
        request.connection = ConnectionController::instance().selectedConnection();
        request.type = JobGroupType::sync;
        if (endpoint == u"sync/sync"_s)
            request.body = { { u"srcFs"_s, u"mem:src"_s }, { u"dstFs"_s, named } };
        else if (endpoint == u"sync/bisync"_s)
            request.body = { { u"path1"_s, u"mem:src"_s }, { u"path2"_s, named } };
        else if (endpoint == u"sync/move"_s)
            request.body = { { u"srcFs"_s, named }, { u"dstFs"_s, u"mem:dst"_s } };
        else if (endpoint == u"operations/purge"_s)
            request.body = { { u"fs"_s, u"mem:"_s }, { u"remote"_s, place } };
        else if (endpoint == u"operations/movefile"_s)
            request.body = { { u"srcFs"_s, u"mem:"_s },
                             { u"srcRemote"_s, place },
                             { u"dstFs"_s, u"mem:"_s },
                             { u"dstRemote"_s, u"dst/a.txt"_s } };
        else
            request.body = { { u"srcFs"_s, u"mem:"_s },
                             { u"srcRemote"_s, u"src/a.txt"_s },
                             { u"dstFs"_s, u"mem:"_s },
                             { u"dstRemote"_s, place } };
        request.body.insert(u"_async"_s, true);
        auto group = std::make_shared<JobGroupInfo>(QString(), u"mem:dst"_s, u"job/900002"_s, JobGroupType::sync,
                                                    QString(), u"mem:src"_s, QDateTime::currentDateTimeUtc(), true);
        group->request = std::make_shared<const RunRequest>(request);
        standIn.clearRequests();
        const auto answer = runTask(FileOperation::retry(ViewRef(), group), kJobTimeoutMs);
        QVERIFY(answer);
        QVERIFY(!answer->started);
        QVERIFY2(!answer->declined.isEmpty(), qPrintable(named));
        QCOMPARE(standIn.requests().size(), 0);

        // The same request inside the remote does go out: the refusal is the gate's, not every request's.
        RunRequest inside = request;
        for (auto it = inside.body.begin(); it != inside.body.end(); ++it) {
            if (it.value().toString() == named)
                it.value() = u"mem:x/y"_s;
            else if (it.value().toString() == place && it.key() != u"_async"_s)
                it.value() = u"x/y"_s;
        }
        group->request = std::make_shared<const RunRequest>(inside);
        runTask(FileOperation::retry(ViewRef(), group), kJobTimeoutMs);
        QVERIFY(!standIn.requests().isEmpty());
    }

private:
    RcloneDaemon m_rclone;
    std::unique_ptr<TestWorld> m_world;
    std::unique_ptr<RecordingRcProxy> m_proxy;
};

QTEST_GUILESS_MAIN(tst_RetryReplays)
#include "tst_RetryReplays.moc"
