#include "controller/jobs/FileOperation.h"
#include "controller/jobs/JobEditorState.h"
#include "controller/jobs/JobGroupManager.h"
#include "controller/jobs/JobRunner.h"
#include "controller/jobs/JobService.h"
#include "controller/jobs/JobStatusNotifier.h"
#include "controller/jobs/TransferRows.h"
#include "controller/rc/API.h"
#include "controller/rc/APICallLogNotifier.h"
#include "controller/state/CopyCutPasteStateNotifier.h"
#include "l10n/AppLocalizations.h"
#include "model/JobGroupInfo.h"
#include "model/RemoteItem.h"
#include "model/RunRequest.h"
#include "model/TransferJob.h"
#include "support/ApiTestSupport.h"
#include "support/MonitorReset.h"
#include "support/RcloneDaemon.h"
#include "support/RecordingRcProxy.h"
#include "support/RunTask.h"
#include "support/TestDir.h"
#include "support/TestFileItems.h"
#include "support/ViewTestWorld.h"
#include "util/RemotePath.h"
#include "view/components/ShellKeys.h"
#include "view/explorer/ExplorerCommon.h"
#include "view/explorer/ExplorerListView.h"
#include "view/explorer/ExplorerPanelRules.h"
#include "view/explorer/FeedbackDrag.h"
#include "view/explorer/FileListModel.h"
#include "view/explorer/FileListRules.h"
#include "view/explorer/LocalDiskRoots.h"
#include "view/jobs/JobDialog.h"

#include <QAction>
#include <QApplication>
#include <QCursor>
#include <QDialog>
#include <QDir>
#include <QDrag>
#include <QDragEnterEvent>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QProcess>
#include <QPushButton>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTableView>
#include <QTest>

#include <memory>

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr int kListMs = 30000;
constexpr int kJobMs = 60000;
constexpr int kRowHeight = 32;

// A folder of the Local Disk tab at its absolute path: on the root "/" opened on the given home folder.
FileItem diskFolder(const QString &absolute, const QString &home)
{
    return testItem(u"/"_s, removeLeadingSlash(absolute))
        .folder()
        .remoteItem(std::make_shared<const RemoteItem>(localdisk::fileSystemRoot(home)));
}

void pointerPress(QWidget *target, QPoint pos, Qt::MouseButton button)
{
    QMouseEvent event(QEvent::MouseButtonPress, pos, target->mapToGlobal(pos), button, button, Qt::NoModifier);
    QApplication::sendEvent(target, &event);
}

QStringList itemNames(const QList<FileItem> &items)
{
    QStringList names;
    for (const FileItem &item : items)
        names << item.Name;
    return names;
}

// A tmpfs mounted on a folder for the case, as a USB stick is: a file system of its own. Unmounted when the
// guard goes, however the case ends.
class TmpfsMount
{
public:
    explicit TmpfsMount(QString point)
        : m_point(std::move(point))
    {
        QDir().mkpath(m_point);
        m_mounted
            = QProcess::execute(u"mount"_s, { u"-t"_s, u"tmpfs"_s, u"-o"_s, u"size=4m"_s, u"none"_s, m_point }) == 0;
    }
    ~TmpfsMount()
    {
        if (m_mounted)
            QProcess::execute(u"umount"_s, { u"-l"_s, m_point });
    }
    TmpfsMount(const TmpfsMount &) = delete;
    TmpfsMount &operator=(const TmpfsMount &) = delete;
    bool mounted() const { return m_mounted; }

private:
    QString m_point;
    bool m_mounted = false;
};

} // namespace

// What the explorer acts on is what the user points at, in a user's world: data outside the home folder,
// a home folder that is a link, a second file system. The row right-clicked, an Escape that a question
// takes for itself, the disk's "/" item, the way up from every folder, a link typed into the address bar,
// a retried copy onto a remote's root, a job without both its ends, and the Log tab's words for a run that
// failed; each against a real rclone.
class tst_PointedPlaces : public QObject
{
    Q_OBJECT

    std::unique_ptr<ViewTestWorld> m_world;
    QStringList m_calls;

    ExplorerHandlers recordingHandlers()
    {
        ExplorerHandlers h;
        h.onDelete = [this](QWidget *, const QList<FileItem> &items) {
            m_calls << u"delete "_s + itemNames(items).join(u',');
        };
        h.onRename = [this](QWidget *, const FileItem &item) { m_calls << u"rename "_s + item.Name; };
        h.onGetSize = [this](QWidget *, const FileItem &item) { m_calls << u"size "_s + item.Name; };
        h.onPaste = [this](QWidget *, const FileItem &folder) { m_calls << u"paste "_s + folder.Name; };
        h.onDrop = [this](const QList<FileItem> &items, const FileItem &target, bool, bool, bool) {
            m_calls << u"drop "_s + itemNames(items).join(u',') + u" "_s + target.Name;
        };
        h.onFolderSelected = [](const FileItem &) {};
        return h;
    }

    std::unique_ptr<ExplorerListView> showList(const FileItem &folder)
    {
        ExplorerListConfig config;
        config.rootRemoteItems = { *folder.remoteItem };
        config.selectedRemoteItem = *folder.remoteItem;
        config.selectedFolder = folder;
        config.handlers = recordingHandlers();
        auto view = std::make_unique<ExplorerListView>(config);
        view->resize(900, 600);
        view->show();
        if (!QTest::qWaitFor([&view] { return !view->isLoading(); }, kListMs))
            qWarning("the listing did not end");
        return view;
    }

    static QStringList rowNames(const ExplorerListView &view) { return itemNames(view.model()->rows()); }

private Q_SLOTS:
    void initTestCase()
    {
        m_world = std::make_unique<ViewTestWorld>(TestWorld::Options { .rclone = true });
        QVERIFY2(m_world->isReady(), m_world->rclone()->output().constData());
        installExplorerClipboardKeys();
    }
    void cleanupTestCase() { m_world.reset(); }
    void init()
    {
        m_calls.clear();
        CutCopyPaste::clearItems();
        CopyCutPasteStateNotifier::instance().resetState();
        APICallLogNotifier::instance().clearLogs();
    }
    void cleanup()
    {
        QTRY_VERIFY_WITH_TIMEOUT(!JobStatusNotifier::instance().hasRunningJobs(), kJobMs);
        ShellKeys::instance().stop();
        CutCopyPaste::clearItems();
        resetTransferMonitor();
    }

