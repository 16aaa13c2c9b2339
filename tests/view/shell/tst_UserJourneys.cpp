#include "app/GuiHooks.h"
#include "app/Vantrel.h"
#include "controller/batch/BatchTemplate.h"
#include "controller/mounts/MountController.h"
#include "controller/remotes/FetchRemoteList.h"
#include "controller/settings/SettingsController.h"
#include "db/BatchJob.h"
#include "db/Mount.h"
#include "platform/MountDriver.h"
#include "support/FakeExplorerPanel.h"
#include "support/FuseMounts.h"
#include "support/RcloneDaemon.h"
#include "support/RunTask.h"
#include "support/TestDir.h"
#include "support/ViewTestWorld.h"
#include "util/ViewRef.h"
#include "view/batch/BatchStepTabContent.h"
#include "view/batch/workspace/BatchWorkspaceDialog.h"
#include "view/batch/workspace/BatchWorkspaceView.h"
#include "view/compare/CompareRowsModel.h"
#include "view/compare/SyncFolderCompareDlg.h"
#include "view/components/DialogSeam.h"
#include "view/menu/MainMenuBar.h"
#include "view/mounts/MountManagerDlg.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QScopeGuard>
#include <QScrollArea>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWidgetAction>

#include <memory>

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr int kJourneyMs = 60000;

void clickWidget(QWidget *widget)
{
    QVERIFY(widget);
    QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
}

// The newest visible one: a rebuilt ribbon's widgets wait for their deletion beside the new ones.
QWidget *visibleChild(QWidget *parent, const QString &name)
{
    QCoreApplication::processEvents();
    QWidget *found = nullptr;
    for (QWidget *widget : parent->findChildren<QWidget *>(name)) {
        if (widget->isVisibleTo(parent))
            found = widget;
    }
    return found;
}

// The application as a new user starts it: the root window wired as the real start wires it, with the menu
// bar on a page of its own (the explorer panels' locations are given by each journey).
struct StartedApp
{
    std::unique_ptr<Vantrel> root;
    QWidget *page = nullptr;
    MainMenuBar *bar = nullptr;

    StartedApp(ViewTestWorld &world, int panelCount)
        : root(std::make_unique<Vantrel>(&world.preferences()))
    {
        installGuiHooks(root.get());
        page = new QWidget;
        new QVBoxLayout(page);
        root->setHomePage(page);
        ViewRef::setMainPage(page);
        bar = new MainMenuBar(panelCount, {}, {}, &world.preferences(), page);
        page->layout()->addWidget(bar);
        root->resize(1280, 820);
        root->show();
    }
    ~StartedApp() { ViewRef::setMainPage(nullptr); }

    // Clicks a button of the menu bar's ribbon after opening its group's tab.
    void pressMenuButton(int group, const QString &button)
    {
        clickWidget(visibleChild(bar, u"menuTab"_s + QString::number(group)));
        QWidget *target = nullptr;
        QTRY_VERIFY((target = visibleChild(bar, u"menuButton_"_s + button)));
        clickWidget(target);
    }
};

} // namespace

