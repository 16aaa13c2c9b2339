/*
 * Drives FileOperation end to end and checks each operation from three sides: the rc requests it
 * sent, the groups and folder refreshes held by the job monitor, and the files left behind. One
 * rclone daemon serves the whole run, while each case gets a new TestWorld and a new recording
 * proxy, and the app's connection is pointed at that proxy so that requests can be counted.
 * JobStatusNotifier and JobGroupManager are shared singletons, so init and cleanup reset the
 * monitor, and cleanup first waits until no job is running. A typical case builds a temporary
 * tree, reaches it through an alias remote, runs the operation with runTask, checks the requests,
 * waits for the jobs to end and then compares the tree.
 */
#include "controller/icloud/ICloudProvider.h"
#include "controller/jobs/CoreStatsNotifier.h"
#include "controller/jobs/CoreTransferredNotifier.h"
#include "controller/jobs/FileOperation.h"
#include "controller/jobs/JobGroupManager.h"
#include "controller/jobs/JobRunner.h"
#include "controller/jobs/JobStatusNotifier.h"
#include "controller/settings/SettingsController.h"
#include "db/DbJobGroupInfo.h"
#include "db/History.h"
#include "db/Job.h"
#include "model/JobConfig.h"
#include "model/RemoteItem.h"
#include "support/ApiTestSupport.h"
#include "support/FakeICloud.h"
#include "support/JobEndWatcher.h"
#include "support/MonitorReset.h"
#include "support/RcloneDaemon.h"
#include "support/RecordingRcProxy.h"
#include "support/RunTask.h"
#include "support/SettledWait.h"
#include "support/TestDir.h"
#include "support/TestFileItems.h"
#include "support/TestWorld.h"
#include "util/Global.h"
#include "util/secure/SecureSharedPreferences.h"

#include "lumafold/AppleEndpoints.h"
#include "lumafold/ICloudSession.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QSignalSpy>
#include <QTest>

#include <memory>

using namespace Qt::Literals::StringLiterals;

namespace {

// Upper limit in milliseconds for waits on rclone's work. The waits return as soon as their
// condition holds, so a passing case does not spend this time; most follow-up waits, for a refresh
// or a database row, use the shorter 10000.
constexpr int kJobTimeoutMs = 60000;

// An item of a listing of the remote: its parent folder is set as a listing sets it.
FileItem itemOf(const QString &remote, const QString &path, bool isDir)
{
    return testItem(remote, path).folder(isDir).withParent();
}

// An empty path gives the root of the remote, which the cases use both as a copy target and as a
// deletion that must be refused.
FileItem folderOf(const QString &remote, const QString &path)
{
    return itemOf(remote, path, true);
}

// Reads the monitor's state as it is now, not a history of it. Entries have the form
// remote:folder, for example mem:copied, and appear some time after the job that touched the
// folder, so callers poll this instead of reading it once.
QStringList publishedPaths()
{
    QStringList paths;
    for (const JobStatusItem &item : JobStatusNotifier::instance().state())
        paths << item.path;
    return paths;
}

// Group keys are the word job, a slash and the number, so id 12 is looked up as job/12. Several
// callers dereference the result at once and therefore must pass the id of a group that is still
// registered.
JobGroupInfoPtr groupOf(qint64 id)
{
    return JobGroupManager::instance().getJobGroupInfo(u"job/"_s + QString::number(id));
}

// Folds a task without a result and a failed lookup into one empty answer, so a caller can poll
// has_value() until the row has been written.
std::optional<DbJobGroupInfo> savedRow(const QString &key)
{
    const auto row = runTask(DbJobGroupInfo::getByJobGroupIdString(key));
    if (!row || !row->ok())
        return std::nullopt;
    return row->value();
}

} // namespace

