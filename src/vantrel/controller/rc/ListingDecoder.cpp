#include "controller/rc/ListingDecoder.h"

#include "controller/rc/ApiRequest.h"
#include "util/MemoryTuning.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <simdjson.h>

#include <cmath>
#include <optional>
#include <string_view>

using namespace Qt::Literals::StringLiterals;

namespace {

// Large enough that a slice is worth a worker (some forty entries), small enough that a listing keeps the
// workers busy while it arrives, and that a slice's buffers stay below the allocator's threshold for mapping
// fresh memory (256 KiB, util/MemoryTuning): they are reused from slice to slice instead of being faulted
// in anew. Each worker's parser keeps room for the largest slice it has read, about fifteen times its size
// (the parsed form, the positions of the structure, the texts), for as long as the worker lives: with slices
// of 64 KiB the four workers held up to 4 MB beside every listing, at 8 KiB an eighth of that.
constexpr qsizetype kSliceBytes = 8 * 1024;
// A slice's buffer holds the entry that ends it and the padding that the parser reads past the end without
// being moved; only a slice with a larger entry grows.
constexpr qsizetype kSliceRoom = kSliceBytes + 4 * 1024;
// From this many items on (some three megabytes), the listing's list is given pages of its own.
constexpr qsizetype kOwnPagesFromItems = 16 * 1024;

// An empty slice: "[" in a buffer of a slice's room.
QByteArray openListingSlice()
{
    QByteArray slice;
    slice.reserve(kSliceRoom);
    slice.append('[');
    return slice;
}

bool isJsonSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

} // namespace

struct ListingDecoder::Context
{
    FileItem folder;
    std::shared_ptr<const FileItem> parent;
};

