#pragma once

#include "db/Job.h"
#include "model/JobGroupInfo.h"

#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <functional>
#include <optional>

#include <qcoro/qcorotask.h>

struct SettingsState;

// What the chat commands do to jobs. The defaults reach the database, the job runner, rclone and the
// transfer monitor; tests put fakes of their own in place.
struct ChatJobControl
{
    // The saved jobs of the selected connection without child jobs, in table order; none when the
    // database failed.
    std::function<QCoro::Task<std::optional<QList<Job>>>()> connectionJobs;
    // The display name of the selected connection, the one connectionJobs selects by; empty when none is
    // selected (an empty function counts as none).
    std::function<QString()> selectedConnection;
    std::function<QCoro::Task<QList<Job>>(Job parent)> childJobs;
    // Starts a saved job as a manual run; true once rclone has accepted it. Empty while the application
    // cannot run jobs (no main page yet).
    std::function<QCoro::Task<bool>(Job job)> runJob;
    // Asks rclone to stop its job; true when rclone accepted the request.
    std::function<QCoro::Task<bool>(qint64 rcloneJobId)> cancelJob;
    // The live group of the run a job id names (the one cancelJob stops), or none.
    std::function<JobGroupInfoPtr(qint64 rcloneJobId)> jobGroup;

    static ChatJobControl defaults();
};

// What a Telegram command answers: nothing (ignored text), a reply, or a failure that ends the poll.
struct TelegramCommandOutcome
{
    bool failed = false;
    std::optional<QString> reply;
};

// The one command set of the three chat bots: help, the job list, start by number or title, stop and
// status of an rclone job. Each service keeps its own last listed jobs, with the connection they were
// listed under, for starts by number: such a start reads the job with that id again and runs it as it is
// saved now, and refuses when it is gone or another connection has been selected since. Slack and
// Discord texts are the English catalogue's, Telegram's fixed English. UI thread; handlers interleave only
// at their waits, and a list replaces a service's last listed jobs in one step.
class ChatCommands
{
public:
    static ChatJobControl &control();
    // Seen by tests: a recording control in place of the job manager, so a command is seen without running a job.
    static void setControl(ChatJobControl control);
    // Seen by tests: defaults back, and every service's last listed jobs forgotten, between cases.
    static void reset();

    // The reply body of a Slack slash command; none when the command failed before its reply.
    static QCoro::Task<std::optional<QJsonObject>> slackReply(QString command, QString text, QString channelId,
                                                              QString userId);
    // Runs a Slack slash command and posts its reply to the command's response address.
    static QCoro::Task<> handleSlackCommand(QString command, QString text, QString responseUrl, QString channelId,
                                            QString userId);

    // The reply text of a Discord application command (name and its options as the interaction's data).
    static QCoro::Task<QString> discordReply(QString name, QJsonObject data);
    // Whether the interaction's sender is the configured Discord user. An empty setting lets nobody in.
    static bool discordSenderAllowed(const QJsonObject &interaction, const SettingsState &settings);
    // Answers an application-command interaction: a refusal for another sender; otherwise a deferred
    // ephemeral answer at once (Discord drops interactions not answered within 3 s, and a stop waits on
    // rclone), then the reply in pieces of at most 1,800 characters as the original answer and follow-ups.
    static QCoro::Task<> handleDiscordInteraction(QJsonObject interaction, SettingsState settings);

    // The reply of a Telegram message text.
    static QCoro::Task<TelegramCommandOutcome> telegramReply(QString text);
    // Whether a Telegram message text is one of the commands (telegramReply ignores every other text).
    static bool isTelegramCommand(const QString &text);
    // The answer to a command that was sent before the bot started listening (sentAt: the message's time,
    // none when it carried none): it is not run.
    static QString telegramNotRunReply(const QString &text, const std::optional<QDateTime> &sentAt);

    static QString telegramHelpText();
    static QString discordHelpText();
    // "Copy" for code 9, "Sync" for 7, "Bisync" otherwise.
    static QString jobTypeWord(const Job &job);
    // The source or destination of a job as the lists show it.
    static QString endpointText(QString remote, QString path);
};
