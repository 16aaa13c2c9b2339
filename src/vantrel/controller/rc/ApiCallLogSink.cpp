/*
 * Hands call log entries from the remote-control client to one replaceable sink, held in a
 * file-local pointer that install() sets and current() reads. addAPICallLog builds the entry for
 * that sink and then decides separately whether a failure also opens the network-error dialog.
 */
#include "controller/rc/ApiCallLogSink.h"

#include "controller/rc/ApiSettings.h"
#include "l10n/AppLocalizations.h"
#include "util/Clock.h"
#include "util/CoreUi.h"

using namespace Qt::Literals::StringLiterals;

namespace {

ApiCallLogSink *installedCallLogSink = nullptr;

} // namespace

ApiCallLogSink *ApiCallLogSink::current()
{
    return installedCallLogSink;
}

void ApiCallLogSink::install(ApiCallLogSink *sink)
{
    installedCallLogSink = sink;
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
    if (ApiCallLogSink *sink = ApiCallLogSink::current())
        sink->addLog(APICallLog { Clock::instance().now(), eventType, jobGroupType, status, details });
    // Does not depend on a sink being installed: the caller's flag, a failed or exception status
    // and the setting must all agree.
    if (showErrorDialog && (status == OperationStatus::failed || status == OperationStatus::exception)
        && ApiSettings::showNetworkErrorDialog())
        CoreUi::showNetworkErrorDialog(ref, apiCallErrorMessage(ref, jobGroupType, status, details));
}
