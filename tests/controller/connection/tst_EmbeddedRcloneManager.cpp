#include "controller/connection/ConnectionController.h"
#include "controller/connection/EmbeddedRcloneManager.h"
#include "controller/connection/EmbeddedRcloneManagerDetail.h"
#include "controller/rc/API.h"
#include "controller/rc/ApiRequest.h"
#include "controller/settings/SettingsController.h"
#include "l10n/AppLocalizations.h"
#include "model/GetVersionResult.h"
#include "platform/MountDriver.h"
#include "platform/ProcessControl.h"
#include "support/FakeHttpServer.h"
#include "support/FuseMounts.h"
#include "support/RcloneDaemon.h"
#include "support/RunTask.h"
#include "support/TestDir.h"
#include "support/TestTime.h"
#include "util/AppLog.h"
#include "util/Global.h"
#include "util/PreferenceStore.h"
#include "util/secure/SecureSharedPreferences.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonObject>
#include <QProcess>
#include <QRandomGenerator>
#include <QScopeGuard>
#include <QSettings>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTest>
#include <QTimer>

#include <csignal>

using namespace Qt::Literals::StringLiterals;

namespace {

// How long a test waits for a whole start: a start with a fallback makes two attempts of up to 30 s each,
// and a busy machine may need most of that.
const int startTimeoutMs = testtime::scaledMs(120000);
// The probes that follow a change of the selected connection give up after two minutes of their own; on a
// busy machine one may take longer than a minute, and the next case would inherit it.
const int followUpsTimeoutMs = testtime::scaledMs(150000);
// How long a killed rclone may take to be gone: the signal is sent at once, but a machine busy with other
// programs' starts and builds may take seconds to tear a process down.
const int processGoneTimeoutMs = testtime::scaledMs(60000);
// The flag the system sets on a process it is taking down.
constexpr quint64 processExiting = 0x4;

QByteArray procFile(qint64 pid, const char *name)
{
    QFile file(u"/proc/%1/"_s.arg(pid) + QString::fromLatin1(name));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

qsizetype logCount(const QString &part)
{
    const auto entries = AppLogger::instance().entries();
    return std::count_if(entries.begin(), entries.end(),
                         [&](const AppLogEntry &e) { return e.message.contains(part); });
}

bool logHas(const QString &part)
{
    const auto entries = AppLogger::instance().entries();
    return std::any_of(entries.begin(), entries.end(), [&](const AppLogEntry &e) { return e.message.contains(part); });
}

// How many launches found their port taken by another program (and went on to the next port), in the log.
qsizetype portsTaken()
{
    return logCount(u"another program took it"_s);
}

// What the log says of the attempts of a start, for a failure's message.
QString attemptLog()
{
    QStringList lines;
    for (const AppLogEntry &entry : AppLogger::instance().entries()) {
        if (entry.message.contains(u"port"_s) || entry.message.contains(u"Retrying"_s))
            lines << entry.message;
    }
    return lines.mid(std::max<qsizetype>(0, lines.size() - 8)).join(u'\n');
}

// Holds loopback ports for the life of the object, as another program would.
struct PortHolder
{
    std::vector<std::unique_ptr<QTcpServer>> servers;
    void hold(int port)
    {
        auto server = std::make_unique<QTcpServer>();
        if (server->listen(QHostAddress::LocalHost, quint16(port)))
            servers.push_back(std::move(server)); // otherwise someone else holds it already
    }
};

// A port drawn below the system's ephemeral ports and away from 5582, where the application and the other test
// programs of the suite start their rclones. Started at once from the same first port, the rclones of several
// programs take the free ports from one another, one after the other, until a start gives up; from a port of
// its own, a start meets another program only by chance, and goes on to the next port then.
int drawnPort()
{
    return 20000 + int(QRandomGenerator::global()->bounded(10000));
}

// A first port of a test's own for a manager: held, with the `held` ports from it, and the next one free, so
// that none of the other programs takes the ports this test counts on.
int heldPortBase(PortHolder &ports, int held)
{
    for (int attempt = 0; attempt < 200; ++attempt) {
        const int base = drawnPort();
        PortHolder run;
        for (int port = base; port < base + held; ++port)
            run.hold(port);
        if (run.servers.size() == size_t(held) && !embeddedrclone::detail::_isPortInUse(base + held)) {
            std::move(run.servers.begin(), run.servers.end(), std::back_inserter(ports.servers));
            return base;
        }
    }
    return -1;
}

// A stand-in for the rclone executable at a path of its own, which a test may change or remove.
QString writeRcloneScript(const TestDir &dir, const QByteArray &extra = {})
{
    const QString rclone = QStandardPaths::findExecutable(u"rclone"_s);
    const QString path = dir.filePath(u"rclone"_s);
    QFile script(path);
    if (rclone.isEmpty() || !script.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return {};
    script.write("#!/bin/sh\n" + extra + "exec '" + QFile::encodeName(rclone) + "' \"$@\"\n");
    script.close();
    script.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    return path;
}

// What the other side sees of our login, for any stranger that records requests.
QByteArray basicCredential(const QString &user, const QString &password)
{
    return (user + u':' + password).toUtf8().toBase64();
}

} // namespace

class tst_EmbeddedRcloneManager : public QObject
{
    Q_OBJECT

    TestDir m_dir;
    QString m_config;
    std::unique_ptr<QSettings> m_preferences;
    // Every manager made here; each one's rclone is ended when the test ends.
    std::vector<EmbeddedRcloneManager *> m_managers;
    // Every rclone a manager launched: none may survive its test.
    QList<qint64> m_launched;
    // When each launched process started: with few process ids on a busy machine, an id comes back soon.
    QHash<qint64, QByteArray> m_startTimes;

    EmbeddedRcloneManager *newManager()
    {
        auto *manager = new EmbeddedRcloneManager(this);
        manager->setFirstPort(drawnPort());
        // Other builds share this machine; rclone may need longer than its usual ten seconds.
        manager->setStartTimeoutMs(testtime::scaledMs(30000));
        manager->setPreferenceStore(m_preferences.get());
        connect(manager, &EmbeddedRcloneManager::launched, this, [this](qint64 pid) {
            m_launched << pid;
            m_startTimes.insert(pid, startTimeOf(pid));
        });
        m_managers.push_back(manager);
        return manager;
    }

    // Whether the process runs that program (the id may be reused). What a process runs is known from the
    // moment it was started; its command line is shown a moment later.
    static bool isRunning(qint64 pid, const QString &program)
    {
        const QString running = QFileInfo(u"/proc/%1/exe"_s.arg(pid)).canonicalFilePath();
        return processcontrol::isRunning(pid) && !running.isEmpty()
            && running == QFileInfo(program).canonicalFilePath();
    }

    // Ours while it runs an rclone server (the id may be reused); for an rclone that has answered.
    bool isOurRclone(qint64 pid) const { return isLaunchedProcess(pid) && procFile(pid, "cmdline").contains("rcd"); }

    // Whether the process this test launched under that id still runs, not a later one with the same id. One
    // that the system is taking down counts as ended: killed in the middle of its start, an rclone has been
    // seen to spend a minute on a loaded machine in its exit, with its memory already given back.
    bool isLaunchedProcess(qint64 pid) const
    {
        const auto started = m_startTimes.constFind(pid);
        const QList<QByteArray> fields = statFields(pid);
        const bool exiting = fields.size() > 6 && (fields.at(6).toULongLong() & processExiting) != 0;
        return processcontrol::isRunning(pid) && !exiting
            && (started == m_startTimes.cend() || (fields.size() > 19 && *started == fields.at(19)));
    }

    // The fields of a process's status after its command name, which may itself hold ") ": the state first,
    // the flags seventh, the start time (in clock ticks since boot) twentieth. None once it is gone.
    static QList<QByteArray> statFields(qint64 pid)
    {
        const QByteArray stat = procFile(pid, "stat");
        const qsizetype close = stat.lastIndexOf(')');
        return close < 0 ? QList<QByteArray>() : stat.mid(close + 2).split(' ');
    }

    static QByteArray startTimeOf(qint64 pid)
    {
        const QList<QByteArray> fields = statFields(pid);
        return fields.size() > 19 ? fields.at(19) : QByteArray();
    }

    // What the system says of a process, for a failure's message.
    static QByteArray processReport(qint64 pid)
    {
        QByteArray cmdline = procFile(pid, "cmdline");
        cmdline.replace('\0', ' ');
        return "process " + QByteArray::number(pid) + ": stat \"" + procFile(pid, "stat").trimmed()
            + "\", command line \"" + cmdline.trimmed() + '"';
    }

    // Registers the manager's rclone as the internal connection, as the start order does, and waits until it is
    // selected: its check of the listener may take a while on a busy machine, and what follows would otherwise
    // go to the connection selected before.
    static bool registerInternal(EmbeddedRcloneManager *manager)
    {
        const std::optional<ConnectionInfo> info = runTask(manager->internalConnectionInfo(), 30000);
        return info && runTask(ConnectionController::instance().setInternalConnection(*info), 120000);
    }

    RcloneStartResponse start(EmbeddedRcloneManager *manager, const QString &flags = u"--s3-directory-markers"_s)
    {
        const auto response = runTask(manager->start(m_config, flags, QString(), QString()), startTimeoutMs);
        if (!response) {
            for (const AppLogEntry &entry : AppLogger::instance().entries())
                qWarning().noquote() << entry.level << entry.message;
            qFatal("start did not finish");
        }
        return *response;
    }

private Q_SLOTS:
    void initTestCase()
    {
        QStandardPaths::setTestModeEnabled(true);
        m_config = m_dir.createFile(u"rclone.conf"_s, "[local]\ntype = local\n");
        m_preferences = std::make_unique<QSettings>(m_dir.filePath(u"prefs.ini"_s), QSettings::IniFormat);
        runTask(ConnectionController::instance().init(m_preferences.get()));
        // The settings controller is made at start by the process entry; here over test stores.
        SecureSharedPreferences *secure = *runTask(SecureSharedPreferences::getInstance());
        QVERIFY(secure);
        SettingsController::instance(&PreferenceStore::instance(), secure);
    }

    void cleanup()
    {
        // What a test's selection set going (the probe, the remote list, the catalogue) ends with that test: run
        // on into the next one, it would report on a killed rclone at a port that the next test's rclone may
        // have taken by then. (Checked at the end: the rclones go in any case.)
        const bool followUpsEnded
            = runTask(ConnectionController::instance().waitForSelectionFollowUps(), followUpsTimeoutMs).has_value();
        for (EmbeddedRcloneManager *manager : m_managers)
            runTask(manager->kill(), 30000);
        // A start or restart that the kill stopped ends at its next step; the manager must outlive it.
        for (EmbeddedRcloneManager *manager : m_managers)
            QTRY_VERIFY_WITH_TIMEOUT(!manager->isStarting(), testtime::scaledMs(30000));
        qDeleteAll(m_managers);
        m_managers.clear();
        for (qint64 pid : std::as_const(m_launched)) {
            if (isOurRclone(pid))
                runTask(processcontrol::kill(pid));
        }
        // An rclone lets go of its port as its process ends: once every one this test launched is gone, their
        // ports are free for the next test. A port that another program holds is none of the tests' business.
        const QList<qint64> launched = std::exchange(m_launched, {});
        const auto allGone = [this, &launched] {
            return std::none_of(launched.begin(), launched.end(),
                                [this](qint64 pid) { return isLaunchedProcess(pid); });
        };
        m_preferences->remove(u"vtrel.rcloneStartFallback"_s);
        QTRY_VERIFY_WITH_TIMEOUT(allGone(), processGoneTimeoutMs);
        m_startTimes.clear();
        QVERIFY2(followUpsEnded, "what the test's selection set going did not end");
    }

    void argumentsAndFlags_data()
    {
        QTest::addColumn<QString>("flags");
        QTest::addColumn<QStringList>("pieces");
        QTest::newRow("quoted, semicolons, blank")
            << u"\"--fast-list\";;--transfers 8"_s << QStringList { u"--fast-list"_s, u"--transfers"_s, u"8"_s };
        QTest::newRow("single quotes") << u"'--s3-directory-markers'"_s << QStringList { u"--s3-directory-markers"_s };
        QTest::newRow("trailing semicolon") << u"--a;"_s << QStringList { u"--a"_s, QString() };
    }
    void argumentsAndFlags()
    {
        QFETCH(QString, flags);
        QTEST(EmbeddedRcloneManager::splitGlobalFlags(flags), "pieces");
    }

    void baseArguments()
    {
        const QString expiry = u"--rc-job-expire-interval=1m"_s;
        QCOMPARE(EmbeddedRcloneManager::baseArguments(5584, u" "_s, false, u"DEBUG"_s, u"/tmp/r.log"_s),
                 (QStringList { u"rcd"_s, u"--rc-addr=127.0.0.1:5584"_s, expiry }));
        QCOMPARE(EmbeddedRcloneManager::baseArguments(5582, u"/c/rclone.conf"_s, true, u""_s, u"/tmp/r.log"_s),
                 (QStringList { u"rcd"_s, u"--rc-addr=127.0.0.1:5582"_s, expiry, u"--config"_s, u"/c/rclone.conf"_s,
                                u"--log-file"_s, u"/tmp/r.log"_s }));
        QCOMPARE(EmbeddedRcloneManager::baseArguments(5582, {}, true, u"INFO"_s, {}),
                 (QStringList { u"rcd"_s, u"--rc-addr=127.0.0.1:5582"_s, expiry, u"--log-level"_s, u"INFO"_s }));
        // rclone takes its levels in capitals only: a level written by hand in another case still starts it.
        QCOMPARE(EmbeddedRcloneManager::baseArguments(5582, {}, true, u" debug"_s, {}),
                 (QStringList { u"rcd"_s, u"--rc-addr=127.0.0.1:5582"_s, expiry, u"--log-level"_s, u"DEBUG"_s }));
    }

    // The started rclone's own account of how long it keeps finished jobs and how often it looks for expired
    // ones: kept a minute as rclone's default (job states stay readable as long as before), looked for once a
    // minute, so that an idle rclone does not wake every ten seconds after a burst of calls; a global flag of
    // the user's still decides.
    void finishedJobsAreKeptAMinuteAndSweptOnceAMinute_data()
    {
        QTest::addColumn<QString>("flags");
        QTest::addColumn<qint64>("intervalSeconds");
        QTest::newRow("default flags") << u"--s3-directory-markers"_s << qint64(60);
        QTest::newRow("user's own interval") << u"--rc-job-expire-interval=5s"_s << qint64(5);
    }

    void finishedJobsAreKeptAMinuteAndSweptOnceAMinute()
    {
        QFETCH(QString, flags);
        QFETCH(qint64, intervalSeconds);
        EmbeddedRcloneManager *manager = newManager();
        QVERIFY(start(manager, flags).success);
        QVERIFY(registerInternal(manager));
        const std::optional<ConnectionInfo> internal = ConnectionController::instance().internalConnection();
        QVERIFY(internal);
        const RcTarget target = ConnectionController::instance().rcTarget(*internal);
        const auto answer = runTask(ApiRequest::post(target, u"options/get"_s, QJsonObject()), 60000);
        QVERIFY(answer && answer->ok());
        QString error;
        const std::optional<QJsonObject> options = ApiRequest::decodeObject(answer->body, &error);
        QVERIFY2(options, qPrintable(error));
        const QJsonObject rc = options->value(u"rc"_s).toObject();
        constexpr qint64 nanosecondsPerSecond = 1000000000;
        QCOMPARE(rc.value(u"JobExpireDuration"_s).toInteger(), 60 * nanosecondsPerSecond);
        QCOMPARE(rc.value(u"JobExpireInterval"_s).toInteger(), intervalSeconds * nanosecondsPerSecond);
    }

    // The commands rclone runs for us (dry runs, dedupe) are programs of their own: they read the configuration
    // the started rclone reads, whether the setting or the user's own global flag names it, and not rclone's
    // default one, which may hold other remotes of the same names.
    void commandsItRunsReadItsConfiguration_data()
    {
        QTest::addColumn<bool>("namedByFlag");
        QTest::newRow("configuration setting") << false;
        QTest::newRow("global flag after the setting") << true;
    }

    void commandsItRunsReadItsConfiguration()
    {
        QFETCH(bool, namedByFlag);
        QVERIFY(QDir().mkpath(m_dir.filePath(u"probe-data"_s)));
        m_dir.createFile(u"probe-data/kept.txt"_s, "kept\n");
        const QByteArray data = QFile::encodeName(m_dir.filePath(u"probe-data"_s));
        const QString probeConfig
            = m_dir.createFile(u"probe.conf"_s, "[vantrel-probe]\ntype = alias\nremote = " + data + "\n");
        const QString configPath = namedByFlag ? m_config : probeConfig;
        const QString flags = namedByFlag ? u"--config="_s + probeConfig : QString();

        EmbeddedRcloneManager *manager = newManager();
        const auto response = runTask(manager->start(configPath, flags, QString(), QString()), startTimeoutMs);
        QVERIFY2(response && response->success, qPrintable(attemptLog()));
        const QList<QByteArray> environment = procFile(manager->processId(), "environ").split('\0');
        QVERIFY(environment.contains("RCLONE_CONFIG=" + QFile::encodeName(probeConfig)));

        QVERIFY(registerInternal(manager));
        const std::optional<ConnectionInfo> &selected = ConnectionController::instance().selectedConnection();
        QVERIFY(selected && selected->isInternal);
        const std::optional<CoreCommandResult> result
            = runTask(API::dedupeWithCoreCommand(u"vantrel-probe:"_s), startTimeoutMs);
        QVERIFY(result);
        QVERIFY2(result->ok, qPrintable(result->error + u"\n"_s + result->output));
        QVERIFY(QFile::exists(m_dir.filePath(u"probe-data/kept.txt"_s)));
        QVERIFY(runTask(ConnectionController::instance().waitForSelectionFollowUps(), followUpsTimeoutMs));
    }

    void settingsFromPreferences()
    {
        QSettings empty(m_dir.filePath(u"empty.ini"_s), QSettings::IniFormat);
        RcloneSettings settings = loadRcloneSettings(empty);
        QCOMPARE(settings.globalFlags, u"--s3-directory-markers"_s);
        QVERIFY(!settings.logEnabled && settings.logFilePath.isEmpty() && settings.logLevel.isEmpty());

        QSettings stored(m_dir.filePath(u"stored.ini"_s), QSettings::IniFormat);
        stored.setValue(u"vtrel.rcloneLogEnabled"_s, true);
        stored.setValue(u"vtrel.rcloneLogFolder"_s, u"/var/log/v"_s);
        stored.setValue(u"vtrel.rcloneLogLevel"_s, u"DEBUG"_s);
        stored.setValue(u"vtrel.rcloneGlobalFlags"_s, QString());
        settings = loadRcloneSettings(stored);
        QCOMPARE(settings.logFilePath, u"/var/log/v/rclone.log"_s);
        QCOMPARE(settings.logLevel, u"DEBUG"_s);
        QCOMPARE(settings.globalFlags, QString());
    }

    void startsOnFirstFreePortWithSecretsOutOfTheCommandLine()
    {
        // The first two ports are held, as other programs would: the manager takes the third.
        PortHolder ports;
        const int base = heldPortBase(ports, 2);
        QVERIFY(base != -1);
        const int expected = base + 2;
        SettingsController::instance().updateRcloneConfigPassword(u"config-pass-123"_s);

        EmbeddedRcloneManager *manager = newManager();
        manager->setFirstPort(base);
        const RcloneStartResponse response = start(manager);
        QVERIFY2(response.success, qPrintable(response.message));
        QCOMPARE(response.message, u"rclone has been started successfully"_s);
        QCOMPARE(manager->port(), expected);

        const QByteArray commandLine = procFile(manager->processId(), "cmdline");
        const QByteArray address = "--rc-addr=127.0.0.1:" + QByteArray::number(expected);
        QVERIFY(commandLine.contains(address));
        const QString rcPassword = *runTask(manager->rcPassword());
        QVERIFY(rcPassword.size() >= 16);
        // Asking again answers the same password: the running rclone knows no other.
        QCOMPARE(*runTask(manager->rcPassword()), rcPassword);
        QVERIFY(!commandLine.contains(rcPassword.toUtf8()));
        QVERIFY(!commandLine.contains("config-pass-123"));
        QVERIFY(!commandLine.contains("--rc-user") && !commandLine.contains("--rc-pass"));
        const QList<QByteArray> environment = procFile(manager->processId(), "environ").split('\0');
        QVERIFY(environment.contains("RCLONE_CONFIG_PASS=config-pass-123"));
        QVERIFY(environment.contains("RCLONE_RC_PASS=" + rcPassword.toUtf8()));

        // The rclone answers our login; the internal connection describes it.
        const ConnectionInfo internal = *runTask(manager->internalConnectionInfo());
        QCOMPARE(internal.remoteAddress, u"http://127.0.0.1:"_s + QString::number(expected));
        QVERIFY(internal.isInternal);
        QCOMPARE(internal.displayName, u"Embedded Rclone"_s);
        QCOMPARE(internal.os(), u"linux"_s);
        SettingsController::instance().updateRcloneConfigPassword(QString());
    }

    void secondManagerAdoptsAndKillSparesForeignRclone()
    {
        EmbeddedRcloneManager *first = newManager();
        QVERIFY(start(first).success);
        QVERIFY(registerInternal(first));

        RcloneDaemon foreign;
        QVERIFY2(foreign.start(), foreign.output().constData());

        EmbeddedRcloneManager *second = newManager();
        const RcloneStartResponse adopted = start(second);
        QVERIFY(adopted.success);
        QCOMPARE(adopted.message, u"Rclone is already running on port "_s + QString::number(first->port()));
        QCOMPARE(second->port(), first->port());
        QCOMPARE(second->processId(), first->processId());

        const qint64 pid = first->processId();
        runTask(second->kill());
        QCOMPARE(second->port(), -1);
        QVERIFY(!processcontrol::isRunning(pid));
        QVERIFY(foreign.isRunning());
        // A manager that knows no rclone ends nothing.
        runTask(second->kill());
        QVERIFY(foreign.isRunning());
    }

    void strangerOnTheStoredPortIsNotAdopted()
    {
        FakeHttpServer stranger;
        QVERIFY(stranger.listen());
        FakeHttpServer::Response refusal;
        refusal.status = 401;
        refusal.body = "Unauthorized";
        stranger.setResponse(u"core/version"_s, refusal);
        stranger.setResponse(u"core/pid"_s, refusal);
        ConnectionInfo stored = *runTask(newManager()->internalConnectionInfo());
        stored.remoteAddress = u"http://127.0.0.1:"_s + QString::number(stranger.port());
        // This window works with an external connection; the stranger holds the stored internal port.
        ConnectionInfo elsewhere;
        elsewhere.displayName = u"elsewhere"_s;
        elsewhere.remoteAddress = u"http://127.0.0.1:1"_s;
        ConnectionController::instance().setSelectedConnection(ConnectionInfo::copy(elsewhere));
        runTask(ConnectionController::instance().setInternalConnection(ConnectionInfo::copy(stored)));
        // A new run loads the stored internal connection and probes it.
        QVERIFY(runTask(ConnectionController::instance().init(m_preferences.get()), 60000));
        QCOMPARE(ConnectionController::instance().internalConnection()->os(), u"N/A"_s);

        EmbeddedRcloneManager *manager = newManager();
        const RcloneStartResponse response = start(manager);
        QVERIFY(response.success);
        QCOMPARE(response.message, u"rclone has been started successfully"_s);
        QVERIFY(manager->port() != stranger.port());
        QVERIFY(!stranger.requests().isEmpty());
        for (const FakeHttpServer::Request &request : stranger.requests())
            QVERIFY(!request.headers.contains("authorization"));

        runTask(manager->kill());
        QVERIFY(stranger.port() != 0);
    }

    void busyRcloneIsAdoptedAfterTenSeconds()
    {
        // An rclone in the middle of heavy work answers late; starting a second one beside it would
        // leave two. Only the first answer is late, so the test waits once.
        FakeHttpServer busy;
        QVERIFY(busy.listen());
        // Busy only once registered: the registration's own check of the listener is not the point.
        bool slow = false;
        busy.setHandler([&slow](const FakeHttpServer::Request &request) -> std::optional<FakeHttpServer::Response> {
            if (!request.headers.contains("authorization")) {
                FakeHttpServer::Response refusal;
                refusal.status = 401;
                refusal.headers = { { "WWW-Authenticate", "Basic realm=\"rclone\"" } };
                refusal.delayMs = slow ? 12000 : 0;
                return refusal;
            }
            if (request.path == u"/core/version"_s)
                return FakeHttpServer::Response::fromJson({ { u"version"_s, u"v1.60.1"_s }, { u"os"_s, u"linux"_s } });
            if (request.path == u"/core/pid"_s)
                return FakeHttpServer::Response::fromJson({ { u"pid"_s, QCoreApplication::applicationPid() } });
            return std::nullopt;
        });
        ConnectionInfo stored = *runTask(newManager()->internalConnectionInfo());
        stored.remoteAddress = busy.baseUrl().chopped(1);
        ConnectionInfo elsewhere;
        elsewhere.displayName = u"elsewhere"_s;
        elsewhere.remoteAddress = u"http://127.0.0.1:1"_s;
        ConnectionController::instance().setSelectedConnectionOnly(ConnectionInfo::copy(elsewhere));
        runTask(ConnectionController::instance().setInternalConnection(ConnectionInfo::copy(stored)));
        slow = true;

        // Not one of m_managers: what it adopts here is no rclone that the clean-up may end.
        EmbeddedRcloneManager adopting;
        QCOMPARE(runTask(adopting.checkCurrentRcloneProcess(), 60000), std::optional<bool>(true));
        QCOMPARE(adopting.port(), int(busy.port()));
    }

    void invalidGlobalFlagRestartsWithoutFlags()
    {
        EmbeddedRcloneManager *manager = newManager();
        const RcloneStartResponse response = start(manager, u"--s3-directory-markers --no-such-flag-here"_s);
        QVERIFY2(response.success, qPrintable(response.message));
        QCOMPARE(response.message,
                 u"Rclone has been restarted without global flags.\n\nPlease check if there are any invalid global "
                 "flags specified."_s);
        QVERIFY(logHas(u"Retrying without --s3-directory-markers"_s));
        QVERIFY(logHas(u"Retrying without global flags"_s));
        const QByteArray commandLine = procFile(manager->processId(), "cmdline");
        QVERIFY(!commandLine.contains("--no-such-flag-here"));
    }

    // The port is chosen free, but another program may take it before rclone listens there: rclone ends at once
    // ("address already in use"). That says nothing of the flags: the same command line goes to the next free
    // port, and no fallback is told or remembered. Here the other program takes the chosen port in that very
    // moment and holds it for the whole start, or lets it go after the first attempt. A flag that rclone does
    // refuse is still dropped and remembered.
    void portTakenBeforeRcloneListensKeepsTheFlags_data()
    {
        QTest::addColumn<QString>("flags");
        QTest::addColumn<bool>("heldThroughout");
        QTest::addColumn<int>("fallback"); // remembered afterwards: 0 none, 1 without the directory markers
        QTest::addColumn<bool>("logged"); // rclone writes to a log file, and so says it there
        QTest::newRow("held for the whole start") << u"--transfers=5"_s << true << 0 << false;
        QTest::newRow("let go after the first attempt") << u"--transfers=5"_s << false << 0 << false;
        QTest::newRow("held, and a flag rclone refuses")
            << u"--s3-directory-markers --transfers=5"_s << true << 1 << false;
        QTest::newRow("let go, rclone logging to a file") << u"--transfers=5"_s << false << 0 << true;
    }
    void portTakenBeforeRcloneListensKeepsTheFlags()
    {
        QFETCH(QString, flags);
        QFETCH(bool, heldThroughout);
        QFETCH(int, fallback);
        QFETCH(bool, logged);
        runTask(ConnectionController::instance().setInternalConnection(ConnectionInfo()));
        EmbeddedRcloneManager *manager = newManager();
        PortHolder other;
        QList<int> ports;
        manager->setBeforeLaunch([&](int port) {
            ports << port;
            if (ports.size() == 1)
                other.hold(port);
            else if (!heldThroughout)
                other.servers.clear();
        });
        const qsizetype withoutFlagsBefore = logCount(u"Retrying without global flags"_s);
        const QString logFile = logged ? m_dir.filePath(u"rclone-ports.log"_s) : QString();
        const auto started
            = runTask(manager->start(m_config, flags, logFile, QString(), logged, QString()), startTimeoutMs);
        QVERIFY(started);
        const RcloneStartResponse response = *started;
        QVERIFY2(response.success, qPrintable(response.message));
        QCOMPARE(response.message, u"rclone has been started successfully"_s);
        QCOMPARE(other.servers.size(), size_t(heldThroughout ? 1 : 0));
        QVERIFY(ports.size() >= 2);
        QVERIFY(manager->port() != ports.first());
        QCOMPARE(manager->port(), ports.last());
        QCOMPARE(logCount(u"Retrying without global flags"_s), withoutFlagsBefore);
        const QByteArray commandLine = procFile(manager->processId(), "cmdline");
        QVERIFY(commandLine.contains("--transfers=5"));
        QVERIFY(!commandLine.contains("--s3-directory-markers"));
        // Where rclone said so: its error output, which only the owner may read.
        const QFileInfo errors(EmbeddedRcloneManager::errorOutputPath());
        QVERIFY(errors.isFile());
        QCOMPARE(errors.permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther), QFileDevice::Permissions());
        const QString stored = m_preferences->value(u"vtrel.rcloneStartFallback"_s).toString();
        if (fallback == 0)
            QVERIFY2(stored.isEmpty(), qPrintable(stored));
        else
            QVERIFY2(stored.startsWith(QString::number(fallback) + u':'), qPrintable(stored));
    }

    // An rclone program that cannot be run at all: one attempt (other flags cannot help), and the answer
    // names the cause, the places looked at and the remedy.
    void programThatCannotRun_data()
    {
        QTest::addColumn<bool>("plainFileOnSearchPath"); // an rclone there that may not be run
        QTest::addColumn<bool>("configuredPlainFile"); // the configured location is such a file
        QTest::addColumn<int>("kind"); // RcloneProgramProblem::Kind
        QTest::newRow("missing everywhere") << false << false << int(RcloneProgramProblem::Kind::missing);
        QTest::newRow("not executable on the search path")
            << true << false << int(RcloneProgramProblem::Kind::notExecutable);
        QTest::newRow("configured file not executable")
            << false << true << int(RcloneProgramProblem::Kind::notExecutable);
    }

    void programThatCannotRun()
    {
        QFETCH(bool, plainFileOnSearchPath);
        QFETCH(bool, configuredPlainFile);
        QFETCH(int, kind);
        TestDir searchPath;
        TestDir elsewhere;
        QString plainFile;
        if (plainFileOnSearchPath)
            plainFile = searchPath.createFile(u"rclone"_s, "#!/bin/sh\n");
        if (configuredPlainFile)
            plainFile = elsewhere.createFile(u"rclone"_s, "#!/bin/sh\n");
        if (!plainFile.isEmpty())
            QVERIFY(QFile::setPermissions(plainFile, QFileDevice::ReadOwner | QFileDevice::WriteOwner));
        const QString configured = configuredPlainFile ? plainFile : u"/nonexistent/rclone"_s;

        const QByteArray oldPath = qgetenv("PATH");
        qputenv("PATH", QFile::encodeName(searchPath.path()));
        EmbeddedRcloneManager *manager = newManager();
        ConnectionController::instance().setSelectedConnection(std::nullopt);
        const qsizetype launchesBefore = logCount(u"Failed to start rclone process: "_s);
        const qsizetype retriesBefore = logCount(u"Retrying without"_s);
        const auto response
            = runTask(manager->start(m_config, u"--s3-directory-markers"_s, {}, configured), startTimeoutMs);
        qputenv("PATH", oldPath);

        QVERIFY(response && !response->success);
        QCOMPARE(manager->port(), -1);
        QCOMPARE(logCount(u"Failed to start rclone process: "_s) - launchesBefore, 1);
        QCOMPARE(logCount(u"Retrying without"_s) - retriesBefore, 0);
        const RcloneProgramProblem &problem = manager->programProblem();
        QCOMPARE(int(problem.kind), kind);
        QCOMPARE(problem.executable, plainFile.isEmpty() ? EmbeddedRcloneManager::besideApplicationPath() : plainFile);
        QCOMPARE(problem.searchPath, QStringList { searchPath.path() });
        const std::unique_ptr<AppLocalizations> en = AppLocalizationsFrame::forLocaleName(u"en");
        QCOMPARE(response->message, EmbeddedRcloneManager::programProblemText(*en, problem));
        const QString cause
            = plainFile.isEmpty() ? en->rcloneProgramMissing() : en->rcloneProgramNotExecutable(plainFile);
        QVERIFY2(response->message.startsWith(cause), qPrintable(response->message));
        for (const QString &place : { configured, EmbeddedRcloneManager::besideApplicationPath(), searchPath.path() })
            QVERIFY2(response->message.contains(place), qPrintable(place));
        QVERIFY(response->message.endsWith(en->rcloneProgramHowToFix()));

        // A program that runs clears the cause.
        QVERIFY(start(manager).success);
        QCOMPARE(manager->programProblem(), RcloneProgramProblem {});
    }

    // The rclone location stays as the user typed it, whatever a restart finds there: a location that names
    // no file is said, with the program that runs instead; only an empty one is filled in.
    void configuredLocationStaysAsTyped_data()
    {
        QTest::addColumn<QString>("configured"); // "@rclone": the rclone program on the search path
        QTest::addColumn<bool>("noted");
        QTest::newRow("names no file") << u"/nonexistent/rclone"_s << true;
        QTest::newRow("names the program") << u"@rclone"_s << false;
        QTest::newRow("empty") << QString() << false;
    }

    void configuredLocationStaysAsTyped()
    {
        QFETCH(QString, configured);
        QFETCH(bool, noted);
        const QString onPath = QStandardPaths::findExecutable(u"rclone"_s);
        QVERIFY(!onPath.isEmpty());
        if (configured == u"@rclone"_s)
            configured = onPath;
        EmbeddedRcloneManager *manager = newManager();
        QVERIFY(start(manager).success);
        // As the settings page stores it while the user types.
        SettingsController::instance().updateLocalRcloneLocation(configured);
        const auto response = runTask(
            manager->restart(false, {}, {}, u"--s3-directory-markers"_s, m_config, configured), startTimeoutMs);
        QVERIFY(response && response->success);
        const std::unique_ptr<AppLocalizations> en = AppLocalizationsFrame::forLocaleName(u"en");
        const QString note = en->rcloneLocationMissing(configured, onPath);
        QCOMPARE(manager->rcloneExecutablePath(), onPath);
        QCOMPARE(manager->locationNote(), noted ? note : QString());
        QVERIFY2(response->message.endsWith(note) == noted, qPrintable(response->message));
        QCOMPARE(SettingsController::instance().state().localRcloneLocation,
                 configured.isEmpty() ? onPath : configured);
        SettingsController::instance().updateLocalRcloneLocation(QString());
    }

    // A configuration file that is set and missing is an error that names it; none set is no error at all.
    void configurationFileLogLines_data()
    {
        QTest::addColumn<QString>("config");
        QTest::addColumn<QString>("error");
        QTest::newRow("none set") << QString() << QString();
        QTest::newRow("set and missing") << u"/nonexistent/rclone.conf"_s
                                         << u"Config file not found: /nonexistent/rclone.conf"_s;
    }

    void configurationFileLogLines()
    {
        QFETCH(QString, config);
        QFETCH(QString, error);
        AppLogger::instance().clear();
        // Without a file of its own rclone reads the one its environment names: the test's, never the user's.
        const QByteArray oldConfig = qgetenv("RCLONE_CONFIG");
        qputenv("RCLONE_CONFIG", QFile::encodeName(m_config));
        const auto restore = qScopeGuard([&oldConfig] {
            if (oldConfig.isNull())
                qunsetenv("RCLONE_CONFIG");
            else
                qputenv("RCLONE_CONFIG", oldConfig);
        });
        EmbeddedRcloneManager *manager = newManager();
        QVERIFY(runTask(manager->start(config, {}, {}, {}), startTimeoutMs).value_or(RcloneStartResponse {}).success);
        QStringList errors;
        for (const AppLogEntry &entry : AppLogger::instance().entries()) {
            if (entry.level == u"error"_s && entry.message.startsWith(u"Config file"_s))
                errors << entry.message;
        }
        QCOMPARE(errors, error.isEmpty() ? QStringList() : QStringList { error });
    }

    // A restart whose program cannot run leaves no rclone: the internal connection is no longer connected and
    // its listeners hear it (the status line says so), and the location stays as typed.
    void failedRestartLeavesTheConnectionNotConnected()
    {
        EmbeddedRcloneManager *manager = newManager();
        QVERIFY(start(manager).success);
        QVERIFY(registerInternal(manager));
        QVERIFY(ConnectionController::instance().selectedConnection()->isInternal);
        QVERIFY(runTask(ConnectionController::instance().waitForSelectionFollowUps(), followUpsTimeoutMs));
        QVERIFY(ConnectionController::instance().selectedConnection()->isConnected);
        TestDir elsewhere;
        const QString plainFile = elsewhere.createFile(u"rclone"_s, "#!/bin/sh\n");
        QVERIFY(QFile::setPermissions(plainFile, QFileDevice::ReadOwner | QFileDevice::WriteOwner));
        SettingsController::instance().updateLocalRcloneLocation(plainFile);
        QSignalSpy changed(&ConnectionController::instance(), &ConnectionController::changed);

        const auto response = runTask(manager->restart(false, {}, {}, u"--s3-directory-markers"_s, m_config, plainFile),
                                      startTimeoutMs);
        QVERIFY(response && !response->success);
        QCOMPARE(manager->port(), -1);
        QCOMPARE(int(manager->programProblem().kind), int(RcloneProgramProblem::Kind::notExecutable));
        QVERIFY(!changed.isEmpty());
        QVERIFY(!ConnectionController::instance().selectedConnection()->isConnected);
        QVERIFY(!ConnectionController::instance().internalConnection()->isConnected);
        QCOMPARE(SettingsController::instance().state().localRcloneLocation, plainFile);
        SettingsController::instance().updateLocalRcloneLocation(QString());
    }

    void restartOnAnotherPortMovesTheInternalConnection()
    {
        // The first port of the test's own is held, as another program would: the first start goes past it.
        PortHolder ports;
        const int base = heldPortBase(ports, 1);
        QVERIFY(base != -1);
        EmbeddedRcloneManager *manager = newManager();
        manager->setFirstPort(base);
        QVERIFY(start(manager).success);
        const int firstPort = manager->port();
        QCOMPARE(firstPort, base + 1);
        QVERIFY(registerInternal(manager));
        QVERIFY(ConnectionController::instance().selectedConnection()->isInternal);

        ports.servers.clear(); // free again: the restart lands there
        const auto response
            = runTask(manager->restart(false, {}, {}, u"--s3-directory-markers"_s, m_config, {}), startTimeoutMs);
        QVERIFY(response && response->success);
        QCOMPARE(manager->port(), base);
        const QString address = u"http://127.0.0.1:"_s + QString::number(base);
        QCOMPARE(ConnectionController::instance().internalConnection()->remoteAddress, address);
        QCOMPARE(ConnectionController::instance().selectedConnection()->remoteAddress, address);
    }

    // A mount dies with the rclone that serves it: its folder answers "Transport endpoint is not
    // connected" until someone unmounts it by hand. kill() has rclone give its mounts back first, so the
    // folder shows its own files again; an rclone that is kept running keeps its mounts working. A mount
    // that a program works in (here one whose working folder is inside) cannot be unmounted: it is
    // detached all the same before rclone ends, and no dead mount stays behind. That holds too where the
    // internal connection cannot carry the login: it names another port, or the quit comes before its
    // listener has been identified (the check at the start is still under way).
    void killGivesTheMountsBack_data()
    {
        QTest::addColumn<bool>("killed");
        QTest::addColumn<bool>("busy");
        QTest::addColumn<QString>("connection");
        QTest::newRow("rclone ended") << true << false << u"trusted"_s;
        QTest::newRow("rclone ended, a program inside the mount") << true << true << u"trusted"_s;
        QTest::newRow("rclone ended, its connection elsewhere") << true << false << u"elsewhere"_s;
        QTest::newRow("rclone ended, a program inside, its connection elsewhere") << true << true << u"elsewhere"_s;
        QTest::newRow("rclone ended, a program inside, its connection not yet identified")
            << true << true << u"unidentified"_s;
        QTest::newRow("rclone kept running") << false << false << u"trusted"_s;
    }
    void killGivesTheMountsBack()
    {
        if (!QFileInfo::exists(u"/dev/fuse"_s) || !mountdriver::isFusePresent())
            QSKIP("No /dev/fuse or no fusermount here: FUSE mounts cannot be made in this sandbox");
        QFETCH(bool, killed);
        QFETCH(bool, busy);
        QFETCH(QString, connection);
        TestDir files;
        files.createFile(u"remote.txt"_s, "r");
        TestDir points;
        // The mount table writes a blank of a path as an escape, which the detaching must read back.
        const QString folder = busy ? u"in use"_s : u"mnt"_s;
        const QString point = points.createDir(folder);
        points.createFile(folder + u"/own.txt"_s, "o");
        const auto leftovers = qScopeGuard([&points] { fusemounts::unmountBelow(points.path()); });

        EmbeddedRcloneManager *manager = newManager();
        QVERIFY(start(manager).success);
        QVERIFY(registerInternal(manager));
        const std::optional<ConnectionInfo> internal = ConnectionController::instance().internalConnection();
        QVERIFY(internal);
        const RcTarget target = ConnectionController::instance().rcTarget(*internal);
        const QJsonObject body { { u"fs"_s, files.path() },
                                 { u"mountPoint"_s, point },
                                 { u"mountType"_s, u"mount"_s },
                                 { u"mountOpt"_s, QJsonObject { { u"AllowNonEmpty"_s, true } } } };
        const auto mounted = runTask(ApiRequest::post(target, u"mount/mount"_s, body), 60000);
        QVERIFY(mounted && mounted->ok());
        QTRY_VERIFY_WITH_TIMEOUT(fusemounts::isFuseMounted(point), testtime::scaledMs(30000));
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(point + u"/remote.txt"_s), testtime::scaledMs(30000));
        // Declared after the guard above, so it ends before the leftovers are unmounted.
        std::optional<fusemounts::ProgramInside> inside;
        if (busy) {
            inside.emplace(point);
            QVERIFY(inside->started());
        }

        const qsizetype detachedBefore = logCount(u"is in use; it is detached"_s);
        const qsizetype unaskedBefore = logCount(u"Ending rclone without unmounting"_s);
        const qsizetype unlistedBefore = logCount(u"could not be listed"_s);
        if (connection == u"elsewhere"_s) {
            ConnectionInfo elsewhere = *internal;
            QUrl address(elsewhere.remoteAddress);
            address.setPort(address.port() + 1);
            elsewhere.remoteAddress = address.toString();
            runTask(ConnectionController::instance().setInternalConnection(elsewhere));
        } else if (connection == u"unidentified"_s) {
            // As before the controller's identification of the listener has come back: no login goes there.
            ConnectionController::instance().internalConnectionLost();
            QVERIFY(!ConnectionController::instance().rcTarget(*internal).credential.size());
        }
        if (killed)
            runTask(manager->kill(), 30000);
        else
            runTask(manager->cancelStart(), 30000);
        if (killed) {
            QTRY_VERIFY_WITH_TIMEOUT(!fusemounts::isFuseMounted(point), testtime::scaledMs(10000));
            QCOMPARE(QDir(point).entryList(QDir::Files), QStringList { u"own.txt"_s });
            // Only the mount in use needed detaching: rclone gave the other one back itself.
            QCOMPARE(logCount(u"is in use; it is detached"_s) - detachedBefore, busy ? 1 : 0);
            // rclone was asked to unmount over its remote control, with the login it was started with.
            QCOMPARE(logCount(u"Ending rclone without unmounting"_s) - unaskedBefore, 0);
            QCOMPARE(logCount(u"could not be listed"_s) - unlistedBefore, 0);
        } else {
            QVERIFY(processcontrol::isRunning(manager->processId()));
            QVERIFY(fusemounts::isFuseMounted(point));
            QCOMPARE(QDir(point).entryList(QDir::Files), QStringList { u"remote.txt"_s });
            runTask(ApiRequest::post(target, u"mount/unmountall"_s, QJsonObject()), 60000);
        }
    }

