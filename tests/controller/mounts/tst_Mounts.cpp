#include "controller/connection/ConnectionController.h"
#include "controller/mounts/MountController.h"
#include "controller/mounts/MountService.h"
#include "controller/mounts/MountUi.h"
#include "platform/MountDriver.h"
#include "support/ApiTestSupport.h"
#include "support/RcloneDaemon.h"
#include "support/RunTask.h"
#include "support/TestWorld.h"
#include "util/Clock.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>

#include <sys/stat.h>

#include <memory>

using namespace Qt::Literals::StringLiterals;

namespace {

// The folders FUSE has mounted, from the kernel's own table.
QStringList kernelMountPoints()
{
    QFile table(u"/proc/self/mounts"_s);
    QStringList points;
    if (!table.open(QIODevice::ReadOnly))
        return points;
    for (const QByteArray &line : table.readAll().split('\n')) {
        const QList<QByteArray> fields = line.split(' ');
        if (fields.size() > 2 && fields.at(2).startsWith("fuse"))
            points.append(QString::fromUtf8(fields.at(1)).replace(u"\\040"_s, u" "_s));
    }
    return points;
}

int permissionBits(const QString &path)
{
    struct stat info
    {
    };
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return -1;
    return int(info.st_mode & 07777);
}

// Counts the local tab refreshes a mount change asks for; shows nothing.
class CountingMountUi : public MountUi
{
public:
    int *refreshes = nullptr;
    QCoro::Task<> setTrayContextMenu() override { co_return; }
    void refreshLocalTabs() override { ++*refreshes; }
    QCoro::Task<bool> withProgress(std::function<QCoro::Task<bool>()> request) override
    {
        co_return co_await request();
    }
};

// The system clock, counting the timers set on the application object that have not fired yet: the
// refreshes a mount change schedules a second after its answer.
class RefreshWatchClock : public Clock
{
public:
    int pendingRefreshes() const { return m_pending; }

    TimerId singleShot(qint64 msecs, QObject *context, std::function<void()> fn) override
    {
        if (context != QCoreApplication::instance())
            return Clock::singleShot(msecs, context, std::move(fn));
        ++m_pending;
        return Clock::singleShot(msecs, context, [this, fn = std::move(fn)] {
            --m_pending;
            fn();
        });
    }

private:
    int m_pending = 0;
};

} // namespace

// Real mounts through the real rclone onto temporary folders: what is mounted shows in the folder and
// in rclone's list, the saved mounts' statuses follow rclone's list, and the options and flags of a
// saved mount reach the mount. Every mount is undone in cleanup, whatever happened.
class tst_Mounts : public QObject
{
    Q_OBJECT

    std::unique_ptr<TestWorld> m_world;
    QStringList m_mountPoints;
    int m_refreshes = 0;
    CountingMountUi m_mountUi;
    RefreshWatchClock m_clock;

    RcloneDaemon &rclone() { return *m_world->rclone(); }
    TestDir &dir() { return m_world->dir(); }

    // A folder to mount on, forgotten by nobody: cleanup unmounts it.
    QString mountPoint(const QString &name)
    {
        const QString path = dir().createDir(u"mnt/"_s + name);
        m_mountPoints.append(path);
        return path;
    }

    Mount record(const QString &remoteName, const QString &remotePath, const QString &point)
    {
        Mount mount;
        mount.set(Mount::rcloneInfo, ConnectionController::instance().selectedConnectionInfo());
        mount.set(Mount::remoteName, remoteName);
        mount.set(Mount::remotePath, remotePath);
        mount.set(Mount::mountPoint, point);
        mount.set(Mount::mountCmdType, u"mount"_s);
        return mount;
    }

    Mount saved(Mount mount)
    {
        const qint64 id = runTask(Mount::insert(mount), 10000).value_or(-1);
        mount.set(Mount::id, id);
        return mount;
    }

    QString storedStatus(const Mount &mount)
    {
        const auto row = runTask(Mount::getMount(mount.get(Mount::id, -1)), 10000);
        return row && *row ? (*row)->get(Mount::status).value_or(QString()) : u"<missing>"_s;
    }

