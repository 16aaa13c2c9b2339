/*
 * Runs one loop per start() that compares the settings with the state of the gateway and connects,
 * reconnects or disconnects to match. connectGateway() makes a new DiscordGateway for each attempt
 * and wires its signals; disconnectGateway() is the single way back and also serves stop(), the
 * destructor and a connection lost by itself. The current gateway is m_gateway, and code that
 * resumes after a wait compares against it to see whether it has been replaced.
 */
#include "controller/chat/DiscordControlService.h"

#include "controller/chat/ChatCommands.h"
#include "controller/chat/DiscordGateway.h"
#include "controller/notify/DiscordProtocol.h"
#include "controller/notify/DiscordService.h"
#include "model/SettingsState.h"
#include "util/Clock.h"

#include <QPointer>

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr int kDiscordReconnectDelayMs = 500;

} // namespace

DiscordControlService::~DiscordControlService()
{
    disconnectGateway();
}

void DiscordControlService::start()
{
    const quint64 generation = beginRun();
    QCoro::connect(connectLoop(generation), this, [] {});
}

void DiscordControlService::stop()
{
    endRun();
    disconnectGateway();
}

void DiscordControlService::disconnectGateway()
{
    if (m_gateway) {
        // Only this service's own gateway is withdrawn; another one set as active stays.
        if (DiscordService::activeGateway() == m_gateway)
            DiscordService::setActiveGateway(nullptr);
        // Signals are cut before closing, so that nothing the gateway still emits comes back into
        // this service. The explicit close matters because a connectGateway() still waiting holds
        // a second reference, and reset() alone would then leave the connection open.
        m_gateway->disconnect(this);
        m_gateway->close();
        m_gateway.reset();
    }
    setConnected(false);
}

QCoro::Task<> DiscordControlService::registerOnce(QString applicationId, QString botToken)
{
    // The line break keeps pairs apart that would join to the same text: 12 with 3 and 1 with 23
    // both give 123 without it.
    const QString key = applicationId + u'\n' + botToken;
    if (m_registering || m_registeredFor == key)
        co_return;
    QPointer<DiscordControlService> self(this);
    m_registering = true;
    const bool registered = co_await DiscordService::registerCommands(applicationId, botToken);
    if (!self)
        co_return;
    m_registering = false;
    // After a failure the key stays unset, so the next connection attempt declares the commands
    // again.
    if (registered)
        m_registeredFor = key;
}

QCoro::Task<bool> DiscordControlService::connectGateway(QString botToken)
{
    QPointer<DiscordControlService> self(this);
    disconnectGateway();
    // The last reference can go while the gateway is still emitting closed(), whose handler calls
    // disconnectGateway(). Deleting it on the spot would destroy the sender in the middle of its
    // signal, so deletion waits for the event loop.
    auto gateway = std::shared_ptr<DiscordGateway>(new DiscordGateway(botToken), [](DiscordGateway *g) {
        g->close();
        g->deleteLater();
    });
    m_gateway = gateway;
    // The handlers capture the plain pointer: a shared one stored in the gateway's own connections
    // would keep the gateway alive through itself.
    DiscordGateway *raw = gateway.get();
    // The session may be ready before the connect call below returns: the direct messages go through this
    // gateway from the moment the bot shows as connected.
    const auto becameReady = [this, raw] {
        if (m_gateway.get() != raw)
            return;
        DiscordService::setActiveGateway(m_gateway);
        setConnected(true);
    };
    connect(raw, &DiscordGateway::ready, this, becameReady);
    connect(raw, &DiscordGateway::resumed, this, becameReady);
    connect(raw, &DiscordGateway::closed, this, [this, raw] {
        if (m_gateway.get() == raw)
            disconnectGateway();
    });
    connect(raw, &DiscordGateway::interactionCreated, this, [this](const QJsonObject &interaction) {
        if (interaction.value(u"type"_s).toInt() != discord::wire(discord::InteractionType::applicationCommand))
            return;
        QCoro::connect(ChatCommands::handleDiscordInteraction(interaction, m_settings()), this, [] {});
    });
    const bool ok = co_await raw->connectGateway();
    if (!self)
        co_return false;
    // During the wait a stop or a newer attempt may have replaced m_gateway. Only a gateway that
    // is still the current one is torn down here, otherwise the newer one would be closed.
    if (!ok || m_gateway != gateway) {
        if (m_gateway == gateway)
            disconnectGateway();
        co_return false;
    }
    // Repeats what becameReady did if ready() came first; setConnected() ignores a value it
    // already has.
    DiscordService::setActiveGateway(gateway);
    setConnected(true);
    co_return true;
}

QCoro::Task<> DiscordControlService::connectLoop(quint64 generation)
{
    QPointer<DiscordControlService> self(this);
    int backoffMs = firstBackoffMs;
    while (self && runs(generation)) {
        const SettingsState settings = m_settings();
        const QString token = settings.discordBotToken.trimmed();
        const QString userId = settings.discordUserId.trimmed();
        const QString applicationId = settings.discordApplicationId.trimmed();
        const bool wanted
            = settings.discordNotifyEnabled && !token.isEmpty() && !userId.isEmpty() && !applicationId.isEmpty();
        if (wanted) {
            // m_botToken is the token the present connection was made with, so a difference means
            // that the user changed it while connected.
            if (isConnected() && m_botToken != token) {
                disconnectGateway();
                co_await pause(kDiscordReconnectDelayMs);
                backoffMs = firstBackoffMs;
                continue;
            }
            if (!isConnected()) {
                m_botToken = token;
                // Runs beside the connection attempt and does not delay it; registerOnce() returns
                // at once when this pair is already declared.
                QCoro::connect(registerOnce(applicationId, token), this, [] {});
                m_connecting = true;
                const bool ok = co_await connectGateway(token);
                if (!self)
                    co_return;
                m_connecting = false;
                // After a stop and a new start, a newer loop owns the connection, and this one
                // must leave without touching it.
                if (!runs(generation))
                    co_return;
                if (!ok) {
                    co_await pause(backoffMs);
                    // Repeated failures wait 2, 4, 8, 16 and 32 s, then 60 s each time, as 64 s is
                    // cut to the maximum.
                    backoffMs = nextBackoff(backoffMs);
                    continue;
                }
                backoffMs = firstBackoffMs;
            }
        } else if (isConnected()) {
            disconnectGateway();
        }
        // While the service is wanted, the loop looks every 2 s for a lost connection or a new
        // token; a settings change does not shorten this pause.
        if (wanted)
            co_await pause(settingsCheckMs);
        else
            co_await waitForSettings();
    }
}
