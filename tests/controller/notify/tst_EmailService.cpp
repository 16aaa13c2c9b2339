// The notice mails as an independent SMTP server (aiosmtpd) and the relay receive them, and the ways a send
// is refused or fails.
#include "controller/notify/EmailService.h"
#include "controller/state/AlertNotifier.h"
#include "l10n/AppLocalizations.h"
#include "model/SettingsState.h"
#include "support/FakeHttpServer.h"
#include "support/RunTask.h"
#include "support/SmtpTestServer.h"
#include "support/TestCertificate.h"
#include "support/TestDir.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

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

// Generous for a busy machine; the time-out cases set their own short limits.
constexpr int sendTimeoutMs = 60000;

// Maps a golden name to its expected mail: "job-full" becomes notify/job-full.json below the test
// data directory, which the build passes in as a macro.
QString goldenPath(const QString &name)
{
    return QDir(QString::fromUtf8(VANTREL_TEST_DATA_DIR)).filePath(u"notify/"_s + name + u".json"_s);
}

// What the server parsed of a mail, without what changes from run to run.
QJsonObject receivedMail(QJsonObject message)
{
    // The parameter is a copy, so taking the key out here leaves the list held by the test server
    // unchanged.
    message.remove(u"event"_s);
    return message;
}

} // namespace

// Drives EmailService against local servers and checks both the returned result and what arrived.
// The transport set through EmailService is shared static state that outlives a test function, so
// each test sets the parts it depends on before it sends. Qt Test runs the slots in the order of
// their declaration, and the library loading test relies on that.
class tst_EmailService : public QObject
{
    Q_OBJECT

    TestDir m_dir;
    // The certificate the SMTP test server presents; handing the same file to the client as its CA
    // file makes the server trusted.
    TestCertificate m_certificate;
    // Stands in as the client's CA file where the server's certificate must not be trusted.
    TestCertificate m_otherCertificate;
    // English texts for building expected values. The sends pass nullptr for the localizations and
    // are expected to come out in the same English wording.
    std::unique_ptr<AppLocalizations> m_en = AppLocalizationsFrame::forLocaleName(u"en");

    // Complete settings for the local server at the given port. Tests copy them and spoil or clear
    // single fields, for example the password to provoke a 535 reply.
    SettingsState smtpSettings(quint16 port) const
    {
        SettingsState settings;
        settings.emailServiceType = EmailServiceType::ownSmtp;
        settings.smtpHost = u"127.0.0.1"_s;
        settings.smtpPort = port;
        settings.smtpUsername = u"mailer"_s;
        settings.smtpPassword = u"secret"_s;
        settings.smtpFromAddress = u"vantrel@example.com"_s;
        settings.notificationRecipients = { u"second@example.com"_s, u"first@example.org"_s };
        return settings;
    }

    // Reads the current transport, changes its SMTP part and writes it back, so relay values set
    // by an earlier test stay in place. The one limit goes to both the connection and the whole
    // exchange, so a server that stalls at either point is covered by it.
    void useSmtp(const QString &caFile, int timeoutMs = sendTimeoutMs)
    {
        EmailTransport transport = EmailService::transport();
        transport.smtp.caFile = caFile;
        transport.smtp.timeoutMs = timeoutMs;
        transport.smtp.connectTimeoutMs = timeoutMs;
        EmailService::setTransport(transport);
    }

    // Runs the coroutine to its end and turns "did not finish" into an ordinary failed result, so
    // the tests compare one type.
    EmailSendResult send(QCoro::Task<EmailSendResult> task)
    {
        // The wait is 70000 ms against the client's default limit of 60000 ms, so the client's own
        // time-out message arrives before this outer limit cuts in. The task can't be copied,
        // hence the move.
        const auto result = runTask(std::move(task), sendTimeoutMs + 10000);
        return result.value_or(EmailSendResult { false, u"the send never ended"_s, {} });
    }

private Q_SLOTS:
    void initTestCase();
    // Has to stay ahead of the other tests that send: once the library is mapped into the process,
    // the check that it is absent would fail.
    void mailLibraryLoadsWithTheFirstMail();
    void goldenMails_data();
    void goldenMails();
    void refusedBeforeMailFrom_data();
    void refusedBeforeMailFrom();
    void wrongPasswordGivesServerReply();
    void lineBreaksInHeadersRefused_data();
    void lineBreaksInHeadersRefused();
    void silentServerTimesOut();
    void relay();
    void relayFailures();
    void relayWithoutAddressSendsNothing();
    void serverWithoutLoginTakesTheMail();
    void failedNoticeMailIsToldOnce();
};

