#pragma once

#include "controller/chat/ChatControlService.h"

#include <QDateTime>
#include <QPointer>
#include <QQueue>
#include <QSet>
#include <QString>
#include <QUrl>

#include <optional>

#include <qcoro/qcorotask.h>

#include <QWebSocket>

// Keeps the Slack bot online through Socket Mode while its settings are complete: a WebSocket opened with
// the app token ("apps.connections.open"), every envelope acknowledged, slash commands of the configured
// user handed to the command set. Slack delivers an envelope again when it missed the acknowledgement (a
// socket that fell, a reconnect): each delivery is acknowledged, but an envelope id runs its command once.
// Reconnects after 2 s, doubling to 60 s while attempts fail. The tokens never reach a log or an error
// text. UI thread.
class SlackControlService : public ChatControlService
{
    Q_OBJECT

public:
    using ChatControlService::ChatControlService;
    ~SlackControlService() override;

    void start();
    void stop();

    // Reading a frame: acknowledges it on the socket and runs a slash command. Public for tests.
    void handleMessage(const QString &frame);

private:
    QCoro::Task<> connectLoop(quint64 generation);
    QCoro::Task<> connectSocket(QString appToken);
    QCoro::Task<std::optional<QUrl>> wssUrl(QString appToken);
    void closeSocket();

    // Whether the envelope id has run its command already; remembers it otherwise.
    bool alreadyRun(const QString &envelopeId);

    QPointer<QWebSocket> m_socket;
    // The envelope ids whose commands ran, oldest first; a bounded number of them.
    QSet<QString> m_runEnvelopes;
    QQueue<QString> m_runEnvelopeOrder;
    QString m_appToken;
    std::optional<QDateTime> m_connectedAt;
};
