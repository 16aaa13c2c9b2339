// The Slack, Discord and Telegram notices and connection tests against a scripted HTTP server on
// 127.0.0.1, and the order in which a finished job's notices go out.
#include "controller/notify/DiscordClient.h"
#include "controller/notify/DiscordService.h"
#include "controller/notify/EmailService.h"
#include "controller/notify/JobNotices.h"
#include "controller/notify/SlackService.h"
#include "controller/notify/TelegramService.h"
#include "model/SettingsState.h"
#include "support/FakeHttpServer.h"
#include "support/RunTask.h"

#include <QElapsedTimer>
#include <QJsonObject>
#include <QTest>
#include <QUrl>

using namespace Qt::Literals::StringLiterals;

namespace {

// A scripted answer; a delay of more than the client's time limit stands for a server that never answers.
FakeHttpServer::Response answer(int status, const QByteArray &body, const QByteArray &contentType = "application/json",
                                int delayMs = 0)
{
    FakeHttpServer::Response response;
    response.status = status;
    response.body = body;
    response.contentType = contentType;
    response.delayMs = delayMs;
    return response;
}

// Digits, a colon and a secret half. The colon matters to the tests below: percent-encoding turns
// it into %3A, so the encoded token differs from the one that is sent. telegramTokenNeverInResults
// looks for both halves by their literal text.
const QString telegramToken = u"123456:SECRET-token_value"_s;
// Used both as the key of the scripted answer and as the path expected in batchNoticesInOrder,
// hence the leading slash. The colon of the token stays as it is in the path.
const QString telegramPath = u"/bot"_s + telegramToken + u"/sendMessage"_s;

// Slack gives its verdict in the body: an answer of status 200 with "ok" false is still a refusal,
// as the rows of slackConnectionTest show.
FakeHttpServer::Response slackOk()
{
    return FakeHttpServer::Response::fromJson({ { u"ok"_s, true } });
}

} // namespace

// The services are reached through static functions and keep their addresses, gateway and Slack
// routing records between calls, so the tests share that state. Qt Test calls init and cleanup
// around each test function and each data row: init points the services at a new server, the test
// sends through run() and then reads what the server received, and cleanup empties the records.
class tst_ChatNotices : public QObject
{
    Q_OBJECT

    std::unique_ptr<FakeHttpServer> m_server;

    // A complete configuration for the three chat services. Tests copy it and blank or change
    // single fields, so that a missing request can be put down to that field. Mail is not set up
    // here; batchNoticesInOrder adds it.
    SettingsState allOn() const
    {
        SettingsState settings;
        settings.telegramNotifyEnabled = true;
        settings.telegramToken = telegramToken;
        settings.telegramChatId = u"-1001"_s;
        settings.slackNotifyEnabled = true;
        settings.slackBotToken = u"xoxb-bot"_s;
        settings.slackUserId = u"U0DEFAULT"_s;
        settings.discordNotifyEnabled = true;
        // The spaces around the id are deliberate: discordNeedsConnectedGatewayAndNumericUser
        // expects the id to pass as numeric and to reach the server without them.
        settings.discordUserId = u" 80351110224678912 "_s;
        return settings;
    }

    // The paths in the order the server holds its requests, so comparing the list checks the order
    // and the number of requests at once. The query is a separate field and does not show here.
    QStringList paths() const
    {
        QStringList list;
        for (const FakeHttpServer::Request &request : m_server->requests())
            list << request.path;
        return list;
    }

    // runTask gives an empty optional when the task has not ended within 60 seconds. QVERIFY
    // cannot be used in a function that returns a value, since it expands to a plain return, so a
    // hanging notice ends the whole test program instead.
    template<typename T> T run(QCoro::Task<T> task)
    {
        const auto result = runTask(std::move(task), 60000);
        if (!result)
            qFatal("a notice never ended");
        return *result;
    }
    // For tasks without a result. A failed QVERIFY marks the test as failed but by default leaves
    // only this helper, so the calling test goes on with its next line.
    void run(QCoro::Task<> task) { QVERIFY(runTask(std::move(task), 60000).has_value()); }

private Q_SLOTS:
    void init();
    void cleanup();
    void telegramSendsLongTextsInPieces();
    void telegramBatchReportsTheRealOutcome();
    void telegramMissingConfigurationSendsNothing();
    void telegramTokenNeverInResults_data();
    void telegramTokenNeverInResults();
    void telegramTokenIsOnePathSegment();
    void slackRoutesCommandStartedJobs();
    void slackRoutesEachRunByItsConnection();
    void slackSendsNothingWithoutSwitchTokenOrChannel();
    void slackConnectionTest_data();
    void slackConnectionTest();
    void discordNeedsConnectedGatewayAndNumericUser();
    void discordConnectionTest();
    void batchNoticesInOrder();
};

