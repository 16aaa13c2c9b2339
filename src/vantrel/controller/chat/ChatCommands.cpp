/*
 * Turns chat messages from Slack, Discord and Telegram into job actions and builds the text that
 * answers them. The three reply coroutines parse a command, act through the functions held in one
 * shared ChatJobControl, and format the result in their service's own style. A job list also
 * stores what it showed in the shared state, so a start by number needs an earlier list in the
 * same service. Both ways of starting go through findStartTarget, which yields a job or a refusal,
 * and then startWithChildren. The Slack and Discord handlers also deliver the reply over HTTP,
 * while the Telegram outcome goes back to the caller.
 */
#include "controller/chat/ChatCommands.h"
#include "controller/chat/ChatStatus.h"
#include "controller/jobs/JobService.h"

#include "controller/connection/ConnectionController.h"
#include "controller/jobs/JobRunner.h"
#include "controller/notify/DiscordProtocol.h"
#include "controller/notify/DiscordService.h"
#include "controller/notify/NoticeFormat.h"
#include "controller/notify/NoticeHttp.h"
#include "controller/notify/SlackService.h"
#include "controller/rc/API.h"
#include "l10n/AppLocalizations.h"
#include "l10n/InterfaceLanguage.h"
#include "model/SettingsState.h"
#include "util/AppLog.h"
#include "util/Clock.h"
#include "util/FileSizeFormatter.h"
#include "util/ViewRef.h"

#include <QJsonArray>
#include <QJsonDocument>

using namespace Qt::Literals::StringLiterals;

