/*
 * Turns templates, saved jobs and blank starts into editor content, keeps step ids and the
 * references between steps in line while steps are moved or removed, counts a step's issues, and
 * stores the result as a batch job. Steps refer to one another by text such as "{{step1.", so an
 * edit first rewrites that text through a list of old and new ids and only then gives the steps
 * their new numbers. Nothing but constants is kept between calls. A save makes its checks first
 * and writes last.
 */
#include "controller/batch/BatchWorkspaceRules.h"

#include "controller/batch/BatchContext.h"
#include "controller/batch/BatchOperationCatalogue.h"
#include "db/TimeText.h"
#include "l10n/AppLocalizations.h"
#include "model/ConnectionInfo.h"
#include "util/RemotePath.h"

#include <QRegularExpression>

#include <algorithm>

using namespace Qt::Literals::StringLiterals;

namespace {

// The fields that may name an earlier step's output and take part in renumbering.
QString BatchEditorStep::*const kWorkspaceEndpointFields[] = {
    &BatchEditorStep::srcRemote, &BatchEditorStep::srcPath, &BatchEditorStep::dstRemote,  &BatchEditorStep::dstPath,
    &BatchEditorStep::remote,    &BatchEditorStep::path,    &BatchEditorStep::folderName, &BatchEditorStep::pattern
};

// A reference to an earlier step's output, "{{id.", and an id of the workspace's own numbering.
const QRegularExpression kWorkspaceReference(uR"(\{\{([^.{}\s]+)\.)"_s);
// Leading zeros are left out because workspaceStepId never produces them: "step1" matches,
// "step01" and "step0" do not.
const QRegularExpression kWorkspaceNumberedId(uR"(\Astep[1-9][0-9]*\z)"_s);

// The subset of the endpoint fields that holds a remote's name; countStepIssues looks these up
// among the configured remotes.
QString BatchEditorStep::*const kWorkspaceRemoteFields[]
    = { &BatchEditorStep::srcRemote, &BatchEditorStep::dstRemote, &BatchEditorStep::remote };

// Positions count from 0 and ids from 1, so position 0 gives "step1".
QString workspaceStepId(int position)
{
    return u"step"_s + QString::number(position + 1);
}

// The search text runs from the braces to the dot, so renaming "step1" leaves "{{step10." alone.
// When an old id occurs twice in renames, the first pair wins, as it leaves nothing for the second
// to find.
QString workspaceRewriteText(const QString &text, const QList<std::pair<QString, QString>> &renames)
{
    if (text.isEmpty() || !text.contains(u"{{"_s))
        return text;
    QString result = text;
    // With step1 and step2 swapped, "{{step1.a}} {{step2.b}}" first becomes "{{__TEMP_step2__.a}}
    // {{__TEMP_step1__.b}}" and then "{{step2.a}} {{step1.b}}". Replacing directly would turn both
    // references into step1.
    for (const auto &[oldId, newId] : renames)
        result.replace(u"{{"_s + oldId + u'.', u"{{__TEMP_"_s + newId + u"__."_s);
    for (const auto &[oldId, newId] : renames)
        result.replace(u"{{__TEMP_"_s + newId + u"__."_s, u"{{"_s + newId + u'.');
    return result;
}

// Counts occurrences, not steps: a field that names the id twice adds two.
int workspaceReferencesTo(const QList<BatchEditorStep> &steps, const QString &id)
{
    int count = 0;
    for (const BatchEditorStep &step : steps)
        for (QString BatchEditorStep::*field : kWorkspaceEndpointFields)
            count += (step.*field).count(u"{{"_s + id + u'.');
    return count;
}

} // namespace

