#include "controller/connection/ConnectionController.h"
#include "controller/mounts/MountController.h"
#include "controller/mounts/MountService.h"
#include "controller/remotes/FetchRemoteList.h"
#include "db/Mount.h"
#include "l10n/AppLocalizations.h"
#include "l10n/InterfaceLanguage.h"
#include "platform/MountDriver.h"
#include "support/FakeExplorerPanel.h"
#include "support/FuseMounts.h"
#include "support/OutsideClick.h"
#include "support/RcloneDaemon.h"
#include "support/RunTask.h"
#include "support/UrlRecorder.h"
#include "support/ViewTestWorld.h"
#include "util/Global.h"
#include "view/components/AppTheme.h"
#include "view/components/MessageBox.h"
#include "view/mounts/MountDialog.h"
#include "view/mounts/MountManagerDlg.h"
#include "view/pickers/BrowseFolderSelectDialog.h"
#include "view/pickers/BrowseRemoteFolderDialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDesktopServices>
#include <QDialog>
#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

#include <memory>

using namespace Qt::Literals::StringLiterals;

namespace {

// Upper limit in milliseconds for waits that hang on rclone or on a dialog's loading. Such a wait
// ends as soon as its condition holds, so the generous value costs time only when a test is
// failing.
constexpr int kMountMs = 60000;

} // namespace

// The mount manager and the mount dialog over a real rclone making real FUSE mounts on temporary folders.
class tst_MountViews : public QObject
{
    Q_OBJECT

    std::unique_ptr<ViewTestWorld> m_world;
    // The folder the mounts serve: m_remote is an alias of it, and chooseLocalRemote() types its
    // path for localfs. It holds hello.txt, so that file showing up below a mount point proves
    // that the mount really serves this folder.
    std::unique_ptr<TestDir> m_files;
    // Name of the alias remote over m_files. saved() uses it for rows written directly, while the
    // dialog's tests have to use localfs instead.
    QString m_remote;
    // One entry for each alert that answerAlert() has answered, in the order they came. Tests read
    // it with value(n), which gives an empty string for an alert that never came, so the check
    // fails instead of reading past the end.
    QStringList m_alerts;

    // Answers the next alert, noting its texts.
    void answerAlert()
    {
        // Queued now and run later, with the dialog that opens next. One call answers one alert,
        // so a test that expects two has to call it twice.
        dialogseam::queueDialogAction([this](QDialog *dialog) {
            QStringList texts;
            for (QLabel *label : dialog->findChildren<QLabel *>())
                texts << label->text();
            // All label texts of one alert share an entry, so the size of m_alerts counts alerts
            // and not labels. This is also why the tests look for a message with contains() and do
            // not compare the whole entry.
            m_alerts << texts.join(u" | "_s);
            dialogseam::press(u"alertButton"_s)(dialog);
        });
    }

    // Writes a row straight to the database, past the dialog and its checks, so a test can store
    // what it needs: a bare drive letter, or no mount type at all when type is empty. The returned
    // copy carries the new row's id, by which the other helpers find it, or -1 when the insert
    // gave none.
    Mount saved(const QString &point, const QString &type = u"mount"_s)
    {
        Mount mount;
        // The row belongs to the connection selected at this moment. Tests for a Windows host
        // therefore switch the connection first and save afterwards.
        mount.set(Mount::rcloneInfo, ConnectionController::instance().selectedConnectionInfo());
        mount.set(Mount::remoteName, m_remote);
        mount.set(Mount::remotePath, u"/"_s);
        mount.set(Mount::mountPoint, point);
        if (!type.isEmpty())
            mount.set(Mount::mountCmdType, type);
        // The id exists only once the insert has run, so it is set on the local copy afterwards
        // and not stored with the other fields.
        mount.set(Mount::id, runTask(Mount::insert(mount), 10000).value_or(-1));
        return mount;
    }

    // Alias remotes are not offered for mounting: the dialog's tests mount a local remote's folder.
    void chooseLocalRemote(MountDialog *dialog)
    {
        // A failed check in this helper returns from the helper only, not from the test that
        // called it: the test is marked as failed but goes on with its next line.
        auto *remotes = dialog->findChild<QComboBox *>(u"remoteList"_s);
        QVERIFY(remotes->findText(m_remote) < 0);
        // A combo box that cannot be edited ignores a text it does not list and keeps its old
        // choice, so the next line checks that the choice was really made.
        remotes->setCurrentText(u"localfs"_s);
        QCOMPARE(remotes->currentText(), u"localfs"_s);
        dialog->findChild<QLineEdit *>(u"remotePathField"_s)->setText(m_files->path());
    }

    // The manager's row of a saved mount; null when it shows none.
    QWidget *mountRow(const MountManagerDlg &manager, const Mount &mount)
    {
        // Rows are named by database id: the mount with id 3 is looked for as "mountRow3". The row
        // is looked up afresh at each call, because the buttons it holds change with the mount's
        // status.
        return manager.findChild<QWidget *>(u"mountRow"_s + QString::number(mount.get(Mount::id, -1)));
    }

    // Gives a text even when the row or its label is missing, so a polling comparison can go on
    // through a moment without a row, and a failure prints "<no row>" instead of crashing.
    QString rowStatus(MountManagerDlg &manager, const Mount &mount)
    {
        QWidget *row = mountRow(manager, mount);
        QLabel *status = row ? row->findChild<QLabel *>(u"mountStatus"_s) : nullptr;
        return status ? status->text() : u"<no row>"_s;
    }

    // Null when the row or the button is missing, which the tests also use to show that a button
    // is gone. Callers that click the result at once rely on having waited for listShown first.
    QToolButton *rowButton(MountManagerDlg &manager, const Mount &mount, const QString &name)
    {
        QWidget *row = mountRow(manager, mount);
        return row ? row->findChild<QToolButton *>(name) : nullptr;
    }

private Q_SLOTS:
    // A skip raised here skips the whole class, including the tests that only fill in dialogs.
    // Both the device and the fusermount helper are needed, so either one missing is enough.
    void initTestCase()
    {
        if (!QFileInfo::exists(u"/dev/fuse"_s) || !mountdriver::isFusePresent())
            QSKIP("No /dev/fuse or no fusermount here: FUSE mounts cannot be made in this sandbox");
    }

