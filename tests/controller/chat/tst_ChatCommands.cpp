// The chat command set: what each service answers to each input, the Discord registration body, reply
// chunks, the sender checks and the deferred Discord answer, against a scripted HTTP server on 127.0.0.1.
#include "controller/chat/ChatCommands.h"
#include "controller/connection/ConnectionController.h"
#include "controller/notify/DiscordService.h"
#include "controller/notify/SlackService.h"
#include "model/SettingsState.h"
#include "support/FakeHttpServer.h"
#include "support/RunTask.h"
#include "support/TestWorld.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QTest>

using namespace Qt::Literals::StringLiterals;

namespace {

Job chatJob(qint64 id, const QString &title, qint64 type, const QString &srcRemote, const QString &srcPath,
            const QString &dstRemote, const QString &dstPath, const QString &lastExecution = {})
{
    Job job;
    job.set(Job::id, id);
    job.set(Job::title, title);
    job.set(Job::type, type);
    job.set(Job::srcRemote, srcRemote);
    job.set(Job::srcPath, srcPath);
    job.set(Job::dstRemote, dstRemote);
    job.set(Job::dstPath, dstPath);
    job.set(Job::lastExecution, lastExecution);
    return job;
}

enum class Service { slack, discord, telegram };

} // namespace

Q_DECLARE_METATYPE(Service)

class tst_ChatCommands : public QObject
{
    Q_OBJECT

    std::unique_ptr<TestWorld> m_world;
    QList<Job> m_jobs;
    QStringList m_started;
    QList<qint64> m_cancelled;
    bool m_runAnswer = true;
    bool m_cancelAnswer = true;

    void installControl()
    {
        ChatJobControl control;
        // A copy: co_return would move the member out.
        control.connectionJobs = [this]() -> QCoro::Task<std::optional<QList<Job>>> { co_return QList<Job>(m_jobs); };
        control.childJobs = [](Job parent) -> QCoro::Task<QList<Job>> {
            if (parent.get(Job::id) == 2)
                co_return QList<Job> { chatJob(21, u"Child"_s, 9, {}, {}, {}, {}) };
            co_return QList<Job>();
        };
        control.runJob = [this](Job job) -> QCoro::Task<bool> {
            m_started << job.get(Job::title).value_or(QString());
            co_return m_runAnswer;
        };
        control.cancelJob = [this](qint64 id) -> QCoro::Task<bool> {
            m_cancelled << id;
            co_return m_cancelAnswer;
        };
        control.jobGroup = [](qint64 id) -> JobGroupInfoPtr {
            if (id != 77)
                return nullptr;
            auto group = std::make_shared<JobGroupInfo>(QString(), QString(), u"job/77"_s, JobGroupType::none,
                                                        QString(), QString(), QDateTime(), true);
            group->transfers = 3;
            group->totalTransfers = 10;
            group->bytes = 1536;
            group->totalBytes = 1073741824;
            return group;
        };
        ChatCommands::setControl(control);
    }

    QString reply(Service service, const QString &input)
    {
        if (service == Service::slack) {
            const QString command = input.section(u' ', 0, 0);
            const QString text = input.section(u' ', 1);
            const auto body = runTask(ChatCommands::slackReply(command, text, u"C1"_s, u"U1"_s), 10000);
            if (!body || !*body)
                return u"<none>"_s;
            return (*body)->value(u"text"_s).toString();
        }
        if (service == Service::discord) {
            const QString name = input.section(u' ', 0, 0);
            const QString option = input.section(u' ', 1);
            QJsonObject data { { u"name"_s, name } };
            if (!option.isEmpty()) {
                const QString optionName = option.section(u'=', 0, 0);
                const QJsonObject entry { { u"name"_s, optionName }, { u"value"_s, option.section(u'=', 1) } };
                data.insert(u"options"_s, QJsonArray { entry });
            }
            const auto text = runTask(ChatCommands::discordReply(name, data), 10000);
            return text ? *text : u"<none>"_s;
        }
        const auto outcome = runTask(ChatCommands::telegramReply(input), 10000);
        if (!outcome || outcome->failed)
            return u"<failed>"_s;
        return outcome->reply.value_or(u"<none>"_s);
    }

private Q_SLOTS:
    void init()
    {
        m_world = std::make_unique<TestWorld>();
        QVERIFY(m_world->isReady());
        ChatCommands::reset();
        m_jobs = { chatJob(1, u"Photos"_s, 9, u"C:/"_s, u"/Users/a"_s, u"gdrive"_s, QString(), u" 2026-01-02 "_s),
                   chatJob(2, u"Backup"_s, 7, QString(), QString(), u" nas:/ "_s, u"/x"_s),
                   chatJob(3, u"Backup"_s, 8, QString(), u"local"_s, QString(), QString()) };
        m_started.clear();
        m_cancelled.clear();
        m_runAnswer = true;
        m_cancelAnswer = true;
        installControl();
    }
    void cleanup()
    {
        ChatCommands::reset();
        m_world.reset();
    }