namespace {

// Ties an item to the listed folder. Neighbouring entries mostly share their type and often their time:
// those texts are shared, not repeated, as is a path equal to the name.
void finishItem(FileItem &item, const FileItem &folder, const std::shared_ptr<const FileItem> &parent,
                QString &lastMimeType, QString &lastModTime)
{
    // In a remote's top folder an entry's path is its name: one text serves both.
    if (item.Path == item.Name)
        item.Path = item.Name;
    if (!item.ID)
        item.ID = item.Path;
    if (item.MimeType == lastMimeType)
        item.MimeType = lastMimeType;
    else
        lastMimeType = item.MimeType;
    if (item.ModTime == lastModTime)
        item.ModTime = lastModTime;
    else
        lastModTime = item.ModTime;
    item.Remote = folder.Remote;
    item.parent = parent;
    item.remoteItem = folder.remoteItem;
}

// The items of entries the answer holds in a form not cut into slices.
DecodedListing decodeEntries(const QJsonArray &array, const FileItem &folder,
                             const std::shared_ptr<const FileItem> &parent)
{
    DecodedListing decoded;
    decoded.items.reserve(array.size());
    QString error;
    QString lastMimeType;
    QString lastModTime;
    for (const QJsonValue element : array) {
        if (!element.isObject()) {
            decoded.items.clear();
            decoded.error = u"FormatException: a listing entry is not an object"_s;
            return decoded;
        }
        auto item = FileItem::fromJson(element.toObject(), &error);
        if (!item) {
            decoded.items.clear();
            decoded.error = error;
            return decoded;
        }
        finishItem(*item, folder, parent, lastMimeType, lastModTime);
        decoded.items.append(std::move(*item));
    }
    return decoded;
}

QString text(std::string_view value)
{
    return QString::fromUtf8(value.data(), qsizetype(value.size()));
}

// A number as QJsonValue::toInteger() reads it: a whole number that fits, otherwise 0.
qint64 wholeNumber(const simdjson::dom::element &value)
{
    if (value.is_int64())
        return int64_t(value);
    if (value.is_uint64())
        return 0;
    const double number = double(value);
    constexpr double kLimit = 9223372036854775808.0; // 2^63
    if (std::trunc(number) != number || number < -kLimit || number >= kLimit)
        return 0;
    return qint64(number);
}

struct EntryFields
{
    std::optional<simdjson::dom::element> isDir, mimeType, modTime, name, path, size, id, remote, displayName, dirty,
        hashes;
};

// One entry, with the checks and words of FileItem::fromJson; of repeated keys the last counts, as
// when the answer is read whole.
std::optional<FileItem> readEntry(const simdjson::dom::object &object, QString *error)
{
    EntryFields fields;
    for (const simdjson::dom::key_value_pair field : object) {
        const std::string_view key = field.key;
        if (key == "IsDir")
            fields.isDir = field.value;
        else if (key == "MimeType")
            fields.mimeType = field.value;
        else if (key == "ModTime")
            fields.modTime = field.value;
        else if (key == "Name")
            fields.name = field.value;
        else if (key == "Path")
            fields.path = field.value;
        else if (key == "Size")
            fields.size = field.value;
        else if (key == "ID")
            fields.id = field.value;
        else if (key == "Remote")
            fields.remote = field.value;
        else if (key == "DisplayName")
            fields.displayName = field.value;
        else if (key == "Dirty")
            fields.dirty = field.value;
        else if (key == "Hashes")
            fields.hashes = field.value;
    }
    const auto failed = [error](const QString &reason) {
        *error = reason;
        return std::nullopt;
    };
    FileItem item;
    if (!fields.isDir || !fields.isDir->is_bool())
        return failed(u"FileItem: \"IsDir\" is missing or not a boolean"_s);
    item.IsDir = bool(*fields.isDir);
    const std::pair<const std::optional<simdjson::dom::element> *, std::pair<QString *, const char *>> required[] = {
        { &fields.mimeType, { &item.MimeType, "MimeType" } },
        { &fields.modTime, { &item.ModTime, "ModTime" } },
        { &fields.name, { &item.Name, "Name" } },
        { &fields.path, { &item.Path, "Path" } },
    };
    for (const auto &[value, target] : required) {
        if (!*value || !(*value)->is_string())
            return failed(u"FileItem: \""_s + QLatin1StringView(target.second) + u"\" is missing or not a string"_s);
        *target.first = text(std::string_view(**value));
    }
    if (!fields.size || !fields.size->is_number())
        return failed(u"FileItem: \"Size\" is missing or not a number"_s);
    item.Size = wholeNumber(*fields.size);
    // Absent or null leaves a text absent; anything but a string is refused, the first such key named.
    const char *notText = nullptr;
    const auto readOptional
        = [&notText](const std::optional<simdjson::dom::element> &value, auto &target, const char *key) {
              if (notText || !value || value->is_null())
                  return;
              if (!value->is_string())
                  notText = key;
              else
                  target = text(std::string_view(*value));
          };
    readOptional(fields.id, item.ID, "ID");
    readOptional(fields.remote, item.Remote, "Remote");
    readOptional(fields.displayName, item.DisplayName, "DisplayName");
    if (notText)
        return failed(u"FileItem: \""_s + QLatin1StringView(notText) + u"\" is not a string"_s);
    if (fields.dirty && !fields.dirty->is_null()) {
        if (!fields.dirty->is_bool())
            return failed(u"FileItem: \"Dirty\" is not a boolean"_s);
        item.Dirty = bool(*fields.dirty);
    }
    if (fields.hashes && !fields.hashes->is_null()) {
        if (!fields.hashes->is_object())
            return failed(u"FileItem: \"Hashes\" is not an object"_s);
        QMap<QString, QString> map;
        for (const simdjson::dom::key_value_pair hash : simdjson::dom::object(*fields.hashes)) {
            if (!hash.value.is_string())
                return failed(u"FileItem: hash \""_s + text(hash.key) + u"\" is not a string"_s);
            map.insert(text(hash.key), text(std::string_view(hash.value)));
        }
        item.Hashes = std::move(map);
    }
    return item;
}

// A slice of whole entries, "[{...},{...}]", read by this worker's own parser: it keeps its buffers
// between slices, so reading allocates nothing but the items. The slice's buffer has the parser's padding
// past its end (ListingDecoder::closeSlice), so it is read in place, not copied into the parser first.
DecodedListing decodeSlice(const QByteArray &slice, const FileItem &folder,
                           const std::shared_ptr<const FileItem> &parent)
{
    thread_local simdjson::dom::parser parser;
    DecodedListing decoded;
    simdjson::dom::element document;
    if (const auto failure = parser.parse(slice.constData(), size_t(slice.size()), false).get(document)) {
        decoded.error = u"FormatException: "_s + QString::fromUtf8(simdjson::error_message(failure));
        return decoded;
    }
    const simdjson::dom::array array(document);
    decoded.items.reserve(qsizetype(array.size()));
    QString error;
    QString lastMimeType;
    QString lastModTime;
    for (const simdjson::dom::element element : array) {
        if (!element.is_object()) {
            decoded.items.clear();
            decoded.error = u"FormatException: a listing entry is not an object"_s;
            return decoded;
        }
        auto item = readEntry(simdjson::dom::object(element), &error);
        if (!item) {
            decoded.items.clear();
            decoded.error = error;
            return decoded;
        }
        finishItem(*item, folder, parent, lastMimeType, lastModTime);
        decoded.items.append(std::move(*item));
    }
    return decoded;
}

// Each slice is read apart, so its first items carry texts of their own where the item before them, the
// last of the slice before, has the same type or time: those items take the earlier text instead. A listing
// would otherwise keep two more texts for every slice, the more the smaller the slices.
void shareTextsAcrossSlices(const FileItem &before, QList<FileItem> &items)
{
    for (QString FileItem::*text : { &FileItem::MimeType, &FileItem::ModTime }) {
        const QString &earlier = before.*text;
        const QString first = items.constFirst().*text;
        if (first.constData() == earlier.constData() || first != earlier)
            continue;
        // The items that share the slice's first text lead the slice (finishItem shares only with the item
        // just before).
        for (FileItem &item : items) {
            if ((item.*text).constData() != first.constData())
                break;
            item.*text = earlier;
        }
    }
}

} // namespace

