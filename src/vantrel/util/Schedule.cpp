/*
 * Reads the five texts of a schedule, tests dates and minutes against them and lists the coming
 * runs. readItem turns each comma-separated piece into a start, an end and a step, and both the
 * checking and the expanding of a field work on that form. ScheduleMatcher::parse checks the
 * fields before it expands them, then keeps bits for quick tests and ascending hour and minute
 * lists, which getNextRunTimes walks on each day that matchesDay accepts. CustomRangeFormatter has
 * looser rules for text still being typed.
 */
#include "util/Schedule.h"

#include "util/Clock.h"

#include <QRegularExpression>
#include <QSet>

#include <algorithm>
#include <utility>

using namespace Qt::Literals::StringLiterals;

namespace {

// Bounds the list for dense schedules: with all five fields empty a day holds 1,440 runs, so the
// cap is reached within five days.
constexpr int kMaxRunTimes = 5000;
// A hundred years of months, which ends the walk for a schedule that passes the check but names no
// real date, such as day 30 of month 2.
constexpr int kSearchMonths = 1200;

// Takes ASCII digits only. The digit test comes first because toInt itself would accept "-5" or "
// 5"; toInt then still fails for a number too large for int, such as 2147483648.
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
        // bitset::set throws for an index beyond its size, so N limits the values as well as min
        // and max. The value is its own bit number: day 31 needs the 32-bit set, whose bit 0 stays
        // unused.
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

// One comma-separated item of a field: a number is a range of one value.
struct ScheduleItem
{
    int start = 0;
    int end = 0;
    // May be 0 after readItem; whoever uses the item must refuse that first, since a walk by 0
    // would never advance.
    int step = 1;
};

// None for an item that is neither a number nor a range of two numbers with an optional step.
std::optional<ScheduleItem> readItem(const QString &item)
{
    if (!item.contains(u'-')) {
        const auto number = readNumber(item);
        if (!number)
            return std::nullopt;
        return ScheduleItem { *number, *number, 1 };
    }
    const QStringList stepped = item.split(u'/');
    const QStringList bounds = stepped[0].split(u'-');
    // value() gives an empty text for a missing bound, which readNumber refuses, as it does the
    // empty start of "-5". For "10-40/15" the three parts are 10, 40 and 15.
    const auto start = readNumber(bounds.value(0));
    const auto end = readNumber(bounds.value(1));
    const auto step = stepped.size() > 1 ? readNumber(stepped[1]) : std::optional<int>(1);
    if (!start || !end || !step)
        return std::nullopt;
    return ScheduleItem { *start, *end, *step };
}

struct FieldRange
{
    int min;
    int max;
};

// Cron reads 7 as Sunday as well as 0; the other fields take exactly their range.
FieldRange rangeOf(ScheduleField field)
{
    const ScheduleFieldLimits limits = scheduleFieldLimits(field);
    return { limits.min, field == ScheduleField::daysOfWeek ? 7 : limits.max };
}

// Whether the wall clock of this time zone ever shows the time on that date (a daylight-saving change
// skips some minutes).
bool existsOnWallClock(const QDateTime &candidate, const QTime &time)
{
    // A skipped time yields either an invalid QDateTime or one moved to another time of day, so
    // both are tested.
    return candidate.isValid() && candidate.time() == time;
}

} // namespace

// Both ends are inclusive. validateScheduleField gets its bounds from here through rangeOf, while
// parse spells them out again, so the two have to change together.
ScheduleFieldLimits scheduleFieldLimits(ScheduleField field)
{
    switch (field) {
    case ScheduleField::minutes:
        return { 0, 59 };
    case ScheduleField::hours:
        return { 0, 23 };
    case ScheduleField::daysOfWeek:
        return { 0, 6 };
    case ScheduleField::daysOfMonth:
        return { 1, 31 };
    case ScheduleField::months:
        return { 1, 12 };
    }
    return { 0, 0 };
}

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
    for (const QString &text : field.split(u',')) {
        const auto item = readItem(text);
        if (!item || item->step < 1)
            return fail(text);
        // Values above the field's maximum name no time; the walk stops there so a huge range ends at once.
        const qint64 last = std::min<qint64>(item->end, std::max(max, item->start));
        // The counter is 64 bits wide so that adding a step near the int maximum cannot overflow.
        // With min 0 and max 59, "0-59/15" gives 0, 15, 30 and 45, a lone 70 is kept because the
        // limit rises to the start, and the reversed "9-3" adds nothing.
        for (qint64 value = item->start; value <= last; value += item->step)
            seen.insert(int(value));
    }
    values = QList<int>(seen.begin(), seen.end());
    std::sort(values.begin(), values.end());
    return values;
}

bool ScheduleFields::isEmpty() const
{
    return minutes.isEmpty() && hours.isEmpty() && daysOfWeek.isEmpty() && daysOfMonth.isEmpty() && months.isEmpty();
}

// Blanks matter to the rest: a field of one blank is not empty to isEmpty and is refused by
// validateScheduleField, so texts with blanks around them need this first.
ScheduleFields ScheduleFields::trimmed() const
{
    return { minutes.trimmed(), hours.trimmed(), daysOfWeek.trimmed(), daysOfMonth.trimmed(), months.trimmed() };
}

QString &ScheduleFields::operator[](ScheduleField field)
{
    switch (field) {
    case ScheduleField::minutes:
        return minutes;
    case ScheduleField::hours:
        return hours;
    case ScheduleField::daysOfWeek:
        return daysOfWeek;
    case ScheduleField::daysOfMonth:
        return daysOfMonth;
    case ScheduleField::months:
        break;
    }
    return months;
}

