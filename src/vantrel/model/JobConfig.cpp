/*
 * Writes a JobConfig as compact JSON and reads it back. Reading goes through KeyReader, which
 * remembers the first failure and turns every later read into a no-op, so readJobConfig can list
 * its keys plainly and check once at the end. Values are written into the caller's config as they
 * are read, not gathered first. Whether the numbers are usable is a separate question, answered by
 * jobConfigRangeError.
 */
#include "model/JobConfig.h"
#include "util/JsonNumber.h"

#include <limits>

#include <nlohmann/json.hpp>

using namespace Qt::Literals::StringLiterals;
using Json = nlohmann::ordered_json;

namespace {

// The JSON library works on UTF-8 and its dump() throws on text that is not.
std::string jobConfigUtf8(const QString &text)
{
    return text.toStdString();
}

// Keeps no remote (null) apart from an empty name ("").
Json jsonOptionalText(const std::optional<QString> &text)
{
    return text ? Json(jobConfigUtf8(*text)) : Json(nullptr);
}

Json textList(const QStringList &list)
{
    Json array = Json::array();
    for (const QString &item : list)
        array.push_back(jobConfigUtf8(item));
    return array;
}

// Takes out plain spaces only, not tabs: "1, 15" becomes "1,15".
QString withoutBlanks(QString text)
{
    return text.remove(u' ');
}

// Reads the keys in order; each reader stops the walk at the first value of the wrong kind.
class KeyReader
{
public:
    // Only a reference is kept, so the JSON object must outlive the reader.
    explicit KeyReader(const Json &object)
        : m_object(object)
    {
    }

    bool failed() const { return !m_error.isEmpty(); }
    const QString &error() const { return m_error; }

    // A missing or null key sets out to the fallback, which is the empty string unless one is
    // given; a wrong kind leaves out as it was.
    void text(const char *key, QString &out, const QString &fallback = {})
    {
        const Json *value = next(key);
        if (!value)
            return;
        if (value->is_null()) {
            out = fallback;
        } else if (value->is_string()) {
            out = QString::fromStdString(value->get<std::string>());
        } else {
            fail(key, "a string");
        }
    }

    void jsonOptionalText(const char *key, std::optional<QString> &out)
    {
        QString text;
        const bool before = failed();
        // Read into a local first, so that a wrong kind leaves out untouched. The local hides the
        // method of the same name, hence this->.
        this->text(key, text);
        if (!before && !failed())
            out = text;
    }

    void integer(const char *key, int &out, int fallback)
    {
        const Json *value = next(key);
        if (!value)
            return;
        if (value->is_null()) {
            // 4 passes here, but 4.0 is parsed as a floating-point number and fails as not "an
            // integer".
            out = fallback;
        } else if (value->is_number_integer()) {
            // The JSON library holds integers in 64 bits, so the value is checked before it is
            // narrowed: 3000000000 is above the int maximum of 2147483647 and is refused, not
            // wrapped.
            const std::optional<qint64> number
                = jsonnumber::integerOf(*value, std::numeric_limits<int>::min(), std::numeric_limits<int>::max());
            if (!number)
                fail(key, "an integer in range");
            else
                out = int(*number);
        } else {
            fail(key, "an integer");
        }
    }

    void boolean(const char *key, bool &out, bool fallback)
    {
        const Json *value = next(key);
        if (!value)
            return;
        if (value->is_null())
            out = fallback;
        else if (value->is_boolean())
            out = value->get<bool>();
        else
            fail(key, "a boolean");
    }

