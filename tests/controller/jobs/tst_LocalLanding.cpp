#include "controller/jobs/FileOperation.h"
#include "controller/jobs/JobGroupManager.h"
#include "controller/jobs/JobStatusNotifier.h"
#include "controller/jobs/LocalLanding.h"
#include "db/DbJobGroupInfo.h"
#include "support/ApiTestSupport.h"
#include "support/MonitorReset.h"
#include "support/PrivateMounts.h"
#include "support/RcloneDaemon.h"
#include "support/RecordingCoreUi.h"
#include "support/RecordingRcProxy.h"
#include "support/RunTask.h"
#include "support/TestDir.h"
#include "support/TestFileItems.h"
#include "support/TestWorld.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>

#include <memory>

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr int kJobTimeoutMs = 60000;

// An item of the local disk ("/" and its path below), as the Local Disk tab lists it.
FileItem onDisk(const QString &absolute, bool isDir, qint64 size = -1)
{
    return testItem(u"/"_s, absolute.mid(1)).folder(isDir).size(size).withParent();
}

QStringList namesOf(const QList<locallanding::LandingLink> &links)
{
    QStringList names;
    for (const locallanding::LandingLink &link : links)
        names << link.name + (link.dangling ? u" (dangling)"_s : QString());
    return names;
}

// Detaches the case's mounts before its folders go (their removal would otherwise walk into a mount).
struct MountsReleased
{
    PrivateMounts &mounts;
    ~MountsReleased() { mounts.release(); }
};

std::optional<DbJobGroupInfo> savedRow(qint64 id)
{
    const auto row = runTask(DbJobGroupInfo::getByJobGroupIdString(u"job/"_s + QString::number(id)));
    if (!row || !row->ok())
        return std::nullopt;
    return row->value();
}

} // namespace

