/*
 * Formats job and batch notices as plain text and delivers them over Discord, around one gateway
 * pointer and one base address that all calls share. A notify call builds its text first and hands
 * it to sendDirectMessage, which opens a channel and then posts into it. The connection test takes
 * the same two steps with a client of its own, so it needs no gateway and reports the errors that
 * the notices drop. Command registration is a separate HTTP request that shares only the base
 * address.
 */
#include "controller/notify/DiscordService.h"

#include "controller/notify/DiscordClient.h"
#include "controller/notify/DiscordProtocol.h"
#include "controller/notify/NoticeFormat.h"
#include "controller/notify/NoticeHttp.h"
#include "l10n/AppLocalizations.h"
#include "l10n/InterfaceLanguage.h"
#include "model/SettingsState.h"
#include "util/Clock.h"
#include "util/FileSizeFormatter.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

using namespace Qt::Literals::StringLiterals;

namespace {

// State behind the static accessors of DiscordService. The gateway starts out null, which
// sendDirectMessage takes as having nowhere to send.
struct DiscordConfig
{
    QString restBaseUrl = u"https://discord.com/"_s;
    std::shared_ptr<DiscordDirectMessageClient> gateway;
};

// A function-local static is built on first use, so callers do not depend on the order in which
// source files initialise their globals. The reference is to the live object, which the setters
// write through without a lock.
DiscordConfig &discordConfig()
{
    static DiscordConfig c;
    return c;
}

// A Discord user id is a snowflake: an unsigned 64-bit number.
std::optional<quint64> snowflake(const QString &text)
{
    bool ok = false;
    const quint64 id = text.toULongLong(&ok);
    // The conversion clears ok for empty text, letters, a minus sign and values beyond 64 bits:
    // 18446744073709551615 passes, 18446744073709551616 does not. Zero converts as well, so
    // failure is an empty optional and not 0.
    if (!ok)
        return std::nullopt;
    return id;
}

// The block shared by the started and finished texts, in display order; the callers put the
// heading before it and their own lines after it. Batch texts are built separately.
QStringList commonLines(const AppLocalizations &t, qint64 id, const QString &name, const QString &source,
                        const QString &destination)
{
    return { t.discordJobStartIdLine(id), t.discordJobStartNameLine(name), t.batchDryRunSource(source),
             t.emailJobNotificationDestinationLine(destination) };
}

} // namespace

std::shared_ptr<DiscordDirectMessageClient> DiscordService::activeGateway()
{
    return discordConfig().gateway;
}

// Null takes the gateway away. A send already under way holds its own reference, so a change here
// affects only later sends.
void DiscordService::setActiveGateway(std::shared_ptr<DiscordDirectMessageClient> client)
{
    discordConfig().gateway = std::move(client);
}

QString DiscordService::restBaseUrl()
{
    return discordConfig().restBaseUrl;
}

void DiscordService::setRestBaseUrl(const QString &url)
{
    discordConfig().restBaseUrl = url;
}

QString DiscordService::jobStartedText(const JobStartedNotice &job)
{
    const AppLocalizations &t = englishAppLocalizations();
    QStringList list { u"🚀 Vantrel job started"_s };
    list << commonLines(t, job.rcloneJobId, job.jobName, job.source, job.destination);
    list << t.discordJobStartTimeLine(job.startTime);
    return NoticeFormat::lines(list);
}

// The finish time is a parameter, so the text depends on the arguments alone; notifyJobFinished
// supplies the current time.
QString DiscordService::jobFinishedText(const JobFinishedNotice &job, const QString &finishedAt)
{
    const AppLocalizations &t = englishAppLocalizations();
    QStringList list { job.hasErrors ? u"⚠️ Vantrel job finished with errors"_s : u"✅ Vantrel job completed"_s };
    list << commonLines(t, job.rcloneJobId, job.jobName, job.source, job.destination);
    // The total goes in twice, formatted for reading and as the exact number of bytes.
    list << t.discordJobFinishFilesLine(job.totalFiles)
         << t.discordJobFinishBytesLine(FileSizeFormatter::noticeBytes(job.totalBytes), job.totalBytes)
         << t.emailJobNotificationDurationLine(job.duration) << t.discordJobFinishTimeLine(finishedAt);
    return NoticeFormat::lines(list);
}