namespace {

// A service's last list: the jobs as listed, and the connection they were listed under.
struct ListedJobs
{
    // The order matters: a start by #N reads index N - 1 here, so the jobs must stay in the order
    // in which the reply numbered them.
    QList<Job> jobs;
    // Compared with the selection at start time. An empty name means that no connection was
    // selected when the list was made.
    QString connection;
};

// Everything the commands remember between messages. It lives in memory only, so after a restart a
// start by number needs a new list first.
struct ChatCommandState
{
    ChatJobControl control = ChatJobControl::defaults();
    // Indexed by the numeric value of ChatService, so those values must stay within 0 to 2.
    // Another service needs a larger array.
    ListedJobs lastListed[3];
};

// The state is built on first use and then stays at one address. Replacing the control or
// resetting assigns into this object, so a reference that a suspended command holds to it still
// points to the live state.
ChatCommandState &chatState()
{
    static ChatCommandState state;
    return state;
}

ListedJobs &lastListedJobs(ChatService service)
{
    return chatState().lastListed[int(service)];
}

// Tolerates a control without a selectedConnection function. That gives the same empty name as
// having no selection, both when a list is stored and when a start compares against it.
QString chatSelectedConnectionName()
{
    const ChatJobControl &control = chatState().control;
    return control.selectedConnection ? control.selectedConnection() : QString();
}

// Lists the jobs of the selected connection and keeps them as the service's last list.
QCoro::Task<std::optional<QList<Job>>> listJobs(ChatService service)
{
    const std::optional<QList<Job>> jobs = co_await chatState().control.connectionJobs();
    // A failed read leaves the previous list in place, so its numbers stay usable. A successful
    // but empty read does replace it, and a start by number is then told that there is no list.
    // The connection name is read after the wait, with no further wait before the store.
    if (jobs)
        lastListedJobs(service) = ListedJobs { *jobs, chatSelectedConnectionName() };
    co_return jobs;
}

// Quotes the name so that it stands out in the sentence. An empty name becomes the bare word none,
// which can't be confused with a connection called "none", shown in quotes.
QString connectionText(const QString &name)
{
    return name.isEmpty() ? u"none"_s : u'"' + name + u'"';
}

// Discord's answer when the job list can't be read or jobs can't be run. Its interaction has
// already been deferred by then, so it needs some text, whereas slackReply returns no body on a
// failed read and Telegram reports a failed outcome.
const QString kInternalError = u"⚠️ Internal error while handling the command."_s;

QString titleOf(const Job &job)
{
    return job.get(Job::title).value_or(QString());
}

// The first job of the selected connection whose trimmed title is the argument.
std::optional<Job> jobByTitle(const QList<Job> &jobs, const QString &title)
{
    // Titles need not be unique, and with duplicates the earliest in list order wins; the others
    // can still be started by number. The comparison is case-sensitive. Only the title is trimmed
    // here, so callers must pass an argument that is already trimmed.
    for (const Job &job : jobs) {
        if (titleOf(job).trimmed() == title)
            return job;
    }
    return std::nullopt;
}

// Accepts the text only if it is a number as a whole: "12" gives 12, while "12a", an empty text or
// a value beyond 64 bits gives none. Negative numbers pass, so range checks are left to the
// caller.
std::optional<qint64> integerOf(const QString &text)
{
    bool ok = false;
    const qint64 value = text.toLongLong(&ok);
    return ok ? std::optional<qint64>(value) : std::nullopt;
}

// The display texts of one job, shared by the three list replies, which differ only in labels and
// layout.
struct JobEntry
{
    QString title;
    QString type;
    QString source;
    QString destination;
    QString lastRun;
};

// Fields without a value become empty text rather than failing, so an incomplete job still gets
// its entry and its number. If left out, it would shift the numbers after it.
JobEntry chatEntryOf(const Job &job)
{
    return { titleOf(job), ChatCommands::jobTypeWord(job),
             ChatCommands::endpointText(job.get(Job::srcRemote).value_or(QString()),
                                        job.get(Job::srcPath).value_or(QString())),
             ChatCommands::endpointText(job.get(Job::dstRemote).value_or(QString()),
                                        job.get(Job::dstPath).value_or(QString())),
             job.get(Job::lastExecution).value_or(QString()).trimmed() };
}

// The outcome of finding the job a start names: the job, or the reply that refuses.
struct StartTarget
{
    // Set only when the start may go ahead. This is the freshly read job, not the copy from the
    // stored list.
    std::optional<Job> job;
    // The text for the user when no job was found. It is empty when failed is set, so callers must
    // test failed before they send it.
    QString refusal;
    // The saved jobs could not be read. This is kept apart from a refusal because the services
    // answer it differently.
    bool failed = false;
};

// The wording in which one service refuses a start. It lets findStartTarget make the same
// decisions for all three while knowing nothing of their command syntax. The two functions are for
// texts that include a value known only during the search.
struct StartTexts
{
    QString invalidNumber;
    QString noList;
    std::function<QString(int count)> outOfRange;
    std::function<QString(QString argument)> notFound;
    // How the service asks for a new list ("Run /joblist again.").
    QString listAgain;
};

// A start by number whose listed job has been deleted (or has left the connection's list) since.
QString goneText(qint64 number, const QString &title, const QString &listAgain)
{
    return u"⚠️ Job #"_s + QString::number(number) + u" no longer exists: \""_s + title + u"\"\n"_s + listAgain;
}

// A start by number after another connection has been selected: the listed jobs belong to the old one.
QString connectionChangedText(const QString &listedUnder, const QString &selected, const QString &listAgain)
{
    return u"⚠️ The selected connection has changed since the job list was made (listed: "_s
        + connectionText(listedUnder) + u", selected now: "_s + connectionText(selected) + u").\n"_s + listAgain;
}

// Resolves the argument in one of two ways. A leading # means a number in the service's last list,
// anything else is a title looked up among the jobs as saved now. A job whose title begins with #
// can therefore be started only by its number. The parameters are taken by value because the
// coroutine still uses them after its waits.
QCoro::Task<StartTarget> findStartTarget(ChatService service, QString argument, StartTexts texts)
{
    if (argument.startsWith(u'#')) {
        // Spaces after the # are allowed: "# 3" leaves " 3", which is trimmed and read as 3.
        // "#abc" and a lone "#" are refused as invalid numbers.
        const std::optional<qint64> number = integerOf(argument.mid(1).trimmed());
        if (!number)
            co_return StartTarget { std::nullopt, texts.invalidNumber };
        // A copy, not a reference: during the wait below another list command may replace the
        // stored list, and the checks after the wait must still use the list in which the number
        // was looked up.
        const ListedJobs listed = lastListedJobs(service);
        if (listed.jobs.isEmpty())
            co_return StartTarget { std::nullopt, texts.noList };
        // Numbers count from 1. With three listed jobs, #1 to #3 pass and #3 reads index 2, while
        // #0, #-1 and #4 are refused. This must come before the at() calls below, which require a
        // valid index.
        if (*number < 1 || *number > listed.jobs.size())
            co_return StartTarget { std::nullopt, texts.outOfRange(int(listed.jobs.size())) };
        // The list only says which job was meant: it runs as it is saved now, and only on the connection
        // it was listed under (the runner sends to the selected one).
        const std::optional<qint64> id = listed.jobs.at(*number - 1).get(Job::id);
        const QString listedTitle = titleOf(listed.jobs.at(*number - 1));
        const std::optional<QList<Job>> jobs = co_await chatState().control.connectionJobs();
        if (!jobs)
            co_return StartTarget { std::nullopt, {}, true };
        // Read after the wait, since the user may select another connection while the jobs are
        // loading. The check comes before the search so that the reply names the changed
        // connection instead of claiming that the job no longer exists.
        const QString selected = chatSelectedConnectionName();
        if (selected != listed.connection)
            co_return StartTarget { std::nullopt, connectionChangedText(listed.connection, selected, texts.listAgain) };
        for (const Job &job : *jobs) {
            // Matches by id, so a job renamed or moved since the list was made is still found. A
            // listed job without an id matches nothing and ends in the refusal below; without the
            // test for id, two missing ids would compare equal.
            if (id && job.get(Job::id) == id)
                co_return StartTarget { job, {} };
        }
        co_return StartTarget { std::nullopt, goneText(*number, listedTitle, texts.listAgain) };
    }
    const std::optional<QList<Job>> jobs = co_await chatState().control.connectionJobs();
    if (!jobs)
        co_return StartTarget { std::nullopt, {}, true };
    // This path needs no earlier list and no connection check, because the jobs have just been
    // read for the connection selected now.
    std::optional<Job> job = jobByTitle(*jobs, argument);
    if (!job)
        co_return StartTarget { std::nullopt, texts.notFound(argument) };
    co_return StartTarget { job, {} };
}

// Starts the job, then its child jobs; answers whether rclone accepted the job itself. beforeEach sees
// every job before it starts.
QCoro::Task<bool> startWithChildren(Job job, std::function<void(const Job &)> beforeEach)
{
    ChatJobControl &control = chatState().control;
    // The children are fetched before the parent starts, so no database read comes between the
    // parent's start and theirs. A control without childJobs simply runs the job alone.
    QList<Job> children;
    if (control.childJobs)
        children = co_await control.childJobs(job);
    if (beforeEach)
        beforeEach(job);
    const bool started = co_await control.runJob(job);
    // Children are started one after another in list order, each once the previous runJob has
    // answered. They are started whatever the answer for the parent was, and their own answers do
    // not affect the result.
    for (const Job &child : children) {
        if (beforeEach)
            beforeEach(child);
        co_await control.runJob(child);
    }
    co_return started;
}

// Builds the smallest Slack message body. The mrkdwn key is added only on request, for replies
// that use Slack's asterisks and quote marks.
QJsonObject slackText(const QString &text, bool markdown = false)
{
    QJsonObject body { { u"text"_s, text } };
    if (markdown)
        body.insert(u"mrkdwn"_s, true);
    return body;
}

// Discord sends options as an array of name and value objects, so the name has to be searched for.
// The value goes through a variant because it may be a JSON number: 123 and "123" both give the
// text 123. A missing option gives an empty text, which callers treat like a blank one.
QString stringOption(const QJsonObject &data, const QString &name)
{
    const QJsonArray options = data.value(u"options"_s).toArray();
    for (const QJsonValue &value : options) {
        const QJsonObject option = value.toObject();
        if (option.value(u"name"_s).toString() == name)
            return option.value(u"value"_s).toVariant().toString();
    }
    return {};
}

// Discord puts the sender under user in a direct message and under member.user in a server
// channel, so both places are tried. The result is empty when neither holds an id.
QString senderOf(const QJsonObject &interaction)
{
    QString id = interaction.value(u"user"_s).toObject().value(u"id"_s).toString();
    if (id.isEmpty())
        id = interaction.value(u"member"_s).toObject().value(u"user"_s).toObject().value(u"id"_s).toString();
    return id;
}

QCoro::Task<> discordCallback(QString interactionId, QString interactionToken, QJsonObject answer)
{
    // The id and token are percent-encoded so that each stays a single path segment; a slash
    // inside one would otherwise split the address.
    const QUrl url = NoticeHttp::join(
        DiscordService::restBaseUrl(),
        u"api/v10/interactions/"_s + QString::fromLatin1(QUrl::toPercentEncoding(interactionId)) + u'/'
            + QString::fromLatin1(QUrl::toPercentEncoding(interactionToken)) + u"/callback"_s);
    const QList<QPair<QByteArray, QByteArray>> headers { { "Content-Type", "application/json" } };
    co_await NoticeHttp::post(url, headers, QJsonDocument(answer).toJson(QJsonDocument::Compact));
}

// The path is relative to the REST base address. It is used as it stands to post a follow-up, and
// with /messages/@original added to edit the first answer.
QString webhookPath(const QString &applicationId, const QString &interactionToken)
{
    return u"api/v10/webhooks/"_s + QString::fromLatin1(QUrl::toPercentEncoding(applicationId)) + u'/'
        + QString::fromLatin1(QUrl::toPercentEncoding(interactionToken));
}

QString byteText(qint64 bytes)
{
    return FileSizeFormatter::noticeBytes(bytes);
}

} // namespace

