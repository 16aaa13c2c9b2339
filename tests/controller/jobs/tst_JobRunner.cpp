#include "controller/jobs/JobRunner.h"
#include "controller/settings/SettingsController.h"
#include "controller/SubsystemHooks.h"
#include "controller/jobs/JobRunSenders.h"
#include "controller/notify/TelegramService.h"
#include "controller/jobs/JobStatusNotifier.h"
#include "db/History.h"
#include "model/TransferredItem.h"
#include "model/JobConfig.h"
#include "model/SettingsState.h"
#include "support/ApiTestSupport.h"
#include "support/FakeHttpServer.h"
#include "support/JobEndWatcher.h"
#include "support/RcloneCli.h"
#include "support/RcloneDaemon.h"
#include "support/RunTask.h"
#include "support/TestWorld.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonObject>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <qcoro/qcorosignal.h>

using namespace Qt::Literals::StringLiterals;

namespace {

// The files and folders below a folder as rclone lists them (folders end with "/"), sorted.
QStringList lsf(const QString &folder)
{
    QString output;
    if (!rcloneCli({ u"lsf"_s, u"-R"_s, folder }, &output, 30000))
        return { u"<rclone lsf failed>"_s };
    QStringList entries = output.split(u'\n', Qt::SkipEmptyParts);
    entries.sort();
    return entries;
}

Job makeJob(qint64 type, const QString &remote, const QString &src, const QString &dst, const JobConfig &config)
{
    Job job;
    job.set(Job::title, u"Job "_s + QString::number(type));
    job.set(Job::type, type);
    job.set(Job::srcRemote, remote);
    job.set(Job::srcPath, src);
    job.set(Job::dstRemote, remote);
    job.set(Job::dstPath, dst);
    job.set(Job::configJson, config.toText());
    job.set(Job::connectionName, u"Test"_s);
    return job;
}

// A sender that records what it was asked and answers after the given delay (never, with -1).
struct RecordingSenders
{
    QList<std::pair<RunNoticeChannel, RunStartedNotice>> started;
    QList<std::pair<RunNoticeChannel, RunFinishedNotice>> finished;
    QList<JobCompletionEmail> emails;
    QList<JobDesktopNotice> desktop;
    RunNoticeChannel stalledChannel = RunNoticeChannel::discord;
    bool stall = false;

    void install()
    {
        JobRunHooks::notifyJobStarted = [this](RunNoticeChannel channel, RunStartedNotice notice) -> QCoro::Task<bool> {
            started.append({ channel, notice });
            co_return true;
        };
        JobRunHooks::notifyJobFinished
            = [this](RunNoticeChannel channel, RunFinishedNotice notice) -> QCoro::Task<bool> {
            finished.append({ channel, notice });
            if (stall && channel == stalledChannel) {
                QTimer never;
                co_await qCoro(&never, &QTimer::timeout);
            }
            co_return true;
        };
        JobRunHooks::sendJobCompletionEmail = [this](JobCompletionEmail email) -> QCoro::Task<bool> {
            emails.append(email);
            co_return true;
        };
        JobRunHooks::showNotificationSyncCompleted = [this](JobDesktopNotice notice) { desktop.append(notice); };
    }
};

} // namespace

