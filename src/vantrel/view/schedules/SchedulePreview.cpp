/*
 * Turns schedule fields into what the pages show: field labels, a refusal message and a summary of
 * the coming runs. Checking and computing both trim the fields first and leave the judgement to
 * the schedule engine. The engine's run times then pass through one grouping step, whose months
 * and year count decide the month labels.
 */
#include "view/schedules/SchedulePreview.h"

#include "l10n/AppLocalizations.h"

using namespace Qt::Literals::StringLiterals;

QString scheduleFieldLabel(const AppLocalizations &l10n, ScheduleField field)
{
    switch (field) {
    case ScheduleField::minutes:
        return l10n.schedulingMinute();
    case ScheduleField::hours:
        return l10n.schedulingHour();
    case ScheduleField::daysOfWeek:
        return l10n.schedulingDayOfWeek();
    case ScheduleField::daysOfMonth:
        return l10n.schedulingDayOfMonth();
    case ScheduleField::months:
        break;
    }
    return l10n.schedulingMonth();
}

std::optional<QString> scheduleFieldsProblem(const AppLocalizations &l10n, const ScheduleFields &fields,
                                             bool refuseEmpty, std::optional<ScheduleField> *field)
{
    const ScheduleFields clean = fields.trimmed();
    if (const auto refused
        = validateSchedule(clean.minutes, clean.hours, clean.daysOfWeek, clean.daysOfMonth, clean.months)) {
        if (field)
            *field = refused->field;
        const ScheduleFieldLimits range = scheduleFieldLimits(refused->field);
        return l10n.schedulingFieldInvalid(scheduleFieldLabel(l10n, refused->field), clean[refused->field], range.min,
                                           range.max);
    }
    if (refuseEmpty && clean.isEmpty()) {
        // Emptiness belongs to no single field, so a field left from an earlier refusal is
        // cleared.
        if (field)
            field->reset();
        return l10n.schedulingPleaseEnterValidValuesForScheduling();
    }
    // The field argument keeps its earlier value here; callers must go by the returned message.
    return std::nullopt;
}

std::optional<SchedulePreview> SchedulePreview::compute(const ScheduleFields &fields)
{
    const ScheduleFields clean = fields.trimmed();
    const auto runs = getNextRunTimes(clean.minutes, clean.hours, clean.daysOfWeek, clean.daysOfMonth, clean.months, 3);
    if (!runs)
        return std::nullopt;
    return ofRunTimes(*runs);
}

SchedulePreview SchedulePreview::ofRunTimes(const QList<QDateTime> &runTimes)
{
    SchedulePreview preview;
    preview.runTimes = runTimes;
    QSet<int> years;
    for (const QDateTime &run : runTimes) {
        const QDate day = run.date();
        preview.daysWithRuns.insert(dayKey(day));
        years.insert(day.year());
        const QDate month(day.year(), day.month(), 1);
        // Runs on 3 and 20 May 2025 share the entry 2025-05-01, while May 2026 gets its own.
        // Months keep the order of first appearance, so they ascend only if the run times do.
        if (!preview.monthsWithRuns.contains(month))
            preview.monthsWithRuns.append(month);
    }
    preview.yearsWithRuns = int(years.size());
    return preview;
}

QString SchedulePreview::monthLabel(int index) const
{
    if (index < 0 || index >= monthsWithRuns.size())
        return QString();
    // With runs in December 2025 and January 2026 the year count is 2, so index 0 gives "2025-12"
    // instead of "12".
    return monthsWithRuns.at(index).toString(yearsWithRuns < 2 ? u"MM"_s : u"yyyy-MM"_s);
}