ChatJobControl ChatJobControl::defaults()
{
    ChatJobControl control;
    // Reads the whole table and filters here. Child jobs are left out because they start along
    // with their parent. With no connection selected the name is empty, so only jobs saved without
    // a connection name are kept.
    control.connectionJobs = []() -> QCoro::Task<std::optional<QList<Job>>> {
        const DbResult<QList<Job>> all = co_await Job::getAll();
        if (!all)
            co_return std::nullopt;
        const std::optional<ConnectionInfo> &selected = ConnectionController::instance().selectedConnection();
        const QString connectionName = selected ? selected->displayName : QString();
        QList<Job> kept;
        for (const Job &job : all.value()) {
            if (job.get(Job::isChildJob).value_or(QString()) == u"true"_s)
                continue;
            if (job.get(Job::connectionName).value_or(QString()) != connectionName)
                continue;
            kept << job;
        }
        co_return kept;
    };
    control.selectedConnection = [] {
        const std::optional<ConnectionInfo> &selected = ConnectionController::instance().selectedConnection();
        return selected ? selected->displayName : QString();
    };
    // A failed read counts as having no children, so the parent job can still be started.
    control.childJobs = [](Job parent) -> QCoro::Task<QList<Job>> {
        const DbResult<QList<Job>> children = co_await Job::getChildJobs(parent);
        co_return children.valueOr({});
    };
    // The leading :: selects the free function; without it the name would resolve to the member of
    // the same name. The job is moved because the lambda already owns its copy.
    control.runJob = [](Job job) { return ::runJob(std::move(job), ViewRef::mainPage()); };
    control.cancelJob = [](qint64 id) { return JobService::stop(id); };
    // The group of the run that the stop of that id would stop.
    control.jobGroup = [](qint64 id) { return JobService::groupOf(id); };
    return control;
}

