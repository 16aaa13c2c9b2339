#include "view/explorer/ExplorerThumbnailView.h"
#include "view/explorer/ExplorerTreeView.h"
#include "view/explorer/FolderTreeModel.h"

#include "controller/icloud/ICloudProvider.h"
#include "controller/rc/ApiHooks.h"
#include "controller/state/CopyCutPasteStateNotifier.h"
#include "db/ICloudPhotoCacheDb.h"
#include "service/ThumbnailCacheService.h"
#include "support/ApiTestSupport.h"
#include "support/FakeICloud.h"
#include "support/PointerCrossing.h"
#include "support/RcloneDaemon.h"
#include "support/RunTask.h"
#include "support/TestFileItems.h"
#include "support/ViewTestWorld.h"
#include "util/secure/SecureSharedPreferences.h"
#include "view/components/AppTheme.h"
#include "view/components/ShellKeys.h"
#include "view/components/SnackBar.h"
#include "view/explorer/ExplorerListView.h"
#include "view/explorer/ICloudFolderState.h"

#include "lumafold/AppleEndpoints.h"
#include "lumafold/ICloudSession.h"

#include <QBuffer>
#include <QEnterEvent>
#include <QHBoxLayout>
#include <QImage>
#include <QPainter>
#include <QPushButton>
#include <QTest>
#include <QTreeView>

using namespace Qt::Literals::StringLiterals;

namespace {

QCoro::Task<> noWait(std::chrono::milliseconds)
{
    co_return;
}

FileItem iCloudRoot()
{
    return testItem(u"lumafold"_s, QString()).folder().name(u"iCloud Photos"_s).type(u"lumafold"_s);
}

FileItem iCloudEntry(const QString &name, bool dir, std::optional<QString> id = std::nullopt, qint64 size = 0)
{
    return testItem(u"lumafold"_s, u"Albums/Trip/"_s + name)
        .type(u"lumafold"_s)
        .folder(dir)
        .id(std::move(id))
        .size(dir ? -1 : size)
        .mime(dir ? u"inode/directory"_s : u"image/jpeg"_s);
}

// A small picture of its own colour per photo, so that the grid's pictures can be told apart.
QByteArray pictureFor(const QString &id)
{
    QImage image(160, 120, QImage::Format_RGB32);
    const int n = id.toInt();
    image.fill(QColor::fromHsv((n * 47) % 360, 120, 230));
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor::fromHsv((n * 47 + 150) % 360, 160, 150));
    painter.drawEllipse(QRect(40 + n * 7 % 40, 20, 60, 60));
    painter.setBrush(QColor(255, 255, 255, 170));
    painter.drawRect(QRect(0, 90, 160, 30));
    painter.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG", 90);
    return bytes;
}

void pressKey(Qt::Key key, bool down)
{
    ShellKeys::instance().handle(down ? QEvent::KeyPress : QEvent::KeyRelease, key, false, false);
}

} // namespace

// The thumbnail grid of an iCloud Photos tab: its geometry, its listing order and counts, selection by
// taps, its menu and keyboard copy, and thumbnails arriving from a fake of Apple's services.
class tst_ExplorerThumbnailView : public QObject
{
    Q_OBJECT

    std::unique_ptr<ViewTestWorld> m_world;
    std::unique_ptr<FakeICloud> m_fake;
    QList<FileItem> m_listing;
    QList<FileItem> m_opened;

    std::unique_ptr<ExplorerThumbnailView> makeGrid(const FileItem &folder)
    {
        ExplorerThumbnailConfig config;
        config.selectedRemoteItem = *iCloudRoot().remoteItem;
        config.selectedFolder = folder;
        config.handlers.onFolderSelected = [this](const FileItem &f) { m_opened.append(f); };
        auto grid = std::make_unique<ExplorerThumbnailView>(config);
        grid->resize(500, 400);
        return grid;
    }