    void selfUpdateAnswersTheToolsCodeOrMinusThree()
    {
        EmbeddedRcloneManager *manager = newManager();
        QVERIFY(start(manager).success);
        QStringList updated;
        manager->setSelfUpdateRunner([&](QString executable) -> QCoro::Task<int> {
            updated << executable;
            co_return 7;
        });
        const auto code = runTask(manager->selfUpdate({}), startTimeoutMs);
        QCOMPARE(code, std::optional<int>(7));
        QCOMPARE(updated.size(), 1);
        QVERIFY(manager->port() != -1);
        QVERIFY(processcontrol::isRunning(manager->processId()));

        TestDir emptyPath;
        const QByteArray oldPath = qgetenv("PATH");
        qputenv("PATH", QFile::encodeName(emptyPath.path()));
        EmbeddedRcloneManager *broken = newManager();
        broken->setSelfUpdateRunner([](QString) -> QCoro::Task<int> { co_return 0; });
        runTask(ConnectionController::instance().setInternalConnection(ConnectionInfo()));
        const auto failed = runTask(broken->selfUpdate(u"/nonexistent/rclone"_s), startTimeoutMs);
        qputenv("PATH", oldPath);
        QCOMPARE(failed, std::optional<int>(-3));
    }

    // A start that is stopped at any moment leaves no rclone behind, and starts none after the stop.
    void stopDuringStartLeavesNoRclone_data()
    {
        QTest::addColumn<int>("moment");
        QTest::addColumn<bool>("cancel");
        QTest::addColumn<bool>("survives");
        enum { atLaunch, whileWaiting, afterAnswer };
        QTest::newRow("kill right after launch") << int(atLaunch) << false << false;
        QTest::newRow("kill while waiting for the answer") << int(whileWaiting) << false << false;
        QTest::newRow("kill after it answered") << int(afterAnswer) << false << false;
        QTest::newRow("window closes right after launch") << int(atLaunch) << true << false;
        QTest::newRow("window closes while waiting") << int(whileWaiting) << true << false;
        // In use by then: it is kept for the next run to adopt.
        QTest::newRow("window closes after it answered") << int(afterAnswer) << true << true;
    }
    void stopDuringStartLeavesNoRclone()
    {
        QFETCH(int, moment);
        QFETCH(bool, cancel);
        QFETCH(bool, survives);
        enum { atLaunch, whileWaiting, afterAnswer };
        runTask(ConnectionController::instance().setInternalConnection(ConnectionInfo()));
        EmbeddedRcloneManager *manager = newManager();
        const auto stop = [manager, cancel]() -> QCoro::Task<> {
            if (cancel)
                co_await manager->cancelStart();
            else
                co_await manager->kill();
        };
        QList<qint64> launched;
        connect(manager, &EmbeddedRcloneManager::launched, this, [&](qint64 pid) {
            launched << pid;
            // At this instant the system may not show the new process's command line yet, but it runs the
            // program being started.
            QVERIFY(isRunning(pid, manager->rcloneExecutablePath()));
            if (moment == atLaunch)
                stop();
            else if (moment == whileWaiting)
                QTimer::singleShot(0, manager, stop);
        });
        // Without flags: one attempt is all a start needs (and another launch for each port that another
        // program took first).
        const qsizetype takenBefore = portsTaken();
        const RcloneStartResponse response = start(manager, QString());
        QCOMPARE(response.success, moment == afterAnswer);
        if (moment == afterAnswer)
            runTask(stop());
        // One attempt: the stop ended the start, and no fallback was tried after it.
        QVERIFY2(launched.size() - (portsTaken() - takenBefore) == 1, qPrintable(attemptLog()));
        const qint64 pid = launched.last();
        if (survives) {
            QVERIFY(isOurRclone(pid));
            QCOMPARE(manager->processId(), pid);
        } else {
            QTRY_VERIFY2_WITH_TIMEOUT(!isOurRclone(pid), processReport(pid).constData(), processGoneTimeoutMs);
            QCOMPARE(manager->port(), -1);
            QCOMPARE(manager->processId(), 0);
        }
        QVERIFY(!manager->isStarting());
    }

