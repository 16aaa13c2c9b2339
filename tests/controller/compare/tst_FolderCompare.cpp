/*
 * Drives the folder comparison on two levels: some tests pull rows straight from the walk that
 * FolderComparator::compareFolders returns, others run FolderCompareController and look at its
 * rows, summary, failure and signals. Rows are flattened to one-line strings, so that one
 * comparison covers their order, side and verdict. Before each test init builds a fresh world with
 * a real rclone and puts a recording proxy in front of it; tests that need answers a real rclone
 * would not give point the connection at a fake server instead. The connection, filter settings,
 * remote list and file total are process-wide objects, so each test has to set up what it relies
 * on. The data functions hold the expected rows and request counts, which follow from the trees
 * built beside them.
 */
#include "controller/compare/CompareRetrievingNotifier.h"
#include "controller/compare/FilterSettingsNotifier.h"
#include "controller/compare/FolderComparator.h"
#include "controller/compare/FolderCompareController.h"
#include "controller/connection/ConnectionController.h"
#include "controller/remotes/FetchRemoteList.h"
#include "l10n/AppLocalizations.h"
#include "model/ExcludeRule.h"
#include "model/RemoteItem.h"
#include "support/ApiTestSupport.h"
#include "support/CompareTrees.h"
#include "support/FakeHttpServer.h"
#include "support/RcloneCli.h"
#include "support/RcloneDaemon.h"
#include "support/RecordingRcProxy.h"
#include "support/RunTask.h"
#include "support/TestDir.h"
#include "support/TestWorld.h"

#include <QDateTime>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSettings>
#include <QSignalSpy>
#include <QTest>

#include <algorithm>
#include <functional>
#include <memory>
#include <numeric>

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr int kRunMs = 120000;

// A row as one line: "D name" for a folder row (with "<" or ">" when one side lacks it), otherwise the
// verdict's sign and the entry's path.
QString describe(const CompareItem &row)
{
    if (row.isDir) {
        // One side has to be present: without a left entry the right one is dereferenced
        // unchecked. When both are there the left one supplies the text, so a pair under different
        // roots shows the left path.
        const CompactFileItem &entry = row.fromItem ? *row.fromItem : *row.toItem;
        const QString side = !row.toItem ? u" <"_s : (!row.fromItem ? u" >"_s : QString());
        // A folder row prints Name, a file row Path. The walk fills a folder row's Name with the
        // path from the compared root, so nested folders read "D sub/deep" and stay
        // distinguishable.
        return u"D "_s + entry.Name + side;
    }
    const CompactFileItem &entry = row.fromItem ? *row.fromItem : *row.toItem;
    // A row without a verdict is treated like none and ends at the "?" line below. The expected
    // lists use that sign for files whose counterpart could not be looked up.
    switch (row.type.value_or(FileComparisonType::none)) {
    case FileComparisonType::copyToRight:
        return u"+ "_s + entry.Path;
    case FileComparisonType::copyToLeft:
        return u"- "_s + entry.Path;
    case FileComparisonType::equal:
        return u"= "_s + entry.Path;
    case FileComparisonType::notEqual:
        return u"* "_s + entry.Path;
    // Leaves the switch for the shared "?" line, so that an unset verdict and an explicit none
    // print the same.
    case FileComparisonType::none:
        break;
    }
    return u"? "_s + entry.Path;
}

// Keeps the order of the rows, since the tests compare whole lists and a wrong order has to fail.
// The suffix tells a row without a verdict for lack of a listing from a plain "?" row.
QStringList describeAll(const QList<CompareItem> &rows)
{
    QStringList lines;
    for (const CompareItem &row : rows)
        lines << describe(row) + (row.unlisted ? u" (unlisted)"_s : QString());
    return lines;
}

// Replaces the whole stored list, so rules from an earlier call do not linger;
// unreadableRulesKeepTheLoadedOnesAndSaySo relies on that when it stores a second list. The sync
// writes the list out at once instead of leaving it to the event loop.
void storeRules(QSettings &store, const QStringList &texts)
{
    store.setValue(FilterSettingsNotifier::storeKey, texts);
    store.sync();
}

// The size counts only for a maxSize rule and is in units of 1048576 bytes: exclusionRules passes
// 10 and expects a file of 10 * 1048576 bytes to stay and one byte more to go.
QString ruleText(ExcludeRuleType type, const QString &rule, bool checked, qint64 size = 0)
{
    return ExcludeRule { type, rule, checked, size }.toJsonText();
}

// A listing entry as rclone answers it.
QJsonObject entry(const QString &path, qint64 size, bool isDir = false, const QString &id = {})
{
    // Name is the last section of the path, so "sub/deep/y.txt" gives "y.txt". The time is the
    // same for each entry, which leaves size as the difference that the fake trees can show.
    QJsonObject object { { u"Path"_s, path },
                         { u"Name"_s, path.section(u'/', -1) },
                         { u"Size"_s, size },
                         { u"MimeType"_s, isDir ? u"inode/directory"_s : u"text/plain"_s },
                         { u"ModTime"_s, u"2024-01-01T00:00:00Z"_s },
                         { u"IsDir"_s, isDir } };
    // The key is left out rather than sent empty, so entries carry an ID only where a test tells
    // them apart by it.
    if (!id.isEmpty())
        object.insert(u"ID"_s, id);
    return object;
}

// The listing of a small tree as a fake rclone answers it for side "left" or "right": the folder's entries,
// or with recurse its whole subtree. The right side has w.txt's folder nowhere, and y.txt bigger.
QJsonArray smallTreeListing(const QString &side, const QString &folder, bool recurse)
{
    struct Entry
    {
        QString path;
        qint64 size;
        bool isDir;
    };
    // Parents stand before their children, but sub/deep stands before sub/x.txt. The expected rows
    // have the file first, so the files-before-folders order has to come from the walk and not
    // from the listing.
    const QList<Entry> tree { { u"a.txt"_s, 1, false },     { u"sub"_s, 0, true },
                              { u"sub/deep"_s, 0, true },   { u"sub/deep/y.txt"_s, 1, false },
                              { u"sub/deep/z"_s, 0, true }, { u"sub/deep/z/w.txt"_s, 1, false },
                              { u"sub/x.txt"_s, 1, false } };
    QJsonArray list;
    for (const Entry &item : tree) {
        // The prefix drops both the folder z and z/w.txt. That leaves four files on the left and
        // three on the right, the total of 7 that failingListings expects.
        if (side == u"right"_s && item.path.startsWith(u"sub/deep/z"_s))
            continue;
        // A path without a slash lies in the root, whose folder name is the empty string, as it is
        // in the requests.
        const qsizetype slash = item.path.lastIndexOf(u'/');
        const QString parent = slash < 0 ? QString() : item.path.left(slash);
        // The added slash keeps the folder itself out of its own subtree, and would keep out a
        // sibling whose name merely begins the same way.
        const bool below = folder.isEmpty() || item.path.startsWith(folder + u"/"_s);
        // For the left "sub", recurse gives five entries (deep, y.txt, z, w.txt and x.txt), while
        // one level gives just sub/deep and sub/x.txt.
        if (recurse ? below : parent == folder) {
            // One byte more on the right makes y.txt 2 against 1, the single "*" verdict of the
            // small tree.
            const bool bigger = side == u"right"_s && item.path == u"sub/deep/y.txt"_s;
            list.append(entry(item.path, item.size + (bigger ? 1 : 0), item.isDir));
        }
    }
    return list;
}

} // namespace

// The folder comparison against a real rclone: verdicts equal rclone's own check on generated twin trees;
// the walk's order and edge cases; stopping, restarting, the exclusion rules and refused starts.
class tst_FolderCompare : public QObject
{
    Q_OBJECT

    std::unique_ptr<TestWorld> m_world;
    // Forwards to the port of the world's rclone, so it is made after the world and taken down
    // before it.
    std::unique_ptr<RecordingRcProxy> m_proxy;
    // The English texts that expected messages are built from. They do not depend on the world, so
    // one object serves the whole run.
    std::unique_ptr<AppLocalizations> m_en = AppLocalizationsFrame::forLocaleName(u"en");

    // Two folders of the world's own with an alias each, known to the remote list.
    struct Sides
    {
        QString leftDir;
        QString rightDir;
        QString left;
        QString right;
    };

    // Needs the world from init with its rclone running. The static counter lives on across tests,
    // so the folder and alias names are not repeated within a run: the third call gives case3,
    // left3 and right3.
    Sides makeSides(const std::function<void(TestDir &)> &fill = {})
    {
        static int counter = 0;
        const QString name = u"case"_s + QString::number(++counter);
        TestDir &dir = m_world->dir();
        dir.createDir(name + u"/left"_s);
        dir.createDir(name + u"/right"_s);
        if (fill)
            fill(dir);
        Sides sides;
        sides.leftDir = dir.filePath(name + u"/left"_s);
        sides.rightDir = dir.filePath(name + u"/right"_s);
        RcloneDaemon &rclone = *m_world->rclone();
        sides.left = u"left"_s + QString::number(counter);
        sides.right = u"right"_s + QString::number(counter);
        rclone.createAliasRemote(sides.left, sides.leftDir);
        rclone.createAliasRemote(sides.right, sides.rightDir);
        // The aliases were made behind the application's back, so its remote list has to be read
        // again. A controller given a name that is not in the list refuses with remoteNotFound, as
        // refusedStarts shows.
        runTask(FetchRemoteList::instance().fetchAllRemoteDetails(), kRunMs);
        return sides;
    }

