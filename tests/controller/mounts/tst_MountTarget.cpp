#include "controller/mounts/MountTarget.h"
#include "support/RcloneDaemon.h"
#include "support/RunTask.h"
#include "support/TestWorld.h"

#include <QDir>
#include <QFileInfo>
#include <QTest>

using namespace Qt::Literals::StringLiterals;
using namespace mounttarget;

namespace {

using StatusMap = QMap<QString, QString>;

Mount onLetter(const QString &remoteName, const QString &point)
{
    Mount mount;
    mount.set(Mount::remoteName, remoteName);
    mount.set(Mount::mountPoint, point);
    return mount;
}

QStringList lettersExcept(const QStringList &kept)
{
    QStringList taken;
    for (const QString &letter : driveLetters().mid(1)) {
        if (!kept.contains(letter))
            taken.append(letter);
    }
    return taken;
}

} // namespace

// Where a mount goes: the free drive letter behind "Auto:", the folder targets as they are saved and
// read back, and the folder of a Unix target, which is checked and created through the real rclone
// before the mount point is given.
class tst_MountTarget : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void freeLetters_data()
    {
        QTest::addColumn<QList<Mount>>("saved");
        QTest::addColumn<QStringList>("localDrives");
        QTest::addColumn<QString>("autoLetter"); // empty: none free
        QTest::addColumn<StatusMap>("status");
        QList<Mount> halfSaved;
        for (const QString &letter : lettersExcept({}).mid(0, 13))
            halfSaved.append(onLetter(u"r"_s, letter));
        QTest::newRow("all taken") << halfSaved << lettersExcept({}).mid(13) << QString() << QMap<QString, QString> {};
        QTest::newRow("only Q: free") << QList<Mount> {} << lettersExcept({ u"Q:"_s }) << u"Q:"_s
                                      << QMap<QString, QString> {};
        QTest::newRow("C:, D: and a saved Z:")
            << QList<Mount> { onLetter(u"gdrive"_s, u"Z:"_s), onLetter(u"box"_s, u"/mnt/box"_s) }
            << QStringList { u"C:"_s, u"D:"_s } << u"Y:"_s
            << QMap<QString, QString> { { u"C:"_s, u"local drive"_s },
                                        { u"D:"_s, u"local drive"_s },
                                        { u"Z:"_s, u"gdrive"_s } };
        // Drive lists and saved targets name letters in more than one form; a folder on a drive or a
        // share takes no letter.
        QTest::newRow("letters in other forms")
            << QList<Mount> { onLetter(u"gdrive"_s, u"z:"_s), onLetter(u"box"_s, u"W:/Users/me/box"_s) }
            << QStringList { u"c:"_s, u"Y:\\"_s, u"x:/"_s, u"\\\\nas\\share"_s, u"V:/Users"_s } << u"W:"_s
            << QMap<QString, QString> { { u"C:"_s, u"local drive"_s },
                                        { u"X:"_s, u"local drive"_s },
                                        { u"Y:"_s, u"local drive"_s },
                                        { u"Z:"_s, u"gdrive"_s } };
        QTest::newRow("the saved Z: mounted")
            << QList<Mount> { onLetter(u"gdrive"_s, u"Z:"_s) } << QStringList { u"C:"_s, u"Z:"_s } << u"Y:"_s
            << QMap<QString, QString> { { u"C:"_s, u"local drive"_s }, { u"Z:"_s, u"gdrive (mounted)"_s } };
    }
    void freeLetters()
    {
        QFETCH(QList<Mount>, saved);
        QFETCH(QStringList, localDrives);
        QFETCH(QString, autoLetter);
        QFETCH(StatusMap, status);
        const DriveLetters letters = freeDriveLetters(saved, localDrives);
        QCOMPARE(autoDriveLetter(letters.freeLetters).value_or(QString()), autoLetter);
        if (!status.isEmpty())
            QCOMPARE(letters.driveStatus, status);
        QVERIFY(std::is_sorted(letters.freeLetters.begin(), letters.freeLetters.end()));
        for (const QString &drive : localDrives)
            QVERIFY(!letters.freeLetters.contains(drive));
    }

    void unixTargets_data()
    {
        QTest::addColumn<QString>("base");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("joined");
        QTest::addColumn<QString>("readBase"); // what the joined target reads back as
        QTest::addColumn<QString>("readName");
        QTest::newRow("base and name") << u"/mnt"_s << u"gdrive"_s << u"/mnt/gdrive"_s << u"/mnt"_s << u"gdrive"_s;
        QTest::newRow("base with slash") << u"/Volumes/cloud/"_s << u"gdrive"_s << u"/Volumes/cloud/gdrive"_s
                                         << u"/Volumes/cloud"_s << u"gdrive"_s;
        QTest::newRow("top folder") << u"/"_s << u"gdrive"_s << u"/gdrive"_s << u"/"_s << u"gdrive"_s;
        QTest::newRow("no name: the base itself") << u"/mnt/box"_s << u""_s << u"/mnt/box"_s << u"/mnt"_s << u"box"_s;
        QTest::newRow("absolute name alone") << u"/mnt"_s << u"/srv/x"_s << u"/srv/x"_s << u"/srv"_s << u"x"_s;
        QTest::newRow("no base") << u""_s << u"mnt"_s << u"mnt"_s << u"/"_s << u"mnt"_s;
        QTest::newRow("nothing") << u""_s << u""_s << u""_s << u""_s << u""_s;
    }
    void unixTargets()
    {
        QFETCH(QString, base);
        QFETCH(QString, name);
        QFETCH(QString, joined);
        QFETCH(QString, readBase);
        QFETCH(QString, readName);
        QCOMPARE(joinUnixTarget(base, name), joined);
        QCOMPARE(readUnixTarget(joined), (UnixTargetFields { readBase, readName }));
    }

    void windowsTargets()
    {
        const QStringList letters = driveLetters();
        QCOMPARE(letters.size(), 27);
        QCOMPARE(readWindowsTarget(u"M:"_s, letters, {}), (WindowsTargetFields { true, u"M:"_s, {}, {} }));
        QCOMPARE(readWindowsTarget(u"Auto:"_s, letters, {}), WindowsTargetFields {});
        QCOMPARE(readWindowsTarget(u"M:"_s, {}, {}), WindowsTargetFields {});
        QCOMPARE(readWindowsTarget(u"nonsense"_s, letters, {}), WindowsTargetFields {});
        QCOMPARE(readWindowsTarget(u"D:/"_s, letters, { u"D:/"_s }), WindowsTargetFields {});

        // A folder target goes back to the same drive, folder path and name, before and after the drive
        // query replaced the root names by letters.
        const QString saved = windowsFolderTarget(u"D:/"_s, u"/Users/me"_s, u"gdrive"_s);
        QCOMPARE(saved, u"D:/Users/me/gdrive"_s);
        QCOMPARE(windowsFolderTarget(u"D:"_s, QString(), u"gdrive"_s), u"D:/gdrive"_s);
        QCOMPARE(readWindowsTarget(saved, letters, { u"C:/"_s, u"D:/"_s }),
                 (WindowsTargetFields { false, u"D:/"_s, u"/Users/me"_s, u"gdrive"_s }));
        QCOMPARE(readWindowsTarget(u"d:\\Users\\me\\gdrive"_s, letters, { u"C:"_s, u"D:"_s }),
                 (WindowsTargetFields { false, u"D:"_s, u"/Users/me"_s, u"gdrive"_s }));
        QCOMPARE(readWindowsTarget(u"E:/gdrive"_s, letters, { u"C:"_s }),
                 (WindowsTargetFields { false, u"C:"_s, QString(), u"gdrive"_s }));
    }

    // The embedded rclone's target folder is looked at on this machine.
    void localFolderStates()
    {
        TestDir dir;
        dir.createDir(u"empty"_s);
        dir.createFile(u"full/a.txt"_s, "a");
        dir.createFile(u"hidden/.h"_s, "h");
        dir.createFile(u"file"_s, "f");
        const auto state = [&](const QString &name) {
            return runTask(folderState(dir.filePath(name), true), 10000).value_or(FolderState::failed);
        };
        QCOMPARE(state(u"absent"_s), FolderState::absent);
        QCOMPARE(state(u"empty"_s), FolderState::empty);
        QCOMPARE(state(u"full"_s), FolderState::notEmpty);
        QCOMPARE(state(u"hidden"_s), FolderState::notEmpty);
        QCOMPARE(state(u"file"_s), FolderState::notFolder);
    }

    // Through rclone: the folder exists once the mount point is answered, a folder with entries or a
    // file in its place is refused, and nothing is created then.
    void unixMountPointThroughRclone()
    {
        TestWorld world(TestWorld::Options { .rclone = true });
        QVERIFY2(world.isReady(), world.rclone()->output().constData());
        TestDir &dir = world.dir();
        const QString root = world.rclone()->aliasFor(dir) + u":"_s;
        QVERIFY(root.size() > 1);
        dir.createFile(u"mnt/full/a.txt"_s, "a");
        dir.createDir(u"mnt/empty"_s);
        dir.createFile(u"mnt/file"_s, "f");
        QObject view;
        const auto determine = [&](const QString &base, const QString &name) {
            return runTask(determineUnixMountPoint(base, name, ViewRef(&view), root), 60000)
                .value_or(UnixMountPoint {});
        };

        UnixMountPoint made = determine(u"/mnt"_s, u"gdrive"_s);
        QCOMPARE(made.refusal, UnixMountPoint::Refusal::none);
        QCOMPARE(made.mountPoint, std::optional<QString>(u"/mnt/gdrive"_s));
        QVERIFY(QFileInfo(dir.filePath(u"mnt/gdrive"_s)).isDir());

        made = determine(u"mnt/deeper/"_s, u"x"_s);
        QCOMPARE(made.mountPoint, std::optional<QString>(u"/mnt/deeper/x"_s));
        QVERIFY(QFileInfo(dir.filePath(u"mnt/deeper/x"_s)).isDir());

        QCOMPARE(determine(u"/mnt"_s, u"empty"_s).mountPoint, std::optional<QString>(u"/mnt/empty"_s));

        made = determine(u"/mnt"_s, u"full"_s);
        QCOMPARE(made.refusal, UnixMountPoint::Refusal::notEmpty);
        QVERIFY(!made.mountPoint);
        // A folder at the top, and the base folder itself when no name is given, are refused for their
        // entries.
        QCOMPARE(determine(u"/"_s, u"mnt"_s).refusal, UnixMountPoint::Refusal::notEmpty);
        QCOMPARE(determine(u"/mnt"_s, QString()).refusal, UnixMountPoint::Refusal::notEmpty);
        QCOMPARE(runTask(folderState(u"/"_s, false, root), 30000), std::optional(FolderState::notEmpty));

        // A file in its place is no empty folder.
        made = determine(u"/mnt"_s, u"file"_s);
        QCOMPARE(made.refusal, UnixMountPoint::Refusal::notFolder);
        QVERIFY(QFileInfo(dir.filePath(u"mnt/file"_s)).isFile());

        // rclone gone: neither the check nor the creation can succeed.
        world.rclone()->stop();
        made = determine(u"/mnt"_s, u"later"_s);
        QCOMPARE(made.refusal, UnixMountPoint::Refusal::unreadable);
        QVERIFY(!dir.exists(u"mnt/later"_s));
    }

    // At mount time the saved folder is looked at again: rclone would cover what it has come to hold.
    void savedMountPointIsLookedAtAgain()
    {
        TestWorld world(TestWorld::Options { .rclone = true });
        QVERIFY2(world.isReady(), world.rclone()->output().constData());
        TestDir &dir = world.dir();
        const QString root = world.rclone()->aliasFor(dir) + u":"_s;
        dir.createFile(u"mnt/full/a.txt"_s, "a");
        dir.createDir(u"mnt/empty"_s);
        dir.createFile(u"mnt/file"_s, "f");
        const auto refusal = [&](const QString &point) {
            return runTask(mountPointRefusal(point, root), 60000).value_or(UnixMountPoint::Refusal::notCreated);
        };
        QCOMPARE(refusal(u"/mnt/full"_s), UnixMountPoint::Refusal::notEmpty);
        QCOMPARE(refusal(u"/mnt/file"_s), UnixMountPoint::Refusal::notFolder);
        QCOMPARE(refusal(u"/mnt/empty"_s), UnixMountPoint::Refusal::none);
        QCOMPARE(refusal(u"/mnt/absent"_s), UnixMountPoint::Refusal::none);
        QVERIFY(!dir.exists(u"mnt/absent"_s));
    }
};

QTEST_GUILESS_MAIN(tst_MountTarget)
#include "tst_MountTarget.moc"
