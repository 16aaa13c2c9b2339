/*
 * Builds the completion and test mails and sends them by one of two routes, turning each outcome
 * into an EmailSendResult. The builders produce subject, text and HTML from a notice. sendEmail is
 * the gate in front of both routes: it checks settings, recipients and subject, then passes the
 * mail to SMTP or to the relay. The completion mails finally report their result to
 * tellOfNoticeMail, which limits how often the user is alerted. Transport options and that alert's
 * state are shared by all calls in the process.
 */
#include "controller/notify/EmailService.h"

#include "controller/notify/NoticeFormat.h"
#include "controller/notify/NoticeHooks.h"
#include "controller/notify/NoticeHttp.h"
#include "controller/notify/NotificationMailLayout.h"
#include "controller/state/AlertNotifier.h"
#include "l10n/AppLocalizations.h"
#include "model/SettingsState.h"
#include "util/FileSizeFormatter.h"
#include "util/Redact.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

using namespace Qt::Literals::StringLiterals;

namespace {

// Returns the live object, created with EmailTransport's defaults on first use. setTransport
// writes through this reference, whereas transport() hands out a copy.
EmailTransport &currentTransport()
{
    static EmailTransport transport;
    return transport;
}

const QString emailSent = u"Email sent"_s;

// The hook is optional: while none is set, events are dropped. Only the event's name is passed on,
// with nothing from the mail or the settings.
void logUsage(const QString &event)
{
    if (NoticeHooks::logUsageEvent)
        NoticeHooks::logUsageEvent(event);
}

bool hasLineBreak(const QString &text)
{
    return text.contains(u'\r') || text.contains(u'\n');
}

// A text that would break out of its header line (or, for an address, out of its angle brackets).
bool unsafeAddress(const QString &address)
{
    return hasLineBreak(address) || address.contains(u'<') || address.contains(u'>');
}

} // namespace

EmailTransport EmailService::transport()
{
    return currentTransport();
}

void EmailService::setTransport(const EmailTransport &transport)
{
    currentTransport() = transport;
}

// Returns the first problem found, so a caller sees one at a time. The server fields matter only
// for the user's own SMTP server; the recipient check applies to the relay as well.
std::optional<EmailConfigurationError> EmailService::validateConfiguration(const SettingsState &settings)
{
    if (settings.emailServiceType == EmailServiceType::ownSmtp) {
        if (settings.smtpHost.isEmpty())
            return EmailConfigurationError::missingHost;
        if (settings.smtpPort < 1)
            return EmailConfigurationError::missingPort;
        // A server that takes mail without a login is set up without user name and password; a login
        // needs both.
        if (settings.smtpUsername.isEmpty() != settings.smtpPassword.isEmpty())
            return EmailConfigurationError::missingCredentials;
    }
    if (settings.notificationRecipients.isEmpty())
        return EmailConfigurationError::missingRecipients;
    return std::nullopt;
}

QString EmailService::configurationMessage(EmailConfigurationError error)
{
    switch (error) {
    case EmailConfigurationError::missingHost:
        return u"SMTP host is required."_s;
    case EmailConfigurationError::missingPort:
        return u"SMTP port must be greater than 0."_s;
    case EmailConfigurationError::missingCredentials:
        return u"SMTP username and password are required."_s;
    // The last case leaves the switch for the shared return below, so the function yields a text
    // on every path while the compiler can still warn about an enumerator without a case.
    case EmailConfigurationError::missingRecipients:
        break;
    }
    return u"Please provide at least one recipient."_s;
}

QString EmailService::resolveFromAddress(const QString &address)
{
    // The address alone: text typed after it ("me@example.com (home)") would make the MAIL FROM command
    // invalid, so only the first word is taken, and only when it is an address as a whole.
    static const QRegularExpression looksLikeEmail(u"^([^@\\s]+@[^@\\s]+\\.[^@\\s]+)(\\s|$)"_s);
    const QRegularExpressionMatch match = looksLikeEmail.match(address.trimmed());
    if (match.hasMatch())
        return match.captured(1);
    return currentTransport().noReplyAddress;
}

