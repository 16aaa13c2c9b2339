#pragma once

#include <QDateTime>
#include <QString>

#include <optional>

// Time texts of the main database.
namespace timetext {

// ISO-8601 local time with milliseconds and no zone suffix: "2026-01-15T10:00:00.000".
QString isoLocal(const QDateTime &time);
// The date-time of an ISO-8601 text, or nothing when the text is null or does not parse.
std::optional<QDateTime> parseIso(const QString &text);
// "yyyy-MM-dd HH:mm:ss" local time, the form of save and last-run times.
QString savedTime(const QDateTime &time);

} // namespace timetext