    // Runs before each test and before each row of a data-driven one. The order matters: rclone
    // has to be up before remotes can be created in it, and the remotes have to exist before their
    // list is fetched.
    void init()
    {
        // One object serves all tests, so without this the first entry could be an alert of an
        // earlier test.
        m_alerts.clear();
        TestWorld::Options options;
        options.rclone = true;
        m_world = std::make_unique<ViewTestWorld>(options);
        QVERIFY(m_world->isReady());
        m_files = std::make_unique<TestDir>();
        m_files->createFile(u"hello.txt"_s, "hello");
        m_remote = m_world->rclone()->aliasFor(*m_files);
        QVERIFY(!m_remote.isEmpty());
        QVERIFY(m_world->rclone()->createLocalRemote(u"localfs"_s));
        // Fetched after both remotes were made, so that the list the views work from includes
        // them. A task that gives no result within 20 seconds counts as false and ends the test
        // here.
        QVERIFY(runTask(FetchRemoteList::instance().fetchAllRemoteDetails(), 20000).value_or(false));
        QVERIFY(runTask(MountController::instance().fetchMountOptions(), 30000));
    }

    // Takes things down in the reverse order of their use: rclone is asked to release its mounts
    // while it still runs, then whatever is left below the world's folder is unmounted, and only
    // then do the world and finally the served folder go. Removing the world earlier would leave
    // mount points with no process behind them.
    void cleanup()
    {
        if (m_world && m_world->rclone())
            m_world->rclone()->call(u"mount/unmountall"_s);
        if (m_world)
            fusemounts::unmountBelow(m_world->dir().path());
        // The starter set by openUsesTheDesktopFileManager() refers to a local list of that test.
        // Resetting it here, and not in the test, also covers a test that stopped at a failed
        // check.
        MountManagerDlg::setFileManagerStarter({});
        m_world.reset();
        m_files.reset();
    }

    // Mount turns the row green "mounted" with Unmount, Open and disabled Edit and Delete; Unmount all
    // then leaves it "unmounted".
    void managerMountsAndUnmountsAll()
    {
        // The folder is made empty, so anything seen in it later can only come through the mount.
        const QString point = m_world->dir().createDir(u"mnt/a"_s);
        const Mount mount = saved(point);
        auto *manager = new MountManagerDlg;
        // The list is filled asynchronously, and a row looked up before it is there would be null.
        // QSignalSpy::wait() waits for the next emission and not for one already past, so the spy
        // is set up and waited on right after construction.
        QSignalSpy shown(manager, &MountManagerDlg::listShown);
        QVERIFY(shown.wait(kMountMs));
        QCOMPARE(rowStatus(*manager, mount), u"Status: configured"_s);
        QVERIFY(!rowButton(*manager, mount, u"openButton"_s)->isEnabled());

        // Has to come before the click, so that the answer is ready when the alert opens. This
        // alert becomes entry 0, and the one of Unmount all below becomes entry 1.
        answerAlert();
        rowButton(*manager, mount, u"mountButton"_s)->click();
        QTRY_COMPARE_WITH_TIMEOUT(rowStatus(*manager, mount), u"Status: mounted"_s, kMountMs);
        QVERIFY(m_alerts.value(0).contains(u"Drive mounted successfully."_s));
        // The status text alone would only show what the manager believes. The system's list of
        // FUSE mounts and a file that exists only in the served folder show that the mount is
        // there and answers.
        QVERIFY(fusemounts::fuseMountPoints().contains(point));
        QVERIFY(QFileInfo::exists(point + u"/hello.txt"_s));
        // Mount and Unmount take each other's place in the row, so the test asks for one to exist
        // and for the other to be null, not merely disabled.
        QVERIFY(rowButton(*manager, mount, u"unmountButton"_s));
        QVERIFY(!rowButton(*manager, mount, u"mountButton"_s));
        QToolButton *edit = rowButton(*manager, mount, u"editButton"_s);
        QVERIFY(!edit->isEnabled());
        QCOMPARE(edit->toolTip(), u"Cannot edit mounted remote"_s);
        QVERIFY(!rowButton(*manager, mount, u"deleteButton"_s)->isEnabled());
        QCOMPARE(rowButton(*manager, mount, u"deleteButton"_s)->toolTip(), u"Cannot delete mounted remote"_s);
        QVERIFY(rowButton(*manager, mount, u"openButton"_s)->isEnabled());
        // WindowText is the palette role a label draws its text with, so this reads the colour of
        // the status text, a dark green of 46, 125, 50.
        QCOMPARE(
            mountRow(*manager, mount)->findChild<QLabel *>(u"mountStatus"_s)->palette().color(QPalette::WindowText),
            QColor(0x2e, 0x7d, 0x32));

        answerAlert();
        manager->findChild<QPushButton *>(u"unmountAllButton"_s)->click();
        QTRY_COMPARE_WITH_TIMEOUT(rowStatus(*manager, mount), u"Status: unmounted"_s, kMountMs);
        QVERIFY(m_alerts.value(1).contains(u"Unmount all success"_s));
        // Polled apart from the row's status, as the system may still list the mount point for a
        // moment after the manager has shown "unmounted".
        QTRY_VERIFY_WITH_TIMEOUT(!fusemounts::fuseMountPoints().contains(point), kMountMs);
        delete manager;
    }

    // A click beside the mount manager, on the window it was opened over, closes it.
    void managerClosesFromOutside()
    {
        // The window is much larger than the manager, which leaves room beside the dialog for a
        // click that still lands on the window it was opened over.
        QWidget window;
        window.setGeometry(40, 40, 1600, 1000);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // The pointer turns null when the dialog is destroyed. The last check therefore asks for
        // more than a hidden dialog: closing has to delete it, and for that reason nothing here
        // deletes it by hand.
        QPointer<MountManagerDlg> manager = new MountManagerDlg(&window);
        QSignalSpy shown(manager.data(), &MountManagerDlg::listShown);
        manager->open();
        QVERIFY(QTest::qWaitForWindowExposed(manager));
        // Looks at what the spy has already collected instead of calling wait(): the event loop
        // ran while the window was being exposed, so listShown may have come by now, and wait()
        // would then sit out its time for a second one.
        QTRY_VERIFY_WITH_TIMEOUT(!shown.isEmpty(), kMountMs);
        QVERIFY(clickBesideDialog(manager));
        QTRY_VERIFY(!manager);
    }

