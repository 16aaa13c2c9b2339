/*
 * Keeps usage events in memory as finished JSON text and uploads them in compressed batches on a
 * repeating timer. logEvent() serialises and numbers each event at once; sendData() joins the
 * buffered texts into one array and, once the post succeeds, removes them by number, so logging
 * can go on while an upload is suspended. The timer belongs to whichever clock was in force when
 * it was set, and is cancelled on that same clock. The start-up record bypasses the buffer but
 * shares the endpoint, the time limit and the installation identifier.
 */
#include "controller/UsageDataCollector.h"

#include "controller/notify/NoticeHttp.h"
#include "controller/remotes/FetchRemoteList.h"
#include "model/ExtensionCodec.h"
#include "platform/HostSystem.h"
#include "util/Clock.h"
#include "util/Global.h"
#include "util/Gzip.h"
#include "util/PreferenceStore.h"

#include <QCryptographicHash>
#include <QSettings>
#include <QUuid>

#include <nlohmann/json.hpp>

using namespace Qt::Literals::StringLiterals;

namespace {

const QString installationIdKey = u"installation_id"_s;
QPointer<QSettings> s_preferences;
bool s_preferencesGiven = false;

QSettings &preferences()
{
    // A given store that has since been destroyed makes the guarded pointer null, and the per-user
    // store is used again.
    if (s_preferencesGiven && s_preferences)
        return *s_preferences;
    return PreferenceStore::instance();
}

std::string utf8(const QString &text)
{
    return text.toStdString();
}

// A parameter as the caller gave it: flags and integers keep their JSON type, everything else is text.
nlohmann::ordered_json parameterValue(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::Bool:
        return value.toBool();
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::Short:
    case QMetaType::Char:
    case QMetaType::SChar:
        return value.toLongLong();
    case QMetaType::UInt:
    case QMetaType::ULongLong:
    case QMetaType::UShort:
    case QMetaType::UChar:
        // Unsigned values have their own branch because those above the signed 64-bit maximum
        // would turn negative in the one above.
        return value.toULongLong();
    default:
        return utf8(value.toString());
    }
}

QString endpointPath(const QString &base, const QString &path)
{
    return NoticeHttp::join(base, path).toString();
}

