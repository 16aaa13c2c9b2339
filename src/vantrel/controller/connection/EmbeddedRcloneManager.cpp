#include "controller/connection/EmbeddedRcloneManager.h"

#include "controller/connection/EmbeddedRcloneManagerDetail.h"

#include "controller/connection/ConnectionController.h"
#include "controller/connection/ConnectionUi.h"
#include "controller/connection/RcloneOutput.h"
#include "controller/rc/ApiRequest.h"
#include "controller/rc/RcloneExecutable.h"
#include "controller/rc/RcloneProbe.h"
#include "controller/settings/SettingsController.h"
#include "l10n/AppLocalizations.h"
#include "platform/ElevatedCommand.h"
#include "platform/HostSystem.h"
#include "platform/ListenerAccount.h"
#include "platform/MountDetach.h"
#include "platform/ProcessControl.h"
#include "platform/ProcessEndWatcher.h"
#include "platform/ToolProcess.h"
#include "platform/WindowsDrive.h"
#include "util/AppLog.h"
#include "util/Clock.h"
#include "util/PreferenceStore.h"
#include "util/Redact.h"
#include "util/RemotePath.h"
#include "util/secure/SecureSharedPreferences.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QJsonArray>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSettings>
#include <QStandardPaths>
#include <QTcpServer>
#include <QUrl>

using namespace Qt::Literals::StringLiterals;
using namespace embeddedrclone::detail;

namespace {

const QString s3DirectoryMarkers = u"--s3-directory-markers"_s;
const QString jobExpireIntervalFlag = u"--rc-job-expire-interval=1m"_s;
constexpr int startPollMs = 250;
constexpr int probeTimeoutMs = 2000;
// Adoption may meet a busy rclone (a long transfer, a large listing); giving up too early would start
// a second rclone beside it, so it gets as long as any other question to rclone.
constexpr int adoptTimeoutMs = 30000;
// How old another caller's identification of the stored rclone may be for adopting it without asking again.
constexpr qint64 recentIdentityMs = 10000;
constexpr int passwordLength = 32;
// How many ports one command line is tried on when other programs take each chosen port before rclone
// listens there.
constexpr int portsPerAttempt = 5;
// An rclone that ends again this soon after being restarted for having ended is not restarted again:
// it would only end once more, over and over.
constexpr qint64 restartQuietMs = 60000;
// How long an extra window waits for the main window to bring an ended rclone back, and how often it looks.
constexpr qint64 adoptAgainWithinMs = 60000;
constexpr int adoptAgainEveryMs = 1000;
// How long rclone has to give back its mounts before it is ended, and, when one is in use, to list those it
// still holds; and how long the system has to detach each of them.
constexpr int unmountAllTimeoutMs = 3000;
constexpr int listMountsTimeoutMs = 3000;
constexpr int detachTimeoutMs = 2000;
// How long rclone, told to end, may take to give back its remaining mounts before it is killed.
constexpr int terminateWaitMs = 3000;
// The fallback command line that the rclone executable needed at its last start, with the flags of
// that start: "<fallback>:<fingerprint>".
const QString startFallbackKey = u"vtrel.rcloneStartFallback"_s;

QString randomPassword()
{
    static const QString alphabet = u"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789"_s;
    QString password;
    for (int i = 0; i < passwordLength; ++i)
        password += alphabet.at(int(QRandomGenerator::system()->bounded(quint32(alphabet.size()))));
    return password;
}

bool isLoopbackHost(const QString &host)
{
    if (host == u"localhost"_s)
        return true;
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}

// What is wrong with a program that could not be run, and where rclone was looked for.
RcloneProgramProblem programProblemOf(const QString &executable, const QString &configuredPath)
{
    RcloneProgramProblem problem;
    problem.executable = executable;
    problem.configuredPath = configuredPath;
    problem.besideApplication = EmbeddedRcloneManager::besideApplicationPath();
    const QString searchPath = qEnvironmentVariable("PATH");
    problem.searchPath = searchPath.split(QDir::listSeparator(), Qt::SkipEmptyParts);
    if (QFileInfo(executable).isFile()) {
        problem.kind = RcloneProgramProblem::Kind::notExecutable;
        return problem;
    }
    problem.kind = RcloneProgramProblem::Kind::missing;
    // The search for a program passes over an rclone that may not be run: that one is the cause to name.
    const QString name = QFileInfo(problem.besideApplication).fileName();
    for (const QString &folder : std::as_const(problem.searchPath)) {
        const QFileInfo candidate(QDir(folder).filePath(name));
        if (candidate.isFile() && !candidate.isExecutable()) {
            problem.kind = RcloneProgramProblem::Kind::notExecutable;
            problem.executable = candidate.filePath();
            break;
        }
    }
    return problem;
}

// How much of the end of rclone's error output or log is read for its refusal of the configuration file.
constexpr qint64 errorOutputTailBytes = 64 * 1024;

// The last bytes of a file, as text; empty when it cannot be read.
[[maybe_unused]] QString fileTail(const QString &path)
{
    QFile file(path);
    if (path.isEmpty() || !file.open(QIODevice::ReadOnly))
        return {};
    if (file.size() > errorOutputTailBytes)
        file.seek(file.size() - errorOutputTailBytes);
    return QString::fromUtf8(file.readAll());
}

// The log file that rclone's arguments name (the last one counts, as for rclone); empty when none.
QString startLogFileOf(const QStringList &arguments)
{
    QString file;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        if (arguments.at(i) == u"--log-file"_s && i + 1 < arguments.size())
            file = arguments.at(i + 1);
        else if (arguments.at(i).startsWith(u"--log-file="_s))
            file = arguments.at(i).mid(11);
    }
    return file;
}

qint64 startFileSize(const QString &path)
{
    return path.isEmpty() ? 0 : QFileInfo(path).size();
}

// What a file gained from the offset on, as much as a start writes at most.
QByteArray startWrittenSince(const QString &path, qint64 offset)
{
    QFile file(path);
    if (path.isEmpty() || !file.open(QIODevice::ReadOnly) || file.size() < offset || !file.seek(offset))
        return {};
    return file.read(errorOutputTailBytes);
}

