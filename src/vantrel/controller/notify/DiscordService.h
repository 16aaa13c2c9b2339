#pragma once

#include "controller/notify/ChatNotice.h"
#include "controller/notify/NotificationMail.h"

#include <QString>

#include <memory>

#include <qcoro/qcorotask.h>

class DiscordDirectMessageClient;
struct SettingsState;

// Sends job notices as Discord direct messages through the connected gateway client of the Discord control
// loop (none connected: nothing is sent), and tests a Discord connection with a REST-only client. Texts are
// the English catalogue's. Failures are swallowed. UI thread.
class DiscordService
{
public:
    static QCoro::Task<> notifyJobStarted(JobStartedNotice job, SettingsState settings);
    static QCoro::Task<> notifyJobFinished(JobFinishedNotice job, SettingsState settings);
    static QCoro::Task<> notifyBatchJobFinished(BatchRunNotice batch, SettingsState settings);
    // The text, whole, to the configured user through the active gateway client.
    static QCoro::Task<> sendDirectMessage(SettingsState settings, QString text);
    static QCoro::Task<ConnectionTestResult> testConnection(QString botToken, QString userId);

    // The gateway client the Discord control loop holds (activeDiscordGateway); the loop sets it when it
    // connects and clears it when it stops.
    static std::shared_ptr<DiscordDirectMessageClient> activeGateway();
    static void setActiveGateway(std::shared_ptr<DiscordDirectMessageClient> client);

    // The base address of Discord's REST API ("https://discord.com/").
    static QString restBaseUrl();
    static void setRestBaseUrl(const QString &url);

    static QString jobStartedText(const JobStartedNotice &job);
    static QString jobFinishedText(const JobFinishedNotice &job, const QString &finishedAt);
    static QString batchFinishedText(const BatchRunNotice &batch);
};
