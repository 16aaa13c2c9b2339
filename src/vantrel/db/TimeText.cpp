/*
 * Converts between date-times and the database's texts, writing local time and giving nothing back
 * for text that does not parse.
 */
#include "db/TimeText.h"

using namespace Qt::Literals::StringLiterals;

namespace timetext {

QString isoLocal(const QDateTime &time)
{
    return time.toLocalTime().toString(u"yyyy-MM-ddTHH:mm:ss.zzz"_s);
}

std::optional<QDateTime> parseIso(const QString &text)
{
    if (text.isEmpty())
        return std::nullopt;
    // A text without a zone suffix is read as local time.
    QDateTime time = QDateTime::fromString(text, Qt::ISODateWithMs);
    if (!time.isValid())
        return std::nullopt;
    return time;
}

QString savedTime(const QDateTime &time)
{
    return time.toLocalTime().toString(u"yyyy-MM-dd HH:mm:ss"_s);
}

} // namespace timetext
