// The texts of the job and batch notices: the job's outcome, the size threshold, subjects, byte and speed
// texts, the HTML layout's rules, the Telegram pieces and the desktop notification's content.
#include "controller/jobs/JobRunner.h"
#include "controller/notify/EmailService.h"
#include "controller/notify/NoticeFormat.h"
#include "controller/notify/NotificationMailLayout.h"
#include "controller/notify/SlackService.h"
#include "controller/notify/TelegramService.h"
#include "l10n/AppLocalizations.h"
#include "model/SettingsState.h"
#include "util/FileSizeFormatter.h"

#include <QTest>
#include <QUuid>

using namespace Qt::Literals::StringLiterals;

// Each test with a matching _data slot runs once for each row added there, and reads the row's
// columns by name. The builders are called directly and their results compared as text, so a
// changed English wording fails here even when the logic is intact. m_en is the English
// localization passed to those builders.
class tst_NotificationTexts : public QObject
{
    Q_OBJECT

    std::unique_ptr<AppLocalizations> m_en = AppLocalizationsFrame::forLocaleName(u"en");

private Q_SLOTS:
    void completionStatus_data();
    void completionStatus();
    void sizeThreshold_data();
    void sizeThreshold();
    void subject_data();
    void subject();
    void byteTexts();
    void fromAddress_data();
    void fromAddress();
    void configuration_data();
    void configuration();
    void jobMailText();
    void jobHtmlEscapesAndLeavesOutEmptyRows();
    void batchHtmlRows();
    void telegramPieces_data();
    void telegramPieces();
    void windowsToast();
};

// The rows pin an order of decisions: cancellation comes first, then the absence of errors, and
// after that partial is told from failed by the transfer counts.
void tst_NotificationTexts::completionStatus_data()
{
    QTest::addColumn<bool>("cancelled");
    QTest::addColumn<int>("errors");
    QTest::addColumn<int>("transfers");
    QTest::addColumn<int>("total");
    QTest::addColumn<JobCompletionEmailStatus>("status");
    // With 4 errors and 3 of 5 files this group would be partial if it ran to its end, so the row
    // shows that the cancel mark outranks the counts.
    QTest::newRow("cancelled with errors") << true << 4 << 3 << 5 << JobCompletionEmailStatus::cancelled;
    QTest::newRow("no errors") << false << 0 << 0 << 0 << JobCompletionEmailStatus::success;
    // Partial needs a count strictly between zero and the total: 3 of 5 qualifies, while 0 of 5
    // and 5 of 5 with an error in the rows below are both failures.
    QTest::newRow("3 of 5 with errors") << false << 2 << 3 << 5 << JobCompletionEmailStatus::partial;
    QTest::newRow("5 of 5 with errors") << false << 1 << 5 << 5 << JobCompletionEmailStatus::failed;
    QTest::newRow("no files with errors") << false << 1 << 0 << 0 << JobCompletionEmailStatus::failed;
    QTest::newRow("0 of 5 with errors") << false << 1 << 0 << 5 << JobCompletionEmailStatus::failed;
}

void tst_NotificationTexts::completionStatus()
{
    QFETCH(bool, cancelled);
    QFETCH(int, errors);
    QFETCH(int, transfers);
    QFETCH(int, total);
    // Names, key and type are the same for each row; what varies is the cancel mark and the three
    // counters set below.
    JobGroupInfo group(u"dst"_s, u"r"_s, JobGroupInfo::keyOfJob(1), JobGroupType::copy, u"src"_s, u"r"_s, QDateTime(),
                       true);
    if (cancelled)
        group.markCancelled();
    group.errors = errors;
    group.transfers = transfers;
    group.totalTransfers = total;
    // QTEST looks up the expected value in the named column itself, so that column has no QFETCH
    // above.
    QTEST(jobrun::emailOutcome(group), "status");
}

// The threshold is inclusive and uses binary units. 5 MB is 5 * 1024 * 1024 = 5242880 bytes, so a
// job of exactly that size is mailed and one of 5242879 bytes is not.
void tst_NotificationTexts::sizeThreshold_data()
{
    QTest::addColumn<int>("threshold");
    QTest::addColumn<NotificationSizeUnit>("unit");
    QTest::addColumn<qint64>("bytes");
    QTest::addColumn<bool>("mailed");
    QTest::newRow("5 MB, one byte short") << 5 << NotificationSizeUnit::megabytes << qint64(5242879) << false;
    QTest::newRow("5 MB, exactly") << 5 << NotificationSizeUnit::megabytes << qint64(5242880) << true;
    QTest::newRow("1 GB, one byte short") << 1 << NotificationSizeUnit::gigabytes << qint64(1073741823) << false;
    // A threshold of 0 lets an empty job through as well, since 0 bytes already reach it whatever
    // the unit.
    QTest::newRow("no threshold, empty job") << 0 << NotificationSizeUnit::gigabytes << qint64(0) << true;
    // The cast makes the row's own product 64 bits wide: 3000 * 1073741824 is 3221225472000, far
    // beyond the range of an int.
    QTest::newRow("3000 GB does not overflow")
        << 3000 << NotificationSizeUnit::gigabytes << qint64(3000) * 1073741824 << true;
}

