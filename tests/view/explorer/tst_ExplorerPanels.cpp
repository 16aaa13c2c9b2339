#include "controller/connection/ConnectionController.h"
#include "controller/icloud/ICloudProvider.h"
#include "controller/jobs/JobStatusNotifier.h"
#include "controller/rc/API.h"
#include "controller/remotes/FetchRemoteList.h"
#include "controller/remotes/Providers.h"
#include "controller/settings/SettingsController.h"
#include "l10n/AppLocalizations.h"
#include "l10n/InterfaceLanguage.h"
#include "platform/SmbMountFinder.h"
#include "support/ApiTestSupport.h"
#include "support/FakeHttpServer.h"
#include "support/MonitorReset.h"
#include "support/PaintedContrast.h"
#include "support/RcloneCli.h"
#include "support/RcloneDaemon.h"
#include "support/RecordingRcProxy.h"
#include "support/RunTask.h"
#include "support/TestDir.h"
#include "support/ViewTestWorld.h"
#include "util/PreferenceStore.h"
#include "util/RemotePath.h"
#include "view/components/AppTheme.h"
#include "view/components/CustomTabItem.h"
#include "view/components/ShellKeys.h"
#include "view/explorer/CreateAliasDialog.h"
#include "view/explorer/ExplorerListView.h"
#include "view/explorer/ExplorerPanelRules.h"
#include "view/explorer/ExplorerPanelView.h"
#include "view/explorer/ExplorerPathField.h"
#include "view/explorer/ExplorerView.h"
#include "view/explorer/FeedbackDrag.h"
#include "view/explorer/FileListDelegate.h"
#include "view/explorer/FileListModel.h"
#include "view/explorer/LocalDiskRoots.h"
#include "view/explorer/MountedVolumes.h"

#include <QApplication>
#include <QDir>
#include <QDrag>
#include <QDragEnterEvent>
#include <QElapsedTimer>
#include <QFile>
#include <QHBoxLayout>
#include <QHelpEvent>
#include <QJsonArray>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMimeData>
#include <QScopeGuard>
#include <QSettings>
#include <QSignalSpy>
#include <QSplitter>
#include <QTableView>
#include <QTest>
#include <QToolButton>
#include <QToolTip>
#include <QTreeView>

#include <cmath>
#include <memory>

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr int kWaitMs = 30000;

QStringList labelsOf(const ExplorerPanelView &panel)
{
    QStringList labels;
    for (int i = 0; i < panel.tabCount(); ++i)
        labels << panel.tab(i).tabLabel;
    return labels;
}

// The text of the explorer's snack bar while it shows, else empty.
QString explorerSnackText(const ExplorerView &view)
{
    const auto *bar = view.findChild<QLabel *>(u"explorerSnackBar"_s);
    return bar && bar->isVisible() ? bar->text() : QString();
}

// The folder names the path field's popup lists, top to bottom.
QStringList popupNames(const ExplorerPathField &field)
{
    QStringList names;
    for (int row = 0; field.popup() && row < field.popup()->count(); ++row)
        names << field.popup()->item(row)->text();
    return names;
}

// The popup's selected row; -1 when none is selected.
int popupSelectedRow(const ExplorerPathField &field)
{
    const QList<QListWidgetItem *> selected
        = field.popup() ? field.popup()->selectedItems() : QList<QListWidgetItem *>();
    return selected.isEmpty() ? -1 : field.popup()->row(selected.first());
}

// The names of the list's rows in display order, the parent row first.
QStringList listedNames(const FileListModel &model)
{
    QStringList names;
    for (const FileItem &item : model.rows())
        names << item.Name;
    return names;
}

} // namespace