QString DiscordService::batchFinishedText(const BatchRunNotice &batch)
{
    const AppLocalizations &t = englishAppLocalizations();
    // Heading and status line choose by the same order of tests, success first, then
    // completedWithErrors, with failure as what remains. Changing one without the other would let
    // the two lines contradict each other.
    QStringList list { batch.success                   ? u"✅ Vantrel Batch Job completed successfully"_s
                           : batch.completedWithErrors ? u"⚠️ Vantrel Batch Job completed with errors"_s
                                                       : u"⚠️ Vantrel Batch Job failed"_s,
                       t.discordBatchJobFinishNameLine(batch.batchName),
                       t.emailJobNotificationStatusLine(batch.success                   ? u"Success"_s
                                                            : batch.completedWithErrors ? u"Completed with errors"_s
                                                                                        : u"Failed"_s),
                       t.discordBatchJobFinishStartedLine(batch.startTime),
                       t.discordBatchJobFinishCompletedLine(batch.completionTime),
                       t.emailJobNotificationDurationLine(batch.duration),
                       t.discordBatchJobFinishStepsLine(batch.stepsCompleted, batch.totalSteps),
                       QString(),
                       u"Execution Log:"_s };
    list << batch.executionLog;
    return NoticeFormat::lines(list);
}

QCoro::Task<> DiscordService::sendDirectMessage(SettingsState settings, QString text)
{
    // The local copy of the pointer keeps the client alive across both awaits, even if
    // setActiveGateway replaces or clears the shared one meanwhile.
    const std::shared_ptr<DiscordDirectMessageClient> gateway = discordConfig().gateway;
    const QString userId = settings.discordUserId.trimmed();
    if (!gateway || !gateway->isConnected() || userId.isEmpty())
        co_return;
    const std::optional<quint64> id = snowflake(userId);
    if (!id)
        co_return;
    // The order is fixed: the message is addressed by the channel id that this call returns, and
    // that value counts only when success is set.
    const DiscordCallResult channel = co_await gateway->createDmChannel(*id);
    if (!channel.success)
        co_return;
    // The result is dropped, so a caller cannot tell a delivered message from a refused one.
    co_await gateway->sendMessage(channel.value, text);
}

QCoro::Task<> DiscordService::notifyJobStarted(JobStartedNotice job, SettingsState settings)
{
    co_await sendDirectMessage(std::move(settings), jobStartedText(job));
}

QCoro::Task<> DiscordService::notifyJobFinished(JobFinishedNotice job, SettingsState settings)
{
    // The clock is read before anything is sent, so the time in the message does not include the
    // wait for Discord.
    const QString text = jobFinishedText(job, NoticeFormat::isoLocalTime(Clock::instance().now()));
    co_await sendDirectMessage(std::move(settings), text);
}

QCoro::Task<> DiscordService::notifyBatchJobFinished(BatchRunNotice batch, SettingsState settings)
{
    co_await sendDirectMessage(std::move(settings), batchFinishedText(batch));
}

QCoro::Task<ConnectionTestResult> DiscordService::testConnection(QString botToken, QString userId)
{
    const QString token = botToken.trimmed();
    const QString user = userId.trimmed();
    if (token.isEmpty() || user.isEmpty())
        co_return ConnectionTestResult { false, u"Bot token and user id are required."_s };
    // The id is checked before a client exists, so a mistyped one is answered without any network
    // traffic.
    const std::optional<quint64> id = snowflake(user);
    if (!id)
        co_return ConnectionTestResult { false,
                                         englishAppLocalizations().batchDryRunError(u"Invalid user id: "_s + user) };

    // The client lives in the coroutine's frame and so outlasts both awaits; each return below
    // comes after a close. It uses the token passed in, so a token can be tried that the running
    // gateway does not use.
    DiscordRestClient client(discordConfig().restBaseUrl, token);
    const DiscordCallResult channel = co_await client.createDmChannel(*id);
    if (!channel.success) {
        client.close();
        co_return ConnectionTestResult { false, englishAppLocalizations().batchDryRunError(channel.error) };
    }
    const DiscordCallResult sent = co_await client.sendMessage(channel.value, u"🔔 Vantrel Discord connection test"_s);
    client.close();
    if (!sent.success)
        co_return ConnectionTestResult { false, englishAppLocalizations().batchDryRunError(sent.error) };
    co_return ConnectionTestResult { true, u"Connection successful! Check your Discord DM."_s };
}

