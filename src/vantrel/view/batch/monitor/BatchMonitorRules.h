#pragma once

#include <QString>
#include <QVariant>

// The execution monitor's texts and sizes that need no widget.
namespace batchmonitor {

// A step output as the log writes it: "null" for no value, a text cut after 100 characters with "...",
// an integer above 1024 followed by its size in brackets, anything else in its text form.
QString formatOutputValue(const QVariant &value);

// How a log line is coloured, from its content.
enum class LogTone { success, error, step, muted };
LogTone logTone(const QString &line);

// The height of the timeline and log row: the greater of the steps' and the lines' heights, kept
// between 150 and half the window's height (the window's half wins when it is lower still).
int computeContentHeight(int stepCount, int logLineCount, int windowHeight);

// How an ended run went: every step done, to its end past failed steps (skip policy), or stopped.
enum class RunEnd { success, completedWithErrors, failed };

// The footer badge once the run has ended: "All N steps completed", "F of N steps failed: " and the last
// error, or "Failed: " and the error.
QString footerBadgeText(RunEnd end, int stepCount, int failedSteps, const QString &errorMessage);
// The header's line under the title.
QString headerStatusText(bool running, RunEnd end, const QString &currentStepId);

} // namespace batchmonitor
