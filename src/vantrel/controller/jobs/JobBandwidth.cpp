#include "controller/jobs/JobBandwidth.h"

#include "controller/connection/ConnectionController.h"
#include "controller/rc/ApiRequest.h"
#include "controller/rc/JobPolling.h"
#include "util/AppLog.h"

#include <QHash>
#include <QJsonObject>
#include <QList>

using namespace Qt::Literals::StringLiterals;

namespace {

struct BandwidthHold
{
    quint64 id = 0;
    QString rate;
};

// The holds of one connection, oldest first, and the limit rclone had before the first.
struct ConnectionLimits
{
    std::optional<ConnectionInfo> connection;
    QString before;
    QList<BandwidthHold> holds;
};

QHash<QString, ConnectionLimits> &limitsByConnection()
{
    static QHash<QString, ConnectionLimits> limits;
    return limits;
}

quint64 &lastHoldId()
{
    static quint64 id = 0;
    return id;
}

// rclone's answer to "core/bwlimit": its limit now as it reads it back ("off", "1Mi", "1Mi:2Mi"); none
// when it did not answer so.
QCoro::Task<std::optional<QString>> askBandwidth(std::optional<ConnectionInfo> connection, QJsonObject body,
                                                 QString *error)
{
    const ApiResponse response = co_await JobPolling::post(std::move(connection), u"core/bwlimit"_s, body);
    QString failure = response.errorText;
    if (response.answered && response.statusCode == 200) {
        if (const auto object = ApiRequest::decodeObject(response.body, &failure)) {
            const QJsonValue rate = object->value(u"rate"_s);
            if (rate.isString())
                co_return rate.toString();
            failure = u"no rate in the answer"_s;
        }
    } else if (response.answered) {
        failure = u"status code "_s + QString::number(response.statusCode);
        if (const auto object = ApiRequest::decodeObject(response.body, nullptr)) {
            const QString said = object->value(u"error"_s).toString();
            if (!said.isEmpty())
                failure += u": "_s + said;
        }
    }
    if (error)
        *error = failure;
    co_return std::nullopt;
}

QString keyOf(const std::optional<ConnectionInfo> &connection)
{
    return connection ? connection->displayName + u"\n"_s + connection->remoteAddress : QString();
}

} // namespace

namespace jobbandwidth {

QCoro::Task<std::optional<quint64>> hold(std::optional<ConnectionInfo> connection, QString rate, QString *error)
{
    if (!connection)
        connection = ConnectionController::instance().selectedConnection();
    const QString key = keyOf(connection);
    QString failure;
    QString before;
    const bool first = limitsByConnection().value(key).holds.isEmpty();
    if (first) {
        const std::optional<QString> current = co_await askBandwidth(connection, {}, &failure);
        if (!current) {
            if (error)
                *error = failure;
            co_return std::nullopt;
        }
        before = *current;
    }
    const QJsonObject body { { u"rate"_s, rate } };
    const std::optional<QString> set = co_await askBandwidth(connection, body, &failure);
    if (!set) {
        if (error)
            *error = failure;
        co_return std::nullopt;
    }
    ConnectionLimits &limits = limitsByConnection()[key];
    if (limits.holds.isEmpty()) {
        limits.connection = connection;
        limits.before = first ? before : u"off"_s;
    }
    const quint64 id = ++lastHoldId();
    limits.holds.append(BandwidthHold { id, rate });
    co_return id;
}

QCoro::Task<> release(quint64 holdId)
{
    for (auto entry = limitsByConnection().begin(); entry != limitsByConnection().end(); ++entry) {
        ConnectionLimits &limits = entry.value();
        const qsizetype before = limits.holds.size();
        limits.holds.removeIf([holdId](const BandwidthHold &held) { return held.id == holdId; });
        if (limits.holds.size() == before)
            continue;
        // Copied before the request: another job may hold or release while it is on its way.
        const std::optional<ConnectionInfo> connection = limits.connection;
        const QString rate = limits.holds.isEmpty() ? limits.before : limits.holds.last().rate;
        if (limits.holds.isEmpty())
            limitsByConnection().erase(entry);
        QString failure;
        const QJsonObject body { { u"rate"_s, rate } };
        const std::optional<QString> set = co_await askBandwidth(connection, body, &failure);
        if (!set)
            appLogWarning(u"Could not set rclone's bandwidth limit back to "_s + rate + u": "_s + failure);
        co_return;
    }
}

} // namespace jobbandwidth
