#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPair>
#include <QPointer>
#include <QString>
#include <QVariantMap>

#include <optional>

#include <qcoro/qcorotask.h>

class Clock;
class QSettings;

// Usage events of this installation: views and services log named events, which are buffered in memory
// and uploaded (gzip, with the MD5 of the compressed body in "X-Security-Hash") to the product's service
// endpoint, "<endpoint>/analytics", every hour and once more when the main window quits. One per process,
// made on first use and never destroyed; UI thread only.
//
// The endpoint is a setting that is empty by default: then nothing is ever sent and the buffer keeps
// only the newest maxBufferedEvents events. Nothing of either channel reaches the user or the log, and
// logging never waits nor fails to its caller.
class UsageDataCollector : public QObject
{
    Q_OBJECT

public:
    static constexpr qint64 sendIntervalMs = 3600 * 1000;
    // Uploads that keep failing must not grow the buffer for ever: past this the oldest events go.
    static constexpr int maxBufferedEvents = 5000;
    static constexpr int attempts = 3;
    // Wait after a refused attempt (any status but 200), times the number of the attempt.
    static constexpr qint64 refusedAttemptWaitMs = 2000;
    // The limit of one request, headers and body; past it the attempt counts as a connection failure.
    static constexpr int defaultRequestTimeoutMs = 30000;

    static UsageDataCollector &instance();

    // Appends one event to the buffer: installation id, session id, time (UTC), name and, when given,
    // the parameters (texts, flags and integers).
    void logEvent(const QString &event, const QVariantMap &parameters = {});
    // Logs one event whose parameters map each extension's id (ExtensionCodec) to its count, in the
    // given order. Extensions other than lower-case letters and digits are skipped; extensions that
    // share an id keep the later count.
    void logFileExtensionStats(const QString &event, const QList<QPair<QString, qint64>> &counts);

    // Uploads the buffer once, with up to three attempts; what was sent leaves the buffer on success
    // (events logged meanwhile stay), everything stays on failure. Never fails to its caller.
    QCoro::Task<> sendData();
    // The last upload before the main window's process ends: the hourly timer stops, then sendData().
    QCoro::Task<> sendDataOnClose();

    // The product's service endpoint (base address); empty sends nothing.
    void setServiceEndpoint(const QString &baseUrl) { m_endpoint = baseUrl.trimmed(); }
    QString serviceEndpoint() const { return m_endpoint; }
    // Seen by tests: a short wait for a fake service that never answers; the application keeps the default.
    void setRequestTimeoutMs(int timeoutMs) { m_requestTimeoutMs = timeoutMs; }

    int requestTimeoutMs() const { return m_requestTimeoutMs; }
    // Seen by tests: the identifier kept in the case's own temporary store, not the user's preferences.
    // The store of the installation identifier; nullptr (the default) is the per-user preference store.
    static void setPreferences(QSettings *store);

    // The installation identifier ("installation_id"): made (8 hex digits) and stored when absent.
    static QString installationId();

    // Seen by tests: the events logged and not yet sent (oldest first, each one compact JSON object), which the
    // application only ever uploads; and, for each case, an empty buffer and the hourly timer started anew on
    // the clock then in force.
    QList<QByteArray> bufferedEvents() const;
    void resetForTest();

private:
    struct Record
    {
        quint64 sequence;
        QByteArray json;
    };

    UsageDataCollector();
    void startTimer();
    void stopTimer();
    void scheduleTick();
    QCoro::Task<bool> sendWithRetries(QByteArray body);

    QString m_endpoint;
    int m_requestTimeoutMs = defaultRequestTimeoutMs;
    QList<Record> m_buffer;
    quint64 m_nextSequence = 1;
    quint64 m_timer = 0;
    QPointer<Clock> m_timerClock;
};

// The start-up telemetry: one record ("event" "startup", installation id, application version, operating
// system and the backend types of the configured remotes joined with ",") posted once to
// "<endpoint>/telemetry", without retry. Nothing when the endpoint is empty; never fails to its caller.
QCoro::Task<> sendStartupEvent();
