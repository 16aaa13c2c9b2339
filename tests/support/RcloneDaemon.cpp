/*
 * Runs one rclone rcd process in a temporary folder of its own and talks to it over HTTP. start()
 * prepares the folder, the configuration file, the certificate and the login once; startOnce()
 * then picks a port, builds the environment and the command line, launches rclone, puts the guard
 * in front where wanted and polls until rclone answers. The remotes, the endpoint list and the
 * polling itself go through call(), which needs a running process. stop() ends the guard and the
 * process but keeps the folder and the login, so start() can try again with another port.
 */
#include "support/RcloneDaemon.h"

#include "support/RcloneGuard.h"
#include "support/TestCertificate.h"
#include "support/TestDir.h"
#include "support/TestTime.h"

#include <QDeadlineTimer>
#include <QDebug>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRandomGenerator>
#include <QSslCertificate>
#include <QTcpServer>
#include <QTimer>

#if defined(Q_OS_LINUX)
#include <csignal>
#include <sys/prctl.h>
#include <unistd.h>
#endif

using namespace Qt::Literals::StringLiterals;

namespace {

// Limit for the polling of a single attempt, passed through testtime::scaledMs(); a start whose
// attempts all time out takes several times as long.
constexpr int startTimeoutMs = 15000;
constexpr int startAttempts = 3;

// Hex digits of random bytes, twice as many characters as `bytes`: randomText(6) gives 12. Hex
// holds no colon, which would split the user name from the password too early in a Basic header.
QString randomText(int bytes)
{
    QByteArray raw(bytes, Qt::Uninitialized);
    QRandomGenerator::system()->generate(raw.begin(), raw.end());
    return QString::fromLatin1(raw.toHex());
}

// A port that was free a moment ago. Another process may take it before rclone binds it; start()
// then tries again with a new one.
int freePort()
{
    QTcpServer probe;
    // Port 0 lets the system choose a port. A result of 0 makes startOnce() give up this attempt.
    if (!probe.listen(QHostAddress::LocalHost, 0))
        return 0;
    // The probe is destroyed on return, which frees the port for rclone to bind.
    return probe.serverPort();
}

// One POST with its own event loop and time limit.
QJsonObject post(QNetworkAccessManager &manager, const QUrl &url, const QByteArray &authorization,
                 const QSslConfiguration *ssl, const QJsonObject &input, int timeoutMs, int *status)
{
    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    if (!authorization.isEmpty())
        request.setRawHeader(QByteArrayLiteral("Authorization"), authorization);
    if (ssl)
        request.setSslConfiguration(*ssl);
    QNetworkReply *reply = manager.post(request, QJsonDocument(input).toJson(QJsonDocument::Compact));
    QEventLoop loop;
    QTimer timer;
    timer.setSingleShot(true);
    QObject::connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    timer.start(timeoutMs);
    // finished() is not emitted a second time, so the loop is entered only while the reply is
    // pending; otherwise it would wait for the timer.
    if (!reply->isFinished())
        loop.exec();
    // Still unfinished here means that the timer ended the loop.
    if (!reply->isFinished())
        reply->abort();
    // A reply without an HTTP answer (connection refused, time over) has no status attribute and
    // is reported as 0; an error status such as 401 is handed on as it is.
    const QVariant code = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (status)
        *status = code.isValid() ? code.toInt() : 0;
    const QJsonObject answer = QJsonDocument::fromJson(reply->readAll()).object();
    reply->deleteLater();
    return answer;
}

} // namespace

RcloneDaemon::RcloneDaemon(QObject *parent)
    : QObject(parent)
{
}

RcloneDaemon::~RcloneDaemon()
{
    stop();
}

bool RcloneDaemon::start()
{
    return start(Options());
}