QByteArray DiscordService::commandRegistrationBody()
{
    struct Command
    {
        QString name;
        QString description;
        QString option;
        QString optionDescription;
    };
    // An empty option name marks a command without a parameter. Since the registration replaces
    // the whole set, an entry removed here also disappears from Discord at the next registration.
    const QList<Command> commands { { u"help"_s, u"Show all commands"_s, {}, {} },
                                    { u"joblist"_s, u"List jobs"_s, {}, {} },
                                    { u"start"_s, u"Start a job (number or name)"_s, u"target"_s, u"Number or name"_s },
                                    { u"stop"_s, u"Stop a job"_s, u"id"_s, u"Job ID"_s },
                                    { u"jobstatus"_s, u"Check job status"_s, u"id"_s, u"Job ID"_s } };
    QJsonArray list;
    for (const Command &command : commands) {
        QJsonObject object { { u"name"_s, command.name }, { u"description"_s, command.description } };
        // "help" and "joblist" get no "options" key at all, while "start", "stop" and "jobstatus"
        // get an array with a single required string.
        if (!command.option.isEmpty()) {
            const QJsonObject option { { u"name"_s, command.option },
                                       { u"description"_s, command.optionDescription },
                                       { u"type"_s, discord::wire(discord::CommandOptionType::string) },
                                       { u"required"_s, true } };
            object.insert(u"options"_s, QJsonArray { option });
        }
        list.append(object);
    }
    return QJsonDocument(list).toJson(QJsonDocument::Compact);
}

QCoro::Task<bool> DiscordService::registerCommands(QString applicationId, QString botToken)
{
    applicationId = applicationId.trimmed();
    botToken = botToken.trimmed();
    if (applicationId.isEmpty() || botToken.isEmpty())
        co_return false;
    const QList<QPair<QByteArray, QByteArray>> headers { { "Authorization", "Bot " + botToken.toUtf8() },
                                                         { "Content-Type", "application/json" } };
    // The id becomes one path segment, so characters with a meaning in a URL are escaped: "12/3"
    // turns into "12%2F3" and cannot add a segment to the path.
    const QUrl url = NoticeHttp::join(
        discordConfig().restBaseUrl,
        u"api/v10/applications/"_s + QString::fromLatin1(QUrl::toPercentEncoding(applicationId)) + u"/commands"_s);
    const NoticeHttpAnswer answer = co_await NoticeHttp::send("PUT", url, headers, commandRegistrationBody());
    co_return answer.status == 200 || answer.status == 201;
}

QStringList DiscordService::chunkContent(const QString &text)
{
    if (text.size() <= chunkLimit)
        return { text };
    QStringList pieces;
    qsizetype start = 0;
    while (start < text.size()) {
        // The end is capped at the text's size, so the last window may be shorter than chunkLimit.
        const qsizetype end = qMin(start + chunkLimit, text.size());
        const qsizetype lineBreak = text.lastIndexOf(u'\n', qMin(end, text.size() - 1));
        // Either choice lies beyond start, so every round advances and the loop ends. With 4000
        // characters and one line break at 1500, the first cut is at 1500. The next window ends at
        // 3300 and finds only that same break, which is not past 1700, so it is cut at 3300, and
        // the last piece takes the remaining 700.
        const qsizetype cut = lineBreak > start + 200 ? lineBreak : end;
        QString piece = text.mid(start, cut - start);
        while (!piece.isEmpty() && piece.back().isSpace())
            piece.chop(1);
        pieces << piece;
        start = cut;
    }
    return pieces;
}