ChatJobControl &ChatCommands::control()
{
    return chatState().control;
}

void ChatCommands::setControl(ChatJobControl control)
{
    // Replaces only the functions. The stored lists stay, so a test that also needs those cleared
    // has to call reset.
    chatState().control = std::move(control);
}

void ChatCommands::reset()
{
    chatState() = ChatCommandState();
}

QString ChatCommands::jobTypeWord(const Job &job)
{
    const JobTypeCode type = job.typeCode();
    if (type == JobTypeCode::copy)
        return u"Copy"_s;
    if (type == JobTypeCode::sync)
        return u"Sync"_s;
    return u"Bisync"_s;
}

// Joins the two so that exactly one separator is left between them: "gdrive:/" and "/docs" become
// "gdrive:docs". Without a remote the path stands alone, and with both blank the result is "-", so
// that a list line never ends in nothing.
QString ChatCommands::endpointText(QString remote, QString path)
{
    remote = remote.trimmed();
    if (remote.endsWith(u":/"_s))
        remote.chop(2);
    path = path.trimmed();
    if (path.startsWith(u'/'))
        path.remove(0, 1);
    if (remote.isEmpty())
        return path.isEmpty() ? u"-"_s : path;
    return remote + u':' + path;
}

QString ChatCommands::discordHelpText()
{
    return u"📌 Vantrel Discord Commands\n\n/help - Show available commands\n/joblist - List jobs for the current "
           u"connection\n/start target:<name|#number> - Start a job\n/stop id:<jobId> - Stop a running job\n"
           u"/jobstatus id:<jobId> - Show job status"_s;
}

QString ChatCommands::telegramHelpText()
{
    const QStringList lines {
        u"📌 Vantrel Telegram Commands – Help"_s,
        QString(),
        u"Available commands:"_s,
        QString(),
        u"1) /help"_s,
        u"   Show this help message."_s,
        QString(),
        u"2) /joblist"_s,
        u"   List all available jobs for the currently selected connection."_s,
        u"   You can start a job by name or by its number (from the latest list)."_s,
        QString(),
        u"3) /start <jobName>"_s,
        u"   Start a job by its Job Name (exact match)."_s,
        u"   Example: /start Job_20251216_102755"_s,
        QString(),
        u"  /start #<number>"_s,
        u"   Start a job by its number from the latest /joblist output."_s,
        u"  /start #3"_s,
        QString(),
        u"4) /stop <jobId>"_s,
        u"   Stop a running job by its Job ID (numeric)."_s,
        u"   Example: /stop 123"_s,
        QString(),
        u"5) /jobstatus <jobId>"_s,
        u"   Show the current status of a running job."_s,
        u"   Example: /jobstatus 123"_s,
        QString(),
        u"Notes:"_s,
        u"- /start <jobName> starts by name."_s,
        u"- /start #<number> starts by its number from the latest (requires /joblist first)."_s,
        u"- /stop and /status use Job ID."_s,
        u"- Commands are accepted only from the configured Telegram chat."_s,
        u"- This bot controls Vantrel jobs running on your local machine."_s,
    };
    return NoticeFormat::lines(lines);
}

