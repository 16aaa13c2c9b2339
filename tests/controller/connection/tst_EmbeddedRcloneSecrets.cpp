#include "controller/connection/ConnectionController.h"
#include "controller/connection/EmbeddedRcloneManager.h"
#include "controller/connection/RcloneOutput.h"
#include "controller/rc/API.h"
#include "controller/rc/ApiRequest.h"
#include "controller/settings/SettingsController.h"
#include "platform/ProcessControl.h"
#include "support/RcloneFirstRead.h"
#include "support/RunTask.h"
#include "support/SecretScan.h"
#include "support/TestDir.h"
#include "support/TestTime.h"
#include "support/TestWorld.h"
#include "util/secure/SecureSharedPreferences.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QJsonObject>
#include <QScopeGuard>
#include <QSettings>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>

#include <sys/stat.h>

using namespace Qt::Literals::StringLiterals;

namespace {

const int secretsStartTimeoutMs = testtime::scaledMs(120000);
const QString environmentSecretName = u"RCLONE_WEBDAV_BEARER_TOKEN"_s;
const QString environmentSecret = u"EnvBearer-7f3a9c2d51"_s;
const QString configPassword = u"CfgPass-b81e4d6a07"_s;
const QString remotePassword = u"CryptPw-5c92e17f3b"_s;

// A login to the manager's rclone.
RcTarget secretsTarget(const EmbeddedRcloneManager &manager, const QString &rcPassword)
{
    RcTarget target;
    target.address = u"http://127.0.0.1:"_s + QString::number(manager.port());
    target.credential = (EmbeddedRcloneManager::rcUserName + u':' + rcPassword).toUtf8().toBase64();
    return target;
}

// The largest regular file that the process writes its output to (its standard output and error) or holds open
// below one of the folders, and which it is. Files it inherited from elsewhere (a test runner's log) do not count.
std::pair<qint64, QString> largestOpenFile(qint64 pid, const QStringList &folders)
{
    std::pair<qint64, QString> largest { 0, QString() };
    const QDir descriptors(u"/proc/%1/fd"_s.arg(pid));
    for (const QString &fd : descriptors.entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot)) {
        const QString link = descriptors.filePath(fd);
        const QString target = QFile::symLinkTarget(link);
        const bool output = fd == u"1"_s || fd == u"2"_s;
        if (!output && std::none_of(folders.begin(), folders.end(), [&target](const QString &folder) {
                return target.startsWith(folder + u'/');
            }))
            continue;
        // The system follows the link to what is open, also to a file whose name is gone.
        struct stat opened = {};
        if (::stat(QFile::encodeName(link).constData(), &opened) == 0 && S_ISREG(opened.st_mode)
            && opened.st_size > largest.first)
            largest = { qint64(opened.st_size), target };
    }
    return largest;
}

qint64 bytesBelow(const QString &folder)
{
    qint64 total = 0;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        total += it.fileInfo().size();
    }
    return total;
}

} // namespace

// rclone at its DEBUG level echoes the remote-control login and the environment's secrets on its error output,
// and logs the parameters of every call: nothing of that may reach a file that a folder names. The application's
// rclone runs with its log at DEBUG (or -vv among its global flags), a secret in the environment and a config
// password, a crypt remote is made the way the remote form makes it, and then every file of the home, the log
// folder and the application's stores is read.
class tst_EmbeddedRcloneSecrets : public QObject
{
    Q_OBJECT

    std::unique_ptr<TestDir> m_home;
    QByteArray m_oldHome;

private Q_SLOTS:
    void initTestCase()
    {
        m_oldHome = qgetenv("HOME");
        m_home = std::make_unique<TestDir>();
        qputenv("HOME", m_home->path().toUtf8());
        qunsetenv("XDG_DATA_HOME");
        qunsetenv("XDG_CONFIG_HOME");
        qputenv(environmentSecretName.toUtf8().constData(), environmentSecret.toUtf8());
    }

    void cleanupTestCase()
    {
        qunsetenv(environmentSecretName.toUtf8().constData());
        qputenv("HOME", m_oldHome);
    }