    // The stored port now belongs to another program: neither the internal connection nor the
    // window's selection may send it the login, and the selection moves to the new rclone.
    void strangerOnTheStoredPortReceivesNoLogin()
    {
        FakeHttpServer stranger;
        QVERIFY(stranger.listen());
        stranger.setHandler([](const FakeHttpServer::Request &) -> std::optional<FakeHttpServer::Response> {
            FakeHttpServer::Response refusal;
            refusal.status = 401;
            refusal.body = "Unauthorized";
            return refusal;
        });
        EmbeddedRcloneManager *manager = newManager();
        const QString rcPassword = *runTask(manager->rcPassword());
        ConnectionInfo stored = *runTask(manager->internalConnectionInfo());
        stored.remoteAddress = stranger.baseUrl().chopped(1);
        stored.password.clear(); // as stored: the password is in the secure storage
        const QString record = QString::fromUtf8(stored.toJsonText());
        m_preferences->setValue(u"internalConnection"_s, record);
        m_preferences->setValue(Global::selectedConnectionKey(), record);

        // A new run: the stored connections load, and whatever asks rclone before it runs.
        ConnectionController &connections = ConnectionController::instance();
        QVERIFY(runTask(connections.init(m_preferences.get()), 60000));
        QVERIFY(runTask(connections.waitForSelectionFollowUps(), followUpsTimeoutMs));
        QCOMPARE(connections.selectedConnection()->remoteAddress, stored.remoteAddress);
        QVERIFY(!connections.selectedConnection()->isConnected);
        QCOMPARE(connections.selectedConnection()->rcloneVersion, u"N/A"_s);
        runTask(API::getConfigPath());
        QVERIFY(!runTask(API::getVersion(*connections.selectedConnection()))->connected());

        const RcloneStartResponse response = start(manager);
        QVERIFY2(response.success, qPrintable(response.message));
        QVERIFY(manager->port() != int(stranger.port()));
        QVERIFY(registerInternal(manager));
        QVERIFY(runTask(connections.waitForSelectionFollowUps(), followUpsTimeoutMs));
        const QString address = u"http://127.0.0.1:"_s + QString::number(manager->port());
        QCOMPARE(connections.selectedConnection()->remoteAddress, address);
        QVERIFY(connections.selectedConnection()->isConnected);
        QVERIFY(connections.mayReceiveCredentials(*connections.selectedConnection()));

        QVERIFY(!stranger.requests().isEmpty());
        const QByteArray credential = basicCredential(EmbeddedRcloneManager::rcUserName, rcPassword);
        for (const FakeHttpServer::Request &request : stranger.requests()) {
            const QByteArray authorization = request.headers.value("authorization").trimmed();
            QVERIFY2(authorization.isEmpty() || authorization == "Basic", authorization.constData());
            QVERIFY(!authorization.contains(credential));
            QVERIFY(!request.body.contains(rcPassword.toUtf8()));
        }
        const QString selectedRecord = m_preferences->value(Global::selectedConnectionKey()).toString();
        QVERIFY(selectedRecord.contains(address));
    }

