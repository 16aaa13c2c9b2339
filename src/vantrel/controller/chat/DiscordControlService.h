#pragma once

#include "controller/chat/ChatControlService.h"

#include <QString>

#include <memory>

#include <qcoro/qcorotask.h>

class DiscordGateway;

// Keeps the Discord bot online through the gateway while its settings are complete, hands application
// commands to the command set, and lends its gateway to the Discord notices while connected. The five
// commands are declared once per application id and token, not on every reconnect. A failed connect
// (close code 4014 among them) waits 2 s, doubling to 60 s. UI thread.
class DiscordControlService : public ChatControlService
{
    Q_OBJECT

public:
    using ChatControlService::ChatControlService;
    ~DiscordControlService() override;

    void start();
    void stop();
    // Seen by tests: the quiet moment between attempts, to step the clock only then; the service shows no such state.
    // Whether a connection attempt is under way.
    bool isConnecting() const { return m_connecting; }

private:
    QCoro::Task<> connectLoop(quint64 generation);
    QCoro::Task<bool> connectGateway(QString botToken);
    QCoro::Task<> registerOnce(QString applicationId, QString botToken);
    void disconnectGateway();

    std::shared_ptr<DiscordGateway> m_gateway;
    QString m_botToken;
    // The application id and token whose commands Discord has taken, and whether a declaration is on its way.
    QString m_registeredFor;
    bool m_registering = false;
    bool m_connecting = false;
};
