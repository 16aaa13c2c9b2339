/*
 * Checks the rules behind drag and drop and the clipboard: which targets accept a drop, when a
 * drop moves and when it copies, what the box beside the pointer says, and how keys raise
 * clipboard requests. A slot whose name has a partner ending in _data runs once for each row of
 * that partner; the others walk through one scenario from start to end. The clipboard, its request
 * state, the drag target and the key state are shared by the whole process, so cleanup() resets
 * them after each run and a new slot must not rely on what an earlier one left.
 */
#include "controller/state/CopyCutPasteStateNotifier.h"
#include "model/RemoteItem.h"
#include "support/TestFileItems.h"
#include "view/components/AppTheme.h"
#include "view/components/ShellKeys.h"
#include "view/explorer/DragFeedback.h"
#include "view/explorer/ExplorerCommon.h"
#include "view/explorer/ExplorerHandlers.h"
#include "view/explorer/FeedbackDrag.h"

#include <QDir>
#include <QDrag>
#include <QLabel>
#include <QMimeData>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTest>
#include <QUrl>

using namespace Qt::Literals::StringLiterals;

namespace {

// The type describes the remote, not the item. It defaults to "alias", so a row names a type just
// where the rules look at it, such as "local" for a path on this machine.
FileItem itemOn(const QString &remote, const QString &path, bool isDir, const QString &type = u"alias"_s)
{
    return testItem(remote, path).folder(isDir).type(type);
}

// The path may be empty, which stands for the root of the remote.
FileItem folderOn(const QString &remote, const QString &path, const QString &type = u"alias"_s)
{
    return itemOn(remote, path, true, type);
}

} // namespace

// Columns of a test table are stored and fetched by meta type, so the types used as columns are
// declared here. The macro has to stand at global scope, outside the unnamed namespace above.
Q_DECLARE_METATYPE(QList<FileItem>)
Q_DECLARE_METATYPE(FileItem)
Q_DECLARE_METATYPE(std::optional<FileItem>)