    // A saved mount without mount type is refused before any request: "Failed to mount", status "error".
    void emptyMountTypeFails()
    {
        const QString point = m_world->dir().createDir(u"mnt/typeless"_s);
        // The empty string makes saved() leave the mount type unset.
        const Mount mount = saved(point, QString());
        auto *manager = new MountManagerDlg;
        QSignalSpy shown(manager, &MountManagerDlg::listShown);
        QVERIFY(shown.wait(kMountMs));
        answerAlert();
        rowButton(*manager, mount, u"mountButton"_s)->click();
        QTRY_COMPARE_WITH_TIMEOUT(rowStatus(*manager, mount), u"Status: error"_s, kMountMs);
        QVERIFY(m_alerts.value(0).contains(u"Failed to mount"_s));
        // Two layers: the outer value is there when the query ended in time, the inner one when
        // the row exists. Reading the row back shows that the reason was stored and not just
        // displayed.
        const auto row = runTask(Mount::getMount(mount.get(Mount::id, -1)), 10000);
        QCOMPARE((*row)->get(Mount::lastError), std::optional<QString>(u"Mount command failed"_s));
        // Asks rclone itself, which would list a mount that had been made in spite of the error
        // shown.
        QVERIFY(m_world->rclone()->call(u"mount/listmounts"_s).value(u"mountPoints"_s).toArray().isEmpty());
        delete manager;
    }

    // rclone mounts over a folder whatever it holds and says it succeeded: a saved mount whose folder has
    // filled since, or whose name a file has taken, is refused with the reason, and nothing is covered.
    void managerRefusesAFolderThatChangedSinceSaved_data()
    {
        // The two rows differ in what happens to the folder after saving: false puts a file into
        // it, true replaces it with a file of the same name.
        QTest::addColumn<bool>("fileInItsPlace");
        QTest::addColumn<QString>("reason");
        QTest::newRow("filled since") << false << u"The mount folder already exists and is not empty."_s;
        QTest::newRow("a file in its place") << true << u"Something other than a folder already has this name."_s;
    }
    void managerRefusesAFolderThatChangedSinceSaved()
    {
        QFETCH(bool, fileInItsPlace);
        QFETCH(QString, reason);
        const QString point = m_world->dir().createDir(u"mnt/saved"_s);
        // Should the mount go through after all, it is taken off the folder (or the file) whichever way the
        // test ends, before the world's rclone goes and leaves it dead.
        const fusemounts::UnmountGuard unmount(point);
        // Saved while the folder is still there and empty. The change comes afterwards, because
        // the check under test is the one made at mounting, not at saving.
        const Mount mount = saved(point);
        if (fileInItsPlace) {
            // The folder has to go first, since a file cannot take a name that a folder still
            // holds.
            QVERIFY(QDir(point).removeRecursively());
            m_world->dir().createFile(u"mnt/saved"_s, "mine");
        } else {
            m_world->dir().createFile(u"mnt/saved/mine.txt"_s, "mine");
        }
        // Declared after the unmount guard and so destroyed before it: the manager is gone when
        // the guard takes the mount off, and both are done before cleanup() ends rclone.
        const auto manager = std::make_unique<MountManagerDlg>();
        QSignalSpy shown(manager.get(), &MountManagerDlg::listShown);
        QVERIFY(shown.wait(kMountMs));
        answerAlert();
        rowButton(*manager, mount, u"mountButton"_s)->click();
        // The alert tells the outcome, refused or mounted: a mount that went through fails here at once
        // rather than after the whole wait for a status that will not come.
        QTRY_VERIFY_WITH_TIMEOUT(!m_alerts.isEmpty(), kMountMs);
        QVERIFY2(m_alerts.value(0).contains(u"Failed to mount: "_s + reason), qPrintable(m_alerts.value(0)));
        QVERIFY(!fusemounts::fuseMountPoints().contains(point));
        QTRY_COMPARE_WITH_TIMEOUT(rowStatus(*manager, mount), u"Status: error"_s, kMountMs);
        QVERIFY(m_world->rclone()->call(u"mount/listmounts"_s).value(u"mountPoints"_s).toArray().isEmpty());
        // What stood there has to stand there still: a folder in the first row, a file in the
        // second, so isDir() is expected to be the opposite of fileInItsPlace.
        QCOMPARE(QFileInfo(point).isDir(), !fileInItsPlace);
    }

    // The dialog refuses a target for each reason with its own message, and saves nothing.
    void dialogSaysWhyATargetIsRefused_data()
    {
        // base is relative to the world's folder and goes into the folder field, name goes into
        // the name field. "mnt/file.txt" with "below" asks for a folder inside something that is a
        // file.
        QTest::addColumn<QString>("base");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("reason");
        QTest::newRow("folder with entries")
            << u"mnt"_s << u"full"_s << u"The mount folder already exists and is not empty."_s;
        QTest::newRow("name of an existing file")
            << u"mnt"_s << u"file.txt"_s << u"Something other than a folder already has this name."_s;
        QTest::newRow("below a file") << u"mnt/file.txt"_s << u"below"_s << u"The mount folder cannot be read."_s;
        // The folder's name is a name like any other: no line break, no "/", not "." or "..".
        QTest::newRow("line break in the name")
            << u"mnt"_s << u"gd\nrive"_s
            << u"A name cannot contain a line break, a tab or another control character."_s;
        QTest::newRow("slash in the name")
            << u"mnt"_s << u"a/b"_s << u"\"a/b\" cannot be used as a name: a name cannot contain \"/\"."_s;
        QTest::newRow("dot dot") << u"mnt"_s << u".."_s << u"\"..\" cannot be used as a name."_s;
    }
    void dialogSaysWhyATargetIsRefused()
    {
        QFETCH(QString, base);
        QFETCH(QString, name);
        QFETCH(QString, reason);
        // Both obstacles are made for every row, whether or not the row runs into them, which
        // keeps the body free of cases.
        m_world->dir().createFile(u"mnt/full/a.txt"_s, "a");
        m_world->dir().createFile(u"mnt/file.txt"_s, "f");
        auto *dialog = new MountDialog(-1, std::nullopt);
        dialog->show();
        // Waits for the dialog to fill in its own default. A path typed before that could be
        // overwritten when the default arrives.
        QTRY_COMPARE(dialog->findChild<QLineEdit *>(u"baseFolderField"_s)->text(), u"/mnt"_s);
        chooseLocalRemote(dialog);
        dialog->findChild<QLineEdit *>(u"baseFolderField"_s)->setText(m_world->dir().filePath(base));
        dialog->findChild<QLineEdit *>(u"folderNameField"_s)->setText(name);
        answerAlert();
        // Compared with an optional holding false, so a refusal is told apart from a save that did
        // not finish in time, which gives an empty optional.
        QCOMPARE(runTask(dialog->handleSave(), kMountMs), std::optional<bool>(false));
        QTRY_COMPARE(m_alerts.size(), 1);
        QVERIFY2(m_alerts.first().contains(reason), qPrintable(m_alerts.first()));
        // The fallback is a list with one mount in it, on purpose: a query that gives no result
        // then fails this check instead of passing for an empty table.
        QVERIFY(runTask(Mount::getAll(), 10000).value_or(QList<Mount> { Mount() }).isEmpty());
        // The file named as the target, or as its parent, still has its content.
        QCOMPARE(m_world->dir().readFile(u"mnt/file.txt"_s), QByteArray("f"));
        delete dialog;
    }

