/*
 * Turns the workspace's content into a JSON batch file or a bash script, and reads JSON files
 * back. Export goes step by step through toExportMap or buildStepCommand; import parses the text,
 * reads each step, renumbers the steps and only then fills in the name, risk and schedule. The
 * checks for risky steps and for script gaps work on the engine form of a step as well, so they
 * see the parameters a run would use. No state is kept between calls, and nothing here opens or
 * writes a file.
 */
#include "controller/batch/BatchFile.h"

#include "controller/batch/BatchCommandLine.h"
#include "controller/batch/BatchContext.h"
#include "controller/batch/BatchOperationCatalogue.h"
#include "controller/batch/BatchStepOptions.h"
#include "controller/batch/BatchWorkspaceRules.h"
#include "controller/rc/ReviewItems.h"
#include "l10n/AppLocalizations.h"

#include <QRegularExpression>

using namespace Qt::Literals::StringLiterals;

namespace {

// Letters outside these ranges are dropped, not replaced: "café" becomes "caf". A slash is dropped
// too, so a cleaned name never holds a directory.
bool exportKeepsCodePoint(char32_t c)
{
    return (c >= U'0' && c <= U'9') || (c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z')
        || (c >= 0x1100 && c <= 0x11FF) || (c >= 0x3130 && c <= 0x318F) || (c >= 0xAC00 && c <= 0xD7AF)
        || (c >= 0x3400 && c <= 0x4DBF) || (c >= 0x4E00 && c <= 0x9FFF) || (c >= 0x3040 && c <= 0x30FF)
        || (c >= 0x31F0 && c <= 0x31FF) || c == U'_' || c == U'-' || c == U'.';
}

bool exportIsSeparator(QChar c)
{
    return c == u'_' || c == u'-' || c == u'.';
}

// An absent key and a null both give the empty text, so callers cannot tell them apart;
// importFirstText is for fields that need a default.
QString importText(const BatchJson &object, const char *key)
{
    const auto it = object.find(key);
    return it == object.end() ? QString() : batchJsonText(*it);
}

// A null counts as absent and the next key is tried, but an empty string counts as found. With
// "name" null and "jobName" "x" the result is "x"; with "name" "" it is the empty text.
std::optional<QString> importFirstText(const BatchJson &object, std::initializer_list<const char *> keys)
{
    for (const char *key : keys) {
        const auto it = object.find(key);
        if (it != object.end() && !it->is_null())
            return batchJsonText(*it);
    }
    return std::nullopt;
}

// The on-the-fly remotes and connection strings of a step in every place that reaches rclone: the
// parameters its type runs with, and every remote and path the file holds for it whatever its type,
// which a change of type in the editor puts to use.
QStringList importConnectionStrings(const BatchEditorStep &step)
{
    QStringList texts = batchopts::connectionStringsOf(step.toBatchStep(0).parameters);
    // The folder name is also checked joined to its path, because the joined text is what a folder
    // operation would name: path "a" and folder "b" are tested as "a" and as "a/b". With an empty
    // path the folder name stands alone, without a leading slash.
    const QString folderPath = step.path.isEmpty() ? step.folderName : step.path + u"/"_s + step.folderName;
    for (const QString &path : { step.path, folderPath }) {
        const batchopts::Params fields { { u"src_remote"_s, step.srcRemote }, { u"src_path"_s, step.srcPath },
                                         { u"dst_remote"_s, step.dstRemote }, { u"dst_path"_s, step.dstPath },
                                         { u"remote"_s, step.remote },        { u"path"_s, path } };
        texts << batchopts::connectionStringsOf(fields);
    }
    // The two passes differ only in the path, so whatever the other fields hold is found twice.
    texts.removeDuplicates();
    return texts;
}

} // namespace

namespace ExportFormatX {

QList<ExportFormat> all()
{
    return { ExportFormat::json, ExportFormat::shell };
}

QString extension(ExportFormat format)
{
    return format == ExportFormat::shell ? u"sh"_s : u"json"_s;
}

QString localizedTitle(ExportFormat format, const AppLocalizations &l10n)
{
    return format == ExportFormat::shell ? l10n.batchShellScript() : u"JSON"_s;
}

QString localizedSubtitle(ExportFormat format, const AppLocalizations &l10n)
{
    return format == ExportFormat::shell ? u".sh runnable script"_s : l10n.batchPortableExport();
}

} // namespace ExportFormatX

QString sanitizeExportBaseName(const QString &text, const QString &fallback)
{
    static const QRegularExpression blanks(u"\\s+"_s);
    QString lowered = text.trimmed().toLower();
    lowered.replace(blanks, u"_"_s);
    QString kept;
    // Going by code points makes a surrogate pair one character, so an emoji is dropped whole.
    for (const char32_t c : lowered.toUcs4()) {
        if (exportKeepsCodePoint(c))
            kept += QString::fromUcs4(&c, 1);
    }
    // Collapsing comes after the filter, so separators that only become neighbours there merge as
    // well: "a & b" becomes "a_&_b", then "a__b", then "a_b". Only equal neighbours merge; "a_-b"
    // stays as it is.
    QString collapsed;
    for (const QChar c : std::as_const(kept)) {
        if (exportIsSeparator(c) && !collapsed.isEmpty() && collapsed.back() == c)
            continue;
        collapsed += c;
    }
    qsizetype begin = 0;
    qsizetype end = collapsed.size();
    while (begin < end && exportIsSeparator(collapsed.at(begin)))
        ++begin;
    while (end > begin && exportIsSeparator(collapsed.at(end - 1)))
        --end;
    const QString result = collapsed.mid(begin, end - begin);
    return result.isEmpty() ? fallback : result;
}

namespace BatchFile {

BatchJson buildExportMap(const BatchFileContent &content, QDate today)
{
    BatchJson map = BatchJson::object();
    map["version"] = "5.0";
    map["name"] = content.name.trimmed().toStdString();
    map["desc"] = content.description.toStdString();
    map["risk"] = TemplateRiskX::storedName(content.risk).toStdString();
    map["exportedAt"] = today.toString(u"yyyy-MM-dd"_s).toStdString();
    BatchJson steps = BatchJson::array();
    for (const BatchEditorStep &step : content.steps)
        steps.push_back(step.toExportMap());
    map["steps"] = steps;
    // The schedule is left out when every field has its default. parseImport leaves those same
    // defaults when the key is absent, so nothing is lost on the way back.
    const bool anySchedule = content.scheduleEnabled != 0 || !content.scheduleMinutes.isEmpty()
        || !content.scheduleHours.isEmpty() || !content.scheduleDaysOfWeek.isEmpty()
        || !content.scheduleDaysOfMonth.isEmpty() || !content.scheduleMonths.isEmpty();
    if (anySchedule) {
        BatchJson schedule = BatchJson::object();
        schedule["enabled"] = content.scheduleEnabled != 0;
        schedule["minutes"] = content.scheduleMinutes.toStdString();
        schedule["hours"] = content.scheduleHours.toStdString();
        schedule["daysOfWeek"] = content.scheduleDaysOfWeek.toStdString();
        schedule["daysOfMonth"] = content.scheduleDaysOfMonth.toStdString();
        schedule["months"] = content.scheduleMonths.toStdString();
        map["schedule"] = schedule;
    }
    return map;
}

QString buildExportJson(const BatchFileContent &content, QDate today)
{
    // The false keeps non-ASCII text as it is instead of as escapes, and the replace handler makes
    // dump substitute invalid UTF-8 where it would otherwise throw.
    return QString::fromStdString(
        buildExportMap(content, today).dump(2, ' ', false, BatchJson::error_handler_t::replace));
}

// Stops at the first reference found, so one gap is reported even when several steps have them.
// Steps are searched in list order.
std::optional<ScriptGap> shellScriptGap(const BatchFileContent &content)
{
    for (qsizetype i = 0; i < content.steps.size(); ++i) {
        const BatchEditorStep &step = content.steps.at(i);
        const BatchStep asRun = step.toBatchStep(int(i));
        for (auto it = asRun.parameters.cbegin(); it != asRun.parameters.cend(); ++it) {
            // The name and the description are only echoed; every other field reaches rclone.
            if (it.key() == u"_name"_s || it.key() == u"_description"_s)
                continue;
            const QStringList references = VariableResolver::stepReferences(it.value());
            if (!references.isEmpty())
                return ScriptGap { int(i), step.name, references.first() };
        }
    }
    return std::nullopt;
}

QString buildShellScript(const BatchFileContent &content)
{
    using namespace BatchCommandLine;
    // The application's rclone runs in the root folder, so a relative path on a local-type remote ("loc:" and
    // "data") starts there; the script's commands start from the same place, wherever the script is run.
    QString script
        = u"#!/bin/bash\n# Vantrel Batch Job: "_s + singleLine(content.name.trimmed()) + u"\ncd / || exit 1\n"_s;
    // An output of an earlier step exists only in a run: written literally it would name another place.
    if (const std::optional<ScriptGap> gap = shellScriptGap(content)) {
        script += u"echo "_s
            + shellQuote(u"Step "_s + QString::number(gap->index + 1) + u" ("_s + singleLine(gap->name) + u") uses "_s
                         + gap->reference + u", the output of an earlier step, which only a run knows"_s)
            + u" >&2\nexit 1\n"_s;
        return script;
    }
    // Each step's error policy decides, as in the run: "skip" goes on to the next step (the script still
    // ends as failed), "stop" and an exhausted "retry" end it there.
    script += u"failed=0\n\n"_s;
    for (qsizetype i = 0; i < content.steps.size(); ++i) {
        const BatchEditorStep &step = content.steps.at(i);
        const QString number = QString::number(i + 1);
        script += u"echo "_s + shellQuote(u"Step "_s + number + u": "_s + singleLine(step.name)) + u"\n"_s;
        // The braces make the negation cover the whole command, even one of several parts. The
        // command must be non-empty and able to take "; }" after it, or bash rejects the script.
        script += u"if ! { "_s + buildStepCommand(step) + u"; }; then\n"_s;
        // The policy text goes through the same reader as a step's parameters, so the script and
        // those parameters give one text the same meaning. Whatever is not skip takes the branch
        // that ends the script.
        const batchopts::Params policy { { u"error_policy"_s, step.errorPolicy } };
        if (batchopts::errorPolicy(policy) == batchopts::ErrorPolicy::skip) {
            script += u"  echo "_s + shellQuote(u"Step "_s + number + u" failed but skipped by policy"_s)
                + u" >&2\n  failed=1\nfi\n\n"_s;
        } else {
            script += u"  echo "_s + shellQuote(u"Step "_s + number + u" failed"_s) + u" >&2\n  exit 1\nfi\n\n"_s;
        }
    }
    // Gives 0 when each step succeeded and 1 when a skipped failure was recorded on the way.
    script += u"exit \"$failed\"\n"_s;
    return script;
}

QString suggestedFileName(const QString &requestedName, ExportFormat format, const QString &defaultBase)
{
    const QString extension = ExportFormatX::extension(format);
    QString name = requestedName.trimmed();
    const QString ending = u"."_s + extension;
    // Only the chosen format's ending is removed, in either case: for JSON, "Nightly.JSON" gives
    // "nightly.json", but "Nightly.sh" gives "nightly.sh.json".
    if (name.toLower().endsWith(ending))
        name.chop(ending.size());
    // defaultBase stands in for an empty name only. A name whose characters are all dropped, such
    // as "!!!", gets the sanitiser's own fallback, "batch_job".
    return sanitizeExportBaseName(name.isEmpty() ? defaultBase : name) + ending;
}

// Sets either the content or the error, never both: content is assigned only at the end, after the
// early returns for bad JSON, a root that is not an object and a missing steps array.
BatchImportResult parseImport(const QString &text)
{
    BatchImportResult result;
    BatchJson decoded;
    try {
        decoded = BatchJson::parse(text.toStdString());
    } catch (const std::exception &error) {
        result.error = u"FormatException: "_s + QString::fromUtf8(error.what());
        return result;
    }
    if (!decoded.is_object()) {
        result.error = u"Exception: Invalid batch job file."_s;
        return result;
    }
    const auto stepsIt = decoded.find("steps");
    if (stepsIt == decoded.end() || !stepsIt->is_array()) {
        result.error = u"Exception: steps array is missing."_s;
        return result;
    }
    BatchFileContent content;
    int index = 0;
    for (const BatchJson &element : *stepsIt) {
        // Elements that are not steps are skipped; the renumbering below closes their gaps.
        if (element.is_object())
            content.steps << BatchEditorStep::fromImportMap(element, index);
        // Skipped elements count too: in [step, 7, step] the steps are read with 0 and 2, their
        // places in the file.
        ++index;
    }
    // The workspace numbers its steps by position; references follow their step to its new number.
    BatchWorkspace::renumberReadSteps(content.steps);
    // Covers an empty array and one without a single object. The step is added after the
    // renumbering, so its id is set here.
    if (content.steps.isEmpty()) {
        BatchEditorStep step = BatchEditorStep::fromType(BatchStepType::copyFolder);
        step.id = u"step1"_s;
        content.steps << step;
    }
    content.name = importFirstText(decoded, { "name", "jobName" }).value_or(u"Imported batch job"_s);
    content.description = importFirstText(decoded, { "desc", "description" }).value_or(QString());
    content.risk = TemplateRiskX::fromString(importFirstText(decoded, { "risk" }).value_or(u"MEDIUM"_s));
    const auto scheduleIt = decoded.find("schedule");
    if (scheduleIt != decoded.end() && scheduleIt->is_object()) {
        const BatchJson &schedule = *scheduleIt;
        const auto enabled = schedule.find("enabled");
        // Only a JSON true enables the schedule; 1 or "true" leaves it off. The end test must come
        // first, since the iterator may not be read there.
        content.scheduleEnabled = enabled != schedule.end() && enabled->is_boolean() && enabled->get<bool>() ? 1 : 0;
        content.scheduleMinutes = importText(schedule, "minutes");
        content.scheduleHours = importText(schedule, "hours");
        content.scheduleDaysOfWeek = importText(schedule, "daysOfWeek");
        content.scheduleDaysOfMonth = importText(schedule, "daysOfMonth");
        content.scheduleMonths = importText(schedule, "months");
    }
    result.content = content;
    return result;
}

QString riskyImportReviewText(const AppLocalizations &l10n, const QList<RiskyImportStep> &risky)
{
    QStringList lines;
    for (const RiskyImportStep &step : risky) {
        // Names and items come from the file, so each is kept to one line; a line break inside
        // could pass for a further entry in the list.
        lines << u"• "_s + QString::number(step.index + 1) + u". "_s + BatchCommandLine::singleLine(step.name) + u":"_s;
        for (const QString &item : reviewitems::lines(l10n, step.flags))
            lines << u"    – "_s + BatchCommandLine::singleLine(item);
    }
    return l10n.batchImportRiskyFlags(lines.join(u'\n'));
}

// Expects content as parseImport returns it, so that the indexes match the renumbered steps. Steps
// with nothing to confirm are left out, and an empty result means no question is needed.
QList<RiskyImportStep> riskyImportSteps(const BatchFileContent &content)
{
    QList<RiskyImportStep> risky;
    for (qsizetype i = 0; i < content.steps.size(); ++i) {
        QStringList flags = BatchCatalogue::riskyFlagsOf(content.steps.at(i));
        for (const QString &name : importConnectionStrings(content.steps.at(i))) {
            // A text already listed as a flag is not repeated; the flags stay ahead of the
            // connection strings.
            if (!flags.contains(name))
                flags << name;
        }
        if (!flags.isEmpty())
            risky.append({ int(i), content.steps.at(i).name, flags });
    }
    return risky;
}

} // namespace BatchFile
