/*
 * Checks the size, duration and integer parsers with Qt Test tables. A slot ending in _data fills
 * the rows, and the slot with the same base name runs once per row and compares the parser's
 * result. Results are std::optional, so refused text stays distinct from real values such as 0 or
 * -1. Columns are fetched by name and type at run time, so both slots of a pair must change
 * together.
 */
#include "util/RcloneUnits.h"

#include <QTest>

using namespace Qt::Literals::StringLiterals;

// rclone's size and duration texts, read as rclone reads them: a typed "10G" or "2h" is a value, and a
// text rclone would refuse is refused, never taken for a default.
class tst_RcloneUnits : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void sizes_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<std::optional<qint64>>("bytes");
        const auto no = std::optional<qint64>();
        QTest::newRow("10G") << u"10G"_s << std::optional<qint64>(10LL << 30);
        QTest::newRow("lower case, blanks") << u" 512m "_s << std::optional<qint64>(512LL << 20);
        QTest::newRow("GiB") << u"1GiB"_s << std::optional<qint64>(1LL << 30);
        QTest::newRow("Ti") << u"2Ti"_s << std::optional<qint64>(2LL << 40);
        // 1.5 * 2^30 equals 3 * 2^29, so the expected 1610612736 is written without floating
        // point.
        QTest::newRow("fraction") << u"1.5G"_s << std::optional<qint64>(3LL << 29);
        QTest::newRow("bytes") << u"100B"_s << std::optional<qint64>(100);
        // 100 * 1024 = 102400; only the B suffix in the row above makes the same digits count
        // bytes.
        QTest::newRow("bare number is KiB") << u"100"_s << std::optional<qint64>(102400);
        QTest::newRow("off") << u"off"_s << std::optional<qint64>(-1);
        QTest::newRow("zero") << u"0"_s << std::optional<qint64>(0);
        QTest::newRow("negative") << u"-1G"_s << no;
        QTest::newRow("unknown suffix") << u"10X"_s << no;
        QTest::newRow("suffix alone") << u"G"_s << no;
        QTest::newRow("iB alone") << u"GiB"_s << no;
        QTest::newRow("two suffixes") << u"10GM"_s << no;
        QTest::newRow("text") << u"lots"_s << no;
        QTest::newRow("empty") << u""_s << no;
        // 9000000 * 2^60 lies far above the qint64 maximum of 2^63 - 1, so the text must be
        // refused rather than wrapped or clamped.
        QTest::newRow("too large") << u"9000000E"_s << no;
    }
    void sizes()
    {
        QFETCH(QString, text);
        QFETCH(std::optional<qint64>, bytes);
        QCOMPARE(rcloneunits::parseSize(text), bytes);
    }

    void durations_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<std::optional<qint64>>("nanoseconds");
        const qint64 s = 1000000000LL;
        const auto no = std::optional<qint64>();
        QTest::newRow("2h") << u"2h"_s << std::optional<qint64>(7200 * s);
        QTest::newRow("rclone's own 5m0s") << u"5m0s"_s << std::optional<qint64>(300 * s);
        QTest::newRow("1h30m") << u"1h30m"_s << std::optional<qint64>(5400 * s);
        QTest::newRow("fraction") << u"1.5s"_s << std::optional<qint64>(1500000000LL);
        QTest::newRow("ms") << u"300ms"_s << std::optional<qint64>(300000000LL);
        QTest::newRow("micro") << u"2µs"_s << std::optional<qint64>(2000);
        QTest::newRow("days") << u"7d"_s << std::optional<qint64>(7 * 86400 * s);
        QTest::newRow("weeks") << u"2w"_s << std::optional<qint64>(14 * 86400 * s);
        // Case matters here: M is a month of 30 days, while the m in "5m0s" is a minute.
        QTest::newRow("months") << u"1M"_s << std::optional<qint64>(30 * 86400 * s);
        QTest::newRow("years") << u"1y"_s << std::optional<qint64>(365 * 86400 * s);
        // A bare number counts seconds only when it is the whole text; after another unit, as in
        // "1h30" below, it is refused.
        QTest::newRow("bare number is seconds") << u" 90 "_s << std::optional<qint64>(90 * s);
        QTest::newRow("zero") << u"0"_s << std::optional<qint64>(0);
        QTest::newRow("off") << u"off"_s << std::optional<qint64>(rcloneunits::durationOff);
        QTest::newRow("unit missing in the middle") << u"1h30"_s << no;
        QTest::newRow("unknown unit") << u"2x"_s << no;
        QTest::newRow("text") << u"soon"_s << no;
        QTest::newRow("empty") << u""_s << no;
        QTest::newRow("a date") << u"2024-01-01"_s << no;
        // 300000 * 365 * 86400 seconds is about 9.5e21 nanoseconds, beyond the qint64 limit of
        // about 9.2e18.
        QTest::newRow("too long") << u"300000y"_s << no;
    }
    void durations()
    {
        QFETCH(QString, text);
        QFETCH(std::optional<qint64>, nanoseconds);
        QCOMPARE(rcloneunits::parseDuration(text), nanoseconds);
    }

    void integers_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<std::optional<qint64>>("decimal");
        QTest::addColumn<std::optional<qint64>>("octal");
        const auto no = std::optional<qint64>();
        // Read as octal, 644 is 6*64 + 4*8 + 4 = 420.
        QTest::newRow("644") << u"644"_s << std::optional<qint64>(644) << std::optional<qint64>(420);
        // The leading zero does not switch the decimal parser to base 8: it gives 777, and only
        // parseOctal gives 511.
        QTest::newRow("blanks") << u" 0777 "_s << std::optional<qint64>(777) << std::optional<qint64>(511);
        QTest::newRow("hex") << u"0x1F"_s << std::optional<qint64>(31) << no;
        QTest::newRow("negative") << u"-1"_s << std::optional<qint64>(-1) << no;
        QTest::newRow("digit 8") << u"648"_s << std::optional<qint64>(648) << no;
        QTest::newRow("text") << u"abc"_s << no << no;
        QTest::newRow("size") << u"10G"_s << no << no;
    }
    void integers()
    {
        QFETCH(QString, text);
        QFETCH(std::optional<qint64>, decimal);
        QFETCH(std::optional<qint64>, octal);
        QCOMPARE(rcloneunits::parseInteger(text), decimal);
        QCOMPARE(rcloneunits::parseOctal(text), octal);
    }
};

// The guiless main creates a QCoreApplication, so the test needs no display.
QTEST_GUILESS_MAIN(tst_RcloneUnits)
#include "tst_RcloneUnits.moc"