    // A right click on a row outside the selection makes that row the selection, and the menu acts on it;
    // on a row inside the selection, the menu acts on the whole selection. Rows: 1 r1.txt, 2 r2.txt, 3 r3.txt.
    void rightClickActsOnPointedRow_data()
    {
        QTest::addColumn<QList<int>>("checked");
        QTest::addColumn<int>("pointed");
        QTest::addColumn<QString>("entry");
        QTest::addColumn<QString>("acted");
        QTest::addColumn<QStringList>("selected");
        QTest::newRow("clicked r1, delete on r3")
            << QList<int> { 1 } << 3 << u"delete"_s << u"delete r3.txt"_s << QStringList { u"r3.txt"_s };
        QTest::newRow("clicked r1, cut on r2")
            << QList<int> { 1 } << 2 << u"cut"_s << u"clipboard r2.txt"_s << QStringList { u"r2.txt"_s };
        QTest::newRow("clicked r1, copy on r3")
            << QList<int> { 1 } << 3 << u"copy"_s << u"clipboard r3.txt"_s << QStringList { u"r3.txt"_s };
        QTest::newRow("nothing checked, delete on r2")
            << QList<int> {} << 2 << u"delete"_s << u"delete r2.txt"_s << QStringList { u"r2.txt"_s };
        QTest::newRow("r1 and r3 checked, delete on r3")
            << QList<int> { 1, 3 } << 3 << u"delete"_s << u"delete r1.txt,r3.txt"_s
            << QStringList { u"r1.txt"_s, u"r3.txt"_s };
        QTest::newRow("r1 and r3 checked, cut on r1")
            << QList<int> { 1, 3 } << 1 << u"cut"_s << u"clipboard r1.txt,r3.txt"_s
            << QStringList { u"r1.txt"_s, u"r3.txt"_s };
        QTest::newRow("r1 and r3 checked, rename r2")
            << QList<int> { 1, 3 } << 2 << u"rename"_s << u"rename r2.txt"_s << QStringList { u"r2.txt"_s };
        // No entry: no menu opens, neither the row's nor, once the empty space's delay has passed, the empty
        // space's, so nothing acts on the rows selected before, which the user did not point at.
        QTest::newRow("r1 and r3 checked, the way up")
            << QList<int> { 1, 3 } << 0 << QString() << QString() << QStringList();
    }
    void rightClickActsOnPointedRow()
    {
        QFETCH(QList<int>, checked);
        QFETCH(int, pointed);
        QFETCH(QString, entry);
        QFETCH(QString, acted);
        QFETCH(QStringList, selected);
        TestDir home;
        TestDir data;
        for (const QString &name : { u"r1.txt"_s, u"r2.txt"_s, u"r3.txt"_s })
            data.createFile(name, "r");
        const std::unique_ptr<ExplorerListView> view = showList(diskFolder(data.path(), home.path()));
        QCOMPARE(rowNames(*view), (QStringList { u".."_s, u"r1.txt"_s, u"r2.txt"_s, u"r3.txt"_s }));
        for (int row : std::as_const(checked))
            view->model()->setRowChecked(row, true);
        auto *table = view->findChild<QTableView *>(u"fileListTable"_s);
        QVERIFY(table);
        pointerPress(table->viewport(), QPoint(40, pointed * kRowHeight + 10), Qt::RightButton);
        QMenu *menu = view->findChild<QMenu *>(u"fileListMenu"_s);
        if (entry.isEmpty()) {
            QVERIFY2(!menu || !menu->isVisible(), "a menu opens");
            // Time passes on purpose: the empty space's menu would open 400 ms after the press.
            QTest::qWait(600);
            menu = view->findChild<QMenu *>(u"fileListMenu"_s);
            QVERIFY2(!menu || !menu->isVisible(), "the empty space's menu opens after its delay");
            QCOMPARE(m_calls, QStringList());
            QCOMPARE(TestDir::tree(data.path()), (QStringList { u"r1.txt"_s, u"r2.txt"_s, u"r3.txt"_s }));
            return;
        }
        QVERIFY(menu);
        auto *action = menu->findChild<QAction *>(entry);
        QVERIFY2(action, qPrintable(entry));
        action->trigger();
        menu->close();
        QCOMPARE(itemNames(view->model()->selectedItems()), selected);
        if (acted.startsWith(u"clipboard "_s))
            QCOMPARE(u"clipboard "_s + itemNames(CutCopyPaste::items()).join(u','), acted);
        else
            QCOMPARE(m_calls, QStringList { acted });
        // The files themselves are untouched: the handlers only record.
        QCOMPARE(TestDir::tree(data.path()), (QStringList { u"r1.txt"_s, u"r2.txt"_s, u"r3.txt"_s }));
    }

