#pragma once

#include "controller/notify/ChatNotice.h"
#include "controller/notify/NotificationMail.h"

#include <QString>
#include <QStringList>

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
    // Seen by tests: a fake Discord on 127.0.0.1 in place of discord.com.
    static void setRestBaseUrl(const QString &url);

    // Declares the bot's five application commands with one PUT that replaces the application's commands;
    // true when Discord took them (200 or 201). Nothing is sent without an application id and a token.
    static QCoro::Task<bool> registerCommands(QString applicationId, QString botToken);
    // The body of that PUT.
    static QByteArray commandRegistrationBody();
    // The pieces of a reply: at most chunkLimit characters each, cut at the last line break of the window
    // when it lies more than 200 characters into it, trailing white space removed.
    static constexpr int chunkLimit = 1800;
    static QStringList chunkContent(const QString &text);

    static QString jobStartedText(const JobStartedNotice &job);
    static QString jobFinishedText(const JobFinishedNotice &job, const QString &finishedAt);
    static QString batchFinishedText(const BatchRunNotice &batch);
};
