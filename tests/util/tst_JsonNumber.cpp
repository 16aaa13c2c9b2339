/*
 * Tests the reading of numbers as 64-bit integers within a range, where a value that does not fit
 * gives an empty optional and not a wrapped or clamped integer. Rows hold JSON text, so that a
 * real parser, Qt's or nlohmann's, decides how the number is stored; compareReadInteger fetches
 * the row, hands text and range to the test's reader and compares the outcome. The doubles test
 * goes without a parser and feeds the exact, truncating and rounding functions directly.
 */
#include "util/JsonNumber.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>

#include <cmath>
#include <limits>

#include <nlohmann/json.hpp>

using namespace Qt::Literals::StringLiterals;

namespace {

// Typed as qint64 because the min and max columns are: Qt Test stops the program when a row
// streams another type into a column.
constexpr qint64 intMin = std::numeric_limits<int>::min();
constexpr qint64 intMax = std::numeric_limits<int>::max();

// The number as a JSON parser hands it over from a document's text.
QJsonValue parsedNumber(const QByteArray &text)
{
    // The array makes a complete document of a bare value. Text that does not parse gives an empty
    // array, whose at(0) is an undefined value.
    return QJsonDocument::fromJson("[" + text + "]").array().at(0);
}

// The columns of a table of number texts: the range asked for, whether the text is taken, and as which integer.
void addIntegerColumns()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<qint64>("min");
    QTest::addColumn<qint64>("max");
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<qint64>("integer");
}

// The current row's text read by the reader in the row's range: taken exactly when the row says so, as the
// row's integer.
template<typename Reader> void compareReadInteger(Reader read)
{
    QFETCH(QByteArray, text);
    QFETCH(qint64, min);
    QFETCH(qint64, max);
    QFETCH(bool, accepted);
    QFETCH(qint64, integer);
    const std::optional<qint64> number = read(text, min, max);
    // QCOMPARE returns from this function when it fails, so an optional that is wrongly empty is
    // not dereferenced below.
    QCOMPARE(number.has_value(), accepted);
    if (accepted)
        QCOMPARE(*number, integer);
}

} // namespace

