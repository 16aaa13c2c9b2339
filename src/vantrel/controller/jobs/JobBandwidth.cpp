#include "controller/jobs/JobBandwidth.h"

#include "controller/connection/ConnectionController.h"
#include "controller/jobs/RunHandover.h"
#include "controller/rc/ApiRequest.h"
#include "controller/rc/JobPolling.h"
#include "util/AppLog.h"

#include <QCoreApplication>
#include <QHash>
#include <QJsonObject>
#include <QList>

#include <algorithm>
#include <vector>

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

bool JobBandwidth::Turn::await_ready() const noexcept
{
    ConnectionLimits &limits = bandwidth->m_limits[key];
    if (limits.busy)
        return false;
    limits.busy = true;
    return true;
}

void JobBandwidth::Turn::await_suspend(std::coroutine_handle<> waiter)
{
    bandwidth->m_limits[key].turns.push_back(waiter);
}

JobBandwidth::ConnectionLimits &JobBandwidth::limitsOf(const std::optional<ConnectionInfo> &connection)
{
    ConnectionLimits &limits = m_limits[keyOf(connection)];
    if (!limits.connection)
        limits.connection = connection;
    return limits;
}

void JobBandwidth::endTurn(const QString &key)
{
    const auto entry = m_limits.find(key);
    if (entry == m_limits.end())
        return;
    if (entry->turns.empty()) {
        entry->busy = false;
        // Nothing holds and nothing waits: the next first hold asks rclone's limit afresh.
        if (entry->holds.isEmpty())
            m_limits.erase(entry);
        return;
    }
    // The connection stays busy: it passes to the next request, resumed from the event loop.
    const std::coroutine_handle<> next = entry->turns.front();
    entry->turns.pop_front();
    QMetaObject::invokeMethod(
        qApp, [next] { next.resume(); }, Qt::QueuedConnection);
}

std::optional<QString> JobBandwidth::wanted(const ConnectionLimits &limits)
{
    if (!limits.holds.isEmpty())
        return limits.holds.last().rate;
    return limits.before;
}

QCoro::Task<JobBandwidth::HoldAnswer> JobBandwidth::hold(std::optional<ConnectionInfo> connection, QString rate)
{
    if (!connection)
        connection = ConnectionController::instance().selectedConnection();
    const QString key = keyOf(connection);
    const quint64 generation = m_generation;
    // Recorded before anything is asked: a release on its way meanwhile finds this hold in force.
    const quint64 id = ++m_lastHoldId;
    limitsOf(connection).holds.append(BandwidthHold { id, rate });
    // Bound first: GCC 12 may destroy the temporaries of a co_await's full expression twice.
    Turn turn { this, key };
    co_await turn;
    if (generation != m_generation)
        co_return HoldAnswer { std::nullopt, u"the holds were forgotten"_s };
    const auto dropHold
        = [this, key, id] { m_limits[key].holds.removeIf([id](const BandwidthHold &held) { return held.id == id; }); };
    if (!m_limits[key].before) {
        // The first hold of the connection: the limit from before is rclone's own, read before any is set.
        const BandwidthAnswer current = co_await askBandwidth(connection, {});
        if (generation != m_generation)
            co_return HoldAnswer { std::nullopt, u"the holds were forgotten"_s };
        if (!current.rate) {
            dropHold();
            endTurn(key);
            co_return HoldAnswer { std::nullopt, current.error };
        }
        // Another window's run may hold a limit there: the one from before is the one it found, the user's.
        const QList<Held> elsewhere = runhandover::limitsHeldElsewhere(connection);
        m_limits[key].before = elsewhere.isEmpty() ? *current.rate : elsewhere.first().before;
    }
    const QList<BandwidthHold> &holds = m_limits[key].holds;
    const bool released
        = std::none_of(holds.begin(), holds.end(), [id](const BandwidthHold &held) { return held.id == id; });
    // Released before its turn came: the release that follows sends what applies then.
    if (released) {
        endTurn(key);
        co_return HoldAnswer { id, {} };
    }
    // Newer holds are sent after it, in their own turns; rclone judges this one's limit now, for the time it
    // comes back.
    const QJsonObject body { { u"rate"_s, rate } };
    const BandwidthAnswer set = co_await askBandwidth(connection, body);
    if (generation != m_generation)
        co_return HoldAnswer { std::nullopt, u"the holds were forgotten"_s };
    if (!set.rate) {
        // rclone kept the limit it had, which is what the other holds call for: those asked for after this
        // one send theirs in their own turns.
        dropHold();
        endTurn(key);
        co_return HoldAnswer { std::nullopt, set.error };
    }
    // A newer hold recorded meanwhile is sent in its own turn; until then this one's limit stands, which is
    // the order in which they were asked for.
    endTurn(key);
    co_return HoldAnswer { id, {} };
}

