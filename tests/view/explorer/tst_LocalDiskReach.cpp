#include "controller/jobs/FileOperation.h"
#include "controller/jobs/JobGroupManager.h"
#include "controller/jobs/JobRunner.h"
#include "controller/jobs/JobStatusNotifier.h"
#include "controller/jobs/TransferRows.h"
#include "controller/rc/APICallLogNotifier.h"
#include "controller/settings/SettingsController.h"
#include "db/Job.h"
#include "model/JobConfig.h"
#include "model/JobTypeCode.h"
#include "model/RemoteItem.h"
#include "support/MonitorReset.h"
#include "support/RcloneDaemon.h"
#include "support/RunTask.h"
#include "support/SettledWait.h"
#include "support/TestFileItems.h"
#include "support/ViewTestWorld.h"
#include "util/RemotePath.h"
#include "view/components/SnackBar.h"
#include "view/explorer/ExplorerCommon.h"
#include "view/explorer/ExplorerViewCommands.h"
#include "view/explorer/LocalDiskRoots.h"

#include <QDialog>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QSet>
#include <QSignalSpy>
#include <QTest>

#include <memory>

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr int kReachJobMs = 60000;

// Types the name into the dialog's field and presses the button.
dialogseam::DialogAction enterName(const QString &name, const QString &button)
{
    return [name, button](QDialog *dialog) {
        auto *field = dialog->findChild<QLineEdit *>(u"nameField"_s);
        QVERIFY(field);
        field->setText(name);
        dialogseam::press(button)(dialog);
    };
}

// The folders of a case: the home folder the tab opens on and the data folder, which lies apart from it
// (neither holds the other); the data folder's neighbour "L-old" begins with its name.
struct ReachWorld
{
    TestDir home;
    TestDir data;
    TestDir links;
};

} // namespace

// The Local Disk tab reaches the whole file system, not only the home folder it opens on: through a real
// rclone, every change the tab makes in a folder outside the home folder is done and touches exactly the
// chosen files, whether the folder is named by its real path, through a link inside the home folder, or the
// home folder is itself a link; the root of the file system and of a remote is still refused.
class tst_LocalDiskReach : public QObject
{
    Q_OBJECT

    std::unique_ptr<ViewTestWorld> m_world;
    std::unique_ptr<QWidget> m_view;
    ExplorerViewCommands *m_commands = nullptr;
    ExplorerHandlers m_handlers;
    QList<RemoteItem> m_roots;
    std::shared_ptr<const RemoteItem> m_root;
    std::unique_ptr<QSignalSpy> m_ended;

    // An item of the Local Disk tab at the absolute path, listed under the tab's root.
    FileItem diskItem(const QString &absolute, bool isDir) const
    {
        return testItem(u"/"_s, removeLeadingSlash(absolute))
            .folder(isDir)
            .type(u"local"_s)
            .remoteItem(m_root)
            .withParent();
    }

    void showTab(const RemoteItem &root)
    {
        m_roots = { root };
        m_root = std::make_shared<const RemoteItem>(root);
    }

    // The ids of the jobs that have ended since the case began.
    QList<qint64> endedJobs() const
    {
        QList<qint64> ids;
        for (const QList<QVariant> &signal : std::as_const(*m_ended)) {
            if (!ids.contains(signal.at(0).toLongLong()))
                ids << signal.at(0).toLongLong();
        }
        return ids;
    }
    // The calls to rclone that failed since the case began (each would have opened an error dialog).
    static QStringList failedCalls()
    {
        QStringList failed;
        for (const APICallLog &log : APICallLogNotifier::instance().state()) {
            if (log.status == OperationStatus::failed || log.status == OperationStatus::exception)
                failed << log.jobGroupType + u": "_s + log.details;
        }
        return failed;
    }
    // Nothing more will start: no job runs, no question is open, and the change was refused or failed (a snack
    // bar, a network error or a failed call says so).
    bool changeGivenUp() const
    {
        const bool told = !m_world->coreUi().snackBars.isEmpty() || !SnackBar::shown().isEmpty()
            || !m_world->coreUi().networkErrors.isEmpty() || !failedCalls().isEmpty();
        return told && !JobStatusNotifier::instance().hasRunningJobs() && dialogseam::pendingDialogActions() == 0
            && m_view->findChildren<QDialog *>().isEmpty();
    }
    QString caseReport() const
    {
        return u"%1 jobs ended, %2 running; snack bars: %3; network errors: %4; failed calls: %5"_s
            .arg(endedJobs().size())
            .arg(JobStatusNotifier::instance().hasRunningJobs() ? u"some"_s : u"none"_s)
            .arg((m_world->coreUi().snackBars + SnackBar::shown()).join(u" | "_s),
                 QString::number(m_world->coreUi().networkErrors.size()), failedCalls().join(u" | "_s));
    }
    void waitJobsEnded(int started)
    {
        SETTLED_TRY_VERIFY(u"the end of %1 jobs"_s.arg(started),
                           endedJobs().size() >= started && !JobStatusNotifier::instance().hasRunningJobs(),
                           changeGivenUp(), caseReport(), kReachJobMs);
        QCOMPARE(endedJobs().size(), started);
    }
    void waitDialogsGone()
    {
        QTRY_COMPARE_WITH_TIMEOUT(dialogseam::pendingDialogActions(), 0, 10000);
        QTRY_VERIFY_WITH_TIMEOUT(m_view->findChildren<QDialog *>().isEmpty(), 30000);
    }

private Q_SLOTS:
    void initTestCase()
    {
        m_world = std::make_unique<ViewTestWorld>(TestWorld::Options { .rclone = true });
        QVERIFY2(m_world->isReady(), m_world->rclone()->output().constData());
    }
    void cleanupTestCase() { m_world.reset(); }