    // A list follows a drag from its entry to its end, whatever its first verdict: the pointer may enter over a
    // file (refused, a red frame) and move on to a folder (accepted) and drop there. The frame goes when the
    // drag leaves the list, when it is dropped there, and when it ends without a further word to the list
    // (Escape, a release where nothing takes it). Rows: 0 "..", 1 inbox, 2 f.txt.
    void dropFrameGoesWithTheDrag_data()
    {
        QTest::addColumn<int>("enterRow");
        QTest::addColumn<int>("moveRow"); // -1: no move
        QTest::addColumn<QString>("end"); // "leave", "drop", "cancel"
        QTest::newRow("refused, then left") << 2 << -1 << u"leave"_s;
        QTest::newRow("accepted, then dropped") << 1 << -1 << u"drop"_s;
        QTest::newRow("refused, moved onto a folder, dropped") << 2 << 1 << u"drop"_s;
        QTest::newRow("accepted, moved onto a file, left") << 1 << 2 << u"leave"_s;
        QTest::newRow("refused, then cancelled") << 2 << -1 << u"cancel"_s;
    }
    void dropFrameGoesWithTheDrag()
    {
        QFETCH(int, enterRow);
        QFETCH(int, moveRow);
        QFETCH(QString, end);
        TestDir home;
        TestDir data;
        data.createDir(u"inbox"_s);
        data.createFile(u"f.txt"_s, "f");
        const std::unique_ptr<ExplorerListView> view = showList(diskFolder(data.path(), home.path()));
        QCOMPARE(rowNames(*view), (QStringList { u".."_s, u"inbox"_s, u"f.txt"_s }));
        auto *table = view->findChild<QTableView *>(u"fileListTable"_s);
        QVERIFY(table);
        QWidget *viewport = table->viewport();
        const auto rowPoint = [&](int row) {
            return table->visualRect(view->model()->index(row, int(filelist::Column::name))).center();
        };
        const int lastRow = moveRow >= 0 ? moveRow : enterRow;
        const FileItem dragged = view->model()->itemAt(2);
        QList<QColor> seen;
        FeedbackDrag::testExec = [&](FeedbackDrag &drag) {
            const Qt::DropActions actions = Qt::CopyAction | Qt::MoveAction;
            const QMimeData *mime = drag.drag()->mimeData();
            QDragEnterEvent enter(rowPoint(enterRow), actions, mime, Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(viewport, &enter);
            seen << view->borderColour();
            if (moveRow >= 0) {
                QDragMoveEvent move(rowPoint(moveRow), actions, mime, Qt::LeftButton, Qt::NoModifier);
                QApplication::sendEvent(viewport, &move);
                seen << view->borderColour();
            }
            if (end == u"leave"_s) {
                QDragLeaveEvent leave;
                QApplication::sendEvent(viewport, &leave);
            } else if (end == u"drop"_s) {
                QDropEvent drop(rowPoint(lastRow), actions, mime, Qt::LeftButton, Qt::NoModifier);
                QApplication::sendEvent(viewport, &drop);
            }
            seen << view->borderColour();
            return Qt::IgnoreAction;
        };
        const auto restore = qScopeGuard([] { FeedbackDrag::testExec = {}; });
        {
            FeedbackDrag drag(table, { dragged }, dragged, view->currentFolder());
            drag.exec(Qt::CopyAction | Qt::MoveAction, Qt::MoveAction);
        }
        const auto verdict = [](const QColor &colour) {
            return colour == QColor(Qt::transparent) ? u"none"_s
                : colour.green() > colour.red()      ? u"accepted"_s
                                                     : u"refused"_s;
        };
        QStringList verdicts;
        for (const QColor &colour : std::as_const(seen))
            verdicts << verdict(colour);
        QStringList expected { enterRow == 1 ? u"accepted"_s : u"refused"_s };
        if (moveRow >= 0)
            expected << (moveRow == 1 ? u"accepted"_s : u"refused"_s);
        // The last word the list heard: a leave or a drop clears at once, a cancel once the drag has ended.
        expected << (end == u"cancel"_s ? expected.last() : u"none"_s);
        QCOMPARE(verdicts, expected);
        QCOMPARE(view->borderColour(), QColor(Qt::transparent));
        QVERIFY(!DragTargetNotifier::instance().target());
        QCOMPARE(m_calls, end == u"drop"_s ? QStringList { u"drop f.txt inbox"_s } : QStringList());
    }

    // Ctrl+C, Ctrl+X and Ctrl+V reach the list the user works in: the one under the pointer, else, with the
    // pointer on no explorer view, the one that holds the keyboard focus. Rows: 0 "..", 1 inbox, 2 k.txt.
    void clipboardKeysReachTheFocusedList_data()
    {
        QTest::addColumn<QString>("key"); // "copy", "cut", "paste"
        QTest::newRow("Ctrl+C") << u"copy"_s;
        QTest::newRow("Ctrl+X") << u"cut"_s;
        QTest::newRow("Ctrl+V") << u"paste"_s;
    }
    void clipboardKeysReachTheFocusedList()
    {
        QFETCH(QString, key);
        TestDir home;
        TestDir data;
        data.createDir(u"inbox"_s);
        data.createFile(u"k.txt"_s, "k");
        // The pointer is away from every explorer view, from the start.
        QCursor::setPos(QPoint(3000, 3000));
        const std::unique_ptr<ExplorerListView> view = showList(diskFolder(data.path(), home.path()));
        QCOMPARE(rowNames(*view), (QStringList { u".."_s, u"inbox"_s, u"k.txt"_s }));
        auto *table = view->findChild<QTableView *>(u"fileListTable"_s);
        QVERIFY(table);
        view->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(view.get()));
        table->setFocus();
        QTRY_VERIFY(table->hasFocus());
        view->model()->setRowChecked(2, true);
        CopyCutPasteStateNotifier &notifier = CopyCutPasteStateNotifier::instance();
        if (key == u"copy"_s) {
            notifier.setCopyPressed();
        } else if (key == u"cut"_s) {
            notifier.setCutPressed();
        } else {
            CutCopyPaste::copyItem(testItem(u"/"_s, removeLeadingSlash(home.path())).folder());
            notifier.setPastePressed();
        }
        QTRY_VERIFY(!notifier.state().isCopyPressed && !notifier.state().isCutPressed
                    && !notifier.state().isPastePressed);
        if (key == u"paste"_s) {
            QCOMPARE(m_calls, QStringList { u"paste "_s + QFileInfo(data.path()).fileName() });
        } else {
            QCOMPARE(itemNames(CutCopyPaste::items()), QStringList { u"k.txt"_s });
            QCOMPARE(CutCopyPaste::isCut(), key == u"cut"_s);
        }
    }

    // Escape empties the explorer's clipboard, unless a question or a menu takes it to close itself: the cut
    // items are still there to paste after the question was closed with Escape.
    void escapeClosingAWindowKeepsClipboard_data()
    {
        QTest::addColumn<QString>("where");
        QTest::addColumn<bool>("kept");
        QTest::newRow("at a question") << u"question"_s << true;
        QTest::newRow("at a context menu") << u"menu"_s << true;
        QTest::newRow("at the main window") << u"window"_s << false;
    }
    void escapeClosingAWindowKeepsClipboard()
    {
        QFETCH(QString, where);
        QFETCH(bool, kept);
        TestDir data;
        data.createFile(u"cut.txt"_s, "c");
        ShellKeys::instance().start();
        QWidget window;
        window.resize(400, 300);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        CutCopyPaste::cutItem(testItem(u"/"_s, removeLeadingSlash(data.filePath(u"cut.txt"_s))));
        QVERIFY(CutCopyPaste::hasItems());
        if (where == u"question"_s) {
            auto *question = new QDialog(&window);
            question->setAttribute(Qt::WA_DeleteOnClose);
            QPointer<QDialog> guard(question);
            question->open();
            QVERIFY(QTest::qWaitForWindowExposed(question));
            QTest::keyClick(question->windowHandle(), Qt::Key_Escape);
            QTRY_VERIFY(!guard || !guard->isVisible());
        } else if (where == u"menu"_s) {
            QMenu menu(&window);
            menu.addAction(u"Delete"_s);
            menu.popup(window.mapToGlobal(QPoint(20, 20)));
            QVERIFY(QTest::qWaitForWindowExposed(&menu));
            QTest::keyClick(menu.windowHandle(), Qt::Key_Escape);
            QTRY_VERIFY(!menu.isVisible());
        } else {
            QTest::keyClick(window.windowHandle(), Qt::Key_Escape);
        }
        QCOMPARE(CutCopyPaste::hasItems(), kept);
    }

