#pragma once

#include <QDateTime>
#include <QList>
#include <QString>

#include <bitset>
#include <optional>

// The five schedule fields of a job or batch job (minutes, hours, days of the week with 0 for Sunday,
// days of the month, months), each empty for every value or a comma list of numbers, ranges "a-b" and
// stepped ranges "a-b/s". One parsed form, ScheduleMatcher, serves both the preview of run times and
// the scheduler's minute ticker, so the two cannot disagree:
// - all five fields must match (day of month AND day of week);
// - a field that is not empty restricts: a text that names a value outside its field's range, or a
//   reversed range, is refused (validateSchedule) rather than read as every value, so a schedule never
//   runs more often than written; the days of the week also take 7 for Sunday, as cron does;
// - a run is a local wall-clock minute: a minute that a daylight-saving change skips never runs, and
//   one that it repeats runs once, at its first occurrence.
// Plain functions and values; any thread.

enum class ScheduleField { minutes, hours, daysOfWeek, daysOfMonth, months };

// The five fields of one schedule as texts, as they are stored and as the pages hold them (empty for
// every value).
struct ScheduleFields
{
    QString minutes;
    QString hours;
    QString daysOfWeek;
    QString daysOfMonth;
    QString months;

    bool isEmpty() const;
    // Each field without blanks around it.
    ScheduleFields trimmed() const;
    QString &operator[](ScheduleField field);
    const QString &operator[](ScheduleField field) const;

    bool operator==(const ScheduleFields &) const = default;
};

// The field as the log names it ("days of the month").
QString scheduleFieldName(ScheduleField field);

// The values of a field as the views offer them: minutes 0 to 59, hours 0 to 23, days of the week 0 to 6
// (0 for Sunday; the fields also take 7 for Sunday, as cron does), days of the month 1 to 31 and months
// 1 to 12.
struct ScheduleFieldLimits
{
    int min = 0;
    int max = 0;

    bool operator==(const ScheduleFieldLimits &) const = default;
};
ScheduleFieldLimits scheduleFieldLimits(ScheduleField field);

// Why a schedule is refused: the first field at fault and what is wrong with it.
struct ScheduleFieldError
{
    ScheduleField field = ScheduleField::minutes;
    QString message;

    bool operator==(const ScheduleFieldError &) const = default;
};

// The reason the field's text cannot be a schedule field, or none when it can: an item that is neither a
// number nor a (stepped) range, a step below 1, a value outside the field's range, or a range whose
// start exceeds its end. The one test that every way a schedule enters (editor, saved rows, imports,
// batch columns) shares.
std::optional<QString> validateScheduleField(ScheduleField field, const QString &text);
// The first of the five fields, in the order minutes, hours, days of the week, days of the month and
// months, that validateScheduleField refuses.
std::optional<ScheduleFieldError> validateSchedule(const QString &minutes, const QString &hours,
                                                   const QString &daysOfWeek, const QString &daysOfMonth,
                                                   const QString &months);

// The distinct values the field names, ascending; an empty field gives min..max. Values named explicitly
// come back as written, in range or not. Fails (none, with *error) for an item that is neither a number
// nor a range of two numbers, or a step below 1.
std::optional<QList<int>> parseField(const QString &field, int min, int max, QString *error = nullptr);

// A schedule's five fields, parsed once.
class ScheduleMatcher
{
public:
    // None (with *error naming the field) when validateSchedule refuses the fields.
    static std::optional<ScheduleMatcher> parse(const QString &minutes, const QString &hours, const QString &daysOfWeek,
                                                const QString &daysOfMonth, const QString &months,
                                                QString *error = nullptr);

    // Whether the date is a day with runs (month, day of month, day of week).
    bool matchesDay(const QDate &date) const;
    // Whether the wall-clock minute of the local time is a run.
    bool matches(const QDateTime &local) const;
    // The same for a local date and time read once for many matchers: reading them from a local
    // QDateTime converts the time each time.
    bool matches(const QDate &date, const QTime &time) const;
    // The calendar fields of one local minute, read once to match it against many matchers.
    struct Minute
    {
        int minute = 0;
        int hour = 0;
        int dayOfMonth = 1;
        int month = 1;
        int dayOfWeek = 0; // 0 is Sunday
    };
    static Minute minuteOf(const QDate &date, const QTime &time)
    {
        return { time.minute(), time.hour(), date.day(), date.month(), date.dayOfWeek() % 7 };
    }
    // The same as matches(date, time) for the minute's fields.
    bool matches(const Minute &at) const
    {
        return m_minutes.test(std::size_t(at.minute)) && m_hours.test(std::size_t(at.hour))
            && (m_anyMonth || m_months.test(std::size_t(at.month)))
            && (m_anyDayOfMonth || m_daysOfMonth.test(std::size_t(at.dayOfMonth)))
            && (m_anyDayOfWeek || m_daysOfWeek.test(std::size_t(at.dayOfWeek)));
    }
    // False when the minutes or hours name no value: the schedule never runs.
    bool canFire() const { return m_minutes.any() && m_hours.any(); }

    const QList<int> &hourValues() const { return m_hourList; }
    const QList<int> &minuteValues() const { return m_minuteList; }

private:
    std::bitset<60> m_minutes;
    std::bitset<24> m_hours;
    std::bitset<7> m_daysOfWeek;
    std::bitset<32> m_daysOfMonth;
    std::bitset<13> m_months;
    bool m_anyDayOfWeek = true;
    bool m_anyDayOfMonth = true;
    bool m_anyMonth = true;
    QList<int> m_hourList;
    QList<int> m_minuteList;
};

// The date-time moved forward by whole calendar months, the time of day kept; the day becomes the last
// of the new month when that month is shorter.
QDateTime addMonths(const QDateTime &dateTime, int months);

// The coming run times from now (the Clock's), ascending. The walk goes calendar day by calendar day
// and stops after the monthCount-th calendar month that holds runs once at least ten were found, at
// `limit` runs when limit is above 0, at 5,000 runs, or a hundred years on. None (with *error) when
// validateSchedule refuses the fields.
std::optional<QList<QDateTime>> getNextRunTimes(const QString &minutes, const QString &hours, const QString &daysOfWeek,
                                                const QString &daysOfMonth, const QString &months, int monthCount,
                                                int limit = 0, QString *error = nullptr);

// The input filter of a schedule field's text box: what the box holds after an edit.
class CustomRangeFormatter
{
public:
    CustomRangeFormatter(int min, int max)
        : m_min(min)
        , m_max(max)
    {
    }

    // The new text when it is acceptable (also while an item is still being typed), else the old one.
    QString formatEditUpdate(const QString &oldValue, const QString &newValue) const;

private:
    int m_min;
    int m_max;
};