    // WriteOnly truncates, so writing a path again replaces the file. The resize fills with zero
    // bytes: two files of one size have equal content and equal hashes unless a test overwrites
    // some bytes. A failing QVERIFY leaves just this helper, and the calling test goes on.
    static void write(const QString &path, qint64 size)
    {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QVERIFY(file.resize(size));
    }

    // Counts from the creation of the proxy or its last clear(). Exact counts hold because init
    // makes a new proxy for each test; requests sent to a fake server do not show up here.
    qsizetype listings() const { return m_proxy->requests(u"operations/list"_s).size(); }

private Q_SLOTS:
    // Runs before each test and each data row. The order matters: the proxy needs the port of a
    // running rclone, and the connection needs the address of a listening proxy.
    void init()
    {
        m_world = std::make_unique<TestWorld>(TestWorld::Options { .rclone = true });
        // On failure the daemon's own output becomes the message, since the reason for a failed
        // start is found there.
        QVERIFY2(m_world->isReady(), m_world->rclone()->output().constData());
        RcloneDaemon &rclone = *m_world->rclone();
        // Between the code and rclone, so that the tests see every listing asked for.
        m_proxy = std::make_unique<RecordingRcProxy>(quint16(rclone.port()));
        QVERIFY(m_proxy->listen());
        // The address is the proxy's but the login is rclone's, because the requests are passed on
        // to rclone.
        selectConnection(m_proxy->address(), rclone.user(), rclone.password());
        FilterSettingsNotifier::instance().reset();
        // The notifier is one object for the process while the settings are new with each world,
        // so it is pointed at them again for each test.
        FilterSettingsNotifier::instance().setStore(&m_world->preferences());
    }

    // Undoes init from the outside in. The notifier was given a pointer to the world's settings
    // and is reset while these still exist; the proxy goes before the rclone it forwards to.
    void cleanup()
    {
        FilterSettingsNotifier::instance().reset();
        m_proxy.reset();
        m_world.reset();
    }

    void twinTreesAgreeWithRcloneCheck_data()
    {
        QTest::addColumn<bool>("useHashes");
        QTest::newRow("sizes only") << false;
        QTest::newRow("with hashes") << true;
    }

    // Has rclone check the same two folders on disk and compares the verdicts path by path. The
    // generated trees therefore need no hand-written expectations: the map from rcloneCheck
    // supplies the rows and the four counts of the summary.
    void twinTreesAgreeWithRcloneCheck()
    {
        QFETCH(bool, useHashes);
        Sides sides = makeSides();
        comparetrees::TwinTreeOptions options;
        options.files = 600;
        options.filesPerFolder = 12;
        // The returned number covers both trees together, which is what the file total is compared
        // with further down.
        const qint64 files = comparetrees::makeTwinTrees(sides.leftDir, sides.rightDir, options);
        QString error;
        // The check gets the negated flag: without hashes it has to judge by size alone as well,
        // or files of equal size and different content would be "*" there and "=" here.
        const QMap<QString, QChar> expected
            = comparetrees::rcloneCheck(sides.leftDir, sides.rightDir, !useHashes, &error);
        // An empty map means that the check itself did not work. Without this stop, two empty
        // results would agree and the test would pass.
        QVERIFY2(!expected.isEmpty(), qPrintable(error));

        FolderCompareController controller(sides.left, QString(), sides.right, QString());
        controller.setUseHashes(useHashes);
        // Set up before the start, since a spy records only what is emitted after its creation.
        QSignalSpy finished(&controller, &FolderCompareController::comparisonFinished);
        QVERIFY(runTask(controller.startComparison(), kRunMs));
        // One start gives one finished signal, and by then the controller no longer counts as
        // comparing.
        QCOMPARE(finished.size(), 1);
        QVERIFY(!controller.isComparing());
        QCOMPARE(comparetrees::verdictsOf(controller.compareItems(), QString(), QString()), expected);
        // Both size queries have reported: the total is every file of both sides.
        QTRY_COMPARE_WITH_TIMEOUT(CompareRetrievingNotifier::instance().state(), files, 30000);

        // Each folder row comes before the files listed in it.
        QString folder;
        // The folder starts out empty, which fits the files in the root, whose ParentPath is empty
        // too. Comparing a folder row's Name with ParentPath works because both roots are empty:
        // under a deeper root Name is relative to that root and ParentPath is not.
        for (const CompareItem &row : controller.compareItems()) {
            const CompactFileItem &entry = row.fromItem ? *row.fromItem : *row.toItem;
            if (row.isDir)
                folder = entry.Name;
            else
                QCOMPARE(entry.ParentPath, folder);
        }

        const CompareSummary &summary = controller.summary();
        // Both aliases lead to local folders, and for two local sides chooseHashType picks crc32,
        // as in the first row of hashChoice_data. Without hashes the type stays unset.
        QCOMPARE(summary.hashType, useHashes ? std::optional<QString>(u"crc32"_s) : std::nullopt);
        // The map holds one sign for each path, so counting a sign counts files; folder rows play
        // no part in these four figures.
        QCOMPARE(summary.different, expected.values().count(u'*'));
        QCOMPARE(summary.identical, expected.values().count(u'='));
        QCOMPARE(summary.leftOnly, expected.values().count(u'+'));
        QCOMPARE(summary.rightOnly, expected.values().count(u'-'));
        // Without hashes the message says that equal sizes were taken as equal files.
        const QString message = FolderCompareController::completionMessage(*m_en, summary);
        // The one-sided counts come first in the message and the note about hashes later, hence
        // startsWith here and contains below.
        QVERIFY(message.startsWith(m_en->leftRightOnlyFiles(summary.leftOnly, summary.rightOnly)));
        QCOMPARE(message.contains(m_en->compareHashesNotCompared()), !useHashes);
    }

    // The progress display's file total is counted from the walk's own listings: at the end it is every file
    // of both trees as rclone's own size count has them (files excluded by a rule included, folders not),
    // and no size query walks the trees a second time beside the comparison.
    void fileTotalIsCountedFromTheListings_data()
    {
        QTest::addColumn<QString>("leftPath");
        QTest::addColumn<QString>("rightPath");
        QTest::addColumn<bool>("excludeTmp");
        QTest::newRow("whole trees") << QString() << QString() << false;
        QTest::newRow("files excluded by a rule still count") << QString() << QString() << true;
        QTest::newRow("subfolders of the trees") << u"d0"_s << u"d1"_s << false;
    }

    // Takes rclone's own size count of the two compared folders as the expectation and then
    // requires that the controller reaches the same number without asking for a size.
    void fileTotalIsCountedFromTheListings()
    {
        QFETCH(QString, leftPath);
        QFETCH(QString, rightPath);
        QFETCH(bool, excludeTmp);
        Sides sides = makeSides();
        comparetrees::TwinTreeOptions options;
        options.files = 300;
        options.filesPerFolder = 7;
        options.foldersPerFolder = 3;
        comparetrees::makeTwinTrees(sides.leftDir, sides.rightDir, options);
        // Three files for the *.tmp rule, one on the left and two on the right. The one with zero
        // bytes shows that a file counts whatever its size.
        write(sides.leftDir + u"/only.tmp"_s, 3);
        write(sides.rightDir + u"/d0/x.tmp"_s, 0);
        write(sides.rightDir + u"/d1/y.tmp"_s, 2);
        if (excludeTmp)
            storeRules(m_world->preferences(), { ruleText(ExcludeRuleType::customRule, u"*.tmp"_s, true) });
        qint64 expected = 0;
        // An empty path leaves a trailing slash and means the whole tree. In the subfolder row the
        // left d0 and the right d1 are counted, so x.tmp in the right d0 is outside and y.tmp in
        // d1 is inside.
        for (const QString &folder :
             { QString(sides.leftDir + u"/"_s + leftPath), QString(sides.rightDir + u"/"_s + rightPath) }) {
            QString out;
            QVERIFY(rcloneCli({ u"size"_s, u"--json"_s, folder }, &out));
            // An answer without a count adds -1 instead of 0. If both are missing the sum is -2,
            // which the lower bound after the loop catches.
            expected += QJsonDocument::fromJson(out.toUtf8()).object().value(u"count"_s).toInteger(-1);
        }
        // Guards the test itself: with nearly empty trees the equality below would say little.
        QVERIFY(expected > 100);

        // These five files must not show in the result: the later comparison is with the expected
        // sum and not with five more, so a start has to clear the figure first.
        CompareRetrievingNotifier::instance().addFileCount(5); // a previous comparison's figure
        FolderCompareController controller(sides.left, leftPath, sides.right, rightPath);
        QVERIFY(runTask(controller.startComparison(), kRunMs));
        QCOMPARE(controller.failure().kind, CompareFailureKind::none);
        // Read straight after the run, without waiting, since the listings of the walk itself
        // supply the figure.
        QCOMPARE(CompareRetrievingNotifier::instance().state(), expected);
        // Shows that the rule was really in force in its row. Otherwise the claim that excluded
        // files still count would hold for want of excluded files.
        QCOMPARE(controller.excludedCount() > 0, excludeTmp);
        QCOMPARE(m_proxy->requests(u"operations/size"_s).size(), 0);
    }

