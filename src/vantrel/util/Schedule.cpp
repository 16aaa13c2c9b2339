#include "util/Schedule.h"

#include "util/Clock.h"

#include <QRegularExpression>
#include <QSet>

#include <algorithm>

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr int kMaxRunTimes = 5000;
constexpr int kSearchMonths = 1200;

std::optional<int> readNumber(const QString &text)
{
    if (text.isEmpty())
        return std::nullopt;
    for (const QChar c : text) {
        if (!c.isDigit() || c.unicode() > 127)
            return std::nullopt;
    }
    bool ok = false;
    const int value = text.toInt(&ok);
    return ok ? std::optional<int>(value) : std::nullopt;
}

template<std::size_t N> void fill(std::bitset<N> &bits, const QList<int> &values, int min, int max)
{
    for (int value : values) {
        if (value >= min && value <= max && value < int(N))
            bits.set(std::size_t(value));
    }
}

QList<int> listOf(const QList<int> &values, int min, int max)
{
    QList<int> list;
    for (int value : values) {
        if (value >= min && value <= max)
            list.append(value);
    }
    return list;
}

// Whether the wall clock of this time zone ever shows the time on that date (a daylight-saving change
// skips some minutes).
bool existsOnWallClock(const QDateTime &candidate, const QTime &time)
{
    return candidate.isValid() && candidate.time() == time;
}

} // namespace

std::optional<QList<int>> parseField(const QString &field, int min, int max, QString *error)
{
    QList<int> values;
    if (field.isEmpty()) {
        for (int value = min; value <= max; ++value)
            values.append(value);
        return values;
    }
    const auto fail = [&](const QString &item) -> std::optional<QList<int>> {
        if (error)
            *error = u"Invalid schedule item \""_s + item + u"\" in \""_s + field + u"\""_s;
        return std::nullopt;
    };
    QSet<int> seen;
    for (const QString &item : field.split(u',')) {
        if (!item.contains(u'-')) {
            const auto number = readNumber(item);
            if (!number)
                return fail(item);
            seen.insert(*number);
            continue;
        }
        const QStringList stepped = item.split(u'/');
        const QStringList bounds = stepped[0].split(u'-');
        const auto start = readNumber(bounds.value(0));
        const auto end = readNumber(bounds.value(1));
        const auto step = stepped.size() > 1 ? readNumber(stepped[1]) : std::optional<int>(1);
        if (!start || !end || !step || *step < 1)
            return fail(item);
        // Values above the field's maximum name no time; the walk stops there so a huge range ends at once.
        const qint64 last = std::min<qint64>(*end, std::max(max, *start));
        for (qint64 value = *start; value <= last; value += *step)
            seen.insert(int(value));
    }
    values = QList<int>(seen.begin(), seen.end());
    std::sort(values.begin(), values.end());
    return values;
}

std::optional<ScheduleMatcher> ScheduleMatcher::parse(const QString &minutes, const QString &hours,
                                                      const QString &daysOfWeek, const QString &daysOfMonth,
                                                      const QString &months, QString *error)
{
    const auto minuteValues = parseField(minutes, 0, 59, error);
    const auto hourValues = minuteValues ? parseField(hours, 0, 23, error) : std::nullopt;
    const auto weekdayValues = hourValues ? parseField(daysOfWeek, 0, 6, error) : std::nullopt;
    const auto dayValues = weekdayValues ? parseField(daysOfMonth, 1, 31, error) : std::nullopt;
    const auto monthValues = dayValues ? parseField(months, 1, 12, error) : std::nullopt;
    if (!monthValues)
        return std::nullopt;

    ScheduleMatcher matcher;
    matcher.m_minuteList = listOf(*minuteValues, 0, 59);
    matcher.m_hourList = listOf(*hourValues, 0, 23);
    fill(matcher.m_minutes, matcher.m_minuteList, 0, 59);
    fill(matcher.m_hours, matcher.m_hourList, 0, 23);
    fill(matcher.m_daysOfWeek, *weekdayValues, 0, 6);
    fill(matcher.m_daysOfMonth, *dayValues, 1, 31);
    fill(matcher.m_months, *monthValues, 1, 12);
    // A day field restricts only when it names a day; one that names none (a reversed range) does not.
    matcher.m_anyDayOfWeek = daysOfWeek.isEmpty() || matcher.m_daysOfWeek.none();
    matcher.m_anyDayOfMonth = daysOfMonth.isEmpty() || matcher.m_daysOfMonth.none();
    matcher.m_anyMonth = months.isEmpty() || matcher.m_months.none();
    return matcher;
}

