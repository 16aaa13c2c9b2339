#pragma once

#include <QString>

#include <qcoro/qcorotask.h>

// The answer of a Discord call: the value asked for (a channel id) or why it failed.
struct DiscordCallResult
{
    bool success = false;
    QString value;
    QString error;
};

// A Discord bot client that can open a direct-message channel with a user and send a message into it. The
// gateway client of the Discord control loop is one (it is "connected" while its gateway is); the REST-only
// client below is the other. Its calls have time limits and answer failures as values.
class DiscordDirectMessageClient
{
public:
    virtual ~DiscordDirectMessageClient();

    virtual bool isConnected() const = 0;
    virtual QCoro::Task<DiscordCallResult> createDmChannel(quint64 userId) = 0;
    virtual QCoro::Task<DiscordCallResult> sendMessage(QString channelId, QString content) = 0;
    virtual void close() { }
};

// Discord's REST API alone, with a bot token ("/api/v10/users/@me/channels", "/api/v10/channels/<id>/messages").
// Never logs or returns its token.
class DiscordRestClient : public DiscordDirectMessageClient
{
public:
    static constexpr int defaultTimeoutMs = 30000;

    DiscordRestClient(QString baseUrl, QString botToken, int timeoutMs = defaultTimeoutMs);

    bool isConnected() const override { return !m_closed; }
    QCoro::Task<DiscordCallResult> createDmChannel(quint64 userId) override;
    QCoro::Task<DiscordCallResult> sendMessage(QString channelId, QString content) override;
    void close() override { m_closed = true; }

private:
    QString m_baseUrl;
    QString m_botToken;
    int m_timeoutMs;
    bool m_closed = false;
};