const QString &ScheduleFields::operator[](ScheduleField field) const
{
    return const_cast<ScheduleFields &>(*this)[field];
}

QString scheduleFieldName(ScheduleField field)
{
    switch (field) {
    case ScheduleField::minutes:
        return u"minutes"_s;
    case ScheduleField::hours:
        return u"hours"_s;
    case ScheduleField::daysOfWeek:
        return u"days of the week"_s;
    case ScheduleField::daysOfMonth:
        return u"days of the month"_s;
    case ScheduleField::months:
        return u"months"_s;
    }
    return QString();
}

// Checks the items from left to right and reports the first at fault. A comma at the end or two in
// a row leave an empty item, which readItem refuses.
std::optional<QString> validateScheduleField(ScheduleField field, const QString &text)
{
    if (text.isEmpty())
        return std::nullopt;
    const FieldRange range = rangeOf(field);
    const QString bounds = QString::number(range.min) + u" to "_s + QString::number(range.max);
    for (const QString &itemText : text.split(u',')) {
        const auto item = readItem(itemText);
        if (!item)
            return u"\""_s + itemText + u"\" is not a number, a range a-b or a stepped range a-b/s"_s;
        if (item->step < 1)
            return u"\""_s + itemText + u"\" has a step below 1"_s;
        const auto inRange = [&](int value) { return value >= range.min && value <= range.max; };
        if (!inRange(item->start) || !inRange(item->end))
            return u"\""_s + itemText + u"\" lies outside "_s + bounds;
        if (item->start > item->end)
            return u"\""_s + itemText + u"\" is a range whose start exceeds its end"_s;
    }
    return std::nullopt;
}

std::optional<ScheduleFieldError> validateSchedule(const QString &minutes, const QString &hours,
                                                   const QString &daysOfWeek, const QString &daysOfMonth,
                                                   const QString &months)
{
    // The order of this table decides which field is reported when several are wrong.
    const std::pair<ScheduleField, const QString *> fields[] = { { ScheduleField::minutes, &minutes },
                                                                 { ScheduleField::hours, &hours },
                                                                 { ScheduleField::daysOfWeek, &daysOfWeek },
                                                                 { ScheduleField::daysOfMonth, &daysOfMonth },
                                                                 { ScheduleField::months, &months } };
    for (const auto &[field, text] : fields) {
        if (auto message = validateScheduleField(field, *text))
            return ScheduleFieldError { field, std::move(*message) };
    }
    return std::nullopt;
}

std::optional<ScheduleMatcher> ScheduleMatcher::parse(const QString &minutes, const QString &hours,
                                                      const QString &daysOfWeek, const QString &daysOfMonth,
                                                      const QString &months, QString *error)
{
    // Must come before parseField: that would turn the reversed hours "20-8" into no values at all
    // instead of an error, and a minute of 75 would be dropped without a word.
    if (const auto refused = validateSchedule(minutes, hours, daysOfWeek, daysOfMonth, months)) {
        if (error)
            *error = scheduleFieldName(refused->field) + u": "_s + refused->message;
        return std::nullopt;
    }
    const auto minuteValues = parseField(minutes, 0, 59);
    const auto hourValues = parseField(hours, 0, 23);
    auto weekdayValues = parseField(daysOfWeek, 0, 7);
    const auto dayValues = parseField(daysOfMonth, 1, 31);
    const auto monthValues = parseField(months, 1, 12);
    if (!minuteValues || !hourValues || !weekdayValues || !dayValues || !monthValues)
        return std::nullopt;
    // Moves Sunday's second number onto 0, the only one that has a bit: "5-7" becomes 5, 6, 0. The
    // list is then out of order and may name 0 twice, which setting bits does not mind.
    for (int &weekday : *weekdayValues) {
        if (weekday == 7)
            weekday = 0;
    }

    ScheduleMatcher matcher;
    matcher.m_minuteList = listOf(*minuteValues, 0, 59);
    matcher.m_hourList = listOf(*hourValues, 0, 23);
    fill(matcher.m_minutes, matcher.m_minuteList, 0, 59);
    fill(matcher.m_hours, matcher.m_hourList, 0, 23);
    fill(matcher.m_daysOfWeek, *weekdayValues, 0, 6);
    fill(matcher.m_daysOfMonth, *dayValues, 1, 31);
    fill(matcher.m_months, *monthValues, 1, 12);
    // Only an empty field stands for every day: the check above leaves every other field naming a value.
    matcher.m_anyDayOfWeek = daysOfWeek.isEmpty();
    matcher.m_anyDayOfMonth = daysOfMonth.isEmpty();
    matcher.m_anyMonth = months.isEmpty();
    return matcher;
}

bool ScheduleMatcher::matchesDay(const QDate &date) const
{
    // QDate counts Monday as 1 to Sunday as 7, so the remainder by 7 makes Sunday 0 and leaves the
    // rest.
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
    // Months are counted from 0 so that division and remainder carry the year: November plus 3
    // gives 10 + 3 = 13, so one year on and month 2.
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
                    // At 10:15:30 the 10:15 run lies before now and is left out; at exactly
                    // 10:15:00 it still counts.
                    if (!existsOnWallClock(candidate, time) || candidate < now)
                        continue;
                    result.append(candidate);
                    // Year and month form one key, such as 202503, so March of two years counts as
                    // two months.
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
    // A trailing separator means an item is still being typed. The syntax below would refuse "5-"
    // and so make "5-10" impossible to type; the whole text is tested at the next edit that ends
    // in a digit.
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
        // The order of the bounds is not tested, because typing "10-15" passes through "10-1";
        // validateScheduleField is what refuses a reversed range.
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
