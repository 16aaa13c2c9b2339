/*
 * Checks start decisions by calling the start functions one by one, without launching the program.
 * Each data row goes through the same path: arguments are parsed and asked about the
 * single-instance test, a preference file decides on NAS discovery, and an in-memory settings
 * object decides on the web server. Discovery and the web server are process-wide instances, so
 * their state would carry over from row to row if the cleanup between rows did not stop them. A
 * separate test covers the window icon and desktop file name.
 */
#include "app/AppEntry.h"
#include "controller/remotes/SynologyDiscoveryService.h"
#include "model/SettingsState.h"
#include "support/TestDir.h"
#include "util/PreferenceStore.h"
#include "web_server/WebServer.h"

#include <QGuiApplication>
#include <QIcon>
#include <QImage>
#include <QSettings>
#include <QTcpServer>
#include <QTest>
#include <QUdpSocket>

using namespace Qt::Literals::StringLiterals;

// The start order's steps that the command line and the settings leave out: the single-instance test,
// NAS discovery (its query goes to a socket of the test on 127.0.0.1, never to the network) and the web
// server (on 127.0.0.1, on a port the test found free).
class tst_StartRules : public QObject
{
    Q_OBJECT

    TestDir m_dir;

private Q_SLOTS:
    // Qt Test runs this after every data row, also after a failed one, so it must cope with rows
    // that started neither service.
    void cleanup()
    {
        WebServer::instance().stop();
        SynologyDiscoveryService &discovery = SynologyDiscoveryService::instance();
        // Discovery ends by itself once its listen window is over, 300 ms in these rows. The reset
        // waits for that, and a timeout returns from here before reaching it.
        QTRY_VERIFY_WITH_TIMEOUT(!discovery.isRunning(), 10000);
        discovery.resetSeams();
    }

    // Every window shows the program's icon, in the sizes task switchers and title bars ask for.
    void windowsCarryTheProgramsIcon()
    {
        setApplicationIdentity();
        const QIcon icon = QGuiApplication::windowIcon();
        QVERIFY(!icon.isNull());
        // QIcon::pixmap may return a smaller picture than requested but does not scale up, so the
        // size comparison fails if the icon has nothing large enough for 256.
        for (const int size : { 16, 32, 48, 256 }) {
            const QImage picture = icon.pixmap(size, size).toImage();
            QCOMPARE(picture.size(), QSize(size, size));
            // Drawn, not a blank square: the centre of the icon is opaque.
            QVERIFY2(qAlpha(picture.pixel(size / 2, size / 2)) > 0, qPrintable(QString::number(size)));
        }
        QCOMPARE(QGuiApplication::desktopFileName(), QStringLiteral(VANTREL_APP_ID));
    }

    // The first four columns are a row's input, the last three the expected decisions.
    void steps_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QVariant>("autoDetectNas");
        QTest::addColumn<bool>("webServerEnabled");
        QTest::addColumn<QString>("webServerPassword");
        QTest::addColumn<bool>("singleInstanceTest");
        QTest::addColumn<bool>("discovery");
        QTest::addColumn<bool>("webServer");

        // An invalid QVariant stands for a key that was never written, which is different from a
        // stored false: discovery runs for the absent key and stays off for false.
        const QVariant absent;
        QTest::newRow("defaults") << QStringList() << absent << false << QString() << true << true << false;
        QTest::newRow("NAS detection on")
            << QStringList() << QVariant(true) << false << QString() << true << true << false;
        QTest::newRow("NAS detection off")
            << QStringList() << QVariant(false) << false << QString() << true << false << false;
        // Enabling the server is not enough: it starts only when a password is set too, as this
        // row and the next two show.
        QTest::newRow("web server without password")
            << QStringList() << absent << true << QString() << true << true << false;
        QTest::newRow("web server with password") << QStringList() << absent << true << u"pw"_s << true << true << true;
        QTest::newRow("web server off with password")
            << QStringList() << absent << false << u"pw"_s << true << true << false;
        // Arguments affect only the single-instance result here; discovery still starts, since it
        // is given the stored preferences alone.
        QTest::newRow("--password-command")
            << QStringList { u"--password-command"_s } << absent << false << QString() << false << true << false;
        QTest::newRow("--clear-preferences")
            << QStringList { u"--clear-preferences"_s } << absent << false << QString() << true << true << false;
        QTest::newRow("extra window") << QStringList { u"--client-window-standalone"_s, u"2"_s, u"5583"_s } << absent
                                      << false << QString() << false << true << false;
    }

    void steps()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QVariant, autoDetectNas);
        QFETCH(bool, webServerEnabled);
        QFETCH(QString, webServerPassword);
        QFETCH(bool, singleInstanceTest);
        QFETCH(bool, discovery);
        QFETCH(bool, webServer);

        // Stays bound for the whole row, because the discovery query must arrive here. Port 0 lets
        // the system pick a free port.
        QUdpSocket sink;
        QVERIFY(sink.bind(QHostAddress::LocalHost, 0));
        QUdpSocket freeUdp;
        QVERIFY(freeUdp.bind(QHostAddress::AnyIPv4, 0));
        const quint16 listenPort = freeUdp.localPort();
        // Only the number is kept; the socket has to release the port before discovery listens on
        // it. The TCP port below is found the same way.
        freeUdp.close();
        SynologyDiscoveryService &nas = SynologyDiscoveryService::instance();
        nas.setQueryTarget(QHostAddress::LocalHost, sink.localPort());
        nas.setListenPort(listenPort);
        nas.setListenWindowMs(300);
        QTcpServer freeTcp;
        QVERIFY(freeTcp.listen(QHostAddress::LocalHost, 0));
        const int webPort = freeTcp.serverPort();
        freeTcp.close();

        // The row's name is part of the file name, so a key written by one row cannot show up in
        // another.
        const std::unique_ptr<QSettings> preferences
            = PreferenceStore::open(m_dir.filePath(QString::fromLatin1(QTest::currentDataTag()) + u".ini"_s));
        if (autoDetectNas.isValid())
            QVERIFY(PreferenceStore::write(*preferences, u"vtrel.autoDetectSynologyNAS"_s, autoDetectNas));
        // As a later start reads the file back.
        const QSettings stored(preferences->fileName(), QSettings::IniFormat);
        SettingsState settings;
        settings.webServerEnabled = webServerEnabled;
        settings.webServerPassword = webServerPassword;
        settings.webServerPort = webPort;

        const std::optional<StartArguments> parsed = parseStartArguments(arguments);
        QVERIFY(parsed);
        QCOMPARE(checksSingleInstance(*parsed), singleInstanceTest);
        startSynologyDiscoveryIfWanted(stored);
        QCOMPARE(nas.isRunning(), discovery);
        // The query may arrive a little after the start call, hence the retrying check.
        if (discovery)
            QTRY_VERIFY(sink.hasPendingDatagrams());
        startWebServerIfEnabled(settings);
        WebServer &server = WebServer::instance();
        QCOMPARE(server.isRunning(), webServer);
        if (webServer) {
            QCOMPARE(server.serverPort(), webPort);
            QCOMPARE(server.config().username, u"admin"_s);
            QCOMPARE(server.config().password, webServerPassword);
            QVERIFY(!server.config().allowRemoteAccess);
        }
    }
};

// Icons and pixmaps need a GUI application object, which a guiless test main would not create.
QTEST_MAIN(tst_StartRules)
#include "tst_StartRules.moc"
