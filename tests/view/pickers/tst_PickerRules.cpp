/*
 * Checks the row arithmetic of the folder tree and the filter and sort rules of the file table on
 * data made in memory, with no dialog and no rclone. The tree tests reset a PickerFolderTree to
 * the remote r, fill it through layOut and then ask for row numbers or counts. The file test
 * passes one fixed list through filterAndSort and compares only the names that come back, so each
 * expected list pins both what is kept and its order.
 */
#include "support/ViewTestWorld.h"
#include "view/pickers/PickerFileRules.h"
#include "view/pickers/PickerFolderTree.h"

#include <QTest>

using namespace Qt::Literals::StringLiterals;

namespace {

// The name is the part after the last slash: data/d1 gives d1, and a path without a slash is its
// own name. The remote must match the one given to reset().
FileItem folderAt(const QString &path)
{
    FileItem item;
    item.IsDir = true;
    item.Path = path;
    item.Name = path.section(u'/', -1);
    item.Remote = u"r"_s;
    return item;
}

FileItem fileNamed(const QString &name, const QString &mime = {}, qint64 size = 0, const QString &modTime = {})
{
    FileItem item;
    item.Name = name;
    item.Path = name;
    item.MimeType = mime;
    item.Size = size;
    item.ModTime = modTime;
    item.Remote = u"r"_s;
    return item;
}

QStringList namesOf(const QList<FileItem> &items)
{
    QStringList names;
    for (const FileItem &item : items)
        names << item.Name;
    return names;
}

// Lists each folder of a "path: child, child" layout straight into the tree and expands the ones named.
void layOut(PickerFolderTree &tree, const QMap<QString, QStringList> &listings, const QStringList &collapsed)
{
    // QMap runs through its keys in sorted order, and a path sorts before any longer path that
    // begins with it. So a parent is always listed before its children: the root, then data, then
    // data/d1.
    for (auto it = listings.begin(); it != listings.end(); ++it) {
        QList<FileItem> children;
        // Children of the root get their bare name. Joining with the slash there would give /data,
        // which is not the path the tests look for.
        for (const QString &name : it.value())
            children << folderAt(it.key().isEmpty() ? name : it.key() + u'/' + name);
        tree.setListing(it.key(), children);
    }
    // Runs after all listings are in. Folders not named here stay open, which the cases with an
    // empty collapsed list depend on.
    for (const QString &path : collapsed)
        tree.setExpanded(path, false);
}

} // namespace