    // An rclone that ends by itself is noticed: the connection shows lost, and rclone comes back.
    void endedRcloneIsRestarted()
    {
        EmbeddedRcloneManager *manager = newManager();
        QVERIFY(start(manager).success);
        ConnectionController &connections = ConnectionController::instance();
        QVERIFY(registerInternal(manager));
        QVERIFY(runTask(connections.waitForSelectionFollowUps(), followUpsTimeoutMs));
        QVERIFY(connections.selectedConnection()->isInternal);
        QTRY_VERIFY_WITH_TIMEOUT(connections.selectedConnection()->isConnected, testtime::scaledMs(30000));

        QList<bool> connectedWhenTold;
        QObject listening; // the listener ends with this test
        connect(&connections, &ConnectionController::changed, &listening, [&] {
            connectedWhenTold << (connections.selectedConnection() && connections.selectedConnection()->isConnected);
        });
        QSignalSpy ended(manager, &EmbeddedRcloneManager::processEnded);
        QSignalSpy failed(manager, &EmbeddedRcloneManager::restartAfterEndFailed);
        const qint64 pid = manager->processId();
        QVERIFY(::kill(pid_t(pid), SIGKILL) == 0);
        QVERIFY(ended.wait(testtime::scaledMs(10000)));
        QCOMPARE(ended.first().first().toLongLong(), pid);
        QVERIFY(!connectedWhenTold.isEmpty());
        QVERIFY(!connectedWhenTold.first());

        QTRY_VERIFY_WITH_TIMEOUT(manager->port() != -1 && manager->processId() != pid, testtime::scaledMs(60000));
        QVERIFY(isOurRclone(manager->processId()));
        QTRY_VERIFY_WITH_TIMEOUT(!manager->isStarting(), testtime::scaledMs(60000));
        QVERIFY(runTask(connections.waitForSelectionFollowUps(), followUpsTimeoutMs));
        const QString address = u"http://127.0.0.1:"_s + QString::number(manager->port());
        QCOMPARE(connections.internalConnection()->remoteAddress, address);
        QCOMPARE(connections.selectedConnection()->remoteAddress, address);
        QTRY_VERIFY_WITH_TIMEOUT(connections.selectedConnection()->isConnected, testtime::scaledMs(30000));
        QVERIFY(failed.isEmpty());
    }

