#pragma once

#include "controller/notify/DiscordClient.h"

#include <QJsonObject>
#include <QObject>
#include <QPointer>
#include <QUrl>

#include <optional>

#include <qcoro/qcorotask.h>

#include <QWebSocket>

// One connection to Discord's gateway with a bot token: hello, identify, heartbeats on the clock, and the
// dispatches the control loop needs (ready, resumed, interactions). It asks for no intent at all: slash
// command interactions arrive without one, and a privileged intent that the bot is not granted ends the
// connection with close code 4014. Direct messages go through the REST API with the same token. The token
// never reaches a log or an error text. UI thread.
class DiscordGateway : public QObject, public DiscordDirectMessageClient
{
    Q_OBJECT

public:
    static constexpr int intents = 0;
    static constexpr int connectTimeoutMs = 15000;

    // Seen by tests: a fake gateway on 127.0.0.1 in place of Discord's.
    // The gateway's address; tests point it at a loopback server.
    static void setGatewayUrl(const QUrl &url);

    explicit DiscordGateway(QString botToken, QObject *parent = nullptr);
    ~DiscordGateway() override;

    // Opens the connection and identifies; true once Discord has said it is ready.
    QCoro::Task<bool> connectGateway();
    bool isConnected() const override { return m_ready && m_socket; }
    QCoro::Task<DiscordCallResult> createDmChannel(quint64 userId) override;
    QCoro::Task<DiscordCallResult> sendMessage(QString channelId, QString content) override;
    void close() override;

Q_SIGNALS:
    void ready();
    void resumed();
    void interactionCreated(const QJsonObject &interaction);
    void closed();
    void settled(bool ok);

private:
    void handleFrame(const QString &frame);
    void send(const QJsonObject &payload);
    void scheduleHeartbeat();
    void sendHeartbeat();
    void onDisconnected();

    QString m_botToken;
    DiscordRestClient m_rest;
    QPointer<QWebSocket> m_socket;
    bool m_ready = false;
    bool m_settled = false;
    std::optional<qint64> m_sequence;
    qint64 m_heartbeatMs = 0;
    quint64 m_heartbeatTimer = 0;
};