    void signIn(int photos)
    {
        QList<lumafold::PhotoAsset> assets;
        for (int i = 0; i < photos; ++i) {
            lumafold::PhotoAsset asset;
            asset.recordName = u"A%1"_s.arg(i);
            asset.masterRecordName = u"M%1"_s.arg(i);
            asset.filename = u"IMG_%1.JPG"_s.arg(i, 4, 10, QChar(u'0'));
            assets.append(asset);
        }
        QVERIFY(
            runTask(ICloudPhotoCacheDb::instance().upsertAssets(assets, lumafold::LibraryType::personal), 30000)->ok());
        QVERIFY(*runTask(
            m_world->secure().setString(u"icloud_session"_s, QString::fromUtf8(m_fake->storedSession().toJson()))));
        QCOMPARE(runTask(ICloudProvider::instance().restoreICloudSession(), 60000), std::optional<bool>(true));
    }

    // A world (with a real rclone when asked), the fake iCloud service signed out, and the listing hook.
    void makeWorld(bool withRclone)
    {
        ICloudProvider::instance().reset();
        m_fake.reset();
        m_world.reset();
        m_world = std::make_unique<ViewTestWorld>(TestWorld::Options { .rclone = withRclone });
        QVERIFY(m_world->isReady());
        ThumbnailCacheService::instance().setCacheDir(m_world->dir().filePath(u"thumbnail_cache"_s));
        // The photo library's listing, as the iCloud Photos remote answers it.
        ICloudProvider::instance().reset();
        m_fake = std::make_unique<FakeICloud>();
        QVERIFY(m_fake->listen());
        m_fake->thumbnailBody = pictureFor;
        const lumafold::AppleEndpoints endpoints = m_fake->endpoints();
        ICloudProvider::instance().setEndpointsFactory([endpoints](const QString &) { return endpoints; });
        ICloudProvider::instance().setCloudKitWait([](std::chrono::milliseconds d) { return noWait(d); });
        ApiHooks::iCloudListDirectory = [this](QString) -> QCoro::Task<QList<FileItem>> {
            // A copy: GCC 12 moves a member named in co_return.
            QList<FileItem> listing = m_listing;
            co_return listing;
        };
    }

private Q_SLOTS:
    void init()
    {
        makeWorld(false);
        m_listing.clear();
        m_opened.clear();
        CopyCutPasteStateNotifier::instance().resetState();
        pressKey(Qt::Key_Control, false);
        pressKey(Qt::Key_Shift, false);
    }

    void cleanup()
    {
        ApiHooks::iCloudListDirectory = {};
        ThumbnailCacheService::instance().setCacheDir({});
        ICloudProvider::instance().reset();
        pressKey(Qt::Key_Control, false);
        pressKey(Qt::Key_Shift, false);
        m_fake.reset();
        m_world.reset();
    }

    void geometry_data()
    {
        QTest::addColumn<qreal>("width");
        QTest::addColumn<int>("columns");
        QTest::addColumn<qreal>("cellWidth");
        QTest::addColumn<qreal>("cellHeight");
        QTest::newRow("500") << 500.0 << 3 << 157.333 << 185.098;
        QTest::newRow("800") << 800.0 << 5 << 152.0 << 178.824;
        QTest::newRow("182") << 182.0 << 1 << 166.0 << 195.294;
        QTest::newRow("348: two cells of 163") << 348.0 << 2 << 163.0 << 191.765;
    }

    void geometry()
    {
        QFETCH(qreal, width);
        QFETCH(int, columns);
        QFETCH(qreal, cellWidth);
        QFETCH(qreal, cellHeight);
        const ThumbnailGridGeometry g = ThumbnailGridGeometry::forWidth(width);
        QCOMPARE(g.columns, columns);
        QVERIFY(qAbs(g.cellWidth - cellWidth) < 0.01);
        QVERIFY(qAbs(g.cellHeight - cellHeight) < 0.01);
    }