QString EmailService::buildJobCompletionSubject(const AppLocalizations &l10n, JobCompletionEmailStatus status,
                                                const QString &jobTypeText, const QString &jobName)
{
    // Type "Copy" and name "Nightly" give "Copy: Nightly"; if one is empty the other stands alone,
    // without the colon. With both empty the NoDetail variants below are used, so the subject has
    // no gap where the detail would be.
    QString detail = jobTypeText;
    if (!jobTypeText.isEmpty() && !jobName.isEmpty())
        detail = jobTypeText + u": "_s + jobName;
    else if (!jobName.isEmpty())
        detail = jobName;
    const bool withDetail = !detail.isEmpty();
    switch (status) {
    case JobCompletionEmailStatus::success:
        return withDetail ? l10n.emailJobNotificationSubjectSuccess(detail)
                          : l10n.emailJobNotificationSubjectSuccessNoDetail();
    case JobCompletionEmailStatus::failed:
        return withDetail ? l10n.emailJobNotificationSubjectFailed(detail)
                          : l10n.emailJobNotificationSubjectFailedNoDetail();
    case JobCompletionEmailStatus::partial:
        return withDetail ? l10n.emailJobNotificationSubjectPartial(detail)
                          : l10n.emailJobNotificationSubjectPartialNoDetail();
    // Cancelled is handled after the switch, which also gives a status outside the enumerators a
    // subject. jobCompletionStatusText does the same, so subject and status text agree.
    case JobCompletionEmailStatus::cancelled:
        break;
    }
    return withDetail ? l10n.emailJobNotificationSubjectCancelled(detail)
                      : l10n.emailJobNotificationSubjectCancelledNoDetail();
}

QString EmailService::jobCompletionStatusText(const AppLocalizations &l10n, JobCompletionEmailStatus status)
{
    switch (status) {
    case JobCompletionEmailStatus::success:
        return l10n.emailJobNotificationStatusSuccess();
    case JobCompletionEmailStatus::failed:
        return l10n.emailJobNotificationStatusFailed();
    case JobCompletionEmailStatus::partial:
        return l10n.emailJobNotificationStatusPartial();
    case JobCompletionEmailStatus::cancelled:
        break;
    }
    return l10n.emailJobNotificationStatusCancelled();
}

// Status, execution type, start time and speed are worked out once and used for both the text and
// the HTML body, so the two cannot show different values.
EmailService::Mail EmailService::buildJobCompletionMail(const AppLocalizations &l10n, const JobCompletionMail &job)
{
    const QString statusText = jobCompletionStatusText(l10n, job.status);
    const QString executionType = job.scheduled ? l10n.scheduled() : l10n.manual();
    const QString startTime = NoticeFormat::localTimeText(job.startTime);
    const QString speed = FileSizeFormatter::averageSpeed(job.totalBytes, job.transferTimeSeconds);

    QStringList lines;
    // An empty string in the list becomes a blank line once the lines are joined; that is how the
    // sections are set apart.
    lines << l10n.emailJobNotificationTitle() << l10n.emailJobNotificationStatusLine(statusText) << QString();
    lines << l10n.executionType() + u": "_s + executionType;
    lines << l10n.startTime() + u": "_s + startTime;
    // An empty speed means there is none to show, and the line is left out.
    if (!speed.isEmpty())
        lines << l10n.speed() + u": "_s + speed;
    lines << QString();
    if (!job.jobName.isEmpty()) {
        lines << l10n.emailJobNotificationJobLine(job.jobName);
        // The job type appears only together with a job name. With a type alone the body has no
        // job section, though the subject still carries the type.
        if (!job.jobTypeText.isEmpty())
            lines << l10n.emailJobNotificationJobTypeLine(job.jobTypeText);
        lines << QString();
    }
    if (!job.source.isEmpty())
        lines << l10n.emailJobNotificationSourceLine(job.source);
    if (!job.destination.isEmpty())
        lines << l10n.emailJobNotificationDestinationLine(job.destination);
    // The blank line belongs to the paths above; without either of them it would leave a double
    // gap.
    if (!job.source.isEmpty() || !job.destination.isEmpty())
        lines << QString();
    if (!job.duration.isEmpty())
        lines << l10n.emailJobNotificationDurationLine(job.duration);
    lines << l10n.emailJobNotificationFilesProcessedLine(job.totalFiles);
    lines << l10n.emailJobNotificationDataTransferredLine(FileSizeFormatter::noticeBytes(job.totalBytes),
                                                          job.totalBytes);
    lines << QString() << l10n.emailJobNotificationFooterLine1() << l10n.emailJobNotificationFooterLine2()
          << l10n.emailJobNotificationFooterLine3();

    Mail mail;
    mail.subject = buildJobCompletionSubject(l10n, job.status, job.jobTypeText, job.jobName);
    // The join puts breaks only between lines, so the final one is added by hand.
    mail.text = lines.join(u'\n') + u'\n';
    mail.html = NotificationMailLayout::buildJobCompletionHtml(job, l10n, statusText, executionType, startTime, speed);
    return mail;
}