    // The Local Disk tab's "/" item stands for "/" whatever folder the tab opens on (the home folder, a
    // linked one): its folder is the disk's root, so its children and what acts on it are those of "/". A
    // drive is its own root too; a cloud folder or a mounted volume stays the folder it names.
    void diskRootItemIsTheRoot_data()
    {
        QTest::addColumn<RemoteItem>("root");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("opensOn");
        const QString home = QDir::homePath();
        QTest::newRow("\"/\" on the home folder")
            << localdisk::fileSystemRoot(home) << QString() << removeLeadingSlash(home);
        QTest::newRow("\"/\" on a linked home")
            << localdisk::fileSystemRoot(u"/srv/homelink/me"_s) << QString() << u"srv/homelink/me"_s;
        QTest::newRow("\"/\" without a home") << localdisk::fileSystemRoot(QString()) << QString() << QString();
        QTest::newRow("the home drive")
            << localdisk::windowsDriveRoots({ u"C:"_s, u"D:"_s }, u"C:"_s, u"Users/me"_s).first() << QString()
            << u"Users/me"_s;
        RemoteItem volume(u"/"_s, u"local"_s);
        volume.isLocal = true;
        volume.path = u"media/usb"_s;
        volume.displayName = u"usb"_s;
        QTest::newRow("a mounted volume") << volume << u"media/usb"_s << u"media/usb"_s;
        QList<RemoteItem> cloud;
        localdisk::addCloudRoots(cloud, { CloudFolder { CloudFolderType::dropbox, {}, { u"C:/Users/me/Dropbox"_s } } });
        QVERIFY(!cloud.isEmpty());
        QTest::newRow("a cloud folder") << cloud.first() << u"Users/me/Dropbox"_s << u"Users/me/Dropbox"_s;
    }
    void diskRootItemIsTheRoot()
    {
        QFETCH(RemoteItem, root);
        QFETCH(QString, path);
        QFETCH(QString, opensOn);
        const FileItem item = explorerrules::buildRootFolder(root);
        QCOMPARE(item.Path, path);
        QCOMPARE(item.Remote, std::optional<QString>(root.remoteName));
        // The tab still opens on its folder.
        QCOMPARE(root.path, opensOn);
        QCOMPARE(explorerrules::buildSelectedFolder(root).Path, opensOn);
        QVERIFY(explorerrules::isTabRoot(item, { item }));
    }

    // Every folder but a root has its way up: folders whose path is shorter than the home folder's, the
    // root of a second file system, the home folder itself and, with a linked home, folders on both sides
    // of the link. Only "/" itself has none.
    void everyFolderButARootHasAWayUp_data()
    {
        QTest::addColumn<QString>("folder");
        QTest::newRow("data outside the home folder") << u"data"_s;
        QTest::newRow("a second file system") << u"tmpfs"_s;
        QTest::newRow("the home folder, a link") << u"home by link"_s;
        QTest::newRow("the home folder by its real path") << u"home"_s;
        QTest::newRow("a folder of the home by its real path") << u"home's folder"_s;
        QTest::newRow("a folder of the home through the link") << u"linked folder"_s;
    }
    void everyFolderButARootHasAWayUp()
    {
        QFETCH(QString, folder);
        TestDir world;
        // The home folder is a link with a long name; the folder it leads to, the data and the stick have
        // shorter paths.
        const QString realHome = world.createDir(u"h"_s);
        world.createFile(u"h/own.txt"_s, "o");
        world.createDir(u"h/docs"_s);
        const QString linkedHome = world.createLink(u"a-rather-long-name-for-the-home-folder"_s, realHome);
        QVERIFY(!linkedHome.isEmpty());
        const QString data = world.createDir(u"d"_s);
        world.createFile(u"d/x.txt"_s, "x");
        std::unique_ptr<TmpfsMount> stick;
        QString shown;
        if (folder == u"data"_s) {
            shown = data;
        } else if (folder == u"tmpfs"_s) {
            stick = std::make_unique<TmpfsMount>(world.filePath(u"u"_s));
            if (!stick->mounted())
                QSKIP("no tmpfs can be mounted here");
            QFile file(world.filePath(u"u/on-stick.txt"_s));
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.close();
            shown = world.filePath(u"u"_s);
        } else if (folder == u"home by link"_s) {
            shown = linkedHome;
        } else if (folder == u"home"_s) {
            shown = realHome;
        } else if (folder == u"home's folder"_s) {
            shown = realHome + u"/docs"_s;
        } else {
            shown = linkedHome + u"/docs"_s;
        }
        const std::unique_ptr<ExplorerListView> view = showList(diskFolder(shown, linkedHome));
        QVERIFY2(!view->model()->rows().isEmpty(), qPrintable(shown));
        QCOMPARE(view->model()->rows().first().Name, u".."_s);
        QCOMPARE(view->model()->rows().first().Path, removeLeadingSlash(getParentPath(shown)));
        // "/" itself, judged without listing it.
        const FileItem top = diskFolder(u"/"_s, linkedHome);
        QCOMPARE(filelist::makeParentRow(top, localdisk::rootFolderPath(*top.remoteItem)).Name, u"."_s);
    }

    // A link typed into the address bar opens the folder it leads to, as folders below it do; a name that
    // is not there is still not found.
    void linkTypedInAddressBarOpens_data()
    {
        QTest::addColumn<QString>("typed"); // below the case's folder
        QTest::addColumn<bool>("found");
        QTest::newRow("the linked home folder") << u"homelink"_s << true;
        QTest::newRow("a link inside the home folder") << u"real/home/link"_s << true;
        QTest::newRow("a folder below a link") << u"homelink/docs"_s << true;
        QTest::newRow("a real folder") << u"real/data"_s << true;
        QTest::newRow("a missing folder") << u"real/missing"_s << false;
        QTest::newRow("a link to nothing") << u"dangling"_s << false;
    }
    void linkTypedInAddressBarOpens()
    {
        QFETCH(QString, typed);
        QFETCH(bool, found);
        TestDir world;
        world.createFile(u"real/data/d.txt"_s, "d");
        world.createFile(u"real/home/docs/h.txt"_s, "h");
        QVERIFY(!world.createLink(u"homelink"_s, world.filePath(u"real/home"_s)).isEmpty());
        QVERIFY(!world.createLink(u"real/home/link"_s, world.filePath(u"real/data"_s)).isEmpty());
        QVERIFY(!world.createLink(u"dangling"_s, world.filePath(u"real/gone"_s)).isEmpty());
        const QString path = removeLeadingSlash(world.filePath(typed));
        const std::optional<FileItem> folder = *runTask(API::checkFolderExists(u"/"_s, path));
        QCOMPARE(folder.has_value(), found);
        if (found) {
            QVERIFY(folder->IsDir);
            QCOMPARE(folder->Path, path);
            QCOMPARE(folder->Remote, std::optional<QString>(u"/"_s));
        }
    }

    // rclone does not list the links of a folder it does not follow: the list says how many it left out
    // (always in the summary's tooltip), rather than hiding them; a folder without links says nothing.
    void skippedLinksAreSaid_data()
    {
        QTest::addColumn<bool>("links");
        QTest::newRow("a folder with links") << true;
        QTest::newRow("a folder without links") << false;
    }
    void skippedLinksAreSaid()
    {
        QFETCH(bool, links);
        TestDir home;
        TestDir data;
        data.createFile(u"outside/o.txt"_s, "o");
        home.createFile(u"own.txt"_s, "h");
        if (links) {
            QVERIFY(!home.createLink(u"to-folder"_s, data.filePath(u"outside"_s)).isEmpty());
            QVERIFY(!home.createLink(u"to-file"_s, data.filePath(u"outside/o.txt"_s)).isEmpty());
        }
        const std::unique_ptr<ExplorerListView> view = showList(diskFolder(home.path(), home.path()));
        QCOMPARE(rowNames(*view), (QStringList { u".."_s, u"own.txt"_s }));
        auto *summary = view->findChild<QLabel *>(u"fileListSummary"_s);
        QVERIFY(summary);
        const QString notice = AppLocalizations::of(view.get())->linksNotShown(2);
        QCOMPARE(summary->toolTip().contains(notice), links);
        QVERIFY(summary->toolTip().startsWith(AppLocalizations::of(view.get())->nFiles(1)));
    }