// Scripts an accepting answer for each ordinary send, so that a test needs to replace only the
// answer it wants to fail. The addresses must be set again each time because every test has its
// own server.
void tst_ChatNotices::init()
{
    m_server = std::make_unique<FakeHttpServer>();
    QVERIFY(m_server->listen());
    TelegramService::setApiBaseUrl(m_server->baseUrl());
    SlackService::setApiBaseUrl(m_server->baseUrl());
    DiscordService::setRestBaseUrl(m_server->baseUrl());
    // The transport is read, changed in one field and written back, which keeps its other settings
    // as they were.
    EmailTransport transport = EmailService::transport();
    transport.relayBaseUrl = m_server->baseUrl();
    EmailService::setTransport(transport);
    m_server->setResponse(telegramPath, FakeHttpServer::Response::fromJson({ { u"ok"_s, true } }));
    m_server->setResponse(u"chat.postMessage"_s, slackOk());
    m_server->setResponse(u"chat.postEphemeral"_s, slackOk());
    m_server->setResponse(u"email-relay"_s, answer(200, "{}"));
    // Discord takes two requests for a message: the first opens a channel with the user, and the
    // id it answers becomes part of the second path. The 555 here and in the next key must
    // therefore stay the same.
    m_server->setResponse(u"api/v10/users/@me/channels"_s,
                          FakeHttpServer::Response::fromJson({ { u"id"_s, u"555"_s } }));
    m_server->setResponse(u"api/v10/channels/555/messages"_s, FakeHttpServer::Response::fromJson({}));
}

// What is emptied here outlives the test object's server. A Slack origin left behind could send a
// later test's notice to the wrong channel, and a gateway left active would break the tests that
// expect none.
void tst_ChatNotices::cleanup()
{
    DiscordService::setActiveGateway(nullptr);
    SlackService::pendingJobChannel().clear();
    SlackService::pendingJobUser().clear();
    SlackService::runningJobChannel().clear();
    SlackService::runningJobUser().clear();
    m_server.reset();
}

void tst_ChatNotices::telegramSendsLongTextsInPieces()
{
    // The cut is expected just before the newline at index 3500, and the newline opens the second
    // piece. The pieces are 3500 and 301 characters long and join to the original 3801, so nothing
    // is lost at the seam.
    const QString text = QString(3500, u'a') + u'\n' + QString(300, u'b');
    QCOMPARE(text.size(), 3801);
    const TelegramSendResult result = run(TelegramService::sendChunkedTelegram(allOn(), text));
    QVERIFY(result.success);
    const QList<FakeHttpServer::Request> sent = m_server->requests();
    QCOMPARE(sent.size(), 2);
    QCOMPARE(sent[0].json().value(u"text"_s).toString(), QString(3500, u'a'));
    QCOMPARE(sent[1].json().value(u"text"_s).toString(), u'\n' + QString(300, u'b'));
    QCOMPARE(sent[0].json().value(u"chat_id"_s), QJsonValue(u"-1001"_s));
    QCOMPARE(sent[0].json().value(u"disable_web_page_preview"_s), QJsonValue(true));
}

void tst_ChatNotices::telegramBatchReportsTheRealOutcome()
{
    BatchRunNotice batch;
    batch.batchName = u"Nightly"_s;
    batch.success = true;
    QCOMPARE(run(TelegramService::notifyBatchJobFinished(batch, allOn())),
             (TelegramSendResult { true, u"Batch job notification sent"_s, {} }));

    // Replaces the accepting answer from init for the second send. The failure must carry both the
    // status and the body, here "500 busy", and its last field stays empty because a refused send
    // is not a configuration error.
    m_server->setResponse(telegramPath, answer(500, "busy", "text/plain"));
    const TelegramSendResult failed = run(TelegramService::notifyBatchJobFinished(batch, allOn()));
    QCOMPARE(failed, (TelegramSendResult { false, u"[TelegramService] sendMessage failed : 500 busy"_s, {} }));
}

