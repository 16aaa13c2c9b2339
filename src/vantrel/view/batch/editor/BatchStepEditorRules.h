#pragma once

#include "controller/batch/BatchEditorStep.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

class AppLocalizations;

// The step editor's rules apart from its widgets: what the remote field offers and marks, what the
// variable-aware field suggests and inserts, how typed numbers are read, how an operation change carries
// a step over, and which paths the engine would refuse to delete. Plain functions on values.
namespace stepeditor {

// One row of the variable-aware field's list: the label shown, the text inserted and a description.
struct VarSuggestion
{
    QString label;
    QString insertion;
    QString description;

    bool operator==(const VarSuggestion &) const = default;
};

// A text with its cursor, after an insertion.
struct TextWithCursor
{
    QString text;
    int cursor = 0;

    bool operator==(const TextWithCursor &) const = default;
};

// The configured names to offer for a typed text: all of them when it is blank, else those whose lower
// case contains the trimmed, lowered text; sorted by character code.
QStringList getFilteredRemotes(const QString &text, const QStringList &configured);
// The remote field's error text, or empty: none for a blank text, a variable reference, a local path or
// exactly a configured name (after trimming). In the interface language.
QString getRemoteError(const QString &text, const QStringList &configured);

// The suggestion list's highlight after Down and Up with n rows (-1: none).
int nextHighlight(int index, int n);
int previousHighlight(int index, int n);

// The suggestions while a reference is typed at cursor (no selection) in the field of steps[editedIndex].
// Earlier steps' outputs are offered only when the field's value may hold them (stepOutputsAllowed).
QList<VarSuggestion> computeSuggestions(const QString &text, int cursor, const QList<BatchEditorStep> &steps,
                                        int editedIndex, bool stepOutputsAllowed);
// The text after choosing a suggestion at cursor: the partial reference replaced, the tail kept.
TextWithCursor insertSuggestion(const QString &text, int cursor, const VarSuggestion &suggestion);
// The invalid references of a field's text as lines "reference: message", in the engine's order.
QStringList getValidationErrors(const QString &text, const QList<BatchEditorStep> &steps, int editedIndex);
// Whether a step parameter may take earlier steps' outputs: the runner refuses them in option values.
bool parameterTakesStepOutputs(const QString &parameterKey);

// A typed sleep duration: an integer above 0, blanks around it and a sign allowed; none otherwise.
std::optional<int> parseSleepSeconds(const QString &text);
// A typed retry count or delay: an integer of 0 or more; none otherwise.
std::optional<int> parseRetryNumber(const QString &text);

// The step after a new operation is chosen: the new operation's defaults, with the endpoints, options and
// error policy carried over, and the name replaced only while it was the old operation's title.
BatchEditorStep changeOperation(const BatchEditorStep &step, BatchStepType type);

// Why the engine would refuse the step's target path before deleting anything.
enum class PathRefusal { none, root, aboveRoot };
PathRefusal pathRefusal(const BatchEditorStep &step);

// The help text of an operation in the catalogue's language.
QString operationHelpText(BatchStepType type, const AppLocalizations &l10n);
// The line under fields that take variables, in the catalogue's language; the variable names stay as typed.
QString variableHelpText(const AppLocalizations &l10n);

} // namespace stepeditor