class tst_JsonNumber : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Numbers as a web client, an imported file or a chat service writes them: each becomes the integer it is, or
    // none, and never passes through a conversion that leaves the target's range.
    void jsonValues_data()
    {
        addIntegerColumns();
        const qint64 lo = jsonnumber::anyMin;
        const qint64 hi = jsonnumber::anyMax;
        QTest::newRow("1") << QByteArray("1") << lo << hi << true << qint64(1);
        QTest::newRow("-7") << QByteArray("-7") << lo << hi << true << qint64(-7);
        // The value counts, not the spelling: 2.0 and 1e3 are whole and taken, while 1.5 is
        // refused.
        QTest::newRow("2.0") << QByteArray("2.0") << lo << hi << true << qint64(2);
        QTest::newRow("1e3") << QByteArray("1e3") << lo << hi << true << qint64(1000);
        QTest::newRow("1.5") << QByteArray("1.5") << lo << hi << false << qint64(0);
        QTest::newRow("1e300") << QByteArray("1e300") << lo << hi << false << qint64(0);
        QTest::newRow("-1e300") << QByteArray("-1e300") << lo << hi << false << qint64(0);
        QTest::newRow("1e19") << QByteArray("1e19") << lo << hi << false << qint64(0);
        QTest::newRow("largest qint64") << QByteArray("9223372036854775807") << lo << hi << true << hi;
        QTest::newRow("smallest qint64") << QByteArray("-9223372036854775808") << lo << hi << true << lo;
        // This is 2^63, one more than the largest qint64, and must not be clamped to it.
        QTest::newRow("one past qint64") << QByteArray("9223372036854775808") << lo << hi << false << qint64(0);
        // 2^53 + 1 is the first whole number a double cannot hold. Read through a double it would
        // come out as 9007199254740992, so the row shows that the integer is kept as one.
        QTest::newRow("2^53 + 1 exact") << QByteArray("9007199254740993") << lo << hi << true
                                        << qint64(9007199254740993LL);
        QTest::newRow("largest int") << QByteArray("2147483647") << intMin << intMax << true << intMax;
        QTest::newRow("one past int") << QByteArray("2147483648") << intMin << intMax << false << qint64(0);
        QTest::newRow("below int") << QByteArray("-2147483649") << intMin << intMax << false << qint64(0);
        QTest::newRow("int range, 1e300") << QByteArray("1e300") << intMin << intMax << false << qint64(0);
        // Other JSON types are refused and not converted: the string "5" does not become 5, nor
        // true 1.
        QTest::newRow("text") << QByteArray("\"5\"") << lo << hi << false << qint64(0);
        QTest::newRow("true") << QByteArray("true") << lo << hi << false << qint64(0);
        QTest::newRow("null") << QByteArray("null") << lo << hi << false << qint64(0);
    }
    void jsonValues()
    {
        compareReadInteger([](const QByteArray &text, qint64 min, qint64 max) {
            return jsonnumber::toInteger(parsedNumber(text), min, max);
        });
    }

    // The column "whole" says whether toInteger takes the value, "cut" whether truncated and
    // rounded do; these two must accept the same values. Where a flag is false, the integers
    // beside it are fillers.
    void doubles_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<bool>("whole");
        QTest::addColumn<qint64>("exact");
        QTest::addColumn<bool>("cut");
        QTest::addColumn<qint64>("truncated");
        QTest::addColumn<qint64>("rounded");
        const double inf = std::numeric_limits<double>::infinity();
        // Truncation goes towards zero and halves round away from it, so 2.5 gives 2 and 3, and
        // -2.5 gives -2 and -3.
        QTest::newRow("2.5") << 2.5 << false << qint64(0) << true << qint64(2) << qint64(3);
        QTest::newRow("-2.5") << -2.5 << false << qint64(0) << true << qint64(-2) << qint64(-3);
        // The limits are not symmetric. -2^63 is the smallest qint64 and exact as a double, but
        // 2^63 is one too many. As 2^63 - 1 turns into 2^63 when converted to a double, an upper
        // check in doubles has to refuse 2^63 itself.
        QTest::newRow("-2^63") << -9223372036854775808.0 << true << jsonnumber::anyMin << true << jsonnumber::anyMin
                               << jsonnumber::anyMin;
        QTest::newRow("2^63") << 9223372036854775808.0 << false << qint64(0) << false << qint64(0) << qint64(0);
        QTest::newRow("1e300") << 1e300 << false << qint64(0) << false << qint64(0) << qint64(0);
        QTest::newRow("-1e19") << -1e19 << false << qint64(0) << false << qint64(0) << qint64(0);
        QTest::newRow("infinity") << inf << false << qint64(0) << false << qint64(0) << qint64(0);
        // NaN compares false with every number, so a check that only refuses values below or above
        // the limits would let it through.
        QTest::newRow("NaN") << std::nan("") << false << qint64(0) << false << qint64(0) << qint64(0);
    }
    void doubles()
    {
        QFETCH(double, value);
        QFETCH(bool, whole);
        QFETCH(qint64, exact);
        QFETCH(bool, cut);
        QFETCH(qint64, truncated);
        QFETCH(qint64, rounded);
        QCOMPARE(jsonnumber::toInteger(value), whole ? std::optional<qint64>(exact) : std::nullopt);
        QCOMPARE(jsonnumber::truncated(value), cut ? std::optional<qint64>(truncated) : std::nullopt);
        QCOMPARE(jsonnumber::rounded(value), cut ? std::optional<qint64>(rounded) : std::nullopt);
    }

    // The integers of an ordered JSON document (imported job files, stored lists of ids): signed and unsigned,
    // never a fraction, never a number cut to fit.
    void orderedJson_data()
    {
        addIntegerColumns();
        const qint64 lo = jsonnumber::anyMin;
        const qint64 hi = jsonnumber::anyMax;
        QTest::newRow("42") << QByteArray("42") << lo << hi << true << qint64(42);
        QTest::newRow("-42") << QByteArray("-42") << lo << hi << true << qint64(-42);
        QTest::newRow("largest qint64") << QByteArray("9223372036854775807") << lo << hi << true << hi;
        // nlohmann parses non-negative integers as unsigned 64-bit, so numbers up to 2^64 - 1
        // arrive intact. They must be refused and not wrapped: the largest would turn into -1.
        QTest::newRow("unsigned past qint64") << QByteArray("9223372036854775808") << lo << hi << false << qint64(0);
        QTest::newRow("largest unsigned") << QByteArray("18446744073709551615") << lo << hi << false << qint64(0);
        QTest::newRow("1e19") << QByteArray("1e19") << lo << hi << false << qint64(0);
        QTest::newRow("1e300") << QByteArray("1e300") << lo << hi << false << qint64(0);
        // The parser stores 2.0 as floating point, which integerOf refuses although the value is
        // whole; toInteger takes the same text from a QJsonValue.
        QTest::newRow("2.0") << QByteArray("2.0") << lo << hi << false << qint64(0);
        QTest::newRow("one past int") << QByteArray("2147483648") << intMin << intMax << false << qint64(0);
        QTest::newRow("below int") << QByteArray("-2147483649") << intMin << intMax << false << qint64(0);
        // In an unsigned comparison the limit -1 would become 2^64 - 1, and 5 would pass the upper
        // check.
        QTest::newRow("unsigned, negative range") << QByteArray("5") << qint64(-10) << qint64(-1) << false << qint64(0);
        QTest::newRow("text") << QByteArray("\"5\"") << lo << hi << false << qint64(0);
    }
    void orderedJson()
    {
        // parse throws on malformed text, so each row has to hold valid JSON.
        compareReadInteger([](const QByteArray &text, qint64 min, qint64 max) {
            return jsonnumber::integerOf(nlohmann::ordered_json::parse(text.toStdString()), min, max);
        });
    }
};

QTEST_GUILESS_MAIN(tst_JsonNumber)
#include "tst_JsonNumber.moc"