// Returns a body for every outcome the user should read, refusals and unknown commands included.
// None is kept for a failed read of the jobs, and then nothing is posted.
QCoro::Task<std::optional<QJsonObject>> ChatCommands::slackReply(QString command, QString text, QString channelId,
                                                                 QString userId)
{
    const AppLocalizations &t = englishAppLocalizations();
    ChatJobControl &control = chatState().control;
    const QString argument = text.trimmed();
    if (command == u"/help"_s) {
        const QString guide = u"• `/help`: Command guide\n• `/joblist`: View current running/registered Rclone jobs\n"
                              u"• `/start #N`: Run the Nth job\n• `/start <name>`: Run a job by name\n"
                              u"• `/stop <Job Id>`: Stop a running job by job ID\n"
                              u"• `/jobstatus <Job Id>`: Check job status by job ID"_s;
        const QJsonArray attachments { QJsonObject { { u"text"_s, guide } } };
        co_return QJsonObject { { u"text"_s, u"Here are the available commands:"_s },
                                { u"attachments"_s, attachments } };
    }
    if (command == u"/joblist"_s || command == u"/listjobs"_s) {
        const std::optional<QList<Job>> jobs = co_await listJobs(ChatService::slack);
        if (!jobs)
            co_return std::nullopt;
        QString reply = u"📋 Vantrel job list\n"_s + t.discordCommandJobListTotal(int(jobs->size())) + u'\n';
        if (jobs->isEmpty())
            co_return slackText(reply + u"No jobs available.\n"_s);
        // Numbers are the index plus one, the same count that findStartTarget turns back into an
        // index: the job shown as "2)" is at index 1, and /start #2 reads index 1.
        for (qsizetype i = 0; i < jobs->size(); ++i) {
            const JobEntry entry = chatEntryOf(jobs->at(i));
            if (i > 0)
                reply += u'\n';
            reply += QString::number(i + 1) + u") *"_s + entry.title + u"*\n> Type: "_s + entry.type + u"\n> Source: "_s
                + entry.source + u"\n> Destination: "_s + entry.destination + u"\n> Last run: "_s + entry.lastRun
                + u'\n';
        }
        co_return slackText(reply, true);
    }
    if (command == u"/start"_s) {
        // Has to be caught before the search, because an empty argument would match a job whose
        // title is blank.
        if (argument.isEmpty())
            co_return slackText(u"⚠️ Please specify a job to run.\nExample: `/start #1` or `/start <job name>`"_s);
        const StartTexts texts { u"⚠️ Invalid job number.\nExample: `/start #1`"_s,
                                 u"⚠️ No cached job list.\nRun `/joblist` first."_s,
                                 [&t](int count) -> QString { return t.slackCommandStartOutOfRange(count); },
                                 [&t](QString query) -> QString { return t.slackCommandStartNotFound(query); },
                                 u"Run `/joblist` again."_s };
        const StartTarget target = co_await findStartTarget(ChatService::slack, argument, texts);
        // The order of these tests matters: a failed read has neither a job nor a refusal text, so
        // testing for the job first would send an empty message.
        if (target.failed)
            co_return std::nullopt;
        if (!target.job)
            co_return slackText(target.refusal);
        if (!control.runJob)
            co_return slackText(u"⚠️ Internal error: globalWidgetRef is null."_s);
        const qint64 savedId = target.job->get(Job::id).value_or(0);
        // Runs before the job and before each of its children, and records the parent's id each
        // time, so the whole start is tied to the channel and user that asked for it. Recording
        // ahead of runJob means the origin is already known when the run begins.
        std::function<void(const Job &)> recordOrigin = [savedId, channelId, userId](const Job &) {
            SlackService::recordCommandOrigin(savedId, channelId, userId);
        };
        const Job job = *target.job;
        const bool started = co_await startWithChildren(job, std::move(recordOrigin));
        const QString title = titleOf(*target.job);
        co_return slackText(started ? t.slackCommandStartSuccess(title) : t.slackCommandStartFailed(title));
    }
    if (command == u"/stop"_s || command == u"/jobstatus"_s) {
        const bool stop = command == u"/stop"_s;
        if (argument.isEmpty()) {
            co_return slackText(stop ? u"⚠️ Please enter the job ID to stop.\nExample: `/stop 123`"_s
                                     : u"⚠️ Please enter a job ID to check.\nExample: `/jobstatus 123`"_s);
        }
        // The id here is rclone's job id, not a number from the job list and not the saved job's
        // id.
        const std::optional<qint64> id = integerOf(argument);
        if (!id)
            co_return slackText(u"⚠️ Please enter a valid numeric job ID."_s);
        if (stop) {
            const bool stopped = co_await control.cancelJob(*id);
            co_return slackText(stopped ? t.slackCommandStopRequested(int(*id)) : t.slackCommandStopFailed(int(*id)));
        }
        // A missing jobGroup function and an id without a live group both give a null pointer, and
        // so the same not-found reply.
        const JobGroupInfoPtr group = control.jobGroup ? control.jobGroup(*id) : nullptr;
        if (!group)
            co_return slackText(t.discordCommandStatusNotFound(int(*id)));
        // Progress comes from the group as it is at this moment, with no request to rclone. The
        // time line tells the reader when the figures were taken.
        const QString reply = u"📊 *Vantrel job status*\n"_s
            + t.slackCommandJobStatusProgressLine(int(group->transfers), int(group->totalTransfers)) + u'\n'
            + t.slackCommandJobStatusTransferLine(byteText(group->bytes), byteText(group->totalBytes)) + u'\n'
            + t.slackCommandJobStatusTimeLine(NoticeFormat::isoLocalTime(Clock::instance().now()));
        co_return slackText(reply, true);
    }
    co_return slackText(t.slackCommandUnknown(command));
}