bool RcloneDaemon::start(const Options &options)
{
    // The old process has to end before m_root is replaced below, because replacing it removes the
    // folder that process works in.
    stop();
    m_options = options;
    m_root = std::make_unique<QTemporaryDir>(QDir::tempPath() + u"/vantrel-rcd-XXXXXX"_s);
    if (!m_root->isValid())
        return false;
    const QDir root(m_root->path());
    for (const QString &sub : { u"home"_s, u"cache"_s, u"config/rclone"_s })
        root.mkpath(sub);
    // The file is created empty and limited to its owner before rclone starts to write remotes
    // into it.
    QFile config(configPath());
    if (!config.open(QIODevice::WriteOnly))
        return false;
    config.close();
    config.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);

    // Paths of an earlier start with TLS must not stay: sslConfiguration() looks at the
    // certificate path, not at the options.
    m_certificatePath.clear();
    m_keyPath.clear();
    if (options.tls) {
        const TestCertificate certificate = TestCertificate::create(m_root->path());
        if (!certificate.isValid())
            return false;
        m_certificatePath = certificate.certificatePath;
        m_keyPath = certificate.keyPath;
    }
    if (options.noAuth) {
        // An empty user is what makes authorizationHeader() send no login.
        m_user.clear();
        m_password.clear();
    } else {
        m_user = u"u"_s + randomText(6);
        m_password = randomText(16);
    }

    for (int attempt = 0; attempt < startAttempts; ++attempt) {
        if (startOnce(options))
            return true;
        // Clears away a half-started process and its guard. What the process wrote stays in
        // m_output for the warning below.
        stop();
    }
    qWarning().noquote() << "rclone rcd did not start:" << m_output;
    return false;
}

bool RcloneDaemon::startOnce(const Options &options)
{
    m_rclonePort = freePort();
    if (m_rclonePort == 0)
        return false;
    // Output and endpoints belong to one process, so a new attempt starts without them.
    m_output.clear();
    m_endpoints.clear();

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Settings of the developer's own rclone must not leak into the test's.
    for (const QString &key : env.keys()) {
        if (key.startsWith(u"RCLONE_"_s))
            env.remove(key);
    }
    env.insert(u"HOME"_s, homePath());
    env.insert(u"XDG_CACHE_HOME"_s, m_root->filePath(u"cache"_s));
    env.insert(u"XDG_CONFIG_HOME"_s, m_root->filePath(u"config"_s));
    env.insert(u"RCLONE_CONFIG"_s, configPath());
    if (!options.noAuth) {
        env.insert(u"RCLONE_RC_USER"_s, m_user);
        env.insert(u"RCLONE_RC_PASS"_s, m_password);
    }
    // Inserted last, so a value given by the test replaces one set above, RCLONE_CONFIG included.
    for (const QString &key : options.extraEnv.keys())
        env.insert(key, options.extraEnv.value(key));

    QStringList args { u"rcd"_s, u"--rc-addr"_s, u"127.0.0.1:"_s + QString::number(m_rclonePort) };
    if (options.tls)
        args << u"--rc-cert"_s << m_certificatePath << u"--rc-key"_s << m_keyPath;
    if (options.noAuth)
        args << u"--rc-no-auth"_s;
    args << options.extraArgs;

    m_process = std::make_unique<QProcess>();
    m_process->setProcessEnvironment(env);
    m_process->setWorkingDirectory(options.workingFolder.isEmpty() ? homePath() : options.workingFolder);
    m_process->setProcessChannelMode(QProcess::MergedChannels);
#if defined(Q_OS_LINUX)
    // rclone ends with the test however the test ends (a crash, a sanitizer's stop, CTest's time limit), not
    // only through stop(): left running, it would hold its port and its folders. The kernel sends the signal
    // when the thread that started rclone ends, which is the test's main thread (see the class comment).
    const pid_t testProcess = ::getpid();
    // The modifier runs in the child between fork and exec, so it makes nothing but plain system
    // calls; the parent's id is taken beforehand for the comparison.
    m_process->setChildProcessModifier([testProcess] {
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        // The test may have ended between the fork and the line above.
        if (::getppid() != testProcess)
            ::_exit(127);
    });
#endif
    // Collects output while an event loop runs; output() and stop() fetch what has come in
    // between.
    connect(m_process.get(), &QProcess::readyRead, this, [this] { m_output += m_process->readAll(); });
    m_process->start(u"rclone"_s, args);
    if (!m_process->waitForStarted(testtime::scaledMs(5000)))
        return false;
    if (options.guarded) {
        RcloneGuard::Upstream upstream;
        upstream.port = m_rclonePort;
        upstream.tls = options.tls;
        upstream.certificatePath = m_certificatePath;
        upstream.keyPath = m_keyPath;
        upstream.configPath = configPath();
        // This must be the folder the process was given above, since the guard resolves relative
        // local paths against it.
        upstream.workingFolder = options.workingFolder.isEmpty() ? homePath() : options.workingFolder;
        m_guard = std::make_unique<RcloneGuard>();
        // From here on address() names the guard's port, so the polling below already passes
        // through the guard. Its "{}" body names no file system and is let through.
        m_port = m_guard->listen(upstream);
        if (m_port == 0)
            return false;
    } else {
        m_port = m_rclonePort;
    }
    if (!waitUntilAnswering(testtime::scaledMs(startTimeoutMs)))
        return false;
    // rclone 1.60 reads its configuration at the first call that needs it, and two calls that come first
    // together may both read it: a remote that one of them makes meanwhile can be lost again ("couldn't find
    // type field in config"). A test makes remotes as soon as rclone runs, beside the first calls of the
    // connection it selects, so rclone reads it here, once, alone. A configuration the test gave rclone is left
    // for the test's own first call: rclone may refuse it, and that is what such a test looks at.
    if (!options.extraEnv.contains(u"RCLONE_CONFIG"_s) && !options.extraArgs.contains(u"--config"_s))
        call(u"config/listremotes"_s);
    return true;
}

