#include "view/explorer/ExplorerCommon.h"
#include "view/explorer/ExplorerPanelRules.h"
#include "view/explorer/ExplorerTreeView.h"
#include "view/explorer/ExplorerViewCommands.h"
#include "view/explorer/FolderTreeMenu.h"
#include "view/explorer/FolderTreeModel.h"
#include "view/explorer/LocalDiskRoots.h"

#include "controller/state/CopyCutPasteStateNotifier.h"
#include "support/ApiTestSupport.h"
#include "support/OpenerStandIn.h"
#include "support/PointerCrossing.h"
#include "support/RcloneDaemon.h"
#include "support/RecordingRcProxy.h"
#include "support/RunTask.h"
#include "support/TestDir.h"
#include "support/TestFileItems.h"
#include "support/ViewTestWorld.h"
#include "view/components/SnackBar.h"

#include <QDir>
#include <QEnterEvent>
#include <QFile>
#include <QLabel>
#include <QScrollBar>
#include <QTest>
#include <QTimer>
#include <QTreeView>

using namespace Qt::Literals::StringLiterals;

Q_DECLARE_METATYPE(QList<MenuAction>)

namespace {

FileItem rootFolder(const QString &remote, const QString &type = u"alias"_s)
{
    return testItem(remote, QString()).folder().name(remote).type(type);
}

// A folder below a root, as a listing or the path row would give it.
FileItem folderOf(const FileItem &root, const QString &path)
{
    return testItem(root.Remote, path).folder().remoteItem(root.remoteItem);
}

} // namespace

// The folder tree against a real rclone behind a recording relay: what is listed when, how a folder is
// revealed, and how reload requests reach the right node and keep the cache in step.
class tst_ExplorerTreeView : public QObject
{
    Q_OBJECT

    std::unique_ptr<ViewTestWorld> m_world;
    std::unique_ptr<RecordingRcProxy> m_proxy;
    std::unique_ptr<TestDir> m_filesA;
    std::unique_ptr<TestDir> m_filesB;
    QString m_remoteA;
    QString m_remoteB;
    QList<FileItem> m_selected;

    // The listings of one folder that reached rclone.
    int listings(const QString &remote, const QString &path) const
    {
        int count = 0;
        for (const RecordingRcProxy::Request &request : m_proxy->requests(u"operations/list"_s)) {
            if (request.body.value(u"fs"_s).toString() == remote + u':'
                && request.body.value(u"remote"_s).toString() == path)
                ++count;
        }
        return count;
    }
    int allListings() const { return int(m_proxy->requests(u"operations/list"_s).size()); }

    // A shown tree over the roots whose preload has ended (every remote root listed and open).
    std::unique_ptr<ExplorerTreeView> makeTree(const QList<FileItem> &roots)
    {
        ExplorerTreeConfig config;
        for (const FileItem &root : roots)
            config.rootRemoteItems.append(*root.remoteItem);
        config.rootFolders = roots;
        config.selectedFolder = roots.value(0);
        config.handlers.onFolderSelected = [this](const FileItem &folder) { m_selected.append(folder); };
        auto tree = std::make_unique<ExplorerTreeView>(config);
        tree->resize(300, 240);
        tree->show();
        for (const FileItem &root : roots)
            [&] { QTRY_VERIFY_WITH_TIMEOUT(tree->model()->isExpanded(root), 15000); }();
        return tree;
    }

