#pragma once

#include "model/APICallLog.h"
#include "util/ViewRef.h"

#include <QString>

// Where the remote-control client writes its API call log. The client is given one sink at the wiring
// point (installSubsystemHooks() gives it the window's APICallLogNotifier); without one, entries go
// nowhere and the client works on unchanged. The client never reads the log back. UI thread only.
class ApiCallLogSink
{
public:
    virtual ~ApiCallLogSink() = default;

    virtual void addLog(const APICallLog &entry) = 0;

    // The installed sink; nullptr when none is.
    static ApiCallLogSink *current();
    // Installs a sink (not owned); nullptr removes it.
    static void install(ApiCallLogSink *sink);
};

// Records one entry in the client's sink through the caller's reference (nothing without one) and, for a
// failure with showErrorDialog, asks for the network-error dialog. details must already be free of secrets.
void addAPICallLog(const ViewRef &ref, const QString &eventType, const QString &jobGroupType, OperationStatus status,
                   const QString &details, bool showErrorDialog = false);

// The message of the network-error dialog for a failed request, in the interface language of the view.
QString apiCallErrorMessage(const ViewRef &ref, const QString &jobGroupType, OperationStatus status,
                            const QString &details);