    QStringList rcloneMountPoints()
    {
        QStringList points;
        for (const QJsonValue &entry : rclone().call(u"mount/listmounts"_s).value(u"mountPoints"_s).toArray())
            points.append(entry.toObject().value(u"MountPoint"_s).toString());
        return points;
    }

    bool mount(const Mount &mount)
    {
        QObject view;
        return runTask(mountRemote(mount, ViewRef(&view)), 60000).value_or(false);
    }

    QMap<qint64, QString> refreshedStatuses()
    {
        QMap<qint64, QString> statuses;
        for (const Mount &mount : runTask(configuredMounts(), 60000).value_or(QList<Mount> {}))
            statuses.insert(mount.get(Mount::id, -1), mount.get(Mount::status).value_or(QString()));
        return statuses;
    }

private Q_SLOTS:
    void initTestCase()
    {
        if (!QFileInfo::exists(u"/dev/fuse"_s))
            QSKIP("No /dev/fuse on this machine: FUSE mounts cannot be made here");
        if (!mountdriver::isFusePresent())
            QSKIP("No fusermount3 or fusermount on the search path: FUSE mounts cannot be made here");
    }

    void init()
    {
        clearLogs();
        m_refreshes = 0;
        m_world = std::make_unique<TestWorld>(TestWorld::Options { .rclone = true });
        QVERIFY2(m_world->isReady(), rclone().output().constData());
        m_mountUi.refreshes = &m_refreshes;
        MountUi::install(&m_mountUi);
        Clock::install(&m_clock);
        // The global option names, for the warnings about flags rclone ignores.
        QVERIFY(runTask(MountController::instance().fetchMountOptions(), 30000));
    }

    void cleanup()
    {
        if (m_world && rclone().isRunning())
            rclone().call(u"mount/unmountall"_s);
        // Whatever rclone left mounted (a failed unmount, an rclone that went away) goes too, before
        // the temporary folders are removed.
        const QStringList mounted = kernelMountPoints();
        const QString helper
            = QStandardPaths::findExecutable(u"fusermount3"_s).isEmpty() ? u"fusermount"_s : u"fusermount3"_s;
        for (const QString &point : std::as_const(m_mountPoints)) {
            if (!mounted.contains(point))
                continue;
            QProcess unmount;
            unmount.start(helper, { u"-u"_s, u"-z"_s, point });
            if (!unmount.waitForFinished(10000))
                unmount.kill();
        }
        for (const QString &point : std::as_const(m_mountPoints))
            QVERIFY2(!kernelMountPoints().contains(point), qPrintable(point));
        m_mountPoints.clear();
        // The refreshes this case's requests scheduled (a second after each answer) fire now, not in the
        // next case, which counts its own.
        QTRY_COMPARE_WITH_TIMEOUT(m_clock.pendingRefreshes(), 0, 10000);
        Clock::install(nullptr);
        MountUi::install(nullptr);
        m_world.reset();
    }

    // A memory remote and a local folder (its path with and without a leading "/") mount, show their
    // files, are listed by rclone and marked mounted, and unmount again.
    // rclone mounts over a folder whatever it holds and answers success: a saved folder that has filled
    // since it was saved, or whose name a file has taken, is refused with the reason before any request.
    void savedFolderThatChangedIsRefused_data()
    {
        QTest::addColumn<bool>("fileInItsPlace");
        QTest::addColumn<int>("refusal");
        QTest::newRow("filled since") << false << int(mounttarget::UnixMountPoint::Refusal::notEmpty);
        QTest::newRow("a file in its place") << true << int(mounttarget::UnixMountPoint::Refusal::notFolder);
    }
    void savedFolderThatChangedIsRefused()
    {
        QFETCH(bool, fileInItsPlace);
        QFETCH(int, refusal);
        dir().createFile(u"src/a.txt"_s, "remote");
        const QString remote = rclone().aliasFor(dir());
        const QString point = mountPoint(u"changed"_s);
        const Mount mount = saved(record(remote, u"/src"_s, point));
        if (fileInItsPlace) {
            QVERIFY(QDir(point).removeRecursively());
            dir().createFile(u"mnt/changed"_s, "mine");
        } else {
            dir().createFile(u"mnt/changed/mine.txt"_s, "mine");
        }
        QObject view;
        const auto outcome = runTask(mountSavedRemote(mount, ViewRef(&view)), 60000);
        QVERIFY(outcome);
        QVERIFY(!outcome->mounted);
        QCOMPARE(int(outcome->folderRefusal), refusal);
        QVERIFY(rcloneMountPoints().isEmpty());
        QVERIFY(!kernelMountPoints().contains(point));
        QCOMPARE(QFileInfo(point).isDir(), !fileInItsPlace);
    }