QCoro::Task<> ChatCommands::handleSlackCommand(QString command, QString text, QString responseUrl, QString channelId,
                                               QString userId)
{
    const std::optional<QJsonObject> body = co_await slackReply(command, text, channelId, userId);
    if (body)
        co_await SlackService::sendSlackResponse(responseUrl, *body);
}

// Always produces some text, since handleDiscordInteraction has already promised an answer by the
// time it calls this. The texts may exceed the size of one message; the caller splits them.
QCoro::Task<QString> ChatCommands::discordReply(QString name, QJsonObject data)
{
    const AppLocalizations &t = englishAppLocalizations();
    ChatJobControl &control = chatState().control;
    if (name == u"help"_s)
        co_return discordHelpText();
    if (name == u"joblist"_s) {
        const std::optional<QList<Job>> jobs = co_await listJobs(ChatService::discord);
        if (!jobs)
            co_return kInternalError;
        QString reply = u"📋 Vantrel jobs\n"_s + t.discordCommandJobListTotal(int(jobs->size()))
            + u"\nUsage: /start target:<name> or /start target:#<number>\n\n"_s;
        if (jobs->isEmpty())
            co_return reply + u"No jobs found."_s;
        for (qsizetype i = 0; i < jobs->size(); ++i) {
            const JobEntry entry = chatEntryOf(jobs->at(i));
            reply += QString::number(i + 1) + u") "_s + entry.title + u"\n   Type: "_s + entry.type + u"\n   Source: "_s
                + entry.source + u"\n   Dest: "_s + entry.destination + u"\n   Last run: "_s + entry.lastRun
                + u"\n\n"_s;
        }
        co_return reply;
    }
    if (name == u"start"_s) {
        const QString argument = stringOption(data, u"target"_s).trimmed();
        if (argument.isEmpty())
            co_return u"⚠️ Please provide a job name or number. Example: `/start target:#1`"_s;
        const StartTexts texts { u"⚠️ Invalid job number. Use `/joblist` first, then `/start target:#<number>`"_s,
                                 u"⚠️ No cached job list. Run `/joblist` first."_s,
                                 [&t](int count) -> QString { return t.discordCommandStartOutOfRange(count); },
                                 [&t](QString query) -> QString { return t.discordCommandStartNotFound(query); },
                                 u"Run `/joblist` again."_s };
        const StartTarget target = co_await findStartTarget(ChatService::discord, argument, texts);
        // An unreadable job list and a missing runJob share one reply. The second is tested only
        // when a job was found, so a mistyped name or number still gets its own refusal.
        if (target.failed || (target.job && !control.runJob))
            co_return kInternalError;
        if (!target.job)
            co_return target.refusal;
        const Job job = *target.job;
        const bool started = co_await startWithChildren(job, nullptr);
        const QString title = titleOf(*target.job);
        co_return started ? t.discordCommandStartSuccess(title) : t.discordCommandStartFailed(title);
    }
    if (name == u"stop"_s || name == u"jobstatus"_s) {
        const bool stop = name == u"stop"_s;
        const QString argument = stringOption(data, u"id"_s).trimmed();
        if (argument.isEmpty()) {
            co_return stop ? u"⚠️ Please provide a numeric job id. Example: `/stop id:123`"_s
                           : u"⚠️ Please provide a numeric job id. Example: `/jobstatus id:123`"_s;
        }
        const std::optional<qint64> id = integerOf(argument);
        // The reply quotes what was typed, so the user can see which value was not taken as a
        // number.
        if (!id)
            co_return t.discordCommandStatusInvalidId(argument);
        if (stop) {
            const bool stopped = co_await control.cancelJob(*id);
            co_return stopped ? t.discordCommandStopRequested(int(*id)) : t.discordCommandStopFailed(int(*id));
        }
        const JobGroupInfoPtr group = control.jobGroup ? control.jobGroup(*id) : nullptr;
        if (!group)
            co_return t.discordCommandStatusNotFound(int(*id));
        co_return u"📊 Vantrel job status\n"_s
            + t.discordCommandJobStatusProgressLine(int(group->transfers), int(group->totalTransfers)) + u'\n'
            + t.discordCommandJobStatusTransferLine(byteText(group->bytes), byteText(group->totalBytes)) + u'\n'
            + t.discordCommandJobStatusTimeLine(NoticeFormat::isoLocalTime(Clock::instance().now()));
    }
    co_return t.discordCommandUnknown(name);
}

