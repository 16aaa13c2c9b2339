/*
 * Computes the step editor's answers as free functions that keep no state: every result comes from
 * the arguments and, for texts, from the localizations read at the moment of the call. The
 * variable functions work as a cycle: computeSuggestions finds the reference open at the cursor
 * and offers rows, and insertSuggestion finds the same reference again to put a chosen row in.
 * Both must therefore get the same text and cursor. The parsers answer an empty optional for
 * unusable input, and pathRefusal hands its decision to the batch options' deletion rule.
 */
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

// Names are held without braces, since they are matched against what is typed after the opening
// "{{"; computeSuggestions adds the closing "}}" on insertion.
struct StepEditorSystemVar
{
    QString name;
    QString description;
};

// The system variables with their descriptions in the interface language; the date patterns stay as they are.
QList<StepEditorSystemVar> stepEditorSystemVars()
{
    const AppLocalizations &l10n = *AppLocalizations::of(nullptr);
    return {
        { u"current_date"_s, l10n.batchVarToday(u"yyyy-MM-dd"_s) },
        { u"current_time"_s, l10n.batchVarNow(u"HH-mm-ss"_s) },
        { u"current_datetime"_s, l10n.batchVarNow(u"yyyy-MM-dd_HH-mm-ss"_s) },
        { u"execution_start"_s, l10n.batchVarBatchStart() },
    };
}

// Reads a whole decimal int. An empty text, "1.5", "10s" or a number beyond the int range makes
// toInt report failure, which stays distinct from a typed 0.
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
    // This match is exact in case, while getFilteredRemotes ignores case: with "GDrive"
    // configured, typing "gdrive" still offers it but also gives the error until the exact name is
    // in the field.
    if (name.isEmpty() || VariableResolver::containsVariables(name) || isLocalPath(name) || configured.contains(name))
        return {};
    return AppLocalizations::of(nullptr)->batchRemoteNotConfigured(name);
}

int nextHighlight(int index, int n)
{
    if (n <= 0)
        return -1;
    // From no highlight, -1, Down lands on row 0; with n = 3 the last row wraps, (2 + 1) % 3 = 0.
    // The check above also keeps the modulo from dividing by zero.
    return (index + 1) % n;
}

int previousHighlight(int index, int n)
{
    if (n <= 0)
        return -1;
    // Both row 0 and no highlight go to the last row: with n = 3, 0 and -1 give 2, and 2 gives 1.
    return index > 0 ? index - 1 : n - 1;
}