    // Folders first, each group by name (upper case before lower case); "." and ".." never shown; the
    // summary counts files, folders and the files' bytes.
    void listingOrderAndSummary()
    {
        m_listing = { iCloudEntry(u"b.jpg"_s, false, u"A1"_s, 1024),
                      iCloudEntry(u"Zeta"_s, true),
                      iCloudEntry(u".."_s, true),
                      iCloudEntry(u"a.jpg"_s, false, u"A0"_s, 512),
                      iCloudEntry(u"Alpha"_s, true),
                      iCloudEntry(u"B.jpg"_s, false, std::nullopt, 512) };
        auto grid = makeGrid(iCloudEntry(u"Trip"_s, true));
        QTRY_VERIFY(!grid->isLoading());
        QStringList names;
        for (const FileItem &item : grid->items())
            names << item.Name;
        QCOMPARE(names, (QStringList { u"Alpha"_s, u"Zeta"_s, u"B.jpg"_s, u"a.jpg"_s, u"b.jpg"_s }));
        QCOMPARE(grid->summaryText(), u"3 files, 2 folders, Total file size: 2 KB"_s);
    }

    void taps_data()
    {
        QTest::addColumn<QList<int>>("plain"); // taps without keys first
        QTest::addColumn<QString>("keys"); // "ctrl", "shift" or empty, held for the last tap
        QTest::addColumn<int>("last");
        QTest::addColumn<QList<int>>("selected");
        QTest::newRow("plain tap") << QList<int> { 1 } << QString() << 3 << QList<int> { 3 };
        QTest::newRow("ctrl adds") << QList<int> { 1 } << u"ctrl"_s << 3 << QList<int> { 1, 3 };
        QTest::newRow("ctrl removes") << QList<int> { 1 } << u"ctrl"_s << 1 << QList<int> {};
        QTest::newRow("shift downwards") << QList<int> { 1 } << u"shift"_s << 4 << QList<int> { 1, 2, 3, 4 };
        QTest::newRow("shift upwards") << QList<int> { 4 } << u"shift"_s << 2 << QList<int> { 2, 3, 4 };
        QTest::newRow("shift without anchor") << QList<int> {} << u"shift"_s << 2 << QList<int> { 2 };
    }

    void taps()
    {
        QFETCH(QList<int>, plain);
        QFETCH(QString, keys);
        QFETCH(int, last);
        QFETCH(QList<int>, selected);
        for (int i = 0; i < 6; ++i)
            m_listing.append(iCloudEntry(u"p%1.jpg"_s.arg(i), false, u"A%1"_s.arg(i), 10));
        auto grid = makeGrid(iCloudEntry(u"Trip"_s, true));
        QTRY_VERIFY(!grid->isLoading());
        for (int index : std::as_const(plain))
            grid->tapCell(index);
        pressKey(keys == u"ctrl"_s ? Qt::Key_Control : Qt::Key_Shift, !keys.isEmpty());
        grid->tapCell(last);
        QList<int> got;
        for (const FileItem &item : grid->selectedItems())
            got << item.Name.mid(1, 1).toInt();
        QCOMPARE(got, selected);
        QCOMPARE(grid->lastClickedIndex(), std::optional<int>(last));
    }

    // The Shift anchor survives a change of folder and is limited to the new folder's range.
    void shiftAnchorAcrossFolders()
    {
        for (int i = 0; i < 6; ++i)
            m_listing.append(iCloudEntry(u"p%1.jpg"_s.arg(i), false, u"A%1"_s.arg(i), 10));
        auto grid = makeGrid(iCloudEntry(u"Trip"_s, true));
        QTRY_VERIFY(!grid->isLoading());
        grid->tapCell(5);
        m_listing = m_listing.mid(0, 3);
        grid->setFolder(iCloudEntry(u"Other"_s, true));
        QTRY_VERIFY(!grid->isLoading());
        QCOMPARE(grid->items().size(), 3);
        QVERIFY(grid->selectedItems().isEmpty());
        pressKey(Qt::Key_Shift, true);
        grid->tapCell(0);
        QCOMPARE(grid->selectedItems().size(), 3);
    }

