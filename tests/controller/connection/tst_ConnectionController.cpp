/*
 * Drives the connection controller through its public calls and compares what it holds in memory
 * with what reaches the preference file, the database, the log and the network. The other side is
 * a real rclone daemon, a fake HTTP server or an address where the probe fails. The controller is
 * a single instance shared by the tests, so each test that uses it calls reload() before touching
 * connections. Selecting a connection starts a probe that later changes its connected flag, system
 * and version, so tests wait for waitForSelectionFollowUps() before they check those values.
 * Calling init() again on the same store stands for the next program start.
 */
#include "controller/connection/ConnectionController.h"
#include "controller/rc/RcloneProbe.h"
#include "controller/remotes/FetchRemoteList.h"
#include "db/BatchJobConnection.h"
#include "db/Database.h"
#include "db/Job.h"
#include "support/FakeHttpServer.h"
#include "support/FileWitness.h"
#include "support/RcloneDaemon.h"
#include "support/RunTask.h"
#include "support/TestDir.h"
#include "util/AppLog.h"
#include "util/Global.h"
#include "util/secure/SecureSharedPreferences.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSettings>
#include <QSignalSpy>
#include <QSqlError>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QTest>

using namespace Qt::Literals::StringLiterals;

namespace {

// The default address has no server started by these tests, so a probe of it fails and the
// connection ends up not connected. Tests that need a working login replace the fixed user name
// afterwards.
ConnectionInfo external(const QString &name, const QString &address = u"http://127.0.0.1:1"_s,
                        const QString &password = QString())
{
    ConnectionInfo connection;
    connection.displayName = name;
    connection.remoteAddress = address;
    connection.userName = u"user"_s;
    connection.password = password;
    return ConnectionInfo::copy(connection);
}

// Gives the one-line form in which a connection record is kept as a string in the preference file,
// so tests can write such records by hand.
QByteArray json(const QJsonObject &object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

} // namespace

// Qt Test runs the private slots in the order of their declaration, on this one object. A slot
// whose name ends in _data supplies the rows for the test of the same name, which then runs once
// per row.
class tst_ConnectionController : public QObject
{
    Q_OBJECT

    TestDir m_dir;
    // Owns the settings object; the controller gets only a raw pointer to it. It is declared after
    // m_dir and so destroyed before it, which lets QSettings write its pending changes while the
    // directory object still exists.
    std::unique_ptr<QSettings> m_store;
    // The process-wide instance: connections and selection left by one test are still there when
    // the next begins, until reload() runs init() on an empty store.
    ConnectionController &controller = ConnectionController::instance();

    // A fresh preference file, loaded into the controller.
    void reload()
    {
        // Destroying a QSettings object writes its pending changes. It must go before the file is
        // removed, or the old values could be written back into the new one.
        m_store.reset();
        QFile::remove(m_dir.filePath(u"prefs.ini"_s));
        m_store = std::make_unique<QSettings>(m_dir.filePath(u"prefs.ini"_s), QSettings::IniFormat);
        // A QVERIFY that fails in a helper returns from the helper only: the test is marked as
        // failed, but the calling slot goes on.
        QVERIFY(runTask(controller.init(m_store.get()), 60000));
        QVERIFY(runTask(controller.waitForSelectionFollowUps(), 60000));
    }

