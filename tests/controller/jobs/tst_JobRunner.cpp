#include "controller/SubsystemHooks.h"
#include "controller/jobs/JobManagerRules.h"
#include "controller/jobs/JobRunner.h"
#include "controller/jobs/JobStatusNotifier.h"
#include "controller/notify/DiscordClient.h"
#include "controller/notify/DiscordService.h"
#include "controller/notify/EmailService.h"
#include "controller/notify/SlackService.h"
#include "controller/notify/TelegramService.h"
#include "controller/settings/SettingsController.h"
#include "db/History.h"
#include "l10n/AppLocalizations.h"
#include "l10n/AppLocalizationsFrame.h"
#include "l10n/InterfaceLanguage.h"
#include "model/JobConfig.h"
#include "model/SettingsState.h"
#include "model/TransferredItem.h"
#include "support/ApiTestSupport.h"
#include "support/FakeHttpServer.h"
#include "support/JobEndWatcher.h"
#include "support/NotificationMock.h"
#include "support/RcloneCli.h"
#include "support/RcloneDaemon.h"
#include "support/RunTask.h"
#include "support/SmtpTestServer.h"
#include "support/TestCertificate.h"
#include "support/TestWorld.h"

#include <QDBusConnection>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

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

// Saves the job and gives it the id it was saved under (-1 when it could not be saved).
qint64 saveJob(Job &job)
{
    const qint64 id = runTask(Job::insert(job))->valueOr(-1);
    job.set(Job::id, id);
    return id;
}

const QString telegramToken = u"42:test-token"_s;
const QString telegramPath = u"/bot"_s + telegramToken + u"/sendMessage"_s;
const QString slackPath = u"/chat.postMessage"_s;
const QString discordChannelPath = u"/api/v10/users/@me/channels"_s;
const QString discordMessagePath = u"/api/v10/channels/555/messages"_s;
const QString relayPath = u"/email-relay"_s;

// Summary and body of every notification the mock daemon was asked to show.
QList<std::pair<QString, QString>> shownNotifications()
{
    QList<std::pair<QString, QString>> shown;
    for (const QVariantList &arguments : NotificationMock::notifyArguments()) {
        if (arguments.size() >= 5)
            shown.append({ arguments.at(3).toString(), arguments.at(4).toString() });
    }
    return shown;
}

std::optional<QString> notificationBodyOf(const QString &summary)
{
    for (const auto &[title, body] : shownNotifications()) {
        if (title == summary)
            return body;
    }
    return std::nullopt;
}