// Asks for "core/version" with pauses of 100 ms. It gives up as soon as the process has ended, so
// that start() can take a new port without waiting out the rest of the time.
bool RcloneDaemon::waitUntilAnswering(int timeoutMs)
{
    const QDeadlineTimer deadline(timeoutMs);
    while (!deadline.hasExpired()) {
        if (!isRunning())
            return false;
        int status = 0;
        // Each try gets one second instead of the test's own limit, so a single hanging call
        // cannot use up the whole deadline. The old limit is put back at once for later calls.
        const int previous = m_callTimeoutMs;
        m_callTimeoutMs = 1000;
        call(u"core/version"_s, {}, &status);
        m_callTimeoutMs = previous;
        if (status == 200)
            return true;
        // An event loop instead of a sleep, so that the process's output and its end are noticed
        // during the pause.
        QEventLoop pause;
        QTimer::singleShot(100, &pause, &QEventLoop::quit);
        pause.exec();
    }
    return false;
}

void RcloneDaemon::stop()
{
    m_guard.reset();
    // The alias names stand in this run's configuration. The next start() writes a new one, so
    // aliasFor() has to make them again.
    m_aliases.clear();
    if (!m_process)
        return;
    if (m_process->state() != QProcess::NotRunning) {
        m_process->terminate(); // SIGTERM to this process's own id
        // A process that does not end within 5 s of SIGTERM is killed, so the waiting here is
        // bounded to about 10 s.
        if (!m_process->waitForFinished(5000)) {
            m_process->kill();
            m_process->waitForFinished(5000);
        }
    }
    // The last output has to be read before the process object goes.
    m_output += m_process->readAll();
    m_process.reset();
    m_endpoints.clear();
}

bool RcloneDaemon::isRunning() const
{
    return m_process && m_process->state() != QProcess::NotRunning;
}

qint64 RcloneDaemon::pid() const
{
    return isRunning() ? m_process->processId() : 0;
}

QString RcloneDaemon::address() const
{
    return (m_options.tls ? u"https"_s : u"http"_s) + u"://127.0.0.1:"_s + QString::number(m_port) + u"/"_s;
}

QString RcloneDaemon::configPath() const
{
    // Empty before the first start(). It stays valid after stop(), because the folder lives until
    // the next start() or the destructor.
    return m_root ? m_root->filePath(u"config/rclone/rclone.conf"_s) : QString();
}