    // In the photo library a right click offers Download and Copy only, for the selection when the
    // clicked photo is in it; a photo outside the selection becomes the selection.
    void iCloudMenu()
    {
        for (int i = 0; i < 4; ++i)
            m_listing.append(iCloudEntry(u"p%1.jpg"_s.arg(i), false, u"A%1"_s.arg(i), 10));
        auto grid = makeGrid(iCloudEntry(u"Trip"_s, true));
        QTRY_VERIFY(!grid->isLoading());
        grid->tapCell(0);
        pressKey(Qt::Key_Control, true);
        grid->tapCell(1);
        pressKey(Qt::Key_Control, false);
        auto entries = grid->secondaryTapCell(1);
        QCOMPARE(entries.size(), 2);
        QCOMPARE(entries[0].first, MenuAction::download);
        QCOMPARE(entries[1].first, MenuAction::copy);
        QCOMPARE(entries[1].second, u"Copy 2 items"_s);
        QCOMPARE(grid->selectedItems().size(), 2);
        entries = grid->secondaryTapCell(3);
        QCOMPARE(grid->selectedItems().size(), 1);
        QCOMPARE(entries[1].second, u"Copy"_s);
        // Empty space with no selection: no target, no entry.
        grid->tapCell(3);
        pressKey(Qt::Key_Control, true);
        grid->tapCell(3);
        QVERIFY(grid->secondaryTapCell(-1).isEmpty());
    }

    // Ctrl+C acts only with the pointer over the grid, and leaves Ctrl+X and Ctrl+V to other views.
    void keyboardCopy()
    {
        for (int i = 0; i < 3; ++i)
            m_listing.append(iCloudEntry(u"p%1.jpg"_s.arg(i), false, u"A%1"_s.arg(i), 10));
        auto grid = makeGrid(iCloudEntry(u"Trip"_s, true));
        grid->show();
        QTRY_VERIFY(!grid->isLoading());
        grid->tapCell(1);
        CopyCutPasteStateNotifier &notifier = CopyCutPasteStateNotifier::instance();
        pointerCrosses(grid.get(), false);
        notifier.setCopyPressed();
        // Time passes on purpose: with the pointer outside, the grid must not take the request.
        QTest::qWait(50);
        QVERIFY(notifier.state().isCopyPressed);

        pointerCrosses(grid.get(), true);
        notifier.resetState();
        notifier.setCutPressed();
        notifier.setPastePressed();
        // Time passes on purpose: the grid must not take the requests.
        QTest::qWait(50);
        QVERIFY(notifier.state().isCutPressed && notifier.state().isPastePressed);

        notifier.resetState();
        notifier.setCopyPressed();
        QTRY_VERIFY(!notifier.state().isCopyPressed);
        QVERIFY(notifier.state().isCopyWaiting);
    }

    // A double click opens a folder in the grid and tells the tab.
    void doubleTapOpensFolder()
    {
        m_listing = { iCloudEntry(u"Inner"_s, true), iCloudEntry(u"p.jpg"_s, false, u"A0"_s, 10) };
        auto grid = makeGrid(iCloudEntry(u"Trip"_s, true));
        QTRY_VERIFY(!grid->isLoading());
        grid->tapCell(1);
        grid->doubleTapCell(0);
        QCOMPARE(m_opened.size(), 1);
        QCOMPARE(m_opened[0].Name, u"Inner"_s);
        QCOMPARE(grid->currentFolder().Path, m_opened[0].Path);
        QVERIFY(grid->selectedItems().isEmpty());
    }

    // Thumbnails come from the fake service into the grid; a reload of the folder takes them from disk,
    // without downloading again.
    void thumbnailsArrive()
    {
        signIn(5);
        for (int i = 0; i < 5; ++i)
            m_listing.append(iCloudEntry(u"p%1.jpg"_s.arg(i), false, u"A%1"_s.arg(i), 10));
        m_listing.append(iCloudEntry(u"Folder"_s, true));
        auto grid = makeGrid(iCloudEntry(u"Trip"_s, true));
        QTRY_COMPARE_WITH_TIMEOUT(grid->thumbnailFiles().size(), 5, 30000);
        QTRY_VERIFY(!grid->isLoadingThumbnails());
        QCOMPARE(m_fake->thumbRequests, 5);
        QVERIFY(!QImage(grid->thumbnailFiles().value(u"A2"_s)).isNull());

        grid->reloadRequired(u"Albums/Trip/Other"_s);
        QCOMPARE(grid->thumbnailFiles().size(), 5);
        grid->reloadRequired(grid->currentFolder().Path);
        QTRY_COMPARE_WITH_TIMEOUT(grid->thumbnailFiles().size(), 5, 30000);
        QCOMPARE(m_fake->thumbRequests, 5);
    }

