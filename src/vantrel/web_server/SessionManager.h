#pragma once

#include "web_server/WebTypes.h"

#include <QHash>
#include <QString>

#include <optional>

// The web logins of this process: random tokens (the browser keeps one in the "vt_session" cookie)
// mapped to who logged in and when the session was last used. A session stays valid while at most
// 24 hours have passed since its last use; each validation moves that time to now. Sessions live in
// memory only. The web server ends them all when it stops or starts and when the user name or
// password changes. UI thread only; every operation completes without a wait.
class SessionManager
{
public:
    static constexpr qint64 lifetimeSecs = 86400;

    static SessionManager &instance();

    // A new session for the user; answers its token (64 lowercase hexadecimal digits).
    QString createSession(const QString &username);
    // The session of the token, refreshed; none for no token, an unknown one or an expired one
    // (which is removed).
    std::optional<SessionInfo> validateSession(const std::optional<QString> &token);
    void removeSession(const QString &token);
    // Removes every session idle for more than the lifetime.
    void cleanExpiredSessions();
    // Ends every session.
    void clear();
    int count() const { return int(m_sessions.size()); }

private:
    SessionManager() = default;
    QHash<QString, SessionInfo> m_sessions;
};