    // Two windows use one rclone: when it ends, only the main window starts a new one; the extra window
    // takes that one up instead of starting a second rclone beside it.
    void extraWindowTakesUpTheMainWindowsNewRclone()
    {
        EmbeddedRcloneManager *main = newManager();
        QVERIFY(start(main).success);
        ConnectionController &connections = ConnectionController::instance();
        QVERIFY(registerInternal(main));
        QVERIFY(runTask(connections.waitForSelectionFollowUps(), followUpsTimeoutMs));

        EmbeddedRcloneManager *extra = newManager();
        extra->setRestartsAfterEnd(false);
        QVERIFY(start(extra).success);
        QCOMPARE(extra->processId(), main->processId());
        QList<qint64> launchedByExtra;
        connect(extra, &EmbeddedRcloneManager::launched, this, [&](qint64 pid) { launchedByExtra << pid; });
        QSignalSpy extraFailed(extra, &EmbeddedRcloneManager::restartAfterEndFailed);

        const qint64 pid = main->processId();
        QVERIFY(::kill(pid_t(pid), SIGKILL) == 0);
        QTRY_VERIFY_WITH_TIMEOUT(main->port() != -1 && main->processId() != pid, testtime::scaledMs(60000));
        QTRY_VERIFY_WITH_TIMEOUT(extra->port() != -1, testtime::scaledMs(60000));
        QCOMPARE(extra->processId(), main->processId());
        QCOMPARE(extra->port(), main->port());
        QVERIFY(launchedByExtra.isEmpty());
        QTRY_VERIFY_WITH_TIMEOUT(!extra->isStarting() && !main->isStarting(), testtime::scaledMs(60000));
        QVERIFY(extraFailed.isEmpty());
    }

