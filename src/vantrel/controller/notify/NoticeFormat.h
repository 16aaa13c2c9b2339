#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>

// Small text forms shared by the mail, chat and desktop notices of finished jobs.
namespace NoticeFormat {

// The short byte text: "0 B" below 1; else the count divided by 1024 while it is at least 1024 (at most
// five times) with 0, 1 or 2 decimals for values from 100, from 10 and below, and the unit B to PB:
// 512 B, 5.00 B, 1.50 KB, 1.00 GB.
QString formatBytes(qint64 bytes);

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
