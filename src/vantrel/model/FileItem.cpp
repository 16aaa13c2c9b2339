/*
 * Turns one JSON listing entry into a FileItem, checking the kind of each value it reads. Required
 * keys must be there with the right kind; optional ones may be missing or null, but a wrong kind
 * still refuses the whole entry. The item is filled as a local and handed out only once every
 * check has passed, so a caller never sees a half-read one.
 */
#include "model/FileItem.h"

#include <QJsonValue>

using namespace Qt::Literals::StringLiterals;

// A listing may hold a million items: each byte more here is a megabyte more there.
static_assert(sizeof(void *) != 8 || sizeof(FileItem) <= 208, "a listing item grew");

namespace {

// Returns false so that the text readers can fail in one statement; fromJson ignores the result
// and answers nullopt itself.
bool fileItemFail(QString *error, const QString &text)
{
    if (error)
        *error = text;
    return false;
}

// Keys as Latin-1 views: listings hold many entries, and a lookup then makes no text.
bool readText(const QJsonObject &json, QLatin1StringView key, QString &out, QString *error)
{
    const QJsonValue value = json.value(key);
    if (!value.isString())
        return fileItemFail(error, u"FileItem: \""_s + QString(key) + u"\" is missing or not a string"_s);
    out = value.toString();
    return true;
}

// A template because the optional members have different types, OptionalText and RareOptionalText.
// A missing or null key counts as success and leaves out untouched.
template<typename Text> bool readOptionalText(const QJsonObject &json, QLatin1StringView key, Text &out, QString *error)
{
    const QJsonValue value = json.value(key);
    if (value.isUndefined() || value.isNull())
        return true;
    if (!value.isString())
        return fileItemFail(error, u"FileItem: \""_s + QString(key) + u"\" is not a string"_s);
    out = value.toString();
    return true;
}

} // namespace

std::optional<FileItem> FileItem::fromJson(const QJsonObject &json, QString *error)
{
    FileItem item;
    const QJsonValue isDir = json.value("IsDir"_L1);
    if (!isDir.isBool()) {
        fileItemFail(error, u"FileItem: \"IsDir\" is missing or not a boolean"_s);
        return std::nullopt;
    }
    item.IsDir = isDir.toBool();
    // The chain stops at the first key that fails, so *error names that key and no later one
    // overwrites it.
    if (!readText(json, "MimeType"_L1, item.MimeType, error) || !readText(json, "ModTime"_L1, item.ModTime, error)
        || !readText(json, "Name"_L1, item.Name, error) || !readText(json, "Path"_L1, item.Path, error))
        return std::nullopt;
    const QJsonValue size = json.value("Size"_L1);
    if (!size.isDouble()) {
        fileItemFail(error, u"FileItem: \"Size\" is missing or not a number"_s);
        return std::nullopt;
    }
    // toInteger gives its default, 0, for a number with a fraction, so 12.5 reads as 0 and is not
    // refused.
    item.Size = size.toInteger();
    if (!readOptionalText(json, "ID"_L1, item.ID, error) || !readOptionalText(json, "Remote"_L1, item.Remote, error)
        || !readOptionalText(json, "DisplayName"_L1, item.DisplayName, error))
        return std::nullopt;
    const QJsonValue dirty = json.value("Dirty"_L1);
    if (!dirty.isUndefined() && !dirty.isNull()) {
        if (!dirty.isBool()) {
            fileItemFail(error, u"FileItem: \"Dirty\" is not a boolean"_s);
            return std::nullopt;
        }
        item.Dirty = dirty.toBool();
    }
    // One hash that is not a string refuses the whole entry, not just that hash.
    const QJsonValue hashes = json.value("Hashes"_L1);
    if (!hashes.isUndefined() && !hashes.isNull()) {
        if (!hashes.isObject()) {
            fileItemFail(error, u"FileItem: \"Hashes\" is not an object"_s);
            return std::nullopt;
        }
        QMap<QString, QString> map;
        const QJsonObject object = hashes.toObject();
        for (auto it = object.begin(); it != object.end(); ++it) {
            if (!it.value().isString()) {
                fileItemFail(error, u"FileItem: hash \""_s + it.key() + u"\" is not a string"_s);
                return std::nullopt;
            }
            map.insert(it.key(), it.value().toString());
        }
        item.Hashes = std::move(map);
    }
    return item;
}