void tst_EmailService::initTestCase()
{
    // Separate directories keep the two sets of certificate and key files from overwriting one
    // another.
    m_certificate = TestCertificate::create(m_dir.createDir(u"server"_s));
    m_otherCertificate = TestCertificate::create(m_dir.createDir(u"other"_s));
    // A failure here makes Qt Test skip the test functions, which all belong to this fixture.
    QVERIFY(m_certificate.isValid() && m_otherCertificate.isValid());
}

// The SMTP library, and the TLS, LDAP and SSH libraries it links, come with the first mail, not with every
// start of the application. Runs before any other mail of this test.
void tst_EmailService::mailLibraryLoadsWithTheFirstMail()
{
    // Looks for the library in the list of files Linux has mapped into this process. An unreadable
    // list counts as "not loaded", which the final check of this test would then report.
    const auto curlLoaded = [] {
        QFile maps(u"/proc/self/maps"_s);
        return maps.open(QIODevice::ReadOnly) && maps.readAll().contains("/libcurl");
    };
    // Must come before the first send, as the state before it can't be observed afterwards.
    QVERIFY(!curlLoaded());
    SmtpTestServer server;
    QVERIFY(server.start({ m_certificate.certificatePath, m_certificate.keyPath }));
    useSmtp(m_certificate.certificatePath);
    SettingsState settings = smtpSettings(server.port());
    // A refused login is enough here: the server's 535 reply proves that the library was loaded
    // and talked to the server, without a mail having to go out.
    settings.smtpPassword = u"wrong-password"_s;
    const EmailSendResult result = send(EmailService::sendTestEmail(nullptr, settings));
    QCOMPARE(result.message, u"535: 5.7.8 Authentication credentials invalid"_s);
    QVERIFY(curlLoaded());
}

void tst_EmailService::goldenMails_data()
{
    // The value is both the name of the golden file and the switch by which the test chooses what
    // to build, so a new row needs a file and a matching branch.
    QTest::addColumn<QString>("golden");
    QTest::newRow("full job") << u"job-full"_s;
    QTest::newRow("empty job") << u"job-empty"_s;
    QTest::newRow("batch with a failed step") << u"batch-failed-step"_s;
}

