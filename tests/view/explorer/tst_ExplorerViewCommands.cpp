#include "controller/jobs/CoreTransferredNotifier.h"
#include "controller/jobs/FileOperation.h"
#include "controller/jobs/JobStatusNotifier.h"
#include "controller/jobs/TransferRows.h"
#include "controller/settings/SettingsController.h"
#include "db/Database.h"
#include "model/RemoteItem.h"
#include "support/ApiTestSupport.h"
#include "support/LookShots.h"
#include "support/MonitorReset.h"
#include "support/RcloneDaemon.h"
#include "support/RunTask.h"
#include "support/TestFileItems.h"
#include "support/ViewTestWorld.h"
#include "view/components/AppTheme.h"
#include "view/components/CustomDialog.h"
#include "view/components/SnackBar.h"
#include "view/explorer/DragFeedback.h"
#include "view/explorer/ExplorerCommandDialogs.h"
#include "view/explorer/ExplorerCommon.h"
#include "view/explorer/ExplorerViewCommands.h"
#include "view/explorer/FileListRules.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSet>
#include <QSignalSpy>
#include <QTableWidget>
#include <QTest>

#include <memory>

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr int kJobMs = 60000;

FileItem itemOn(const QString &remote, const QString &path, bool isDir, const QString &type = u"alias"_s)
{
    TestFileItem item = testItem(remote, path).folder(isDir).type(type);
    if (!path.isEmpty())
        item.withParent();
    return item;
}

QString titleOf(QDialog *dialog)
{
    auto *custom = qobject_cast<CustomDialog *>(dialog);
    auto *label = custom ? qobject_cast<QLabel *>(custom->titleWidget()) : nullptr;
    return label ? label->text() : QString();
}

QStringList labelTexts(QWidget *widget, const QString &name)
{
    QStringList texts;
    for (QLabel *label : widget->findChildren<QLabel *>(name))
        texts << label->text();
    return texts;
}

// Types into the dialog's name field, then presses the button (or Enter when none is given).
dialogseam::DialogAction typeName(const QString &text, const QString &button)
{
    return [text, button](QDialog *dialog) {
        auto *field = dialog->findChild<QLineEdit *>(u"nameField"_s);
        QVERIFY(field);
        field->setText(text);
        if (button.isEmpty())
            Q_EMIT field->returnPressed();
        else
            dialogseam::press(button)(dialog);
    };
}

} // namespace

// The explorer tab's commands against a real rclone over temporary folders: what lands on disk, what
// the dialogs ask and what is refused.
class tst_ExplorerViewCommands : public QObject
{
    Q_OBJECT

    std::unique_ptr<ViewTestWorld> m_world;
    std::unique_ptr<QWidget> m_view;
    ExplorerViewCommands *m_commands = nullptr;
    ExplorerHandlers m_handlers;
    FileItem m_shown;
    QList<FileItem> m_selected;
    QStringList m_reloads;
    std::unique_ptr<QSignalSpy> m_ended;

    RcloneDaemon &rclone() { return *m_world->rclone(); }

    // The tab shows its roots; the test's folders join them as the test makes them.
    QList<RemoteItem> m_roots;
    QString tabRemote(const TestDir &dir)
    {
        const QString remote = rclone().aliasFor(dir);
        m_roots.append(RemoteItem(remote, u"alias"_s));
        return remote;
    }

    // Waits until every dialog of the commands has gone (its command has gone on or stopped).
    void waitDialogsGone()
    {
        QTRY_COMPARE_WITH_TIMEOUT(dialogseam::pendingDialogActions(), 0, 10000);
        QTRY_VERIFY_WITH_TIMEOUT(m_view->findChildren<QDialog *>().isEmpty(), 30000);
    }

    // The tab is the Local Disk tab: the whole local file system is its place.
    void useLocalDisk()
    {
        RemoteItem disk(u"/"_s, u"local"_s);
        disk.isLocal = true;
        m_roots.append(disk);
    }
    static FileItem onDisk(const QString &absolute, bool isDir)
    {
        TestFileItem item = testItem(u"/"_s, absolute.mid(1)).folder(isDir).type(u"local"_s);
        item.withParent();
        return item;
    }

    void waitJobsEnded() { QTRY_VERIFY_WITH_TIMEOUT(!JobStatusNotifier::instance().hasRunningJobs(), kJobMs); }

    // Waits until the given number of jobs, started by the case, have ended. The monitor knows a job only
    // once rclone's answer to its start has been read: on a busy machine rclone can finish a small copy,
    // its file complete on disk, before that answer is read, so a quiet monitor alone proves nothing.
    void waitJobsEnded(int started)
    {
        const auto ended = [this] {
            QSet<qint64> ids;
            for (const QList<QVariant> &signal : std::as_const(*m_ended))
                ids.insert(signal.at(0).toLongLong());
            return int(ids.size());
        };
        QTRY_COMPARE_WITH_TIMEOUT(ended(), started, kJobMs);
        waitJobsEnded();
    }

private Q_SLOTS:
    void initTestCase()
    {
        ViewTestWorld::Options options;
        options.rclone = true;
        m_world = std::make_unique<ViewTestWorld>(options);
        QVERIFY(m_world->isReady());
    }
    void cleanupTestCase() { m_world.reset(); }

    void init()
    {
        resetTransferMonitor();
        m_ended = std::make_unique<QSignalSpy>(&JobStatusNotifier::instance(), &JobStatusNotifier::jobEnded);
        // Each case counts the dialogs it opened.
        dialogseam::setTestMode([](const QString &problem) { QTest::qFail(qPrintable(problem), __FILE__, __LINE__); });
        SnackBar::clearShown();
        CutCopyPaste::clearItems();
        SettingsController::instance().updateConfirmDragAndDrop(true);
        m_view = std::make_unique<QWidget>();
        m_view->resize(800, 600);
        m_shown = FileItem();
        m_selected.clear();
        m_reloads.clear();
        ExplorerViewCommands::ViewAccess access;
        access.selectedFolder = [this] { return m_shown; };
        m_roots = { RemoteItem(u"any"_s, u"alias"_s) };
        access.rootRemoteItems = [this] { return m_roots; };
        access.reloadRequired = [this](const QString &path) { m_reloads << path; };
        access.selectFolder = [this](const FileItem &folder) {
            m_selected << folder;
            m_shown = folder;
        };
        m_commands = new ExplorerViewCommands(access, m_view.get());
        m_handlers = m_commands->handlers();
    }
    void cleanup()
    {
        waitJobsEnded();
        m_view.reset();
        resetTransferMonitor();
    }

