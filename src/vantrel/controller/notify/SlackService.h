#pragma once

#include "controller/notify/ChatNotice.h"
#include "controller/notify/NotificationMail.h"
#include "model/RunKey.h"

#include <QHash>
#include <QJsonObject>
#include <QString>

#include <optional>

#include <qcoro/qcorotask.h>

struct SettingsState;

// Posts job notices through the Slack Web API (chat.postMessage, or chat.postEphemeral to the user of the
// command that started the job) while Slack notices are on, and tests a Slack connection. Texts are the
// English catalogue's whatever the interface language. Failures are swallowed: a notice is never retried
// and never shown. UI thread; the command-origin tables are touched only there.
class SlackService
{
public:
    static QCoro::Task<> notifyJobStarted(JobStartedNotice job, std::optional<qint64> savedJobId,
                                          SettingsState settings);
    static QCoro::Task<> notifyJobFinished(JobFinishedNotice job, SettingsState settings);
    static QCoro::Task<> notifyBatchJobFinished(BatchRunNotice batch, SettingsState settings);
    // Posts the text to the channel (the configured user id when none) while notices are on and a bot token
    // is set; ephemeral for the user when both a channel and a user are given.
    static QCoro::Task<> sendSlackMessage(SettingsState settings, QString text,
                                          std::optional<QString> channelId = std::nullopt,
                                          std::optional<QString> userId = std::nullopt);
    // Posts the JSON body to a slash command's response address; failures are ignored.
    static QCoro::Task<> sendSlackResponse(QString responseUrl, QJsonObject body);
    // Opens a Socket Mode connection with the app token, then posts a test message with the bot token.
    static QCoro::Task<ConnectionTestResult> testConnection(QString appToken, QString botToken, QString userId);

    // The channel and user of the Slack command that started a saved job, until its start notice moves them
    // under its run (the connection with the rclone job id), where they stay until that run's finish notice.
    static void recordCommandOrigin(qint64 savedJobId, const QString &channelId, const QString &userId);
    static QHash<qint64, QString> &pendingJobChannel();
    static QHash<qint64, QString> &pendingJobUser();
    static QHash<RunKey, QString> &runningJobChannel();
    static QHash<RunKey, QString> &runningJobUser();

    static QString apiBaseUrl();
    // Seen by tests: a fake Slack on 127.0.0.1 in place of slack.com.
    static void setApiBaseUrl(const QString &url);

    static int requestTimeoutMs();

    static QString jobStartedText(const JobStartedNotice &job);
    static QString jobFinishedText(const JobFinishedNotice &job, const QString &finishedAt);
    static QString batchFinishedText(const BatchRunNotice &batch);
};
