/*
 * Checks the compare window's rules and its row list model on hand-built rows, without a window, a
 * daemon or a disk. Small builders make the rows, and each slot ending in _data fills the table
 * that Qt Test feeds, line by line, to the slot of the same name. Visibility rules write a flag
 * into each row, and allPositions turns those flags into the ascending list of row indexes on
 * show. The selection and folder rules then speak of positions in that list, which differ from row
 * indexes as soon as a row is hidden. Two tests replay rows arriving in pieces and compare the
 * incremental result with one worked out afresh.
 */
#include "controller/compare/TransferItemsNotifier.h"
#include "l10n/AppLocalizations.h"
#include "l10n/AppLocalizationsFrame.h"
#include "util/FileSizeFormatter.h"
#include "view/compare/CompareRowsModel.h"
#include "view/compare/CompareRules.h"

#include <QAbstractItemModelTester>
#include <QTest>

#include <memory>

using namespace Qt::Literals::StringLiterals;

namespace {

// The path doubles as the ID. A file's name is the last part of its path, so "music/a.mp3" gives
// "a.mp3", while a folder keeps its whole path as name, so "music/live" stays "music/live".
CompactFileItem entry(const QString &path, qint64 size = 10, bool isDir = false)
{
    CompactFileItem item;
    item.ID = path;
    item.Path = path;
    item.Name = isDir ? path : path.section(u'/', -1);
    item.Size = size;
    item.IsDir = isDir;
    return item;
}

// The wanted type is never set; it follows in CompareItem from the entries given. One side missing
// makes a copy towards it, two like entries are equal, and the default case makes the right file
// one byte larger (10 against 11) so that the pair differs.
CompareItem fileRow(FileComparisonType type, const QString &path, qint64 size = 10)
{
    switch (type) {
    case FileComparisonType::copyToRight:
        return CompareItem(entry(path, size), std::nullopt);
    case FileComparisonType::copyToLeft:
        return CompareItem(std::nullopt, entry(path, size));
    case FileComparisonType::equal:
        return CompareItem(entry(path, size), entry(path, size));
    default:
        return CompareItem(entry(path, size), entry(path, size + 1));
    }
}

// The entries carry size -1, and the last constructor argument marks the row as a folder. Clearing
// one flag gives a folder that exists on one side only, as docs does in the visibility tests.
CompareItem folderRow(const QString &path, bool left = true, bool right = true)
{
    return CompareItem(left ? std::optional(entry(path, -1, true)) : std::nullopt,
                       right ? std::optional(entry(path, -1, true)) : std::nullopt, true);
}

// Reads the visible flags as they stand, so it must be called again after a rule or a test has
// changed them. The result is ascending, and an element's place in it is the row's position on
// screen.
QList<int> allPositions(const QList<CompareItem> &rows)
{
    QList<int> visible;
    for (int i = 0; i < rows.size(); ++i) {
        if (rows[i].visible)
            visible.append(i);
    }
    return visible;
}

// Completed includes the failed ones: a run of 4 with 4 completed and 1 failed has copied 3.
TransferItemsInfo runOf(int count, int completed, int failed)
{
    TransferItemsInfo info;
    info.totalCount = count;
    info.totalCompleteCount = completed;
    info.totalErrorCount = failed;
    return info;
}

} // namespace

// These types travel as test columns through Qt's meta-type system; CompareItem is there for the
// columns that hold a list of rows. The macro specialises a Qt template, so it stands at file
// scope, outside the unnamed namespace.
Q_DECLARE_METATYPE(std::optional<QString>)
Q_DECLARE_METATYPE(std::optional<int>)
Q_DECLARE_METATYPE(comparerules::Selection)
Q_DECLARE_METATYPE(CompareItem)

// The compare window's plain rules as tables: texts, time and speed, where a copy goes, which rows show,
// the selection and the jumps among changed folders.
class tst_CompareRules : public QObject
{
    Q_OBJECT

