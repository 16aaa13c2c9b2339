#pragma once

#include "model/APICallLog.h"
#include "model/RunKey.h"
#include "util/ViewRef.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QString>

// The in-memory log of remote-control requests of this window process, newest first: the newest
// maxEntries entries until cleared. An entry is added in place (the list is never copied for it), and
// the signals name what changed, so a table inserts one row rather than reading the list again.
// The remote-control client writes into it directly (addAPICallLog). UI thread only.
class APICallLogNotifier : public QObject
{
    Q_OBJECT

public:
    static constexpr int maxEntries = 5000;

    static APICallLogNotifier &instance();

    const QList<APICallLog> &state() const { return m_entries; }
    void addLog(const APICallLog &entry);
    void clearLogs();
    // An asynchronous job whose start was logged as jobGroupType: its run's end is logged as well
    // (runEnded), so that a run that fails or is stopped never reads as a request completed. The run is its
    // connection with the job id: a run of that id on another connection is another one.
    void jobStarted(const RunKey &run, const QString &jobGroupType);
    // The end of a run that jobStarted named: a success, or a failure with rclone's error (free of
    // secrets). Nothing for a run whose start was not logged.
    void runEnded(const RunKey &run, bool succeeded, const QString &details);

Q_SIGNALS:
    // After every change.
    void changed();
    // A new entry stands at index 0; emitted before changed().
    void entryAdded();
    // The oldest count entries were dropped from the end to keep the bound; emitted after entryAdded().
    void oldestDropped(int count);
    // The list was emptied; emitted before changed().
    void cleared();

private:
    APICallLogNotifier() = default;
    QList<APICallLog> m_entries;
    QHash<RunKey, QString> m_startedJobs; // the run: the group type its start was logged as
};

// Records one entry in the call log through the caller's reference (nothing without one) and, for a failure
// with showErrorDialog, asks for the network-error dialog. details must already be free of secrets.
void addAPICallLog(const ViewRef &ref, const QString &eventType, const QString &jobGroupType, OperationStatus status,
                   const QString &details, bool showErrorDialog = false);

// The message of the network-error dialog for a failed request, in the interface language of the view.
QString apiCallErrorMessage(const ViewRef &ref, const QString &jobGroupType, OperationStatus status,
                            const QString &details);
