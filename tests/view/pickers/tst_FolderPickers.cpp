/*
 * Drives the two folder picker dialogs against an rclone daemon and checks rows, selection,
 * scrolling and answers. initTestCase builds the folders, an alias remote over them and twenty
 * memory remotes, then fetches the remote list that remoteItem() searches; the tests share this
 * state and only read it. A test that builds its dialog itself attaches a spy before show() and
 * waits for the signal that ends opening before it looks at anything. A test that goes through
 * pick() queues the action for the dialog first, because runTask returns only once the dialog has
 * answered or the time is up.
 */
#include "controller/remotes/FetchRemoteList.h"
#include "support/RcloneDaemon.h"
#include "support/RunTask.h"
#include "support/ViewTestWorld.h"
#include "view/pickers/BrowseFolderSelectDialog.h"
#include "view/pickers/BrowseRemoteFolderDialog.h"
#include "view/pickers/PickerFolderTree.h"
#include "view/pickers/PickerTreeWidget.h"

#include <QListWidget>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTableWidget>
#include <QTest>
#include <QTreeWidget>

#include <memory>

using namespace Qt::Literals::StringLiterals;

namespace {

// Upper limit in milliseconds for a single wait. A signal or result that comes sooner ends the
// wait at once, so the full 20 seconds are spent only when something fails.
constexpr int kListingMs = 20000;

// The result follows the order of paths, not the order in which the tree listed them, so expected
// lists must be written in the order of m_paths. A listed folder that is missing from paths goes
// unnoticed.
QStringList listedOf(const PickerFolderTree &tree, const QStringList &paths)
{
    QStringList listed;
    for (const QString &path : paths) {
        if (tree.isListed(path))
            listed << path;
    }
    return listed;
}

// The folder tree behind a picker's rows, and the rows.
PickerFolderTree *folderTreeOf(const QWidget *dialog)
{
    // findChild searches all levels of children and gives null if there is no match. The dialog
    // keeps ownership, so the pointer is valid only while the dialog lives.
    return dialog->findChild<PickerFolderTree *>();
}

PickerTreeWidget *treeWidgetOf(const QWidget *dialog)
{
    return dialog->findChild<PickerTreeWidget *>();
}

QStringList fileNames(const QList<FileItem> &items)
{
    QStringList names;
    for (const FileItem &item : items)
        names << item.Name;
    return names;
}

} // namespace

// The two folder pickers over a real rclone and a temporary folder: what an initial path opens and
// selects, what OK answers, the file mode and the jumps to rows out of sight.
class tst_FolderPickers : public QObject
{
    Q_OBJECT

    std::unique_ptr<ViewTestWorld> m_world;
    std::unique_ptr<TestDir> m_files;
    QString m_remote;
    // The empty string is the root. alpha/beta/gamma and docs are in no expected list, so they
    // catch a picker that lists deeper or wider than the initial path needs.
    const QStringList m_paths { QString(), u"alpha"_s, u"alpha/beta"_s, u"alpha/beta/gamma"_s, u"docs"_s };

private Q_SLOTS:
    void initTestCase()
    {
        TestWorld::Options options;
        options.rclone = true;
        m_world = std::make_unique<ViewTestWorld>(options);
        // A failure here makes Qt Test skip the test functions, so none of them runs with m_world
        // or m_remote half set up.
        QVERIFY(m_world->isReady());
        m_files = std::make_unique<TestDir>();
        m_files->createDir(u"alpha/beta/gamma"_s);
        m_files->createDir(u"docs/inner"_s);
        m_files->createFile(u"docs/a.json"_s, "{}");
        m_files->createFile(u"docs/B.JSON"_s, "{}");
        m_files->createFile(u"docs/c.txt"_s, "c");
        // Width 2 with a zero as fill gives f00 to f39, so order by name is also order by number.
        // Without the fill, f10 would sort before f2 and the row numbers in
        // treeJumpsToRowsOutOfSight would be off.
        for (int i = 0; i < 40; ++i)
            m_files->createDir(u"many/f%1"_s.arg(i, 2, 10, QChar(u'0')));
        m_remote = m_world->rclone()->aliasFor(*m_files);
        QVERIFY(!m_remote.isEmpty());
        // remoteListJumpsToTheInitialRemote needs more than 8 offered remotes, and
        // fileModeWithAnEnding needs a second one to switch to.
        for (int i = 0; i < 20; ++i)
            QVERIFY(m_world->rclone()->createMemoryRemote(u"mem%1"_s.arg(i)));
        // The fetch comes last because the alias and the memory remotes must exist to be in its
        // result. value_or(false) makes a timeout fail just like a fetch that answers false.
        QVERIFY(runTask(FetchRemoteList::instance().fetchAllRemoteDetails(), kListingMs).value_or(false));
    }