ListingDecoder::ListingDecoder(const FileItem &folder)
    : m_context(std::make_shared<const Context>(Context { folder, std::make_shared<const FileItem>(folder) }))
    , m_slice(openListingSlice())
{
}

void ListingDecoder::fail(const QString &error)
{
    m_error = error;
    m_slice.clear();
    m_skeleton.clear();
}

void ListingDecoder::closeSlice(bool force)
{
    if (m_sliceEntries == 0 || (!force && m_slice.size() < kSliceBytes))
        return;
    m_slice.append(']');
    if (m_slice.capacity() - m_slice.size() < qsizetype(simdjson::SIMDJSON_PADDING))
        m_slice.reserve(m_slice.size() + qsizetype(simdjson::SIMDJSON_PADDING));
    m_slices.append(QtConcurrent::run(&ApiRequest::decodingPool(), [slice = std::move(m_slice), context = m_context] {
        return decodeSlice(slice, context->folder, context->parent);
    }));
    m_slice = openListingSlice();
    m_sliceEntries = 0;
    takeDecodedSlices(false);
}

void ListingDecoder::takeDecodedSlices(bool wait)
{
    while (!m_slices.isEmpty() && (wait || m_slices.first().isFinished())) {
        QFuture<DecodedListing> slice = m_slices.takeFirst();
        DecodedListing part = slice.takeResult();
        if (!m_sliceError.isEmpty())
            continue;
        if (!part.error.isEmpty()) {
            m_sliceError = part.error;
            m_items = {};
        } else if (m_items.isEmpty()) {
            m_items = std::move(part.items);
        } else {
            if (!part.items.isEmpty())
                shareTextsAcrossSlices(m_items.constLast(), part.items);
            makeRoomForItems(part.items.size());
            // The items are relocatable: a large list grows in place rather than by a second copy.
            m_items.append(std::move(part.items));
        }
    }
}

void ListingDecoder::makeRoomForItems(qsizetype adding)
{
    // Once, as the list reaches the size.
    const qsizetype needed = m_items.size() + adding;
    if (m_items.size() >= kOwnPagesFromItems || needed < kOwnPagesFromItems)
        return;
    // A list of a million items is some two hundred megabytes. Inside the C library's heap, each time it grows
    // it is copied to a larger place while the library's lock is held, and any thread that allocates in the
    // meantime waits: the interface stood still for up to a tenth of a second. With pages of its own, it grows
    // by remapping them, holding no lock and copying nothing. Pages never written cost nothing.
    memorytuning::reserveOwnPages(m_items, std::size_t(2 * needed));
}