    // A drop copies or moves by the remotes and Ctrl, after the confirmation when the setting is on;
    // a cancelled or dismissed confirmation changes nothing (but the setting, when its box changed).
    void drop_data()
    {
        QTest::addColumn<bool>("otherRemote");
        QTest::addColumn<bool>("ctrl");
        QTest::addColumn<bool>("confirm");
        QTest::addColumn<QString>("answer");
        QTest::addColumn<bool>("ontoFile");
        QTest::addColumn<bool>("sourceStays");
        QTest::addColumn<bool>("arrives");
        QTest::addColumn<bool>("confirmAfter");
        QTest::newRow("same remote moves") << false << false << false << QString() << false << false << true << false;
        QTest::newRow("same remote, Ctrl copies")
            << false << true << false << QString() << false << true << true << false;
        QTest::newRow("other remote copies") << true << false << false << QString() << false << true << true << false;
        QTest::newRow("other remote, Ctrl moves")
            << true << true << false << QString() << false << false << true << false;
        QTest::newRow("onto a file lands in its folder")
            << false << false << false << QString() << true << false << true << false;
        QTest::newRow("confirmed") << false << false << true << u"okButton"_s << false << false << true << true;
        QTest::newRow("cancelled") << false << false << true << u"cancelButton"_s << false << true << false << true;
        QTest::newRow("dismissed") << false << false << true << u"dismiss"_s << false << true << false << true;
        QTest::newRow("box cleared, cancelled")
            << false << false << true << u"uncheck+cancelButton"_s << false << true << false << false;
    }
    void drop()
    {
        QFETCH(bool, otherRemote);
        QFETCH(bool, ctrl);
        QFETCH(bool, confirm);
        QFETCH(QString, answer);
        QFETCH(bool, ontoFile);
        QFETCH(bool, sourceStays);
        QFETCH(bool, arrives);
        QFETCH(bool, confirmAfter);
        TestDir source;
        TestDir other;
        source.createFile(u"work/a.txt"_s, "alpha");
        source.createFile(u"inbox/keep.txt"_s, "k");
        other.createFile(u"inbox/keep.txt"_s, "k");
        TestDir &destination = otherRemote ? other : source;
        const QString from = tabRemote(source);
        const QString to = tabRemote(destination);
        QVERIFY(!from.isEmpty() && !to.isEmpty());
        SettingsController::instance().updateConfirmDragAndDrop(confirm);
        if (confirm) {
            if (answer == u"dismiss"_s)
                dialogseam::queueDialogAction(dialogseam::dismiss());
            else if (answer.startsWith(u"uncheck+"_s))
                dialogseam::queueDialogAction([](QDialog *dialog) {
                    dialog->findChild<QCheckBox *>(u"confirmDragAndDrop"_s)->setChecked(false);
                    dialogseam::press(u"cancelButton"_s)(dialog);
                });
            else
                dialogseam::queueDialogAction(dialogseam::press(answer));
        }
        const FileItem target = ontoFile ? itemOn(to, u"inbox/keep.txt"_s, false) : itemOn(to, u"inbox"_s, true);
        m_handlers.onDrop({ itemOn(from, u"work/a.txt"_s, false) }, target, ctrl, false, false);
        waitDialogsGone();
        // The file is there as soon as rclone opens it; its content comes with the end of the copy.
        if (arrives)
            QTRY_COMPARE_WITH_TIMEOUT(destination.readFile(u"inbox/a.txt"_s), QByteArray("alpha"), kJobMs);
        waitJobsEnded(arrives ? 1 : 0);
        QCOMPARE(destination.exists(u"inbox/a.txt"_s), arrives);
        QCOMPARE(source.exists(u"work/a.txt"_s), sourceStays);
        if (arrives)
            QCOMPARE(destination.readFile(u"inbox/a.txt"_s), QByteArray("alpha"));
        QCOMPARE(SettingsController::instance().state().confirmDragAndDrop, confirmAfter);
    }

    // The confirmation of three items to another remote's root names the remote and counts them, and a
    // folder among them is copied whole.
    void dropConfirmationOfThreeToRoot()
    {
        TestDir source;
        TestDir target;
        source.createFile(u"a.txt"_s, "a");
        source.createFile(u"b.txt"_s, "b");
        source.createFile(u"album/c.jpg"_s, "c");
        const QString from = tabRemote(source);
        const QString to = tabRemote(target);
        QString title;
        int rows = 0;
        dialogseam::queueDialogAction([&title, &rows](QDialog *dialog) {
            title = titleOf(dialog);
            rows = dialog->findChild<QTableWidget *>(u"dropItemsTable"_s)->rowCount();
            dialogseam::press(u"okButton"_s)(dialog);
        });
        m_handlers.onDrop(
            { itemOn(from, u"a.txt"_s, false), itemOn(from, u"b.txt"_s, false), itemOn(from, u"album"_s, true) },
            itemOn(to, QString(), true), false, false, false);
        waitDialogsGone();
        QCOMPARE(title, u"Are you sure you want to copy 3 items to "_s + to + u"?"_s);
        QCOMPARE(rows, 3);
        waitJobsEnded(3);
        QCOMPARE(TestDir::tree(target.path()), TestDir::tree(source.path()));
        QCOMPARE(target.readFile(u"album/c.jpg"_s), QByteArray("c"));
        QVERIFY(source.exists(u"a.txt"_s));
    }

    // Nothing is written to the read-only iCloud Photos library: each refusal says so and asks nothing.
    void iCloudRefusals_data()
    {
        QTest::addColumn<QString>("command");
        QTest::newRow("drop") << u"drop"_s;
        QTest::newRow("paste") << u"paste"_s;
        QTest::newRow("new folder") << u"newFolder"_s;
        QTest::newRow("delete") << u"delete"_s;
    }
    void iCloudRefusals()
    {
        QFETCH(QString, command);
        TestDir dir;
        dir.createFile(u"a.txt"_s, "a");
        const QString local = tabRemote(dir);
        const FileItem album = itemOn(u"iCloud Photos"_s, u"Albums/Trip"_s, true, u"lumafold"_s);
        const FileItem photo = itemOn(u"iCloud Photos"_s, u"Albums/Trip/IMG_1.jpg"_s, false, u"lumafold"_s);
        CutCopyPaste::copyItem(itemOn(local, u"a.txt"_s, false));
        if (command == u"drop"_s)
            m_handlers.onDrop({ itemOn(local, u"a.txt"_s, false) }, album, false, false, false);
        else if (command == u"paste"_s)
            m_handlers.onPaste(nullptr, album);
        else if (command == u"newFolder"_s)
            m_handlers.onCreateDirectory(nullptr, album);
        else
            m_handlers.onDelete(nullptr, { photo });
        QTRY_COMPARE(SnackBar::shown(), QList<QString> { u"iCloud Photos is read-only. Upload is not supported."_s });
        QVERIFY(dialogseam::openedDialogs().isEmpty());
        QVERIFY(!JobStatusNotifier::instance().hasRunningJobs());
    }

