#include "controller/rc/APICallLogNotifier.h"

APICallLogNotifier &APICallLogNotifier::instance()
{
    static auto *notifier = new APICallLogNotifier;
    return *notifier;
}

void APICallLogNotifier::addLog(const APICallLog &entry)
{
    m_entries.prepend(entry);
    Q_EMIT entryAdded();
    const int excess = int(m_entries.size()) - maxEntries;
    if (excess > 0) {
        m_entries.remove(maxEntries, excess);
        Q_EMIT oldestDropped(excess);
    }
    Q_EMIT changed();
}

void APICallLogNotifier::clearLogs()
{
    m_entries.clear();
    Q_EMIT cleared();
    Q_EMIT changed();
}
