#pragma once

#include "controller/batch/BatchEditorTabs.h"
#include "controller/batch/BatchFile.h"
#include "controller/batch/BatchTemplate.h"
#include "db/BatchJob.h"
#include "util/NameRules.h"
#include "util/Schedule.h"

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QMap>
#include <QSet>
#include <QString>

#include <optional>
#include <utility>

#include <qcoro/qcorotask.h>

class AppLocalizations;

// The rules of the batch workspace that need no widget: its save point, the renumbering of steps with
// their variable references, the issue counts, the schedule summary, the template list, single-step
// runs, the history range and the save itself. The workspace's content is a BatchFileContent: the name as
// typed, description, risk, steps and schedule. Plain functions; the save runs on the database worker.
namespace BatchWorkspace {

// The text compared against the save point: every field of the content, steps in order.
QString snapshot(const BatchFileContent &content);

// Every step's id becomes "step" and its position + 1, its order the position.
void renumber(QList<BatchEditorStep> &steps);

// Steps read from a file or a template, whose ids may have gaps, repeats or any other name: each becomes
// "step" and its position + 1, so that a step added later cannot repeat an id. A "{{id." reference in the
// endpoint fields follows the step it named: the nearest earlier step with that id (the one whose outputs
// a run would give it), else the first one after. An id that no step carries stays as it is written, unless
// the new numbering gives a step that id: then it reads "missing_" and the id, so that it still names no step.
void renumberReadSteps(QList<BatchEditorStep> &steps);

// Rewrites "{{oldId." into "{{newId." in the eight endpoint fields of every step, in two passes, so that
// swaps and chains never rewrite a reference twice. Other fields keep their text.
void rewriteStepReferences(QList<BatchEditorStep> &steps, const QList<std::pair<QString, QString>> &renames);

struct StepListChange
{
    QList<BatchEditorStep> steps;
    int selectedIndex = 0;
    // References in the remaining steps that named a deleted step; they now name no step.
    int danglingReferences = 0;
};

// Moves the step at from to to; the selection follows the step it marked (the schedule node, index
// steps.size(), stays selected). None when from equals to or either is out of range.
std::optional<StepListChange> reorder(const QList<BatchEditorStep> &steps, int from, int to, int selectedIndex);

// Removes the step at index. References to later steps follow their step to its new number; references
// to the removed step are rewritten to "{{removed_stepN." so that they name no step and are counted as
// issues rather than silently pointing at the step that took the number. None with fewer than two steps
// or an index out of range.
std::optional<StepListChange> removeStep(const QList<BatchEditorStep> &steps, int index, int selectedIndex);

// The issues of a step: variables that name a missing or later step or an output it lacks, remote names
// that are not configured (basic), and value flags without a value (flags).
struct StepIssues
{
    int basic = 0;
    int flags = 0;
    int total() const { return basic + flags; }
    int forTab(EditorTab tab) const;
};
StepIssues countStepIssues(const QList<BatchEditorStep> &steps, int index, const QSet<QString> &remoteNames);

// The schedule chip's text: the non-empty fields behind fixed prefixes, "Schedule enabled" when all are
// empty, "No schedule" while off.
QString scheduleSummary(const BatchFileContent &content, const AppLocalizations &l10n);

// The templates the panel lists for a tag ("all" or a category) and a search text.
QList<BatchTemplate> filterTemplates(const QList<BatchTemplate> &all, const QString &tag, const QString &query);

// The workspace a template gives: copies of its steps renumbered from "step1", its name, description and
// risk, no schedule.
BatchFileContent contentFromTemplate(const BatchTemplate &batchTemplate);
// The workspace of a saved job; one Copy Folder step when its steps are empty or unreadable.
BatchFileContent contentFromJob(const BatchJob &job);
// A blank workspace: one Copy Folder step with the given endpoints where a remote is given.
BatchFileContent blankContent(const QString &srcRemote, const QString &srcPath, const QString &dstRemote,
                              const QString &dstPath);

QList<BatchStep> toBatchSteps(const QList<BatchEditorStep> &steps);

// Single-step runs: the step ids a step's parameters refer to, the earlier steps among them (positions),
// and the steps up to and including one, in order.
QSet<QString> referencedStepIds(const BatchEditorStep &step);
QList<int> earlierDependencies(const QList<BatchEditorStep> &steps, int index);
QList<BatchStep> stepsUpTo(const QList<BatchEditorStep> &steps, int index);

// The history dialog's bounds: from the start of the first day to the end of the last, its last second
// whole; an absent end stays open.
std::pair<std::optional<QDateTime>, std::optional<QDateTime>> historyRange(std::optional<QDate> from,
                                                                           std::optional<QDate> to);

// What a save found.
struct SaveOutcome
{
    enum class Status { created, updated, emptyTitle, refusedTitle, duplicateTitle, noSteps, invalidSchedule, failed };
    Status status = Status::failed;
    // The stored row (created, updated).
    std::optional<qint64> jobId;
    // The database's or the scheduler's failure (failed).
    QString error;
    // The first field the schedule engine refuses (invalidSchedule).
    std::optional<ScheduleField> refusedField;
};

// Stores the content as a batch job: checks the title (trimmed, a name by namerules::itemNameFault, unique
// among all batch jobs but the edited one), the steps and, while the schedule is on, each schedule field with the
// engine's own validation; then inserts (new, or the edited row is gone) or updates the row. connectionName is the
// selected connection's display name; without one the row keeps its own, a new row gets "Embedded
// Rclone".
QCoro::Task<SaveOutcome> save(BatchFileContent content, std::optional<qint64> currentJobId,
                              std::optional<QString> connectionName);

// The job a run of the workspace hands to the monitor: title and steps only. It carries no id, so that
// nothing that stores a run's job can write the workspace's unsaved title or steps over a saved row; the
// saved job whose history the run belongs to travels beside it.
BatchJob transientRunJob(const QString &title, const QList<BatchStep> &steps);

} // namespace BatchWorkspace