    void failedRestartAfterEndIsReported()
    {
        TestDir bin;
        const QString script = writeRcloneScript(bin);
        QVERIFY(!script.isEmpty());
        EmbeddedRcloneManager *manager = newManager();
        const auto response = runTask(manager->start(m_config, {}, {}, script), startTimeoutMs);
        QVERIFY(response && response->success);
        ConnectionController &connections = ConnectionController::instance();
        QVERIFY(registerInternal(manager));
        QVERIFY(runTask(connections.waitForSelectionFollowUps(), followUpsTimeoutMs));

        // The executable is gone, and no other one is found.
        QVERIFY(QFile::remove(script));
        TestDir emptyPath;
        const QByteArray oldPath = qgetenv("PATH");
        qputenv("PATH", QFile::encodeName(emptyPath.path()));
        QSignalSpy failed(manager, &EmbeddedRcloneManager::restartAfterEndFailed);
        QVERIFY(::kill(pid_t(manager->processId()), SIGKILL) == 0);
        const bool reported = failed.wait(testtime::scaledMs(60000));
        qputenv("PATH", oldPath);
        QVERIFY(reported);
        QCOMPARE(failed.size(), 1);
        QVERIFY(failed.first().first().toString().startsWith(u"rclone is not installed"_s));
        QCOMPARE(manager->port(), -1);
        QVERIFY(!connections.selectedConnection()->isConnected);
        QVERIFY(!connections.mayReceiveCredentials(*connections.selectedConnection()));
    }