void tst_NotificationTexts::sizeThreshold()
{
    QFETCH(int, threshold);
    QFETCH(NotificationSizeUnit, unit);
    QFETCH(qint64, bytes);
    SettingsState settings;
    settings.notifyOnlyForJobsLargerThan = threshold;
    settings.notifyOnlyForJobsUnit = unit;
    QTEST(jobrun::mailedForSize(settings, bytes), "mailed");
}

// After the prefix and the status word come a dash and then type and name, joined by a colon. A
// missing part takes its separator with it, so with neither given the subject ends at the status
// word and no dash dangles.
void tst_NotificationTexts::subject_data()
{
    QTest::addColumn<JobCompletionEmailStatus>("status");
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("subject");
    QTest::newRow("type and name") << JobCompletionEmailStatus::success << u"Sync"_s << u"Photos"_s
                                   << u"[Vantrel] SUCCESS — Sync: Photos"_s;
    QTest::newRow("name only") << JobCompletionEmailStatus::failed << QString() << u"Photos"_s
                               << u"[Vantrel] FAILED — Photos"_s;
    QTest::newRow("type only") << JobCompletionEmailStatus::partial << u"Copy"_s << QString()
                               << u"[Vantrel] PARTIAL — Copy"_s;
    QTest::newRow("neither") << JobCompletionEmailStatus::success << QString() << QString() << u"[Vantrel] SUCCESS"_s;
    QTest::newRow("cancelled, neither") << JobCompletionEmailStatus::cancelled << QString() << QString()
                                        << u"[Vantrel] CANCELLED"_s;
}

void tst_NotificationTexts::subject()
{
    QFETCH(JobCompletionEmailStatus, status);
    QFETCH(QString, type);
    QFETCH(QString, name);
    QTEST(EmailService::buildJobCompletionSubject(*m_en, status, type, name), "subject");
}

// noticeBytes keeps three significant digits over binary units: 1536 / 1024 gives 1.50, 15360 /
// 1024 gives 15.0 and 512 needs no decimals. Zero is the exception and is written plainly as 0 B.
void tst_NotificationTexts::byteTexts()
{
    QCOMPARE(FileSizeFormatter::noticeBytes(0), u"0 B"_s);
    QCOMPARE(FileSizeFormatter::noticeBytes(5), u"5.00 B"_s);
    QCOMPARE(FileSizeFormatter::noticeBytes(512), u"512 B"_s);
    QCOMPARE(FileSizeFormatter::noticeBytes(1536), u"1.50 KB"_s);
    QCOMPARE(FileSizeFormatter::noticeBytes(15360), u"15.0 KB"_s);
    QCOMPARE(FileSizeFormatter::noticeBytes(1073741824), u"1.00 GB"_s);
    // 2^62 bytes are 2^12 units of 2^50, hence 4096 PB. The number grows to four digits because
    // the scale goes no further than PB.
    QCOMPARE(FileSizeFormatter::noticeBytes(Q_INT64_C(1) << 62), u"4096 PB"_s);

    // 3145728 bytes in 2 seconds are 1572864 bytes a second, which is 1.5 MB/s. Speeds carry one
    // decimal here where byte counts would show 1.50.
    QCOMPARE(FileSizeFormatter::averageSpeed(3145728, 2), u"1.5 MB/s"_s);
    QCOMPARE(FileSizeFormatter::averageSpeed(0, 2), u"0 B/s"_s);
    // A duration of zero has to yield 0 B/s instead of a division by zero, even though 100 bytes
    // were moved.
    QCOMPARE(FileSizeFormatter::averageSpeed(100, 0), u"0 B/s"_s);

    QCOMPARE(NoticeFormat::durationText(0), u"00:00:00"_s);
    // Fractions of a second are cut, not rounded: 3725.9 becomes 3725 seconds, which are 1 hour, 2
    // minutes and 5 seconds. Rounding would show 01:02:06.
    QCOMPARE(NoticeFormat::durationText(3725.9), u"01:02:05"_s);
    // Hours don't wrap into days, and the field widens past two digits when it has to.
    QCOMPARE(NoticeFormat::durationText(100 * 3600), u"100:00:00"_s);
}

