/*
 * Replaces the double-brace variables of step parameters with text and judges them while a job is
 * edited. System names come from the clock, and {{id.output}} comes from the step results held in
 * a BatchContext. resolve and validate read the same patterns, so both agree on what a reference
 * is. A reference without a value stays in the text as written, which lets a caller find it
 * afterwards with stepReferences.
 */
#include "controller/batch/BatchContext.h"

#include "util/Clock.h"

using namespace Qt::Literals::StringLiterals;

namespace {

// Hyphens replace the colons of the time, so 14:07:09 is written 14-07-09 and the stamp holds
// neither a colon nor a space.
const QString kStamp = u"yyyy-MM-dd_HH-mm-ss"_s;

QString contextValueText(const QVariant &value)
{
    if (value.typeId() == QMetaType::Bool)
        return value.toBool() ? u"true"_s : u"false"_s;
    return value.toString();
}

} // namespace

// Names the outputs but leaves out their values and the error text. The names come in key order,
// as QMap sorts them.
QString BatchStepResult::toString() const
{
    return u"BatchStepResult{stepId: "_s + stepId + u", success: "_s + (success ? u"true"_s : u"false"_s)
        + u", outputs: "_s + QStringList(outputs.keys()).join(u", "_s) + u"}"_s;
}

// This moment is fixed for the life of the context and is what execution_start reports.
BatchContext::BatchContext()
    : started(Clock::instance().now().toLocalTime())
{
}

QStringList BatchContext::systemVariables()
{
    return { u"current_date"_s, u"current_time"_s, u"current_datetime"_s, u"execution_start"_s };
}

// The clock is read again on each call, so two references in one text can fall on either side of a
// second; execution_start does not move.
std::optional<QString> BatchContext::getSystemVariable(const QString &name) const
{
    const QDateTime now = Clock::instance().now().toLocalTime();
    if (name == u"current_date"_s)
        return now.toString(u"yyyy-MM-dd"_s);
    if (name == u"current_time"_s)
        return now.toString(u"HH-mm-ss"_s);
    if (name == u"current_datetime"_s)
        return now.toString(kStamp);
    if (name == u"execution_start"_s)
        return started.toString(kStamp);
    return std::nullopt;
}

// Looks up the step first and the output second. Presence of the key decides, so a stored but
// empty value is still returned.
std::optional<QVariant> BatchContext::getVariable(const QString &stepId, const QString &output) const
{
    const auto result = stepResults.constFind(stepId);
    if (result == stepResults.constEnd())
        return std::nullopt;
    const auto value = result->outputs.constFind(output);
    if (value == result->outputs.constEnd())
        return std::nullopt;
    return *value;
}

QString BatchContext::toString() const
{
    return u"BatchContext{steps: "_s + QString::number(stepResults.size()) + u", started: "_s
        + started.toString(Qt::ISODate) + u"}"_s;
}

// The names repeat those of systemVariables(); a name added to only one of the two lists would not
// be substituted.
const QRegularExpression &VariableResolver::systemPattern()
{
    static const QRegularExpression pattern(
        u"\\{\\{(current_date|current_time|current_datetime|execution_start)\\}\\}"_s);
    return pattern;
}

// Captures the step id and the output name: {{step_1.dst_path}} gives step_1 and dst_path. An id
// with a hyphen does not match.
const QRegularExpression &VariableResolver::stepPattern()
{
    // \w of ASCII only: letters, digits and underscores.
    static const QRegularExpression pattern(u"\\{\\{([A-Za-z0-9_]+)\\.([A-Za-z0-9_]+)\\}\\}"_s);
    return pattern;
}

// Matches any non-empty content without a closing brace, so {{a b}} is found and {{}} is not.
const QRegularExpression &VariableResolver::anyPattern()
{
    static const QRegularExpression pattern(u"\\{\\{[^}]+\\}\\}"_s);
    return pattern;
}

// Works in one pass: last marks the end of the previous match, and the text between matches is
// copied unchanged. Inserted values are not scanned again.
QString VariableResolver::resolveSystemVariables(const QString &text, const BatchContext &context)
{
    QString result;
    qsizetype last = 0;
    auto it = systemPattern().globalMatch(text);
    while (it.hasNext()) {
        const QRegularExpressionMatch match = it.next();
        result += QStringView(text).mid(last, match.capturedStart() - last);
        result += context.getSystemVariable(match.captured(1)).value_or(match.captured(0));
        last = match.capturedEnd();
    }
    result += QStringView(text).mid(last);
    return result;
}

// System variables go first, step outputs second. An output whose value itself contains braces is
// inserted as it is and not expanded.
QString VariableResolver::resolve(const QString &text, const BatchContext &context)
{
    const QString withSystem = resolveSystemVariables(text, context);
    const QStringList systemNames = BatchContext::systemVariables();
    QString result;
    qsizetype last = 0;
    auto it = stepPattern().globalMatch(withSystem);
    while (it.hasNext()) {
        const QRegularExpressionMatch match = it.next();
        result += QStringView(withSystem).mid(last, match.capturedStart() - last);
        std::optional<QVariant> value;
        // A step whose id equals a system name is not looked up, so its reference stays in the
        // text.
        if (!systemNames.contains(match.captured(1)))
            value = context.getVariable(match.captured(1), match.captured(2));
        result += value ? contextValueText(*value) : match.captured(0);
        last = match.capturedEnd();
    }
    result += QStringView(withSystem).mid(last);
    return result;
}

