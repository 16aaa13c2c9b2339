/*
 * Tests the explorer's file list from its plain rules up to the shown widget. The first part calls
 * the ordering, duplicate, menu and selection rules and the model directly, including sorts on
 * another thread and rows that arrive in slices. The second part shows a list over temporary
 * folders served by one rclone process, or by a fake server where an answer must be slow or hold
 * equal names, and drives it with synthetic events. The list's callbacks end in a Recorder, which
 * the checks read. Listings arrive through the event loop, so a test must wait for loading to end
 * before reading rows.
 */
#include "controller/rc/ApiRequest.h"
#include "controller/state/CopyCutPasteStateNotifier.h"
#include "l10n/AppLocalizations.h"
#include "l10n/InterfaceLanguage.h"
#include "model/RemoteItem.h"
#include "support/ApiTestSupport.h"
#include "support/FakeHttpServer.h"
#include "support/LookShots.h"
#include "support/OpenerStandIn.h"
#include "support/PaintedContrast.h"
#include "support/RcloneDaemon.h"
#include "support/TestDir.h"
#include "support/TestFileItems.h"
#include "support/ViewTestWorld.h"
#include "view/components/AppTheme.h"
#include "view/components/ShellKeys.h"
#include "view/components/SnackBar.h"
#include "view/explorer/DragFeedback.h"
#include "view/explorer/ExplorerCommon.h"
#include "view/explorer/ExplorerListView.h"
#include "view/explorer/FeedbackDrag.h"
#include "view/explorer/FileListDelegate.h"
#include "view/explorer/FileListModel.h"
#include "view/explorer/FileListRules.h"
#include "view/explorer/FileListTable.h"

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QCursor>
#include <QDir>
#include <QDrag>
#include <QDragEnterEvent>
#include <QEnterEvent>
#include <QFile>
#include <QFileInfo>
#include <QHeaderView>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTableView>
#include <QTableWidget>
#include <QTest>
#include <QThreadPool>
#include <QUrl>

#include <memory>

using namespace Qt::Literals::StringLiterals;
using filelist::Column;
using filelist::MenuEntry;

// Lets a list of menu entries be a column of a test table, which stores its values by meta type.
Q_DECLARE_METATYPE(QList<MenuEntry>)

namespace {

// An upper bound, not a delay: the waits that use it end as soon as their condition holds, so just
// a failing run takes this long.
constexpr int kLoadTimeoutMs = 30000;

// Builds an item without a remote whose path is its name, enough for the rules that look at names,
// sizes, types and times. A folder gets size -1 whatever size is passed, as a listing gives it.
FileItem entry(const QString &name, bool dir, qint64 size = -1, const QString &mime = {}, const QString &time = {})
{
    return testItem(std::nullopt, name).name(name).folder(dir).size(dir ? -1 : size).mime(mime).modTime(time);
}

// An ordering is a list of indexes into the items, which themselves stay where they are. This
// turns it into names: for the items b, z, A, C the order 3, 1, 2, 0 reads C, z, A, b.
QStringList namesInOrder(const QList<FileItem> &items, const std::vector<int> &order)
{
    QStringList names;
    for (int index : order)
        names << items[index].Name;
    return names;
}

QStringList names(const QList<FileItem> &items)
{
    QStringList out;
    for (const FileItem &item : items)
        out << item.Name;
    return out;
}

// An empty path stands for the root of the remote. The type matters to tests that need "drive" or
// "local" behaviour.
FileItem folderOn(const QString &remote, const QString &path, const QString &type = u"alias"_s)
{
    return testItem(remote, path).folder().type(type);
}

// One call of the list's onDrop.
struct DropCall
{
    // The arguments are copied, so a test can check them after the handler has returned and the
    // list has moved on.
    QList<FileItem> items;
    FileItem target;
    bool ctrl = false;
    bool keyPaste = false;
    bool cut = false;
};

// The handlers a list calls, recorded.
struct Recorder
{
    QList<DropCall> drops;
    QStringList calls; // "<handler> <names>"
    QList<FileItem> selectedFolders;

    // The lambdas hold a pointer to this recorder, so it has to stay at its address and outlive
    // the lists that were given them. That is why init() assigns a fresh value to m_recorder,
    // which empties it in place, and cleanup() destroys the list first.
    ExplorerHandlers handlers()
    {
        ExplorerHandlers h;
        h.onFolderSelected = [this](const FileItem &folder) { selectedFolders << folder; };
        // New folder and reload act on a folder, so their record holds the path; the other calls
        // are told apart by the item's name.
        h.onCreateDirectory = [this](QWidget *, const FileItem &f) { calls << u"newFolder "_s + f.Path; };
        h.onDelete
            = [this](QWidget *, const QList<FileItem> &items) { calls << u"delete "_s + names(items).join(u','); };
        h.onPaste = [this](QWidget *, const FileItem &f) { calls << u"paste "_s + f.Name; };
        h.onRename = [this](QWidget *, const FileItem &f) { calls << u"rename "_s + f.Name; };
        h.onReload = [this](QWidget *, const FileItem &f) { calls << u"reload "_s + f.Path; };
        // Drops are kept whole and not as text, since the tests also check the remote, the parent
        // and the three flags.
        h.onDrop = [this](const QList<FileItem> &items, const FileItem &target, bool ctrl, bool keyPaste, bool cut) {
            drops << DropCall { items, target, ctrl, keyPaste, cut };
        };
        h.onGetPublicLink = [this](QWidget *, const FileItem &f) { calls << u"link "_s + f.Name; };
        h.onGetSize = [this](QWidget *, const FileItem &f) { calls << u"size "_s + f.Name; };
        return h;
    }
};

// One entry in the shape rclone's operations/list returns. The path is put under "docs" whatever
// folder was asked for; the tests that use it compare names only.
QJsonObject listingEntry(const QString &name, bool dir, qint64 size)
{
    QJsonObject object;
    object.insert(u"Name"_s, name);
    object.insert(u"Path"_s, QString(u"docs/"_s + name));
    object.insert(u"IsDir"_s, dir);
    object.insert(u"Size"_s, dir ? qint64(-1) : size);
    object.insert(u"MimeType"_s, dir ? u"inode/directory"_s : u"text/plain"_s);
    object.insert(u"ModTime"_s, u"2024-05-01T10:00:00Z"_s);
    return object;
}

// Wraps the entries in the "list" field of rclone's answer. A delay lets one answer overtake
// another, as onlyTheNewestLoadApplies() needs.
FakeHttpServer::Response listingAnswer(const QList<QJsonObject> &entries, int delayMs = 0)
{
    QJsonArray list;
    for (const QJsonObject &e : entries)
        list.append(e);
    FakeHttpServer::Response response = FakeHttpServer::Response::fromJson({ { u"list"_s, list } });
    response.delayMs = delayMs;
    return response;
}

// The event is delivered before this returns, so its direct effects can be checked on the next
// line. "button" is the one that changed and "buttons" are those held afterwards: a press passes
// Left and Left, a move NoButton and Left, a release Left and NoButton.
void sendMouse(QWidget *target, QEvent::Type type, QPoint pos, Qt::MouseButton button, Qt::MouseButtons buttons)
{
    QMouseEvent event(type, pos, target->mapToGlobal(pos), button, buttons, Qt::NoModifier);
    QApplication::sendEvent(target, &event);
}

} // namespace