    // Each service's reply to each input, with the jobs that ran and the stops that were asked for. A start
    // or stop that the job runner or rclone refuses says so.
    void replies_data()
    {
        QTest::addColumn<Service>("service");
        QTest::addColumn<QStringList>("inputs"); // earlier inputs prepare, the last one is checked
        QTest::addColumn<QString>("expected");
        QTest::addColumn<bool>("runAccepts");
        QTest::addColumn<QStringList>("started");

        const QStringList none;
        auto row = [](const char *name) -> QTestData & { return QTest::newRow(name); };
        row("slack unknown") << Service::slack << QStringList { u"/hello"_s }
                             << u"Unknown command: /hello. Try `/help`."_s << true << none;
        row("slack help") << Service::slack << QStringList { u"/help"_s } << u"Here are the available commands:"_s
                          << true << none;
        row("slack start empty")
            << Service::slack << QStringList { u"/start  "_s }
            << u"⚠️ Please specify a job to run.\nExample: `/start #1` or `/start <job name>`"_s << true << none;
        row("slack start no list") << Service::slack << QStringList { u"/start #1"_s }
                                   << u"⚠️ No cached job list.\nRun `/joblist` first."_s << true << none;
        row("slack start #x") << Service::slack << QStringList { u"/start #x"_s }
                              << u"⚠️ Invalid job number.\nExample: `/start #1`"_s << true << none;
        row("slack start #0") << Service::slack << QStringList { u"/joblist"_s, u"/start #0"_s }
                              << u"⚠️ Job number out of range.\nValid range: 1 ~ 3"_s << true << none;
        row("slack start # 2") << Service::slack << QStringList { u"/listjobs"_s, u"/start # 2"_s }
                               << u"✅ Job started: Backup"_s << true << QStringList { u"Backup"_s, u"Child"_s };
        row("slack start refused") << Service::slack << QStringList { u"/start Photos"_s }
                                   << u"⚠️ Job could not be started: Photos"_s << false
                                   << QStringList { u"Photos"_s };
        row("slack start case") << Service::slack << QStringList { u"/start photos"_s }
                                << u"⚠️ Job not found: \"photos\"\nTip: use `/joblist` or `/start #<number>`"_s
                                << true << none;
        row("slack stop empty") << Service::slack << QStringList { u"/stop"_s }
                                << u"⚠️ Please enter the job ID to stop.\nExample: `/stop 123`"_s << true << none;
        row("slack stop word") << Service::slack << QStringList { u"/stop abc"_s }
                               << u"⚠️ Please enter a valid numeric job ID."_s << true << none;
        row("slack stop") << Service::slack << QStringList { u"/stop 12"_s } << u"🛑 Stop requested (Job ID: 12)"_s
                          << true << none;
        row("slack status missing") << Service::slack << QStringList { u"/jobstatus 5"_s }
                                    << u"⚠️ Job not found: 5"_s << true << none;
        row("slack list") << Service::slack << QStringList { u"/joblist"_s }
                          << u"📋 Vantrel job list\nTotal: 3\n1) *Photos*\n> Type: Copy\n> Source: C:Users/a\n"
                             u"> Destination: gdrive:\n> Last run: 2026-01-02\n\n2) *Backup*\n> Type: Sync\n"
                             u"> Source: -\n> Destination: nas:x\n> Last run: \n\n3) *Backup*\n> Type: Bisync\n"
                             u"> Source: local\n> Destination: -\n> Last run: \n"_s
                          << true << none;

        row("discord unknown") << Service::discord << QStringList { u"hello"_s } << u"Unknown command: hello"_s << true
                               << none;
        row("discord start empty") << Service::discord << QStringList { u"start"_s }
                                   << u"⚠️ Please provide a job name or number. Example: `/start target:#1`"_s
                                   << true << none;
        row("discord start #4") << Service::discord << QStringList { u"joblist"_s, u"start target=#4"_s }
                                << u"⚠️ Job number out of range. Valid: 1 ~ 3"_s << true << none;
        row("discord no list of its own") << Service::discord << QStringList { u"/joblist"_s, u"start target=#1"_s }
                                          << u"⚠️ No cached job list. Run `/joblist` first."_s << true << none;
        row("discord start title") << Service::discord << QStringList { u"start target= Backup "_s }
                                   << u"✅ Started job: Backup"_s << true << QStringList { u"Backup"_s, u"Child"_s };
        row("discord start refused") << Service::discord << QStringList { u"start target=Photos"_s }
                                     << u"⚠️ Could not start job: Photos"_s << false << QStringList { u"Photos"_s };
        row("discord stop word") << Service::discord << QStringList { u"stop id=x1"_s }
                                 << u"⚠️ Invalid job id: x1"_s << true << none;
        row("discord status") << Service::discord << QStringList { u"jobstatus id=77"_s }
                              << u"📊 Vantrel job status\nProgress: 3 / 10\nTransferred: 1.50 KB / 1.00 GB\nTime: "
                                 u"2026-01-15T10:00:00.000"_s
                              << true << none;

        row("telegram unlisted") << Service::telegram << QStringList { u"/hello"_s } << u"<none>"_s << true << none;
        row("telegram start bare") << Service::telegram << QStringList { u"/start"_s } << u"<none>"_s << true << none;
        row("telegram stop word") << Service::telegram << QStringList { u"/stop abc"_s } << u"<none>"_s << true << none;
        row("telegram start #9") << Service::telegram << QStringList { u"/listjobs"_s, u"/start #9"_s }
                                 << u"⚠️ Job index out of range.\nValid range: 1 ~ 3"_s << true << none;
        row("telegram start") << Service::telegram << QStringList { u"/start Photos"_s } << u"✅ Started job: Photos"_s
                              << true << QStringList { u"Photos"_s };
        row("telegram start refused") << Service::telegram << QStringList { u"/start Photos"_s }
                                      << u"⚠️ Could not start job: Photos"_s << false
                                      << QStringList { u"Photos"_s };
        row("telegram not found") << Service::telegram << QStringList { u"/start Nope"_s }
                                  << u"⚠️ Job not found: \"Nope\"\nTip: Use /listjobs or /start #<number>"_s << true
                                  << none;
        row("telegram status")
            << Service::telegram << QStringList { u"/jobstatus 77"_s }
            << u"📊 Vantrel Job status\nJob Id: 77\nreceivedFiles: 3\ntotalFiles: 10\nTransferred: "
               u"1.50 KB (1536 B)\nTotal Size: 1.00 GB (1073741824 B)\nTime: 2026-01-15T10:00:00.000"_s
            << true << none;
    }
    void replies()
    {
        QFETCH(Service, service);
        QFETCH(QStringList, inputs);
        QFETCH(QString, expected);
        QFETCH(bool, runAccepts);
        QFETCH(QStringList, started);
        m_world->clock(); // the time of the status lines
        m_runAnswer = runAccepts;
        for (qsizetype i = 0; i + 1 < inputs.size(); ++i) {
            const Service preparing
                = inputs.at(i).startsWith(u'/') && service == Service::discord ? Service::slack : service;
            reply(preparing, inputs.at(i));
        }
        const QString answer = reply(service, inputs.last());
        QCOMPARE(answer, expected);
        QCOMPARE(m_started, started);
    }

