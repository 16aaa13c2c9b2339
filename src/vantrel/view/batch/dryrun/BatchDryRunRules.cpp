/*
 * Turns the results of a dry run into what the dialog displays: the header line, the footer badge,
 * the chips, the clipboard text and the height of the content row. The functions touch no widget
 * and keep nothing between calls; counts are taken afresh from the results each time. Words on
 * screen come from the localizations passed in, while the clipboard text has fixed English labels.
 */
#include "view/batch/dryrun/BatchDryRunRules.h"

#include "l10n/AppLocalizations.h"
#include "util/FileSizeFormatter.h"

#include <algorithm>

using namespace Qt::Literals::StringLiterals;

namespace batchdryrunview {

namespace {

int countOf(const QList<DryRunStepResult> &results, DryRunStatus status)
{
    return int(std::count_if(results.begin(), results.end(),
                             [status](const DryRunStepResult &result) { return result.status == status; }));
}

// A missing key counts as 0, so callers need not tell "not reported" from "none".
qint64 statOf(const QVariantMap &stats, const QString &key)
{
    const QVariant value = stats.value(key);
    return value.isValid() ? value.toLongLong() : 0;
}

} // namespace

QString formatDuration(std::chrono::microseconds duration)
{
    // The cast drops fractions: 1.9 seconds gives "1s". Minutes are the largest unit, so an hour
    // reads "60m 0s".
    const qint64 seconds = std::chrono::duration_cast<std::chrono::seconds>(duration).count();
    if (seconds < 1)
        return u"< 1s"_s;
    const qint64 minutes = seconds / 60;
    const QString rest = QString::number(seconds % 60) + u"s"_s;
    return minutes > 0 ? QString::number(minutes) + u"m "_s + rest : rest;
}

QString headerStatusLine(const AppLocalizations &l10n, const BatchDryRun &run)
{
    if (run.isRunning) {
        // A negative index means that no step has begun. Otherwise it counts from 0, and index 0
        // of five results is shown as step 1 of 5.
        if (run.currentStepIndex < 0)
            return l10n.batchDryRunPreparing();
        return l10n.batchDryRunRunningStepOf(run.currentStepIndex + 1, int(run.results.size()));
    }
    // Only counts above zero appear, and skipped or pending steps are not mentioned. Three passed
    // and one failed in 75 seconds give two parts and " (1m 15s)"; with none of the three kinds
    // the line just says complete.
    QStringList parts;
    const int passed = countOf(run.results, DryRunStatus::success);
    const int warnings = countOf(run.results, DryRunStatus::warning);
    const int failed = countOf(run.results, DryRunStatus::failed);
    if (passed > 0)
        parts << l10n.batchDryRunPassed(passed);
    if (warnings > 0)
        parts << l10n.batchDryRunWarnings(warnings);
    if (failed > 0)
        parts << l10n.batchDryRunFailedCount(failed);
    QString line = parts.isEmpty() ? l10n.batchDryRunComplete() : parts.join(u" · "_s);
    if (run.startTime.isValid() && run.endTime.isValid())
        line += u" ("_s + formatDuration(std::chrono::milliseconds(run.startTime.msecsTo(run.endTime))) + u")"_s;
    return line;
}

OverallBadge overallBadge(const AppLocalizations &l10n, const QList<DryRunStepResult> &results)
{
    const int failed = countOf(results, DryRunStatus::failed);
    const int warnings = countOf(results, DryRunStatus::warning);
    const int passed = countOf(results, DryRunStatus::success);
    // Worst first: a single failure hides any number of warnings, and warnings hide the plain
    // successes.
    if (failed > 0)
        return { OverallBadge::Tone::failed, l10n.batchDryRunStepsFailed(failed) };
    if (warnings > 0)
        return { OverallBadge::Tone::changes, l10n.batchDryRunStepsWithChanges(warnings, passed) };
    // Holds only if every result is a success, so one skipped or pending step is enough to miss
    // it. An empty list passes, as 0 equals 0.
    if (passed == results.size())
        return { OverallBadge::Tone::allOk, l10n.batchDryRunAllStepsOk(int(results.size())) };
    // Cancelled before every step was simulated: not "all OK", which would claim what was never tried.
    return { OverallBadge::Tone::stopped, l10n.batchDryRunStepsOkOfTotal(passed, int(results.size())) };
}

QString copyAllText(const QList<DryRunStepResult> &results)
{
    QString text;
    for (int i = 0; i < results.size(); ++i) {
        const DryRunStepResult &result = results[i];
        // Each step is a block of its heading, status, summary and details, closed by a blank
        // line. No results give an empty text.
        text += u"═══ Step "_s + QString::number(i + 1) + u": "_s + result.name + u" ═══\n"_s;
        text += u"Status: "_s + dryRunStatusName(result.status) + u"\n"_s;
        text += u"Summary: "_s + result.summary + u"\n"_s;
        for (const QString &line : result.details)
            text += line + u"\n"_s;
        text += u"\n"_s;
    }
    return text;
}

int calculateContentHeight(int stepCount, const DryRunStepResult *selected, int maxHeight)
{
    // Keeps the upper bound from falling below 240, since std::clamp needs its bounds in order.
    // The final std::min still respects less room: with maxHeight 200 the result is 200.
    const int upper = std::max(maxHeight, 240);
    // Grows up to six steps: three give 3 * 52 + 96 = 252, six or more give 408, after which the
    // list scrolls.
    const int listHeight = std::clamp(std::min(stepCount, 6) * 52 + 96, 240, upper);
    int detailHeight = 180;
    if (selected) {
        if (!selected->stats.isEmpty())
            detailHeight += 44;
        // Ten detail lines with stats need 180 + 44 + 180 = 404. From 15 lines on the cap of 260
        // applies.
        detailHeight += std::min(int(selected->details.size()) * 18, 260);
    }
    // The taller side decides. With nothing selected the details stay at 180, below the list's
    // least height of 240.
    if (listHeight > detailHeight)
        return std::min(listHeight, maxHeight);
    return std::min(std::clamp(detailHeight, 240, upper), maxHeight);
}

QList<StatChip> statChips(const AppLocalizations &l10n, const QVariantMap &stats)
{
    QList<StatChip> chips;
    // A figure that is zero or missing yields no chip; the others appear in the order of the calls
    // below. The last argument picks the warning colour, used for deletions and differences.
    const auto add = [&](const QString &key, const QString &text, const QString &icon, bool warning) {
        if (statOf(stats, key) > 0)
            chips.append({ text, icon, warning });
    };
    add(u"transfers"_s, QString::number(statOf(stats, u"transfers"_s)) + u" "_s + l10n.batchDryRunFiles(),
        u"file_clip"_s, false);
    add(u"bytes"_s, FileSizeFormatter::batchBytes(statOf(stats, u"bytes"_s)), u"archive"_s, false);
    add(u"deletes"_s, QString::number(statOf(stats, u"deletes"_s)) + u" "_s + l10n.batchDryRunDeletes(), u"close"_s,
        true);
    add(u"deletedDirs"_s, QString::number(statOf(stats, u"deletedDirs"_s)) + u" "_s + l10n.batchDryRunDirsDeleted(),
        u"folder"_s, true);
    add(u"difference_count"_s,
        QString::number(statOf(stats, u"difference_count"_s)) + u" "_s + l10n.batchDryRunDifferences(),
        u"menu_compare"_s, true);
    add(u"totalChecks"_s, QString::number(statOf(stats, u"totalChecks"_s)) + u" "_s + l10n.batchDryRunChecks(),
        u"check"_s, false);
    return chips;
}

} // namespace batchdryrunview