EmailService::Mail EmailService::buildBatchJobCompletionMail(const AppLocalizations &l10n, const BatchRunNotice &batch)
{
    QString statusText;
    QString subject;
    QString colour;
    // Cancelled is tested first, so a cancelled run is reported as such whatever its other flags
    // say; likewise success wins over completedWithErrors. Each branch sets all three values
    // together, which keeps subject, status and colour in step. The colour is used by the HTML
    // body only.
    if (batch.cancelled) {
        statusText = l10n.batchJobNotificationStatusCancelled();
        subject = l10n.emailBatchJobNotificationSubjectCancelled(batch.batchName);
        colour = u"#64748b"_s;
    } else if (batch.success) {
        statusText = l10n.batchJobNotificationStatusSuccess();
        subject = l10n.emailBatchJobNotificationSubjectSuccess(batch.batchName);
        colour = u"#16a34a"_s;
    } else if (batch.completedWithErrors) {
        statusText = l10n.batchJobNotificationStatusCompletedWithErrors();
        subject = l10n.emailBatchJobNotificationSubjectCompletedWithErrors(batch.batchName);
        colour = u"#d97706"_s;
    } else {
        statusText = l10n.batchJobNotificationStatusFailed();
        subject = l10n.emailBatchJobNotificationSubjectFailed(batch.batchName);
        colour = u"#dc2626"_s;
    }

    QStringList lines;
    lines << l10n.emailBatchJobNotificationTitle() << QString();
    lines << l10n.batchJob() + u": "_s + batch.batchName;
    lines << u"Status: "_s + statusText;
    lines << l10n.startTime() + u": "_s + batch.startTime;
    lines << l10n.completedAt() + u": "_s + batch.completionTime;
    lines << l10n.elapsedTime() + u": "_s + batch.duration;
    lines << l10n.stepsCompleted() + u": "_s + QString::number(batch.stepsCompleted) + u'/'
            + QString::number(batch.totalSteps);
    // The failed step is optional and is read only when present, so a run without one has no such
    // line.
    if (batch.failedStepId)
        lines << l10n.failedStep() + u": "_s + *batch.failedStepId;
    lines << QString() << l10n.batchJobNotificationExecutionLog();
    lines << batch.executionLog;
    lines << QString() << u"---"_s << l10n.emailJobNotificationFooterLine2() << l10n.emailJobNotificationFooterLine3();

    Mail mail;
    mail.subject = subject;
    mail.text = lines.join(u'\n') + u'\n';
    mail.html = NotificationMailLayout::buildBatchJobCompletionHtml(batch, l10n, colour, statusText);
    return mail;
}

QCoro::Task<EmailSendResult> EmailService::sendJobCompletionEmail(const QObject *context, SettingsState settings,
                                                                  JobCompletionMail job)
{
    // The context is used only here, before the first co_await, and the finished mail is kept in
    // the coroutine's frame. Nothing after the wait depends on the caller's object.
    const Mail mail = buildJobCompletionMail(*AppLocalizations::of(context), job);
    const EmailSendResult result = co_await sendEmail(mail.text, std::move(settings), mail.subject, mail.html);
    // The context may be gone by now: the application's language says it.
    tellOfNoticeMail(*AppLocalizations::of(nullptr), result);
    co_return result;
}

QCoro::Task<EmailSendResult> EmailService::sendBatchJobCompletionEmail(const QObject *context, SettingsState settings,
                                                                       BatchRunNotice batch)
{
    const Mail mail = buildBatchJobCompletionMail(*AppLocalizations::of(context), batch);
    const EmailSendResult result = co_await sendEmail(mail.text, std::move(settings), mail.subject, mail.html);
    // The context may be gone by now: the application's language says it.
    tellOfNoticeMail(*AppLocalizations::of(nullptr), result);
    co_return result;
}

// Both kinds of completion mail share the one flag, so a failed job mail also silences the alert
// for a batch mail that fails next. For the outcomes failed, failed, sent, failed, the alert
// appears at the first and the fourth.
void EmailService::tellOfNoticeMail(const AppLocalizations &l10n, const EmailSendResult &result)
{
    static bool told = false;
    if (result.success) {
        // A mail that went out arms the alert again for the next failure.
        told = false;
        return;
    }
    if (told)
        return;
    told = true;
    // The message can hold a server's own reply, so it passes through redactText before it is
    // shown.
    AlertNotifier::instance().showAlert(l10n.noticeMailNotSent(redactText(result.message)));
}

// The result goes straight back to the caller and not through tellOfNoticeMail, so a test neither
// raises the global alert nor re-arms it. No HTML is given, so the mail is plain text.
QCoro::Task<EmailSendResult> EmailService::sendTestEmail(const QObject *context, SettingsState settings)
{
    const AppLocalizations *l10n = AppLocalizations::of(context);
    co_return co_await sendEmail(l10n->emailServiceTestEmailBody(), std::move(settings),
                                 l10n->emailServiceTestEmailTitle());
}

