// The end-of-batch notices: which channels the settings switch on, their order, the times and the
// duration they carry, how each channel tells the run's outcome (a run past a failed step is "completed
// with errors", never a success), and that a failed channel is logged and does not stop the next ones.
#include "controller/batch/BatchNotices.h"
#include "controller/notify/DiscordClient.h"
#include "controller/notify/DiscordService.h"
#include "controller/notify/EmailService.h"
#include "controller/notify/SlackService.h"
#include "controller/notify/TelegramService.h"
#include "controller/settings/SettingsController.h"
#include "support/ApiTestSupport.h"
#include "support/FakeHttpServer.h"
#include "support/RunTask.h"
#include "support/TestWorld.h"

#include <QTest>

using namespace Qt::Literals::StringLiterals;

namespace {

// The token sits inside the request path below, so an error text that quotes the URL would carry
// it. failedChannelIsLoggedAndTheNextGoOut() searches the log for exactly this value.
const QString telegramToken = u"123456:SECRET-token_value"_s;
const QString telegramPath = u"/bot"_s + telegramToken + u"/sendMessage"_s;
const QString slack = u"/chat.postMessage"_s;
// Discord takes two requests for one notice: this one opens the direct-message channel, the next
// one posts to it.
const QString discordOpen = u"/api/v10/users/@me/channels"_s;
// The 555 is the id that init() puts in the answer to the request above. This path is only hit
// when the sender uses the id it was given.
const QString discordSend = u"/api/v10/channels/555/messages"_s;
const QString mail = u"/email-relay"_s;

} // namespace

// One fake HTTP server stands in for Telegram, Slack, Discord and the mail relay, so its single
// request list shows the order across channels as well as within one. A test copies the current
// settings, changes the fields it needs, sets them back, runs the notice task to its end and then
// reads the recorded requests or the log. Settings must be in place before the task starts.
class tst_BatchNotices : public QObject
{
    Q_OBJECT

    std::unique_ptr<TestWorld> m_world;
    // Declared after the world, so it is destroyed before it, the same order cleanup() uses.
    std::unique_ptr<FakeHttpServer> m_server;

    // Repeated paths are kept, so a request sent twice makes a comparison fail.
    QStringList paths() const
    {
        QStringList list;
        for (const FakeHttpServer::Request &request : m_server->requests())
            list << request.path;
        return list;
    }

    // Sets neither outcome flag; a test that checks the outcome wording fills in success and
    // completedWithErrors itself.
    static BatchCompletionNotice notice()
    {
        BatchCompletionNotice batch;
        batch.batchJobName = u"Nightly"_s;
        batch.startTime = QDateTime(QDate(2024, 5, 1), QTime(22, 0, 0));
        // 22:00:00 on 1 May plus 26 h 5 min 9 s ends at 00:05:09 on 3 May. The span is longer than
        // a day, so a duration formatted as a time of day would show 02 hours instead of 26.
        batch.endTime = batch.startTime.addSecs(26 * 3600 + 5 * 60 + 9);
        batch.logLines = { u"line one"_s };
        batch.stepsCompleted = 2;
        batch.totalSteps = 3;
        // Stays set in the "success" row too, where the notice must still report success: the
        // failed step's id alone must not decide the outcome.
        batch.failedStepId = u"step3"_s;
        return batch;
    }

private Q_SLOTS:
    // Qt Test calls this before each test function and again before each data row, so no requests
    // or settings changes are carried in the server from one row to the next. The server has to
    // listen before its base URL is handed to the services.
    void init()
    {
        m_world = std::make_unique<TestWorld>();
        QVERIFY(m_world->isReady());
        m_server = std::make_unique<FakeHttpServer>();
        QVERIFY(m_server->listen());
        TelegramService::setApiBaseUrl(m_server->baseUrl());
        SlackService::setApiBaseUrl(m_server->baseUrl());
        DiscordService::setRestBaseUrl(m_server->baseUrl());
        // The gateway gets the server's address on its own, apart from the REST base URL set
        // above.
        DiscordService::setActiveGateway(std::make_shared<DiscordRestClient>(m_server->baseUrl(), u"bot"_s));
        // Read, changed in one field and written back, so the rest of the transport keeps its
        // values.
        EmailTransport transport = EmailService::transport();
        transport.relayBaseUrl = m_server->baseUrl();
        EmailService::setTransport(transport);
        m_server->setResponse(telegramPath, FakeHttpServer::Response::fromJson({ { u"ok"_s, true } }));
        m_server->setResponse(u"chat.postMessage"_s, FakeHttpServer::Response::fromJson({ { u"ok"_s, true } }));
        m_server->setResponse(u"email-relay"_s, FakeHttpServer::Response::fromJson({}));
        m_server->setResponse(u"api/v10/users/@me/channels"_s,
                              FakeHttpServer::Response::fromJson({ { u"id"_s, u"555"_s } }));
        m_server->setResponse(u"api/v10/channels/555/messages"_s, FakeHttpServer::Response::fromJson({}));
        // Comes last so that entries written during the setup don't count in the tests that expect
        // exactly one matching log line.
        clearLogs();
    }
    // Undoes init() in reverse: the gateway holds the server's address and is dropped first, then
    // the server, then the world.
    void cleanup()
    {
        DiscordService::setActiveGateway(nullptr);
        m_server.reset();
        m_world.reset();
    }

