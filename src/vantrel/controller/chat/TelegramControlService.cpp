/*
 * Runs the bot as one coroutine loop: start() reads the settings anew each round, hands them to
 * pollOnce() and picks the wait before the next round from its outcome. pollOnce() fetches
 * updates, confirms each one that has an id before looking at its content, and passes the
 * configured user's text to ChatCommands, sending the reply through TelegramService. Both work on
 * m_offset, the next update id to ask for, and m_backlogOpen, which decides whether commands are
 * run or only answered.
 */
#include "controller/chat/TelegramControlService.h"

#include "controller/chat/ChatCommands.h"
#include "controller/notify/NoticeHttp.h"
#include "controller/notify/TelegramService.h"
#include "model/SettingsState.h"
#include "util/AppLog.h"
#include "util/Clock.h"
#include "util/JsonNumber.h"
#include "util/PreferenceStore.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QPointer>
#include <QSettings>
#include <QUrlQuery>

using namespace Qt::Literals::StringLiterals;

namespace {

// The server holds a poll up to 25 s; the request's own limit leaves room for a slow answer.
constexpr int kTelegramPollTimeoutMs = (TelegramControlService::longPollSeconds + 15) * 1000;

// Ids arrive as JSON numbers, but the configured chat id is text; both pass through here so that
// they compare as integers. Text "42" gives 42, while "42x", a missing value or any other JSON
// type gives none.
std::optional<qint64> integerValue(const QJsonValue &value)
{
    if (value.isDouble())
        return jsonnumber::toInteger(value);
    if (value.isString()) {
        bool ok = false;
        const qint64 number = value.toString().toLongLong(&ok);
        if (ok)
            return number;
    }
    return std::nullopt;
}

// Bot "42" is stored under "telegram_update_offset_42", so two bots never share an offset, and a
// new token with the same id part goes on from the old one.
QString offsetKey(const QString &botId)
{
    return u"telegram_update_offset_"_s + botId;
}

} // namespace

TelegramControlService::OffsetStore TelegramControlService::preferenceOffsetStore()
{
    OffsetStore store;
    // A bot with nothing stored begins at 0.
    store.load
        = [](const QString &botId) { return PreferenceStore::instance().value(offsetKey(botId), 0).toLongLong(); };
    store.save = [](const QString &botId, qint64 offset) {
        return PreferenceStore::write(PreferenceStore::instance(), offsetKey(botId), offset);
    };
    return store;
}

TelegramControlService::TelegramControlService(SettingsReader settings, ConnectedCallback connectedCallback,
                                               OffsetStore offsets, QObject *parent)
    : ChatControlService(std::move(settings), std::move(connectedCallback), parent)
    , m_offsets(std::move(offsets))
{
}

// For a token "42:abc" the answer is "42"; trimming first keeps a pasted space from looking like
// another bot.
QString TelegramControlService::botIdOf(const QString &token)
{
    return token.trimmed().section(u':', 0, 0);
}

// Only updates carrying a "message" object count; an edited message or another kind of update
// gives none and is passed over by pollOnce().
std::optional<qint64> TelegramControlService::extractChatId(const QJsonObject &update)
{
    const QJsonValue message = update.value(u"message"_s);
    if (!message.isObject())
        return std::nullopt;
    const QJsonValue chat = message.toObject().value(u"chat"_s);
    if (!chat.isObject())
        return std::nullopt;
    return integerValue(chat.toObject().value(u"id"_s));
}

QCoro::Task<> TelegramControlService::start()
{
    // The service may be destroyed while this coroutine is suspended; self is tested after a wait
    // before any member is touched again.
    QPointer<TelegramControlService> self(this);
    const quint64 generation = beginRun();
    m_backlogOpen = true;
    int backoffMs = firstBackoffMs;
    while (self && runs(generation)) {
        const SettingsState settings = m_settings();
        if (!settings.telegramNotifyEnabled || settings.telegramToken.isEmpty() || settings.telegramChatId.isEmpty()) {
            setConnected(false);
            // Whatever is sent while the bot is off or half configured counts as backlog once the
            // settings are complete again.
            m_backlogOpen = true;
            co_await waitForSettings();
            continue;
        }
        const PollOutcome outcome = co_await pollOnce(settings);
        if (!self)
            co_return;
        // Only a handled poll resets the backoff. A failed one has its own fixed pause and leaves
        // the value alone: refused, failed, refused waits 2 s, 5 s, 4 s.
        if (outcome == PollOutcome::handled) {
            backoffMs = firstBackoffMs;
            continue;
        }
        setConnected(false);
        if (!runs(generation))
            break;
        if (outcome == PollOutcome::failed) {
            co_await pause(failedPollPauseMs);
        } else {
            // A refused poll (a wrong token, too many requests) would otherwise be asked again at once.
            co_await pause(backoffMs);
            backoffMs = nextBackoff(backoffMs);
        }
    }
    if (self)
        setConnected(false);
}

void TelegramControlService::stop()
{
    endRun();
    setConnected(false);
}