void ListingDecoder::feed(const QByteArray &piece)
{
    const char *data = piece.constData();
    const qsizetype size = piece.size();
    qsizetype i = 0;
    while (i < size && m_error.isEmpty()) {
        if (m_inEntry) {
            // Inside an entry: look for its end and copy it whole.
            const qsizetype from = i;
            for (; i < size; ++i) {
                const char c = data[i];
                if (m_inString) {
                    if (m_escape)
                        m_escape = false;
                    else if (c == '\\')
                        m_escape = true;
                    else if (c == '"')
                        m_inString = false;
                } else if (c == '"') {
                    m_inString = true;
                } else if (c == '{' || c == '[') {
                    ++m_depth;
                } else if ((c == '}' || c == ']') && --m_depth == 2) {
                    ++i;
                    m_inEntry = false;
                    break;
                }
            }
            m_slice.append(data + from, i - from);
            if (!m_inEntry) {
                ++m_sliceEntries;
                closeSlice(false);
            }
            continue;
        }

        const char c = data[i++];
        if (m_inString) {
            m_skeleton.append(c);
            if (m_escape) {
                m_escape = false;
            } else if (c == '\\') {
                m_escape = true;
            } else if (c == '"') {
                m_inString = false;
                if (m_depth == 1)
                    m_stringIsKey = true;
            } else if (m_depth == 1) {
                m_string.append(c);
            }
            continue;
        }

        if (m_inList && m_depth == 2) {
            // Between the entries of "list": only the entries go to the slices.
            if (isJsonSpace(c))
                continue;
            if (c == '{') {
                if (!m_expectEntry)
                    return fail(u"FormatException: listing entries without a comma between them"_s);
                if (m_sliceEntries > 0)
                    m_slice.append(',');
                m_slice.append('{');
                ++m_depth;
                m_inEntry = true;
                m_expectEntry = false;
                m_listHasEntries = true;
            } else if (c == ',') {
                if (m_expectEntry)
                    return fail(u"FormatException: a comma without a listing entry"_s);
                m_expectEntry = true;
            } else if (c == ']') {
                if (m_expectEntry && m_listHasEntries)
                    return fail(u"FormatException: a comma after the last listing entry"_s);
                --m_depth;
                m_inList = false;
                m_skeleton.append(']');
                closeSlice(true);
            } else {
                return fail(u"FormatException: a listing entry is not an object"_s);
            }
            continue;
        }

        m_skeleton.append(c);
        if (m_depth == 0 && !isJsonSpace(c) && !m_sawTop) {
            m_sawTop = true;
            m_topIsObject = c == '{';
        }
        switch (c) {
        case '"':
            m_inString = true;
            if (m_depth == 1) {
                m_string.clear();
                m_stringIsKey = false;
            }
            break;
        case ':':
            if (m_depth == 1)
                m_key = m_stringIsKey ? m_string : QByteArray();
            break;
        case ',':
            if (m_depth == 1)
                m_key.clear();
            break;
        case '{':
            ++m_depth;
            break;
        case '[':
            ++m_depth;
            if (m_depth == 2 && m_topIsObject && m_key == "list") {
                // A repeated "list" replaces the earlier one, as when the answer is read whole.
                m_inList = true;
                m_expectEntry = true;
                m_listHasEntries = false;
                m_slices.clear();
                m_items = {};
                m_sliceError.clear();
                m_slice = openListingSlice();
                m_sliceEntries = 0;
            }
            break;
        case '}':
        case ']':
            --m_depth;
            break;
        default:
            break;
        }
    }
}

void ListingDecoder::end()
{
    if (m_error.isEmpty() && !m_inEntry)
        closeSlice(true);
}

DecodedListing ListingDecoder::assemble()
{
    DecodedListing result;
    if (!m_error.isEmpty()) {
        result.error = m_error;
        return result;
    }
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(m_skeleton, &parseError);
    if (parseError.error != QJsonParseError::NoError) {
        result.error = u"FormatException: "_s + parseError.errorString();
        return result;
    }
    if (!document.isObject()) {
        result.error = u"FormatException: the answer is not a JSON object"_s;
        return result;
    }
    const QJsonValue list = document.object().value(u"list"_s);
    if (!list.isArray()) {
        result.error = u"FormatException: the answer has no \"list\""_s;
        return result;
    }
    // Entries left in the skeleton were not recognised while arriving (a key written with escapes):
    // they are the listing.
    if (!list.toArray().isEmpty())
        return decodeEntries(list.toArray(), m_context->folder, m_context->parent);

    takeDecodedSlices(true);
    if (!m_sliceError.isEmpty()) {
        result.error = m_sliceError;
        return result;
    }
    result.items = std::move(m_items);
    m_items = {};
    return result;
}

DecodedListing ListingDecoder::decode(const QByteArray &body, const FileItem &folder)
{
    ListingDecoder decoder(folder);
    decoder.feed(body);
    decoder.end();
    for (QFuture<DecodedListing> &slice : decoder.m_slices)
        slice.waitForFinished();
    return decoder.assemble();
}
