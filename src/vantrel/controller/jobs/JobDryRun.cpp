/*
 * Describes what one job would do, either straight from the job's own columns or by having rclone
 * try it. dryRunJob fills in both ends of the entry, answers delete, rename and new-folder jobs at
 * once, and otherwise awaits the configuration path, prepares a command and awaits its run. The
 * output then goes through collectDryRunResult, which folds its JSON records into one result. The
 * outcome's entry is set only on success, so a caller can tell the two endings apart by it.
 */
#include "controller/jobs/JobDryRun.h"

#include "controller/jobs/JobRunner.h"
#include "controller/rc/API.h"
#include "util/RemotePath.h"

#include <QJsonDocument>
#include <QJsonObject>

using namespace Qt::Literals::StringLiterals;

namespace jobdryrun {

DryRunResult collectDryRunResult(const QString &output)
{
    DryRunResult result;
    for (const QString &piece : extractJsonStrings(output)) {
        if (piece.trimmed().isEmpty())
            continue;
        QJsonParseError parseError;
        const QJsonDocument document = QJsonDocument::fromJson(piece.toUtf8(), &parseError);
        // Valid JSON that is not an object, such as an array, counts as an error too. The loop
        // goes on afterwards, so messages from later records are still gathered.
        if (parseError.error != QJsonParseError::NoError || !document.isObject()) {
            result.error = true;
            continue;
        }
        const QJsonObject object = document.object();
        if (object.contains(u"level"_s)) {
            if (object.contains(u"msg"_s)) {
                const QString message = object.value(u"msg"_s).toString();
                result.messages.append(message);
                // A record without an object leaves the left part empty: the message "done"
                // becomes ":done".
                result.logDetails.append(object.value(u"object"_s).toString() + u":"_s + message);
            }
            if (object.value(u"level"_s).toString() == u"error"_s)
                result.error = true;
        }
        if (object.contains(u"stats"_s)) {
            // Each stats record replaces all six figures instead of adding to them: bytes of 100
            // and then 250 end as 250. A key the record lacks becomes 0, not the earlier figure.
            const QJsonObject stats = object.value(u"stats"_s).toObject();
            result.bytes = stats.value(u"bytes"_s).toInteger();
            result.transfers = stats.value(u"transfers"_s).toInteger();
            result.totalFiles = stats.value(u"totalTransfers"_s).toInteger();
            result.deletedDirs = stats.value(u"deletedDirs"_s).toInteger();
            result.deletes = stats.value(u"deletes"_s).toInteger();
            result.elapsedTime = stats.value(u"elapsedTime"_s).toDouble();
        }
    }
    return result;
}

QCoro::Task<DryRunOutcome> dryRunJob(Job job, ViewRef ref)
{
    DryRunOutcome outcome;
    const JobTypeCode type = job.typeCode();
    const QString srcRemote = job.get(Job::srcRemote).value_or(QString());
    const QString dstRemote = job.get(Job::dstRemote).value_or(QString());
    DryRunEntry entry;
    entry.srcFs = type == JobTypeCode::newFolder
        ? QString()
        : makeFsString(srcRemote, job.get(Job::srcPath).value_or(QString())).fs;
    entry.dstFs = type == JobTypeCode::delete_ ? QString()
                                               : makeFsString(dstRemote, job.get(Job::dstPath).value_or(QString())).fs;
    // These types return before the first co_await, so no request is made for them.
    if (type == JobTypeCode::delete_ || type == JobTypeCode::rename || type == JobTypeCode::newFolder) {
        entry.kind = type == JobTypeCode::delete_ ? DryRunEntry::Kind::deletePreview
            : type == JobTypeCode::rename         ? DryRunEntry::Kind::renamePreview
                                                  : DryRunEntry::Kind::newFolderPreview;
        if (type == JobTypeCode::newFolder) {
            entry.folderName = job.get(Job::createFolderName).value_or(QString());
            // An unset column compares unequal to "true", so it reads as false.
            entry.autoGenerateName = job.get(Job::createFolderAutoGenerate) == u"true"_s;
        }
        outcome.entry = entry;
        co_return outcome;
    }
    const QString configPath = co_await API::getConfigPath();
    QString error;
    const std::optional<JobDryRunCommand> command = jobrun::dryRunCommand(job, configPath, &error);
    if (!command) {
        outcome.failure = error;
        co_return outcome;
    }
    const CoreCommandResult answer = co_await API::runDryRunWithCoreCommand(command->command, command->positionals,
                                                                            command->args, command->type, ref);
    const DryRunResult result = collectDryRunResult(answer.output.trimmed());
    // A request can succeed while its log still holds an error, so both are checked. The messages
    // are handed on, but the statistics are dropped with the entry.
    if (!answer.ok || result.error) {
        outcome.messages = result.messages;
        outcome.failure = answer.ok ? u"rclone reported an error"_s : answer.error;
        co_return outcome;
    }
    entry.result = result;
    outcome.entry = entry;
    co_return outcome;
}

} // namespace jobdryrun
