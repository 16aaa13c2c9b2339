/*
 * Exercises EmbeddedRcloneManager and ConnectionController together against a stored port that
 * something else already holds. Each case first stores an internal connection pointing at that
 * port, then calls newRun(), which reloads it from the shared preferences and starts a manager as
 * a restarted application would. The controller is a singleton that outlives a case, so both cases
 * set its internal connection themselves and wait for the follow-ups before going on. The managers
 * belong to one case only and are stopped and deleted in cleanup().
 */
#include "controller/SubsystemHooks.h"
#include "controller/connection/ConnectionController.h"
#include "controller/connection/EmbeddedRcloneManager.h"
#include "controller/rc/ApiRequest.h"
#include "controller/rc/RcloneProbe.h"
#include "controller/settings/SettingsController.h"
#include "platform/ListenerAccount.h"
#include "support/OtherAccountListener.h"
#include "support/RunTask.h"
#include "support/TestDir.h"
#include "util/AppLog.h"
#include "util/PreferenceStore.h"
#include "util/secure/SecureSharedPreferences.h"

#include <QJsonObject>
#include <QSettings>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTest>

using namespace Qt::Literals::StringLiterals;

namespace {

// Four times the 30000 ms that newManager() sets, so that a start may need more than one attempt
// before start() gives up on it.
constexpr int loginStartTimeoutMs = 120000;
constexpr int loginFollowUpsTimeoutMs = 150000;

// Searches the log of the whole process, which nothing here clears, so the part should name the
// port or account it is about; otherwise a line from an earlier step could match.
bool loginLogHas(const QString &part)
{
    const auto entries = AppLogger::instance().entries();
    return std::any_of(entries.begin(), entries.end(), [&](const AppLogEntry &e) { return e.message.contains(part); });
}

// A loopback port that nothing holds at this moment, away from the application's own (5582 and up), which
// other test programs of this machine use.
quint16 loginFreePort()
{
    QTcpServer probe;
    // Given no port, listen() lets the system pick one. The server closes as probe goes out of
    // scope, so the number can be bound afterwards, but nothing reserves it until then. The
    // callers check for 0.
    if (!probe.listen(QHostAddress::LocalHost))
        return 0;
    return probe.serverPort();
}

// Has no trailing slash, because the result is compared with remoteAddress as plain text.
QString loopbackAddress(int port)
{
    return u"http://127.0.0.1:"_s + QString::number(port);
}

} // namespace

// The embedded rclone's login goes only to a listener of this user account: another account's program on the
// stored port gets none (however rclone-like its answers), is named in the log, and the rclone started beside
// it has a new password; our own rclone there is taken up as before.
class tst_EmbeddedRcloneLogin : public QObject
{
    Q_OBJECT

    TestDir m_dir;
    QString m_config;
    // Shared by the controller and the managers, which is how a new run finds what the last one
    // stored. Declared after m_dir, so it is destroyed, and writes its pending changes, first.
    std::unique_ptr<QSettings> m_preferences;
    // The test object is also their parent; deleting them in cleanup() takes them off its list of
    // children, so none is deleted twice.
    std::vector<EmbeddedRcloneManager *> m_managers;

    EmbeddedRcloneManager *newManager(quint16 firstPort)
    {
        auto *manager = new EmbeddedRcloneManager(this);
        manager->setStartTimeoutMs(30000);
        manager->setPreferenceStore(m_preferences.get());
        manager->setFirstPort(firstPort);
        m_managers.push_back(manager);
        return manager;
    }

    RcloneStartResponse start(EmbeddedRcloneManager *manager)
    {
        const auto response = runTask(manager->start(m_config, QString(), QString(), QString()), loginStartTimeoutMs);
        // QVERIFY cannot be used in a function that returns a value, and going on would leave the
        // unfinished start running under the later checks.
        if (!response)
            qFatal("start did not finish");
        return *response;
    }

    static QString storedPassword()
    {
        SecureSharedPreferences *secure = *runTask(SecureSharedPreferences::getInstance());
        const QString key = ConnectionController::passwordKey(ConnectionInfo::kEmbeddedDisplayName);
        // The outer optional is empty when the task did not finish, the inner one when no password
        // is stored. The latter gives an empty string, which never equals the new password,
        // checked to be non-empty before.
        return runTask(secure->getString(key))->value_or(QString());
    }

    // A new run of the application: the stored connections are loaded (the internal one identified, and
    // selected), then the embedded rclone is started.
    RcloneStartResponse newRun(EmbeddedRcloneManager *manager)
    {
        ConnectionController &connections = ConnectionController::instance();
        runTask(connections.init(m_preferences.get()), 60000);
        const RcloneStartResponse response = start(manager);
        if (response.success)
            runTask(connections.setInternalConnection(*runTask(manager->internalConnectionInfo())), 60000);
        // Waited for after a failed start too, since init() alone may have set probes going.
        runTask(connections.waitForSelectionFollowUps(), loginFollowUpsTimeoutMs);
        return response;
    }

private Q_SLOTS:
    void initTestCase()
    {
        // Comes before the stores are opened, so that standard paths resolve to Qt's test
        // locations and not to the user's own data.
        QStandardPaths::setTestModeEnabled(true);
        m_config = m_dir.createFile(u"rclone.conf"_s, "[local]\ntype = local\n");
        m_preferences = std::make_unique<QSettings>(m_dir.filePath(u"prefs.ini"_s), QSettings::IniFormat);
        runTask(ConnectionController::instance().init(m_preferences.get()));
        SecureSharedPreferences *secure = *runTask(SecureSharedPreferences::getInstance());
        QVERIFY(secure);
        SettingsController::instance(&PreferenceStore::instance(), secure);
        installSubsystemHooks();
    }