// The job runner against a real rclone between folders of one alias remote: each job type's result on
// disk, its History row and the request rclone received (from rclone's debug log), refusals, failures
// and the notices after completion.
class tst_JobRunner : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        m_world = std::make_unique<TestWorld>();
        QVERIFY(m_world->isReady());
        m_log = m_world->dir().filePath(u"rcd.log"_s);
        RcloneDaemon::Options options;
        options.extraArgs = { u"-vv"_s, u"--log-file"_s, m_log };
        QVERIFY2(m_rclone.start(options), m_rclone.output().constData());
    }
    void init()
    {
        // The world is made once for the rclone log; each case starts with empty hooks and tables.
        installSubsystemHooks();
        selectConnection(m_rclone.address(), m_rclone.user(), m_rclone.password());
        m_senders = RecordingSenders {};
        m_senders.install();
        ViewRef::setMainPage(&m_mainPage);
        jobrun::setNoticeTimeout(30000);
        SettingsController &settings = SettingsController::instance();
        settings.updateTelegramNotifyEnabled(false);
        settings.updateSlackNotifyEnabled(false);
        settings.updateDiscordNotifyEnabled(false);
        auto rows = runTask(History::getAll());
        for (const History &row : rows->value())
            runTask(History::remove(*row.get(History::id)));
    }
    void cleanup()
    {
        // A case that failed early leaves its job to end before the monitor forgets it.
        QTRY_VERIFY_WITH_TIMEOUT(!JobStatusNotifier::instance().hasRunningJobs(), 60000);
        ViewRef::setMainPage(nullptr);
        JobRunHooks::reset();
    }

    void jobTypes_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("srcPath");
        QTest::addColumn<QString>("dstPath");
        QTest::addColumn<QString>("customFlags");
        QTest::addColumn<bool>("withResync");
        QTest::addColumn<QString>("listed");
        QTest::addColumn<QStringList>("tree");
        QTest::addColumn<QStringList>("request");

        QTest::newRow("delete") << 3 << u"src"_s << QString() << QString() << false << QString()
                                << QStringList { u"dst/"_s, u"dst/stale.txt"_s }
                                << QStringList { u"\"operations/purge\""_s, u"remote:src"_s };
        QTest::newRow("rename") << 4 << u"src/sub"_s << u"renamed"_s << QString() << false << u"renamed"_s
                                << QStringList { u"b.txt"_s }
                                << QStringList { u"\"sync/move\""_s, u"deleteEmptySrcDirs:true"_s,
                                                 u"MultiThreadStreams:4"_s };
        QTest::newRow("move") << 5 << u"src"_s << u"moved"_s << QString() << false << u"moved"_s
                              << QStringList { u"a.txt"_s, u"sub/"_s, u"sub/b.txt"_s }
                              << QStringList { u"\"sync/move\""_s, u"MultiThreadStreams:4"_s, u"Checkers:8"_s,
                                               u"deleteEmptySrcDirs:true"_s };
        QTest::newRow("new folder") << 6 << u"src"_s << u"dst"_s << QString() << false << u"dst"_s
                                    << QStringList { u"made/"_s, u"stale.txt"_s }
                                    << QStringList { u"\"operations/mkdir\""_s, u"remote:dst/made"_s };
        QTest::newRow("sync") << 7 << u"src"_s << u"dst"_s << QString() << false << u"dst"_s
                              << QStringList { u"a.txt"_s, u"sub/"_s, u"sub/b.txt"_s }
                              << QStringList { u"\"sync/sync\""_s, u"createEmptySrcDirs:true"_s };
        QTest::newRow("bisync first run") << 8 << u"src"_s << u"dst"_s << QString() << true << u"dst"_s
                                          << QStringList { u"a.txt"_s, u"stale.txt"_s, u"sub/"_s, u"sub/b.txt"_s }
                                          << QStringList { u"\"sync/bisync\""_s, u"resync:true"_s };
        QTest::newRow("copy with transfers flag")
            << 9 << u"src"_s << u"dst"_s << u"--transfers 16 --no-update-modtime"_s << false << u"dst"_s
            << QStringList { u"a.txt"_s, u"stale.txt"_s, u"sub/"_s, u"sub/b.txt"_s }
            << QStringList { u"\"sync/copy\""_s, u"Transfers:16"_s, u"NoUpdateModTime:true"_s };
    }
    void jobTypes()
    {
        QFETCH(int, type);
        QFETCH(QString, srcPath);
        QFETCH(QString, dstPath);
        QFETCH(QString, customFlags);
        QFETCH(bool, withResync);
        QFETCH(QString, listed);
        QFETCH(QStringList, tree);
        QFETCH(QStringList, request);

        TestDir dir;
        dir.createFile(u"src/a.txt"_s, "a");
        dir.createFile(u"src/sub/b.txt"_s, "bb");
        dir.createFile(u"dst/stale.txt"_s, "old");
        const QString remote = m_rclone.aliasFor(dir);
        JobConfig config;
        config.customFlags = customFlags;
        Job job = makeJob(type, remote, srcPath, dstPath, config);
        job.set(Job::createFolderName, u"made"_s);
        const qint64 id = runTask(Job::insert(job))->valueOr(-1);
        QVERIFY(id > 0);
        job.set(Job::id, id);

        JobEndWatcher monitor;
        QSignalSpy done(&monitor, &JobEndWatcher::jobCompleted);
        const qint64 logStart = QFileInfo(m_log).size();
        QCOMPARE(runTask(runJob(job, ViewRef(), false, withResync)), std::optional<bool>(true));
        QVERIFY(done.wait(60000));
        QCOMPARE(monitor.endedIds.size(), 1);

        QCOMPARE(lsf(listed.isEmpty() ? dir.path() : dir.filePath(listed)), tree);
        const auto rows = runTask(History::getHistoryOfJob(id))->value();
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rows[0].get(History::status), std::optional<QString>(u"completed"_s));
        QCOMPARE(rows[0].get(History::executionType), std::optional<qint64>(0));
        QVERIFY(runTask(Job::get(id))->value().get(Job::lastExecution).has_value());

        const QString log = readLogFrom(logStart);
        for (const QString &part : request)
            QVERIFY2(log.contains(part), qPrintable(part + u" not in:\n"_s + log.right(3000)));
        // No second data-changing run is started to learn a run's errors.
        QVERIFY(!log.contains(u"core/command"_s));
    }

    // A Move job's editor shows its source and destination alone. What its text still holds from the
    // type it had before (or from an import): filters, limits, custom flags, numbers, runs no part:
    // every file moves.
    void moveRunsWhatItsEditorShows_data()
    {
        QTest::addColumn<QString>("configText");
        QTest::newRow("excluded pattern") << uR"j({"excludeRulesEnabled": ["*.mp3"]})j"_s;
        QTest::newRow("size limit") << uR"j({"maxSizeEnabled": true, "maxSize": "0"})j"_s;
        QTest::newRow("age limit") << uR"j({"maxAgeEnabled": true, "maxAge": "1ms"})j"_s;
        QTest::newRow("depth limit") << uR"j({"maxDepthEnabled": true, "maxDepth": "1"})j"_s;
        QTest::newRow("custom flags") << uR"j({"customFlags": "--max-depth 1"})j"_s;
        // A number no run can use refuses a sync; a move does not show it.
        QTest::newRow("no transfer slot") << uR"j({"transfers": 0, "excludeRulesEnabled": ["*.txt"]})j"_s;
    }
    void moveRunsWhatItsEditorShows()
    {
        QFETCH(QString, configText);
        TestDir dir;
        dir.createFile(u"src/song.mp3"_s, "mp3 bytes");
        dir.createFile(u"src/docs/deep/notes.txt"_s, "notes of some length");
        const QString remote = m_rclone.aliasFor(dir);
        Job job = makeJob(5, remote, u"src"_s, u"dst"_s, JobConfig());
        job.set(Job::configJson, configText);
        const qint64 id = runTask(Job::insert(job))->valueOr(-1);
        QVERIFY(id > 0);
        job.set(Job::id, id);

        JobEndWatcher monitor;
        QSignalSpy done(&monitor, &JobEndWatcher::jobCompleted);
        QCOMPARE(runTask(runJob(job, ViewRef())), std::optional<bool>(true));
        QVERIFY(done.wait(60000));
        QCOMPARE(lsf(dir.filePath(u"dst"_s)),
                 (QStringList { u"docs/"_s, u"docs/deep/"_s, u"docs/deep/notes.txt"_s, u"song.mp3"_s }));
        QVERIFY(!QFileInfo::exists(dir.filePath(u"src/song.mp3"_s)));
        QVERIFY(!QFileInfo::exists(dir.filePath(u"src/docs/deep/notes.txt"_s)));
        QCOMPARE(runTask(History::getHistoryOfJob(id))->value().value(0).get(History::status),
                 std::optional<QString>(u"completed"_s));
    }

    // A Copy follows the storage page's empty-folders box, which its editor shows.
    void copyFollowsTheEmptyFoldersBox_data()
    {
        QTest::addColumn<bool>("createEmptyDir");
        QTest::newRow("checked") << true;
        QTest::newRow("unchecked") << false;
    }
    void copyFollowsTheEmptyFoldersBox()
    {
        QFETCH(bool, createEmptyDir);
        TestDir dir;
        dir.createFile(u"src/a.txt"_s, "a");
        dir.createDir(u"src/empty/inner"_s);
        const QString remote = m_rclone.aliasFor(dir);
        JobConfig config;
        config.createEmptyDir = createEmptyDir;
        Job job = makeJob(9, remote, u"src"_s, u"dst"_s, config);
        const qint64 id = runTask(Job::insert(job))->valueOr(-1);
        job.set(Job::id, id);

        JobEndWatcher monitor;
        QSignalSpy done(&monitor, &JobEndWatcher::jobCompleted);
        QCOMPARE(runTask(runJob(job, ViewRef())), std::optional<bool>(true));
        QVERIFY(done.wait(60000));
        const QStringList withEmpty { u"a.txt"_s, u"empty/"_s, u"empty/inner/"_s };
        QCOMPARE(lsf(dir.filePath(u"dst"_s)), createEmptyDir ? withEmpty : QStringList { u"a.txt"_s });
    }

    // One file that cannot be written (a folder of its name stands at the destination) ends the run
    // "error" with that file's line.
    void copyWithFailingFile()
    {
        TestDir dir;
        dir.createFile(u"src/ok.txt"_s, "ok");
        dir.createFile(u"src/clash.txt"_s, "x");
        dir.createFile(u"dst/clash.txt/inside"_s, "y");
        const QString remote = m_rclone.aliasFor(dir);
        JobConfig config;
        config.retries = 1;
        Job job = makeJob(9, remote, u"src"_s, u"dst"_s, config);
        const qint64 id = runTask(Job::insert(job))->valueOr(-1);
        job.set(Job::id, id);
        SettingsController::instance().updateTelegramNotifyEnabled(true);
        SettingsController::instance().updateSlackNotifyEnabled(true);

        JobEndWatcher monitor;
        QSignalSpy done(&monitor, &JobEndWatcher::jobCompleted);
        QCOMPARE(runTask(runJob(job, ViewRef())), std::optional<bool>(true));
        QVERIFY(done.wait(60000));
        const History row = runTask(History::getHistoryOfJob(id))->value().value(0);
        QCOMPARE(row.get(History::status), std::optional<QString>(u"error"_s));
        const QString details = row.get(History::failureDetails).value_or(QString());
        // The file's own line, or the group's last error naming it when rclone lists no file error.
        QVERIFY2(details.startsWith(u"clash.txt : "_s) || details.startsWith(u"Failure detail: "_s),
                 qPrintable(details));
        QVERIFY2(details.contains(u"clash.txt"_s), qPrintable(details));
        QVERIFY(!details.contains(u'\n'));
        QTRY_COMPARE_WITH_TIMEOUT(m_senders.finished.size(), 2, 10000);
        QVERIFY(m_senders.finished[0].second.hasErrors);
        QCOMPARE(m_senders.started.size(), 2);
        QCOMPARE(m_senders.started[0].first, RunNoticeChannel::telegram);
        QCOMPARE(m_senders.started[1].second.savedJobId, std::optional<qint64>(id));
        SettingsController::instance().updateTelegramNotifyEnabled(false);
        SettingsController::instance().updateSlackNotifyEnabled(false);
    }

    // Refusals: a run already recorded as running, a second start while the first is being sent, and
    // rclone's own refusal, which is recorded as a failed run.
    void refusals()
    {
        TestDir dir;
        dir.createFile(u"src/a.txt"_s, "a");
        const QString remote = m_rclone.aliasFor(dir);
        Job job = makeJob(9, remote, u"src"_s, u"dst"_s, JobConfig());
        const qint64 id = runTask(Job::insert(job))->valueOr(-1);
        job.set(Job::id, id);

        History running;
        running.set(History::jobId, id);
        running.set(History::status, u"running"_s);
        const qint64 runningRow = *runTask(History::insert(running));
        QCOMPARE(runTask(runJob(job, ViewRef())), std::optional<bool>(false));
        QCOMPARE(m_world->coreUi().snackBars, QStringList { u"Job \"Job 9\" is already running"_s });
        runTask(History::remove(runningRow));

        // A scheduled minute and a double press: the second start comes before rclone has answered.
        JobEndWatcher monitor;
        QSignalSpy done(&monitor, &JobEndWatcher::jobCompleted);
        auto first = runJob(job, ViewRef(), true);
        QCOMPARE(runTask(runJob(job, ViewRef())), std::optional<bool>(false));
        QCOMPARE(runTask(std::move(first)), std::optional<bool>(true));
        QVERIFY(done.wait(60000));
        QCOMPARE(monitor.endedIds.size(), 1);
        auto rows = runTask(History::getHistoryOfJob(id))->value();
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rows[0].get(History::executionType), std::optional<qint64>(1));

        // rclone refuses a filter it cannot read: false, and the run is in the history as an error.
        JobConfig bad;
        bad.maxSize = u"lots"_s;
        bad.maxSizeEnabled = true;
        Job refused = makeJob(9, remote, u"src"_s, u"dst2"_s, bad);
        const qint64 refusedId = runTask(Job::insert(refused))->valueOr(-1);
        refused.set(Job::id, refusedId);
        QCOMPARE(runTask(runJob(refused, ViewRef())), std::optional<bool>(false));
        rows = runTask(History::getHistoryOfJob(refusedId))->value();
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rows[0].get(History::status), std::optional<QString>(u"error"_s));
        QVERIFY(rows[0].get(History::failureDetails)->startsWith(u"Failure detail: rclone did not accept the job"_s));
        QCOMPARE(monitor.endedIds.size(), 1);

        // Preparation failures send nothing and write nothing.
        Job noConfig = makeJob(9, remote, u"src"_s, u"dst"_s, JobConfig());
        noConfig.set(Job::configJson, u"{\"transfers\":\"many\"}"_s);
        QCOMPARE(runTask(runJob(noConfig, ViewRef())), std::optional<bool>(false));
        Job unknownType = makeJob(42, remote, u"src"_s, u"dst"_s, JobConfig());
        QCOMPARE(runTask(runJob(unknownType, ViewRef())), std::optional<bool>(false));
        QCOMPARE(runTask(runJob(std::nullopt, ViewRef())), std::optional<bool>(false));
        QCOMPARE(runTask(History::getAll())->value().size(), 2);
    }

    // A Delete job purges its path: one that rclone resolves to the remote's root, or to a place above it,
    // is refused before anything is sent or written.
    void deleteOfTheRootRefused_data()
    {
        QTest::addColumn<QString>("path");
        QTest::newRow("empty") << QString();
        QTest::newRow("slash") << u"/"_s;
        QTest::newRow("folder and back") << u"work/.."_s;
        QTest::newRow("above the root") << u"../outside"_s;
    }
    void deleteOfTheRootRefused()
    {
        QFETCH(QString, path);
        // An alias onto a folder inside the test's own: a path climbing out of it stays in a temporary folder.
        TestDir dir;
        dir.createFile(u"inner/work/a.txt"_s, "a");
        dir.createFile(u"outside/keep.txt"_s, "k");
        const QString remote = u"inner"_s + QString::number(++m_innerAliases);
        QVERIFY(m_rclone.createAliasRemote(remote, dir.filePath(u"inner"_s)));
        const QStringList before = lsf(dir.path());
        Job job = makeJob(3, remote, path, QString(), JobConfig());
        const qint64 id = runTask(Job::insert(job))->valueOr(-1);
        job.set(Job::id, id);
        const qint64 logStart = QFileInfo(m_log).size();

        QCOMPARE(runTask(runJob(job, ViewRef())), std::optional<bool>(false));
        QVERIFY(runTask(History::getHistoryOfJob(id))->value().isEmpty());
        QVERIFY(!readLogFrom(logStart).contains(u"operations/purge"_s));
        QCOMPARE(lsf(dir.path()), before);
    }

    // A bisync without its first resync fails in rclone: its own status makes the run an error, and no
    // second run is started to find out.
    void bisyncFailureFromItsOwnStatus()
    {
        TestDir dir;
        dir.createFile(u"src/a.txt"_s, "a");
        dir.createDir(u"dst"_s);
        const QString remote = m_rclone.aliasFor(dir);
        Job job = makeJob(8, remote, u"src"_s, u"dst"_s, JobConfig());
        const qint64 id = runTask(Job::insert(job))->valueOr(-1);
        job.set(Job::id, id);
        JobEndWatcher monitor;
        QSignalSpy done(&monitor, &JobEndWatcher::jobCompleted);
        const qint64 logStart = QFileInfo(m_log).size();
        QCOMPARE(runTask(runJob(job, ViewRef())), std::optional<bool>(true));
        QVERIFY(done.wait(60000));
        const History row = runTask(History::getHistoryOfJob(id))->value().value(0);
        QCOMPARE(row.get(History::status), std::optional<QString>(u"error"_s));
        QVERIFY(row.get(History::failureDetails).value_or(QString()).startsWith(u"Failure detail: "_s));
        // Time passes on purpose: no command may follow the failure.
        QTest::qWait(300);
        QVERIFY(!readLogFrom(logStart).contains(u"core/command"_s));
        QCOMPARE(lsf(dir.filePath(u"dst"_s)), QStringList());
    }

    // A job the monitor has to give up (rclone stops answering about it) ends its run "error", with the
    // reason the monitor kept.
    void givenUpJobIsAnError()
    {
        FakeHttpServer fake;
        QVERIFY(fake.listen());
        fake.setHandler([](const FakeHttpServer::Request &request) -> std::optional<FakeHttpServer::Response> {
            const QString path = request.path.mid(1);
            if (path == u"sync/copy"_s)
                return FakeHttpServer::Response::fromJson(QJsonObject { { u"jobid"_s, 77 } });
            if (path == u"job/status"_s)
                return FakeHttpServer::Response::fromJson(QJsonObject { { u"error"_s, u"gone"_s } }, 500);
            if (path == u"core/stats"_s || path == u"core/transferred"_s)
                return FakeHttpServer::Response::fromJson(QJsonObject());
            return std::nullopt;
        });
        selectConnection(fake.baseUrl());
        Job job = makeJob(9, u"remote"_s, u"src"_s, u"dst"_s, JobConfig());
        const qint64 id = runTask(Job::insert(job))->valueOr(-1);
        job.set(Job::id, id);
        JobEndWatcher monitor;
        QSignalSpy done(&monitor, &JobEndWatcher::jobCompleted);
        QCOMPARE(runTask(runJob(job, ViewRef())), std::optional<bool>(true));
        QVERIFY(done.wait(60000));
        const History row = runTask(History::getHistoryOfJob(id))->value().value(0);
        QCOMPARE(row.get(History::status), std::optional<QString>(u"error"_s));
        // The group's last error: the status refusal the monitor kept seeing until it gave up.
        QCOMPARE(row.get(History::failureDetails),
                 std::optional<QString>(u"Failure detail: Failed to get job status. Status Code: 500"_s));
    }

    // A sender that never answers holds neither the monitor nor the senders after it.
    void stalledSender()
    {
        TestDir dir;
        dir.createFile(u"src/a.txt"_s, "a");
        const QString remote = m_rclone.aliasFor(dir);
        Job job = makeJob(9, remote, u"src"_s, u"dst"_s, JobConfig());
        const qint64 id = runTask(Job::insert(job))->valueOr(-1);
        job.set(Job::id, id);

        jobrun::setNoticeTimeout(500);
        SettingsController::instance().updateTelegramNotifyEnabled(true);
        SettingsController::instance().updateDiscordNotifyEnabled(true);
        m_senders.stall = true;
        m_senders.stalledChannel = RunNoticeChannel::telegram;
        JobEndWatcher monitor;
        QSignalSpy done(&monitor, &JobEndWatcher::jobCompleted);
        QCOMPARE(runTask(runJob(job, ViewRef(), true)), std::optional<bool>(true));
        // The callback returns before any completion notice has gone out.
        QVERIFY(done.wait(60000));
        QTRY_COMPARE_WITH_TIMEOUT(m_senders.finished.size(), 2, 10000);
        QCOMPARE(m_senders.finished[1].first, RunNoticeChannel::discord);
        // The desktop notice of this run (earlier cases' notices may still arrive).
        const QString groupId = JobGroupInfo::keyOfJob(monitor.endedIds.last());
        const auto thisRun = [this, groupId]() -> std::optional<JobDesktopNotice> {
            for (const JobDesktopNotice &notice : m_senders.desktop) {
                if (notice.groupId == groupId)
                    return notice;
            }
            return std::nullopt;
        };
        QTRY_VERIFY_WITH_TIMEOUT(thisRun().has_value(), 5000);
        QCOMPARE(thisRun()->title, u"Job 9"_s);
        QCOMPARE(thisRun()->executionLine, u"Execution Type Scheduled\n"_s);
        SettingsController::instance().updateTelegramNotifyEnabled(false);
        SettingsController::instance().updateDiscordNotifyEnabled(false);
    }

    void customFlags_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        QTest::newRow("empty") << QString() << QString();
        QTest::newRow("blanks") << u"   "_s << QString();
        QTest::newRow("mixed") << u"--fast-list --bwlimit 10M --dry-run"_s
                               << u"fast-list=bool:true bwlimit=QString:10M dry-run=bool:true"_s;
        QTest::newRow("stray word") << u"--transfers 16 stray"_s << u"transfers=qlonglong:16"_s;
        QTest::newRow("twice") << u"--retries 3 --transfers 2 --retries 5"_s
                               << u"retries=qlonglong:5 transfers=qlonglong:2"_s;
        QTest::newRow("fraction") << u"--min-size 1.5"_s << u"min-size=double:1.5"_s;
        QTest::newRow("hex and case") << u"--a 0x1F --b FALSE --c -7"_s
                                      << u"a=qlonglong:31 b=bool:false c=qlonglong:-7"_s;
        // Written with "=", as on rclone's command line: split there.
        QTest::newRow("equals") << u"--name=value --transfers=16 --fast-list"_s
                                << u"name=QString:value transfers=qlonglong:16 fast-list=bool:true"_s;
    }
    void customFlags()
    {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        QStringList parts;
        for (const auto &[name, value] : parseCustomFlags(text))
            parts << name + u'=' + QString::fromLatin1(value.typeName()) + u':' + value.toString();
        QCOMPARE(parts.join(u' '), expected);
    }

    // The installed transfer monitor follows the run: its completion saves the run's History row and sends
    // the finished notices, and a second run right after it (the monitor's generation unchanged) does too.
    void followedByTheTransferMonitor()
    {
        TestDir dir;
        dir.createFile(u"src/a.txt"_s, "a");
        dir.createFile(u"src/sub/b.txt"_s, "bb");
        const QString remote = m_rclone.aliasFor(dir);
        SettingsController::instance().updateSlackNotifyEnabled(true);
        for (int run = 1; run <= 2; ++run) {
            const QString target = u"dst"_s + QString::number(run);
            Job job = makeJob(9, remote, u"src"_s, target, JobConfig {});
            const qint64 id = runTask(Job::insert(job))->valueOr(-1);
            QVERIFY(id > 0);
            job.set(Job::id, id);
            QSignalSpy ended(&JobStatusNotifier::instance(), &JobStatusNotifier::jobEnded);
            QCOMPARE(runTask(runJob(job, ViewRef(), false, false)), std::optional<bool>(true));
            QVERIFY(ended.wait(60000));
            QTRY_COMPARE_WITH_TIMEOUT(m_senders.finished.size(), run, 30000);
            const auto rows = runTask(History::getHistoryOfJob(id))->value();
            QCOMPARE(rows.size(), 1);
            QCOMPARE(rows[0].get(History::status), std::optional<QString>(u"completed"_s));
            QCOMPARE(m_senders.finished.last().second.totalFiles, 2);
            QCOMPARE(m_senders.finished.last().second.totalBytes, 3);
            QCOMPARE(lsf(dir.filePath(target)), (QStringList { u"a.txt"_s, u"sub/"_s, u"sub/b.txt"_s }));
        }
    }

    // With the senders installed, a run's start and end notices reach the chat service (a fake of its HTTP
    // interface): the runner's notices go out through the real sender.
    void noticesReachTheChatService()
    {
        FakeHttpServer server;
        QVERIFY(server.listen());
        const QString token = u"42:test-token"_s;
        server.setResponse(u"/bot"_s + token + u"/sendMessage"_s,
                           FakeHttpServer::Response::fromJson({ { u"ok"_s, true } }));
        TelegramService::setApiBaseUrl(server.baseUrl());
        JobRunSenders::install();
        SettingsController &settings = SettingsController::instance();
        SettingsState state = settings.state();
        state.telegramNotifyEnabled = true;
        state.telegramToken = token;
        state.telegramChatId = u"-1001"_s;
        settings.setState(state);

        TestDir dir;
        dir.createFile(u"src/a.txt"_s, "a");
        Job job = makeJob(9, m_rclone.aliasFor(dir), u"src"_s, u"dst"_s, JobConfig {});
        job.set(Job::title, u"Nightly photos"_s);
        const qint64 id = runTask(Job::insert(job))->valueOr(-1);
        QVERIFY(id > 0);
        job.set(Job::id, id);
        QCOMPARE(runTask(runJob(job, ViewRef(), false, false)), std::optional<bool>(true));
        QTRY_COMPARE_WITH_TIMEOUT(server.requests().size(), 2, 60000);
        const QString started = server.requests()[0].json().value(u"text"_s).toString();
        const QString finished = server.requests()[1].json().value(u"text"_s).toString();
        QVERIFY2(started.contains(u"Nightly photos"_s), qPrintable(started));
        QVERIFY2(finished.contains(u"Nightly photos"_s), qPrintable(finished));
        QVERIFY2(finished != started, qPrintable(finished));
        QCOMPARE(server.requests()[1].json().value(u"chat_id"_s), QJsonValue(u"-1001"_s));
    }

    // The figures a run's completion takes from its group: the elapsed seconds History keeps (whole seconds
    // of the transfer time, no text in between), the failure details and the mail's outcome.
    void groupFigures()
    {
        JobGroupInfo group(u"dst"_s, u"remote"_s, JobGroupInfo::keyOfJob(7), JobGroupType::copy, u"src"_s,
                           u"remote"_s, QDateTime(), true);
        group.transferTime = 3725.9;
        QCOMPARE(jobrun::elapsedSeconds(group), 3725);
        QCOMPARE(group.transferTimeDisplay(), u"01:02:05"_s);
        // Past 99 hours the seconds stay whole.
        group.transferTime = 360000.5;
        QCOMPARE(jobrun::elapsedSeconds(group), 360000);
        group.transferTime = -1;
        QCOMPARE(jobrun::elapsedSeconds(group), 0);
        const auto item = [](const QString &name, const QString &error) {
            TransferredItem file;
            file.name = name;
            if (!error.isEmpty())
                file.error = error;
            return file;
        };
        group.transferredItems = { item(u"a"_s, QString()), item(u"b"_s, u"denied"_s), item(u"c"_s, u"gone"_s) };
        QCOMPARE(jobrun::failureDetails(group), u"b : denied\nc : gone"_s);
        group.transferredItems.clear();
        group.errorMessage = u"boom"_s;
        QCOMPARE(jobrun::failureDetails(group), u"Failure detail: boom"_s);

        group.errors = 2;
        group.totalTransfers = 10;
        group.transfers = 4;
        QCOMPARE(jobrun::emailOutcome(group), RunMailOutcome::partial);
        group.transfers = 0;
        QCOMPARE(jobrun::emailOutcome(group), RunMailOutcome::failed);
        group.isCancelJob = true;
        QCOMPARE(jobrun::emailOutcome(group), RunMailOutcome::cancelled);
    }

private:
    QString readLogFrom(qint64 offset)
    {
        QFile file(m_log);
        if (!file.open(QIODevice::ReadOnly))
            return {};
        file.seek(offset);
        return QString::fromUtf8(file.readAll());
    }

    std::unique_ptr<TestWorld> m_world;
    RcloneDaemon m_rclone;
    QString m_log;
    int m_innerAliases = 0;
    RecordingSenders m_senders;
    QObject m_mainPage;
};

QTEST_GUILESS_MAIN(tst_JobRunner)
#include "tst_JobRunner.moc"
