#pragma once

#include "controller/notify/NotificationMail.h"
#include "controller/notify/SmtpClient.h"

#include <QString>

#include <optional>

#include <qcoro/qcorotask.h>

class AppLocalizations;
class QObject;
struct SettingsState;

// Why the settings refused a send, in the order they are checked.
enum class EmailConfigurationError { missingHost, missingPort, missingCredentials, missingRecipients };

struct EmailSendResult
{
    bool success = false;
    QString message; // "Email sent" on success
    std::optional<EmailConfigurationError> error; // set when the settings refused the send

    bool operator==(const EmailSendResult &) const = default;
};

// Where the mail goes besides the user's settings: the product's relay (an HTTPS endpoint; empty by default,
// which sends nothing), the time limits, the certificates the SMTP client trusts, and the sender used when
// the configured one is no address.
struct EmailTransport
{
    QString relayBaseUrl;
    int relayTimeoutMs = 30000;
    SmtpOptions smtp;
    QString noReplyAddress = QStringLiteral("no-reply@vantrel.invalid");
};

// Mails a notice when a saved job or a batch job has finished, and the test mail, through the user's SMTP
// server or the product's relay as the settings choose. Static operations without state of their own:
// every call reads the settings it is given. Texts come from the catalogue of the caller's context. UI
// thread; the SMTP exchange itself runs on a worker thread (SmtpClient). No password, user name or recipient
// is ever logged; a send fails instead of putting a line break of a recipient or subject into the mail's
// header.
class EmailService
{
public:
    static QCoro::Task<EmailSendResult> sendJobCompletionEmail(const QObject *context, SettingsState settings,
                                                               JobCompletionMail job);
    static QCoro::Task<EmailSendResult> sendBatchJobCompletionEmail(const QObject *context, SettingsState settings,
                                                                    BatchRunNotice batch);
    static QCoro::Task<EmailSendResult> sendTestEmail(const QObject *context, SettingsState settings);
    // The two completion mails above tell the user of a mail that did not go out: the first failure since
    // the start, or since the last notice mail that went out, as the global alert (AlertNotifier); the ones
    // after it in the application log only, so that a broken server does not raise an alert after every run.
    static void tellOfNoticeMail(const AppLocalizations &l10n, const EmailSendResult &result);
    static QCoro::Task<EmailSendResult> sendEmail(QString textBody, SettingsState settings, QString subject,
                                                  std::optional<QString> htmlBody = std::nullopt);

    static EmailTransport transport();
    // Seen by tests: the product's relay and the mail servers pointed at fakes on 127.0.0.1, with short waits.
    static void setTransport(const EmailTransport &transport);

    // The pieces of a mail, for the callers that show or test them.
    struct Mail
    {
        QString subject;
        QString text;
        QString html;
    };
    static Mail buildJobCompletionMail(const AppLocalizations &l10n, const JobCompletionMail &job);
    static Mail buildBatchJobCompletionMail(const AppLocalizations &l10n, const BatchRunNotice &batch);

    static std::optional<EmailConfigurationError> validateConfiguration(const SettingsState &settings);
    static QString configurationMessage(EmailConfigurationError error);
    // The address when it looks like one ("^[^@]+@[^@]+\.[^@]+", anchored at the start), else the no-reply one.
    static QString resolveFromAddress(const QString &address);
    static QString buildJobCompletionSubject(const AppLocalizations &l10n, JobCompletionEmailStatus status,
                                             const QString &jobTypeText, const QString &jobName);
    static QString jobCompletionStatusText(const AppLocalizations &l10n, JobCompletionEmailStatus status);

private:
    static QCoro::Task<EmailSendResult> sendSmtpEmail(SettingsState settings, QString subject, QString textBody,
                                                      std::optional<QString> htmlBody);
    static QCoro::Task<EmailSendResult> sendRelayEmail(SettingsState settings, QString subject, QString textBody,
                                                       std::optional<QString> htmlBody);
};
