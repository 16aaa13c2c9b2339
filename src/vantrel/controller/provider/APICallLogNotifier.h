#pragma once

#include "model/APICallLog.h"
#include "util/ViewRef.h"

#include <QList>
#include <QObject>

// The in-memory log of remote-control requests of this window process, newest first, unbounded until
// cleared. UI thread only.
class APICallLogNotifier : public QObject
{
    Q_OBJECT

public:
    static APICallLogNotifier &instance();

    const QList<APICallLog> &state() const { return m_entries; }
    void addLog(const APICallLog &entry);
    void clearLogs();

Q_SIGNALS:
    void changed();

private:
    APICallLogNotifier() = default;
    QList<APICallLog> m_entries;
};

// Records one entry through the caller's reference (nothing without one) and, for a failure with
// showErrorDialog, asks for the network-error dialog. details must already be free of secrets.
void addAPICallLog(const ViewRef &ref, const QString &eventType, const QString &jobGroupType, OperationStatus status,
                   const QString &details, bool showErrorDialog = false);

// The message of the network-error dialog for a failed request, in the interface language of the view.
QString apiCallErrorMessage(const ViewRef &ref, const QString &jobGroupType, OperationStatus status,
                            const QString &details);
