#pragma once

#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QString>

#include <optional>

// The kinds of step of a batch job, in the order the runner dispatches them. `copy` is the legacy name
// of a folder copy: it is read as copyFolder and never written.
enum class BatchStepType {
    mkdir,
    copy,
    copyFolder,
    copyFile,
    sync,
    check,
    move,
    rename,
    delete_,
    deleteFile,
    purge,
    rmdirs,
    filelist,
    sleep
};

namespace BatchStepTypeExtension {

// The name stored in the steps text. The names a user reads are the batch catalogue's, in the interface
// language.
QString storedName(BatchStepType type);
// The type whose stored name equals the text exactly ("copy" gives copyFolder); none for any other text.
std::optional<BatchStepType> fromString(const QString &name);
// Seen by tests: every step type, so the cases cover each one; the application never needs them all at once.
QList<BatchStepType> allTypes();

} // namespace BatchStepTypeExtension

// One step of a batch job: an id unique within its job, a type, text parameters and a position. A plain
// immutable value.
struct BatchStep
{
    QString id;
    BatchStepType type = BatchStepType::copyFolder;
    QMap<QString, QString> parameters;
    int order = 0;

    // One object of the steps text; none (with the reason in *error) when a member is missing or of the
    // wrong type, a parameter is not a text, or the type names no step type.
    static std::optional<BatchStep> fromJson(const QJsonObject &json, QString *error = nullptr);
    QJsonObject toJson() const;
    QString toString() const;

    bool operator==(const BatchStep &) const = default;
};

// The steps text decoded: the steps, or why the text cannot be run. A text that cannot be decoded never
// gives a partial list.
struct BatchStepsDecoding
{
    QList<BatchStep> steps;
    std::optional<QString> error;
};

BatchStepsDecoding decodeBatchSteps(const QString &stepsJson);
QString encodeBatchSteps(const QList<BatchStep> &steps);