QCoro::Task<EmailSendResult> EmailService::sendEmail(QString textBody, SettingsState settings, QString subject,
                                                     std::optional<QString> htmlBody)
{
    // Only this refusal fills the error field. The later ones leave it empty, so callers tell a
    // settings problem from other failures by that field and not by the message.
    if (const auto error = validateConfiguration(settings))
        co_return EmailSendResult { false, configurationMessage(*error), error };
    // Recipients and subject (made from job titles) go into the mail's header: a line break there would
    // start a header or a command of its own.
    for (const QString &recipient : std::as_const(settings.notificationRecipients)) {
        // One bad recipient stops the whole mail; nothing is sent to the others. as_const keeps
        // the loop from detaching the shared list.
        if (unsafeAddress(recipient))
            co_return EmailSendResult { false, u"A recipient address holds characters that are not allowed."_s, {} };
    }
    // Subjects contain job and batch names, so a name with a line break in it makes the mail fail
    // here, before either route is taken.
    if (hasLineBreak(subject))
        co_return EmailSendResult { false, u"The subject must not hold line breaks."_s, {} };

    if (settings.emailServiceType == EmailServiceType::ownSmtp)
        co_return co_await sendSmtpEmail(std::move(settings), subject, textBody, htmlBody);
    co_return co_await sendRelayEmail(std::move(settings), subject, textBody, htmlBody);
}

QCoro::Task<EmailSendResult> EmailService::sendSmtpEmail(SettingsState settings, QString subject, QString textBody,
                                                         std::optional<QString> htmlBody)
{
    // Reported before the exchange starts, so the event counts attempts on this route, whatever
    // their outcome.
    logUsage(u"email_sent_smtp"_s);
    SmtpMessage message;
    message.host = settings.smtpHost;
    message.port = settings.smtpPort;
    message.username = settings.smtpUsername;
    message.password = settings.smtpPassword;
    // An empty sender falls back to the login name, which is often an address itself. A login such
    // as "alice" is not one, so resolveFromAddress then gives the no-reply address.
    message.fromAddress
        = resolveFromAddress(settings.smtpFromAddress.isEmpty() ? settings.smtpUsername : settings.smtpFromAddress);
    if (unsafeAddress(message.fromAddress))
        message.fromAddress = currentTransport().noReplyAddress;
    message.fromName = u"Vantrel"_s;
    message.recipients = settings.notificationRecipients;
    message.subject = subject;
    message.textBody = textBody;
    message.htmlBody = htmlBody;

    const SmtpResult result = co_await SmtpClient::send(message, currentTransport().smtp);
    if (result.success)
        co_return EmailSendResult { true, emailSent, {} };
    // SMTP replies from 400 up are refusals, temporary in the 400s and permanent in the 500s. The
    // code is put before the server's text, as in "550: " and the reply; a failure without such a
    // code uses the client's own error text.
    if (result.replyCode >= 400)
        co_return EmailSendResult { false, QString::number(result.replyCode) + u": "_s + result.replyText, {} };
    co_return EmailSendResult { false, result.error, {} };
}

QCoro::Task<EmailSendResult> EmailService::sendRelayEmail(SettingsState settings, QString subject, QString textBody,
                                                          std::optional<QString> htmlBody)
{
    const EmailTransport transport = currentTransport();
    // Without a relay address the call ends here, before a request is built or a usage event is
    // reported.
    if (transport.relayBaseUrl.isEmpty())
        co_return EmailSendResult { false, u"The e-mail relay service is not configured."_s, {} };

    // Of the settings only the recipients go into the request; the SMTP host, user name and
    // password stay out of it.
    QJsonObject body {
        { u"recipients"_s, QJsonArray::fromStringList(settings.notificationRecipients) },
        { u"title"_s, subject },
        { u"body"_s, textBody },
    };
    // A missing and an empty HTML body are treated alike: the key is left out and the relay gets
    // the plain text only.
    if (htmlBody && !htmlBody->isEmpty())
        body.insert(u"html_body"_s, *htmlBody);
    const QUrl url = NoticeHttp::join(transport.relayBaseUrl, u"email-relay"_s);
    QList<QPair<QByteArray, QByteArray>> headers { { "Content-Type", "application/json" } };
    const NoticeHttpAnswer answer = co_await NoticeHttp::post(
        url, headers, QJsonDocument(body).toJson(QJsonDocument::Compact), transport.relayTimeoutMs);
    // Status 0 stands for no HTTP answer, so there is no body to quote and the transport's error
    // is used. It returns before the usage event, which therefore counts answered requests,
    // including those the relay turned down.
    if (answer.status == 0)
        co_return EmailSendResult { false, u"Relay failed: "_s + answer.error, {} };
    logUsage(u"email_sent_relay"_s);
    // Only 200 counts as sent. Any other status, even another one in the 200s such as 202, is a
    // failure that quotes the relay's answer.
    if (answer.status == 200)
        co_return EmailSendResult { true, emailSent, {} };
    co_return EmailSendResult { false, u"Relay failed: "_s + answer.bodyText(), {} };
}