QMap<QString, QString> VariableResolver::resolveParameters(const QMap<QString, QString> &parameters,
                                                           const BatchContext &context)
{
    QMap<QString, QString> resolved;
    for (auto it = parameters.begin(); it != parameters.end(); ++it)
        resolved.insert(it.key(), resolve(it.value(), context));
    return resolved;
}

// Also true for malformed variables such as {{a b}}, which resolve leaves alone.
bool VariableResolver::containsVariables(const QString &text)
{
    return anyPattern().match(text).hasMatch();
}

// Repeated references are returned repeatedly; callers that need each one once must filter them.
QStringList VariableResolver::stepReferences(const QString &text)
{
    QStringList references;
    auto it = stepPattern().globalMatch(text);
    while (it.hasNext())
        references << it.next().captured(0);
    return references;
}

// Collects verdicts in three passes: system variables, step references, then whatever else stands
// in double braces. The verdicts therefore follow this grouping and not the order of the text.
QList<VariableValidation> VariableResolver::validate(const QString &text, const QStringList &stepIds,
                                                     const QMap<QString, QStringList> &outputsByStep)
{
    QList<VariableValidation> verdicts;
    QStringList judged;
    auto system = systemPattern().globalMatch(text);
    while (system.hasNext()) {
        const QString variable = system.next().captured(0);
        verdicts.append({ variable, true, std::nullopt });
        judged << variable;
    }
    const QStringList systemNames = BatchContext::systemVariables();
    auto step = stepPattern().globalMatch(text);
    while (step.hasNext()) {
        const QRegularExpressionMatch match = step.next();
        const QString id = match.captured(1);
        const QString output = match.captured(2);
        // Not added to judged, so {{current_date.x}} is reported by the last pass as invalid
        // syntax.
        if (systemNames.contains(id))
            continue;
        VariableValidation verdict { match.captured(0), false, std::nullopt };
        if (!stepIds.contains(id))
            verdict.errorMessage = u"Step \""_s + id + u"\" does not exist or comes after this step"_s;
        else if (!outputsByStep.value(id).contains(output))
            verdict.errorMessage = u"Step \""_s + id + u"\" does not output variable \""_s + output + u"\""_s;
        else
            verdict.isValid = true;
        verdicts.append(verdict);
        judged << verdict.variable;
    }
    auto any = anyPattern().globalMatch(text);
    while (any.hasNext()) {
        const QString variable = any.next().captured(0);
        if (!judged.contains(variable))
            verdicts.append({ variable, false, u"Invalid variable syntax"_s });
    }
    return verdicts;
}

// Only steps before stepIndex may be referenced: with steps a, b, c and index 2, a and b are
// accepted and c is not.
QList<VariableValidation> VariableResolver::validateForStep(const QString &text, int stepIndex,
                                                            const QList<VariableStepRef> &steps)
{
    QStringList ids;
    QMap<QString, QStringList> outputs;
    for (int i = 0; i < steps.size(); ++i) {
        // A record's position is that of its first equal record.
        if (steps.indexOf(steps.at(i)) >= stepIndex)
            continue;
        ids << steps.at(i).id;
        outputs.insert(steps.at(i).id, _getOutputsForType(steps.at(i).typeName));
    }
    return validate(text, ids, outputs);
}

// Gives the output names that validate accepts for a type. A type without its own list, such as
// sleep, offers is_success alone.
QStringList VariableResolver::_getOutputsForType(const QString &storedTypeName)
{
    const QString &t = storedTypeName;
    if (t == u"mkdir"_s)
        return { u"is_success"_s, u"full_path"_s, u"folder_name"_s, u"created_at"_s };
    if (t == u"copy"_s || t == u"copyFolder"_s || t == u"copyFile"_s || t == u"sync"_s)
        return { u"is_success"_s, u"files_transferred"_s, u"total_size"_s, u"dst_path"_s };
    if (t == u"check"_s)
        return { u"is_success"_s,     u"difference_count"_s, u"status"_s,  u"missing_on_src"_s,
                 u"missing_on_dst"_s, u"src_path"_s,         u"dst_path"_s };
    if (t == u"move"_s || t == u"rename"_s)
        return { u"is_success"_s, u"old_path"_s, u"new_path"_s, u"target_name"_s };
    if (t == u"delete"_s)
        return { u"is_success"_s, u"deleted_count"_s, u"deleted_path"_s };
    if (t == u"deleteFile"_s || t == u"purge"_s || t == u"rmdirs"_s)
        return { u"is_success"_s, u"deleted_path"_s };
    if (t == u"filelist"_s)
        return { u"is_success"_s, u"file_count"_s, u"file_list"_s, u"total_size"_s, u"pattern"_s };
    return { u"is_success"_s };
}