    // Uploads into the iCloud Photos library start nothing: no picker opens, no file is sent.
    void uploadRefusedOnICloud()
    {
        TestDir dir;
        const QString file = dir.createFile(u"a.txt"_s, "a");
        const int pickersBefore = m_world->coreUi().filePickers;
        const FileItem album = itemOn(u"iCloud Photos"_s, u"Albums/Trip"_s, true, u"lumafold"_s);
        clearLogs();
        QVERIFY(runTask(FileOperation::uploadFilesLocalRclone(ViewRef(), album), 10000));
        QCOMPARE(m_world->coreUi().filePickers, pickersBefore);
        FileItem local = itemOn(u"/"_s, file.mid(1), false, u"local"_s);
        QVERIFY(runTask(FileOperation::upload(ViewRef(), { local }, album), 10000));
        QVERIFY(runTask(FileOperation::createDirectory(ViewRef(), album, u"New"_s), 10000));
        QVERIFY(!JobStatusNotifier::instance().hasRunningJobs());
        // A request would have failed (rclone knows no such remote) and been logged.
        QCOMPARE(allLogTexts(), QStringList {});
    }

    // The tree, the list and the grid hand their items to these commands: an item that does not lie inside
    // the tab's roots (another remote, a place beside the tab's folder, a way out of it through "..") is
    // refused as a deletion, a rename, a move's source and a drop's or paste's landing place; nothing on disk
    // changes and the user is told.
    void forgedItemsAreRefusedAtTheTab_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("forged");
        const QStringList commands { u"delete"_s,    u"rename"_s,    u"drop move"_s,
                                     u"paste cut"_s, u"drop onto"_s, u"paste onto"_s };
        for (const QString &command : commands) {
            for (const QString &forged : { u"another remote"_s, u"beside the tab's folder"_s, u"out through .."_s }) {
                // A rename first lists the item's folder for a namesake, which the test's rclone guard
                // refuses for a path with "..": the gate's refusal of it is shown by the other commands.
                if (command == u"rename"_s && forged == u"out through .."_s)
                    continue;
                QTest::newRow(qPrintable(command + u", "_s + forged)) << command << forged;
            }
        }
    }
    void forgedItemsAreRefusedAtTheTab()
    {
        QFETCH(QString, command);
        QFETCH(QString, forged);
        SettingsController::instance().updateConfirmDragAndDrop(false);
        TestDir tab;
        TestDir victim;
        for (TestDir *dir : { &tab, &victim }) {
            dir->createFile(u"work/own.txt"_s, "own");
            dir->createFile(u"work/inbox/keep.txt"_s, "keep");
            dir->createFile(u"beside/victim.txt"_s, "victim");
            dir->createFile(u"beside/inbox/keep.txt"_s, "keep");
        }
        const QString remote = rclone().aliasFor(tab);
        const QString other = rclone().aliasFor(victim);
        // The tab shows the folder work of its remote (as a local cloud folder's tab does).
        RemoteItem root(remote, u"alias"_s);
        root.path = u"work"_s;
        m_roots = { root };
        const auto listed = [&root](const QString &remoteName, const QString &path, bool isDir) {
            FileItem item = itemOn(remoteName, path, isDir);
            item.remoteItem = std::make_shared<const RemoteItem>(root);
            return item;
        };
        const bool onto = command.endsWith(u" onto"_s);
        FileItem bad;
        if (forged == u"another remote"_s)
            bad = listed(other, onto ? u"work/inbox"_s : u"work/own.txt"_s, onto);
        else if (forged == u"beside the tab's folder"_s)
            bad = listed(remote, onto ? u"beside/inbox"_s : u"beside/victim.txt"_s, onto);
        else
            bad = listed(remote, onto ? u"work/../beside/inbox"_s : u"work/../beside/victim.txt"_s, onto);
        const FileItem own = listed(remote, u"work/own.txt"_s, false);
        const FileItem inbox = listed(remote, u"work/inbox"_s, true);
        const QStringList before = TestDir::tree(tab.path());
        const QStringList otherBefore = TestDir::tree(victim.path());
        m_world->coreUi().snackBars.clear();
        if (command == u"delete"_s) {
            dialogseam::queueDialogAction(dialogseam::press(u"deleteButton"_s));
            m_handlers.onDelete(nullptr, { bad });
        } else if (command == u"rename"_s) {
            dialogseam::queueDialogAction(typeName(u"renamed.txt"_s, u"renameButton"_s));
            m_handlers.onRename(nullptr, bad);
        } else if (command == u"drop move"_s) {
            // Ctrl between remotes moves; within one remote a plain drop does.
            m_handlers.onDrop({ bad }, inbox, remoteOf(bad) != remote, false, false);
        } else if (command == u"paste cut"_s) {
            CutCopyPaste::cutItem(bad);
            m_handlers.onPaste(nullptr, inbox);
        } else if (command == u"drop onto"_s) {
            m_handlers.onDrop({ own }, bad, true, false, false);
        } else {
            CutCopyPaste::copyItem(own);
            m_handlers.onPaste(nullptr, bad);
        }
        waitDialogsGone();
        QTRY_COMPARE_WITH_TIMEOUT(m_world->coreUi().snackBars.size(), 1, 10000);
        waitJobsEnded(0);
        QCOMPARE(TestDir::tree(tab.path()), before);
        QCOMPARE(TestDir::tree(victim.path()), otherBefore);
        QVERIFY2(m_world->coreUi().snackBars.first().contains(remote + u":work, the folder chosen"_s),
                 qPrintable(m_world->coreUi().snackBars.first()));
        CutCopyPaste::clearItems();
    }

    // The paste, which the paste key and every menu's Paste call: a copy copies, a cut moves, even between
    // remotes; after a cut the clipboard is empty, so a second paste moves nothing that is gone, while a copy
    // stays to be pasted again, and so does a cut whose confirmation was refused. The drop's confirmation is asked, and
    // a refused one pastes nothing. Items pasted where they already are stay untouched.
    void paste_data()
    {
        QTest::addColumn<bool>("cut");
        QTest::addColumn<QString>("answer"); // empty: no confirmation asked
        QTest::addColumn<bool>("intoOwnFolder");
        QTest::newRow("copy") << false << QString() << false;
        QTest::newRow("cut") << true << QString() << false;
        QTest::newRow("cut, confirmed") << true << u"okButton"_s << false;
        QTest::newRow("copy, refused") << false << u"cancelButton"_s << false;
        QTest::newRow("cut, refused") << true << u"cancelButton"_s << false;
        QTest::newRow("cut into its own folder") << true << QString() << true;
        QTest::newRow("copy into its own folder") << false << QString() << true;
    }
    void paste()
    {
        QFETCH(bool, cut);
        QFETCH(QString, answer);
        QFETCH(bool, intoOwnFolder);
        SettingsController::instance().updateConfirmDragAndDrop(!answer.isEmpty());
        QString asked;
        if (!answer.isEmpty())
            dialogseam::queueDialogAction([&asked, answer](QDialog *dialog) {
                asked = titleOf(dialog);
                dialogseam::press(answer)(dialog);
            });
        TestDir source;
        TestDir target;
        source.createFile(u"docs/report.txt"_s, "report");
        source.createFile(u"docs/other.txt"_s, "other");
        target.createDir(u"dest"_s);
        const QString from = tabRemote(source);
        const QString to = tabRemote(target);
        const FileItem report = itemOn(from, u"docs/report.txt"_s, false);
        if (cut)
            CutCopyPaste::cutItem(report);
        else
            CutCopyPaste::copyItem(report);
        const FileItem folder = intoOwnFolder ? itemOn(from, u"docs"_s, true) : itemOn(to, u"dest"_s, true);
        m_handlers.onPaste(nullptr, folder);
        waitDialogsGone();
        SettingsController::instance().updateConfirmDragAndDrop(false);
        // A cut whose move was refused, at its question or because it is where it would go, keeps its
        // clipboard, to be pasted later.
        QCOMPARE(CutCopyPaste::hasItems(), !cut || answer == u"cancelButton"_s || intoOwnFolder);
        const bool arrives = !intoOwnFolder && answer != u"cancelButton"_s;
        if (!answer.isEmpty())
            QCOMPARE(asked,
                     cut ? u"Are you sure you want to move 1 item to dest?"_s
                         : u"Are you sure you want to copy 1 item to dest?"_s);
        waitJobsEnded(arrives ? 1 : 0);
        if (!arrives) {
            QCOMPARE(TestDir::tree(source.path()),
                     (QStringList { u"docs/"_s, u"docs/other.txt"_s, u"docs/report.txt"_s }));
            QCOMPARE(source.readFile(u"docs/report.txt"_s), QByteArray("report"));
            QVERIFY(!target.exists(u"dest/report.txt"_s));
            return;
        }
        QCOMPARE(source.exists(u"docs/report.txt"_s), !cut);
        QVERIFY(source.exists(u"docs/other.txt"_s));
        QCOMPARE(target.readFile(u"dest/report.txt"_s), QByteArray("report"));
        // A second paste: the cut has nothing left to move, the copy copies again.
        QVERIFY(QFile::remove(target.filePath(u"dest/report.txt"_s)));
        m_handlers.onPaste(nullptr, folder);
        if (cut)
            QVERIFY(!JobStatusNotifier::instance().hasRunningJobs());
        else
            QTRY_COMPARE_WITH_TIMEOUT(target.readFile(u"dest/report.txt"_s), QByteArray("report"), kJobMs);
        waitJobsEnded(cut ? 1 : 2);
        QCOMPARE(target.exists(u"dest/report.txt"_s), !cut);
    }

    // The Local Disk tab: rclone's listing leaves links out, yet its writes follow them. A paste whose
    // landing name is a link (to a folder outside, to a file outside, dangling) asks, naming the link, even
    // with the confirmation off; Cancel writes nothing anywhere and keeps the clipboard, OK writes through.
    void pasteOntoHiddenLinks_data()
    {
        QTest::addColumn<QString>("item"); // below "data"
        QTest::addColumn<bool>("cut");
        QTest::addColumn<QString>("into"); // below "data"
        QTest::addColumn<QString>("line"); // the question's line for the link, "<root>" for the tree's path
        QTest::addColumn<bool>("confirmed");
        QTest::newRow("folder onto a link to a folder outside")
            << u"src/sub"_s << false << u"linkdir2"_s << u"• sub → <root>/target-outside"_s << false;
        QTest::newRow("file onto a link to a file outside")
            << u"src/precious.txt"_s << false << u"linkdir2"_s << u"• precious.txt → <root>/outside.txt"_s << false;
        QTest::newRow("file onto a dangling link")
            << u"src/gone.txt"_s << false << u"linkdir2"_s
            << u"• gone.txt → <root>/nowhere.txt (missing: it would be created there)"_s << false;
        QTest::newRow("cut onto a link") << u"src/precious.txt"_s << true << u"linkdir2"_s
                                         << u"• precious.txt → <root>/outside.txt"_s << false;
        QTest::newRow("folder onto a link, written through")
            << u"src/sub"_s << false << u"linkdir2"_s << u"• sub → <root>/target-outside"_s << true;
    }
    void pasteOntoHiddenLinks()
    {
        QFETCH(QString, item);
        QFETCH(bool, cut);
        QFETCH(QString, into);
        QFETCH(QString, line);
        QFETCH(bool, confirmed);
        SettingsController::instance().updateConfirmDragAndDrop(false);
        TestDir root;
        root.createFile(u"target-outside/precious2.txt"_s, "precious2");
        root.createFile(u"outside.txt"_s, "outside");
        root.createFile(u"data/src/sub/precious2.txt"_s, "pasted");
        root.createFile(u"data/src/precious.txt"_s, "pasted");
        root.createFile(u"data/src/gone.txt"_s, "pasted");
        QVERIFY(!root.createLink(u"data/linkdir2/sub"_s, root.filePath(u"target-outside"_s)).isEmpty());
        QVERIFY(!root.createLink(u"data/linkdir2/precious.txt"_s, root.filePath(u"outside.txt"_s)).isEmpty());
        QVERIFY(!root.createLink(u"data/linkdir2/gone.txt"_s, root.filePath(u"nowhere.txt"_s)).isEmpty());
        useLocalDisk();
        const QByteArray before = TestDir::treeHash(root.path());
        QString warning;
        dialogseam::queueDialogAction([&warning, confirmed](QDialog *dialog) {
            if (auto *label = dialog->findChild<QLabel *>(u"dropLinksWarning"_s))
                warning = label->text();
            dialogseam::press(confirmed ? u"okButton"_s : u"cancelButton"_s)(dialog);
        });
        const QString path = root.filePath(u"data/"_s + item);
        const FileItem pasted = onDisk(path, QFileInfo(path).isDir());
        cut ? CutCopyPaste::cutItem(pasted) : CutCopyPaste::copyItem(pasted);
        m_handlers.onPaste(nullptr, onDisk(root.filePath(u"data/"_s + into), true));
        waitDialogsGone();
        QString expected = line;
        expected.replace(u"<root>"_s, root.path());
        QCOMPARE(warning,
                 u"Where this lands, these names are links. OK writes into what they point to:\n"_s + expected);
        waitJobsEnded(confirmed ? 1 : 0);
        if (!confirmed) {
            QCOMPARE(TestDir::treeHash(root.path()), before);
            QVERIFY(CutCopyPaste::hasItems());
            return;
        }
        // What the user chose: the folder's file went into the link's target.
        QCOMPARE(root.readFile(u"target-outside/precious2.txt"_s), QByteArray("pasted"));
        QVERIFY(QFileInfo(root.filePath(u"data/linkdir2/sub"_s)).isSymLink());
    }

    // A paste that would place items onto or into themselves is refused with the reason and keeps the
    // clipboard: into the folder they are in, a folder into its own subfolder, and a folder into a link that
    // leads back into it, which by its text is elsewhere. Nothing changes on the disk.
    void refusedPastesSayWhy_data()
    {
        QTest::addColumn<QString>("item");
        QTest::addColumn<bool>("cut");
        QTest::addColumn<QString>("into");
        QTest::addColumn<QString>("message");
        QTest::newRow("cut folder into a link to itself")
            << u"loopA"_s << true << u"links/link-to-loopA"_s
            << u"Nothing was placed: \"link-to-loopA\" leads into \"loopA\" itself through a link."_s;
        QTest::newRow("cut folder into its own subfolder")
            << u"loopA"_s << true << u"loopA/inner"_s
            << u"Nothing was placed: \"loopA\" cannot go into itself or into a folder inside it."_s;
        QTest::newRow("copied folder into its own subfolder")
            << u"loopA"_s << false << u"loopA/inner"_s
            << u"Nothing was placed: \"loopA\" cannot go into itself or into a folder inside it."_s;
        QTest::newRow("cut file into its own folder")
            << u"loopA/a.txt"_s << true << u"loopA"_s
            << u"Nothing was placed: \"a.txt\" already lies in this folder."_s;
        QTest::newRow("copied file into its own folder")
            << u"loopA/a.txt"_s << false << u"loopA"_s
            << u"Nothing was placed: \"a.txt\" already lies in this folder."_s;
    }
    void refusedPastesSayWhy()
    {
        QFETCH(QString, item);
        QFETCH(bool, cut);
        QFETCH(QString, into);
        QFETCH(QString, message);
        TestDir root;
        root.createFile(u"loopA/a.txt"_s, "a");
        root.createFile(u"loopA/inner/b.txt"_s, "b");
        QVERIFY(!root.createLink(u"links/link-to-loopA"_s, root.filePath(u"loopA"_s)).isEmpty());
        useLocalDisk();
        const QByteArray before = TestDir::treeHash(root.path());
        const QString path = root.filePath(item);
        const FileItem pasted = onDisk(path, QFileInfo(path).isDir());
        cut ? CutCopyPaste::cutItem(pasted) : CutCopyPaste::copyItem(pasted);
        FileItem folder = onDisk(root.filePath(into), true);
        m_handlers.onPaste(nullptr, folder);
        QTRY_COMPARE_WITH_TIMEOUT(SnackBar::shown(), QList<QString> { message }, 10000);
        waitJobsEnded(0);
        QVERIFY(CutCopyPaste::hasItems());
        QCOMPARE(CutCopyPaste::isCut(), cut);
        QCOMPARE(TestDir::treeHash(root.path()), before);
    }

    // A rename onto a name the listing leaves out (a link) is refused as onto any name in use, and a new
    // folder with a name in use (a folder, a link) says so, starts nothing and records nothing.
    void namesInUseOnTheDisk_data()
    {
        QTest::addColumn<bool>("rename");
        QTest::addColumn<QString>("name");
        QTest::newRow("rename onto a link to a file") << true << u"to-file"_s;
        QTest::newRow("rename onto a dangling link") << true << u"dangling"_s;
        QTest::newRow("rename onto a link to a folder") << true << u"to-folder"_s;
        QTest::newRow("new folder over a folder") << false << u"folder"_s;
        QTest::newRow("new folder over a link to a folder") << false << u"to-folder"_s;
        QTest::newRow("new folder over a dangling link") << false << u"dangling"_s;
    }
    void namesInUseOnTheDisk()
    {
        QFETCH(bool, rename);
        QFETCH(QString, name);
        TestDir root;
        root.createFile(u"outside/kept.txt"_s, "kept");
        root.createFile(u"here/report.txt"_s, "r");
        root.createDir(u"here/folder"_s);
        QVERIFY(!root.createLink(u"here/to-file"_s, root.filePath(u"outside/kept.txt"_s)).isEmpty());
        QVERIFY(!root.createLink(u"here/dangling"_s, root.filePath(u"outside/none"_s)).isEmpty());
        QVERIFY(!root.createLink(u"here/to-folder"_s, root.filePath(u"outside"_s)).isEmpty());
        useLocalDisk();
        const QByteArray before = TestDir::treeHash(root.path());
        if (rename) {
            dialogseam::queueDialogAction(typeName(name, u"renameButton"_s));
            m_handlers.onRename(nullptr, onDisk(root.filePath(u"here/report.txt"_s), false));
        } else {
            dialogseam::queueDialogAction(typeName(name, u"createButton"_s));
            m_handlers.onCreateDirectory(nullptr, onDisk(root.filePath(u"here"_s), true));
        }
        waitDialogsGone();
        const QString message = u"\""_s + name + u"\" already exists in this folder. Please choose another name."_s;
        QTRY_COMPARE_WITH_TIMEOUT(SnackBar::shown(), QList<QString> { message }, 10000);
        waitJobsEnded(0);
        QCOMPARE(TestDir::treeHash(root.path()), before);
        QVERIFY(QFileInfo(root.filePath(u"here/"_s + name)).isSymLink() || name == u"folder"_s);
    }

    // The folder of the live database, and a folder holding rclone's configuration, are refused as a
    // deletion's or a move's place, with the reason (a deletion once its question is answered, as every gate
    // of a deletion); nothing there changes.
    void ownFilesAreRefused_data()
    {
        QTest::addColumn<QString>("what");
        QTest::addColumn<bool>("move");
        QTest::newRow("delete the database folder") << u"database"_s << false;
        QTest::newRow("move the database folder") << u"database"_s << true;
        QTest::newRow("delete a folder holding rclone's configuration") << u"rclone"_s << false;
        QTest::newRow("move a folder holding rclone's configuration") << u"rclone"_s << true;
    }
    void ownFilesAreRefused()
    {
        QFETCH(QString, what);
        QFETCH(bool, move);
        TestDir elsewhere;
        QString place;
        if (what == u"database"_s) {
            place = currentDatabaseFolder();
        } else {
            const QString config = elsewhere.createFile(u"settings/rclone/rclone.conf"_s, "[x]\ntype = local\n");
            qputenv("RCLONE_CONFIG", config.toUtf8());
            place = elsewhere.filePath(u"settings"_s);
        }
        QVERIFY(QFileInfo(place).isDir());
        useLocalDisk();
        const QByteArray before = TestDir::treeHash(place);
        const FileItem item = onDisk(place, true);
        if (move) {
            CutCopyPaste::cutItem(item);
            m_handlers.onPaste(nullptr, onDisk(elsewhere.createDir(u"target"_s), true));
        } else {
            dialogseam::queueDialogAction(dialogseam::press(u"deleteButton"_s));
            m_handlers.onDelete(nullptr, { item });
            waitDialogsGone();
        }
        QTRY_COMPARE_WITH_TIMEOUT(SnackBar::shown().size(), 1, 10000);
        qunsetenv("RCLONE_CONFIG");
        const QString shown = SnackBar::shown().first();
        QVERIFY2(shown.startsWith(u"Not done: "_s + place + u" holds or lies in this application's own files ("_s),
                 qPrintable(shown));
        waitJobsEnded(0);
        QCOMPARE(TestDir::treeHash(place), before);
        QCOMPARE(CutCopyPaste::hasItems(), move);
    }

    // The confirmation deletes exactly the chosen items; deleting the shown folder shows its parent
    // first; a cancelled confirmation deletes nothing.
    void deleteChosen_data()
    {
        QTest::addColumn<bool>("confirmed");
        QTest::newRow("deleted") << true;
        QTest::newRow("cancelled") << false;
    }
    void deleteChosen()
    {
        QFETCH(bool, confirmed);
        TestDir dir;
        for (const QString &file : { u"work/a.txt"_s, u"work/b.txt"_s, u"work/c.txt"_s, u"work/sub/d.txt"_s,
                                     u"work/keep/e.txt"_s, u"work/a.txt.bak"_s })
            dir.createFile(file, "x");
        const QString remote = tabRemote(dir);
        const QStringList before = TestDir::tree(dir.path());
        m_shown = itemOn(remote, u"work/sub"_s, true);
        QString title;
        QStringList lines;
        dialogseam::queueDialogAction([&title, &lines, confirmed](QDialog *dialog) {
            title = titleOf(dialog);
            lines = labelTexts(dialog, u"deleteName"_s);
            dialogseam::press(confirmed ? u"deleteButton"_s : u"cancelButton"_s)(dialog);
        });
        m_handlers.onDelete(nullptr,
                            { itemOn(remote, u"work/a.txt"_s, false), itemOn(remote, u"work/c.txt"_s, false),
                              itemOn(remote, u"work/sub"_s, true) });
        waitDialogsGone();
        QCOMPARE(title, u"Delete 3 items"_s);
        QCOMPARE(lines, (QStringList { u"• a.txt"_s, u"• c.txt"_s, u"• sub"_s }));
        if (!confirmed) {
            QVERIFY(m_selected.isEmpty());
            QVERIFY(!JobStatusNotifier::instance().hasRunningJobs());
            QCOMPARE(TestDir::tree(dir.path()), before);
            return;
        }
        QCOMPARE(m_selected.size(), 1);
        QCOMPARE(m_selected.first().Path, u"work"_s);
        QCOMPARE(m_selected.first().Name, u"work"_s);
        // The two files of one folder go in one job, the folder in another.
        waitJobsEnded(2);
        QCOMPARE(
            TestDir::tree(dir.path()),
            (QStringList { u"work/"_s, u"work/a.txt.bak"_s, u"work/b.txt"_s, u"work/keep/"_s, u"work/keep/e.txt"_s }));
    }

    // Seven items: five names and a last "• ...".
    void deleteDialogListsFiveNames()
    {
        QList<FileItem> items;
        for (int i = 1; i <= 7; ++i)
            items << itemOn(u"r"_s, u"f"_s + QString::number(i) + u".txt"_s, false);
        std::unique_ptr<QDialog> dialog(explorerdialogs::makeDeleteDialog(items, m_view.get()));
        QCOMPARE(titleOf(dialog.get()), u"Delete 7 items"_s);
        QCOMPARE(labelTexts(dialog.get(), u"deleteQuestion"_s),
                 QStringList { u"Are you sure you want to delete 7 items?"_s });
        QCOMPARE(
            labelTexts(dialog.get(), u"deleteName"_s),
            (QStringList { u"• f1.txt"_s, u"• f2.txt"_s, u"• f3.txt"_s, u"• f4.txt"_s, u"• f5.txt"_s, u"• ..."_s }));
    }

    // Rename and new folder through their dialogs: the result on disk, names trimmed, bad names refused
    // with a message, blank or cancelled input doing nothing.
    void renameAndNewFolder_data()
    {
        QTest::addColumn<bool>("rename");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("button");
        QTest::addColumn<QStringList>("tree");
        QTest::addColumn<QString>("message");
        const QStringList untouched { u"docs/"_s, u"docs/report.txt"_s };
        QTest::newRow("rename") << true << u"final.txt"_s << u"renameButton"_s
                                << QStringList { u"docs/"_s, u"docs/final.txt"_s } << QString();
        QTest::newRow("rename with Enter, trimmed")
            << true << u"  final.txt  "_s << QString() << QStringList { u"docs/"_s, u"docs/final.txt"_s } << QString();
        QTest::newRow("rename cancelled") << true << u"final.txt"_s << u"cancelButton"_s << untouched << QString();
        QTest::newRow("rename to the same name")
            << true << u"report.txt"_s << u"renameButton"_s << untouched << QString();
        QTest::newRow("rename with a slash")
            << true << u"../report.txt"_s << u"renameButton"_s << untouched
            << u"\"../report.txt\" cannot be used as a name: a name cannot contain \"/\"."_s;
        QTest::newRow("rename to ..") << true << u".."_s << u"renameButton"_s << untouched
                                      << u"\"..\" cannot be used as a name."_s;
        QTest::newRow("new folder") << false << u"New Folder"_s << u"createButton"_s
                                    << QStringList { u"docs/"_s, u"docs/New Folder/"_s, u"docs/report.txt"_s }
                                    << QString();
        QTest::newRow("new folder with Enter")
            << false << u" x "_s << QString() << QStringList { u"docs/"_s, u"docs/report.txt"_s, u"docs/x/"_s }
            << QString();
        QTest::newRow("new folder, only spaces") << false << u"   "_s << u"createButton"_s << untouched << QString();
        QTest::newRow("new folder with a slash") << false << u"a/b"_s << u"createButton"_s << untouched
                                                 << u"\"a/b\" cannot be used as a name: a name cannot contain \"/\"."_s;
        QTest::newRow("new folder dismissed") << false << u"x"_s << u"dismiss"_s << untouched << QString();
        // A pasted line break shows as a blank in the field; the folder would carry it on into every copy.
        const QString control = u"A name cannot contain a line break, a tab or another control character."_s;
        QTest::newRow("new folder with a line break")
            << false << u"we\"ird\nname"_s << u"createButton"_s << untouched << control;
        QTest::newRow("new folder with a carriage return")
            << false << u"a\rb"_s << u"createButton"_s << untouched << control;
        QTest::newRow("rename with a tab") << true << u"fin\tal.txt"_s << u"renameButton"_s << untouched << control;
        QTest::newRow("rename with a line separator")
            << true << u"fin\u2028al.txt"_s << u"renameButton"_s << untouched << control;
        QTest::newRow("new folder .") << false << u"."_s << u"createButton"_s << untouched
                                      << u"\".\" cannot be used as a name."_s;
    }
    void renameAndNewFolder()
    {
        QFETCH(bool, rename);
        QFETCH(QString, typed);
        QFETCH(QString, button);
        QFETCH(QStringList, tree);
        QFETCH(QString, message);
        TestDir dir;
        dir.createFile(u"docs/report.txt"_s, "r");
        const QString remote = tabRemote(dir);
        QString title;
        QString shownText;
        QString selected;
        dialogseam::queueDialogAction([&, typed, button](QDialog *dialog) {
            title = titleOf(dialog);
            auto *field = dialog->findChild<QLineEdit *>(u"nameField"_s);
            shownText = field->text();
            selected = field->selectedText();
            if (button == u"dismiss"_s)
                dialog->reject();
            else
                typeName(typed, button)(dialog);
        });
        if (rename)
            m_handlers.onRename(nullptr, itemOn(remote, u"docs/report.txt"_s, false));
        else
            m_handlers.onCreateDirectory(nullptr, itemOn(remote, u"docs"_s, true));
        waitDialogsGone();
        if (rename) {
            QCOMPARE(title, u"Rename \"report.txt\""_s);
            QCOMPARE(shownText, u"report.txt"_s);
            QCOMPARE(selected, u"report.txt"_s);
        } else {
            QCOMPARE(title, u"Create directory under docs"_s);
            QVERIFY(shownText.isEmpty());
        }
        const bool changes = tree != QStringList { u"docs/"_s, u"docs/report.txt"_s };
        waitJobsEnded(changes ? 1 : 0);
        QCOMPARE(TestDir::tree(dir.path()), tree);
        QCOMPARE(SnackBar::shown(), message.isEmpty() ? QList<QString> {} : QList<QString> { message });
    }

    // A rename onto a name that a sibling already has is refused with a message naming that sibling:
    // rclone would replace the file or merge the folders. On a remote that ignores letter case a name
    // differing only in case is taken too, except the item's own.
    void renameOntoSibling_data()
    {
        QTest::addColumn<QString>("item");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("ignoresCase");
        QTest::addColumn<QString>("taken"); // the sibling the refusal names; empty when the rename goes on
        QTest::addColumn<QString>("renamedTo"); // the new tree's entry, for a rename that goes on
        QTest::newRow("file onto a file")
            << u"docs/report.txt"_s << u"notes.txt"_s << false << u"notes.txt"_s << QString();
        QTest::newRow("folder onto a folder") << u"docs/a"_s << u"b"_s << false << u"b"_s << QString();
        QTest::newRow("file onto a folder") << u"docs/report.txt"_s << u"b"_s << false << u"b"_s << QString();
        QTest::newRow("other letter case where case counts")
            << u"docs/report.txt"_s << u"Notes.txt"_s << false << QString() << u"docs/Notes.txt"_s;
        QTest::newRow("other letter case where case is ignored")
            << u"docs/report.txt"_s << u"Notes.txt"_s << true << u"notes.txt"_s << QString();
        QTest::newRow("own letter case where case is ignored")
            << u"docs/report.txt"_s << u"Report.txt"_s << true << QString() << u"docs/Report.txt"_s;
    }
    void renameOntoSibling()
    {
        QFETCH(QString, item);
        QFETCH(QString, typed);
        QFETCH(bool, ignoresCase);
        QFETCH(QString, taken);
        QFETCH(QString, renamedTo);
        TestDir dir;
        dir.createFile(u"docs/report.txt"_s, "r");
        dir.createFile(u"docs/notes.txt"_s, "n");
        dir.createFile(u"docs/a/in-a.txt"_s, "a");
        dir.createFile(u"docs/b/in-b.txt"_s, "b");
        QString remote = tabRemote(dir);
        if (ignoresCase) {
            static int made = 0;
            const QString local = u"caseless"_s + QString::number(++made);
            remote = local + u"view"_s;
            QVERIFY(rclone().createRemote(local, u"local"_s, { { u"case_insensitive"_s, true } }));
            QVERIFY(rclone().createAliasRemote(remote, local + u':' + dir.path()));
            m_roots.append(RemoteItem(remote, u"alias"_s));
        }
        auto sorted = [](QStringList list) {
            list.sort();
            return list;
        };
        const QStringList before = sorted(TestDir::tree(dir.path()));
        QStringList after = before;
        if (!renamedTo.isEmpty()) {
            after.removeAll(item);
            after = sorted(after << renamedTo);
        }
        dialogseam::queueDialogAction(typeName(typed, u"renameButton"_s));
        m_handlers.onRename(nullptr, itemOn(remote, item, !item.endsWith(u".txt"_s)));
        waitDialogsGone();
        if (!taken.isEmpty())
            QTRY_COMPARE_WITH_TIMEOUT(SnackBar::shown().size(), 1, 10000);
        waitJobsEnded(taken.isEmpty() ? 1 : 0);
        QCOMPARE(sorted(TestDir::tree(dir.path())), after);
        QCOMPARE(dir.readFile(u"docs/notes.txt"_s), QByteArray("n"));
        const QString message = u"\""_s + taken + u"\" already exists in this folder. Please choose another name."_s;
        QCOMPARE(SnackBar::shown(), taken.isEmpty() ? QList<QString> {} : QList<QString> { message });
    }

    // Files dropped from the desktop out of two folders each come from their own folder, though a file of
    // the same name lies in the first one.
    void desktopDropFromTwoFolders()
    {
        TestDir first;
        TestDir second;
        TestDir destination;
        const QString a = first.createFile(u"a.txt"_s, "alpha");
        first.createFile(u"b.txt"_s, "not this b");
        const QString b = second.createFile(u"b.txt"_s, "this b");
        destination.createDir(u"inbox"_s);
        const FileItem target = itemOn(tabRemote(destination), u"inbox"_s, true);
        const QList<filelist::DroppedPath> dropped { { a, std::nullopt, std::nullopt },
                                                     { b, std::nullopt, std::nullopt } };
        SettingsController::instance().updateConfirmDragAndDrop(false);
        m_handlers.onDrop(filelist::desktopDropItems(dropped, target), target, false, false, false);
        waitJobsEnded(2);
        QCOMPARE(destination.readFile(u"inbox/a.txt"_s), QByteArray("alpha"));
        QCOMPARE(destination.readFile(u"inbox/b.txt"_s), QByteArray("this b"));
        // Another remote: copied, the desktop keeps its files.
        QVERIFY(first.exists(u"a.txt"_s) && second.exists(u"b.txt"_s));
        // The transfer list names each file's own folder as its source (file name, source of its job).
        const auto sourcesShown = [] {
            QMap<QString, QString> sources;
            for (const JobGroupInfoPtr &group : CoreTransferredNotifier::instance().state()) {
                const QList<TransferJob> rows = buildTransferRows(group);
                for (qsizetype i = 1; i < rows.size(); ++i)
                    sources.insert(rows.at(i).getSrcRemotePath().section(u'/', -1), rows.at(0).getSrcRemotePath());
            }
            return sources;
        };
        QTRY_COMPARE_WITH_TIMEOUT(
            sourcesShown(), (QMap<QString, QString> { { u"a.txt"_s, first.path() }, { u"b.txt"_s, second.path() } }),
            kJobMs);
    }

    // Get Size: the count and total of the folder ("/" for the root); a failed query says so; a query
    // cancelled before its answer shows nothing.
    void getSize_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("known");
        QTest::addColumn<bool>("cancel");
        QTest::addColumn<QStringList>("lines");
        QTest::newRow("folder") << u"data"_s << true << false
                                << QStringList { u"Path: data"_s, u"File Count: 2"_s, u"Total Size: 2 KB"_s };
        QTest::newRow("root") << QString() << true << false
                              << QStringList { u"Path: /"_s, u"File Count: 3"_s, u"Total Size: 2 KB"_s };
        QTest::newRow("unknown remote") << u"data"_s << false << false << QStringList {};
        QTest::newRow("cancelled") << u"data"_s << true << true << QStringList {};
    }
    void getSize()
    {
        QFETCH(QString, path);
        QFETCH(bool, known);
        QFETCH(bool, cancel);
        QFETCH(QStringList, lines);
        TestDir dir;
        dir.createFile(u"data/one.bin"_s, QByteArray(1024, 'a'));
        dir.createFile(u"data/deep/two.bin"_s, QByteArray(512, 'b'));
        dir.createFile(u"top.txt"_s, "t");
        const QString remote = known ? tabRemote(dir) : u"noSuchRemote"_s;
        QStringList shown;
        if (!lines.isEmpty()) {
            dialogseam::queueDialogAction([&shown](QDialog *dialog) {
                for (const QString &name : { u"sizePath"_s, u"sizeCount"_s, u"sizeTotal"_s })
                    shown << labelTexts(dialog, name);
                dialogseam::press(u"closeButton"_s)(dialog);
            });
        }
        m_handlers.onGetSize(nullptr, itemOn(remote, path, true));
        auto *progress = m_view->findChild<QDialog *>(u"sizeProgressDialog"_s);
        QVERIFY(progress);
        if (cancel)
            progress->findChild<QPushButton *>(u"cancelButton"_s)->click();
        // The progress goes once the answer is in.
        waitDialogsGone();
        QCOMPARE(shown, lines);
        QCOMPARE(dialogseam::openedDialogs().contains(u"sizeDialog"_s), !lines.isEmpty());
        QCOMPARE(SnackBar::shown(), known ? QList<QString> {} : QList<QString> { u"Failed to get size"_s });
    }

    // A local folder has no public links: the message says so and the progress goes.
    void publicLinkOfLocalFolder()
    {
        TestDir dir;
        dir.createFile(u"a.txt"_s, "a");
        m_handlers.onGetPublicLink(nullptr, itemOn(tabRemote(dir), u"a.txt"_s, false));
        QVERIFY(m_view->findChild<QDialog *>(u"publicLinkProgressDialog"_s));
        QTRY_COMPARE_WITH_TIMEOUT(SnackBar::shown(), QList<QString> { u"No public link available"_s }, 30000);
        waitDialogsGone();
        QVERIFY(dialogseam::openedDialogs().isEmpty());
    }

    // The link dialog copies the link to the system clipboard and says so.
    void publicLinkDialogCopies()
    {
        std::unique_ptr<QDialog> dialog(
            explorerdialogs::makePublicLinkDialog(u"https://example.org/s/abc"_s, m_view.get()));
        QCOMPARE(dialog->findChild<QLabel *>(u"linkText"_s)->text(), u"https://example.org/s/abc"_s);
        dialog->findChild<QPushButton *>(u"copyButton"_s)->click();
        QCOMPARE(QGuiApplication::clipboard()->text(), u"https://example.org/s/abc"_s);
        QCOMPARE(SnackBar::shown(), QList<QString> { u"Copied to clipboard"_s });
        QCOMPARE(dialog->result(), int(QDialog::Accepted));
    }

    // Reload asks for the folder to be listed again; the commands outlive nothing.
    void reloadAndLifetime()
    {
        m_handlers.onReload(nullptr, itemOn(u"r"_s, u"a/b"_s, true));
        m_handlers.onReload(nullptr, itemOn(u"r"_s, QString(), true));
        QCOMPARE(m_reloads, (QStringList { u"a/b"_s, QString() }));
        delete m_commands;
        m_handlers.onReload(nullptr, itemOn(u"r"_s, u"c"_s, true));
        m_handlers.onDelete(nullptr, { itemOn(u"r"_s, u"c"_s, true) });
        QCOMPARE(m_reloads.size(), 2);
        QVERIFY(dialogseam::openedDialogs().isEmpty());
    }

    // Pictures of the drag feedback and the dialogs in the light and dark themes, for a look by eye;
    // only when VANTREL_EXPLORER_SHOTS names a folder.
    void pictures()
    {
        const QString folder = qEnvironmentVariable("VANTREL_EXPLORER_SHOTS");
        if (folder.isEmpty())
            QSKIP("VANTREL_EXPLORER_SHOTS names no folder");
        QDir().mkpath(folder);
        registerAppFonts();
        const auto restore = qScopeGuard(
            [] { applyAppTheme(createTheme(0xFF2196F3u, Global::Brightness::light, QLocale(QLocale::English))); });
        QList<FileItem> items;
        for (const QString &name : { u"holiday.jpg"_s, u"notes.txt"_s, u"Album"_s, u"budget 2026 final version.xlsx"_s,
                                     u"song.mp3"_s, u"archive.zip"_s, u"report.pdf"_s })
            items << itemOn(u"gdrive"_s, u"docs/"_s + name, !name.contains(u'.'));
        items[0].Size = 2'400'000;
        items[0].ModTime = u"2026-03-01T10:20:30.123456789Z"_s;
        items[1].Size = 1200;
        for (const Global::Brightness brightness : { Global::Brightness::light, Global::Brightness::dark }) {
            applyAppTheme(createTheme(0xFF2196F3u, brightness, QLocale(QLocale::English)));
            const QString look = brightness == Global::Brightness::dark ? u"dark"_s : u"light"_s;
            QWidget backdrop;
            backdrop.resize(900, 700);
            backdrop.show();
            auto save = [&](QWidget *widget, const QString &name) {
                widget->adjustSize();
                widget->show();
                QCoreApplication::processEvents();
                lookshots::take(widget, folder, name + u'-' + look);
            };
            DragFeedback moving(items[1], itemOn(u"gdrive"_s, u"Photos"_s, true), false);
            save(&moving, u"drag-move"_s);
            DragFeedback copying(items[1], itemOn(u"dropbox"_s, QString(), true), false);
            save(&copying, u"drag-copy"_s);
            DragFeedback refused(items[1], std::nullopt, false);
            save(&refused, u"drag-refused"_s);
            std::unique_ptr<QDialog> remove(explorerdialogs::makeDeleteDialog(items, &backdrop));
            save(remove.get(), u"delete-dialog"_s);
            std::unique_ptr<QDialog> rename(explorerdialogs::makeRenameDialog(u"report.txt"_s, &backdrop));
            save(rename.get(), u"rename-dialog"_s);
            std::unique_ptr<QDialog> create(explorerdialogs::makeCreateDirectoryDialog(u"docs"_s, &backdrop));
            save(create.get(), u"new-folder-dialog"_s);
            std::unique_ptr<QDialog> confirm(
                explorerdialogs::makeDropConfirmDialog(items, false, u"Photos"_s, &backdrop));
            save(confirm.get(), u"drop-confirm-dialog"_s);
            std::unique_ptr<QDialog> size(explorerdialogs::makeSizeDialog(u"docs"_s, 12, 3'500'000, &backdrop));
            save(size.get(), u"size-dialog"_s);
        }
    }
};

QTEST_MAIN(tst_ExplorerViewCommands)
#include "tst_ExplorerViewCommands.moc"