// The explorer's file operations against a real rclone: which rc calls they make, what they register
// with the job monitor, the trees they leave, and the retry of finished groups.
class tst_FileOperation : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        // Moves Qt's standard paths to their test locations. It comes before the daemon and the
        // first TestWorld, so that neither can resolve a path in the user's real settings or data
        // folders.
        QStandardPaths::setTestModeEnabled(true);
        QVERIFY2(m_rclone.start(), m_rclone.output().constData());
        // The daemon lives for the whole run, and a memory remote keeps its content in the
        // daemon's process, so what one case puts into mem: is still there for the next. A new
        // case should choose folder names that do not collide.
        QVERIFY(m_rclone.createMemoryRemote(u"mem"_s));
    }
    void init()
    {
        // Built anew for each case, so that settings, database rows and picked files of one case
        // do not reach the next.
        m_world = std::make_unique<TestWorld>();
        QVERIFY(m_world->isReady());
        resetTransferMonitor();
        // The proxy needs the daemon's port, so initTestCase must have started the daemon. It must
        // also be listening before its address is handed to the connection below.
        m_proxy = std::make_unique<RecordingRcProxy>(quint16(m_rclone.port()));
        QVERIFY(m_proxy->listen());
        // The app now talks to the proxy with the daemon's own user and password. Calls made
        // through m_rclone itself are not recorded, which is why a case can create remotes and
        // still expect an empty request list.
        selectConnection(m_proxy->address(), m_rclone.user(), m_rclone.password());
    }
    void cleanup()
    {
        // Every job of the case has ended before the next case counts requests.
        QTRY_VERIFY_WITH_TIMEOUT(!JobStatusNotifier::instance().hasRunningJobs(), kJobTimeoutMs);
        // Tears down in the reverse order of init: the monitor is emptied while the proxy and the
        // world still exist.
        resetTransferMonitor();
        m_proxy.reset();
        m_world.reset();
    }

    // A folder and two files from a local folder to a memory remote: one sync/copy, two copyfile, each
    // registered with the target folder to refresh; the tree arrives.
    void copyFolderAndFilesToMemoryRemote()
    {
        TestDir dir;
        dir.createFile(u"src/album/x.txt"_s, "x");
        dir.createFile(u"src/album/deep/y.txt"_s, "y");
        dir.createFile(u"src/a.txt"_s, "a");
        dir.createFile(u"src/b.txt"_s, "b");
        const QString fs = m_rclone.aliasFor(dir);
        // fs is the name of an alias remote that points at the temporary folder, so src/album here
        // is the folder of that path on disk.
        const QList<FileItem> items { itemOf(fs, u"src/album"_s, true), itemOf(fs, u"src/a.txt"_s, false),
                                      itemOf(fs, u"src/b.txt"_s, false) };
        const auto last = runTask(
            FileOperation::copyFileItems(ViewRef(), items, folderOf(u"mem"_s, u"copied"_s), wholeRemote(u"mem"_s)));
        // The answer is a job id above zero when something was started and -1 when nothing was, as
        // the empty selection at the end of this case shows.
        QVERIFY(last && *last > 0);
        QCOMPARE(m_proxy->requests(u"sync/copy"_s).size(), 1);
        const auto copies = m_proxy->requests(u"operations/copyfile"_s);
        QCOMPARE(copies.size(), 2);
        // sync/copy copies the content of the source folder, so the target has to name album
        // itself. With mem:copied as the target, x.txt would land directly in copied.
        QCOMPARE(m_proxy->requests(u"sync/copy"_s).first().body.value(u"dstFs"_s).toString(), u"mem:copied/album"_s);

        QTRY_VERIFY_WITH_TIMEOUT(!JobStatusNotifier::instance().hasRunningJobs(), kJobTimeoutMs);
        // A memory remote has no tree on disk to compare, so rclone is asked for a recursive
        // listing. Its paths start at the root of mem:, hence the copied/ in front of each
        // expected entry.
        const QJsonObject listing = m_rclone.call(u"operations/list"_s,
                                                  { { u"fs"_s, u"mem:"_s },
                                                    { u"remote"_s, u"copied"_s },
                                                    { u"opt"_s, QJsonObject { { u"recurse"_s, true } } } });
        QStringList arrived;
        for (const QJsonValue &entry : listing.value(u"list"_s).toArray())
            arrived << entry.toObject().value(u"Path"_s).toString();
        // The order of a listing is not part of what is tested, so both sides are compared sorted.
        arrived.sort();
        QCOMPARE(arrived,
                 (QStringList { u"copied/a.txt"_s, u"copied/album"_s, u"copied/album/deep"_s,
                                u"copied/album/deep/y.txt"_s, u"copied/album/x.txt"_s, u"copied/b.txt"_s }));
        // The refresh is published after the end of the jobs, so it needs a wait of its own.
        QTRY_VERIFY_WITH_TIMEOUT(publishedPaths().contains(u"mem:copied"_s), 10000);

        // Each group keeps what a retry needs: the folder as its source, a file's name beside its folder.
        const QList<JobGroupInfoPtr> groups = JobGroupManager::instance().allJobGroupInfos();
        // One group for each job: the folder and the two files are not merged into one.
        QCOMPARE(groups.size(), 3);
        int folders = 0;
        for (const JobGroupInfoPtr &group : groups) {
            if (group->isDirectory) {
                ++folders;
                // The two shapes differ on purpose. For the folder srcRemote holds the whole path
                // and srcPath is empty; the file src/a.txt is split into fs:src and a.txt. The
                // destination follows the same pattern: the folder's own target against the folder
                // that receives the file.
                QCOMPARE(group->srcRemote, fs + u":src/album"_s);
                QVERIFY(group->srcPath.isEmpty());
                QCOMPARE(group->dstRemote, u"mem:copied/album"_s);
            } else {
                QCOMPARE(group->srcRemote, fs + u":src"_s);
                QVERIFY(group->srcPath == u"a.txt"_s || group->srcPath == u"b.txt"_s);
                QCOMPARE(group->dstRemote, u"mem:copied"_s);
            }
        }
        // Guards the loop above: without this count three file groups would pass it, and the
        // folder's checks would never run.
        QCOMPARE(folders, 1);

        // A target at the remote's root: the destination path is the item's name.
        QVERIFY(runTask(FileOperation::copyFileItems(ViewRef(), { itemOf(fs, u"src/a.txt"_s, false) },
                                                     folderOf(u"mem"_s, QString()), wholeRemote(u"mem"_s))));
        // The two earlier copyfile requests are still recorded, so the newest one is read. Joining
        // an empty folder with the name must give a.txt without a slash in front; this checks the
        // request alone, not the arrival of the file.
        QCOMPARE(m_proxy->requests(u"operations/copyfile"_s).last().body.value(u"dstRemote"_s).toString(), u"a.txt"_s);
        QCOMPARE(
            runTask(FileOperation::copyFileItems(ViewRef(), {}, folderOf(u"mem"_s, QString()), wholeRemote(u"mem"_s))),
            -1);
    }

    // A moved folder leaves no source folder behind (also with sub-folders); a moved file leaves its
    // folder, which is listed again after the last job.
    void moveFolderAndFile()
    {
        TestDir dir;
        dir.createFile(u"src/album/x.txt"_s, "x");
        dir.createFile(u"src/album/deep/y.txt"_s, "y");
        dir.createFile(u"src/a.txt"_s, "a");
        // The target exists beforehand, so its presence in the tree says nothing; what counts is
        // what arrives in it.
        dir.createDir(u"dst"_s);
        const QString fs = m_rclone.aliasFor(dir);
        QVERIFY(runTask(FileOperation::moveFileItems(
            ViewRef(), { itemOf(fs, u"src/album"_s, true), itemOf(fs, u"src/a.txt"_s, false) }, folderOf(fs, u"dst"_s),
            wholeRemote(fs), wholeRemote(fs))));
        QCOMPARE(m_proxy->requests(u"sync/move"_s).size(), 1);
        QCOMPARE(m_proxy->requests(u"operations/movefile"_s).size(), 1);
        QTRY_VERIFY_WITH_TIMEOUT(!JobStatusNotifier::instance().hasRunningJobs(), kJobTimeoutMs);
        // The tree marks folders with a trailing slash. src/ stays although it is now empty,
        // because its content was chosen and not the folder itself, while src/album must be gone
        // together with its sub-folder deep.
        const QStringList moved { u"dst/"_s,
                                  u"dst/a.txt"_s,
                                  u"dst/album/"_s,
                                  u"dst/album/deep/"_s,
                                  u"dst/album/deep/y.txt"_s,
                                  u"dst/album/x.txt"_s,
                                  u"src/"_s };
        // Polled instead of compared once, because removing the emptied source folder belongs to
        // the completion of the move and comes after the files have been transferred.
        SETTLED_TRY_COMPARE_TEXT(u"the folders after the moves"_s, TestDir::tree(dir.path()).join(u' '),
                                 moved.join(u' '), jobwaits::monitorIdle(), jobwaits::monitorReport(), 10000);
        SETTLED_TRY_VERIFY(u"the target listed again"_s, publishedPaths().contains(fs + u":dst"_s),
                           jobwaits::monitorIdle(), jobwaits::monitorReport(), 10000);
        // The source needs its refresh as well as the target, or a view that shows src would keep
        // listing the moved items.
        SETTLED_TRY_VERIFY(u"the source listed again"_s, publishedPaths().contains(fs + u":src"_s),
                           jobwaits::monitorIdle(), jobwaits::monitorReport(), 10000);
    }

    void movedItemEndsOnceAndListsBothFolders_data()
    {
        QTest::addColumn<bool>("isDir");
        QTest::newRow("folder") << true;
        QTest::newRow("file") << false;
    }
    // A move is registered for its target and its source folder, yet it is one job: the monitor ends it
    // once (one end signal, after its completion has removed an emptied source folder) and lists both
    // folders again, the source without the moved item.
    void movedItemEndsOnceAndListsBothFolders()
    {
        QFETCH(bool, isDir);
        TestDir dir;
        dir.createFile(u"src/album/x.txt"_s, "x");
        dir.createFile(u"src/a.txt"_s, "a");
        dir.createDir(u"dst"_s);
        const QString fs = m_rclone.aliasFor(dir);
        const QString moved = isDir ? u"album"_s : u"a.txt"_s;
        // The name in the form the tree uses: album/ for the folder, a.txt for the file. The
        // checks at the end of the case look for this text in both folders.
        const QString entry = isDir ? moved + u"/"_s : moved;
        // Attached before the move starts, so that the end of a very quick job is counted too.
        QSignalSpy ended(&JobStatusNotifier::instance(), &JobStatusNotifier::jobEnded);
        // What the source folder holds when it is published for listing again.
        std::optional<QStringList> sourceAtRefresh;
        // Context object for the connection below. It is declared after the locals the lambda
        // refers to and is therefore destroyed before them, which cuts the connection while those
        // references are still valid.
        QObject scope;
        connect(&JobStatusNotifier::instance(), &JobStatusNotifier::changed, &scope, [&] {
            // Keeps the first publication alone. If the source were published before the moved
            // item was gone, a later change of state could not overwrite that evidence, and the
            // check at the end would fail.
            if (!sourceAtRefresh && publishedPaths().contains(fs + u":src"_s))
                sourceAtRefresh = TestDir::tree(dir.filePath(u"src"_s));
        });
        QVERIFY(runTask(FileOperation::moveFileItems(ViewRef(), { itemOf(fs, u"src/"_s + moved, isDir) },
                                                     folderOf(fs, u"dst"_s), wholeRemote(fs), wholeRemote(fs))));
        SETTLED_TRY_VERIFY(u"the target listed again"_s, publishedPaths().contains(fs + u":dst"_s),
                           jobwaits::monitorIdle(), jobwaits::monitorReport(), kJobTimeoutMs);
        // Waits for the snapshot taken in the lambda, not for the published path, because the
        // snapshot is dereferenced further down.
        SETTLED_TRY_VERIFY(u"the source listed again"_s, sourceAtRefresh.has_value(), jobwaits::monitorIdle(),
                           jobwaits::monitorReport(), 10000);
        // Every status loop has ended: no later end can come.
        SETTLED_TRY_VERIFY(u"the end of every status loop"_s, JobStatusNotifier::instance().activeCount() == 0,
                           !JobStatusNotifier::instance().hasRunningJobs(), jobwaits::monitorReport(), kJobTimeoutMs);
        QCOMPARE(ended.size(), 1);
        // The signal's first argument is the job's id. It must lead to a registered group, which
        // shows that the end belongs to the move itself.
        const qint64 id = ended.first().first().toLongLong();
        QVERIFY(groupOf(id));
        QVERIFY2(!sourceAtRefresh->contains(entry), qPrintable(sourceAtRefresh->join(u' ')));
        QVERIFY(TestDir::tree(dir.filePath(u"dst"_s)).contains(entry));
    }

    // Deleting files with glob characters in their names removes exactly those files; a folder is
    // purged, a single file deleted with deletefile; nothing selected sends nothing.
    void deleteRemovesOnlyChosenItems()
    {
        TestDir dir;
        // Read as patterns, a*.txt would also match abc.txt, and [x].txt would match x.txt but not
        // itself. The two namesakes below are there to be lost if the names reach rclone without
        // escaping.
        dir.createFile(u"f/a*.txt"_s, "1");
        dir.createFile(u"f/[x].txt"_s, "2");
        dir.createFile(u"f/abc.txt"_s, "3");
        dir.createFile(u"f/x.txt"_s, "4");
        dir.createFile(u"f/sub/in.txt"_s, "5");
        const QString fs = m_rclone.aliasFor(dir);
        const auto id = runTask(FileOperation::deleteFileItems(
            ViewRef(), { itemOf(fs, u"f/a*.txt"_s, false), itemOf(fs, u"f/[x].txt"_s, false) }, wholeRemote(fs)));
        QVERIFY(id && *id > 0);
        // Two files of the same folder go out together as one operations/delete, while a single
        // file takes operations/deletefile, as the second half of the case shows.
        QCOMPARE(m_proxy->requests(u"operations/delete"_s).size(), 1);
        QTRY_VERIFY_WITH_TIMEOUT(!JobStatusNotifier::instance().hasRunningJobs(), kJobTimeoutMs);
        QCOMPARE(TestDir::tree(dir.filePath(u"f"_s)),
                 (QStringList { u"abc.txt"_s, u"sub/"_s, u"sub/in.txt"_s, u"x.txt"_s }));

        // Requests add up until they are cleared, so without this the counts below would include
        // the first deletion, and the check for zero operations/delete would fail.
        m_proxy->clear();
        QVERIFY(runTask(FileOperation::deleteFileItems(
            ViewRef(), { itemOf(fs, u"f/sub"_s, true), itemOf(fs, u"f/x.txt"_s, false) }, wholeRemote(fs))));
        QCOMPARE(m_proxy->requests(u"operations/purge"_s).size(), 1);
        QCOMPARE(m_proxy->requests(u"operations/deletefile"_s).size(), 1);
        QCOMPARE(m_proxy->requests(u"operations/delete"_s).size(), 0);
        QTRY_VERIFY_WITH_TIMEOUT(!JobStatusNotifier::instance().hasRunningJobs(), kJobTimeoutMs);
        // abc.txt was in neither choice and is the one entry that must outlive both deletions.
        QCOMPARE(TestDir::tree(dir.filePath(u"f"_s)), (QStringList { u"abc.txt"_s }));
        QTRY_VERIFY_WITH_TIMEOUT(publishedPaths().contains(fs + u":f"_s), 10000);

        m_proxy->clear();
        // With nothing selected the answer is -1 even though no place is given at all, and the
        // empty request list shows that rclone was not asked.
        QCOMPARE(runTask(FileOperation::deleteFileItems(ViewRef(), {}, {})), -1);
        QVERIFY(m_proxy->requests().isEmpty());
    }

    // Files chosen in several folders, or on several remotes, are each deleted where they are, never a
    // namesake below the first item's folder.
    void deleteAcrossFolders()
    {
        TestDir dir;
        dir.createFile(u"a/one.txt"_s, "1");
        // The trap of this case: b/two.txt taken relative to a, the folder of the first item,
        // would become a/b/two.txt and delete this file instead.
        dir.createFile(u"a/b/two.txt"_s, "namesake");
        dir.createFile(u"b/two.txt"_s, "2");
        dir.createFile(u"c/sub/in.txt"_s, "3");
        TestDir other;
        // The second tree has the same a/one.txt as the first, so an item sent to the wrong remote
        // would find something to delete there.
        other.createFile(u"a/one.txt"_s, "4");
        other.createFile(u"a/keep.txt"_s, "5");
        const QString fs = m_rclone.aliasFor(dir);
        const QString otherFs = m_rclone.aliasFor(other);
        const auto last = runTask(
            FileOperation::deleteFileItems(ViewRef(),
                                           { itemOf(fs, u"a/one.txt"_s, false), itemOf(fs, u"b/two.txt"_s, false),
                                             itemOf(fs, u"c/sub"_s, true), itemOf(otherFs, u"a/one.txt"_s, false) },
                                           wholeRemote(fs) + wholeRemote(otherFs)));
        // The selection spans two remotes, so the chosen places of both are joined; an item is
        // allowed when it lies in one of them.
        QVERIFY(last && *last > 0);
        QTRY_VERIFY_WITH_TIMEOUT(!JobStatusNotifier::instance().hasRunningJobs(), kJobTimeoutMs);
        // Folders that a deletion empties are kept: b/ and c/ remain although nothing is left in
        // them. c/sub was chosen itself and is gone with its content.
        QCOMPARE(TestDir::tree(dir.path()), (QStringList { u"a/"_s, u"a/b/"_s, u"a/b/two.txt"_s, u"b/"_s, u"c/"_s }));
        QCOMPARE(TestDir::tree(other.path()), (QStringList { u"a/"_s, u"a/keep.txt"_s }));
        QTRY_VERIFY_WITH_TIMEOUT(publishedPaths().contains(fs + u":b"_s), 10000);
    }

    // A deletion's row names what went: the one file by its own path (its folder stays), several files by
    // the folder that held them, a folder by itself; after the job has ended too.
    void deletionRowNamesWhatWent_data()
    {
        QTest::addColumn<QStringList>("files");
        // Chooses the entry point: true goes through deleteItems, which answers handles, and false
        // through deleteFileItems, which answers one id.
        QTest::addColumn<bool>("single");
        QTest::addColumn<QString>("source");
        QTest::newRow("one file of a list") << QStringList { u"keep/a.txt"_s } << false << u"keep/a.txt"_s;
        QTest::newRow("one file alone") << QStringList { u"keep/a.txt"_s } << true << u"keep/a.txt"_s;
        // A file at the top has no folder in its path, so the row must read fs:top.txt and not
        // just the root of the remote.
        QTest::newRow("one file at the top") << QStringList { u"top.txt"_s } << false << u"top.txt"_s;
        QTest::newRow("two files") << QStringList { u"keep/a.txt"_s, u"keep/b.txt"_s } << false << u"keep"_s;
        // In this table a trailing slash marks a folder. The loop in the test cuts it off again,
        // so keep/ becomes the path keep with the folder flag set.
        QTest::newRow("a folder") << QStringList { u"keep/"_s } << true << u"keep"_s;
    }
    void deletionRowNamesWhatWent()
    {
        QFETCH(QStringList, files);
        QFETCH(bool, single);
        QFETCH(QString, source);
        TestDir dir;
        dir.createFile(u"keep/a.txt"_s, "a");
        dir.createFile(u"keep/b.txt"_s, "b");
        dir.createFile(u"top.txt"_s, "t");
        const QString fs = m_rclone.aliasFor(dir);
        QList<FileItem> items;
        for (const QString &file : std::as_const(files))
            items << itemOf(fs, file.endsWith(u'/') ? file.chopped(1) : file, file.endsWith(u'/'));
        // single: through the deletion that answers the followed handles, as the compare window's.
        std::optional<qint64> id;
        if (single) {
            const auto handles = runTask(FileOperation::deleteItems(ViewRef(), items, wholeRemote(fs)));
            // One item must give one handle, and it has to be followed by the monitor, since the
            // group is looked up by its id below.
            QVERIFY(handles && handles->size() == 1 && handles->first().followed());
            id = handles->first().id;
        } else {
            id = runTask(FileOperation::deleteFileItems(ViewRef(), items, wholeRemote(fs)));
        }
        QVERIFY(id && *id > 0);
        const QString expected = fs + u':' + source;
        // Compared here and again after the job has ended, since the end of a job also updates its
        // group and must not replace the name.
        QCOMPARE(groupOf(*id)->srcRemote, expected);
        QTRY_VERIFY_WITH_TIMEOUT(!JobStatusNotifier::instance().hasRunningJobs(), kJobTimeoutMs);
        QCOMPARE(groupOf(*id)->srcRemote, expected);
        QVERIFY(!QFileInfo::exists(dir.filePath(files.first())));
        // The folder behind the remote must survive each of these deletions, including the one of
        // a file at its top.
        QVERIFY(QFileInfo::exists(dir.path()));
    }

    // rclone resolves "..": an item whose path leads to its remote's root, or above it, is not deleted,
    // and the others of the same choice still are.
    void deleteRefusesTheRootAndAbove()
    {
        TestDir dir;
        dir.createFile(u"inner/f/a.txt"_s, "a");
        dir.createFile(u"inner/f/b.txt"_s, "b");
        dir.createFile(u"outside/keep.txt"_s, "k");
        // The remote's root is one level below the temporary folder. A path that climbs above the
        // root therefore reaches outside/, a real folder whose loss the final comparison would
        // show.
        QVERIFY(m_rclone.createAliasRemote(u"inner"_s, dir.filePath(u"inner"_s)));
        const QString fs = u"inner"_s;
        // f/.. resolves to the root itself, the same target as the empty path in the next call.
        // The chosen place is the whole remote, so these refusals do not depend on a narrower
        // choice.
        QCOMPARE(runTask(FileOperation::deleteFileItems(ViewRef(), { folderOf(fs, u"f/.."_s) }, wholeRemote(fs))), -1);
        QCOMPARE(runTask(FileOperation::deleteFileItems(ViewRef(), { folderOf(fs, QString()) }, wholeRemote(fs))), -1);
        QCOMPARE(runTask(FileOperation::deleteFileItems(ViewRef(), { itemOf(fs, u"../outside/keep.txt"_s, false) },
                                                        wholeRemote(fs))),
                 -1);
        // Both paths hide their target behind extra segments: ./f/.. is the root, and
        // f/../../outside is ../outside. With no item left to delete, the whole call answers -1.
        QCOMPARE(runTask(FileOperation::deleteFileItems(
                     ViewRef(), { folderOf(fs, u"./f/.."_s), folderOf(fs, u"f/../../outside"_s) }, wholeRemote(fs))),
                 -1);
        // The refusals must come before rclone is asked, so nothing may have been recorded up to
        // here.
        QVERIFY(m_proxy->requests().isEmpty());

        // A mixed choice: the first item is dropped, and the second still goes out. Its path is
        // sent in resolved form, so f/./a.txt becomes f/a.txt.
        const auto id = runTask(FileOperation::deleteFileItems(
            ViewRef(), { folderOf(fs, u"f/.."_s), itemOf(fs, u"f/./a.txt"_s, false) }, wholeRemote(fs)));
        QVERIFY(id && *id > 0);
        QTRY_VERIFY_WITH_TIMEOUT(!JobStatusNotifier::instance().hasRunningJobs(), kJobTimeoutMs);
        QCOMPARE(m_proxy->requests(u"operations/purge"_s).size(), 0);
        QCOMPARE(m_proxy->requests(u"operations/deletefile"_s).first().body.value(u"remote"_s).toString(),
                 u"f/a.txt"_s);
        // b.txt shows that neither f nor the root was purged, and keep.txt that nothing above the
        // root was touched.
        QCOMPARE(
            TestDir::tree(dir.path()),
            (QStringList { u"inner/"_s, u"inner/f/"_s, u"inner/f/b.txt"_s, u"outside/"_s, u"outside/keep.txt"_s }));
    }

    // A new folder and a renamed file and folder on disk; off a bucket store a folder rename neither
    // creates the new folder first nor removes the old one.
    void renameAndNewFolder()
    {
        TestDir dir;
        dir.createFile(u"p/a.txt"_s, "a");
        dir.createFile(u"p/old/x.txt"_s, "x");
        const QString fs = m_rclone.aliasFor(dir);
        // The parent folder and the new name are given apart; p and made become p/made.
        QVERIFY(runTask(FileOperation::createDirectory(ViewRef(), folderOf(fs, u"p"_s), u"made"_s)));
        QVERIFY(runTask(
            FileOperation::renameFileItem(ViewRef(), itemOf(fs, u"p/a.txt"_s, false), u"b.txt"_s, wholeRemote(fs))));
        QVERIFY(
            runTask(FileOperation::renameFileItem(ViewRef(), itemOf(fs, u"p/old"_s, true), u"new"_s, wholeRemote(fs))));
        // This one mkdir belongs to createDirectory. A second one, or an rmdir, would come from
        // the folder rename.
        QCOMPARE(m_proxy->requests(u"operations/mkdir"_s).size(), 1);
        QCOMPARE(m_proxy->requests(u"operations/rmdir"_s).size(), 0);
        QTRY_VERIFY_WITH_TIMEOUT(!JobStatusNotifier::instance().hasRunningJobs(), kJobTimeoutMs);
        QCOMPARE(TestDir::tree(dir.filePath(u"p"_s)),
                 (QStringList { u"b.txt"_s, u"made/"_s, u"new/"_s, u"new/x.txt"_s }));
        QTRY_VERIFY_WITH_TIMEOUT(publishedPaths().contains(fs + u":p"_s), 10000);
    }

    // Copies of a missing folder and a missing file fail; once the sources are back, retrying the
    // groups copies the folder as a folder and the file into the target folder under its own name. Loaded
    // back from the database (which keeps no request), the same groups decline and send nothing.
    void failedCopyRetriedAfterRestore()
    {
        TestDir dir;
        // The target exists but the sources do not, so both copies start and then fail in rclone.
        dir.createDir(u"target"_s);
        const QString fs = m_rclone.aliasFor(dir);
        const QList<FileItem> items { itemOf(fs, u"src/album"_s, true), itemOf(fs, u"src/a.txt"_s, false) };
        // Created before the copies, since jobs without a source can end almost at once.
        QSignalSpy ended(&JobStatusNotifier::instance(), &JobStatusNotifier::jobEnded);
        const auto last
            = runTask(FileOperation::copyFileItems(ViewRef(), items, folderOf(fs, u"target"_s), wholeRemote(fs)));
        QVERIFY(last && *last > 0);
        // Waits for both ends, because the errors are read straight afterwards and a group may get
        // its count as late as the end of its job.
        const settledwait::Outcome both = jobwaits::waitForEnds([&ended] { return ended.size(); }, 2, kJobTimeoutMs);
        QVERIFY2(both.met, qPrintable(both.report));
        QList<QString> keys;
        for (const JobGroupInfoPtr &group : JobGroupManager::instance().allJobGroupInfos()) {
            QVERIFY(group->errors > 0);
            keys << group->jobGroupId;
        }
        // The rows are written after the jobs have ended. They must be in the database before the
        // reset below empties the memory, or there would be nothing to load back.
        for (const QString &key : keys)
            QTRY_VERIFY_WITH_TIMEOUT(savedRow(key).has_value(), 10000);

        // These shared pointers keep the original groups, with their requests, alive across the
        // reset. The second half of the case retries them.
        QList<JobGroupInfoPtr> ran;
        for (const QString &key : keys)
            ran << JobGroupManager::instance().getJobGroupInfo(key);

        // Loaded back as at the next start.
        resetTransferMonitor();
        QVERIFY(runTask(CoreTransferredNotifier::instance().loadCompletedJobsFromDatabase()));
        // The sources are restored before the first retries, so a refusal there cannot be blamed
        // on missing files.
        dir.createFile(u"src/album/x.txt"_s, "x");
        dir.createFile(u"src/album/deep/y.txt"_s, "y");
        dir.createFile(u"src/a.txt"_s, "a");
        m_proxy->clear();
        for (const QString &key : keys) {
            const JobGroupInfoPtr restored = JobGroupManager::instance().getJobGroupInfo(key);
            QVERIFY(restored);
            // The missing request is what sets a loaded group apart from the one kept in memory,
            // and it is why the retry on the next line answers false.
            QVERIFY(!restored->request);
            QCOMPARE(runTask(FileOperation::retryJob(ViewRef(), restored)), false);
        }
        QCOMPARE(m_proxy->requests(u"sync/copy"_s).size(), 0);
        QCOMPARE(m_proxy->requests(u"operations/copyfile"_s).size(), 0);
        for (const JobGroupInfoPtr &group : std::as_const(ran)) {
            QVERIFY(group);
            QCOMPARE(runTask(FileOperation::retryJob(ViewRef(), group)), true);
        }
        // The recording was cleared before the refused retries, so these two requests come from
        // the groups kept in memory: one for the folder, one for the file.
        QCOMPARE(m_proxy->requests(u"sync/copy"_s).size(), 1);
        QCOMPARE(m_proxy->requests(u"operations/copyfile"_s).size(), 1);
        QTRY_VERIFY_WITH_TIMEOUT(!JobStatusNotifier::instance().hasRunningJobs(), kJobTimeoutMs);
        // album arrives as a folder and a.txt lies directly in target. A retry that mixed up the
        // two shapes would spill the content of album or create a folder called a.txt.
        QCOMPARE(TestDir::tree(dir.filePath(u"target"_s)),
                 (QStringList { u"a.txt"_s, u"album/"_s, u"album/deep/"_s, u"album/deep/y.txt"_s, u"album/x.txt"_s }));
    }

    // Retrying a deletion deletes exactly what was deleted: the one file, or the folder itself; a
    // deletion of several files (which keeps only their folder) is not retried, and no retry ever
    // purges the folder that held the files.
    void deleteRetryNeverTouchesSiblings()
    {
        TestDir dir;
        dir.createFile(u"keep/a.txt"_s, "a");
        dir.createFile(u"keep/b.txt"_s, "b");
        dir.createFile(u"keep/c.txt"_s, "c");
        // d.txt is in none of the deletions. It would vanish if a deletion or a retry took the
        // folder keep as its target.
        dir.createFile(u"keep/d.txt"_s, "d");
        dir.createFile(u"keep/gone/in.txt"_s, "i");
        const QString fs = m_rclone.aliasFor(dir);
        const auto single = runTask(
            FileOperation::deleteFileItems(ViewRef(), { itemOf(fs, u"keep/a.txt"_s, false) }, wholeRemote(fs)));
        const auto several = runTask(FileOperation::deleteFileItems(
            ViewRef(), { itemOf(fs, u"keep/b.txt"_s, false), itemOf(fs, u"keep/c.txt"_s, false) }, wholeRemote(fs)));
        const auto folder
            = runTask(FileOperation::deleteFileItems(ViewRef(), { itemOf(fs, u"keep/gone"_s, true) }, wholeRemote(fs)));
        // The three ids stand for the three kinds of group that the retries below tell apart.
        QVERIFY(single && *single > 0 && several && *several > 0 && folder && *folder > 0);
        QTRY_VERIFY_WITH_TIMEOUT(!JobStatusNotifier::instance().hasRunningJobs(), kJobTimeoutMs);
        QCOMPARE(TestDir::tree(dir.filePath(u"keep"_s)), (QStringList { u"d.txt"_s }));

        // Puts back something for each retry to delete, though not c.txt. b.txt belongs to the
        // deletion of several files, which must not run again, so it has to be there at the end.
        dir.createFile(u"keep/a.txt"_s, "a");
        dir.createFile(u"keep/b.txt"_s, "b");
        dir.createFile(u"keep/gone/in.txt"_s, "i");
        m_proxy->clear();
        // This group knows the folder keep but not the names b.txt and c.txt, so it cannot be
        // repeated exactly and the retry declines.
        QCOMPARE(runTask(FileOperation::retryJob(ViewRef(), groupOf(*several))), false);
        QCOMPARE(runTask(FileOperation::retryJob(ViewRef(), groupOf(*single))), true);
        QCOMPARE(runTask(FileOperation::retryJob(ViewRef(), groupOf(*folder))), true);
        // A group as loaded back: its request is not known, so nothing is purged.
        auto restored = std::make_shared<JobGroupInfo>(*groupOf(*folder));
        // Works on a copy, so the registered group keeps its request. Without the request and the
        // folder flag, nothing says whether keep/gone was a file or a folder.
        restored->isDirectory = false;
        restored->request.reset();
        QCOMPARE(runTask(FileOperation::retryJob(ViewRef(), restored)), false);
        QTRY_VERIFY_WITH_TIMEOUT(!JobStatusNotifier::instance().hasRunningJobs(), kJobTimeoutMs);
        // a.txt and gone/ went with their own retries; b.txt and d.txt were not to be touched.
        QCOMPARE(TestDir::tree(dir.filePath(u"keep"_s)), (QStringList { u"b.txt"_s, u"d.txt"_s }));
        const auto purges = m_proxy->requests(u"operations/purge"_s);
        // Exactly one purge, aimed at keep/gone. A second would come from the group without a
        // request, and one for keep would take b.txt and d.txt along.
        QCOMPARE(purges.size(), 1);
        QCOMPARE(purges.first().body.value(u"remote"_s).toString(), u"keep/gone"_s);
        QCOMPARE(m_proxy->requests(u"operations/deletefile"_s).first().body.value(u"remote"_s).toString(),
                 u"keep/a.txt"_s);
    }

    // A group that a saved job started is retried by running that job again: exactly that one, not
    // another saved job, and not the group's own texts.
    void retryOfASavedJobsGroupRunsThatJob()
    {
        TestDir dir;
        dir.createFile(u"src/a.txt"_s, "a");
        dir.createDir(u"outA"_s);
        dir.createDir(u"outB"_s);
        const QString fs = m_rclone.aliasFor(dir);
        QList<qint64> ids;
        // Two saved jobs that share the source and differ in title and target. Running the wrong
        // one would leave a file in outA, which is checked at the end.
        for (const QString &out : { u"outA"_s, u"outB"_s }) {
            Job job;
            job.set(Job::title, u"Copy to "_s + out);
            job.set(Job::type, qint64(9));
            job.set(Job::srcRemote, fs);
            job.set(Job::srcPath, u"src"_s);
            job.set(Job::dstRemote, fs);
            job.set(Job::dstPath, out);
            job.set(Job::configJson, JobConfig::newJob().toText());
            job.set(Job::connectionName, u"Test"_s);
            const auto inserted = runTask(Job::insert(job));
            QVERIFY(inserted && inserted->ok());
            ids << inserted->value();
        }
        // The second job is run on purpose: a retry that simply took the first saved job would be
        // caught.
        const auto second = runTask(Job::get(ids.at(1)));
        QVERIFY(second && second->ok());
        QCOMPARE(runTask(runJob(second->value(), ViewRef())), std::optional<bool>(true));
        QTRY_VERIFY_WITH_TIMEOUT(dir.exists(u"outB/a.txt"_s), kJobTimeoutMs);
        QTRY_VERIFY_WITH_TIMEOUT(!JobStatusNotifier::instance().hasRunningJobs(), kJobTimeoutMs);
        JobGroupInfoPtr group;
        for (const JobGroupInfoPtr &candidate : JobGroupManager::instance().allJobGroupInfos()) {
            // jobManagerJobId ties a group to the saved job that started it; this link, not the
            // group's paths, is what the retry should follow.
            if (candidate->jobManagerJobId == ids.at(1))
                group = candidate;
        }
        QVERIFY(group);

        // Without removing the file, the wait after the retry would succeed on the copy left by
        // the first run.
        QVERIFY(QFile::remove(dir.filePath(u"outB/a.txt"_s)));
        m_proxy->clear();
        QCOMPARE(runTask(FileOperation::retryJob(ViewRef(), group)), true);
        QTRY_VERIFY_WITH_TIMEOUT(dir.exists(u"outB/a.txt"_s), kJobTimeoutMs);
        QTRY_VERIFY_WITH_TIMEOUT(!JobStatusNotifier::instance().hasRunningJobs(), kJobTimeoutMs);
        const auto copies = m_proxy->requests(u"sync/copy"_s);
        QCOMPARE(copies.size(), 1);
        QCOMPARE(copies.first().body.value(u"dstFs"_s).toString(), fs + u":outB"_s);
        QVERIFY(!dir.exists(u"outA/a.txt"_s));
        // One entry for the first run and one for the retry, polled because history may be written
        // after the job has ended. The other job has no history, so it was not run.
        QTRY_COMPARE_WITH_TIMEOUT(runTask(History::getHistoryOfJob(ids.at(1)))->value().size(), 2, 10000);
        QVERIFY(runTask(History::getHistoryOfJob(ids.at(0)))->value().isEmpty());
    }

    // The export and import copies take POSIX paths whole: "/tmp/x/job.json" is the root "/" and the
    // path below it, not a drive "/tm".
    void singleFileCopiesWithLocalPaths()
    {
        TestDir dir;
        dir.createFile(u"remote/jobs.json"_s, "{}");
        TestDir local;
        const QString fs = m_rclone.aliasFor(dir);
        // Only a path: the test does not create the folder out, so it has to come into being with
        // the copy.
        const QString exported = local.filePath(u"out/jobs.json"_s);
        // The answer here is 0 on success and not a job id, since the copy is complete when the
        // task ends. That is why the file is checked on the next line without a wait.
        QCOMPARE(runTask(FileOperation::copyRemoteFileToLocal(ViewRef(), itemOf(fs, u"remote/jobs.json"_s, false),
                                                              exported)),
                 0);
        QVERIFY(QFile::exists(exported));
        const QJsonObject body = m_proxy->requests(u"operations/copyfile"_s).first().body;
        QCOMPARE(body.value(u"dstFs"_s).toString(), u"/"_s);
        // The default of true makes a missing field fail, so the request has to say explicitly
        // that it is not asynchronous.
        QCOMPARE(body.value(u"_async"_s).toBool(true), false);

        const QString import = local.createFile(u"in/import.json"_s, "[]");
        QCOMPARE(runTask(FileOperation::copyLocalFileToRemote(ViewRef(), import, folderOf(fs, u"remote"_s))), true);
        QVERIFY(QFile::exists(dir.filePath(u"remote/import.json"_s)));
        // The path is absolute but there is no such file, and the call must report that as false.
        // The relative path below is refused earlier, before a request is sent.
        QCOMPARE(runTask(FileOperation::copyLocalFileToRemote(ViewRef(), local.filePath(u"in/missing.json"_s),
                                                              folderOf(fs, u"remote"_s))),
                 false);

        m_proxy->clear();
        QCOMPARE(
            runTask(FileOperation::copyLocalFileToRemote(ViewRef(), u"relative/x.json"_s, folderOf(fs, u"remote"_s))),
            false);
        QVERIFY(m_proxy->requests().isEmpty());
    }

    // Uploads of picked files and downloads into a local folder; the monitor sees them only while
    // their setting is on, and a downloaded folder is copied into a folder of its own name.
    void uploadAndDownload()
    {
        TestDir dir;
        dir.createFile(u"r/doc.txt"_s, "doc");
        dir.createFile(u"r/album/x.txt"_s, "x");
        dir.createDir(u"up"_s);
        TestDir local;
        const QString picked = local.createFile(u"pick/up.txt"_s, "up");
        const QString downloads = local.createDir(u"downloads"_s);
        const QString fs = m_rclone.aliasFor(dir);
        // Stands in for the file dialog: the upload takes its files from this list.
        m_world->coreUi().filesToPick = { picked };
        QVERIFY(runTask(FileOperation::uploadFilesLocalRclone(ViewRef(), folderOf(fs, u"up"_s))));
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(dir.filePath(u"up/up.txt"_s)), kJobTimeoutMs);
        // The upload is registered as one group, and this count is the base for the check after
        // the downloads.
        QCOMPARE(JobGroupManager::instance().size(), 1);
        const JobGroupInfoPtr upload = JobGroupManager::instance().allJobGroupInfos().first();
        QCOMPARE(upload->srcPath, u"up.txt"_s);
        // The source of an upload is local, so srcRemote is the plain folder path with no remote
        // name in front.
        QCOMPARE(upload->srcRemote, QFileInfo(picked).path());

        // Both settings must be in place before the download is called: the first keeps its jobs
        // out of the monitor, the second says where the files go.
        SettingsController::instance().updateShowDownloadJobs(false);
        SettingsController::instance().updateDefaultDownloadFolder(downloads);
        QVERIFY(runTask(FileOperation::downloadFilesLocalRclone(
            ViewRef(), { itemOf(fs, u"r/doc.txt"_s, false), itemOf(fs, u"r/album"_s, true) })));
        QCOMPARE(m_proxy->requests(u"sync/copy"_s).first().body.value(u"dstFs"_s).toString(), downloads + u"/album"_s);
        // These jobs are not registered, so the monitor cannot tell when they are done; the tree
        // on disk is polled instead.
        QTRY_COMPARE_WITH_TIMEOUT(TestDir::tree(downloads),
                                  (QStringList { u"album/"_s, u"album/x.txt"_s, u"doc.txt"_s }), kJobTimeoutMs);
        // Still one, the upload: two downloads have run and neither left a group.
        QCOMPARE(JobGroupManager::instance().size(), 1);
    }

    // Photos out of the iCloud library (a fake of Apple's services behind the photo cache): each is downloaded
    // into a private folder of its own under the temporary folder with a safe name, copied from there with one
    // copyfile, and its folder removed when the copy has ended; a photo the cache does not know is skipped.
    // Downloads start no job. Without a photos service nothing is copied.
    void iCloudPhotosThroughPrivateFolders()
    {
        TestDir dir;
        dir.createDir(u"photos"_s);
        const QString fs = m_rclone.aliasFor(dir);
        auto remote = std::make_shared<RemoteItem>(u"iCloud Photos"_s, u"lumafold"_s);
        // Builds an item the way a photo listing would, with the name doubling as the path. The
        // shared RemoteItem marks it as one of the photo remote; the ID is what tells photos of
        // the same name apart.
        auto photo = [remote](const QString &id, const QString &name) {
            FileItem item;
            item.ID = id;
            item.Name = name;
            item.Path = name;
            item.Remote = u"iCloud Photos"_s;
            item.remoteItem = remote;
            return item;
        };
        // The three cases: a plain name, a name that would climb two folders up if used as a path,
        // and an ID that the library below does not hold.
        const QList<FileItem> photos { photo(u"A1"_s, u"IMG.jpg"_s), photo(u"A2"_s, u"../../IMG.jpg"_s),
                                       photo(u"unknown"_s, u"lost.jpg"_s) };
        // Runs before the fake is set up, so no photos service can answer, and the result is -1
        // without a single copy.
        QCOMPARE(runTask(FileOperation::copyFileItems(ViewRef(), photos, folderOf(fs, u"photos"_s), wholeRemote(fs))),
                 -1);
        QVERIFY(m_proxy->requests(u"operations/copyfile"_s).isEmpty());

        FakeICloud fake;
        QVERIFY(fake.listen());
        const QDateTime day(QDate(2024, 3, 1), QTime(9, 0), Qt::UTC);
        fake.library = { { u"1"_s, u"IMG.jpg"_s, day, "first photo" },
                         { u"2"_s, u"IMG.jpg"_s, day.addSecs(-3600), "second photo" },
                         { u"3"_s, u"b.jpg"_s, day.addSecs(-7200), "third photo" } };
        ICloudProvider &provider = ICloudProvider::instance();
        const lumafold::AppleEndpoints endpoints = fake.endpoints();
        // The endpoints are captured by value, because the provider keeps this function longer
        // than the statement that creates it.
        provider.setEndpointsFactory([endpoints](const QString &) { return endpoints; });
        QVERIFY(*runTask(
            m_world->secure().setString(u"icloud_session"_s, QString::fromUtf8(fake.storedSession().toJson()))));
        // Fills the photo cache. The endpoints and the stored session are set first, because the
        // resync relies on both, and the copy below finds its photos through the cache.
        QCOMPARE(runTask(provider.resyncICloudPhotos(), 60000), std::optional<bool>(true));

        const auto last = runTask(
            FileOperation::copyFileItems(ViewRef(), photos, folderOf(fs, u"photos"_s), wholeRemote(fs)), 60000);
        QVERIFY(last && *last > 0);
        const auto copies = m_proxy->requests(u"operations/copyfile"_s);
        // Three photos were asked for and two are copied. The unknown one is left out without
        // failing the others.
        QCOMPARE(copies.size(), 2);
        // Canonical form, because a temporary folder is often reached through a symbolic link, as
        // on macOS, and the two paths would then differ as text while naming the same place.
        const QString temp = QDir(Global::tempFolder()).canonicalPath();
        QStringList folders;
        for (const auto &copy : copies) {
            QCOMPARE(copy.body.value(u"srcFs"_s).toString(), u"/"_s);
            const QString source = copy.body.value(u"srcRemote"_s).toString();
            // With / as the source fs, the path may come without its leading slash. It is put
            // back, or QFileInfo would read the path as relative to the working directory.
            const QFileInfo info(source.startsWith(u'/') ? source : u"/"_s + source);
            QVERIFY2(QDir(info.path()).canonicalPath().startsWith(temp + u"/"_s), qPrintable(info.filePath()));
            // The file must lie in a folder of its own and not directly in the temporary folder,
            // because that folder is removed after the copy.
            QVERIFY(info.path() != Global::tempFolder());
            folders << info.path();
        }
        // Separate folders keep photos of the same name from overwriting each other before they
        // are copied.
        QVERIFY(folders[0] != folders[1]);
        QTRY_VERIFY_WITH_TIMEOUT(!JobStatusNotifier::instance().hasRunningJobs(), kJobTimeoutMs);
        // Each slash in the name has become an underscore, so ../../IMG.jpg arrives as
        // .._.._IMG.jpg inside photos instead of two levels higher.
        QCOMPARE(TestDir::tree(dir.filePath(u"photos"_s)), (QStringList { u".._.._IMG.jpg"_s, u"IMG.jpg"_s }));
        QCOMPARE(dir.readFile(u"photos/IMG.jpg"_s), QByteArray("first photo"));
        // The removal follows the end of the copy, so it is polled. Removing the folder earlier
        // would take the source away from a running copy.
        for (const QString &folder : std::as_const(folders))
            QTRY_VERIFY_WITH_TIMEOUT(!QFileInfo::exists(folder), 10000);

        TestDir local;
        m_proxy->clear();
        // The same rule for names applies to a download: a/b.jpg becomes the file a_b.jpg and not
        // a file b.jpg in a new folder a.
        QVERIFY(runTask(FileOperation::download(ViewRef(), { photo(u"A3"_s, u"a/b.jpg"_s) }, local.path()), 60000));
        QCOMPARE(TestDir::tree(local.path()), (QStringList { u"a_b.jpg"_s }));
        // The monitor may still be reading the copies' last statistics; nothing of the download goes to rclone.
        for (const RecordingRcProxy::Request &request : m_proxy->requests())
            QVERIFY2(!request.path.startsWith(u"operations/"_s) && !request.path.startsWith(u"sync/"_s),
                     qPrintable(request.path));
    }

    void splitFsPathForApi_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("apiFs");
        QTest::addColumn<QString>("apiPath");
        QTest::newRow("remote") << u"gdrive:photos/a.jpg"_s << u"gdrive"_s << u"photos/a.jpg"_s;
        QTest::newRow("posix") << u"/Users/x"_s << u"/"_s << u"Users/x"_s;
        // A single letter before the colon is a Windows drive, not a remote called C, and the
        // slash after it stays with the fs part.
        QTest::newRow("drive") << u"C:/Users/x"_s << u"C:/"_s << u"Users/x"_s;
        // Without a colon the first segment is taken as the remote and the rest as the path.
        QTest::newRow("no colon") << u"plain/a"_s << u"plain"_s << u"a"_s;
        QTest::newRow("root") << u"mem:"_s << u"mem"_s << QString();
        // The first colon is the one that divides; later ones belong to the file's name.
        QTest::newRow("a file named with a colon") << u"gdrive:dir/a:b"_s << u"gdrive"_s << u"dir/a:b"_s;
    }
    void splitFsPathForApi()
    {
        QFETCH(QString, text);
        QFETCH(QString, apiFs);
        QFETCH(QString, apiPath);
        QCOMPARE(FileOperation::splitFsPathForApi(text), (FsAndPath { apiFs, apiPath }));
    }

private:
    // Lives as long as the test object, while the two members below are made anew for each case.
    // Being declared first, it is destroyed last, after the proxy that forwards to it.
    RcloneDaemon m_rclone;
    std::unique_ptr<TestWorld> m_world;
    std::unique_ptr<RecordingRcProxy> m_proxy;
};

// The guiless main gives the cases an event loop without a display, which is enough because files
// are picked through the test world and not in a dialog.
QTEST_GUILESS_MAIN(tst_FileOperation)
#include "tst_FileOperation.moc"
