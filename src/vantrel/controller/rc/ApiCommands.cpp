// Whole rclone commands: dry runs and dedupe through core/command, and rclone's help texts from the
// executable itself.
#include "controller/rc/API.h"
#include "controller/rc/APICallLogNotifier.h"
#include "controller/rc/ApiHooks.h"
#include "controller/rc/ApiRequest.h"
#include "controller/rc/RcloneConfigRefusal.h"
#include "controller/rc/RcloneExecutable.h"
#include "l10n/AppLocalizations.h"
#include "l10n/RcFailureTexts.h"
#include "model/RcloneCommand.h"
#include "util/AppLog.h"
#include "util/PreferenceStore.h"
#include "util/Redact.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QRegularExpression>
#include <QSettings>

#include <cctype>

#include <qcoro/qcoroprocess.h>

using namespace Qt::Literals::StringLiterals;

namespace {

// Limits each wait on its own, not the whole operation: the start and the finish of a local help
// process, and each of the two help requests in fetchFlagKinds.
constexpr std::chrono::milliseconds kHelpTimeout { 10000 };
// rclone answers a command's headers only once the command has written output; a dry run of a large tree
// checks for minutes before it writes anything, so the ordinary limit would end it as a failure.
constexpr std::chrono::milliseconds kDryRunTimeout { std::chrono::hours(2) };

// rclone's own result at the end of a streamed core/command answer: the object that starts on the last
// line beginning with "{" ("{}" after a successful run, an indented object over several lines after a
// failed one). None when the stream does not end in a JSON object.
std::optional<QJsonObject> trailingResult(const QByteArray &body)
{
    // Steps back over trailing whitespace, so that the closing brace is found even when the stream
    // ends in line breaks.
    qsizetype end = body.size();
    while (end > 0 && std::isspace(static_cast<unsigned char>(body.at(end - 1))))
        --end;
    if (end == 0 || body.at(end - 1) != '}')
        return std::nullopt;
    // Only a brace in the first column matches, so indented objects inside the result are passed
    // over. For "log\n{\n \"error\": \"x\"\n}" the match is the line break after "log", and the
    // step forward puts start on the brace. A body that is nothing but the object has no line
    // break before it and needs the startsWith case.
    qsizetype start = body.lastIndexOf("\n{", end - 1);
    if (start >= 0)
        ++start;
    else if (body.startsWith('{'))
        start = 0;
    else
        return std::nullopt;
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(body.mid(start, end - start), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    return document.object();
}

// Sends one command to the selected target and sorts the answer into three cases: no answer, an
// HTTP refusal, or a stream whose end tells success from failure. The parameters are taken by
// value because the coroutine still needs them after it has been suspended. Without a timeout,
// ApiRequest::post applies its own limit.
QCoro::Task<CoreCommandResult> runCoreCommand(QString command, QStringList args, RcCall call, QString operation,
                                              std::optional<QString> jobGroupText, ViewRef ref,
                                              std::optional<std::chrono::milliseconds> timeout = std::nullopt)
{
    // With _async false the answer is the command's output rather than a job id. STREAM returns
    // that output as the raw body, which is why the outcome has to be read from its end.
    const QJsonObject body { { u"command"_s, command },
                             { u"arg"_s, QJsonArray::fromStringList(args) },
                             { u"_async"_s, false },
                             { u"returnType"_s, u"STREAM"_s } };
    const ApiResponse response
        = co_await ApiRequest::post(API::selectedTarget(), u"core/command"_s, body, true, timeout);
    // Without a group text the reports get a blank reference, as such calls are not meant for the
    // call log. The error texts below still use ref itself to choose their language.
    const ViewRef logRef = jobGroupText ? ref : ViewRef();
    const QString group = jobGroupText.value_or(QString());
    CoreCommandResult result;
    if (!response.answered) {
        ApiRequest::reportException(logRef, operation, response.errorText, group, true);
        result.error = redactText(response.errorText);
        co_return result;
    }
    if (response.statusCode != 200) {
        const RcFailure failure = ApiRequest::refusalOf(call, response);
        ApiRequest::reportRefusal(logRef, failure, group, true);
        result.error = rcfailure::text(*AppLocalizations::of(ref.view()), failure);
        co_return result;
    }
    // Set before the outcome is known: a failed command keeps its output for the caller, and the
    // configuration check below searches it.
    result.output = QString::fromUtf8(response.body);
    // A command that fails still comes back with HTTP 200: rclone's result object at the end of the
    // stream carries the failure ({"error": "exit status 3", ..., "status": 500}).
    const std::optional<QJsonObject> outcome = trailingResult(response.body);
    // trailingResult returns whichever object comes last, which may be "{}" or an ordinary log
    // record. Only one with both keys is taken as a failure.
    if (outcome && outcome->contains(u"error"_s) && outcome->contains(u"status"_s)) {
        const QJsonValue error = outcome->value(u"error"_s);
        // A status that is not a number counts as 500. The logged detail is folded onto one line
        // by simplified(), while result.error below keeps rclone's line breaks.
        const RcFailure failure { call, outcome->value(u"status"_s).toInt(500),
                                  error.isString() ? redactText(error.toString().simplified()) : QString() };
        ApiRequest::reportRefusal(logRef, failure, group, true);
        result.error = error.isString() ? redactText(error.toString())
                                        : rcfailure::text(*AppLocalizations::of(ref.view()), failure);
        // "exit status 1" alone hides why: a command that cannot read rclone's configuration file says so.
        if (const std::optional<RcloneConfigRefusal> refusal = RcloneConfigRefusal::in(result.output)) {
            appLogError(operation + u" - "_s + refusal->logText());
            result.error = refusal->text(*AppLocalizations::of(nullptr));
        }
        co_return result;
    }
    // Also reached when the stream has no closing object, or one that lacks either key.
    addAPICallLog(logRef, u"INFO"_s, group, OperationStatus::success, QString());
    result.ok = true;
    co_return result;
}

// Every dry run goes through here: its command line is written by the one rule of rcloneflags, with what
// rclone says of the command's flags, so that no flag can swallow the switch or turn it off.
QCoro::Task<CoreCommandResult> dryRunCommand(QString command, QStringList positionals, QStringList flags, RcCall call,
                                             QString operation, QString jobGroupText, ViewRef ref)
{
    // Empty when the listing could not be read. That is passed on as it is, and dryRunArguments
    // decides whether the command line can still be written.
    const std::optional<rcloneflags::FlagKinds> kinds = co_await API::fetchFlagKinds(command);
    QString refusal;
    const std::optional<QStringList> args = rcloneflags::dryRunArguments(positionals, flags, kinds, &refusal);
    // Nothing goes to rclone in this case. notSent lets the caller tell this refusal from a
    // command that ran and failed, and the reason goes to the application log, not the call log.
    if (!args) {
        appLogError(operation + u" - "_s + refusal);
        CoreCommandResult result;
        result.error = refusal;
        result.notSent = true;
        co_return result;
    }
    co_return co_await runCoreCommand(command, *args, call, operation, jobGroupText, ref, kDryRunTimeout);
}

// Adds only the limits that are set. The size is a bare number of mebibytes: "10" becomes
// --max-size=10M, since rclone reads a number without a suffix as KiB.
void appendLimits(QStringList &args, const std::optional<QString> &maxAge, const std::optional<QString> &maxDepth,
                  const std::optional<QString> &maxSize)
{
    if (maxAge)
        args << u"--max-age="_s + *maxAge;
    if (maxDepth)
        args << u"--max-depth="_s + *maxDepth;
    if (maxSize)
        args << u"--max-size="_s + *maxSize + u"M"_s;
}

void appendExcludes(QStringList &args, const QStringList &excludeRule)
{
    // Name and pattern form a single argument, so a pattern that begins with "-" cannot be read as
    // another flag.
    for (const QString &pattern : excludeRule)
        args << u"--exclude="_s + pattern;
}

// The executable of the configured rclone location as the settings hold it now: the help texts
// describe the rclone the user chose, even before the embedded rclone has been restarted with it.
QCoro::Task<QString> rcloneExecutable()
{
    const QString configured = rcloneexecutable::configuredPath(PreferenceStore::instance()).trimmed();
    const QString path = rcloneexecutable::resolve(configured);
    // With no resolved path the bare name is used, which QProcess looks up in the PATH.
    co_return path.isEmpty() ? u"rclone"_s : path;
}

// Either finished is false and only error is filled, or finished is true and exitCode, out and err
// hold the result. finished says only that the process ended in time, so callers must check
// exitCode as well.
struct ProcessOutcome
{
    bool finished = false;
    int exitCode = -1;
    QString out;
    QString err;
    QString error;
};

// Runs the local executable directly, without the remote-control connection, so help can be read
// while no rclone is being served. The waits are awaited and leave the event loop running.
QCoro::Task<ProcessOutcome> runRclone(QStringList args)
{
    ProcessOutcome outcome;
    const QString executable = co_await rcloneExecutable();
    QProcess process;
    process.setProgram(executable);
    process.setArguments(args);
    process.start();
    auto coProcess = qCoro(process);
    const bool started = co_await coProcess.waitForStarted(kHelpTimeout);
    if (!started) {
        outcome.error = process.errorString();
        co_return outcome;
    }
    const bool finished = co_await coProcess.waitForFinished(kHelpTimeout);
    if (!finished) {
        // process is a local variable, so the killed child gets up to a second to end before its
        // QProcess is destroyed. This wait blocks, unlike the two awaited ones.
        process.kill();
        process.waitForFinished(1000);
        outcome.error = u"TimeoutException: rclone did not finish within 10 seconds"_s;
        co_return outcome;
    }
    outcome.finished = true;
    // After a crash exitCode() is not meaningful; -1 makes the callers' test for a non-zero code
    // treat it as a failure.
    outcome.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    outcome.out = QString::fromUtf8(process.readAllStandardOutput());
    outcome.err = QString::fromUtf8(process.readAllStandardError());
    co_return outcome;
}

// The arguments every sync or copy run through core/command starts with.
template<typename Options> QStringList commonCommandArgs(const QString &srcFs, const QString &dstFs, const Options &o)
{
    // The two paths must stay the first two elements: the run methods cut them off with mid(2).
    // JSON logging gives the one record per line that extractJsonStrings picks up.
    QStringList args { srcFs,
                       dstFs,
                       u"--transfers="_s + QString::number(o.transfers),
                       u"--multi-thread-streams="_s + QString::number(o.multiThreadStreams),
                       u"--checkers="_s + QString::number(o.checkers),
                       u"--retries="_s + QString::number(o.retries),
                       u"--use-json-log=true"_s,
                       u"--log-level=NOTICE"_s };
    if (!o.configPath.isEmpty())
        args << u"--config="_s + o.configPath;
    return args;
}

} // namespace

QStringList API::syncCoreCommandArgs(const QString &srcFs, const QString &dstFs, const CoreCommandSyncOptions &o)
{
    QStringList args = commonCommandArgs(srcFs, dstFs, o);
    if (o.dryRun)
        args << u"--dry-run"_s;
    // Only bisync knows --resync and, further down, --force; plain sync would stop at an unknown
    // flag. Both options are therefore ignored unless isBisync is set.
    if (o.isBisync && o.withResync)
        args << u"--resync"_s;
    if (o.checkSum)
        args << u"--checksum"_s;
    if (o.isBisync && o.forceSync)
        args << u"--force"_s;
    if (o.isCreateEmptySrcDirs)
        args << u"--create-empty-src-dirs"_s;
    appendLimits(args, o.maxAge, o.maxDepth, o.maxSize);
    appendExcludes(args, o.excludeRule);
    // Names come without dashes. A true "fast-list" becomes --fast-list, a false one
    // --fast-list=false, which also turns off a flag that is on by default; a "tpslimit" of 4
    // becomes --tpslimit=4.
    for (const auto &[name, value] : o.extraConfig) {
        if (value.typeId() == QMetaType::Bool)
            args << (value.toBool() ? QString(u"--"_s + name) : QString(u"--"_s + name + u"=false"_s));
        else
            args << u"--"_s + name + u"="_s + value.toString();
    }
    return args;
}

QStringList API::copyCoreCommandArgs(const QString &srcFs, const QString &dstFs, const CoreCommandCopyOptions &o)
{
    QStringList args = commonCommandArgs(srcFs, dstFs, o);
    // Unlike the sync arguments, where dryRun decides, the switch is unconditional here: this list
    // serves only for previews.
    args << u"--dry-run"_s << u"--create-empty-src-dirs"_s;
    appendLimits(args, o.maxAge, o.maxDepth, o.maxSize);
    appendExcludes(args, o.excludeRule);
    return args;
}

QStringList API::deleteCoreCommandArgs(const QString &fs, const QString &command, const QString &configPath,
                                       const QStringList &excludeRule, bool removeEmptyFolders)
{
    // One path leads here instead of two, so the caller cuts it off with mid(1).
    QStringList args { fs, u"--use-json-log=true"_s, u"--log-level=NOTICE"_s };
    if (!configPath.isEmpty())
        args << u"--config="_s + configPath;
    args << u"--dry-run"_s;
    // --rmdirs belongs to rclone's delete command, so for another command, such as purge, the
    // option is dropped.
    if (removeEmptyFolders && command == u"delete"_s)
        args << u"--rmdirs"_s;
    appendExcludes(args, excludeRule);
    return args;
}

QCoro::Task<CoreCommandResult> API::runSyncJobWithCoreCommand(QString srcFs, QString dstFs, JobGroupType type,
                                                              ViewRef ref, CoreCommandSyncOptions options)
{
    // A local, not a conditional inside the co_await: GCC 12 mishandles such temporaries.
    const QString command = options.isBisync ? u"bisync"_s : u"sync"_s;
    // dryRunCommand takes paths and flags apart, so the two leading paths are removed here and
    // passed separately as ends.
    const QStringList flags = syncCoreCommandArgs(srcFs, dstFs, options).mid(2);
    const QStringList ends { srcFs, dstFs };
    co_return co_await dryRunCommand(command, ends, flags, RcCall::dryRun, u"runSyncJobWithCoreCommand"_s,
                                     JobGroupTypes::displayWord(type), ref);
}

QCoro::Task<CoreCommandResult> API::runCopyJobWithCoreCommand(QString srcFs, QString dstFs, ViewRef ref,
                                                              CoreCommandCopyOptions options)
{
    const QStringList flags = copyCoreCommandArgs(srcFs, dstFs, options).mid(2);
    const QStringList ends { srcFs, dstFs };
    co_return co_await dryRunCommand(u"copy"_s, ends, flags, RcCall::dryRun, u"runCopyJobWithCoreCommand"_s, u"Copy"_s,
                                     ref);
}

QCoro::Task<CoreCommandResult> API::runDeleteJobWithCoreCommand(QString fs, QString command, ViewRef ref,
                                                                QString configPath, QStringList excludeRule,
                                                                bool removeEmptyFolders)
{
    const QStringList flags = deleteCoreCommandArgs(fs, command, configPath, excludeRule, removeEmptyFolders).mid(1);
    const QStringList targets { fs };
    co_return co_await dryRunCommand(command, targets, flags, RcCall::dryRunDelete, u"runDeleteJobWithCoreCommand"_s,
                                     u"delete"_s, ref);
}

QCoro::Task<CoreCommandResult> API::runDryRunWithCoreCommand(QString command, QStringList positionals,
                                                             QStringList flags, JobGroupType type, ViewRef ref)
{
    // The caller's flags arrive without paths, so nothing is cut off before they go through the
    // common dry-run rule.
    co_return co_await dryRunCommand(command, positionals, flags, RcCall::dryRun, u"runDryRunWithCoreCommand"_s,
                                     JobGroupTypes::displayWord(type), ref);
}

QCoro::Task<std::optional<rcloneflags::FlagKinds>> API::fetchFlagKinds(QString command)
{
    // Lives as long as the process. The address is part of the key because another connection may
    // run a different rclone with other flags; only complete listings are stored, so a failed
    // attempt is repeated on the next call.
    static QHash<QString, rcloneflags::FlagKinds> known;
    const QString key = selectedTarget().address + u' ' + command;
    if (const auto it = known.constFind(key); it != known.constEnd())
        co_return *it;
    const QStringList globalArgs { u"flags"_s };
    // Two listings are needed: "help flags" gives the global flags, and the command's own --help
    // gives those that belong to it alone. If either fails, the result is empty rather than half a
    // listing.
    const CoreCommandResult global = co_await runCoreCommand(
        u"help"_s, globalArgs, RcCall::readFlags, u"fetchFlagKinds"_s, std::nullopt, ViewRef(), kHelpTimeout);
    if (!global.ok)
        co_return std::nullopt;
    const QStringList ownArgs { u"--help"_s };
    const CoreCommandResult own = co_await runCoreCommand(command, ownArgs, RcCall::readFlags, u"fetchFlagKinds"_s,
                                                          std::nullopt, ViewRef(), kHelpTimeout);
    if (!own.ok)
        co_return std::nullopt;
    // The line break keeps the last line of the first text from running into the first line of the
    // second.
    const rcloneflags::FlagKinds kinds = rcloneflags::parseFlagKinds(global.output + u'\n' + own.output);
    // An answer without a single flag is no listing (an rclone that wrote something else): ask again next time.
    if (kinds.needValue.isEmpty() && kinds.standAlone.isEmpty())
        co_return std::nullopt;
    known.insert(key, kinds);
    co_return kinds;
}

// Not a dry run: with the rename mode rclone removes identical duplicates and gives the remaining
// ones different names, without asking. The run has no group text and uses the ordinary time
// limit.
QCoro::Task<CoreCommandResult> API::dedupeWithCoreCommand(QString path)
{
    // "--": a remote whose name begins with "-" is no flag.
    const QStringList args { u"--dedupe-mode=rename"_s, u"--use-json-log=true"_s, u"--log-level=DEBUG"_s, u"--"_s,
                             path };
    co_return co_await runCoreCommand(u"dedupe"_s, args, RcCall::dedupe, u"dedupeWithCoreCommand"_s, std::nullopt,
                                      ViewRef());
}

// Reads the lines between the heading and the closing "Use "rclone" hint. A line such as "  copy
// Copy files" yields the name "copy" and the description "Copy files"; runs of spaces inside a
// description shrink to one.
QList<RcloneCommand> API::parseRcloneCommands(const QString &helpOutput)
{
    static const QRegularExpression whitespace(u"\\s+"_s);
    QList<RcloneCommand> commands;
    bool inList = false;
    for (const QString &line : helpOutput.split(u'\n')) {
        const QString trimmed = line.trimmed();
        // rclone 1.60 writes "Available Commands:"; other versions the lower-case form.
        if (line.startsWith(u"Available commands:"_s, Qt::CaseInsensitive)) {
            inList = true;
            continue;
        }
        if (!inList)
            continue;
        // A blank line does not end the list. Skipping it also guarantees at least one word for
        // takeFirst() below.
        if (trimmed.isEmpty())
            continue;
        if (trimmed.startsWith(u"Use \"rclone"_s)) {
            inList = false;
            continue;
        }
        QStringList words = trimmed.split(whitespace, Qt::SkipEmptyParts);
        const QString name = words.takeFirst();
        commands.append(RcloneCommand { name, words.join(u' ') });
    }
    return commands;
}

// A process that fails to start, runs too long or exits with an error is logged and gives an empty
// list, so the caller sees no difference from a help text without commands.
QCoro::Task<QList<RcloneCommand>> API::getRcloneCommands()
{
    const QStringList args { u"help"_s };
    const ProcessOutcome outcome = co_await runRclone(args);
    if (!outcome.finished) {
        appLogError(u"getRcloneCommands - Error: "_s + outcome.error);
        co_return QList<RcloneCommand> {};
    }
    if (outcome.exitCode != 0) {
        appLogError(u"getRcloneCommands - Command exited with code "_s + QString::number(outcome.exitCode) + u": "_s
                    + outcome.err);
        co_return QList<RcloneCommand> {};
    }
    co_return parseRcloneCommands(outcome.out);
}

// Failures are logged and come back as an empty string, never as partial output.
QCoro::Task<QString> API::getCommandHelp(QString command)
{
    const QStringList args { command, u"--help"_s };
    const ProcessOutcome outcome = co_await runRclone(args);
    if (!outcome.finished) {
        appLogError(u"getCommandHelp - Error: "_s + outcome.error);
        co_return QString();
    }
    if (outcome.exitCode != 0) {
        appLogError(u"getCommandHelp - Command exited with code "_s + QString::number(outcome.exitCode) + u": "_s
                    + outcome.err);
        co_return QString();
    }
    co_return outcome.out;
}

QStringList extractJsonStrings(const QString &text)
{
    // rclone writes one JSON record per line; scanning for braces would be thrown off by braces in
    // file names inside the records. core/command ends its stream with its own result, an indented
    // object over several lines ("{" ... "}"), which is taken whole.
    QStringList records;
    QStringList block;
    // Keeps a candidate only if it parses as a JSON object. A one-line record stays exactly as
    // written, while a block is rewritten in compact form, so each element returned is a single
    // line.
    const auto take = [&records](const QString &candidate, bool oneLine) {
        QJsonParseError error;
        const QJsonDocument document = QJsonDocument::fromJson(candidate.toUtf8(), &error);
        if (error.error != QJsonParseError::NoError || !document.isObject())
            return;
        records << (oneLine ? candidate : QString::fromUtf8(document.toJson(QJsonDocument::Compact)));
    };
    for (const QString &line : text.split(u'\n')) {
        const QString trimmed = line.trimmed();
        // Inside a block, lines are gathered untrimmed until a "}" stands in the first column; the
        // indented brace of a nested object does not close it. A block still open when the text
        // ends is dropped.
        if (!block.isEmpty()) {
            block << line;
            if (line.startsWith(u'}')) {
                take(block.join(u'\n'), false);
                block.clear();
            }
            continue;
        }
        // Only a lone brace in the first column opens a block. "{}" or a complete record falls
        // through to the one-line case, and lines that do not begin with a brace are skipped.
        if (trimmed == u"{"_s && line.startsWith(u'{')) {
            block << line;
            continue;
        }
        if (trimmed.startsWith(u'{'))
            take(trimmed, true);
    }
    return records;
}
