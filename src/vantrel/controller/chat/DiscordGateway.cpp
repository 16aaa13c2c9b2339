/*
 * Speaks the gateway protocol over one WebSocket. connectGateway() opens it and then waits for
 * settled(), while handleFrame() answers hello with identify, starts the heartbeat and turns
 * dispatches into signals. READY, a lost connection or the time limit settles the attempt,
 * whichever is first; m_settled lets only one of them count and is not set back, so another
 * attempt needs a new object. close() ends the connection silently, whereas a connection that ends
 * otherwise goes through onDisconnected() and emits closed().
 */
#include "controller/chat/DiscordGateway.h"

#include "controller/notify/DiscordProtocol.h"
#include "controller/notify/DiscordService.h"
#include "util/Clock.h"
#include "util/JsonNumber.h"

#include <QJsonDocument>
#include <QTimer>
#include <QWebSocket>

#include <qcoro/qcorosignal.h>
#include <qcoro/qcorowebsocket.h>

using namespace Qt::Literals::StringLiterals;

namespace {

// Answers a reference to the one stored address, so a change made through setGatewayUrl() applies
// to connections opened afterwards.
QUrl &gatewayAddress()
{
    static QUrl url(u"wss://gateway.discord.gg/?v=10&encoding=json"_s);
    return url;
}

} // namespace

void DiscordGateway::setGatewayUrl(const QUrl &url)
{
    gatewayAddress() = url;
}

DiscordGateway::DiscordGateway(QString botToken, QObject *parent)
    : QObject(parent)
    , m_botToken(std::move(botToken))
    , m_rest(DiscordService::restBaseUrl(), m_botToken)
{
}

DiscordGateway::~DiscordGateway()
{
    close();
}

QCoro::Task<bool> DiscordGateway::connectGateway()
{
    QPointer<DiscordGateway> self(this);
    auto *socket = new QWebSocket(QString(), QWebSocketProtocol::VersionLatest, this);
    m_socket = socket;
    connect(socket, &QWebSocket::textMessageReceived, this, &DiscordGateway::handleFrame);
    connect(socket, &QWebSocket::disconnected, this, &DiscordGateway::onDisconnected);
    // The whole exchange up to "ready" has one time limit; a gateway that never says ready fails.
    QTimer limit;
    limit.setSingleShot(true);
    connect(&limit, &QTimer::timeout, this, [this] {
        if (!m_settled) {
            m_settled = true;
            Q_EMIT settled(false);
        }
    });
    // Started before the opening, so both phases share the 15 s: if the socket takes 10 s to open,
    // 5 s remain for READY. The timer lives in this coroutine's frame and stops when it returns.
    limit.start(connectTimeoutMs);
    const bool opened = co_await qCoro(socket).open(gatewayAddress(), std::chrono::milliseconds(connectTimeoutMs));
    if (!self)
        co_return false;
    if (!opened) {
        close();
        co_return false;
    }
    // The attempt may be settled before the opening returns. Waiting for settled() would then miss
    // the signal, so the answer comes from m_ready instead.
    bool ok = m_ready;
    if (!m_settled)
        ok = co_await qCoro(this, &DiscordGateway::settled);
    if (!self)
        co_return false;
    if (!ok)
        close();
    co_return ok &&m_ready;
}

void DiscordGateway::close()
{
    if (m_heartbeatTimer) {
        Clock::instance().cancel(m_heartbeatTimer);
        m_heartbeatTimer = 0;
    }
    m_ready = false;
    if (m_socket) {
        QWebSocket *socket = m_socket;
        m_socket = nullptr;
        // The socket is cut off before it closes, so onDisconnected() does not run and closed() is
        // not emitted for a close asked for here.
        socket->disconnect(this);
        socket->close();
        socket->deleteLater();
    }
    m_rest.close();
}

QCoro::Task<DiscordCallResult> DiscordGateway::createDmChannel(quint64 userId)
{
    co_return co_await m_rest.createDmChannel(userId);
}

QCoro::Task<DiscordCallResult> DiscordGateway::sendMessage(QString channelId, QString content)
{
    co_return co_await m_rest.sendMessage(std::move(channelId), std::move(content));
}

void DiscordGateway::send(const QJsonObject &payload)
{
    // Without a socket the payload is dropped, not queued.
    if (m_socket)
        m_socket->sendTextMessage(QString::fromUtf8(QJsonDocument(payload).toJson(QJsonDocument::Compact)));
}