    void load(ExplorerTreeView &tree, const FileItem &folder)
    {
        QVERIFY(runTask(tree.model()->loadTreeChildren(folder, true, true, true), 30000));
    }

private Q_SLOTS:
    void init()
    {
        m_world = std::make_unique<ViewTestWorld>(TestWorld::Options { .rclone = true });
        QVERIFY2(m_world->isReady(), m_world->rclone()->output().constData());
        RcloneDaemon &rclone = *m_world->rclone();
        m_proxy = std::make_unique<RecordingRcProxy>(quint16(rclone.port()));
        QVERIFY(m_proxy->listen());
        selectConnection(m_proxy->address(), rclone.user(), rclone.password());
        m_filesA = std::make_unique<TestDir>();
        m_filesB = std::make_unique<TestDir>();
        for (int i = 0; i < 20; ++i)
            m_filesA->createDir(u"f%1"_s.arg(i, 2, 10, QChar(u'0')));
        m_filesA->createDir(u"zz/b/c/d/e"_s);
        m_filesA->createDir(u"Photos/x"_s);
        m_filesA->createDir(u"Photos2024/y"_s);
        m_filesA->createFile(u"docs/readme.txt"_s, "text");
        m_filesB->createDir(u"docs/inner"_s);
        m_remoteA = rclone.aliasFor(*m_filesA);
        m_remoteB = rclone.aliasFor(*m_filesB);
        QVERIFY(!m_remoteA.isEmpty() && !m_remoteB.isEmpty());
        m_selected.clear();
    }

    void cleanup()
    {
        m_proxy.reset();
        m_world.reset();
        m_filesA.reset();
        m_filesB.reset();
    }

    // A remote tab opens with each root listed once and open; a tap on a node lists that folder
    // once more (and nothing else), even when the tab then reveals the folder in the tree.
    void tapListsOnce()
    {
        const FileItem a = rootFolder(m_remoteA);
        auto tree = makeTree({ a, rootFolder(m_remoteB) });
        QCOMPARE(listings(m_remoteA, QString()), 1);
        QCOMPARE(listings(m_remoteB, QString()), 1);
        QCOMPARE(allListings(), 2);

        QTreeView *view = tree->findChild<QTreeView *>(u"folderTree"_s);
        const QModelIndex zz = tree->model()->indexOfFolder(folderOf(a, u"zz"_s));
        QVERIFY(zz.isValid());
        view->scrollTo(zz);
        QRect row = view->visualRect(zz);
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, row.center());
        QCOMPARE(m_selected.size(), 1);
        QCOMPARE(m_selected[0].Path, u"zz"_s);
        // The tab answers by revealing the folder it now shows.
        tree->folderSelected(m_selected[0]);
        QTRY_VERIFY_WITH_TIMEOUT(tree->model()->isCached(folderOf(a, u"zz"_s)), 15000);
        QTRY_VERIFY(!tree->model()->isLoading(u"zz"_s));
        // Time passes on purpose: no further listing may follow.
        QTest::qWait(800);
        QCOMPARE(listings(m_remoteA, u"zz"_s), 1);
        QCOMPARE(allListings(), 3);
        // Listed for the tap, not opened by it.
        QVERIFY(!tree->model()->isExpanded(folderOf(a, u"zz"_s)));

