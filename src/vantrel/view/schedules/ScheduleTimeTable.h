#pragma once

#include "view/schedules/SchedulePreview.h"

#include <QCalendarWidget>
#include <QWidget>

#include <functional>

class QHBoxLayout;
class QTableWidget;
class CustomTabItem;

// The calendar of the schedule views: one month at a time, from 1 January of this year to 31 December a
// hundred years on, each day with runs marked by a light-blue disc behind its number.
class ScheduleCalendar : public QCalendarWidget
{
    Q_OBJECT

public:
    static inline const QColor runDayColour = QColor(179, 229, 252);

    explicit ScheduleCalendar(QWidget *parent = nullptr);
    void setDaysWithRuns(const QSet<int> &days);
    // Seen by tests: the days marked, which show only as painted colours.
    const QSet<int> &daysWithRuns() const { return m_days; }

    // Shows the month of the day.
    void showDay(const QDate &day);

protected:
    void paintCell(QPainter *painter, const QRect &rect, QDate date) const override;

private:
    QSet<int> m_days;
};

// The month tabs over the calendar: one tab per month with runs, the selected one drawn selected; a
// choice calls onSelect with the tab's index.
class ScheduleTimeTable : public QWidget
{
    Q_OBJECT

public:
    explicit ScheduleTimeTable(std::function<void(int index)> onSelect, QWidget *parent = nullptr);

    // Rebuilds the tabs and marks and shows the month of focusedDay.
    void show(const SchedulePreview &preview, int selectedMonth, const QDate &focusedDay);

    ScheduleCalendar *calendar() const { return m_calendar; }

private:
    std::function<void(int)> m_onSelect;
    QHBoxLayout *m_tabRow = nullptr;
    QList<CustomTabItem *> m_tabs;
    ScheduleCalendar *m_calendar = nullptr;
};

// The table of the first ten runs: always ten rows, the number and the run time ("yyyy-MM-dd HH:mm") or
// an empty cell.
class ScheduleRunTable : public QWidget
{
    Q_OBJECT

public:
    explicit ScheduleRunTable(bool padded, QWidget *parent = nullptr);
    void show(const QList<QDateTime> &runTimes);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    QTableWidget *m_table = nullptr;
    int m_firstRow = 0;
};