    // Each row gives a function that fills the two folders, the two roots below them, the rows in
    // their exact order, and the number of listing requests. For that number count 2 for the roots
    // and 1 for each side on which a direct subfolder of a root exists; deeper folders add
    // nothing.
    void walkOrderAndEdgeCases_data()
    {
        QTest::addColumn<std::function<void(const QString &, const QString &)>>("fill");
        QTest::addColumn<QString>("leftRoot");
        QTest::addColumn<QString>("rightRoot");
        QTest::addColumn<QStringList>("rows");
        // Requests to rclone: each compared folder alone, then each of its subfolders with its whole subtree.
        QTest::addColumn<int>("listed");
        // The fill functions below capture this by value because they run in the test function,
        // after this one has returned.
        const auto file = [](const QString &path, qint64 size) { write(path, size); };

        QTest::newRow("two empty folders")
            << std::function<void(const QString &, const QString &)>([](const QString &, const QString &) {})
            << QString() << QString() << QStringList() << 2;
        // Sizes 10 and 12 give "*", 5 and 5 give "=". There are no subfolders, so the two root
        // listings are enough.
        QTest::newRow("same name, other size")
            << std::function<void(const QString &, const QString &)>([file](const QString &l, const QString &r) {
                   file(l + u"/a.txt"_s, 10);
                   file(r + u"/a.txt"_s, 12);
                   file(l + u"/b.txt"_s, 5);
                   file(r + u"/b.txt"_s, 5);
               })
            << QString() << QString() << QStringList { u"* a.txt"_s, u"= b.txt"_s } << 2;
        // A file and a folder do not pair even under one name: the left file is one-sided, and the
        // right folder gets a row of its own with its content. The third request is the subtree of
        // the right "doc".
        QTest::newRow("a file against a folder of the same name")
            << std::function<void(const QString &, const QString &)>([file](const QString &l, const QString &r) {
                   file(l + u"/doc"_s, 3);
                   file(r + u"/doc/x.txt"_s, 4);
               })
            << QString() << QString() << QStringList { u"+ doc"_s, u"D doc >"_s, u"- doc/x.txt"_s } << 3;
        // The six requests are two roots, "only" on the left, "shared" on both sides and "theirs"
        // on the right. The folder only/sub costs none, since it comes with the subtree of "only".
        QTest::newRow("one-sided subtrees, depth first")
            << std::function<void(const QString &, const QString &)>([file](const QString &l, const QString &r) {
                   file(l + u"/only/a.txt"_s, 1);
                   file(l + u"/only/sub/b.txt"_s, 1);
                   file(l + u"/shared/c.txt"_s, 1);
                   file(r + u"/shared/c.txt"_s, 1);
                   file(r + u"/theirs/d.txt"_s, 1);
               })
            << QString() << QString()
            << QStringList { u"D only <"_s, u"+ only/a.txt"_s,   u"D only/sub <"_s, u"+ only/sub/b.txt"_s,
                             u"D shared"_s, u"= shared/c.txt"_s, u"D theirs >"_s,   u"- theirs/d.txt"_s }
            << 6;
        // The two trip folders pair because their paths below the roots agree. The folder row
        // shows just "trip", while the file row keeps the full left path.
        QTest::newRow("folder rows relative to deeper roots")
            << std::function<void(const QString &, const QString &)>([file](const QString &l, const QString &r) {
                   file(l + u"/photos/2020/trip/a.jpg"_s, 1);
                   file(r + u"/backup/trip/a.jpg"_s, 2);
               })
            << u"photos/2020"_s << u"backup"_s << QStringList { u"D trip"_s, u"* photos/2020/trip/a.jpg"_s } << 4;
        // Six requests again, although the tree is four folders deep: two roots, then "a" and "m"
        // on both sides. Within a folder the files come first; then each subfolder follows with
        // everything below it before the next one starts.
        QTest::newRow("deep subtrees on both sides, interleaved with one-sided folders")
            << std::function<void(const QString &, const QString &)>([file](const QString &l, const QString &r) {
                   for (const QString &side : { l, r }) {
                       file(side + u"/a/f.txt"_s, 1);
                       file(side + u"/a/b/c/x.txt"_s, 1);
                       file(side + u"/a/b/z.txt"_s, 1);
                       file(side + u"/m/n.txt"_s, 1);
                   }
                   // Writes the left x.txt a second time with 2 bytes, while the right keeps 1
                   // from the loop. That is the "*" row.
                   file(l + u"/a/b/c/x.txt"_s, 2);
                   file(l + u"/a/b/c/d/only.txt"_s, 1);
                   file(r + u"/a/b/e/theirs.txt"_s, 1);
                   file(l + u"/a/g/h.txt"_s, 1);
               })
            << QString() << QString()
            << QStringList { u"D a"_s,       u"= a/f.txt"_s,          u"D a/b"_s,       u"= a/b/z.txt"_s,
                             u"D a/b/c"_s,   u"* a/b/c/x.txt"_s,      u"D a/b/c/d <"_s, u"+ a/b/c/d/only.txt"_s,
                             u"D a/b/e >"_s, u"- a/b/e/theirs.txt"_s, u"D a/g <"_s,     u"+ a/g/h.txt"_s,
                             u"D m"_s,       u"= m/n.txt"_s }
            << 6;
    }

    // Uses the comparator without the controller, so the rows are seen exactly as the walk hands
    // them on, without exclusion rules and without being cut into pieces.
    void walkOrderAndEdgeCases()
    {
        QFETCH(std::function<void(const QString &, const QString &)>, fill);
        QFETCH(QString, leftRoot);
        QFETCH(QString, rightRoot);
        QFETCH(QStringList, rows);
        QFETCH(int, listed);
        const Sides sides = makeSides();
        fill(sides.leftDir, sides.rightDir);
        // Makes sure that the roots exist even where the fill function put nothing there. With an
        // empty root the path is the side's own folder, and mkpath accepts one that exists.
        QDir().mkpath(sides.leftDir + u"/"_s + leftRoot);
        QDir().mkpath(sides.rightDir + u"/"_s + rightRoot);

        FolderComparator comparator(sides.left, leftRoot, sides.right, rightRoot);
        const auto walk = comparator.compareFolders(leftRoot, rightRoot, std::nullopt);
        QStringList seen;
        int lists = 0;
        // Each next() gives one list of rows, and an empty optional marks the end of the walk.
        // That is why the inner optional is the loop's condition.
        while (const auto list = *runTask(walk->next(), kRunMs)) {
            // The walk hands on no empty lists. For two empty folders the very first next()
            // therefore has to report the end, which the check for zero lists below relies on.
            QVERIFY(!list->isEmpty());
            ++lists;
            seen << describeAll(*list);
        }
        QCOMPARE(seen, rows);
        if (rows.isEmpty())
            QCOMPARE(lists, 0);
        // Checked for the exact number, so that a change that lists a folder twice, or goes back
        // to one request for each folder, fails even if the rows stay right.
        QCOMPARE(listings(), qsizetype(listed));
    }

    // Names may repeat in a folder of some remotes; rclone here cannot make that, so a fake lists it.
    void duplicateNamesOnTheRight()
    {
        FakeHttpServer fake;
        QVERIFY(fake.listen());
        fake.setHandler([](const FakeHttpServer::Request &request) -> std::optional<FakeHttpServer::Response> {
            if (!request.path.endsWith(u"operations/list"_s))
                return std::nullopt;
            // The comparator is given "left", but the request carries "left:" with the colon, so
            // the fake has to compare with that form.
            const bool left = request.json().value(u"fs"_s).toString() == u"left:"_s;
            // All three entries are named x and differ by ID and size only, which lets the checks
            // below say which right entry landed in which row.
            const QJsonArray list = left
                ? QJsonArray { entry(u"x"_s, 5, false, u"l1"_s) }
                : QJsonArray { entry(u"x"_s, 5, false, u"r1"_s), entry(u"x"_s, 7, false, u"r2"_s) };
            return FakeHttpServer::Response::fromJson(QJsonObject { { u"list"_s, list } });
        });
        // Takes the connection away from the proxy that init selected. From here on the requests
        // go to the fake, and the proxy sees none of them.
        selectConnection(fake.baseUrl());
        FolderComparator comparator(u"left"_s, QString(), u"right"_s, QString());
        const auto walk = comparator.compareFolders(QString(), QString(), std::nullopt);
        const auto rows = *runTask(walk->next(), kRunMs);
        QVERIFY(rows);
        // Two rows from three entries: the one left file is set against both right files. Its 5
        // bytes differ from the 7 of r2 and equal the 5 of r1, and the expected order has r2, the
        // later in the listing, first.
        QCOMPARE(rows->size(), 2);
        QCOMPARE(rows->at(0).toItem->ID, u"r2"_s);
        QCOMPARE(rows->at(0).type, std::optional(FileComparisonType::notEqual));
        QCOMPARE(rows->at(1).toItem->ID, u"r1"_s);
        QCOMPARE(rows->at(1).type, std::optional(FileComparisonType::equal));
        // Neither duplicate may come back in a later list, for instance as a right-only row.
        QCOMPARE(*runTask(walk->next(), kRunMs), std::nullopt);
    }

