#include "app/AppEntry.h"
#include "app/StartHooks.h"
#include "model/SettingsState.h"
#include "support/TestDir.h"
#include "util/PreferenceStore.h"

#include <QSettings>
#include <QTest>

using namespace Qt::Literals::StringLiterals;

// The start order's steps that the command line and the settings leave out, seen through recording
// hooks: the single-instance test, NAS discovery and the web server.
class tst_StartRules : public QObject
{
    Q_OBJECT

    TestDir m_dir;

private Q_SLOTS:
    void cleanup()
    {
        StartHooks::startSynologyDiscovery = {};
        StartHooks::startWebServer = {};
    }

    void steps_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QVariant>("autoDetectNas");
        QTest::addColumn<bool>("webServerEnabled");
        QTest::addColumn<QString>("webServerPassword");
        QTest::addColumn<bool>("singleInstanceTest");
        QTest::addColumn<bool>("discovery");
        QTest::addColumn<bool>("webServer");

        const QVariant absent;
        QTest::newRow("defaults") << QStringList() << absent << false << QString() << true << true << false;
        QTest::newRow("NAS detection on")
            << QStringList() << QVariant(true) << false << QString() << true << true << false;
        QTest::newRow("NAS detection off")
            << QStringList() << QVariant(false) << false << QString() << true << false << false;
        QTest::newRow("web server without password")
            << QStringList() << absent << true << QString() << true << true << false;
        QTest::newRow("web server with password") << QStringList() << absent << true << u"pw"_s << true << true << true;
        QTest::newRow("web server off with password")
            << QStringList() << absent << false << u"pw"_s << true << true << false;
        QTest::newRow("--password-command")
            << QStringList { u"--password-command"_s } << absent << false << QString() << false << true << false;
        QTest::newRow("--clear-preferences")
            << QStringList { u"--clear-preferences"_s } << absent << false << QString() << true << true << false;
        QTest::newRow("extra window") << QStringList { u"--client-window-standalone"_s, u"2"_s, u"5583"_s, u"k"_s }
                                      << absent << false << QString() << false << true << false;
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

        int discoveries = 0;
        QStringList webServerStarts;
        StartHooks::startSynologyDiscovery = [&discoveries] { ++discoveries; };
        StartHooks::startWebServer = [&webServerStarts](int port, QString user, QString password, bool remote) {
            webServerStarts << QString::number(port) + u" "_s + user + u" "_s + password + u" "_s
                    + (remote ? u"remote"_s : u"local"_s);
        };

        const std::unique_ptr<QSettings> preferences
            = PreferenceStore::open(m_dir.filePath(QString::fromLatin1(QTest::currentDataTag()) + u".ini"_s));
        if (autoDetectNas.isValid())
            QVERIFY(PreferenceStore::write(*preferences, u"vtrel.autoDetectSynologyNAS"_s, autoDetectNas));
        // As a later start reads the file back.
        const QSettings stored(preferences->fileName(), QSettings::IniFormat);
        SettingsState settings;
        settings.webServerEnabled = webServerEnabled;
        settings.webServerPassword = webServerPassword;

        const std::optional<StartArguments> parsed = parseStartArguments(arguments);
        QVERIFY(parsed);
        QCOMPARE(checksSingleInstance(*parsed), singleInstanceTest);
        startSynologyDiscoveryIfWanted(stored);
        QCOMPARE(discoveries, discovery ? 1 : 0);
        startWebServerIfEnabled(settings);
        QCOMPARE(webServerStarts,
                 webServer ? QStringList { u"8580 admin "_s + webServerPassword + u" local"_s } : QStringList());
    }
};

QTEST_GUILESS_MAIN(tst_StartRules)
#include "tst_StartRules.moc"
