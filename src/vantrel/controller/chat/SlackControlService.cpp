/*
 * Keeps a Slack Socket Mode connection open while the settings are complete and runs the slash
 * commands that arrive on it. For each attempt the loop calls connectSocket(), which asks the web
 * API for a socket address through wssUrl(), opens it and reports success only through
 * isConnected(). Frames then go to handleMessage(), which acknowledges, filters and starts
 * commands without waiting for them. m_socket names the current socket, and the socket handlers
 * compare against it so that a replaced socket has no effect.
 */
#include "controller/chat/SlackControlService.h"

#include "controller/chat/ChatCommands.h"
#include "controller/notify/NoticeHttp.h"
#include "controller/notify/SlackService.h"
#include "model/SettingsState.h"
#include "util/Clock.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QWebSocket>

#include <qcoro/qcorowebsocket.h>

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr int kSlackReconnectDelayMs = 500;
constexpr int kSlackOpenTimeoutMs = 15000;
// A socket open this long has proved itself: the next failure starts the back-off afresh.
constexpr qint64 kSlackStableSeconds = 30;
// Slack redelivers within minutes; this many envelope ids cover far more commands than arrive meanwhile.
constexpr qsizetype kSlackRememberedEnvelopes = 1000;

bool slackConditionsHold(const SettingsState &s)
{
    return s.slackNotifyEnabled && !s.slackAppToken.isEmpty() && !s.slackBotToken.isEmpty() && !s.slackUserId.isEmpty();
}

} // namespace

SlackControlService::~SlackControlService()
{
    closeSocket();
}

void SlackControlService::start()
{
    const quint64 generation = beginRun();
    QCoro::connect(connectLoop(generation), this, [] {});
}

void SlackControlService::stop()
{
    // The run ends first, so that a loop woken by it does not connect again. closeSocket() leaves
    // the connected flag alone, hence the explicit call at the end.
    endRun();
    closeSocket();
    setConnected(false);
}

void SlackControlService::closeSocket()
{
    if (m_socket) {
        QWebSocket *socket = m_socket;
        // Emptied and disconnected before closing, so the handler for lost connections does not
        // run for a close made here. Callers that were connected must clear the connected flag
        // themselves.
        m_socket = nullptr;
        socket->disconnect(this);
        socket->close();
        socket->deleteLater();
    }
    m_connectedAt.reset();
}

QCoro::Task<> SlackControlService::connectLoop(quint64 generation)
{
    QPointer<SlackControlService> self(this);
    int backoffMs = firstBackoffMs;
    while (self && runs(generation)) {
        const SettingsState settings = m_settings();
        if (slackConditionsHold(settings)) {
            // m_appToken is the token the present socket was opened with; a changed one needs a
            // new socket, opened after a short pause with the back-off reset.
            if (isConnected() && m_appToken != settings.slackAppToken) {
                closeSocket();
                setConnected(false);
                co_await pause(kSlackReconnectDelayMs);
                backoffMs = firstBackoffMs;
                continue;
            }
            if (!isConnected()) {
                m_appToken = settings.slackAppToken;
                co_await connectSocket(settings.slackAppToken);
                if (!self || !runs(generation))
                    co_return;
                // A fresh socket is looked at again after 2 s. If it is still open the loop goes
                // on without a back-off; if it has closed by then, the attempt counts as failed
                // like one that never opened.
                if (isConnected()) {
                    co_await pause(settingsCheckMs);
                    if (!self || !runs(generation))
                        co_return;
                    if (isConnected())
                        continue;
                }
                co_await pause(backoffMs);
                // Opening a socket does not reset the waits: attempts that fail or drop at once
                // are spaced 2, 4, 8, 16 and 32 s, then 60 s apart.
                backoffMs = nextBackoff(backoffMs);
                continue;
            }
            // secsTo() counts whole seconds, so 30 is not enough and 31 is.
            if (m_connectedAt && m_connectedAt->secsTo(Clock::instance().now()) > kSlackStableSeconds)
                backoffMs = firstBackoffMs;
        } else if (isConnected()) {
            closeSocket();
            setConnected(false);
        }
        // Uses the same snapshot as the decision above. Incomplete settings can wait for a change,
        // but an open connection has to be checked regularly.
        if (slackConditionsHold(settings))
            co_await pause(settingsCheckMs);
        else
            co_await waitForSettings();
    }
}

QCoro::Task<std::optional<QUrl>> SlackControlService::wssUrl(QString appToken)
{
    const QList<QPair<QByteArray, QByteArray>> headers { { "Authorization", "Bearer " + appToken.toUtf8() },
                                                         { "Content-type", "application/x-www-form-urlencoded" } };
    const NoticeHttpAnswer answer
        = co_await NoticeHttp::post(NoticeHttp::join(SlackService::apiBaseUrl(), u"apps.connections.open"_s), headers,
                                    {}, SlackService::requestTimeoutMs());
    // Whatever goes wrong here gives no address, which the loop treats as a failed attempt and
    // retries after its back-off.
    if (answer.status != 200)
        co_return std::nullopt;
    const QJsonObject object = QJsonDocument::fromJson(answer.body).object();
    // Slack can report an error with status 200, so the ok field decides; a missing one counts as
    // false.
    if (!object.value(u"ok"_s).toBool(false))
        co_return std::nullopt;
    const QUrl url(object.value(u"url"_s).toString());
    // A text such as abc is a valid relative URL, so the host has to be checked as well.
    if (!url.isValid() || url.host().isEmpty())
        co_return std::nullopt;
    co_return url;
}