// Whether rclone said that it could not listen on the port (in use: "address already in use", or on Windows
// "Only one usage of each socket address").
bool saysPortUnavailable(const QByteArray &output, int port)
{
    const QByteArray refusal = "listen tcp 127.0.0.1:" + QByteArray::number(port) + ": bind: ";
    return output.contains(refusal);
}

QString boolText(bool value)
{
    return value ? u"true"_s : u"false"_s;
}

QCoro::Task<int> runSelfUpdate(QString executable)
{
    const QStringList arguments { u"selfupdate"_s };
#ifdef Q_OS_WIN
    co_return co_await runCommandAsAdminWinAsync(executable, arguments);
#else
    const ToolResult run = co_await runTool(executable, arguments, elevatedtools::elevatedTimeoutMs);
    if (!run.started || run.timedOut)
        co_return elevatedtools::launchFailedCode;
    co_return run.exitCode;
#endif
}

} // namespace

RcloneSettings loadRcloneSettings(QSettings &preferences)
{
    RcloneSettings settings;
    settings.logEnabled = preferences.value(u"vtrel.rcloneLogEnabled"_s, false).toBool();
    if (settings.logEnabled) {
        QString folder = preferences.value(u"vtrel.rcloneLogFolder"_s).toString();
        if (folder.isEmpty())
            folder = getDefaultLogFolderPath();
        const QString fileName = preferences.value(u"vtrel.rcloneLogFileName"_s, u"rclone.log"_s).toString();
        settings.logFilePath = folder + QDir::separator() + fileName;
        settings.logLevel = preferences.value(u"vtrel.rcloneLogLevel"_s).toString();
    }
    settings.globalFlags = preferences.value(u"vtrel.rcloneGlobalFlags"_s, s3DirectoryMarkers).toString();
    settings.configPath = preferences.value(u"vtrel.rcloneConfigLocation"_s).toString();
    settings.rclonePath = rcloneexecutable::configuredPath(preferences);
    return settings;
}

EmbeddedRcloneManager::EmbeddedRcloneManager(QObject *parent)
    : QObject(parent)
    , m_watcher(new ProcessEndWatcher(this))
    , m_output(new RcloneOutput(this))
{
    connect(m_watcher, &ProcessEndWatcher::ended, this, &EmbeddedRcloneManager::onProcessEnded);
}

namespace {

ConnectionUi *connectionUiInstalled = nullptr;

} // namespace

ConnectionUi *ConnectionUi::installed()
{
    return connectionUiInstalled;
}

void ConnectionUi::install(ConnectionUi *ui)
{
    connectionUiInstalled = ui;
}

EmbeddedRcloneManager &EmbeddedRcloneManager::instance()
{
    static auto *manager = new EmbeddedRcloneManager;
    return *manager;
}

QString EmbeddedRcloneManager::message(Message which, int port) const
{
    if (ConnectionUi *ui = ConnectionUi::installed())
        return ui->rcloneStartMessage(which, port);
    switch (which) {
    case Message::startedSuccessfully:
        return u"rclone has been started successfully"_s;
    case Message::alreadyRunningOnPort:
        return u"Rclone is already running on port "_s + QString::number(port);
    case Message::restartedWithoutGlobalFlags:
        return u"Rclone has been restarted without global flags.\n\nPlease check if there are any invalid global "
               "flags specified."_s;
    case Message::failedToStartOnPort:
        return u"Failed to start rclone on port "_s + QString::number(port);
    }
    return {};
}

QCoro::Task<RcloneStartResponse> EmbeddedRcloneManager::start(QString configPath, QString globalFlags,
                                                              QString logFilePath, QString rclonePath, bool logEnabled,
                                                              QString logLevel)
{
    ++m_starting;
    const auto started = qScopeGuard([this] { --m_starting; });
    m_logEnabled = logEnabled;
    m_logFilePath = logFilePath;
    m_logLevel = logLevel;
    m_globalFlags = globalFlags;
    m_configPath = configPath;
    m_rclonePath = rclonePath;

    // No file set is no error: rclone then reads its own default one. A file set that is not there is.
    if (configPath.isEmpty()) {
        appLogInfo(u"No config file set; using default config file location"_s);
    } else if (!QFileInfo(configPath).isFile()) {
        appLogError(u"Config file not found: "_s + configPath);
        m_configPath.clear();
        appLogInfo(u"Using default config file location"_s);
    }

    m_locationNote.clear();
    RcloneStartResponse response = co_await _start();
    if (response.success) {
        SettingsController::instance().updateLocalRcloneConfigLocation(configPath);
        m_executablePath = co_await getRcloneExecutablePath(rclonePath);
        // A location the user set stays as it was typed, also when it names no file and another program
        // runs: the user learns which one. Only an empty one is filled in with the program found.
        if (rclonePath.trimmed().isEmpty()) {
            SettingsController::instance().updateLocalRcloneLocation(m_executablePath);
        } else if (!QFileInfo(rclonePath).isFile()) {
            m_locationNote = AppLocalizations::of(nullptr)->rcloneLocationMissing(
                QDir::toNativeSeparators(rclonePath), QDir::toNativeSeparators(m_executablePath));
            appLogWarning(m_locationNote);
            response.message += u"\n\n"_s + m_locationNote;
        }
    }
    co_return response;
}

QCoro::Task<RcloneStartResponse> EmbeddedRcloneManager::_start()
{
    const quint64 generation = m_stopGeneration;
    const bool alreadyRunning = co_await checkCurrentRcloneProcess();
    if (alreadyRunning) {
        appLogInfo(u"Rclone is already running on port "_s + QString::number(m_port));
        co_return RcloneStartResponse { true, message(Message::alreadyRunningOnPort, m_port) };
    }
    if (stopRequestedSince(generation))
        co_return stoppedStart(-1);
    // That account's program may have had the stored login (any run before this check, anyone it shares the
    // machine's loopback port with): the rclone started beside it gets a login of its own.
    if (storedPortHeldByOtherAccount())
        co_await renewRcPassword();
    if (stopRequestedSince(generation))
        co_return stoppedStart(-1);
    removeLogFile();
    RcloneStartResponse response = co_await executeEmbeddedRclone();
    response.success = m_port != -1;
    co_return response;
}