// Sends one mail per row, takes what the server parsed of it and compares that as a whole JSON
// object with the stored file.
void tst_EmailService::goldenMails()
{
    QFETCH(QString, golden);
    SmtpTestServer server;
    QVERIFY(server.start({ m_certificate.certificatePath, m_certificate.keyPath }));
    useSmtp(m_certificate.certificatePath);
    const SettingsState settings = smtpSettings(server.port());

    EmailSendResult result;
    if (golden == u"batch-failed-step"_s) {
        BatchRunNotice batch;
        // The angle brackets here and the ampersand in the log below have a meaning in HTML, so
        // the golden mail pins how they are written in each body.
        batch.batchName = u"Nightly <backup>"_s;
        batch.duration = u"00:03:07"_s;
        batch.startTime = u"2026-03-01 02:00:00"_s;
        batch.completionTime = u"2026-03-01 02:03:07"_s;
        batch.failedStepId = u"step2"_s;
        batch.executionLog = { u"[02:00:00] step1 copyFolder: ok"_s, u"[02:03:07] step2 sync: failed & stopped"_s };
        batch.stepsCompleted = 1;
        batch.totalSteps = 3;
        result = send(EmailService::sendBatchJobCompletionEmail(nullptr, settings, batch));
    } else {
        JobCompletionMail job;
        // Fixed times keep the mail equal from run to run; the one-digit hour, minute and second
        // also show whether zeros are padded.
        job.startTime = QDateTime(QDate(2026, 3, 1), QTime(9, 5, 7));
        job.duration = u"00:00:00"_s;
        // The "job-empty" row skips this block and so pins the mail for a job with no name, type
        // or paths and the default values elsewhere.
        if (golden == u"job-full"_s) {
            job.jobName = u"Photos \"2026\""_s;
            job.jobTypeText = u"Sync"_s;
            job.source = u"local:/home/photos"_s;
            job.destination = u"backup:photos"_s;
            job.duration = u"01:02:05"_s;
            // Agrees with the duration text above: 3600 + 2 * 60 + 5 = 3725 seconds, or 01:02:05.
            job.transferTimeSeconds = 3725;
            job.scheduled = true;
            job.status = JobCompletionEmailStatus::partial;
            // 1024 * 1024 * 1024 bytes, exactly 1 GiB.
            job.totalBytes = 1073741824;
            job.totalFiles = 5;
        }
        result = send(EmailService::sendJobCompletionEmail(nullptr, settings, job));
    }
    // Compared ahead of the success flag, so a failed send shows its reason in the test log.
    QCOMPARE(result.message, u"Email sent"_s);
    QVERIFY(result.success);
    // Needed before constFirst() below, which must not be called on an empty list.
    QVERIFY(server.waitForMessages(1));
    const QJsonObject actual = receivedMail(server.messages().constFirst());

    QFile file(goldenPath(golden));
    // With the variable set, the run stores the mail it just received as the new golden file. The
    // comparison below then reads back that same content, so such a run says nothing about whether
    // the wording is right; the changed file has to be read by a person.
    if (qEnvironmentVariableIsSet("VANTREL_WRITE_GOLDEN")) {
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(QJsonDocument(actual).toJson());
        // The same QFile is opened again for reading below, which fails on a file that is still
        // open.
        file.close();
    }
    QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(file.fileName()));
    const QJsonObject expected = QJsonDocument::fromJson(file.readAll()).object();
    if (actual != expected)
        qWarning().noquote() << QJsonDocument(actual).toJson();
    QCOMPARE(actual, expected);
}

void tst_EmailService::refusedBeforeMailFrom_data()
{
    // The first row leaves trust in order and takes TLS away, the second does the reverse, so each
    // refusal has a single cause.
    QTest::addColumn<bool>("serverOffersTls");
    QTest::addColumn<bool>("clientTrustsServer");
    QTest::addColumn<QString>("message");
    QTest::newRow("no STARTTLS offered") << false << true << u"does not offer STARTTLS"_s;
    QTest::newRow("untrusted certificate") << true << false << u"certificate is not trusted"_s;
}

void tst_EmailService::refusedBeforeMailFrom()
{
    QFETCH(bool, serverOffersTls);
    QFETCH(bool, clientTrustsServer);
    QFETCH(QString, message);
    SmtpTestServer server;
    // Left at their defaults, the options carry no certificate, and the server then offers no
    // STARTTLS.
    SmtpTestServer::Options options;
    if (serverOffersTls)
        options = { m_certificate.certificatePath, m_certificate.keyPath };
    QVERIFY(server.start(options));
    // For the untrusted row the client gets a CA file that did not issue the server's certificate.
    useSmtp(clientTrustsServer ? m_certificate.certificatePath : m_otherCertificate.certificatePath);

    const EmailSendResult result = send(EmailService::sendTestEmail(nullptr, smtpSettings(server.port())));
    QVERIFY(!result.success);
    QVERIFY2(result.message.contains(message), qPrintable(result.message));
    // "secret" is the password from smtpSettings(); it must not turn up in a text shown to the
    // user.
    QVERIFY(!result.message.contains(u"secret"_s));
    // The refusal has to fall before the envelope starts: no sender, and so no recipient or
    // content, has reached the server.
    QCOMPARE(server.mailFromCount(), 0);
    QVERIFY(server.messages().isEmpty());
}

void tst_EmailService::wrongPasswordGivesServerReply()
{
    SmtpTestServer server;
    QVERIFY(server.start({ m_certificate.certificatePath, m_certificate.keyPath }));
    useSmtp(m_certificate.certificatePath);
    SettingsState settings = smtpSettings(server.port());
    settings.smtpPassword = u"wrong-password"_s;
    const EmailSendResult result = send(EmailService::sendTestEmail(nullptr, settings));
    // The whole result is compared: the reply code, a colon and the server's own text form the
    // message, and the last member stays empty.
    QCOMPARE(result, (EmailSendResult { false, u"535: 5.7.8 Authentication credentials invalid"_s, {} }));
    QCOMPARE(server.mailFromCount(), 0);
}

