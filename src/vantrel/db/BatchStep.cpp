/*
 * Translates batch steps between BatchStep values and the JSON text that holds them. Decoding
 * parses the text into an array and passes each object to BatchStep::fromJson, which checks the
 * members and looks the type up in kTypes; encoding goes back through toJson and the same table.
 * The first step that cannot be read ends the decoding, and its reason travels through the error
 * pointer into BatchStepsDecoding.
 */
#include "db/BatchStep.h"
#include "util/JsonNumber.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>

using namespace Qt::Literals::StringLiterals;

namespace {

struct TypeNames
{
    BatchStepType type;
    const char16_t *stored;
};

// Entries must stand in the order of the BatchStepType enumerators, because namesOf uses the enum
// value as the index: delete_ is 8 and so finds "delete". A type added to only one of the two
// shifts the names or sends the index past the end.
constexpr TypeNames kTypes[] = {
    { BatchStepType::mkdir, u"mkdir" },
    { BatchStepType::copy, u"copy" },
    { BatchStepType::copyFolder, u"copyFolder" },
    { BatchStepType::copyFile, u"copyFile" },
    { BatchStepType::sync, u"sync" },
    { BatchStepType::check, u"check" },
    { BatchStepType::move, u"move" },
    { BatchStepType::rename, u"rename" },
    { BatchStepType::delete_, u"delete" },
    { BatchStepType::deleteFile, u"deleteFile" },
    { BatchStepType::purge, u"purge" },
    { BatchStepType::rmdirs, u"rmdirs" },
    { BatchStepType::filelist, u"filelist" },
    { BatchStepType::sleep, u"sleep" },
};

const TypeNames &namesOf(BatchStepType type)
{
    return kTypes[int(type)];
}

} // namespace

QString BatchStepTypeExtension::storedName(BatchStepType type)
{
    return QString::fromUtf16(namesOf(type).stored);
}

std::optional<BatchStepType> BatchStepTypeExtension::fromString(const QString &name)
{
    // Must come before the table search, which would match the "copy" entry and return
    // BatchStepType::copy. A decoded "copy" step is therefore encoded again as "copyFolder".
    if (name == u"copy"_s)
        return BatchStepType::copyFolder;
    for (const TypeNames &names : kTypes) {
        if (name == QStringView(names.stored))
            return names.type;
    }
    return std::nullopt;
}

QList<BatchStepType> BatchStepTypeExtension::allTypes()
{
    QList<BatchStepType> types;
    for (const TypeNames &names : kTypes)
        types << names.type;
    return types;
}

std::optional<BatchStep> BatchStep::fromJson(const QJsonObject &json, QString *error)
{
    // The nullopt converts to the function's optional result, so a check can report and leave in
    // one statement. Callers that need no reason may pass a null error.
    const auto fail = [error](const QString &why) {
        if (error)
            *error = why;
        return std::nullopt;
    };
    const QJsonValue id = json.value(u"id"_s);
    const QJsonValue type = json.value(u"type"_s);
    const QJsonValue parameters = json.value(u"parameters"_s);
    const QJsonValue order = json.value(u"order"_s);
    if (!id.isString())
        return fail(u"a step has no text \"id\""_s);
    if (!type.isString())
        return fail(u"step "_s + id.toString() + u" has no text \"type\""_s);
    if (!parameters.isObject())
        return fail(u"step "_s + id.toString() + u" has no \"parameters\" object"_s);
    // An integer only: a fraction or a text is not a position.
    const std::optional<qint64> position
        = jsonnumber::toInteger(order, std::numeric_limits<int>::min(), std::numeric_limits<int>::max());
    if (!position)
        return fail(u"step "_s + id.toString() + u" has no integer \"order\""_s);
    const std::optional<BatchStepType> stepType = BatchStepTypeExtension::fromString(type.toString());
    if (!stepType)
        return fail(u"step "_s + id.toString() + u" has the unknown type \""_s + type.toString() + u"\""_s);
    BatchStep step;
    step.id = id.toString();
    step.type = *stepType;
    // The int limits given to toInteger above are there so that this narrowing keeps the value.
    step.order = int(*position);
    const QJsonObject object = parameters.toObject();
    for (auto it = object.begin(); it != object.end(); ++it) {
        // Values are not converted: "3" is accepted, while the number 3 fails the whole step.
        if (!it.value().isString())
            return fail(u"parameter "_s + it.key() + u" of step "_s + step.id + u" is not a text"_s);
        step.parameters.insert(it.key(), it.value().toString());
    }
    return step;
}

QJsonObject BatchStep::toJson() const
{
    QJsonObject parametersObject;
    for (auto it = parameters.begin(); it != parameters.end(); ++it)
        parametersObject.insert(it.key(), it.value());
    return { { u"id"_s, id },
             { u"type"_s, BatchStepTypeExtension::storedName(type) },
             { u"parameters"_s, parametersObject },
             { u"order"_s, order } };
}

QString BatchStep::toString() const
{
    return u"BatchStep{id: "_s + id + u", type: "_s + BatchStepTypeExtension::storedName(type) + u", order: "_s
        + QString::number(order) + u"}"_s;
}

BatchStepsDecoding decodeBatchSteps(const QString &stepsJson)
{
    BatchStepsDecoding decoding;
    // Empty text means no steps and no error; the JSON parser would reject it.
    if (stepsJson.isEmpty())
        return decoding;
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(stepsJson.toUtf8(), &parseError);
    if (parseError.error != QJsonParseError::NoError) {
        decoding.error = u"The steps are not valid JSON: "_s + parseError.errorString();
        return decoding;
    }
    if (!document.isArray()) {
        decoding.error = u"The steps are not a JSON array"_s;
        return decoding;
    }
    // Steps keep their array position; their order member is not used for sorting here.
    for (const QJsonValue &value : document.array()) {
        QString why;
        // A value that is not an object skips fromJson and leaves why empty, which selects the
        // fallback message below.
        const std::optional<BatchStep> step
            = value.isObject() ? BatchStep::fromJson(value.toObject(), &why) : std::nullopt;
        if (!step) {
            // If the third of five steps fails, the two already read are dropped as well.
            decoding.steps.clear();
            decoding.error = u"The steps cannot be read: "_s + (why.isEmpty() ? u"a step is not an object"_s : why);
            return decoding;
        }
        decoding.steps.append(*step);
    }
    return decoding;
}

QString encodeBatchSteps(const QList<BatchStep> &steps)
{
    QJsonArray array;
    for (const BatchStep &step : steps)
        array.append(step.toJson());
    return QString::fromUtf8(QJsonDocument(array).toJson(QJsonDocument::Compact));
}
