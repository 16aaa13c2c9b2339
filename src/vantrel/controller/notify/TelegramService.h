#pragma once

#include "controller/notify/ChatNotice.h"
#include "controller/notify/NotificationMail.h"

#include <QString>
#include <QStringList>

#include <optional>

#include <qcoro/qcorotask.h>

struct SettingsState;

enum class TelegramConfigurationError { missingToken, missingChatId };

struct TelegramSendResult
{
    bool success = false;
    QString message;
    std::optional<TelegramConfigurationError> error;

    bool operator==(const TelegramSendResult &) const = default;
};

// Sends job notices (and the replies of the Telegram commands) through the Telegram Bot API. Texts are fixed
// English. The bot token is part of every request's address, so no result message, log line or call-log
// entry carries an address: error texts are stripped of it. UI thread.
class TelegramService
{
public:
    // Texts longer than this go out in pieces.
    static constexpr int chunkLimit = 3800;

    static QCoro::Task<TelegramSendResult> notifyJobStarted(JobStartedNotice job, SettingsState settings);
    static QCoro::Task<TelegramSendResult> notifyJobFinished(JobFinishedNotice job, SettingsState settings);
    // The batch text through the chunked send; success only when every piece went out.
    static QCoro::Task<TelegramSendResult> notifyBatchJobFinished(BatchRunNotice batch, SettingsState settings);
    static QCoro::Task<TelegramSendResult> sendTelegramMessage(SettingsState settings, QString text);
    // Sends the pieces of chunks(text) one after another; answers the first failure, else the last success.
    static QCoro::Task<TelegramSendResult> sendChunkedTelegram(SettingsState settings, QString text);
    static QCoro::Task<TelegramSendResult> sendTestTelegram(SettingsState settings);

    // The pieces of a text: at most chunkLimit characters each, cut at the last line break of the window
    // when it lies more than 200 characters into it, trailing white space removed.
    static QStringList chunks(const QString &text);

    static QString apiBaseUrl();
    // Seen by tests: a fake Telegram on 127.0.0.1 in place of api.telegram.org.
    static void setApiBaseUrl(const QString &url);

    static QString jobStartedText(const JobStartedNotice &job);
    static QString jobFinishedText(const JobFinishedNotice &job, const QString &finishedAt);
    static QString batchFinishedText(const BatchRunNotice &batch);
};