    void deleteRemovesTheRow()
    {
        const Mount mount = saved(m_world->dir().createDir(u"mnt/gone"_s));
        auto *manager = new MountManagerDlg;
        QSignalSpy shown(manager, &MountManagerDlg::listShown);
        QVERIFY(shown.wait(kMountMs));
        // Two dialogs follow each other, the question whether to delete and then the alert about
        // the result, and the answers are used in the order in which they are queued.
        dialogseam::queueDialogAction(dialogseam::press(u"choiceButton1"_s));
        answerAlert();
        rowButton(*manager, mount, u"deleteButton"_s)->click();
        // The manager is never shown in this test, so isVisible() would be false for everything in
        // it. isVisibleTo() asks whether the label would be visible if the manager were.
        QTRY_VERIFY_WITH_TIMEOUT(manager->mounts().isEmpty()
                                     && manager->findChild<QLabel *>(u"noSavedMounts"_s)->isVisibleTo(manager),
                                 kMountMs);
        QVERIFY(m_alerts.value(0).contains(u"Mount config deleted"_s));
        // The query has to succeed and find nothing: the outer value is read without a fallback,
        // the inner one has to be empty.
        QVERIFY(!runTask(Mount::getMount(mount.get(Mount::id, -1)), 10000)->has_value());
        delete manager;
    }

    // Open starts the desktop's file manager (xdg-open) on the folder only for rclone on this machine;
    // for another machine's rclone it says so and starts nothing.
    void openUsesTheDesktopFileManager()
    {
        QStringList started;
        // Stands in for starting a process: it notes the command line and reports success, so no
        // file manager opens on the machine running the tests.
        MountManagerDlg::setFileManagerStarter([&started](const QString &program, const QStringList &arguments) {
            started << program + u' ' + arguments.join(u' ');
            return true;
        });
        auto *manager = new MountManagerDlg;
        QSignalSpy shown(manager, &MountManagerDlg::listShown);
        QVERIFY(shown.wait(kMountMs));
        std::optional<ConnectionInfo> connection = ConnectionController::instance().selectedConnection();
        QVERIFY(connection);
        // Kept to be put back at the end, as the test sets the flag both ways.
        const bool internal = connection->isInternal;
        connection->isInternal = false;
        ConnectionController::instance().setSelectedConnectionOnly(connection);
        answerAlert();
        // Called directly with a path, without any mount: only the choice between refusing and
        // starting is under test, so the folder need not exist.
        QVERIFY(runTask(manager->openMountPath(u"/mnt/x"_s), 10000));
        QVERIFY(started.isEmpty());
        QVERIFY(m_alerts.value(0).contains(u"cannot be opened here"_s));
        connection->isInternal = true;
        ConnectionController::instance().setSelectedConnectionOnly(connection);
        QVERIFY(runTask(manager->openMountPath(u"/mnt/x y"_s), 10000));
        // The path is passed on as a file URL, in which the space becomes %20. The list holds this
        // one entry only, so it also confirms that the earlier call for another machine added
        // nothing.
        QCOMPARE(started, QStringList { u"xdg-open file:///mnt/x%20y"_s });
        connection->isInternal = internal;
        ConnectionController::instance().setSelectedConnectionOnly(connection);
        delete manager;
    }

    // Save and mount writes a "configured" row and mounts what it wrote.
    void saveAndMount()
    {
        const QString base = m_world->dir().createDir(u"mnt"_s);
        auto *dialog = new MountDialog(-1, std::nullopt);
        dialog->show();
        QTRY_COMPARE(dialog->findChild<QLineEdit *>(u"baseFolderField"_s)->text(), u"/mnt"_s);
        chooseLocalRemote(dialog);
        dialog->findChild<QLineEdit *>(u"baseFolderField"_s)->setText(base);
        // The folder "sm" is not made by the test. The target is put together from both fields as
        // base + "/sm".
        dialog->findChild<QLineEdit *>(u"folderNameField"_s)->setText(u"sm"_s);
        dialog->findChild<QLineEdit *>(u"cacheMaxAgeField"_s)->setText(u"1h"_s);
        answerAlert();
        // The file is looked for right after this without polling, so handleSaveAndMount() has to
        // finish only when the mount is already serving.
        QCOMPARE(runTask(dialog->handleSaveAndMount(), kMountMs), std::optional<bool>(true));
        QVERIFY(QFileInfo::exists(base + u"/sm/hello.txt"_s));
        QCOMPARE(dialog->result(), int(QDialog::Accepted));
        QTRY_VERIFY(m_alerts.value(0).contains(u"Drive mounted successfully."_s));
        const QList<Mount> rows = runTask(Mount::getAll(), 10000).value_or(QList<Mount> {});
        QCOMPARE(rows.size(), 1);
        // The stored status stays "configured" although the drive is mounted at this point, so the
        // row alone does not tell whether a mount is live.
        QCOMPARE(rows.first().get(Mount::status), std::optional<QString>(u"configured"_s));
        QCOMPARE(rows.first().get(Mount::vfsCacheMaxAge), std::optional<QString>(u"1h"_s));
        QCOMPARE(rows.first().get(Mount::mountPoint), std::optional<QString>(base + u"/sm"_s));
        QVERIFY(fusemounts::fuseMountPoints().contains(base + u"/sm"_s));
        delete dialog;
    }

