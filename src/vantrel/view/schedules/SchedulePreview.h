#pragma once

#include "util/Schedule.h"

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QSet>
#include <QString>

#include <optional>

class AppLocalizations;

// The fields in the order the pages show them.
inline constexpr ScheduleField scheduleFieldOrder[]
    = { ScheduleField::minutes, ScheduleField::hours, ScheduleField::daysOfWeek, ScheduleField::daysOfMonth,
        ScheduleField::months };

// The field's label in the interface language ("Minute", "Hour", ...).
QString scheduleFieldLabel(const AppLocalizations &l10n, ScheduleField field);

// Why the pages refuse the fields, in the interface language: the first field the engine refuses
// (named, with its text), or, when refuseEmpty and every field is empty, the request for values.
// None when the fields can be saved. Blanks around a field do not count.
std::optional<QString> scheduleFieldsProblem(const AppLocalizations &l10n, const ScheduleFields &fields,
                                             bool refuseEmpty, std::optional<ScheduleField> *field = nullptr);

// The coming runs of a schedule as the pages show them: the run times of the next three months with
// runs, the days with runs (keys year * 10000 + month * 100 + day), the first day of each month with
// runs (ascending) and the count of years with runs.
struct SchedulePreview
{
    QList<QDateTime> runTimes;
    QSet<int> daysWithRuns;
    QList<QDate> monthsWithRuns;
    int yearsWithRuns = 0;

    bool operator==(const SchedulePreview &) const = default;

    // None when the engine refuses the fields.
    static std::optional<SchedulePreview> compute(const ScheduleFields &fields);
    // The preview of run times the engine has already given, in their order.
    static SchedulePreview ofRunTimes(const QList<QDateTime> &runTimes);
    static int dayKey(const QDate &day) { return day.year() * 10000 + day.month() * 100 + day.day(); }
    // "MM" while the runs lie in one year, else "yyyy-MM"; 40 or 80 wide.
    QString monthLabel(int index) const;
    int monthTabWidth() const { return yearsWithRuns < 2 ? 40 : 80; }
};