// The settings are taken by value because they are used after several waits, when the caller's
// could have changed. A poll without updates is handled too, so the loop asks again at once.
QCoro::Task<TelegramControlService::PollOutcome> TelegramControlService::pollOnce(SettingsState settings)
{
    QPointer<TelegramControlService> self(this);
    const QString token = settings.telegramToken.trimmed();
    const QString botId = botIdOf(token);
    if (botId != m_offsetBot) {
        // Another bot: its commands run from now on.
        m_backlogOpen = true;
        m_offsetBot = botId;
        // The larger value wins: if the store still holds 100 because later writes failed, but
        // this run has confirmed 140, the poll asks from 140 and nothing in between runs twice.
        m_offset = qMax(m_offsets.load ? m_offsets.load(botId) : 0, m_confirmed.value(botId));
    }
    QUrl url = NoticeHttp::join(TelegramService::apiBaseUrl(),
                                u"bot"_s + QString::fromLatin1(QUrl::toPercentEncoding(token, ":")) + u"/getUpdates"_s);
    QUrlQuery query;
    query.addQueryItem(u"offset"_s, QString::number(m_offset));
    // While the backlog is open the server answers at once with what is waiting, and nothing else.
    const bool backlog = m_backlogOpen;
    // The copy taken above governs both this timeout and the treatment of the updates below, so
    // closing the backlog after this answer does not change how the answer itself is handled.
    query.addQueryItem(u"timeout"_s, QString::number(backlog ? 0 : longPollSeconds));
    url.setQuery(query);
    const NoticeHttpAnswer answer = co_await NoticeHttp::send("GET", url, {}, {}, kTelegramPollTimeoutMs);
    if (!self)
        co_return PollOutcome::failed;
    // Status 0 is no HTTP status: no answer came, which gets the fixed pause, not the growing one
    // for refusals.
    if (answer.status == 0)
        co_return PollOutcome::failed;
    if (answer.status != 200)
        co_return PollOutcome::refused;
    setConnected(true);
    const QJsonArray updates = QJsonDocument::fromJson(answer.body).object().value(u"result"_s).toArray();
    // Telegram's dates are its own clock's and this machine's may be off by any amount: what was sent
    // before listening began is told by when it arrives, not by its date. The backlog closes with the
    // first answer that brings nothing, so a poll that answers with a full page of old updates is
    // followed by another immediate one.
    if (backlog && updates.isEmpty())
        m_backlogOpen = false;
    // A configured id that is not a number gives none here; updates are then still confirmed, but
    // no command is run or answered.
    const std::optional<qint64> configuredChat = integerValue(QJsonValue(settings.telegramChatId.trimmed()));
    for (const QJsonValue &value : updates) {
        const QJsonObject update = value.toObject();
        const std::optional<qint64> updateId = integerValue(update.value(u"update_id"_s));
        if (!updateId)
            continue;
        // Confirmed before it runs, here and across restarts: an update that fails is not fetched again.
        m_offset = *updateId + 1;
        saveOffset(botId);
        const std::optional<qint64> chatId = extractChatId(update);
        if (!configuredChat || !chatId || *chatId != *configuredChat)
            continue;
        const QJsonObject message = update.value(u"message"_s).toObject();
        const std::optional<qint64> senderId = integerValue(message.value(u"from"_s).toObject().value(u"id"_s));
        // Chat and sender must both equal the one configured number, which holds in a private
        // chat, where Telegram gives the chat its user's id.
        if (!senderId || *senderId != *configuredChat)
            continue;
        const QString text = message.value(u"text"_s).toString();
        const std::optional<qint64> sentAt = integerValue(message.value(u"date"_s));
        // A message without a date is treated like backlog: answered, not run. Ordinary text gets
        // no answer here.
        if (backlog || !sentAt) {
            if (!ChatCommands::isTelegramCommand(text))
                continue;
            const std::optional<QDateTime> when
                = sentAt ? std::optional<QDateTime>(QDateTime::fromSecsSinceEpoch(*sentAt)) : std::nullopt;
            const TelegramSendResult sent = co_await TelegramService::sendChunkedTelegram(
                settings, ChatCommands::telegramNotRunReply(text, when));
            // A reply that could not be sent ends the batch; its update is already confirmed, so
            // the loop pauses and goes on with the ones after it.
            if (!self || !sent.success)
                co_return PollOutcome::failed;
            continue;
        }
        const TelegramCommandOutcome outcome = co_await ChatCommands::telegramReply(text);
        if (!self)
            co_return PollOutcome::failed;
        if (outcome.failed)
            co_return PollOutcome::failed;
        // A command may succeed without a reply; then nothing is sent.
        if (outcome.reply) {
            const TelegramSendResult sent = co_await TelegramService::sendChunkedTelegram(settings, *outcome.reply);
            if (!self || !sent.success)
                co_return PollOutcome::failed;
        }
    }
    co_return PollOutcome::handled;
}

void TelegramControlService::saveOffset(const QString &botId)
{
    // Recorded before the store is tried, so that a failed write still leaves pollOnce() the right
    // lower bound when the bot is switched away and back.
    m_confirmed.insert(botId, m_offset);
    if (!m_offsets.save)
        return;
    if (m_offsets.save(botId, m_offset)) {
        m_offsetWriteFailing = false;
        return;
    }
    // Warns once per run of failures, not for each update: fail, fail, success, fail logs two
    // warnings.
    if (!m_offsetWriteFailing) {
        appLogWarning(u"The Telegram update offset of bot "_s + botId
                      + u" could not be stored: after a restart, commands already handled are answered, not run"_s);
    }
    m_offsetWriteFailing = true;
}
