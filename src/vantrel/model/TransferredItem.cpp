#include "model/TransferredItem.h"

#include "model/JsonFields.h"

#include <nlohmann/json.hpp>

#include <QDateTime>

#include <array>
#include <cmath>

using namespace Qt::Literals::StringLiterals;
using namespace JsonFields;

namespace {

// The value of `count` decimal digits at `at`; -1 when one of them is not a digit.
int digitsAt(QStringView text, qsizetype at, qsizetype count)
{
    int value = 0;
    for (qsizetype i = at; i < at + count; ++i) {
        const char16_t c = text.at(i).unicode();
        if (c < u'0' || c > u'9')
            return -1;
        value = value * 10 + int(c - u'0');
    }
    return value;
}

// Days from 1970-01-01 to a date of the proleptic Gregorian calendar.
qint64 daysFromEpoch(int year, int month, int day)
{
    const int y = year - (month <= 2 ? 1 : 0);
    const int era = (y >= 0 ? y : y - 399) / 400;
    const int yearOfEra = y - era * 400;
    const int dayOfYear = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
    const int dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    return qint64(era) * 146097 + dayOfEra - 719468;
}

// Milliseconds since the epoch of "yyyy-MM-ddTHH:mm:ss[.fraction]" followed by "Z" or "+hh:mm"/"-hh:mm",
// the form rclone writes, worked out without asking the time-zone database; none for any other form.
// Read as QDateTime reads it: the fraction's first four digits rounded to a millisecond (.9996 is the next
// second).
std::optional<qint64> msecsOfOffsetTime(QStringView text)
{
    const qsizetype size = text.size();
    if (size < 20 || text.at(4) != u'-' || text.at(7) != u'-' || text.at(10) != u'T' || text.at(13) != u':'
        || text.at(16) != u':')
        return std::nullopt;
    const int year = digitsAt(text, 0, 4);
    const int month = digitsAt(text, 5, 2);
    const int day = digitsAt(text, 8, 2);
    const int hour = digitsAt(text, 11, 2);
    const int minute = digitsAt(text, 14, 2);
    const int second = digitsAt(text, 17, 2);
    if (year < 1 || month < 1 || month > 12 || day < 1 || hour < 0 || hour > 23 || minute < 0 || minute > 59
        || second < 0 || second > 59)
        return std::nullopt;
    if (day > QDate(year, month, 1).daysInMonth())
        return std::nullopt;
    qsizetype at = 19;
    int msec = 0;
    if (text.at(at) == u'.' || text.at(at) == u',') {
        const qsizetype first = ++at;
        while (at < size && text.at(at).isDigit() && text.at(at).unicode() < 128)
            ++at;
        if (at == first)
            return std::nullopt;
        const qsizetype used = std::min<qsizetype>(at - first, 4);
        static constexpr double scale[] = { 1, 10, 100, 1000, 10000 };
        msec = qRound(digitsAt(text, first, used) / scale[used] * 1000.0);
    }
    int offsetSeconds = 0;
    if (at == size - 1 && text.at(at) == u'Z') {
        offsetSeconds = 0;
    } else if (at == size - 6 && (text.at(at) == u'+' || text.at(at) == u'-') && text.at(at + 3) == u':') {
        const int offsetHours = digitsAt(text, at + 1, 2);
        const int offsetMinutes = digitsAt(text, at + 4, 2);
        if (offsetHours < 0 || offsetMinutes < 0 || offsetMinutes > 59 || offsetHours * 60 + offsetMinutes > 14 * 60)
            return std::nullopt;
        offsetSeconds = (offsetHours * 3600 + offsetMinutes * 60) * (text.at(at) == u'-' ? -1 : 1);
    } else {
        return std::nullopt;
    }
    const qint64 seconds = daysFromEpoch(year, month, day) * 86400 + hour * 3600 + minute * 60 + second;
    return (seconds - offsetSeconds) * 1000 + msec;
}

} // namespace

std::optional<qint64> msecsOfIsoTime(const QString &text)
{
    if (const std::optional<qint64> fast = msecsOfOffsetTime(text))
        return fast;
    // Other forms, above all local times without an offset (the monitor's own sightings of files in
    // transfer, many of them sharing one text), go through QDateTime; reading a local time asks the
    // time-zone database each time, so the last few answers are kept.
    struct Kept
    {
        QString text;
        std::optional<qint64> msecs;
    };
    thread_local std::array<Kept, 16> kept;
    thread_local std::size_t next = 0;
    for (const Kept &entry : kept) {
        if (!entry.text.isNull() && entry.text == text)
            return entry.msecs;
    }
    const QDateTime time = QDateTime::fromString(text, Qt::ISODateWithMs);
    const std::optional<qint64> msecs = time.isValid() ? std::optional<qint64>(time.toMSecsSinceEpoch()) : std::nullopt;
    kept[next] = { text, msecs };
    next = (next + 1) % kept.size();
    return msecs;
}

std::optional<TransferredItem> TransferredItem::fromJson(const QJsonObject &json, QString *error)
{
    QString reason;
    TransferredItem item;
    item.error = optText(json, u"error"_s, &reason);
    item.name = optText(json, u"name"_s, &reason);
    item.size = optInt(json, u"size"_s, &reason);
    item.bytes = optInt(json, u"bytes"_s, &reason);
    item.checked = optBool(json, u"checked"_s, &reason);
    item.startedAt = optText(json, u"started_at"_s, &reason);
    item.completedAt = optText(json, u"completed_at"_s, &reason);
    item.group = optText(json, u"group"_s, &reason);
    if (!reason.isEmpty()) {
        if (error)
            *error = u"TransferredItem: "_s + reason;
        return std::nullopt;
    }
    return item;
}

nlohmann::ordered_json TransferredItem::toJson() const
{
    nlohmann::ordered_json json = nlohmann::ordered_json::object();
    json["error"] = JsonFields::toJson(error);
    json["name"] = JsonFields::toJson(name);
    json["size"] = JsonFields::toJson(size);
    json["bytes"] = JsonFields::toJson(bytes);
    json["checked"] = JsonFields::toJson(checked);
    json["started_at"] = JsonFields::toJson(startedAt);
    json["completed_at"] = JsonFields::toJson(completedAt);
    json["group"] = JsonFields::toJson(group);
    return json;
}

QString TransferredItem::toString() const
{
    return u"TransferredItem(error: "_s + toText(error) + u", name: "_s + toText(name) + u", size: "_s + toText(size)
        + u", bytes: "_s + toText(bytes) + u", checked: "_s + toText(checked) + u", started_at: "_s + toText(startedAt)
        + u", completed_at: "_s + toText(completedAt) + u", group: "_s + toText(group) + u")"_s;
}

double TransferredItem::getSpeed(bool *ok) const
{
    if (ok)
        *ok = true;
    if (!bytes || *bytes == 0 || !startedAt || !completedAt)
        return 0;
    // One text for both (a file seen in transfer, not yet finished): no time has passed, whatever it says.
    if (!ok && *startedAt == *completedAt)
        return 0;
    const std::optional<qint64> start = msecsOfIsoTime(*startedAt);
    const std::optional<qint64> end = msecsOfIsoTime(*completedAt);
    if (!start || !end) {
        if (ok)
            *ok = false;
        return 0;
    }
    const double seconds = double(*end - *start) / 1000.0;
    if (std::isnan(seconds) || seconds < 0.1 || seconds <= 0)
        return 0;
    return double(*bytes) / seconds;
}

size_t qHash(const TransferredItem &item, size_t seed)
{
    return qHash(item.toString(), seed);
}