    // Listings that fail, answered by a fake: "right:sub" is the subtree listing of the right "sub",
    // "right:sub/deep." the listing of that folder alone. A subtree that cannot be listed at once is listed
    // one level at a time, and only a folder that fails so is reported and marks the rows across from it.
    void failingListings_data()
    {
        QTest::addColumn<QStringList>("failing");
        QTest::addColumn<QStringList>("rows");
        QTest::addColumn<QStringList>("failed");
        // The files of both sides in the listings received: a subtree whose listing failed is counted once,
        // from its levels, and a folder that could not be listed not at all.
        QTest::addColumn<qint64>("listedFiles");
        // The full result of the small tree. The first two cases share it, because a subtree that
        // had to be listed level by level must give the same rows as one listed at once.
        const QStringList clean { u"= a.txt"_s,          u"D sub"_s,          u"= sub/x.txt"_s,       u"D sub/deep"_s,
                                  u"* sub/deep/y.txt"_s, u"D sub/deep/z <"_s, u"+ sub/deep/z/w.txt"_s };
        QTest::newRow("nothing fails") << QStringList() << clean << QStringList() << qint64(7);
        // Without the trailing dot just the recursive listing of the right "sub" fails. The level
        // listings of sub and sub/deep work, so no folder is reported, and the total stays 4 + 3 =
        // 7.
        QTest::newRow("a subtree's listing fails, its levels do not")
            << QStringList { u"right:sub"_s } << clean << QStringList() << qint64(7);
        // With the level listing of sub/deep failing too, the right y.txt is not seen: the count
        // falls to 3 + 2 = 6... the left four and the right a.txt and x.txt. What lies across from
        // sub/deep gets "?" instead of "+", at greater depth as well.
        QTest::newRow("a folder deep in a subtree cannot be listed")
            << QStringList { u"right:sub"_s, u"right:sub/deep."_s }
            << QStringList { u"= a.txt"_s,
                             u"D sub"_s,
                             u"= sub/x.txt"_s,
                             u"D sub/deep"_s,
                             u"? sub/deep/y.txt (unlisted)"_s,
                             u"D sub/deep/z < (unlisted)"_s,
                             u"? sub/deep/z/w.txt (unlisted)"_s }
            << QStringList { u"right:sub/deep"_s } << qint64(6);
        // The root is asked for as one level, hence the dot after an empty folder name. Nothing of
        // the right side is known, so the four left files are all that count, and no row may claim
        // to be one-sided.
        QTest::newRow("one side cannot be listed at all")
            << QStringList { u"right:."_s }
            << QStringList { u"? a.txt (unlisted)"_s,           u"D sub < (unlisted)"_s,
                             u"? sub/x.txt (unlisted)"_s,       u"D sub/deep < (unlisted)"_s,
                             u"? sub/deep/y.txt (unlisted)"_s,  u"D sub/deep/z < (unlisted)"_s,
                             u"? sub/deep/z/w.txt (unlisted)"_s }
            << QStringList { u"right:"_s } << qint64(4);
    }

    // Serves the small tree from a fake that refuses the named listings, then checks the rows, the
    // reported folders and the file count of one complete walk.
    void failingListings()
    {
        QFETCH(QStringList, failing);
        QFETCH(QStringList, rows);
        QFETCH(QStringList, failed);
        QFETCH(qint64, listedFiles);
        FakeHttpServer fake;
        QVERIFY(fake.listen());
        fake.setHandler([&](const FakeHttpServer::Request &request) -> std::optional<FakeHttpServer::Response> {
            if (!request.path.endsWith(u"operations/list"_s))
                return std::nullopt;
            const QJsonObject body = request.json();
            // The last character is the colon of the remote, which the keys and smallTreeListing
            // go without.
            const QString side = body.value(u"fs"_s).toString().chopped(1);
            const QString folder = body.value(u"remote"_s).toString();
            const bool recurse = body.value(u"opt"_s).toObject().value(u"recurse"_s).toBool();
            // Rebuilds the key used in the data rows: the right "sub" with recurse becomes
            // "right:sub", without it "right:sub.". Thus the two ways to list one folder can fail
            // independently.
            if (failing.contains(side + u":"_s + folder + (recurse ? QString() : u"."_s)))
                return FakeHttpServer::Response::fromJson(QJsonObject { { u"error"_s, u"cannot list"_s } }, 500);
            return FakeHttpServer::Response::fromJson(
                QJsonObject { { u"list"_s, smallTreeListing(side, folder, recurse) } });
        });
        selectConnection(fake.baseUrl());
        FolderComparator comparator(u"left"_s, QString(), u"right"_s, QString());
        const auto walk = comparator.compareFolders(QString(), QString(), std::nullopt);
        QStringList seen;
        while (const auto list = *runTask(walk->next(), kRunMs))
            seen << describeAll(*list);
        QCOMPARE(seen, rows);
        // Reported folders are named "remote:folder" without the dot, whichever request failed
        // last. The order is compared too.
        QCOMPARE(walk->failedListings(), failed);
        QCOMPARE(walk->listedFiles(), listedFiles);
    }

    // A subtree listing whose answer cannot be read as a listing is listed one level at a time, as one that
    // failed: no entry of it is taken with a wrong field or a wrong folder.
    void unreadableSubtreeAnswerIsListedByLevel_data()
    {
        QTest::addColumn<QByteArray>("answer");
        // Adds one faulty entry to an otherwise correct subtree of the right "sub". The good
        // entries around it make sure that the walk refuses the answer as a whole rather than
        // dropping just the odd entry.
        const auto withEntry = [](const QJsonObject &changed) {
            QJsonArray list = smallTreeListing(u"right"_s, u"sub"_s, true);
            list.append(changed);
            return QJsonDocument(QJsonObject { { u"list"_s, list } }).toJson(QJsonDocument::Compact);
        };
        QJsonObject sizeAsText = entry(u"sub/extra.txt"_s, 1);
        sizeAsText.insert(u"Size"_s, u"1"_s);
        QJsonObject noPath = entry(u"sub/extra.txt"_s, 1);
        noPath.remove(u"Path"_s);
        QJsonObject idAsNumber = entry(u"sub/extra.txt"_s, 1);
        idAsNumber.insert(u"ID"_s, 5);
        QJsonObject hashesAsText = entry(u"sub/extra.txt"_s, 1);
        hashesAsText.insert(u"Hashes"_s, u"abc"_s);
        // Takes out the entry of the folder sub/deep but leaves sub/deep/y.txt in, so that a file
        // remains whose parent the listing does not mention.
        QJsonArray withoutDeep;
        for (const QJsonValue item : smallTreeListing(u"right"_s, u"sub"_s, true)) {
            if (item.toObject().value(u"Path"_s).toString() != u"sub/deep"_s)
                withoutDeep.append(item);
        }
        QTest::newRow("cut off") << QByteArray(R"({"list":[{"Path":"sub/x.txt",)");
        QTest::newRow("not an object") << QByteArray("[]");
        QTest::newRow("without a list") << QByteArray(R"({"items":[]})");
        QTest::newRow("a size as text") << withEntry(sizeAsText);
        QTest::newRow("an entry without its path") << withEntry(noPath);
        QTest::newRow("an id as a number") << withEntry(idAsNumber);
        QTest::newRow("hashes as text") << withEntry(hashesAsText);
        QTest::newRow("an entry in a folder the listing lacks")
            << QJsonDocument(QJsonObject { { u"list"_s, withoutDeep } }).toJson(QJsonDocument::Compact);
    }

    // Gives the prepared answer to just one request, the recursive listing of the right "sub"; all
    // other listings are correct. The result must be the same as if that answer had been a plain
    // failure.
    void unreadableSubtreeAnswerIsListedByLevel()
    {
        QFETCH(QByteArray, answer);
        FakeHttpServer fake;
        QVERIFY(fake.listen());
        // Counts how often the bad answer went out. Without it the test would also pass if the
        // walk had not asked for the subtree at all.
        int unreadableSent = 0;
        fake.setHandler([&](const FakeHttpServer::Request &request) -> std::optional<FakeHttpServer::Response> {
            if (!request.path.endsWith(u"operations/list"_s))
                return std::nullopt;
            const QJsonObject body = request.json();
            const QString side = body.value(u"fs"_s).toString().chopped(1);
            const QString folder = body.value(u"remote"_s).toString();
            const bool recurse = body.value(u"opt"_s).toObject().value(u"recurse"_s).toBool();
            if (side == u"right"_s && folder == u"sub"_s && recurse) {
                ++unreadableSent;
                FakeHttpServer::Response response;
                response.body = answer;
                return response;
            }
            return FakeHttpServer::Response::fromJson(
                QJsonObject { { u"list"_s, smallTreeListing(side, folder, recurse) } });
        });
        selectConnection(fake.baseUrl());
        FolderComparator comparator(u"left"_s, QString(), u"right"_s, QString());
        const auto walk = comparator.compareFolders(QString(), QString(), std::nullopt);
        QStringList seen;
        while (const auto list = *runTask(walk->next(), kRunMs))
            seen << describeAll(*list);
        // Exactly one: the answer was received, and the walk turned to the levels instead of
        // asking for the same subtree again.
        QCOMPARE(unreadableSent, 1);
        QCOMPARE(seen,
                 QStringList({ u"= a.txt"_s, u"D sub"_s, u"= sub/x.txt"_s, u"D sub/deep"_s, u"* sub/deep/y.txt"_s,
                               u"D sub/deep/z <"_s, u"+ sub/deep/z/w.txt"_s }));
        // The levels could be read, so the folder counts as listed. The total of 7 below shows
        // that the refused answer added nothing: taken in as well, it would have counted its files
        // twice.
        QVERIFY(walk->failedListings().isEmpty());
        QCOMPARE(walk->listedFiles(), 7);
    }

