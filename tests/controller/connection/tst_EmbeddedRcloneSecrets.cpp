#include "controller/connection/ConnectionController.h"
#include "controller/connection/EmbeddedRcloneManager.h"
#include "controller/rc/API.h"
#include "controller/rc/ApiRequest.h"
#include "controller/settings/SettingsController.h"
#include "platform/ProcessControl.h"
#include "support/RunTask.h"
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
#include <QTcpServer>
#include <QTest>

using namespace Qt::Literals::StringLiterals;

namespace {

const int secretsStartTimeoutMs = testtime::scaledMs(120000);
const QString environmentSecretName = u"RCLONE_WEBDAV_BEARER_TOKEN"_s;
const QString environmentSecret = u"EnvBearer-7f3a9c2d51"_s;
const QString configPassword = u"CfgPass-b81e4d6a07"_s;
const QString remotePassword = u"CryptPw-5c92e17f3b"_s;

// A loopback port that nothing holds at this moment, away from the application's own.
quint16 secretsFreePort()
{
    QTcpServer probe;
    if (!probe.listen(QHostAddress::LocalHost))
        return 0;
    return probe.serverPort();
}

// Every file below the folders, hidden ones included, that holds one of the texts: "file: text".
QStringList filesHolding(const QStringList &folders, const QStringList &texts)
{
    QStringList found;
    for (const QString &folder : folders) {
        QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            QFile file(path);
            if (!file.open(QIODevice::ReadOnly)) {
                found << path + u": unreadable"_s;
                continue;
            }
            const QByteArray content = file.readAll();
            for (const QString &text : texts) {
                if (content.contains(text.toUtf8()))
                    found << path + u": "_s + text;
            }
        }
    }
    return found;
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
        const QString config = m_home->createFile(u".config/rclone/rclone.conf"_s, "[local]\ntype = local\n");
        const QString logFile = logs.filePath(u"rclone.log"_s);
        EmbeddedRcloneManager manager;
        manager.setPreferenceStore(&world.preferences());
        manager.setStartTimeoutMs(30000);
        manager.setFirstPort(secretsFreePort());
        const auto started = runTask(
            manager.start(config, globalFlags, logEnabled ? logFile : QString(), QString(), logEnabled, u"DEBUG"_s),
            secretsStartTimeoutMs);
        QVERIFY(started);
        QVERIFY2(started->success, qPrintable(started->message));
        const auto ended = qScopeGuard([&manager] { runTask(manager.kill(), 30000); });
        const qint64 pid = manager.processId();
        const QString rcPassword = *runTask(manager.rcPassword());
        QVERIFY(rcPassword.size() >= 16);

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
        const auto made = runTask(ApiRequest::post(target, u"operations/mkdir"_s, folder), 60000);
        QVERIFY(made && made->ok());
        QVERIFY(!QDir(cryptTarget.path()).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot));

        QString errorOutput;
        // rclone did echo them. With a log file it says all of it there (the passwords of the call obscured);
        // without one, onto its error output, which no folder names.
        if (logEnabled) {
            QFile log(logFile);
            QVERIFY(log.open(QIODevice::ReadOnly));
            const QByteArray logged = log.readAll();
            QVERIFY2(logged.contains("DEBUG : rc: \"config/create\": with parameters"), logged.left(2000).constData());
        } else {
            errorOutput = QFile::symLinkTarget(u"/proc/%1/fd/2"_s.arg(pid));
            QFile echoed(u"/proc/%1/fd/2"_s.arg(pid));
            QVERIFY(echoed.open(QIODevice::ReadOnly));
            const QByteArray output = echoed.readAll();
            QVERIFY2(output.contains(rcPassword.toUtf8()), output.left(2000).constData());
            QVERIFY(output.contains(environmentSecret.toUtf8()));
            QVERIFY(output.contains("DEBUG : rc: \"config/create\": with parameters"));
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
        if (!logEnabled)
            QVERIFY2(errorOutput.endsWith(u" (deleted)"_s), qPrintable(errorOutput));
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
        manager.setFirstPort(secretsFreePort());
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
