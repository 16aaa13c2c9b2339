#pragma once

#include <QObject>
#include <QString>
#include <QVariantMap>

// Usage events of this installation: views and services log named events, which are buffered and
// uploaded now and then. One per process, made on first use.
class UsageDataCollector : public QObject
{
    Q_OBJECT

public:
    static UsageDataCollector &instance();

    // Appends one event to the buffer; callers never wait for an upload.
    void logEvent(const QString &event, const QVariantMap &parameters = {});

private:
    UsageDataCollector();
};