// The explorer's file list: its ordering and selection rules, its menu, and the view against a real
// rclone (and, where rclone cannot be made to answer so, a fake remote-control server): loading,
// sorting, the rubber band, the clipboard keys, desktop drops and the duplicate names.
class tst_ExplorerListView : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The date, size and type columns are as wide as they need; the name takes what they leave. Where that
    // leaves the name too narrow to read, the type column gives way first (past the edge, reached by
    // scrolling sideways), never the date or the size; below that the name keeps its least width.
    void columnWidths_data()
    {
        QTest::addColumn<int>("available");
        QTest::addColumn<QList<int>>("widths");
        const int least = FileListTable::leastNameWidth;
        // The other three columns need 126 + 75 + 99 = 300, so 1000 leaves 700 for the name.
        QTest::newRow("wide") << 1000 << QList<int> { 700, 126, 75, 99 };
        QTest::newRow("all four, the name at its least") << least + 300 << QList<int> { least, 126, 75, 99 };
        // With all four in view the name would get 400 - 300 = 100, which is below its least
        // width. Without the type column it gets 400 - 126 - 75 = 199. The type keeps its 99 but
        // begins at the right edge, at 400.
        QTest::newRow("the type gives way") << 400 << QList<int> { 199, 126, 75, 99 };
        // 201 is the date and the size together, 126 + 75: the last width at which both still fit
        // beside the narrowest name.
        QTest::newRow("date and size with the name at its least") << least + 201 << QList<int> { least, 126, 75, 99 };
        // 250 - 201 would leave 49 for the name. It keeps its least width instead, so the columns
        // after it are pushed to the right and the table has to scroll.
        QTest::newRow("a narrow panel") << 250 << QList<int> { least, 126, 75, 99 };
    }
    void columnWidths()
    {
        QFETCH(int, available);
        QFETCH(QList<int>, widths);
        // The widths the three columns need are passed in, in the order date, size, type, so the
        // rule can be checked without fonts or a shown table.
        QCOMPARE(FileListTable::columnWidthsFor(available, { 126, 75, 99 }), widths);
    }

    // Runs once before the tests. Test mode comes first, so standard paths already point away from
    // the user's own settings when later code asks for them. Starting rclone once for the whole
    // class saves a start per row; if it fails, Qt Test runs none of the tests and the message
    // holds rclone's output.
    void initTestCase()
    {
        QStandardPaths::setTestModeEnabled(true);
        registerAppFonts();
        QVERIFY2(m_rclone.start(), m_rclone.output().constData());
    }

    // Runs before each data row, not just before each function, so no row sees the world or the
    // recorder of another.
    void init()
    {
        m_world = std::make_unique<ViewTestWorld>();
        QVERIFY(m_world->isReady());
        // Tests with a fake server select that server instead. Choosing the shared rclone here
        // again keeps this from reaching the next test.
        selectConnection(m_rclone.address(), m_rclone.user(), m_rclone.password());
        CutCopyPaste::clearItems();
        CopyCutPasteStateNotifier::instance().resetState();
        m_recorder = Recorder {};
    }

    void cleanup()
    {
        FeedbackDrag::testExec = {};
        m_view.reset();
        CutCopyPaste::clearItems();
        CopyCutPasteStateNotifier::instance().resetState();
        m_world.reset();
    }

    // ---- rules ----

    void order_data()
    {
        QTest::addColumn<int>("column"); // -1: none
        QTest::addColumn<bool>("descending");
        QTest::addColumn<QStringList>("expected");
        // Each group is sorted by code unit, where capitals come before small letters: C before z
        // among the folders, A before b among the files.
        QTest::newRow("default: folders first, code units")
            << -1 << false << QStringList { u"C"_s, u"z"_s, u"A"_s, u"b"_s };
        QTest::newRow("name ascending mixes kinds")
            << int(Column::name) << false << QStringList { u"A"_s, u"C"_s, u"b"_s, u"z"_s };
        QTest::newRow("name descending") << int(Column::name) << true << QStringList { u"z"_s, u"b"_s, u"C"_s, u"A"_s };
        // Both folders have size -1 and are equal here. They keep the order of the listing, z
        // before C, and do so in the descending row below too: a descending sort does not reverse
        // equal items.
        QTest::newRow("size ascending: folders (-1) first")
            << int(Column::size) << false << QStringList { u"z"_s, u"C"_s, u"b"_s, u"A"_s };
        QTest::newRow("size descending") << int(Column::size) << true << QStringList { u"A"_s, u"b"_s, u"z"_s, u"C"_s };
        // The direction turns the files round, text/plain before image/png, but not the two
        // groups. Sorting by size or date treats folders like any other row.
        QTest::newRow("type descending keeps folders first")
            << int(Column::type) << true << QStringList { u"z"_s, u"C"_s, u"b"_s, u"A"_s };
        // January z, 1 February A, 15 February C, March b: folders and files mixed by date alone.
        QTest::newRow("date ascending") << int(Column::dateModified) << false
                                        << QStringList { u"z"_s, u"A"_s, u"C"_s, u"b"_s };
    }

    void order()
    {
        QFETCH(int, column);
        QFETCH(bool, descending);
        QFETCH(QStringList, expected);
        const QList<FileItem> items {
            entry(u"b"_s, false, 10, u"text/plain"_s, u"2024-03-01T00:00:00Z"_s),
            entry(u"z"_s, true, -1, u"inode/directory"_s, u"2024-01-01T00:00:00Z"_s),
            entry(u"A"_s, false, 500, u"image/png"_s, u"2024-02-01T00:00:00Z"_s),
            entry(u"C"_s, true, -1, u"inode/directory"_s, u"2024-02-15T00:00:00Z"_s),
        };
        // Column -1 in the table stands for no chosen column, which gives the default order.
        const auto order = filelist::orderListing(items, column < 0 ? std::nullopt : std::optional(Column(column)),
                                                  descending ? Qt::DescendingOrder : Qt::AscendingOrder);
        QCOMPARE(namesInOrder(items, order), expected);
    }

    void duplicateNames_data()
    {
        QTest::addColumn<QStringList>("listing");
        QTest::addColumn<QStringList>("repeated");
        // The result follows the first appearance of each name: Report.txt stands at index 0,
        // a.txt at index 1. Names must match exactly, so "A" and "a" are no pair, and the third
        // Report.txt adds no second entry.
        QTest::newRow("unordered") << QStringList { u"Report.txt"_s, u"a.txt"_s,      u"A"_s,    u"Report.txt"_s,
                                                    u"a"_s,          u"Report.txt"_s, u"a.txt"_s }
                                   << QStringList { u"Report.txt"_s, u"a.txt"_s };
        // In a listing already in name order equal names are neighbours. Three b still give one
        // entry.
        QTest::newRow("in name order") << QStringList { u"A.txt"_s, u"a.txt"_s, u"a.txt"_s, u"b"_s, u"b"_s, u"b"_s }
                                       << QStringList { u"a.txt"_s, u"b"_s };
        QTest::newRow("letter case differs only") << QStringList { u"A.txt"_s, u"a.txt"_s } << QStringList {};
        QTest::newRow("empty") << QStringList {} << QStringList {};
    }

    void duplicateNames()
    {
        QFETCH(QStringList, listing);
        QFETCH(QStringList, repeated);
        QList<FileItem> items;
        // The size is the position plus one, which marks each copy. In the first row a.txt appears
        // at indexes 1 and 6 with sizes 2 and 7, so a result of size 2 proves that the first copy
        // was returned.
        for (qsizetype i = 0; i < listing.size(); ++i)
            items << entry(listing[i], false, i + 1);
        const QList<FileItem> found = filelist::findDuplicateNames(items);
        QCOMPARE(names(found), repeated);
        // Each is the first of its name in the listing.
        for (const FileItem &item : found)
            QCOMPARE(item.Size, qint64(listing.indexOf(item.Name) + 1));
        const filelist::ListingSummary summary = filelist::summarizeListing(items);
        QCOMPARE(summary.numFiles, int(listing.size()));
        // The sizes run from 1 to n, so their sum is n(n + 1) / 2: 28 for the seven names of the
        // first row, 0 for the empty one.
        QCOMPARE(summary.totalSize, qint64(listing.size() * (listing.size() + 1) / 2));
    }

    // The name tells whether the row leads up: ".." does, "." marks the top, which is the start
    // path and not always the root of the remote.
    void parentRow_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("startPath");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("parentPath");
        QTest::newRow("top of the remote") << QString() << QString() << u"."_s << QString();
        QTest::newRow("one level below") << u"docs"_s << QString() << u".."_s << QString();
        QTest::newRow("two levels below") << u"docs/2024"_s << QString() << u".."_s << u"docs"_s;
        // At the start path the row is named ".", yet its path is still that of the parent,
        // "home". Whether one may go up must therefore be read from the name and not from the
        // path.
        QTest::newRow("at the start path") << u"home/me"_s << u"home/me"_s << u"."_s << u"home"_s;
        QTest::newRow("below the start path") << u"home/me/x"_s << u"home/me"_s << u".."_s << u"home/me"_s;
    }

    void parentRow()
    {
        QFETCH(QString, path);
        QFETCH(QString, startPath);
        QFETCH(QString, name);
        QFETCH(QString, parentPath);
        // The row is made from the shown folder, not from a listing. It keeps that folder's
        // remote, so it can serve as a folder on the same remote.
        const FileItem row = filelist::makeParentRow(folderOn(u"r"_s, path), startPath);
        QCOMPARE(row.Name, name);
        QCOMPARE(row.Path, parentPath);
        QVERIFY(row.IsDir);
        QCOMPARE(row.Size, qint64(-1));
        QCOMPARE(row.Remote, std::optional<QString>(u"r"_s));
    }

    void menuEntries_data()
    {
        QTest::addColumn<int>("selected");
        QTest::addColumn<QString>("clicked"); // "", "file" or "folder"
        QTest::addColumn<QString>("remoteType");
        QTest::addColumn<bool>("local");
        QTest::addColumn<int>("clipboard");
        QTest::addColumn<bool>("publicLink");
        QTest::addColumn<QList<MenuEntry>>("expected");
        using E = MenuEntry;
        // Nothing is selected, but the clicked file is enough for the entries that act on items.
        // Paste is absent because the clipboard is empty.
        QTest::newRow("file on a remote")
            << 0 << u"file"_s << u"drive"_s << false << 0 << false
            << QList<E> { E::download, E::upload, E::cut, E::copy, E::remove, E::rename, E::newFolder, E::reload };
        QTest::newRow("folder with a link and a clipboard")
            << 0 << u"folder"_s << u"drive"_s << false << 2 << true
            << QList<E> { E::download, E::upload,    E::cut,     E::copy,          E::paste, E::remove,
                          E::rename,   E::newFolder, E::getSize, E::getPublicLink, E::reload };
        // A public link is possible here, but with nothing clicked there is no item to make it
        // for. What stays are the entries that act on the shown folder.
        QTest::newRow("empty space, nothing selected")
            << 0 << QString() << u"drive"_s << false << 0 << true << QList<E> { E::upload, E::newFolder, E::reload };
        QTest::newRow("empty space, two selected: no rename")
            << 2 << QString() << u"drive"_s << false << 0 << false
            << QList<E> { E::download, E::upload, E::cut, E::copy, E::remove, E::newFolder, E::reload };
        // One selected item counts like a clicked one even when the click lands on empty space, so
        // rename is offered. With two, in the row above, it is not clear which to rename.
        QTest::newRow("empty space, one selected: rename")
            << 1 << QString() << u"drive"_s << false << 0 << false
            << QList<E> { E::download, E::upload, E::cut, E::copy, E::remove, E::rename, E::newFolder, E::reload };
        // A local file needs no transfer to reach this machine: download and upload give way to
        // opening it in the file manager.
        QTest::newRow("local file")
            << 0 << u"file"_s << u"local"_s << true << 1 << false
            << QList<E> {
                   E::cut, E::copy, E::paste, E::remove, E::rename, E::newFolder, E::openInFileManager, E::reload
               };
        // iCloud Photos is read-only: nothing that adds, moves or changes files.
        QTest::newRow("iCloud file") << 0 << u"file"_s << u"lumafold"_s << false << 3 << false
                                     << QList<E> { E::download, E::copy, E::reload };
        // Three items on the clipboard offer no paste here, because a paste would add files to the
        // remote.
        QTest::newRow("iCloud empty space")
            << 0 << QString() << u"lumafold"_s << false << 3 << false << QList<E> { E::reload };
        QTest::newRow("iCloud folder with a link")
            << 0 << u"folder"_s << u"lumafold"_s << false << 0 << true
            << QList<E> { E::download, E::copy, E::getSize, E::getPublicLink, E::reload };
    }

    void menuEntries()
    {
        QFETCH(int, selected);
        QFETCH(QString, clicked);
        QFETCH(QString, remoteType);
        QFETCH(bool, local);
        QFETCH(int, clipboard);
        QFETCH(bool, publicLink);
        QFETCH(QList<MenuEntry>, expected);
        filelist::MenuContext context;
        context.selectedCount = selected;
        // An empty string in the table means a click on empty space, where the context holds no
        // clicked item.
        if (!clicked.isEmpty())
            context.clickedItem = entry(u"x"_s, clicked == u"folder"_s, 1);
        context.remoteType = remoteType;
        context.isLocal = local;
        context.clipboardCount = clipboard;
        context.firstRootHasPublicLink = publicLink;
        QCOMPARE(filelist::menuEntries(context), expected);
    }

    void selection_data()
    {
        // Steps on a list of the parent row and six files f1..f6 (rows 1..6): "c3" clicks row 3, "s3" with
        // Shift, "k3" with Ctrl, "x3" ticks or unticks row 3's box, "a" clicks the select-all box.
        QTest::addColumn<QString>("steps");
        QTest::addColumn<QString>("selected");
        QTest::addColumn<int>("allBox"); // FileListModel::SelectAllState
        QTest::newRow("click then shift") << u"c3 s6"_s << u"f3 f4 f5 f6"_s << 1;
        // The range is built again from the anchor, row 3, up to row 1. It replaces the range 3 to
        // 6 instead of adding to it.
        QTest::newRow("shift again keeps the anchor") << u"c3 s6 s1"_s << u"f1 f2 f3"_s << 1;
        // With no earlier click there is nothing to start a range from, so the click selects
        // nothing, not even its own row.
        QTest::newRow("shift without anchor") << u"s4"_s << QString() << 0;
        QTest::newRow("second click deselects") << u"c2 c2"_s << QString() << 0;
        // A plain click on a selected row clears it only when it is the sole one. Among several it
        // becomes the sole one, so f4 stays.
        QTest::newRow("click one of two selected") << u"c2 k4 c4"_s << u"f4"_s << 1;
        // Row 2 has just been taken out of the selection and still serves as the start of the
        // range: rows 2 to 5 are selected, f2 among them.
        QTest::newRow("ctrl removes, anchor stays") << u"c2 k4 k2 s5"_s << u"f2 f3 f4 f5"_s << 1;
        // The selection is kept in the order of the clicks and not of the rows, and that order
        // reaches whoever takes the selected items.
        QTest::newRow("ctrl appends in click order") << u"k5 k1 k3"_s << u"f5 f1 f3"_s << 1;
        QTest::newRow("boxes") << u"x2 x5 x2"_s << u"f5"_s << 1;
        QTest::newRow("every box ticks select-all") << u"x1 x2 x3 x4 x5 x6"_s << u"f1 f2 f3 f4 f5 f6"_s << 2;
        QTest::newRow("select all") << u"a"_s << u"f1 f2 f3 f4 f5 f6"_s << 2;
        QTest::newRow("select all twice") << u"a a"_s << QString() << 0;
        // One ticked row is enough for the box to clear everything; it ticks all rows only when
        // none is selected. Its states are 0 for none, 1 for some and 2 for all.
        QTest::newRow("select all when mixed clears") << u"c2 a"_s << QString() << 0;
    }

    void selection()
    {
        QFETCH(QString, steps);
        QFETCH(QString, selected);
        QFETCH(int, allBox);
        FileListModel model;
        QList<FileItem> items;
        for (int i = 1; i <= 6; ++i)
            items << entry(u"f"_s + QString::number(i), false, i);
        // The parent row takes row 0, so the number in a file's name is also its row number in the
        // steps.
        model.setListing(filelist::makeParentRow(folderOn(u"r"_s, u"docs"_s), {}), items, filelist::orderListing(items),
                         false);
        for (const QString &step : steps.split(u' ', Qt::SkipEmptyParts)) {
            const int row = step.mid(1).toInt();
            switch (step.at(0).unicode()) {
            case 'c':
                model.tapRow(row, false, false);
                break;
            case 's':
                model.tapRow(row, false, true);
                break;
            case 'k':
                model.tapRow(row, true, false);
                break;
            case 'x':
                model.setRowChecked(row, !model.isRowSelected(row));
                break;
            case 'a':
                model.toggleSelectAll();
                break;
            }
        }
        // The names are joined in the order of the selection, so the check covers the order as
        // well as the content.
        QCOMPARE(names(model.selectedItems()).join(u' '), selected);
        QCOMPARE(int(model.selectAllState()), allBox);
    }

    void parentRowTap()
    {
        FileListModel model;
        // The last list is the display order as indexes into the files: one file, index 0. The
        // parent row is passed apart and is not counted in it.
        model.setListing(filelist::makeParentRow(folderOn(u"r"_s, u"docs/a"_s), {}), { entry(u"f"_s, false, 1) }, { 0 },
                         false);
        QCOMPARE(model.tapRow(0, false, false), FileListModel::TapResult::goUp);
        model.setListing(filelist::makeParentRow(folderOn(u"r"_s, QString()), {}), { entry(u"f"_s, false, 1) }, { 0 },
                         false);
        // At the top of the remote the row is named ".": a tap neither goes up nor selects it, so
        // the parent row never becomes part of a selection.
        QCOMPARE(model.tapRow(0, false, false), FileListModel::TapResult::none);
        QCOMPARE(model.selectedCount(), 0);
    }

    void largeListingSortsOffTheUiThread_data()
    {
        // Steps on a listing of FileListModel::offThreadSortFrom() files f000000.. with sizes in another order:
        // "n+"/"n-" sorts by name, "s+"/"s-" by size, ascending or descending; "l" shows a new listing of three
        // files while a sort may still run.
        QTest::addColumn<QString>("steps");
        QTest::addColumn<QString>("expected"); // the order of the rows: a column and a direction, or the names
        QTest::newRow("by size") << u"s-"_s << u"s-"_s;
        QTest::newRow("by name, descending") << u"n-"_s << u"n-"_s;
        QTest::newRow("the newer sort wins") << u"s+ n-"_s << u"n-"_s;
        // The sort by name may still be running when the sort by size is asked for. Its result,
        // whether it arrives before or after, must not decide the final order.
        QTest::newRow("the newer sort wins over a slower one") << u"n- s+"_s << u"s+"_s;
        QTest::newRow("a new listing drops a running sort") << u"s- l"_s << u"b c a"_s;
    }

    void largeListingSortsOffTheUiThread()
    {
        QFETCH(QString, steps);
        QFETCH(QString, expected);
        // Exactly the size from which the model sorts on another thread, so the limit itself is
        // tested and the listing is no longer than needed.
        const int count = FileListModel::offThreadSortFrom();
        QList<FileItem> items;
        items.reserve(count);
        for (int i = 0; i < count; ++i)
            items << entry(u"f%1"_s.arg(i, 6, 10, QLatin1Char('0')), false, qint64(i) * 7919 % count);
        FileListModel model;
        const FileItem parentRow = filelist::makeParentRow(folderOn(u"r"_s, u"docs"_s), {});
        model.setListing(parentRow, items, filelist::orderListing(items), false);
        // Row 0 is the parent row and f000000 is row 1, so row 6 holds f000005.
        model.tapRow(6, false, false); // "f000005", kept across sorting
        QSignalSpy sorted(&model, &FileListModel::rowsSorted);
        for (const QString &step : steps.split(u' ')) {
            // Only what the last step brings counts: a sort that ends at once may show before the next step.
            sorted.clear();
            if (step == u"l"_s) {
                const QList<FileItem> three { entry(u"b"_s, false, 1), entry(u"c"_s, false, 2),
                                              entry(u"a"_s, false, 3) };
                // The new listing comes with its own order, b, c, a, which is neither by name nor
                // by descending size. If the dropped sort were still applied, the names would show
                // it.
                model.setListing(parentRow, three, { 0, 1, 2 }, false);
                continue;
            }
            const auto direction = step.endsWith(u'-') ? Qt::DescendingOrder : Qt::AscendingOrder;
            model.sortRows(step.startsWith(u'n') ? Column::name : Column::size, direction);
        }
        // Every sort started has ended, and what it answered has reached the model.
        ApiRequest::decodingPool().waitForDone();
        // The pool being idle means that the sorting itself is done. The results still have to
        // reach this thread through the event loop, hence the wait, and one more turn for results
        // that are to be dropped.
        QTRY_VERIFY(!model.isSorting());
        QCoreApplication::processEvents();

        if (!expected.contains(u'+') && !expected.contains(u'-')) {
            QCOMPARE(names(model.rows()).mid(1).join(u' '), expected);
            // The dropped sort must not announce itself either, or a view would react to rows that
            // were never reordered.
            QCOMPARE(sorted.count(), 0);
            return;
        }
        // One announcement for the last step, even when two sorts were asked for.
        QCOMPARE(sorted.count(), 1);
        QCOMPARE(model.rowCount(), count + 1);
        const bool descending = expected.endsWith(u'-');
        // Row 1 is the first file, so the comparison of neighbours starts at row 2. It is strict
        // and relies on no two sizes being equal: the factor 7919 is prime, so i * 7919 modulo the
        // count repeats no value unless the count is a multiple of it.
        for (int row = 2; row <= count; ++row) {
            const FileItem &before = model.itemAt(row - 1);
            const FileItem &item = model.itemAt(row);
            const bool inOrder = expected.startsWith(u'n')
                ? (descending ? before.Name > item.Name : before.Name < item.Name)
                : (descending ? before.Size > item.Size : before.Size < item.Size);
            QVERIFY2(inOrder,
                     qPrintable(u"rows %1 and %2: %3, %4"_s.arg(row - 1).arg(row).arg(before.Name, item.Name)));
        }
        // The selection belongs to the file and not to the row: f000005 is still selected,
        // wherever the sort has put it.
        QCOMPARE(names(model.selectedItems()), QStringList { u"f000005"_s });
        QCOMPARE(model.selectedCount(), 1);
    }

    void largeListingReachesTheViewInSlices_data()
    {
        // Steps on listings of files listed against their display order (the last name first), in several slices:
        // "f"/"g" shows the listing of more files f.. than the first rows and two of the largest slices, or of a few
        // more files g..; "k" shows the f.. files
        // again keeping the selection; "b" shows a listing of three files; "w" waits until every row is in;
        // "h" waits until a second slice is in; "z" taps the last row; "s" sorts by size, descending; "a" ticks
        // select-all.
        QTest::addColumn<QString>("steps");
        QTest::addColumn<QString>("expected"); // "f n+" every f.. file by name, "f s-" by size descending, or names
        QTest::addColumn<int>("selected");
        QTest::newRow("the slices follow the display order") << u"f"_s << u"f n+"_s << 0;
        QTest::newRow("a sort while the rows arrive") << u"f s"_s << u"f s-"_s << 0;
        QTest::newRow("a sort after a slice") << u"f h s"_s << u"f s-"_s << 0;
        QTest::newRow("a new listing drops the slices of the one before") << u"f h b"_s << u"b c a"_s << 0;
        QTest::newRow("a new large listing replaces one still arriving") << u"f h g"_s << u"g n+"_s << 0;
        // -1 stands for every file of the listing, a number known only at run time.
        QTest::newRow("select-all ticks the rows still to come") << u"f a"_s << u"f n+"_s << -1;
        // Wait for all rows, tap the last one, then show the listing again with the selection
        // kept. The tapped file is then beyond the first rows and has to stay selected although
        // its row is not there yet.
        QTest::newRow("the kept selection holds a row still to come") << u"f w z k"_s << u"f n+"_s << 1;
    }

    void largeListingReachesTheViewInSlices()
    {
        QFETCH(QString, steps);
        QFETCH(QString, expected);
        QFETCH(int, selected);
        // After the first rows, two of the largest slices and 1000 more files are left, so at
        // least three inserts follow. A test that stops after a slice then still has rows to come.
        const int fCount = FileListModel::firstRows() + 2 * FileListModel::largestSlice() + 1000;
        // The files are made from the last name to the first, so the listing runs against the
        // display order. A slice taken in listing order instead of display order would show at
        // once. The six digits keep name order equal to number order.
        auto listing = [](const QString &prefix, int count) {
            QList<FileItem> items;
            items.reserve(count);
            for (int i = count - 1; i >= 0; --i)
                items << entry(prefix + u"%1"_s.arg(i, 6, 10, QLatin1Char('0')), false, qint64(i) * 7919 % count);
            return items;
        };
        const QList<FileItem> fItems = listing(u"f"_s, fCount);
        // Seven files more than the f listing, so a row count left over from the listing before
        // cannot pass as the right one.
        const QList<FileItem> gItems = listing(u"g"_s, fCount + 7);
        const QString lastName = u"f%1"_s.arg(fCount - 1, 6, 10, QLatin1Char('0'));
        FileListModel model;
        // Every row the view is told of is there, at the position it is told.
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        // The rows after the first come in slices, none larger than the largest.
        int largestInsert = 0;
        // Counts each insert as the view is told of it: first and last are both included, so rows
        // 10 to 12 are 3 rows.
        connect(&model, &QAbstractItemModel::rowsInserted, this, [&](const QModelIndex &, int first, int last) {
            largestInsert = std::max(largestInsert, last - first + 1);
        });
        // A real table is attached because it keeps a row count of its own from the model's
        // signals; the two counts are compared at the end.
        FileListTable table(&model, {});
        table.resize(600, 400);
        table.show();
        const FileItem parentRow = filelist::makeParentRow(folderOn(u"r"_s, u"docs"_s), {});
        // The checks run right after setListing(), before the event loop turns, so no slice can
        // have come in: there are the first rows and the parent row.
        auto show = [&](const QList<FileItem> &items, bool keep) {
            model.setListing(parentRow, items, filelist::orderListing(items), keep);
            // The view is first handed a few screens of rows.
            QVERIFY(model.isTakingRows());
            QCOMPARE(model.rowCount(), FileListModel::firstRows() + 1);
        };
        for (const QString &step : steps.split(u' ')) {
            if (step == u"f"_s)
                show(fItems, false);
            else if (step == u"g"_s)
                show(gItems, false);
            else if (step == u"k"_s)
                show(fItems, true);
            else if (step == u"b"_s)
                model.setListing(parentRow,
                                 { entry(u"b"_s, false, 1), entry(u"c"_s, false, 2), entry(u"a"_s, false, 3) },
                                 { 0, 1, 2 }, false);
            else if (step == u"w"_s)
                QTRY_VERIFY(!model.isTakingRows());
            else if (step == u"h"_s)
                QTRY_VERIFY(model.rowCount() > FileListModel::firstRows() + 1);
            else if (step == u"z"_s)
                model.tapRow(model.rowCount() - 1, false, false);
            else if (step == u"s"_s)
                model.sortRows(Column::size, Qt::DescendingOrder);
            else if (step == u"a"_s)
                model.toggleSelectAll();
            // A failed check inside the lambda returns from the lambda only. Without this the
            // remaining steps would run on a test that has already failed.
            if (QTest::currentTestFailed())
                return;
        }
        // What the listing holds is chosen at once, before its rows show.
        const int files = expected.startsWith(u'f') ? fCount : expected.startsWith(u'g') ? fCount + 7 : 3;
        // For "f a" this expects all files while most rows have not reached the view: the count
        // covers the listing, not the rows shown so far.
        QCOMPARE(model.selectedCount(), selected < 0 ? files : selected);
        if (selected == 1)
            QCOMPARE(names(model.selectedItems()), QStringList { lastName });

        ApiRequest::decodingPool().waitForDone();
        // Both must end: a sort may still be running, and the rows after it still arrive in
        // slices. The extra turn below lets results that are to be dropped arrive before the rows
        // are compared.
        QTRY_VERIFY(!model.isSorting() && !model.isTakingRows());
        QCoreApplication::processEvents();
        QCOMPARE(model.rowCount(), files + 1);
        // The header's row count follows the inserts and resets the table was told of. If one were
        // announced wrongly, it would differ from the model's.
        QCOMPARE(table.verticalHeader()->count(), files + 1);
        QVERIFY2(largestInsert <= FileListModel::largestSlice(), qPrintable(QString::number(largestInsert)));
        if (files == 3) {
            QCOMPARE(names(model.rows()).mid(1).join(u' '), expected);
            return;
        }
        const bool bySize = expected.endsWith(u"s-"_s);
        for (int row = 1; row <= files; ++row) {
            const FileItem &item = model.itemAt(row);
            // Each name has to begin with the letter of the expected listing. In "f h g" a late
            // slice of the f listing would be caught here, even if the row count were right.
            QVERIFY2(item.Name.startsWith(expected.at(0)), qPrintable(item.Name));
            if (row == 1)
                continue;
            const FileItem &before = model.itemAt(row - 1);
            const bool inOrder = bySize ? before.Size > item.Size : before.Name < item.Name;
            QVERIFY2(inOrder,
                     qPrintable(u"rows %1 and %2: %3, %4"_s.arg(row - 1).arg(row).arg(before.Name, item.Name)));
        }
        QCOMPARE(model.selectedCount(), selected < 0 ? files : selected);
        // The last row is selected in two cases: when all are, and when the kept selection is the
        // file with the last name, which name order puts last.
        QCOMPARE(model.isRowSelected(files), selected != 0);
        // All files selected gives a ticked box, one a half-set box and none a clear one, now that
        // the rows are in.
        const auto state = selected < 0 ? FileListModel::SelectAllState::ticked
            : selected                  ? FileListModel::SelectAllState::mixed
                                        : FileListModel::SelectAllState::clear;
        QCOMPARE(int(model.selectAllState()), int(state));
    }

    // ---- the view over a real rclone ----

    void listsAndSortsRealFolder()
    {
        TestDir dir;
        dir.createFile(u"b"_s, QByteArray(10, 'x'));
        dir.createFile(u"A"_s, QByteArray(500, 'x'));
        dir.createDir(u"z"_s);
        dir.createDir(u"C"_s);
        ExplorerListView *view = showList(folderOn(m_rclone.aliasFor(dir), QString()));
        // The root of the remote is the top, so the first row is ".". Folders come first, then
        // files, capitals before small letters.
        QCOMPARE(names(view->model()->rows()), (QStringList { u"."_s, u"C"_s, u"z"_s, u"A"_s, u"b"_s }));
        QCOMPARE(summaryText(view), u"2 files, 2 folders, Total file size: 510 B"_s);
        QVERIFY(!view->findChild<QPushButton *>(u"duplicateNamesButton"_s)->isVisible());

        // Header clicks order the shown rows again without listing the folder anew.
        QHeaderView *header = view->findChild<QTableView *>(u"fileListTable"_s)->horizontalHeader();
        view->model()->tapRow(4, false, false); // "b", kept across sorting
        // A change of the sort indicator stands for a click on the header. Descending by type
        // leaves this order as it was: folders stay first, and the two files without an extension
        // do not swap.
        header->setSortIndicator(int(Column::type), Qt::DescendingOrder);
        QCOMPARE(names(view->model()->rows()), (QStringList { u"."_s, u"C"_s, u"z"_s, u"A"_s, u"b"_s }));
        header->setSortIndicator(int(Column::size), Qt::DescendingOrder);
        // 500 bytes, 10 bytes, then the folders, whose size counts as -1. The parent row stays on
        // top whatever the sort.
        QCOMPARE(names(view->model()->rows()), (QStringList { u"."_s, u"A"_s, u"b"_s, u"C"_s, u"z"_s }));
        QCOMPARE(names(view->model()->selectedItems()), QStringList { u"b"_s });
        // Sorting must not have started a listing: the rows are at hand, and a request per click
        // would be slow on a far remote.
        QVERIFY(!view->isLoading());

        // One level down: ".." first, the cells of a file.
        dir.createFile(u"C/report.txt"_s, QByteArray(2048, 'x'));
        // The file was made after the first listing, so it can only be seen because the change of
        // folder lists anew.
        view->setFolder(folderOn(m_rclone.aliasFor(dir), u"C"_s));
        QTRY_VERIFY_WITH_TIMEOUT(!view->isLoading(), kLoadTimeoutMs);
        QCOMPARE(names(view->model()->rows()), (QStringList { u".."_s, u"report.txt"_s }));
        const QAbstractItemModel *model = view->model();
        QCOMPARE(model->index(1, int(Column::size)).data().toString(), u"2 KB"_s);
        QCOMPARE(model->index(1, int(Column::type)).data().toString(), u"Text Document"_s);
        QVERIFY(!model->index(1, int(Column::dateModified)).data().toString().isEmpty());
        // The parent row shows no type of its own, although it is a folder.
        QCOMPARE(model->index(0, int(Column::type)).data().toString(), QString());
        QCOMPARE(summaryText(view), u"1 file, No folders, Total file size: 2 KB"_s);
    }

    void onlyTheNewestLoadApplies()
    {
        // rclone cannot be told to answer slowly: a fake answers the first listing after the second.
        FakeHttpServer server;
        QVERIFY(server.listen());
        server.setHandler([](const FakeHttpServer::Request &request) -> std::optional<FakeHttpServer::Response> {
            if (!request.path.endsWith(u"operations/list"_s))
                return std::nullopt;
            // The fake chooses its answer by the folder asked for, so the result does not hang on
            // the order in which the two requests arrive.
            const QString folder = request.json().value(u"remote"_s).toString();
            if (folder == u"slow"_s)
                return listingAnswer({ listingEntry(u"old.txt"_s, false, 1) }, 1500);
            return listingAnswer({ listingEntry(u"new.txt"_s, false, 1) });
        });
        selectConnection(server.baseUrl());
        // makeList() and not showList(): the second folder has to be set while the first listing
        // is still on its way.
        m_view = makeList(folderOn(u"gdrive"_s, u"slow"_s, u"drive"_s));
        m_view->setFolder(folderOn(u"gdrive"_s, u"fast"_s, u"drive"_s));
        // Both requests must have reached the server. Otherwise the list could pass simply because
        // the slow folder was never asked for.
        QTRY_COMPARE_WITH_TIMEOUT(server.requestCount(u"operations/list"_s), 2, kLoadTimeoutMs);
        QTRY_VERIFY_WITH_TIMEOUT(!m_view->isLoading(), kLoadTimeoutMs);
        QCOMPARE(names(m_view->model()->rows()), (QStringList { u".."_s, u"new.txt"_s }));
        // The slow answer comes later and changes nothing.
        QTRY_COMPARE_WITH_TIMEOUT(server.answerCount(u"operations/list"_s), 2, kLoadTimeoutMs);
        // Time passes on purpose: the written answer, once read, must change nothing.
        QTest::qWait(300);
        QCOMPARE(names(m_view->model()->rows()), (QStringList { u".."_s, u"new.txt"_s }));
        QVERIFY(!m_view->isLoading());
    }

    void refusedListingKeepsRows()
    {
        TestDir dir;
        dir.createFile(u"docs/keep.txt"_s, "x");
        const QString remote = m_rclone.aliasFor(dir);
        ExplorerListView *view = showList(folderOn(remote, u"docs"_s));
        QCOMPARE(names(view->model()->rows()), (QStringList { u".."_s, u"keep.txt"_s }));
        // The folder is removed behind the list's back, so the next listing is refused by rclone
        // itself.
        QVERIFY(QDir(dir.filePath(u"docs"_s)).removeRecursively());
        view->reloadRequired(u"docs"_s);
        // Read before the event loop turns: a reload for the shown folder marks the list as
        // loading at once.
        QVERIFY(view->isLoading());
        QTRY_VERIFY_WITH_TIMEOUT(!view->isLoading(), 60000);
        // The refusal leaves the old rows in place and the table in view. The error is told in the
        // snack bar and not in place of the list.
        QCOMPARE(names(view->model()->rows()), (QStringList { u".."_s, u"keep.txt"_s }));
        QVERIFY(view->findChild<QWidget *>(u"fileListFrame"_s)->isVisible());
        QVERIFY2(snackText(view).startsWith(u"Failed to load data: "_s), qPrintable(snackText(view)));
        // Another folder's reload request leaves the list alone.
        view->reloadRequired(u"elsewhere"_s);
        QVERIFY(!view->isLoading());
    }

    void rubberBand_data()
    {
        QTest::addColumn<int>("fromRow");
        QTest::addColumn<int>("toRow");
        QTest::addColumn<QString>("selected");
        QTest::newRow("down over three rows") << 2 << 4 << u"f2 f3 f4"_s;
        QTest::newRow("up over two rows") << 6 << 5 << u"f5 f6"_s;
        // The parent row lies under the band but is never selected.
        QTest::newRow("across the parent row") << 0 << 2 << u"f1 f2"_s;
        // Eight files and the parent row end at row 8, so this band touches no row. It still
        // clears what was selected before.
        QTest::newRow("below the rows") << 12 << 14 << QString();
    }

    void rubberBand()
    {
        QFETCH(int, fromRow);
        QFETCH(int, toRow);
        QFETCH(QString, selected);
        TestDir dir;
        for (int i = 1; i <= 8; ++i)
            dir.createFile(u"f"_s + QString::number(i), "x");
        ExplorerListView *view = showList(folderOn(m_rclone.aliasFor(dir), QString()));
        // f7 lies outside each of the bands, so it shows whether a band replaces the selection or
        // adds to it.
        view->model()->tapRow(7, false, false); // replaced by the band
        auto *table = view->findChild<QTableView *>(u"fileListTable"_s);
        QWidget *viewport = table->viewport();
        // In the type column, away from the names that start a drag.
        const int x = table->columnViewportPosition(int(Column::type)) + 20;
        // Rows are 32 pixels high. From row 2 to row 4 the band runs from y = 74 to y = 148, both
        // inside their rows, so rows 2, 3 and 4 are touched and their neighbours are not.
        const QPoint from(x, fromRow * 32 + 10);
        const QPoint to(x, toRow * 32 + 20);
        sendMouse(viewport, QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
        sendMouse(viewport, QEvent::MouseMove, (from + to) / 2, Qt::NoButton, Qt::LeftButton);
        sendMouse(viewport, QEvent::MouseMove, to, Qt::NoButton, Qt::LeftButton);
        sendMouse(viewport, QEvent::MouseButtonRelease, to, Qt::LeftButton, Qt::NoButton);
        // The names come in row order even for the band drawn upwards from row 6 to row 5.
        QCOMPARE(names(view->model()->selectedItems()).join(u' '), selected);
    }

    void contextMenuRunsHandlers()
    {
        TestDir dir;
        dir.createDir(u"photos"_s);
        dir.createFile(u"a.txt"_s, "x");
        ExplorerListView *view = showList(folderOn(m_rclone.aliasFor(dir), QString()));
        auto *table = view->findChild<QTableView *>(u"fileListTable"_s);
        QWidget *viewport = table->viewport();
        // A right click on a row: that row's menu at once.
        sendMouse(viewport, QEvent::MouseButtonPress, QPoint(40, 1 * 32 + 10), Qt::RightButton, Qt::RightButton);
        QMenu *menu = view->findChild<QMenu *>(u"fileListMenu"_s);
        QVERIFY(menu);
        // Object names are compared because they do not change with the language. Paste is absent
        // as the clipboard is empty, and getSize is there because the row is a folder.
        QCOMPARE(actionNames(menu),
                 (QStringList { u"download"_s, u"upload"_s, u"cut"_s, u"copy"_s, u"delete"_s, u"rename"_s,
                                u"newFolder"_s, u"getSize"_s, u"reload"_s }));
        menu->findChild<QAction *>(u"getSize"_s)->trigger();
        menu->close();
        QCOMPARE(m_recorder.calls, QStringList { u"size photos"_s });

        // The parent row has none; empty space opens its own after a pause.
        QTRY_VERIFY(!view->findChild<QMenu *>(u"fileListMenu"_s));
        // y = 10 lies in row 0, the parent row.
        sendMouse(viewport, QEvent::MouseButtonPress, QPoint(40, 10), Qt::RightButton, Qt::RightButton);
        // Time passes on purpose: no menu may open yet.
        QTest::qWait(100);
        QVERIFY(!view->findChild<QMenu *>(u"fileListMenu"_s));
        view->model()->tapRow(2, false, false); // a.txt
        // y = 256 is below the three rows, which end at 96. One file is selected, so this menu
        // offers rename and delete for it, as for a click on the file.
        sendMouse(viewport, QEvent::MouseButtonPress, QPoint(40, 8 * 32), Qt::RightButton, Qt::RightButton);
        QTRY_VERIFY(view->findChild<QMenu *>(u"fileListMenu"_s));
        menu = view->findChild<QMenu *>(u"fileListMenu"_s);
        QVERIFY(actionNames(menu).contains(u"rename"_s));
        menu->findChild<QAction *>(u"rename"_s)->trigger();
        menu->findChild<QAction *>(u"delete"_s)->trigger();
        menu->close();
        // The first record is the size request from the folder's menu, so the comparison starts
        // after it.
        QCOMPARE(m_recorder.calls.mid(1), (QStringList { u"rename a.txt"_s, u"delete a.txt"_s }));
    }

    // "Open in Explorer" on a local file: with no xdg-open on the search path nothing can start, and the window
    // says so; with one there, it is given the file and nothing is said.
    void openInFileManagerSaysWhenNothingStarts_data()
    {
        QTest::addColumn<bool>("xdgOpen");
        QTest::newRow("no xdg-open") << false;
        QTest::newRow("xdg-open there") << true;
    }

    void openInFileManagerSaysWhenNothingStarts()
    {
        QFETCH(bool, xdgOpen);
        TestDir dir;
        const QString file = dir.createFile(u"report.txt"_s, "x");
        OpenerStandIn opener(xdgOpen);
        // A local folder is given with the remote "/" and the path without its leading slash.
        // Together with the type "local" this is what brings up the file manager entry.
        ExplorerListView *view = showList(folderOn(u"/"_s, dir.path().mid(1), u"local"_s));
        QCOMPARE(names(view->model()->rows()), (QStringList { u".."_s, u"report.txt"_s }));
        auto *table = view->findChild<QTableView *>(u"fileListTable"_s);
        sendMouse(table->viewport(), QEvent::MouseButtonPress, QPoint(40, 1 * 32 + 10), Qt::RightButton,
                  Qt::RightButton);
        QMenu *menu = view->findChild<QMenu *>(u"fileListMenu"_s);
        QVERIFY(menu);
        QAction *open = menu->findChild<QAction *>(u"openInFileManager"_s);
        QVERIFY(open);
        // The search path is changed just around the trigger and put back before the checks, so
        // nothing else is started with it. Earlier messages are cleared, so what is shown
        // afterwards comes from this action.
        opener.takeSearchPath();
        SnackBar::clearShown();
        open->trigger();
        opener.restore();
        menu->close();
        if (xdgOpen) {
            // The program runs as its own process and ends in its own time, so its result has to
            // be waited for.
            QTRY_VERIFY_WITH_TIMEOUT(opener.opened(), 10000);
            QCOMPARE(opener.openedText(), QUrl::fromLocalFile(file).toEncoded() + '\n');
            QCOMPARE(SnackBar::shown(), QList<QString> {});
        } else {
            // A start that cannot happen is known at once, so the message is there without
            // waiting.
            QCOMPARE(SnackBar::shown(), QList<QString> { u"Could not launch "_s + file });
        }
    }

    void clipboardKeys_data()
    {
        QTest::addColumn<bool>("cut");
        QTest::newRow("copy") << false;
        QTest::newRow("cut") << true;
    }

    void clipboardKeys()
    {
        QFETCH(bool, cut);
        TestDir dir;
        dir.createDir(u"target"_s);
        dir.createFile(u"one.txt"_s, "1");
        dir.createFile(u"two.txt"_s, "2");
        dir.createFile(u"three.txt"_s, "3");
        ExplorerListView *view = showList(folderOn(m_rclone.aliasFor(dir), QString()));
        QCOMPARE(names(view->model()->rows()),
                 (QStringList { u"."_s, u"target"_s, u"one.txt"_s, u"three.txt"_s, u"two.txt"_s }));
        CopyCutPasteStateNotifier &keys = CopyCutPasteStateNotifier::instance();

        // Outside the list, with the keyboard elsewhere too, nothing happens and the request waits. (A list
        // shown as a window of its own holds the keyboard once shown.)
        pointerOut(view);
        view->clearFocus();
        QTRY_VERIFY(!view->hasFocus());
        // Row 2 is one.txt and row 4 is two.txt; the second tap counts as made with Ctrl, so both
        // are selected and three.txt between them is not.
        view->model()->tapRow(2, false, false);
        view->model()->tapRow(4, true, false);
        cut ? keys.setCutPressed() : keys.setCopyPressed();
        // Time passes on purpose: the list must not take the request while the pointer is elsewhere.
        QTest::qWait(50);
        QVERIFY(CutCopyPaste::items().isEmpty());
        // The request has to stay as it is, so that a list entered later can still take it.
        QCOMPARE(keys.state().isCutPressed, cut);
        QCOMPARE(keys.state().isCopyPressed, !cut);

        // No key is pressed again: the pointer's arrival alone makes the list take the request
        // that was waiting.
        pointerInto(view);
        QTRY_COMPARE(names(CutCopyPaste::items()), (QStringList { u"one.txt"_s, u"two.txt"_s }));
        QCOMPARE(CutCopyPaste::isCut(), cut);
        // Taking the request turns it from pressed to waiting, so no second list can take it
        // again.
        QVERIFY(keys.state().isCopyWaiting);
        QVERIFY(!keys.state().isCopyPressed && !keys.state().isCutPressed);

        // The selection moves on; the clipboard keeps its own list. The key pastes into the selected folder
        // through the explorer's one paste, as the menus do.
        view->model()->tapRow(1, false, false);
        // The pointer is still in the list, so it takes this request at once. The folder "target"
        // is now the sole selected item and becomes the place to paste into, not the folder shown.
        keys.setPastePressed();
        QTRY_COMPARE(m_recorder.calls, QStringList { u"paste target"_s });
        QCOMPARE(names(CutCopyPaste::items()), (QStringList { u"one.txt"_s, u"two.txt"_s }));
        QVERIFY(!keys.state().isPastePressed);
        // The list only asks for a paste; it does not call the drop handler itself, which would do
        // the work a second time.
        QVERIFY(m_recorder.drops.isEmpty());

        // With an empty clipboard the key pastes nothing.
        m_recorder.calls.clear();
        CutCopyPaste::clearItems();
        // The request is still taken off the state, although nothing is pasted. Otherwise it would
        // stay pressed and be acted on later.
        keys.setPastePressed();
        QTRY_VERIFY(!keys.state().isPastePressed);
        QVERIFY(m_recorder.calls.isEmpty());

        // Copy with nothing selected clears the request and leaves the clipboard alone.
        CutCopyPaste::copyItem(entry(u"kept"_s, false, 1));
        view->model()->clearSelection();
        keys.setCopyPressed();
        QTRY_VERIFY(!keys.state().isCopyPressed);
        // The copy had nothing to put there, and the earlier content must not be lost to an empty
        // list.
        QCOMPARE(names(CutCopyPaste::items()), QStringList { u"kept"_s });
    }

    // With the pointer on no explorer view (the toolbar, the transfer panel), the clipboard keys act on the
    // list the keyboard is in, or was last in while the focus is on a view that is no list; never on another.
    void clipboardKeysFollowTheFocusedList()
    {
        TestDir dir;
        dir.createFile(u"one.txt"_s, "1");
        dir.createFile(u"two.txt"_s, "2");
        const QString remote = m_rclone.aliasFor(dir);
        // Two lists over the same folder, owned by the test itself. They are destroyed when it
        // returns, before cleanup() takes the world away.
        std::unique_ptr<ExplorerListView> first = makeList(folderOn(remote, QString()));
        std::unique_ptr<ExplorerListView> second = makeList(folderOn(remote, QString()));
        QTRY_VERIFY_WITH_TIMEOUT(!first->isLoading() && !second->isLoading(), kLoadTimeoutMs);
        // Each list has another file selected, so the name on the clipboard tells which of them
        // answered.
        first->model()->tapRow(1, false, false);
        second->model()->tapRow(2, false, false);
        pointerOut(first.get());
        pointerOut(second.get());
        CopyCutPasteStateNotifier &keys = CopyCutPasteStateNotifier::instance();
        // Focus goes to the active window only, and activation comes from the window system, so it
        // has to be waited for before a key request is made.
        auto focusOn = [](QWidget *widget) {
            widget->activateWindow();
            widget->setFocus(Qt::MouseFocusReason);
            QTRY_COMPARE(QApplication::focusWidget(), widget);
        };
        focusOn(first.get());
        keys.setCopyPressed();
        QTRY_VERIFY(!keys.state().isCopyPressed);
        QCOMPARE(names(CutCopyPaste::items()), QStringList { u"one.txt"_s });

        // The transfer panel takes the focus: the list the keyboard was in still answers.
        QTableWidget transfers(2, 2);
        // The table takes the focus by click and by Tab, as a real panel would, and is no explorer
        // list.
        transfers.setFocusPolicy(Qt::StrongFocus);
        transfers.show();
        focusOn(&transfers);
        // Emptied first, so that one.txt can only be there because the cut was answered after the
        // focus had moved on.
        CutCopyPaste::clearItems();
        keys.setCutPressed();
        QTRY_VERIFY(!keys.state().isCutPressed);
        QCOMPARE(names(CutCopyPaste::items()), QStringList { u"one.txt"_s });
        QVERIFY(CutCopyPaste::isCut());

        focusOn(second.get());
        keys.setCopyPressed();
        QTRY_VERIFY(!keys.state().isCopyPressed);
        QCOMPARE(names(CutCopyPaste::items()), QStringList { u"two.txt"_s });
        m_recorder.calls.clear();
        keys.setPastePressed();
        QTRY_VERIFY(!keys.state().isPastePressed);
        // One paste, from the focused list only.
        QCOMPARE(m_recorder.calls.size(), 1);
        QVERIFY(m_recorder.calls.first().startsWith(u"paste"_s));
    }

    // A drag carries what the pointer took: the selection when the row belongs to it, else the row alone.
    // Its picture is the live box: it follows the target under the pointer and the Ctrl key.
    void dragCarriesWhatThePointerTook_data()
    {
        QTest::addColumn<int>("row");
        QTest::addColumn<QStringList>("carried");
        // Rows 2 and 3 are selected, one.txt and three.txt. Row 3 belongs to them and takes both
        // along; row 4, two.txt, does not and goes alone.
        QTest::newRow("a selected row") << 3 << QStringList { u"one.txt"_s, u"three.txt"_s };
        QTest::newRow("a row outside the selection") << 4 << QStringList { u"two.txt"_s };
    }

    void dragCarriesWhatThePointerTook()
    {
        QFETCH(int, row);
        QFETCH(QStringList, carried);
        TestDir dir;
        dir.createDir(u"target"_s);
        dir.createFile(u"one.txt"_s, "1");
        dir.createFile(u"two.txt"_s, "2");
        dir.createFile(u"three.txt"_s, "3");
        const QString remote = m_rclone.aliasFor(dir);
        ExplorerListView *view = showList(folderOn(remote, QString()));
        QCOMPARE(names(view->model()->rows()),
                 (QStringList { u"."_s, u"target"_s, u"one.txt"_s, u"three.txt"_s, u"two.txt"_s }));
        view->model()->tapRow(2, false, false);
        view->model()->tapRow(3, true, false);

        QStringList items;
        QStringList pictures;
        // Stands in for the drag's own event loop, which would block until the button is released.
        // It runs within the mouse move below and changes target and key as a moving pointer
        // would. It refers to locals of this test; cleanup() takes it away again.
        FeedbackDrag::testExec = [&](FeedbackDrag &drag) {
            items = names(fileItemsFromMimeData(drag.drag()->mimeData()));
            ShellKeys &keys = ShellKeys::instance();
            pictures << drag.feedback()->text();
            // The shown list lies on another remote, so this target turns the text to a copy, and
            // Ctrl then turns that to a move.
            DragTargetNotifier::instance().setTarget(folderOn(u"elsewhere"_s, u"inbox"_s));
            pictures << drag.feedback()->text();
            keys.handle(QEvent::KeyPress, Qt::Key_Control, false, false);
            pictures << drag.feedback()->text();
            keys.handle(QEvent::KeyRelease, Qt::Key_Control, false, false);
            DragTargetNotifier::instance().setTarget(std::nullopt);
            pictures << drag.feedback()->text();
            return Qt::IgnoreAction;
        };
        auto *table = view->findChild<QTableView *>(u"fileListTable"_s);
        // A drag starts on the name itself and elsewhere a press starts a rubber band. The point
        // is therefore computed from the label's own rectangle, which depends on the font and on
        // the name.
        const QRect cell = table->visualRect(view->model()->index(row, int(Column::name)));
        const QPoint grip
            = FileListDelegate::nameLabelRect(cell, table->fontMetrics(), view->model()->itemAt(row).Name).center();
        sendMouse(table->viewport(), QEvent::MouseButtonPress, grip, Qt::LeftButton, Qt::LeftButton);
        // The move has to be long enough to count as a drag and not as a shaky click.
        sendMouse(table->viewport(), QEvent::MouseMove, grip + QPoint(40, 0), Qt::NoButton, Qt::LeftButton);
        sendMouse(table->viewport(), QEvent::MouseButtonRelease, grip + QPoint(40, 0), Qt::LeftButton, Qt::NoButton);
        QCOMPARE(items, carried);
        // The first text names the remote: when the drag starts, the target is the folder shown,
        // the root, which has no name of its own. Source and target lie on the same remote, so it
        // is a move.
        QCOMPARE(
            pictures,
            (QStringList { u"Move to "_s + remote, u"Copy to inbox"_s, u"Move to inbox"_s, u"Cannot drop here"_s }));
        // Dragging a row outside the selection neither selects that row nor clears the others.
        QCOMPARE(names(view->model()->selectedItems()), (QStringList { u"one.txt"_s, u"three.txt"_s }));
    }

    void desktopDrop_data()
    {
        QTest::addColumn<bool>("tabSelected");
        QTest::newRow("the shown tab") << true;
        QTest::newRow("another tab is shown") << false;
    }

    void desktopDrop()
    {
        QFETCH(bool, tabSelected);
        TestDir target;
        target.createFile(u"existing.txt"_s, "x");
        TestDir desktop;
        const QString file = desktop.createFile(u"photo.jpg"_s, QByteArray(1234, 'p'));
        const QString folder = desktop.createDir(u"album"_s);
        ExplorerListView *view = showList(folderOn(m_rclone.aliasFor(target), QString()), tabSelected);

        QMimeData mime;
        mime.setUrls({ QUrl::fromLocalFile(file), QUrl::fromLocalFile(folder) });
        QWidget *viewport = view->findChild<QTableView *>(u"fileListTable"_s)->viewport();
        const QPoint pos(60, 50);
        // The drag is played with events sent straight to the viewport, without the window system.
        // The data object has to outlive both events, which only point to it.
        QDragEnterEvent enter(pos, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(viewport, &enter);
        // The drop is sent whether or not the entry was accepted, so a list in a tab that is not
        // shown is also checked to ignore a drop that reaches it anyway.
        QCOMPARE(enter.isAccepted(), tabSelected);
        QDropEvent drop(pos, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(viewport, &drop);
        if (!tabSelected) {
            QVERIFY(m_recorder.drops.isEmpty());
            return;
        }
        QCOMPARE(m_recorder.drops.size(), 1);
        const DropCall call = m_recorder.drops.first();
        // The target is the folder shown, although the pointer is over a row. The flags are all
        // false: files from the desktop are neither a paste nor a cut.
        QCOMPARE(call.target.Path, view->currentFolder().Path);
        QCOMPARE(call.target.Remote, view->currentFolder().Remote);
        QVERIFY(!call.ctrl && !call.keyPaste && !call.cut);
        QCOMPARE(call.items.size(), 2);
        const QString below = desktop.path().mid(1); // without the leading "/"
        // The URLs become items like those of a local listing: the remote "/" and a path without
        // its leading slash, with size and time read from the disk.
        QCOMPARE(call.items[0].Remote, std::optional<QString>(u"/"_s));
        QCOMPARE(call.items[0].Path, below + u"/photo.jpg"_s);
        QCOMPARE(call.items[0].Name, u"photo.jpg"_s);
        QCOMPARE(call.items[0].Size, qint64(1234));
        QVERIFY(!call.items[0].IsDir);
        QVERIFY(!call.items[0].ModTime.isEmpty());
        QCOMPARE(call.items[1].Path, below + u"/album"_s);
        QVERIFY(call.items[1].IsDir);
        // A folder from the desktop has size 0 and not the -1 a listing gives, so code that tells
        // folders apart has to use the folder flag.
        QCOMPARE(call.items[1].Size, qint64(0));
        // The parent is built along with the item, so rules that ask for an item's own folder also
        // work for files that come from no listing.
        QVERIFY(call.items[0].parent);
        QCOMPARE(call.items[0].parent->Path, below);
    }

    void renameDuplicates_data()
    {
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<QString>("snack");
        QTest::newRow("renamed") << QByteArray("{}\n") << u"Rename duplicates action executed"_s;
        // The command's output comes as text: log lines first, then a JSON object with the error.
        // Only the text of its "error" field belongs in the message, not the log before it.
        QTest::newRow("refused") << QByteArray(
            "NOTICE: failing\n{\n\t\"error\": \"exit status 3\",\n\t\"status\": 500\n}\n")
                                 << u"Renaming the duplicate names failed: exit status 3"_s;
    }

    void renameDuplicates()
    {
        QFETCH(QByteArray, answer);
        QFETCH(QString, snack);
        // rclone keeps names unique on a local disk: a fake lists what a Drive folder may hold.
        FakeHttpServer server;
        QVERIFY(server.listen());
        server.setHandler([answer](const FakeHttpServer::Request &request) -> std::optional<FakeHttpServer::Response> {
            if (request.path.endsWith(u"operations/list"_s))
                return listingAnswer({ listingEntry(u"a.txt"_s, false, 1), listingEntry(u"A.txt"_s, false, 2),
                                       listingEntry(u"a.txt"_s, false, 3) });
            // The command's answer is plain text and not JSON, since the request below asks for a
            // stream.
            if (request.path.endsWith(u"core/command"_s)) {
                FakeHttpServer::Response response;
                response.body = answer;
                response.contentType = "text/plain";
                return response;
            }
            return std::nullopt;
        });
        selectConnection(server.baseUrl());
        ExplorerListView *view = showList(folderOn(u"gdrive"_s, u"docs"_s, u"drive"_s));
        // A.txt differs in letter case and is no duplicate. The two a.txt give one entry.
        QCOMPARE(names(view->duplicateNames()), QStringList { u"a.txt"_s });
        auto *button = view->findChild<QPushButton *>(u"duplicateNamesButton"_s);
        QVERIFY(button->isVisible());
        QCOMPARE(button->text(), u"Duplicate names found"_s);

        QStringList listed;
        QString scope;
        // The action has to be queued before the click that opens the dialog. It reads the names
        // and the scope first and presses the button last, because the press ends the dialog.
        dialogseam::queueDialogAction([&listed, &scope](QDialog *dialog) {
            auto *list = dialog->findChild<QListWidget *>(u"duplicateNamesList"_s);
            for (int i = 0; list && i < list->count(); ++i)
                listed << list->item(i)->text();
            if (auto *label = dialog->findChild<QLabel *>(u"duplicateNamesScope"_s))
                scope = label->text();
            dialogseam::press(u"duplicateNamesRename"_s)(dialog);
        });
        // Forgets the first listing, so the count of one at the end can only mean the listing made
        // after the command.
        server.clearRequests();
        button->click();
        QTRY_COMPARE_WITH_TIMEOUT(server.requestCount(u"core/command"_s), 1, kLoadTimeoutMs);
        QCOMPARE(listed, QStringList { u"a.txt"_s });
        QVERIFY2(scope.contains(u"gdrive:docs"_s), qPrintable(scope));
        FakeHttpServer::Request sent;
        for (const auto &request : server.requests()) {
            if (request.path.endsWith(u"core/command"_s))
                sent = request;
        }
        // The whole request is compared, so an added or changed option is noticed. "--" ends the
        // options, so the folder after it is read as a path whatever character it begins with.
        const QJsonObject expected { { u"command"_s, u"dedupe"_s },
                                     { u"arg"_s,
                                       QJsonArray { u"--dedupe-mode=rename"_s, u"--use-json-log=true"_s,
                                                    u"--log-level=DEBUG"_s, u"--"_s, u"gdrive:docs"_s } },
                                     { u"_async"_s, false },
                                     { u"returnType"_s, u"STREAM"_s } };
        QCOMPARE(sent.json(), expected);
        QTRY_COMPARE_WITH_TIMEOUT(snackText(view), snack, kLoadTimeoutMs);
        // The folder is listed again afterwards.
        QTRY_COMPARE_WITH_TIMEOUT(server.requestCount(u"operations/list"_s), 1, kLoadTimeoutMs);
    }

    void renameDuplicatesCancelled()
    {
        FakeHttpServer server;
        QVERIFY(server.listen());
        server.setHandler([](const FakeHttpServer::Request &request) -> std::optional<FakeHttpServer::Response> {
            if (request.path.endsWith(u"operations/list"_s))
                return listingAnswer({ listingEntry(u"a.txt"_s, false, 1), listingEntry(u"a.txt"_s, false, 3) });
            return std::nullopt;
        });
        selectConnection(server.baseUrl());
        ExplorerListView *view = showList(folderOn(u"gdrive"_s, u"docs"_s, u"drive"_s));
        dialogseam::queueDialogAction(dialogseam::press(u"duplicateNamesCancel"_s));
        view->findChild<QPushButton *>(u"duplicateNamesButton"_s)->click();
        // The queued action is gone once the dialog has opened and Cancel was pressed. Only then
        // does the wait below mean anything.
        QTRY_COMPARE(dialogseam::pendingDialogActions(), 0);
        // Time passes on purpose: no command may be sent.
        QTest::qWait(200);
        QCOMPARE(server.requestCount(u"core/command"_s), 0);
    }

    // A folder of 1,000 files in the two themes, in English, German and Japanese; with VANTREL_LOOK_SHOTS naming a
    // folder the pictures are saved there to be looked at.
    void pictures_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<bool>("dark");
        QTest::newRow("en-light") << u"en"_s << false;
        QTest::newRow("en-dark") << u"en"_s << true;
        QTest::newRow("de-light") << u"de"_s << false;
        QTest::newRow("de-dark") << u"de"_s << true;
        QTest::newRow("ja-light") << u"ja"_s << false;
        QTest::newRow("ja-dark") << u"ja"_s << true;
    }

    void pictures()
    {
        QFETCH(QString, language);
        QFETCH(bool, dark);
        // Language and theme are set before the list is made, so it is built with them from the
        // start.
        InterfaceLanguage::instance().setLocale(language);
        applyAppTheme(
            createTheme(0xFF2196F3, dark ? Global::Brightness::dark : Global::Brightness::light, QLocale(language)));
        TestDir dir;
        const QStringList kinds { u"txt"_s, u"jpg"_s, u"pdf"_s, u"zip"_s, u"mp4"_s, u"docx"_s, u"csv"_s };
        for (int i = 0; i < 1000; ++i) {
            // Sparse files: sizes of every magnitude without writing them.
            QFile file(dir.filePath(u"document-%1.%2"_s.arg(i, 4, 10, QLatin1Char('0')).arg(kinds[i % kinds.size()])));
            QVERIFY(file.open(QIODevice::WriteOnly));
            // The size grows with the square of the number: 0 bytes for file 0, 99,700 for file
            // 10, 995,006,997 for file 999. The size column thus shows units from bytes up to many
            // megabytes.
            QVERIFY(file.resize(qint64(i) * i * 997 % 5000000000LL));
        }
        for (const QString &folder : { u"Archive"_s, u"Photos 2024"_s, u"projects"_s })
            dir.createDir(folder);
        dir.createFile(u"Photos 2024/inside.jpg"_s, "x");
        ExplorerListView *view = showList(folderOn(m_rclone.aliasFor(dir), u"Photos 2024"_s));
        // The list is opened in a subfolder and then taken to the root, so the big listing arrives
        // through a change of folder.
        view->setFolder(folderOn(m_rclone.aliasFor(dir), QString()));
        QTRY_VERIFY_WITH_TIMEOUT(!view->isLoading(), kLoadTimeoutMs);
        view->resize(1000, 640);
        const AppLocalizations *texts = AppLocalizations::of(view);
        // The three folders were made beside the 1,000 files; the file in one of them is not
        // counted. The texts come from the same translations as the view's, so the check holds in
        // each language.
        QVERIFY2(summaryText(view).startsWith(texts->nFiles(1000) + u", "_s + texts->nFolders(3)),
                 qPrintable(summaryText(view)));
        QCOMPARE(view->model()->headerData(0, Qt::Horizontal).toString(), texts->name());
        QCOMPARE(view->model()->index(1, int(Column::type)).data().toString(), texts->folder());
        // A MIME type with parameters still names the type.
        QCOMPARE(view->model()->index(10, int(Column::name)).data().toString(), u"document-0006.csv"_s);
        // Row 0 is the parent row, rows 1 to 3 are the folders and file 0000 is row 4, so row 10
        // is file 0006. 6 modulo 7 picks the last ending, csv.
        QCOMPARE(view->model()->index(10, int(Column::type)).data().toString(), u"csv"_s);
        view->model()->tapRow(5, false, false);
        // A tap on row 5 and one with Shift on row 7 select three rows, so the picture also shows
        // the selected look.
        view->model()->tapRow(7, false, true);
        QCOMPARE(view->model()->selectedCount(), 3);
        // Pictures only: the paints that follow the change settle before the picture.
        QTest::qWait(50);
        const QString folder = qEnvironmentVariable("VANTREL_LOOK_SHOTS");
        if (!folder.isEmpty()) {
            QDir().mkpath(folder);
            QVERIFY(
                view->grab().save(folder + u"/filelist-"_s + language + (dark ? u"-dark"_s : u"-light"_s) + u".png"_s));
        }
        // A narrow panel: the date and the size show whole in view and the name keeps a readable room; narrower
        // than the four columns, the type column lies past the edge, where the table scrolls sideways to it.
        auto *table = view->findChild<QTableView *>(u"fileListTable"_s);
        // The layout follows a resize on the next turn of the event loop, so the events are taken
        // before measuring. A cell has to lie within the viewport and be as wide as its text plus
        // 16 pixels, or the text would be cut short.
        const auto dateAndSizeWhole = [&view, table](int width) {
            view->resize(width, 640);
            QApplication::processEvents();
            QVERIFY(table->columnWidth(int(Column::name)) >= FileListTable::leastNameWidth);
            for (const Column column : { Column::dateModified, Column::size }) {
                const QModelIndex cell = view->model()->index(10, int(column));
                const QRect shown = table->visualRect(cell);
                QVERIFY2(shown.left() >= 0 && shown.right() < table->viewport()->width(),
                         qPrintable(u"%1 px: %2 to %3 of %4"_s.arg(width)
                                        .arg(shown.left())
                                        .arg(shown.right())
                                        .arg(table->viewport()->width())));
                QVERIFY2(shown.width() >= table->fontMetrics().horizontalAdvance(cell.data().toString()) + 16,
                         qPrintable(cell.data().toString()));
            }
        };
        // At 340 pixels the four columns do not fit, so there must be something to scroll to.
        dateAndSizeWhole(340);
        QVERIFY(table->horizontalScrollBar()->maximum() > 0);
        dateAndSizeWhole(460);
        // The status line reads whole in the narrow panel, in every language.
        QApplication::processEvents();
        const auto *summary = view->findChild<QLabel *>(u"fileListSummary"_s);
        // The label's position is taken in the list's own coordinates, so its right edge can be
        // compared with the panel's. A label that is wide enough could still reach past the edge.
        const QPoint summaryAt = summary->mapTo(view, QPoint(0, 0));
        const int needed = summary->fontMetrics().horizontalAdvance(summary->text());
        QVERIFY2(summary->width() >= needed && summaryAt.x() + summary->width() <= view->width(),
                 qPrintable(u"%1: %2 px of %3 in a %4 px panel"_s.arg(summary->text())
                                .arg(summary->width())
                                .arg(needed)
                                .arg(view->width())));
        // Narrower than the list asks for, as the explorer's splitter makes it beside a wide folder tree: a shorter
        // status line, whole, and the whole one in its tooltip.
        const QString whole = summary->text();
        // The list has a least size of its own, which a resize would respect. Lowering it lets the
        // widget become as narrow as a splitter can make it.
        view->setMinimumSize(1, 1);
        view->resize(300, 640);
        QApplication::processEvents();
        // Measured against the contents of the label, without its margins, since that is where the
        // text is drawn.
        QVERIFY2(summary->fontMetrics().horizontalAdvance(summary->text()) <= summary->contentsRect().width(),
                 qPrintable(u"%1: %2 px"_s.arg(summary->text()).arg(summary->contentsRect().width())));
        // The total size stays in the line.
        QVERIFY2(whole.endsWith(u' ' + summary->text().section(u' ', -2)), qPrintable(summary->text()));
        // What the shorter line leaves out can still be read in the tooltip.
        QCOMPARE(summary->toolTip(), whole);
        if (!folder.isEmpty())
            QVERIFY(view->grab().save(folder + u"/filelist-narrow-"_s + language + (dark ? u"-dark"_s : u"-light"_s)
                                      + u".png"_s));
        // Language and theme belong to the whole process, and the tests that follow compare
        // English texts.
        InterfaceLanguage::instance().setLocale(u"en"_s);
        applyAppTheme(createTheme(0xFF2196F3, Global::Brightness::light, QLocale(u"en"_s)));
    }

    // A list switched to the other theme in the turn it is first shown, while its listing is on its way, in English,
    // German and Japanese: once listed, its rows lie on a ground of the theme in force (the table's viewport paints
    // it), under names that read on it at 4.5:1 or more, as painted. Each way, twice over: whether a viewport kept
    // the old ground also hung on how the style sheet had met it before.
    void liveThemeSwitchReachesTheRows_data() { lookshots::addLanguageRows(); }
    void liveThemeSwitchReachesTheRows()
    {
        QFETCH(QString, language);
        InterfaceLanguage::instance().setLocale(language);
        // Puts language and theme back however the function is left, also when a check in the
        // middle of the loops returns early.
        const auto restore = qScopeGuard([] {
            InterfaceLanguage::instance().setLocale(u"en"_s);
            applyAppTheme(createTheme(0xFF2196F3, Global::Brightness::light, QLocale(u"en"_s)));
        });
        TestDir dir;
        dir.createFile(u"notes.txt"_s, "notes");
        dir.createDir(u"Reports"_s);
        const FileItem folder = folderOn(m_rclone.aliasFor(dir), QString());
        const auto theme = [&language](bool dark) {
            return createTheme(0xFF2196F3, dark ? Global::Brightness::dark : Global::Brightness::light,
                               QLocale(language));
        };
        QStringList faults;
        // The two zeros switch in the same turn, twice over; the other delays let the switch fall
        // before, during or after the listing. With both directions this makes twelve lists per
        // language.
        for (const int afterShowMs : { 0, 0, 5, 20, 50, 100 }) {
            for (const bool dark : { true, false }) {
                // The list is made in the opposite theme, so each pass has a real change to
                // follow: light to dark first, then back.
                applyAppTheme(theme(!dark));
                const std::unique_ptr<ExplorerListView> view = makeList(folder);
                // Zero is left out and not waited for, because even a wait of 0 ms would turn the
                // event loop and the switch would no longer come in the same turn.
                if (afterShowMs > 0) {
                    // Time passes on purpose: the switch comes at another point of the listing each time.
                    QTest::qWait(afterShowMs);
                }
                applyAppTheme(theme(dark));
                QTRY_VERIFY_WITH_TIMEOUT(!view->isLoading(), kLoadTimeoutMs);
                // The parent row, the folder and the file: with fewer rows there would be less
                // text to measure.
                QCOMPARE(view->model()->rowCount(), 3);
                auto *table = view->findChild<QAbstractItemView *>(u"fileListTable"_s);
                QVERIFY(table && table->isVisible());
                // Measures what was painted and not what a palette or style sheet says. The
                // picture is taken of the whole list and cut to the viewport, as the rows may show
                // a ground painted by a widget behind them. An empty answer means that both the
                // ground and the contrast are right.
                const auto fault = [&] {
                    const QImage picture = view->grab().toImage();
                    const QRect rows(table->viewport()->mapTo(view.get(), QPoint(0, 0)), table->viewport()->size());
                    const QColor ground = paintedSurface(picture, rows);
                    const double contrast = paintedTextContrast(picture, rows);
                    QString found;
                    // A ground counts as dark below half lightness. It has to be dark just when
                    // the dark theme is in force.
                    if ((ground.lightnessF() < 0.5) != dark)
                        found += u" lie on "_s + ground.name();
                    if (contrast < 4.5)
                        found += u" read at "_s + QString::number(contrast, 'f', 2);
                    return found;
                };
                // The paints that follow the switch and the listing come on the next turns of the event loop.
                QString found;
                // The measurement is repeated until it comes out right or two seconds have passed,
                // and the last finding is kept. A fault is collected and does not end the loop, so
                // one run names all delays and directions that went wrong.
                if (!QTest::qWaitFor([&] { return (found = fault()).isEmpty(); }, 2000))
                    faults << (dark ? u"dark"_s : u"light"_s) + u" after "_s + QString::number(afterShowMs)
                            + u" ms: rows"_s + found;
            }
        }
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(u"; "_s)));
    }