    // Reads the raw bytes on disk rather than values through QSettings, so a password would be
    // found under whatever key it was stored. A file that can't be opened gives an empty array, in
    // which a search for a password finds nothing either.
    QByteArray iniText() const
    {
        // QSettings holds changes back for a while; without this the file could still show an
        // earlier state.
        m_store->sync();
        QFile file(m_dir.filePath(u"prefs.ini"_s));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    // Counts the rows of one table that belong to a connection. A failure gives -1, which no real
    // count can be, so a broken query is not mistaken for "no rows left".
    static int count(const QString &table, const QString &connection)
    {
        auto result = runTask(onDatabase<int>([table, connection](QSqlDatabase &db) -> DbResult<int> {
            QSqlQuery query(db);
            // Saved mounts name their connection in the column of the address form they once had.
            const QString column = table == u"mounts"_s ? u"rcloneInfo"_s : u"connectionName"_s;
            // SQL placeholders stand for values only, so table and column names are joined into
            // the text while the connection name is bound.
            query.prepare(u"SELECT COUNT(*) FROM "_s + table + u" WHERE "_s + column + u" = ?"_s);
            query.addBindValue(connection);
            if (!query.exec() || !query.next())
                return DbResult<int>::failure(u"count failed"_s);
            return query.value(0).toInt();
        }));
        // Two layers are checked: whether the task delivered a result at all, and whether that
        // result is a success.
        return result && *result ? result->value() : -1;
    }

    // Adds one row to each of the three tables for the connection. Calls add up: a second call
    // with the same name makes two rows per table.
    static void addJobs(const QString &connection)
    {
        auto result = runTask(onDatabase<int>([connection](QSqlDatabase &db) -> DbResult<int> {
            QSqlQuery query(db);
            // The same query object runs the three statements in turn, and each has a single
            // placeholder, the connection name. The first failure stops the loop and hands the
            // database's own message back.
            for (const QString &statement : { u"INSERT INTO job (title, connectionName) VALUES ('copy', ?)"_s,
                                              u"INSERT INTO batch_job (title, connectionName) VALUES ('nightly', ?)"_s,
                                              u"INSERT INTO mounts (remoteName, rcloneInfo) VALUES ('mem', ?)"_s }) {
                query.prepare(statement);
                query.addBindValue(connection);
                if (!query.exec())
                    return DbResult<int>::failure(query.lastError().text());
            }
            return 0;
        }));
        QVERIFY(result && *result);
    }

private Q_SLOTS:
    void initTestCase()
    {
        QStandardPaths::setTestModeEnabled(true);
        // The first function is asked for the folder and answers with the test directory. The
        // second accepts a new folder but ignores it, so the database stays where the tests look.
        setDatabaseFolderPreference({ [this] { return m_dir.path(); }, [](const QString &) { return true; } });
    }

    // Each row holds a raw record followed by the values expected after reading it. The rows cover
    // absent keys, a value overruled by the connection's name, a renamed system and explicit
    // nulls.
    void recordReading_data()
    {
        QTest::addColumn<QByteArray>("record");
        QTest::addColumn<bool>("isInternal");
        QTest::addColumn<bool>("disableSSLVerification");
        QTest::addColumn<QString>("address");
        QTest::addColumn<bool>("useAccount");
        QTest::addColumn<QString>("os");
        // Only the name is given. The address falls back to port 5572, the account is used, and
        // the system is empty rather than "N/A".
        QTest::newRow("missing keys") << json({ { u"displayName"_s, u"nas"_s } }) << false << false
                                      << u"http://127.0.0.1:5572"_s << true << QString();
        // The record says isInternal is false, yet true is expected: the name "Embedded Rclone"
        // decides.
        QTest::newRow("embedded forced internal") << json({ { u"displayName"_s, u"Embedded Rclone"_s },
                                                            { u"isInternal"_s, false },
                                                            { u"remoteAddress"_s, u"http://127.0.0.1:5582"_s } })
                                                  << true << false << u"http://127.0.0.1:5582"_s << true << QString();
        // The system is normalised on reading: "darwin" in the record comes out of os() as
        // "macos".
        QTest::newRow("ssl switch kept") << json(
            { { u"displayName"_s, u"x"_s }, { u"disableSSLVerification"_s, true }, { u"os"_s, u"darwin"_s } })
                                         << false << true << u"http://127.0.0.1:5572"_s << true << u"macos"_s;
        // A null must count like a missing key. Converted directly, a null would turn useAccount
        // into false and the address into an empty string instead of the defaults expected here.
        QTest::newRow("null values") << json(
            { { u"displayName"_s, u"y"_s }, { u"useAccount"_s, QJsonValue() }, { u"remoteAddress"_s, QJsonValue() } })
                                     << false << false << u"http://127.0.0.1:5572"_s << true << QString();
    }
    void recordReading()
    {
        QFETCH(QByteArray, record);
        const ConnectionInfo connection
            = ConnectionInfo::fromJson(QJsonDocument::fromJson(record).object().toVariantMap());
        QTEST(connection.isInternal, "isInternal");
        QTEST(connection.disableSSLVerification, "disableSSLVerification");
        QTEST(connection.remoteAddress, "address");
        QTEST(connection.useAccount, "useAccount");
        QTEST(connection.os(), "os");
        // No row carries a connected state; a connection just read from a record counts as not
        // connected until a probe says otherwise.
        QVERIFY(!connection.isConnected);
    }

    void operatingSystemTests()
    {
        reload();
        // With nothing selected there is no address to show, and none of the three system tests
        // may claim a match.
        QCOMPARE(controller.selectedConnectionInfo(), u"N/A"_s);
        QVERIFY(!controller.isWindows() && !controller.isMacOS() && !controller.isLinux());
        ConnectionInfo mac = external(u"mac"_s);
        mac.setOs(u"darwin"_s);
        controller.setSelectedConnection(mac);
        // Checked before waiting on purpose: the probe of this address fails, and a failed probe
        // replaces the system with "N/A". Moving the wait above these lines would lose "macos".
        QVERIFY(controller.isMacOS() && !controller.isWindows());
        QCOMPARE(controller.selectedConnectionInfo(), u"http://127.0.0.1:1_(macos)"_s);
        // Lets the probe finish here, so that its late result can't change the state the next test
        // sets up.
        QVERIFY(runTask(controller.waitForSelectionFollowUps(), 60000));
    }

    void passwordsStayOutOfThePreferenceFile()
    {
        reload();
        // The two passwords are distinct and unusual, so a hit in the file can only be a leak, and
        // a mix-up between the two connections would show.
        runTask(controller.addConnection(external(u"nas"_s, u"http://127.0.0.1:1"_s, u"pw-nas-4711"_s)));
        // The first one added while nothing is selected becomes the selection.
        QCOMPARE(controller.selectedConnection()->displayName, u"nas"_s);
        runTask(controller.addConnection(external(u"box"_s, u"http://127.0.0.1:2"_s, u"pw-box-0815"_s)));
        QCOMPARE(controller.selectedConnection()->displayName, u"nas"_s);
        QVERIFY(runTask(controller.waitForSelectionFollowUps(), 60000));
        const QByteArray ini = iniText();
        QVERIFY(!ini.contains("pw-nas-4711") && !ini.contains("pw-box-0815"));
        // Shows that the records were in fact written. Without it, an empty or unreadable file
        // would pass the password check above.
        QVERIFY(ini.contains("connections"));

        // Read back in a new run: the passwords come from the secure storage.
        m_store->sync();
        // Unlike reload(), this keeps the file, so the connections must come back from it, in the
        // same order and each with its own password.
        QVERIFY(runTask(controller.init(m_store.get()), 60000));
        QCOMPARE(controller.connections().size(), 2);
        QCOMPARE(controller.connections().at(0).password, u"pw-nas-4711"_s);
        QCOMPARE(controller.connections().at(1).password, u"pw-box-0815"_s);
        QCOMPARE(controller.selectedConnection()->password, u"pw-nas-4711"_s);
        QVERIFY(runTask(controller.waitForSelectionFollowUps(), 60000));
    }

    void olderRecordWithPasswordMovesItOnSave()
    {
        reload();
        // Written straight into the store, past the controller, because saving through the
        // controller would take the password out. The list holds one JSON string per connection.
        m_store->setValue(u"connections"_s,
                          QStringList { QString::fromUtf8(
                              json({ { u"displayName"_s, u"old"_s }, { u"password"_s, u"legacy-pw-99"_s } })) });
        QVERIFY(runTask(controller.init(m_store.get()), 60000));
        QCOMPARE(controller.connections().size(), 1);
        // A password still inside the record is accepted on reading; only the save that follows
        // removes it from the file.
        QCOMPARE(controller.connections().first().password, u"legacy-pw-99"_s);
        runTask(controller.saveConnections());
        QVERIFY(!iniText().contains("legacy-pw-99"));
        // The file no longer holds the password at this point, so reading it again proves that the
        // save put it somewhere else and did not just drop it.
        QVERIFY(runTask(controller.init(m_store.get()), 60000));
        QCOMPARE(controller.connections().first().password, u"legacy-pw-99"_s);
    }

    void probeOfTheSelectedConnection()
    {
        RcloneDaemon rclone;
        QVERIFY2(rclone.start(), rclone.output().constData());
        reload();
        // chopped(1) drops the last character of the daemon's address, so that the stored form
        // ends at the port like the other addresses here.
        ConnectionInfo live = external(u"live"_s, rclone.address().chopped(1), rclone.password());
        live.userName = rclone.user();
        live = ConnectionInfo::copy(live);
        runTask(controller.addConnection(live));
        QVERIFY(runTask(controller.waitForSelectionFollowUps(), 60000));
        // The probe's result has to reach both the selection and the entry in the list, since
        // callers read either one.
        QVERIFY(controller.selectedConnection()->isConnected);
        QVERIFY(controller.connections().first().isConnected);

        runTask(controller.addConnection(external(u"dead"_s)));
        // Adding a second connection leaves the selection alone, so the unreachable one has to be
        // chosen explicitly.
        controller.setSelectedConnection(controller.connections().at(1));
        QVERIFY(runTask(controller.waitForSelectionFollowUps(), 60000));
        QVERIFY(!controller.selectedConnection()->isConnected);
        // The daemon is still running, but its connection is no longer the selected one and so
        // loses the connected flag.
        QVERIFY(!controller.connections().at(0).isConnected);
        // The choice is remembered even though its probe failed; being reachable is not a
        // condition for storing it.
        QVERIFY(m_store->contains(Global::selectedConnectionKey()));
    }

    // The same checks run for an external and an internal connection, because the two are
    // registered by different calls and stored under different keys.
    void probeFillsSystemAndVersion_data()
    {
        QTest::addColumn<bool>("internal");
        QTest::newRow("external") << false;
        QTest::newRow("internal") << true;
    }
    void probeFillsSystemAndVersion()
    {
        QFETCH(bool, internal);
        RcloneDaemon rclone;
        QVERIFY2(rclone.start(), rclone.output().constData());
        // Asks the running daemon for its version, so the test needs no fixed number and works
        // with whichever rclone is installed.
        const QString version = rclone.call(u"core/version"_s).value(u"version"_s).toString();
        QVERIFY(!version.isEmpty());
        reload();

        // Held from an earlier session: the server has moved to another system and rclone since.
        ConnectionInfo live
            = external(internal ? u"Embedded Rclone"_s : u"live"_s, rclone.address().chopped(1), rclone.password());
        live.isInternal = internal;
        live.userName = rclone.user();
        // This system and version are deliberately different from what the daemon reports. If they
        // were left empty or equal, the test could not tell an update from a value that was kept.
        live.setOs(u"windows"_s);
        live.rcloneVersion = u"v1.50.0"_s;
        live = ConnectionInfo::copy(live);
        if (internal)
            runTask(controller.setInternalConnection(live));
        else
            runTask(controller.addConnection(live));
        QVERIFY(runTask(controller.waitForSelectionFollowUps(), 60000));

        // The expected system is fixed, so this passes only where rclone reports linux.
        QCOMPARE(controller.selectedConnectionInfo(), rclone.address().chopped(1) + u"_(linux)"_s);
        QVERIFY(controller.isLinux() && !controller.isWindows());
        QCOMPARE(controller.selectedConnection()->rcloneVersion, version);
        const ConnectionInfo &held = internal ? *controller.internalConnection() : controller.connections().first();
        QCOMPARE(held.os(), u"linux"_s);
        QCOMPARE(held.rcloneVersion, version);
        QVERIFY(held.isConnected);

        QStringList records { m_store->value(Global::selectedConnectionKey()).toString() };
        // The internal connection is stored as a single string, the external ones as a list.
        // value(0) of an empty list gives an empty string, which then fails the comparison below
        // instead of crashing.
        records << (internal ? m_store->value(u"internalConnection"_s).toString()
                             : m_store->value(u"connections"_s).toStringList().value(0));
        for (const QString &record : std::as_const(records)) {
            const QJsonObject stored = QJsonDocument::fromJson(record.toUtf8()).object();
            QCOMPARE(stored.value(u"os"_s).toString(), u"linux"_s);
            QCOMPARE(stored.value(u"rcloneVersion"_s).toString(), version);
        }
    }

    // A start that registers the same embedded rclone again, described without a version as its
    // manager does, leaves the preference file untouched; a new login is stored.
    void repeatedStartRewritesNothing()
    {
        RcloneDaemon rclone;
        QVERIFY2(rclone.start(), rclone.output().constData());
        const QString version = rclone.call(u"core/version"_s).value(u"version"_s).toString();
        reload();
        // Builds a new description on each call, without a version. Apart from the password, two
        // calls give equal values, so only that can make a registration a different one.
        const auto described = [&rclone](const QString &password) {
            ConnectionInfo info;
            info.isInternal = true;
            info.displayName = u"Embedded Rclone"_s;
            info.remoteAddress = rclone.address().chopped(1);
            info.userName = rclone.user();
            info.password = password;
            info.useAccount = true;
            info.setOs(u"linux"_s);
            return ConnectionInfo::copy(info);
        };
        runTask(controller.setInternalConnection(described(rclone.password())));
        QVERIFY(runTask(controller.waitForSelectionFollowUps(), 60000));
        const auto storedVersion = [this](const QString &key) {
            return QJsonDocument::fromJson(m_store->value(key).toString().toUtf8())
                .object()
                .value(u"rcloneVersion"_s)
                .toString();
        };
        // The description had no version, so the stored one can only come from the probe.
        QCOMPARE(storedVersion(u"internalConnection"_s), version);
        // Taken only once the follow-ups have ended: the probe stores the version it found, and
        // that expected write must not count as a rewrite.
        const FileWitness file(m_dir.filePath(u"prefs.ini"_s));
        QVERIFY(file.isValid());

        // The next start: the stored connections are read and probed, then the manager registers its rclone.
        QVERIFY(runTask(controller.init(m_store.get()), 60000));
        QVERIFY(runTask(controller.waitForSelectionFollowUps(), 60000));
        runTask(controller.setInternalConnection(described(rclone.password())));
        QVERIFY(runTask(controller.waitForSelectionFollowUps(), 60000));
        QVERIFY(!file.replaced());
        // The second registration again came without a version, and the known one has to survive
        // it, in memory and in both stored records.
        QCOMPARE(controller.internalConnection()->rcloneVersion, version);
        QCOMPARE(storedVersion(u"internalConnection"_s), version);
        QCOMPARE(storedVersion(Global::selectedConnectionKey()), version);

        // Another login is another registration: stored, and nothing of the old identity carried over to it.
        runTask(controller.setInternalConnection(described(u"another-login"_s)));
        QVERIFY(runTask(controller.waitForSelectionFollowUps(), 60000));
        QVERIFY(file.replaced());
        // The daemon still runs the same rclone, so a carried-over version would be equal. With
        // the wrong password the probe can't read it afresh either.
        QVERIFY(storedVersion(u"internalConnection"_s) != version);
    }

    // A server that does not answer 200 is no longer known to run the system and rclone it ran.
    void failedProbeForgetsSystemAndVersion_data()
    {
        QTest::addColumn<int>("status");
        QTest::newRow("no answer") << 0;
        QTest::newRow("status 500") << 500;
        QTest::newRow("status 401") << 401;
    }
    void failedProbeForgetsSystemAndVersion()
    {
        QFETCH(int, status);
        FakeHttpServer server;
        QVERIFY(server.listen());
        // Only core/version gets the prepared error. In the row with status 0 the fake server
        // stays unused and the connection points to an address without one.
        if (status)
            server.setResponse(u"core/version"_s,
                               FakeHttpServer::Response::fromJson({ { u"error"_s, u"no"_s } }, status));
        reload();
        ConnectionInfo known
            = external(u"known"_s, status ? server.baseUrl().chopped(1) : u"http://127.0.0.1:1"_s, u"pw-known"_s);
        // Known values are set first, so that "N/A" afterwards means they were forgotten and not
        // merely never filled in.
        known.setOs(u"linux"_s);
        known.rcloneVersion = u"v1.60.1"_s;
        runTask(controller.addConnection(known));
        QVERIFY(runTask(controller.waitForSelectionFollowUps(), 60000));

        QCOMPARE(controller.selectedConnection()->displayName, u"known"_s);
        QVERIFY(!controller.selectedConnection()->isConnected);
        QCOMPARE(controller.selectedConnection()->os(), u"N/A"_s);
        QCOMPARE(controller.selectedConnection()->rcloneVersion, u"N/A"_s);
        QCOMPARE(controller.connections().first().os(), u"N/A"_s);
        QCOMPARE(controller.connections().first().rcloneVersion, u"N/A"_s);
        // The old values must leave the stored records as well, or the next start would bring them
        // back.
        const QStringList records { m_store->value(Global::selectedConnectionKey()).toString(),
                                    m_store->value(u"connections"_s).toStringList().value(0) };
        for (const QString &record : records) {
            const QJsonObject stored = QJsonDocument::fromJson(record.toUtf8()).object();
            QCOMPARE(stored.value(u"os"_s).toString(), u"N/A"_s);
            QCOMPARE(stored.value(u"rcloneVersion"_s).toString(), u"N/A"_s);
        }
    }

    // A saved login goes only to a listener that asks for it the way rclone does. An rclone run with
    // --rc-no-auth and a program that answers anything (a proxy, whatever took the port) get no login,
    // neither when the connection is chosen nor at the next start, and count as not connected; an rclone
    // that asks for its login beside them is connected before and after.
    void selectedLoginGoesOnlyToAListenerAskingForIt_data()
    {
        QTest::addColumn<bool>("fake");
        QTest::newRow("rclone with --rc-no-auth") << false;
        QTest::newRow("server answering anything") << true;
    }
    void selectedLoginGoesOnlyToAListenerAskingForIt()
    {
        QFETCH(bool, fake);
        RcloneDaemon asking;
        QVERIFY2(asking.start(), asking.output().constData());
        // Both kinds of listener are declared, but each row starts only one of them; fake decides
        // which.
        RcloneDaemon open;
        FakeHttpServer server;
        QString address;
        if (fake) {
            QVERIFY(server.listen());
            // Every path gets the same answer, which looks like a good reply to core/version. Only
            // the missing demand for a login sets this server apart from rclone.
            server.setHandler([](const FakeHttpServer::Request &) {
                return FakeHttpServer::Response::fromJson({ { u"version"_s, u"v1.66.0"_s }, { u"os"_s, u"linux"_s } });
            });
            address = server.baseUrl().chopped(1);
        } else {
            RcloneDaemon::Options options;
            options.noAuth = true;
            QVERIFY2(open.start(options), open.output().constData());
            address = open.address().chopped(1);
        }
        reload();
        ConnectionInfo rclone = external(u"rclone"_s, asking.address().chopped(1), asking.password());
        rclone.userName = asking.user();
        rclone = ConnectionInfo::copy(rclone);
        runTask(controller.addConnection(rclone));
        QVERIFY(runTask(controller.waitForSelectionFollowUps(), 60000));
        QVERIFY(controller.selectedConnection()->isConnected);

        runTask(controller.addConnection(external(u"not asking"_s, address, u"pw-not-for-strangers"_s)));
        // Copied by value, because init() in the loop below reads the list anew.
        const ConnectionInfo notAsking = controller.connections().at(1);
        // The first pass chooses the connection by hand, the second gets the same selection back
        // from the store. Both paths must end in the same refusal.
        for (int run = 0; run < 2; ++run) {
            if (run == 0)
                controller.setSelectedConnection(notAsking);
            else
                QVERIFY(runTask(controller.init(m_store.get()), 60000)); // the next start
            QVERIFY(runTask(controller.waitForSelectionFollowUps(), 60000));
            QCOMPARE(controller.selectedConnection()->displayName, u"not asking"_s);
            QVERIFY(!controller.selectedConnection()->isConnected);
            QCOMPARE(controller.selectedConnection()->rcloneVersion, u"N/A"_s);
            QVERIFY(!controller.mayReceiveCredentials(notAsking));
            // The target handed to later calls must carry no login either, so that withholding it
            // does not depend on the probe alone.
            QVERIFY(controller.rcTarget(notAsking).credential.isEmpty());
        }
        const auto answer = runTask(controller.checkExternalLogin(notAsking));
        QVERIFY(answer == rcloneprobe::LoginRequest::otherAnswer);
        if (fake) {
            // Makes sure that requests did arrive. With an empty list the header check below would
            // pass without having looked at anything.
            QVERIFY(server.requestCount(u"core/version"_s) >= 2);
            for (const FakeHttpServer::Request &request : server.requests())
                QVERIFY2(!request.headers.contains("authorization"), qPrintable(request.path));
        }
        // Without the account the same listener is no stranger to a login: nothing is withheld.
        ConnectionInfo withoutAccount = notAsking;
        withoutAccount.useAccount = false;
        QVERIFY(runTask(controller.checkExternalLogin(withoutAccount)) == rcloneprobe::LoginRequest::rcloneLogin);

        // The rclone that asks is trusted with its login again.
        controller.setSelectedConnection(controller.connections().at(0));
        QVERIFY(runTask(controller.waitForSelectionFollowUps(), 60000));
        QVERIFY(controller.selectedConnection()->isConnected);
        QVERIFY(!controller.rcTarget(controller.connections().at(0)).credential.isEmpty());
    }

    void failedReloadSendsNoNotification()
    {
        reload();
        // Created after reload(), whose own work must not be counted.
        QSignalSpy changed(&controller, &ConnectionController::changed);
        controller.setSelectedConnection(external(u"unreachable"_s));
        QVERIFY(runTask(controller.waitForSelectionFollowUps(), 60000));
        // Confirms that the remote list ended in an error, so that the zero below belongs to a
        // failed load and not to one still under way.
        QCOMPARE(FetchRemoteList::instance().state(), RemoteListState::error);
        QCOMPARE(changed.count(), 0);
    }

    // Two connections get the same set of rows. "office" is renamed and then removed, while
    // "other" serves as a control whose counts must stay at 1.
    void editRenamesAndRemoveDeletesJobsAndBatchJobs()
    {
        reload();
        runTask(controller.addConnection(external(u"office"_s, u"http://127.0.0.1:1"_s, u"pw-office"_s)));
        runTask(controller.addConnection(external(u"other"_s)));
        addJobs(u"office"_s);
        addJobs(u"other"_s);

        ConnectionInfo renamed = controller.connections().at(0);
        renamed.displayName = u"head office"_s;
        runTask(controller.editConnection(controller.connections().at(0), renamed));
        QCOMPARE(controller.connections().at(0).displayName, u"head office"_s);
        // The selection follows the rename; it does not go on showing the old name.
        QCOMPARE(controller.selectedConnection()->displayName, u"head office"_s);
        QCOMPARE(count(u"job"_s, u"office"_s), 0);
        QCOMPARE(count(u"job"_s, u"head office"_s), 1);
        QCOMPARE(count(u"batch_job"_s, u"office"_s), 0);
        QCOMPARE(count(u"batch_job"_s, u"head office"_s), 1);
        QCOMPARE(count(u"mounts"_s, u"office"_s), 0);
        QCOMPARE(count(u"mounts"_s, u"head office"_s), 1);
        QCOMPARE(count(u"mounts"_s, u"other"_s), 1);
        // The password follows the new name.
        QVERIFY(runTask(controller.init(m_store.get()), 60000));
        QCOMPARE(controller.connections().at(0).password, u"pw-office"_s);
        QVERIFY(runTask(controller.waitForSelectionFollowUps(), 60000));

        runTask(controller.removeConnection(controller.connections().at(0)));
        QCOMPARE(controller.connections().size(), 1);
        // "other" is still in the list, but it is not selected in place of the removed one, and
        // the stored choice is gone too.
        QVERIFY(!controller.selectedConnection());
        QVERIFY(!m_store->contains(Global::selectedConnectionKey()));
        QCOMPARE(count(u"job"_s, u"head office"_s), 0);
        QCOMPARE(count(u"batch_job"_s, u"head office"_s), 0);
        QCOMPARE(count(u"job"_s, u"other"_s), 1);
        QCOMPARE(count(u"batch_job"_s, u"other"_s), 1);
    }

    // Each row refuses one kind of statement on one table. reload() replaces only the preference
    // file, so database rows stay behind and the order counts: the "office" entry left in a
    // refused table is moved or deleted by the next row, which refuses the other table. Two
    // neighbouring rows on the same table would find 2 entries where 1 is expected.
    void failedJobUpdateIsLogged_data()
    {
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("statement");
        QTest::addColumn<bool>("rename");
        QTest::addColumn<QString>("logLine");
        QTest::newRow("rename jobs") << u"job"_s << u"UPDATE"_s << true
                                     << u"Failed to move the saved jobs of connection \"office\" to \"head office\""_s;
        QTest::newRow("rename batch jobs")
            << u"batch_job"_s << u"UPDATE"_s << true
            << u"Failed to move the batch jobs of connection \"office\" to \"head office\""_s;
        QTest::newRow("delete jobs") << u"job"_s << u"DELETE"_s << false
                                     << u"Failed to delete the saved jobs of connection \"office\""_s;
        QTest::newRow("delete batch jobs")
            << u"batch_job"_s << u"DELETE"_s << false << u"Failed to delete the batch jobs of connection \"office\""_s;
    }
    void failedJobUpdateIsLogged()
    {
        QFETCH(QString, table);
        QFETCH(QString, statement);
        QFETCH(bool, rename);
        QFETCH(QString, logLine);
        reload();
        runTask(controller.addConnection(external(u"office"_s, u"http://127.0.0.1:1"_s, u"pw-office-31"_s)));
        QVERIFY(runTask(controller.waitForSelectionFollowUps(), 60000));
        // SQLite fires a trigger once per affected row. Without these entries the update or delete
        // would match nothing, succeed and log no failure.
        addJobs(u"office"_s);
        // The database refuses the change, as a full disk or a locked file would.
        const QString trigger = u"CREATE TEMP TRIGGER refuse BEFORE "_s + statement + u" ON "_s + table
            + u" BEGIN SELECT RAISE(ABORT, 'refused by test'); END"_s;
        // Runs one statement through onDatabase(). A TEMP trigger exists only for the SQLite
        // connection that created it, so it works here only as long as the controller's changes go
        // through that same connection.
        const auto sql = [](QString text) {
            auto result = runTask(onDatabase<int>([text](QSqlDatabase &db) -> DbResult<int> {
                QSqlQuery query(db);
                if (!query.exec(text))
                    return DbResult<int>::failure(query.lastError().text());
                return 0;
            }));
            return result && *result;
        };
        // For the first row the text begins with CREATE TEMP TRIGGER refuse BEFORE UPDATE ON job.
        // ABORT undoes the whole statement, and its message is what the log entry must quote.
        QVERIFY(sql(trigger));

        // Entries from adding the connection must not be counted. From here until the trigger is
        // dropped there is no QVERIFY, as an early return would leave the trigger in place for the
        // following rows.
        AppLogger::instance().clear();
        if (rename) {
            ConnectionInfo renamed = controller.connections().at(0);
            renamed.displayName = u"head office"_s;
            runTask(controller.editConnection(controller.connections().at(0), renamed));
        } else {
            runTask(controller.removeConnection(controller.connections().at(0)));
        }
        QVERIFY(sql(u"DROP TRIGGER temp.refuse"_s));
        QVERIFY(runTask(controller.waitForSelectionFollowUps(), 60000));

        QList<AppLogEntry> failures;
        // Goes through the whole log: no entry may contain the password, and those with the
        // wording shared by the four expected lines are collected.
        for (const AppLogEntry &entry : AppLogger::instance().entries()) {
            QVERIFY(!entry.message.contains(u"pw-office-31"_s));
            if (entry.message.contains(u"of connection \""_s))
                failures.append(entry);
        }
        // Exactly one, because the change to the other table was not refused and must still go
        // through without a failure of its own.
        QCOMPARE(failures.size(), 1);
        QCOMPARE(failures.first().level, u"error"_s);
        // The expected line is followed by a colon and the database's message, so only the
        // beginning is compared, and the cause is looked for separately.
        QVERIFY2(failures.first().message.startsWith(logLine + u": "_s), qPrintable(failures.first().message));
        QVERIFY(failures.first().message.contains(u"refused by test"_s));
        // The refused table keeps its rows under the old name.
        QCOMPARE(count(table, u"office"_s), 1);
    }

    // Neither the old nor the new name is in the list, so the edit has to report false and must
    // not add the new connection instead.
    void editOfAnUnknownConnectionDoesNothing()
    {
        reload();
        runTask(controller.addConnection(external(u"a"_s)));
        const auto edited = runTask(controller.editConnection(external(u"ghost"_s), external(u"b"_s)));
        // First checks that the task ended with a result; the value inside it then says whether
        // the edit took place.
        QVERIFY(edited);
        QCOMPARE(*edited, false);
        QCOMPARE(controller.connections().size(), 1);
        QCOMPARE(controller.connections().first().displayName, u"a"_s);
        QVERIFY(runTask(controller.waitForSelectionFollowUps(), 60000));
    }

    // A form opened before a probe reported the server's system keeps an older copy: the edit still
    // finds its connection by name.
    void editFindsAConnectionThatAProbeChanged()
    {
        reload();
        runTask(controller.addConnection(external(u"a"_s)));
        QVERIFY(runTask(controller.waitForSelectionFollowUps(), 60000));
        ConnectionInfo taken = controller.connections().first();
        // Makes the copy differ from the held connection, whose version was set to "N/A" by the
        // failed probe. A search that compared whole records would no longer find it.
        taken.rcloneVersion = u"v1.0-older"_s;
        ConnectionInfo renamed = taken;
        renamed.displayName = u"b"_s;
        const auto edited = runTask(controller.editConnection(taken, renamed));
        QVERIFY(edited);
        QCOMPARE(*edited, true);
        QCOMPARE(controller.connections().size(), 1);
        QCOMPARE(controller.connections().first().displayName, u"b"_s);
        QVERIFY(runTask(controller.waitForSelectionFollowUps(), 60000));
    }

    // The embedded rclone may take the selection while there is none, but registering it again
    // must not push aside a choice the user has made since.
    void internalRegistrationKeepsAnExternalSelection()
    {
        reload();
        ConnectionInfo internal;
        internal.displayName = u"Embedded Rclone"_s;
        internal.isInternal = true;
        internal = ConnectionInfo::copy(internal);

        runTask(controller.setInternalConnection(internal));
        QVERIFY(controller.selectedConnection()->isInternal);

        runTask(controller.addConnection(external(u"ext"_s)));
        // Needed because the internal connection is already selected, and adding another does not
        // change that.
        controller.setSelectedConnection(controller.connections().first());
        ConnectionInfo moved = internal;
        // Same name, new port: the registration has to update the held internal connection even
        // though it is not the selected one.
        moved.remoteAddress = u"http://127.0.0.1:5590"_s;
        runTask(controller.setInternalConnection(ConnectionInfo::copy(moved)));
        QCOMPARE(controller.selectedConnection()->displayName, u"ext"_s);
        QCOMPARE(controller.internalConnection()->remoteAddress, u"http://127.0.0.1:5590"_s);
        QVERIFY(runTask(controller.waitForSelectionFollowUps(), 60000));
    }
};

// Runs the tests with an event loop but without a GUI. The moc file is included below because the
// Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(tst_ConnectionController)
#include "tst_ConnectionController.moc"