void tst_ChatNotices::telegramMissingConfigurationSendsNothing()
{
    SettingsState settings = allOn();
    settings.telegramChatId.clear();
    QCOMPARE(
        run(TelegramService::sendTestTelegram(settings)),
        (TelegramSendResult { false, u"Telegram chat id is required."_s, TelegramConfigurationError::missingChatId }));
    // The chat id is still blank, so both are missing now, and the token is the one reported.
    settings.telegramToken.clear();
    QCOMPARE(run(TelegramService::notifyJobFinished(JobFinishedNotice {}, settings)).error,
             TelegramConfigurationError::missingToken);
    QCOMPARE(m_server->requests().size(), 0);
}

void tst_ChatNotices::telegramTokenNeverInResults_data()
{
    // How the error answer quotes the secret: the request's address, or the token alone, each as sent and
    // percent-encoded.
    QTest::addColumn<bool>("wholeAddress");
    QTest::addColumn<bool>("percentEncoded");
    QTest::newRow("address as sent") << true << false;
    QTest::newRow("address percent-encoded") << true << true;
    QTest::newRow("token as sent") << false << false;
    QTest::newRow("token percent-encoded") << false << true;
}

void tst_ChatNotices::telegramTokenNeverInResults()
{
    QFETCH(bool, wholeAddress);
    QFETCH(bool, percentEncoded);
    // A handler is used instead of a fixed answer because the address to quote is known only once
    // the request has arrived.
    m_server->setHandler([wholeAddress, percentEncoded](const FakeHttpServer::Request &request) {
        const QString quoted = wholeAddress ? request.path : telegramToken;
        // The slash is left out of the encoding, so the encoded address keeps its shape while the
        // token becomes 123456%3ASECRET-token_value. A plain search for the token as configured
        // would not find this form.
        const QByteArray form = percentEncoded ? QUrl::toPercentEncoding(quoted, "/") : quoted.toUtf8();
        return answer(404, "{\"ok\":false,\"description\":\"Not Found: " + form + "\"}", "application/json");
    });
    const TelegramSendResult result = run(TelegramService::sendTestTelegram(allOn()));
    QVERIFY(!result.success);
    // The answer held the secret in this row's form, and it was taken out.
    QVERIFY2(result.message.contains(u"<token>"_s), qPrintable(result.message));
    // The halves are looked for one by one: a check for the whole token would pass on the encoded
    // form even if it were still in the message.
    QVERIFY2(!result.message.contains(u"SECRET"_s), qPrintable(result.message));
    QVERIFY2(!result.message.contains(u"123456"_s), qPrintable(result.message));
}

void tst_ChatNotices::telegramTokenIsOnePathSegment()
{
    SettingsState settings = allOn();
    // Each character here that could change the structure of an address must arrive encoded: "/"
    // as %2F, "?" as %3F and "#" as %23. Unencoded, the dots would climb out of the path, "?x=1"
    // would become a query and "#f" would be cut off as a fragment.
    settings.telegramToken = u"12:ab/../../evil?x=1#f"_s;
    run(TelegramService::sendTestTelegram(settings));
    const QList<FakeHttpServer::Request> sent = m_server->requests();
    QCOMPARE(sent.size(), 1);
    QCOMPARE(sent[0].path, u"/bot12:ab%2F..%2F..%2Fevil%3Fx%3D1%23f/sendMessage"_s);
    QVERIFY(sent[0].query.isEmpty());
}