    // A copy into a remote's root is allowed, and so is its retry: a copy that failed (its source was
    // missing) is retried once the source is back, and the files arrive at the root; so is a folder copied
    // onto the root itself.
    void retriedCopyOntoARemoteRoot()
    {
        TestDir source;
        TestDir target;
        const QString from = m_world->rclone()->aliasFor(source);
        const QString to = m_world->rclone()->aliasFor(target);
        const QList<FileItem> items { testItem(from, u"album"_s).folder().withParent(),
                                      testItem(from, u"a.txt"_s).size(1).withParent() };
        FileItem root = testItem(to, QString()).folder();
        root.Name = QString();
        QSignalSpy ended(&JobStatusNotifier::instance(), &JobStatusNotifier::jobEnded);
        const QList<ChosenLocation> within { { to, QString() } };
        const auto last = runTask(FileOperation::copyFileItems(ViewRef(), items, root, within));
        QVERIFY(last && *last > 0);
        QTRY_COMPARE_WITH_TIMEOUT(ended.size(), 2, kJobMs);
        QTRY_VERIFY_WITH_TIMEOUT(!JobStatusNotifier::instance().hasRunningJobs(), kJobMs);
        const QList<JobGroupInfoPtr> groups = JobGroupManager::instance().allJobGroupInfos();
        QCOMPARE(groups.size(), 2);
        source.createFile(u"album/x.txt"_s, "x");
        source.createFile(u"a.txt"_s, "a");
        for (const JobGroupInfoPtr &group : groups) {
            QVERIFY(group->errors > 0);
            QVERIFY2(runTask(FileOperation::retryJob(ViewRef(), group)).value_or(false),
                     qPrintable(group->srcRemote + u" -> "_s + group->dstRemote));
        }
        QTRY_VERIFY_WITH_TIMEOUT(!JobStatusNotifier::instance().hasRunningJobs(), kJobMs);
        QTRY_COMPARE_WITH_TIMEOUT(TestDir::tree(target.path()),
                                  (QStringList { u"a.txt"_s, u"album/"_s, u"album/x.txt"_s }), kJobMs);

        // A folder copied onto the root itself (its files land at the top of the remote), as a stopped run
        // leaves it for its retry.
        source.createFile(u"top/t.txt"_s, "t");
        JobGroupInfoExtras folder;
        folder.isDirectory = true;
        const auto ontoRoot
            = std::make_shared<JobGroupInfo>(QString(), to + u":"_s, u"job/900001"_s, JobGroupType::copy, QString(),
                                             from + u":top"_s, QDateTime::currentDateTimeUtc(), true, folder);
        ontoRoot->errors = 1;
        RunRequest request;
        request.endpoint = u"sync/copy"_s;
        const QString topFs = from + u":top"_s;
        const QString rootFs = to + u":"_s;
        request.body = QJsonObject { { u"srcFs"_s, topFs }, { u"dstFs"_s, rootFs }, { u"_async"_s, true } };
        request.connection = ConnectionController::instance().selectedConnection();
        request.type = JobGroupType::copy;
        request.source = ontoRoot->srcRemote;
        request.dstRemote = ontoRoot->dstRemote;
        request.isDirectory = true;
        request.refresh = QStringList { to + u":"_s };
        ontoRoot->request = std::make_shared<const RunRequest>(request);
        QCOMPARE(runTask(FileOperation::retryJob(ViewRef(), ontoRoot)), true);
        QTRY_VERIFY_WITH_TIMEOUT(!JobStatusNotifier::instance().hasRunningJobs(), kJobMs);
        QTRY_COMPARE_WITH_TIMEOUT(TestDir::tree(target.path()),
                                  (QStringList { u"a.txt"_s, u"album/"_s, u"album/x.txt"_s, u"t.txt"_s }), kJobMs);
    }

    // A retried job refreshes the folder a panel shows its change in, as its first run did: the folder a
    // copied folder landed in, the receiving folder of a copied file, the folder that held what was deleted.
    void retryRefreshesTheShownFolder_data()
    {
        QTest::addColumn<QString>("what"); // "folder copy", "file copy", "deletion"
        QTest::newRow("a folder copied into it") << u"folder copy"_s;
        QTest::newRow("a file copied into it") << u"file copy"_s;
        QTest::newRow("a folder deleted from it") << u"deletion"_s;
    }
    void retryRefreshesTheShownFolder()
    {
        QFETCH(QString, what);
        TestDir source;
        TestDir target;
        target.createDir(u"shown"_s);
        const QString from = m_world->rclone()->aliasFor(source);
        const QString to = m_world->rclone()->aliasFor(target);
        const FileItem shown = testItem(to, u"shown"_s).folder().withParent();
        QSignalSpy ended(&JobStatusNotifier::instance(), &JobStatusNotifier::jobEnded);
        // The first run fails: what it works on is not there yet.
        if (what == u"deletion"_s) {
            target.createDir(u"shown/old"_s);
            QVERIFY(runTask(FileOperation::deleteItems(
                ViewRef(), { testItem(to, u"shown/old"_s).folder().withParent() }, { { to, QString() } })));
            QTRY_COMPARE_WITH_TIMEOUT(ended.size(), 1, kJobMs);
            // Made again, to be deleted by the retry.
            target.createFile(u"shown/old/o.txt"_s, "o");
        } else {
            const FileItem item = what == u"folder copy"_s ? testItem(from, u"album"_s).folder().withParent()
                                                           : testItem(from, u"a.txt"_s).size(1).withParent();
            QVERIFY(runTask(FileOperation::copyFileItems(ViewRef(), { item }, shown, { { to, QString() } })));
            QTRY_COMPARE_WITH_TIMEOUT(ended.size(), 1, kJobMs);
            source.createFile(u"album/x.txt"_s, "x");
            source.createFile(u"a.txt"_s, "a");
        }
        QTRY_VERIFY_WITH_TIMEOUT(!JobStatusNotifier::instance().hasRunningJobs(), kJobMs);
        const QList<JobGroupInfoPtr> groups = JobGroupManager::instance().allJobGroupInfos();
        QCOMPARE(groups.size(), 1);
        const JobGroupInfoPtr group = groups.first();
        if (what != u"deletion"_s)
            QVERIFY(group->errors > 0);
        // Only the retry's folders are published from here on.
        resetTransferMonitor();
        ended.clear();
        QCOMPARE(runTask(FileOperation::retryJob(ViewRef(), group)), true);
        QTRY_COMPARE_WITH_TIMEOUT(ended.size(), 1, kJobMs);
        const auto published = [] {
            QStringList paths;
            for (const JobStatusItem &item : JobStatusNotifier::instance().state())
                paths << item.path;
            return paths;
        };
        QTRY_COMPARE_WITH_TIMEOUT(published(), QStringList { to + u":shown"_s }, 10000);
    }