quint64 JobBandwidth::adopt(std::optional<ConnectionInfo> connection, Held held)
{
    ConnectionLimits &limits = limitsOf(connection);
    if (limits.holds.isEmpty() && !limits.busy)
        limits.before = held.before;
    else if (!limits.before)
        limits.before = held.before;
    const quint64 id = ++m_lastHoldId;
    limits.holds.append(BandwidthHold { id, held.rate });
    return id;
}

std::optional<JobBandwidth::Held> JobBandwidth::held(quint64 holdId) const
{
    for (const ConnectionLimits &limits : m_limits) {
        for (const BandwidthHold &hold : limits.holds) {
            if (hold.id == holdId)
                return Held { hold.rate, limits.before.value_or(u"off"_s) };
        }
    }
    return std::nullopt;
}

void JobBandwidth::reset()
{
    ++m_generation;
    std::vector<std::coroutine_handle<>> waiting;
    for (ConnectionLimits &limits : m_limits)
        waiting.insert(waiting.end(), limits.turns.begin(), limits.turns.end());
    m_limits.clear();
    // Requests that wait for their turn end without touching the holds.
    for (const std::coroutine_handle<> waiter : waiting)
        QMetaObject::invokeMethod(
            qApp, [waiter] { waiter.resume(); }, Qt::QueuedConnection);
}

QCoro::Task<> JobBandwidth::release(quint64 holdId)
{
    for (auto entry = m_limits.begin(); entry != m_limits.end(); ++entry) {
        const qsizetype before = entry->holds.size();
        entry->holds.removeIf([holdId](const BandwidthHold &held) { return held.id == holdId; });
        if (entry->holds.size() == before)
            continue;
        // Copied: the entry may be gone or replaced by the time the turn comes.
        const QString key = entry.key();
        const std::optional<ConnectionInfo> connection = entry->connection;
        const quint64 generation = m_generation;
        // Bound first: GCC 12 may destroy the temporaries of a co_await's full expression twice.
        Turn turn { this, key };
        co_await turn;
        if (generation != m_generation)
            co_return;
        // What the holds call for by now, with those asked for meanwhile; once none of this process holds, the
        // limit another window's run holds goes on before the one from before comes back.
        std::optional<QString> rate = wanted(m_limits[key]);
        if (rate && m_limits[key].holds.isEmpty()) {
            const QList<Held> elsewhere = runhandover::limitsHeldElsewhere(connection);
            if (!elsewhere.isEmpty())
                rate = elsewhere.last().rate;
        }
        if (!rate) {
            // No hold ever had rclone's limit read: nothing of this process was set.
            endTurn(key);
            co_return;
        }
        const QJsonObject body { { u"rate"_s, *rate } };
        const BandwidthAnswer set = co_await askBandwidth(connection, body);
        if (generation != m_generation)
            co_return;
        if (!set.rate)
            appLogWarning(u"Could not set rclone's bandwidth limit back to "_s + *rate + u": "_s + set.error);
        endTurn(key);
        co_return;
    }
}

QCoro::Task<> JobBandwidth::giveBack(std::optional<ConnectionInfo> connection, QString rate)
{
    const QString key = keyOf(connection);
    const quint64 generation = m_generation;
    limitsOf(connection);
    // Bound first: GCC 12 may destroy the temporaries of a co_await's full expression twice.
    Turn turn { this, key };
    co_await turn;
    if (generation != m_generation)
        co_return;
    ConnectionLimits &limits = m_limits[key];
    if (!limits.holds.isEmpty()) {
        // The holds of this process came after the one left behind: theirs is rclone's limit now, and this
        // one comes back after them.
        limits.before = rate;
        endTurn(key);
        co_return;
    }
    const QJsonObject body { { u"rate"_s, rate } };
    const BandwidthAnswer set = co_await askBandwidth(connection, body);
    if (generation != m_generation)
        co_return;
    if (!set.rate)
        appLogWarning(u"Could not give rclone's bandwidth limit back to "_s + rate + u": "_s + set.error);
    else
        appLogInfo(u"rclone's bandwidth limit, left by a run that no longer holds it, is "_s + *set.rate + u" again"_s);
    endTurn(key);
}