bool ChatCommands::discordSenderAllowed(const QJsonObject &interaction, const SettingsState &settings)
{
    const QString configured = settings.discordUserId.trimmed();
    // The test for an empty setting is essential: an interaction without a sender id gives an
    // empty text, which would otherwise equal a blank setting. The setting is trimmed, so stray
    // spaces around a pasted id do no harm.
    return !configured.isEmpty() && senderOf(interaction) == configured;
}

QCoro::Task<> ChatCommands::handleDiscordInteraction(QJsonObject interaction, SettingsState settings)
{
    const QString interactionId = interaction.value(u"id"_s).toString();
    const QString interactionToken = interaction.value(u"token"_s).toString();
    // The refusal is sent as the immediate answer and the coroutine ends there, before the
    // command's name or options are read, so nothing is run for another sender.
    if (!discordSenderAllowed(interaction, settings)) {
        const QJsonObject data { { u"content"_s, u"⚠️ You are not allowed to control this bot."_s },
                                 { u"flags"_s, discord::wire(discord::MessageFlag::ephemeral) } };
        const QJsonObject answer { { u"type"_s,
                                     discord::wire(discord::InteractionCallbackType::channelMessageWithSource) },
                                   { u"data"_s, data } };
        co_await discordCallback(interactionId, interactionToken, answer);
        co_return;
    }
    const QJsonObject deferData { { u"flags"_s, discord::wire(discord::MessageFlag::ephemeral) } };
    const QJsonObject deferred { { u"type"_s,
                                   discord::wire(discord::InteractionCallbackType::deferredChannelMessageWithSource) },
                                 { u"data"_s, deferData } };
    // Must be awaited before the command is run. The messages further down edit or follow this
    // answer, so Discord has to have received it first.
    co_await discordCallback(interactionId, interactionToken, deferred);

    const QJsonObject data = interaction.value(u"data"_s).toObject();
    const QString reply = co_await discordReply(data.value(u"name"_s).toString(), data);
    QString applicationId = interaction.value(u"application_id"_s).toString();
    // The interaction normally names its application; the saved setting is used only when it does
    // not. The follow-up addresses can't be built without this id.
    if (applicationId.isEmpty())
        applicationId = settings.discordApplicationId.trimmed();
    const QString webhook = webhookPath(applicationId, interactionToken);
    const QList<QPair<QByteArray, QByteArray>> headers { { "Content-Type", "application/json" } };
    const QStringList pieces = DiscordService::chunkContent(reply);
    // The pieces are sent one at a time, each awaited before the next, so that a long job list
    // appears in reading order. Each message carries the ephemeral flag itself.
    for (qsizetype i = 0; i < pieces.size(); ++i) {
        const QJsonObject message { { u"content"_s, pieces.at(i) },
                                    { u"flags"_s, discord::wire(discord::MessageFlag::ephemeral) } };
        const QByteArray body = QJsonDocument(message).toJson(QJsonDocument::Compact);
        // The first piece replaces the deferred answer's "thinking" note; the others follow it.
        if (i == 0) {
            // PATCH edits the existing answer instead of adding a message. If the first piece were
            // posted like the others, the placeholder would remain in the channel.
            co_await NoticeHttp::send(
                "PATCH", NoticeHttp::join(DiscordService::restBaseUrl(), webhook + u"/messages/@original"_s), headers,
                body);
        } else {
            co_await NoticeHttp::post(NoticeHttp::join(DiscordService::restBaseUrl(), webhook), headers, body);
        }
    }
}