void tst_NotificationTexts::fromAddress_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("sender"); // empty: the no-reply address
    QTest::newRow("address") << u"me@example.com"_s << u"me@example.com"_s;
    // The address ends at the first blank after it and the rest is dropped, so such a setting
    // still gives a usable sender.
    QTest::newRow("trailing text after an address") << u"me@example.com extra"_s << u"me@example.com"_s;
    QTest::newRow("blanks around") << u" me@example.com "_s << u"me@example.com"_s;
    // Two addresses joined by a comma are not reduced to the first one; the whole setting counts
    // as unusable.
    QTest::newRow("two addresses") << u"me@example.com,you@example.com"_s << QString();
    // What stands before the blank, me@exa, has no dot after its @, so this row falls back
    // although the one with trailing text does not.
    QTest::newRow("blank inside the domain") << u"me@exa mple.com"_s << QString();
    QTest::newRow("no @") << u"mailer"_s << QString();
    QTest::newRow("no dot after @") << u"me@localhost"_s << QString();
    QTest::newRow("empty") << QString() << QString();
}

void tst_NotificationTexts::fromAddress()
{
    QFETCH(QString, address);
    QFETCH(QString, sender);
    // The fallback is read from the transport at run time, which keeps the rows independent of the
    // address configured there.
    QCOMPARE(EmailService::resolveFromAddress(address),
             sender.isEmpty() ? EmailService::transport().noReplyAddress : sender);
}

// The error column is an int so that -1 can stand for a valid configuration, which the enum itself
// has no value for here.
void tst_NotificationTexts::configuration_data()
{
    QTest::addColumn<EmailServiceType>("type");
    QTest::addColumn<QString>("host");
    QTest::addColumn<int>("port");
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QStringList>("recipients");
    QTest::addColumn<int>("error"); // -1: none
    QTest::addColumn<QString>("message");
    const QStringList to { u"a@example.com"_s };
    // Port, login and recipients are missing here too, yet the host is reported. With several
    // faults at once it is the first to be named.
    QTest::newRow("no host") << EmailServiceType::ownSmtp << QString() << 0 << QString() << QString() << QStringList()
                             << int(EmailConfigurationError::missingHost) << u"SMTP host is required."_s;
    QTest::newRow("port 0") << EmailServiceType::ownSmtp << u"mail"_s << 0 << u"u"_s << u"p"_s << to
                            << int(EmailConfigurationError::missingPort) << u"SMTP port must be greater than 0."_s;
    QTest::newRow("no password") << EmailServiceType::ownSmtp << u"mail"_s << 587 << u"u"_s << QString() << to
                                 << int(EmailConfigurationError::missingCredentials)
                                 << u"SMTP username and password are required."_s;
    // User name and password belong together: one without the other is refused, while leaving both
    // empty, as in the next row, means a server that asks for no login.
    QTest::newRow("password without user name")
        << EmailServiceType::ownSmtp << u"mail"_s << 587 << QString() << u"p"_s << to
        << int(EmailConfigurationError::missingCredentials) << u"SMTP username and password are required."_s;
    QTest::newRow("server without a login")
        << EmailServiceType::ownSmtp << u"mail"_s << 587 << QString() << QString() << to << -1 << QString();
    QTest::newRow("no recipients") << EmailServiceType::ownSmtp << u"mail"_s << 587 << u"u"_s << u"p"_s << QStringList()
                                   << int(EmailConfigurationError::missingRecipients)
                                   << u"Please provide at least one recipient."_s;
    // Host, port and login are all empty and still accepted, because for the relay the SMTP fields
    // do not count.
    QTest::newRow("relay needs recipients only")
        << EmailServiceType::vantrelRelay << QString() << 0 << QString() << QString() << to << -1 << QString();
}

void tst_NotificationTexts::configuration()
{
    QFETCH(EmailServiceType, type);
    QFETCH(int, error);
    QFETCH(QString, message);
    SettingsState settings;
    settings.emailServiceType = type;
    QFETCH(QString, host);
    QFETCH(int, port);
    QFETCH(QString, user);
    QFETCH(QString, password);
    QFETCH(QStringList, recipients);
    settings.smtpHost = host;
    settings.smtpPort = port;
    settings.smtpUsername = user;
    settings.smtpPassword = password;
    settings.notificationRecipients = recipients;
    const auto found = EmailService::validateConfiguration(settings);
    // A negative error expects an empty optional. Kind and message are compared only when a
    // problem was found, which is why the valid rows can leave the message empty.
    QCOMPARE(found.has_value(), error >= 0);
    if (found) {
        QCOMPARE(int(*found), error);
        QCOMPARE(EmailService::configurationMessage(*found), message);
    }
}