    std::unique_ptr<AppLocalizations> m_en = AppLocalizationsFrame::forLocaleName(u"en");

private Q_SLOTS:
    // The rule takes the source file's folder, removes the root it was compared under and puts the
    // rest below the other root. "pictures/photos/photo.jpg" under "/pictures" leaves "photos",
    // which lands in "/backup/photos". An empty optional means that the file does not lie under
    // the root, so there is no destination.
    void copyDestinationFolder_data()
    {
        QTest::addColumn<QString>("sourcePath");
        QTest::addColumn<QString>("fromRoot");
        QTest::addColumn<QString>("toRoot");
        QTest::addColumn<bool>("caseInsensitive");
        QTest::addColumn<std::optional<QString>>("expected");
        QTest::newRow("photo into the backup") << u"pictures/photos/photo.jpg"_s << u"/pictures"_s << u"/backup"_s
                                               << false << std::optional(u"/backup/photos"_s);
        // Only the leading "base" may go: the same letters inside "database" have to survive.
        QTest::newRow("root text inside the folder name")
            << u"/base/database/data"_s << u"/base"_s << u"/copy"_s << false << std::optional(u"/copy/database"_s);
        QTest::newRow("trailing slashes") << u"pictures/photos/photo.jpg"_s << u"pictures/"_s << u"/backup/"_s << false
                                          << std::optional(u"/backup/photos"_s);
        QTest::newRow("file at the root")
            << u"pictures/photo.jpg"_s << u"/pictures"_s << u"/backup"_s << false << std::optional(u"/backup"_s);
        QTest::newRow("empty roots") << u"photos/2020/photo.jpg"_s << QString() << QString() << false
                                     << std::optional(u"/photos/2020"_s);
        QTest::newRow("empty left root") << u"photos/photo.jpg"_s << QString() << u"backup"_s << false
                                         << std::optional(u"/backup/photos"_s);
        // A root matches whole path parts. "pictures2" begins with the text "pictures" but is
        // another folder, so no destination may come out.
        QTest::newRow("root only a text prefix")
            << u"pictures2/a/photo.jpg"_s << u"/pictures"_s << u"/backup"_s << false << std::optional<QString>();
        // Backslashes in either root count as separators, and the result uses forward slashes with
        // one in front, even before a drive letter.
        QTest::newRow("backslashes") << u"Users/me/Pictures/photos/p.jpg"_s << u"\\Users\\me\\Pictures"_s
                                     << u"D:\\backup"_s << true << std::optional(u"/D:/backup/photos"_s);
        // This line and the next differ only in the case flag: "Pictures" matches "/pictures" with
        // it and is refused without it.
        QTest::newRow("case on windows") << u"Pictures/photos/p.jpg"_s << u"/pictures"_s << u"/backup"_s << true
                                         << std::optional(u"/backup/photos"_s);
        QTest::newRow("case elsewhere") << u"Pictures/photos/p.jpg"_s << u"/pictures"_s << u"/backup"_s << false
                                        << std::optional<QString>();
    }

    void copyDestinationFolder()
    {
        QFETCH(QString, sourcePath);
        QFETCH(QString, fromRoot);
        QFETCH(QString, toRoot);
        QFETCH(bool, caseInsensitive);
        QFETCH(std::optional<QString>, expected);
        QCOMPARE(comparerules::copyDestinationFolder(sourcePath, fromRoot, toRoot, caseInsensitive), expected);
    }

    // The first number is left, right and excluded rows together, the second the expected total.
    // While comparing, the text says "Retrieving"; afterwards it depends on whether the sum has
    // reached the total.
    void progressText_data()
    {
        QTest::addColumn<bool>("comparing");
        QTest::addColumn<qint64>("left");
        QTest::addColumn<qint64>("right");
        QTest::addColumn<qint64>("excluded");
        QTest::addColumn<qint64>("total");
        QTest::addColumn<QString>("expected");
        QTest::newRow("before any row") << true << 0LL << 0LL << 0LL << 0LL << u"Retrieving data... (0 / 0)"_s;
        QTest::newRow("total arriving") << true << 3LL << 2LL << 0LL << 40LL << u"Retrieving data... (5 / 40)"_s;
        QTest::newRow("stopped") << false << 3LL << 2LL << 0LL << 40LL << u"Data retrieved (5 / 40 compared)"_s;
        QTest::newRow("complete") << false << 3LL << 2LL << 0LL << 5LL << u"All data retrieved (5 / 5 compared)"_s;
        // A total that lags behind the rows is raised to their number: 3 + 2 = 5 rows against a
        // total of 1 reads 5 / 5, never 5 / 1.
        QTest::newRow("total below the rows")
            << false << 3LL << 2LL << 0LL << 1LL << u"All data retrieved (5 / 5 compared)"_s;
        // Filtered rows count as compared, 3 + 2 + 3 = 8, and are named again at the end.
        QTest::newRow("filtered") << false << 3LL << 2LL << 3LL << 8LL
                                  << u"All data retrieved (8 / 8 compared), 3 filtered out"_s;
    }

    void progressText()
    {
        QFETCH(bool, comparing);
        QFETCH(qint64, left);
        QFETCH(qint64, right);
        QFETCH(qint64, excluded);
        QFETCH(qint64, total);
        QFETCH(QString, expected);
        QCOMPARE(comparerules::progressText(*m_en, comparing, left, right, excluded, total), expected);
    }

