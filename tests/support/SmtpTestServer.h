#pragma once

#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QProcess>
#include <QString>

// An independent SMTP server for the mail tests: tests/support/smtp_fake.py (Debian's python3-aiosmtpd) on
// a free port of 127.0.0.1, offering STARTTLS with the given certificate or no encryption at all, and
// requiring a login unless told to take mail without one. It reports every MAIL FROM and every received mail (parsed by
// Python's email package). Stopped by its destructor. Test's main thread only.
class SmtpTestServer : public QObject
{
    Q_OBJECT

public:
    struct Options
    {
        // Both empty: the server offers no STARTTLS.
        QString certificatePath;
        QString keyPath;
        QString user = QStringLiteral("mailer");
        QString password = QStringLiteral("secret");
        // False: a server that takes mail without a login and offers none.
        bool login = true;
    };

    SmtpTestServer() = default;
    ~SmtpTestServer() override;

    // Starts it and waits (at most 30 s) until it listens.
    bool start(const Options &options);
    quint16 port() const { return m_port; }

    int mailFromCount() const { return m_mailFromCount; }
    QList<QJsonObject> messages() const { return m_messages; }
    // Waits until count mails have arrived.
    bool waitForMessages(int count, int timeoutMs = 30000);

Q_SIGNALS:
    void eventReceived();

private:
    void readEvents();

    QProcess m_process;
    QByteArray m_pending;
    quint16 m_port = 0;
    int m_mailFromCount = 0;
    QList<QJsonObject> m_messages;
};
