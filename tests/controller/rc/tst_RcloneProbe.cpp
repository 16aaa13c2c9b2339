/*
 * Checks that only an rclone accepting the given login is identified, and that a listener which
 * does not ask for the login as rclone does gets none. Real daemons supply the successful cases,
 * while fake HTTP servers play the other listeners and record what reaches them. Identification is
 * a task driven by runTask, whose optional wraps the optional identity, so the outer one is
 * checked before the inner one. A success also leaves a remembered proof, which recentIdentity
 * reads back without a task. The last test covers the starting, inspecting and ending of detached
 * processes through processcontrol.
 */
#include "controller/rc/RcloneProbe.h"
#include "platform/ProcessControl.h"
#include "support/FakeHttpServer.h"
#include "support/RcloneDaemon.h"
#include "support/RunTask.h"

#include <QFileInfo>
#include <QHostAddress>
#include <QHostInfo>
#include <QStandardPaths>
#include <QTest>

using namespace Qt::Literals::StringLiterals;

class tst_RcloneProbe : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void identifiesRcloneWithItsLogin()
    {
        RcloneDaemon rclone;
        QVERIFY2(rclone.start(), rclone.output().constData());
        const auto identity = runTask(rcloneprobe::identify(rclone.address(), rclone.user(), rclone.password()));
        QVERIFY(identity && *identity);
        QCOMPARE((*identity)->pid, rclone.pid());
        QVERIFY((*identity)->version.startsWith(u"v1."_s));
        // Ties the test to Linux, as does the use of /proc in the process test below.
        QCOMPARE((*identity)->os, u"linux"_s);

        // The same daemon is still running, so the password alone makes the difference. A refused
        // login is a finished task with an empty identity, not a missing result.
        const auto wrongLogin = runTask(rcloneprobe::identify(rclone.address(), rclone.user(), u"wrong"_s));
        QVERIFY(wrongLogin && !*wrongLogin);
    }

    // What a successful identification answered is given again, without a request, for the same address
    // and login only, and only while it is recent.
    void recentIdentityOnlyForTheSameListenerAndLogin_data()
    {
        QTest::addColumn<QString>("address"); // empty: the identified rclone's; "-": that without its last slash
        QTest::addColumn<QString>("password"); // empty: the accepted one
        QTest::addColumn<qint64>("withinMs");
        QTest::addColumn<bool>("given");
        QTest::newRow("same listener and login") << QString() << QString() << qint64(60000) << true;
        QTest::newRow("address without its last slash") << u"-"_s << QString() << qint64(60000) << true;
        QTest::newRow("other password") << QString() << u"wrong"_s << qint64(60000) << false;
        QTest::newRow("other address") << u"http://127.0.0.1:1"_s << QString() << qint64(60000) << false;
        // An age is not below 0, so a limit of -1 ms refuses even a proof made a moment ago and
        // the test need not wait for one to grow old.
        QTest::newRow("too old") << QString() << QString() << qint64(-1) << false;
    }
    // The proof outlives a single call, so each row first identifies its own daemon and then asks.
    // Comparing the pid at the end shows that the answer belongs to this row's rclone and not to
    // one from an earlier row.
    void recentIdentityOnlyForTheSameListenerAndLogin()
    {
        QFETCH(QString, address);
        QFETCH(QString, password);
        QFETCH(qint64, withinMs);
        QFETCH(bool, given);
        RcloneDaemon rclone;
        QVERIFY2(rclone.start(), rclone.output().constData());
        const auto identity = runTask(rcloneprobe::identify(rclone.address(), rclone.user(), rclone.password()));
        QVERIFY(identity && *identity);
        // A later failed identification of another listener leaves the last proof as it was.
        FakeHttpServer stranger;
        QVERIFY(stranger.listen());
        const auto refused = runTask(rcloneprobe::identify(stranger.baseUrl(), rclone.user(), rclone.password()));
        QVERIFY(refused && !*refused);

        const QString asked = address.isEmpty() ? rclone.address()
            : address == u"-"_s                 ? rclone.address().chopped(1)
                                                : address;
        const std::optional<RcloneIdentity> recent = rcloneprobe::recentIdentity(
            asked, rclone.user(), password.isEmpty() ? rclone.password() : password, withinMs);
        QCOMPARE(recent.has_value(), given);
        if (given) {
            QCOMPARE(recent->pid, rclone.pid());
            QCOMPARE(recent->version, (*identity)->version);
        }
    }

    void strangerNeverReceivesTheLogin_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("authenticate");
        QTest::newRow("401 without rclone's realm") << 401 << QByteArray("Basic realm=\"router\"");
        QTest::newRow("401 without challenge") << 401 << QByteArray();
        QTest::newRow("open server") << 200 << QByteArray();
    }
    void strangerNeverReceivesTheLogin()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, authenticate);
        FakeHttpServer stranger;
        QVERIFY(stranger.listen());
        FakeHttpServer::Response response;
        response.status = status;
        // The body looks like rclone's own answer and is served for both endpoints, so a
        // convincing version and pid are not enough: without a challenge naming rclone's realm the
        // identity stays empty, even at status 200.
        response.body = R"({"version":"v1.60.1","pid":1})";
        if (!authenticate.isEmpty())
            response.headers.append({ QByteArray("WWW-Authenticate"), authenticate });
        stranger.setResponse(u"core/version"_s, response);
        stranger.setResponse(u"core/pid"_s, response);

        const auto identity = runTask(rcloneprobe::identify(stranger.baseUrl(), u"vantrel"_s, u"secret"_s));
        QVERIFY(identity && !*identity);
        // Without this check the loop below would pass on an empty list and prove nothing about
        // the login.
        QVERIFY(!stranger.requests().isEmpty());
        for (const FakeHttpServer::Request &request : stranger.requests())
            QVERIFY(!request.headers.contains("authorization"));
    }

    // The login goes to a loopback listener only where the system shows it to be this account's: a host name
    // other than "localhost" leads to the same listener, but whose it is nobody can tell there.
    void loginOnlyWhereTheListenersAccountIsKnown_data()
    {
        QTest::addColumn<QString>("host");
        QTest::addColumn<bool>("sent");
        QTest::newRow("address literal") << u"127.0.0.1"_s << true;
        QTest::newRow("localhost") << u"localhost"_s << true;
        QTest::newRow("the machine's own name") << QString() << false;
    }
    void loginOnlyWhereTheListenersAccountIsKnown()
    {
        QFETCH(QString, host);
        QFETCH(bool, sent);
        if (host.isEmpty()) {
            host = QHostInfo::localHostName();
            if (!QHostInfo::fromName(host).addresses().contains(QHostAddress(QHostAddress::LocalHost)))
                QSKIP("The machine's own name does not lead to 127.0.0.1 here");
        }
        FakeHttpServer rcloneLike;
        QVERIFY(rcloneLike.listen());
        FakeHttpServer::Response response;
        // Every request for the version is refused with rclone's realm, so the probe sees the
        // right challenge but no login succeeds. The identity is therefore empty in all rows, and
        // only the recorded headers tell them apart.
        response.status = 401;
        response.headers.append({ QByteArray("WWW-Authenticate"), QByteArray("Basic realm=\"rclone\"") });
        rcloneLike.setResponse(u"core/version"_s, response);

        const QString address = u"http://"_s + host + u':' + QString::number(rcloneLike.port());
        const auto identity = runTask(rcloneprobe::identify(address, u"vantrel"_s, u"secret"_s));
        QVERIFY(identity && !*identity);
        QVERIFY(!rcloneLike.requests().isEmpty());
        const bool withLogin = std::any_of(
            rcloneLike.requests().cbegin(), rcloneLike.requests().cend(),
            [](const FakeHttpServer::Request &request) { return request.headers.contains("authorization"); });
        // One request with the header is enough, since the login can only follow a first request
        // that brought back the challenge.
        QCOMPARE(withLogin, sent);
    }

    void nothingListening()
    {
        // The inner scope destroys the server, which frees its port. The address kept from it is
        // well formed but has no listener behind it, and the probe must answer with an empty
        // identity.
        QString address;
        {
            FakeHttpServer closed;
            QVERIFY(closed.listen());
            address = closed.baseUrl();
        }
        const auto identity = runTask(rcloneprobe::identify(address, u"vantrel"_s, u"secret"_s));
        QVERIFY(identity && !*identity);
    }

    void processControlEndsOnlyTheGivenProcess()
    {
        RcloneDaemon keeper;
        QVERIFY2(keeper.start(), keeper.output().constData());
        // Thirty seconds outlast the checks, yet the process ends by itself if one of them fails
        // before the kill.
        const auto pid
            = processcontrol::startDetached(u"sleep"_s, { u"30"_s }, u"/"_s, QProcessEnvironment::systemEnvironment());
        QVERIFY(pid);
        QVERIFY(processcontrol::isRunning(*pid));
        // It runs sleep from the moment it was started; the system shows its command line a moment later.
        const QString sleep = QFileInfo(QStandardPaths::findExecutable(u"sleep"_s)).canonicalFilePath();
        // Both sides are resolved to canonical paths, because sleep may be a symbolic link while
        // /proc names the real file.
        QCOMPARE(QFileInfo(u"/proc/%1/exe"_s.arg(*pid)).canonicalFilePath(), sleep);
        QTRY_COMPARE(processcontrol::commandLine(*pid).mid(1), QStringList { u"30"_s });
        // The task must finish only once the process is gone, as the next line checks without
        // waiting. The keeper daemon then shows that no other process was ended with it.
        QCOMPARE(runTask(processcontrol::kill(*pid)), std::optional<bool>(true));
        QVERIFY(!processcontrol::isRunning(*pid));
        QVERIFY(keeper.isRunning());
        QVERIFY(!processcontrol::startDetached(u"/nonexistent/rclone"_s, {}, u"/"_s,
                                               QProcessEnvironment::systemEnvironment()));
    }
};

QTEST_GUILESS_MAIN(tst_RcloneProbe)
#include "tst_RcloneProbe.moc"