void EmbeddedRcloneManager::removeLogFile() const
{
    if (m_logEnabled && !m_logFilePath.isEmpty() && QFile::exists(m_logFilePath))
        QFile::remove(m_logFilePath);
}

QCoro::Task<bool> EmbeddedRcloneManager::checkCurrentRcloneProcess()
{
    const quint64 generation = m_stopGeneration;
    const std::optional<ConnectionInfo> internal = ConnectionController::instance().internalConnection();
    if (!internal)
        co_return false;
    const QUrl address(internal->remoteAddress);
    // Only an rclone on this machine can be adopted: its process id is what kill() ends later.
    if (!address.isValid() || address.port() <= 0 || !isLoopbackHost(address.host()))
        co_return false;
    // The connection controller has just identified this listener when it loaded the stored connection (the
    // start order does that right before): while the process it named still runs as an rclone server, that
    // answer stands and is not asked for again.
    std::optional<RcloneIdentity> identity = rcloneprobe::recentIdentity(internal->remoteAddress, internal->userName,
                                                                         internal->password, recentIdentityMs);
    if (identity && !processcontrol::commandLine(identity->pid).contains(u"rcd"_s))
        identity.reset();
    if (!identity)
        identity = co_await rcloneprobe::identify(internal->remoteAddress, internal->userName, internal->password,
                                                  adoptTimeoutMs);
    if (!identity || stopRequestedSince(generation))
        co_return false;
    // An adopted rclone's refusals were read by its own launcher. The main window reads on from the pipe of an
    // rclone that an earlier run launched, so that what it logs still reaches its log file redacted.
    m_capturesErrors = false;
    if (m_restartsAfterEnd && !(m_output->isReading() && m_pid == identity->pid)) {
        const QProcessEnvironment environment = rcloneEnvironment(internal->password);
        const QStringList arguments
            = baseArguments(address.port(), m_configPath, m_logEnabled, m_logLevel, m_logFilePath)
            + splitGlobalFlags(m_globalFlags);
        m_output->attach(identity->pid, arguments, environment);
    }
    use(address.port(), identity->pid, internal->userName, internal->password);
    co_return true;
}

bool EmbeddedRcloneManager::storedPortHeldByOtherAccount() const
{
    const std::optional<ConnectionInfo> internal = ConnectionController::instance().internalConnection();
    if (!internal)
        return false;
    const QUrl address(internal->remoteAddress);
    if (!address.isValid() || address.port() <= 0 || address.port() > 65535 || !isLoopbackHost(address.host()))
        return false;
    const ListenerAccount holder = listeneraccount::ofLoopbackListener(address.host(), quint16(address.port()));
    if (holder.kind != ListenerAccount::Kind::otherAccount)
        return false;
    appLogWarning(u"The stored rclone port "_s + address.host() + u':' + QString::number(address.port())
                  + u" is held by the account "_s + listeneraccount::accountText(holder.uid)
                  + u": the rclone started now gets a new remote-control password"_s);
    return true;
}

QCoro::Task<> EmbeddedRcloneManager::renewRcPassword()
{
    m_rcPassword = randomPassword();
    const QString password = m_rcPassword;
    SecureSharedPreferences *secure = co_await SecureSharedPreferences::getInstance();
    if (secure)
        co_await secure->setString(ConnectionController::passwordKey(ConnectionInfo::kEmbeddedDisplayName), password);
}

QCoro::Task<QString> EmbeddedRcloneManager::getRcloneExecutablePath(QString savedPath)
{
    appLogInfo(u"getRcloneExecutablePath : settingsSavedPath = "_s + savedPath);
    co_return resolveRcloneExecutablePath(savedPath);
}

QString EmbeddedRcloneManager::resolveRcloneExecutablePath(const QString &savedPath)
{
    return rcloneexecutable::resolve(savedPath);
}

QString EmbeddedRcloneManager::besideApplicationPath()
{
    return rcloneexecutable::besideApplication();
}

QString EmbeddedRcloneManager::programProblemText(const AppLocalizations &l10n, const RcloneProgramProblem &problem)
{
    if (problem.kind == RcloneProgramProblem::Kind::none)
        return {};
    const QString cause = problem.kind == RcloneProgramProblem::Kind::missing
        ? l10n.rcloneProgramMissing()
        : l10n.rcloneProgramNotExecutable(QDir::toNativeSeparators(problem.executable));
    const QString configured = problem.configuredPath.trimmed().isEmpty()
        ? l10n.rcloneProgramNoLocation()
        : QDir::toNativeSeparators(problem.configuredPath);
    const QString searchPath = problem.searchPath.isEmpty() ? l10n.rcloneProgramNoLocation()
                                                            : problem.searchPath.join(QDir::listSeparator());
    return cause + u"\n"_s
        + l10n.rcloneProgramLocations(configured, QDir::toNativeSeparators(problem.besideApplication), searchPath)
        + u"\n\n"_s + l10n.rcloneProgramHowToFix();
}

QString EmbeddedRcloneManager::errorOutputPath()
{
    return QDir(QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation))
        .filePath(u"rclone-errors.log"_s);
}

std::optional<RcloneConfigRefusal> EmbeddedRcloneManager::configRefusal() const
{
    if (!m_capturesErrors)
        return std::nullopt;
    QString written = QString::fromUtf8(capturedErrors());
#ifndef Q_OS_UNIX
    // With a log file rclone sends its error output there as well.
    if (m_logEnabled && !m_logFilePath.trimmed().isEmpty())
        written += u"\n"_s + fileTail(m_logFilePath);
#endif
    return RcloneConfigRefusal::in(written);
}

