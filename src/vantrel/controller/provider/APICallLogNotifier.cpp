/*
 * Holds one process-wide list of API calls and emits a signal after each change, so that views can
 * read the list again. addAPICallLog is the way in for callers: it stamps the time, adds the entry
 * and, if asked, passes a failure on to the error dialog.
 */
#include "controller/provider/APICallLogNotifier.h"

#include "util/Clock.h"
#include "util/CoreUi.h"

using namespace Qt::Literals::StringLiterals;

APICallLogNotifier &APICallLogNotifier::instance()
{
    // Created on first use and not deleted, so the reference stays valid even while other static
    // objects are destroyed at exit.
    static auto *notifier = new APICallLogNotifier;
    return *notifier;
}

void APICallLogNotifier::addLog(const APICallLog &entry)
{
    m_entries.prepend(entry);
    Q_EMIT changed();
}

void APICallLogNotifier::clearLogs()
{
    m_entries.clear();
    Q_EMIT changed();
}

QString apiCallErrorMessage(const QString &jobGroupType, OperationStatus status, const QString &details)
{
    // The catalogue's apiCallError text; English until the message catalogue is wired in here.
    return u"API Call: ERROR for "_s + jobGroupType + u" with status "_s + operationStatusText(status)
        + u".\n\nDetails: "_s + details;
}

void addAPICallLog(const ViewRef &ref, const QString &eventType, const QString &jobGroupType, OperationStatus status,
                   const QString &details, bool showErrorDialog)
{
    if (ref.isNone())
        return;
    APICallLogNotifier::instance().addLog(
        APICallLog { Clock::instance().now(), eventType, jobGroupType, status, details });
    // Both conditions are needed: a success never opens the dialog, and a failure is only logged
    // unless the caller asked for one.
    if (showErrorDialog && (status == OperationStatus::failed || status == OperationStatus::exception))
        CoreUi::showNetworkErrorDialog(ref, apiCallErrorMessage(jobGroupType, status, details));
}
