/*
 * Joins CPLAsset records to the CPLMaster records they point to and builds one PhotoAsset from
 * each complete pair. Indexing comes first and reading second, so the two halves may arrive in
 * either order. The small readers at the top treat a missing or null field as absent but throw on
 * a wrong type, and the per-pair code catches that, so one bad pair costs only itself. File names
 * are decoded, then made fit for a local disk, with a name built from the record name as the way
 * out.
 */
#include "lumafold/RecordParser.h"

#include <QHash>
#include <QStringDecoder>

using namespace Qt::StringLiterals;

namespace lumafold {

namespace {

// Signals a field that is present but of the wrong JSON type. Deriving from std::exception lets
// one catch clause take it together with the exceptions nlohmann's own accessors throw.
struct WrongType : std::runtime_error
{
    using std::runtime_error::runtime_error;
};

// Static storage keeps the reference valid after the call, so fieldsOf can return it in place of a
// real "fields" object.
const Json &emptyObject()
{
    static const Json empty = Json::object();
    return empty;
}

// The record's "fields" object; a missing one counts as empty.
const Json &fieldsOf(const Json &record)
{
    const auto it = record.find("fields");
    if (it == record.end() || it->is_null())
        return emptyObject();
    if (!it->is_object())
        throw WrongType("fields");
    return *it;
}

// The "value" of a field, or nothing when the field or its value is missing.
const Json *fieldValue(const Json &fields, const char *name)
{
    const auto field = fields.find(name);
    if (field == fields.end() || field->is_null())
        return nullptr;
    if (!field->is_object())
        throw WrongType(name);
    const auto value = field->find("value");
    if (value == field->end() || value->is_null())
        return nullptr;
    // Points into the record itself, so it is usable only while the parsed JSON stays alive and
    // unchanged.
    return &*value;
}

qint64 integerValue(const Json *value, qint64 fallback = 0)
{
    if (!value)
        return fallback;
    if (!value->is_number_integer())
        throw WrongType("integer");
    return value->get<qint64>();
}

QString textValue(const Json *value)
{
    if (!value)
        return {};
    if (!value->is_string())
        throw WrongType("text");
    return QString::fromStdString(value->get<std::string>());
}

// Reads a key directly from the object, without the "value" wrapper that fieldValue unpacks.
// Absent and null give nothing; any other non-text throws.
std::optional<QString> optionalText(const Json &object, const char *key)
{
    const auto it = object.find(key);
    if (it == object.end() || it->is_null())
        return std::nullopt;
    if (!it->is_string())
        throw WrongType(key);
    return QString::fromStdString(it->get<std::string>());
}

// Counts milliseconds from the Unix epoch in UTC, so 1500 is 1.5 seconds past midnight on 1
// January 1970. A missing date becomes the epoch itself, not an invalid QDateTime.
QDateTime dateValue(const Json *value)
{
    return QDateTime::fromMSecsSinceEpoch(integerValue(value), Qt::UTC);
}

// The resource field's "value" object, or nothing when there is none.
const Json *resourceValue(const Json &fields, const char *name)
{
    const Json *value = fieldValue(fields, name);
    if (value && !value->is_object())
        throw WrongType(name);
    return value;
}

// The lenient counterpart of optionalText: a wrong type gives nothing instead of throwing.
// parseAssets depends on this, because it calls it outside any try block.
std::optional<QString> textOf(const Json &record, const char *key)
{
    const auto it = record.find(key);
    if (it == record.end() || !it->is_string())
        return std::nullopt;
    return QString::fromStdString(it->get<std::string>());
}

// Only the part before the first point counts, without regard to case or surrounding spaces:
// "con.txt" and "Com1.tar.gz" match, "COM0" and "COM10" do not.
bool isWindowsDeviceName(const QString &name)
{
    const QString base = name.section(u'.', 0, 0).trimmed().toUpper();
    static const QStringList fixed = { u"CON"_s, u"PRN"_s, u"AUX"_s, u"NUL"_s };
    if (fixed.contains(base))
        return true;
    if (base.size() == 4 && (base.startsWith(u"COM"_s) || base.startsWith(u"LPT"_s))) {
        const QChar digit = base.at(3);
        return digit >= u'1' && digit <= u'9';
    }
    return false;
}

} // namespace

QList<PhotoAsset> RecordParser::parseAssets(const Json &records)
{
    QList<PhotoAsset> answer;
    if (!records.is_array())
        return answer;
    // QHash keeps no order, so the names are listed separately to preserve the order of the input.
    QStringList masterOrder;
    QHash<QString, const Json *> masters;
    QHash<QString, const Json *> assets;
    for (const Json &record : records) {
        if (!record.is_object())
            continue;
        const auto type = textOf(record, "recordType");
        const auto name = textOf(record, "recordName");
        if (!type || !name)
            continue;
        if (*type == u"CPLMaster"_s) {
            if (!masters.contains(*name))
                masterOrder.append(*name);
            // The hashes hold pointers into records, which outlives them here. When a master name
            // repeats, the last record wins but keeps the position of the first.
            masters.insert(*name, &record);
        } else if (*type == u"CPLAsset"_s) {
            // Assets are keyed by the master they refer to, not by their own name, so the second
            // pass can look both up with one key. If two assets name the same master, the later
            // one replaces the earlier.
            if (const auto master = masterRefName(record))
                assets.insert(*master, &record);
        }
    }
    for (const QString &name : std::as_const(masterOrder)) {
        const Json *asset = assets.value(name);
        if (!asset)
            continue;
        if (auto parsed = parsePair(*asset, *masters.value(name)))
            answer.append(std::move(*parsed));
    }
    return answer;
}

// Catches the throw of a malformed field here, so that an unreadable reference leaves out this
// asset and the indexing loop goes on.
std::optional<QString> RecordParser::masterRefName(const Json &asset)
{
    try {
        const Json *ref = fieldValue(fieldsOf(asset), "masterRef");
        if (!ref || !ref->is_object())
            return std::nullopt;
        return textOf(*ref, "recordName");
    } catch (const std::exception &) {
        return std::nullopt;
    }
}

// All or nothing: a wrong type in any field read here discards the whole pair instead of returning
// a half-filled asset. Missing fields do not; they leave zero, empty text or the epoch.
std::optional<PhotoAsset> RecordParser::parsePair(const Json &asset, const Json &master)
{
    try {
        const Json &assetFields = fieldsOf(asset);
        const Json &masterFields = fieldsOf(master);
        PhotoAsset photo;
        photo.recordName = QString::fromStdString(asset.at("recordName").get<std::string>());
        photo.masterRecordName = QString::fromStdString(master.at("recordName").get<std::string>());
        photo.assetDate = dateValue(fieldValue(assetFields, "assetDate"));
        photo.addedDate = dateValue(fieldValue(assetFields, "addedDate"));
        photo.itemType = textValue(fieldValue(masterFields, "itemType"));
        // Needs masterRecordName and itemType already set, since the fallback name is built from
        // them.
        photo.filename = decodeMasterFilename(masterFields, photo.masterRecordName, photo.itemType);
        photo.width = static_cast<int>(integerValue(fieldValue(masterFields, "resOriginalWidth")));
        photo.height = static_cast<int>(integerValue(fieldValue(masterFields, "resOriginalHeight")));
        if (const Json *original = resourceValue(masterFields, "resOriginalRes"))
            photo.size = integerValue(original->contains("size") ? &original->at("size") : nullptr);
        photo.assetType = assetTypeFromItemType(photo.itemType);
        photo.isLivePhoto
            = masterFields.contains("resOriginalVidComplRes") || assetFields.contains("resOriginalVidComplRes");

        for (const VersionField &field : versionFields()) {
            // The master decides when it holds the key, even without a value.
            const Json &owner = masterFields.contains(field.resourceField) ? masterFields : assetFields;
            // Ownership was settled by the key alone. If the master holds the key with a null
            // value, this is null and the version is skipped, even when the asset has a usable
            // resource.
            const Json *value = resourceValue(owner, field.resourceField);
            if (!value)
                continue;
            AssetVersionInfo info;
            const auto size = value->find("size");
            info.size = integerValue(size != value->end() && !size->is_null() ? &*size : nullptr);
            info.fileChecksum = optionalText(*value, "fileChecksum");
            // Unlike the resource, the file type is chosen by value: a master key without a value
            // still lets the asset's entry be used.
            const Json *fileType = fieldValue(masterFields, field.fileTypeField);
            if (!fileType)
                fileType = fieldValue(assetFields, field.fileTypeField);
            if (fileType)
                info.fileType = textValue(fileType);
            photo.versions[field.version] = info;
        }
        return photo;
    } catch (const std::exception &) {
        return std::nullopt;
    }
}

// A missing field, a failed decoding and a name with nothing usable left, such as "..", all end at
// the fallback, so the caller gets a name in every case. A field without a textual "type" is read
// as "STRING".
QString RecordParser::decodeMasterFilename(const Json &masterFields, const QString &masterRecordName,
                                           const QString &itemType)
{
    const auto field = masterFields.find("filenameEnc");
    if (field != masterFields.end() && field->is_object()) {
        const auto value = field->find("value");
        if (value != field->end() && !value->is_null()) {
            QString encoding = u"STRING"_s;
            if (const auto type = field->find("type"); type != field->end() && type->is_string())
                encoding = QString::fromStdString(type->get<std::string>());
            if (const auto decoded = decodeFilename(*value, encoding)) {
                if (const auto safe = safeComponent(*decoded))
                    return *safe;
            }
        }
    }
    return fallbackFilename(masterRecordName, itemType);
}

std::optional<QString> RecordParser::decodeFilename(const Json &value, const QString &encoding)
{
    if (!value.is_string())
        return std::nullopt;
    const QByteArray text = QByteArray::fromStdString(value.get<std::string>());
    if (encoding == u"STRING"_s)
        return QString::fromUtf8(text);
    if (encoding != u"ENCRYPTED_BYTES"_s)
        return std::nullopt;
    // By default Qt skips invalid Base64 characters and returns what is left; the flag makes such
    // input fail instead of yielding a garbled name.
    const auto decoded = QByteArray::fromBase64Encoding(text, QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return std::nullopt;
    QStringDecoder utf8(QStringDecoder::Utf8);
    // The conversion runs when the result is assigned to the QString, so hasError() must be asked
    // after this line.
    QString name = utf8.decode(decoded.decoded);
    if (utf8.hasError())
        return std::nullopt;
    return name;
}

// With "public.jpeg", the record name "AbC/12+xyz==QQ" is cut to "AbC/12+xyz==" and becomes
// "AbC_12_xyz__.JPG".
QString RecordParser::fallbackFilename(const QString &recordName, const QString &itemType)
{
    QString name;
    for (const QChar c : recordName.left(12)) {
        const bool plain = (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9');
        name.append(plain ? c : u'_');
    }
    return name + u'.' + extensionFromItemType(itemType);
}

// Searches for words inside the type, ignoring case, so "com.apple.quicktime-movie" is a movie.
// Anything unmatched, including an empty type, counts as an image.
AssetType RecordParser::assetTypeFromItemType(const QString &itemType)
{
    const QString lower = itemType.toLower();
    for (const QString &word : { u"movie"_s, u"video"_s, u"mpeg-4"_s, u"m4v"_s }) {
        if (lower.contains(word))
            return AssetType::movie;
    }
    return AssetType::image;
}

QString RecordParser::extensionFromItemType(const QString &itemType)
{
    static const QHash<QString, QString> extensions = {
        { u"public.heic"_s, u"HEIC"_s },
        { u"public.heif"_s, u"HEIF"_s },
        { u"public.jpeg"_s, u"JPG"_s },
        { u"public.png"_s, u"PNG"_s },
        { u"com.apple.quicktime-movie"_s, u"MOV"_s },
        { u"com.adobe.raw-image"_s, u"DNG"_s },
        { u"com.canon.cr2-raw-image"_s, u"CR2"_s },
        { u"com.canon.crw-raw-image"_s, u"CRW"_s },
        { u"com.sony.arw-raw-image"_s, u"ARW"_s },
        { u"com.fuji.raw-image"_s, u"RAF"_s },
        { u"com.panasonic.rw2-raw-image"_s, u"RW2"_s },
        { u"com.nikon.nrw-raw-image"_s, u"NRW"_s },
        { u"com.pentax.raw-image"_s, u"PEF"_s },
        { u"com.nikon.raw-image"_s, u"NEF"_s },
        { u"com.olympus.raw-image"_s, u"ORF"_s },
        { u"com.canon.cr3-raw-image"_s, u"CR3"_s },
        { u"com.olympus.or-raw-image"_s, u"ORI"_s },
        { u"public.mpeg-4"_s, u"MP4"_s },
        { u"com.apple.m4v-video"_s, u"M4V"_s },
    };
    // The match is exact and case-sensitive; an unlisted or empty type gets JPG.
    return extensions.value(itemType, u"JPG"_s);
}

std::optional<QString> RecordParser::safeComponent(const QString &name)
{
    QString safe;
    safe.reserve(name.size());
    for (const QChar c : name) {
        const bool separator = c == u'/' || c == u'\\';
        const bool control = c.unicode() < 0x20 || c.unicode() == 0x7f;
        const bool refusedByWindows = QStringView(u"<>:\"|?*").contains(c);
        safe.append(separator || control || refusedByWindows ? u'_' : c);
    }
    // Windows drops trailing points and spaces, so two names would meet in one file there.
    const auto dropTrailing = [](QString &text) {
        while (!text.isEmpty() && (text.back() == u'.' || text.back() == u' '))
            text.chop(1);
    };
    if (safe != u"."_s && safe != u".."_s)
        dropTrailing(safe);
    if (safe.isEmpty() || safe == u"."_s || safe == u".."_s)
        return std::nullopt;
    // Checked after trimming, and before the length limit so that the added "_" is counted in it.
    if (isWindowsDeviceName(safe))
        safe.prepend(u'_');
    constexpr int maxBytes = 255;
    if (safe.toUtf8().size() > maxBytes) {
        const qsizetype dot = safe.lastIndexOf(u'.');
        // The extension includes its point and may have at most 16 UTF-16 units. A longer tail, or
        // a point at the very start, is treated as part of the base and may be cut.
        const QString extension = dot > 0 && safe.size() - dot <= 16 ? safe.mid(dot) : QString();
        QString base = safe.left(safe.size() - extension.size());
        // The limit is in bytes while chop() removes UTF-16 units, so the size is measured again
        // each round. 200 times "é" plus ".jpg" is 404 bytes and shrinks to 125 times "é" plus
        // ".jpg", 254 bytes.
        while (!base.isEmpty() && (base + extension).toUtf8().size() > maxBytes) {
            base.chop(1);
            // Removing the low half of a surrogate pair would leave a lone high half, which is not
            // valid text, so that goes too.
            if (!base.isEmpty() && base.back().isHighSurrogate())
                base.chop(1);
        }
        safe = base + extension;
        // The cut may have exposed a new trailing point or space.
        dropTrailing(safe);
    }
    return safe;
}

} // namespace lumafold