    // A stop that rclone refuses is not reported as requested; Telegram asks rclone but sends no reply.
    void stopRepliesItsOutcome()
    {
        m_cancelAnswer = false;
        QCOMPARE(reply(Service::slack, u"/stop 12"_s), u"⚠️ Stop failed (Job ID: 12)"_s);
        QCOMPARE(reply(Service::discord, u"stop id=13"_s), u"⚠️ Stop failed for Job ID 13"_s);
        QCOMPARE(reply(Service::telegram, u"/stop 14"_s), u"<none>"_s);
        QCOMPARE(m_cancelled, (QList<qint64> { 12, 13, 14 }));
    }

    // A start by number names a listed job, but runs it as it is saved when the command comes: an edit since
    // the list is what runs, a job deleted since is refused, and after another connection has been selected
    // nothing runs (the runner would send the listed job to the new connection's rclone).
    void startByNumberRunsTheSavedJob_data()
    {
        QTest::addColumn<Service>("service");
        QTest::addColumn<QString>("list");
        QTest::addColumn<QString>("start"); // the number follows
        QTest::addColumn<QString>("started");
        QTest::addColumn<QString>("listAgain");
        QTest::newRow("slack") << Service::slack << u"/joblist"_s << u"/start #"_s << u"✅ Job started: Photos"_s
                               << u"Run `/joblist` again."_s;
        QTest::newRow("discord") << Service::discord << u"joblist"_s << u"start target=#"_s
                                 << u"✅ Started job: Photos"_s << u"Run `/joblist` again."_s;
        QTest::newRow("telegram") << Service::telegram << u"/joblist"_s << u"/start #"_s << u"✅ Started job: Photos"_s
                                  << u"Run /joblist again."_s;
    }
    void startByNumberRunsTheSavedJob()
    {
        QFETCH(Service, service);
        QFETCH(QString, list);
        QFETCH(QString, start);
        QFETCH(QString, started);
        QFETCH(QString, listAgain);
        // The database, the connection and the children as the application has them; only the runner is ours.
        ChatJobControl control = ChatJobControl::defaults();
        QList<Job> ran;
        control.runJob = [&ran](Job job) -> QCoro::Task<bool> {
            ran << job;
            co_return true;
        };
        ChatCommands::setControl(control);
        auto save = [](const QString &title, const QString &connection, const QString &srcPath) -> qint64 {
            Job job = chatJob(0, title, 9, u"local"_s, srcPath, u"nas"_s, u"/backup"_s);
            job.unset(Job::id);
            job.set(Job::connectionName, connection);
            job.set(Job::isChildJob, u"false"_s);
            job.set(Job::configJson, u"{}"_s);
            const auto id = runTask(Job::insert(job), 10000);
            return id && id->ok() ? id->value() : -1;
        };
        const qint64 photos = save(u"Photos"_s, u"Alpha"_s, u"/old"_s);
        const qint64 docs = save(u"Docs"_s, u"Alpha"_s, u"/docs"_s);
        QVERIFY(photos > 0 && docs > 0);
        QVERIFY(save(u"Music"_s, u"Beta"_s, u"/music"_s) > 0);
        ConnectionInfo alpha;
        alpha.displayName = u"Alpha"_s;
        ConnectionInfo beta;
        beta.displayName = u"Beta"_s;
        ConnectionController::instance().setSelectedConnectionOnly(alpha);

        const QString listed = reply(service, list);
        QVERIFY2(listed.contains(u"Docs"_s) && !listed.contains(u"Music"_s), qPrintable(listed));
        auto edited = runTask(Job::get(photos), 10000);
        QVERIFY(edited && edited->ok());
        edited->value().set(Job::srcPath, u"/new"_s);
        QVERIFY(runTask(Job::update(edited->value()), 10000)->ok());
        QVERIFY(runTask(Job::remove(docs), 10000)->ok());

        QCOMPARE(reply(service, start + u"1"_s), started);
        QCOMPARE(ran.size(), 1);
        QCOMPARE(ran.first().get(Job::id), std::optional<qint64>(photos));
        QCOMPARE(ran.first().get(Job::srcPath), std::optional<QString>(u"/new"_s));
        QCOMPARE(reply(service, start + u"2"_s), u"⚠️ Job #2 no longer exists: \"Docs\"\n"_s + listAgain);
        QCOMPARE(ran.size(), 1);

        ConnectionController::instance().setSelectedConnectionOnly(beta);
        QCOMPARE(reply(service, start + u"1"_s),
                 u"⚠️ The selected connection has changed since the job list was made (listed: \"Alpha\", "
                 u"selected now: \"Beta\").\n"_s
                     + listAgain);
        QCOMPARE(ran.size(), 1);
    }