namespace BatchWorkspace {

// The text is only meant to be compared with another snapshot, not read back. A field added to the
// content has to be added here too, or a change to it goes unnoticed.
QString snapshot(const BatchFileContent &content)
{
    QString text = content.name + u'|' + content.description + u'|';
    text += (content.risk == TemplateRisk::low        ? u"low"_s
                 : content.risk == TemplateRisk::high ? u"high"_s
                                                      : u"medium"_s);
    text += u'|' + QString::number(content.scheduleEnabled) + u'|' + content.scheduleMinutes + u'|'
        + content.scheduleHours + u'|' + content.scheduleDaysOfWeek + u'|' + content.scheduleDaysOfMonth + u'|'
        + content.scheduleMonths;
    for (const BatchEditorStep &step : content.steps)
        text += QString::fromStdString(step.toExportMap().dump()) + u';';
    return text;
}

// References are left untouched, so a caller rewrites them before this call, while the old ids
// still tell which step is meant.
void renumber(QList<BatchEditorStep> &steps)
{
    for (int position = 0; position < steps.size(); ++position) {
        steps[position].id = workspaceStepId(position);
        steps[position].order = position;
    }
}

// Ids may repeat here, so one old id can mean different steps depending on where the reference
// stands. The renames are therefore worked out separately for each position, against the ids as
// they were read.
void renumberReadSteps(QList<BatchEditorStep> &steps)
{
    const int count = int(steps.size());
    QStringList oldIds;
    bool inPlace = true;
    for (int position = 0; position < count; ++position) {
        oldIds << steps[position].id;
        inPlace = inPlace && steps[position].id == workspaceStepId(position);
    }
    // When the ids already run from step1 without a gap, references need no change and only the
    // order values are set below.
    if (!inPlace) {
        QStringList distinct = oldIds;
        distinct.removeDuplicates();
        for (int position = 0; position < count; ++position) {
            QList<std::pair<QString, QString>> renames;
            // With ids a, b, a, c, a "{{a." in the last step finds position 2 and becomes
            // "{{step3.", while the same text in the second step finds position 0 and becomes
            // "{{step1.".
            for (const QString &id : std::as_const(distinct)) {
                // lastIndexOf counts a negative start from the end: the first step has no earlier one.
                qsizetype target = position > 0 ? oldIds.lastIndexOf(id, position - 1) : -1;
                // The search starts at the step itself, so a reference to its own id stays with it
                // when no earlier step carries that id.
                if (target < 0)
                    target = oldIds.indexOf(id, position);
                if (target >= 0 && workspaceStepId(int(target)) != id)
                    renames.append({ id, workspaceStepId(int(target)) });
            }
            // A reference to an id that no step carries must not come to name a step once the steps are
            // numbered anew: it keeps pointing nowhere, under a name no step can get.
            for (QString BatchEditorStep::*field : kWorkspaceEndpointFields) {
                QRegularExpressionMatchIterator references = kWorkspaceReference.globalMatch(steps[position].*field);
                while (references.hasNext()) {
                    const QString id = references.next().captured(1);
                    // Only numbers from 1 to count will be handed out. With two steps called x and
                    // y, "{{step2." has to be renamed, while "{{step9." can stay. A number too
                    // large for an int converts to 0 and so counts as not taken.
                    const bool taken = kWorkspaceNumberedId.match(id).hasMatch() && id.mid(4).toInt() >= 1
                        && id.mid(4).toInt() <= count;
                    const std::pair<QString, QString> rename { id, QString(u"missing_"_s + id) };
                    // The same reference can occur in several fields; one rename covers them all.
                    if (taken && !oldIds.contains(id) && !renames.contains(rename))
                        renames.append(rename);
                }
            }
            if (renames.isEmpty())
                continue;
            for (QString BatchEditorStep::*field : kWorkspaceEndpointFields)
                steps[position].*field = workspaceRewriteText(steps[position].*field, renames);
        }
    }
    // Runs last because the loop above still needs the old numbering, and runs even for ids
    // already in place so that order matches the position.
    renumber(steps);
}

void rewriteStepReferences(QList<BatchEditorStep> &steps, const QList<std::pair<QString, QString>> &renames)
{
    if (renames.isEmpty())
        return;
    for (BatchEditorStep &step : steps)
        for (QString BatchEditorStep::*field : kWorkspaceEndpointFields)
            step.*field = workspaceRewriteText(step.*field, renames);
}

// Works on a copy and leaves the given list unchanged. The ids have to be distinct, since the
// renames are looked up by id alone.
std::optional<StepListChange> reorder(const QList<BatchEditorStep> &steps, int from, int to, int selectedIndex)
{
    const int count = int(steps.size());
    if (from == to || from < 0 || to < 0 || from >= count || to >= count)
        return std::nullopt;
    StepListChange change;
    change.steps = steps;
    change.steps.move(from, to);
    // Moving the first of three steps to the end gives step2, step3, step1, and so the renames
    // step2 to step1, step3 to step2 and step1 to step3. Such a cycle is why the rewrite takes two
    // passes.
    QList<std::pair<QString, QString>> renames;
    for (int position = 0; position < count; ++position)
        if (change.steps[position].id != workspaceStepId(position))
            renames.append({ change.steps[position].id, workspaceStepId(position) });
    rewriteStepReferences(change.steps, renames);
    renumber(change.steps);
    const int s = selectedIndex;
    // The steps between the two places shift by one towards the gap. A move from 0 to 2 takes a
    // selection at 1 to 0; a move from 2 to 0 takes it to 2.
    if (s == from)
        change.selectedIndex = to;
    else if (from < s && to >= s && s < count)
        change.selectedIndex = s - 1;
    else if (s < from && s >= to)
        change.selectedIndex = s + 1;
    else
        change.selectedIndex = s;
    return change;
}

// The last remaining step cannot be removed, so the list never becomes empty this way.
std::optional<StepListChange> removeStep(const QList<BatchEditorStep> &steps, int index, int selectedIndex)
{
    const int count = int(steps.size());
    if (count < 2 || index < 0 || index >= count)
        return std::nullopt;
    StepListChange change;
    change.steps = steps;
    change.steps.removeAt(index);
    const QString removedId = steps[index].id;
    // Counted after the removal, so that the removed step's own text does not count, and before
    // the rewrite, while the references still carry the old id.
    change.danglingReferences = workspaceReferencesTo(change.steps, removedId);
    QList<std::pair<QString, QString>> renames;
    // Removing step2 of three yields step2 to removed_step2 and step3 to step2. Without the first
    // pair, old references to step2 would end up naming the former step3.
    if (change.danglingReferences > 0)
        renames.append({ removedId, u"removed_"_s + removedId });
    for (int position = 0; position < change.steps.size(); ++position)
        if (change.steps[position].id != workspaceStepId(position))
            renames.append({ change.steps[position].id, workspaceStepId(position) });
    rewriteStepReferences(change.steps, renames);
    renumber(change.steps);
    change.selectedIndex = selectedIndex >= change.steps.size() ? int(change.steps.size()) - 1 : selectedIndex;
    return change;
}

// Tabs other than basic and flags have no issues of their own and report 0.
int StepIssues::forTab(EditorTab tab) const
{
    return tab == EditorTab::basic ? basic : tab == EditorTab::flags ? flags : 0;
}

// An index outside the list, such as that of the schedule node, gives zero issues. The whole list
// is needed and not just the one step, because a reference is judged by the steps around it.
StepIssues countStepIssues(const QList<BatchEditorStep> &steps, int index, const QSet<QString> &remoteNames)
{
    StepIssues issues;
    if (index < 0 || index >= steps.size())
        return issues;
    const BatchEditorStep &step = steps[index];
    QList<VariableStepRef> refs;
    // The refs keep the order of the steps, so that the index passed to validateForStep means the
    // same step in both lists.
    for (const BatchEditorStep &each : steps)
        refs.append({ each.id, BatchStepTypeExtension::storedName(each.type) });
    for (QString BatchEditorStep::*field : kWorkspaceEndpointFields) {
        const QString &text = step.*field;
        if (text.isEmpty() || !VariableResolver::containsVariables(text))
            continue;
        // A bad step reference counts each time it occurs; a piece of bad syntax once per field.
        QSet<QString> badSyntax;
        for (const VariableValidation &found : VariableResolver::validateForStep(text, index, refs)) {
            if (found.isValid)
                continue;
            const bool stepReference = VariableResolver::stepPattern().match(found.variable).hasMatch();
            if (stepReference || !badSyntax.contains(found.variable))
                ++issues.basic;
            if (!stepReference)
                badSyntax.insert(found.variable);
        }
    }
    // Only literal remote names can be checked now. A name with a variable in it is known at run
    // time, and a local path needs no configured remote.
    for (QString BatchEditorStep::*field : kWorkspaceRemoteFields) {
        const QString &text = step.*field;
        if (text.isEmpty() || VariableResolver::containsVariables(text) || isLocalPath(text))
            continue;
        if (!remoteNames.contains(text))
            ++issues.basic;
    }
    // A flag with no entry in flagValues reads as empty and is counted just like one whose value
    // was cleared.
    for (const QString &flag : step.flags)
        if (BatchCatalogue::takesValue(flag) && step.flagValues.value(flag).isEmpty())
            ++issues.flags;
    return issues;
}

// Minutes "0" and hours "3" with the other fields empty give "min: 0, hour: 3". The fields are
// shown as typed, without being validated.
QString scheduleSummary(const BatchFileContent &content, const AppLocalizations &l10n)
{
    if (content.scheduleEnabled == 0)
        return l10n.batchNoSchedule();
    QStringList parts;
    const std::pair<QString, QString> fields[] = { { u"min: "_s, content.scheduleMinutes },
                                                   { u"hour: "_s, content.scheduleHours },
                                                   { u"dow: "_s, content.scheduleDaysOfWeek },
                                                   { u"dom: "_s, content.scheduleDaysOfMonth },
                                                   { u"mon: "_s, content.scheduleMonths } };
    for (const auto &[prefix, text] : fields)
        if (!text.isEmpty())
            parts.append(prefix + text);
    return parts.isEmpty() ? l10n.batchScheduleEnabled() : parts.join(u", "_s);
}

// A template has to pass both tests, and the given order is kept. The tag must equal a category
// exactly, while the search text may occur anywhere in the name or the description, in either
// case.
QList<BatchTemplate> filterTemplates(const QList<BatchTemplate> &all, const QString &tag, const QString &query)
{
    // A query of blanks only becomes empty and filters nothing out.
    const QString q = query.trimmed().toLower();
    QList<BatchTemplate> listed;
    for (const BatchTemplate &each : all) {
        if (tag != u"all"_s && !each.categories.contains(tag))
            continue;
        if (!q.isEmpty() && !each.name.toLower().contains(q) && !each.description.toLower().contains(q))
            continue;
        listed.append(each);
    }
    return listed;
}

BatchFileContent contentFromTemplate(const BatchTemplate &batchTemplate)
{
    BatchFileContent content;
    for (const BatchEditorStep &step : batchTemplate.steps)
        content.steps.append(step.copy());
    // Runs on the copies, so the template keeps its own ids and can be used again.
    renumberReadSteps(content.steps);
    content.name = batchTemplate.name;
    content.description = batchTemplate.description;
    content.risk = batchTemplate.risk;
    return content;
}

// Absent columns are read as empty text, medium risk and a schedule that is off, so a sparsely
// filled row still opens.
BatchFileContent contentFromJob(const BatchJob &job)
{
    BatchFileContent content;
    QList<BatchStep> stored = job.steps();
    // The list position counts from here on, so the stored order has to be applied first. The sort
    // is stable: steps with equal order values keep the sequence they were stored in.
    std::stable_sort(stored.begin(), stored.end(),
                     [](const BatchStep &a, const BatchStep &b) { return a.order < b.order; });
    for (const BatchStep &step : stored)
        content.steps.append(BatchEditorStep::fromBatchStep(step));
    // Gives the editor a step to show, and spares a later save from being refused for having none.
    if (content.steps.isEmpty())
        content.steps.append(BatchEditorStep::fromType(BatchStepType::copyFolder));
    content.name = job.get(BatchJob::title).value_or(QString());
    content.description = job.get(BatchJob::description).value_or(QString());
    content.risk = TemplateRiskX::fromString(job.get(BatchJob::risk).value_or(u"MEDIUM"_s));
    content.scheduleEnabled = int(job.get(BatchJob::scheduleEnabled).value_or(0));
    content.scheduleMinutes = job.get(BatchJob::scheduleMinutes).value_or(QString());
    content.scheduleHours = job.get(BatchJob::scheduleHours).value_or(QString());
    content.scheduleDaysOfWeek = job.get(BatchJob::scheduleDaysOfWeek).value_or(QString());
    content.scheduleDaysOfMonth = job.get(BatchJob::scheduleDaysOfMonth).value_or(QString());
    content.scheduleMonths = job.get(BatchJob::scheduleMonths).value_or(QString());
    return content;
}

// Source and destination are judged separately: one may be filled in while the other stays blank.
BatchFileContent blankContent(const QString &srcRemote, const QString &srcPath, const QString &dstRemote,
                              const QString &dstPath)
{
    BatchEditorStep step = BatchEditorStep::fromType(BatchStepType::copyFolder);
    step.id = u"step1"_s;
    // A panel at a remote's root (the machine's "/" on the local disk) fills nothing in: a step turned into
    // a sync or a move would delete there, and only the user may name such a place.
    const auto fills = [](const QString &remote, const QString &path) {
        // Remote and path are taken together or not at all, so a refused root does not leave a
        // remote behind with an empty path.
        return !remote.isEmpty() && rootRefusal(remote, path) == RootRefusal::none;
    };
    if (fills(srcRemote, srcPath)) {
        step.srcRemote = srcRemote;
        step.srcPath = srcPath;
    }
    if (fills(dstRemote, dstPath)) {
        step.dstRemote = dstRemote;
        step.dstPath = dstPath;
    }
    BatchFileContent content;
    content.steps = { step };
    content.description = u"Custom workflow"_s;
    return content;
}

// Each step is converted with its index in this list, whatever its order field says.
QList<BatchStep> toBatchSteps(const QList<BatchEditorStep> &steps)
{
    QList<BatchStep> converted;
    for (int position = 0; position < steps.size(); ++position)
        converted.append(steps[position].toBatchStep(position));
    return converted;
}

// Reads the converted parameters and not the editor fields, so that the references found are those
// in what a run is given.
QSet<QString> referencedStepIds(const BatchEditorStep &step)
{
    // Unlike kWorkspaceReference this needs the complete form: "{{step1.output}}" yields step1,
    // while an unclosed "{{step1.output" yields nothing.
    static const QRegularExpression reference(u"\\{\\{(\\w+)\\.(\\w+)\\}\\}"_s);
    QSet<QString> ids;
    // Only the parameters are read from the converted step, so the position passed does not
    // matter.
    const BatchStep converted = step.toBatchStep(0);
    for (const QString &value : converted.parameters) {
        auto matches = reference.globalMatch(value);
        while (matches.hasNext())
            ids.insert(matches.next().captured(1));
    }
    return ids;
}

// Lists direct dependencies only, in ascending order. If the third step uses the second and the
// second uses the first, the result for index 2 is just position 1. References to the step itself
// or to later ones are left out.
QList<int> earlierDependencies(const QList<BatchEditorStep> &steps, int index)
{
    QList<int> positions;
    if (index < 0 || index >= steps.size())
        return positions;
    const QSet<QString> ids = referencedStepIds(steps[index]);
    for (int position = 0; position < index; ++position)
        if (ids.contains(steps[position].id))
            positions.append(position);
    return positions;
}

QList<BatchStep> stepsUpTo(const QList<BatchEditorStep> &steps, int index)
{
    // The second argument is a length: index 2 takes three steps.
    return toBatchSteps(steps.mid(0, index + 1));
}

// The days are taken in local time. The same day at both ends covers that whole day; the two dates
// are not put in order.
std::pair<std::optional<QDateTime>, std::optional<QDateTime>> historyRange(std::optional<QDate> from,
                                                                           std::optional<QDate> to)
{
    std::optional<QDateTime> start;
    std::optional<QDateTime> end;
    if (from)
        start = QDateTime(*from, QTime(0, 0));
    // The stored start times carry milliseconds: a run at 23:59:59.5 belongs to its day.
    if (to)
        end = QDateTime(*to, QTime(23, 59, 59, 999));
    return { start, end };
}

// The arguments come by value because they are used again after the coroutine has been suspended.
// The outcome starts as failed, so the database error paths only fill in the error text.
QCoro::Task<SaveOutcome> save(BatchFileContent content, std::optional<qint64> currentJobId,
                              std::optional<QString> connectionName)
{
    SaveOutcome outcome;
    const QString title = content.name.trimmed();
    if (title.isEmpty()) {
        outcome.status = SaveOutcome::Status::emptyTitle;
        co_return outcome;
    }
    if (namerules::itemNameFault(title)) {
        outcome.status = SaveOutcome::Status::refusedTitle;
        co_return outcome;
    }
    // Compares the trimmed title, the same text that is stored further down.
    const DbResult<bool> unique = co_await BatchJob::isTitleUnique(title, currentJobId);
    if (!unique) {
        outcome.error = unique.error();
        co_return outcome;
    }
    if (!unique.value()) {
        outcome.status = SaveOutcome::Status::duplicateTitle;
        co_return outcome;
    }
    if (content.steps.isEmpty()) {
        outcome.status = SaveOutcome::Status::noSteps;
        co_return outcome;
    }
    if (content.scheduleEnabled != 0) {
        // The fields are trimmed here exactly as they are when stored, so the text that was
        // checked is the text that is saved.
        if (const auto refused
            = validateSchedule(content.scheduleMinutes.trimmed(), content.scheduleHours.trimmed(),
                               content.scheduleDaysOfWeek.trimmed(), content.scheduleDaysOfMonth.trimmed(),
                               content.scheduleMonths.trimmed())) {
            outcome.status = SaveOutcome::Status::invalidSchedule;
            outcome.refusedField = refused->field;
            co_return outcome;
        }
    }

    BatchJob job;
    bool isNew = !currentJobId.has_value();
    // An existing row is loaded and then changed, so that columns the workspace does not edit keep
    // their values through the update.
    if (currentJobId) {
        const DbResult<std::optional<BatchJob>> stored = co_await BatchJob::get(*currentJobId);
        if (!stored) {
            outcome.error = stored.error();
            co_return outcome;
        }
        if (stored.value())
            job = *stored.value();
        else
            isNew = true;
    }
    job.set(BatchJob::title, title);
    job.set(BatchJob::description, content.description);
    job.set(BatchJob::risk, TemplateRiskX::storedName(content.risk));
    job.setSteps(toBatchSteps(content.steps));
    // A name passed in replaces the stored one; the default is set only where the row has none, so
    // saving without a connection does not reset a job to the embedded one.
    if (connectionName)
        job.set(BatchJob::connectionName, *connectionName);
    else if (!job.get(BatchJob::connectionName))
        job.set(BatchJob::connectionName, ConnectionInfo::kEmbeddedDisplayName);
    // Any nonzero value is stored as 1.
    job.set(BatchJob::scheduleEnabled, qint64(content.scheduleEnabled != 0 ? 1 : 0));
    job.set(BatchJob::scheduleMinutes, content.scheduleMinutes.trimmed());
    job.set(BatchJob::scheduleHours, content.scheduleHours.trimmed());
    job.set(BatchJob::scheduleDaysOfWeek, content.scheduleDaysOfWeek.trimmed());
    job.set(BatchJob::scheduleDaysOfMonth, content.scheduleDaysOfMonth.trimmed());
    job.set(BatchJob::scheduleMonths, content.scheduleMonths.trimmed());
    if (isNew) {
        BatchJob fresh = job;
        // The creation time is set on this path alone, so an update leaves the original one in
        // place.
        fresh.set(BatchJob::created, timetext::savedTime(QDateTime::currentDateTime()));
        const DbResult<qint64> inserted = co_await BatchJob::insert(fresh);
        if (!inserted) {
            outcome.error = inserted.error();
            co_return outcome;
        }
        outcome.status = SaveOutcome::Status::created;
        // When the edited row had gone, this id belongs to a new row. A caller that passes it as
        // currentJobId next time updates that row instead of inserting another.
        outcome.jobId = inserted.value();
        co_return outcome;
    }
    const DbStatus updated = co_await BatchJob::update(job);
    if (!updated) {
        outcome.error = updated.error();
        co_return outcome;
    }
    outcome.status = SaveOutcome::Status::updated;
    outcome.jobId = currentJobId;
    co_return outcome;
}

// The steps are taken as given, so a whole run can pass toBatchSteps and a partial one stepsUpTo.
BatchJob transientRunJob(const QString &title, const QList<BatchStep> &steps)
{
    BatchJob job;
    job.set(BatchJob::title, title);
    job.setSteps(steps);
    return job;
}

} // namespace BatchWorkspace
