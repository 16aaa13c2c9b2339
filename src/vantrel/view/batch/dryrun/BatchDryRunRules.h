#pragma once

#include "controller/batch/BatchDryRun.h"

#include <QColor>
#include <QList>
#include <QString>

#include <chrono>
#include <optional>

class AppLocalizations;
struct AppTheme;

// The dry run dialog's texts, sums and sizes that need no widget.
namespace batchdryrunview {

// "< 1s" under a second, otherwise "45s", "2m 5s", "3m 0s".
QString formatDuration(std::chrono::microseconds duration);

// The header's line under the title: the progress while running, the counts and the time after.
QString headerStatusLine(const AppLocalizations &l10n, const BatchDryRun &run);

// The footer's summary of a finished run.
struct OverallBadge
{
    enum class Tone { failed, changes, allOk, stopped };
    Tone tone = Tone::allOk;
    QString text;
};
OverallBadge overallBadge(const AppLocalizations &l10n, const QList<DryRunStepResult> &results);

// Every result as plain text, for the clipboard.
QString copyAllText(const QList<DryRunStepResult> &results);

// The content row's height for the selected result (none: no selection) and the greatest height allowed.
int calculateContentHeight(int stepCount, const DryRunStepResult *selected, int maxHeight);

// The chips of a result's statistics, in their fixed order; only those present and above 0.
struct StatChip
{
    QString text;
    QString icon;
    bool warning = false;
};
QList<StatChip> statChips(const AppLocalizations &l10n, const QVariantMap &stats);

} // namespace batchdryrunview