    // m_files is declared after m_world, so plain member destruction would end it first. The reset
    // ends the world while the TestDir behind its alias still exists.
    void cleanupTestCase() { m_world.reset(); }

    // This picker selects the last part of the path without listing it: alpha/beta lists the root
    // and alpha only. When the walk breaks off, the root stays selected and the folders listed so
    // far stay listed.
    void folderSelectInitPath_data()
    {
        QTest::addColumn<QString>("initPath");
        QTest::addColumn<QString>("selected");
        QTest::addColumn<QStringList>("listed");

        QTest::newRow("empty: root, nothing listed") << QString() << QString() << QStringList();
        QTest::newRow("slash: root listed, root selected") << u"/"_s << QString() << QStringList { QString() };
        QTest::newRow("folder and subfolder")
            << u"alpha/beta"_s << u"alpha/beta"_s << QStringList { QString(), u"alpha"_s };
        QTest::newRow("with one leading slash")
            << u"/alpha/beta"_s << u"alpha/beta"_s << QStringList { QString(), u"alpha"_s };
        // The slash leaves an empty part after beta, so beta is walked into and listed like any
        // folder on the way, but nothing matches the empty part.
        QTest::newRow("trailing slash lists the subfolder, keeps the root")
            << u"alpha/beta/"_s << QString() << QStringList { QString(), u"alpha"_s, u"alpha/beta"_s };
        QTest::newRow("doubled slash") << u"alpha//beta"_s << QString() << QStringList { QString(), u"alpha"_s };
        QTest::newRow("missing part") << u"alpha/nope"_s << QString() << QStringList { QString(), u"alpha"_s };
    }

    void folderSelectInitPath()
    {
        QFETCH(QString, initPath);
        QFETCH(QString, selected);
        QFETCH(QStringList, listed);
        BrowseFolderSelectDialog dialog(m_remote, initPath);
        // wait() reports only a signal that arrives while it runs, so initialPathOpened has to
        // come from the event loop, not from inside the constructor or show().
        QSignalSpy opened(&dialog, &BrowseFolderSelectDialog::initialPathOpened);
        dialog.show();
        QVERIFY(opened.wait(kListingMs));
        QCOMPARE(dialog.selectedPath(), selected);
        QCOMPARE(listedOf(*folderTreeOf(&dialog), m_paths), listed);
        for (const QString &path : listed)
            QVERIFY2(folderTreeOf(&dialog)->isExpanded(path), qPrintable(path));
        // The selected row is drawn and OK answers its path.
        QVERIFY(treeWidgetOf(&dialog)->rowOf(selected));
        dialog.findChild<QPushButton *>(u"okButton"_s)->click();
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
    }

    // Through the dialog seam: OK answers the selected path, Cancel nothing even after a click on a folder.
    void folderSelectAnswers()
    {
        dialogseam::queueDialogAction(dialogseam::press(u"okButton"_s));
        // The outer optional is empty when runTask has no result, the inner one when the dialog
        // was cancelled. An inner empty string is a real answer, the root, and it is expected here
        // although alpha is the initial path.
        QCOMPARE(runTask(BrowseFolderSelectDialog::pick(nullptr, m_remote, u"alpha"_s), kListingMs),
                 std::optional<std::optional<QString>>(QString()));
        dialogseam::queueDialogAction([](QDialog *dialog) {
            auto *picker = qobject_cast<BrowseFolderSelectDialog *>(dialog);
            // QVERIFY returns from this lambda only. After a failure cancel is never pressed, and
            // the check on the result of runTask has to end the test.
            QVERIFY(picker);
            FileItem folder = folderTreeOf(picker)->root();
            folder.Path = u"docs"_s;
            picker->onFolderSelected(folder);
            dialogseam::press(u"cancelButton"_s)(dialog);
        });
        const auto cancelled = runTask(BrowseFolderSelectDialog::pick(nullptr, m_remote, QString()), kListingMs);
        // Must come before the dereference below, since a timeout leaves the outer optional empty.
        QVERIFY(cancelled);
        QCOMPARE(*cancelled, std::optional<QString>());
        dialogseam::queueDialogAction(BrowseFolderSelectDialog::answer(u"alpha/beta"_s));
        QCOMPARE(runTask(BrowseFolderSelectDialog::pick(nullptr, m_remote, QString()), kListingMs),
                 std::optional<std::optional<QString>>(u"alpha/beta"_s));
    }

