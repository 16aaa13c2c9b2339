#pragma once

#include "web_server/WebServerConfig.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <chrono>
#include <memory>
#include <optional>

#include "util/Clock.h"

class WebApp;
class WebHttpServer;

// Whether the web server listens; the main page's status bar shows "Web :<port>" while it is true.
class WebServerRunningNotifier : public QObject
{
    Q_OBJECT

public:
    bool state() const { return m_state; }
    void setState(bool state);

Q_SIGNALS:
    void changed();

private:
    bool m_state = false;
};

// The built-in web server: a web front end (static files) and a JSON interface (logins, saved jobs and
// history, a forwarding of rclone's remote-control calls). Never starts without a password. Listens on
// 127.0.0.1, or on every IPv4 address when remote access is allowed (plain HTTP: the risk is written to
// the log and shown where the switch is). Sessions end when it stops or starts and when the user name or
// password changes. Singleton, made on first use, never destroyed; runs in the main window process only,
// on the UI thread.
class WebServer : public QObject
{
    Q_OBJECT

public:
    static constexpr qint64 sweepIntervalMs = 1800 * 1000;
    // Request bodies above this are refused with 413 before they are read.
    static constexpr qint64 maxBodyBytes = 1024 * 1024;
    static inline const QString remoteAccessRiskText = QStringLiteral(
        "Remote access serves the web interface over plain HTTP on every network address: anyone on the network "
        "can reach the login page, and the password and session travel unencrypted.");

    // How long a connection may take over a request's head and over its body before it is answered
    // 408 and closed, and how long it may stay open without a request.
    struct ConnectionLimits
    {
        std::chrono::milliseconds head { 10000 };
        std::chrono::milliseconds body { 60000 };
        std::chrono::milliseconds idle { 60000 };
    };

    static WebServer &instance();

    // Seen by tests: limits small enough for a case to reach them.
    // The limits of connections accepted from now on; tests shorten them.
    static void setConnectionLimits(const ConnectionLimits &limits);

    // True when the server runs afterwards.
    bool start();
    void stop();
    // Stops, then starts again when the configuration is enabled; answers whether it runs.
    bool restart();

    WebServerConfig config() const { return m_config; }
    // Replaces the configuration; a new user name or password ends every session.
    void setConfig(const WebServerConfig &config);

    bool isRunning() const;
    // The port it listens on (the configured one; for port 0 the one the system chose); 0 when stopped.
    int serverPort() const;
    WebServerRunningNotifier &runningNotifier() { return m_running; }

    // The folder of the web front end: "data/web_frontend" or "web_frontend" beside the executable,
    // whichever holds "index.html" first; none when neither does. Found once and then kept.
    std::optional<QString> detectStaticFilesPath();
    std::optional<QString> staticFilesPath() const { return m_staticFolder; }
    // Seen by tests: where the front end was looked for, which the "not configured" answer does not tell; and a
    // folder of the case to search instead of the executable's (setting it forgets a front end found before).
    QStringList searchedPaths() const { return m_searched; }
    void setApplicationFolder(const QString &folder);

private:
    WebServer() = default;
    void scheduleSweep();
    void onCredentialSettingChanged();
    void carryOverPassword(const QString &storedPlain, const QString &digest);

    WebServerConfig m_config;
    WebServerRunningNotifier m_running;
    QPointer<WebHttpServer> m_server;
    std::shared_ptr<WebApp> m_app;
    Clock::TimerId m_sweepTimer = 0;
    std::optional<QString> m_staticFolder;
    QStringList m_searched;
    QString m_applicationFolder;
    bool m_watchingSettings = false;
};