    void init()
    {
        resetTransferMonitor();
        m_ended = std::make_unique<QSignalSpy>(&JobStatusNotifier::instance(), &JobStatusNotifier::jobEnded);
        SnackBar::clearShown();
        CutCopyPaste::clearItems();
        SettingsController::instance().updateConfirmDragAndDrop(false);
        m_world->coreUi().snackBars.clear();
        m_world->coreUi().networkErrors.clear();
        APICallLogNotifier::instance().clearLogs();
        m_view = std::make_unique<QWidget>();
        ExplorerViewCommands::ViewAccess access;
        access.rootRemoteItems = [this] { return m_roots; };
        access.selectedFolder = [] { return FileItem(); };
        access.reloadRequired = [](const QString &) {};
        access.selectFolder = [](const FileItem &) {};
        m_commands = new ExplorerViewCommands(access, m_view.get());
        m_handlers = m_commands->handlers();
    }
    void cleanup()
    {
        QTRY_VERIFY_WITH_TIMEOUT(!JobStatusNotifier::instance().hasRunningJobs(), kReachJobMs);
        CutCopyPaste::clearItems();
        m_view.reset();
        resetTransferMonitor();
    }

    // Each command of the tab on the folder L, named in each of the ways a user reaches it. The folder holds
    // f.txt, sub/g.txt and inbox/; what the command leaves is compared whole, and the neighbour L-old, the home
    // folder and the other side of a link keep everything.
    void everyChangeOutsideHomeIsDone_data()
    {
        QTest::addColumn<QString>("reach");
        QTest::addColumn<QString>("command");
        QTest::addColumn<QStringList>("tree");
        const QStringList reaches { u"outside the home folder"_s, u"through a link inside the home folder"_s,
                                    u"home is a link, by its real path"_s, u"home is a link, by the link's path"_s };
        const QString inbox = u"inbox/"_s;
        struct Command
        {
            QString name;
            QStringList tree;
        };
        const QList<Command> commands {
            { u"delete"_s, { inbox, u"sub/"_s, u"sub/g.txt"_s } },
            { u"delete a folder"_s, { u"f.txt"_s, inbox } },
            { u"rename"_s, { inbox, u"renamed.txt"_s, u"sub/"_s, u"sub/g.txt"_s } },
            { u"new folder, renamed, deleted"_s, { u"f.txt"_s, inbox, u"sub/"_s, u"sub/g.txt"_s } },
            { u"copy by key"_s, { u"f.txt"_s, inbox, u"inbox/f.txt"_s, u"sub/"_s, u"sub/g.txt"_s } },
            { u"cut by key"_s, { inbox, u"inbox/f.txt"_s, u"sub/"_s, u"sub/g.txt"_s } },
            { u"drop"_s, { inbox, u"inbox/f.txt"_s, u"sub/"_s, u"sub/g.txt"_s } },
            { u"drop with Ctrl"_s, { u"f.txt"_s, inbox, u"inbox/f.txt"_s, u"sub/"_s, u"sub/g.txt"_s } },
            { u"drop a folder"_s, { u"f.txt"_s, inbox, u"inbox/sub/"_s, u"inbox/sub/g.txt"_s } },
            { u"retry a copy"_s, { u"f.txt"_s, inbox, u"inbox/f.txt"_s, u"sub/"_s, u"sub/g.txt"_s } },
        };
        for (const QString &reach : reaches) {
            for (const Command &command : commands)
                QTest::newRow(qPrintable(reach + u", "_s + command.name)) << reach << command.name << command.tree;
        }
    }
    void everyChangeOutsideHomeIsDone()
    {
        QFETCH(QString, reach);
        QFETCH(QString, command);
        QFETCH(QStringList, tree);
        ReachWorld world;
        world.home.createFile(u"own.txt"_s, "home's own");
        QString folder; // L as the tab names it
        QString real; // L on disk
        if (reach == u"outside the home folder"_s) {
            real = world.data.createDir(u"L"_s);
            folder = real;
            showTab(localdisk::fileSystemRoot(world.home.path()));
        } else if (reach == u"through a link inside the home folder"_s) {
            real = world.data.createDir(u"L"_s);
            QVERIFY(!world.home.createLink(u"out"_s, world.data.path()).isEmpty());
            folder = world.home.filePath(u"out/L"_s);
            showTab(localdisk::fileSystemRoot(world.home.path()));
        } else {
            // The home folder is a link to the folder that holds L.
            real = world.data.createDir(u"L"_s);
            const QString link = world.links.createLink(u"home"_s, world.data.path());
            QVERIFY(!link.isEmpty());
            folder = reach.endsWith(u"real path"_s) ? real : link + u"/L"_s;
            showTab(localdisk::fileSystemRoot(link));
        }
        QVERIFY(!m_root->path.isEmpty());
        world.data.createFile(u"L/f.txt"_s, "f");
        world.data.createFile(u"L/sub/g.txt"_s, "g");
        world.data.createDir(u"L/inbox"_s);
        world.data.createFile(u"L-old/f.txt"_s, "neighbour");
        world.data.createFile(u"L-old/inbox/keep.txt"_s, "neighbour");
        const QStringList homeBefore = TestDir::tree(world.home.path());
        const QStringList neighbourBefore = TestDir::tree(world.data.filePath(u"L-old"_s));

        const FileItem file = diskItem(folder + u"/f.txt"_s, false);
        const FileItem sub = diskItem(folder + u"/sub"_s, true);
        const FileItem inbox = diskItem(folder + u"/inbox"_s, true);
        int jobs = 1;
        if (command == u"delete"_s) {
            dialogseam::queueDialogAction(dialogseam::press(u"deleteButton"_s));
            m_handlers.onDelete(nullptr, { file });
        } else if (command == u"delete a folder"_s) {
            dialogseam::queueDialogAction(dialogseam::press(u"deleteButton"_s));
            m_handlers.onDelete(nullptr, { sub });
        } else if (command == u"rename"_s) {
            dialogseam::queueDialogAction(enterName(u"renamed.txt"_s, u"renameButton"_s));
            m_handlers.onRename(nullptr, file);
        } else if (command == u"new folder, renamed, deleted"_s) {
            // A folder made there can be renamed and deleted there too.
            dialogseam::queueDialogAction(enterName(u"made"_s, u"createButton"_s));
            m_handlers.onCreateDirectory(nullptr, diskItem(folder, true));
            waitDialogsGone();
            SETTLED_TRY_VERIFY(u"the new folder on the disk"_s, QFileInfo(real + u"/made"_s).isDir(), changeGivenUp(),
                               caseReport(), kReachJobMs);
            waitJobsEnded(1);
            if (QTest::currentTestFailed())
                return;
            dialogseam::queueDialogAction(enterName(u"remade"_s, u"renameButton"_s));
            m_handlers.onRename(nullptr, diskItem(folder + u"/made"_s, true));
            waitDialogsGone();
            SETTLED_TRY_VERIFY(u"the renamed folder on the disk"_s, QFileInfo(real + u"/remade"_s).isDir(),
                               changeGivenUp(), caseReport(), kReachJobMs);
            waitJobsEnded(2);
            if (QTest::currentTestFailed())
                return;
            dialogseam::queueDialogAction(dialogseam::press(u"deleteButton"_s));
            m_handlers.onDelete(nullptr, { diskItem(folder + u"/remade"_s, true) });
            jobs = 3;
        } else if (command == u"copy by key"_s || command == u"cut by key"_s) {
            CutCopyPaste::setItems({ file }, command == u"cut by key"_s);
            m_handlers.onPaste(nullptr, inbox);
        } else if (command == u"drop"_s || command == u"drop with Ctrl"_s) {
            m_handlers.onDrop({ file }, inbox, command == u"drop with Ctrl"_s, false, false);
        } else if (command == u"drop a folder"_s) {
            m_handlers.onDrop({ sub }, inbox, false, false, false);
        } else {
            // The copy's run is retried after its file was taken away again: admitted at its destination outside
            // the home folder, it copies anew. (The retry's refusal at a root is tst_RootGuard's: a real rclone is
            // never sent a change of a root.)
            m_handlers.onDrop({ file }, inbox, true, false, false);
            waitJobsEnded(1);
            if (QTest::currentTestFailed())
                return;
            QVERIFY(QFile::remove(real + u"/inbox/f.txt"_s));
            const JobGroupInfoPtr group
                = JobGroupManager::instance().getJobGroupInfo(JobGroupInfo::keyOfJob(endedJobs().first()));
            QVERIFY(group);
            QCOMPARE(runTask(FileOperation::retryJob(ViewRef(), group), kReachJobMs), std::optional<bool>(true));
            jobs = 2;
        }
        waitDialogsGone();
        waitJobsEnded(jobs);
        if (QTest::currentTestFailed())
            return;
        QCOMPARE(TestDir::tree(real), tree);
        QCOMPARE(TestDir::tree(world.home.path()), homeBefore);
        QCOMPARE(TestDir::tree(world.data.filePath(u"L-old"_s)), neighbourBefore);
        if (tree.contains(u"inbox/f.txt"_s))
            QCOMPARE(world.data.readFile(u"L/inbox/f.txt"_s), QByteArray("f"));
        QVERIFY2(m_world->coreUi().snackBars.isEmpty(), qPrintable(m_world->coreUi().snackBars.join(u'\n')));
        QVERIFY(SnackBar::shown().isEmpty());
        QVERIFY(m_world->coreUi().networkErrors.isEmpty());
        QVERIFY2(failedCalls().isEmpty(), qPrintable(failedCalls().join(u'\n')));
    }