    // Unlike the other picker, this one also lists the folder it selects, and it selects nothing,
    // not the root, when the walk breaks off. The root is listed in each row, even without a path.
    void remoteFolderInitPath_data()
    {
        QTest::addColumn<std::optional<QString>>("initPath");
        QTest::addColumn<std::optional<QString>>("selected");
        QTest::addColumn<QStringList>("listed");

        QTest::newRow("folder and subfolder: both listed, subfolder selected")
            << std::optional<QString>(u"alpha/beta"_s) << std::optional<QString>(u"alpha/beta"_s)
            << QStringList { QString(), u"alpha"_s, u"alpha/beta"_s };
        QTest::newRow("leading slash selects nothing")
            << std::optional<QString>(u"/alpha/beta"_s) << std::optional<QString>() << QStringList { QString() };
        // An empty string and an absent path differ: the first names the root and enables OK, the
        // second leaves nothing chosen.
        QTest::newRow("empty selects the root")
            << std::optional<QString>(QString()) << std::optional<QString>(QString()) << QStringList { QString() };
        QTest::newRow("absent selects nothing")
            << std::optional<QString>() << std::optional<QString>() << QStringList { QString() };
        QTest::newRow("trailing slash stops")
            << std::optional<QString>(u"alpha/"_s) << std::optional<QString>() << QStringList { QString(), u"alpha"_s };
        QTest::newRow("missing part keeps the way listed")
            << std::optional<QString>(u"alpha/nope"_s) << std::optional<QString>()
            << QStringList { QString(), u"alpha"_s };
    }

    void remoteFolderInitPath()
    {
        QFETCH(std::optional<QString>, initPath);
        QFETCH(std::optional<QString>, selected);
        QFETCH(QStringList, listed);
        // The fourth value turns on file mode and the fifth is the ending files must have, as
        // fileModeWithAnEnding uses them. Here folders are picked.
        BrowseRemoteFolderDialog dialog({ remoteItem(), initPath, {}, false, {} });
        QSignalSpy opened(&dialog, &BrowseRemoteFolderDialog::pathOpened);
        dialog.show();
        QVERIFY(opened.wait(kListingMs));
        QCOMPARE(listedOf(*folderTreeOf(&dialog), m_paths), listed);
        QCOMPARE(dialog.okButton()->isEnabled(), selected.has_value());
        const std::optional<FileItem> answer = dialog.currentAnswer();
        QCOMPARE(answer.has_value(), selected.has_value());
        // The comparison above has shown that selected holds a value whenever answer does, so
        // *selected can be read here.
        if (answer) {
            QCOMPARE(answer->Path, *selected);
            QCOMPARE(answer->Remote, std::optional<QString>(m_remote));
            QVERIFY(answer->remoteItem);
            QCOMPARE(answer->remoteItem->remoteName, m_remote);
        }
    }

