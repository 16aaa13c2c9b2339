/*
 * Carries one batch step between three shapes: the editor's struct, the engine's step with its
 * string map, and JSON for export and import. Saving writes the keys that suit the step's type and
 * packs the other filled-in fields under one private key; loading unpacks that key first, then
 * reads the merged map. Import accepts two layouts, a full one recognised by a "type" member,
 * which is also what export writes, and a short one built around "op". The decoding helpers shared
 * by loading and import answer missing or malformed input with defaults instead of errors.
 */
#include "controller/batch/BatchEditorStep.h"

#include "controller/batch/BatchOperationCatalogue.h"
#include "l10n/AppLocalizations.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

using namespace Qt::Literals::StringLiterals;

namespace {

// Fields that the engine's keys of a type do not carry travel in this one private key, so that a step
// whose operation was changed keeps what the user typed through a save and a reload.
const QString kEditorFieldsKey = u"_editor"_s;

// Step parameters hold only strings, so a list travels as JSON text. A flag containing a space
// therefore survives, and an empty list is stored as "[]". decodeListString reads it back.
QString jsonArrayText(const QStringList &list)
{
    return QString::fromUtf8(QJsonDocument(QJsonArray::fromStringList(list)).toJson(QJsonDocument::Compact));
}

// The counterpart of decodeStringMap; an empty map becomes "{}".
QString jsonObjectText(const QMap<QString, QString> &map)
{
    QJsonObject object;
    for (auto it = map.begin(); it != map.end(); ++it)
        object.insert(it.key(), it.value());
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

// The whole trimmed text must be an int: " 5 " gives 5, while "", "5s", "2.5" and an out-of-range
// number give the fallback. Negative numbers pass through unchanged.
int editorIntOf(const QString &text, int fallback)
{
    bool ok = false;
    const int value = text.trimmed().toInt(&ok);
    return ok ? value : fallback;
}

// The pointer refers into `map`, so it is valid only while that object lives unchanged. A member
// that is present but null gives a non-null pointer to a JSON null; callers that treat null as
// missing must test for it.
const BatchJson *editorMember(const BatchJson &map, const char *key)
{
    if (!map.is_object())
        return nullptr;
    const auto it = map.find(key);
    return it == map.end() ? nullptr : &*it;
}

// Missing and null members both come back as empty text; use editorFirstText where the difference
// from an empty string matters.
QString editorText(const BatchJson &map, const char *key)
{
    const BatchJson *value = editorMember(map, key);
    return value ? batchJsonText(*value) : QString();
}

// The text of the first of the keys that is present and not null.
std::optional<QString> editorFirstText(const BatchJson &map, std::initializer_list<const char *> keys)
{
    // Presence decides, not content: with "name" set to "" and "stepName" set to "A", the result
    // is the empty string, while a null "name" moves on to "A".
    for (const char *key : keys) {
        const BatchJson *value = editorMember(map, key);
        if (value && !value->is_null())
            return batchJsonText(*value);
    }
    return std::nullopt;
}

// Together with isTwoEndpoint this selects the parameter keys toBatchStep writes. A type listed
// neither here nor as sleep counts as two-endpoint, so a new type that works on a single path has
// to be added here.
bool isOneEndpoint(BatchStepType type)
{
    using T = BatchStepType;
    return type == T::mkdir || type == T::delete_ || type == T::deleteFile || type == T::purge || type == T::rmdirs
        || type == T::filelist;
}

bool isTwoEndpoint(BatchStepType type)
{
    return !isOneEndpoint(type) && type != BatchStepType::sleep;
}

} // namespace

// Strings come back without quotes, null as empty text, and numbers, arrays and objects as compact
// JSON, so 5 gives "5".
QString batchJsonText(const BatchJson &value)
{
    if (value.is_null())
        return QString();
    if (value.is_string())
        return QString::fromStdString(value.get<std::string>());
    if (value.is_boolean())
        return value.get<bool>() ? u"true"_s : u"false"_s;
    // The replace handler substitutes invalid UTF-8 inside nested strings; the default handler
    // would throw.
    return QString::fromStdString(value.dump(-1, ' ', false, BatchJson::error_handler_t::replace));
}

// The id and the order are left for the caller to set, as fromImportMap does; fields not assigned
// here keep the struct's defaults.
BatchEditorStep BatchEditorStep::fromType(BatchStepType type)
{
    // A new step is named in the interface language; the name is saved as it stands, like a typed one.
    const AppLocalizations &l10n = *AppLocalizations::of(nullptr);
    BatchEditorStep step;
    step.type = type;
    step.name = BatchCatalogue::operationTitle(type, l10n);
    step.description = BatchCatalogue::operationDescription(type, l10n);
    return step;
}

// The order comes from the argument, not from the struct's own `order`, so the caller's current
// position in the list is what gets saved.
BatchStep BatchEditorStep::toBatchStep(int stepOrder) const
{
    BatchStep step;
    step.id = id;
    step.type = type;
    step.order = stepOrder;
    QMap<QString, QString> &p = step.parameters;
    p.insert(u"_name"_s, name);
    p.insert(u"_description"_s, description);
    p.insert(u"_flags"_s, jsonArrayText(flags));
    p.insert(u"_syncFlags"_s, jsonArrayText(syncFlags));
    p.insert(u"_flagValues"_s, jsonObjectText(flagValues));
    p.insert(u"_dryRun"_s, dryRun ? u"true"_s : u"false"_s);
    p.insert(u"_customFlags"_s, customFlags);
    p.insert(u"_transfers"_s, transfers);
    p.insert(u"_checkers"_s, checkers);
    p.insert(u"_bwLimit"_s, bwLimit);
    p.insert(u"_include"_s, include);
    p.insert(u"_exclude"_s, exclude);
    p.insert(u"_minAge"_s, minAge);
    p.insert(u"_maxAge"_s, maxAge);
    p.insert(u"_minSize"_s, minSize);
    p.insert(u"_maxSize"_s, maxSize);
    p.insert(u"error_policy"_s, errorPolicy);
    p.insert(u"retry_count"_s, QString::number(retryCount));
    p.insert(u"retry_delay_sec"_s, QString::number(retryDelaySec));
    p.insert(u"leave_root"_s, leaveRoot ? u"true"_s : u"false"_s);

    QJsonObject extra;
    // Empty values are dropped because a missing key is read back as empty text, so nothing is
    // lost.
    const auto keep = [&extra](const QString &key, const QString &value) {
        if (!value.isEmpty())
            extra.insert(key, value);
    };
    if (isOneEndpoint(type)) {
        p.insert(u"remote"_s, remote);
        // A Mkdir step with a folder name (from a file or a template) makes that folder under its path, as
        // the preview and the exported script show it; the path as typed stays the editor's.
        if (type == BatchStepType::mkdir && !folderName.isEmpty()) {
            // With path "a/b" and folder name "c" the engine gets "a/b/c"; with an empty path it
            // gets just "c".
            p.insert(u"path"_s, path.isEmpty() ? folderName : path + u"/"_s + folderName);
            // Stored even when the path is empty. Otherwise a reload would take the joined "c" as
            // the parent, and the next save would turn it into "c/c".
            extra.insert(u"mkdir_parent"_s, path);
        } else {
            p.insert(u"path"_s, path);
        }
        if (type == BatchStepType::filelist)
            p.insert(u"pattern"_s, pattern);
    } else if (isTwoEndpoint(type)) {
        p.insert(u"src_remote"_s, srcRemote);
        p.insert(u"src_path"_s, srcPath);
        p.insert(u"dst_remote"_s, dstRemote);
        p.insert(u"dst_path"_s, dstPath);
    } else {
        p.insert(u"sleep_seconds"_s, QString::number(sleepSeconds));
    }
    // A sleep step is neither one- nor two-endpoint, so it passes through both this block and the
    // next and keeps all six endpoint fields.
    if (!isOneEndpoint(type)) {
        keep(u"remote"_s, remote);
        keep(u"path"_s, path);
    }
    if (!isTwoEndpoint(type)) {
        keep(u"src_remote"_s, srcRemote);
        keep(u"src_path"_s, srcPath);
        keep(u"dst_remote"_s, dstRemote);
        keep(u"dst_path"_s, dstPath);
    }
    if (type != BatchStepType::filelist)
        keep(u"pattern"_s, pattern);
    // 10 is what fromBatchStep assumes when the key is absent, so only other values need storing.
    // A sleep step has already written its own under the engine key.
    if (type != BatchStepType::sleep && sleepSeconds != 10)
        extra.insert(u"sleep_seconds"_s, QString::number(sleepSeconds));
    // The engine makes a Mkdir step's folder from its path alone; the extra name is the editor's.
    keep(u"folder_name"_s, folderName);
    if (!extra.isEmpty())
        p.insert(kEditorFieldsKey, QString::fromUtf8(QJsonDocument(extra).toJson(QJsonDocument::Compact)));
    return step;
}

BatchEditorStep BatchEditorStep::fromBatchStep(const BatchStep &source)
{
    QMap<QString, QString> p = source.parameters;
    // What the engine's keys lack comes back from the editor's own key; an engine key always wins.
    const QJsonObject extra = QJsonDocument::fromJson(p.value(kEditorFieldsKey).toUtf8()).object();
    for (auto it = extra.begin(); it != extra.end(); ++it) {
        // The test is for presence, so an engine key holding an empty string still beats the
        // stored one.
        if (!p.contains(it.key()) && it.value().isString())
            p.insert(it.key(), it.value().toString());
    }
    const AppLocalizations &l10n = *AppLocalizations::of(nullptr);
    BatchEditorStep step;
    step.id = source.id;
    step.type = source.type;
    step.order = source.order;
    step.flags = decodeListString(p.value(u"_flags"_s));
    step.syncFlags = decodeListString(p.value(u"_syncFlags"_s));
    step.flagValues = decodeStringMap(p.value(u"_flagValues"_s));
    const QString storedName = p.value(u"_name"_s);
    // The trim is only for the blank test; a stored name keeps its surrounding spaces. A blank one
    // takes the title in the current interface language, which the next save then stores as
    // ordinary text.
    step.name = storedName.trimmed().isEmpty() ? BatchCatalogue::operationTitle(source.type, l10n) : storedName;
    const QString storedDescription = p.value(u"_description"_s);
    step.description = storedDescription.trimmed().isEmpty() ? BatchCatalogue::operationDescription(source.type, l10n)
                                                             : storedDescription;
    step.srcRemote = p.value(u"src_remote"_s);
    step.srcPath = p.value(u"src_path"_s);
    step.dstRemote = p.value(u"dst_remote"_s);
    step.dstPath = p.value(u"dst_path"_s);
    step.remote = p.value(u"remote"_s);
    step.path = p.value(u"path"_s);
    step.folderName = p.value(u"folder_name"_s);
    // Undoes the join made on saving: "a/b/c" goes back to "a/b" with folder name "c". Without
    // this the next save would append the folder again and give "a/b/c/c". A step lacking the
    // stored parent keeps its engine path.
    if (step.type == BatchStepType::mkdir && !step.folderName.isEmpty() && extra.contains(u"mkdir_parent"_s))
        step.path = extra.value(u"mkdir_parent"_s).toString();
    step.pattern = p.value(u"pattern"_s);
    step.dryRun = p.value(u"_dryRun"_s, u"false"_s).toLower() == u"true"_s;
    step.customFlags = p.value(u"_customFlags"_s);
    step.transfers = p.value(u"_transfers"_s);
    step.checkers = p.value(u"_checkers"_s);
    step.bwLimit = p.value(u"_bwLimit"_s);
    step.include = p.value(u"_include"_s);
    step.exclude = p.value(u"_exclude"_s);
    step.minAge = p.value(u"_minAge"_s);
    step.maxAge = p.value(u"_maxAge"_s);
    step.minSize = p.value(u"_minSize"_s);
    step.maxSize = p.value(u"_maxSize"_s);
    // Two defaults are at work: the one in value() covers a missing key, the one in editorIntOf
    // covers text that is not a number.
    step.sleepSeconds = editorIntOf(p.value(u"sleep_seconds"_s, u"10"_s), 10);
    step.errorPolicy = p.value(u"error_policy"_s, u"stop"_s);
    step.retryCount = editorIntOf(p.value(u"retry_count"_s, u"3"_s), 3);
    step.retryDelaySec = editorIntOf(p.value(u"retry_delay_sec"_s, u"30"_s), 30);
    // A missing key means true, but a key that is present with anything other than "true", in any
    // letter case, means false.
    step.leaveRoot = p.value(u"leave_root"_s, u"true"_s).toLower() == u"true"_s;
    return step;
}

// Every field listed here is written whatever the step's type, with numbers and booleans as native
// JSON. The keys must match those read in the "type" branch of fromImportMap. The order is not
// written, since import takes it from the position.
BatchEditorStep::Json BatchEditorStep::toExportMap() const
{
    const auto text = [](const QString &value) { return value.toStdString(); };
    const auto list = [](const QStringList &values) {
        // Made an array explicitly, because a default value is null and an empty list would then
        // export as null instead of [].
        BatchJson array = BatchJson::array();
        for (const QString &value : values)
            array.push_back(value.toStdString());
        return array;
    };
    BatchJson values = BatchJson::object();
    for (auto it = flagValues.begin(); it != flagValues.end(); ++it)
        values[it.key().toStdString()] = it.value().toStdString();
    BatchJson map = BatchJson::object();
    map["id"] = text(id);
    map["type"] = text(BatchStepTypeExtension::storedName(type));
    map["name"] = text(name);
    map["description"] = text(description);
    map["srcRemote"] = text(srcRemote);
    map["srcPath"] = text(srcPath);
    map["dstRemote"] = text(dstRemote);
    map["dstPath"] = text(dstPath);
    map["remote"] = text(remote);
    map["path"] = text(path);
    map["folderName"] = text(folderName);
    map["pattern"] = text(pattern);
    map["sleepSeconds"] = sleepSeconds;
    map["flags"] = list(flags);
    map["syncFlags"] = list(syncFlags);
    map["flagValues"] = values;
    map["dryRun"] = dryRun;
    map["customFlags"] = text(customFlags);
    map["transfers"] = text(transfers);
    map["checkers"] = text(checkers);
    map["bwLimit"] = text(bwLimit);
    map["include"] = text(include);
    map["exclude"] = text(exclude);
    map["minAge"] = text(minAge);
    map["maxAge"] = text(maxAge);
    map["minSize"] = text(minSize);
    map["maxSize"] = text(maxSize);
    map["errorPolicy"] = text(errorPolicy);
    map["retryCount"] = retryCount;
    map["retryDelaySec"] = retryDelaySec;
    map["leaveRoot"] = leaveRoot;
    return map;
}

// `index` is zero-based, so the first step without an id becomes "step1". A value that is not an
// object has no members to find and ends up as a copyFolder step with catalogue texts.
BatchEditorStep BatchEditorStep::fromImportMap(const BatchJson &map, int index)
{
    const QString positionalId = u"step"_s + QString::number(index + 1);
    const BatchJson *typeValue = editorMember(map, "type");
    // Mere presence selects the full layout: a null or unknown type still goes this way and
    // becomes copyFolder.
    if (typeValue) {
        const QString typeName = typeValue->is_null() ? u"copyFolder"_s : batchJsonText(*typeValue);
        const BatchStepType type = BatchStepTypeExtension::fromString(typeName).value_or(BatchStepType::copyFolder);
        BatchEditorStep step = fromType(type);
        step.id = editorFirstText(map, { "id" }).value_or(positionalId);
        step.order = index;
        // The catalogue name set by fromType stays unless a key supplies one; an explicit empty
        // string does replace it.
        if (const auto name = editorFirstText(map, { "name", "stepName" }))
            step.name = *name;
        if (const auto description = editorFirstText(map, { "description", "desc" }))
            step.description = *description;
        const std::pair<QString BatchEditorStep::*, const char *> texts[] = {
            { &BatchEditorStep::srcRemote, "srcRemote" },     { &BatchEditorStep::srcPath, "srcPath" },
            { &BatchEditorStep::dstRemote, "dstRemote" },     { &BatchEditorStep::dstPath, "dstPath" },
            { &BatchEditorStep::remote, "remote" },           { &BatchEditorStep::path, "path" },
            { &BatchEditorStep::folderName, "folderName" },   { &BatchEditorStep::pattern, "pattern" },
            { &BatchEditorStep::customFlags, "customFlags" }, { &BatchEditorStep::transfers, "transfers" },
            { &BatchEditorStep::checkers, "checkers" },       { &BatchEditorStep::bwLimit, "bwLimit" },
            { &BatchEditorStep::include, "include" },         { &BatchEditorStep::exclude, "exclude" },
            { &BatchEditorStep::minAge, "minAge" },           { &BatchEditorStep::maxAge, "maxAge" },
            { &BatchEditorStep::minSize, "minSize" },         { &BatchEditorStep::maxSize, "maxSize" },
        };
        // Assigns unconditionally, so a missing member leaves the field empty.
        for (const auto &[field, key] : texts)
            step.*field = editorText(map, key);
        // Going through text lets both 5 and "5" be accepted; a missing member gives empty text
        // and so the fallback.
        step.sleepSeconds = editorIntOf(editorText(map, "sleepSeconds"), 10);
        step.retryCount = editorIntOf(editorText(map, "retryCount"), 3);
        step.retryDelaySec = editorIntOf(editorText(map, "retryDelaySec"), 30);
        // value() throws on anything but an object; finding "type" above has already proved that
        // `map` is one.
        step.flags = toStringList(map.value("flags", BatchJson()));
        step.syncFlags = toStringList(map.value("syncFlags", BatchJson()));
        step.flagValues = toStringMapFromDynamic(map.value("flagValues", BatchJson()));
        const BatchJson *dry = editorMember(map, "dryRun");
        // Only a JSON true switches this on; the string "true" does not.
        step.dryRun = dry && dry->is_boolean() && dry->get<bool>();
        step.errorPolicy = editorFirstText(map, { "errorPolicy" }).value_or(u"stop"_s);
        const BatchJson *leave = editorMember(map, "leaveRoot");
        // The opposite default: only a JSON false switches it off, so a missing member, null or
        // the string "false" leaves it true.
        step.leaveRoot = !(leave && leave->is_boolean() && !leave->get<bool>());
        return step;
    }
    const BatchStepType type = mapOpToType(editorFirstText(map, { "op" }).value_or(u"copy"_s));
    BatchEditorStep step = fromType(type);
    step.id = positionalId;
    step.order = index;
    if (const auto name = editorFirstText(map, { "name" }))
        step.name = *name;
    if (const auto description = editorFirstText(map, { "desc" }))
        step.description = *description;
    step.srcRemote = editorText(map, "srcR");
    step.srcPath = editorText(map, "src");
    step.dstRemote = editorText(map, "dstR");
    step.dstPath = editorText(map, "dst");
    // The source keys double as the single endpoint: op "purge" with srcR "r" and src "x" gives
    // remote "r" and path "x". A "remote" or "path" that is present and not null takes precedence.
    step.remote = editorFirstText(map, { "remote", "srcR" }).value_or(QString());
    step.path = editorFirstText(map, { "path", "src" }).value_or(QString());
    // Unlike in the branch above, `map` may be something other than an object here, hence the
    // check before value().
    step.flags = toStringList(map.is_object() ? map.value("flags", BatchJson()) : BatchJson());
    step.errorPolicy = editorFirstText(map, { "error" }).value_or(u"stop"_s);
    return step;
}

// Text that is not JSON is split on whitespace, so "--a --b" gives two entries. Text that parses
// as JSON but is no array, such as "5" or "true", gives an empty list.
QStringList BatchEditorStep::decodeListString(const QString &text)
{
    if (text.trimmed().isEmpty())
        return {};
    // With exceptions turned off, a parse error shows up as a discarded value, tested below.
    const BatchJson decoded = BatchJson::parse(text.toStdString(), nullptr, false);
    if (decoded.is_discarded()) {
        static const QRegularExpression blanks(u"\\s+"_s);
        return text.split(blanks, Qt::SkipEmptyParts);
    }
    return decoded.is_array() ? toStringList(decoded) : QStringList();
}

// There is no plain-text fallback as for lists: anything that is not a JSON object gives an empty
// map.
QMap<QString, QString> BatchEditorStep::decodeStringMap(const QString &text)
{
    if (text.trimmed().isEmpty())
        return {};
    const BatchJson decoded = BatchJson::parse(text.toStdString(), nullptr, false);
    if (decoded.is_discarded())
        return {};
    return toStringMapFromDynamic(decoded);
}

QStringList BatchEditorStep::toStringList(const BatchJson &value)
{
    if (value.is_null())
        return {};
    // A lone value becomes a single entry and is not split, so the string "--a b" stays one flag.
    if (!value.is_array())
        return { batchJsonText(value) };
    QStringList list;
    for (const BatchJson &element : value)
        list << batchJsonText(element);
    return list;
}

// Values that are not strings are converted to text: a member n holding 4 is stored as "4".
QMap<QString, QString> BatchEditorStep::toStringMapFromDynamic(const BatchJson &value)
{
    QMap<QString, QString> map;
    if (!value.is_object())
        return map;
    for (auto it = value.begin(); it != value.end(); ++it)
        map.insert(QString::fromStdString(it.key()), batchJsonText(it.value()));
    return map;
}

// Matching ignores letter case, so "DeleteFile" finds "deletefile". Whatever is not in the table,
// "copy" included, becomes copyFolder.
BatchStepType BatchEditorStep::mapOpToType(const QString &op)
{
    using T = BatchStepType;
    const QString name = op.toLower();
    static const std::pair<const char16_t *, BatchStepType> names[] = {
        { u"sync", T::sync },     { u"check", T::check },           { u"move", T::move },
        { u"rename", T::rename }, { u"delete", T::delete_ },        { u"purge", T::purge },
        { u"mkdir", T::mkdir },   { u"rmdirs", T::rmdirs },         { u"filelist", T::filelist },
        { u"sleep", T::sleep },   { u"deletefile", T::deleteFile },
    };
    for (const auto &[text, type] : names) {
        if (name == QStringView(text))
            return type;
    }
    return T::copyFolder;
}
