/*
 * Writes the Slack notices for jobs and batches and sends them to the channel a job was commanded
 * from, or else to the user in the settings. The origin of a command travels through static
 * tables: recordCommandOrigin files it under the saved job's id, notifyJobStarted moves it to the
 * key of the run, and notifyJobFinished takes it out for the last message. All three notices end
 * in sendSlackMessage, which drops failures, while testConnection posts by itself and reports
 * them. The tables have no lock, so calls that touch them must not run on several threads at once.
 */
#include "controller/notify/SlackService.h"

#include "controller/notify/NoticeFormat.h"
#include "controller/notify/NoticeHttp.h"
#include "l10n/AppLocalizations.h"
#include "l10n/InterfaceLanguage.h"
#include "model/SettingsState.h"
#include "util/Clock.h"
#include "util/FileSizeFormatter.h"

#include <QJsonDocument>
#include <QJsonObject>

using namespace Qt::Literals::StringLiterals;

namespace {

struct SlackConfig
{
    QString baseUrl = u"https://slack.com/api/"_s;
    int timeoutMs = 30000;
};

// The reference leads to one object for the whole process, so a base address set through
// setApiBaseUrl holds for every later request.
SlackConfig &slackConfig()
{
    static SlackConfig c;
    return c;
}

QList<QPair<QByteArray, QByteArray>> botHeaders(const QString &botToken)
{
    return { { "Authorization", "Bearer " + botToken.toUtf8() },
             { "Content-Type", "application/json; charset=utf-8" } };
}

// The Slack answer's "ok", and its "error" text.
std::pair<bool, QString> slackOk(const QByteArray &body)
{
    // A body that is not a JSON object parses to an empty object, which reads as not ok with an
    // empty error text.
    const QJsonObject object = QJsonDocument::fromJson(body).object();
    return { object.value(u"ok"_s).toBool(false), object.value(u"error"_s).toVariant().toString() };
}

// The command origin of a job: the channel and user stored under the key, taken out of the tables.
template<typename Key>
std::pair<std::optional<QString>, std::optional<QString>> takeOrigin(QHash<Key, QString> &channels,
                                                                     QHash<Key, QString> &users, const Key &key)
{
    // Presence is tested before taking, because take on a missing key returns an empty string,
    // which would pass for a stored value. Taking removes the entry, so a second call with the
    // same key finds nothing.
    std::optional<QString> channel;
    std::optional<QString> user;
    if (channels.contains(key))
        channel = channels.take(key);
    if (users.contains(key))
        user = users.take(key);
    return { channel, user };
}

} // namespace

QString SlackService::apiBaseUrl()
{
    return slackConfig().baseUrl;
}

void SlackService::setApiBaseUrl(const QString &url)
{
    slackConfig().baseUrl = url;
}

int SlackService::requestTimeoutMs()
{
    return slackConfig().timeoutMs;
}

// Origins of commands whose job has not started yet, by saved job id. Callers get the table
// itself, not a copy, and change it in place.
QHash<qint64, QString> &SlackService::pendingJobChannel()
{
    static QHash<qint64, QString> table;
    return table;
}

QHash<qint64, QString> &SlackService::pendingJobUser()
{
    static QHash<qint64, QString> table;
    return table;
}

// Origins of runs already started. The key joins connection and job id, since the same id can
// occur on two connections.
QHash<RunKey, QString> &SlackService::runningJobChannel()
{
    static QHash<RunKey, QString> table;
    return table;
}

QHash<RunKey, QString> &SlackService::runningJobUser()
{
    static QHash<RunKey, QString> table;
    return table;
}

void SlackService::recordCommandOrigin(qint64 savedJobId, const QString &channelId, const QString &userId)
{
    // A second command for the same saved job before it starts replaces the channel.
    pendingJobChannel().insert(savedJobId, channelId);
    // An empty id is not stored: it would later count as a present user and make the message an
    // ephemeral one.
    if (!userId.isEmpty())
        pendingJobUser().insert(savedJobId, userId);
}

QString SlackService::jobStartedText(const JobStartedNotice &job)
{
    // The wording comes from the English catalogue, as in the other Slack texts; no language
    // setting is consulted.
    const AppLocalizations &t = englishAppLocalizations();
    return NoticeFormat::lines({ u"🚀 *Vantrel job started*"_s, t.slackJobStartIdLine(job.rcloneJobId),
                                 t.slackJobStartNameLine(job.jobName), t.slackJobStartSourceLine(job.source),
                                 t.slackJobStartDestinationLine(job.destination),
                                 t.slackJobStartTimeLine(job.startTime) });
}