    // The tree takes the arrows: Right goes into the open folder, Left back to it, Down to the next row, and
    // the row walked to is the chosen folder; Enter then answers with it, as OK does.
    void treeTakesTheArrowsAndEnterKeepsTheFolder()
    {
        BrowseRemoteFolderDialog dialog({ remoteItem(), u"alpha"_s, {}, false, {} });
        QSignalSpy opened(&dialog, &BrowseRemoteFolderDialog::pathOpened);
        dialog.show();
        QVERIFY(opened.wait(kListingMs));
        // A widget has keyboard focus only in the active window, so hasFocus() below would fail
        // without this wait.
        QVERIFY(QTest::qWaitForWindowActive(&dialog));
        auto *tree = dialog.findChild<QTreeWidget *>(u"folderTree"_s);
        QVERIFY(tree);
        tree->setFocus(Qt::TabFocusReason);
        QVERIFY(tree->hasFocus());
        // value_or gives an item with an empty path while there is no answer, so the macro can
        // keep polling without reading an empty optional.
        QTRY_COMPARE(dialog.currentAnswer().value_or(FileItem {}).Path, u"alpha"_s);
        // The opened folder's first subfolder, back up to it, and down again.
        QTest::keyClick(tree, Qt::Key_Right);
        QTRY_COMPARE(dialog.currentAnswer().value_or(FileItem {}).Path, u"alpha/beta"_s);
        QTest::keyClick(tree, Qt::Key_Left);
        QTRY_COMPARE(dialog.currentAnswer().value_or(FileItem {}).Path, u"alpha"_s);
        // The next row is alpha/beta only because alpha is still open; with alpha closed, Down
        // would reach docs.
        QTest::keyClick(tree, Qt::Key_Down);
        QTRY_COMPARE(dialog.currentAnswer().value_or(FileItem {}).Path, u"alpha/beta"_s);
        QTest::keyClick(tree, Qt::Key_Return);
        // Closing only hides the dialog. It lives on the stack, so its result and answer can still
        // be read below.
        QTRY_VERIFY(!dialog.isVisible());
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        QCOMPARE(dialog.currentAnswer().value_or(FileItem {}).Path, u"alpha/beta"_s);
    }

    // A folder at row 12 below the root scrolls the tree to 288; at row 9 it stays.
    void treeJumpsToRowsOutOfSight_data()
    {
        QTest::addColumn<QString>("initPath");
        QTest::addColumn<int>("offset");
        // Rows count from 0 without the root. alpha, docs and many take 0 to 2, with alpha and
        // docs closed, so f09 is on 3 + 9 = 12 and f06 on 3 + 6 = 9.
        QTest::newRow("row 12") << u"many/f09"_s << 288;
        QTest::newRow("row 9") << u"many/f06"_s << 0;
    }

    void treeJumpsToRowsOutOfSight()
    {
        QFETCH(QString, initPath);
        QFETCH(int, offset);
        BrowseRemoteFolderDialog dialog({ remoteItem(), initPath, {}, false, {} });
        QSignalSpy opened(&dialog, &BrowseRemoteFolderDialog::pathOpened);
        dialog.show();
        QVERIFY(opened.wait(kListingMs));
        // Rows below the root: alpha, docs, many, then f00 at row 3.
        QCOMPARE(folderTreeOf(&dialog)
                     ->findVisibleNodeIndex(folderTreeOf(&dialog)->root(), *dialog.selectedFolder())
                     .value_or(-1),
                 offset == 0 ? 9 : 12);
        // The tree scrolls once its rows are laid out, which may come after the signal.
        QTRY_COMPARE_WITH_TIMEOUT(treeWidgetOf(&dialog)->verticalScrollBar()->value(), offset, kListingMs);
    }

    void remoteListJumpsToTheInitialRemote()
    {
        const QList<RemoteItem> remotes = BrowseRemoteFolderDialog::offeredRemotes();
        QVERIFY2(remotes.size() > 8, qPrintable(QString::number(remotes.size())));
        // Each pair is an index in the offered list and the scroll value expected for it: index 8
        // makes the list scroll, index 5 leaves it at the top.
        for (const auto &[index, offset] : { std::pair { 8, 144 }, std::pair { 5, 0 } }) {
            BrowseRemoteFolderDialog dialog({ remotes.at(index), std::nullopt, {}, false, {} });
            QSignalSpy opened(&dialog, &BrowseRemoteFolderDialog::pathOpened);
            dialog.show();
            QVERIFY(opened.wait(kListingMs));
            QTRY_COMPARE_WITH_TIMEOUT(dialog.remoteList()->verticalScrollBar()->value(), offset, kListingMs);
        }
    }