void tst_ChatNotices::slackRoutesCommandStartedJobs()
{
    // The destination comes before the source in this notice, the reverse of the order in the
    // message text. Both are strings, so swapping them would still compile.
    JobStartedNotice started { u"dst:/b"_s, u"src:/a"_s, 42, u"Photos"_s, u"2026-03-01T09:05:07.000"_s, u"A"_s };
    // The origin is recorded under the saved job's id, 7, before the job starts. The start notice
    // for 7 picks it up, and the end is matched through the rclone job id 42 and connection "A"
    // that both notices carry.
    SlackService::recordCommandOrigin(7, u"C1"_s, u"U1"_s);
    run(SlackService::notifyJobStarted(started, 7, allOn()));
    JobFinishedNotice finished { u"dst:/b"_s, u"src:/a"_s, u"00:00:01"_s, false, 42, u"Photos"_s, 0, 0, u"A"_s };
    run(SlackService::notifyJobFinished(finished, allOn()));
    // A job started otherwise goes to the configured user as an ordinary message.
    started.rcloneJobId = 43;
    // No origin was recorded for saved job 8, and the one for 7 has been used up by now.
    run(SlackService::notifyJobStarted(started, 8, allOn()));

    const QList<FakeHttpServer::Request> sent = m_server->requests();
    QCOMPARE(paths(), (QStringList { u"/chat.postEphemeral"_s, u"/chat.postEphemeral"_s, u"/chat.postMessage"_s }));
    // An ephemeral message names both the channel and the one user who sees it. The ordinary
    // message further down has only a channel, which holds the configured user's id.
    for (int i = 0; i < 2; ++i) {
        QCOMPARE(sent[i].json().value(u"channel"_s), QJsonValue(u"C1"_s));
        QCOMPARE(sent[i].json().value(u"user"_s), QJsonValue(u"U1"_s));
    }
    QCOMPARE(sent[0].json().value(u"text"_s).toString(),
             u"🚀 *Vantrel job started*\n> Job Id: 42\n> Job Name: Photos\n> Source: src:/a\n> Destination: dst:/b\n"
             "> Start Time: 2026-03-01T09:05:07.000\n"_s);
    QVERIFY(sent[1].json().value(u"text"_s).toString().contains(u"\n> Transferred: 0 B (0 B)\n"_s));
    QCOMPARE(sent[2].json().value(u"channel"_s), QJsonValue(u"U0DEFAULT"_s));
    QVERIFY(!sent[2].json().contains(u"user"_s));
    QCOMPARE(sent[2].headers.value("authorization"), "Bearer xoxb-bot");
    QCOMPARE(sent[2].headers.value("content-type"), "application/json; charset=utf-8");
    // The start notice has emptied the pending record and the end notice the running one, so no
    // later job can inherit this origin.
    QVERIFY(SlackService::runningJobChannel().isEmpty() && SlackService::pendingJobChannel().isEmpty());
}

// A command starts a saved job on one connection while a run of the same rclone job id goes on on another: the
// other run's end goes to the configured user, and the command's channel hears of its own run's end only.
void tst_ChatNotices::slackRoutesEachRunByItsConnection()
{
    JobStartedNotice started { u"dst:/b"_s, u"src:/a"_s, 3, u"Photos"_s, u"t"_s, u"B"_s };
    SlackService::recordCommandOrigin(7, u"C1"_s, u"U1"_s);
    run(SlackService::notifyJobStarted(started, 7, allOn()));
    JobFinishedNotice otherEnd { u"dst:/x"_s, u"src:/y"_s, u"00:00:01"_s, false, 3, u"Other"_s, 0, 0, u"A"_s };
    // The other run ends first on purpose. Were the origin found by rclone job id 3 alone, this
    // notice would go to C1 and use up the record, and the command's own end would then go to the
    // configured user.
    run(SlackService::notifyJobFinished(otherEnd, allOn()));
    JobFinishedNotice ownEnd = otherEnd;
    ownEnd.connection = u"B"_s;
    ownEnd.jobName = u"Photos"_s;
    run(SlackService::notifyJobFinished(ownEnd, allOn()));

    const QList<FakeHttpServer::Request> sent = m_server->requests();
    QCOMPARE(paths(), (QStringList { u"/chat.postEphemeral"_s, u"/chat.postMessage"_s, u"/chat.postEphemeral"_s }));
    QCOMPARE(sent[1].json().value(u"channel"_s), QJsonValue(u"U0DEFAULT"_s));
    QVERIFY(sent[1].json().value(u"text"_s).toString().contains(u"Other"_s));
    QCOMPARE(sent[2].json().value(u"channel"_s), QJsonValue(u"C1"_s));
    QCOMPARE(sent[2].json().value(u"user"_s), QJsonValue(u"U1"_s));
    QVERIFY(sent[2].json().value(u"text"_s).toString().contains(u"Photos"_s));
    QVERIFY(SlackService::runningJobChannel().isEmpty());
}

