#include "view/batch/editor/BatchStepEditorRules.h"

#include "controller/batch/BatchContext.h"
#include "controller/batch/BatchEditorTabs.h"
#include "controller/batch/BatchOperationCatalogue.h"
#include "controller/batch/BatchStepOptions.h"
#include "l10n/AppLocalizations.h"
#include "util/RemotePath.h"

#include <algorithm>

using namespace Qt::Literals::StringLiterals;

namespace stepeditor {

namespace {

struct StepEditorSystemVar
{
    QString name;
    QString description;
};

const QList<StepEditorSystemVar> &stepEditorSystemVars()
{
    static const QList<StepEditorSystemVar> vars {
        { u"current_date"_s, u"Today (yyyy-MM-dd)"_s },
        { u"current_time"_s, u"Now (HH-mm-ss)"_s },
        { u"current_datetime"_s, u"Now (yyyy-MM-dd_HH-mm-ss)"_s },
        { u"execution_start"_s, u"Batch start time"_s },
    };
    return vars;
}

std::optional<int> stepEditorParseInt(const QString &text)
{
    bool ok = false;
    const int value = text.trimmed().toInt(&ok);
    if (!ok)
        return std::nullopt;
    return value;
}

} // namespace

QStringList getFilteredRemotes(const QString &text, const QStringList &configured)
{
    QStringList names = configured;
    // Character codes, not the locale's collation: "GDrive-backup" comes before "gdrive".
    std::sort(names.begin(), names.end(), [](const QString &a, const QString &b) { return a.compare(b) < 0; });
    const QString query = text.trimmed().toLower();
    if (query.isEmpty())
        return names;
    QStringList matching;
    for (const QString &name : std::as_const(names)) {
        if (name.toLower().contains(query))
            matching << name;
    }
    return matching;
}

QString getRemoteError(const QString &text, const QStringList &configured)
{
    const QString name = text.trimmed();
    if (name.isEmpty() || VariableResolver::containsVariables(name) || isLocalPath(name) || configured.contains(name))
        return {};
    return u"Remote \""_s + name + u"\" is not configured"_s;
}

int nextHighlight(int index, int n)
{
    if (n <= 0)
        return -1;
    return (index + 1) % n;
}

int previousHighlight(int index, int n)
{
    if (n <= 0)
        return -1;
    return index > 0 ? index - 1 : n - 1;
}

QList<VarSuggestion> computeSuggestions(const QString &text, int cursor, const QList<BatchEditorStep> &steps,
                                        int editedIndex, bool stepOutputsAllowed)
{
    if (cursor < 2 || cursor > text.size())
        return {};
    const QString before = text.left(cursor);
    const qsizetype open = before.lastIndexOf(u"{{"_s);
    if (open < 0)
        return {};
    const QString partial = before.mid(open + 2);
    if (partial.contains(u"}}"_s))
        return {};
    QList<VarSuggestion> suggestions;
    const qsizetype dot = partial.indexOf(u'.');
    if (dot < 0) {
        for (const StepEditorSystemVar &var : stepEditorSystemVars()) {
            if (var.name.startsWith(partial))
                suggestions.append({ var.name, var.name + u"}}"_s, var.description });
        }
        if (!stepOutputsAllowed)
            return suggestions;
        for (int i = 0; i < editedIndex && i < steps.size(); ++i) {
            const BatchEditorStep &step = steps.at(i);
            if (!step.id.startsWith(partial))
                continue;
            const AppLocalizations &l10n = *AppLocalizations::of(nullptr);
            const QString operation = BatchCatalogue::operationTitle(step.type, l10n);
            suggestions.append({ step.id + u"."_s, step.id + u"."_s, l10n.batchStepOutputs(operation) });
        }
        return suggestions;
    }
    if (!stepOutputsAllowed)
        return {};
    const QString stepId = partial.left(dot);
    const QString prefix = partial.mid(dot + 1);
    const auto found = std::find_if(steps.begin(), steps.end(),
                                    [&stepId](const BatchEditorStep &step) { return step.id == stepId; });
    if (found == steps.end() || std::distance(steps.begin(), found) >= editedIndex)
        return {};
    const auto outputs = BatchCatalogue::outputVariables(BatchStepTypeExtension::storedName(found->type));
    for (const auto &[name, info] : outputs) {
        if (name.startsWith(prefix))
            suggestions.append({ name, name + u"}}"_s, info.description });
    }
    return suggestions;
}

TextWithCursor insertSuggestion(const QString &text, int cursor, const VarSuggestion &suggestion)
{
    cursor = std::clamp(cursor, 0, int(text.size()));
    const qsizetype open = text.left(cursor).lastIndexOf(u"{{"_s);
    if (open < 0)
        return { text, cursor };
    qsizetype start = open + 2;
    const qsizetype dot = text.mid(start, cursor - start).indexOf(u'.');
    if (dot >= 0)
        start += dot + 1;
    const QString inserted = text.left(start) + suggestion.insertion + text.mid(cursor);
    return { inserted, int(start + suggestion.insertion.size()) };
}

QStringList getValidationErrors(const QString &text, const QList<BatchEditorStep> &steps, int editedIndex)
{
    if (text.isEmpty() || !VariableResolver::containsVariables(text))
        return {};
    QList<VariableStepRef> refs;
    for (const BatchEditorStep &step : steps)
        refs.append({ step.id, BatchStepTypeExtension::storedName(step.type) });
    QStringList lines;
    for (const VariableValidation &check : VariableResolver::validateForStep(text, editedIndex, refs)) {
        if (!check.isValid)
            lines << check.variable + u": "_s + check.errorMessage.value_or(QString());
    }
    return lines;
}

bool parameterTakesStepOutputs(const QString &parameterKey)
{
    return !batchopts::isOptionKey(parameterKey);
}

std::optional<int> parseSleepSeconds(const QString &text)
{
    const std::optional<int> value = stepEditorParseInt(text);
    if (!value || *value <= 0)
        return std::nullopt;
    return value;
}

std::optional<int> parseRetryNumber(const QString &text)
{
    const std::optional<int> value = stepEditorParseInt(text);
    if (!value || *value < 0)
        return std::nullopt;
    return value;
}

std::optional<int> errorPolicyIndex(const QString &policy)
{
    static const QStringList policies { u"stop"_s, u"skip"_s, u"retry"_s };
    const qsizetype index = policies.indexOf(policy);
    if (index < 0)
        return std::nullopt;
    return int(index);
}

BatchEditorStep changeOperation(const BatchEditorStep &step, BatchStepType type)
{
    const bool defaultName = BatchCatalogue::isDefaultStepName(step.type, step.name);
    BatchEditorStep next = BatchEditorStep::fromType(type);
    next.id = step.id;
    next.order = step.order;
    if (!defaultName)
        next.name = step.name;
    next.srcRemote = step.srcRemote;
    next.srcPath = step.srcPath;
    next.dstRemote = step.dstRemote;
    next.dstPath = step.dstPath;
    next.remote = step.remote;
    next.path = step.path;
    next.flags = step.flags;
    next.syncFlags = step.syncFlags;
    next.customFlags = step.customFlags;
    next.transfers = step.transfers;
    next.checkers = step.checkers;
    next.bwLimit = step.bwLimit;
    next.include = step.include;
    next.exclude = step.exclude;
    next.minAge = step.minAge;
    next.maxAge = step.maxAge;
    next.minSize = step.minSize;
    next.maxSize = step.maxSize;
    next.errorPolicy = step.errorPolicy;
    next.retryCount = step.retryCount;
    next.retryDelaySec = step.retryDelaySec;
    return next;
}

PathRefusal pathRefusal(const BatchEditorStep &step)
{
    using T = BatchStepType;
    const bool deletes = step.type == T::delete_ || step.type == T::deleteFile || step.type == T::purge;
    if (!deletes && step.type != T::rmdirs)
        return PathRefusal::none;
    // Where a reference leads is known only once the run has filled it in; the runner checks it then.
    if (VariableResolver::containsVariables(step.path))
        return PathRefusal::none;
    const batchopts::Params params = step.toBatchStep(step.order).parameters;
    const QString path = params.value(u"path"_s);
    const DeletionTarget target = deletionTarget(params.value(u"remote"_s), path);
    if (step.type == T::rmdirs)
        return target.reach == PathReach::aboveRoot ? PathRefusal::aboveRoot : PathRefusal::none;
    switch (batchopts::deletionRefusal(params, params.value(u"remote"_s), path)) {
    case batchopts::DeletionRefusal::none:
        return PathRefusal::none;
    case batchopts::DeletionRefusal::root:
        return PathRefusal::root;
    case batchopts::DeletionRefusal::aboveRoot:
        return PathRefusal::aboveRoot;
    }
    return PathRefusal::root;
}

QString operationHelpText(BatchStepType type)
{
    using T = BatchStepType;
    switch (type) {
    case T::mkdir:
        return u"Make a destination directory or container. Creates the path if it doesn't already exist. Single "
               u"directory operation, no filters."_s;
    case T::copy:
    case T::copyFolder:
        return u"Copy a directory from source remote to destination remote. Skips identical files (tested by size "
               u"and modification time or MD5SUM). Does not delete files from destination. Copies directory "
               u"contents, not the directory itself. Supports filters. Use --no-traverse for copying few files into "
               u"large destination."_s;
    case T::copyFile:
        return u"Copy a single file from source remote to destination remote. Single file operation, no filters."_s;
    case T::sync:
        return u"Sync a directory from source remote to destination remote. Makes source and dest identical, "
               u"modifying destination only. Deletes files from destination if not in source. Can cause data loss. "
               u"Supports filters. Duplicate objects are not handled."_s;
    case T::check:
        return u"Check the source and destination are the same. Compares sizes and hashes and logs a report of "
               u"files that don't match. Does not alter the source or destination."_s;
    case T::move:
        return u"Move a directory from source remote to destination remote. Moves directory contents with filter "
               u"support. Uses server-side move when possible, otherwise copies then deletes. Can cause data loss. "
               u"Use --delete-empty-src-dirs to clean up empty source directories."_s;
    case T::rename:
        return u"Rename by moving from source to destination using sync/move API. Uses server-side move when "
               u"possible."_s;
    case T::delete_:
        return u"Remove files in the path. Obeys include/exclude filters so can be used to selectively delete "
               u"files. Only deletes files but leaves the directory structure alone. Use --rmdirs flag to also "
               u"remove empty directories. Can cause data loss."_s;
    case T::deleteFile:
        return u"Remove a single file from remote. Cannot be used to remove a directory. Does not obey "
               u"include/exclude filters - if the specified file exists, it will always be removed."_s;
    case T::purge:
        return u"Remove a directory or container and all of its contents. Does not obey include/exclude filters - "
               u"everything will be removed. Can cause data loss."_s;
    case T::rmdirs:
        return u"Remove empty directories under the path. Recursively removes any empty directories (including "
               u"directories that only contain empty directories). The root path itself will also be removed "
               u"unless --leave-root is set."_s;
    case T::filelist:
        return u"List files in the specified path. Local listing operation, does not call rclone API."_s;
    case T::sleep:
        return u"Pause execution for the specified number of seconds. Does not call rclone API. Useful for adding "
               u"delays between steps."_s;
    }
    return {};
}

QString variableHelpText()
{
    return u"Supports {{current_date}}, {{current_time}}, {{current_datetime}}, {{execution_start}} and step output "
           u"variables (see Output tab)."_s;
}

} // namespace stepeditor
