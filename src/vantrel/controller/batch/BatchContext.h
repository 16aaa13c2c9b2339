#pragma once

#include <QDateTime>
#include <QList>
#include <QMap>
#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <optional>

// The result of one batch step: outputs are texts, integers (qint64) or booleans.
struct BatchStepResult
{
    QString stepId;
    bool success = false;
    std::optional<QString> error;
    QMap<QString, QVariant> outputs;

    QString toString() const;

    static BatchStepResult failure(const QString &stepId, const QString &error) { return { stepId, false, error, {} }; }
};

// What one run of a batch job has produced so far: the result of each step's last attempt, the moment
// the run began and the step that runs now. UI thread; one per run.
class BatchContext
{
public:
    BatchContext();

    QMap<QString, BatchStepResult> stepResults;
    QDateTime started;
    std::optional<QString> currentStepId;

    static QStringList systemVariables();
    // The value of a system variable at this moment; none for any other name.
    std::optional<QString> getSystemVariable(const QString &name) const;
    // A stored output of a step: a text, an integer or a boolean; none when there is none.
    std::optional<QVariant> getVariable(const QString &stepId, const QString &output) const;

    QString toString() const;
};

// The verdict on one variable of a text.
struct VariableValidation
{
    QString variable;
    bool isValid = false;
    std::optional<QString> errorMessage;

    bool operator==(const VariableValidation &) const = default;
};

// A step of a job being edited, as validation needs it.
struct VariableStepRef
{
    QString id;
    QString typeName;

    bool operator==(const VariableStepRef &) const = default;
};

// Substitution and validation of the double-brace variables of step parameters. Synchronous, stateless.
class VariableResolver
{
public:
    static const QRegularExpression &systemPattern();
    static const QRegularExpression &stepPattern();
    static const QRegularExpression &anyPattern();

    static QString resolve(const QString &text, const BatchContext &context);
    static QMap<QString, QString> resolveParameters(const QMap<QString, QString> &parameters,
                                                    const BatchContext &context);
    // Only the system variables: step outputs stay as written.
    static QString resolveSystemVariables(const QString &text, const BatchContext &context);
    static bool containsVariables(const QString &text);
    // The step-output references of a text, whole, in order.
    static QStringList stepReferences(const QString &text);
    static QList<VariableValidation> validate(const QString &text, const QStringList &stepIds,
                                              const QMap<QString, QStringList> &outputsByStep);
    static QList<VariableValidation> validateForStep(const QString &text, int stepIndex,
                                                     const QList<VariableStepRef> &steps);
    static QStringList _getOutputsForType(const QString &storedTypeName);
};