// Matches on how the text begins. An outcome with neither a failure nor a reply means that the bot
// stays silent, which is what unknown text gets.
QCoro::Task<TelegramCommandOutcome> ChatCommands::telegramReply(QString text)
{
    ChatJobControl &control = chatState().control;
    // Cuts one character less than the prefix, so the prefix's closing space remains until
    // trimming removes it: "/start #3" with the seven-character "/start " leaves " #3", then "#3".
    auto argumentOf = [&text](const QString &prefix) { return text.mid(prefix.size() - 1).trimmed(); };
    if (text.startsWith(u"/help"_s))
        co_return TelegramCommandOutcome { false, telegramHelpText() };
    if (text.startsWith(u"/listjobs"_s) || text.startsWith(u"/joblist"_s)) {
        const std::optional<QList<Job>> jobs = co_await listJobs(ChatService::telegram);
        if (!jobs)
            co_return TelegramCommandOutcome { true, {} };
        QString reply = u"📋 Vantrel List Jobs\nTotal: "_s + QString::number(jobs->size())
            + u"\n\nUsage:\n  /start <jobName>\n  /start #<number>\nExamples:\n  /start Job_20251216_102755\n"
              u"  /start #3\n\n"_s;
        if (jobs->isEmpty())
            co_return TelegramCommandOutcome { false, reply + u"No jobs found."_s };
        for (qsizetype i = 0; i < jobs->size(); ++i) {
            const JobEntry entry = chatEntryOf(jobs->at(i));
            reply += QString::number(i + 1) + u") "_s + entry.title + u"\n    Job type: "_s + entry.type
                + u"\n    Src: "_s + entry.source + u"\n    Dst: "_s + entry.destination + u"\n    Last execution: "_s
                + entry.lastRun + u"\n\n"_s;
        }
        co_return TelegramCommandOutcome { false, reply };
    }
    // The space is part of the prefix, so a bare "/start" is not handled here and falls through to
    // the silent outcome at the end.
    if (text.startsWith(u"/start "_s)) {
        const QString argument = argumentOf(u"/start "_s);
        if (argument.isEmpty())
            co_return TelegramCommandOutcome {};
        const StartTexts texts { u"⚠️ Invalid job index.\nUse: /start #<number>\nExample: /start #3"_s,
                                 u"⚠️ No job list found.\nPlease run /listjobs first."_s,
                                 [](int count) -> QString {
                                     return u"⚠️ Job index out of range.\nValid range: 1 ~ "_s
                                         + QString::number(count);
                                 },
                                 [](QString query) -> QString {
                                     return u"⚠️ Job not found: \""_s + query
                                         + u"\"\nTip: Use /listjobs or /start #<number>"_s;
                                 },
                                 u"Run /joblist again."_s };
        const StartTarget target = co_await findStartTarget(ChatService::telegram, argument, texts);
        // Reported as a failure instead of a chat reply. The caller learns that the command could
        // not be carried out, not that the user made a mistake.
        if (target.failed || (target.job && !control.runJob))
            co_return TelegramCommandOutcome { true, {} };
        if (!target.job)
            co_return TelegramCommandOutcome { false, target.refusal };
        const QString title = titleOf(*target.job);
        appLogInfo(u"Task running for job: "_s + title);
        const Job job = *target.job;
        const bool started = co_await startWithChildren(job, nullptr);
        co_return TelegramCommandOutcome { false,
                                           started ? u"✅ Started job: "_s + title
                                                   : u"⚠️ Could not start job: "_s + title };
    }
    if (text.startsWith(u"/stop "_s)) {
        const std::optional<qint64> id = integerOf(argumentOf(u"/stop "_s));
        // A stop sends no chat message in any case: the answer of cancelJob is not used, and an
        // argument that is not a number is ignored in silence.
        if (id)
            co_await control.cancelJob(*id);
        co_return TelegramCommandOutcome {};
    }
    if (text.startsWith(u"/jobstatus "_s)) {
        const std::optional<qint64> id = integerOf(argumentOf(u"/jobstatus "_s));
        if (!id)
            co_return TelegramCommandOutcome {};
        const JobGroupInfoPtr group = control.jobGroup ? control.jobGroup(*id) : nullptr;
        if (!group)
            co_return TelegramCommandOutcome { false, u"⚠️ Job not found: "_s + QString::number(*id) };
        // Sizes are given twice, once in readable form and once as the exact byte count.
        const QString reply = u"📊 Vantrel Job status\nJob Id: "_s + QString::number(*id) + u"\nreceivedFiles: "_s
            + QString::number(group->transfers) + u"\ntotalFiles: "_s + QString::number(group->totalTransfers)
            + u"\nTransferred: "_s + byteText(group->bytes) + u" ("_s + QString::number(group->bytes)
            + u" B)\nTotal Size: "_s + byteText(group->totalBytes) + u" ("_s + QString::number(group->totalBytes)
            + u" B)\nTime: "_s + NoticeFormat::isoLocalTime(Clock::instance().now());
        co_return TelegramCommandOutcome { false, reply };
    }
    co_return TelegramCommandOutcome {};
}

bool ChatCommands::isTelegramCommand(const QString &text)
{
    // Must agree with the branches of telegramReply, or a text would be taken for a command that
    // then gets no answer. Commands that need an argument include the space, so "/start" alone is
    // not one, whereas "/help" and the list commands also match with more text after them.
    static const QStringList prefixes { u"/help"_s,   u"/listjobs"_s, u"/joblist"_s,
                                        u"/start "_s, u"/stop "_s,    u"/jobstatus "_s };
    for (const QString &prefix : prefixes) {
        if (text.startsWith(prefix))
            return true;
    }
    return false;
}

QString ChatCommands::telegramNotRunReply(const QString &text, const std::optional<QDateTime> &sentAt)
{
    // Shown in the local time zone of the machine running the application, which may differ from
    // the sender's. A message without a time still gets a complete sentence.
    const QString when = sentAt ? sentAt->toLocalTime().toString(u"yyyy-MM-dd HH:mm:ss"_s) : u"an unknown time"_s;
    return u"⚠️ Not run: \""_s + text.trimmed() + u"\" was sent at "_s + when
        + u", before Vantrel started listening.\nSend it again to run it."_s;
}