    // Stops from within the rowsAppended handler and compares the number of listings at that
    // moment with the number after the run. Rows received up to then have to stay.
    void stopKeepsRowsAndListsNothingFurther()
    {
        const Sides sides = makeSides();
        comparetrees::TwinTreeOptions options;
        options.files = 400;
        options.filesPerFolder = 5;
        // More subfolders at the top than the walk lists ahead: some are still to be asked for at the stop.
        options.foldersPerFolder = CompareWalk::kFoldersAhead + 4;
        comparetrees::makeTwinTrees(sides.leftDir, sides.rightDir, options);

        FolderCompareController controller(sides.left, QString(), sides.right, QString());
        // Stays -1 until the stop has happened, which also keeps the handler from stopping a
        // second time.
        qsizetype listedAtStop = -1;
        connect(&controller, &FolderCompareController::rowsAppended, &controller, [&](int first, int count) {
            // first + count - 1 is the last row of the new batch. The stop waits for a batch that
            // begins after row 10 and ends in a folder row, so it falls well inside the walk.
            if (listedAtStop < 0 && controller.compareItems().at(first + count - 1).isDir && first > 10) {
                controller.stopComparison();
                listedAtStop = listings();
            }
        });
        QSignalSpy finished(&controller, &FolderCompareController::comparisonFinished);
        QVERIFY(runTask(controller.startComparison(), kRunMs));
        // A stopped comparison ends with the finished signal too, and just once; the summary's
        // stopped flag tells the two endings apart.
        QCOMPARE(finished.size(), 1);
        // Shows that the handler found its moment. If it had not, the value would still be -1.
        QVERIFY(listedAtStop > 0);
        QCOMPARE(listings(), listedAtStop);
        QVERIFY(controller.summary().stopped);
        QVERIFY(!controller.compareItems().isEmpty());
        QVERIFY(controller.isStopRequested());
        QVERIFY(!controller.isComparing());
    }

    // A large folder's rows are handed on in pieces, in order and each once; a stop between two pieces hands
    // on no further piece.
    void largeFolderRowsComeInPieces_data()
    {
        QTest::addColumn<bool>("stopAtFirstPiece");
        QTest::newRow("to the end") << false;
        QTest::newRow("stopped after the first piece") << true;
    }

    // Puts 4500 files into one flat folder, so that the size of the pieces comes from the
    // controller's limit and not from folder borders.
    void largeFolderRowsComeInPieces()
    {
        QFETCH(bool, stopAtFirstPiece);
        constexpr int files = 4500;
        const Sides sides = makeSides();
        for (const QString &dir : { sides.leftDir, sides.rightDir }) {
            // The files are opened and left empty. All pairs are then equal in size, which makes
            // the identical count the same as the number of files.
            for (int i = 0; i < files; ++i) {
                QFile file(dir + u"/f"_s + QString::number(i));
                QVERIFY(file.open(QIODevice::WriteOnly));
            }
        }
        FolderCompareController controller(sides.left, QString(), sides.right, QString());
        QList<int> pieces;
        connect(&controller, &FolderCompareController::rowsAppended, &controller, [&](int first, int count) {
            // Each piece has to begin where the previous ones ended: after pieces of 10 and 20
            // rows the next one starts at 30. A gap, an overlap or a repeated piece breaks the
            // sum. The failing check leaves just the handler, but the test is still marked as
            // failed.
            QCOMPARE(first, std::accumulate(pieces.begin(), pieces.end(), 0));
            pieces << count;
            if (stopAtFirstPiece && pieces.size() == 1)
                controller.stopComparison();
        });
        QVERIFY(runTask(controller.startComparison(), kRunMs));
        QCOMPARE(controller.summary().stopped, stopAtFirstPiece);
        // Rounds the division up. If a piece held 1000 rows, this would be (4500 + 999) / 1000 =
        // 5, the last piece holding 500.
        const qsizetype wholePieces
            = (files + FolderCompareController::rowsAtOnce - 1) / FolderCompareController::rowsAtOnce;
        // Guards the figure above: if the limit were raised until two pieces sufficed, the stop
        // between pieces would hardly be tested, and the file count here has to grow.
        QVERIFY(wholePieces > 2);
        QCOMPARE(pieces.size(), stopAtFirstPiece ? 1 : wholePieces);
        QVERIFY(*std::max_element(pieces.begin(), pieces.end()) <= FolderCompareController::rowsAtOnce);
        // The model holds just what was announced, also after a stop: rows of pieces that were not
        // handed on are not in it.
        QCOMPARE(controller.compareItems().size(), std::accumulate(pieces.begin(), pieces.end(), 0));
        if (!stopAtFirstPiece)
            QCOMPARE(controller.summary().identical, files);
    }

    // A subfolder's whole subtree comes in one listing, read apart from the level listing: every entry of
    // every row carries what the listing of its own folder alone gives it (id, name, size, time, hash),
    // names that the answer writes with escapes included.
    void subtreeEntriesEqualTheirFoldersListing_data()
    {
        QTest::addColumn<std::optional<QString>>("hashType");
        QTest::newRow("sizes only") << std::optional<QString>();
        QTest::newRow("crc32") << std::optional<QString>(u"crc32"_s);
        QTest::newRow("md5") << std::optional<QString>(u"md5"_s);
    }

    // Walks both trees once, then fetches the expected form of each entry through
    // comparewalk::listFolder and compares the two. Two readers of listings have to agree, so a
    // field added to one has to be added to the other.
    void subtreeEntriesEqualTheirFoldersListing()
    {
        QFETCH(std::optional<QString>, hashType);
        const Sides sides = makeSides();
        // The quote, backslash and tab have to be escaped in JSON, and the emoji lies outside the
        // basic plane and takes two QChars. The indexes matter: number 1 is altered on the right,
        // and number 6, the last, exists on the left only.
        const QStringList files { u"a.txt"_s,
                                  u"top/plain.bin"_s,
                                  u"top/quote \"and\" back\\slash.txt"_s,
                                  u"top/deeper/\u00e9t\u00e9 \u65e5\u672c \U0001F600.txt"_s,
                                  u"top/deeper/tab\tand <angle> & ampersand"_s,
                                  u"top/deeper/deepest/z"_s,
                                  u"other/only-left.dat"_s };
        for (int i = 0; i < files.size(); ++i) {
            // Sizes run from 10 to 16, one for each file, so an entry mixed up with another shows
            // in its size.
            write(sides.leftDir + u"/"_s + files[i], 10 + i);
            // The right side differs in content (same size) and time for some, and lacks the last.
            if (i + 1 < files.size()) {
                write(sides.rightDir + u"/"_s + files[i], 10 + i);
                // Applies to numbers 1, 3 and 5. Overwriting 4 of at least 11 bytes keeps the size
                // and changes the hash.
                if (i % 2 == 1) {
                    QFile file(sides.rightDir + u"/"_s + files[i]);
                    // ReadWrite does not truncate, unlike WriteOnly on its own. With the latter
                    // the file would shrink to 4 bytes and differ by size.
                    QVERIFY(file.open(QIODevice::ReadWrite));
                    QVERIFY(file.write(QByteArray(4, 'x')) == 4);
                    // Closing writes out the buffered bytes before the time is set. Written
                    // afterwards, they would move the modification time to the present again;
                    // setFileTime itself needs an open file, hence the second open.
                    file.close();
                    QVERIFY(file.open(QIODevice::ReadWrite));
                    QVERIFY(file.setFileTime(QDateTime(QDate(2021, 5, 6), QTime(7, 8, 9), Qt::UTC),
                                             QFileDevice::FileModificationTime));
                }
            }
        }
        FolderComparator comparator(sides.left, QString(), sides.right, QString());
        const auto walk = comparator.compareFolders(QString(), QString(), hashType);
        QList<CompareItem> rows;
        while (const auto list = *runTask(walk->next(), kRunMs))
            rows << *list;
        QVERIFY(walk->failedListings().isEmpty());

        // Each folder of each side listed alone, through the listing of one level.
        QHash<QString, QList<CompactFileItem>> levels;
        // Finds an entry's counterpart in the listing of its parent folder. Each folder is listed
        // once for each remote and kept in the map, since many entries share a parent.
        const auto levelEntry = [&](const QString &remote, const CompactFileItem &entry) -> CompactFileItem {
            // The remote belongs in the key because both sides have folders of the same path.
            const QString key = remote + u":"_s + entry.ParentPath;
            if (!levels.contains(key))
                levels.insert(key, runTask(comparewalk::listFolder(remote, entry.ParentPath, hashType), kRunMs)->items);
            for (const CompactFileItem &listed : levels.value(key)) {
                if (listed.ID == entry.ID)
                    return listed;
            }
            // An entry that the level listing lacks gives an empty item, so the comparison in the
            // loop below fails instead of the entry being passed over.
            return {};
        };
        int fileEntries = 0;
        int hashed = 0;
        for (const CompareItem &row : std::as_const(rows)) {
            // Looks at both sides of the row in the same way. A one-sided row has one of them
            // empty and is checked for the other alone.
            for (const auto &[remote, entry] :
                 { std::pair { sides.left, row.fromItem }, std::pair { sides.right, row.toItem } }) {
                if (!entry)
                    continue;
                // A copy, since the Name of a folder entry is replaced before the comparison. With
                // empty roots the path from the compared root is the same as Path.
                CompactFileItem expected = levelEntry(remote, *entry);
                // A folder row names its folder from the compared root.
                if (row.isDir)
                    expected.Name = entry->Path;
                QCOMPARE(*entry, expected);
                if (!entry->IsDir) {
                    ++fileEntries;
                    hashed += entry->Hash.has_value() ? 1 : 0;
                }
            }
        }
        // Seven files on the left and six on the right make 2 * 7 - 1 = 13. The loop has thus seen
        // all of them and did not pass for lack of rows.
        QCOMPARE(fileEntries, 2 * files.size() - 1);
        // Either each file entry has a hash or none has, depending on whether a hash type was
        // asked for.
        QCOMPARE(hashed, hashType ? fileEntries : 0);
        const QMap<QString, QChar> verdicts = comparetrees::verdictsOf(rows, QString(), QString());
        // Same size, other content.
        QCOMPARE(verdicts.value(files[1]), hashType ? u'*' : u'=');
        QCOMPARE(verdicts.value(files[6]), u'+');
    }