    // File mode with ".json": only those files, in any case; OK with a folder but no file answers
    // nothing; a chosen file stays the answer when another remote is selected.
    void fileModeWithAnEnding()
    {
        BrowseRemoteFolderDialog dialog({ remoteItem(), u"docs"_s, {}, true, u".json"_s });
        QSignalSpy opened(&dialog, &BrowseRemoteFolderDialog::pathOpened);
        dialog.show();
        QVERIFY(opened.wait(kListingMs));
        // Opening the initial path selects docs but loads no files, and it does not count as a
        // choice by the user. OK is enabled all the same, while the answer stays empty until a
        // file is chosen.
        QVERIFY(dialog.selectedFolder());
        QVERIFY(!dialog.isUserSelected());
        QVERIFY(dialog.fileList().isEmpty());
        QVERIFY(dialog.okButton()->isEnabled());
        QCOMPARE(dialog.currentAnswer().has_value(), false);

        QSignalSpy loaded(&dialog, &BrowseRemoteFolderDialog::fileListLoaded);
        dialog.onFolderSelected(*dialog.selectedFolder(), true);
        QVERIFY(loaded.count() > 0 || loaded.wait(kListingMs));
        // Capitals sort before small letters, so B.JSON comes first. The subfolder inner and c.txt
        // are left out.
        QCOMPARE(fileNames(dialog.fileList()), (QStringList { u"B.JSON"_s, u"a.json"_s }));
        QCOMPARE(dialog.fileTable()->rowCount(), 2);

        // A sort orders the list already loaded, without listing again.
        loaded.clear();
        dialog.onSort({ pickerfiles::Column::name, false });
        // The signal may already have come inside onSort, and wait() would miss it, so the count
        // is checked first.
        QVERIFY(loaded.count() > 0 || loaded.wait(kListingMs));
        QCOMPARE(fileNames(dialog.fileList()), (QStringList { u"a.json"_s, u"B.JSON"_s }));

        // The index refers to the list as now sorted, so 0 is a.json; before the sort it was
        // B.JSON.
        dialog.chooseFile(0);
        QCOMPARE(dialog.currentAnswer()->Path, u"docs/a.json"_s);
        // Picks index 0 unless the alias itself is there, then 1, so the selection really changes.
        const qsizetype other = BrowseRemoteFolderDialog::offeredRemotes().indexOf(remoteItem()) == 0 ? 1 : 0;
        dialog.selectRemote(int(other));
        // The spy already holds the first opening; wait() needs a new signal, the one for the
        // other remote.
        QVERIFY(opened.wait(kListingMs));
        QVERIFY(dialog.chosenFile());
        QCOMPARE(dialog.currentAnswer()->Path, u"docs/a.json"_s);
        QCOMPARE(dialog.currentAnswer()->Remote, std::optional<QString>(m_remote));
    }

    // Through the dialog seam, as callers use it.
    void remoteFolderAnswers()
    {
        dialogseam::queueDialogAction(dialogseam::press(u"cancelButton"_s));
        const auto cancelled
            = runTask(BrowseRemoteFolderDialog::pick(nullptr, { remoteItem(), QString(), {}, false, {} }), kListingMs);
        // The first half rules out a timeout, the second shows that cancelling gives an empty
        // answer.
        QVERIFY(cancelled && !*cancelled);
        FileItem chosen;
        chosen.Remote = m_remote;
        chosen.Path = u"docs"_s;
        dialogseam::queueDialogAction(BrowseRemoteFolderDialog::answer(chosen));
        const auto answered = runTask(BrowseRemoteFolderDialog::pick(nullptr, {}), kListingMs);
        QVERIFY(answered && *answered);
        QCOMPARE((*answered)->Path, u"docs"_s);
    }

private:
    // Looks the alias up in the fetched list on each call. If it is not there, an item built from
    // the name and the type alias stands in, so callers get a usable item either way.
    RemoteItem remoteItem() const
    {
        return FetchRemoteList::instance().getRemoteItem(m_remote).value_or(RemoteItem(m_remote, u"alias"_s));
    }
};

// Lets the optional path travel through Qt's meta type system, which the data columns and QFETCH
// rely on.
Q_DECLARE_METATYPE(std::optional<QString>)

QTEST_MAIN(tst_FolderPickers)
#include "tst_FolderPickers.moc"