// The user journeys that start from the main window of a new home: each goes from the menu bar to the files
// on disk through a real rclone, as a user who has just installed the application would.
class tst_UserJourneys : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Two folders shown side by side in the panels, compared from the menu: the file only on the left is
    // copied to the right and the row turns equal.
    void newUserComparesTwoFoldersFromTheMenu()
    {
        ViewTestWorld world(TestWorld::Options { .rclone = true });
        QVERIFY(world.isReady());
        SettingsController::instance().updateShowComparisonCompleted(false);
        TestDir left;
        TestDir right;
        left.createFile(u"notes/only-left.txt"_s, "left side");
        left.createFile(u"same.txt"_s, "same");
        right.createFile(u"same.txt"_s, "same");
        const QString leftRemote = world.rclone()->aliasFor(left);
        const QString rightRemote = world.rclone()->aliasFor(right);
        QVERIFY(runTask(FetchRemoteList::instance().fetchAllRemoteDetails(), kJourneyMs).value_or(false));

        StartedApp app(world, 2);
        // The two panels show the roots of the two folders' remotes.
        FakeExplorerPanel leftPanel(0, PanelLocation { leftRemote, QString() });
        FakeExplorerPanel rightPanel(1, PanelLocation { rightRemote, QString() });

        app.pressMenuButton(0, u"compare"_s);
        SyncFolderCompareDlg *compare = nullptr;
        QTRY_VERIFY((compare = app.root->findChild<SyncFolderCompareDlg *>()));
        // The window is found once the event loop has run, by which time a compare of three files may have
        // ended already: its rows, with no walk running, are its end.
        QVERIFY2(QTest::qWaitFor(
                     [compare] {
                         return !compare->controller().isComparing() && !compare->controller().compareItems().isEmpty();
                     },
                     kJourneyMs),
                 qPrintable(compare->controller().progressReport()));
        int position = -1;
        for (int row = 0; row < compare->model().rowCount(); ++row) {
            const CompareItem *item = compare->model().rowAt(row);
            if (item->fromItem && item->fromItem->Name == u"only-left.txt"_s)
                position = row;
        }
        QVERIFY(position >= 0);
        QCOMPARE(compare->model().rowAt(position)->type, FileComparisonType::copyToRight);

        compare->tapRow(position, false, false);
        compare->copySelected(true);
        QTRY_COMPARE_WITH_TIMEOUT(compare->transferState(), CompareTransferState::finish, kJourneyMs);
        QCOMPARE(right.readFile(u"notes/only-left.txt"_s), QByteArray("left side"));
        QCOMPARE(left.readFile(u"notes/only-left.txt"_s), QByteArray("left side"));
        QCOMPARE(compare->model().rowAt(position)->type, FileComparisonType::equal);
        compare->close();
    }

    // A folder of a local remote mounted from the menu's mount manager: the files show at the mount point,
    // and the manager's Unmount takes it away again.
    void newUserMountsAFolderFromTheMenu()
    {
        if (!QFileInfo::exists(u"/dev/fuse"_s) || !mountdriver::isFusePresent())
            QSKIP("No /dev/fuse or no fusermount here: FUSE mounts cannot be made in this sandbox");
        ViewTestWorld world(TestWorld::Options { .rclone = true });
        QVERIFY(world.isReady());
        TestDir files;
        files.createFile(u"hello.txt"_s, "hello");
        QVERIFY(world.rclone()->createLocalRemote(u"localfs"_s));
        QVERIFY(runTask(FetchRemoteList::instance().fetchAllRemoteDetails(), kJourneyMs).value_or(false));
        const QString base = world.dir().createDir(u"mnt"_s);
        const QString point = base + u"/photos"_s;
        const auto unmountLeftovers = qScopeGuard([&world, point] {
            if (!fusemounts::isFuseMounted(point))
                return;
            world.rclone()->call(u"mount/unmountall"_s);
            fusemounts::unmountBelow(point);
        });

        StartedApp app(world, 1);
        // What the main page asks of rclone once connected: the mount types it offers.
        runTask(MountController::instance().init(), kJourneyMs);

        QStringList alerts;
        const auto answerAlert = [&alerts](QDialog *dialog) {
            QStringList texts;
            for (QLabel *label : dialog->findChildren<QLabel *>())
                texts << label->text();
            alerts << texts.join(u" | "_s);
            dialogseam::press(u"alertButton"_s)(dialog);
        };
        bool mountedSeen = false;
        bool unmountedSeen = false;
        // The manager: New mount, then the mounted row's Unmount, then Close.
        dialogseam::queueDialogAction([&](QDialog *dialog) {
            auto *manager = qobject_cast<MountManagerDlg *>(dialog);
            QVERIFY(manager);
            QTRY_VERIFY(manager->findChild<QLabel *>(u"noSavedMounts"_s)->isVisibleTo(manager));
            manager->findChild<QPushButton *>(u"newMountButton"_s)->click();
            QList<Mount> rows;
            QTRY_VERIFY_WITH_TIMEOUT((rows = runTask(Mount::getAll(), 10000).value_or(QList<Mount> {})).size() == 1,
                                     kJourneyMs);
            const qint64 id = rows.first().get(Mount::id).value_or(-1);
            QToolButton *unmount = nullptr;
            QTRY_VERIFY_WITH_TIMEOUT(
                manager->findChild<QWidget *>(u"mountRow"_s + QString::number(id))
                    && (unmount = manager->findChild<QWidget *>(u"mountRow"_s + QString::number(id))
                                      ->findChild<QToolButton *>(u"unmountButton"_s)),
                kJourneyMs);
            mountedSeen = fusemounts::isFuseMounted(point) && QFileInfo::exists(point + u"/hello.txt"_s);
            unmount->click();
            QTRY_VERIFY_WITH_TIMEOUT(manager->findChild<QWidget *>(u"mountRow"_s + QString::number(id))
                                         && manager->findChild<QWidget *>(u"mountRow"_s + QString::number(id))
                                                ->findChild<QToolButton *>(u"mountButton"_s),
                                     kJourneyMs);
            unmountedSeen = !fusemounts::isFuseMounted(point);
            manager->findChild<QPushButton *>(u"closeDialogButton"_s)->click();
        });
        // The mount dialog: a folder of the local remote on a new folder below the base, Save and mount.
        dialogseam::queueDialogAction([&](QDialog *dialog) {
            QCOMPARE(dialog->objectName(), u"mountDialog"_s);
            auto *remotes = dialog->findChild<QComboBox *>(u"remoteList"_s);
            QTRY_VERIFY(remotes->findText(u"localfs"_s) >= 0);
            remotes->setCurrentText(u"localfs"_s);
            dialog->findChild<QLineEdit *>(u"remotePathField"_s)->setText(files.path());
            dialog->findChild<QLineEdit *>(u"baseFolderField"_s)->setText(base);
            dialog->findChild<QLineEdit *>(u"folderNameField"_s)->setText(u"photos"_s);
            QSignalSpy finished(dialog, &QDialog::finished);
            dialog->findChild<QPushButton *>(u"saveAndMountButton"_s)->click();
            QVERIFY2(finished.wait(kJourneyMs), qPrintable(alerts.join(u" / "_s)));
            QCOMPARE(dialog->result(), int(QDialog::Accepted));
        });
        dialogseam::queueDialogAction(answerAlert);
        dialogseam::queueDialogAction(answerAlert);

        app.pressMenuButton(1, u"mountManager"_s);
        QTRY_COMPARE_WITH_TIMEOUT(dialogseam::pendingDialogActions(), 0, kJourneyMs);
        QTRY_COMPARE_WITH_TIMEOUT(alerts.size(), 2, kJourneyMs);
        QVERIFY2(alerts.value(0).contains(u"Drive mounted successfully."_s), qPrintable(alerts.value(0)));
        QVERIFY(mountedSeen);
        QVERIFY(unmountedSeen);
        QCOMPARE(dialogseam::openedDialogs().mid(0, 2), (QList<QString> { u"mountManagerDialog"_s, u"mountDialog"_s }));
        QCOMPARE(files.readFile(u"hello.txt"_s), QByteArray("hello"));
    }
    // A batch of two steps (make a folder, copy into it) between two alias remotes, from the menu's Add Job
    // entry through a saved template, the step editor and the execution monitor to the file in the new
    // folder; the run itself stores nothing.
    void newUserRunsABatchFromTheMenu()
    {
        ViewTestWorld world(TestWorld::Options { .rclone = true });
        QVERIFY(world.isReady());
        TestDir sourceDir;
        TestDir targetDir;
        sourceDir.createFile(u"report.txt"_s, "quarterly numbers");
        const QString source = world.rclone()->aliasFor(sourceDir);
        const QString target = world.rclone()->aliasFor(targetDir);
        QVERIFY(runTask(FetchRemoteList::instance().fetchAllRemoteDetails(), kJourneyMs).value_or(false));
        BatchEditorStep makeFolder = BatchEditorStep::fromType(BatchStepType::mkdir);
        makeFolder.name = u"Make folder"_s;
        makeFolder.remote = target;
        BatchEditorStep copyInto = BatchEditorStep::fromType(BatchStepType::copyFolder);
        copyInto.name = u"Copy into it"_s;
        copyInto.srcRemote = source;
        copyInto.dstRemote = target;
        BatchTemplates::saveUserTemplates(
            world.preferences(),
            { BatchTemplates::makeUserTemplate(u"Make and fill"_s, QString(), TemplateRisk::low,
                                               { makeFolder, copyInto }, 1) });

        StartedApp app(world, 2);
        FakeExplorerPanel leftPanel(0, PanelLocation { source, QString() });
        FakeExplorerPanel rightPanel(1, PanelLocation { target, QString() });
        clickWidget(visibleChild(app.bar, u"menuTab0"_s));
        QWidget *addJob = nullptr;
        QTRY_VERIFY((addJob = visibleChild(app.bar, u"menuButton_addJob"_s)));
        clickWidget(addJob);
        QMenu *menu = nullptr;
        QTRY_VERIFY((menu = app.bar->findChild<QMenu *>(u"addJobMenu"_s)));
        QWidget *batchEntry = menu->findChild<QWidgetAction *>(u"addJobBatch"_s)->defaultWidget();
        menu->show();
        QTRY_VERIFY(batchEntry->isVisible());
        clickWidget(batchEntry);

        BatchWorkspaceDialog *dialog = nullptr;
        QTRY_VERIFY((dialog = app.root->findChild<BatchWorkspaceDialog *>()));
        BatchWorkspaceView *view = dialog->view();
        dialog->findChild<QAbstractButton *>(u"tag_user"_s)->click();
        auto *cards = dialog->findChild<QListWidget *>(u"templateCards"_s);
        QTRY_COMPARE(cards->count(), 1);
        QTest::mouseClick(cards->viewport(), Qt::LeftButton, {}, cards->visualItemRect(cards->item(0)).center());
        QTRY_COMPARE(view->steps().size(), 2);

        // The folder's name typed into each step's path in the step editor.
        const auto typePath = [view](const QString &field, const QString &text) {
            QLineEdit *line = nullptr;
            QWidget *content = view->findChild<QScrollArea *>(u"tabContentScroll"_s)->widget();
            QTRY_VERIFY((line = content->findChild<QWidget *>(field)
                             ? content->findChild<QWidget *>(field)->findChild<QLineEdit *>()
                             : nullptr));
            line->setFocus();
            QTest::keyClicks(line, text);
        };
        view->selectStep(0);
        typePath(u"path_single"_s, u"inbox"_s);
        QTRY_COMPARE(view->steps()[0].path, u"inbox"_s);
        view->selectStep(1);
        typePath(u"path_dst"_s, u"inbox"_s);
        QTRY_COMPARE(view->steps()[1].dstPath, u"inbox"_s);

        bool monitorEnded = false;
        dialogseam::queueDialogAction([&](QDialog *monitor) {
            // The monitor starts the run once it is on screen, as the user sees it.
            monitor->show();
            QPushButton *close = monitor->findChild<QPushButton *>(u"close"_s);
            QVERIFY(close);
            QTRY_VERIFY_WITH_TIMEOUT(close->isEnabled(), kJourneyMs);
            monitorEnded = monitor->findChild<QLabel *>(u"badgeText"_s) != nullptr;
            close->click();
        });
        dialog->findChild<QAbstractButton *>(u"runButton"_s)->click();
        QTRY_COMPARE_WITH_TIMEOUT(dialogseam::pendingDialogActions(), 0, kJourneyMs);
        QTRY_VERIFY(monitorEnded);
        QCOMPARE(dialogseam::openedDialogs().value(0), u"batchExecutionMonitor"_s);
        QCOMPARE(targetDir.readFile(u"inbox/report.txt"_s), QByteArray("quarterly numbers"));
        QCOMPARE(runTask(BatchJob::getAll(), 10000)->value().size(), 0);
    }
};

QTEST_MAIN(tst_UserJourneys)
#include "tst_UserJourneys.moc"