// Each case lacks exactly one requirement. The last goes through the batch notice, which is
// addressed to the configured user, so a blank user id leaves it without a channel.
void tst_ChatNotices::slackSendsNothingWithoutSwitchTokenOrChannel()
{
    SettingsState off = allOn();
    off.slackNotifyEnabled = false;
    run(SlackService::sendSlackMessage(off, u"x"_s));
    SettingsState noToken = allOn();
    noToken.slackBotToken.clear();
    run(SlackService::sendSlackMessage(noToken, u"x"_s));
    SettingsState noChannel = allOn();
    noChannel.slackUserId.clear();
    run(SlackService::notifyBatchJobFinished(BatchRunNotice {}, noChannel));
    QCOMPARE(m_server->requests().size(), 0);
}

void tst_ChatNotices::slackConnectionTest_data()
{
    QTest::addColumn<int>("openStatus");
    QTest::addColumn<QJsonObject>("openAnswer");
    QTest::addColumn<int>("postStatus");
    QTest::addColumn<QJsonObject>("postAnswer");
    QTest::addColumn<bool>("success");
    QTest::addColumn<QString>("message");
    // Also used as the body of the 401 and 403 answers, where it contradicts the status: a bad
    // status must fail the test even when the body says "ok".
    const QJsonObject ok { { u"ok"_s, true } };
    QTest::newRow("app token refused by status") << 401 << ok << 200 << ok << false << u"App Token Error: HTTP 401"_s;
    QTest::newRow("app token refused") << 200 << QJsonObject { { u"ok"_s, false }, { u"error"_s, u"invalid_auth"_s } }
                                       << 200 << ok << false << u"App Token Error: invalid_auth"_s;
    QTest::newRow("bot token refused by status") << 200 << ok << 403 << ok << false << u"Bot Token Error: HTTP 403"_s;
    QTest::newRow("unknown user") << 200 << ok << 200
                                  << QJsonObject { { u"ok"_s, false }, { u"error"_s, u"channel_not_found"_s } } << false
                                  << u"Bot/User Error: channel_not_found"_s;
    QTest::newRow("both accepted") << 200 << ok << 200 << ok << true
                                   << u"Connection Successful! Check your Slack DM."_s;
}

// The app token is tried first, by opening a connection, and then the bot token, by posting to the
// user. The prefix of the message tells which of the two steps failed.
void tst_ChatNotices::slackConnectionTest()
{
    QFETCH(int, openStatus);
    QFETCH(QJsonObject, openAnswer);
    QFETCH(int, postStatus);
    QFETCH(QJsonObject, postAnswer);
    QFETCH(bool, success);
    QFETCH(QString, message);
    m_server->setResponse(u"apps.connections.open"_s, FakeHttpServer::Response::fromJson(openAnswer, openStatus));
    m_server->setResponse(u"chat.postMessage"_s, FakeHttpServer::Response::fromJson(postAnswer, postStatus));
    const ConnectionTestResult result = run(SlackService::testConnection(u"xapp-app"_s, u"xoxb-bot"_s, u"U123"_s));
    QCOMPARE(result, (ConnectionTestResult { success, message }));
    const FakeHttpServer::Request open = m_server->requests().constFirst();
    QCOMPARE(open.headers.value("authorization"), "Bearer xapp-app");
    // A row refused at the app token may end after one request, so the recipient is checked only
    // where a message was sent.
    if (m_server->requests().size() > 1)
        QCOMPARE(m_server->requests().at(1).json().value(u"channel"_s), QJsonValue(u"U123"_s));
}