class tst_ExplorerPanels : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY2(m_rclone.start(), m_rclone.output().constData());
        m_alpha = m_rclone.aliasFor(m_alphaDir);
        m_beta = m_rclone.aliasFor(m_betaDir);
        QVERIFY(!m_alpha.isEmpty() && !m_beta.isEmpty());
        m_alphaDir.createFile(u"src.txt"_s, "payload");
        for (const QString &folder : { u"docs/Alpha"_s, u"docs/Ember"_s, u"docs/amber"_s, u"docs/Oslo"_s })
            m_alphaDir.createDir(folder);
        m_alphaDir.createFile(u"docs/file.txt"_s, "x");
    }

    void init()
    {
        m_world = std::make_unique<ViewTestWorld>();
        QVERIFY(m_world->isReady());
        resetTransferMonitor();
        ICloudViewMode::instance().reset();
        selectConnection(m_rclone.address(), m_rclone.user(), m_rclone.password());
        QCOMPARE(runTask(FetchRemoteList::instance().fetchAllRemoteDetails(), 60000), std::optional<bool>(true));
    }

    void cleanup()
    {
        resetTransferMonitor();
        m_world.reset();
    }

    // The remote tabs and the selected one come back at the next start; a stored tab whose remote
    // rclone no longer lists is dropped, with a warning.
    void tabsRestoredAtSecondStart()
    {
        QSettings &store = m_world->preferences();
        {
            auto first = makePanel(1, false);
            first->addTab(m_alpha);
            first->addTab(m_beta);
            first->selectTab(0);
        }
        const QStringList stored = store.value(u"tabs_1"_s).toStringList();
        QCOMPARE(stored, (QStringList { m_alpha + u"/alias/null"_s, m_beta + u"/alias/null"_s }));
        QCOMPARE(store.value(u"tabs_1_selected"_s).toString(), m_alpha);

        PreferenceStore::write(store, u"tabs_1"_s, QStringList(stored) << u"ghost/drive/null"_s);
        auto second = makePanel(1, true);
        QSignalSpy started(second.get(), &ExplorerPanelView::started);
        QVERIFY(started.wait(kWaitMs));
        QCOMPARE(labelsOf(*second), (QStringList { m_alpha, m_beta }));
        QCOMPARE(second->selectedTabIndex(), 0);
        QCOMPARE(second->tab(1).remoteType(), u"alias"_s);
        QVERIFY(allLogTexts().contains(u"loadTabs: remote 'ghost' not found, skipping."_s));
        second->saveTabs();
        QCOMPARE(store.value(u"tabs_1"_s).toStringList(), stored);
    }

    // The "+" menu: the alias remotes, a divider, the others, a divider, New Remote.
    void plusMenuEntries()
    {
        QVERIFY(m_rclone.createMemoryRemote(u"zmem"_s));
        QVERIFY(runTask(FetchRemoteList::instance().fetchAllRemoteDetails(), 60000));
        auto panel = makePanel(1, false);
        QStringList entries;
        for (const auto &[value, label] : panel->menuEntries())
            entries << (value.isEmpty() ? u"-"_s : value);
        m_rclone.call(u"config/delete"_s, { { u"name"_s, u"zmem"_s } });
        QCOMPARE(entries, (QStringList { m_alpha, m_beta, u"-"_s, u"zmem"_s, u"-"_s, u"New Remote"_s }));
        QCOMPARE(panel->menuEntries().last().second, u"New Remote"_s);
    }

    // A failed query of the configured remotes says nothing about them: the stored tabs stay until a
    // query that rclone answers shows a remote gone.
    void storedTabsKeptWhenRemoteQueryFails()
    {
        QSettings &store = m_world->preferences();
        const QStringList stored { m_alpha + u"/alias/null"_s, u"kept/drive/null"_s };
        PreferenceStore::write(store, u"tabs_1"_s, stored);

        FakeHttpServer refusing;
        QVERIFY(refusing.listen());
        refusing.setResponse(u"config/listremotes"_s, FakeHttpServer::Response { 500, "{\"error\":\"down\"}" });
        selectConnection(refusing.baseUrl());
        {
            auto panel = makePanel(1, false);
            QVERIFY(runTask(panel->loadTabs(), kWaitMs));
            QCOMPARE(labelsOf(*panel), (QStringList { m_alpha, u"kept"_s }));
            panel->saveTabs();
        }
        QCOMPARE(store.value(u"tabs_1"_s).toStringList(), stored);

        selectConnection(m_rclone.address(), m_rclone.user(), m_rclone.password());
        auto panel = makePanel(1, false);
        QVERIFY(runTask(panel->loadTabs(), kWaitMs));
        QCOMPARE(labelsOf(*panel), QStringList { m_alpha });
    }

    // The local tab is stored under a marker that no language changes; the translated texts that
    // earlier versions wrote are read as the local tab too, never as a remote.
    void localTabStoredLanguageIndependent()
    {
        QSettings &store = m_world->preferences();
        {
            auto panel = makePanel(1, false);
            panel->addTabWithRootItems({ localdisk::fileSystemRoot(m_alphaDir.path()) }, std::nullopt,
                                       AppLocalizations::of(panel.get())->localDisk());
            panel->addTab(m_alpha);
        }
        const QStringList stored = store.value(u"tabs_1"_s).toStringList();
        QCOMPARE(stored,
                 (QStringList { explorerrules::localTabMarker() + u"/local/null"_s, m_alpha + u"/alias/null"_s }));

        const QString german = AppLocalizations::forLocaleName(u"de"_s)->localDisk();
        QVERIFY(german != u"Local Disk"_s);
        // A remote named like the local tab's old label: only lumafold would have made it a tab.
        PreferenceStore::write(
            store, u"tabs_1"_s,
            QStringList { german + u"/local/null"_s, u"Local Disk/lumafold/null"_s, stored.at(0), stored.at(1) });
        auto panel = makePanel(1, false);
        QVERIFY(runTask(panel->loadTabs(), kWaitMs));
        QCOMPARE(labelsOf(*panel), QStringList { m_alpha });
    }

    // A live switch of the language renames the local tab and the local root of its tree, as a new start
    // would; a remote's tab keeps its name.
    void localTabFollowsALanguageSwitch()
    {
        auto panel = makePanel(1, false);
        const RemoteItem root = localdisk::fileSystemRoot(m_alphaDir.path());
        panel->addTabWithRootItems({ root }, std::nullopt, AppLocalizations::of(panel.get())->localDisk());
        panel->addTab(m_alpha);
        panel->resize(900, 600);
        panel->show();
        QVERIFY(QTest::qWaitForWindowExposed(panel.get()));
        InterfaceLanguage::instance().setLocale(u"de"_s);
        const auto english = qScopeGuard([] { InterfaceLanguage::instance().setLocale(u"en"_s); });
        const std::unique_ptr<AppLocalizations> german = AppLocalizations::forLocaleName(u"de"_s);
        QTRY_COMPARE(labelsOf(*panel), (QStringList { german->localDisk(), m_alpha }));
        panel->selectTab(0);
        const QString rootName = explorerrules::localRootName(*german, root.remoteName);
        QTRY_VERIFY([&] {
            for (const QTreeView *tree : panel->findChildren<QTreeView *>()) {
                if (tree->model() && tree->model()->rowCount() > 0
                    && tree->model()->index(0, 0).data().toString() == rootName)
                    return true;
            }
            return false;
        }());
    }

    // Deleting a remote closes every tab on it, in every position, and stores what is left.
    void removingARemoteClosesAllItsTabs()
    {
        auto panel = makePanel(1, false);
        panel->addTab(m_alpha);
        panel->addTab(m_beta);
        panel->addTab(m_alpha);
        panel->addTab(m_alpha);
        panel->selectTab(3);
        panel->removeTabByRemoteName(m_alpha);
        QCOMPARE(labelsOf(*panel), QStringList { m_beta });
        QCOMPARE(panel->selectedTabIndex(), 0);
        QVERIFY(!panel->isRemoteTabOpen(m_alpha));
        QCOMPARE(m_world->preferences().value(u"tabs_1"_s).toStringList(), QStringList { m_beta + u"/alias/null"_s });
    }

    // Tabs dragged within a panel and between panels, dropped on a tab (before it) or on "+" (last);
    // position 0 of the first panel belongs to the local disk tab, which stays there when dragged out.
    void tabsDraggedAndDropped()
    {
        auto left = makePanel(0, false);
        auto right = makePanel(1, false);
        left->addTabWithRootItems({ localdisk::fileSystemRoot(m_alphaDir.path()) }, std::nullopt, u"Local Disk"_s);
        left->addTab(m_alpha);
        right->addTab(m_beta);
        QStringList local { u"Local Disk"_s };

        QVERIFY(dropOn(*left, left->tabCount(), 1, 0));
        QCOMPARE(labelsOf(*left), (local + QStringList { m_alpha, m_beta }));
        QCOMPARE(right->tabCount(), 0);
        QCOMPARE(left->selectedTabIndex(), 2);
        QCOMPARE(m_world->preferences().value(u"tabs_1"_s).toStringList(), QStringList());
        QCOMPARE(m_world->preferences().value(u"tabs_0"_s).toStringList().size(), 3);

        QVERIFY(dropOn(*left, 1, 0, 2));
        QCOMPARE(labelsOf(*left), (local + QStringList { m_beta, m_alpha }));
        QCOMPARE(left->selectedTabIndex(), 1);
        QVERIFY(dropOn(*left, 0, 0, 2)); // a remote tab on the local disk tab: taken, nothing moves
        QCOMPARE(labelsOf(*left), (local + QStringList { m_beta, m_alpha }));
        QVERIFY(!dropOn(*left, 1, 0, 1)); // on itself
        QVERIFY(dropOn(*left, 3, 0, 0)); // the local disk tab away from position 0: nothing moves
        QCOMPARE(labelsOf(*left), (local + QStringList { m_beta, m_alpha }));

        QVERIFY(dropOn(*right, 0, 0, 0));
        QCOMPARE(labelsOf(*left), (local + QStringList { m_beta, m_alpha }));
        QCOMPARE(labelsOf(*right), local);
        QVERIFY(right->tab(0).isLocal());
        right->removeTabByIndex(0);
        QCOMPARE(right->tabCount(), 0);
    }

    // A real copy into the shown folder: when the job ends, the view lists the folder again and the
    // entry leaves the list; an entry for a folder no view shows leaves it too.
    void jobIntoShownFolderRefreshesIt()
    {
        ExplorerView shown(viewConfig(m_alpha));
        ExplorerView other(viewConfig(m_beta));
        QVERIFY(runTask(shown.handlePathChange(u"docs"_s), kWaitMs));
        QCOMPARE(shown.selectedFolder().Path, u"docs"_s);
        QSignalSpy reloads(&shown, &ExplorerView::reloadRequested);
        QSignalSpy otherReloads(&other, &ExplorerView::reloadRequested);
        qsizetype published = 0;
        connect(&JobStatusNotifier::instance(), &JobStatusNotifier::changed, this,
                [&published] { published = std::max(published, JobStatusNotifier::instance().state().size()); });

        const qint64 id = runTask(API::copyFileJob(m_alpha, u"src.txt"_s, m_alpha, u"docs/copied.txt"_s, true,
                                                   JobGroupType::copy, ViewRef(&shown)))
                              .value_or(-1);
        QVERIFY(id > 0);
        const QStringList folders { m_alpha + u":docs"_s, u"nowhere:x"_s };
        QVERIFY(runTask(
            JobStatusNotifier::instance().addJobStatusFetch(id, folders, JobGroupType::copy, m_alpha + u":src.txt"_s)));
        QTRY_VERIFY_WITH_TIMEOUT(reloads.size() >= 1, kWaitMs);
        QCOMPARE(reloads.first().at(0).toString(), u"docs"_s);
        QCOMPARE(reloads.first().at(1).toBool(), true);
        QVERIFY(QFile::exists(m_alphaDir.filePath(u"docs/copied.txt"_s)));
        QCOMPARE(published, 2);
        QTRY_VERIFY_WITH_TIMEOUT(JobStatusNotifier::instance().state().isEmpty(), kWaitMs);
        QCOMPARE(reloads.size(), 1);
        QCOMPARE(otherReloads.size(), 0);
        QFile::remove(m_alphaDir.filePath(u"docs/copied.txt"_s));
    }

    // Typing in the path field: "docs/" pops the subfolders, "docs/A" keeps those holding an "a", one
    // listing per pause however many keys; arrows, Enter and Escape; an unknown path restores the old.
    void pathFieldAutocompletion()
    {
        RecordingRcProxy proxy(quint16(m_rclone.port()));
        QVERIFY(proxy.listen());
        selectConnection(proxy.address(), m_rclone.user(), m_rclone.password());
        ExplorerView view(viewConfig(m_alpha));
        view.resize(900, 500);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        QVERIFY(runTask(view.handlePathChange(u"docs"_s), kWaitMs));
        ExplorerPathField *field = view.findChild<ExplorerPathField *>(u"explorerPathField"_s);
        QCOMPARE(field->text(), u"docs"_s);
        view.activateWindow();
        field->setFocus();
        QTRY_VERIFY(field->hasFocus());

        QSignalSpy popups(field, &ExplorerPathField::popupOpened);
        const auto typeBurst = [&](const QString &keys) {
            API::clearFileItemCache();
            const qsizetype before = popups.size();
            QTest::keyClicks(field, keys);
            QTRY_VERIFY_WITH_TIMEOUT(popups.size() > before, kWaitMs);
        };
        // The tree and the list list their folders first; the count below is the path field's alone.
        for (qsizetype seen = -1; seen != proxy.requests(u"operations/list"_s).size();) {
            seen = proxy.requests(u"operations/list"_s).size();
            // Time passes on purpose: the listings have ended once none came for a while.
            QTest::qWait(400);
        }
        field->setPathText(QString());
        proxy.clear();
        typeBurst(u"docs/"_s);
        QCOMPARE(popupNames(*field), (QStringList { u"Alpha"_s, u"Ember"_s, u"Oslo"_s, u"amber"_s }));
        QCOMPARE(proxy.requests(u"operations/list"_s).size(), 1);

        typeBurst(u"A"_s);
        QCOMPARE(popupNames(*field), (QStringList { u"Alpha"_s, u"amber"_s }));
        QCOMPARE(proxy.requests(u"operations/list"_s).size(), 2);

        // Down from none to the first, on to the last and round; Up from the first to none.
        const QList<std::pair<Qt::Key, int>> moves {
            { Qt::Key_Down, 0 }, { Qt::Key_Down, 1 }, { Qt::Key_Down, 0 }, { Qt::Key_Up, -1 }, { Qt::Key_Up, -1 }
        };
        for (const auto &[key, index] : moves) {
            QTest::keyClick(field, key);
            QCOMPARE(popupSelectedRow(*field), index);
        }
        QTest::keyClick(field, Qt::Key_Escape);
        QVERIFY(!field->isPopupShown());
        QVERIFY(field->hasFocus());
        QTest::keyClick(field, Qt::Key_Escape);
        QCOMPARE(field->text(), u"docs"_s);
        QVERIFY(!field->hasFocus());

        // A burst of seven keys after one pause: one listing more.
        field->setFocus();
        QTRY_VERIFY(field->hasFocus());
        field->setPathText(QString());
        typeBurst(u"docs/Al"_s);
        QCOMPARE(popupNames(*field), QStringList { u"Alpha"_s });
        QCOMPARE(proxy.requests(u"operations/list"_s).size(), 3);
        QTest::keyClick(field, Qt::Key_Down);
        QTest::keyClick(field, Qt::Key_Return);
        QTRY_COMPARE_WITH_TIMEOUT(view.selectedFolder().Path, u"docs/Alpha"_s, kWaitMs);
        QCOMPARE(field->text(), u"docs/Alpha"_s);

        field->setPathText(u"docs/nope"_s);
        QTest::keyClick(field, Qt::Key_Return);
        QTRY_COMPARE_WITH_TIMEOUT(explorerSnackText(view), u"Folder not found"_s, kWaitMs);
        QTRY_COMPARE(field->text(), u"docs/Alpha"_s);
        QCOMPARE(view.selectedFolder().Path, u"docs/Alpha"_s);

        // A trailing "/" is ignored; "/" opens the remote's root.
        QVERIFY(runTask(view.handlePathChange(u"docs/"_s), kWaitMs));
        QCOMPARE(view.selectedFolder().Path, u"docs"_s);
        QVERIFY(runTask(view.handlePathChange(u"/"_s), kWaitMs));
        QCOMPARE(view.selectedFolder().Path, QString());
    }

    // A remote tab opened, and a path entered with Enter, leave the keyboard with the file list, so that
    // the window's Ctrl+C and Ctrl+V reach the explorer: the path field keeps them for itself.
    void openedTabAndEnteredPathFocusTheList()
    {
        ShellKeys &keys = ShellKeys::instance();
        keys.start();
        const auto stopKeys = qScopeGuard([&keys] { keys.stop(); });
        QSignalSpy requests(&keys, &ShellKeys::clipboardRequested);
        auto panel = makePanel(1, false);
        panel->show();
        panel->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(panel.get()));
        panel->addTab(m_alpha);
        ExplorerView *view = panel->tabView(0);
        QTRY_COMPARE(QApplication::focusWidget(), view->listView());
        QTest::keyClick(panel->windowHandle(), Qt::Key_C, Qt::ControlModifier);
        QCOMPARE(requests.size(), 1);

        ExplorerPathField *field = view->findChild<ExplorerPathField *>(u"explorerPathField"_s);
        field->setFocus();
        QTRY_VERIFY(field->hasFocus());
        // While the field has the keyboard, Ctrl+C is the field's own.
        QTest::keyClick(panel->windowHandle(), Qt::Key_C, Qt::ControlModifier);
        QCOMPARE(requests.size(), 1);
        field->setPathText(u"docs"_s);
        QTest::keyClick(panel->windowHandle(), Qt::Key_Return);
        QTRY_COMPARE_WITH_TIMEOUT(view->selectedFolder().Path, u"docs"_s, kWaitMs);
        QCOMPARE(QApplication::focusWidget(), view->listView());
        QTest::keyClick(panel->windowHandle(), Qt::Key_V, Qt::ControlModifier);
        QCOMPARE(requests.size(), 2);
        QCOMPARE(requests.at(1).at(0).value<ShellKeys::Clipboard>(), ShellKeys::Clipboard::paste);
    }

    // A Ctrl release the key state never heard of (a dialog held the keyboard when Ctrl came up) does not
    // make the next plain drag between two remotes a move: the drag and its drop read the keyboard itself.
    // With the confirmation off, a move would delete the source.
    void plainDragAfterALostCtrlReleaseCopies()
    {
        TestDir sourceDir;
        TestDir targetDir;
        sourceDir.createFile(u"keep.txt"_s, "kept");
        const QString source = m_rclone.aliasFor(sourceDir);
        const QString target = m_rclone.aliasFor(targetDir);
        QVERIFY(!source.isEmpty() && !target.isEmpty());
        SettingsController::instance().updateConfirmDragAndDrop(false);
        QWidget window;
        auto *row = new QHBoxLayout(&window);
        auto *from = new ExplorerView(viewConfig(source));
        auto *to = new ExplorerView(viewConfig(target));
        row->addWidget(from);
        row->addWidget(to);
        window.resize(1400, 500);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QTRY_COMPARE_WITH_TIMEOUT(listedNames(*from->listView()->model()), (QStringList { u"."_s, u"keep.txt"_s }),
                                  kWaitMs);
        QTRY_VERIFY_WITH_TIMEOUT(!to->listView()->isLoading(), kWaitMs);

        // The keyboard holds no Ctrl; the key state kept from key events still has one.
        QTest::keyRelease(window.windowHandle(), Qt::Key_Control);
        QCOMPARE(QGuiApplication::queryKeyboardModifiers(), Qt::KeyboardModifiers());
        ShellKeys::instance().handle(QEvent::KeyPress, Qt::Key_Control, false, false);
        const auto releaseCtrl = qScopeGuard([] {
            ShellKeys::instance().handle(QEvent::KeyRelease, Qt::Key_Control, false, false);
            FeedbackDrag::testExec = {};
        });
        auto *toTable = to->listView()->findChild<QTableView *>(u"fileListTable"_s);
        FeedbackDrag::testExec = [toTable](FeedbackDrag &drag) {
            const QPoint at(60, 150);
            const Qt::DropActions actions = Qt::CopyAction | Qt::MoveAction;
            QDragEnterEvent enter(at, actions, drag.drag()->mimeData(), Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(toTable->viewport(), &enter);
            QDropEvent drop(at, actions, drag.drag()->mimeData(), Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(toTable->viewport(), &drop);
            return drop.isAccepted() ? drop.dropAction() : Qt::IgnoreAction;
        };
        auto *fromTable = from->listView()->findChild<QTableView *>(u"fileListTable"_s);
        const QRect cell = fromTable->visualRect(from->listView()->model()->index(1, 0));
        const QPoint grip = FileListDelegate::nameLabelRect(cell, fromTable->fontMetrics(), u"keep.txt"_s).center();
        const auto mouse = [fromTable](QEvent::Type type, QPoint pos, Qt::MouseButton button,
                                       Qt::MouseButtons buttons) {
            QMouseEvent event(type, pos, fromTable->viewport()->mapToGlobal(pos), button, buttons, Qt::NoModifier);
            QApplication::sendEvent(fromTable->viewport(), &event);
        };
        mouse(QEvent::MouseButtonPress, grip, Qt::LeftButton, Qt::LeftButton);
        mouse(QEvent::MouseMove, grip + QPoint(40, 0), Qt::NoButton, Qt::LeftButton);
        mouse(QEvent::MouseButtonRelease, grip + QPoint(40, 0), Qt::LeftButton, Qt::NoButton);

        // The file is there as soon as rclone opens it; its content comes with the end of the copy.
        QTRY_COMPARE_WITH_TIMEOUT(targetDir.readFile(u"keep.txt"_s), QByteArray("kept"), kWaitMs);
        QTRY_VERIFY_WITH_TIMEOUT(!JobStatusNotifier::instance().hasRunningJobs(), kWaitMs);
        QVERIFY(sourceDir.exists(u"keep.txt"_s));
        QVERIFY(!ShellKeys::instance().ctrlKeyDown());
    }

    // The star suggests a name; a taken name is refused before rclone is asked; Create makes the alias
    // in rclone's configuration and opens its tab in the same panel.
    void createAsAliasMakesRemoteAndOpensTab()
    {
        QVERIFY(runTask(Providers::instance().init(), 60000));
        const QString local = u"lcl"_s;
        QVERIFY(m_rclone.createLocalRemote(local));
        QVERIFY(QDir(m_rclone.homePath()).mkpath(u"docs"_s));
        QVERIFY(runTask(FetchRemoteList::instance().fetchAllRemoteDetails(), 60000));
        auto panel = makePanel(1, false);
        panel->addTab(local);
        ExplorerView *view = panel->tabView(0);
        QVERIFY(view);
        QVERIFY(runTask(view->handlePathChange(u"docs"_s), kWaitMs));
        auto *star = view->findChild<QToolButton *>(u"aliasStarButton"_s);
        QVERIFY(star && star->isEnabled());
        star->click();
        auto *dialog = view->findChild<CreateAliasDialog *>();
        QVERIFY(dialog);
        auto *nameField = dialog->findChild<QLineEdit *>(u"aliasNameField"_s);
        QVERIFY(nameField);
        QCOMPARE(nameField->text(), u"lcl_docs"_s);

        nameField->setText(m_beta);
        dialogseam::queueDialogAction(dialogseam::press(u"okButton"_s));
        QCOMPARE(runTask(dialog->create(), kWaitMs), std::optional<bool>(false));
        QVERIFY(dialogseam::openedDialogs().contains(u"messageDialog"_s));
        QVERIFY(dialog->isVisible());
        QCOMPARE(panel->tabCount(), 1);

        // A name rclone could not read back (the field keeps only letters, digits, "_", "-", "." and spaces,
        // which become "_") is refused with the rule, and rclone's file stays as it was.
        QString before;
        QVERIFY(rcloneCli({ u"listremotes"_s, u"--config"_s, m_rclone.configPath() }, &before));
        for (const QString &unreadable : { u"-docs"_s, u"- docs"_s }) {
            QString said;
            dialogseam::queueDialogAction([&said](QDialog *shown) {
                for (const QLabel *label : shown->findChildren<QLabel *>())
                    said += label->text();
                dialogseam::press(u"okButton"_s)(shown);
            });
            nameField->setText(unreadable);
            QCOMPARE(runTask(dialog->create(), kWaitMs), std::optional<bool>(false));
            QVERIFY2(said.contains(AppLocalizations::of(nullptr)->remoteNameNotAllowed()), qPrintable(said));
            QString listed;
            QVERIFY(rcloneCli({ u"listremotes"_s, u"--config"_s, m_rclone.configPath() }, &listed));
            QCOMPARE(listed, before);
        }

        const QString name = u"made_alias"_s;
        nameField->setText(name);
        QCOMPARE(runTask(dialog->create(), 60000), std::optional<bool>(true));
        QCOMPARE(labelsOf(*panel), (QStringList { local, name }));
        QCOMPARE(panel->selectedTabIndex(), 1);
        QCOMPARE(panel->tab(1).remoteType(), u"alias"_s);
        QVERIFY(m_world->preferences().value(u"tabs_1"_s).toStringList().contains(name + u"/alias/null"_s));
        QString remotes;
        QVERIFY(rcloneCli({ u"listremotes"_s, u"--config"_s, m_rclone.configPath() }, &remotes));
        QVERIFY2(remotes.split(u'\n').contains(name + u':'), qPrintable(remotes));
        // On the alias tab the star is filled and does nothing; mount is disabled.
        ExplorerView *aliasView = panel->tabView(1);
        QVERIFY(aliasView->isAliasTab());
        QVERIFY(!aliasView->findChild<QToolButton *>(u"aliasStarButton"_s)->isEnabled());
        QVERIFY(!aliasView->findChild<QToolButton *>(u"mountButton"_s)->isEnabled());
        m_rclone.call(u"config/delete"_s, { { u"name"_s, name } });
        m_rclone.call(u"config/delete"_s, { { u"name"_s, local } });
    }

    // While the photo library's batches reach the cache, the iCloud Photos tab's icon turns; it stands
    // upright again three seconds after the last batch. Other tabs keep theirs still.
    void iCloudTabIconTurnsWhileSyncing()
    {
        auto panel = makePanel(1, false);
        panel->show();
        RemoteItem photos(u"iCloud Photos"_s, u"lumafold"_s);
        panel->addTabWithRootItems({ photos });
        panel->addTab(m_alpha);
        const auto turnOf = [&panel](int index) {
            return panel->findChild<CustomTabItem *>(u"explorerTab_"_s + QString::number(index))->iconTurn();
        };
        QCOMPARE(turnOf(0), 0.0);
        Q_EMIT ICloudProvider::instance().syncProgressChanged(1);
        QTRY_VERIFY(turnOf(0) > 0);
        QCOMPARE(turnOf(1), 0.0);
        QTRY_COMPARE_WITH_TIMEOUT(turnOf(0), 0.0, 10000);
    }

    // The path row's tooltips wait until the pointer has rested on a button for a second.
    // In the dark theme no surface of a panel, its path row, tree and list, or its "+" menu keeps a light
    // background under light text, and the file list's text reads well on its surface.
    void darkThemeHasNoLightSurfaceUnderLightText()
    {
        applyAppTheme(createTheme(0xFF2196F3, Global::Brightness::dark, QLocale(u"en"_s)));
        const auto restore
            = qScopeGuard([] { applyAppTheme(createTheme(0xFF2196F3, Global::Brightness::light, QLocale(u"en"_s))); });
        ExplorerView view(viewConfig(m_alpha));
        view.resize(900, 500);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        auto panel = makePanel(1, false);
        panel->show();
        QVERIFY(QTest::qWaitForWindowExposed(panel.get()));
        // The view has listed its folder: every widget it shows is there, in the theme's colours.
        auto *table = view.findChild<QTableView *>(u"fileListTable"_s);
        QVERIFY(table);
        // The ".." row, docs/ and src.txt.
        QTRY_VERIFY_WITH_TIMEOUT(table->isVisible() && table->model()->rowCount() >= 3, kWaitMs);
        const auto light = [](const QColor &colour) { return colour.alpha() > 0 && colour.lightnessF() > 0.6; };
        QStringList unreadable;
        QList<QWidget *> widgets = view.findChildren<QWidget *>() + panel->findChildren<QWidget *>();
        QVERIFY(!panel->findChildren<QMenu *>().isEmpty());
        for (QWidget *widget : std::as_const(widgets)) {
            if (!widget->isVisibleTo(widget->window()) && !qobject_cast<QMenu *>(widget))
                continue;
            const QPalette palette = widget->palette();
            const QColor text = palette.color(widget->foregroundRole());
            const QColor back = palette.color(widget->backgroundRole());
            const bool paintsBack = widget->autoFillBackground() || qobject_cast<QAbstractScrollArea *>(widget)
                || qobject_cast<QLineEdit *>(widget) || qobject_cast<QMenu *>(widget);
            if (paintsBack && light(text) && light(back))
                unreadable << QString::fromLatin1(widget->metaObject()->className()) + u" "_s + widget->objectName();
            // Fields and lists draw on their base colour with their text colour.
            if (light(palette.color(QPalette::Base)) && light(palette.color(QPalette::Text)))
                unreadable << QString::fromLatin1(widget->metaObject()->className()) + u" "_s + widget->objectName()
                        + u" (base)"_s;
        }
        unreadable.removeDuplicates();
        QVERIFY2(unreadable.isEmpty(), qPrintable(unreadable.join(u", "_s)));

        // Readable, not only dark on light: the file list's rows, a hovered one among them, and its summary
        // read at 4.5:1 or more against the surface they lie on, as painted.
        auto *model = qobject_cast<FileListModel *>(table->model());
        QVERIFY(model);
        model->setHoveredRow(2);

        const QImage rows = table->viewport()->grab().toImage();
        QStringList faint;
        for (int row = 1; row < table->model()->rowCount(); ++row) {
            // The date, size and type cells hold text alone (the name cell has a box and an icon too).
            for (int column = 1; column < table->model()->columnCount(); ++column) {
                const QRect cell = table->visualRect(table->model()->index(row, column));
                const double ratio = paintedTextContrast(rows, cell);
                if (ratio > 0 && ratio < 4.5)
                    faint << u"row %1 column %2: %3"_s.arg(row).arg(column).arg(ratio, 0, 'f', 2);
            }
        }
        // The summary row paints nothing of its own: it lies on the frame around the table.
        auto *frame = view.findChild<QWidget *>(u"fileListFrame"_s);
        auto *summaryRow = view.findChild<QWidget *>(u"fileListSummaryRow"_s);
        QVERIFY(frame && summaryRow && summaryRow->isVisible() && summaryRow->parentWidget() == frame);
        const double summaryRatio = paintedTextContrast(frame->grab().toImage(), summaryRow->geometry());
        QVERIFY(summaryRatio > 0);
        if (summaryRatio < 4.5)
            faint << u"summary: %1"_s.arg(summaryRatio, 0, 'f', 2);
        QVERIFY2(faint.isEmpty(), qPrintable(faint.join(u", "_s)));
    }

    // On a first start the tree takes 30 % of the body beside a listed folder, whatever width the list's
    // columns would like, and keeps that share when the panel is resized.
    void treeTakesItsShareOfTheWidth()
    {
        ExplorerView view(viewConfig(m_alpha));
        view.resize(520, 500);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        auto *splitter = view.findChild<QSplitter *>(u"explorerSplitter"_s);
        QVERIFY(splitter);
        const auto treeShare = [splitter] {
            const QList<int> sizes = splitter->sizes();
            return double(sizes.value(0)) / double(sizes.value(0) + sizes.value(1));
        };
        QTRY_VERIFY2(std::abs(treeShare() - 0.3) < 0.02, qPrintable(QString::number(treeShare())));
        view.resize(1100, 500);
        QTRY_VERIFY2(std::abs(treeShare() - 0.3) < 0.02, qPrintable(QString::number(treeShare())));
        QVERIFY(splitter->sizes().value(0) > 250);
    }

    void pathRowTooltipsWaitASecond()
    {
        ExplorerView view(viewConfig(m_alpha));
        view.resize(900, 500);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        auto *reload = view.findChild<QToolButton *>(u"reloadButton"_s);
        QVERIFY(reload);
        QTest::mouseMove(&view, QPoint(view.width() / 2, view.height() - 5));
        QTRY_VERIFY(!reload->underMouse());
        QToolTip::hideText();
        QElapsedTimer rested;
        QTest::mouseMove(reload);
        rested.start();
        QTRY_VERIFY(reload->underMouse());
        QHelpEvent early(QEvent::ToolTip, QPoint(4, 4), reload->mapToGlobal(QPoint(4, 4)));
        QApplication::sendEvent(reload, &early);
        QVERIFY(!QToolTip::isVisible());
        QTRY_VERIFY_WITH_TIMEOUT(QToolTip::isVisible(), 5000);
        // Qt's own wait is 700 ms; the timer started with the move itself, just before the clock here.
        QVERIFY(rested.elapsed() >= 950);
        QCOMPARE(QToolTip::text(), u"Reload"_s);
        QToolTip::hideText();
    }

    // Linux: the root "/" opened on the home folder of the embedded rclone; another rclone's opens at
    // its top. The tab is the panel's first, and it cannot be closed.
    void localDiskTabOnLinux()
    {
        const QByteArray savedHome = qgetenv("HOME");
        const QString home = m_world->dir().createDir(u"home"_s);
        qputenv("HOME", home.toUtf8());
        // The tab's tree and list list "/" itself: a stand-in rclone answers them, so the real one is
        // never asked about a folder outside the temporary ones.
        FakeHttpServer fake;
        QVERIFY(fake.listen());
        fake.setResponse(
            u"core/version"_s,
            FakeHttpServer::Response::fromJson({ { u"os"_s, u"linux"_s }, { u"version"_s, u"v1.60.1"_s } }));
        fake.setResponse(u"operations/list"_s, FakeHttpServer::Response::fromJson({ { u"list"_s, QJsonArray() } }));
        selectConnection(fake.baseUrl());
        ConnectionInfo internal = *ConnectionController::instance().selectedConnection();
        internal.isInternal = true;
        // The embedded rclone's connection carries the system its start probe learnt.
        internal.setOs(u"linux"_s);
        ConnectionController::instance().setSelectedConnectionOnly(internal);
        {
            auto panel = makePanel(0, false);
            QVERIFY(runTask(panel->addLocalDiskTab(), kWaitMs));
            QVERIFY2(panel->tabCount() == 1, qPrintable(allLogTexts().join(u'\n')));
            QCOMPARE(labelsOf(*panel), QStringList { u"Local Disk"_s });
            const QList<RemoteItem> roots = panel->tab(0).rootItems;
            QCOMPARE(roots.size(), 1);
            QCOMPARE(roots.at(0).remoteName, u"/"_s);
            QCOMPARE(roots.at(0).path, removeLeadingSlash(home));
            QVERIFY(roots.at(0).isLocal);
            QCOMPARE(roots.at(0).displayName, std::optional<QString>(u"Local Disk (/)"_s));
            QCOMPARE(panel->tabView(0)->selectedFolder().Remote, std::optional<QString>(u"/"_s));
            QCOMPARE(panel->tabView(0)->selectedFolder().Path, removeLeadingSlash(home));
            QVERIFY(!panel->tabView(0)->findChild<QToolButton *>(u"mountButton"_s)->isVisibleTo(panel.get()));
            panel->removeTabByIndex(0);
            QCOMPARE(panel->tabCount(), 1);
        }
        qputenv("HOME", savedHome);
        selectConnection(fake.baseUrl());
        {
            auto panel = makePanel(0, false);
            QVERIFY(runTask(panel->addLocalDiskTab(), kWaitMs));
            QCOMPARE(panel->tab(0).rootItems.at(0).path, QString());
        }
        selectConnection(m_rclone.address(), m_rclone.user(), m_rclone.password());
    }

    // macOS: the volumes under /Volumes (here a temporary stand-in) are roots of the local disk tab; an
    // SMB share is named after the share; volumes that come and go while the tab is open follow within
    // the second's debounce.
    void macVolumesFollowTheVolumesFolder()
    {
        FakeHttpServer fake;
        QVERIFY(fake.listen());
        fake.setResponse(
            u"core/version"_s,
            FakeHttpServer::Response::fromJson({ { u"os"_s, u"darwin"_s }, { u"version"_s, u"v1.60.1"_s } }));
        fake.setResponse(u"operations/list"_s, FakeHttpServer::Response::fromJson({ { u"list"_s, QJsonArray() } }));
        selectConnection(fake.baseUrl());
        // The system the selection's probe learns.
        ConnectionInfo mac = *ConnectionController::instance().selectedConnection();
        mac.setOs(u"macos"_s);
        ConnectionController::instance().setSelectedConnectionOnly(mac);

        const QString volumes = m_world->dir().createDir(u"Volumes"_s);
        m_world->dir().createDir(u"Volumes/Backup"_s);
        m_world->dir().createDir(u"Volumes/photos"_s);
        QVERIFY(QFile::link(u"/"_s, volumes + u"/Macintosh HD"_s)); // the start-up disk's entry
        const QString prefix = QString(volumes).remove(0, 1) + u'/';
        const QString mount = m_world->dir().createFile(u"mount"_s,
                                                        "#!/bin/sh\necho '//ann@nas/photos on " + volumes.toUtf8()
                                                            + "/photos (smbfs, mounted by ann)'\n");
        QFile::setPermissions(mount, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        smbmounts::setMountProgram(mount);
        MountedVolumes::setVolumesFolder(volumes);
        const auto restore = qScopeGuard([] {
            smbmounts::setMountProgram({});
            MountedVolumes::setVolumesFolder({});
        });

        auto panel = makePanel(0, false);
        panel->show();
        QVERIFY(runTask(panel->addLocalDiskTab(), kWaitMs));
        const auto volumeRoots = [&] {
            QStringList roots;
            for (const RemoteItem &root : panel->tab(0).rootItems) {
                if (root.path.startsWith(prefix))
                    roots << root.path.mid(prefix.size()) + u'|' + root.displayName.value_or(QString());
            }
            return roots;
        };
        QCOMPARE(volumeRoots(), (QStringList { u"Backup|Backup"_s, u"photos|//ann@nas/photos"_s }));
        QCOMPARE(panel->tabView(0)->rootFolders().size(), 3);

        m_world->dir().createDir(u"Volumes/Stick"_s);
        QVERIFY(QDir(volumes + u"/Backup"_s).removeRecursively());
        QTRY_COMPARE_WITH_TIMEOUT(volumeRoots(), (QStringList { u"photos|//ann@nas/photos"_s, u"Stick|Stick"_s }),
                                  kWaitMs);
        QTRY_COMPARE(panel->tabView(0)->rootFolders().size(), 3);
        selectConnection(m_rclone.address(), m_rclone.user(), m_rclone.password());
    }

    // An rclone that reports Windows: one root per drive letter that answers "core/du", at its top.
    void localDiskTabOnWindowsThroughFakeRc()
    {
        FakeHttpServer fake;
        QVERIFY(fake.listen());
        fake.setResponse(
            u"core/version"_s,
            FakeHttpServer::Response::fromJson({ { u"os"_s, u"windows"_s }, { u"version"_s, u"v1.60.1"_s } }));
        fake.setHandler([](const FakeHttpServer::Request &request) -> std::optional<FakeHttpServer::Response> {
            if (!request.path.endsWith(u"core/du"_s))
                return std::nullopt;
            const QString dir = request.json().value(u"dir"_s).toString();
            if (dir != u"C:"_s && dir != u"D:"_s)
                return FakeHttpServer::Response { 500, "{\"error\":\"no such drive\"}" };
            const QJsonObject info { { u"Free"_s, 1 }, { u"Total"_s, 2 }, { u"Available"_s, 1 } };
            return FakeHttpServer::Response::fromJson({ { u"dir"_s, dir }, { u"info"_s, info } });
        });
        selectConnection(fake.baseUrl());
        auto panel = makePanel(0, false);
        QVERIFY(runTask(panel->addLocalDiskTab(), 60000));
        QCOMPARE(panel->tabCount(), 1);
        QStringList names;
        QStringList shown;
        for (const RemoteItem &root : panel->tab(0).rootItems) {
            names << root.remoteName + u'|' + root.path;
            shown << root.displayName.value_or(QString());
        }
        QCOMPARE(names, (QStringList { u"C:/|"_s, u"D:/|"_s }));
        QCOMPARE(shown, (QStringList { u"Local Disk (C:/)"_s, u"Local Disk (D:/)"_s }));
        QCOMPARE(panel->tabView(0)->rootFolders().size(), 2);
    }

private:
    // Drops the tab at tabIndex of the panel sourcePanel on the tab item at index of the target (its
    // tab count: the "+" button); answers whether the drop was taken.
    static bool dropOn(ExplorerPanelView &target, int index, int sourcePanel, int tabIndex)
    {
        QWidget *item = index == target.tabCount()
            ? static_cast<QWidget *>(target.findChild<QToolButton *>(u"addTabButton"_s))
            : target.findChild<QWidget *>(u"explorerTab_"_s + QString::number(index));
        if (!item)
            return false;
        QMimeData mime;
        mime.setData(ExplorerPanelView::tabMimeType(),
                     QString(QString::number(sourcePanel) + u':' + QString::number(tabIndex)).toLatin1());
        const QPointF at(5, 5);
        QDragEnterEvent enter(at.toPoint(), Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(item, &enter);
        if (!enter.isAccepted())
            return false;
        QDropEvent drop(at, Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(item, &drop);
        return drop.isAccepted();
    }

    std::unique_ptr<ExplorerPanelView> makePanel(int index, bool start)
    {
        ExplorerPanelView::Options options;
        options.panelIndex = index;
        options.preferences = &m_world->preferences();
        options.startAutomatically = start;
        auto panel = std::make_unique<ExplorerPanelView>(std::move(options));
        panel->resize(800, 500);
        return panel;
    }

    static ExplorerViewConfig viewConfig(const QString &remote)
    {
        const std::optional<RemoteItem> item = FetchRemoteList::instance().getRemoteItem(remote);
        ExplorerViewConfig config;
        config.rootRemoteItems = { item.value_or(RemoteItem(remote, u"alias"_s)) };
        config.selectedRemoteItem = config.rootRemoteItems.first();
        config.panelIndex = 1;
        return config;
    }

    RcloneDaemon m_rclone;
    TestDir m_alphaDir;
    TestDir m_betaDir;
    QString m_alpha;
    QString m_beta;
    std::unique_ptr<ViewTestWorld> m_world;
};

QTEST_MAIN(tst_ExplorerPanels)
#include "tst_ExplorerPanels.moc"