    // A start without the flags that this rclone refused is remembered for it: the next start goes
    // there at once, until the executable or the flags change.
    void refusedFlagsAreRememberedPerExecutable()
    {
        TestDir bin;
        QString script = writeRcloneScript(bin);
        QVERIFY(!script.isEmpty());
        EmbeddedRcloneManager *manager = newManager();
        QList<qint64> launched;
        connect(manager, &EmbeddedRcloneManager::launched, this, [&](qint64 pid) { launched << pid; });
        const auto attemptsOfAStart = [&](const QString &flags) {
            launched.clear();
            const qsizetype takenBefore = portsTaken();
            const auto response = runTask(manager->start(m_config, flags, {}, script), startTimeoutMs);
            const bool ok
                = response && response->success && response->message == u"rclone has been started successfully"_s;
            runTask(manager->kill(), 30000);
            if (!ok)
                qWarning().noquote() << attemptLog();
            // A launch whose port another program took first is no attempt of a command line.
            return ok ? int(launched.size() - (portsTaken() - takenBefore)) : -1;
        };
        const QString markers = u"--s3-directory-markers"_s;
        QCOMPARE(attemptsOfAStart(markers), 2);
        QCOMPARE(attemptsOfAStart(markers), 1);
        QCOMPARE(m_preferences->value(u"vtrel.rcloneGlobalFlags"_s), QVariant()); // the setting is not touched
        // Other flags: they are tried again.
        QCOMPARE(attemptsOfAStart(markers + u" --fast-list"_s), 2);
        QCOMPARE(attemptsOfAStart(markers + u" --fast-list"_s), 1);
        // Another rclone at the same path: tried again.
        QVERIFY(!writeRcloneScript(bin, "# updated\n").isEmpty());
        QCOMPARE(attemptsOfAStart(markers + u" --fast-list"_s), 2);
        QCOMPARE(attemptsOfAStart(markers + u" --fast-list"_s), 1);
        // And flags that work need no memory.
        QCOMPARE(attemptsOfAStart(u"--fast-list"_s), 1);
        const QString stored = m_preferences->value(u"vtrel.rcloneStartFallback"_s).toString();
        QVERIFY(!stored.contains(u"fast-list"_s) && !stored.contains(bin.path()));
    }
};

QTEST_GUILESS_MAIN(tst_EmbeddedRcloneManager)
#include "tst_EmbeddedRcloneManager.moc"