void tst_EmailService::lineBreaksInHeadersRefused_data()
{
    // Each row spoils one value and keeps the other plain. A line break would start a new SMTP
    // command or header line, and a closing angle bracket would end the address early and let the
    // rest pass as parameters.
    QTest::addColumn<QString>("recipient");
    QTest::addColumn<QString>("jobName");
    QTest::newRow("recipient with CR LF") << u"a@example.com\r\nRCPT TO:<evil@example.com>"_s << u"Job"_s;
    QTest::newRow("recipient with LF") << u"a@example.com\nBcc: evil@example.com"_s << u"Job"_s;
    QTest::newRow("recipient with angle brackets") << u"a@example.com> NOTIFY=NEVER <x@y.z"_s << u"Job"_s;
    QTest::newRow("job title with CR LF") << u"a@example.com"_s << u"Job\r\nBcc: evil@example.com"_s;
    QTest::newRow("job title with CR") << u"a@example.com"_s << u"Job\rX-Spam: 1"_s;
}

void tst_EmailService::lineBreaksInHeadersRefused()
{
    QFETCH(QString, recipient);
    QFETCH(QString, jobName);
    SmtpTestServer server;
    QVERIFY(server.start({ m_certificate.certificatePath, m_certificate.keyPath }));
    useSmtp(m_certificate.certificatePath);
    SettingsState settings = smtpSettings(server.port());
    settings.notificationRecipients = { recipient };
    JobCompletionMail job;
    job.jobName = jobName;
    const EmailSendResult result = send(EmailService::sendJobCompletionEmail(nullptr, settings, job));
    QVERIFY(!result.success);
    // The refusal is an ordinary failed result with a message, and the error member stays unset.
    QVERIFY(!result.error);
    QCOMPARE(server.mailFromCount(), 0);

    // The same through the relay: the recipients are refused there too.
    FakeHttpServer relay;
    QVERIFY(relay.listen());
    EmailTransport transport = EmailService::transport();
    transport.relayBaseUrl = relay.baseUrl();
    EmailService::setTransport(transport);
    // The settings and the job stay the same and just the service changes, so all rows, those with
    // a spoilt job title included, are expected to be refused by the relay way as well.
    settings.emailServiceType = EmailServiceType::vantrelRelay;
    QVERIFY(!send(EmailService::sendJobCompletionEmail(nullptr, settings, job)).success);
    // Refused before any HTTP request is made, not by an answer of the relay.
    QCOMPARE(relay.requests().size(), 0);
}

void tst_EmailService::silentServerTimesOut()
{
    // Accepts the connection and never greets.
    QTcpServer silent;
    QVERIFY(silent.listen(QHostAddress::LocalHost));
    QList<QTcpSocket *> held;
    // The handler runs while send() waits for the task. Taking the sockets and keeping them open
    // leaves the client waiting for a greeting instead of seeing a closed connection.
    connect(&silent, &QTcpServer::newConnection, this, [&] {
        while (QTcpSocket *socket = silent.nextPendingConnection())
            held << socket;
    });
    // 1500 ms is the limit that the message below states as "1.5 s".
    useSmtp(m_certificate.certificatePath, 1500);
    QElapsedTimer elapsed;
    elapsed.start();
    const EmailSendResult result = send(EmailService::sendTestEmail(nullptr, smtpSettings(silent.serverPort())));
    QCOMPARE(result,
             (EmailSendResult { false, u"The SMTP server did not answer within the time limit of 1.5 s."_s, {} }));
    // Far above 1.5 s for a slow machine, yet below the default of 60 s, so it would notice the
    // short limit being ignored.
    QVERIFY(elapsed.elapsed() < 30000);
    // One connection means that the time-out did not lead to a second attempt.
    QCOMPARE(held.size(), 1);
    // The server is the parent of these sockets. Deleting them first is fine, since a deleted
    // child leaves its parent's list and isn't deleted again with it.
    qDeleteAll(held);
}