    void cleanup()
    {
        for (EmbeddedRcloneManager *manager : m_managers)
            runTask(manager->kill());
        // A stopped start ends only at its next step and still uses its manager until then, so
        // deletion has to wait. On a timeout the macro returns before qDeleteAll.
        for (EmbeddedRcloneManager *manager : m_managers)
            QTRY_VERIFY_WITH_TIMEOUT(!manager->isStarting(), 30000);
        qDeleteAll(m_managers);
        m_managers.clear();
    }

    void otherAccountOnTheStoredPortGetsNoLogin()
    {
        const quint16 storedPort = loginFreePort();
        QVERIFY(storedPort != 0);
        OtherAccountListener other;
        // An empty text means that the listener runs. Where the machine cannot provide one, the
        // case is skipped, not failed.
        if (const QString why = other.start(storedPort); !why.isEmpty())
            QSKIP(qPrintable(u"No listener of another account: "_s + why));

        // The last run's rclone sat on the port that the other account holds now.
        EmbeddedRcloneManager *manager = newManager(storedPort);
        ConnectionInfo stored = *runTask(manager->internalConnectionInfo());
        stored.remoteAddress = loopbackAddress(storedPort);
        const QString oldPassword = stored.password;
        QVERIFY(!oldPassword.isEmpty());
        runTask(ConnectionController::instance().setInternalConnection(ConnectionInfo::copy(stored)), 60000);
        runTask(ConnectionController::instance().waitForSelectionFollowUps(), loginFollowUpsTimeoutMs);

        const RcloneStartResponse response = newRun(manager);
        QVERIFY2(response.success, qPrintable(response.message));

        // Asked (the probes reached it), and never given the login.
        const QByteArray requests = other.requests();
        // Without this, the next check would also pass if no request had ever arrived.
        QVERIFY2(requests.contains("POST /core/version"), requests.constData());
        // Lowercased because HTTP header names may come in any case.
        QVERIFY2(!requests.toLower().contains("authorization:"), requests.constData());
        const QString listener = u"127.0.0.1:"_s + QString::number(storedPort);
        const QString account = listeneraccount::accountText(OtherAccountListener::uid);
        QVERIFY(loginLogHas(u"The listener at "_s + listener + u" belongs to the account "_s + account));
        QVERIFY(loginLogHas(u"The stored rclone port "_s + listener + u" is held by the account "_s + account));

        // Our own rclone beside it, with a login of its own that it answers and that is stored.
        QVERIFY(manager->port() > 0 && manager->port() != storedPort);
        const QString newPassword = *runTask(manager->rcPassword());
        QVERIFY(!newPassword.isEmpty() && newPassword != oldPassword);
        QCOMPARE(storedPassword(), newPassword);
        const auto identity = runTask(
            rcloneprobe::identify(loopbackAddress(manager->port()), EmbeddedRcloneManager::rcUserName, newPassword),
            30000);
        QVERIFY(identity && *identity);
        // Ties the answer to the process this manager launched, not just to some rclone that
        // accepts the password.
        QCOMPARE((*identity)->pid, manager->processId());
        // The probe must finish and yield no identity: the running rclone itself refuses the old
        // password, so the change is not only in the storage.
        QVERIFY(!runTask(rcloneprobe::identify(loopbackAddress(manager->port()), EmbeddedRcloneManager::rcUserName,
                                               oldPassword),
                         30000)
                     ->has_value());
        const std::optional<ConnectionInfo> internal = ConnectionController::instance().internalConnection();
        QVERIFY(internal);
        QCOMPARE(internal->remoteAddress, loopbackAddress(manager->port()));
        const RcTarget target = ConnectionController::instance().rcTarget(*internal);
        // The target carries a login only once the controller has identified the listener.
        QVERIFY(!target.credential.isEmpty());
        const auto version = runTask(ApiRequest::post(target, u"core/version"_s, QJsonObject()), 60000);
        QVERIFY(version && version->ok());
        // Checked again, as the probes and the call since the first check could also have gone to
        // the wrong port.
        QVERIFY(!other.requests().toLower().contains("authorization:"));
    }

    void ownRcloneOnTheStoredPortIsTakenUp()
    {
        const quint16 firstPort = loginFreePort();
        QVERIFY(firstPort != 0);
        EmbeddedRcloneManager *first = newManager(firstPort);
        QVERIFY(start(first).success);
        runTask(ConnectionController::instance().setInternalConnection(*runTask(first->internalConnectionInfo())),
                60000);
        runTask(ConnectionController::instance().waitForSelectionFollowUps(), loginFollowUpsTimeoutMs);
        const QString password = *runTask(first->rcPassword());

        EmbeddedRcloneManager *second = newManager(firstPort);
        const RcloneStartResponse response = newRun(second);
        QVERIFY(response.success);
        // Compares with the first manager's actual port, which differs from firstPort if that was
        // taken in the meantime.
        QCOMPARE(response.message, u"Rclone is already running on port "_s + QString::number(first->port()));
        QCOMPARE(second->processId(), first->processId());
        QCOMPARE(*runTask(second->rcPassword()), password);
        const std::optional<ConnectionInfo> internal = ConnectionController::instance().internalConnection();
        // The version reads N/A when the probe got no usable answer.
        QVERIFY(internal && internal->rcloneVersion != u"N/A"_s);
        const auto version = runTask(
            ApiRequest::post(ConnectionController::instance().rcTarget(*internal), u"core/version"_s, QJsonObject()),
            60000);
        QVERIFY(version && version->ok());
    }
};

QTEST_GUILESS_MAIN(tst_EmbeddedRcloneLogin)
#include "tst_EmbeddedRcloneLogin.moc"