void tst_NotificationTexts::jobMailText()
{
    // An empty job: no name lines, no source or destination block, but the data line with 0 B.
    JobCompletionMail job;
    // A fixed time with single-digit hour, minute and second shows the zero padding in the
    // expected 09:05:07.
    job.startTime = QDateTime(QDate(2026, 3, 1), QTime(9, 5, 7));
    job.duration = u"00:00:00"_s;
    // Status, execution type and counts are left untouched, so the defaults of JobCompletionMail
    // have to read as a successful manual run with nothing transferred.
    const EmailService::Mail mail = EmailService::buildJobCompletionMail(*m_en, job);
    QCOMPARE(mail.subject, u"[Vantrel] SUCCESS"_s);
    // The text is compared whole, which also pins the order of the lines and the blank lines
    // between the blocks.
    QCOMPARE(mail.text,
             u"Vantrel - Job Notification\nStatus: completed successfully\n\nExecution Type: Manual\n"
             "Start Time: 2026-03-01 09:05:07\nSpeed: 0 B/s\n\nDuration: 00:00:00\nFiles processed: 0\n"
             "Data transferred: 0 B (0)\n\n---\nThis message was sent automatically by Vantrel.\n"
             "If you didn't run this job, please review your Job Manager history.\n"_s);
    // The two bodies differ on purpose for an empty job: the plain text keeps its data line, while
    // the HTML drops that row and the summary heading with it.
    QVERIFY(!mail.html.contains(u"Data transferred"_s));
    QVERIFY(!mail.html.contains(u"SUMMARY"_s));
}

void tst_NotificationTexts::jobHtmlEscapesAndLeavesOutEmptyRows()
{
    // The ampersand must be replaced before the other characters. The input's own &lt; then
    // becomes &amp;lt;, while the entities produced for < and > are not escaped a second time.
    QCOMPARE(NotificationMailLayout::escapeHtml(u"&lt;'\"<>"_s), u"&amp;lt;&#39;&quot;&lt;&gt;"_s);

    JobCompletionMail job;
    job.jobName = u"Tom & \"Jerry\""_s;
    job.source = u"local:/a"_s;
    job.totalBytes = 1536;
    const QString html
        = NotificationMailLayout::buildJobCompletionHtml(job, *m_en, u"failed"_s, u"Manual"_s, QString(), QString());
    QVERIFY(html.contains(u">Job \"Tom &amp; &quot;Jerry&quot;\" failed</h1>"_s));
    // The expected rows are made with the layout's own row builder, so this checks label and value
    // without repeating the row's markup.
    QVERIFY(html.contains(NotificationMailLayout::buildHtmlRow(u"Job Name"_s, u"Tom &amp; &quot;Jerry&quot;"_s)));
    QVERIFY(html.contains(NotificationMailLayout::buildHtmlRow(u"Data transferred"_s, u"1.50 KB (1536)"_s)));
    // The job has no destination and empty texts are passed at the end of the call, so these
    // labels must be absent rather than shown with a blank value.
    QVERIFY(!html.contains(u">Destination<"_s));
    QVERIFY(!html.contains(u">Start Time<"_s));
    // The heading takes its words from the argument, so the status field is set as well for the
    // orange background expected of a partially completed job.
    job.status = JobCompletionEmailStatus::partial;
    QVERIFY(NotificationMailLayout::buildJobCompletionHtml(job, *m_en, u"partially completed"_s, {}, {}, {})
                .contains(u"background:#f97316;"_s));

    // Without a name the heading closes up to "Job failed", with no empty quotes, and the name row
    // goes too.
    job.jobName.clear();
    const QString unnamed
        = NotificationMailLayout::buildJobCompletionHtml(job, *m_en, u"failed"_s, QString(), QString(), QString());
    QVERIFY(unnamed.contains(u">Job failed</h1>"_s));
    QVERIFY(!unnamed.contains(u">Job Name<"_s));
}