// The finish time is passed in, so the text depends on the arguments and the catalogue, not on the
// clock. Errors change the headline alone; the remaining lines are the same for both outcomes.
QString SlackService::jobFinishedText(const JobFinishedNotice &job, const QString &finishedAt)
{
    const AppLocalizations &t = englishAppLocalizations();
    return NoticeFormat::lines(
        { job.hasErrors ? u"⚠️ *Vantrel job finished with errors*"_s : u"✅ *Vantrel job completed successfully*"_s,
          t.slackJobStartIdLine(job.rcloneJobId), t.slackJobStartNameLine(job.jobName),
          t.slackJobStartSourceLine(job.source), t.slackJobStartDestinationLine(job.destination),
          t.slackJobFinishFilesLine(job.totalFiles),
          t.slackJobFinishBytesLine(job.totalBytes, FileSizeFormatter::noticeBytes(job.totalBytes)),
          t.slackJobFinishDurationLine(job.duration), t.slackJobFinishTimeLine(finishedAt) });
}

QString SlackService::batchFinishedText(const BatchRunNotice &batch)
{
    const AppLocalizations &t = englishAppLocalizations();
    // Success is asked first, then completedWithErrors. A run with success false and
    // completedWithErrors true reads "Completed with errors"; with both false it reads "Failed".
    // The headline and the status line make the same choice and must be changed together.
    QStringList list { batch.success                   ? u"✅ *Vantrel Batch Job completed successfully*"_s
                           : batch.completedWithErrors ? u"⚠️ *Vantrel Batch Job completed with errors*"_s
                                                       : u"⚠️ *Vantrel Batch Job failed*"_s,
                       t.slackBatchJobFinishNameLine(batch.batchName),
                       t.slackBatchJobFinishStatusLine(batch.success                   ? u"Success"_s
                                                           : batch.completedWithErrors ? u"Completed with errors"_s
                                                                                       : u"Failed"_s),
                       t.slackBatchJobFinishStartedLine(batch.startTime),
                       t.slackBatchJobFinishCompletedLine(batch.completionTime),
                       t.slackJobFinishDurationLine(batch.duration),
                       t.slackBatchJobFinishStepsLine(batch.stepsCompleted, batch.totalSteps),
                       u">"_s,
                       u"> Execution Log:"_s };
    // Slack shows lines that begin with ">" as a quote, which sets the log apart from the lines
    // above.
    for (const QString &line : batch.executionLog)
        list << u"> "_s + line;
    return NoticeFormat::lines(list);
}

QCoro::Task<> SlackService::sendSlackMessage(SettingsState settings, QString text, std::optional<QString> channelId,
                                             std::optional<QString> userId)
{
    // The switch and the token are checked here for all notices, so callers need not ask first.
    if (!settings.slackNotifyEnabled || settings.slackBotToken.isEmpty())
        co_return;
    // A given channel wins over the user in the settings, even when it is empty; in that case
    // nothing is sent.
    const QString channel = channelId ? *channelId : settings.slackUserId;
    if (channel.isEmpty())
        co_return;
    // An ephemeral message is visible to one user within a channel, so it needs both ids. A
    // channel without a user gets an ordinary message, and so does the fallback to the settings'
    // user.
    const bool ephemeral = channelId && userId;
    QJsonObject body { { u"channel"_s, channel }, { u"text"_s, text } };
    if (ephemeral)
        body.insert(u"user"_s, *userId);
    const QUrl url
        = NoticeHttp::join(slackConfig().baseUrl, ephemeral ? u"chat.postEphemeral"_s : u"chat.postMessage"_s);
    // Failures of a notice are dropped: nobody is there to see them.
    co_await NoticeHttp::post(url, botHeaders(settings.slackBotToken),
                              QJsonDocument(body).toJson(QJsonDocument::Compact), slackConfig().timeoutMs);
}