    // The "chat" column switches Telegram, Slack and Discord together. The expected list has four
    // chat paths for these three channels because of Discord's two requests.
    void channelsAndOrder_data()
    {
        QTest::addColumn<bool>("chat");
        QTest::addColumn<bool>("mailOn");
        QTest::addColumn<QStringList>("recipients");
        QTest::addColumn<QStringList>("expected");
        const QStringList chat { telegramPath, slack, discordOpen, discordSend };
        // A recipient is present here, so the row shows that a recipient alone sends nothing while
        // the mail switch is off.
        QTest::newRow("everything off") << false << false << QStringList { u"a@example.com"_s } << QStringList();
        // The opposite case: mail is on but there is nobody to send to, so no request may reach
        // the relay.
        QTest::newRow("mail without recipients") << false << true << QStringList() << QStringList();
        QTest::newRow("mail only") << false << true << QStringList { u"a@example.com"_s } << QStringList { mail };
        QTest::newRow("all, mail last") << true << true << QStringList { u"a@example.com"_s }
                                        << chat + QStringList { mail };
    }

    void channelsAndOrder()
    {
        QFETCH(bool, chat);
        QFETCH(bool, mailOn);
        QFETCH(QStringList, recipients);
        QFETCH(QStringList, expected);
        SettingsState settings = SettingsController::instance().state();
        // Tokens and ids below are filled in even when chat is false, so the empty result of those
        // rows comes from the switches and not from missing credentials.
        settings.telegramNotifyEnabled = chat;
        settings.telegramToken = telegramToken;
        settings.telegramChatId = u"-1001"_s;
        settings.slackNotifyEnabled = chat;
        settings.slackBotToken = u"xoxb-bot"_s;
        settings.slackUserId = u"U0DEFAULT"_s;
        settings.discordNotifyEnabled = chat;
        settings.discordUserId = u"80351110224678912"_s;
        settings.notifyJobCompletion = mailOn;
        settings.emailServiceType = EmailServiceType::vantrelRelay;
        settings.notificationRecipients = recipients;
        SettingsController::instance().setState(settings);

        QVERIFY(runTask(sendBatchJobCompletionNotifications(notice()), 60000));
        QCOMPARE(paths(), expected);
        if (chat) {
            // Request 0 is the Telegram message, as the path comparison above has just
            // established; a mismatch there would have left the test already.
            const QString text = m_server->requests().at(0).json().value(u"text"_s).toString();
            QVERIFY2(text.contains(u"26:05:09"_s), qPrintable(text));
        }
    }

    void everyChannelTellsTheOutcome_data()
    {
        QTest::addColumn<bool>("success");
        QTest::addColumn<bool>("withErrors");
        QTest::addColumn<QString>("head");
        QTest::addColumn<QString>("word");
        QTest::addColumn<QString>("subject");
        // The chat heading, the status word and the mail subject are worded separately, so each
        // row lists all three.
        QTest::newRow("success") << true << false << u"✅ Vantrel Batch Job completed successfully"_s << u"Success"_s
                                 << u"[Vantrel] BATCH SUCCESS — Nightly"_s;
        QTest::newRow("past a failed step")
            << false << true << u"⚠️ Vantrel Batch Job completed with errors"_s << u"Completed with errors"_s
            << u"[Vantrel] BATCH COMPLETED WITH ERRORS — Nightly"_s;
        // With both flags false the run counts as failed; there is no separate flag for that.
        QTest::newRow("stopped") << false << false << u"⚠️ Vantrel Batch Job failed"_s << u"Failed"_s
                                 << u"[Vantrel] BATCH FAILED — Nightly"_s;
    }

