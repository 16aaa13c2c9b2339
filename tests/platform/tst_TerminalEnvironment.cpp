/*
 * Checks how the environment for a terminal is put together from a base environment, a home
 * folder, a configuration path and an rclone executable. The system is an argument, so the Windows
 * and the POSIX rules are both tested on whichever machine runs this. Each row names the variables
 * it cares about, and the test compares those with the result of terminalEnvironment. The launch
 * commands and default configuration paths are checked separately with fixed values.
 */
#include "platform/TerminalEnvironment.h"

#include <QTest>

using namespace Qt::Literals::StringLiterals;
using platform::TerminalSystem;

using Environment = QMap<QString, QString>;
// The alias is needed here because the comma in QMap<QString, QString> would split the macro's
// argument in two.
Q_DECLARE_METATYPE(Environment)
Q_DECLARE_METATYPE(platform::TerminalSystem)

// The terminal's environment: the home folder in each system's variables, rclone's configuration,
// and the application's rclone put on the search path.
class tst_TerminalEnvironment : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void composition_data()
    {
        QTest::addColumn<TerminalSystem>("system");
        QTest::addColumn<Environment>("base");
        QTest::addColumn<QString>("home");
        QTest::addColumn<QString>("config");
        QTest::addColumn<QString>("executable");
        // Only the variables named here are compared; "-" means the variable must be absent.
        QTest::addColumn<Environment>("expected");

        const QString winConfig = u"D:\\Users\\ann\\AppData\\Roaming\\rclone\\rclone.conf"_s;
        // D:\Users\ann is cut after the colon into D: and \Users\ann. The executable is a bare
        // name without a folder, so PATH stays as it was and RCLONE_PATH is not set.
        QTest::newRow("windows home splits into drive and path")
            << TerminalSystem::windows << Environment { { u"PATH"_s, u"C:\\Windows"_s } } << u"D:\\Users\\ann"_s
            << winConfig << u"rclone.exe"_s
            << Environment { { u"USERPROFILE"_s, u"D:\\Users\\ann"_s }, { u"HOMEDRIVE"_s, u"D:"_s },
                             { u"HOMEPATH"_s, u"\\Users\\ann"_s },      { u"RCLONE_CONFIG"_s, winConfig },
                             { u"PATH"_s, u"C:\\Windows"_s },           { u"RCLONE_PATH"_s, u"-"_s } };
        // The folder goes last, after a semicolon, so programs found in the folders before it keep
        // their precedence. It needs no quotes in spite of its blank.
        QTest::newRow("windows rclone beside the application joins the end of PATH")
            << TerminalSystem::windows << Environment { { u"PATH"_s, u"C:\\Windows;C:\\Tools"_s } }
            << u"C:\\Users\\bob"_s << u"C:\\cfg\\rclone.conf"_s << u"C:\\Program Files\\Vantrel\\rclone.exe"_s
            << Environment { { u"PATH"_s, u"C:\\Windows;C:\\Tools;C:\\Program Files\\Vantrel"_s },
                             { u"RCLONE_PATH"_s, u"C:\\Program Files\\Vantrel\\rclone.exe"_s },
                             { u"HOMEDRIVE"_s, u"C:"_s },
                             { u"HOMEPATH"_s, u"\\Users\\bob"_s } };
        // Windows ignores case in variable names, but the map does not. The existing key Path has
        // to be found and extended; a separate PATH entry would leave two rival values. The empty
        // configuration path leaves RCLONE_CONFIG unset.
        QTest::newRow("windows Path in another case is the same variable")
            << TerminalSystem::windows << Environment { { u"Path"_s, u"C:\\Windows"_s } } << u"C:\\Users\\bob"_s
            << QString() << u"E:\\rc\\rclone.exe"_s
            << Environment { { u"Path"_s, u"C:\\Windows;E:\\rc"_s },
                             { u"PATH"_s, u"-"_s },
                             { u"RCLONE_CONFIG"_s, u"-"_s } };
        // With nothing to append to, no separator is written, as it would add an empty entry. The
        // folder of C:\rclone.exe keeps its backslash, because C: alone means the current folder
        // on that drive.
        QTest::newRow("windows without PATH gets the folder alone")
            << TerminalSystem::windows << Environment {} << u"C:\\Users\\bob"_s << QString() << u"C:\\rclone.exe"_s
            << Environment { { u"PATH"_s, u"C:\\"_s } };
        // The base has no TERM, yet the result does: the composition sets it on its own account.
        // USERPROFILE belongs to Windows and must not appear here.
        QTest::newRow("posix rclone on the search path adds nothing")
            << TerminalSystem::posix << Environment { { u"PATH"_s, u"/usr/bin:/bin"_s } } << u"/home/ann"_s
            << u"/home/ann/.config/rclone/rclone.conf"_s << u"rclone"_s
            << Environment { { u"PATH"_s, u"/usr/bin:/bin"_s },
                             { u"HOME"_s, u"/home/ann"_s },
                             { u"RCLONE_CONFIG"_s, u"/home/ann/.config/rclone/rclone.conf"_s },
                             { u"RCLONE_PATH"_s, u"-"_s },
                             { u"USERPROFILE"_s, u"-"_s },
                             { u"TERM"_s, u"xterm-256color"_s } };
        // The dumb terminal type in the base is replaced, not kept, unlike PATH, which is
        // extended.
        QTest::newRow("posix configured rclone joins the end of PATH with a colon")
            << TerminalSystem::posix << Environment { { u"PATH"_s, u"/usr/bin"_s }, { u"TERM"_s, u"dumb"_s } }
            << u"/home/ann"_s << u"/srv/rclone.conf"_s << u"/opt/rclone/bin/rclone"_s
            << Environment { { u"PATH"_s, u"/usr/bin:/opt/rclone/bin"_s },
                             { u"RCLONE_PATH"_s, u"/opt/rclone/bin/rclone"_s },
                             { u"TERM"_s, u"xterm-256color"_s } };
    }

    void composition()
    {
        QFETCH(TerminalSystem, system);
        QFETCH(Environment, base);
        QFETCH(QString, home);
        QFETCH(QString, config);
        QFETCH(QString, executable);
        QFETCH(Environment, expected);
        const Environment result = platform::terminalEnvironment(base, { home, config, executable }, system);
        for (auto it = expected.cbegin(); it != expected.cend(); ++it) {
            // Absence is tested with contains(), since value() returns an empty string both for a
            // missing variable and for an empty one.
            if (it.value() == u"-"_s)
                QVERIFY2(!result.contains(it.key()), qPrintable(it.key()));
            else
                QCOMPARE(result.value(it.key()), it.value());
        }
        // Variables the composition does not own pass through unchanged.
        for (auto it = base.cbegin(); it != base.cend(); ++it) {
            if (!expected.contains(it.key()))
                QCOMPARE(result.value(it.key()), it.value());
        }
    }

    void launches()
    {
        const Environment environment { { u"A"_s, u"1"_s } };
        // The launch carries the environment along unchanged and adds no arguments to the shell.
        QCOMPARE(platform::windowsConsoleLaunch(environment),
                 (platform::TerminalLaunch { u"cmd.exe"_s, {}, environment }));
        QCOMPARE(platform::terminalLaunch(environment, TerminalSystem::posix),
                 (platform::TerminalLaunch { u"/bin/sh"_s, {}, environment }));
        // The path is built from the home folder passed in, with the separators of the system
        // asked for and not those of the machine running the test.
        QCOMPARE(platform::defaultRcloneConfigPath(u"D:\\Users\\ann"_s, TerminalSystem::windows),
                 u"D:\\Users\\ann\\AppData\\Roaming\\rclone\\rclone.conf"_s);
        QCOMPARE(platform::defaultRcloneConfigPath(u"/home/ann"_s, TerminalSystem::posix),
                 u"/home/ann/.config/rclone/rclone.conf"_s);
    }
};

QTEST_GUILESS_MAIN(tst_TerminalEnvironment)
#include "tst_TerminalEnvironment.moc"