QCoro::Task<> SlackControlService::connectSocket(QString appToken)
{
    QPointer<SlackControlService> self(this);
    const std::optional<QUrl> url = co_await wssUrl(appToken);
    if (!self || !url)
        co_return;
    closeSocket();
    auto *socket = new QWebSocket(QString(), QWebSocketProtocol::VersionLatest, this);
    m_socket = socket;
    connect(socket, &QWebSocket::textMessageReceived, this, [this, socket](const QString &frame) {
        // The captured pointer tells which socket the frame came from; frames from one already
        // replaced, or arriving after stop(), are dropped.
        if (socket == m_socket && isRunning())
            handleMessage(frame);
    });
    connect(socket, &QWebSocket::disconnected, this, [this, socket] {
        // For a connection lost by itself. It only records the loss; the loop notices at its next
        // check and opens a new socket.
        if (socket != m_socket)
            return;
        m_socket = nullptr;
        socket->deleteLater();
        m_connectedAt.reset();
        setConnected(false);
    });
    const bool opened = co_await qCoro(socket).open(*url, std::chrono::milliseconds(kSlackOpenTimeoutMs));
    if (!self)
        co_return;
    // closeSocket() may have run during the opening, for instance from stop(). m_socket then no
    // longer points here, and this attempt must not report a connection. The old pointer is only
    // compared, not used.
    if (!opened || socket != m_socket) {
        if (socket == m_socket)
            closeSocket();
        co_return;
    }
    m_connectedAt = Clock::instance().now();
    setConnected(true);
}

void SlackControlService::handleMessage(const QString &frame)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(frame.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return;
    const QJsonObject object = document.object();
    const QJsonValue envelope = object.value(u"envelope_id"_s);
    const QJsonValue type = object.value(u"type"_s);
    // Either field may be absent, but one of the wrong type, such as a numeric envelope_id,
    // discards the frame before it is acknowledged.
    if ((!envelope.isUndefined() && !envelope.isString()) || (!type.isUndefined() && !type.isString()))
        return;
    if (type.toString() == u"hello"_s)
        return;
    // Acknowledged before any filtering, so that Slack does not redeliver envelopes that are
    // ignored below, and without waiting for a command to finish.
    if (envelope.isString() && m_socket) {
        const QJsonObject ack { { u"envelope_id"_s, envelope.toString() } };
        m_socket->sendTextMessage(QString::fromUtf8(QJsonDocument(ack).toJson(QJsonDocument::Compact)));
    }
    if (type.toString() != u"slash_commands"_s)
        return;
    const QJsonObject payload = object.value(u"payload"_s).toObject();
    const QString command = payload.value(u"command"_s).toString();
    const QString responseUrl = payload.value(u"response_url"_s).toString();
    const QString channelId = payload.value(u"channel_id"_s).toString();
    const QString userId = payload.value(u"user_id"_s).toString().trimmed();
    // Read at the moment of the command, so a changed user id counts without a reconnect.
    const QString configuredUser = m_settings().slackUserId.trimmed();
    if (command.isEmpty() || responseUrl.isEmpty() || channelId.isEmpty())
        return;
    // Another member of the workspace may use the app's commands; only the configured user controls jobs.
    if (configuredUser.isEmpty() || userId != configuredUser)
        return;
    // Checked last, so that only commands about to run take up room among the remembered ids. A
    // redelivered envelope has been acknowledged again above but does not run twice; a command
    // without an envelope id cannot be recognised and runs.
    if (envelope.isString() && alreadyRun(envelope.toString()))
        return;
    QCoro::connect(
        ChatCommands::handleSlackCommand(command, payload.value(u"text"_s).toString(), responseUrl, channelId, userId),
        this, [] {});
}

// Asks and records in one step: the first call with an id answers false, the next true. The id is
// kept before the command runs, so a redelivery does not repeat a command that failed.
bool SlackControlService::alreadyRun(const QString &envelopeId)
{
    if (m_runEnvelopes.contains(envelopeId))
        return true;
    m_runEnvelopes.insert(envelopeId);
    m_runEnvelopeOrder.enqueue(envelopeId);
    // The set answers the lookup and the queue keeps the order of arrival; both must hold the same
    // ids. The 1001st id makes the queue one too long, and the oldest leaves both.
    while (m_runEnvelopeOrder.size() > kSlackRememberedEnvelopes)
        m_runEnvelopes.remove(m_runEnvelopeOrder.dequeue());
    return false;
}
