/*
 * Works out the texts, the log tones and the height that the execution monitor shows, from plain
 * values alone. The functions keep no state and do not call one another, so each can be changed
 * and tried without a window. The wording of log lines is tied to logTone(), which recognises a
 * line by the marks and words in it.
 */
#include "view/batch/monitor/BatchMonitorRules.h"
#include "util/FileSizeFormatter.h"

#include <algorithm>

using namespace Qt::Literals::StringLiterals;

namespace batchmonitor {

QString formatOutputValue(const QVariant &value)
{
    if (!value.isValid() || value.isNull())
        return u"null"_s;
    switch (value.typeId()) {
    case QMetaType::QString: {
        const QString text = value.toString();
        return text.size() <= 100 ? text : text.left(100) + u"..."_s;
    }
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort: {
        const qint64 number = value.toLongLong();
        // 1024 itself and negative numbers are written bare; 1025 is the first to get its size
        // added.
        if (number > 1024)
            return QString::number(number) + u" ("_s + FileSizeFormatter::batchBytes(number) + u")"_s;
        return QString::number(number);
    }
    case QMetaType::Double:
    case QMetaType::Float:
        return QString::number(value.toDouble());
    default:
        return value.toString();
    }
}

LogTone logTone(const QString &line)
{
    // The first match wins, so a line with both a check mark and "Error" counts as success. The
    // match is case-sensitive: the closing line "completed with errors" does not contain "Error"
    // and stays muted.
    if (line.contains(u"✓"_s))
        return LogTone::success;
    if (line.contains(u"✗"_s) || line.contains(u"Error"_s))
        return LogTone::error;
    if (line.contains(u"▶"_s))
        return LogTone::step;
    return LogTone::muted;
}

int computeContentHeight(int stepCount, int logLineCount, int windowHeight)
{
    const int wanted = std::max(stepCount * 65 + 60, logLineCount * 22 + 60);
    const int upper = windowHeight / 2;
    // Below a 300-high window the lower bound cannot hold; the window's half is all there is.
    if (upper < 150)
        return upper;
    return std::clamp(wanted, 150, upper);
}

QString footerBadgeText(RunEnd end, int stepCount, int failedSteps, const QString &errorMessage)
{
    switch (end) {
    case RunEnd::success:
        return u"All "_s + QString::number(stepCount) + u" steps completed"_s;
    case RunEnd::completedWithErrors:
        return QString::number(failedSteps) + u" of "_s + QString::number(stepCount) + u" steps failed: "_s
            + errorMessage;
    // Leaves the switch for the shared return below, which also ends the function for the
    // compiler.
    case RunEnd::failed:
        break;
    }
    return u"Failed: "_s + errorMessage;
}

QString headerStatusText(bool running, RunEnd end, const QString &currentStepId)
{
    if (running)
        return u"Running step "_s + (currentStepId.isEmpty() ? u"..."_s : currentStepId) + u"..."_s;
    switch (end) {
    case RunEnd::success:
        return u"Completed successfully"_s;
    case RunEnd::completedWithErrors:
        return u"Completed with errors"_s;
    case RunEnd::failed:
        break;
    }
    return u"Failed"_s;
}

} // namespace batchmonitor