// What the explorer's writes find on this machine's disk, and what a copy or move that cannot do everything
// records, against a real rclone: links the listing leaves out, places that lead back into the source, a move
// that leaves a link behind on another file system, and a full one.
class tst_LocalLanding : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        QStandardPaths::setTestModeEnabled(true);
        // The small file systems are seen only by this process and the rclone it starts after this.
        m_mountsWhy = m_mounts.enter();
        QVERIFY2(m_rclone.start(), m_rclone.output().constData());
    }
    void init()
    {
        m_world = std::make_unique<TestWorld>();
        QVERIFY(m_world->isReady());
        resetTransferMonitor();
        m_proxy = std::make_unique<RecordingRcProxy>(quint16(m_rclone.port()));
        QVERIFY(m_proxy->listen());
        selectConnection(m_proxy->address(), m_rclone.user(), m_rclone.password());
    }
    void cleanup()
    {
        QTRY_VERIFY_WITH_TIMEOUT(!JobStatusNotifier::instance().hasRunningJobs(), kJobTimeoutMs);
        resetTransferMonitor();
        m_proxy.reset();
        m_world.reset();
        m_mounts.release();
    }

    // The names where items land that are links, as the disk has them: a link to a folder or a file
    // outside, a dangling one, and, below a folder a copy merges into, a link at a name the source has too.
    void linksWhereItemsLand_data()
    {
        QTest::addColumn<QString>("item"); // below "src"
        QTest::addColumn<QStringList>("links");
        QTest::newRow("folder onto a link to a folder outside") << u"sub"_s << QStringList { u"sub"_s };
        QTest::newRow("file onto a link to a file outside") << u"precious.txt"_s << QStringList { u"precious.txt"_s };
        QTest::newRow("file onto a dangling link") << u"gone.txt"_s << QStringList { u"gone.txt (dangling)"_s };
        QTest::newRow("folder merged over an inner link") << u"merged"_s << QStringList { u"merged/inner.txt"_s };
        QTest::newRow("file onto a plain file") << u"plain.txt"_s << QStringList {};
    }
    void linksWhereItemsLand()
    {
        QFETCH(QString, item);
        QFETCH(QStringList, links);
        TestDir dir;
        dir.createFile(u"outside/precious.txt"_s, "precious");
        dir.createFile(u"outside/folder/precious2.txt"_s, "precious2");
        dir.createFile(u"src/sub/precious2.txt"_s, "new");
        dir.createFile(u"src/precious.txt"_s, "new");
        dir.createFile(u"src/gone.txt"_s, "new");
        dir.createFile(u"src/plain.txt"_s, "new");
        dir.createFile(u"src/merged/inner.txt"_s, "new");
        dir.createFile(u"src/merged/only-in-source.txt"_s, "new");
        dir.createLink(u"dst/sub"_s, dir.filePath(u"outside/folder"_s));
        dir.createLink(u"dst/precious.txt"_s, dir.filePath(u"outside/precious.txt"_s));
        dir.createLink(u"dst/gone.txt"_s, dir.filePath(u"outside/nothing-here.txt"_s));
        dir.createFile(u"dst/plain.txt"_s, "old");
        dir.createLink(u"dst/merged/inner.txt"_s, dir.filePath(u"outside/precious.txt"_s));
        dir.createLink(u"dst/merged/not-in-source.txt"_s, dir.filePath(u"outside/precious.txt"_s));
        const QString path = dir.filePath(u"src/"_s + item);
        const FileItem source = onDisk(path, QFileInfo(path).isDir());
        QCOMPARE(namesOf(locallanding::linksWhereItemsLand({ source }, onDisk(dir.filePath(u"dst"_s), true))), links);
        // Another rclone's disk is not this one: nothing is looked at.
        selectConnection(u"http://192.0.2.1:5572/"_s);
        QVERIFY(locallanding::linksWhereItemsLand({ source }, onDisk(dir.filePath(u"dst"_s), true)).isEmpty());
    }

    // A folder placed into a place that leads into itself, by its name or through a link, is told apart from a
    // place beside it.
    void placesIntoItself_data()
    {
        QTest::addColumn<QString>("into");
        QTest::addColumn<bool>("itself");
        QTest::newRow("a link to the folder itself") << u"links/link-to-loopA"_s << true;
        QTest::newRow("a link to a folder inside it") << u"links/link-to-inner"_s << true;
        QTest::newRow("its own subfolder") << u"loopA/inner"_s << true;
        QTest::newRow("a link to its parent") << u"links/link-to-top"_s << false;
        QTest::newRow("a folder beside it") << u"links"_s << false;
    }
    void placesIntoItself()
    {
        QFETCH(QString, into);
        QFETCH(bool, itself);
        TestDir dir;
        dir.createFile(u"top/loopA/inner/x.txt"_s, "x");
        dir.createLink(u"top/links/link-to-loopA"_s, dir.filePath(u"top/loopA"_s));
        dir.createLink(u"top/links/link-to-inner"_s, dir.filePath(u"top/loopA/inner"_s));
        dir.createLink(u"top/links/link-to-top"_s, dir.filePath(u"top"_s));
        const FileItem loopA = onDisk(dir.filePath(u"top/loopA"_s), true);
        QCOMPARE(locallanding::placesIntoItself(loopA, onDisk(dir.filePath(u"top/"_s + into), true)), itself);
    }

    // An upload into a folder of this disk, or a download, whose file's name there is a link writes nothing
    // through it and says why; a file beside it is written as usual.
    void transfersNeverWriteThroughALink_data()
    {
        QTest::addColumn<bool>("upload");
        QTest::newRow("upload") << true;
        QTest::newRow("download") << false;
    }
    void transfersNeverWriteThroughALink()
    {
        QFETCH(bool, upload);
        TestDir dir;
        dir.createFile(u"outside/precious.txt"_s, "precious");
        dir.createFile(u"picked/precious.txt"_s, "picked");
        dir.createFile(u"picked/plain.txt"_s, "plain");
        dir.createLink(u"into/precious.txt"_s, dir.filePath(u"outside/precious.txt"_s));
        const QByteArray outsideBefore = TestDir::treeHash(dir.filePath(u"outside"_s));
        RecordingCoreUi ui;
        QSignalSpy ended(&JobStatusNotifier::instance(), &JobStatusNotifier::jobEnded);
        const QList<FileItem> files { onDisk(dir.filePath(u"picked/precious.txt"_s), false, 6),
                                      onDisk(dir.filePath(u"picked/plain.txt"_s), false, 5) };
        if (upload) {
            QList<FileItem> picked = files;
            for (FileItem &file : picked)
                file.Path = u"/"_s + file.Path;
            runTask(FileOperation::upload(ViewRef(), picked, onDisk(dir.filePath(u"into"_s), true)));
        } else {
            runTask(FileOperation::download(ViewRef(), files, dir.filePath(u"into"_s)));
        }
        QTRY_COMPARE_WITH_TIMEOUT(dir.readFile(u"into/plain.txt"_s), QByteArray("plain"), kJobTimeoutMs);
        QTRY_VERIFY_WITH_TIMEOUT(!JobStatusNotifier::instance().hasRunningJobs(), kJobTimeoutMs);
        QVERIFY(QFileInfo(dir.filePath(u"into/precious.txt"_s)).isSymLink());
        QCOMPARE(TestDir::treeHash(dir.filePath(u"outside"_s)), outsideBefore);
        QCOMPARE(ui.windowSnackBars.size(), 1);
        QCOMPARE(ui.windowSnackBars.first().second,
                 u"\"precious.txt\" was not written: that name in this folder is a link, and writing there would "
                 "write into what it points to."_s);
    }

    // A folder moved to another file system leaves the link rclone does not move: the source folder keeps
    // it, no removal of the source is tried, and the run is recorded as failed with what was left, not as
    // a success. Everything else arrived; the link's target outside is untouched.
    void moveLeavingALinkBehindIsFailed()
    {
        if (!m_mountsWhy.isEmpty())
            QSKIP(qPrintable(u"no second file system: "_s + m_mountsWhy));
        TestDir dir;
        dir.createFile(u"outside/precious.txt"_s, "precious");
        dir.createFile(u"src/album/a.txt"_s, "a");
        dir.createFile(u"src/album/deep/b.txt"_s, "b");
        dir.createLink(u"src/album/to-outside"_s, dir.filePath(u"outside"_s));
        const QString other = dir.createDir(u"other"_s);
        const MountsReleased released { m_mounts };
        const QString mounted = m_mounts.mountTmpfs(other, 4 * 1024 * 1024);
        QVERIFY2(mounted.isEmpty(), qPrintable(mounted));
        QDir().mkpath(other + u"/dst"_s);
        const QByteArray outsideBefore = TestDir::treeHash(dir.filePath(u"outside"_s));
        QSignalSpy ended(&JobStatusNotifier::instance(), &JobStatusNotifier::jobEnded);
        runTask(FileOperation::moveFileItems(ViewRef(), { onDisk(dir.filePath(u"src/album"_s), true) },
                                             onDisk(other + u"/dst"_s, true), wholeRemote(u"/"_s),
                                             wholeRemote(u"/"_s)));
        QTRY_COMPARE_WITH_TIMEOUT(ended.size(), 1, kJobTimeoutMs);
        const qint64 id = ended.first().first().toLongLong();
        QCOMPARE(TestDir::tree(other + u"/dst"_s),
                 (QStringList { u"album/"_s, u"album/a.txt"_s, u"album/deep/"_s, u"album/deep/b.txt"_s }));
        QVERIFY(QFileInfo(dir.filePath(u"src/album/to-outside"_s)).isSymLink());
        QCOMPARE(TestDir::treeHash(dir.filePath(u"outside"_s)), outsideBefore);
        QVERIFY(m_proxy->requests(u"operations/rmdir"_s).isEmpty());
        const JobGroupInfoPtr group = JobGroupManager::instance().getJobGroupInfo(u"job/"_s + QString::number(id));
        QVERIFY(group);
        QVERIFY(group->errors > 0);
        QVERIFY2(group->errorMessage.contains(u"Not everything was moved: 1 item remains in"_s)
                     && group->errorMessage.contains(u"to-outside"_s),
                 qPrintable(group->errorMessage));
        const std::optional<DbJobGroupInfo> row = savedRow(id);
        QVERIFY(row);
        QVERIFY(row->get(DbJobGroupInfo::errors) > 0);
        QVERIFY(row->get(DbJobGroupInfo::errorMessage).value_or(QString()).contains(u"to-outside"_s));
    }

    // A copy or move onto a full file system fails: the source keeps what did not arrive (a failed move
    // removes nothing more there, not even its folder), and the record names the files left incomplete under their
    // final names, so that none passes for a copy.
    void fullDiskFailureNamesWhatIsLeft_data()
    {
        QTest::addColumn<bool>("move");
        QTest::addColumn<bool>("folder");
        QTest::newRow("folder copy") << false << true;
        QTest::newRow("file copy") << false << false;
        QTest::newRow("folder move") << true << true;
    }
    void fullDiskFailureNamesWhatIsLeft()
    {
        QFETCH(bool, move);
        QFETCH(bool, folder);
        if (!m_mountsWhy.isEmpty())
            QSKIP(qPrintable(u"no small file system: "_s + m_mountsWhy));
        TestDir dir;
        dir.createFile(u"src/album/a.txt"_s, "a");
        dir.createFile(u"src/album/big.bin"_s, QByteArray(600 * 1024, 'b'));
        const QString small = dir.createDir(u"small"_s);
        const MountsReleased released { m_mounts };
        const QString mounted = m_mounts.mountTmpfs(small, 256 * 1024);
        QVERIFY2(mounted.isEmpty(), qPrintable(mounted));
        const QByteArray sourceBefore = TestDir::treeHash(dir.filePath(u"src"_s));
        const FileItem item = folder ? onDisk(dir.filePath(u"src/album"_s), true)
                                     : onDisk(dir.filePath(u"src/album/big.bin"_s), false, 600 * 1024);
        QSignalSpy ended(&JobStatusNotifier::instance(), &JobStatusNotifier::jobEnded);
        if (move)
            runTask(FileOperation::moveFileItems(ViewRef(), { item }, onDisk(small, true), wholeRemote(u"/"_s),
                                                 wholeRemote(u"/"_s)));
        else
            runTask(FileOperation::copyFileItems(ViewRef(), { item }, onDisk(small, true), wholeRemote(u"/"_s)));
        QTRY_COMPARE_WITH_TIMEOUT(ended.size(), 1, kJobTimeoutMs);
        const qint64 id = ended.first().first().toLongLong();
        if (move) {
            // What did arrive has left; the file that did not is whole where it was, with its folder.
            QCOMPARE(TestDir::tree(dir.filePath(u"src"_s)), (QStringList { u"album/"_s, u"album/big.bin"_s }));
            QCOMPARE(dir.readFile(u"src/album/big.bin"_s), QByteArray(600 * 1024, 'b'));
            QCOMPARE(QFileInfo(small + u"/album/a.txt"_s).size(), 1);
        } else {
            QCOMPARE(TestDir::treeHash(dir.filePath(u"src"_s)), sourceBefore);
        }
        QVERIFY(m_proxy->requests(u"operations/rmdir"_s).isEmpty());
        const JobGroupInfoPtr group = JobGroupManager::instance().getJobGroupInfo(u"job/"_s + QString::number(id));
        QVERIFY(group);
        QVERIFY(group->errors > 0);
        QVERIFY2(group->errorMessage.contains(u"Left incomplete where the copy failed: "_s)
                     && group->errorMessage.contains(u"big.bin (0 B / 600 KB)"_s),
                 qPrintable(group->errorMessage));
        const std::optional<DbJobGroupInfo> row = savedRow(id);
        QVERIFY(row);
        QVERIFY(row->get(DbJobGroupInfo::errorMessage).value_or(QString()).contains(u"big.bin (0 B / 600 KB)"_s));
    }

private:
    RcloneDaemon m_rclone;
    PrivateMounts m_mounts;
    QString m_mountsWhy;
    std::unique_ptr<TestWorld> m_world;
    std::unique_ptr<RecordingRcProxy> m_proxy;
};

QTEST_MAIN(tst_LocalLanding)
#include "tst_LocalLanding.moc"