        // Opening and closing a listed node lists nothing.
        view->expand(tree->model()->indexOfFolder(folderOf(a, u"zz"_s)));
        view->collapse(tree->model()->indexOfFolder(folderOf(a, u"zz"_s)));
        QVERIFY(runTask(tree->model()->loadTreeChildren(folderOf(a, u"zz"_s), true, false, true), 10000));
        QCOMPARE(allListings(), 3);
    }

    // The spinner of a folder being listed turns only while one is: at rest its timer no longer wakes the
    // application and repaints the tree twelve times a second.
    void spinnerTurnsOnlyWhileListing()
    {
        const FileItem a = rootFolder(m_remoteA);
        auto tree = makeTree({ a });
        auto *spinner = tree->findChild<QTreeView *>(u"folderTree"_s)
                            ->findChild<QTimer *>(u"folderSpinner"_s, Qt::FindDirectChildrenOnly);
        QVERIFY(spinner);
        QTRY_VERIFY(!spinner->isActive());
        QCoro::Task<> listing = tree->model()->loadTreeChildren(folderOf(a, u"zz"_s), false, true, true);
        QVERIFY(tree->model()->isLoading(u"zz"_s));
        QVERIFY(spinner->isActive());
        QVERIFY(runTask(std::move(listing), 30000));
        QVERIFY(!tree->model()->isLoading(u"zz"_s));
        QVERIFY(!spinner->isActive());
    }

    void reveal_data()
    {
        QTest::addColumn<bool>("secondRoot");
        QTest::addColumn<QString>("path");
        QTest::addColumn<int>("row");
        QTest::addColumn<QStringList>("opened");
        // Root A holds Photos, Photos2024, docs, f00..f19 and zz: 24 folders.
        QTest::newRow("first folder of the first root") << false << u"Photos"_s << 0 << QStringList();
        QTest::newRow("deep folder") << false << u"zz/b/c/d"_s << 23 + 3
                                     << QStringList { u"zz"_s, u"zz/b"_s, u"zz/b/c"_s };
        QTest::newRow("the second root") << true << QString() << 25 << QStringList();
        QTest::newRow("in the second root") << true << u"docs/inner"_s << 25 + 1 << QStringList { u"docs"_s };
    }

    // The tree opens down to the folder, lists each folder on the way once and only those, and
    // scrolls the folder into view one row below the top (a root to the top).
    void reveal()
    {
        QFETCH(bool, secondRoot);
        QFETCH(QString, path);
        QFETCH(int, row);
        QFETCH(QStringList, opened);
        const FileItem a = rootFolder(m_remoteA);
        const FileItem b = rootFolder(m_remoteB);
        auto tree = makeTree({ a, b });
        const FileItem root = secondRoot ? b : a;
        const FileItem target = path.isEmpty() ? root : folderOf(root, path);
        const int before = allListings();

        QCOMPARE(runTask(tree->model()->expandToFolder(target), 30000), std::optional<std::optional<int>>(row));
        for (const QString &folder : std::as_const(opened)) {
            QVERIFY2(tree->model()->isExpanded(folderOf(root, folder)), qPrintable(folder));
            QCOMPARE(listings(root.Remote.value(), folder), 1);
        }
        QCOMPARE(allListings(), before + int(opened.size()));
        QVERIFY(tree->model()->indexOfFolder(target).isValid());

        // The view scrolls there (as far as it can).
        tree->folderSelected(target);
        QTreeView *view = tree->findChild<QTreeView *>(u"folderTree"_s);
        const int rowHeight = view->visualRect(view->model()->index(0, 0)).height();
        QVERIFY(rowHeight > 0);
        QTRY_COMPARE_WITH_TIMEOUT(view->verticalScrollBar()->value(),
                                  std::min(row * rowHeight, view->verticalScrollBar()->maximum()), 10000);
        QCOMPARE(allListings(), before + int(opened.size()));
    }

    void reloadPrunesVanishedSubtree_data()
    {
        QTest::addColumn<bool>("withRemote");
        QTest::newRow("by remote and path") << true;
        QTest::newRow("by path") << false;
    }

    // Another job renamed Photos: the reload of its parent forgets Photos and everything cached below
    // it, and keeps Photos2024 (whose name merely begins the same) with its subfolders.
    void reloadPrunesVanishedSubtree()
    {
        QFETCH(bool, withRemote);
        const FileItem a = rootFolder(m_remoteA);
        auto tree = makeTree({ a });
        for (const QString &path : { u"Photos"_s, u"Photos/x"_s, u"Photos2024"_s, u"Photos2024/y"_s })
            load(*tree, folderOf(a, path));
        const auto key = [this](const QString &path) { return FolderTreeModel::cacheKey(m_remoteA, path); };
        QVERIFY(tree->model()->cacheKeys().contains(key(u"Photos/x"_s)));

        QVERIFY(QDir(m_filesA->path()).rename(u"Photos"_s, u"Albums"_s));
        const int before = listings(m_remoteA, QString());
        if (withRemote)
            tree->reloadRequired(m_remoteA, QString());
        else
            tree->reloadRequired(QString());
        QTRY_COMPARE_WITH_TIMEOUT(listings(m_remoteA, QString()), before + 1, 15000);
        QTRY_VERIFY_WITH_TIMEOUT(!tree->model()->cacheKeys().contains(key(u"Photos"_s)), 15000);
        QCOMPARE(tree->model()->cacheKeys(),
                 (QStringList { key(QString()), key(u"Photos2024"_s), key(u"Photos2024/y"_s) }));
        QVERIFY(tree->model()->indexOfFolder(folderOf(a, u"Albums"_s)).isValid());
        QVERIFY(!tree->model()->indexOfFolder(folderOf(a, u"Photos"_s)).isValid());
        // The folder that kept its name still shows what was listed below it.
        QVERIFY(tree->model()->indexOfFolder(folderOf(a, u"Photos2024/y"_s)).isValid());
    }

    // With the remote named, the node of that remote is listed again, not the first node with the
    // path; a path that no node has changes nothing.
    void reloadReachesTheRightRemote()
    {
        const FileItem a = rootFolder(m_remoteA);
        const FileItem b = rootFolder(m_remoteB);
        auto tree = makeTree({ a, b });
        load(*tree, folderOf(a, u"docs"_s));
        load(*tree, folderOf(b, u"docs"_s));
        const int before = allListings();

        tree->reloadRequired(m_remoteB, u"docs"_s);
        QTRY_COMPARE_WITH_TIMEOUT(listings(m_remoteB, u"docs"_s), 2, 15000);
        QCOMPARE(listings(m_remoteA, u"docs"_s), 1);

        tree->reloadRequired(u"no/such/folder"_s);
        tree->reloadRequired(m_remoteA, u"docs/none"_s);
        // Time passes on purpose: no further listing may follow.
        QTest::qWait(300);
        QCOMPARE(allListings(), before + 1);
    }

    // A cached folder loaded without force is neither listed nor opened.
    void cachedWithoutForce()
    {
        const FileItem a = rootFolder(m_remoteA);
        auto tree = makeTree({ a });
        const FileItem zz = folderOf(a, u"zz"_s);
        QVERIFY(runTask(tree->model()->loadTreeChildren(zz, false, true, true), 30000));
        const int before = allListings();
        QVERIFY(runTask(tree->model()->loadTreeChildren(zz, true, false, true), 30000));
        QCOMPARE(allListings(), before);
        QVERIFY(!tree->model()->isExpanded(zz));
    }

    // A listing rclone refuses keeps what the cache had, says why in red, and leaves no busy mark.
    void failedListingKeepsCache()
    {
        const FileItem a = rootFolder(m_remoteA);
        auto tree = makeTree({ a });
        const FileItem zz = folderOf(a, u"zz/b"_s);
        load(*tree, zz);
        QCOMPARE(tree->model()->cachedChildren(zz).size(), 1);
        QVERIFY(QDir(m_filesA->filePath(u"zz"_s)).removeRecursively());

        QVERIFY(runTask(tree->model()->loadTreeChildren(zz, false, true, true), 60000));
        QCOMPARE(tree->model()->cachedChildren(zz).size(), 1);
        const auto *snackBar = tree->findChild<QLabel *>(u"treeSnackBar"_s);
        QVERIFY(snackBar && snackBar->isVisible());
        QVERIFY(snackBar->text().startsWith(u"Failed to load data: "_s));
        QVERIFY(!tree->model()->isLoading(u"zz/b"_s));
    }

    // The keyboard requests are taken only while the pointer is over the tree; a copy leaves the
    // clipboard waiting for its paste (the frame turns green then).
    void keyboardRequests()
    {
        const FileItem a = rootFolder(m_remoteA);
        auto tree = makeTree({ a });
        CopyCutPasteStateNotifier &notifier = CopyCutPasteStateNotifier::instance();
        notifier.resetState();
        pointerCrosses(tree.get(), false);
        notifier.setCopyPressed();
        // Time passes on purpose: with the pointer outside, the tree must not take the request.
        QTest::qWait(50);
        QVERIFY(notifier.state().isCopyPressed);
        QCOMPARE(tree->frameColour(), QColor(Qt::transparent));

        pointerCrosses(tree.get(), true);
        notifier.resetState();
        notifier.setCopyPressed();
        QTRY_VERIFY(!notifier.state().isCopyPressed);
        QVERIFY(notifier.state().isCopyWaiting);
        QCOMPARE(tree->frameColour().green() > tree->frameColour().red(), true);
        pointerCrosses(tree.get(), false);
        QCOMPARE(tree->frameColour(), QColor(Qt::transparent));
        notifier.resetState();
    }

    // "Open in Explorer" on a local folder with no xdg-open on the search path: the tree's window says that
    // nothing could be started.
    void openInExplorerSaysWhenNothingStarts()
    {
        // The local tab's root: the whole disk, opened on the test's folder.
        const FileItem root = explorerrules::buildRootFolder(localdisk::localRoot(u"/"_s, m_filesA->path().mid(1)));
        ExplorerTreeConfig config;
        config.rootRemoteItems = { *root.remoteItem };
        config.rootFolders = { root };
        config.selectedFolder = root;
        ExplorerTreeView tree(config);
        tree.resize(300, 240);
        tree.show();
        const QString folder = m_filesA->filePath(u"docs"_s);
        const FileItem local = folderOf(root, folder.mid(1));
        OpenerStandIn opener(false);
        opener.takeSearchPath();
        SnackBar::clearShown();
        tree.runMenuAction(MenuAction::openInExplorer, local);
        opener.restore();
        QCOMPARE(SnackBar::shown(), QList<QString> { u"Could not launch "_s + folder });
    }

    void rootsRefuseCutDeleteRename_data()
    {
        QTest::addColumn<QString>("rootPath");
        QTest::newRow("a remote's root") << QString();
        // The home folder as the local tab shows it: a root opened on a folder of its drive (here an alias
        // over a temporary folder stands for the drive).
        QTest::newRow("the home folder as a root") << u"zz"_s;
    }

    // No root of a tab is cut, deleted or renamed: the menu offers none of them, they do not run when asked
    // for, and Ctrl+X over the tree leaves the clipboard empty, so that a following Ctrl+V moves nothing.
    // The tab's real commands stand behind the tree: a delete or rename that got through would open its
    // dialog (which fails the test, as no answer is queued) and change the folder.
    void rootsRefuseCutDeleteRename()
    {
        QFETCH(QString, rootPath);
        const FileItem root = rootPath.isEmpty()
            ? rootFolder(m_remoteA)
            : explorerrules::buildRootFolder(localdisk::localRoot(m_remoteA, rootPath));
        const FileItem child = folderOf(root, u"zz/b"_s);
        QWidget host;
        ExplorerViewCommands::ViewAccess access;
        access.selectedFolder = [root] { return root; };
        access.rootRemoteItems = [root] { return QList<RemoteItem> { *root.remoteItem }; };
        auto *commands = new ExplorerViewCommands(access, &host);
        QList<QList<FileItem>> drops;
        ExplorerTreeConfig config;
        config.rootRemoteItems = { *root.remoteItem };
        config.rootFolders = { root };
        config.selectedFolder = root;
        config.handlers = commands->handlers();
        config.handlers.onDrop
            = [&drops](const QList<FileItem> &items, const FileItem &, bool, bool, bool) { drops << items; };
        ExplorerTreeView tree(config);
        tree.resize(300, 240);
        tree.show();
        CutCopyPaste::clearItems();
        CopyCutPasteStateNotifier &keys = CopyCutPasteStateNotifier::instance();
        keys.resetState();

        auto offered = [&tree](const FileItem &item) {
            QList<MenuAction> actions;
            for (const auto &[action, text] : tree.menuEntries(item))
                actions << action;
            return actions;
        };
        for (MenuAction action : { MenuAction::cut, MenuAction::delete_, MenuAction::rename }) {
            QVERIFY(!offered(root).contains(action));
            QVERIFY(offered(child).contains(action));
        }

        const QStringList before = TestDir::tree(m_filesA->path());
        tree.runMenuAction(MenuAction::delete_, root);
        tree.runMenuAction(MenuAction::rename, root);
        tree.runMenuAction(MenuAction::cut, root);
        // Time passes on purpose: none of the refused actions may go on later.
        QTest::qWait(300);
        QVERIFY(CutCopyPaste::items().isEmpty());
        QCOMPARE(TestDir::tree(m_filesA->path()), before);

        pointerCrosses(&tree, true);
        keys.setCutPressed();
        QTRY_VERIFY(!keys.state().isCutPressed);
        QVERIFY(CutCopyPaste::items().isEmpty());
        QVERIFY(!keys.state().isCopyWaiting);
        tree.folderSelected(child);
        keys.setPastePressed();
        QTRY_VERIFY(!keys.state().isPastePressed);
        QVERIFY(drops.isEmpty());

        // A folder below the root is cut as before.
        keys.setCutPressed();
        QTRY_COMPARE(CutCopyPaste::items().size(), 1);
        QCOMPARE(CutCopyPaste::items().first().Path, child.Path);
        QVERIFY(CutCopyPaste::isCut());
        QVERIFY(keys.state().isCopyWaiting);
        keys.resetState();
        CutCopyPaste::clearItems();
        QCOMPARE(TestDir::tree(m_filesA->path()), before);
    }

    void menu_data()
    {
        QTest::addColumn<QString>("remoteType");
        QTest::addColumn<bool>("local");
        QTest::addColumn<bool>("publicLink");
        QTest::addColumn<int>("clipboard");
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("tabRoot");
        QTest::addColumn<QList<MenuAction>>("actions");
        using A = MenuAction;
        QTest::newRow("iCloud Photos root")
            << u"lumafold"_s << false << true << 2 << QString() << true
            << QList<A> { A::sync, A::mount, A::download, A::copy, A::getSize, A::reload };
        QTest::newRow("alias root") << u"alias"_s << false << false << 0 << QString() << true
                                    << QList<A> { A::sync,      A::download, A::upload, A::copy,
                                                  A::newFolder, A::getSize,  A::reload };
        QTest::newRow("drive folder, clipboard full")
            << u"drive"_s << false << true << 3 << u"a/b"_s << false
            << QList<A> { A::sync,    A::mount,  A::download,  A::upload,  A::cut,        A::copy,  A::paste,
                          A::delete_, A::rename, A::newFolder, A::getSize, A::publicLink, A::reload };
        QTest::newRow("remote's start folder as the root")
            << u"drive"_s << false << true << 0 << u"a/b"_s << true
            << QList<A> { A::sync,      A::mount,   A::download,   A::upload, A::copy,
                          A::newFolder, A::getSize, A::publicLink, A::reload };
        QTest::newRow("local folder") << u"local"_s << true << false << 0 << u"home/me"_s << false
                                      << QList<A> { A::sync,    A::mount,  A::cut,       A::copy,
                                                    A::delete_, A::rename, A::newFolder, A::openInExplorer,
                                                    A::getSize, A::reload };
        QTest::newRow("home folder as the local tab's root")
            << u"local"_s << true << false << 1 << u"home/me"_s
            << true << QList<A> { A::sync,      A::mount,          A::copy,    A::paste,
                                  A::newFolder, A::openInExplorer, A::getSize, A::reload };
    }

    void menu()
    {
        QFETCH(QString, remoteType);
        QFETCH(bool, local);
        QFETCH(bool, publicLink);
        QFETCH(int, clipboard);
        QFETCH(QString, path);
        QFETCH(bool, tabRoot);
        QFETCH(QList<MenuAction>, actions);
        FolderTreeMenuContext context { remoteType, local, publicLink, clipboard, tabRoot };
        FileItem item;
        item.IsDir = true;
        item.Path = path;
        QCOMPARE(folderTreeMenuActions(item, context), actions);
    }
};

QTEST_MAIN(tst_ExplorerTreeView)
#include "tst_ExplorerTreeView.moc"