    // A new start while the stopped walk still waits for a listing: the rows are those of one clean walk.
    void restartAfterStopKeepsWalksApart()
    {
        const Sides sides = makeSides();
        comparetrees::TwinTreeOptions options;
        options.files = 200;
        options.filesPerFolder = 5;
        // More subfolders in the root than the walk lists ahead: the listing of the last ones is asked for only
        // once the walk has handed on the root's rows, whenever the first listings were seen. With no more than
        // it lists ahead, every listing could be asked for before the first rows were taken in.
        options.foldersPerFolder = CompareWalk::kSubtreesAhead + 2;
        comparetrees::makeTwinTrees(sides.leftDir, sides.rightDir, options);

        // A separate controller that runs undisturbed gives the rows that the restarted one has to
        // reproduce.
        FolderCompareController clean(sides.left, QString(), sides.right, QString());
        QVERIFY(runTask(clean.startComparison(), kRunMs));
        const QStringList expected = describeAll(clean.compareItems());

        FolderCompareController controller(sides.left, QString(), sides.right, QString());
        bool restarted = false;
        // Keeps the task of the second start beyond the handler that begins it, so that the test
        // can wait for it after the first one has ended.
        std::optional<QCoro::Task<>> second;
        connect(m_proxy.get(), &RecordingRcProxy::requestSeen, &controller, [&](const QString &path) {
            // The first walk is now waiting for this listing.
            if (!restarted && path == u"operations/list"_s && controller.compareItems().size() > 5) {
                // Set before the new start, because the requests of the second walk come through
                // this same handler and would otherwise restart it again.
                restarted = true;
                controller.stopComparison();
                second.emplace(controller.startComparison());
            }
        });
        QSignalSpy finished(&controller, &FolderCompareController::comparisonFinished);
        QVERIFY(runTask(controller.startComparison(), kRunMs));
        QVERIFY(restarted);
        QVERIFY(runTask(std::move(*second), kRunMs));
        // Two starts but one signal: the walk that was stopped and replaced ends without
        // announcing itself, so a listener does not take its end for that of the new comparison.
        QCOMPARE(finished.size(), 1);
        QVERIFY(!controller.summary().stopped);
        // Covers rows left over from the first walk, rows that its late answer might add, and a
        // changed order.
        QCOMPARE(describeAll(controller.compareItems()), expected);
    }

    void exclusionRules_data()
    {
        QTest::addColumn<QStringList>("rules");
        QTest::addColumn<QStringList>("rows");
        QTest::addColumn<qint64>("excluded");
        // The sides hold five .tmp files: a.tmp and sub/x.tmp on both, only.tmp on the left. The
        // excluded figure counts files of each side and not rows, so it is 5, although just three
        // rows disappear.
        const QString tmp = ruleText(ExcludeRuleType::customRule, u"*.tmp"_s, true);
        QTest::newRow("ticked *.tmp") << QStringList { tmp }
                                      << QStringList { u"= big.bin"_s, u"= keep.txt"_s, u"+ over.bin"_s, u"D sub"_s,
                                                       u"= sub/deep.txt"_s }
                                      << qint64(5);
        QTest::newRow("unticked *.tmp is not in force")
            << QStringList { ruleText(ExcludeRuleType::customRule, u"*.tmp"_s, false) }
            << QStringList { u"= a.tmp"_s,    u"= big.bin"_s, u"= keep.txt"_s,     u"+ only.tmp"_s,
                             u"+ over.bin"_s, u"D sub"_s,     u"= sub/deep.txt"_s, u"= sub/x.tmp"_s }
            << qint64(0);
        // The limit adds over.bin to the five .tmp files, which makes 6. The .tmp files are caught
        // by two rules here and still count once each.
        QTest::newRow("10 MB limit: exactly the limit stays, one byte more goes")
            << QStringList { ruleText(ExcludeRuleType::maxSize, u"maxSize"_s, true, 10), tmp,
                             ruleText(ExcludeRuleType::existRule, u"*.tmp"_s, false) }
            << QStringList { u"= big.bin"_s, u"= keep.txt"_s, u"D sub"_s, u"= sub/deep.txt"_s } << qint64(6);
        // The tick matters for size and custom rules but not for existRule: over.bin stays, while
        // the .tmp files go although the rule is stored unticked.
        QTest::newRow("unticked size rule, category rule always in force")
            << QStringList { ruleText(ExcludeRuleType::maxSize, u"maxSize"_s, false, 10),
                             ruleText(ExcludeRuleType::existRule, u"*.tmp"_s, false) }
            << QStringList { u"= big.bin"_s, u"= keep.txt"_s, u"+ over.bin"_s, u"D sub"_s, u"= sub/deep.txt"_s }
            << qint64(5);
    }

    // Builds the same tree for each row and changes only the stored rules. They are stored before
    // the start, which is when the controller takes them in.
    void exclusionRules()
    {
        QFETCH(QStringList, rules);
        QFETCH(QStringList, rows);
        QFETCH(qint64, excluded);
        const Sides sides = makeSides();
        for (const QString &side : { sides.leftDir, sides.rightDir }) {
            write(side + u"/a.tmp"_s, 1);
            write(side + u"/keep.txt"_s, 1);
            write(side + u"/big.bin"_s, 10 * 1048576);
            write(side + u"/sub/deep.txt"_s, 1);
            write(side + u"/sub/x.tmp"_s, 1);
        }
        write(sides.leftDir + u"/only.tmp"_s, 1);
        // 10485761 bytes, one above the 10485760 of big.bin, so the two files stand on either side
        // of the 10 MB limit.
        write(sides.leftDir + u"/over.bin"_s, 10 * 1048576 + 1);
        storeRules(m_world->preferences(), rules);

        FolderCompareController controller(sides.left, QString(), sides.right, QString());
        QVERIFY(runTask(controller.startComparison(), kRunMs));
        QStringList seen = describeAll(controller.compareItems());
        QCOMPARE(seen, rows);
        QCOMPARE(controller.excludedCount(), excluded);
        QCOMPARE(controller.summary().unreadableRules, 0);
    }

    // Roots whose names share a prefix: a right-only file is matched against the right root, not against
    // the left root that its path happens to begin with.
    void exclusionBaseIsTheEntrysOwnRoot()
    {
        const Sides sides = makeSides();
        write(sides.leftDir + u"/photos/keep.txt"_s, 1);
        write(sides.leftDir + u"/photos_backup/keep.txt"_s, 1);
        write(sides.leftDir + u"/photos_backup/a.jpg"_s, 1);
        write(sides.leftDir + u"/photos_backup/b/a.jpg"_s, 1);
        // The leading slash ties the pattern to the compared root. Below photos_backup the first
        // a.jpg matches and b/a.jpg does not; measured from "photos" the first would become
        // "_backup/a.jpg" and slip through.
        storeRules(m_world->preferences(), { ruleText(ExcludeRuleType::customRule, u"/a.jpg"_s, true) });

        // Both sides are on one remote with different paths, which is a valid comparison. Just the
        // same remote with the same path is refused.
        FolderCompareController controller(sides.left, u"photos"_s, sides.left, u"photos_backup"_s);
        QVERIFY(runTask(controller.startComparison(), kRunMs));
        QCOMPARE(describeAll(controller.compareItems()),
                 (QStringList { u"= photos/keep.txt"_s, u"D b >"_s, u"- photos_backup/b/a.jpg"_s }));
        // The one excluded file is photos_backup/a.jpg. The rows confirm that the file of the same
        // name one level down stayed.
        QCOMPARE(controller.excludedCount(), qint64(1));
    }