    // Remaining time is (total - received) / speed in whole seconds, written as hours, minutes and
    // seconds. 3725 bytes at 1 B/s take 3600 + 120 + 5 seconds, hence 01:02:05. The same speed is
    // also formatted on its own, in steps of 1024.
    void remainingTimeAndSpeed_data()
    {
        QTest::addColumn<qint64>("total");
        QTest::addColumn<qint64>("received");
        QTest::addColumn<double>("speed");
        QTest::addColumn<QString>("time");
        QTest::addColumn<QString>("speedText");
        QTest::newRow("an hour and more") << 3725LL << 0LL << 1.0 << u"01:02:05"_s << u"1.00 B/s"_s;
        // Hours do not roll over into days: 180122 / 2 = 90061 seconds, which is 25 hours, 1
        // minute and 1 second.
        QTest::newRow("hours unlimited") << 90061LL * 2 << 0LL << 2.0 << u"25:01:01"_s << u"2.00 B/s"_s;
        // Nine of ten parts are left at one part a second, so 9 seconds; 1572864 / 1048576 gives
        // the 1.50.
        QTest::newRow("megabytes") << 1572864LL * 10 << 1572864LL << 1572864.0 << u"00:00:09"_s << u"1.50 MB/s"_s;
        QTest::newRow("kilobytes") << 4096LL << 0LL << 2048.0 << u"00:00:02"_s << u"2.00 kB/s"_s;
        QTest::newRow("just below a kilobyte") << 1023LL << 0LL << 1023.0 << u"00:00:01"_s << u"1023.00 B/s"_s;
        // A speed of zero must not be divided by, and a received count above the total must not
        // give a negative time; both read as zero.
        QTest::newRow("no speed") << 100LL << 0LL << 0.0 << u"00:00:00"_s << u"0.00 B/s"_s;
        QTest::newRow("received beyond the total") << 100LL << 200LL << 5.0 << u"00:00:00"_s << u"5.00 B/s"_s;
        // Here the division works but yields about 1e300 seconds, far beyond any integer type, so
        // dashes stand in for the time.
        QTest::newRow("next to no speed") << 1LL << 0LL << 1e-300 << u"--:--:--"_s << u"0.00 B/s"_s;
    }

    void remainingTimeAndSpeed()
    {
        QFETCH(qint64, total);
        QFETCH(qint64, received);
        QFETCH(double, speed);
        QFETCH(QString, time);
        QFETCH(QString, speedText);
        QCOMPARE(comparerules::remainingTime(total, received, speed), time);
        QCOMPARE(FileSizeFormatter::transferSpeed(speed), speedText);
    }

    // All runs have 4 items. While copying, the number shown is the item being worked on,
    // completed + 1, so 0 reads 1/4 and 3 reads 4/4. Once all are completed it is the number
    // copied, completed - failed: 4 - 1 = 3 gives "3/4, 1 errors.", and 4 - 3 = 1 gives "1/4, 3
    // Cancel." for a cancelled run.
    void transferStatus_data()
    {
        QTest::addColumn<int>("completed");
        QTest::addColumn<int>("failed");
        QTest::addColumn<bool>("cancelled");
        QTest::addColumn<QString>("expected");
        QTest::newRow("preparing") << 0 << 0 << false << u"Copying 1/4 items.."_s;
        QTest::newRow("under way") << 3 << 1 << false << u"Copying 4/4 items.."_s;
        QTest::newRow("all copied") << 4 << 0 << false << u"4/4 copied."_s;
        QTest::newRow("one failed") << 4 << 1 << false << u"3/4, 1 errors."_s;
        QTest::newRow("cancelled after one") << 4 << 3 << true << u"1/4, 3 Cancel."_s;
    }

    void transferStatus()
    {
        QFETCH(int, completed);
        QFETCH(int, failed);
        QFETCH(bool, cancelled);
        QFETCH(QString, expected);
        QCOMPARE(comparerules::transferStatus(*m_en, runOf(4, completed, failed), cancelled), expected);
    }

    // With no operation the text only counts the selected rows. With one it counts the rows the
    // operation can act on and adds up the sizes of the files it would copy or delete. The
    // operation is passed as an int and cast back in the test.
    void selectionStatus_data()
    {
        QTest::addColumn<int>("operation");
        QTest::addColumn<QList<int>>("selected");
        QTest::addColumn<QString>("expected");
        using Op = FileOperationType;
        QTest::newRow("nothing") << int(Op::none) << QList<int>() << QString();
        QTest::newRow("one") << int(Op::none) << QList<int> { 1 } << u"1 item selected."_s;
        QTest::newRow("three") << int(Op::none) << QList<int> { 0, 1, 2 } << u"3 items selected."_s;
        // Row 1 exists only on the right and drops out, leaving 1 KB + 2 KB. Copying left drops
        // row 0 instead and gives 3 KB + 2 KB = 5 KB.
        QTest::newRow("copy right of three")
            << int(Op::copyToRight) << QList<int> { 0, 1, 2 } << u"Copy 2 items to right. (3 KB)"_s;
        QTest::newRow("copy left of three")
            << int(Op::copyToLeft) << QList<int> { 0, 1, 2 } << u"Copy 2 items to left. (5 KB)"_s;
        // Row 1 has no left file, so three of the four rows count: 1 + 2 + 4 = 7 KB.
        QTest::newRow("delete left") << int(Op::deleteLeftSide) << QList<int> { 0, 1, 2, 3 }
                                     << u"Delete 3 items (7 KB)"_s;
        QTest::newRow("delete right of one")
            << int(Op::deleteRightSide) << QList<int> { 3 } << u"Delete 1 item (4 KB)"_s;
    }