    void noSecretInAnyFile_data()
    {
        QTest::addColumn<bool>("logEnabled");
        QTest::addColumn<QString>("globalFlags");
        QTest::newRow("rclone's log file at DEBUG") << true << QString();
        QTest::newRow("-vv among the global flags, no log file") << false << u"-vv"_s;
    }
    void noSecretInAnyFile()
    {
        QFETCH(bool, logEnabled);
        QFETCH(QString, globalFlags);
        TestWorld world;
        QVERIFY(world.isReady());
        SettingsController &settings = SettingsController::instance();
        SettingsState state = settings.state();
        state.rcloneConfigPassword = configPassword;
        settings.setState(state);
        QCOMPARE(settings.rcloneConfigPassword(), configPassword);

        TestDir logs;
        TestDir cryptTarget;
        // A WebDAV remote takes its token from the environment: rclone says so each time it makes the backend.
        const QString config = m_home->createFile(
            u".config/rclone/rclone.conf"_s,
            "[local]\ntype = local\n\n[dav]\ntype = webdav\nurl = http://127.0.0.1:1/\nvendor = other\n");
        const QString logFile = logs.filePath(u"rclone.log"_s);
        EmbeddedRcloneManager manager;
        manager.setPreferenceStore(&world.preferences());
        manager.setStartTimeoutMs(30000);
        manager.setFirstPort(freeLoopbackPort());
        const auto started = runTask(
            manager.start(config, globalFlags, logEnabled ? logFile : QString(), QString(), logEnabled, u"DEBUG"_s),
            secretsStartTimeoutMs);
        QVERIFY(started);
        QVERIFY2(started->success, qPrintable(started->message));
        const auto ended = qScopeGuard([&manager] { runTask(manager.kill(), 30000); });
        const qint64 pid = manager.processId();
        const QString rcPassword = *runTask(manager.rcPassword());
        QVERIFY(rcPassword.size() >= 16);
        QVERIFY(readRcloneConfigurationAlone(manager, rcPassword));

        ConnectionController &connections = ConnectionController::instance();
        runTask(connections.setInternalConnection(*runTask(manager.internalConnectionInfo())), 60000);
        QVERIFY(connections.internalConnection());
        connections.setSelectedConnectionOnly(*connections.internalConnection());
        QVERIFY(connections.mayReceiveCredentials(*connections.internalConnection()));

        // As the remote form sends it: the modified options, the password marked as one.
        RemoteConfigRequest crypt;
        crypt.type = u"crypt"_s;
        crypt.options.append({ u"remote"_s, std::nullopt, true, cryptTarget.path(), false });
        crypt.options.append({ u"password"_s, std::nullopt, true, remotePassword, true });
        const auto created = runTask(API::createRemote(u"vault"_s, crypt), 60000);
        QVERIFY(created);
        QVERIFY2(created->ok, qPrintable(created->error.value_or(QString())));
        const RcTarget target = connections.rcTarget(*connections.internalConnection());
        const QJsonObject folder { { u"fs"_s, u"vault:"_s }, { u"remote"_s, u"kept"_s } };
        // What an answer that is not ok said, for the failure's message.
        const auto said = [](const auto &answer) {
            if (!answer)
                return QByteArray("no answer in time");
            return (u"status %1, timed out %2, refused %3: %4"_s.arg(answer->statusCode)
                        .arg(answer->timedOut)
                        .arg(answer->connectionRefused)
                        .arg(answer->errorText))
                .toUtf8();
        };
        const auto made = runTask(ApiRequest::post(target, u"operations/mkdir"_s, folder), 60000);
        QVERIFY2(made && made->ok(), said(made).constData());
        QVERIFY(!QDir(cryptTarget.path()).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot));
        const QJsonObject dav { { u"fs"_s, u"dav:"_s } };
        const auto davInfo = runTask(ApiRequest::post(target, u"operations/fsinfo"_s, dav), 60000);
        QVERIFY2(davInfo && davInfo->ok(), said(davInfo).constData());