// Works in two stages, told apart by a dot in the partial reference. For "{{cu" with the cursor at
// 4 the partial is "cu", which offers the three current_ variables; after "{{id." the partial
// holds a dot, and the outputs of that one step are offered instead.
QList<VarSuggestion> computeSuggestions(const QString &text, int cursor, const QList<BatchEditorStep> &steps,
                                        int editedIndex, bool stepOutputsAllowed)
{
    // An opening "{{" needs two characters before the cursor, and a cursor past the end doesn't
    // belong to this text.
    if (cursor < 2 || cursor > text.size())
        return {};
    const QString before = text.left(cursor);
    // The last opening counts, so finished references earlier in the text don't matter:
    // "{{a}}/{{b" gives the partial "b".
    const qsizetype open = before.lastIndexOf(u"{{"_s);
    if (open < 0)
        return {};
    const QString partial = before.mid(open + 2);
    // The reference is already closed before the cursor, so nothing is being typed into one.
    if (partial.contains(u"}}"_s))
        return {};
    QList<VarSuggestion> suggestions;
    const qsizetype dot = partial.indexOf(u'.');
    if (dot < 0) {
        const QList<StepEditorSystemVar> systemVars = stepEditorSystemVars();
        for (const StepEditorSystemVar &var : systemVars) {
            if (var.name.startsWith(partial))
                suggestions.append({ var.name, var.name + u"}}"_s, var.description });
        }
        if (!stepOutputsAllowed)
            return suggestions;
        // Stops before the edited step, so neither it nor a later one is offered. An index of -1
        // offers no steps, and the size check covers an index beyond the list.
        for (int i = 0; i < editedIndex && i < steps.size(); ++i) {
            const BatchEditorStep &step = steps.at(i);
            if (!step.id.startsWith(partial))
                continue;
            const AppLocalizations &l10n = *AppLocalizations::of(nullptr);
            const QString operation = BatchCatalogue::operationTitle(step.type, l10n);
            // The insertion ends in a dot rather than "}}": the reference stays open, and the next
            // call with the new text takes the output branch below.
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
    // A typed id can name the edited step or a later one; those get no outputs, the same limit as
    // in the loop above.
    if (found == steps.end() || std::distance(steps.begin(), found) >= editedIndex)
        return {};
    const auto outputs = BatchCatalogue::outputVariables(BatchStepTypeExtension::storedName(found->type));
    const AppLocalizations &l10n = *AppLocalizations::of(nullptr);
    for (const auto &[name, info] : outputs) {
        if (name.startsWith(prefix))
            suggestions.append({ name, name + u"}}"_s, BatchCatalogue::outputDescription(info, l10n) });
    }
    return suggestions;
}

// Replaces only the part being typed, after the dot if there is one. With "a{{s1.fi/x", cursor 8
// and the insertion "file}}", start moves from 3 to 6, the text becomes "a{{s1.file}}/x" and the
// cursor 12, just behind the insertion.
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
    // Every step goes in, later ones too; the resolver judges each reference against editedIndex.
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

// Starts from the new type's defaults and copies the kept fields one by one. A field not copied
// here falls back to its default, so a new field that should survive an operation change has to be
// added to the list.
BatchEditorStep changeOperation(const BatchEditorStep &step, BatchStepType type)
{
    // Has to be asked with the old type, as the name is compared with that operation's title.
    const bool defaultName = BatchCatalogue::isDefaultStepName(step.type, step.name);
    BatchEditorStep next = BatchEditorStep::fromType(type);
    // References in other steps name this id, so it must outlive the change.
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
    const bool deletes
        = step.type == T::delete_ || step.type == T::deleteFile || step.type == T::purge || step.type == T::rmdirs;
    if (!deletes)
        return PathRefusal::none;
    // Where a reference leads is known only once the run has filled it in; the runner checks it then.
    if (VariableResolver::containsVariables(step.path))
        return PathRefusal::none;
    // The rule reads stored parameters rather than editor fields, so the step is converted first.
    const batchopts::Params params = step.toBatchStep(step.order).parameters;
    const QString path = params.value(u"path"_s);
    switch (batchopts::deletionRefusal(params, params.value(u"remote"_s), path)) {
    case batchopts::DeletionRefusal::none:
        return PathRefusal::none;
    case batchopts::DeletionRefusal::root:
        return PathRefusal::root;
    case batchopts::DeletionRefusal::aboveRoot:
        return PathRefusal::aboveRoot;
    }
    // Reached only by a value outside the cases above, which then counts as a refusal, not as
    // permission.
    return PathRefusal::root;
}

QString operationHelpText(BatchStepType type, const AppLocalizations &l10n)
{
    using T = BatchStepType;
    switch (type) {
    case T::mkdir:
        return l10n.batchHelpMkdir();
    case T::copy:
    case T::copyFolder:
        return l10n.batchHelpCopyFolder();
    case T::copyFile:
        return l10n.batchHelpCopyFile();
    case T::sync:
        return l10n.batchHelpSync();
    case T::check:
        return l10n.batchHelpCheck();
    case T::move:
        return l10n.batchHelpMove();
    case T::rename:
        return l10n.batchHelpRename();
    case T::delete_:
        return l10n.batchHelpDelete();
    case T::deleteFile:
        return l10n.batchHelpDeleteFile();
    case T::purge:
        return l10n.batchHelpPurge();
    case T::rmdirs:
        return l10n.batchHelpRmdirs();
    case T::filelist:
        return l10n.batchHelpFileList();
    case T::sleep:
        return l10n.batchHelpSleep();
    }
    // A value outside the listed operations gets an empty text.
    return {};
}

QString variableHelpText(const AppLocalizations &l10n)
{
    // These names repeat the ones in stepEditorSystemVars; a change there needs the same change
    // here.
    return l10n.batchVariableHelp(u"{{current_date}}"_s, u"{{current_time}}"_s, u"{{current_datetime}}"_s,
                                  u"{{execution_start}}"_s);
}

} // namespace stepeditor