bool ScheduleMatcher::matchesDay(const QDate &date) const
{
    return (m_anyMonth || m_months.test(std::size_t(date.month())))
        && (m_anyDayOfMonth || m_daysOfMonth.test(std::size_t(date.day())))
        && (m_anyDayOfWeek || m_daysOfWeek.test(std::size_t(date.dayOfWeek() % 7)));
}

bool ScheduleMatcher::matches(const QDateTime &local) const
{
    return matches(local.date(), local.time());
}

bool ScheduleMatcher::matches(const QDate &date, const QTime &time) const
{
    return m_minutes.test(std::size_t(time.minute())) && m_hours.test(std::size_t(time.hour())) && matchesDay(date);
}

QDateTime addMonths(const QDateTime &dateTime, int months)
{
    const QDate date = dateTime.date();
    const int zeroBased = date.month() - 1 + months;
    const int year = date.year() + zeroBased / 12;
    const int month = zeroBased % 12 + 1;
    const int day = std::min(date.day(), QDate(year, month, 1).daysInMonth());
    return QDateTime(QDate(year, month, day), dateTime.time(), dateTime.timeSpec());
}

std::optional<QList<QDateTime>> getNextRunTimes(const QString &minutes, const QString &hours, const QString &daysOfWeek,
                                                const QString &daysOfMonth, const QString &months, int monthCount,
                                                int limit, QString *error)
{
    const auto matcher = ScheduleMatcher::parse(minutes, hours, daysOfWeek, daysOfMonth, months, error);
    if (!matcher)
        return std::nullopt;
    QList<QDateTime> result;
    if (!matcher->canFire())
        return result;

    const QDateTime now = Clock::instance().now().toLocalTime();
    const QDate lastDay = addMonths(now, kSearchMonths).date();
    QSet<int> monthsWithRuns;
    // Calendar days, not 86,400-second steps: a day of 23 or 25 hours is still one day.
    for (QDate day = now.date(); day < lastDay; day = day.addDays(1)) {
        if (monthsWithRuns.size() > monthCount && result.size() >= 10)
            break;
        if (matcher->matchesDay(day)) {
            for (int hour : matcher->hourValues()) {
                for (int minute : matcher->minuteValues()) {
                    const QTime time(hour, minute);
                    const QDateTime candidate(day, time);
                    if (!existsOnWallClock(candidate, time) || candidate < now)
                        continue;
                    result.append(candidate);
                    monthsWithRuns.insert(day.year() * 100 + day.month());
                    if ((limit > 0 && result.size() >= limit) || result.size() >= kMaxRunTimes) {
                        std::sort(result.begin(), result.end());
                        return result;
                    }
                }
            }
        }
        if (monthsWithRuns.size() == monthCount && day.addDays(1).month() != day.month())
            break;
    }
    std::sort(result.begin(), result.end());
    return result;
}

QString CustomRangeFormatter::formatEditUpdate(const QString &oldValue, const QString &newValue) const
{
    if (newValue.isEmpty())
        return newValue;
    for (const QChar c : newValue) {
        if (!(c.isDigit() && c.unicode() < 128) && c != u',' && c != u'-' && c != u'/')
            return oldValue;
    }
    if (newValue.endsWith(u'-') || newValue.endsWith(u',') || newValue.endsWith(u'/'))
        return newValue;
    static const QRegularExpression syntax(uR"(^\d+(-\d+(/\d+)?)?(,\d+(-\d+(/\d+)?)?)*$)"_s);
    if (!syntax.match(newValue).hasMatch())
        return oldValue;
    const auto inRange = [this](const QString &text) {
        const auto number = readNumber(text);
        return number && *number >= m_min && *number <= m_max;
    };
    for (const QString &item : newValue.split(u',')) {
        if (item.isEmpty())
            continue;
        if (!item.contains(u'-')) {
            if (!inRange(item))
                return oldValue;
            continue;
        }
        const QStringList stepped = item.split(u'/');
        const QStringList bounds = stepped[0].split(u'-');
        if (bounds.size() != 2 || !inRange(bounds[0]) || !inRange(bounds[1]))
            return oldValue;
        if (stepped.size() > 1) {
            const auto step = readNumber(stepped[1]);
            if (!step || *step < 1)
                return oldValue;
        }
    }
    return newValue;
}
