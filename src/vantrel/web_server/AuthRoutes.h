#pragma once

#include "web_server/WebServerConfig.h"
#include "web_server/WebTypes.h"

#include <QDateTime>
#include <QHash>
#include <QHostAddress>
#include <QList>

#include <chrono>

#include <functional>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

// The login routes under "/api/auth/" (login, logout, session) and the record of failed logins. The
// configuration is read through the given function at each login, so a changed one applies to the next.
// Failed logins are limited per client address (5 within 300 s). Over all addresses together (20 within 300 s)
// they make every address one attacker: logins are then checked one at a time, a pause apart, and those that
// would queue for more than slowedQueueTurns pauses are refused, so that many addresses (every 127.x.y.z is one)
// cannot guess side by side at speed. Nobody is locked out for longer than the per-address rule: the real user,
// from an address of their own, still logs in with the right password, after the queue. A new instance, with an empty
// record, is made at each start of the web server. UI thread only; a login waits for the password check on a worker, so
// the routes are reached through a shared pointer that a waiting login keeps alive.
class AuthRoutes : public std::enable_shared_from_this<AuthRoutes>
{
public:
    static constexpr qint64 windowSecs = 300;
    static constexpr int perAddressLimit = 5;
    static constexpr int globalLimit = 20;
    static constexpr int slowedQueueTurns = 10;
    static inline const QByteArray cookieName = "vt_session";

    using ConfigSource = std::function<WebServerConfig()>;
    // Told, after a login that matched a password stored as typed, the digest that replaces it.
    using PasswordCarryOver = std::function<void(const QString &storedPlain, const QString &digest)>;

    AuthRoutes(ConfigSource config, PasswordCarryOver carryOver);

    // Whether a route of this group takes the request.
    bool takes(const WebRequest &request) const;
    QCoro::Task<WebResponse> handle(WebRequest request);

    // The token of the "vt_session" cookie of a request, if any.
    static std::optional<QString> tokenOf(const WebRequest &request);
    // Equal texts; the time taken depends only on the length of a.
    static bool constantTimeEquals(const QString &a, const QString &b);

    // Refuses an address that failed too often within the window.
    bool isRateLimited(const QHostAddress &address);
    // Whether failures over all addresses reached their limit, so that answers are slowed down.
    bool isSlowedDown();
    // Seen by tests: a short pause so the cases stay quick, and the pause in force read to put it back after.
    // The pause added to each login while slowed down; settable so that tests stay fast.
    static void setSlowdown(std::chrono::milliseconds pause);
    static std::chrono::milliseconds slowdown();

private:
    struct RateEntry
    {
        int count = 0;
        QDateTime firstFailure;
    };

    QCoro::Task<WebResponse> login(WebRequest request);
    WebResponse logout(const WebRequest &request);
    WebResponse session(const WebRequest &request);
    // Counts an attempt as failed before it is checked, so that attempts running side by side are
    // limited too; answers the id by which a successful one is taken back.
    quint64 recordFailedAttempt(const QHostAddress &address);
    void forgetAttempt(const QHostAddress &address, quint64 attemptId);
    void pruneGlobal(const QDateTime &now);

    ConfigSource m_config;
    PasswordCarryOver m_carryOver;
    QHash<QString, RateEntry> m_failures;
    // Failed attempts of every address within the window, oldest first.
    QList<std::pair<quint64, QDateTime>> m_globalFailures;
    quint64 m_lastAttemptId = 0;
    // While slowed down: when the next login's turn comes.
    std::chrono::steady_clock::time_point m_nextTurn;
};