bool isPlainExtension(const QString &extension)
{
    if (extension.isEmpty())
        return false;
    // The ranges are spelled out to admit ASCII only: "mp4" passes, while "MP4" and "tar.gz" do
    // not.
    return std::all_of(extension.begin(), extension.end(),
                       [](QChar c) { return (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9'); });
}

} // namespace

UsageDataCollector &UsageDataCollector::instance()
{
    static auto *collector = new UsageDataCollector;
    return *collector;
}

UsageDataCollector::UsageDataCollector()
{
    // The first use of the collector thus starts the interval to the first upload.
    startTimer();
}

void UsageDataCollector::setPreferences(QSettings *store)
{
    s_preferences = store;
    s_preferencesGiven = store != nullptr;
}

QString UsageDataCollector::installationId()
{
    QSettings &store = preferences();
    QString id = store.value(installationIdKey).toString();
    if (id.isEmpty()) {
        // The first eight characters of a UUID are hex digits, as its first hyphen comes ninth;
        // with braces, one of the eight would be a brace.
        id = QUuid::createUuid().toString(QUuid::WithoutBraces).left(8);
        PreferenceStore::write(store, installationIdKey, id);
    }
    return id;
}

void UsageDataCollector::logEvent(const QString &event, const QVariantMap &parameters)
{
    nlohmann::ordered_json record;
    record["uniqueId"] = utf8(installationId());
    record["sessionId"] = utf8(Global::sessionId());
    record["timestamp"] = utf8(Clock::instance().nowUtc().toString(Qt::ISODateWithMs));
    record["event"] = utf8(event);
    if (!parameters.isEmpty()) {
        nlohmann::ordered_json values = nlohmann::ordered_json::object();
        for (auto it = parameters.cbegin(); it != parameters.cend(); ++it)
            values[utf8(it.key())] = parameterValue(it.value());
        record["parameters"] = std::move(values);
    }
    // Serialising now fixes the time and the parameters as they were when the event was logged.
    m_buffer.append(Record { m_nextSequence++, QByteArray::fromStdString(record.dump()) });
    if (m_buffer.size() > maxBufferedEvents)
        m_buffer.remove(0, m_buffer.size() - maxBufferedEvents);
}

void UsageDataCollector::logFileExtensionStats(const QString &event, const QList<QPair<QString, qint64>> &counts)
{
    QList<QPair<QString, qint64>> byId;
    for (const auto &[extension, count] : counts) {
        if (!isPlainExtension(extension))
            continue;
        const std::optional<QString> id = ExtensionCodec::extToIdString(extension);
        if (!id)
            continue;
        auto existing = std::find_if(byId.begin(), byId.end(), [&](const auto &entry) { return entry.first == *id; });
        // A repeated id replaces the count and does not add to it: 3 and then 5 under one id leave
        // 5, not 8.
        if (existing != byId.end())
            existing->second = count;
        else
            byId.append({ *id, count });
    }
    QVariantMap parameters;
    for (const auto &[id, count] : std::as_const(byId))
        parameters.insert(id, count);
    // The event is logged even if every extension was skipped; it then has no parameters entry.
    logEvent(event, parameters);
}

QList<QByteArray> UsageDataCollector::bufferedEvents() const
{
    QList<QByteArray> events;
    for (const Record &record : m_buffer)
        events << record.json;
    return events;
}

void UsageDataCollector::resetForTest()
{
    // The sequence counter is not reset, so an upload still under way from before cannot remove
    // events logged after this point.
    m_buffer.clear();
    stopTimer();
    startTimer();
}

void UsageDataCollector::startTimer()
{
    // At most one timer is pending; a second one would overwrite the number needed to cancel the
    // first.
    if (m_timer != 0)
        return;
    scheduleTick();
}

void UsageDataCollector::scheduleTick()
{
    Clock &clock = Clock::instance();
    m_timerClock = &clock;
    m_timer = clock.singleShot(sendIntervalMs, this, [this] {
        // The timer has fired, so its number is spent. The next one is set before the upload
        // starts, which keeps a slow or failing upload from delaying or ending the cycle. The task
        // is not awaited: QCoro starts it at once and it runs on by itself.
        m_timer = 0;
        scheduleTick();
        sendData();
    });
}

void UsageDataCollector::stopTimer()
{
    if (m_timer != 0 && m_timerClock)
        m_timerClock->cancel(m_timer);
    m_timer = 0;
    m_timerClock.clear();
}

QCoro::Task<> UsageDataCollector::sendData()
{
    if (m_buffer.isEmpty() || m_endpoint.isEmpty())
        co_return;
    // The snapshot and its last sequence number are taken in one step on the UI thread; events appended
    // while the upload runs come after it and stay.
    QByteArray array = "[";
    for (qsizetype i = 0; i < m_buffer.size(); ++i) {
        if (i > 0)
            array += ',';
        array += m_buffer.at(i).json;
    }
    array += ']';
    const quint64 lastSent = m_buffer.last().sequence;
    const QByteArray body = gzipCompress(array);
    // An empty result counts as a failed compression, and the events stay for the next round.
    if (body.isEmpty())
        co_return;
    const bool sent = co_await sendWithRetries(body);
    if (!sent)
        co_return;
    // Removal goes by number, not by count, because the buffer may have dropped its oldest events
    // meanwhile. If events 1 to 5000 were sent and three more were logged during the upload, the
    // buffer holds 4 to 5003, and 5001 to 5003 remain.
    m_buffer.removeIf([lastSent](const Record &record) { return record.sequence <= lastSent; });
}

QCoro::Task<> UsageDataCollector::sendDataOnClose()
{
    // Stopping the timer first keeps a tick from starting another upload while this last one runs.
    stopTimer();
    co_await sendData();
}

QCoro::Task<bool> UsageDataCollector::sendWithRetries(QByteArray body)
{
    const QByteArray hash = QCryptographicHash::hash(body, QCryptographicHash::Md5).toHex();
    const QUrl url(endpointPath(m_endpoint, u"analytics"_s));
    QList<QPair<QByteArray, QByteArray>> headers { { "Content-Type", "application/json" },
                                                   { "Content-Encoding", "gzip" },
                                                   { "X-Security-Hash", hash } };
    // Three refusals wait 2, 4 and 6 seconds, 12 in all, before the upload counts as failed. Any
    // status but 200 is a refusal, 204 included.
    for (int attempt = 1; attempt <= attempts; ++attempt) {
        const NoticeHttpAnswer answer = co_await NoticeHttp::post(url, headers, body, m_requestTimeoutMs);
        if (answer.status == 200)
            co_return true;
        // No answer (refused connection, time-out): the next attempt at once. A refusal: a growing wait,
        // also after the last one.
        if (answer.status != 0)
            co_await Clock::instance().sleep(refusedAttemptWaitMs * attempt);
    }
    co_return false;
}

QCoro::Task<> sendStartupEvent()
{
    const QString endpoint = UsageDataCollector::instance().serviceEndpoint();
    if (endpoint.isEmpty())
        co_return;
    // There is one entry per remote and duplicates stay, so two drive remotes and one s3 can give
    // "drive,drive,s3".
    QStringList types;
    for (const RemoteItem &item : FetchRemoteList::instance().remoteItemList())
        types << item.remoteType;
    nlohmann::ordered_json record;
    record["event"] = "startup";
    record["uniqueId"] = utf8(UsageDataCollector::installationId());
    record["version"] = utf8(Global::appVersion);
    record["os"] = utf8(platform::operatingSystem());
    record["remotes"] = utf8(types.join(u','));
    const QUrl url(endpointPath(endpoint, u"telemetry"_s));
    QList<QPair<QByteArray, QByteArray>> headers { { "Content-Type", "application/json" } };
    // One attempt; whatever the answer, the next record follows a day later.
    co_await NoticeHttp::post(url, headers, QByteArray::fromStdString(record.dump()),
                              UsageDataCollector::instance().requestTimeoutMs());
}
