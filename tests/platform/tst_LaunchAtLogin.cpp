#include "platform/LaunchAtLogin.h"
#include "platform/SingleInstance.h"
#include "support/RunTask.h"
#include "support/TestDir.h"

#include <QDir>
#include <QFileInfo>
#include <QLockFile>
#include <QProcess>
#include <QStandardPaths>
#include <QSysInfo>
#include <QTest>

#include <cstdlib>

using namespace Qt::Literals::StringLiterals;

class tst_LaunchAtLogin : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    void execQuoting_data()
    {
        QTest::addColumn<QString>("argument");
        QTest::addColumn<QString>("quoted");
        QTest::newRow("plain") << u"/usr/bin/vantrel"_s << u"/usr/bin/vantrel"_s;
        QTest::newRow("blank") << u"/opt/My Apps/vantrel"_s << u"\"/opt/My Apps/vantrel\""_s;
        QTest::newRow("shell characters") << u"/tmp/a;rm -rf ~"_s << u"\"/tmp/a;rm -rf ~\""_s;
        QTest::newRow("dollar and quote") << u"/x/$HOME\"q"_s << u"\"/x/\\$HOME\\\"q\""_s;
        QTest::newRow("percent") << u"/x/100%"_s << u"/x/100%%"_s;
        QTest::newRow("empty") << QString() << u"\"\""_s;
    }

    void execQuoting()
    {
        QFETCH(QString, argument);
        QFETCH(QString, quoted);
        QCOMPARE(XdgLaunchAtLogin::quoteExecArgument(argument), quoted);
    }

    void desktopEntryEscapesBackslashesTwice()
    {
        const QByteArray entry = XdgLaunchAtLogin::desktopEntry(u"Vantrel"_s, u"/o\\dd/vantrel"_s, {});
        // Exec quoting gives "/o\\dd/vantrel"; the string escape doubles each backslash again.
        QVERIFY2(entry.contains("\nExec=\"/o\\\\\\\\dd/vantrel\"\n"), entry.constData());
        QVERIFY(entry.startsWith("[Desktop Entry]\nType=Application\nName=Vantrel\n"));
    }

    // TryExec names the program as a plain string of the entry, without Exec's quoting: once the program is
    // removed, the session skips the entry instead of starting what is gone.
    void desktopEntryTryExec_data()
    {
        QTest::addColumn<QString>("appPath");
        QTest::addColumn<QByteArray>("line");
        QTest::newRow("plain") << u"/usr/bin/vantrel"_s << QByteArray("\nTryExec=/usr/bin/vantrel\n");
        QTest::newRow("blank and percent")
            << u"/opt/My Apps/100%/vantrel"_s << QByteArray("\nTryExec=/opt/My Apps/100%/vantrel\n");
        QTest::newRow("backslash") << u"/o\\dd/vantrel"_s << QByteArray("\nTryExec=/o\\\\dd/vantrel\n");
        QTest::newRow("line break") << u"/a\nb/vantrel"_s << QByteArray("\nTryExec=/a\\nb/vantrel\n");
    }

    void desktopEntryTryExec()
    {
        QFETCH(QString, appPath);
        QFETCH(QByteArray, line);
        const QByteArray entry = XdgLaunchAtLogin::desktopEntry(u"Vantrel"_s, appPath, { u"--password-command"_s });
        QVERIFY2(entry.contains(line), entry.constData());
        QCOMPARE(entry.count("\nTryExec="), 1);
    }

    // At start an entry of an earlier version, which has no TryExec, gets that line; every line of its own stays,
    // the user's additions too. An entry switched off, one of another copy, today's own (with or without the
    // user's lines) and a missing one stay as they are.
    void xdgRenewEntry_data()
    {
        QTest::addColumn<QByteArray>("entry");
        QTest::addColumn<QByteArray>("expected");
        const QByteArray earlier = "[Desktop Entry]\nType=Application\nName=VantrelTest\nExec=/usr/bin/vantrel\n"
                                   "Terminal=false\nX-GNOME-Autostart-enabled=true\n";
        const QByteArray today = XdgLaunchAtLogin::desktopEntry(u"VantrelTest"_s, u"/usr/bin/vantrel"_s, {});
        const QByteArray userLines = "X-GNOME-Autostart-Delay=30\n# started late on purpose\n";
        QTest::newRow("an earlier version's") << earlier << today;
        QTest::newRow("an earlier version's the user edited") << earlier + userLines << today + userLines;
        QTest::newRow("switched off") << earlier + "Hidden=true\n" << earlier + "Hidden=true\n";
        const QByteArray otherCopy = QByteArray(earlier).replace("/usr/bin/", "/home/me/build/bin/");
        QTest::newRow("another copy's") << otherCopy << otherCopy;
        QTest::newRow("today's") << today << today;
        QTest::newRow("today's the user edited") << today + userLines << today + userLines;
        QTest::newRow("none") << QByteArray() << QByteArray();
    }

    void xdgRenewEntry()
    {
        QFETCH(QByteArray, entry);
        QFETCH(QByteArray, expected);
        const QString path = XdgLaunchAtLogin::autostartFilePath(u"VantrelTest"_s);
        QFile::remove(path);
        if (!entry.isEmpty()) {
            QVERIFY(QDir().mkpath(QFileInfo(path).absolutePath()));
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(entry);
        }
        auto &launcher = LaunchAtLogin::instance();
        launcher.setup(u"VantrelTest"_s, u"/usr/bin/vantrel"_s);
        QVERIFY(*runTask(launcher.renew()));

        QFile file(path);
        if (entry.isEmpty()) {
            QVERIFY(!file.exists());
            return;
        }
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray now = file.readAll();
        file.close();
        QCOMPARE(now, expected);
        QVERIFY(QFile::remove(path));
    }

    void xdgEnableDisable()
    {
        auto &launcher = LaunchAtLogin::instance();
        launcher.setup(u"VantrelTest"_s, u"/opt/My Apps/vantrel"_s);
        const QString path = XdgLaunchAtLogin::autostartFilePath(u"VantrelTest"_s);
        QVERIFY(path.endsWith(u"/autostart/VantrelTest.desktop"_s));
        QFile::remove(path);

        QCOMPARE(*runTask(launcher.isEnabled()), false);
        QVERIFY(*runTask(launcher.enable()));
        QVERIFY(QFile::exists(path));
        QCOMPARE(*runTask(launcher.isEnabled()), true);

        // Switched off in the desktop's own settings: not enabled.
        QFile file(path);
        QVERIFY(file.open(QIODevice::Append));
        file.write("Hidden=true\n");
        file.close();
        QCOMPARE(*runTask(launcher.isEnabled()), false);

        QVERIFY(*runTask(launcher.disable()));
        QVERIFY(!QFile::exists(path));
        QVERIFY(*runTask(launcher.disable()));
    }

    // An entry counts as enabled only when it starts this program: one written by another copy (the build
    // folder's, before the program was installed) does not.
    void xdgEntryStartsProgram_data()
    {
        QTest::addColumn<QByteArray>("entry");
        QTest::addColumn<QString>("appPath");
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<bool>("starts");
        const QString installed = u"/usr/bin/vantrel"_s;
        const QByteArray ofInstalled = XdgLaunchAtLogin::desktopEntry(u"Vantrel"_s, installed, {});
        QTest::newRow("this program") << ofInstalled << installed << QStringList() << true;
        QTest::newRow("a path that needs quoting")
            << XdgLaunchAtLogin::desktopEntry(u"Vantrel"_s, u"/opt/My Apps/100%/vantrel"_s, {})
            << u"/opt/My Apps/100%/vantrel"_s << QStringList() << true;
        QTest::newRow("the build folder's copy")
            << XdgLaunchAtLogin::desktopEntry(u"Vantrel"_s, u"/home/me/vantrel/build/bin/vantrel"_s, {}) << installed
            << QStringList() << false;
        QTest::newRow("other arguments") << XdgLaunchAtLogin::desktopEntry(u"Vantrel"_s, installed,
                                                                           { u"--minimized"_s })
                                         << installed << QStringList() << false;
        QTest::newRow("a path that only begins the same")
            << XdgLaunchAtLogin::desktopEntry(u"Vantrel"_s, u"/usr/bin/vantrel-old"_s, {}) << installed << QStringList()
            << false;
        QTest::newRow("hidden") << ofInstalled + "Hidden=true\n" << installed << QStringList() << false;
        QTest::newRow("switched off in GNOME")
            << QByteArray(ofInstalled).replace("X-GNOME-Autostart-enabled=true", "X-GNOME-Autostart-enabled=false")
            << installed << QStringList() << false;
        QTest::newRow("no Exec line") << QByteArray("[Desktop Entry]\nType=Application\nName=Vantrel\n") << installed
                                      << QStringList() << false;
    }

    void xdgEntryStartsProgram()
    {
        QFETCH(QByteArray, entry);
        QFETCH(QString, appPath);
        QFETCH(QStringList, arguments);
        QFETCH(bool, starts);
        QCOMPARE(XdgLaunchAtLogin::entryStartsProgram(entry, u"Vantrel"_s, appPath, arguments), starts);
    }

    // Run from an install after the build folder's copy enabled the login item, the program shows it as off,
    // and enabling it points the item at the installed program.
    void xdgEnableRepointsAnotherCopysEntry()
    {
        auto &launcher = LaunchAtLogin::instance();
        const QString path = XdgLaunchAtLogin::autostartFilePath(u"VantrelTest"_s);
        QFile::remove(path);
        launcher.setup(u"VantrelTest"_s, u"/home/me/vantrel/build/bin/vantrel"_s);
        QVERIFY(*runTask(launcher.enable()));
        QCOMPARE(*runTask(launcher.isEnabled()), true);

        launcher.setup(u"VantrelTest"_s, u"/usr/bin/vantrel"_s);
        QCOMPARE(*runTask(launcher.isEnabled()), false);
        QVERIFY(*runTask(launcher.enable()));
        QCOMPARE(*runTask(launcher.isEnabled()), true);
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray entry = file.readAll();
        QVERIFY2(entry.contains("\nExec=/usr/bin/vantrel\n"), entry.constData());
        QVERIFY(!entry.contains("build"));
        file.close();
        QVERIFY(*runTask(launcher.disable()));
    }

    void windowsCommands()
    {
        const QString app = u"C:/Program Files/Vantrel/vantrel.exe"_s;
        const auto enable = WindowsLaunchAtLogin::enableCommand(u"Vantrel"_s, app, {});
        QCOMPARE(enable.program, u"reg"_s);
        QCOMPARE(enable.arguments,
                 (QStringList { u"add"_s, u"HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Run"_s, u"/v"_s,
                                u"Vantrel"_s, u"/t"_s, u"REG_SZ"_s, u"/d"_s,
                                u"\"C:\\Program Files\\Vantrel\\vantrel.exe\""_s, u"/f"_s }));
        QCOMPARE(WindowsLaunchAtLogin::disableCommand(u"Vantrel"_s).arguments,
                 (QStringList { u"delete"_s, u"HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Run"_s, u"/v"_s,
                                u"Vantrel"_s, u"/f"_s }));
        QCOMPARE(WindowsLaunchAtLogin::queryCommand(u"Vantrel"_s).arguments.first(), u"query"_s);
        // An argument cannot end the quoted path and add a command of its own.
        QCOMPARE(WindowsLaunchAtLogin::runValue(app, { u"a\" & calc"_s, u"d:\\"_s }),
                 u"\"C:\\Program Files\\Vantrel\\vantrel.exe\" \"a\\\" & calc\" \"d:\\\\\""_s);
    }

    void windowsQueryOutput_data()
    {
        QTest::addColumn<QString>("output");
        QTest::addColumn<bool>("enabled");
        const QString header = u"\r\nHKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Run\r\n"_s;
        QTest::newRow("ours") << header
                + u"    Vantrel    REG_SZ    \"C:\\Program Files\\Vantrel\\vantrel.exe\"\r\n\r\n"_s
                              << true;
        QTest::newRow("case of name and path")
            << header + u"    vantrel    REG_SZ    \"c:\\program files\\vantrel\\VANTREL.exe\"\r\n"_s << true;
        QTest::newRow("other path") << header + u"    Vantrel    REG_SZ    \"D:\\old\\vantrel.exe\"\r\n"_s << false;
        QTest::newRow("other value") << header + u"    OneDrive    REG_SZ    \"C:\\od.exe\"\r\n"_s << false;
        QTest::newRow("not found") << u"ERROR: The system was unable to find the specified registry key or value.\r\n"_s
                                   << false;
    }

    void windowsQueryOutput()
    {
        QFETCH(QString, output);
        QFETCH(bool, enabled);
        const QString expected = WindowsLaunchAtLogin::runValue(u"C:/Program Files/Vantrel/vantrel.exe"_s, {});
        QCOMPARE(WindowsLaunchAtLogin::parseQueryOutput(output, u"Vantrel"_s, expected), enabled);
    }

    void singleInstanceLock()
    {
        TestDir dir;
        const QString path = dir.filePath(u"run/Vantrel.lock"_s);
        auto first = SingleInstance::tryLock(path);
        QVERIFY(first);

        // Another process sees the lock as held.
        QProcess other;
        other.start(QCoreApplication::applicationFilePath(), { u"--try-lock"_s, path });
        QVERIFY(other.waitForFinished(10000));
        QCOMPARE(other.exitCode(), 1);

        first.reset();
        other.start(QCoreApplication::applicationFilePath(), { u"--try-lock"_s, path });
        QVERIFY(other.waitForFinished(10000));
        QCOMPARE(other.exitCode(), 0);
    }

    // A lock that names this process's own id but that it does not hold was left by an ended process that had
    // the same id (a container starts the application with the same small id each time): it is taken. One this
    // process holds is not taken again.
    void lockNamingThisProcessIsStaleUnlessHeld()
    {
        TestDir dir;
        const QString path = dir.filePath(u"Vantrel.lock"_s);
        {
            // QLockFile's own content for this process, as an ended one with this id left it (nothing holds it).
            QLockFile model(dir.filePath(u"model.lock"_s));
            QVERIFY(model.tryLock(0));
            QVERIFY(QFile::copy(dir.filePath(u"model.lock"_s), path));
        }
        auto taken = SingleInstance::tryLock(path);
        QVERIFY(taken);
        QVERIFY(!SingleInstance::tryLock(path));
        taken.reset();
        QVERIFY(SingleInstance::tryLock(path));
    }

    void staleLockOfDeadProcessIsTakenOver()
    {
        TestDir dir;
        const QString path = dir.filePath(u"Vantrel.lock"_s);
        // A process that holds the lock and dies without releasing it, as a crash leaves it.
        QProcess crashed;
        crashed.start(QCoreApplication::applicationFilePath(), { u"--lock-and-die"_s, path });
        QVERIFY(crashed.waitForFinished(10000));
        QVERIFY(QFile::exists(path));
        QVERIFY(SingleInstance::tryLock(path));
    }
};

int main(int argc, char *argv[])
{
    // The helper mode of the lock test: this executable, started again, tries the lock.
    if (argc == 3 && qstrcmp(argv[1], "--try-lock") == 0) {
        QCoreApplication app(argc, argv);
        return SingleInstance::tryLock(QString::fromLocal8Bit(argv[2])) ? 0 : 1;
    }
    if (argc == 3 && qstrcmp(argv[1], "--lock-and-die") == 0) {
        QCoreApplication app(argc, argv);
        auto lock = SingleInstance::tryLock(QString::fromLocal8Bit(argv[2]));
        std::_Exit(lock ? 0 : 1);
    }
    QCoreApplication app(argc, argv);
    tst_LaunchAtLogin test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_LaunchAtLogin.moc"
