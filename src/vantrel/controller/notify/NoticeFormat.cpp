#include "controller/notify/NoticeFormat.h"

#include <cmath>

using namespace Qt::Literals::StringLiterals;

namespace NoticeFormat {

QString formatBytes(qint64 bytes)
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
    const int decimals = value >= 100 ? 0 : value >= 10 ? 1 : 2;
    return QString::number(value, 'f', decimals) + u' ' + QString::fromLatin1(units[unit]);
}

QString durationText(double seconds)
{
    const qint64 whole = seconds > 0 ? qint64(std::floor(seconds)) : 0;
    const auto twoDigits = [](qint64 n) { return QString::number(n).rightJustified(2, u'0'); };
    return twoDigits(whole / 3600) + u':' + twoDigits(whole / 60 % 60) + u':' + twoDigits(whole % 60);
}

QString isoLocalTime(const QDateTime &time)
{
    return time.toLocalTime().toString(u"yyyy-MM-ddTHH:mm:ss.zzz"_s);
}

QString localTimeText(const QDateTime &time)
{
    return time.toLocalTime().toString(u"yyyy-MM-dd HH:mm:ss"_s);
}

QString lines(const QStringList &list)
{
    return list.join(u'\n') + u'\n';
}

} // namespace NoticeFormat