    // A folder that cannot be listed (here: gone between its parent's listing and its own) makes no
    // one-sided rows: the entries across from it come without a verdict, are not counted as changes, and
    // the completion message names the folder.
    void unlistedFolderIsNotOneSided()
    {
        const Sides sides = makeSides();
        for (const QString &side : { sides.leftDir, sides.rightDir }) {
            write(side + u"/a.txt"_s, 1);
            write(side + u"/sub/x.txt"_s, 1);
            write(side + u"/sub/deep/y.txt"_s, 1);
        }
        write(sides.rightDir + u"/only.txt"_s, 1);

        FolderCompareController controller(sides.left, QString(), sides.right, QString());
        // The handler runs inside the signal, so the right sub is gone before the controller goes
        // on. By then the root has been listed, which is why "D sub" appears without a side mark
        // while the rows below it are unlisted.
        connect(&controller, &FolderCompareController::rowsAppended, &controller, [&](int first, int count) {
            for (int index = first; index < first + count; ++index) {
                if (controller.compareItems().at(index).isDir)
                    QDir(sides.rightDir + u"/sub"_s).removeRecursively();
            }
        });
        QVERIFY(runTask(controller.startComparison(), kRunMs));
        QCOMPARE(describeAll(controller.compareItems()),
                 (QStringList { u"= a.txt"_s, u"- only.txt"_s, u"D sub"_s, u"? sub/x.txt (unlisted)"_s,
                                u"D sub/deep < (unlisted)"_s, u"? sub/deep/y.txt (unlisted)"_s }));
        const CompareSummary &summary = controller.summary();
        QCOMPARE(summary.failedListings, QStringList { sides.right + u":sub"_s });
        QCOMPARE(summary.leftOnly, qint64(0));
        // The one right-only file is only.txt in the root, which was listed on both sides. It
        // shows that real one-sided files still count next to a folder that failed.
        QCOMPARE(summary.rightOnly, qint64(1));
        // a.txt, sub/x.txt and sub/deep/y.txt: the files of the left count even where they have no
        // verdict.
        QCOMPARE(controller.leftFileCount(), qint64(3));
        QVERIFY(controller.folderSizeList().isEmpty());
        const QString message = FolderCompareController::completionMessage(*m_en, summary);
        QVERIFY2(message.contains(m_en->compareFoldersNotListed(sides.right + u":sub"_s)), qPrintable(message));
        QVERIFY(message.startsWith(m_en->leftRightOnlyFiles(0, 1)));
    }

    // Compares twice with one controller. The first run loads a good list of rules; the second
    // finds a list with one entry of a type it does not know and has to go on with the first list
    // as a whole.
    void unreadableRulesKeepTheLoadedOnesAndSaySo()
    {
        const Sides sides = makeSides();
        write(sides.leftDir + u"/a.tmp"_s, 1);
        write(sides.leftDir + u"/b.txt"_s, 1);
        storeRules(m_world->preferences(), { ruleText(ExcludeRuleType::customRule, u"*.tmp"_s, true) });
        FolderCompareController controller(sides.left, QString(), sides.right, QString());
        QVERIFY(runTask(controller.startComparison(), kRunMs));
        QCOMPARE(describeAll(controller.compareItems()), QStringList { u"+ b.txt"_s });

        // The *.txt rule is readable and would be usable by itself. It is there to show that a new
        // list is taken completely or not at all.
        storeRules(m_world->preferences(),
                   { ruleText(ExcludeRuleType::customRule, u"*.txt"_s, true),
                     u"{\"type\":\"otherRule\",\"rule\":\"x\",\"isChecked\":true,\"size\":0}"_s });
        QVERIFY(runTask(controller.startComparison(), kRunMs));
        // Still b.txt: *.tmp is in force and *.txt is not. Had the readable half of the new list
        // been taken, the row would be a.tmp instead.
        QCOMPARE(describeAll(controller.compareItems()), QStringList { u"+ b.txt"_s });
        // Counts the entries that could not be read, one of the two stored, and makes the
        // completion message mention the filters.
        QCOMPARE(controller.summary().unreadableRules, 1);
        QVERIFY(FolderCompareController::completionMessage(*m_en, controller.summary())
                    .contains(m_en->compareFiltersUnreadable()));
    }

    void refusedStarts_data()
    {
        // "L" and "R" stand for the remotes of the test, whose names are not known until makeSides
        // has run; the test function puts them in.
        QTest::addColumn<QString>("leftRemote");
        QTest::addColumn<QString>("rightRemote");
        QTest::addColumn<QString>("rightPath");
        QTest::addColumn<QStringList>("rules");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("message");
        // The right remote is empty and falls back to the left's, so both sides mean the root of
        // one remote.
        QTest::newRow("same remote and path")
            << u"L"_s << QString() << QString() << QStringList() << int(CompareFailureKind::sameFolder)
            << u"To perform a comparison, you must select two different remotes and paths."_s;
        // The name is given with its colon, and the message shows it without.
        QTest::newRow("a remote that is not configured")
            << u"L"_s << u"nosuch:"_s << QString() << QStringList() << int(CompareFailureKind::remoteNotFound)
            << u"The remote nosuch cannot be found. Nothing was compared."_s;
        // The pattern is stored without trouble and turned down when the comparison starts. The
        // message is the filter's own, with the pattern in it.
        QTest::newRow("a pattern the filter refuses")
            << u"L"_s << u"R"_s << QString()
            << QStringList { ruleText(ExcludeRuleType::customRule, u"a{b{c}}"_s, true) }
            << int(CompareFailureKind::badFilterRule) << u"Can't nest '{' '}' in glob a{b{c}}"_s;
    }

    // A refusal is not an error of the task: it runs to its end, and the reason is found in the
    // comparisonFailed signal and in failure().
    void refusedStarts()
    {
        QFETCH(QString, leftRemote);
        QFETCH(QString, rightRemote);
        QFETCH(QString, rightPath);
        QFETCH(QStringList, rules);
        QFETCH(int, kind);
        QFETCH(QString, message);
        const Sides sides = makeSides();
        write(sides.leftDir + u"/a.txt"_s, 1);
        storeRules(m_world->preferences(), rules);
        const auto name = [&sides](const QString &text) {
            return text == u"L"_s ? sides.left : (text == u"R"_s ? sides.right : text);
        };
        FolderCompareController controller(name(leftRemote), QString(), name(rightRemote), rightPath);
        QSignalSpy failed(&controller, &FolderCompareController::comparisonFailed);
        QSignalSpy finished(&controller, &FolderCompareController::comparisonFinished);
        // Forgets the requests made so far, so that the zero further down speaks of the refused
        // start alone.
        m_proxy->clear();
        QVERIFY(runTask(controller.startComparison(), kRunMs));
        QCOMPARE(failed.size(), 1);
        // A refused start sends the failed signal and not the finished one, so a listener gets one
        // of the two.
        QCOMPARE(finished.size(), 0);
        QCOMPARE(int(controller.failure().kind), kind);
        QVERIFY(!controller.isComparing());
        QVERIFY(controller.compareItems().isEmpty());
        // The refusal comes before the first listing, also for a bad filter pattern, where both
        // remotes exist and could have been listed.
        QCOMPARE(listings(), 0);
        QCOMPARE(FolderCompareController::failureMessage(*m_en, controller.failure()), message);
    }

    // A side without a folder (a panel without a tab gives neither a remote nor a path; the right side
    // would take the left's remote with an empty path, the root of a remote or of the whole machine) is
    // asked for before anything is sized or listed. rclone here is a fake that answers every listing
    // empty: whatever the code asks for, no real folder is walked. The last row, a right side with a path
    // but no remote, is compared on the left's remote and is listed.
    void sideWithoutFolderIsAskedFor_data()
    {
        // "L", "R", "LDIR" and "RDIR" are replaced by the remotes and folders of the test, as
        // these exist only once makeSides has run.
        QTest::addColumn<QString>("leftRemote");
        QTest::addColumn<QString>("leftPath");
        QTest::addColumn<QString>("rightRemote");
        QTest::addColumn<QString>("rightPath");
        QTest::addColumn<int>("kind");
        QTest::newRow("a local folder, no right side")
            << u"/"_s << u"LDIR"_s << QString() << QString() << int(CompareFailureKind::noRightFolder);
        QTest::newRow("a remote folder, no right side")
            << u"L"_s << u"/sub"_s << QString() << QString() << int(CompareFailureKind::noRightFolder);
        QTest::newRow("no left side, a local folder on the right")
            << QString() << QString() << u"/"_s << u"RDIR"_s << int(CompareFailureKind::noLeftFolder);
        QTest::newRow("a left path without a remote")
            << QString() << u"/sub"_s << u"R"_s << QString() << int(CompareFailureKind::noLeftFolder);
        // The counterpart to the refusals: a right path by itself is enough, because the remote
        // can be taken from the left. With no path either, it would be the root of the left
        // remote, which the rows above refuse.
        QTest::newRow("a right path on the left's remote")
            << u"L"_s << u"/sub"_s << QString() << u"/other"_s << int(CompareFailureKind::none);
    }

