/*
 * Checks the limit texts of a job configuration and carries its filter keys to a preset's JSON
 * text and back. The three small readers share one contract: they return false for a value of the
 * wrong kind, and readFilterPresetJson() chains them with &&, so the first bad key stops the
 * reading. The key names in filterPresetJson() and readFilterPresetJson() must stay the same,
 * since a key the reader does not find counts as empty and raises no error.
 */
#include "view/filters/FilterPageRules.h"

#include "l10n/AppLocalizations.h"
#include "util/RcloneUnits.h"

#include <nlohmann/json.hpp>

using namespace Qt::Literals::StringLiterals;
using PresetJson = nlohmann::ordered_json;

namespace {

PresetJson presetTextList(const QStringList &list)
{
    PresetJson array = PresetJson::array();
    for (const QString &item : list)
        array.push_back(item.toStdString());
    return array;
}

// A missing key and a JSON null both succeed with an empty text. The kind is tested before get(),
// which would throw for a value that is no string.
bool presetReadText(const PresetJson &object, const char *key, QString &out)
{
    const auto it = object.find(key);
    if (it == object.end() || it->is_null()) {
        out.clear();
        return true;
    }
    if (!it->is_string())
        return false;
    out = QString::fromStdString(it->get<std::string>());
    return true;
}

bool presetReadBool(const PresetJson &object, const char *key, bool &out)
{
    const auto it = object.find(key);
    if (it == object.end() || it->is_null()) {
        out = false;
        return true;
    }
    if (!it->is_boolean())
        return false;
    out = it->get<bool>();
    return true;
}

// The list is emptied first and filled as the items pass, so after a failure it may hold the items
// before the bad one; the caller must then discard it.
bool presetReadList(const PresetJson &object, const char *key, QStringList &out)
{
    out.clear();
    const auto it = object.find(key);
    if (it == object.end() || it->is_null())
        return true;
    if (!it->is_array())
        return false;
    for (const auto &item : *it) {
        if (!item.is_string())
            return false;
        out.append(QString::fromStdString(item.get<std::string>()));
    }
    return true;
}

} // namespace

namespace filterpagerules {

std::optional<FilterLimitError> validateLimits(const JobConfig &config)
{
    // A typed 10 is tested as 10M. A blank text needs its own test, because the parser would
    // otherwise be handed little more than the letter M.
    if (config.maxSizeEnabled
        && (config.maxSize.trimmed().isEmpty() || !rcloneunits::parseSize(config.maxSize + u"M"_s)))
        return FilterLimitError { FilterLimit::maxSize, config.maxSize };
    if (config.maxAgeEnabled && !rcloneunits::parseDuration(config.maxAge))
        return FilterLimitError { FilterLimit::maxAge, config.maxAge };
    if (config.maxDepthEnabled && !rcloneunits::parseInteger(config.maxDepth))
        return FilterLimitError { FilterLimit::maxDepth, config.maxDepth };
    return std::nullopt;
}

QString limitErrorText(const FilterLimitError &error, const AppLocalizations *l10n)
{
    switch (error.limit) {
    case FilterLimit::maxSize:
        return l10n->filterMaxSizeInvalid(error.text);
    case FilterLimit::maxAge:
        return l10n->filterMaxAgeInvalid(error.text);
    case FilterLimit::maxDepth:
        break;
    }
    return l10n->filterMaxDepthInvalid(error.text);
}

QString filterPresetJson(const JobConfig &config)
{
    // The ordered JSON type keeps the order of insertion, so the order of these assignments is the
    // order of the keys in the text.
    PresetJson json = PresetJson::object();
    json["maxSize"] = config.maxSize.toStdString();
    json["maxSizeEnabled"] = config.maxSizeEnabled;
    json["maxAge"] = config.maxAge.toStdString();
    json["maxAgeEnabled"] = config.maxAgeEnabled;
    json["maxDepth"] = config.maxDepth.toStdString();
    json["maxDepthEnabled"] = config.maxDepthEnabled;
    json["excludeRules"] = presetTextList(config.excludeRules);
    json["excludeRulesEnabled"] = presetTextList(config.excludeRulesEnabled);
    return QString::fromStdString(json.dump());
}

bool readFilterPresetJson(const QString &text, JobConfig &config)
{
    // The last argument turns parse exceptions off: malformed text gives a discarded value
    // instead.
    const PresetJson json = PresetJson::parse(text.toStdString(), nullptr, false);
    if (json.is_discarded() || !json.is_object())
        return false;
    // The readers write as they go, so they work on a copy: a bad sixth key leaves config without
    // the first five. The copy also carries over the configuration's other fields.
    JobConfig read = config;
    const bool ok = presetReadText(json, "maxSize", read.maxSize)
        && presetReadBool(json, "maxSizeEnabled", read.maxSizeEnabled) && presetReadText(json, "maxAge", read.maxAge)
        && presetReadBool(json, "maxAgeEnabled", read.maxAgeEnabled) && presetReadText(json, "maxDepth", read.maxDepth)
        && presetReadBool(json, "maxDepthEnabled", read.maxDepthEnabled)
        && presetReadList(json, "excludeRules", read.excludeRules)
        && presetReadList(json, "excludeRulesEnabled", read.excludeRulesEnabled);
    if (!ok)
        return false;
    config = read;
    return true;
}

} // namespace filterpagerules
