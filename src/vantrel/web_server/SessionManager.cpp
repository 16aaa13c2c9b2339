/*
 * Hands out random login tokens and drops idle sessions lazily: with no timer here, an expired one
 * stays in the hash, and in count(), until its token is presented again or cleanExpiredSessions()
 * sweeps it.
 */
#include "web_server/SessionManager.h"

#include "util/Clock.h"

#include <openssl/rand.h>

namespace {

constexpr int tokenBytes = 32;

bool expired(const SessionInfo &session, const QDateTime &now)
{
    // Strictly greater: after 86400 idle seconds a session still passes, after 86401 it does not.
    return session.lastActivity.secsTo(now) > SessionManager::lifetimeSecs;
}

} // namespace

SessionManager &SessionManager::instance()
{
    // Allocated once and never deleted, so it stays usable while other static objects are
    // destroyed at exit.
    static auto *manager = new SessionManager;
    return *manager;
}

QString SessionManager::createSession(const QString &username)
{
    QByteArray bytes(tokenBytes, Qt::Uninitialized);
    // A failing random source gives no session rather than a guessable one.
    if (RAND_bytes(reinterpret_cast<unsigned char *>(bytes.data()), tokenBytes) != 1)
        return {};
    const QString token = QString::fromLatin1(bytes.toHex());
    m_sessions.insert(token, SessionInfo { username, Clock::instance().now() });
    return token;
}

std::optional<SessionInfo> SessionManager::validateSession(const std::optional<QString> &token)
{
    if (!token || token->isEmpty())
        return std::nullopt;
    auto it = m_sessions.find(*token);
    if (it == m_sessions.end())
        return std::nullopt;
    const QDateTime now = Clock::instance().now();
    if (expired(*it, now)) {
        m_sessions.erase(it);
        return std::nullopt;
    }
    // Updated before the copy is made, so the caller's SessionInfo carries the new time; later
    // changes to that copy do not reach the hash.
    it->lastActivity = now;
    return *it;
}

void SessionManager::removeSession(const QString &token)
{
    m_sessions.remove(token);
}

void SessionManager::cleanExpiredSessions()
{
    const QDateTime now = Clock::instance().now();
    m_sessions.removeIf([&now](const auto &entry) { return expired(entry.value(), now); });
}

void SessionManager::clear()
{
    m_sessions.clear();
}