namespace {

constexpr QFileDevice::Permissions ownerOnlyFile = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
// The lines of rclone's error output that the application reads (its refusal of the configuration file, a port
// it could not listen on), each with the given secrets replaced: all that is kept of it in a named file.
QByteArray keptErrorLines(const QByteArray &output, const QStringList &secrets)
{
    QByteArray kept;
    for (const QByteArray &line : output.split('\n')) {
        const QString text = QString::fromUtf8(line);
        const bool read
            = RcloneConfigRefusal::in(text).has_value() || (line.contains("listen tcp ") && line.contains(": bind: "));
        if (!read)
            continue;
        kept += RcloneOutput::redactLine(line, secrets) + '\n';
    }
    return kept;
}

// Makes the kept file hold exactly these lines, readable by its owner only.
void writeKeptErrorLines(const QByteArray &lines)
{
    const QString path = EmbeddedRcloneManager::errorOutputPath();
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        return;
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate, ownerOnlyFile))
        return;
    file.setPermissions(ownerOnlyFile);
    file.write(lines);
}

// rclone runs the commands asked of it through core/command (dry runs, dedupe) as programs of their own,
// which read rclone's default configuration file unless told otherwise: the server's --config does not reach
// them, its environment does. The file is the last --config of the command line, as rclone reads it (a global
// flag after the setting's); without one the environment is left as it is, inherited file and all.
QProcessEnvironment withConfigurationFile(QProcessEnvironment environment, const QStringList &arguments)
{
    const QString flag = u"--config"_s;
    QString file;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString &argument = arguments.at(i);
        if (argument == flag && i + 1 < arguments.size())
            file = arguments.at(++i);
        else if (argument.startsWith(flag + u'='))
            file = argument.mid(flag.size() + 1);
    }
    if (!file.trimmed().isEmpty())
        environment.insert(u"RCLONE_CONFIG"_s, file);
    return environment;
}

} // namespace

QStringList EmbeddedRcloneManager::baseArguments(int port, const QString &configPath, bool logEnabled,
                                                 const QString &logLevel, const QString &logFilePath)
{
    // The remote-control login goes through the environment: a command line is readable by every user.
    QStringList arguments { u"rcd"_s, u"--rc-addr=127.0.0.1:"_s + QString::number(port) };
    // rclone keeps every call as a job that expires a minute after its end (unchanged) and, while any is kept,
    // looks for expired ones every ten seconds by default: each look wakes the idle process. Once a minute
    // keeps every finished job readable at least as long, and the process wakes six times less after a burst
    // of calls. The global flags come later and can still set it.
    arguments << jobExpireIntervalFlag;
    if (!configPath.trimmed().isEmpty())
        arguments << u"--config"_s << configPath;
    if (logEnabled) {
        // rclone knows its levels in capitals only ("unknown log level" for "debug", and it does not start);
        // a level typed into the settings file by hand may be in any case.
        if (!logLevel.trimmed().isEmpty())
            arguments << u"--log-level"_s << logLevel.trimmed().toUpper();
        if (!logFilePath.trimmed().isEmpty())
            arguments << u"--log-file"_s << logFilePath;
    }
    return arguments;
}

QStringList EmbeddedRcloneManager::splitGlobalFlags(const QString &globalFlags)
{
    static const QRegularExpression separators(u"[; ]+"_s);
    static const QRegularExpression quotes(u"^[\"']|[\"']$"_s);
    QStringList flags;
    for (QString piece : globalFlags.split(separators))
        flags.append(piece.replace(quotes, QString()));
    return flags;
}

QString EmbeddedRcloneManager::openErrorCapture(QStringList &arguments, const QProcessEnvironment &environment)
{
    writeKeptErrorLines({});
#ifdef Q_OS_UNIX
    // Everything rclone writes, its log included, passes through the application, which replaces the secrets and
    // keeps only the last part in memory.
    return m_output->open(arguments, environment);
#else
    // No pipes with a name here: rclone writes to the kept file itself.
    Q_UNUSED(arguments);
    Q_UNUSED(environment);
    return errorOutputPath();
#endif
}

QByteArray EmbeddedRcloneManager::capturedErrors() const
{
#ifdef Q_OS_UNIX
    const QByteArray written = m_output->tail();
    writeKeptErrorLines(keptErrorLines(written, m_output->secrets()));
    return written;
#else
    return fileTail(errorOutputPath()).toUtf8();
#endif
}

QProcessEnvironment EmbeddedRcloneManager::rcloneEnvironment(const QString &rcPass) const
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(u"RCLONE_RC_USER"_s, rcUserName);
    environment.insert(u"RCLONE_RC_PASS"_s, rcPass);
    const QString configPassword = SettingsController::instance().rcloneConfigPassword();
    if (!configPassword.isEmpty())
        environment.insert(u"RCLONE_CONFIG_PASS"_s, configPassword);
    return environment;
}

QCoro::Task<QString> EmbeddedRcloneManager::rcPassword()
{
    // Copies: QCoro moves from a named lvalue, which would empty the member.
    if (!m_rcPassword.isEmpty())
        co_return QString(m_rcPassword);
    SecureSharedPreferences *secure = co_await SecureSharedPreferences::getInstance();
    const QString key = ConnectionController::passwordKey(ConnectionInfo::kEmbeddedDisplayName);
    std::optional<QString> stored;
    if (secure)
        stored = co_await secure->getString(key);
    if (stored && !stored->isEmpty()) {
        m_rcPassword = *stored;
    } else {
        m_rcPassword = randomPassword();
        if (secure)
            co_await secure->setString(key, m_rcPassword);
    }
    co_return QString(m_rcPassword);
}

QCoro::Task<ConnectionInfo> EmbeddedRcloneManager::internalConnectionInfo()
{
    ConnectionInfo info;
    info.isInternal = true;
    info.displayName = ConnectionInfo::kEmbeddedDisplayName;
    info.remoteAddress = u"http://127.0.0.1:"_s + QString::number(m_port);
    info.userName = rcUserName;
    const QString password = co_await rcPassword();
    info.password = password;
    info.useAccount = true;
    info.setOs(platform::operatingSystem());
    co_return ConnectionInfo::copy(info);
}

