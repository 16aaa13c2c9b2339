#include "model/FileItem.h"

#include <QJsonValue>

using namespace Qt::Literals::StringLiterals;

namespace {

bool fail(QString *error, const QString &text)
{
    if (error)
        *error = text;
    return false;
}

bool readText(const QJsonObject &json, const QString &key, QString &out, QString *error)
{
    const QJsonValue value = json.value(key);
    if (!value.isString())
        return fail(error, u"FileItem: \""_s + key + u"\" is missing or not a string"_s);
    out = value.toString();
    return true;
}

bool readOptionalText(const QJsonObject &json, const QString &key, std::optional<QString> &out, QString *error)
{
    const QJsonValue value = json.value(key);
    if (value.isUndefined() || value.isNull())
        return true;
    if (!value.isString())
        return fail(error, u"FileItem: \""_s + key + u"\" is not a string"_s);
    out = value.toString();
    return true;
}

} // namespace

std::optional<FileItem> FileItem::fromJson(const QJsonObject &json, QString *error)
{
    FileItem item;
    const QJsonValue isDir = json.value(u"IsDir"_s);
    if (!isDir.isBool()) {
        fail(error, u"FileItem: \"IsDir\" is missing or not a boolean"_s);
        return std::nullopt;
    }
    item.IsDir = isDir.toBool();
    if (!readText(json, u"MimeType"_s, item.MimeType, error) || !readText(json, u"ModTime"_s, item.ModTime, error)
        || !readText(json, u"Name"_s, item.Name, error) || !readText(json, u"Path"_s, item.Path, error))
        return std::nullopt;
    const QJsonValue size = json.value(u"Size"_s);
    if (!size.isDouble()) {
        fail(error, u"FileItem: \"Size\" is missing or not a number"_s);
        return std::nullopt;
    }
    item.Size = size.toInteger();
    if (!readOptionalText(json, u"ID"_s, item.ID, error) || !readOptionalText(json, u"Remote"_s, item.Remote, error)
        || !readOptionalText(json, u"DisplayName"_s, item.DisplayName, error))
        return std::nullopt;
    const QJsonValue dirty = json.value(u"Dirty"_s);
    if (!dirty.isUndefined() && !dirty.isNull()) {
        if (!dirty.isBool()) {
            fail(error, u"FileItem: \"Dirty\" is not a boolean"_s);
            return std::nullopt;
        }
        item.Dirty = dirty.toBool();
    }
    const QJsonValue hashes = json.value(u"Hashes"_s);
    if (!hashes.isUndefined() && !hashes.isNull()) {
        if (!hashes.isObject()) {
            fail(error, u"FileItem: \"Hashes\" is not an object"_s);
            return std::nullopt;
        }
        QMap<QString, QString> map;
        const QJsonObject object = hashes.toObject();
        for (auto it = object.begin(); it != object.end(); ++it) {
            if (!it.value().isString()) {
                fail(error, u"FileItem: hash \""_s + it.key() + u"\" is not a string"_s);
                return std::nullopt;
            }
            map.insert(it.key(), it.value().toString());
        }
        item.Hashes = std::move(map);
    }
    return item;
}

const FileItem &kErrorFileItem()
{
    static const FileItem item = [] {
        FileItem error;
        error.Name = u"Error"_s;
        error.IsDir = false;
        error.Size = -1;
        return error;
    }();
    return item;
}