FakeHttpServer::Response answering(int status, int delayMs = 0)
{
    FakeHttpServer::Response response = FakeHttpServer::Response::fromJson({ { u"ok"_s, false } }, status);
    response.delayMs = delayMs;
    return response;
}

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
        // The desktop notices go to a notification daemon of python3-dbusmock on the private session bus
        // of dbus-run-session.
        if (!qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS") && QDBusConnection::sessionBus().isConnected()) {
            QVERIFY(m_notificationDaemon.start());
        }
        m_certificate = TestCertificate::create(m_certificateDir.createDir(u"smtp"_s));
        QVERIFY(m_certificate.isValid());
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
        ViewRef::setMainPage(&m_mainPage);
        jobrun::setNoticeTimeout(30000);

        // The chat services and the mail relay: one scripted server of ours that answers every notice.
        m_services = std::make_unique<FakeHttpServer>();
        QVERIFY(m_services->listen());
        const QString base = m_services->baseUrl();
        TelegramService::setApiBaseUrl(base);
        SlackService::setApiBaseUrl(base);
        DiscordService::setRestBaseUrl(base);
        DiscordService::setActiveGateway(std::make_shared<DiscordRestClient>(base, u"bot"_s));
        EmailTransport transport = EmailService::transport();
        transport.relayBaseUrl = base;
        transport.smtp.caFile = m_certificate.certificatePath;
        EmailService::setTransport(transport);
        m_services->setResponse(telegramPath, FakeHttpServer::Response::fromJson({ { u"ok"_s, true } }));
        m_services->setResponse(slackPath, FakeHttpServer::Response::fromJson({ { u"ok"_s, true } }));
        m_services->setResponse(discordChannelPath, FakeHttpServer::Response::fromJson({ { u"id"_s, u"555"_s } }));
        m_services->setResponse(discordMessagePath, FakeHttpServer::Response::fromJson({}));
        m_services->setResponse(relayPath, FakeHttpServer::Response::fromJson({}));

        // Every channel configured and switched off; each case switches on what it sends.
        SettingsController &settings = SettingsController::instance();
        SettingsState state = settings.state();
        state.telegramNotifyEnabled = false;
        state.telegramToken = telegramToken;
        state.telegramChatId = u"-1001"_s;
        state.slackNotifyEnabled = false;
        state.slackBotToken = u"xoxb-bot"_s;
        state.slackUserId = u"U0DEFAULT"_s;
        state.discordNotifyEnabled = false;
        state.discordUserId = u"80351110224678912"_s;
        state.notifyJobCompletion = false;
        state.emailServiceType = EmailServiceType::vantrelRelay;
        state.notificationRecipients = { u"ops@example.com"_s };
        state.notifyOnlyForJobsLargerThan = 0;
        state.showSyncCompletedNotification = true;
        settings.setState(state);
        if (m_notificationDaemon.isRunning())
            NotificationMock::call(u"ClearCalls"_s, {});
        auto rows = runTask(History::getAll());
        for (const History &row : rows->value())
            runTask(History::remove(*row.get(History::id)));
    }
    void cleanup()
    {
        // A case that failed early leaves its job to end before the monitor forgets it.
        QTRY_VERIFY_WITH_TIMEOUT(!JobStatusNotifier::instance().hasRunningJobs(), 60000);
        ViewRef::setMainPage(nullptr);
        DiscordService::setActiveGateway(nullptr);
        SlackService::pendingJobChannel().clear();
        SlackService::pendingJobUser().clear();
        SlackService::runningJobChannel().clear();
        SlackService::runningJobUser().clear();
        m_services.reset();
    }
    void cleanupTestCase() { m_notificationDaemon.stop(); }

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
        const qint64 id = saveJob(job);
        QVERIFY(id > 0);

        JobEndWatcher monitor;
        QSignalSpy done(&monitor, &JobEndWatcher::jobCompleted);
        const qint64 logStart = QFileInfo(m_log).size();
        QCOMPARE(runTask(runJob(job, ViewRef(), RunExecution::manual, withResync)), std::optional<bool>(true));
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
        const qint64 id = saveJob(job);
        QVERIFY(id > 0);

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
        saveJob(job);

        JobEndWatcher monitor;
        QSignalSpy done(&monitor, &JobEndWatcher::jobCompleted);
        QCOMPARE(runTask(runJob(job, ViewRef())), std::optional<bool>(true));
        QVERIFY(done.wait(60000));
        const QStringList withEmpty { u"a.txt"_s, u"empty/"_s, u"empty/inner/"_s };
        QCOMPARE(lsf(dir.filePath(u"dst"_s)), createEmptyDir ? withEmpty : QStringList { u"a.txt"_s });
    }

    // One file that cannot be written (a folder of its name stands at the destination) ends the run
    // "error" with that file's line. Its notices say so: the chat services in order around the mail, the
    // Slack notices in the channel of the command that asked for the saved job.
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
        const qint64 id = saveJob(job);
        SettingsController::instance().updateTelegramNotifyEnabled(true);
        SettingsController::instance().updateSlackNotifyEnabled(true);
        SettingsController::instance().updateNotifyJobCompletion(true);
        SlackService::recordCommandOrigin(id, u"C0COMMAND"_s, QString());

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
        QTRY_COMPARE_WITH_TIMEOUT(m_services->requests().size(), 5, 30000);
        const QList<FakeHttpServer::Request> sent = m_services->requests();
        QCOMPARE(paths(sent), (QStringList { telegramPath, slackPath, relayPath, telegramPath, slackPath }));
        QCOMPARE(sent[1].json().value(u"channel"_s).toString(), u"C0COMMAND"_s);
        QCOMPARE(sent[4].json().value(u"channel"_s).toString(), u"C0COMMAND"_s);
        // One of its two files arrived: the run completed in part (the file that failed still counts among the
        // run's files, though rclone's own count leaves it out).
        QVERIFY2(sent[2].json().value(u"title"_s).toString().startsWith(u"[Vantrel] PARTIAL"_s),
                 qPrintable(sent[2].json().value(u"title"_s).toString()));
        const QString finished = sent[3].json().value(u"text"_s).toString();
        QVERIFY2(finished.startsWith(u"⚠️ Vantrel Job completed with errors"_s), qPrintable(finished));
    }

    // Refusals: a run already recorded as running, a second start while the first is being sent, and
    // rclone's own refusal, which is recorded as a failed run.
    void refusals()
    {
        TestDir dir;
        dir.createFile(u"src/a.txt"_s, "a");
        const QString remote = m_rclone.aliasFor(dir);
        Job job = makeJob(9, remote, u"src"_s, u"dst"_s, JobConfig());
        const qint64 id = saveJob(job);

        History running;
        running.set(History::jobId, id);
        running.set(History::status, u"running"_s);
        const qint64 runningRow = *runTask(History::insert(running));
        QCOMPARE(runTask(runJob(job, ViewRef())), std::optional<bool>(false));
        QCOMPARE(m_world->coreUi().snackBars, QStringList { u"Job \"Job 9\" is already running"_s });
        // The refusal reads in the interface language.
        InterfaceLanguage::instance().setLocale(u"de"_s);
        QCOMPARE(runTask(runJob(job, ViewRef())), std::optional<bool>(false));
        InterfaceLanguage::instance().setLocale(u"en"_s);
        QCOMPARE(m_world->coreUi().snackBars.last(), u"Job \"Job 9\" läuft bereits"_s);
        runTask(History::remove(runningRow));

        // A scheduled minute and a double press: the second start comes before rclone has answered.
        JobEndWatcher monitor;
        QSignalSpy done(&monitor, &JobEndWatcher::jobCompleted);
        auto first = runJob(job, ViewRef(), RunExecution::scheduled);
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
        // In German the row keeps its marker and holds German words, which the history shows without it.
        {
            const auto back = qScopeGuard([] { InterfaceLanguage::instance().setLocale(u"en"_s); });
            QVERIFY(InterfaceLanguage::instance().setLocale(u"de"_s));
            QCOMPARE(runTask(runJob(refused, ViewRef())), std::optional<bool>(false));
        }
        rows = runTask(History::getHistoryOfJob(refusedId))->value();
        QCOMPARE(rows.size(), 2);
        QStringList german;
        for (const History &row : std::as_const(rows)) {
            const QString details = row.get(History::failureDetails).value_or(QString());
            if (!details.startsWith(u"Failure detail: rclone did not accept the job"_s)) {
                german << details;
                // The rest of this test counts the history's rows without this one.
                QVERIFY(runTask(History::remove(row.get(History::id).value_or(-1)))->ok());
            }
        }
        QCOMPARE(german.size(), 1);
        QVERIFY2(german.first().startsWith(u"Failure detail: rclone hat den Job nicht angenommen"_s),
                 qPrintable(german.first()));
        const auto shownRows = jobmanager::errorDetailRows(german.first());
        QCOMPARE(shownRows.size(), 1);
        QCOMPARE(shownRows.first().first, QString());
        QVERIFY(shownRows.first().second.startsWith(u"rclone hat den Job nicht angenommen"_s));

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
    // A Move or a Rename takes from its source what it moved: from the root it would take the whole remote
    // (an alias's root stands for a disk's here), so it is refused the same way.
    void deleteOfTheRootRefused_data()
    {
        QTest::addColumn<qint64>("type");
        QTest::addColumn<QString>("path");
        for (const auto &[type, word] :
             { std::pair(qint64(3), "delete"), std::pair(qint64(5), "move"), std::pair(qint64(4), "rename") }) {
            const QByteArray name(word);
            QTest::newRow(QByteArray(name + " empty").constData()) << type << QString();
            QTest::newRow(QByteArray(name + " slash").constData()) << type << u"/"_s;
            QTest::newRow(QByteArray(name + " folder and back").constData()) << type << u"work/.."_s;
            QTest::newRow(QByteArray(name + " above the root").constData()) << type << u"../outside"_s;
        }
    }
    void deleteOfTheRootRefused()
    {
        QFETCH(qint64, type);
        QFETCH(QString, path);
        // An alias onto a folder inside the test's own: a path climbing out of it stays in a temporary folder.
        TestDir dir;
        dir.createFile(u"inner/work/a.txt"_s, "a");
        dir.createFile(u"outside/keep.txt"_s, "k");
        const QString remote = u"inner"_s + QString::number(++m_innerAliases);
        QVERIFY(m_rclone.createAliasRemote(remote, dir.filePath(u"inner"_s)));
        const QStringList before = lsf(dir.path());
        const QString elsewhere = u"away"_s + QString::number(m_innerAliases);
        QVERIFY(m_rclone.createAliasRemote(elsewhere, dir.filePath(u"outside"_s)));
        Job job = makeJob(type, remote, path, type == 3 ? QString() : u"moved"_s, JobConfig());
        if (type == 5)
            job.set(Job::dstRemote, elsewhere);
        const qint64 id = saveJob(job);
        const qint64 logStart = QFileInfo(m_log).size();

        QCOMPARE(runTask(runJob(job, ViewRef())), std::optional<bool>(false));
        QVERIFY(runTask(History::getHistoryOfJob(id))->value().isEmpty());
        const QString log = readLogFrom(logStart);
        QVERIFY(!log.contains(u"operations/purge"_s));
        QVERIFY(!log.contains(u"sync/move"_s));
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
        const qint64 id = saveJob(job);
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
        const qint64 id = saveJob(job);
        JobEndWatcher monitor;
        QSignalSpy done(&monitor, &JobEndWatcher::jobCompleted);
        QCOMPARE(runTask(runJob(job, ViewRef())), std::optional<bool>(true));
        QVERIFY(done.wait(60000));
        const History row = runTask(History::getHistoryOfJob(id))->value().value(0);
        QCOMPARE(row.get(History::status), std::optional<QString>(u"error"_s));
        // The group's last error: the status refusal the monitor kept seeing until it gave up.
        QCOMPARE(row.get(History::failureDetails),
                 std::optional<QString>(u"Failure detail: Failed to get job status. Status Code: 500. rclone: gone"_s));
    }

    // A service that never answers holds neither the monitor nor the notices after it: Telegram's server
    // answers long after the notices' time limit (but within its client's own), Discord still gets both
    // notices and the desktop shows the run's end.
    void stalledSender()
    {
        if (!m_notificationDaemon.isRunning())
            QSKIP("needs a private session bus: run under dbus-run-session");
        TestDir dir;
        dir.createFile(u"src/a.txt"_s, "a");
        const QString remote = m_rclone.aliasFor(dir);
        Job job = makeJob(9, remote, u"src"_s, u"dst"_s, JobConfig());
        job.set(Job::title, u"Stalled notices"_s);
        saveJob(job);

        jobrun::setNoticeTimeout(500);
        SettingsController::instance().updateTelegramNotifyEnabled(true);
        SettingsController::instance().updateDiscordNotifyEnabled(true);
        m_services->setResponse(telegramPath, answering(200, 20000));
        JobEndWatcher monitor;
        QSignalSpy done(&monitor, &JobEndWatcher::jobCompleted);
        QCOMPARE(runTask(runJob(job, ViewRef(), RunExecution::scheduled)), std::optional<bool>(true));
        // The callback returns before any completion notice has gone out.
        QVERIFY(done.wait(60000));
        QTRY_COMPARE_WITH_TIMEOUT(m_services->requestCount(discordMessagePath), 2, 10000);
        const QList<FakeHttpServer::Request> sent = m_services->requests();
        QCOMPARE(paths(sent),
                 (QStringList { telegramPath, discordChannelPath, discordMessagePath, telegramPath, discordChannelPath,
                                discordMessagePath }));
        const QString finished = sent[5].json().value(u"content"_s).toString();
        QVERIFY2(finished.startsWith(u"✅ Vantrel job completed"_s), qPrintable(finished));
        QTRY_VERIFY_WITH_TIMEOUT(notificationBodyOf(u"Stalled notices"_s).has_value(), 10000);
        QCOMPARE(*notificationBodyOf(u"Stalled notices"_s),
                 u"Completed sync from "_s + remote + u":src to "_s + remote + u":dst\n"_s);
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
            const qint64 id = saveJob(job);
            QVERIFY(id > 0);
            QSignalSpy ended(&JobStatusNotifier::instance(), &JobStatusNotifier::jobEnded);
            QCOMPARE(runTask(runJob(job, ViewRef(), RunExecution::manual, false)), std::optional<bool>(true));
            QVERIFY(ended.wait(60000));
            // Each run's start and end notice.
            QTRY_COMPARE_WITH_TIMEOUT(m_services->requestCount(slackPath), 2 * run, 30000);
            const auto rows = runTask(History::getHistoryOfJob(id))->value();
            QCOMPARE(rows.size(), 1);
            QCOMPARE(rows[0].get(History::status), std::optional<QString>(u"completed"_s));
            const QString finished = m_services->requests().constLast().json().value(u"text"_s).toString();
            QVERIFY2(finished.contains(u"\n> Files: 2\n"_s), qPrintable(finished));
            QVERIFY2(finished.contains(u" (3 B)\n"_s), qPrintable(finished));
            QCOMPARE(lsf(dir.filePath(target)), (QStringList { u"a.txt"_s, u"sub/"_s, u"sub/b.txt"_s }));
        }
    }

    // A run's start and end notices reach the chat service (a fake of its HTTP interface) with the job's
    // title and the configured chat.
    void noticesReachTheChatService()
    {
        FakeHttpServer &server = *m_services;
        SettingsController::instance().updateTelegramNotifyEnabled(true);

        TestDir dir;
        dir.createFile(u"src/a.txt"_s, "a");
        Job job = makeJob(9, m_rclone.aliasFor(dir), u"src"_s, u"dst"_s, JobConfig {});
        job.set(Job::title, u"Nightly photos"_s);
        const qint64 id = saveJob(job);
        QVERIFY(id > 0);
        QCOMPARE(runTask(runJob(job, ViewRef(), RunExecution::manual, false)), std::optional<bool>(true));
        QTRY_COMPARE_WITH_TIMEOUT(server.requests().size(), 2, 60000);
        const QString started = server.requests()[0].json().value(u"text"_s).toString();
        const QString finished = server.requests()[1].json().value(u"text"_s).toString();
        QVERIFY2(started.contains(u"Nightly photos"_s), qPrintable(started));
        QVERIFY2(finished.contains(u"Nightly photos"_s), qPrintable(finished));
        QVERIFY2(finished != started, qPrintable(finished));
        QCOMPARE(server.requests()[1].json().value(u"chat_id"_s), QJsonValue(u"-1001"_s));
    }

    // The completion mail goes out when it is switched on, has recipients and the run is not below the size
    // threshold; it comes between the start and the end notice of the chat service.
    void mailFollowsTheSettings_data()
    {
        QTest::addColumn<bool>("switchedOn");
        QTest::addColumn<QStringList>("recipients");
        QTest::addColumn<int>("thresholdMb");
        QTest::addColumn<bool>("mailed");
        const QStringList ops { u"ops@example.com"_s };
        QTest::newRow("mailed") << true << ops << 0 << true;
        QTest::newRow("switched off") << false << ops << 0 << false;
        QTest::newRow("no recipients") << true << QStringList() << 0 << false;
        QTest::newRow("below the size threshold") << true << ops << 1 << false;
    }
    void mailFollowsTheSettings()
    {
        QFETCH(bool, switchedOn);
        QFETCH(QStringList, recipients);
        QFETCH(int, thresholdMb);
        QFETCH(bool, mailed);
        SettingsController &settings = SettingsController::instance();
        SettingsState state = settings.state();
        state.telegramNotifyEnabled = true;
        state.notifyJobCompletion = switchedOn;
        state.notificationRecipients = recipients;
        state.notifyOnlyForJobsLargerThan = thresholdMb;
        state.notifyOnlyForJobsUnit = NotificationSizeUnit::megabytes;
        settings.setState(state);

        TestDir dir;
        dir.createFile(u"src/a.txt"_s, "a");
        Job job = makeJob(9, m_rclone.aliasFor(dir), u"src"_s, u"dst"_s, JobConfig {});
        job.set(Job::title, u"Mailed job"_s);
        const qint64 id = saveJob(job);
        QVERIFY(id > 0);
        QCOMPARE(runTask(runJob(job, ViewRef())), std::optional<bool>(true));
        // The mail goes before the end notice: once that is in, a mail would have been too.
        QTRY_COMPARE_WITH_TIMEOUT(m_services->requestCount(telegramPath), 2, 60000);
        const QList<FakeHttpServer::Request> sent = m_services->requests();
        const QStringList expected = mailed ? QStringList { telegramPath, relayPath, telegramPath }
                                            : QStringList { telegramPath, telegramPath };
        QCOMPARE(paths(sent), expected);
        if (mailed) {
            const QJsonObject mail = sent[1].json();
            QCOMPARE(mail.value(u"recipients"_s).toArray(), QJsonArray { u"ops@example.com"_s });
            QVERIFY2(mail.value(u"title"_s).toString().startsWith(u"[Vantrel] SUCCESS"_s),
                     qPrintable(mail.value(u"title"_s).toString()));
            QVERIFY2(mail.value(u"body"_s).toString().contains(u"Mailed job"_s),
                     qPrintable(mail.value(u"body"_s).toString()));
        }
    }

    // A notice that fails (a chat service answering 500, the relay answering 500, an SMTP server refusing the
    // login) fails neither the run nor the notices after it.
    void failingNoticeKeepsTheRun_data()
    {
        QTest::addColumn<QString>("failing");
        QTest::addColumn<QStringList>("expected");
        QTest::addColumn<QString>("logged"); // the failure as the application log keeps it
        QTest::newRow("chat service") << u"telegram"_s
                                      << QStringList { telegramPath, slackPath, telegramPath, slackPath } << QString();
        QTest::newRow("mail relay") << u"relay"_s << QStringList { telegramPath, relayPath, telegramPath }
                                    << u"The job notice mail was not sent: Relay failed"_s;
        QTest::newRow("smtp server") << u"smtp"_s << QStringList { telegramPath, telegramPath }
                                     << u"The job notice mail was not sent: 535"_s;
    }
    void failingNoticeKeepsTheRun()
    {
        QFETCH(QString, failing);
        QFETCH(QStringList, expected);
        QFETCH(QString, logged);
        AppLogger::instance().clear();
        SmtpTestServer smtp;
        SettingsController &settings = SettingsController::instance();
        SettingsState state = settings.state();
        state.telegramNotifyEnabled = true;
        if (failing == u"telegram"_s) {
            m_services->setResponse(telegramPath, answering(500));
            state.slackNotifyEnabled = true;
        } else if (failing == u"relay"_s) {
            m_services->setResponse(relayPath, answering(500));
            state.notifyJobCompletion = true;
        } else {
            QVERIFY(smtp.start({ m_certificate.certificatePath, m_certificate.keyPath }));
            state.notifyJobCompletion = true;
            state.emailServiceType = EmailServiceType::ownSmtp;
            state.smtpHost = u"127.0.0.1"_s;
            state.smtpPort = smtp.port();
            state.smtpUsername = u"mailer"_s;
            state.smtpPassword = u"wrong-password"_s;
            state.smtpFromAddress = u"vantrel@example.com"_s;
        }
        settings.setState(state);

        TestDir dir;
        dir.createFile(u"src/a.txt"_s, "a");
        Job job = makeJob(9, m_rclone.aliasFor(dir), u"src"_s, u"dst"_s, JobConfig {});
        const qint64 id = saveJob(job);
        QVERIFY(id > 0);
        QCOMPARE(runTask(runJob(job, ViewRef())), std::optional<bool>(true));
        QTRY_COMPARE_WITH_TIMEOUT(m_services->requests().size(), expected.size(), 60000);
        QCOMPARE(paths(m_services->requests()), expected);
        const auto rows = runTask(History::getHistoryOfJob(id))->value();
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rows[0].get(History::status), std::optional<QString>(u"completed"_s));
        QCOMPARE(lsf(dir.filePath(u"dst"_s)), QStringList { u"a.txt"_s });
        QVERIFY(smtp.messages().isEmpty());
        QStringList mailFailures = allLogTexts().filter(u"The job notice mail was not sent"_s);
        QCOMPARE(mailFailures.size(), logged.isEmpty() ? 0 : 1);
        if (!logged.isEmpty())
            QVERIFY2(mailFailures[0].startsWith(logged), qPrintable(mailFailures[0]));
    }

    // The desktop notice of a run's end, per job type: the title (the job's own, else one per type), what the
    // run did, the status and how the run was started, in the language of the main page.
    void desktopNoticeTexts_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("title");
        QTest::addColumn<bool>("scheduled");
        QTest::addColumn<int>("errors");
        QTest::addColumn<QStringList>("expected"); // title, body, status line, execution line
        QTest::newRow("copy") << u"en"_s << 9 << QString() << false << 0
                              << QStringList { u"Sync completed"_s, u"Completed sync from r:src to r:dst\n"_s,
                                               u"Status: Success\n"_s, u"Execution Type Manual\n"_s };
        QTest::newRow("bisync with a title, scheduled")
            << u"en"_s << 8 << u"Nightly"_s << true << 0
            << QStringList { u"Nightly"_s, u"Completed sync from r:src to r:dst\n"_s, u"Status: Success\n"_s,
                             u"Execution Type Scheduled\n"_s };
        QTest::newRow("delete with errors") << u"en"_s << 3 << QString() << false << 2
                                            << QStringList { u"Delete completed"_s, u"Completed delete r:src\n"_s,
                                                             u"Status: Error\n"_s, u"Execution Type Manual\n"_s };
        QTest::newRow("rename") << u"en"_s << 4 << QString() << false << 0
                                << QStringList { u"Rename completed"_s, u"Completed sync from r:src to r:dst\n"_s,
                                                 u"Status: Success\n"_s, u"Execution Type Manual\n"_s };
        QTest::newRow("move") << u"en"_s << 5 << QString() << true << 0
                              << QStringList { u"Move completed"_s, u"Completed move from r:src to r:dst\n"_s,
                                               u"Status: Success\n"_s, u"Execution Type Scheduled\n"_s };
        QTest::newRow("new folder") << u"en"_s << 6 << QString() << false << 0
                                    << QStringList { u"New Folder completed"_s, u"Completed sync from  to r:dst\n"_s,
                                                     u"Status: Success\n"_s, u"Execution Type Manual\n"_s };
        QTest::newRow("sync in German") << u"de"_s << 7 << QString() << true << 1
                                        << QStringList { u"Synchronisierung abgeschlossen"_s,
                                                         u"Synchronisierung von r:src nach r:dst abgeschlossen\n"_s,
                                                         u"Status: Fehler\n"_s, u"Ausführungsart Geplant\n"_s };
        QTest::newRow("delete in German")
            << u"de"_s << 3 << QString() << false << 0
            << QStringList { u"Löschen abgeschlossen"_s, u"Löschen von r:src abgeschlossen\n"_s,
                             u"Status: Erfolgreich\n"_s, u"Ausführungsart Manuell\n"_s };
        QTest::newRow("move in Japanese")
            << u"ja"_s << 5 << QString() << false << 0
            << QStringList { u"移動が完了しました"_s, u"r:src から r:dst への移動が完了しました\n"_s,
                             u"ステータス: 成功\n"_s, u"実行方法 手動\n"_s };
        QTest::newRow("rename in Japanese")
            << u"ja"_s << 4 << QString() << false << 0
            << QStringList { u"名前の変更が完了しました"_s, u"r:src から r:dst への同期が完了しました\n"_s,
                             u"ステータス: 成功\n"_s, u"実行方法 手動\n"_s };
    }
    void desktopNoticeTexts()
    {
        QFETCH(QString, language);
        QFETCH(int, type);
        QFETCH(QString, title);
        QFETCH(bool, scheduled);
        QFETCH(int, errors);
        QFETCH(QStringList, expected);
        const std::unique_ptr<AppLocalizations> l10n = AppLocalizationsFrame::forLocaleName(language);
        Job job = makeJob(type, u"r"_s, u"src"_s, u"dst"_s, JobConfig {});
        job.set(Job::title, title.isEmpty() ? std::optional<QString>() : std::optional<QString>(title));
        JobGroupInfo group(u"dst"_s, u"r"_s, JobGroupInfo::keyOfJob(12), JobGroupType::copy, u"src"_s, u"r"_s,
                           QDateTime(), true);
        group.errors = errors;
        group.transfers = 1;
        group.totalTransfers = 2;
        group.totalBytes = 3;
        const JobDesktopNotice notice = jobrun::desktopNotice(
            *l10n, job, u"r:src"_s, u"r:dst"_s, scheduled ? RunExecution::scheduled : RunExecution::manual, group);
        QCOMPARE((QStringList { notice.title, notice.body, notice.statusLine, notice.executionLine }), expected);
        QCOMPARE(notice.filesLine, l10n->files() + u": 1 / 2\n"_s);
        QCOMPARE(notice.bytesLine, l10n->bytes() + u": 3\n"_s);
        QCOMPARE(notice.groupId, JobGroupInfo::keyOfJob(12));
    }

    // The figures a run's completion takes from its group: the elapsed seconds History keeps (whole seconds
    // of the transfer time, no text in between), the failure details and the mail's outcome.
    void groupFigures()
    {
        JobGroupInfo group(u"dst"_s, u"remote"_s, JobGroupInfo::keyOfJob(7), JobGroupType::copy, u"src"_s, u"remote"_s,
                           QDateTime(), true);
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
        group.markCancelled();
        QCOMPARE(jobrun::emailOutcome(group), RunMailOutcome::cancelled);
    }

private:
    static QStringList paths(const QList<FakeHttpServer::Request> &requests)
    {
        QStringList list;
        for (const FakeHttpServer::Request &request : requests)
            list << request.path;
        return list;
    }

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
    std::unique_ptr<FakeHttpServer> m_services;
    NotificationMock m_notificationDaemon;
    TestDir m_certificateDir;
    TestCertificate m_certificate;
    QObject m_mainPage;
};

QTEST_GUILESS_MAIN(tst_JobRunner)
#include "tst_JobRunner.moc"