    // Saving the same target again keeps one row and stores the options chosen now.
    void identicalSaveStoresTheNewOptions()
    {
        const QString base = m_world->dir().createDir(u"mnt"_s);
        // Each round uses a new dialog without an id, so the second one is not an edit: it has to
        // recognise the target by itself. The first save stores "1h", the second finds the same
        // target and leaves one row with "2h".
        for (const QString &age : { u"1h"_s, u"2h"_s }) {
            auto *dialog = new MountDialog(-1, std::nullopt);
            dialog->show();
            QTRY_COMPARE(dialog->findChild<QLineEdit *>(u"baseFolderField"_s)->text(), u"/mnt"_s);
            chooseLocalRemote(dialog);
            dialog->findChild<QLineEdit *>(u"baseFolderField"_s)->setText(base);
            dialog->findChild<QLineEdit *>(u"folderNameField"_s)->setText(u"same"_s);
            dialog->findChild<QLineEdit *>(u"cacheMaxAgeField"_s)->setText(age);
            QCOMPARE(runTask(dialog->handleSave(), kMountMs), std::optional<bool>(true));
            delete dialog;
        }
        const QList<Mount> rows = runTask(Mount::getAll(), 10000).value_or(QList<Mount> {});
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rows.first().get(Mount::vfsCacheMaxAge), std::optional<QString>(u"2h"_s));
    }

    // The driver test runs for the embedded rclone only and never on Linux; a missing driver gives the
    // alert of the host's system, whose "Go to Download Page" opens the driver's page and stays up.
    void driverTest_data()
    {
        QTest::addColumn<QString>("os");
        QTest::addColumn<bool>("internal");
        QTest::addColumn<bool>("installed");
        QTest::addColumn<QString>("alert");
        QTest::addColumn<QString>("page");
        QTest::newRow("Windows without WinFsp")
            << u"windows"_s << true << false << u"WinFSP is not installed. Please check WinFSP Driver."_s
            << u"https://github.com/winfsp/winfsp/releases"_s;
        QTest::newRow("macOS without macFUSE or FUSE-T")
            << u"macos"_s << true << false << u"MacFUSE/FUSE-T is not installed. Please check MacFUSE/FUSE-T Driver."_s
            << u"https://www.fuse-t.org/"_s;
        QTest::newRow("macOS with a driver") << u"macos"_s << true << true << QString() << QString();
        QTest::newRow("Linux is never tested") << u"linux"_s << true << false << QString() << QString();
        QTest::newRow("external connection") << u"windows"_s << false << false << QString() << QString();
    }

    void driverTest()
    {
        QFETCH(QString, os);
        QFETCH(bool, internal);
        QFETCH(bool, installed);
        QFETCH(QString, alert);
        QFETCH(QString, page);
        ConnectionController &connections = ConnectionController::instance();
        const std::optional<ConnectionInfo> original = connections.selectedConnection();
        // A changed copy is selected in place of the original, which is kept to be selected again
        // below.
        ConnectionInfo host = *original;
        host.setOs(os);
        host.isInternal = internal;
        connections.setSelectedConnectionOnly(host);
        QStringList tested;
        // Notes the system it is asked about as well as answering, so the test can tell a driver
        // found present from a check that was never made.
        MountDialog::setDriverTest([&tested, installed](const QString &system) {
            tested << system;
            return installed;
        });
        // Receives the https addresses that would otherwise open in a browser. It has to outlive
        // the handler that points to it, which is unset before the function ends.
        UrlRecorder recorder;
        QDesktopServices::setUrlHandler(u"https"_s, &recorder, "open");
        MessageBox::clearTestAnswers();
        // The download choice leaves the alert up, so a second answer is needed to close it. Rows
        // without an alert queue nothing.
        if (!alert.isEmpty()) {
            MessageBox::setNextChoice(0); // Go to Download Page
            MessageBox::setNextChoice(1); // OK
        }
        {
            MountDialog dialog(-1, std::nullopt);
            QVERIFY(runTask(dialog.checkMountDriver(), 10000));
        }
        // The hooks and the connection are put back before the results are compared, because a
        // failed comparison leaves the function at once and would carry them over into the next
        // test.
        QDesktopServices::unsetUrlHandler(u"https"_s);
        MountDialog::setDriverTest({});
        connections.setSelectedConnectionOnly(original);
        // Traced for the rows: an internal Windows host expects one test, of "windows"; the Linux
        // host and the external connection expect an empty list.
        QCOMPARE(tested, internal && os != u"linux"_s ? QStringList { os } : QStringList {});
        QStringList asked;
        for (const MessageBox::Asked &box : MessageBox::asked())
            asked << box.title + u": "_s + box.text;
        // The same alert is expected twice, once for each queued answer, while the page below is
        // expected only once.
        const QStringList expectedAlerts
            = alert.isEmpty() ? QStringList() : QStringList(u"Error: "_s + alert) << u"Error: "_s + alert;
        QCOMPARE(asked, expectedAlerts);
        const QList<QUrl> expectedPages = page.isEmpty() ? QList<QUrl>() : QList<QUrl>() << QUrl(page);
        QCOMPARE(recorder.opened, expectedPages);
    }

    // On a Windows host the drive list says what occupies each letter (local drives, saved mounts of the
    // connection, a saved mount that is mounted), and "Auto:" takes the free letter nearest Z:, local
    // drives included. A saved letter opens selected in an edited mount.
    void driveLettersOnAWindowsHost()
    {
        ConnectionController &connections = ConnectionController::instance();
        const std::optional<ConnectionInfo> original = connections.selectedConnection();
        ConnectionInfo host = *original;
        host.setOs(u"windows"_s);
        connections.setSelectedConnectionOnly(host);
        // Saved after the switch to the Windows host, so that it counts as a mount of the
        // connection whose letters are listed.
        const Mount onZ = saved(u"Z:"_s);
        QStringList localDrives { u"C:"_s, u"D:"_s, u"Y:"_s };
        // Refers to the list instead of copying it, so a letter added later in the test shows up
        // at the next reading.
        MountDialog::setLocalDriveReader([&localDrives](bool) -> QCoro::Task<QStringList> { co_return localDrives; });
        MountDialog::setDriverTest([](const QString &) { return true; });
        // Runs on every way out, a failed check included. It is declared after localDrives and so
        // runs before that list is gone, leaving no reader that refers to it.
        const auto cleanup = qScopeGuard([&connections, original] {
            MountDialog::setLocalDriveReader({});
            MountDialog::setDriverTest({});
            connections.setSelectedConnectionOnly(original);
        });
        {
            MountDialog dialog(-1, std::nullopt);
            auto *list = dialog.findChild<QComboBox *>(u"driveList"_s);
            QVERIFY(list->isVisibleTo(&dialog));
            QCOMPARE(dialog.selectedDrive(), u"Auto:"_s);
            const auto freeLetters = runTask(dialog.availableDriveLetters(), kMountMs);
            QVERIFY(freeLetters);
            // 26 letters less C:, D: and Y: as local drives and Z: as a saved mount leave 22, so
            // A: and B: count as free.
            QCOMPARE(freeLetters->size(), 22);
            QVERIFY(!freeLetters->contains(u"Y:"_s) && !freeLetters->contains(u"Z:"_s));
            // The item is found by its data, the bare letter, and its text is what the user reads,
            // which may say more. A free letter such as M: has a text of just the letter.
            const auto textOf = [list](const QString &letter) { return list->itemText(list->findData(letter)); };
            QCOMPARE(textOf(u"C:"_s), u"C: local drive"_s);
            QCOMPARE(textOf(u"Y:"_s), u"Y: local drive"_s);
            QCOMPARE(textOf(u"Z:"_s), u"Z: "_s + m_remote);
            QCOMPARE(textOf(u"M:"_s), u"M:"_s);

            // The saved mount's letter among the local drives: that mount, mounted.
            localDrives << u"Z:"_s;
            // Asking for the letters again also reads the drives anew and rewrites the texts of
            // the list, which is what the next line checks.
            QVERIFY(runTask(dialog.availableDriveLetters(), kMountMs));
            QCOMPARE(textOf(u"Z:"_s), u"Z: "_s + m_remote + u" (mounted)"_s);
        }
        {
            // Z: is occupied, but by the very mount being edited, so it has to stay selectable and
            // selected here. The dialog is not shown, so its data is loaded by an explicit call.
            MountDialog edited(-2, onZ.get(Mount::id));
            QVERIFY(runTask(edited.loadExistingMountData(), kMountMs).value_or(false));
            QCOMPARE(edited.selectedDrive(), u"Z:"_s);
        }
    }

    // "Auto:" on a Windows host saves the free letter nearest Z: as the letters stand at the save: local
    // drives and the connection's saved letter mounts are never handed out, whatever form the drive list
    // gives their letters in, and with every letter taken nothing is saved.
    void autoLetterAtSave_data()
    {
        QTest::addColumn<QStringList>("localDrives");
        QTest::addColumn<QStringList>("savedLetters");
        QTest::addColumn<QString>("saved"); // empty: refused
        // Y: is a local drive and Z: is saved, so the nearest free letter is X:.
        QTest::newRow("local Y: beside a saved Z:")
            << QStringList { u"C:"_s, u"D:"_s, u"Y:"_s } << QStringList { u"Z:"_s } << u"X:"_s;
        // The three forms stand for C:, Y: and X:. With Z: saved, the first free letter going down
        // from Z: is W:. Were the forms compared as they are written, Y: would wrongly seem free.
        QTest::newRow("drive roots and small letters")
            << QStringList { u"c:\\"_s, u"y:"_s, u"X:/"_s } << QStringList { u"Z:"_s } << u"W:"_s;
        QTest::newRow("a saved letter in small") << QStringList { u"C:"_s } << QStringList { u"z:"_s } << u"Y:"_s;
        QStringList all;
        // Gives the 25 letters A to Y as local drives. The saved Z: takes the last one.
        for (char16_t letter = u'A'; letter <= u'Y'; ++letter)
            all << QString(QChar(letter)) + u":"_s;
        QTest::newRow("every letter taken") << all << QStringList { u"Z:"_s } << QString();
    }
    void autoLetterAtSave()
    {
        QFETCH(QStringList, localDrives);
        QFETCH(QStringList, savedLetters);
        QFETCH(QString, saved);
        ConnectionController &connections = ConnectionController::instance();
        const std::optional<ConnectionInfo> original = connections.selectedConnection();
        ConnectionInfo host = *original;
        host.setOs(u"windows"_s);
        connections.setSelectedConnectionOnly(host);
        // The column variable "saved" hides the helper of the same name within this function,
        // hence the explicit this.
        for (const QString &letter : std::as_const(savedLetters))
            this->saved(letter);
        // The drive list of the dialog's first frame is not the one of the save: a drive may come meanwhile.
        QStringList drives { u"C:"_s };
        MountDialog::setLocalDriveReader([&drives](bool) -> QCoro::Task<QStringList> { co_return drives; });
        MountDialog::setDriverTest([](const QString &) { return true; });
        const auto cleanup = qScopeGuard([&connections, original] {
            MountDialog::setLocalDriveReader({});
            MountDialog::setDriverTest({});
            connections.setSelectedConnectionOnly(original);
        });
        auto *dialog = new MountDialog(-1, std::nullopt);
        QSignalSpy statusShown(dialog, &MountDialog::driveStatusShown);
        dialog->show();
        // Waits until the dialog has shown the letters as they were with only C: taken. Changing
        // the drives before that would let a dialog pass that reads them just once.
        QVERIFY(statusShown.wait(kMountMs));
        QCOMPARE(dialog->selectedDrive(), u"Auto:"_s);
        chooseLocalRemote(dialog);
        // From here on the drives are those of the row. In the first row Y: was free when the
        // dialog opened and is taken now, so a save that used the earlier reading would give Y:
        // and not X:.
        drives = localDrives;
        // Only the refusal raises an alert. An answer queued for the other rows would be left
        // waiting for a dialog that does not come.
        if (saved.isEmpty())
            answerAlert();
        QCOMPARE(runTask(dialog->handleSave(), kMountMs), std::optional<bool>(!saved.isEmpty()));
        delete dialog;
        QStringList points;
        // The rows written by the helper carry the alias remote and those of the dialog carry
        // localfs, so filtering by remote leaves just what this save wrote.
        for (const Mount &row : runTask(Mount::getAll(), 10000).value_or(QList<Mount> {})) {
            if (row.get(Mount::remoteName) == std::optional<QString>(u"localfs"_s))
                points << row.get(Mount::mountPoint).value_or(QString());
        }
        QCOMPARE(points, saved.isEmpty() ? QStringList() : QStringList { saved });
        if (saved.isEmpty())
            QVERIFY2(m_alerts.value(0).contains(u"No available drive letter for mount"_s),
                     qPrintable(m_alerts.value(0)));
    }

    // Windows folder targets: "Mount to local path" takes the drive and folder of the left panel's first
    // tab, lists the local drives, requires the folder name, saves "D:/Users/me/gdrive" and reads it back
    // into the same fields; unticking returns to "Auto:" and empties the folder path only.
    void windowsFolderTarget()
    {
        ConnectionController &connections = ConnectionController::instance();
        const std::optional<ConnectionInfo> original = connections.selectedConnection();
        ConnectionInfo host = *original;
        host.setOs(u"windows"_s);
        connections.setSelectedConnectionOnly(host);
        MountDialog::setLocalDriveReader([](bool) -> QCoro::Task<QStringList> {
            co_return QStringList { u"C:"_s, u"D:"_s };
        });
        // Plays the left panel for as long as the test runs. Its location has two parts, the root
        // "D:/" and the path "Users/me", which the dialog turns into the drive D: and the folder
        // "/Users/me".
        FakeExplorerPanel leftPanel(0, PanelLocation { u"D:/"_s, u"Users/me"_s });
        const auto cleanup = qScopeGuard([&connections, original] {
            MountDialog::setLocalDriveReader({});
            connections.setSelectedConnectionOnly(original);
        });
        // Carries the id of the row written by the first dialog over to the second one, which
        // reads it back.
        qint64 id = -1;
        {
            MountDialog dialog(-1, std::nullopt);
            QVERIFY(runTask(dialog.availableDriveLetters(), kMountMs));
            auto *box = dialog.findChild<QCheckBox *>(u"mountToLocalPath"_s);
            auto *list = dialog.findChild<QComboBox *>(u"driveList"_s);
            auto *path = dialog.findChild<QLineEdit *>(u"baseFolderField"_s);
            auto *name = dialog.findChild<QLineEdit *>(u"folderNameField"_s);
            QVERIFY(box->isVisibleTo(&dialog));
            QVERIFY(!path->isVisibleTo(&dialog));
            box->click();
            // Just the two local drives: "Auto:" and the free letters are not offered while a
            // folder is the target.
            QCOMPARE(list->count(), 2);
            QCOMPARE(list->itemText(1), u"D: local drive"_s);
            QCOMPARE(dialog.selectedDrive(), u"D:"_s);
            QCOMPARE(path->text(), u"/Users/me"_s);
            QVERIFY(path->isVisibleTo(&dialog) && name->isVisibleTo(&dialog));
            QVERIFY(dialog.findChild<QPushButton *>(u"browseTargetFolder"_s)->isVisibleTo(&dialog));

            name->clear();
            QVERIFY(dialog.findChild<QLabel *>(u"folderNameError"_s)->isVisibleTo(&dialog));
            answerAlert();
            const auto refused = runTask(dialog.determineMountPoint(), kMountMs);
            QVERIFY(refused);
            QCOMPARE(refused->value_or(u"<none>"_s), u"<none>"_s);
            QVERIFY2(m_alerts.value(0).contains(u"Mount folder name is required."_s), qPrintable(m_alerts.value(0)));

            // The picker answers with a path that has no drive and no leading slash. The field
            // shows it as "/Work/cloud", and the drive stays the one chosen in the list.
            dialogseam::queueDialogAction(BrowseFolderSelectDialog::answer(u"Work/cloud"_s));
            dialog.findChild<QPushButton *>(u"browseTargetFolder"_s)->click();
            QTRY_COMPARE(path->text(), u"/Work/cloud"_s);
            name->setText(u"gdrive"_s);
            chooseLocalRemote(&dialog);
            QCOMPARE(runTask(dialog.handleSave(), kMountMs), std::optional<bool>(true));
            const QList<Mount> rows = runTask(Mount::getAll(), 10000).value_or(QList<Mount> {});
            QCOMPARE(rows.size(), 1);
            // Put together from three fields: "D:" from the list, "/Work/cloud" from the folder
            // field and "gdrive" from the name field, joined with forward slashes.
            QCOMPARE(rows.first().get(Mount::mountPoint), std::optional<QString>(u"D:/Work/cloud/gdrive"_s));
            id = rows.first().get(Mount::id, -1);
        }
        {
            MountDialog edited(-2, id);
            // The drives are listed before the mount is loaded, so that D: is there to be
            // selected.
            QVERIFY(runTask(edited.availableDriveLetters(), kMountMs));
            QVERIFY(runTask(edited.loadExistingMountData(), kMountMs).value_or(false));
            QVERIFY(edited.findChild<QCheckBox *>(u"mountToLocalPath"_s)->isChecked());
            QCOMPARE(edited.selectedDrive(), u"D:"_s);
            QCOMPARE(edited.findChild<QLineEdit *>(u"baseFolderField"_s)->text(), u"/Work/cloud"_s);
            QCOMPARE(edited.findChild<QLineEdit *>(u"folderNameField"_s)->text(), u"gdrive"_s);

            edited.findChild<QCheckBox *>(u"mountToLocalPath"_s)->click();
            QCOMPARE(edited.selectedDrive(), u"Auto:"_s);
            QVERIFY(edited.findChild<QLineEdit *>(u"baseFolderField"_s)->text().isEmpty());
            QCOMPARE(edited.findChild<QLineEdit *>(u"folderNameField"_s)->text(), u"gdrive"_s);
        }
    }

    // Editing a saved mount shows its fields, hides Save and mount, and Save changes the same row:
    // status and last error kept, the options as now typed.
    void editModeShowsAndUpdatesTheRow()
    {
        const QString base = m_world->dir().createDir(u"mnt"_s);
        // Starts from a row by the helper and then changes it to what the dialog can show: localfs
        // in place of the alias, which its list does not offer.
        Mount mount = saved(base + u"/edited"_s);
        mount.set(Mount::remoteName, u"localfs"_s);
        mount.set(Mount::remotePath, u"/docs"_s);
        mount.set(Mount::vfsCacheMaxAge, u"2h"_s);
        mount.set(Mount::status, u"error"_s);
        mount.set(Mount::lastError, u"Mount command failed"_s);
        // Both are needed: the first says that the task ended, ok() that the update succeeded.
        const auto updated = runTask(Mount::update(mount), 10000);
        QVERIFY(updated && updated->ok());
        MountDialog::setDriverTest([](const QString &) { return true; });
        auto *dialog = new MountDialog(-2, mount.get(Mount::id));
        // The spy is in place before show(), so the signal is caught however soon the loading
        // ends.
        QSignalSpy loaded(dialog, &MountDialog::loaded);
        dialog->show();
        QVERIFY(loaded.wait(kMountMs));
        QVERIFY(dialog->isEditMode());
        QVERIFY(!dialog->findChild<QPushButton *>(u"saveAndMountButton"_s)->isVisibleTo(dialog));
        QCOMPARE(dialog->findChild<QComboBox *>(u"remoteList"_s)->currentText(), u"localfs"_s);
        QCOMPARE(dialog->findChild<QLineEdit *>(u"remotePathField"_s)->text(), u"/docs"_s);
        QCOMPARE(dialog->findChild<QLineEdit *>(u"baseFolderField"_s)->text(), base);
        QCOMPARE(dialog->findChild<QLineEdit *>(u"folderNameField"_s)->text(), u"edited"_s);
        QCOMPARE(dialog->findChild<QLineEdit *>(u"cacheMaxAgeField"_s)->text(), u"2h"_s);

        dialog->findChild<QLineEdit *>(u"cacheMaxAgeField"_s)->setText(u"3h"_s);
        // The target changes along with an option, so the save cannot be matched by its old mount
        // point: it has to go by the id the dialog was opened with.
        dialog->findChild<QLineEdit *>(u"folderNameField"_s)->setText(u"renamed"_s);
        QCOMPARE(runTask(dialog->handleSave(), kMountMs), std::optional<bool>(true));
        QCOMPARE(dialog->result(), int(QDialog::Accepted));
        delete dialog;
        MountDialog::setDriverTest({});
        const QList<Mount> rows = runTask(Mount::getAll(), 10000).value_or(QList<Mount> {});
        QCOMPARE(rows.size(), 1);
        // The same id shows that the row was changed in place and not deleted and written anew.
        QCOMPARE(rows.first().get(Mount::id), mount.get(Mount::id));
        QCOMPARE(rows.first().get(Mount::vfsCacheMaxAge), std::optional<QString>(u"3h"_s));
        QCOMPARE(rows.first().get(Mount::mountPoint), std::optional<QString>(base + u"/renamed"_s));
        QCOMPARE(rows.first().get(Mount::remotePath), std::optional<QString>(u"/docs"_s));
        QCOMPARE(rows.first().get(Mount::status), std::optional<QString>(u"error"_s));
        QCOMPARE(rows.first().get(Mount::lastError), std::optional<QString>(u"Mount command failed"_s));
    }

    // The dialogs in both themes and in German and Japanese; with VANTREL_MOUNT_SHOTS naming a folder,
    // their pictures are saved there.
    void pictures_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::addColumn<QString>("language");
        QTest::newRow("light") << false << u"en"_s;
        QTest::newRow("dark") << true << u"en"_s;
        QTest::newRow("German, light") << false << u"de"_s;
        QTest::newRow("Japanese, dark") << true << u"ja"_s;
    }

    void pictures()
    {
        QFETCH(bool, dark);
        QFETCH(QString, language);
        // Language and theme are set before any dialog is made, so that each is built with them
        // from the start.
        InterfaceLanguage::instance().setLocale(language);
        applyAppTheme(
            createTheme(0xFF2196F3, dark ? Global::Brightness::dark : Global::Brightness::light, QLocale(language)));
        // Gives the two pickers something to show: files in "docs" and the folder "docs/inner" as
        // a starting point.
        m_files->createDir(u"docs/inner"_s);
        m_files->createFile(u"docs/a.json"_s, "{}");
        m_files->createFile(u"docs/notes.txt"_s, "x");
        saved(m_world->dir().createDir(u"mnt/shot"_s));
        QList<QPair<QDialog *, QString>> shots;

        auto *manager = new MountManagerDlg;
        QSignalSpy shown(manager, &MountManagerDlg::listShown);
        QVERIFY(shown.wait(kMountMs));
        shots.append({ manager, u"mount_manager"_s });

        auto *dialog = new MountDialog(-1, std::nullopt);
        dialog->show();
        // The suggested folder name arrives after the dialog is shown. Without the wait the
        // picture could show an empty field.
        QTRY_VERIFY(!dialog->findChild<QLineEdit *>(u"folderNameField"_s)->text().isEmpty());
        dialog->findChild<QPushButton *>(u"advancedToggle"_s)->click();
        shots.append({ dialog, u"mount_dialog"_s });

        const RemoteItem remote
            = FetchRemoteList::instance().getRemoteItem(m_remote).value_or(RemoteItem(m_remote, u"alias"_s));
        auto *picker = new BrowseRemoteFolderDialog({ remote, u"docs"_s, {}, true, {} });
        QSignalSpy opened(picker, &BrowseRemoteFolderDialog::pathOpened);
        picker->show();
        QVERIFY(opened.wait(kMountMs));
        QSignalSpy loaded(picker, &BrowseRemoteFolderDialog::fileListLoaded);
        picker->onFolderSelected(*picker->selectedFolder(), true);
        // The load may already be over when this line is reached, and wait() would not see that,
        // so the count is looked at first.
        QVERIFY(loaded.count() > 0 || loaded.wait(kMountMs));
        shots.append({ picker, u"remote_folder_picker"_s });

        auto *folders = new BrowseFolderSelectDialog(m_remote, u"docs/inner"_s);
        QSignalSpy folderOpened(folders, &BrowseFolderSelectDialog::initialPathOpened);
        folders->show();
        QVERIFY(folderOpened.wait(kMountMs));
        shots.append({ folders, u"folder_picker"_s });

        // Empty when the variable is not set. The dialogs are still drawn and measured then, and
        // only the saving is left out.
        const QString folder = qEnvironmentVariable("VANTREL_MOUNT_SHOTS");
        // The German row gives names such as "mount_dialog_de_light.png", so the rows do not
        // overwrite each other's pictures.
        const QString suffix = u"_"_s + language + (dark ? u"_dark"_s : u"_light"_s) + u".png"_s;
        for (const auto &[shownDialog, name] : shots) {
            shownDialog->adjustSize();
            const QPixmap picture = shownDialog->grab();
            // A low bar that catches a dialog whose layout has collapsed. It does not judge how
            // the picture looks.
            QVERIFY(picture.height() > 100);
            if (!folder.isEmpty()) {
                QDir().mkpath(folder);
                QVERIFY(picture.save(folder + u'/' + name + suffix));
            }
            delete shownDialog;
        }
        // The language and the theme outlast the test, while other tests compare English texts, so
        // both are set back.
        InterfaceLanguage::instance().setLocale(u"en"_s);
        applyAppTheme(createTheme(0xFF2196F3, Global::Brightness::light, QLocale(u"en"_s)));
    }
};

// Supplies main() with the application object that widgets need. The .moc file is included below
// because a class with Q_OBJECT that is declared in a .cpp file needs its generated code in the
// same file.
QTEST_MAIN(tst_MountViews)
#include "tst_MountViews.moc"
