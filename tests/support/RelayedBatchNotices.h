#pragma once

#include "controller/notify/EmailService.h"
#include "controller/settings/SettingsController.h"

#include "support/FakeHttpServer.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <memory>

// The end-of-batch notices as they leave the program: a fake of the mail relay on 127.0.0.1 takes the relay's
// place and the settings switch the completion mail on for one recipient, so every finished batch run sends one
// mail there. Its subject tells the outcome ("[Vantrel] BATCH SUCCESS — <name>"), its text the counts
// ("Steps completed: 2/3", "Failed Step: s1"). Lives inside a TestWorld, which puts the settings back; the relay
// address is put back when it goes. Main thread only.
class RelayedBatchNotices
{
public:
    struct Notice
    {
        QString subject;
        QStringList lines;
    };

    RelayedBatchNotices()
        : m_before(EmailService::transport())
    {
    }
    ~RelayedBatchNotices() { EmailService::setTransport(m_before); }

    // Listens and switches the mail on; false when the fake could not listen.
    bool start()
    {
        if (!m_server.listen())
            return false;
        m_server.setResponse(QStringLiteral("email-relay"), FakeHttpServer::Response::fromJson({}));
        EmailTransport transport = m_before;
        transport.relayBaseUrl = m_server.baseUrl();
        EmailService::setTransport(transport);
        SettingsState settings = SettingsController::instance().state();
        settings.notifyJobCompletion = true;
        settings.emailServiceType = EmailServiceType::vantrelRelay;
        settings.notificationRecipients = { QStringLiteral("batch@example.com") };
        SettingsController::instance().setState(settings);
        return true;
    }

    // The mails received so far, oldest first.
    QList<Notice> notices() const
    {
        QList<Notice> list;
        for (const FakeHttpServer::Request &request : m_server.requests()) {
            const QJsonObject mail = request.json();
            list.append({ mail.value(QStringLiteral("title")).toString(),
                          mail.value(QStringLiteral("body")).toString().split(u'\n') });
        }
        return list;
    }
    qsizetype size() const { return m_server.requests().size(); }

private:
    EmailTransport m_before;
    FakeHttpServer m_server;
};