private:
    // Makes and shows a list but does not wait for its listing, for tests that act while it is
    // loading. The folder must carry its remote's details, which are dereferenced here; folderOn()
    // supplies them. The caller owns the list and has to let go of it before the world ends.
    std::unique_ptr<ExplorerListView> makeList(const FileItem &folder, bool tabSelected = true)
    {
        ExplorerListConfig config;
        config.rootRemoteItems = { *folder.remoteItem };
        config.selectedRemoteItem = *folder.remoteItem;
        config.selectedFolder = folder;
        config.handlers = m_recorder.handlers();
        // The answer is captured by value, because the list asks again later, when this function
        // has long returned.
        config.isTabSelected = [tabSelected] { return tabSelected; };
        auto view = std::make_unique<ExplorerListView>(config);
        view->resize(900, 600);
        view->show();
        return view;
    }

    // A list shown over the folder, its first listing done.
    ExplorerListView *showList(const FileItem &folder, bool tabSelected = true)
    {
        // The list is owned by the member, so the returned pointer is valid until the next
        // showList() or cleanup(), whichever comes first.
        m_view = makeList(folder, tabSelected);
        // A listing that does not end gives a warning and not a failure, since this function has
        // to return a list. The caller's own checks then fail on the rows.
        if (!QTest::qWaitFor([this] { return !m_view->isLoading(); }, kLoadTimeoutMs))
            qWarning("the first listing did not end");
        return m_view.get();
    }

    static QString summaryText(ExplorerListView *view)
    {
        return view->findChild<QLabel *>(u"fileListSummary"_s)->text();
    }

    // The label keeps its text when hidden, so a bar that is not in view counts as no message.
    static QString snackText(ExplorerListView *view)
    {
        auto *label = view->findChild<QLabel *>(u"fileListSnackBar"_s);
        return label->isVisible() ? label->text() : QString();
    }

    // Object names in menu order, so a test can check both which entries there are and how they
    // are arranged.
    static QStringList actionNames(QMenu *menu)
    {
        QStringList out;
        for (QAction *action : menu->actions())
            out << action->objectName();
        return out;
    }

    // Tells the frame that the pointer has come in, without moving the real cursor, which the
    // window system may not allow.
    static void pointerInto(ExplorerListView *view)
    {
        QWidget *frame = view->findChild<QWidget *>(u"fileListFrame"_s);
        QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), frame->mapToGlobal(QPointF(5, 5)));
        QApplication::sendEvent(frame, &enter);
    }

    static void pointerOut(ExplorerListView *view)
    {
        QWidget *frame = view->findChild<QWidget *>(u"fileListFrame"_s);
        // The window system's own enter for a list shown under the cursor may still be on its way, and on a busy
        // machine it can come after the leave below: the cursor leaves the window and what is on its way is
        // taken first.
        QCursor::setPos(view->window()->mapToGlobal(QPoint(-20, -20)));
        QCoreApplication::processEvents();
        // Sent last, so it is the final word on where the pointer is, whatever real events came
        // before it.
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(frame, &leave);
    }

    // One process for the whole class, started in initTestCase(). Each test asks it for a remote
    // over its own temporary folder, so they do not see each other's files.
    RcloneDaemon m_rclone;
    // Declared before the list, so that the list is also destroyed first when the test object
    // itself goes, in the same order cleanup() keeps.
    std::unique_ptr<ViewTestWorld> m_world;
    std::unique_ptr<ExplorerListView> m_view;
    // The lists hold handlers that point into this object. It is emptied by assignment and never
    // replaced while a list lives.
    Recorder m_recorder;
};

QTEST_MAIN(tst_ExplorerListView)
#include "tst_ExplorerListView.moc"
