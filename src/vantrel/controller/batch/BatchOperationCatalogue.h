#pragma once

#include "db/BatchStep.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>
#include <utility>

class AppLocalizations;
struct BatchEditorStep;

// The batch editor's constant catalogues: what each operation is, which rclone flags it offers and what
// each flag takes, and which output variables each operation produces. Texts are fixed English; the names
// and descriptions of operations, flags and output variables a user reads come from operationTitle(),
// flagDescription(), outputDescription() and their neighbours.

struct OperationMeta
{
    BatchStepType type;
    QString title;
    QString description;
    // The rclone command word of the command-line preview.
    QString command;
    // A name the views turn into a picture.
    QString icon;
    bool needsSource = false;
    bool needsDestination = false;
    bool hasTransferTab = false;
    bool hasFiltersTab = false;
    QStringList allowedFlags;
    QStringList syncFlags;
};

struct FlagInfo
{
    QString name;
    QString description;
    // "int", "SizeSuffix", "Duration" or "string"; none for a switch.
    std::optional<QString> valueKind;
};

struct OutputVarInfo
{
    QString description;
    QString format;
    QString example;
};

namespace BatchCatalogue {

const OperationMeta &operation(BatchStepType type);
// The operation's short name (as in the operation chooser) and description in the catalogue's language.
QString operationTitle(BatchStepType type, const AppLocalizations &l10n);
QString operationDescription(BatchStepType type, const AppLocalizations &l10n);
// The name of the kind of step that runs, lists and the job manager show: the short name, except
// "Create Folder" for a Mkdir step and "Copy (Legacy)" for the legacy copy.
QString stepTypeName(BatchStepType type, const AppLocalizations &l10n);
// True when the name is the operation's short name in one of the interface languages: the name a new step
// was given and the user never changed.
bool isDefaultStepName(BatchStepType type, const QString &name);
// The operations offered for new steps, in menu order; the legacy copy type is never offered.
QList<BatchStepType> offeredTypes();
// Every flag entry, in catalogue order.
const QList<FlagInfo> &flags();
std::optional<FlagInfo> flagInfo(const QString &name);
// The flag's description in the catalogue's language; the English entry text for a flag the catalogue
// has no translation for, empty for an unknown flag.
QString flagDescription(const QString &name, const AppLocalizations &l10n);
// True when the flag has an entry with a value kind; every other flag is a switch.
bool takesValue(const QString &name);
// The output variables the editor shows for an operation, keyed by the operation's stored name; empty
// for an operation without an entry.
QList<std::pair<QString, OutputVarInfo>> outputVariables(const QString &operation);
// An output variable's description (as outputVariables() gives it) in the catalogue's language; the
// given text when it has no translation.
QString outputDescription(const OutputVarInfo &info, const AppLocalizations &l10n);

// Operations that remove or overwrite data at an endpoint.
bool isDestructive(BatchStepType type);

// Why a destructive step may not run yet: a chosen value flag without a value (an empty "--min-age"
// makes a cleanup delete everything) or an endpoint left empty. Each entry names the step and what it
// lacks; empty when the steps may run.
QStringList destructiveStepGaps(const QList<BatchEditorStep> &steps);

// The flags of outside steps that make rclone run a program, read another configuration or open a
// control server, as written in the step (flags, sync flags, flag values' keys and custom flags). Such
// steps are shown for confirmation before they are taken.
QStringList riskyFlagsOf(const BatchEditorStep &step);
bool isRiskyFlag(const QString &flag);

} // namespace BatchCatalogue
