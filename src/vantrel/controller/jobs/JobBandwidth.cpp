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

// rclone's answer to "core/bwlimit": its limit now as it reads it back ("off", "1Mi", "1Mi:2Mi"), else why
// it did not answer so.
struct BandwidthAnswer
{
    std::optional<QString> rate;
    QString error;
};

QCoro::Task<BandwidthAnswer> askBandwidth(std::optional<ConnectionInfo> connection, QJsonObject body)
{
    const ApiResponse response = co_await JobPolling::post(std::move(connection), u"core/bwlimit"_s, body);
    QString failure = response.errorText;
    if (response.answered && response.statusCode == 200) {
        if (const auto object = ApiRequest::decodeObject(response.body, &failure)) {
            const QJsonValue rate = object->value(u"rate"_s);
            if (rate.isString())
                co_return BandwidthAnswer { rate.toString(), {} };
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
    co_return BandwidthAnswer { std::nullopt, failure };
}

QString keyOf(const std::optional<ConnectionInfo> &connection)
{
    return connection ? connection->displayName + u"\n"_s + connection->remoteAddress : QString();
}

} // namespace

JobBandwidth &JobBandwidth::instance()
{
    static auto *bandwidth = new JobBandwidth;
    return *bandwidth;
}

QCoro::Task<JobBandwidth::HoldAnswer> JobBandwidth::hold(std::optional<ConnectionInfo> connection, QString rate)
{
    if (!connection)
        connection = ConnectionController::instance().selectedConnection();
    const QString key = keyOf(connection);
    QString before = u"off"_s;
    if (m_limits.value(key).holds.isEmpty()) {
        const BandwidthAnswer current = co_await askBandwidth(connection, {});
        if (!current.rate)
            co_return HoldAnswer { std::nullopt, current.error };
        before = *current.rate;
    }
    const QJsonObject body { { u"rate"_s, rate } };
    const BandwidthAnswer set = co_await askBandwidth(connection, body);
    if (!set.rate)
        co_return HoldAnswer { std::nullopt, set.error };
    co_return HoldAnswer { addHold(connection, before, rate), {} };
}

quint64 JobBandwidth::addHold(const std::optional<ConnectionInfo> &connection, const QString &before,
                              const QString &rate)
{
    ConnectionLimits &limits = m_limits[keyOf(connection)];
    // Another hold may have come first while the limit was asked: the limit from before is the first one's.
    if (limits.holds.isEmpty()) {
        limits.connection = connection;
        limits.before = before;
    }
    const quint64 id = ++m_lastHoldId;
    limits.holds.append(BandwidthHold { id, rate });
    return id;
}

quint64 JobBandwidth::adopt(std::optional<ConnectionInfo> connection, Held held)
{
    return addHold(connection, held.before, held.rate);
}

std::optional<JobBandwidth::Held> JobBandwidth::held(quint64 holdId) const
{
    for (const ConnectionLimits &limits : m_limits) {
        for (const BandwidthHold &hold : limits.holds) {
            if (hold.id == holdId)
                return Held { hold.rate, limits.before };
        }
    }
    return std::nullopt;
}

void JobBandwidth::reset()
{
    m_limits.clear();
}

QCoro::Task<> JobBandwidth::release(quint64 holdId)
{
    for (auto entry = m_limits.begin(); entry != m_limits.end(); ++entry) {
        ConnectionLimits &limits = entry.value();
        const qsizetype before = limits.holds.size();
        limits.holds.removeIf([holdId](const BandwidthHold &held) { return held.id == holdId; });
        if (limits.holds.size() == before)
            continue;
        // Copied before the request: another job may hold or release while it is on its way.
        const std::optional<ConnectionInfo> connection = limits.connection;
        const QString rate = limits.holds.isEmpty() ? limits.before : limits.holds.last().rate;
        if (limits.holds.isEmpty())
            m_limits.erase(entry);
        const QJsonObject body { { u"rate"_s, rate } };
        const BandwidthAnswer set = co_await askBandwidth(connection, body);
        if (!set.rate)
            appLogWarning(u"Could not set rclone's bandwidth limit back to "_s + rate + u": "_s + set.error);
        co_return;
    }
}