    // Pictures of the tree and the grid side by side in the light and dark themes, saved to the folder
    // VANTREL_LOOK_SHOTS names (to be looked at; run under Xvfb). The tree lists real folders.
    // Which empty folder of the library shows which state: the path rules, and the provider's loads.
    void libraryStateRules_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<int>("state");
        using State = icloudfolders::EmptyState;
        QTest::newRow("root") << QString() << int(State::emptyLibrary);
        QTest::newRow("all photos") << u"All Photos"_s << int(State::emptyLibrary);
        QTest::newRow("smart folder") << u"Favorites"_s << int(State::lazySmartFolder);
        QTest::newRow("smart folder, trailing slash") << u"Media Types/Slo-mo/"_s << int(State::lazySmartFolder);
        QTest::newRow("smart folder name inside") << u"Favorites/Trip"_s << int(State::none);
        QTest::newRow("shared library") << u"Shared Library"_s << int(State::sharedLibrary);
        QTest::newRow("below the shared library") << u"Shared Library/All Photos"_s << int(State::sharedLibrary);
        QTest::newRow("shared library look-alike") << u"Shared Library 2"_s << int(State::none);
        QTest::newRow("album") << u"Albums/Trip"_s << int(State::none);
    }
    void libraryStateRules()
    {
        QFETCH(QString, path);
        QFETCH(int, state);
        QCOMPARE(int(icloudfolders::emptyStateFor(path)), state);
    }

    // The list and the grid show the library's states for an empty folder; signed out, "Sync again"
    // says Apple's services cannot be reached, and a smart folder's load is tried once, reloading nothing.
    void listAndGridShowTheLibraryStates()
    {
        FileItem root = iCloudRoot();
        auto grid = makeGrid(root);
        grid->show();
        auto *gridState = grid->findChild<ICloudFolderState *>();
        QVERIFY(gridState);
        QTRY_VERIFY(gridState->isVisible());
        QCOMPARE(gridState->shownState(), icloudfolders::EmptyState::emptyLibrary);

        SnackBar::clearShown();
        auto *syncAgain = gridState->findChild<QPushButton *>(u"iCloudSyncAgain"_s);
        QVERIFY(syncAgain && syncAgain->isVisible());
        syncAgain->click();
        QTRY_VERIFY_WITH_TIMEOUT(SnackBar::shown().contains(u"Cannot connect to Apple services"_s), 30000);

        ExplorerListConfig config;
        config.rootRemoteItems = { *root.remoteItem };
        config.selectedRemoteItem = *root.remoteItem;
        FileItem favourites = root;
        favourites.Name = u"Favorites"_s;
        favourites.Path = u"Favorites"_s;
        config.selectedFolder = favourites;
        int reloads = 0;
        config.handlers.onReload = [&reloads](QWidget *, const FileItem &) { ++reloads; };
        ExplorerListView list(config);
        list.resize(500, 400);
        list.show();
        auto *listState = list.findChild<ICloudFolderState *>();
        QVERIFY(listState);
        QTRY_VERIFY(listState->isVisible());
        QCOMPARE(listState->shownState(), icloudfolders::EmptyState::lazySmartFolder);
        QTRY_VERIFY(!listState->isLoading());
        // Signed out the load fails: the folder stays unloaded and is not listed again by it.
        // Time passes on purpose: no listing may follow.
        QTest::qWait(200);
        QCOMPARE(reloads, 0);
        QVERIFY(!listState->isLoading());

        FileItem shared = root;
        shared.Path = u"Shared Library"_s;
        list.setFolder(shared);
        QTRY_COMPARE(listState->shownState(), icloudfolders::EmptyState::sharedLibrary);
        auto *loadNow = listState->findChild<QPushButton *>(u"iCloudLoadNow"_s);
        QVERIFY(loadNow);
        QTRY_VERIFY(loadNow->isVisible());
        loadNow->click();
        // A failed load ends with "Load now" offered again.
        QTRY_VERIFY_WITH_TIMEOUT(!listState->isLoading() && loadNow->isVisible(), 30000);
        QCOMPARE(reloads, 0);
    }

    void pictures()
    {
        const QString folder = qEnvironmentVariable("VANTREL_LOOK_SHOTS");
        if (folder.isEmpty())
            QSKIP("VANTREL_LOOK_SHOTS names no folder");
        makeWorld(true);
        RcloneDaemon &rclone = *m_world->rclone();
        TestDir files;
        for (const QString &path :
             { u"Documents/Invoices/2024"_s, u"Documents/Invoices/2025"_s, u"Documents/Letters"_s, u"Music/Live"_s,
               u"Photos/2023"_s, u"Photos/2024/Summer"_s, u"Photos/2024/Winter"_s, u"Projects"_s, u"Videos"_s })
            files.createDir(path);
        const QString remote = rclone.aliasFor(files);
        QVERIFY(!remote.isEmpty());

        signIn(14);
        m_listing = { iCloudEntry(u"Favourites"_s, true) };
        for (int i = 0; i < 14; ++i)
            m_listing.append(iCloudEntry(u"IMG_%1.JPG"_s.arg(4100 + i), false, u"A%1"_s.arg(i), 2400000 + i * 1000));
        m_listing.append(iCloudEntry(u"Screenshot.png"_s, false, std::nullopt, 80000));

        for (const bool dark : { false, true }) {
            applyAppTheme(createTheme(0xFF2196F3, dark ? Global::Brightness::dark : Global::Brightness::light,
                                      QLocale(QLocale::English)));
            QWidget panel;
            panel.setAutoFillBackground(true);
            auto *row = new QHBoxLayout(&panel);
            FileItem root;
            root.Name = remote;
            root.IsDir = true;
            root.Remote = remote;
            root.remoteItem = std::make_shared<const RemoteItem>(remote, u"alias"_s);
            ExplorerTreeConfig treeConfig;
            treeConfig.rootRemoteItems = { *root.remoteItem };
            treeConfig.rootFolders = { root };
            FileItem selected = root;
            selected.Path = u"Photos/2024"_s;
            selected.Name = u"2024"_s;
            treeConfig.selectedFolder = selected;
            auto *tree = new ExplorerTreeView(treeConfig, &panel);
            tree->setFixedSize(260, 420);
            auto grid = makeGrid(iCloudEntry(u"Trip"_s, true));
            grid->setParent(&panel);
            grid->setFixedSize(560, 420);
            row->addWidget(tree);
            row->addWidget(grid.get());
            panel.show();
            QTRY_VERIFY_WITH_TIMEOUT(tree->model()->isExpanded(root), 15000);
            for (const QString &path : { u"Documents"_s, u"Photos"_s, u"Photos/2024"_s }) {
                FileItem open = root;
                open.Path = path;
                QVERIFY(runTask(tree->model()->loadTreeChildren(open, true, false, true), 30000));
            }
            tree->folderSelected(selected);
            QTRY_COMPARE_WITH_TIMEOUT(grid->thumbnailFiles().size(), 14, 30000);
            QTRY_VERIFY(!grid->isLoadingThumbnails());
            grid->tapCell(2);
            // Pictures only: the paints that follow the change settle before the picture.
            QTest::qWait(700);
            const QPixmap picture = panel.grab();
            QVERIFY(picture.save(folder + (dark ? u"/tree_and_grid_dark.png"_s : u"/tree_and_grid_light.png"_s)));
            grid->setParent(nullptr);
        }
    }
};

QTEST_MAIN(tst_ExplorerThumbnailView)
#include "tst_ExplorerThumbnailView.moc"
