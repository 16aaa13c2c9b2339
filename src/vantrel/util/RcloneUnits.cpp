/*
 * Reads sizes, durations and whole numbers from text, each function giving nothing instead of a
 * guess when the text does not fit. Sizes and durations follow one path: the suffix picks a
 * multiplier, parseDecimal reads what stands before it, and toInt64 checks the range of the
 * product. Durations try Go's form first and rclone's own suffixes after it. The integer forms
 * stay out of floating point, so large values keep their last digits.
 */
#include "util/RcloneUnits.h"

#include <QHash>
#include <QList>
#include <QRegularExpression>

#include <cmath>

using namespace Qt::Literals::StringLiterals;

namespace rcloneunits {

namespace {

// A double cannot hold this number exactly; it becomes 2^63, one more than the largest qint64.
constexpr double kMaxInt64 = 9223372036854775807.0;
constexpr qint64 kSecond = 1000000000LL;

// Go's strconv.ParseFloat for the plain decimal forms: an optional sign, digits with an optional point,
// an optional exponent.
std::optional<double> parseDecimal(const QString &text)
{
    static const QRegularExpression form(u"^[+-]?(\\d+\\.?\\d*|\\.\\d+)([eE][+-]?\\d+)?$"_s);
    if (!form.match(text).hasMatch())
        return std::nullopt;
    bool ok = false;
    const double value = text.toDouble(&ok);
    if (!ok || !std::isfinite(value))
        return std::nullopt;
    return value;
}

std::optional<qint64> toInt64(double value)
{
    // Converting a double outside the range of qint64 is undefined, so this test has to come
    // first. 2^63 itself is refused and -2^63 is allowed; fractions are then cut towards zero.
    if (!std::isfinite(value) || value >= kMaxInt64 || value < -kMaxInt64)
        return std::nullopt;
    return qint64(value);
}

std::optional<double> sizeMultiplier(QChar symbol)
{
    switch (symbol.toLower().unicode()) {
    case u'k':
        return std::ldexp(1.0, 10);
    case u'm':
        return std::ldexp(1.0, 20);
    case u'g':
        return std::ldexp(1.0, 30);
    case u't':
        return std::ldexp(1.0, 40);
    case u'p':
        return std::ldexp(1.0, 50);
    case u'e':
        return std::ldexp(1.0, 60);
    default:
        return std::nullopt;
    }
}

// Go's time.ParseDuration: "0", or a sequence of decimal numbers each with a unit.
std::optional<qint64> parseGoDuration(const QString &text)
{
    // The first pattern checks the text as a whole, because the second, used to pick out the
    // parts, would silently skip what it cannot read. In the second "ms" has to stand before "m",
    // or "300ms" would be read as 300 minutes.
    static const QRegularExpression whole(u"^[+-]?((\\d+\\.?\\d*|\\.\\d+)(ns|us|µs|μs|ms|s|m|h))+$"_s);
    static const QRegularExpression part(u"(\\d+\\.?\\d*|\\.\\d+)(ns|us|µs|μs|ms|s|m|h)"_s);
    if (text == u"0"_s || text == u"+0"_s || text == u"-0"_s)
        return 0;
    if (!whole.match(text).hasMatch())
        return std::nullopt;
    // Nanoseconds for each unit. The two micro entries look alike but are different characters,
    // the micro sign and the Greek letter mu.
    static const QHash<QString, double> units {
        { u"ns"_s, 1.0 }, { u"us"_s, 1e3 }, { u"µs"_s, 1e3 }, { u"μs"_s, 1e3 },
        { u"ms"_s, 1e6 }, { u"s"_s, 1e9 },  { u"m"_s, 60e9 }, { u"h"_s, 3600e9 },
    };
    long double total = 0;
    for (QRegularExpressionMatchIterator it = part.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        total += static_cast<long double>(match.captured(1).toDouble()) * units.value(match.captured(2));
    }
    // The sign counts for the whole sum: "-1h30m" is -(3600e9 + 30 * 60e9) = -5.4e12.
    if (text.startsWith(u'-'))
        total = -total;
    return toInt64(double(total));
}

} // namespace

// The end of the text decides how many characters are suffix: "10" has none and gives 10 * 1024 =
// 10240, "1.5M" has one and gives 1572864, "5KiB" has three and gives 5120. "1kb" gives nothing,
// as only the "b" is taken off and "1k" is no number.
std::optional<qint64> parseSize(const QString &input)
{
    const QString text = input.trimmed();
    if (text.isEmpty())
        return std::nullopt;
    if (text.compare(u"off"_s, Qt::CaseInsensitive) == 0)
        return -1;
    const QChar last = text.back();
    qsizetype suffixLength = 1;
    std::optional<double> multiplier;
    if (last.isDigit() || last == u'.') {
        suffixLength = 0;
        multiplier = 1024.0;
    } else if (last == u'b' || last == u'B') {
        if (text.size() > 2 && (text.at(text.size() - 2) == u'i' || text.at(text.size() - 2) == u'I')) {
            suffixLength = 3;
            multiplier = sizeMultiplier(text.at(text.size() - 3));
        } else {
            multiplier = 1.0;
        }
    } else if (last == u'i' || last == u'I') {
        suffixLength = 2;
        if (text.size() > 1)
            multiplier = sizeMultiplier(text.at(text.size() - 2));
    } else {
        multiplier = sizeMultiplier(last);
    }
    // A suffix alone, such as "KiB", has no number before it.
    if (!multiplier || suffixLength >= text.size())
        return std::nullopt;
    const std::optional<double> number = parseDecimal(text.left(text.size() - suffixLength));
    // Refusing negative numbers keeps -1 free to mean "off".
    if (!number || *number < 0)
        return std::nullopt;
    // "7E" still fits, but "8E" is 8 * 2^60 = 2^63 and gives nothing.
    return toInt64(*number * *multiplier);
}

std::optional<qint64> parseDuration(const QString &input)
{
    const QString text = input.trimmed();
    if (text.isEmpty())
        return std::nullopt;
    // Unlike in parseSize, the case matters here: "OFF" gives nothing.
    if (text == u"off"_s)
        return durationOff;
    // Case tells minutes from months: "5m" is read here as 5 minutes, while "5M" fails here and
    // becomes 150 days below.
    if (const std::optional<qint64> go = parseGoDuration(text))
        return go;
    // rclone's own suffixes, tried in its order; the last, without a suffix, counts seconds.
    static const QList<std::pair<QString, double>> suffixes {
        { u"d"_s, 86400.0 * kSecond },       { u"w"_s, 7 * 86400.0 * kSecond }, { u"M"_s, 30 * 86400.0 * kSecond },
        { u"y"_s, 365 * 86400.0 * kSecond }, { QString(), double(kSecond) },
    };
    // The first suffix that fits settles the result, even when the number before it does not read.
    // "1.5d" gives 1.5 * 86400e9 = 1.296e14.
    for (const auto &[suffix, multiplier] : suffixes) {
        if (!text.endsWith(suffix))
            continue;
        const std::optional<double> number = parseDecimal(text.left(text.size() - suffix.size()));
        if (!number)
            return std::nullopt;
        return toInt64(*number * multiplier);
    }
    return std::nullopt;
}

std::optional<qint64> parseInteger(const QString &input)
{
    static const QRegularExpression form(u"^([+-]?)(0[xX][0-9a-fA-F]+|\\d+)$"_s);
    const QRegularExpressionMatch match = form.match(input.trimmed());
    if (!match.hasMatch())
        return std::nullopt;
    const QString digits = match.captured(2);
    const bool hex = digits.size() > 2 && (digits.at(1) == u'x' || digits.at(1) == u'X');
    bool ok = false;
    // The base is given outright, so a leading zero does not mean octal: "010" is 10, and "0x1F"
    // is 31.
    const qint64 value = hex ? digits.mid(2).toLongLong(&ok, 16) : digits.toLongLong(&ok, 10);
    if (!ok)
        return std::nullopt;
    // The digits were read without their sign, so the value is at most 2^63 - 1 and negating it
    // cannot overflow.
    return match.captured(1) == u"-"_s ? -value : value;
}

std::optional<qint64> parseOctal(const QString &input)
{
    static const QRegularExpression form(u"^(0[oO])?([0-7]+)$"_s);
    const QRegularExpressionMatch match = form.match(input.trimmed());
    if (!match.hasMatch())
        return std::nullopt;
    bool ok = false;
    // The second group leaves out the "0o", so "644", "0644" and "0o644" all give 420.
    const qint64 value = match.captured(2).toLongLong(&ok, 8);
    if (!ok)
        return std::nullopt;
    return value;
}

} // namespace rcloneunits