    // A retried deletion, New Folder, copy, move, rename, upload or download goes as its first run went: it
    // names the same folders to list again, so the shown folder lists what is there once the retry has ended,
    // on a remote and on the Local Disk tab alike. Each first run succeeds; its change is then undone on the disk and
    // the list shows that, so that only the retry's entries can bring the list right again.
    void retryListsTheShownFolderAsTheFirstRun_data()
    {
        QTest::addColumn<QString>("what");
        QTest::addColumn<bool>("localDisk");
        QTest::addColumn<QStringList>("after"); // the shown folder's rows once the retry has ended
        // Each operation, and the entry it leaves in the shown folder beside keep.txt (none: it takes one away).
        struct Operation
        {
            const char *row;
            QString what;
            QString entry;
        };
        const QList<Operation> operations {
            { "a folder deleted", u"delete folder"_s, QString() },
            { "a file deleted", u"delete file"_s, QString() },
            { "New Folder", u"new folder"_s, u"made"_s },
            { "a file copied in", u"copy file"_s, u"a.txt"_s },
            { "a folder copied in", u"copy folder"_s, u"album"_s },
            { "a file moved in", u"move file"_s, u"a.txt"_s },
            { "a folder moved in", u"move folder"_s, u"album"_s },
            { "a file renamed", u"rename"_s, u"g.txt"_s },
            { "a file uploaded", u"upload"_s, u"a.txt"_s },
            // A download lands in a folder of this computer, which the Local Disk tab shows.
            { "a file downloaded", u"download file"_s, u"a.txt"_s },
            { "a folder downloaded (a folder sync)", u"download folder"_s, u"album"_s },
        };
        for (const bool local : { false, true }) {
            for (const Operation &operation : operations) {
                if (!local && operation.what.startsWith(u"download"_s))
                    continue;
                QStringList after { u".."_s, u"keep.txt"_s };
                if (!operation.entry.isEmpty())
                    after.insert(1, operation.entry);
                QTest::addRow("%s: %s", local ? "Local Disk" : "remote", operation.row)
                    << operation.what << local << after;
            }
        }
    }
    void retryListsTheShownFolderAsTheFirstRun()
    {
        QFETCH(QString, what);
        QFETCH(bool, localDisk);
        QFETCH(QStringList, after);
        TestDir source;
        TestDir target;
        TestDir home;
        source.createFile(u"a.txt"_s, "a");
        source.createFile(u"album/x.txt"_s, "x");
        target.createFile(u"shown/keep.txt"_s, "k");
        // An item as the explorer names it: on the Local Disk tab the root "/" and the absolute path.
        const QString to = localDisk ? u"/"_s : m_world->rclone()->aliasFor(target);
        const QString from = localDisk ? u"/"_s : m_world->rclone()->aliasFor(source);
        const auto inTarget = [&](const QString &relative) {
            return localDisk ? removeLeadingSlash(target.filePath(relative)) : relative;
        };
        const auto inSource = [&](const QString &relative) {
            return localDisk ? removeLeadingSlash(source.filePath(relative)) : relative;
        };
        const FileItem shown = localDisk ? diskFolder(target.filePath(u"shown"_s), home.path())
                                         : testItem(to, u"shown"_s).folder().type(u"alias"_s).withParent();
        const QList<ChosenLocation> within { { to, inTarget(QString()) } };
        QSignalSpy ended(&JobStatusNotifier::instance(), &JobStatusNotifier::jobEnded);
        const auto published = [] {
            QStringList paths;
            for (const JobStatusItem &item : JobStatusNotifier::instance().state())
                paths << item.path;
            return paths;
        };

        if (what == u"delete folder"_s) {
            target.createFile(u"shown/old/o.txt"_s, "o");
            QVERIFY(runTask(FileOperation::deleteItems(
                ViewRef(), { testItem(to, inTarget(u"shown/old"_s)).folder().withParent() }, within)));
        } else if (what == u"delete file"_s) {
            target.createFile(u"shown/f.txt"_s, "f");
            QVERIFY(runTask(FileOperation::deleteItems(
                ViewRef(), { testItem(to, inTarget(u"shown/f.txt"_s)).size(1).withParent() }, within)));
        } else if (what == u"new folder"_s) {
            QVERIFY(runTask(FileOperation::createDirectory(ViewRef(), shown, u"made"_s)));
        } else if (what == u"rename"_s) {
            target.createFile(u"shown/f.txt"_s, "f");
            QVERIFY(runTask(FileOperation::renameFileItem(
                ViewRef(), testItem(to, inTarget(u"shown/f.txt"_s)).size(1).withParent(), u"g.txt"_s, within)));
        } else if (what == u"upload"_s) {
            FileItem picked = testItem(u"local"_s, source.filePath(u"a.txt"_s)).size(1);
            picked.Name = u"a.txt"_s;
            QVERIFY(runTask(FileOperation::upload(ViewRef(), { picked }, shown)));
        } else if (what.startsWith(u"download"_s)) {
            const QString remote = m_world->rclone()->aliasFor(source);
            const FileItem item = what == u"download folder"_s ? testItem(remote, u"album"_s).folder().withParent()
                                                               : testItem(remote, u"a.txt"_s).size(1).withParent();
            QVERIFY(runTask(FileOperation::download(ViewRef(), { item }, target.filePath(u"shown"_s))));
        } else {
            const FileItem item = what.endsWith(u"folder"_s)
                ? testItem(from, inSource(u"album"_s)).folder().withParent()
                : testItem(from, inSource(u"a.txt"_s)).size(1).withParent();
            const QList<ChosenLocation> sourceWithin { { from, inSource(QString()) } };
            if (what.startsWith(u"move"_s))
                QVERIFY(runTask(FileOperation::moveFileItems(ViewRef(), { item }, shown, sourceWithin, within)));
            else
                QVERIFY(runTask(FileOperation::copyFileItems(ViewRef(), { item }, shown, within)));
        }
        QTRY_COMPARE_WITH_TIMEOUT(ended.size(), 1, kJobMs);
        QTRY_VERIFY_WITH_TIMEOUT(!published().isEmpty(), 10000);
        const QStringList firstRun = published();
        const QList<JobGroupInfoPtr> groups = JobGroupManager::instance().allJobGroupInfos();
        QCOMPARE(groups.size(), 1);
        const JobGroupInfoPtr group = groups.first();
        QCOMPARE(group->errors, 0);

        // The first run's change undone, and listed so.
        if (what == u"delete folder"_s)
            target.createFile(u"shown/old/o.txt"_s, "o");
        else if (what == u"delete file"_s)
            target.createFile(u"shown/f.txt"_s, "f");
        else if (what == u"new folder"_s)
            QVERIFY(QDir(target.filePath(u"shown/made"_s)).removeRecursively());
        else if (what == u"copy file"_s || what == u"upload"_s || what == u"download file"_s)
            QVERIFY(QFile::remove(target.filePath(u"shown/a.txt"_s)));
        else if (what == u"move file"_s)
            QVERIFY(QFile::rename(target.filePath(u"shown/a.txt"_s), source.filePath(u"a.txt"_s)));
        else if (what == u"move folder"_s)
            QVERIFY(QDir().rename(target.filePath(u"shown/album"_s), source.filePath(u"album"_s)));
        else if (what == u"rename"_s)
            QVERIFY(QFile::rename(target.filePath(u"shown/g.txt"_s), target.filePath(u"shown/f.txt"_s)));
        else
            QVERIFY(QDir(target.filePath(u"shown/album"_s)).removeRecursively());
        const std::unique_ptr<ExplorerListView> view = showList(shown);
        QVERIFY(rowNames(*view) != after);

        resetTransferMonitor();
        ended.clear();
        QCOMPARE(runTask(FileOperation::retryJob(ViewRef(), group)), true);
        QTRY_COMPARE_WITH_TIMEOUT(ended.size(), 1, kJobMs);
        QTRY_VERIFY_WITH_TIMEOUT(!published().isEmpty(), 10000);
        QCOMPARE(published(), firstRun);
        // Each entry goes to the list as the explorer's tab hands it on.
        for (const QString &entry : published()) {
            const FsAndPath parts = getFsAndPath(entry);
            if (explorerrules::jobEntryMatchesView(parts.fs, localDisk, shown)
                && explorerrules::jobEntryReloadsContent(parts.path, shown.Path))
                view->reloadRequired(shown.Path);
        }
        QTRY_COMPARE_WITH_TIMEOUT(rowNames(*view), after, kListMs);
    }