    void everyChannelTellsTheOutcome()
    {
        QFETCH(bool, success);
        QFETCH(bool, withErrors);
        QFETCH(QString, head);
        QFETCH(QString, word);
        QFETCH(QString, subject);
        SettingsState settings = SettingsController::instance().state();
        settings.telegramNotifyEnabled = true;
        settings.telegramToken = telegramToken;
        settings.telegramChatId = u"-1001"_s;
        settings.slackNotifyEnabled = true;
        settings.slackBotToken = u"xoxb-bot"_s;
        settings.slackUserId = u"U0DEFAULT"_s;
        settings.discordNotifyEnabled = true;
        settings.discordUserId = u"80351110224678912"_s;
        settings.notifyJobCompletion = true;
        settings.emailServiceType = EmailServiceType::vantrelRelay;
        settings.notificationRecipients = { u"a@example.com"_s };
        SettingsController::instance().setState(settings);

        BatchCompletionNotice batch = notice();
        batch.success = success;
        batch.completedWithErrors = withErrors;
        QVERIFY(runTask(sendBatchJobCompletionNotifications(batch), 60000));
        // Fixes the positions used below: 0 Telegram, 1 Slack, 2 and 3 Discord, 4 mail. Discord's
        // text is in request 3, since request 2 only opens the channel.
        QCOMPARE(paths(), (QStringList { telegramPath, slack, discordOpen, discordSend, mail }));
        const QList<FakeHttpServer::Request> sent = m_server->requests();
        const QStringList telegram = sent[0].json().value(u"text"_s).toString().split(u'\n');
        // value() gives an empty string for a missing line, so a message that is too short fails
        // the comparison instead of stopping the program on a bad index.
        QCOMPARE(telegram.value(0), head);
        QCOMPARE(telegram.value(2), u"Status: "_s + word);
        const QStringList slackLines = sent[1].json().value(u"text"_s).toString().split(u'\n');
        // Slack marks bold with asterisks. The replacement puts the opening one after the emoji
        // and the closing one is appended, giving "✅ *Vantrel Batch Job completed successfully*"
        // for the first row.
        QCOMPARE(slackLines.value(0), QString(head).replace(u"Vantrel"_s, u"*Vantrel"_s) + u'*');
        // Only the end of the status line is compared, for Slack here and for Discord below, which
        // leaves the markup around the label open.
        QVERIFY2(slackLines.value(2).endsWith(word), qPrintable(slackLines.value(2)));
        const QStringList discord = sent[3].json().value(u"content"_s).toString().split(u'\n');
        QCOMPARE(discord.value(0), head);
        QVERIFY2(discord.value(2).endsWith(word), qPrintable(discord.value(2)));
        QCOMPARE(sent[4].json().value(u"title"_s).toString(), subject);
        // The mail body must hold the status as a whole line of its own, but at no fixed position.
        QVERIFY(sent[4].json().value(u"body"_s).toString().split(u'\n').contains(u"Status: "_s + word));
    }

    void failedChannelIsLoggedAndTheNextGoOut()
    {
        FakeHttpServer::Response refused;
        refused.status = 500;
        refused.body = "{\"ok\":false}";
        // Takes the place of the good answer that init() registered for the same path.
        m_server->setResponse(telegramPath, refused);
        SettingsState settings = SettingsController::instance().state();
        settings.telegramNotifyEnabled = true;
        settings.telegramToken = telegramToken;
        settings.telegramChatId = u"-1001"_s;
        settings.notifyJobCompletion = true;
        settings.emailServiceType = EmailServiceType::vantrelRelay;
        settings.notificationRecipients = { u"a@example.com"_s };
        SettingsController::instance().setState(settings);

        QVERIFY(runTask(sendBatchJobCompletionNotifications(notice()), 60000));
        // Mail goes out after Telegram, so its request at the end of the list proves that the
        // refusal did not end the run.
        QCOMPARE(paths().last(), mail);
        const QStringList logged = allLogTexts().filter(u"Batch notice via Telegram failed"_s);
        QCOMPARE(logged.size(), 1);
        QVERIFY(!logged.first().contains(telegramToken));
    }

    // A mail server's refusal often names the recipient; the log keeps the failure, not the address.
    void failedMailLogsNoRecipient()
    {
        FakeHttpServer::Response refused;
        refused.status = 550;
        // The address stands in the middle of the refusal, before the reason. Cutting off the tail
        // would therefore not be enough to keep it out of the log.
        refused.body = "550 5.1.1 <someone.private@example.org>: Recipient address rejected";
        m_server->setResponse(u"email-relay"_s, refused);
        SettingsState settings = SettingsController::instance().state();
        settings.notifyJobCompletion = true;
        settings.emailServiceType = EmailServiceType::vantrelRelay;
        settings.notificationRecipients = { u"someone.private@example.org"_s };
        SettingsController::instance().setState(settings);

        QVERIFY(runTask(sendBatchJobCompletionNotifications(notice()), 60000));
        const QStringList logged = allLogTexts().filter(u"Batch notice via e-mail failed"_s);
        QCOMPARE(logged.size(), 1);
        QVERIFY2(logged.first().contains(u"Recipient address rejected"_s), qPrintable(logged.first()));
        // Joins the whole log, so the address fails the test in whichever entry it turns up, not
        // just in the failure line.
        QVERIFY2(!allLogTexts().join(u'\n').contains(u"someone.private"_s), qPrintable(logged.first()));
    }

    void durationText_data()
    {
        QTest::addColumn<int>("seconds");
        QTest::addColumn<QString>("text");
        QTest::newRow("59 s") << 59 << u"00:00:59"_s;
        // 3723 = 3600 + 2 * 60 + 3, so each field has a different digit and swapped fields would
        // show.
        QTest::newRow("1 h 2 min 3 s") << 3723 << u"01:02:03"_s;
        QTest::newRow("past a day") << 26 * 3600 + 5 * 60 + 9 << u"26:05:09"_s;
    }

    void durationText()
    {
        QFETCH(int, seconds);
        QFETCH(QString, text);
        const QDateTime start(QDate(2024, 1, 1), QTime(0, 0));
        QCOMPARE(batchDurationText(start, start.addSecs(seconds)), text);
    }
};

// The tests need an event loop but no window system. The moc output is included below because the
// Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(tst_BatchNotices)
#include "tst_BatchNotices.moc"