QCoro::Task<> EmbeddedRcloneManager::registerInternalConnection()
{
    ConnectionInfo info = co_await internalConnectionInfo();
    co_await ConnectionController::instance().setInternalConnection(info);
}

QCoro::Task<int> EmbeddedRcloneManager::getAvailablePort()
{
    co_return co_await availablePortFrom(m_firstPort);
}

QCoro::Task<int> EmbeddedRcloneManager::availablePortFrom(int first)
{
    for (int port = first; port <= 65535; ++port) {
        if (!_isPortInUse(port))
            co_return port;
    }
    co_return -1;
}

bool embeddedrclone::detail::_isPortInUse(int port)
{
    QTcpServer server;
    if (server.listen(QHostAddress::LocalHost, quint16(port))) {
        server.close();
        return false;
    }
    return true;
}

QCoro::Task<RcloneStartResponse> EmbeddedRcloneManager::executeEmbeddedRclone()
{
    const quint64 generation = m_stopGeneration;
    m_programProblem = {};
    m_executablePath = co_await getRcloneExecutablePath(m_rclonePath);
    appLogInfo(u"Embedded Rclone Path = "_s + m_executablePath + u", logEnabled = "_s + boolText(m_logEnabled)
               + u", logFilePath = "_s + m_logFilePath + u", logLevel = "_s + m_logLevel + u", globalFlags = "_s
               + m_globalFlags + u", configPath = "_s + m_configPath);

    int port = co_await getAvailablePort();

    // GCC 12 loses temporaries that share a full-expression with co_await: bind first.
    const QString rcPass = co_await rcPassword();
    const QProcessEnvironment environment = rcloneEnvironment(rcPass);
    if (stopRequestedSince(generation))
        co_return stoppedStart(port);

    QList<Fallback> attempts { Fallback::none };
    if (m_globalFlags.contains(s3DirectoryMarkers))
        attempts.append(Fallback::withoutDirectoryMarkers);
    attempts.append(Fallback::withoutGlobalFlags);
    // The command line of an attempt on a port.
    const auto argumentsFor = [this](Fallback fallback, int onPort) {
        QStringList arguments = baseArguments(onPort, m_configPath, m_logEnabled, m_logLevel, m_logFilePath);
        if (fallback == Fallback::withoutGlobalFlags || m_globalFlags.trimmed().isEmpty())
            return arguments;
        arguments += splitGlobalFlags(m_globalFlags);
        if (fallback == Fallback::withoutDirectoryMarkers)
            arguments.removeAll(s3DirectoryMarkers);
        return arguments;
    };

    // A fallback that this very executable needed with these very flags before is where it starts:
    // the attempts it refused would only cost their time again.
    const Fallback remembered = rememberedFallback();
    bool first = true;
    for (const Fallback fallback : std::as_const(attempts)) {
        if (fallback < remembered)
            continue;
        const bool withoutMarkers = fallback == Fallback::withoutDirectoryMarkers;
        if (first && fallback != Fallback::none) {
            appLogInfo(withoutMarkers ? u"Starting rclone without --s3-directory-markers, which it refused before"_s
                                      : u"Starting rclone without global flags, which it refused before"_s);
        } else if (!first) {
            appLogWarning(withoutMarkers ? u"Retrying without --s3-directory-markers"_s
                                         : u"Retrying without global flags"_s);
        }
        first = false;
        AttemptOutcome outcome = AttemptOutcome::notAnswered;
        // A port that another program took after it was chosen says nothing of the flags: the same command
        // line goes to the next free port.
        for (int ports = 0; ports < portsPerAttempt; ++ports) {
            const QStringList arguments = argumentsFor(fallback, port);
            // Bound first: GCC 12 loses temporaries that share a full-expression with co_await.
            const QProcessEnvironment attemptEnvironment = withConfigurationFile(environment, arguments);
            outcome = co_await _tryStartProcess(m_executablePath, arguments, port, attemptEnvironment);
            if (stopRequestedSince(generation))
                co_return stoppedStart(port);
            if (outcome != AttemptOutcome::portTaken || ports + 1 == portsPerAttempt)
                break;
            const int next = co_await availablePortFrom(port + 1);
            if (next == -1)
                break;
            appLogWarning(u"Retrying on port "_s + QString::number(next));
            port = next;
        }
        if (outcome == AttemptOutcome::portTaken)
            break;
        if (outcome == AttemptOutcome::notLaunched) {
            // Other flags cannot help a program that does not run: say what is missing instead.
            m_programProblem = programProblemOf(m_executablePath, m_rclonePath);
            const QString text = programProblemText(*AppLocalizations::of(nullptr), m_programProblem);
            appLogError(text);
            co_await stop();
            co_return RcloneStartResponse { false, text };
        }
        if (outcome == AttemptOutcome::answered) {
            rememberFallback(fallback);
            co_return RcloneStartResponse { true,
                                            message(fallback == Fallback::withoutGlobalFlags
                                                        ? Message::restartedWithoutGlobalFlags
                                                        : Message::startedSuccessfully,
                                                    port) };
        }
    }

    appLogError(u"Failed to start rclone on port "_s + QString::number(port));
    co_await stop();
    // rclone's own reason, when it is its configuration file, says more than the port.
    if (const std::optional<RcloneConfigRefusal> refusal = configRefusal())
        co_return RcloneStartResponse { false,
                                        message(Message::failedToStartOnPort, port) + u"\n\n"_s
                                            + refusal->text(*AppLocalizations::of(nullptr)) };
    co_return RcloneStartResponse { false, message(Message::failedToStartOnPort, port) };
}

RcloneStartResponse EmbeddedRcloneManager::stoppedStart(int port) const
{
    appLogWarning(u"The start of rclone was stopped"_s);
    return RcloneStartResponse { false, message(Message::failedToStartOnPort, port) };
}

QSettings &EmbeddedRcloneManager::preferences() const
{
    return m_preferences ? *m_preferences : PreferenceStore::instance();
}