    // A run that does not end as planned still refreshes the folder it changed: one the user stops, and one
    // whose rclone ends under it, leave part of their files there, and the panel lists them.
    void endedRunRefreshesItsFolder_data()
    {
        QTest::addColumn<QString>("how"); // "stopped", "rclone ended"
        QTest::newRow("stopped by the user") << u"stopped"_s;
        QTest::newRow("its rclone ended") << u"rclone ended"_s;
    }
    void endedRunRefreshesItsFolder()
    {
        QFETCH(QString, how);
        TestDir source;
        TestDir target;
        target.createDir(u"shown"_s);
        for (int i = 1; i <= 20; ++i)
            source.createFile(u"album/f%1.bin"_s.arg(i), QByteArray(16 * 1024, 'a'));
        RcloneDaemon slow;
        QVERIFY2(slow.start(slowTransferOptions()), slow.output().constData());
        selectConnection(slow.address(), slow.user(), slow.password());
        RcloneDaemon *rclone = m_world->rclone();
        const auto back
            = qScopeGuard([rclone] { selectConnection(rclone->address(), rclone->user(), rclone->password()); });
        const QString from = slow.aliasFor(source);
        const QString to = slow.aliasFor(target);
        QSignalSpy ended(&JobStatusNotifier::instance(), &JobStatusNotifier::jobEnded);
        const auto id
            = runTask(FileOperation::copyFileItems(ViewRef(), { testItem(from, u"album"_s).folder().withParent() },
                                                   testItem(to, u"shown"_s).folder(), { { to, QString() } }));
        QVERIFY(id && *id > 0);
        // Under way, and rclone has told of it: its figures count a first file.
        const auto underWay = [] {
            const QList<JobGroupInfoPtr> groups = JobGroupManager::instance().allJobGroupInfos();
            return groups.size() == 1 && groups.first()->transfers >= 1;
        };
        QTRY_VERIFY_WITH_TIMEOUT(underWay(), kJobMs);
        if (how == u"stopped"_s)
            QVERIFY(runTask(JobService::stop(*id)).value_or(false));
        else
            slow.stop();
        QTRY_COMPARE_WITH_TIMEOUT(ended.size(), 1, kJobMs);
        const QList<JobGroupInfoPtr> groups = JobGroupManager::instance().allJobGroupInfos();
        QCOMPARE(groups.size(), 1);
        QVERIFY2(groups.first()->errors > 0, qPrintable(groups.first()->errorMessage));
        const auto published = [] {
            QStringList paths;
            for (const JobStatusItem &item : JobStatusNotifier::instance().state())
                paths << item.path;
            return paths;
        };
        QTRY_COMPARE_WITH_TIMEOUT(published(), QStringList { to + u":shown"_s }, 10000);
    }

