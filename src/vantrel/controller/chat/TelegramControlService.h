#pragma once

#include "controller/chat/ChatControlService.h"

#include <QHash>
#include <QJsonObject>
#include <QString>

#include <functional>
#include <optional>

#include <qcoro/qcorotask.h>

// Keeps the Telegram bot online with long polls of getUpdates while its settings are complete, and runs
// the commands of the configured user. The next update id to ask for is kept in the preference store per
// bot, so updates already handled are not fetched (and run) again after a restart; one that could not be
// stored is logged, and this run never asks for less than it has confirmed. A command counts only from the
// configured chat and from the configured id as its sender: in a group every member would share the chat
// id. Telegram keeps messages for a day, so the first polls bring what was sent while nobody listened: a
// command sent before this bot started listening (the start, the bot switched on or another bot's token)
// is confirmed and answered, but not run. Those polls ask for what is waiting without holding the request,
// until one finds nothing; what later polls bring was sent after that, whatever its date and this
// machine's clock say. A failed request waits 5 s; an answer other than 200 waits 2 s,
// doubling to 60 s. UI thread.
class TelegramControlService : public ChatControlService
{
    Q_OBJECT

public:
    static constexpr int longPollSeconds = 25;
    static constexpr int failedPollPauseMs = 5000;

    // Where the offset lives between runs; by default the preference store. save answers whether the
    // store took the offset.
    struct OffsetStore
    {
        std::function<qint64(const QString &botId)> load;
        std::function<bool(const QString &botId, qint64 offset)> save;
    };
    static OffsetStore preferenceOffsetStore();

    TelegramControlService(SettingsReader settings, ConnectedCallback connectedCallback, OffsetStore offsets,
                           QObject *parent = nullptr);

    // Runs the loop until stop(); the task ends with it.
    QCoro::Task<> start();
    void stop();

    // The bot's id: the part of the token before ":", which is not secret.
    static QString botIdOf(const QString &token);
    // The chat id of an update's message, when it has one.
    static std::optional<qint64> extractChatId(const QJsonObject &update);

private:
    enum class PollOutcome { handled, failed, refused };
    QCoro::Task<PollOutcome> pollOnce(SettingsState settings);

    void saveOffset(const QString &botId);

    OffsetStore m_offsets;
    qint64 m_offset = 0;
    QString m_offsetBot;
    // The offsets this run has confirmed per bot, whether the store took them or not.
    QHash<QString, qint64> m_confirmed;
    bool m_offsetWriteFailing = false;
    // From the moment the current bot's listening begins until a poll finds nothing waiting: what the polls
    // bring meanwhile was sent before and is answered, not run.
    bool m_backlogOpen = true;
};