// The request count is never reset, so it reads 0 without a gateway, 0 with a user id of letters,
// 2 after the one notice that goes out, and still 2 once the gateway is closed.
void tst_ChatNotices::discordNeedsConnectedGatewayAndNumericUser()
{
    const JobStartedNotice job { u"dst:/b"_s, u"src:/a"_s, 9, u"Photos"_s, u"t"_s, QString() };
    run(DiscordService::notifyJobStarted(job, allOn()));
    QCOMPARE(m_server->requests().size(), 0);

    // The test keeps its own pointer so that it can close the gateway later while the service
    // still has it as the active one.
    auto gateway = std::make_shared<DiscordRestClient>(m_server->baseUrl(), u"bot-token"_s);
    DiscordService::setActiveGateway(gateway);
    SettingsState letters = allOn();
    letters.discordUserId = u"abc123"_s;
    run(DiscordService::notifyJobStarted(job, letters));
    QCOMPARE(m_server->requests().size(), 0);

    run(DiscordService::notifyJobStarted(job, allOn()));
    QCOMPARE(paths(), (QStringList { u"/api/v10/users/@me/channels"_s, u"/api/v10/channels/555/messages"_s }));
    const QList<FakeHttpServer::Request> sent = m_server->requests();
    QCOMPARE(sent[0].json().value(u"recipient_id"_s), QJsonValue(u"80351110224678912"_s));
    QCOMPARE(sent[0].headers.value("authorization"), "Bot bot-token");
    QCOMPARE(sent[1].json().value(u"content"_s).toString(),
             u"🚀 Vantrel job started\nJob Id: 9\nJob Name: Photos\nSource: src:/a\nDestination: dst:/b\n"
             "Start Time: t\n"_s);

    gateway->close(); // no longer connected
    run(DiscordService::notifyJobStarted(job, allOn()));
    QCOMPARE(m_server->requests().size(), 2);
}

void tst_ChatNotices::discordConnectionTest()
{
    // A token of spaces counts as missing. The connection test takes its token as an argument and
    // works here without an active gateway.
    QCOMPARE(run(DiscordService::testConnection(u"  "_s, u"1"_s)),
             (ConnectionTestResult { false, u"Bot token and user id are required."_s }));
    const ConnectionTestResult letters = run(DiscordService::testConnection(u"token"_s, u"abc"_s));
    QVERIFY(!letters.success);
    QVERIFY(letters.message.startsWith(u"Error: "_s));
    QCOMPARE(m_server->requests().size(), 0);

    QCOMPARE(run(DiscordService::testConnection(u"token"_s, u"42"_s)),
             (ConnectionTestResult { true, u"Connection successful! Check your Discord DM."_s }));
    // Index 1 is the message itself; index 0 is the request that opened the channel.
    QCOMPARE(m_server->requests().at(1).json().value(u"content"_s), QJsonValue(u"🔔 Vantrel Discord connection test"_s));

    // The first 401 in the expected text is the HTTP status and the second comes from the body's
    // own message, which is why the number appears twice.
    m_server->setResponse(u"api/v10/users/@me/channels"_s,
                          FakeHttpServer::Response::fromJson({ { u"message"_s, u"401: Unauthorized"_s } }, 401));
    QCOMPARE(run(DiscordService::testConnection(u"token"_s, u"42"_s)),
             (ConnectionTestResult { false, u"Error: HTTP 401: 401: Unauthorized"_s }));
}

void tst_ChatNotices::batchNoticesInOrder()
{
    DiscordService::setActiveGateway(std::make_shared<DiscordRestClient>(m_server->baseUrl(), u"bot"_s));
    SettingsState settings = allOn();
    settings.notifyJobCompletion = true;
    settings.emailServiceType = EmailServiceType::vantrelRelay;
    settings.notificationRecipients = { u"a@example.com"_s };
    // Four paths for three services, since Discord needs two requests. With the mail last there
    // are five, which puts the Telegram text at index 0 and the mail at index 4 in the checks
    // below.
    const QStringList chat { telegramPath, u"/chat.postMessage"_s, u"/api/v10/users/@me/channels"_s,
                             u"/api/v10/channels/555/messages"_s };

    BatchRunNotice batch;
    // Both flags are set so that the test shows which one wins: a cancelled batch must not be
    // announced as a success.
    batch.cancelled = true;
    batch.success = true;
    run(JobNotices::notifyBatchFinished(nullptr, settings, batch));
    QCOMPARE(paths(), chat + QStringList { u"/email-relay"_s });
    // The chat services report a cancelled batch as failed; the mail names it cancelled.
    QVERIFY(
        m_server->requests().at(0).json().value(u"text"_s).toString().startsWith(u"⚠️ Vantrel Batch Job failed"_s));
    QVERIFY(m_server->requests().at(4).json().value(u"title"_s).toString().contains(u"CANCELLED"_s));
}

QTEST_GUILESS_MAIN(tst_ChatNotices)
#include "tst_ChatNotices.moc"
