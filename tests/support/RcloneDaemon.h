#pragma once

#include <QJsonObject>
#include <QObject>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSslConfiguration>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>

// A real `rclone rcd` for tests: a free port on 127.0.0.1, a random user and password handed over
// through RCLONE_RC_USER / RCLONE_RC_PASS (never on the command line), and a private configuration,
// home and cache below a temporary folder, so no test touches the user's rclone set-up.
//
// The process belongs to this object: stop() (or the destructor) ends exactly the process it started.
// Use from the test's main thread only.
class RcloneDaemon : public QObject
{
    Q_OBJECT

public:
    struct Options
    {
        bool tls = false; // serve HTTPS with a self-signed certificate for 127.0.0.1/localhost
        bool noAuth = false; // no user and password; --rc-no-auth so that every endpoint answers
        QStringList extraArgs; // appended to the rcd command line (never put secrets here)
        QProcessEnvironment extraEnv; // set in the child's environment after ours
    };

    explicit RcloneDaemon(QObject *parent = nullptr);
    ~RcloneDaemon() override;

    // Starts rcd and waits (at most about 15 s) until "core/version" answers 200.
    // (Two overloads rather than a default argument: GCC 12 cannot default a nested aggregate here.)
    bool start();
    bool start(const Options &options);
    // Ends the process by its own id (terminate, then kill) and waits for it.
    void stop();

    bool isRunning() const;
    qint64 pid() const;
    int port() const { return m_port; }
    // "http://127.0.0.1:PORT/" or "https://127.0.0.1:PORT/".
    QString address() const;
    QString user() const { return m_user; }
    QString password() const { return m_password; }

    QString configPath() const;
    QString homePath() const;
    QString certificatePath() const { return m_certificatePath; }
    QString keyPath() const { return m_keyPath; }
    // An SSL configuration that trusts exactly this daemon's certificate (empty CA list without TLS).
    QSslConfiguration sslConfiguration() const;
    // The "Basic ..." value of an Authorization header with this daemon's user and password (empty when noAuth).
    QByteArray authorizationHeader() const;
    // What the process wrote to its stdout and stderr so far; shown when start() fails.
    QByteArray output();

    // Synchronous POST for test set-up and inspection only, never for the code under test: it spins a
    // local event loop for at most callTimeoutMs. Answers the JSON object of the reply (empty when the
    // reply is not an object) and sets *status to the HTTP status, 0 when no answer came.
    QJsonObject call(const QString &endpoint, const QJsonObject &input = {}, int *status = nullptr);
    void setCallTimeout(int ms) { m_callTimeoutMs = ms; }

    // Remotes made through "config/create"; each answers whether rclone accepted it.
    bool createLocalRemote(const QString &name);
    bool createAliasRemote(const QString &name, const QString &target);
    bool createMemoryRemote(const QString &name);
    // The password is given in the clear and obscured by rclone.
    bool createCryptRemote(const QString &name, const QString &target, const QString &password);
    bool createRemote(const QString &name, const QString &type, const QJsonObject &parameters,
                      const QJsonObject &opt = {});

    // The endpoints rclone offers, from "rc/list" (read once per start), like "core/version".
    QStringList endpoints();
    bool hasEndpoint(const QString &path);

private:
    bool startOnce(const Options &options);
    bool waitUntilAnswering(int timeoutMs);

    std::unique_ptr<QTemporaryDir> m_root;
    std::unique_ptr<QProcess> m_process;
    Options m_options;
    int m_port = 0;
    QString m_user;
    QString m_password;
    QString m_certificatePath;
    QString m_keyPath;
    QByteArray m_output;
    QStringList m_endpoints;
    int m_callTimeoutMs = 30000;
};