    void list(const char *key, QStringList &out)
    {
        const Json *value = next(key);
        if (!value)
            return;
        if (value->is_null()) {
            // A missing or null list empties out; there is no fallback to pass.
            out.clear();
            return;
        }
        if (!value->is_array()) {
            fail(key, "an array of strings");
            return;
        }
        // Gathered aside, so a list such as ["*.a", 5] fails without leaving half of itself in
        // out.
        QStringList items;
        for (const Json &item : *value) {
            if (!item.is_string()) {
                fail(key, "an array of strings");
                return;
            }
            items.append(QString::fromStdString(item.get<std::string>()));
        }
        out = items;
    }

private:
    // The key's value; a missing key reads as null. Nothing once the walk has failed.
    const Json *next(const char *key)
    {
        // This check makes the first failure final: it keeps later keys from being read and the
        // first message from being replaced. A new reader method must fetch its value through here
        // too.
        if (failed())
            return nullptr;
        const auto it = m_object.find(key);
        // Handing out m_null for a missing key lets each reader treat missing and null in one
        // branch.
        return it == m_object.end() ? &m_null : &*it;
    }

    void fail(const char *key, const char *kind)
    {
        // The message is never empty, which failed() relies on. Example: "retries" is not a
        // boolean's counterpart reads as "retries" is not an integer.
        m_error = u"\""_s + QString::fromUtf8(key) + u"\" is not "_s + QString::fromUtf8(kind);
    }

    const Json &m_object;
    const Json m_null;
    QString m_error;
};

} // namespace

// These must equal the patterns of the categories that start checked in FilterTreeNode.cpp, since
// saved names are matched exactly. If one were left out, its category would show as partly checked
// in a new job.
QStringList JobConfig::defaultEnabledRules()
{
    return { u"*.gdoc"_s,   u"*.gdraw"_s,   u"*.gjam"_s,   u"*.gform"_s,   u"*.gscript"_s,
             u"*.gsheet"_s, u"*.gslides"_s, u"*.gtable"_s, u"*.boxnote"_s, u"*.webdoc"_s };
}

JobConfig JobConfig::newJob()
{
    JobConfig config;
    config.excludeRulesEnabled = defaultEnabledRules();
    return config;
}

QString JobConfig::toText() const
{
    // ordered_json keeps keys in the order they are first assigned, so the order of these lines is
    // the order in the text.
    Json json = Json::object();
    json["source"] = jsonOptionalText(source);
    json["sourcePath"] = jobConfigUtf8(sourcePath);
    json["target"] = jsonOptionalText(target);
    json["targetPath"] = jobConfigUtf8(targetPath);
    json["syncDirection"] = syncDirection;
    json["createEmptyDir"] = createEmptyDir;
    json["transfers"] = transfers;
    json["multiThreadStreams"] = multiThreadStreams;
    json["numEqualityCheckers"] = numEqualityCheckers;
    json["resyncEnabled"] = resyncEnabled;
    json["checkSumEnabled"] = checkSumEnabled;
    json["forceSync"] = forceSync;
    json["retries"] = retries;
    json["customFlags"] = jobConfigUtf8(customFlags);
    json["maxSize"] = jobConfigUtf8(maxSize);
    json["maxSizeEnabled"] = maxSizeEnabled;
    json["maxAge"] = jobConfigUtf8(maxAge);
    json["maxAgeEnabled"] = maxAgeEnabled;
    json["maxDepth"] = jobConfigUtf8(maxDepth);
    json["maxDepthEnabled"] = maxDepthEnabled;
    json["excludeRules"] = textList(excludeRules);
    json["excludeRulesEnabled"] = textList(excludeRulesEnabled);
    json["enableScheduling"] = enableScheduling;
    // The schedule's fields lie at the top level, not in an object of their own. A schedule typed
    // with blanks therefore reads back different from the value that was written.
    json["minutes"] = jobConfigUtf8(withoutBlanks(schedule.minutes));
    json["hours"] = jobConfigUtf8(withoutBlanks(schedule.hours));
    json["daysOfWeek"] = jobConfigUtf8(withoutBlanks(schedule.daysOfWeek));
    json["daysOfMonth"] = jobConfigUtf8(withoutBlanks(schedule.daysOfMonth));
    json["months"] = jobConfigUtf8(withoutBlanks(schedule.months));
    return QString::fromStdString(json.dump());
}