    // A Sync, Copy or Move without both its ends cannot be run or tried: the editor pre-fills nothing from a
    // panel at a remote's root, its Next, Dry Run and Run stay disabled until both ends are chosen, and the
    // runner refuses a job whose remote is empty without sending anything to rclone.
    void jobNeedsBothEnds_data()
    {
        QTest::addColumn<int>("type");
        QTest::newRow("sync") << int(JobDialogType::sync);
        QTest::newRow("copy") << int(JobDialogType::copy);
        QTest::newRow("move") << int(JobDialogType::move);
    }
    void jobNeedsBothEnds()
    {
        QFETCH(int, type);
        const auto dialogType = JobDialogType(type);
        TestDir data;
        data.createFile(u"s/f.txt"_s, "f");
        const QString remote = m_world->rclone()->aliasFor(data);

        // Panels at the roots of their remotes fill in nothing for a job that may delete or move.
        JobEditorState prefilled(JobDialogMode::add, dialogType);
        prefilled.prefill(EditorLocation { remote + u":"_s, QString() }, EditorLocation { remote + u":"_s, QString() });
        QVERIFY(!prefilled.hasBothEnds());

        JobDialog dialog(JobDialogMode::oneTime, dialogType, {});
        dialog.QWidget::show();
        const auto button = [&dialog](const QString &name) -> QPushButton * {
            for (QPushButton *candidate : dialog.findChildren<QPushButton *>(name)) {
                if (!candidate->property("gone").toBool())
                    return candidate;
            }
            return nullptr;
        };
        QVERIFY(!dialog.state().hasBothEnds());
        const QList<int> steps = dialog.state().shownSteps();
        // Next, or Run on the last step.
        const auto forward = [&dialog, &button, &steps] {
            return button(dialog.state().currentStep() == steps.last() ? u"runButton"_s : u"nextButton"_s);
        };
        for (int step : steps) {
            dialog.state().goTo(step);
            dialog.rebuild();
            QVERIFY2(forward(), qPrintable(QString::number(step)));
            QVERIFY2(!forward()->isEnabled(), qPrintable(QString::number(step)));
            QVERIFY(!button(u"dryRunButton"_s)->isEnabled());
        }
        dialog.state().config.source = remote;
        dialog.state().config.sourcePath = u"s"_s;
        dialog.state().goTo(steps.last());
        dialog.rebuild();
        QVERIFY(!forward()->isEnabled());
        dialog.state().config.target = remote;
        dialog.state().config.targetPath = u"t"_s;
        dialog.rebuild();
        QVERIFY(forward()->isEnabled());
        QCOMPARE(button(u"dryRunButton"_s)->isEnabled(), steps.size() > 1);

        // The records of an editor without ends: the runner and the dry run refuse them.
        JobEditorState empty(JobDialogMode::oneTime, dialogType);
        const std::optional<QString> config = empty.buildConfigJson();
        QVERIFY(config);
        const JobEditorRecords records
            = empty.records(JobEditorState::RecordKind::runOnce, *config, QDateTime::currentDateTimeUtc());
        QString error;
        QVERIFY(!jobrun::dryRunCommand(records.main, u"rclone.conf"_s, &error));
        QVERIFY(!error.isEmpty());
        RcloneDaemon *rclone = m_world->rclone();
        RecordingRcProxy proxy(quint16(rclone->port()));
        QVERIFY(proxy.listen());
        selectConnection(proxy.address(), rclone->user(), rclone->password());
        const auto back
            = qScopeGuard([rclone] { selectConnection(rclone->address(), rclone->user(), rclone->password()); });
        QCOMPARE(runTask(runJob(records.main, ViewRef())), false);
        QCOMPARE(proxy.requests(u"sync/sync"_s).size() + proxy.requests(u"sync/copy"_s).size()
                     + proxy.requests(u"sync/move"_s).size(),
                 0);
        QCOMPARE(TestDir::tree(data.path()), (QStringList { u"s/"_s, u"s/f.txt"_s }));
    }

    // A move's figures tell what it moved: a file moved onto an identical one at the destination is gone
    // from its source, and the move says it changed something; a file moved on its own disk (a rename to
    // rclone) and one moved to another file system (a tmpfs) each count one file.
    void moveFiguresTellWhatMoved_data()
    {
        QTest::addColumn<QString>("where"); // "identical", "same disk", "other disk"
        QTest::newRow("onto an identical file") << u"identical"_s;
        QTest::newRow("on its own disk") << u"same disk"_s;
        QTest::newRow("to another file system") << u"other disk"_s;
    }
    void moveFiguresTellWhatMoved()
    {
        QFETCH(QString, where);
        TestDir world;
        world.createFile(u"from/m.txt"_s, "moved");
        world.createDir(u"to"_s);
        std::unique_ptr<TmpfsMount> stick;
        QString target = world.filePath(u"to"_s);
        if (where == u"identical"_s) {
            QVERIFY(QFile::copy(world.filePath(u"from/m.txt"_s), world.filePath(u"to/m.txt"_s)));
            QFile copy(world.filePath(u"to/m.txt"_s));
            QVERIFY(copy.open(QIODevice::ReadWrite));
            QVERIFY(copy.setFileTime(QFileInfo(world.filePath(u"from/m.txt"_s)).lastModified(),
                                     QFileDevice::FileModificationTime));
        } else if (where == u"other disk"_s) {
            stick = std::make_unique<TmpfsMount>(world.filePath(u"stick"_s));
            if (!stick->mounted())
                QSKIP("no tmpfs can be mounted here");
            target = world.filePath(u"stick"_s);
        }
        const FileItem file
            = testItem(u"/"_s, removeLeadingSlash(world.filePath(u"from/m.txt"_s))).size(5).withParent();
        const FileItem into = testItem(u"/"_s, removeLeadingSlash(target)).folder();
        const QList<ChosenLocation> within { { u"/"_s, removeLeadingSlash(world.path()) } };
        QSignalSpy ended(&JobStatusNotifier::instance(), &JobStatusNotifier::jobEnded);
        QVERIFY(runTask(FileOperation::moveFileItems(ViewRef(), { file }, into, within, within)));
        QTRY_COMPARE_WITH_TIMEOUT(ended.size(), 1, kJobMs);
        QTRY_VERIFY_WITH_TIMEOUT(!JobStatusNotifier::instance().hasRunningJobs(), kJobMs);
        QVERIFY(!QFile::exists(world.filePath(u"from/m.txt"_s)));
        QFile arrived(target + u"/m.txt"_s);
        QVERIFY(arrived.open(QIODevice::ReadOnly));
        QCOMPARE(arrived.readAll(), QByteArray("moved"));
        const QList<JobGroupInfoPtr> groups = JobGroupManager::instance().allJobGroupInfos();
        QCOMPARE(groups.size(), 1);
        const JobGroupInfoPtr group = groups.first();
        QCOMPARE(group->errors, qint64(0));
        QCOMPARE(group->transfers, qint64(1));
        QList<TransferJob> rows = buildTransferRows(group);
        QVERIFY(!rows.isEmpty());
        QCOMPARE(rows.first().getParentStatusInfo(group.get(), 0).status, TransferJobStatus::successOperated);
    }

    // The Log tab tells a run's end as it was: a copy whose source is missing is logged as started, then as
    // failed with rclone's reason; no entry of it reads as a request completed.
    void logTellsAFailedRun()
    {
        TestDir data;
        data.createDir(u"target"_s);
        const QString remote = m_world->rclone()->aliasFor(data);
        QWidget view;
        QSignalSpy ended(&JobStatusNotifier::instance(), &JobStatusNotifier::jobEnded);
        const auto id = runTask(
            FileOperation::copyFileItems(ViewRef(&view), { testItem(remote, u"gone"_s).folder().withParent() },
                                         testItem(remote, u"target"_s).folder(), { { remote, QString() } }));
        QVERIFY(id && *id > 0);
        QTRY_COMPARE_WITH_TIMEOUT(ended.size(), 1, kJobMs);
        QList<OperationStatus> told;
        QString reason;
        for (const APICallLog &entry : APICallLogNotifier::instance().state()) {
            if (entry.jobGroupType != u"Copy"_s && entry.jobGroupType != u"copy"_s)
                continue;
            told.prepend(entry.status);
            if (entry.status == OperationStatus::failed)
                reason = entry.details;
        }
        QCOMPARE(told, (QList<OperationStatus> { OperationStatus::started, OperationStatus::failed }));
        QVERIFY2(reason.contains(u"gone"_s) || reason.contains(u"not found"_s, Qt::CaseInsensitive),
                 qPrintable(reason));
    }
};

QTEST_MAIN(tst_PointedPlaces)
#include "tst_PointedPlaces.moc"
