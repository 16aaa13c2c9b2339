/*
 * Sends direct messages through Discord's REST API in two steps: createDmChannel asks for the
 * channel with one user and answers its id, and sendMessage posts text to a channel id. Each makes
 * one HTTP post with the bot token and the client's timeout, and turns the answer into a success
 * or a failure text.
 */
#include "controller/notify/DiscordClient.h"

#include "controller/notify/NoticeHttp.h"

#include <QJsonDocument>
#include <QJsonObject>

using namespace Qt::Literals::StringLiterals;

DiscordDirectMessageClient::~DiscordDirectMessageClient() = default;

namespace {

// Discord's error answers carry a "message"; other answers are named by their status.
QString discordFailureText(const NoticeHttpAnswer &answer)
{
    if (answer.status == 0)
        return answer.error;
    // A body that is not a JSON object yields an empty message, leaving "HTTP 502" alone. The
    // message is filled in last, so a "%1" within it is not taken for a placeholder.
    const QString message = QJsonDocument::fromJson(answer.body).object().value(u"message"_s).toString();
    return message.isEmpty() ? u"HTTP %1"_s.arg(answer.status) : u"HTTP %1: %2"_s.arg(answer.status).arg(message);
}

} // namespace

DiscordRestClient::DiscordRestClient(QString baseUrl, QString botToken, int timeoutMs)
    : m_baseUrl(std::move(baseUrl))
    , m_botToken(std::move(botToken))
    , m_timeoutMs(timeoutMs)
{
}

QCoro::Task<DiscordCallResult> DiscordRestClient::createDmChannel(quint64 userId)
{
    const QList<QPair<QByteArray, QByteArray>> headers { { "Authorization", "Bot " + m_botToken.toUtf8() },
                                                         { "Content-Type", "application/json" } };
    // The id goes as text because it has 64 bits: a JSON reader that holds numbers as doubles
    // loses digits above 2^53.
    const QJsonObject body { { u"recipient_id"_s, QString::number(userId) } };
    const NoticeHttpAnswer answer
        = co_await NoticeHttp::post(NoticeHttp::join(m_baseUrl, u"api/v10/users/@me/channels"_s), headers,
                                    QJsonDocument(body).toJson(QJsonDocument::Compact), m_timeoutMs);
    if (answer.status != 200)
        co_return DiscordCallResult { false, {}, discordFailureText(answer) };
    const QString id = QJsonDocument::fromJson(answer.body).object().value(u"id"_s).toString();
    // An id that is missing or not a string also reads as empty, so sendMessage is not handed an
    // empty channel as a success.
    if (id.isEmpty())
        co_return DiscordCallResult { false, {}, u"The answer named no channel."_s };
    co_return DiscordCallResult { true, id, {} };
}

QCoro::Task<DiscordCallResult> DiscordRestClient::sendMessage(QString channelId, QString content)
{
    const QList<QPair<QByteArray, QByteArray>> headers { { "Authorization", "Bot " + m_botToken.toUtf8() },
                                                         { "Content-Type", "application/json" } };
    const QJsonObject body { { u"content"_s, content } };
    // The channel id is percent-encoded so that a "/" or "?" in it cannot alter the request path.
    const NoticeHttpAnswer answer = co_await NoticeHttp::post(
        NoticeHttp::join(m_baseUrl,
                         u"api/v10/channels/"_s + QString::fromLatin1(QUrl::toPercentEncoding(channelId))
                             + u"/messages"_s),
        headers, QJsonDocument(body).toJson(QJsonDocument::Compact), m_timeoutMs);
    if (answer.status != 200)
        co_return DiscordCallResult { false, {}, discordFailureText(answer) };
    co_return DiscordCallResult { true, {}, {} };
}