QCoro::Task<> SlackService::notifyJobStarted(JobStartedNotice job, std::optional<qint64> savedJobId,
                                             SettingsState settings)
{
    std::optional<QString> channel;
    std::optional<QString> user;
    // A start without a saved job, or without a recorded command, leaves both values empty, and
    // the notice goes to the user in the settings.
    if (savedJobId && pendingJobChannel().contains(*savedJobId)) {
        // Taking the entry ties it to this one run: a later start of the same saved job does not
        // reuse the channel unless a new command is recorded.
        std::tie(channel, user) = takeOrigin(pendingJobChannel(), pendingJobUser(), *savedJobId);
        if (channel) {
            const RunKey run { job.connection, job.rcloneJobId };
            // This must happen before the send below, which can suspend: the finish notice looks
            // the run up here and may come while the start message is still on its way.
            runningJobChannel().insert(run, *channel);
            if (user)
                runningJobUser().insert(run, *user);
        }
    }
    co_await sendSlackMessage(std::move(settings), jobStartedText(job), channel, user);
}

QCoro::Task<> SlackService::notifyJobFinished(JobFinishedNotice job, SettingsState settings)
{
    // Only the run that the command started: a run of that id on another connection is not it.
    const auto [channel, user]
        = takeOrigin(runningJobChannel(), runningJobUser(), RunKey { job.connection, job.rcloneJobId });
    // The time shown is that of this call, since the text is built before the message is sent.
    const QString text = jobFinishedText(job, NoticeFormat::isoLocalTime(Clock::instance().now()));
    co_await sendSlackMessage(std::move(settings), text, channel, user);
}

QCoro::Task<> SlackService::notifyBatchJobFinished(BatchRunNotice batch, SettingsState settings)
{
    // A batch has no recorded origin, so its notice goes to the user in the settings.
    co_await sendSlackMessage(std::move(settings), batchFinishedText(batch));
}

// Tests the app token first and then the bot token with a real message to the user, and stops at
// the first failure. The values come as arguments, so they can be tried without being in the
// settings.
QCoro::Task<ConnectionTestResult> SlackService::testConnection(QString appToken, QString botToken, QString userId)
{
    const AppLocalizations &t = englishAppLocalizations();
    const QList<QPair<QByteArray, QByteArray>> appHeaders {
        { "Authorization", "Bearer " + appToken.toUtf8() },
        { "Content-type", "application/x-www-form-urlencoded" },
    };
    const NoticeHttpAnswer open
        = co_await NoticeHttp::post(NoticeHttp::join(slackConfig().baseUrl, u"apps.connections.open"_s), appHeaders,
                                    QByteArray(), slackConfig().timeoutMs);
    // Each of the two requests is checked in three stages: no answer at all, an HTTP status other
    // than 200, and an answer whose "ok" is not true. The last is needed because Slack reports
    // many errors, such as a wrong token, with status 200.
    if (open.status == 0)
        co_return ConnectionTestResult { false, t.slackConnectionTestException(open.error) };
    if (open.status != 200)
        co_return ConnectionTestResult { false, t.slackConnectionAppTokenHttpError(open.status) };
    if (const auto [ok, error] = slackOk(open.body); !ok)
        co_return ConnectionTestResult { false, t.slackConnectionAppTokenError(error) };

    const QJsonObject message { { u"channel"_s, userId },
                                { u"text"_s, u"🔔 Vantrel Slack Connection Test Successful!"_s } };
    // The user id serves as the channel, which makes Slack deliver the text as a direct message.
    const NoticeHttpAnswer post = co_await NoticeHttp::post(
        NoticeHttp::join(slackConfig().baseUrl, u"chat.postMessage"_s), botHeaders(botToken),
        QJsonDocument(message).toJson(QJsonDocument::Compact), slackConfig().timeoutMs);
    if (post.status == 0)
        co_return ConnectionTestResult { false, t.slackConnectionTestException(post.error) };
    if (post.status != 200)
        co_return ConnectionTestResult { false, t.slackConnectionBotTokenHttpError(post.status) };
    if (const auto [ok, error] = slackOk(post.body); !ok)
        co_return ConnectionTestResult { false, t.slackConnectionBotUserError(error) };
    co_return ConnectionTestResult { true, u"Connection Successful! Check your Slack DM."_s };
}

QCoro::Task<> SlackService::sendSlackResponse(QString responseUrl, QJsonObject body)
{
    const QList<QPair<QByteArray, QByteArray>> headers { { "Content-Type", "application/json" } };
    // The response address is complete as given, so it is not joined to the base address, and no
    // token is sent with it. The outcome is not looked at.
    co_await NoticeHttp::post(QUrl(responseUrl), headers, QJsonDocument(body).toJson(QJsonDocument::Compact),
                              slackConfig().timeoutMs);
}