    void selectionStatus()
    {
        QFETCH(int, operation);
        QFETCH(QList<int>, selected);
        QFETCH(QString, expected);
        // copyToRight 1 KB, copyToLeft 3 KB, notEqual 2 KB | 2 KB + 1, equal 4 KB.
        QList<CompareItem> rows { fileRow(FileComparisonType::copyToRight, u"a"_s, 1024),
                                  fileRow(FileComparisonType::copyToLeft, u"b"_s, 3072),
                                  CompareItem(entry(u"c"_s, 2048), entry(u"c"_s, 2048)),
                                  fileRow(FileComparisonType::equal, u"d"_s, 4096) };
        // Both sides have 2048 bytes, so the hash alone tells them apart and the sums above come
        // out the same in either direction. The type is worked out when a row is constructed,
        // which is why the row is built again from its changed entries.
        rows[2].toItem->Size = 2048;
        rows[2].toItem->Hash = u"x"_s;
        rows[2] = CompareItem(rows[2].fromItem, rows[2].toItem);
        QCOMPARE(rows[2].type, FileComparisonType::notEqual);
        QCOMPARE(comparerules::selectionStatus(*m_en, FileOperationType(operation), rows, allPositions(rows), selected),
                 expected);
    }

    // Deleting one side's file empties that entry and, if the other side still has one, turns the
    // row into a copy back to the emptied side. The returned flag, "kept", says whether the row
    // still has a file and should stay in the list.
    void deletion_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<bool>("left");
        QTest::addColumn<bool>("kept");
        QTest::addColumn<int>("newType");
        QTest::addColumn<bool>("hasLeft");
        QTest::addColumn<bool>("hasRight");
        using T = FileComparisonType;
        QTest::newRow("equal, left deleted") << int(T::equal) << true << true << int(T::copyToLeft) << false << true;
        QTest::newRow("not equal, right deleted")
            << int(T::notEqual) << false << true << int(T::copyToRight) << true << false;
        // The last file goes, so the row is not kept; its type stays as it was.
        QTest::newRow("left only, left deleted")
            << int(T::copyToRight) << true << false << int(T::copyToRight) << false << false;
        // Nothing lies on the side asked for, so entry, type and row stay untouched.
        QTest::newRow("right only, left deletion")
            << int(T::copyToLeft) << true << true << int(T::copyToLeft) << false << true;
    }

    void deletion()
    {
        QFETCH(int, type);
        QFETCH(bool, left);
        QFETCH(bool, kept);
        QFETCH(int, newType);
        QFETCH(bool, hasLeft);
        QFETCH(bool, hasRight);
        CompareItem row = fileRow(FileComparisonType(type), u"f"_s);
        QCOMPARE(comparerules::applyDeletion(row, left), kept);
        QCOMPARE(row.type, FileComparisonType(newType));
        QCOMPARE(row.fromItem.has_value(), hasLeft);
        QCOMPARE(row.toItem.has_value(), hasRight);
    }

    void visibility()
    {
        // music (a folder with a left-only file), music/live (only an equal file, and a subfolder deeper
        // with a left-only file), docs only on the left, a left-only file at the root.
        QList<CompareItem> rows { fileRow(FileComparisonType::copyToRight, u"top.txt"_s),
                                  folderRow(u"music"_s),
                                  fileRow(FileComparisonType::copyToRight, u"music/a.mp3"_s),
                                  folderRow(u"music/live"_s),
                                  fileRow(FileComparisonType::equal, u"music/live/b.mp3"_s),
                                  folderRow(u"music/live/deep"_s),
                                  fileRow(FileComparisonType::copyToRight, u"music/live/deep/c.mp3"_s),
                                  folderRow(u"docs"_s, true, false),
                                  fileRow(FileComparisonType::copyToLeft, u"docs/d.txt"_s) };
        // Captures the rows by reference, so each call reads the flags that the latest
        // applyVisibility left.
        auto shown = [&rows] {
            QList<int> visible;
            for (int i = 0; i < rows.size(); ++i) {
                if (rows[i].visible)
                    visible << i;
            }
            return visible;
        };
        CompareDisplayToggles toggles;
        comparerules::applyVisibility(rows, toggles);
        // No toggle on: the files all show, the folders as they hold a visible file directly.
        QCOMPARE(shown(), (QList<int> { 0, 1, 2, 3, 4, 5, 6, 7, 8 }));
        toggles.isShowCopyToRight = true;
        comparerules::applyVisibility(rows, toggles);
        // music/live shows no file of its own; its subfolder's row shows.
        QCOMPARE(shown(), (QList<int> { 0, 1, 2, 5, 6 }));
        // Cleared first so that a single toggle is on. The rule has to set flags as well as clear
        // them: rows 7 and 8 were hidden by the step before and must come back, docs through the
        // file directly inside it.
        toggles = {};
        toggles.isShowCopyToLeft = true;
        comparerules::applyVisibility(rows, toggles);
        QCOMPARE(shown(), (QList<int> { 7, 8 }));
        // A failed copy follows the error toggle too.
        rows[2].error = true;
        // Only row 2 has failed, so it shows together with music, the folder that holds it
        // directly; every other row goes.
        toggles = {};
        toggles.isShowError = true;
        comparerules::applyVisibility(rows, toggles);
        QCOMPARE(shown(), (QList<int> { 1, 2 }));
    }

    // The row list takes the comparison's rows in order and each once, however their arrival and the
    // list's taking them interleave: pieces announced one by one, rows taken later together (as the
    // window does while the walk runs), a toggle's full list or a rebuild in between, pieces announced
    // again after they were taken. Steps: "a<n>" appends n rows (every third hidden) without telling
    // the model, "p" announces the last append, "n" has the model note the new rows without taking them
    // (as the window does while the walk runs), "t" takes every new row, "v" hands over the visible list
    // worked out by the caller, "r" rebuilds from the flags, "c" clears the rows (a new start).
    void rowsModelTakesEachRowOnce_data()
    {
        QTest::addColumn<QString>("steps");
        QTest::newRow("announced piece by piece") << u"a5 p a4 p a7 p"_s;
        QTest::newRow("taken together later") << u"a5 a4 a7 t"_s;
        QTest::newRow("taken, then announced again") << u"a5 t p a3 p t"_s;
        // Five rows taken leave 0, 1, 3, 4. Four more arrive untaken, and the caller's full list
        // brings 0, 1, 3, 4, 6, 7. The next take may add only 9 and 10 (11 is hidden), and
        // announcing rows 9 to 11 afterwards must add nothing.
        QTest::newRow("toggle list while rows wait") << u"a5 t a4 v a3 t p"_s;
        QTest::newRow("rebuild while rows wait") << u"a6 a2 r a4 p t"_s;
        QTest::newRow("nothing new") << u"t a3 t t"_s;
        QTest::newRow("started again") << u"a6 t c a1 t a3"_s;
        QTest::newRow("noted, then taken") << u"a5 n a4 n t"_s;
        QTest::newRow("noted in part, rest read at the take") << u"a5 n a4 t a2 n a3 t"_s;
        QTest::newRow("noted twice") << u"a4 n n a2 t"_s;
        QTest::newRow("noted, announced, taken") << u"a5 n p a3 t"_s;
        QTest::newRow("announced, then noted") << u"a5 p n a4 n t"_s;
        QTest::newRow("toggle list over noted rows") << u"a5 n v a4 n t"_s;
        QTest::newRow("rebuild over noted rows") << u"a5 n a3 r a2 n t"_s;
        QTest::newRow("noted, started again") << u"a6 n t a2 n c a1 t"_s;
    }

    void rowsModelTakesEachRowOnce()
    {
        QFETCH(QString, steps);
        QList<CompareItem> rows;
        // The model reads the test's own list through the pointer, so the list is declared first
        // and outlives it. Appending to the list does not tell the model anything; only the steps
        // below do.
        CompareRowsModel model(&rows);
        // Watches the model's signals and indexes throughout and reports a breach as a test
        // failure, for instance rows that were inserted without being announced.
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        int lastFirst = 0;
        // The rows were cleared and the model has not taken rows since: its positions are those of the old rows.
        bool startedAgain = false;
        for (const QString &step : steps.split(u' ')) {
            if (step.startsWith(u'a')) {
                // Remembers where this append begins, since "p" announces just the latest one.
                lastFirst = int(rows.size());
                for (int i = 0, n = step.mid(1).toInt(); i < n; ++i) {
                    CompareItem row = fileRow(FileComparisonType::copyToRight, u"f%1"_s.arg(rows.size()));
                    // The size before the append is the new row's index, so rows 2, 5, 8 and so on
                    // are hidden.
                    row.visible = rows.size() % 3 != 2;
                    rows.append(row);
                }
            } else if (step == u"p") {
                model.appendRows(lastFirst, int(rows.size()) - lastFirst);
            } else if (step == u"n") {
                model.noteNewRows();
            } else if (step == u"t") {
                model.appendNewRows();
            } else if (step == u"v") {
                model.setVisible(allPositions(rows));
            } else if (step == u"r") {
                model.rebuild();
            } else if (step == u"c") {
                rows.clear();
                startedAgain = true;
            }
            // These three steps make the model read the list as it now is, so its positions are
            // valid again. Noting or announcing rows does not count as that here.
            if (step == u"t" || step == u"v" || step == u"r")
                startedAgain = false;
            // Always the visible rows among those taken so far: ascending, each once.
            const QList<int> &visible = model.visible();
            // Checked even after a clear, as it compares the model with itself. The loop further
            // down uses positions as indexes into the rows and would run past the end of a cleared
            // list, hence the early continue.
            QCOMPARE(model.rowCount(), visible.size());
            if (startedAgain)
                continue; // told at its next take

            for (int position = 0; position < visible.size(); ++position) {
                QVERIFY(rows[visible[position]].visible);
                if (position > 0)
                    QVERIFY2(visible[position - 1] < visible[position], qPrintable(step));
            }
        }
        // Some sequences end with rows still waiting. After "a6 t c a1 t a3" this take brings in
        // the last three, and the outcome must be 0, 1, 3, just as if all rows had been read in
        // one go.
        model.appendNewRows();
        QCOMPARE(model.visible(), allPositions(rows));
    }

    // The links kept as rows arrive give every toggle state the rule's own answer: rows arriving in
    // batches, a folder row after its files, a folder whose two sides differ in case, two folder rows of
    // one path, root files, a failed copy, and rows taken out.
    void folderLinksFollowTheRule_data()
    {
        // A batch number says how many of the rows arrive together; the numbers of a table line
        // add up to its row count.
        QTest::addColumn<QList<CompareItem>>("rows");
        QTest::addColumn<QList<int>>("batches");
        QList<CompareItem> tree { fileRow(FileComparisonType::copyToRight, u"top.txt"_s),
                                  folderRow(u"music"_s),
                                  fileRow(FileComparisonType::copyToRight, u"music/a.mp3"_s),
                                  fileRow(FileComparisonType::notEqual, u"music/n.mp3"_s),
                                  folderRow(u"music/live"_s),
                                  fileRow(FileComparisonType::equal, u"music/live/b.mp3"_s),
                                  folderRow(u"music/live/deep"_s),
                                  fileRow(FileComparisonType::copyToRight, u"music/live/deep/c.mp3"_s),
                                  folderRow(u"docs"_s, true, false),
                                  fileRow(FileComparisonType::copyToLeft, u"docs/d.txt"_s) };
        QTest::newRow("one batch") << tree << QList<int> { 10 };
        QTest::newRow("row by row") << tree << QList<int> { 1, 1, 1, 1, 1, 1, 1, 1, 1, 1 };

        // The first batch holds two files of x before x has a folder row, which comes with the
        // second. The last two files lie at the root, spelled with "/" and with "./", and have no
        // folder row at all.
        QList<CompareItem> late { fileRow(FileComparisonType::copyToRight, u"x/1"_s),
                                  fileRow(FileComparisonType::equal, u"x/2"_s), folderRow(u"x"_s),
                                  fileRow(FileComparisonType::copyToLeft, u"/root.txt"_s),
                                  fileRow(FileComparisonType::copyToLeft, u"./dot.txt"_s) };
        QTest::newRow("folder row after its files") << late << QList<int> { 2, 3 };

        // Row 0 is one folder named Photos on the left and photos on the right, with a file
        // arriving under each spelling. The second batch then brings another row for photos, after
        // one of its files is already there.
        CompareItem mixedCase(entry(u"Photos"_s, -1, true), entry(u"photos"_s, -1, true), true);
        QList<CompareItem> cases { mixedCase, fileRow(FileComparisonType::copyToRight, u"Photos/a.jpg"_s),
                                   fileRow(FileComparisonType::copyToLeft, u"photos/b.jpg"_s),
                                   folderRow(u"photos"_s, false, true),
                                   fileRow(FileComparisonType::equal, u"photos/c.jpg"_s) };
        QTest::newRow("sides differing in case, one path twice") << cases << QList<int> { 3, 2 };

        // One left-only file and one differing file of music have failed, so the error toggle has
        // something to find beside the type toggles. Both arrive in the first batch, the deeper
        // folders in the second.
        QList<CompareItem> failed = tree;
        failed[2].error = true;
        failed[3].error = true;
        QTest::newRow("failed copies") << failed << QList<int> { 4, 6 };
    }

    void folderLinksFollowTheRule()
    {
        QFETCH(QList<CompareItem>, rows);
        QFETCH(QList<int>, batches);
        QList<CompareItem> arrived;
        comparerules::FolderLinks links;
        // Plays the arrival as the links see it: the list grows first, then append is told the
        // index at which the new rows begin.
        for (const int count : batches) {
            const int first = int(arrived.size());
            arrived.append(rows.mid(first, count));
            links.append(arrived, first);
        }
        QCOMPARE(arrived.size(), rows.size());
        // Compares the links' quick answer with the plain rule, which goes over a copy of the same
        // rows. Both the returned positions and the flags written into the rows have to agree,
        // since callers may read either.
        auto check = [&links](QList<CompareItem> &linked) {
            // Five toggles give 2^5 = 32 combinations, one bit each; state 5, for example, turns
            // on the first and the third.
            for (int state = 0; state < 32; ++state) {
                const CompareDisplayToggles toggles { bool(state & 1), bool(state & 2), bool(state & 4),
                                                      bool(state & 8), bool(state & 16) };
                QList<CompareItem> expected = linked;
                comparerules::applyVisibility(expected, toggles);
                const QList<int> shown = links.applyVisibility(linked, toggles);
                QCOMPARE(shown, allPositions(expected));
                QCOMPARE(allPositions(linked), allPositions(expected));
            }
        };
        check(arrived);
        // A failed comparison inside the lambda only leaves the lambda, so the test has to stop
        // itself here.
        if (QTest::currentTestFailed())
            return;
        // Rows taken out (a deletion): the links start again by themselves.
        arrived.removeAt(1);
        // Taking out row 1 moves every later row down by one, so indexes remembered by the links
        // no longer fit. No append follows: the next applyVisibility has to notice by itself.
        arrived.removeLast();
        check(arrived);
        if (QTest::currentTestFailed())
            return;
        // A new comparison: the first batch again.
        arrived = rows.mid(0, 3);
        // Appending from index 0 means a new comparison and must drop the old links. In the tables
        // of five rows the list held three rows before and holds three now, so the row count alone
        // would not give the change away.
        links.append(arrived, 0);
        check(arrived);
    }

    // A selection is the chosen positions and the anchor, the position from which a shift tap
    // spans its range. A plain tap replaces the selection, ctrl toggles one row, and shift selects
    // from the anchor to the tapped row.
    void tap_data()
    {
        QTest::addColumn<comparerules::Selection>("before");
        QTest::addColumn<int>("index");
        QTest::addColumn<bool>("ctrl");
        QTest::addColumn<bool>("shift");
        QTest::addColumn<comparerules::Selection>("after");
        using S = comparerules::Selection;
        QTest::newRow("plain") << S {} << 4 << false << false << S { { 4 }, 4 };
        // Tapping the sole selected row again empties the selection and the anchor with it.
        QTest::newRow("the only one again") << S { { 4 }, 4 } << 4 << false << false << S { {}, std::nullopt };
        QTest::newRow("another") << S { { 4 }, 4 } << 6 << false << false << S { { 6 }, 6 };
        QTest::newRow("ctrl adds") << S { { 4 }, 4 } << 6 << true << false << S { { 4, 6 }, 6 };
        // The anchor moves to the tapped row even when the tap removed it: 4 leaves the selection
        // but becomes the anchor.
        QTest::newRow("ctrl removes") << S { { 4, 6 }, 6 } << 4 << true << false << S { { 6 }, 4 };
        QTest::newRow("shift without anchor") << S {} << 3 << false << true << S { { 3 }, 3 };
        // The range includes both ends and comes out ascending whichever way it was drawn; the
        // anchor moves on to 3.
        QTest::newRow("shift up from 7") << S { { 7 }, 7 } << 3 << false << true << S { { 3, 4, 5, 6, 7 }, 3 };
        // With ctrl the range 7 to 9 joins what was selected, so row 1 stays; shift alone would
        // have dropped it.
        QTest::newRow("ctrl shift adds the range") << S { { 1, 7 }, 7 } << 9 << true << true << S { { 1, 7, 8, 9 }, 9 };
    }

    void tap()
    {
        QFETCH(comparerules::Selection, before);
        QFETCH(int, index);
        QFETCH(bool, ctrl);
        QFETCH(bool, shift);
        QFETCH(comparerules::Selection, after);
        // Changes the selection in place, so "before" holds the result when it is compared.
        comparerules::tap(before, index, ctrl, shift);
        QCOMPARE(before, after);
    }

    // Rows are 26 pixels high, and the band's two ends are shifted by the scroll offset before the
    // division: 10 / 26 is row 0 and 60 / 26 is row 2. Rows touched only in part count, and the
    // drag direction does not matter.
    void rubberBand_data()
    {
        QTest::addColumn<int>("y1");
        QTest::addColumn<int>("y2");
        QTest::addColumn<int>("offset");
        QTest::addColumn<QList<int>>("expected");
        QTest::newRow("10 to 60") << 10 << 60 << 0 << QList<int> { 0, 1, 2 };
        QTest::newRow("upwards") << 60 << 10 << 0 << QList<int> { 0, 1, 2 };
        // Scrolled by 1300 pixels, the ends lie at 1320 and 1330, which are rows 50 and 51.
        QTest::newRow("scrolled") << 20 << 30 << 26 * 50 << QList<int> { 50, 51 };
        // The lower end lies at 2948, which would be row 113; the result stops at 99, the last of
        // the 100 rows.
        QTest::newRow("past the end") << 0 << 400 << 26 * 98 << QList<int> { 98, 99 };
    }

    void rubberBand()
    {
        QFETCH(int, y1);
        QFETCH(int, y2);
        QFETCH(int, offset);
        QFETCH(QList<int>, expected);
        QCOMPARE(comparerules::rowsInBand(y1, y2, offset, 100), expected);
    }

    void folderSteps()
    {
        // Rows: folder, file, folder, file, folder; all visible.
        const QList<CompareItem> rows { folderRow(u"a"_s), fileRow(FileComparisonType::copyToRight, u"a/1"_s),
                                        folderRow(u"b"_s), fileRow(FileComparisonType::copyToRight, u"b/1"_s),
                                        folderRow(u"c"_s) };
        // With nothing hidden, positions and row indexes are the same here.
        const QList<int> visible = allPositions(rows);
        comparerules::Selection none;
        // Without a selection the search down starts at the top and the search up at the bottom.
        QCOMPARE(comparerules::lowerFolder(rows, visible, none), std::optional(0));
        QCOMPARE(comparerules::upperFolder(rows, visible, none), std::optional(4));
        QCOMPARE(comparerules::lowerFolder(rows, visible, { { 2 }, 2 }), std::optional(4));
        QCOMPARE(comparerules::upperFolder(rows, visible, { { 2 }, 2 }), std::optional(0));
        // Past the last folder there is no wrapping round to the first.
        QCOMPARE(comparerules::lowerFolder(rows, visible, { { 4 }, 4 }), std::nullopt);
        // Chosen by the rubber band alone: no anchor, from the top.
        QCOMPARE(comparerules::lowerFolder(rows, visible, { { 1, 2 }, std::nullopt }), std::optional(0));
    }

    void majorChanges()
    {
        // Six folder rows (indexes 0, 2, ..., 10) each with one file; the list orders them by change.
        QList<CompareItem> rows;
        for (int i = 0; i < 6; ++i) {
            rows << folderRow(u"f"_s + QString::number(i));
            rows << fileRow(FileComparisonType::copyToRight, u"f"_s + QString::number(i) + u"/x"_s);
        }
        // Each pair is a folder's row index and its amount of change, in ascending order of
        // change. The numbers in the names entry2 and entry4 count places in this list, not rows.
        const comparerules::FolderList list { { 0, 3 }, { 2, 4 }, { 4, 5 }, { 6, 6 }, { 8, 7 }, { 10, 12 } };
        rows[6].visible = false; // entry 3 hidden
        const QList<int> visible = allPositions(rows);
        // Hiding row 6 moves everything behind it up by one: row 4 keeps position 4, but row 8 is
        // now at position 7.
        const int entry2 = comparerules::positionOfIndex(visible, 4);
        const int entry4 = comparerules::positionOfIndex(visible, 8);
        QCOMPARE(entry2, 4);
        QCOMPARE(entry4, 7);

        // Entry 3 is hidden, so the step from entry 2 lands on entry 4, and the step back lands on
        // entry 2. The slider value is 0.6 both times: 3 / 5, one step from either start on a list
        // running from 0 to 5, even though the row reached lies two steps away.
        comparerules::FolderJump larger = comparerules::stepFolder(list, rows, visible, { { entry2 }, entry2 }, true);
        QCOMPARE(larger.position, std::optional(entry4));
        QCOMPARE(larger.slider, std::optional(0.6));
        comparerules::FolderJump smaller = comparerules::stepFolder(list, rows, visible, { { entry4 }, entry4 }, false);
        QCOMPARE(smaller.position, std::optional(entry2));
        QCOMPARE(smaller.slider, std::optional(0.6));
        // Two selected rows, or a row that is no listed folder: nothing.
        QCOMPARE(comparerules::stepFolder(list, rows, visible, { { entry2, entry4 }, entry4 }, true),
                 comparerules::FolderJump {});
        // Position 1 is the file inside the first folder.
        QCOMPARE(comparerules::stepFolder(list, rows, visible, { { 1 }, 1 }, true), comparerules::FolderJump {});

        QCOMPARE(comparerules::smallestFolder(list, rows, visible), (comparerules::FolderJump { 0, 0.0 }));
        QCOMPARE(comparerules::largestFolder(list, rows, visible),
                 (comparerules::FolderJump { comparerules::positionOfIndex(visible, 10), 1.0 }));
        // Five visible entries: 0.5 lands on the third of them (entry 2), 0.6 rounds to the third too.
        QCOMPARE(comparerules::sliderFolder(list, rows, visible, 0.5).position, std::optional(entry2));
        // 0.7 of the four steps between five visible entries is 2.8, rounded to 3: the fourth
        // visible entry, which is entry 4 because entry 3 is hidden.
        QCOMPARE(comparerules::sliderFolder(list, rows, visible, 0.7).position, std::optional(entry4));
        // The label is the smallest change as a share of the largest, 3 / 12 = 25%; an empty list
        // has nothing to divide and gives 0%.
        QCOMPARE(comparerules::sliderLeftLabel(list), u"25%"_s);
        QCOMPARE(comparerules::sliderLeftLabel({}), u"0%"_s);

        // Every listed folder hidden: the slider still moves, nothing is selected.
        for (const auto &item : list)
            rows[item.first].visible = false;
        // The visible list is worked out again after the flags change; the older one would still
        // contain the hidden folders. What is left are the six file rows.
        const QList<int> fewer = allPositions(rows);
        QCOMPARE(comparerules::smallestFolder(list, rows, fewer), (comparerules::FolderJump { std::nullopt, 0.0 }));
        QCOMPARE(comparerules::largestFolder(list, rows, fewer), (comparerules::FolderJump { std::nullopt, 1.0 }));
        QCOMPARE(comparerules::sliderFolder(list, rows, fewer, 0.3).position, std::nullopt);

        // A list of one: the slider at any value lands on it; Larger and Smaller do nothing.
        rows[0].visible = true;
        const QList<int> one = allPositions(rows);
        const comparerules::FolderList single { { 0, 3 } };
        // With one visible entry there are no steps to divide, so even 0.9 ends at the first
        // place.
        QCOMPARE(comparerules::sliderFolder(single, rows, one, 0.9).position, std::optional(0));
        QCOMPARE(comparerules::stepFolder(single, rows, one, { { 0 }, 0 }, true), comparerules::FolderJump {});
    }
};

// Runs without a GUI application, as the rules and the model need no widgets.
QTEST_GUILESS_MAIN(tst_CompareRules)
#include "tst_CompareRules.moc"