        // rclone did echo them: with a log file it says all of it there, redacted on the way; without one, onto
        // a pipe that no folder names.
        const QString errorOutput = QFile::symLinkTarget(u"/proc/%1/fd/2"_s.arg(pid));
        if (logEnabled) {
            QFile log(logFile);
            QVERIFY(log.open(QIODevice::ReadOnly));
            const QByteArray logged = log.readAll();
            QVERIFY2(logged.contains("DEBUG : rc: \"config/create\": with parameters"), logged.left(2000).constData());
            QVERIFY(logged.contains(QByteArray("from environment variable " + environmentSecretName.toUtf8())));
            QVERIFY(logged.contains("from environment variable RCLONE_RC_PASS"));
            QCOMPARE(log.permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther), QFileDevice::Permissions());
        }

        runTask(manager.kill(), 30000);
        QTRY_VERIFY_WITH_TIMEOUT(!processcontrol::isRunning(pid), 30000);
        const QFileInfo kept(EmbeddedRcloneManager::errorOutputPath());
        QVERIFY2(kept.isFile(), qPrintable(kept.filePath()));
        QVERIFY(kept.absoluteFilePath().startsWith(m_home->path()));
        QCOMPARE(kept.permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther), QFileDevice::Permissions());

        const QStringList folders { m_home->path(), logs.path(), world.dir().path(),
                                    QFileInfo(world.preferences().fileName()).absolutePath() };
        const QStringList found
            = filesHolding(folders, { rcPassword, configPassword, remotePassword, environmentSecret });
        QVERIFY2(found.isEmpty(), qPrintable(found.join(u'\n')));
        QVERIFY2(errorOutput.endsWith(u" (deleted)"_s), qPrintable(errorOutput));
    }

    // What rclone prints passes through the application: secrets and what looks like one are replaced, the
    // rest stays as rclone wrote it.
    void outputLinesAreRedacted_data()
    {
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<QByteArray>("redacted");
        QTest::newRow("environment secret") << QByteArray("DEBUG : Setting --rc-pass \"RcPass-1234\" from environment")
                                            << QByteArray("DEBUG : Setting --rc-pass \"***\" from environment");
        QTest::newRow("secret inside a word") << QByteArray("x=aRcPass-1234b") << QByteArray("x=a***b");
        QTest::newRow("call parameters")
            << QByteArray("rc: \"operations/list\": with parameters map[opt:map[pass:xyz url:u] remote:v]")
            << QByteArray("rc: \"operations/list\": with parameters map[opt:map[pass:*** url:u] remote:v]");
        QTest::newRow("configuration call")
            << QByteArray(
                   "rc: \"config/create\": with parameters map[name:v parameters:map[pass:xyz url:u] type:webdav]")
            << QByteArray("rc: \"config/create\": with parameters (left out: a remote's configuration)");
        QTest::newRow("inline setting") << QByteArray(":sftp,host=h,pass=abc:dir")
                                        << QByteArray(":sftp,host=h,pass=***:dir");
        QTest::newRow("secret quoted the way Go does")
            << QByteArray("DEBUG : Setting --rc-pass \"Quo\\\"te\\\\d\" from environment")
            << QByteArray("DEBUG : Setting --rc-pass \"***\" from environment");
        QTest::newRow("nothing secret") << QByteArray("NOTICE: Serving remote control on http://127.0.0.1:5582/")
                                        << QByteArray("NOTICE: Serving remote control on http://127.0.0.1:5582/");
    }
    void outputLinesAreRedacted()
    {
        QFETCH(QByteArray, line);
        QProcessEnvironment environment;
        environment.insert(u"RCLONE_RC_PASS"_s, u"RcPass-1234"_s);
        environment.insert(u"RCLONE_CONFIG_PASS"_s, u"Quo\"te\\d"_s);
        environment.insert(u"RCLONE_TRANSFERS"_s, u"12345"_s);
        QTEST(RcloneOutput::redactLine(line, RcloneOutput::secretsOf(QStringList(), environment)), "redacted");
    }

    // However much rclone prints at DEBUG, no file it or the application writes grows past the kept tail, but the
    // log file the user asked for, which gets every line.
    void capturedOutputStaysWithinItsBound_data()
    {
        QTest::addColumn<bool>("logEnabled");
        QTest::newRow("no log file, -vv") << false;
        QTest::newRow("log file at DEBUG") << true;
    }
    void capturedOutputStaysWithinItsBound()
    {
        QFETCH(bool, logEnabled);
        TestWorld world;
        QVERIFY(world.isReady());
        TestDir logs;
        const QString logFile = logs.filePath(u"rclone.log"_s);
        const QString config = m_home->createFile(u".config/rclone/rclone.conf"_s, "[local]\ntype = local\n");
        EmbeddedRcloneManager manager;
        manager.setPreferenceStore(&world.preferences());
        manager.setStartTimeoutMs(30000);
        manager.setFirstPort(freeLoopbackPort());
        const auto started
            = runTask(manager.start(config, logEnabled ? QString() : u"-vv"_s, logEnabled ? logFile : QString(),
                                    QString(), logEnabled, logEnabled ? u"DEBUG"_s : QString()),
                      secretsStartTimeoutMs);
        QVERIFY(started && started->success);
        const auto ended = qScopeGuard([&manager] { runTask(manager.kill(), 30000); });
        const qint64 pid = manager.processId();
        const RcTarget target = secretsTarget(manager, *runTask(manager.rcPassword()));
        // Each call is logged twice (its parameters and its reply): some 12 MB in all.
        const QJsonObject padded { { u"padding"_s, QString(4000, u'p') } };
        constexpr int calls = 1500;
        for (int i = 0; i < calls; ++i) {
            const auto answer = runTask(ApiRequest::post(target, u"rc/noop"_s, padded), 30000);
            QVERIFY(answer && answer->ok());
        }
        const QString dataFolder = QFileInfo(EmbeddedRcloneManager::errorOutputPath()).absolutePath();
        const auto [largest, which] = largestOpenFile(pid, { m_home->path(), logs.path(), dataFolder });
        QVERIFY2(largest <= RcloneOutput::tailBytes, qPrintable(which + u": "_s + QString::number(largest)));
        QVERIFY2(bytesBelow(dataFolder) <= RcloneOutput::tailBytes,
                 qPrintable(QString::number(bytesBelow(dataFolder))));
        QVERIFY(processcontrol::isRunning(pid));
        if (logEnabled) {
            const qint64 printed = qint64(calls) * 2 * 4000;
            QTRY_VERIFY2_WITH_TIMEOUT(QFileInfo(logFile).size() > printed,
                                      qPrintable(QString::number(QFileInfo(logFile).size())), 20000);
        }
    }

    // A kept rclone outlives the application, which is then not there to read what it prints: rclone runs on,
    // and the next run that adopts it reads on from where it writes, into that run's log file, redacted.
    void keptRcloneIsReadOnByTheNextRun()
    {
        TestWorld world;
        QVERIFY(world.isReady());
        TestDir logs;
        const QString config = m_home->createFile(u".config/rclone/rclone.conf"_s, "[local]\ntype = local\n");
        auto first = std::make_unique<EmbeddedRcloneManager>();
        first->setPreferenceStore(&world.preferences());
        first->setStartTimeoutMs(30000);
        first->setFirstPort(freeLoopbackPort());
        const QString firstLog = logs.filePath(u"first.log"_s);
        const auto started
            = runTask(first->start(config, {}, firstLog, QString(), true, u"DEBUG"_s), secretsStartTimeoutMs);
        QVERIFY(started && started->success);
        const qint64 pid = first->processId();
        const auto ended = qScopeGuard([pid] { runTask(processcontrol::kill(pid), 30000); });
        const QString rcPassword = *runTask(first->rcPassword());
        const RcTarget target = secretsTarget(*first, rcPassword);
        ConnectionController &connections = ConnectionController::instance();
        runTask(connections.setInternalConnection(*runTask(first->internalConnectionInfo())), 60000);
        first.reset();

        const QJsonObject unread { { u"said"_s, u"while-nobody-reads"_s } };
        for (int i = 0; i < 200; ++i) {
            const auto answer = runTask(ApiRequest::post(target, u"rc/noop"_s, unread), 30000);
            QVERIFY(answer && answer->ok());
        }
        QVERIFY(processcontrol::isRunning(pid));

        EmbeddedRcloneManager second;
        second.setPreferenceStore(&world.preferences());
        const QString secondLog = logs.filePath(u"second.log"_s);
        const auto adopted
            = runTask(second.start(config, {}, secondLog, QString(), true, u"DEBUG"_s), secretsStartTimeoutMs);
        QVERIFY(adopted && adopted->success);
        QCOMPARE(second.processId(), pid);
        const QJsonObject read { { u"said"_s, u"after-adoption"_s }, { u"echo"_s, rcPassword } };
        QVERIFY(runTask(ApiRequest::post(target, u"rc/noop"_s, read), 30000).value_or(ApiResponse()).ok());
        const auto logged = [&secondLog] {
            QFile file(secondLog);
            return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
        };
        QTRY_VERIFY_WITH_TIMEOUT(logged().contains("after-adoption"), 20000);
        QVERIFY2(!logged().contains(rcPassword.toUtf8()), logged().constData());
        QVERIFY(!logged().contains("while-nobody-reads"));
    }

    // The kept file still says what it is for: rclone's refusal of its configuration file, here at DEBUG, where
    // rclone writes everything else around that line too. The refused file lies in folders named by the
    // remote-control password and by a secret of rclone's environment, so that the one line kept names both:
    // the kept file holds them replaced. (A run that goes well keeps no line a secret could be in.)
    void keptFileHoldsTheLinesTheApplicationReads()
    {
        TestWorld world;
        QVERIFY(world.isReady());
        const QString rcLogin = u"RcLogin-3e8b5f0c92"_s;
        SecureSharedPreferences *secure = *runTask(SecureSharedPreferences::getInstance());
        QVERIFY(secure);
        QCOMPARE(runTask(secure->setString(ConnectionController::passwordKey(ConnectionInfo::kEmbeddedDisplayName),
                                           rcLogin)),
                 std::optional<bool>(true));
        TestDir dir;
        const QString config
            = dir.createFile(rcLogin + u"/"_s + environmentSecret + u"/rclone.conf"_s, "[   ]\ntype = local\n");
        EmbeddedRcloneManager manager;
        manager.setPreferenceStore(&world.preferences());
        manager.setStartTimeoutMs(30000);
        manager.setFirstPort(freeLoopbackPort());
        const auto started
            = runTask(manager.start(config, u"-vv"_s, QString(), QString(), false, QString()), secretsStartTimeoutMs);
        QVERIFY(started && started->success);
        const auto ended = qScopeGuard([&manager] { runTask(manager.kill(), 30000); });
        const qint64 pid = manager.processId();
        const QString rcPassword = *runTask(manager.rcPassword());
        QCOMPARE(rcPassword, rcLogin);
        QSignalSpy gaveUp(&manager, &EmbeddedRcloneManager::restartAfterEndFailed);
        RcTarget target;
        target.address = u"http://127.0.0.1:"_s + QString::number(manager.port());
        target.credential = (EmbeddedRcloneManager::rcUserName + u':' + rcPassword).toUtf8().toBase64();
        // The first call that reads the configuration ends rclone.
        runTask(ApiRequest::post(target, u"config/listremotes"_s, QJsonObject()), 30000);
        QTRY_VERIFY_WITH_TIMEOUT(!processcontrol::isRunning(pid), 20000);
        QTRY_COMPARE_WITH_TIMEOUT(gaveUp.size(), 1, 20000);
        const std::optional<RcloneConfigRefusal> refusal = manager.configRefusal();
        QVERIFY(refusal);
        QCOMPARE(refusal->file, config);

        QFile kept(EmbeddedRcloneManager::errorOutputPath());
        QVERIFY(kept.open(QIODevice::ReadOnly));
        const QByteArray lines = kept.readAll();
        const QByteArray said = "Failed to load config file \""
            + QFile::encodeName(dir.filePath(u"***/***/rclone.conf"_s)) + "\": empty section";
        QVERIFY2(lines.contains(said), lines.constData());
        QVERIFY2(!lines.contains("DEBUG"), lines.constData());
        QVERIFY2(!lines.contains(rcPassword.toUtf8()), lines.constData());
        QVERIFY2(!lines.contains(environmentSecret.toUtf8()), lines.constData());
    }
};

QTEST_GUILESS_MAIN(tst_EmbeddedRcloneSecrets)
#include "tst_EmbeddedRcloneSecrets.moc"
