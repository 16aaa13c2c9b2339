#pragma once

#include "view/schedules/SchedulePreview.h"

#include <QDate>
#include <QWidget>

#include <functional>

class CustomDialog;
class ScheduleRunTable;
class ScheduleTimeTable;

// The caption between the settings and the time table: "Simulated" over an arrow over "Schedule".
class SimulatedScheduleWidget : public QWidget
{
    Q_OBJECT

public:
    explicit SimulatedScheduleWidget(QWidget *parent = nullptr);
};

// The arrow of the caption: a stroke as thick as the canvas, ending in a notched head at the right edge
// that reaches 5 beyond the top and the bottom.
class ArrowPainter
{
public:
    explicit ArrowPainter(const QColor &colour)
        : m_colour(colour)
    {
    }
    void paint(QPainter &painter, const QSize &size) const;

private:
    QColor m_colour;
};

// The schedule of a saved job, read-only: the five fields, the month tabs over the calendar and the first
// ten runs. The caller computes the preview and keeps the month chosen last (onSelectMonth tells it),
// so the next opening starts on that month.
class SchedulingDialog : public QWidget
{
    Q_OBJECT

public:
    struct Inputs
    {
        ScheduleFields fields;
        SchedulePreview preview;
        int selectedTab = 0;
        QDate focusedDay;
        std::function<void(int index)> onSelectMonth;
    };

    explicit SchedulingDialog(Inputs inputs, QWidget *parent = nullptr);

    // Opens the dialog modally over the parent, closed by Close or a click beside it; returns at once.
    static CustomDialog *show(QWidget *parent, Inputs inputs);
    // The dialog frame around a view, as show() opens it (not yet open).
    static CustomDialog *makeDialog(QWidget *parent, Inputs inputs);

    int selectedTab() const { return m_selectedTab; }
    QDate focusedDay() const { return m_focusedDay; }
    void onSelectMonth(int index);

private:
    void redraw();

    Inputs m_inputs;
    int m_selectedTab = 0;
    QDate m_focusedDay;
    ScheduleTimeTable *m_timeTable = nullptr;
    ScheduleRunTable *m_runTable = nullptr;
};