// The explorer's shared drag and clipboard rules, and the drag feedback box, without rclone.
class tst_ExplorerCommon : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test calls this after each function and each data row, also when a check failed. Without
    // it the target left by feedbackFollowsTargetAndCtrl(), the folder "out" on "b", would still
    // be set when the next slot starts.
    void cleanup()
    {
        CutCopyPaste::clearItems();
        CopyCutPasteStateNotifier::instance().resetState();
        DragTargetNotifier::instance().setTarget(std::nullopt);
        ShellKeys::instance().stop();
    }

    void dropAcceptance_data()
    {
        QTest::addColumn<QList<FileItem>>("dragged");
        QTest::addColumn<FileItem>("target");
        QTest::addColumn<bool>("accepted");

        // The two items most rows build on: a folder in the root of "a", and a file whose own
        // folder is "docs". A row then differs from an accepted drop in the one point it is named
        // after.
        const FileItem photos = folderOn(u"a"_s, u"photos"_s);
        const FileItem report = itemOn(u"a"_s, u"docs/report.txt"_s, false);
        QTest::newRow("file onto another folder") << QList<FileItem> { report } << photos << true;
        QTest::newRow("target is a file") << QList<FileItem> { photos } << report << false;
        FileItem up = folderOn(u"a"_s, u"docs"_s);
        up.Name = u".."_s;
        QTest::newRow("onto the parent row") << QList<FileItem> { report } << up << false;
        // The path is the one the first row accepts for the same file, so the refusal comes from
        // the name "." alone.
        FileItem here = folderOn(u"a"_s, u"photos"_s);
        here.Name = u"."_s;
        QTest::newRow("onto the current row") << QList<FileItem> { report } << here << false;
        QTest::newRow("iCloud Photos target")
            << QList<FileItem> { report } << folderOn(u"iCloud"_s, u"Albums"_s, u"lumafold"_s) << false;
        QTest::newRow("folder onto itself") << QList<FileItem> { photos } << photos << false;
        QTest::newRow("file into its own folder") << QList<FileItem> { report } << folderOn(u"a"_s, u"docs"_s) << false;
        // The file lies in the root, so its own folder has the empty path, and so has the target.
        // An empty path must count as a folder like any other here, or the file would be dropped
        // where it already is.
        QTest::newRow("root item into the root")
            << QList<FileItem> { itemOn(u"a"_s, u"top.txt"_s, false) } << folderOn(u"a"_s, QString()) << false;
        QTest::newRow("folder into its child")
            << QList<FileItem> { photos } << folderOn(u"a"_s, u"photos/2024"_s) << false;
        QTest::newRow("folder into a grandchild")
            << QList<FileItem> { photos } << folderOn(u"a"_s, u"photos/2024/jan"_s) << false;
        // Only real descendants: a sibling whose name begins with the same letters accepts, and so
        // does a folder further down below the items' own folder.
        QTest::newRow("sibling with the same prefix")
            << QList<FileItem> { photos } << folderOn(u"a"_s, u"photos2"_s) << true;
        QTest::newRow("file two levels down")
            << QList<FileItem> { report } << folderOn(u"a"_s, u"docs/old/2020"_s) << true;
        // One item that may not go refuses the whole drop: the report could go into "photos", but
        // x.jpg lies there already.
        QTest::newRow("second item already there")
            << QList<FileItem> { report, itemOn(u"a"_s, u"photos/x.jpg"_s, false) } << photos << false;
        // Paths are compared within one remote only. On "a" this would be a folder dropped onto
        // itself, on "b" it is an ordinary copy.
        QTest::newRow("folder of another remote, same path")
            << QList<FileItem> { photos } << folderOn(u"b"_s, u"photos"_s) << true;
        QTest::newRow("another remote's folder below the same path")
            << QList<FileItem> { photos } << folderOn(u"b"_s, u"photos/2024"_s) << true;
        QTest::newRow("local files onto a remote")
            << QList<FileItem> { itemOn(u"/"_s, u"home/me/a.txt"_s, false, u"local"_s) } << folderOn(u"a"_s, QString())
            << true;
        QTest::newRow("nothing dragged") << QList<FileItem> {} << photos << false;
    }
    void dropAcceptance()
    {
        QFETCH(QList<FileItem>, dragged);
        QFETCH(FileItem, target);
        QFETCH(bool, accepted);
        QCOMPARE(checkDropAcceptance(dragged, target), accepted);
    }

    // Copy or move: a paste follows its clipboard; a drag moves within a remote and copies between
    // remotes, and Ctrl turns each round. The box says the same.
    void moveOrCopy_data()
    {
        // For a drag the expected value is "same remote" turned round by Ctrl: "a" to "a" moves,
        // with Ctrl it copies; "a" to "b" copies, with Ctrl it moves. For a paste the cut flag
        // decides: the cut pasted on "b" moves, where a plain drag to "b" would copy.
        QTest::addColumn<QString>("targetRemote");
        QTest::addColumn<bool>("ctrl");
        QTest::addColumn<bool>("keyPaste");
        QTest::addColumn<bool>("cut");
        QTest::addColumn<bool>("move");
        QTest::newRow("drag, same remote") << u"a"_s << false << false << false << true;
        QTest::newRow("drag, same remote, Ctrl") << u"a"_s << true << false << false << false;
        QTest::newRow("drag, other remote") << u"b"_s << false << false << false << false;
        QTest::newRow("drag, other remote, Ctrl") << u"b"_s << true << false << false << true;
        QTest::newRow("paste after cut, other remote") << u"b"_s << false << true << true << true;
        QTest::newRow("paste after copy, same remote") << u"a"_s << true << true << false << false;
    }
    void moveOrCopy()
    {
        QFETCH(QString, targetRemote);
        QFETCH(bool, ctrl);
        QFETCH(bool, keyPaste);
        QFETCH(bool, cut);
        QFETCH(bool, move);
        const FileItem dragged = itemOn(u"a"_s, u"docs/report.txt"_s, false);
        FileItem target = folderOn(targetRemote, u"inbox"_s);
        QCOMPARE(isDropMove(dragged, target, ctrl, keyPaste, cut), move);
        // The box takes no paste or cut flag, so its text can be compared with the rule for drags
        // only.
        if (!keyPaste) {
            DragFeedback box(dragged, target, ctrl);
            QCOMPARE(box.text(), (move ? u"Move to inbox"_s : u"Copy to inbox"_s));
        }
    }

    void feedbackText_data()
    {
        QTest::addColumn<std::optional<FileItem>>("target");
        QTest::addColumn<QString>("text");
        QTest::newRow("no target") << std::optional<FileItem>() << u"Cannot drop here"_s;
        // The item has both a path and a display name, so the row shows which of the two wins.
        FileItem named = folderOn(u"a"_s, u"photos"_s);
        named.DisplayName = u"My Photos"_s;
        QTest::newRow("display name first") << std::optional<FileItem>(named) << u"Move to My Photos"_s;
        QTest::newRow("root shows its remote")
            << std::optional<FileItem>(folderOn(u"a"_s, QString())) << u"Move to a"_s;
        QTest::newRow("other remote's root")
            << std::optional<FileItem>(folderOn(u"gdrive"_s, QString())) << u"Copy to gdrive"_s;
    }
    void feedbackText()
    {
        QFETCH(std::optional<FileItem>, target);
        QFETCH(QString, text);
        // The dragged file lies on "a" and Ctrl is up, so a target on "a" reads "Move to" and one
        // on "gdrive" reads "Copy to".
        DragFeedback box(itemOn(u"a"_s, u"x.txt"_s, false), target, false);
        QCOMPARE(box.text(), text);
        // The box is never shown here, so isVisible() would be false in each row. isHidden() still
        // tells whether the label itself was hidden, which is expected just when there is no
        // target.
        QCOMPARE(box.findChild<QLabel *>(u"dragFeedbackTarget"_s)->isHidden(), !target.has_value());
        QVERIFY(box.sizeHint().width() > 0);
    }

    // A drag's picture is the live box, kept beside the pointer. A Ctrl pressed or released while the
    // drag's own loop swallows the key events still reaches the key state (so the box and the drop agree)
    // through the drag's look at the keyboard.
    void feedbackDragFollowsPointerAndKeys()
    {
        QWidget source;
        const FileItem dragged = itemOn(u"a"_s, u"x.txt"_s, false);
        FeedbackDrag drag(&source, { dragged }, dragged, folderOn(u"a"_s, u"inbox"_s));
        QCOMPARE(fileItemsFromMimeData(drag.drag()->mimeData()).size(), 1);
        // As a window of its own the box can be placed in screen coordinates and leave the source
        // widget.
        QVERIFY(drag.feedback()->isWindow());
        // The box lies 16 pixels right of and below the pointer: (100, 50) gives (116, 66), and
        // (120, 60) below gives (136, 76).
        drag.follow(QPoint(100, 50), Qt::NoModifier);
        QCOMPARE(drag.feedback()->pos(), QPoint(116, 66));
        QCOMPARE(drag.feedback()->text(), u"Move to inbox"_s);
        // No key event is sent here. The modifier passed with the pointer position has to reach
        // ShellKeys, and the text of the box has to change with it.
        drag.follow(QPoint(120, 60), Qt::ControlModifier);
        QVERIFY(ShellKeys::instance().ctrlKeyDown());
        QCOMPARE(drag.feedback()->text(), u"Copy to inbox"_s);
        QCOMPARE(drag.feedback()->pos(), QPoint(136, 76));
        // The pointer stays where it was, so a change of the modifiers alone must be enough to
        // update the box.
        drag.follow(QPoint(120, 60), Qt::NoModifier);
        QVERIFY(!ShellKeys::instance().ctrlKeyDown());
        QCOMPARE(drag.feedback()->text(), u"Move to inbox"_s);
    }

    // The box follows the drag target and the Ctrl key from its start on.
    void feedbackFollowsTargetAndCtrl()
    {
        ShellKeys &keys = ShellKeys::instance();
        DragFeedback box(itemOn(u"a"_s, u"x.txt"_s, false), folderOn(u"a"_s, u"inbox"_s), false);
        QCOMPARE(box.text(), u"Move to inbox"_s);
        keys.handle(QEvent::KeyPress, Qt::Key_Control, false, false);
        QCOMPARE(box.text(), u"Copy to inbox"_s);
        // Ctrl is still down from above. With no target the text does not depend on it, but the
        // key must be remembered: the next target, on another remote, reads "Move to" because of
        // it.
        DragTargetNotifier::instance().setTarget(std::nullopt);
        QCOMPARE(box.text(), u"Cannot drop here"_s);
        DragTargetNotifier::instance().setTarget(folderOn(u"b"_s, u"out"_s));
        QCOMPARE(box.text(), u"Move to out"_s);
        keys.handle(QEvent::KeyRelease, Qt::Key_Control, false, false);
        QCOMPARE(box.text(), u"Copy to out"_s);
    }

    // The target notifies only when it changes.
    void dragTargetNotifiesChanges()
    {
        DragTargetNotifier &notifier = DragTargetNotifier::instance();
        QSignalSpy changed(&notifier, &DragTargetNotifier::targetChanged);
        // Five calls, three changes: x, then y, then none. The second x is a separate but equal
        // item, so targets are compared by value. The count also relies on no target being set at
        // the start.
        notifier.setTarget(folderOn(u"a"_s, u"x"_s));
        notifier.setTarget(folderOn(u"a"_s, u"x"_s));
        notifier.setTarget(folderOn(u"a"_s, u"y"_s));
        notifier.setTarget(std::nullopt);
        notifier.setTarget(std::nullopt);
        QCOMPARE(changed.count(), 3);
        QVERIFY(!notifier.target());
    }

    // The clipboard: a list handed out earlier stays as it was when the clipboard is emptied.
    void clipboard()
    {
        const FileItem a = itemOn(u"a"_s, u"a.txt"_s, false);
        const FileItem b = itemOn(u"a"_s, u"b.txt"_s, false);
        CutCopyPaste::setItems({ a, b }, true);
        const QList<FileItem> before = CutCopyPaste::items();
        CutCopyPaste::clearItems();
        QCOMPARE(before.size(), 2);
        QVERIFY(!CutCopyPaste::hasItems());
        // copyItem() and cutItem() replace the content and set the cut flag anew: after the cut of
        // b, the copied a is no longer first in the list.
        CutCopyPaste::copyItem(a);
        QVERIFY(CutCopyPaste::hasItems() && !CutCopyPaste::isCut());
        CutCopyPaste::cutItem(b);
        QCOMPARE(CutCopyPaste::items().first().Name, u"b.txt"_s);
        QVERIFY(CutCopyPaste::isCut());
    }

    // The window's keys raise the clipboard requests; Escape empties the clipboard.
    void clipboardKeys()
    {
        // Installed twice on purpose: the second call must not make a key raise its request twice,
        // which would show as extra entries in the recorded states below.
        installExplorerClipboardKeys();
        installExplorerClipboardKeys();
        ShellKeys &keys = ShellKeys::instance();
        CopyCutPasteStateNotifier &state = CopyCutPasteStateNotifier::instance();
        state.resetState();
        // Every change is told once, and only a change: the states in the order they were told.
        QList<CopyCutPasteState> told;
        const QMetaObject::Connection recording = connect(&state, &CopyCutPasteStateNotifier::changed, this,
                                                          [&told, &state] { told.append(state.state()); });
        // The recording lambda refers to the local list, while the notifier lives on after the
        // test. The guard disconnects it however the function is left, also when a check returns
        // early.
        const auto disconnectRecording = qScopeGuard([recording] { QObject::disconnect(recording); });
        keys.handle(QEvent::KeyPress, Qt::Key_Control, false, false);
        keys.handle(QEvent::KeyPress, Qt::Key_C, false, false);
        QCOMPARE(state.state(), CopyCutPasteState {}.copyWith(true));
        state.setCopyWaiting();
        // A new request does not overwrite the old one in a single step: the waiting copy is first
        // told as an empty state, then the paste. The expected list below therefore holds an empty
        // state before the paste and another before the cut.
        keys.handle(QEvent::KeyPress, Qt::Key_V, false, false);
        QCOMPARE(state.state(), CopyCutPasteState {}.copyWith(std::nullopt, std::nullopt, true));
        keys.handle(QEvent::KeyPress, Qt::Key_X, false, false);
        QCOMPARE(state.state(), CopyCutPasteState {}.copyWith(std::nullopt, true));
        // Releasing Ctrl tells nothing: the recorded states go from the pressed cut straight to
        // the waiting one.
        keys.handle(QEvent::KeyRelease, Qt::Key_Control, false, false);
        CutCopyPaste::copyItem(itemOn(u"a"_s, u"a.txt"_s, false));
        state.setCopyWaiting();
        // Escape has two effects, checked apart: the copied item leaves the clipboard, and the
        // request state returns to empty with one notification.
        keys.handle(QEvent::KeyPress, Qt::Key_Escape, false, true);
        QVERIFY(!CutCopyPaste::hasItems());
        QCOMPARE(state.state(), CopyCutPasteState {});
        // Ctrl+C, its copy waiting; Ctrl+V and Ctrl+X each replacing the one before; the cut waiting; Escape.
        const CopyCutPasteState none;
        const CopyCutPasteState copyPressed = none.copyWith(true);
        const CopyCutPasteState cutPressed = none.copyWith(std::nullopt, true);
        const auto waiting = [](const CopyCutPasteState &pressed) {
            return pressed.copyWith(std::nullopt, std::nullopt, std::nullopt, true);
        };
        const QList<CopyCutPasteState> expected {
            copyPressed, waiting(copyPressed), none, none.copyWith(std::nullopt, std::nullopt, true), none,
            cutPressed,  waiting(cutPressed),  none
        };
        QCOMPARE(told, expected);
    }

    // A drag's data gives its items back in this process only, and carries file URLs for local items.
    void dragData()
    {
        // A local item has the remote "/" and a path without the leading slash; joined they give
        // "/tmp/some file.txt". The space checks that the URL is made from a file path and not
        // from raw text.
        const FileItem local = itemOn(u"/"_s, u"tmp/some file.txt"_s, false, u"local"_s);
        const FileItem remote = itemOn(u"a"_s, u"docs/report.txt"_s, false);
        // No QDrag takes this data over, so the test owns it and frees it.
        std::unique_ptr<QMimeData> data(fileItemsMimeData({ local, remote }));
        const QList<FileItem> back = fileItemsFromMimeData(data.get());
        QCOMPARE(back.size(), 2);
        QCOMPARE(back.at(1).Path, u"docs/report.txt"_s);
        // The remote's details come back with the item, not just its path.
        QVERIFY(back.at(1).remoteItem);
        QCOMPARE(data->urls(), QList<QUrl> { QUrl::fromLocalFile(u"/tmp/some file.txt"_s) });

        // A newer drag makes the older data stale; a drop from elsewhere carries no items.
        std::unique_ptr<QMimeData> newer(fileItemsMimeData({ remote }));
        QVERIFY(fileItemsFromMimeData(data.get()).isEmpty());
        QCOMPARE(fileItemsFromMimeData(newer.get()).size(), 1);
        // The format name alone is not enough: bytes put under it by hand give no items.
        QMimeData foreign;
        foreign.setData(u"application/x-vantrel-file-items"_s, "1:1");
        QVERIFY(fileItemsFromMimeData(&foreign).isEmpty());
        QVERIFY(fileItemsFromMimeData(nullptr).isEmpty());
    }
};

// Makes main() with an application object and runs the slots. The class with Q_OBJECT is defined
// in a .cpp file, so the generated moc code has to be included below it.
QTEST_MAIN(tst_ExplorerCommon)
#include "tst_ExplorerCommon.moc"