// The plain rules of the folder pickers: which row a folder is on, and the file table's rows.
class tst_PickerRules : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // With everything open the rows are data 0, d1 1, deep 2, d2 3, database 4, x 5, y 6 and zeta
    // 7. The root itself has no number.
    void findVisibleNodeIndex_data()
    {
        QTest::addColumn<QStringList>("collapsed");
        QTest::addColumn<QString>("target");
        QTest::addColumn<int>("expected"); // -1: not found

        // Root lists: data (d1, d2), database (x, y), zeta. data/d1 is listed with one child.
        QTest::newRow("first row") << QStringList() << u"data"_s << 0;
        // data is a prefix of database but not its parent. Taking it for the parent would search
        // the wrong folder; instead all four rows of data are passed, then database and x, which
        // gives 6.
        QTest::newRow("a name another begins with counts all its rows") << QStringList() << u"database/y"_s << 6;
        QTest::newRow("inside the first folder") << QStringList() << u"data/d2"_s << 3;
        QTest::newRow("grandchild") << QStringList() << u"data/d1/deep"_s << 2;
        // Closing data hides d1, deep and d2 but keeps data itself, so database moves up to 1 and
        // x to 2.
        QTest::newRow("collapsed folder hides its rows") << QStringList { u"data"_s } << u"database/x"_s << 2;
        QTest::newRow("inside a collapsed folder") << QStringList { u"database"_s } << u"database/x"_s << -1;
        QTest::newRow("after everything") << QStringList() << u"zeta"_s << 7;
        QTest::newRow("not listed") << QStringList() << u"nowhere"_s << -1;
        // With the root closed no row is visible, so even a listed child has no index.
        QTest::newRow("collapsed root") << QStringList { QString() } << u"data"_s << -1;
    }

    void findVisibleNodeIndex()
    {
        QFETCH(QStringList, collapsed);
        QFETCH(QString, target);
        QFETCH(int, expected);
        PickerFolderTree tree;
        tree.reset(u"r"_s);
        layOut(tree,
               { { QString(), { u"data"_s, u"database"_s, u"zeta"_s } },
                 { u"data"_s, { u"d1"_s, u"d2"_s } },
                 { u"data/d1"_s, { u"deep"_s } },
                 { u"database"_s, { u"x"_s, u"y"_s } } },
               collapsed);
        const std::optional<int> found = tree.findVisibleNodeIndex(tree.root(), folderAt(target));
        QCOMPARE(found.value_or(-1), expected);
    }

    void countAllVisibleDescendants()
    {
        PickerFolderTree tree;
        tree.reset(u"r"_s);
        // The visible rows are a, c and b, which makes 3. Closing a hides c but still counts a,
        // which makes 2. b is listed without children and counts 0, as the folder asked about is
        // not part of its own count.
        layOut(tree, { { QString(), { u"a"_s, u"b"_s } }, { u"a"_s, { u"c"_s } }, { u"b"_s, {} } }, {});
        QCOMPARE(tree.countAllVisibleDescendants(tree.root()), 3);
        tree.setExpanded(u"a"_s, false);
        QCOMPARE(tree.countAllVisibleDescendants(tree.root()), 2);
        QCOMPARE(tree.countAllVisibleDescendants(folderAt(u"b"_s)), 0);
    }

    void filterAndSort_data()
    {
        using pickerfiles::Column;
        using pickerfiles::SortColumn;
        QTest::addColumn<QString>("extension");
        QTest::addColumn<std::optional<SortColumn>>("sort");
        QTest::addColumn<QStringList>("expected");

        // Names compare by character code, so the capital in B.JSON puts it before a.json.
        QTest::newRow("no sort: folders first, then names")
            << QString() << std::optional<SortColumn>()
            << QStringList { u".."_s, u"dir"_s, u"B.JSON"_s, u"a.json"_s, u"c.txt"_s, u"z.Json"_s };
        QTest::newRow(".json in any case, folders kept")
            << u".json"_s << std::optional<SortColumn>()
            << QStringList { u".."_s, u"dir"_s, u"B.JSON"_s, u"a.json"_s, u"z.Json"_s };
        QTest::newRow(".JSON given in capitals")
            << u".JSON"_s << std::optional<SortColumn>()
            << QStringList { u".."_s, u"dir"_s, u"B.JSON"_s, u"a.json"_s, u"z.Json"_s };
        // With a sort set, the .. entry is dropped and, except when sorting by type, folders get
        // no special place: dir stands between c.txt and z.Json.
        QTest::newRow("name ascending drops ..")
            << QString() << std::optional(SortColumn { Column::name, true })
            << QStringList { u"B.JSON"_s, u"a.json"_s, u"c.txt"_s, u"dir"_s, u"z.Json"_s };
        QTest::newRow("name descending") << QString() << std::optional(SortColumn { Column::name, false })
                                         << QStringList { u"z.Json"_s, u"dir"_s, u"c.txt"_s, u"a.json"_s, u"B.JSON"_s };
        // The sizes are -1, 5, 9, 20 and 100. Compared as text, 100 would come before 20, 5 and 9.
        QTest::newRow("size ascending by number")
            << QString() << std::optional(SortColumn { Column::size, true })
            << QStringList { u"dir"_s, u"c.txt"_s, u"B.JSON"_s, u"z.Json"_s, u"a.json"_s };
        QTest::newRow("size descending") << QString() << std::optional(SortColumn { Column::size, false })
                                         << QStringList { u"a.json"_s, u"z.Json"_s, u"B.JSON"_s, u"c.txt"_s, u"dir"_s };
        QTest::newRow("date ascending") << QString() << std::optional(SortColumn { Column::dateModified, true })
                                        << QStringList { u"dir"_s, u"z.Json"_s, u"c.txt"_s, u"a.json"_s, u"B.JSON"_s };
        // The three JSON files share one type and keep their order from the input: a.json, z.Json,
        // B.JSON. The sort therefore has to be stable.
        QTest::newRow("type ascending: folders first")
            << QString() << std::optional(SortColumn { Column::type, true })
            << QStringList { u"dir"_s, u"a.json"_s, u"z.Json"_s, u"B.JSON"_s, u"c.txt"_s };
        // Descending swaps the types, so text/plain comes before application/json, but files of
        // equal type still keep the input order and are not reversed.
        QTest::newRow("type descending: folders still first")
            << QString() << std::optional(SortColumn { Column::type, false })
            << QStringList { u"dir"_s, u"c.txt"_s, u"a.json"_s, u"z.Json"_s, u"B.JSON"_s };
    }

    void filterAndSort()
    {
        QFETCH(QString, extension);
        QFETCH(std::optional<pickerfiles::SortColumn>, sort);
        QFETCH(QStringList, expected);
        FileItem up = folderAt(u".."_s);
        FileItem dir = folderAt(u"dir"_s);
        // The negative size puts the folder below any file, first in ascending and last in
        // descending order by size.
        dir.Size = -1;
        dir.ModTime = u"2020-01-01T00:00:00Z"_s;
        // The order matters: both type cases expect a.json, z.Json and B.JSON exactly as they
        // follow each other here.
        const QList<FileItem> items {
            fileNamed(u"c.txt"_s, u"text/plain"_s, 5, u"2022-01-01T00:00:00Z"_s),
            fileNamed(u"a.json"_s, u"application/json"_s, 100, u"2023-01-01T00:00:00Z"_s),
            up,
            fileNamed(u"z.Json"_s, u"application/json"_s, 20, u"2021-01-01T00:00:00Z"_s),
            dir,
            fileNamed(u"B.JSON"_s, u"application/json"_s, 9, u"2024-01-01T00:00:00Z"_s),
        };
        QCOMPARE(namesOf(pickerfiles::filterAndSort(items, extension, sort)), expected);
    }
};

// Lets the optional sort be stored in a data column and read back with QFETCH.
Q_DECLARE_METATYPE(std::optional<pickerfiles::SortColumn>)

QTEST_MAIN(tst_PickerRules)
#include "tst_PickerRules.moc"
