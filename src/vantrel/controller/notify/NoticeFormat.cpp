/*
 * Turns durations, times and lists of lines into the text shown in notices.
 */
#include "controller/notify/NoticeFormat.h"

#include <cmath>

using namespace Qt::Literals::StringLiterals;

namespace NoticeFormat {

QString durationText(double seconds)
{
    // Fractions are cut off, and NaN fails the comparison and counts as 0.
    const qint64 whole = seconds > 0 ? qint64(std::floor(seconds)) : 0;
    const auto twoDigits = [](qint64 n) { return QString::number(n).rightJustified(2, u'0'); };
    // 3725.9 seconds become 3725 and give "01:02:05"; 360000 seconds give "100:00:00".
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