QString EmbeddedRcloneManager::fallbackFingerprint() const
{
    // Without flags there is nothing to fall back from. The executable is known by its path, size and
    // time of change: its version is known only once it runs, which is what this spares.
    const QFileInfo executable(m_executablePath);
    if (m_globalFlags.trimmed().isEmpty() || !executable.isFile())
        return {};
    QCryptographicHash hash(QCryptographicHash::Sha256);
    const QByteArray path = executable.absoluteFilePath().toUtf8() + '\n';
    hash.addData(path);
    const QByteArray size = QByteArray::number(executable.size()) + '\n';
    const QByteArray changed = QByteArray::number(executable.lastModified().toMSecsSinceEpoch()) + '\n';
    hash.addData(size);
    hash.addData(changed);
    // A hash, so the flags (which may hold a secret) are not written a second time.
    hash.addData(m_globalFlags.toUtf8());
    return QString::fromLatin1(hash.result().toHex());
}

EmbeddedRcloneManager::Fallback EmbeddedRcloneManager::rememberedFallback() const
{
    const QString fingerprint = fallbackFingerprint();
    if (fingerprint.isEmpty())
        return Fallback::none;
    const QString stored = preferences().value(startFallbackKey).toString();
    const qsizetype colon = stored.indexOf(u':');
    if (colon < 0 || stored.mid(colon + 1) != fingerprint)
        return Fallback::none;
    const int fallback = stored.left(colon).toInt();
    if (fallback == int(Fallback::withoutDirectoryMarkers) && m_globalFlags.contains(s3DirectoryMarkers))
        return Fallback::withoutDirectoryMarkers;
    if (fallback == int(Fallback::withoutGlobalFlags))
        return Fallback::withoutGlobalFlags;
    return Fallback::none;
}

void EmbeddedRcloneManager::rememberFallback(Fallback fallback)
{
    QSettings &store = preferences();
    const QString fingerprint = fallbackFingerprint();
    if (fallback == Fallback::none || fingerprint.isEmpty()) {
        if (store.contains(startFallbackKey))
            PreferenceStore::remove(store, startFallbackKey);
        return;
    }
    const QString value = QString::number(int(fallback)) + u':' + fingerprint;
    if (store.value(startFallbackKey).toString() != value)
        PreferenceStore::write(store, startFallbackKey, value);
}

QCoro::Task<QString> EmbeddedRcloneManager::workingDirectoryFor(QString executable)
{
    static const QRegularExpression driveRoot(u"^[A-Za-z]:[/\\\\]"_s);
    if (const auto match = driveRoot.match(executable); match.hasMatch())
        co_return match.captured(0);
    if (QFileInfo(executable).isAbsolute())
        co_return QDir::rootPath();
    const std::optional<ConnectionInfo> selected = ConnectionController::instance().selectedConnection();
    const QList<WindowsDrive> drives = co_await WindowsDrive::getDrives(selected && selected->isInternal);
    if (drives.isEmpty())
        co_return QDir::rootPath();
    const QString first = drives.first().driveLetter;
    co_return first.endsWith(u'/') ? first : first + u'/';
}

QCoro::Task<EmbeddedRcloneManager::AttemptOutcome>
EmbeddedRcloneManager::_tryStartProcess(QString executable, QStringList arguments, int port,
                                        QProcessEnvironment environment)
{
    const quint64 generation = m_stopGeneration;
    const QString workingDirectory = co_await workingDirectoryFor(executable);
    if (stopRequestedSince(generation))
        co_return AttemptOutcome::notAnswered;
    const QString logFile = startLogFileOf(arguments);
    const qint64 logBefore = startFileSize(logFile);
    if (m_beforeLaunch)
        m_beforeLaunch(port);
    QString error;
    // Made for this launch: what it holds afterwards is this rclone's own.
    QStringList launchArguments = arguments;
    const QString errorOutput = openErrorCapture(launchArguments, environment);
    // However the attempt ends (answered, ended, stopped from outside), its pipe keeps no name behind.
    const auto unnamed = qScopeGuard([this] { m_output->releaseName(); });
    const std::optional<qint64> pid = processcontrol::startDetached(executable, launchArguments, workingDirectory,
                                                                    environment, &error, errorOutput);
    m_capturesErrors = pid && !errorOutput.isEmpty();
    if (!pid) {
        m_output->close();
        appLogError(u"Failed to start rclone process: "_s + error);
        co_return AttemptOutcome::notLaunched;
    }
    // Known from this moment on, so that a stop at any point of the start ends it.
    m_launchingPid = *pid;
    Q_EMIT launched(*pid);
    // Something else listening on the port is not success: the rclone we started must answer.
    const QString address = u"http://127.0.0.1:"_s + QString::number(port);
    const QString password = environment.value(u"RCLONE_RC_PASS"_s);
    const qint64 deadline = Clock::instance().nowMsecs() + m_startTimeoutMs;
    while (!stopRequestedSince(generation) && Clock::instance().nowMsecs() < deadline) {
        co_await Clock::instance().sleep(startPollMs);
        if (stopRequestedSince(generation) || !processcontrol::isRunning(*pid))
            break;
        const std::optional<RcloneIdentity> identity
            = co_await rcloneprobe::identify(address, rcUserName, password, probeTimeoutMs);
        if (stopRequestedSince(generation))
            break;
        if (identity && identity->pid == *pid) {
            // Serving, it has opened its log long since: the pipe needs no name any more.
            m_output->releaseName();
            use(port, *pid, rcUserName, password);
            co_return AttemptOutcome::answered;
        }
    }
    // A stop has ended the process already.
    if (stopRequestedSince(generation))
        co_return AttemptOutcome::notAnswered;
    const bool ended = !processcontrol::isRunning(*pid);
    // Another program may take the chosen port before rclone listens there: rclone then ends at once and says
    // so (in its log file when it has one). Its flags are not at fault.
    const bool portTaken = ended
        && ((m_capturesErrors && saysPortUnavailable(capturedErrors(), port))
            || saysPortUnavailable(startWrittenSince(logFile, logBefore), port));
    if (portTaken)
        appLogWarning(u"rclone could not listen on port "_s + QString::number(port) + u": another program took it"_s);
    else
        appLogWarning(!ended ? u"rclone did not answer on port "_s + QString::number(port)
                             : u"rclone ended before answering on port "_s + QString::number(port));
    if (!portTaken) {
        if (const std::optional<RcloneConfigRefusal> refusal = configRefusal())
            appLogError(refusal->logText());
    }
    // A half-started rclone must not hold the port against the next attempt.
    co_await processcontrol::kill(*pid);
    if (m_launchingPid == *pid)
        m_launchingPid = 0;
    co_return portTaken ? AttemptOutcome::portTaken : AttemptOutcome::notAnswered;
}