QString RcloneDaemon::homePath() const
{
    return m_root ? m_root->filePath(u"home"_s) : QString();
}

QSslConfiguration RcloneDaemon::sslConfiguration() const
{
    QSslConfiguration ssl = QSslConfiguration::defaultConfiguration();
    ssl.setCaCertificates(m_certificatePath.isEmpty() ? QList<QSslCertificate>()
                                                      : QSslCertificate::fromPath(m_certificatePath));
    return ssl;
}

QByteArray RcloneDaemon::authorizationHeader() const
{
    if (m_user.isEmpty())
        return {};
    // The user "ab" with the password "cd" gives "Basic YWI6Y2Q=", the Base64 form of "ab:cd".
    return "Basic " + (m_user + u":"_s + m_password).toUtf8().toBase64();
}

QByteArray RcloneDaemon::output()
{
    if (m_process)
        m_output += m_process->readAll();
    return m_output;
}

QJsonObject RcloneDaemon::call(const QString &endpoint, const QJsonObject &input, int *status)
{
    if (!isRunning()) {
        if (status)
            *status = 0;
        return {};
    }
    // A manager for each call means a new connection each time, so none is left over from a
    // process that was stopped.
    QNetworkAccessManager manager;
    const QSslConfiguration ssl = sslConfiguration();
    return post(manager, QUrl(address() + endpoint), authorizationHeader(), m_options.tls ? &ssl : nullptr, input,
                m_callTimeoutMs, status);
}

bool RcloneDaemon::createRemote(const QString &name, const QString &type, const QJsonObject &parameters,
                                const QJsonObject &opt)
{
    QJsonObject input { { u"name"_s, name }, { u"type"_s, type }, { u"parameters"_s, parameters } };
    if (!opt.isEmpty())
        input.insert(u"opt"_s, opt);
    int status = 0;
    const QJsonObject answer = call(u"config/create"_s, input, &status);
    if (status != 200)
        qWarning().noquote() << "config/create of" << name << "failed:" << status
                             << answer.value(u"error"_s).toString();
    return status == 200;
}

bool RcloneDaemon::createLocalRemote(const QString &name)
{
    return createRemote(name, u"local"_s, {});
}

QString RcloneDaemon::aliasFor(const TestDir &dir)
{
    const QString folder = dir.path();
    if (const auto known = m_aliases.constFind(folder); known != m_aliases.constEnd())
        return *known;
    // With two folders known, the third gets "tmp3". An entry is stored only after rclone accepted
    // the remote, so a refused folder is tried again under the same name.
    const QString name = u"tmp"_s + QString::number(m_aliases.size() + 1);
    if (!createAliasRemote(name, folder))
        return {};
    m_aliases.insert(folder, name);
    return name;
}

bool RcloneDaemon::createAliasRemote(const QString &name, const QString &target)
{
    return createRemote(name, u"alias"_s, { { u"remote"_s, target } });
}

bool RcloneDaemon::createMemoryRemote(const QString &name)
{
    return createRemote(name, u"memory"_s, {});
}

bool RcloneDaemon::createCryptRemote(const QString &name, const QString &target, const QString &password)
{
    return createRemote(name, u"crypt"_s, { { u"remote"_s, target }, { u"password"_s, password } },
                        { { u"obscure"_s, true } });
}

QStringList RcloneDaemon::endpoints()
{
    // An empty list means not read yet. A failed "rc/list" leaves it empty, and the next call asks
    // again.
    if (m_endpoints.isEmpty()) {
        int status = 0;
        const QJsonObject answer = call(u"rc/list"_s, {}, &status);
        if (status == 200) {
            for (const QJsonValue &command : answer.value(u"commands"_s).toArray())
                m_endpoints << command.toObject().value(u"Path"_s).toString();
            m_endpoints.sort();
        }
    }
    return m_endpoints;
}

bool RcloneDaemon::hasEndpoint(const QString &path)
{
    return endpoints().contains(path);
}