    // Runs one start and looks at what reached the server. For a refused row it then sets the
    // absent side on the same controller and starts again, as a user would.
    void sideWithoutFolderIsAskedFor()
    {
        QFETCH(QString, leftRemote);
        QFETCH(QString, leftPath);
        QFETCH(QString, rightRemote);
        QFETCH(QString, rightPath);
        QFETCH(int, kind);
        const Sides sides = makeSides();
        const auto name = [&sides](const QString &text) {
            return text == u"L"_s ? sides.left : (text == u"R"_s ? sides.right : text);
        };
        const auto path = [&sides](const QString &text) {
            return text == u"LDIR"_s ? sides.leftDir : (text == u"RDIR"_s ? sides.rightDir : text);
        };
        // The fake comes after makeSides, which needs the real rclone to create the aliases and to
        // load the remote list.
        FakeHttpServer fake;
        QVERIFY(fake.listen());
        fake.setHandler([](const FakeHttpServer::Request &) -> std::optional<FakeHttpServer::Response> {
            return FakeHttpServer::Response::fromJson(QJsonObject { { u"list"_s, QJsonArray() } });
        });
        selectConnection(fake.baseUrl());
        FolderCompareController controller(name(leftRemote), path(leftPath), name(rightRemote), path(rightPath));
        QSignalSpy failed(&controller, &FolderCompareController::comparisonFailed);
        QVERIFY(runTask(controller.startComparison(), kRunMs));
        // Gathers only requests for file operations, with their bodies for the failure message.
        // Other requests, such as for settings, would not touch a folder and are not counted.
        QStringList operations;
        for (const FakeHttpServer::Request &request : fake.requests()) {
            if (request.path.startsWith(u"/operations/"_s))
                operations << request.path.mid(1) + u" "_s + QString::fromUtf8(request.body);
        }
        // The row that may run ends here: no failure, and at least one listing asked for. The rest
        // of the function is about refused starts.
        if (kind == int(CompareFailureKind::none)) {
            QCOMPARE(failed.size(), 0);
            QVERIFY2(!operations.filter(u"operations/list"_s).isEmpty(), qPrintable(operations.join(u'\n')));
            return;
        }
        QCOMPARE(failed.size(), 1);
        QCOMPARE(int(controller.failure().kind), kind);
        // The list covers sizes as well as listings, so a refusal that first asks for a folder's
        // size fails here.
        QVERIFY2(operations.isEmpty(), qPrintable(operations.join(u'\n')));
        QVERIFY(!controller.isComparing());
        QVERIFY(controller.compareItems().isEmpty());
        const QString message = FolderCompareController::failureMessage(*m_en, controller.failure());
        QCOMPARE(message,
                 kind == int(CompareFailureKind::noLeftFolder) ? m_en->compareChooseLeftFolder()
                                                               : m_en->compareChooseRightFolder());
        QVERIFY(message.startsWith(kind == int(CompareFailureKind::noLeftFolder) ? u"The left side has no folder."_s
                                                                                 : u"The right side has no folder."_s));

        // A folder set for the side (picked on the path bar) lets the comparison run.
        if (kind == int(CompareFailureKind::noLeftFolder)) {
            controller.setLeftRemoteName(sides.left);
            controller.setLeftPath(u"/sub"_s);
        } else {
            controller.setRightRemoteName(sides.right);
            controller.setRightPath(u"/sub"_s);
        }
        QVERIFY(runTask(controller.startComparison(), kRunMs));
        // Still the one failure of the first start, so the second was accepted. The listing below
        // shows that it really went to work.
        QCOMPARE(failed.size(), 1);
        QVERIFY(fake.requestCount(u"operations/list"_s) > 0);
    }

    // An empty last column means that no hash is chosen. The local sides have no hash list of
    // their own, so the local rows depend on the flag alone.
    void hashChoice_data()
    {
        QTest::addColumn<bool>("leftLocal");
        QTest::addColumn<QStringList>("leftHashes");
        QTest::addColumn<bool>("rightLocal");
        QTest::addColumn<QStringList>("rightHashes");
        QTest::addColumn<QString>("hash");
        const QStringList none;
        QTest::newRow("both local") << true << none << true << none << u"crc32"_s;
        // The local side goes along with what the remote offers. Without crc32 that is the first
        // in the remote's list, sha1, although md5 is there too.
        QTest::newRow("local and a remote without crc32")
            << true << none << false << QStringList { u"sha1"_s, u"md5"_s } << u"sha1"_s;
        // crc32 stands second in the remote's list and is still taken, so it goes before the order
        // of the list.
        QTest::newRow("a remote with crc32 and local")
            << false << QStringList { u"md5"_s, u"crc32"_s } << true << none << u"crc32"_s;
        // Between two remotes md5 wins although the left lists sha1 first; the order of the left
        // list decides only when md5 is not common to both.
        QTest::newRow("md5 in common before others")
            << false << QStringList { u"sha1"_s, u"md5"_s } << false << QStringList { u"md5"_s, u"sha1"_s } << u"md5"_s;
        // x comes first on the left but is absent on the right, so the choice moves on to y.
        QTest::newRow("first of the left's that the right lists")
            << false << QStringList { u"x"_s, u"y"_s } << false << QStringList { u"y"_s } << u"y"_s;
        QTest::newRow("nothing in common")
            << false << QStringList { u"x"_s } << false << QStringList { u"y"_s } << QString();
        QTest::newRow("a remote without hashes") << false << none << false << QStringList { u"md5"_s } << QString();
    }

    void hashChoice()
    {
        QFETCH(bool, leftLocal);
        QFETCH(QStringList, leftHashes);
        QFETCH(bool, rightLocal);
        QFETCH(QStringList, rightHashes);
        QFETCH(QString, hash);
        // Builds a remote in memory with just the flag and the hash list set, so the choice is
        // tested without asking rclone for anything.
        const auto item = [](bool local, const QStringList &hashes) {
            RemoteItem remote(u"r"_s, local ? u"local"_s : u"s3"_s);
            remote.isLocal = local;
            RemoteFsInfo info;
            info.hashes = hashes;
            remote.fsInfo = info;
            return remote;
        };
        const std::optional<QString> chosen
            = FolderCompareController::chooseHashType(item(leftLocal, leftHashes), item(rightLocal, rightHashes));
        QCOMPARE(chosen.value_or(QString()), hash);
    }

    // Checks the per-side figures through a whole comparison, while extensionsOfNames tests the
    // rule for a single name directly.
    void extensionStatisticsCountFilesOfEachSide()
    {
        const Sides sides = makeSides();
        // a.JPG and b.jpg fall together as jpg. "c" has no dot and "d." has nothing after it,
        // which gives two without an extension, and of "e.Tar.GZ" only the last part counts.
        for (const QString &file : { u"a.JPG"_s, u"b.jpg"_s, u"sub/c"_s, u"d."_s, u"sub/e.Tar.GZ"_s })
            write(sides.leftDir + u"/"_s + file, 3);
        for (const QString &file : { u"a.JPG"_s, u"f.gz"_s, u"g.txt"_s })
            write(sides.rightDir + u"/"_s + file, 3);
        FolderCompareController controller(sides.left, QString(), sides.right, QString());
        QVERIFY(runTask(controller.startComparison(), kRunMs));
        // By lower-case extension; the folder "sub" counts on neither side.
        const QMap<QString, qint64> left { { u"jpg"_s, 2 }, { u"(no ext)"_s, 2 }, { u"gz"_s, 1 } };
        // Each side is counted by itself: a.JPG, present on both, adds one to each, and f.gz does
        // not touch the left figures.
        const QMap<QString, qint64> right { { u"jpg"_s, 1 }, { u"gz"_s, 1 }, { u"txt"_s, 1 } };
        QCOMPARE(controller.leftExtensionStats(), left);
        QCOMPARE(controller.rightExtensionStats(), right);
    }

    // The text after the last dot in lower case. Without a dot, or with nothing after it, the
    // fixed label "(no ext)" is given, which is also the key in the statistics.
    void extensionsOfNames()
    {
        QCOMPARE(FolderCompareController::extensionOf(u"photo.JPG"_s), u"jpg"_s);
        QCOMPARE(FolderCompareController::extensionOf(u"archive.tar.gz"_s), u"gz"_s);
        QCOMPARE(FolderCompareController::extensionOf(u"README"_s), u"(no ext)"_s);
        QCOMPARE(FolderCompareController::extensionOf(u"name."_s), u"(no ext)"_s);
    }
};

// Creates a QCoreApplication, so the tests have an event loop for network and signals but need no
// display. The .moc include below is needed because the class with Q_OBJECT is declared in a
// source file.
QTEST_GUILESS_MAIN(tst_FolderCompare)
#include "tst_FolderCompare.moc"