void DiscordGateway::scheduleHeartbeat()
{
    if (m_heartbeatTimer)
        Clock::instance().cancel(m_heartbeatTimer);
    // A one-shot timer that sets itself again: with an interval of 45000 ms the beats come 45 s,
    // 90 s and 135 s after hello. m_heartbeatTimer is zeroed first because the timer that has just
    // fired no longer needs cancelling; zero means that none is pending.
    m_heartbeatTimer = Clock::instance().singleShot(m_heartbeatMs, this, [this] {
        m_heartbeatTimer = 0;
        sendHeartbeat();
        scheduleHeartbeat();
    });
}

void DiscordGateway::sendHeartbeat()
{
    // The last sequence number seen goes back with each beat, or null while no numbered frame has
    // arrived.
    const QJsonValue sequence = m_sequence ? QJsonValue(double(*m_sequence)) : QJsonValue(QJsonValue::Null);
    send(QJsonObject { { u"op"_s, discord::wire(discord::GatewayOp::heartbeat) }, { u"d"_s, sequence } });
}

void DiscordGateway::handleFrame(const QString &frame)
{
    // Text that is not a JSON object parses to an empty one and is ignored.
    const QJsonObject payload = QJsonDocument::fromJson(frame.toUtf8()).object();
    if (payload.isEmpty())
        return;
    const QJsonValue sequence = payload.value(u"s"_s);
    // Frames without a number leave the last one in place.
    if (const std::optional<qint64> number = jsonnumber::toInteger(sequence))
        m_sequence = *number;
    // The default of -1 matters: a missing op would otherwise read as 0, which is Discord's code
    // for a dispatch.
    switch (static_cast<discord::GatewayOp>(payload.value(u"op"_s).toInt(-1))) {
    case discord::GatewayOp::hello: {
        // The floor of one second keeps a missing or tiny interval from making the timer spin: 0
        // and 250 both become 1000, while 45000 stays.
        m_heartbeatMs = qMax<qint64>(
            1000,
            jsonnumber::truncated(payload.value(u"d"_s).toObject().value(u"heartbeat_interval"_s).toDouble())
                .value_or(0));
        scheduleHeartbeat();
        const QJsonObject properties { { u"os"_s, u"linux"_s },
                                       { u"browser"_s, u"vantrel"_s },
                                       { u"device"_s, u"vantrel"_s } };
        const QJsonObject identify { { u"token"_s, m_botToken },
                                     { u"intents"_s, intents },
                                     { u"properties"_s, properties } };
        send(QJsonObject { { u"op"_s, discord::wire(discord::GatewayOp::identify) }, { u"d"_s, identify } });
        break;
    }
    case discord::GatewayOp::heartbeat:
        sendHeartbeat();
        break;
    // Closes the socket itself and not through close(), so that its disconnected signal still
    // reaches onDisconnected() and closed() tells the control service.
    case discord::GatewayOp::reconnect:
    case discord::GatewayOp::invalidSession:
        // Without a session to resume, the control loop connects afresh.
        if (m_socket)
            m_socket->close();
        break;
    case discord::GatewayOp::dispatch: {
        const QString type = payload.value(u"t"_s).toString();
        if (type == u"READY"_s) {
            // Set before the signals, so that a listener asking isConnected() already gets true.
            m_ready = true;
            if (!m_settled) {
                m_settled = true;
                Q_EMIT settled(true);
            }
            Q_EMIT ready();
        } else if (type == u"RESUMED"_s) {
            Q_EMIT resumed();
        } else if (type == u"INTERACTION_CREATE"_s) {
            Q_EMIT interactionCreated(payload.value(u"d"_s).toObject());
        }
        break;
    }
    default:
        break;
    }
}

void DiscordGateway::onDisconnected()
{
    if (m_heartbeatTimer) {
        Clock::instance().cancel(m_heartbeatTimer);
        m_heartbeatTimer = 0;
    }
    m_ready = false;
    if (m_socket) {
        // Deletion is deferred because the socket is still emitting the signal that led here.
        m_socket->deleteLater();
        m_socket = nullptr;
    }
    if (!m_settled) {
        m_settled = true;
        Q_EMIT settled(false);
    }
    // Comes last, since its receiver may give up this gateway in response.
    Q_EMIT closed();
}