void EmbeddedRcloneManager::use(int port, qint64 pid, const QString &userName, const QString &password)
{
    m_port = port;
    m_pid = pid;
    m_userName = userName;
    m_password = password;
    if (m_launchingPid == pid)
        m_launchingPid = 0;
    m_restartFailure.clear();
    m_watcher->watch(pid);
}

void EmbeddedRcloneManager::forget()
{
    ++m_stopGeneration;
    m_watcher->stop();
    m_pid = 0;
    m_port = -1;
    m_userName.clear();
    m_password.clear();
}

QCoro::Task<> EmbeddedRcloneManager::stop()
{
    const qint64 launching = std::exchange(m_launchingPid, 0);
    const qint64 pid = m_pid;
    forget();
    if (launching > 0)
        co_await processcontrol::kill(launching);
    if (pid > 0)
        co_await processcontrol::kill(pid);
}

QCoro::Task<> EmbeddedRcloneManager::kill()
{
    ++m_outsideStops;
    co_await endProcess();
}

QCoro::Task<std::optional<RcTarget>> EmbeddedRcloneManager::ownTarget()
{
    const ConnectionController &connections = ConnectionController::instance();
    const std::optional<ConnectionInfo> internal = connections.internalConnection();
    if (internal && QUrl(internal->remoteAddress).port() == m_port && connections.mayReceiveCredentials(*internal))
        co_return connections.rcTarget(*internal);
    // The quit may come before the connection controller has identified the listener (its check is still
    // under way at the start, or the connection on record names another port): without the login rclone
    // refuses the unmount, and its mounts stay behind dead. The login goes only to the process this manager
    // runs.
    if (m_userName.isEmpty() || m_password.isEmpty())
        co_return std::nullopt;
    const qint64 pid = m_pid;
    const QString address = u"http://127.0.0.1:"_s + QString::number(m_port);
    const std::optional<RcloneIdentity> identity
        = co_await rcloneprobe::identify(address, m_userName, m_password, unmountAllTimeoutMs);
    if (!identity || identity->pid != pid)
        co_return std::nullopt;
    RcTarget target;
    target.address = address;
    target.credential = (m_userName + u':' + m_password).toUtf8().toBase64();
    co_return target;
}

QCoro::Task<> EmbeddedRcloneManager::unmountAll()
{
    const std::optional<RcTarget> own = co_await ownTarget();
    if (!own) {
        appLogWarning(u"Ending rclone without unmounting: its connection is not known"_s);
        co_return;
    }
    const RcTarget target = *own;
    const ApiResponse answer = co_await ApiRequest::post(target, u"mount/unmountall"_s, QJsonObject(), true,
                                                         std::chrono::milliseconds(unmountAllTimeoutMs));
    if (answer.ok())
        co_return;
    appLogWarning(u"Ending rclone: its mounts could not all be unmounted ("_s
                  + (answer.answered ? QString(u"status "_s + QString::number(answer.statusCode)) : answer.errorText)
                  + u")"_s);
    // rclone stops at the first mount it cannot unmount (a shell or a file manager works in its folder) and
    // still lists that one and those it did not come to. Each would stay behind as a dead folder once rclone
    // ends: it is detached from the folder tree now, and the programs inside lose it when rclone goes.
    const ApiResponse listed = co_await ApiRequest::post(target, u"mount/listmounts"_s, QJsonObject(), true,
                                                         std::chrono::milliseconds(listMountsTimeoutMs));
    QString error = listed.errorText;
    const std::optional<QJsonObject> object
        = listed.ok() ? ApiRequest::decodeObject(listed.body, &error) : std::optional<QJsonObject>();
    if (!object) {
        appLogWarning(
            u"Ending rclone: its mounts could not be listed ("_s
            + (listed.answered && !listed.ok() ? QString(u"status "_s + QString::number(listed.statusCode)) : error)
            + u")"_s);
        co_return;
    }
    const QJsonArray held = object->value(u"mountPoints"_s).toArray();
    for (const QJsonValue &entry : held) {
        const QString point = entry.toObject().value(u"MountPoint"_s).toString();
        if (point.isEmpty() || !mountdetach::isMounted(point))
            continue;
        appLogWarning(u"Ending rclone: the mount at "_s + point + u" is in use; it is detached"_s);
        const bool detached = co_await mountdetach::detach(point, detachTimeoutMs);
        if (!detached)
            appLogError(u"Ending rclone: the mount at "_s + point + u" could not be detached"_s);
    }
}

QCoro::Task<> EmbeddedRcloneManager::endProcess()
{
    // A mount outlives the rclone that serves it as a dead folder ("Transport endpoint is not connected")
    // until someone unmounts it by hand: rclone gives its mounts back before it is ended.
    if (m_port != -1 && m_pid > 0)
        co_await unmountAll();
    const qint64 launching = std::exchange(m_launchingPid, 0);
    const qint64 pid = m_port == -1 ? 0 : m_pid;
    forget();
    if (launching > 0)
        co_await processcontrol::kill(launching);
    if (pid > 0) {
        // The id may have been reused since; end it only while it is still an rclone server.
        const QStringList commandLine = processcontrol::commandLine(pid);
        if (commandLine.isEmpty() || commandLine.contains(u"rcd"_s)) {
            // Told to end, rclone gives back the mounts it still serves, those it could not give back over
            // its remote control in time (a slow unmount, an unknown connection) included; killed, it would
            // leave them dead.
            const bool ended = co_await processcontrol::terminate(pid, terminateWaitMs);
            if (!ended)
                co_await processcontrol::kill(pid);
        }
    }
}

