#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>

// Small text forms shared by the mail, chat and desktop notices of finished jobs.
namespace NoticeFormat {

// Hours, minutes and seconds of the whole seconds, two digits at least each, joined by ":"; hours do not
// wrap at 24. "00:00:00" when the time is not above 0.
QString durationText(double seconds);

// The time as ISO 8601 local time with milliseconds, "2026-12-14T22:17:31.123".
QString isoLocalTime(const QDateTime &time);

// "yyyy-MM-dd HH:mm:ss" in local time.
QString localTimeText(const QDateTime &time);

// The lines of a chat notice, each ended by a line break.
QString lines(const QStringList &list);

} // namespace NoticeFormat
