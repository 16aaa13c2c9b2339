/*
 * Turns byte counts and speeds into text by scaling them in steps of 1024 and then fixing the
 * number of decimals. readableFileSize and formatBytes share one scaling helper, averageSpeed
 * builds on readableFileSize, and batchFileSize on batchBytes; the others carry their own
 * thresholds. No result depends on an earlier call.
 */
#include "util/FileSizeFormatter.h"

#include <algorithm>
#include <cmath>

using namespace Qt::Literals::StringLiterals;

namespace {

// The index of TB in unitName's array; scaled stops here, which keeps the index inside the array.
constexpr int lastUnit = 4;

QString unitName(int index)
{
    static const QString units[] = { u"B"_s, u"KB"_s, u"MB"_s, u"GB"_s, u"TB"_s };
    return units[index];
}

// The unit index and the value in that unit. The index follows the value before rounding (1024 * 1024 - 1
// bytes stay in KB), and stops at TB. Division by 1024 is exact in binary, so powers of 1024 land on
// their own unit, which a logarithm does not promise.
std::pair<int, double> scaled(double bytes)
{
    int index = 0;
    while (bytes >= 1024 && index < lastUnit) {
        bytes /= 1024;
        ++index;
    }
    return { index, bytes };
}

QString roundedText(double value, int decimals)
{
    const double factor = std::pow(10.0, decimals);
    // Halves go up: 1.25 at one decimal becomes floor(13.0) / 10 = 1.3.
    const double rounded = std::floor(value * factor + 0.5) / factor;
    // A value that rounds to a whole number loses its decimal: 2.04 becomes 2.0 and shows as "2".
    if (decimals == 0 || rounded == std::floor(rounded))
        return QString::number(rounded, 'f', 0);
    return QString::number(rounded, 'f', decimals);
}

} // namespace

QString FileSizeFormatter::readableFileSize(double bytes)
{
    // NaN fails every comparison below, so without this check it would reach the text as a number.
    if (std::isnan(bytes))
        return u"0 B"_s;
    if (bytes < 0)
        return QString::number(bytes, 'g', 17);
    if (bytes < 1)
        return u"0 B"_s;
    const auto [index, value] = scaled(bytes);
    return roundedText(value, index < 2 ? 0 : 1) + u' ' + unitName(index);
}

QString FileSizeFormatter::formatBytes(qint64 bytes)
{
    if (bytes <= 0)
        return u"0 B"_s;
    const auto [index, value] = scaled(double(bytes));
    return QString::number(value, 'f', 2) + u' ' + unitName(index);
}

QString FileSizeFormatter::noticeBytes(qint64 bytes)
{
    if (bytes < 1)
        return u"0 B"_s;
    static const char *const units[] = { "B", "KB", "MB", "GB", "TB", "PB" };
    double value = double(bytes);
    int unit = 0;
    while (value >= 1024 && unit < 5) {
        value /= 1024;
        ++unit;
    }
    // The decimals follow the value before rounding: 10239 bytes are 9.999 KB, take two decimals
    // and show as "10.00 KB".
    const int decimals = value >= 100 ? 0 : value >= 10 ? 1 : 2;
    return QString::number(value, 'f', decimals) + u' ' + QString::fromLatin1(units[unit]);
}

QString FileSizeFormatter::transferSpeed(double bytesPerSecond)
{
    // With 0.0 as the first argument, NaN gives 0.0 too, since std::max returns the first unless
    // it is less than the second.
    const double value = std::max(0.0, bytesPerSecond);
    if (value >= 1048576.0)
        return QString::number(value / 1048576.0, 'f', 2) + u" MB/s"_s;
    if (value >= 1024.0)
        return QString::number(value / 1024.0, 'f', 2) + u" kB/s"_s;
    return QString::number(value, 'f', 2) + u" B/s"_s;
}

QString FileSizeFormatter::averageSpeed(qint64 bytes, double seconds)
{
    // Also keeps the division from a zero time. 3145728 bytes in 2 seconds are 1572864 a second,
    // "1.5 MB/s".
    if (bytes > 0 && seconds > 0)
        return readableFileSize(double(bytes) / seconds) + u"/s"_s;
    return u"0 B/s"_s;
}

QString FileSizeFormatter::batchBytes(qint64 bytes)
{
    if (bytes < 1024)
        return QString::number(bytes) + u" B"_s;
    if (bytes < 1048576)
        return QString::number(double(bytes) / 1024, 'f', 1) + u" KB"_s;
    if (bytes < 1073741824)
        return QString::number(double(bytes) / 1048576, 'f', 1) + u" MB"_s;
    return QString::number(double(bytes) / 1073741824, 'f', 2) + u" GB"_s;
}

QString FileSizeFormatter::batchFileSize(qint64 bytes)
{
    // Only the GB range differs from batchBytes: 1610612736 bytes give "1.5 GB" here and "1.50 GB"
    // there.
    if (bytes >= 1073741824)
        return QString::number(double(bytes) / 1073741824, 'f', 1) + u" GB"_s;
    return batchBytes(bytes);
}

QString FileSizeFormatter::mountCacheSize(qint64 bytes)
{
    const double megabytes = double(bytes) / 1048576.0;
    if (megabytes >= 1024)
        return QString::number(megabytes / 1024, 'f', 2) + u" GB"_s;
    return QString::number(megabytes, 'f', 2) + u" MB"_s;
}
