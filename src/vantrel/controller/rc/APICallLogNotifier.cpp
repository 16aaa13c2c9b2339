/*
 * Keeps the call log and tells its listeners what changed: a new entry goes to the front, whatever
 * exceeds maxEntries falls off the back, and changed() closes each update. Started jobs are
 * remembered by run until their end is reported, which then becomes one more entry through the
 * same addLog path.
 */
#include "controller/rc/APICallLogNotifier.h"

#include "controller/rc/ApiSettings.h"
#include "l10n/AppLocalizations.h"
#include "util/Clock.h"
#include "util/CoreUi.h"

using namespace Qt::Literals::StringLiterals;

APICallLogNotifier &APICallLogNotifier::instance()
{
    // Never deleted, so no destructor runs at exit and the log stays usable during static
    // destruction.
    static auto *notifier = new APICallLogNotifier;
    return *notifier;
}

void APICallLogNotifier::addLog(const APICallLog &entry)
{
    m_entries.prepend(entry);
    // Listeners may briefly see one entry too many: with 5000 entries held, the list has 5001 here
    // and is back at 5000 before oldestDropped(1) goes out.
    Q_EMIT entryAdded();
    const int excess = int(m_entries.size()) - maxEntries;
    if (excess > 0) {
        m_entries.remove(maxEntries, excess);
        Q_EMIT oldestDropped(excess);
    }
    Q_EMIT changed();
}

void APICallLogNotifier::jobStarted(const RunKey &run, const QString &jobGroupType)
{
    if (run.jobId > 0)
        m_startedJobs.insert(run, jobGroupType);
}

void APICallLogNotifier::runEnded(const RunKey &run, bool succeeded, const QString &details)
{
    const auto started = m_startedJobs.constFind(run);
    if (started == m_startedJobs.cend())
        return;
    // Copied before the erase, which invalidates the iterator. As the run is then forgotten, a
    // second report of its end adds nothing.
    const QString jobGroupType = started.value();
    m_startedJobs.erase(started);
    addLog(APICallLog { Clock::instance().now(), succeeded ? u"INFO"_s : u"ERROR"_s, jobGroupType,
                        succeeded ? OperationStatus::success : OperationStatus::failed, details });
}

void APICallLogNotifier::clearLogs()
{
    m_entries.clear();
    Q_EMIT cleared();
    Q_EMIT changed();
}

QString apiCallErrorMessage(const ViewRef &ref, const QString &jobGroupType, OperationStatus status,
                            const QString &details)
{
    return AppLocalizationsFrame::of(ref.view())
        ->apiCallError(details, u"ERROR"_s, jobGroupType, operationStatusText(status));
}

void addAPICallLog(const ViewRef &ref, const QString &eventType, const QString &jobGroupType, OperationStatus status,
                   const QString &details, bool showErrorDialog)
{
    if (ref.isNone())
        return;
    APICallLogNotifier::instance().addLog(
        APICallLog { Clock::instance().now(), eventType, jobGroupType, status, details });
    if (showErrorDialog && (status == OperationStatus::failed || status == OperationStatus::exception)
        && ApiSettings::showNetworkErrorDialog())
        CoreUi::showNetworkErrorDialog(ref, apiCallErrorMessage(ref, jobGroupType, status, details));
}
