#pragma once

#include <QJsonObject>
#include <QMap>
#include <QObject>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSslConfiguration>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>

class RcloneGuard;
class TestDir;

// A real `rclone rcd` for tests: a free port on 127.0.0.1, a random user and password handed over
// through RCLONE_RC_USER / RCLONE_RC_PASS (never on the command line), and a private configuration,
// home and cache below a temporary folder, so no test touches the user's rclone set-up.
//
// Tests reach rclone through an RcloneGuard (address() is the guard's): a request that would let rclone
// work on a local folder outside a temporary folder ends the test at once, before rclone sees it. Give
// rclone files through aliasFor(TestDir), never "/" and a path below it.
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
        // rclone's working folder, where relative local paths start; empty: homePath(). "/" is the embedded
        // rclone's: give it only with "--dry-run", so that nothing a relative path reaches can be changed.
        QString workingFolder;
        // false: address() is rclone's own port, without the guard. Only for benchmarks that time rclone
        // itself and list nothing but temporary folders; never for tests.
        bool guarded = true;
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

    // The name of an alias remote onto the test folder, made on first use: the remote the calls under
    // test name (their fs), with paths relative to the folder. Empty when rclone refused it.
    QString aliasFor(const TestDir &dir);

    // The guard between the tests and rclone (none when not guarded).
    RcloneGuard *guard() const { return m_guard.get(); }

    // Remotes made through "config/create"; each answers whether rclone accepted it. A local remote's
    // root is the path its users give after the colon, relative to rclone's working folder (homePath()).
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
    std::unique_ptr<RcloneGuard> m_guard;
    QMap<QString, QString> m_aliases; // folder -> alias remote name
    Options m_options;
    int m_port = 0; // the guard's, or rclone's own when not guarded
    int m_rclonePort = 0;
    QString m_user;
    QString m_password;
    QString m_certificatePath;
    QString m_keyPath;
    QByteArray m_output;
    QStringList m_endpoints;
    int m_callTimeoutMs = 30000;
};

// Options for an rclone whose transfers crawl (64 KiB/s), so that a run of a few MB outlives what the test does
// meanwhile (a quit, a restart, a closed window); without a login when `noAuth`.
inline RcloneDaemon::Options slowTransferOptions(bool noAuth = false)
{
    RcloneDaemon::Options options;
    options.extraArgs = { QStringLiteral("--bwlimit"), QStringLiteral("64k") };
    options.noAuth = noAuth;
    return options;
}
