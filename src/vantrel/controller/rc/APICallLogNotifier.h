#pragma once

#include "controller/rc/ApiCallLogSink.h"
#include "model/APICallLog.h"

#include <QList>
#include <QObject>

// The in-memory log of remote-control requests of this window process, newest first: the newest
// maxEntries entries until cleared. An entry is added in place (the list is never copied for it), and
// the signals name what changed, so a table inserts one row rather than reading the list again.
// It is the remote-control client's call log sink, given to the client at the wiring point. UI thread only.
class APICallLogNotifier : public QObject, public ApiCallLogSink
{
    Q_OBJECT

public:
    static constexpr int maxEntries = 5000;

    static APICallLogNotifier &instance();

    const QList<APICallLog> &state() const { return m_entries; }
    void addLog(const APICallLog &entry) override;
    void clearLogs();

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
};