    void mountListUnmount_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("remotePath");
        QTest::newRow("memory remote") << u"memory"_s << QString();
        QTest::newRow("local folder") << u"folder"_s << u"src"_s;
        QTest::newRow("local folder, leading slash") << u"folder"_s << u"/src"_s;
    }
    void mountListUnmount()
    {
        QFETCH(QString, kind);
        QFETCH(QString, remotePath);
        QString remote;
        if (kind == u"memory"_s) {
            remote = u"mem"_s;
            QVERIFY(rclone().createMemoryRemote(remote));
        } else {
            dir().createFile(u"src/a.txt"_s, "from the folder");
            remote = rclone().aliasFor(dir());
        }
        const QString point = mountPoint(u"m"_s);
        const Mount mounted = saved(record(remote, remotePath, point));
        QVERIFY(mount(mounted));
        QVERIFY(rcloneMountPoints().contains(point));
        QVERIFY(kernelMountPoints().contains(point));

        if (kind == u"memory"_s) {
            QFile written(point + u"/b.txt"_s);
            QVERIFY(written.open(QIODevice::WriteOnly));
            QCOMPARE(written.write("into memory"), 11);
            written.close();
            const QJsonArray listed
                = rclone()
                      .call(u"operations/list"_s, { { u"fs"_s, u"mem:"_s }, { u"remote"_s, QString() } })
                      .value(u"list"_s)
                      .toArray();
            QCOMPARE(listed.size(), 1);
            QCOMPARE(listed.first().toObject().value(u"Name"_s).toString(), u"b.txt"_s);
        } else {
            QCOMPARE(QDir(point).entryList(QDir::Files), QStringList { u"a.txt"_s });
            QFile read(point + u"/a.txt"_s);
            QVERIFY(read.open(QIODevice::ReadOnly));
            QCOMPARE(read.readAll(), QByteArray("from the folder"));
        }

        QCOMPARE(refreshedStatuses().value(mounted.get(Mount::id, -1)), u"mounted"_s);
        QTRY_COMPARE_WITH_TIMEOUT(storedStatus(mounted), u"mounted"_s, 10000);
        QTRY_VERIFY_WITH_TIMEOUT(m_refreshes >= 1, 10000);

        QObject view;
        QCOMPARE(runTask(unmountRemote(point, ViewRef(&view)), 60000), std::optional<bool>(true));
        QVERIFY(!rcloneMountPoints().contains(point));
        QTRY_VERIFY_WITH_TIMEOUT(!kernelMountPoints().contains(point), 10000);
        QCOMPARE(refreshedStatuses().value(mounted.get(Mount::id, -1)), u"unmounted"_s);
        QTRY_COMPARE_WITH_TIMEOUT(storedStatus(mounted), u"unmounted"_s, 10000);
        QTRY_VERIFY_WITH_TIMEOUT(m_refreshes >= 2, 10000);
    }

    // The statuses follow rclone's list: of this connection only, a brace group after a remote with its
    // own settings matched, two saved mounts of one mount both mounted.
    void statusesOfSavedMounts()
    {
        QVERIFY(rclone().createMemoryRemote(u"mem"_s));
        QVERIFY(rclone().createLocalRemote(u"loc"_s));
        const QString source = dir().createDir(u"src"_s);
        dir().createFile(u"src/Readme.txt"_s, "r");
        const QString memoryPoint = mountPoint(u"memory"_s);
        const QString localPoint = mountPoint(u"local"_s);

        const Mount memory = saved(record(u"mem"_s, QString(), memoryPoint));
        const Mount twin = saved(record(u"mem"_s, u"/"_s, memoryPoint));
        const Mount braced = saved(record(u"loc,case_insensitive=true"_s, source, localPoint));
        Mount stale = record(u"mem"_s, u"gone"_s, mountPoint(u"stale"_s));
        stale.set(Mount::status, u"mounted"_s);
        stale = saved(stale);
        Mount foreign = record(u"mem"_s, QString(), memoryPoint);
        foreign.set(Mount::rcloneInfo, u"http://192.0.2.1:5572_(linux)"_s);
        foreign.set(Mount::status, u"mounted"_s);
        foreign = saved(foreign);

        QVERIFY(mount(memory));
        QVERIFY(mount(braced));
        // rclone lists it under its own name for the overridden settings.
        QStringList listedFs;
        for (const QJsonValue &entry : rclone().call(u"mount/listmounts"_s).value(u"mountPoints"_s).toArray())
            listedFs.append(entry.toObject().value(u"Fs"_s).toString());
        QVERIFY2(listedFs.contains(u"mem:"_s), qPrintable(listedFs.join(u", "_s)));
        QVERIFY2(
            std::any_of(listedFs.begin(), listedFs.end(), [](const QString &fs) { return fs.startsWith(u"loc{"_s); }),
            qPrintable(listedFs.join(u", "_s)));
        QCOMPARE(QDir(localPoint).entryList(QDir::Files), QStringList { u"Readme.txt"_s });

        const QMap<qint64, QString> statuses = refreshedStatuses();
        const auto id = [](const Mount &mount) { return mount.get(Mount::id, -1); };
        QCOMPARE(statuses,
                 (QMap<qint64, QString> { { id(memory), u"mounted"_s },
                                          { id(twin), u"mounted"_s },
                                          { id(braced), u"mounted"_s },
                                          { id(stale), u"unmounted"_s } }));
        QTRY_COMPARE_WITH_TIMEOUT(storedStatus(braced), u"mounted"_s, 10000);
        QTRY_COMPARE_WITH_TIMEOUT(storedStatus(twin), u"mounted"_s, 10000);
        QTRY_COMPARE_WITH_TIMEOUT(storedStatus(stale), u"unmounted"_s, 10000);
        // Another connection's row is not answered, and not taken for this rclone's mount.
        QTRY_COMPARE_WITH_TIMEOUT(storedStatus(foreign), u"unmounted"_s, 10000);

        QObject view;
        QCOMPARE(runTask(unmountAllRemotes(ViewRef(&view)), 60000), std::optional<bool>(true));
        QVERIFY(rcloneMountPoints().isEmpty());
        const QMap<qint64, QString> after = refreshedStatuses();
        QCOMPARE(after.value(id(memory)), u"unmounted"_s);
        QCOMPARE(after.value(id(braced)), u"unmounted"_s);
        QTRY_COMPARE_WITH_TIMEOUT(storedStatus(memory), u"unmounted"_s, 10000);
    }

    void readOnlyAndPermissions()
    {
        dir().createFile(u"src/f.txt"_s, "f");
        dir().createDir(u"src/sub"_s);
        const QString point = mountPoint(u"ro"_s);
        Mount readOnly = record(rclone().aliasFor(dir()), u"src"_s, point);
        readOnly.set(Mount::readOnly, 1);
        readOnly.set(Mount::vfsFilePerms, u"640"_s);
        readOnly.set(Mount::vfsDirPerms, u"750"_s);
        QVERIFY(mount(readOnly));
        QCOMPARE(permissionBits(point + u"/f.txt"_s), 0640);
        QCOMPARE(permissionBits(point + u"/sub"_s), 0750);
        QFile write(point + u"/new.txt"_s);
        QVERIFY(!write.open(QIODevice::WriteOnly));
        QVERIFY(!dir().exists(u"src/new.txt"_s));
    }

    // Mount and VFS flags typed among the custom flags are in force in the mount; a flag rclone ignores
    // here is named in a warning (rclone indeed keeps its own cache folder).
    void customFlagsReachTheMount()
    {
        QVERIFY(rclone().createMemoryRemote(u"mem"_s));
        const QString point = mountPoint(u"flags"_s);
        const QString cache = dir().createDir(u"cache"_s);
        Mount flagged = record(u"mem"_s, QString(), point);
        flagged.set(
            Mount::customFlags,
            u"--vfs-cache-mode full --dir-cache-time 10m --file-perms 0600 --volname \"My Drive\" --transfers 2"_s);
        flagged.set(Mount::cacheDir, cache);
        QVERIFY(mount(flagged));

        const QJsonObject vfs = rclone().call(u"vfs/stats"_s).value(u"opt"_s).toObject();
        QCOMPARE(vfs.value(u"CacheMode"_s).toInt(), 3);
        QCOMPARE(vfs.value(u"DirCacheTime"_s).toInteger(), 600000000000LL);
        QFile written(point + u"/c.txt"_s);
        QVERIFY(written.open(QIODevice::WriteOnly));
        written.write("cached");
        written.close();
        QCOMPARE(permissionBits(point + u"/c.txt"_s), 0600);

        const QStringList logs = allLogTexts();
        QVERIFY(std::any_of(logs.begin(), logs.end(), [](const QString &text) {
            return text.contains(u"not applied"_s) && text.contains(u"--cache-dir"_s)
                && !text.contains(u"--transfers"_s);
        }));
        QVERIFY(QDir(cache).isEmpty());
    }

    // What cannot be sent as saved is refused before any request; what rclone refuses answers false.
    void refusals()
    {
        QVERIFY(rclone().createMemoryRemote(u"mem"_s));
        const QString point = mountPoint(u"refused"_s);
        Mount size = record(u"mem"_s, QString(), point);
        size.set(Mount::vfsCacheMaxSize, u"10X"_s);
        Mount age = record(u"mem"_s, QString(), point);
        age.set(Mount::vfsCacheMaxAge, u"soon"_s);
        Mount flag = record(u"mem"_s, QString(), point);
        flag.set(Mount::customFlags, u"--dir-cache-time later"_s);
        Mount foreign = record(u"mem"_s, QString(), point);
        foreign.set(Mount::rcloneInfo, u"http://192.0.2.1:5572_(linux)"_s);
        Mount typeless = record(u"mem"_s, QString(), point);
        typeless.set(Mount::mountCmdType, QString());
        for (const Mount &refused : { size, age, flag, foreign, typeless })
            QVERIFY(!mount(refused));
        QVERIFY(rcloneMountPoints().isEmpty());
        const QStringList logs = allLogTexts();
        for (const QString &reason : { u"10X"_s, u"soon"_s, u"--dir-cache-time"_s, u"192.0.2.1"_s }) {
            QVERIFY2(std::any_of(logs.begin(), logs.end(), [&](const QString &text) { return text.contains(reason); }),
                     qPrintable(reason));
        }
        QObject view;
        QCOMPARE(runTask(unmountRemote(QString(), ViewRef(&view)), 10000), std::optional<bool>(false));

        // rclone's own refusal: a remote it does not know.
        QVERIFY(!mount(record(u"nosuch"_s, QString(), point)));
        QVERIFY(rcloneMountPoints().isEmpty());
        // The refresh follows a request rclone refused, and only requests that were sent.
        QTRY_COMPARE_WITH_TIMEOUT(m_refreshes, 1, 10000);
    }
};

QTEST_GUILESS_MAIN(tst_Mounts)
#include "tst_Mounts.moc"