    // A folder moved on one disk leaves in one step (rclone renames it): the move is done, its run counts the
    // files and bytes that moved, and no error is shown for the folder it left.
    void folderMovedOnOneDiskEndsAsDone()
    {
        ReachWorld world;
        world.data.createFile(u"L/album/a.bin"_s, QByteArray(3000, 'a'));
        world.data.createFile(u"L/album/deep/b.bin"_s, QByteArray(500, 'b'));
        world.data.createDir(u"R"_s);
        showTab(localdisk::fileSystemRoot(world.home.path()));
        m_handlers.onDrop({ diskItem(world.data.filePath(u"L/album"_s), true) },
                          diskItem(world.data.filePath(u"R"_s), true), false, false, false);
        waitJobsEnded(1);
        QCOMPARE(TestDir::tree(world.data.path()),
                 (QStringList { u"L/"_s, u"R/"_s, u"R/album/"_s, u"R/album/a.bin"_s, u"R/album/deep/"_s,
                                u"R/album/deep/b.bin"_s }));
        const JobGroupInfoPtr group
            = JobGroupManager::instance().getJobGroupInfo(JobGroupInfo::keyOfJob(endedJobs().first()));
        QVERIFY(group);
        QCOMPARE(group->errors, qint64(0));
        QCOMPARE(group->bytes, qint64(3500));
        QCOMPARE(group->transfers, qint64(2));
        TransferJob row = transferJobRow(*group);
        QCOMPARE(transferJobStatusInfo(row).status, TransferJobStatus::successOperated);
        QVERIFY(m_world->coreUi().networkErrors.isEmpty());
        QVERIFY2(failedCalls().isEmpty(), qPrintable(failedCalls().join(u'\n')));
    }