    // A Slack start records the command's channel and user for the job and each child, for the notices.
    void slackStartRecordsOrigin()
    {
        reply(Service::slack, u"/start Backup"_s);
        QCOMPARE(SlackService::pendingJobChannel().value(2), u"C1"_s);
        QCOMPARE(SlackService::pendingJobUser().value(2), u"U1"_s);
        SlackService::pendingJobChannel().clear();
        SlackService::pendingJobUser().clear();
    }

    // Discord pieces: at most 1,800 characters, cut at the last line break more than 200 characters in.
    void discordChunks_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QList<int>>("sizes");
        QTest::newRow("exactly 1800") << QString(1800, u'a') << QList<int> { 1800 };
        QTest::newRow("no break") << QString(1801, u'a') << QList<int> { 1800, 1 };
        QTest::newRow("break at 1500") << (QString(1500, u'a') + u'\n' + QString(400, u'b'))
                                       << QList<int> { 1500, 401 };
        QTest::newRow("break too early") << (QString(150, u'a') + u'\n' + QString(1800, u'b'))
                                         << QList<int> { 1800, 151 };
    }
    void discordChunks()
    {
        QFETCH(QString, text);
        QFETCH(QList<int>, sizes);
        const QStringList pieces = DiscordService::chunkContent(text);
        QList<int> got;
        for (const QString &piece : pieces)
            got << int(piece.size());
        QCOMPARE(got, sizes);
        // A list of many jobs arrives in pieces none longer than 1,800 characters.
        m_jobs.clear();
        for (int i = 0; i < 40; ++i)
            m_jobs << chatJob(100 + i, u"Job number %1 with a long title"_s.arg(i), 9, u"remote"_s, u"/a/b/c/d"_s,
                              u"other"_s, u"/e/f/g/h"_s);
        const QStringList listPieces = DiscordService::chunkContent(reply(Service::discord, u"joblist"_s));
        QVERIFY(listPieces.size() > 2);
        for (const QString &piece : listPieces)
            QVERIFY(piece.size() <= 1800);
    }

    // The registration replaces the application's commands with the five of the bot, with the bot token.
    void registrationBody()
    {
        FakeHttpServer server;
        QVERIFY(server.listen());
        DiscordService::setRestBaseUrl(server.baseUrl());
        server.setResponse(u"/api/v10/applications/4242/commands"_s, FakeHttpServer::Response::fromJson({}, 201));
        const auto ok = runTask(DiscordService::registerCommands(u" 4242 "_s, u" bot-token "_s), 10000);
        QVERIFY(ok && *ok);
        QCOMPARE(server.requests().size(), 1);
        const FakeHttpServer::Request request = server.requests().first();
        QCOMPARE(request.method, QByteArray("PUT"));
        QCOMPARE(request.headers.value("authorization"), QByteArray("Bot bot-token"));
        const QJsonArray expected = QJsonDocument::fromJson(R"json([
            {"name":"help","description":"Show all commands"},
            {"name":"joblist","description":"List jobs"},
            {"name":"start","description":"Start a job (number or name)",
             "options":[{"name":"target","description":"Number or name","type":3,"required":true}]},
            {"name":"stop","description":"Stop a job",
             "options":[{"name":"id","description":"Job ID","type":3,"required":true}]},
            {"name":"jobstatus","description":"Check job status",
             "options":[{"name":"id","description":"Job ID","type":3,"required":true}]}])json")
                                        .array();
        QCOMPARE(QJsonDocument::fromJson(request.body).array(), expected);
        // Without an application id nothing is sent.
        const auto refused = runTask(DiscordService::registerCommands(u" "_s, u"bot-token"_s), 10000);
        QVERIFY(refused && !*refused);
        QCOMPARE(server.requests().size(), 1);
    }

    // Only the configured Discord user commands the bot; an empty setting lets nobody in.
    void discordSender_data()
    {
        QTest::addColumn<QString>("configured");
        QTest::addColumn<QJsonObject>("interaction");
        QTest::addColumn<bool>("allowed");
        const QJsonObject dm { { u"user"_s, QJsonObject { { u"id"_s, u"42"_s } } } };
        const QJsonObject guild { { u"member"_s,
                                    QJsonObject { { u"user"_s, QJsonObject { { u"id"_s, u"42"_s } } } } } };
        const QJsonObject anonymous;
        QTest::newRow("same user") << u" 42 "_s << dm << true;
        QTest::newRow("same user in a server") << u"42"_s << guild << true;
        QTest::newRow("other user") << u"43"_s << dm << false;
        QTest::newRow("empty setting") << u"  "_s << dm << false;
        QTest::newRow("empty setting, no sender") << QString() << anonymous << false;
    }
    void discordSender()
    {
        QFETCH(QString, configured);
        QFETCH(QJsonObject, interaction);
        QFETCH(bool, allowed);
        SettingsState settings;
        settings.discordUserId = configured;
        QCOMPARE(ChatCommands::discordSenderAllowed(interaction, settings), allowed);
    }

    // Discord drops an interaction not answered within 3 s: the answer is deferred at once, before a slow
    // stop ends, and the outcome follows as the original answer. Another user gets the refusal only.
    void discordDefersThenFollowsUp()
    {
        FakeHttpServer server;
        QVERIFY(server.listen());
        DiscordService::setRestBaseUrl(server.baseUrl());
        server.setHandler([](const FakeHttpServer::Request &) {
            return std::optional<FakeHttpServer::Response>(FakeHttpServer::Response::fromJson({}));
        });
        QObject release;
        bool stopping = false;
        ChatJobControl control = ChatCommands::control();
        control.cancelJob = [&release, &stopping](qint64) -> QCoro::Task<bool> {
            stopping = true;
            co_await qCoro(&release, &QObject::objectNameChanged);
            co_return true;
        };
        ChatCommands::setControl(control);
        SettingsState settings;
        settings.discordUserId = u"42"_s;
        const QJsonArray options { QJsonObject { { u"name"_s, u"id"_s }, { u"value"_s, u"9"_s } } };
        QJsonObject interaction { { u"id"_s, u"1001"_s },
                                  { u"token"_s, u"itoken"_s },
                                  { u"application_id"_s, u"4242"_s },
                                  { u"type"_s, 2 },
                                  { u"user"_s, QJsonObject { { u"id"_s, u"42"_s } } },
                                  { u"data"_s, QJsonObject { { u"name"_s, u"stop"_s }, { u"options"_s, options } } } };
        bool done = false;
        QCoro::connect(ChatCommands::handleDiscordInteraction(interaction, settings), this, [&done] { done = true; });
        QTRY_COMPARE(server.requests().size(), 1);
        QCOMPARE(server.requests().at(0).path, u"/api/v10/interactions/1001/itoken/callback"_s);
        QCOMPARE(server.requests().at(0).json().value(u"type"_s).toInt(), 5);
        QCOMPARE(server.requests().at(0).json().value(u"data"_s).toObject().value(u"flags"_s).toInt(), 64);
        QTRY_VERIFY(stopping);
        QVERIFY(!done);
        release.setObjectName(u"go"_s);
        QTRY_VERIFY(done);
        QCOMPARE(server.requests().size(), 2);
        QCOMPARE(server.requests().at(1).method, QByteArray("PATCH"));
        QCOMPARE(server.requests().at(1).path, u"/api/v10/webhooks/4242/itoken/messages/@original"_s);
        QCOMPARE(server.requests().at(1).json().value(u"content"_s).toString(), u"🛑 Stop requested for Job ID 9"_s);
        QCOMPARE(server.requests().at(1).json().value(u"flags"_s).toInt(), 64);

        interaction.insert(u"user"_s, QJsonObject { { u"id"_s, u"43"_s } });
        server.clearRequests();
        QVERIFY(runTask(ChatCommands::handleDiscordInteraction(interaction, settings), 10000));
        QCOMPARE(server.requests().size(), 1);
        QCOMPARE(server.requests().at(0).json().value(u"type"_s).toInt(), 4);
        QCOMPARE(server.requests().at(0).json().value(u"data"_s).toObject().value(u"content"_s).toString(),
                 u"⚠️ You are not allowed to control this bot."_s);
        QCOMPARE(server.requests().at(0).json().value(u"data"_s).toObject().value(u"flags"_s).toInt(), 64);
    }
};

QTEST_GUILESS_MAIN(tst_ChatCommands)
#include "tst_ChatCommands.moc"