QCoro::Task<> EmbeddedRcloneManager::cancelStart()
{
    ++m_outsideStops;
    ++m_stopGeneration;
    const qint64 launching = std::exchange(m_launchingPid, 0);
    if (launching > 0)
        co_await processcontrol::kill(launching);
}

void EmbeddedRcloneManager::onProcessEnded(qint64 pid)
{
    if (pid != m_pid || m_port == -1)
        return;
    appLogWarning(u"The embedded rclone (process "_s + QString::number(pid) + u") has ended"_s);
    if (const std::optional<RcloneConfigRefusal> refusal = configRefusal())
        appLogError(refusal->logText());
    m_pid = 0;
    m_port = -1;
    Q_EMIT processEnded(pid);
    ConnectionController::instance().internalConnectionLost();
    if (m_restartsAfterEnd)
        restartAfterEnd(pid);
    else
        adoptAgainAfterEnd(pid);
}

QCoro::Task<> EmbeddedRcloneManager::adoptAgainAfterEnd(qint64 pid)
{
    ++m_starting;
    const auto done = qScopeGuard([this] { --m_starting; });
    const quint64 generation = m_stopGeneration;
    const qint64 until = Clock::instance().nowMsecs() + adoptAgainWithinMs;
    while (Clock::instance().nowMsecs() < until) {
        co_await Clock::instance().sleep(adoptAgainEveryMs);
        if (stopRequestedSince(generation) || m_port != -1)
            co_return;
        const bool runningAgain = co_await checkCurrentRcloneProcess();
        if (runningAgain) {
            appLogInfo(u"Rclone is running again on port "_s + QString::number(m_port));
            m_restartFailure.clear();
            co_await registerInternalConnection();
            co_return;
        }
    }
    if (stopRequestedSince(generation))
        co_return;
    m_restartFailure = u"rclone ended and was not started again"_s;
    appLogError(u"No rclone after the end of process "_s + QString::number(pid) + u": "_s + m_restartFailure);
    Q_EMIT restartAfterEndFailed(m_restartFailure);
}

QCoro::Task<> EmbeddedRcloneManager::restartAfterEnd(qint64 pid)
{
    ++m_starting;
    const auto done = qScopeGuard([this] { --m_starting; });
    // rclone ended over its configuration file: a new one would end the same way at its first call.
    if (const std::optional<RcloneConfigRefusal> refusal = configRefusal()) {
        m_restartFailure = refusal->text(*AppLocalizations::of(nullptr));
        appLogError(u"Not restarting rclone (process "_s + QString::number(pid) + u"): "_s + refusal->logText());
        Q_EMIT restartAfterEndFailed(m_restartFailure);
        co_return;
    }
    const qint64 now = Clock::instance().nowMsecs();
    if (m_lastRestartAfterEndMs != 0 && now - m_lastRestartAfterEndMs < restartQuietMs) {
        m_restartFailure = u"rclone ended again within a minute of being restarted"_s;
        appLogError(u"Not restarting rclone (process "_s + QString::number(pid) + u"): "_s + m_restartFailure);
        Q_EMIT restartAfterEndFailed(m_restartFailure);
        co_return;
    }
    m_lastRestartAfterEndMs = now;
    const quint64 outsideStops = m_outsideStops;
    const RcloneStartResponse response
        = co_await restart(m_logEnabled, m_logFilePath, m_logLevel, m_globalFlags, m_configPath, m_rclonePath);
    // A stop meanwhile (the window closing, a restart by the user) decides instead.
    if (response.success || m_outsideStops != outsideStops)
        co_return;
    m_restartFailure = response.message;
    Q_EMIT restartAfterEndFailed(response.message);
}

QCoro::Task<RcloneStartResponse> EmbeddedRcloneManager::restart(bool logEnabled, QString logFilePath, QString logLevel,
                                                                QString globalFlags, QString configPath,
                                                                QString rclonePath)
{
    co_await endProcess();
    const RcloneStartResponse response
        = co_await start(configPath, globalFlags, logFilePath, rclonePath, logEnabled, logLevel);
    if (!response.success) {
        appLogError(u"Failed to restart rclone"_s);
        // Its connection is not connected any more: the window and the web server say so.
        ConnectionController::instance().internalConnectionLost();
        co_return response;
    }
    // The new rclone may sit on another port: the internal connection follows it, and a window
    // that used the embedded rclone moves with it.
    co_await registerInternalConnection();
    ConnectionController &connections = ConnectionController::instance();
    if (const auto selected = connections.selectedConnection(); selected && !selected->isInternal)
        connections.setSelectedConnection(ConnectionInfo::copy(*selected));
    co_return response;
}

QCoro::Task<int> EmbeddedRcloneManager::selfUpdate(QString rclonePath)
{
    if (m_port != -1) {
        co_await kill();
        co_await Clock::instance().sleep(1000);
    }
    ++m_starting;
    const auto starting = qScopeGuard([this] { --m_starting; });
    const QString executable = co_await getRcloneExecutablePath(rclonePath);
    int exitCode = 0;
    if (m_selfUpdateRunner)
        exitCode = co_await m_selfUpdateRunner(executable);
    else
        exitCode = co_await runSelfUpdate(executable);
    const RcloneStartResponse response = co_await _start();
    if (!response.success) {
        appLogError(u"Failed to start rclone after self update"_s);
        co_return -3;
    }
    co_await registerInternalConnection();
    ConnectionController &connections = ConnectionController::instance();
    co_await connections.updateInternalConnectionInfo();
    // A selected embedded rclone is probed again: the update ends once the answer says it is connected (or
    // not), so that whoever shows the result does not read the state from before the probe.
    co_await connections.waitForSelectionFollowUps();
    co_return exitCode;
}
