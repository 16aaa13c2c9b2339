/*
 * Replaces secrets by a mask in JSON values and in plain texts before they are logged.
 * redactAnswer parses a body and hands JSON to redactJson, which walks it and chooses for each
 * member: maskInput under "input", maskAll under a secret-looking key, itself for the rest. Texts
 * met on the way, and bodies that are not JSON, go through redactText. The functions work on
 * copies, so the caller's value stays as it was.
 */
#include "util/Redact.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

using namespace Qt::Literals::StringLiterals;

namespace {

const QString kMask = u"***"_s;

// Masks the leaves but keeps the shape, so a log still shows which keys were sent:
// {"a":1,"b":[true]} becomes {"a":"***","b":["***"]}.
QJsonValue maskAll(const QJsonValue &value)
{
    if (value.isObject()) {
        QJsonObject object = value.toObject();
        for (auto it = object.begin(); it != object.end(); ++it)
            it.value() = maskAll(it.value());
        return object;
    }
    if (value.isArray()) {
        QJsonArray array = value.toArray();
        for (qsizetype i = 0; i < array.size(); ++i)
            array[i] = maskAll(array[i]);
        return array;
    }
    // A null stays visible, so that a missing value can be told from a masked one.
    if (value.isNull() || value.isUndefined())
        return value;
    return kMask;
}

// Only the top level of the input spares "name" and "type"; a "name" deeper down is masked by
// maskAll. Their texts still pass redactText, since they may hold a connection string. An input
// that is no object is masked whole.
QJsonValue maskInput(const QJsonValue &input)
{
    if (!input.isObject())
        return maskAll(input);
    QJsonObject object = input.toObject();
    for (auto it = object.begin(); it != object.end(); ++it) {
        if (it.key() == u"name"_s || it.key() == u"type"_s)
            it.value() = it.value().isString() ? QJsonValue(redactText(it.value().toString())) : it.value();
        else
            it.value() = maskAll(it.value());
    }
    return object;
}

} // namespace

bool isSecretKey(const QString &key)
{
    static const QRegularExpression pattern(u"pass|secret|token|key|credential|auth|cookie|sas_url"_s,
                                            QRegularExpression::CaseInsensitiveOption);
    // The words match anywhere in the key and in either case, so harmless keys such as "author"
    // are masked too.
    return pattern.match(key).hasMatch();
}

QString redactText(const QString &text)
{
    // The quoted forms have to come before the bare one, which would stop at a comma inside the
    // quotes and leave the rest of the secret readable. ":sftp,pass=xyz,host=h:" becomes
    // ":sftp,pass=***,host=h:".
    static const QRegularExpression inlineSecret(
        // A value quoted the way rclone reads it ('it''s', "a\"b"), quoted once more where Go printed the whole
        // text quoted (\"a b\"), or bare up to the next option or the remote's end, spaces included.
        u"([A-Za-z0-9_-]*(?:pass|secret|token|key|credential|auth|grant|signature)[A-Za-z0-9_-]*)\\s*=\\s*"
        "('(?:[^']|'')*'|\\\\\"(?:(?!\\\\\").)*\\\\\"|\"(?:[^\"\\\\]|\\\\.)*\"|[^,:\"]+)"_s,
        QRegularExpression::CaseInsensitiveOption);
    QString result = text;
    // Only the name is put back, so blanks around the "=" are lost: "token = abc" becomes
    // "token=***".
    result.replace(inlineSecret, u"\\1="_s + kMask);
    return result;
}

QJsonValue redactJson(const QJsonValue &value)
{
    if (value.isObject()) {
        QJsonObject object = value.toObject();
        for (auto it = object.begin(); it != object.end(); ++it) {
            if (it.key() == u"input"_s)
                it.value() = maskInput(it.value());
            else if (isSecretKey(it.key()))
                it.value() = maskAll(it.value());
            else
                it.value() = redactJson(it.value());
        }
        return object;
    }
    if (value.isArray()) {
        QJsonArray array = value.toArray();
        for (qsizetype i = 0; i < array.size(); ++i)
            array[i] = redactJson(array[i]);
        return array;
    }
    if (value.isString())
        return redactText(value.toString());
    // Numbers, booleans and nulls outside "input" and secret-looking keys stay readable.
    return value;
}

QString redactAnswer(const QByteArray &body)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(body, &error);
    // The output is written anew from the parsed document, so its spacing can differ from the
    // body's. An empty or broken body falls through to the text form at the end.
    if (error.error == QJsonParseError::NoError) {
        if (document.isObject())
            return QString::fromUtf8(
                QJsonDocument(redactJson(document.object()).toObject()).toJson(QJsonDocument::Compact));
        if (document.isArray())
            return QString::fromUtf8(
                QJsonDocument(redactJson(document.array()).toArray()).toJson(QJsonDocument::Compact));
    }
    return redactText(QString::fromUtf8(body));
}