void tst_EmailService::relay()
{
    FakeHttpServer relay;
    QVERIFY(relay.listen());
    // The key is the request path without its leading slash. This one answer serves both sends
    // below.
    relay.setResponse(u"email-relay"_s, answer(200, "{}"));
    EmailTransport transport = EmailService::transport();
    transport.relayBaseUrl = relay.baseUrl();
    EmailService::setTransport(transport);
    SettingsState settings; // the SMTP settings may stay empty
    settings.emailServiceType = EmailServiceType::vantrelRelay;
    // Not in alphabetical order, so the comparison of the JSON array below also proves that the
    // order is kept.
    settings.notificationRecipients = { u"b@example.com"_s, u"a@example.com"_s };

    BatchRunNotice batch;
    batch.batchName = u"Nightly"_s;
    batch.success = true;
    QCOMPARE(send(EmailService::sendBatchJobCompletionEmail(nullptr, settings, batch)),
             (EmailSendResult { true, u"Email sent"_s, {} }));
    QCOMPARE(send(EmailService::sendTestEmail(nullptr, settings)).success, true);

    QCOMPARE(relay.requests().size(), 2);
    const FakeHttpServer::Request notice = relay.requests().at(0);
    QCOMPARE(notice.method, "POST");
    QCOMPARE(notice.path, u"/email-relay"_s);
    QCOMPARE(notice.headers.value("content-type"), "application/json");
    // The expected texts come from the service's own builder, so this checks how a mail is carried
    // into the request; the wording itself is pinned by the golden mails.
    const EmailService::Mail mail = EmailService::buildBatchJobCompletionMail(*m_en, batch);
    QCOMPARE(notice.json(),
             (QJsonObject { { u"recipients"_s, QJsonArray { u"b@example.com"_s, u"a@example.com"_s } },
                            { u"title"_s, mail.subject },
                            { u"body"_s, mail.text },
                            { u"html_body"_s, mail.html } }));
    // The test mail has no HTML body, so no "html_body".
    QVERIFY(!relay.requests().at(1).json().contains(u"html_body"_s));
}

void tst_EmailService::relayFailures()
{
    FakeHttpServer relay;
    QVERIFY(relay.listen());
    EmailTransport transport = EmailService::transport();
    transport.relayBaseUrl = relay.baseUrl();
    // Also the source of "1 s" in the time-out message expected below.
    transport.relayTimeoutMs = 1000;
    EmailService::setTransport(transport);
    SettingsState settings;
    settings.emailServiceType = EmailServiceType::vantrelRelay;
    settings.notificationRecipients = { u"a@example.com"_s };

    // The answer's body, here plain text, becomes the end of the message: "Relay failed: " and
    // "oops".
    relay.enqueueResponse(u"email-relay"_s, answer(500, "oops", "text/plain; charset=utf-8"));
    QCOMPARE(send(EmailService::sendTestEmail(nullptr, settings)),
             (EmailSendResult { false, u"Relay failed: oops"_s, {} }));

    // A relay that never answers ends in the time-out.
    const FakeHttpServer::Response never = answer(200, "{}", "application/json", 120000);
    // Held back for 120 s, far beyond the client's limit of 1 s, so the client must give up first.
    relay.enqueueResponse(u"email-relay"_s, never);
    QElapsedTimer elapsed;
    elapsed.start();
    QCOMPARE(
        send(EmailService::sendTestEmail(nullptr, settings)),
        (EmailSendResult { false, u"Relay failed: The service did not answer within the time limit of 1 s."_s, {} }));
    QVERIFY(elapsed.elapsed() < 30000);
}

void tst_EmailService::relayWithoutAddressSendsNothing()
{
    EmailTransport transport = EmailService::transport();
    // The address has to be cleared explicitly, because the transport still holds the one an
    // earlier relay test has set.
    transport.relayBaseUrl.clear();
    EmailService::setTransport(transport);
    SettingsState settings;
    settings.emailServiceType = EmailServiceType::vantrelRelay;
    settings.notificationRecipients = { u"a@example.com"_s };
    const EmailSendResult result = send(EmailService::sendTestEmail(nullptr, settings));
    QVERIFY(!result.success);
    QCOMPARE(result.message, u"The e-mail relay service is not configured."_s);
}