// Config is not reset first, and a failure midway leaves the earlier keys already overwritten. A
// caller that needs all or nothing should read into a copy.
JobConfigRead readJobConfig(const std::optional<QString> &text, JobConfig &config, const JobConfig &defaults)
{
    if (!text)
        return { JobConfigRead::Outcome::absent, {} };
    // The last argument turns exceptions off: bad text gives a discarded value instead. An empty
    // text that is present ends up here as failed, not as absent.
    const Json json = Json::parse(text->toStdString(), nullptr, false);
    if (json.is_discarded())
        return { JobConfigRead::Outcome::failed, u"the configuration is not JSON"_s };
    if (!json.is_object())
        return { JobConfigRead::Outcome::failed, u"the configuration is not a JSON object"_s };

    KeyReader read(json);
    read.jsonOptionalText("source", config.source);
    read.text("sourcePath", config.sourcePath);
    read.jsonOptionalText("target", config.target);
    read.text("targetPath", config.targetPath);
    read.integer("syncDirection", config.syncDirection, defaults.syncDirection);
    read.boolean("createEmptyDir", config.createEmptyDir, defaults.createEmptyDir);
    read.integer("transfers", config.transfers, defaults.transfers);
    read.integer("multiThreadStreams", config.multiThreadStreams, defaults.multiThreadStreams);
    read.integer("numEqualityCheckers", config.numEqualityCheckers, defaults.numEqualityCheckers);
    read.boolean("resyncEnabled", config.resyncEnabled, defaults.resyncEnabled);
    read.boolean("checkSumEnabled", config.checkSumEnabled, defaults.checkSumEnabled);
    read.boolean("forceSync", config.forceSync, defaults.forceSync);
    read.integer("retries", config.retries, defaults.retries);
    // Texts and lists fall back to empty, and the limit and scheduling switches to false, whatever
    // defaults holds. Only the numbers and the other switches take their fallback from it.
    read.text("customFlags", config.customFlags);
    read.text("maxSize", config.maxSize);
    read.boolean("maxSizeEnabled", config.maxSizeEnabled, false);
    read.text("maxAge", config.maxAge);
    read.boolean("maxAgeEnabled", config.maxAgeEnabled, false);
    read.text("maxDepth", config.maxDepth);
    read.boolean("maxDepthEnabled", config.maxDepthEnabled, false);
    read.list("excludeRules", config.excludeRules);
    read.list("excludeRulesEnabled", config.excludeRulesEnabled);
    read.boolean("enableScheduling", config.enableScheduling, false);
    read.text("minutes", config.schedule.minutes);
    read.text("hours", config.schedule.hours);
    read.text("daysOfWeek", config.schedule.daysOfWeek);
    read.text("daysOfMonth", config.schedule.daysOfMonth);
    read.text("months", config.schedule.months);
    // One check is enough, because nothing is read after the first failure. A number too low for a
    // run, such as 0 transfers, still counts as complete here.
    if (read.failed())
        return { JobConfigRead::Outcome::failed, read.error() };
    return { JobConfigRead::Outcome::complete, {} };
}

QString jobConfigRangeError(const JobConfig &config)
{
    // Each entry pairs a key with its value and its least value. The order decides which number is
    // reported when several are too low.
    const std::pair<const char *, std::pair<int, int>> numbers[] = {
        { "transfers", { config.transfers, jobconfigleast::transfers } },
        { "multiThreadStreams", { config.multiThreadStreams, jobconfigleast::multiThreadStreams } },
        { "numEqualityCheckers", { config.numEqualityCheckers, jobconfigleast::numEqualityCheckers } },
        { "retries", { config.retries, jobconfigleast::retries } },
    };
    for (const auto &[key, valueAndLeast] : numbers) {
        // The least value itself passes: 0 is fine for multiThreadStreams, while transfers at 0
        // gives "transfers" is 0, below its least value 1. There is no upper limit.
        if (valueAndLeast.first < valueAndLeast.second)
            return u"\""_s + QString::fromUtf8(key) + u"\" is "_s + QString::number(valueAndLeast.first)
                + u", below its least value "_s + QString::number(valueAndLeast.second);
    }
    return {};
}