void tst_NotificationTexts::batchHtmlRows()
{
    BatchRunNotice batch;
    batch.batchName = u"Nightly"_s;
    // Counting the whole class attribute, quotes included, counts rendered rows; a style rule that
    // merely mentions the class name does not match.
    const auto rows = [](const QString &html) { return html.count(u"class=\"vt-row-label\""_s); };
    // Two summary rows; four detail rows, five with a failed step.
    QCOMPARE(rows(NotificationMailLayout::buildBatchJobCompletionHtml(batch, *m_en, u"#dc2626"_s, u"Failed"_s)), 6);
    // Naming the failed step adds exactly one detail row, taking the count from 6 to 7.
    batch.failedStepId = u"step2"_s;
    const QString html = NotificationMailLayout::buildBatchJobCompletionHtml(batch, *m_en, u"#dc2626"_s, u"Failed"_s);
    QCOMPARE(rows(html), 7);
    QVERIFY(!html.contains(u".vt-chip {"_s));
    QVERIFY(html.contains(u"white-space:pre-wrap;\">\n\n</div>"_s)); // the empty log's empty line

    // A cancelled batch is cancelled even when it also claims success; both flags off is a failure.
    batch.cancelled = true;
    batch.success = true;
    QCOMPARE(EmailService::buildBatchJobCompletionMail(*m_en, batch).subject, u"[Vantrel] BATCH CANCELLED — Nightly"_s);
    batch.cancelled = false;
    batch.success = false;
    QCOMPARE(EmailService::buildBatchJobCompletionMail(*m_en, batch).subject, u"[Vantrel] BATCH FAILED — Nightly"_s);
}

void tst_NotificationTexts::telegramPieces_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QList<int>>("sizes");
    // 3500 + 1 + 300 = 3801 characters, one more than a piece may hold. The cut falls before the
    // line break, which then opens the second piece: 1 + 300 = 301.
    QString cutAt3500 = QString(3500, u'a') + u'\n' + QString(300, u'b');
    QTest::newRow("3801 with a line break at 3500") << cutAt3500 << QList<int> { 3500, 301 };
    QTest::newRow("exactly 3800") << QString(3800, u'x') << QList<int> { 3800 };
    // The break at 150 is too early to be worth a cut, so the text is split at the full 3800
    // characters, leaving 3851 - 3800 = 51.
    QString early = QString(150, u'a') + u'\n' + QString(3700, u'b');
    QTest::newRow("only a line break before 200") << early << QList<int> { 3800, 51 };
    // The cut falls at the second of the two line breaks, after 3794 characters. Trimming three
    // blanks and the first break leaves 3790, and the remaining break with 50 letters makes 51.
    QTest::newRow("trailing white space dropped")
        << QString(3790, u'a') + u"   \n\n" + QString(50, u'b') << QList<int> { 3790, 51 };
}

void tst_NotificationTexts::telegramPieces()
{
    QFETCH(QString, text);
    QFETCH(QList<int>, sizes);
    const QStringList pieces = TelegramService::chunks(text);
    QList<int> found;
    for (const QString &piece : pieces)
        found << int(piece.size());
    QCOMPARE(found, sizes);
}

void tst_NotificationTexts::windowsToast()
{
    const WindowsToast::Settings settings = WindowsToast::initSettingsWindows();
    QCOMPARE(settings.appName, u"Vantrel"_s);
    QCOMPARE(settings.appUserModelId, u"Com.Halvern.Vantrel"_s);
    // QUuid::fromString returns a null id for text it cannot parse, so this checks the form of the
    // GUID without fixing its value.
    QVERIFY(!QUuid::fromString(settings.activatorGuid).isNull());

    // The angle brackets in the title have to arrive as entities, or they would be read as markup
    // of the toast's XML.
    DesktopNotice notice {
        u"Title <1>"_s, u"Body"_s, { u"s"_s, u"f"_s, u"b"_s, u"e"_s }, u"See details"_s, u"job/3"_s
    };
    const QString xml = WindowsToast::toastXml(notice, u"assets/images/app_icon_1024.png"_s);
    // The payload job/3 appears twice, on the toast and on its button, so a click on either
    // carries the same argument. The logo path comes from the caller, while the button's image
    // path is fixed.
    QCOMPARE(xml,
             u"<toast launch=\"job/3\"><visual><binding template=\"ToastGeneric\"><text>Title &lt;1&gt;</text>"
             "<text>Body</text><group><subgroup><text>s</text><text>f</text><text>b</text><text>e</text>"
             "</subgroup></group><image placement=\"appLogoOverride\" src=\"assets/images/app_icon_1024.png\"/>"
             "</binding></visual><actions><action content=\"See details\" arguments=\"job/3\" "
             "imageUri=\"images/app_icon.png\" hint-actionId=\"syncDetails\" activationType=\"foreground\" "
             "afterActivationBehavior=\"default\"/></actions></toast>"_s);
}

// The test runs on a QCoreApplication and needs no display. The moc include after it is required
// because the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(tst_NotificationTexts)
#include "tst_NotificationTexts.moc"
