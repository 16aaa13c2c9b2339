/*
 * Runs locationReach() over a table of paths judged against a chosen place. A row gives the place
 * as remote and path, then the remote and path to judge, the path style and the expected answer:
 * inside, the place itself or outside. Many rows are near misses that a plain comparison of text
 * would get wrong. reach() fetches the columns by the names and types that reach_data() declares,
 * so the two must change together.
 */
#include "util/ChosenLocation.h"

#include <QTest>

using namespace Qt::Literals::StringLiterals;

// QTest stores table columns by meta type, and both enums travel through the table as columns of
// their own.
Q_DECLARE_METATYPE(LocationReach)
Q_DECLARE_METATYPE(PathStyle)

// Where a path lies against the place chosen for a side, judged as rclone resolves both: by file system
// and path, whole segments only, with "..", ".", doubled and trailing "/" resolved first.
class tst_ChosenLocation : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void reach_data()
    {
        QTest::addColumn<QString>("placeRemote");
        QTest::addColumn<QString>("placePath");
        QTest::addColumn<QString>("remote");
        QTest::addColumn<QString>("path");
        QTest::addColumn<PathStyle>("style");
        QTest::addColumn<LocationReach>("reach");
        const auto P = PathStyle::Posix;
        const auto W = PathStyle::Windows;
        const auto in = LocationReach::inside;
        const auto self = LocationReach::itself;
        const auto out = LocationReach::outside;
        QTest::newRow("a file inside") << u"r"_s << u"/left"_s << u"r"_s << u"/left/a.txt"_s << P << in;
        QTest::newRow("deep inside, without the leading slash")
            << u"r"_s << u"/left"_s << u"r"_s << u"left/x/y/a.txt"_s << P << in;
        // "left//./x/a.txt/" resolves to left/x/a.txt, two segments below left; the empty and "."
        // segments and the last slash do not count.
        QTest::newRow("doubled and dot segments") << u"r"_s << u"left/"_s << u"r"_s << u"left//./x/a.txt/"_s << P << in;
        QTest::newRow("the place itself") << u"r"_s << u"/left"_s << u"r"_s << u"/left"_s << P << self;
        QTest::newRow("the place itself, trailing slash") << u"r"_s << u"/left"_s << u"r"_s << u"left/"_s << P << self;
        QTest::newRow("the place by a detour") << u"r"_s << u"/left"_s << u"r"_s << u"left/x/.."_s << P << self;
        QTest::newRow("the other side's folder") << u"r"_s << u"/left"_s << u"r"_s << u"/right/a.txt"_s << P << out;
        QTest::newRow("a parent") << u"r"_s << u"/base/left"_s << u"r"_s << u"/base"_s << P << out;
        // An empty path is the remote's root, which is a parent of /left and so lies outside it.
        QTest::newRow("the root") << u"r"_s << u"/left"_s << u"r"_s << QString() << P << out;
        // The text begins with /left, but it resolves to /right/a.txt, so a prefix test made
        // before resolving would answer inside.
        QTest::newRow("out through ..") << u"r"_s << u"/left"_s << u"r"_s << u"/left/../right/a.txt"_s << P << out;
        // The place is the whole remote here, yet ".." from the root leads above it, and not even
        // that place holds such a path.
        QTest::newRow("above the root") << u"r"_s << QString() << u"r"_s << u"../a.txt"_s << P << out;
        // Segments are compared whole: "left-old" is not "left", though the text "/left" starts
        // both paths.
        QTest::newRow("a name that only begins like it")
            << u"r"_s << u"/left"_s << u"r"_s << u"/left-old/a.txt"_s << P << out;
        QTest::newRow("the same path on another remote")
            << u"r"_s << u"/left"_s << u"other"_s << u"/left/a.txt"_s << P << out;
        // "r:" and "r" count as the same remote, so the colon must not take part in the
        // comparison.
        QTest::newRow("a remote written with its colon") << u"r:"_s << u"left"_s << u"r"_s << u"left/a"_s << P << in;
        QTest::newRow("blanks that trim to outside") << u"r"_s << u"/left"_s << u"r"_s << u" /left/../b"_s << P << out;
        // Judged untrimmed the last segment is ".. " (a name); trimmed it climbs back to the place itself.
        QTest::newRow("blanks around a detour to the place")
            << u"r"_s << u"/left"_s << u"r"_s << u"/left/x/.. "_s << P << self;
        // With neither remote nor path nothing is chosen, so nothing can be inside. An empty path
        // beside a named remote means something else: the whole of that remote.
        QTest::newRow("no place at all") << QString() << QString() << u"r"_s << u"a.txt"_s << P << out;
        // "../x" leads above the root of r, so this place holds nothing, even on the same remote.
        QTest::newRow("a place above its root") << u"r"_s << u"../x"_s << u"r"_s << u"a.txt"_s << P << out;
        QTest::newRow("the whole remote holds everything but its root")
            << u"r"_s << QString() << u"r"_s << u"a/b"_s << P << in;
        QTest::newRow("local folder") << u"/"_s << u"/home/me/left"_s << u"/"_s << u"/home/me/left/a"_s << P << in;
        QTest::newRow("local, another folder") << u"/"_s << u"/home/me/left"_s << u"/"_s << u"/home/me/a"_s << P << out;
        // The Local Disk tab's place is its whole file system (a drive on Windows), whose root stays refused.
        QTest::newRow("the file system holds a folder outside home")
            << u"/"_s << QString() << u"/"_s << u"/tmp/data/L/f2.bin"_s << P << in;
        QTest::newRow("the file system's root") << u"/"_s << QString() << u"/"_s << u"/"_s << P << self;
        QTest::newRow("the file system's root by a detour")
            << u"/"_s << QString() << u"/"_s << u"/tmp/.."_s << P << self;
        QTest::newRow("a drive holds every folder on it")
            << u"C:/"_s << QString() << u"C:/"_s << u"C:/Program Files/x"_s << W << in;
        QTest::newRow("a drive's root") << u"C:/"_s << QString() << u"C:/"_s << u"C:/"_s << W << self;
        // The drive written in the path decides: D:/data/a lies on D:, although both remotes say
        // C:/ and the folder name matches.
        QTest::newRow("windows, another drive") << u"C:/"_s << u"data"_s << u"C:/"_s << u"D:/data/a"_s << W << out;
        // On the place's own drive, C:/data/a comes down to data/a, one segment below data.
        QTest::newRow("windows, its drive") << u"C:/"_s << u"data"_s << u"C:/"_s << u"C:/data/a"_s << W << in;
    }
    void reach()
    {
        QFETCH(QString, placeRemote);
        QFETCH(QString, placePath);
        QFETCH(QString, remote);
        QFETCH(QString, path);
        QFETCH(PathStyle, style);
        QFETCH(LocationReach, reach);
        QCOMPARE(locationReach({ placeRemote, placePath }, remote, path, style), reach);
    }
};

QTEST_GUILESS_MAIN(tst_ChosenLocation)
#include "tst_ChosenLocation.moc"