// A server that takes mail without a login is set up without user name and password: the mail goes out,
// and no login is tried on a server that offers none.
void tst_EmailService::serverWithoutLoginTakesTheMail()
{
    SmtpTestServer server;
    SmtpTestServer::Options options { m_certificate.certificatePath, m_certificate.keyPath };
    // Turns off the login alone; the certificate is still given, so the connection is encrypted as
    // in the other tests.
    options.login = false;
    QVERIFY(server.start(options));
    useSmtp(m_certificate.certificatePath);
    SettingsState settings = smtpSettings(server.port());
    // Both are cleared, since smtpSettings() fills them in.
    settings.smtpUsername.clear();
    settings.smtpPassword.clear();
    JobCompletionMail job;
    job.jobName = u"Without a login"_s;
    job.startTime = QDateTime(QDate(2026, 3, 1), QTime(9, 5, 7));
    const EmailSendResult result = send(EmailService::sendJobCompletionEmail(nullptr, settings, job));
    QCOMPARE(result.message, u"Email sent"_s);
    QVERIFY(result.success);
    QVERIFY(server.waitForMessages(1));
    // Finds the job's name in the subject, which shows that the mail received is the one sent
    // here.
    QVERIFY(server.messages().constFirst().value(u"subject"_s).toString().contains(u"Without a login"_s));
}

// A notice mail that does not go out is told to the user, once: the first failure as the global alert, the
// ones after it not again until a notice mail has gone out; the settings page's test mail tells its own result.
void tst_EmailService::failedNoticeMailIsToldOnce()
{
    SmtpTestServer server;
    QVERIFY(server.start({ m_certificate.certificatePath, m_certificate.keyPath }));
    useSmtp(m_certificate.certificatePath);
    const SettingsState good = smtpSettings(server.port());
    SettingsState bad = good;
    bad.smtpPassword = u"wrong-password"_s;
    JobCompletionMail job;
    job.jobName = u"Nightly"_s;
    job.startTime = QDateTime(QDate(2026, 3, 1), QTime(9, 5, 7));
    BatchRunNotice batch;
    batch.batchName = u"Batch"_s;
    // One instance for the whole process, so its state can carry over from earlier tests and is
    // cleared before it is checked.
    AlertNotifier &alert = AlertNotifier::instance();
    // The alert wraps the server's reply in a localized sentence, so the expected text is built
    // from the same reply that the wrong password brings about.
    const QString told = m_en->noticeMailNotSent(u"535: 5.7.8 Authentication credentials invalid"_s);

    // Starts from a known state: earlier tests have failed notice mails on purpose, and a notice
    // that goes out makes the next failure count as the first again.
    QVERIFY(send(EmailService::sendJobCompletionEmail(nullptr, good, job)).success);
    alert.clearAlert();
    QVERIFY(!send(EmailService::sendTestEmail(nullptr, bad)).success);
    // The failed test mail must leave the alert empty, and it must not use up the single report
    // either, as the next check shows.
    QCOMPARE(alert.state(), AlertState {});
    QVERIFY(!send(EmailService::sendJobCompletionEmail(nullptr, bad, job)).success);
    QCOMPARE(alert.state(), (AlertState { told, true }));
    // Emptied so that a repeated report would be visible; otherwise the old alert would hide it.
    alert.clearAlert();
    // Batch and job share one "already told" state: the job failure above also silences this batch
    // failure.
    QVERIFY(!send(EmailService::sendBatchJobCompletionEmail(nullptr, bad, batch)).success);
    QVERIFY(!send(EmailService::sendJobCompletionEmail(nullptr, bad, job)).success);
    QCOMPARE(alert.state(), AlertState {});
    // A mail that went out: the next failure is told again, a batch's as a job's.
    QVERIFY(send(EmailService::sendBatchJobCompletionEmail(nullptr, good, batch)).success);
    QVERIFY(!send(EmailService::sendBatchJobCompletionEmail(nullptr, bad, batch)).success);
    QCOMPARE(alert.state(), (AlertState { told, true }));
    // Leaves the shared notifier empty for whatever runs after this test.
    alert.clearAlert();
}

// Creates a QCoreApplication without a GUI, which gives the event loop that the sockets and
// coroutines need and lets the test run without a display.
QTEST_GUILESS_MAIN(tst_EmailService)
#include "tst_EmailService.moc"