    // A saved job on folders outside the home folder runs as anywhere else: a Sync makes R hold what L holds,
    // a Copy adds, a Move empties L, a Delete empties it; the neighbour R-old, which begins like R, keeps its
    // files. The root of the file system stays refused as a destination.
    void savedJobsOnFoldersOutsideHome_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("destination");
        QTest::addColumn<QStringList>("left");
        QTest::addColumn<QStringList>("right");
        const QStringList all { u"a.txt"_s, u"sub/"_s, u"sub/b.txt"_s };
        const QStringList rightBefore { u"stale.txt"_s };
        QTest::newRow("sync") << int(JobTypeCode::sync) << u"R"_s << all << all;
        QTest::newRow("copy") << int(JobTypeCode::copy) << u"R"_s << all
                              << QStringList { u"a.txt"_s, u"stale.txt"_s, u"sub/"_s, u"sub/b.txt"_s };
        QTest::newRow("move") << int(JobTypeCode::move) << u"R"_s << QStringList {}
                              << QStringList { u"a.txt"_s, u"stale.txt"_s, u"sub/"_s, u"sub/b.txt"_s };
        QTest::newRow("delete") << int(JobTypeCode::delete_) << QString() << QStringList {} << rightBefore;
        QTest::newRow("sync onto the root") << int(JobTypeCode::sync) << u"/"_s << all << rightBefore;
    }
    void savedJobsOnFoldersOutsideHome()
    {
        QFETCH(int, type);
        QFETCH(QString, destination);
        QFETCH(QStringList, left);
        QFETCH(QStringList, right);
        ReachWorld world;
        world.data.createFile(u"L/a.txt"_s, "a");
        world.data.createFile(u"L/sub/b.txt"_s, "b");
        world.data.createFile(u"R/stale.txt"_s, "stale");
        world.data.createFile(u"R-old/keep.txt"_s, "neighbour");
        Job job;
        job.set(Job::title, u"Outside home"_s);
        job.set(Job::type, qint64(type));
        job.set(Job::srcRemote, u"/"_s);
        job.set(Job::srcPath, world.data.filePath(u"L"_s));
        job.set(Job::dstRemote, destination.isEmpty() ? QString() : u"/"_s);
        job.set(Job::dstPath,
                destination.isEmpty()       ? QString()
                    : destination == u"/"_s ? destination
                                            : world.data.filePath(destination));
        job.set(Job::configJson, JobConfig().toText());
        job.set(Job::connectionName, u"Test"_s);
        const qint64 id = runTask(Job::insert(job))->valueOr(-1);
        QVERIFY(id > 0);
        job.set(Job::id, id);
        const bool refused = destination == u"/"_s;
        QCOMPARE(runTask(runJob(job, ViewRef()), kReachJobMs), std::optional<bool>(!refused));
        if (!refused)
            waitJobsEnded(1);
        // A move or delete leaves the folder itself, emptied.
        QCOMPARE(TestDir::tree(world.data.filePath(u"L"_s)), left);
        QCOMPARE(TestDir::tree(world.data.filePath(u"R"_s)), right);
        QCOMPARE(TestDir::tree(world.data.filePath(u"R-old"_s)), QStringList { u"keep.txt"_s });
    }

    // The root of the file system, and the root of a remote tab, stay out of reach however they are named.
    void rootsAreStillRefused_data()
    {
        QTest::addColumn<QString>("remote");
        QTest::addColumn<QString>("path");
        QTest::newRow("the file system's root") << u"/"_s << QString();
        QTest::newRow("the file system's root by a detour") << u"/"_s << u"tmp/.."_s;
        QTest::newRow("a remote's root") << u"alias"_s << QString();
        QTest::newRow("a remote's root by a detour") << u"alias"_s << u"x/.."_s;
    }
    void rootsAreStillRefused()
    {
        QFETCH(QString, remote);
        QFETCH(QString, path);
        ReachWorld world;
        world.data.createFile(u"L/f.txt"_s, "f");
        const bool disk = remote == u"/"_s;
        const QString name = disk ? remote : m_world->rclone()->aliasFor(world.data);
        showTab(disk ? localdisk::fileSystemRoot(world.home.path()) : RemoteItem(name, u"alias"_s));
        const QStringList before = TestDir::tree(world.data.path());
        const FileItem root = testItem(name, path).folder().type(disk ? u"local"_s : u"alias"_s).remoteItem(m_root);
        dialogseam::queueDialogAction(dialogseam::press(u"deleteButton"_s));
        m_handlers.onDelete(nullptr, { root });
        waitDialogsGone();
        // Moved into a folder of its own (a drop within one remote moves).
        const FileItem into = disk ? diskItem(world.data.filePath(u"L"_s), true)
                                   : testItem(name, u"L"_s).folder().type(u"alias"_s).item();
        m_handlers.onDrop({ root }, into, false, false, false);
        // A deletion inside the tab goes after them: once it has ended, whatever they had started would have
        // started too.
        dialogseam::queueDialogAction(dialogseam::press(u"deleteButton"_s));
        m_handlers.onDelete(nullptr,
                            { disk ? diskItem(world.data.filePath(u"L/f.txt"_s), false)
                                   : testItem(name, u"L/f.txt"_s).type(u"alias"_s).item() });
        waitDialogsGone();
        waitJobsEnded(1);
        QCOMPARE(TestDir::tree(world.data.path()), (QStringList { u"L/"_s }));
        QVERIFY(before.contains(u"L/f.txt"_s));
    }
};

QTEST_MAIN(tst_LocalDiskReach)
#include "tst_LocalDiskReach.moc"
