#pragma once

#include "view/schedules/SchedulePreview.h"

#include <QDate>
#include <QWidget>

#include <optional>

#include <qcoro/qcorotask.h>

class QCheckBox;
class QLabel;
class QPushButton;
class QScrollArea;
struct JobConfig;
class NumberInputField;
class ScheduleRunTable;
class ScheduleTimeTable;

// The schedule page: the scheduling switch, the five fields, Simulate, and the preview of the coming
// runs (month tabs over a calendar, the first ten run times). The job editor shows it with the switch
// and a frame; the batch workspace without either, with scheduling always on.
//
// Fields are never emptied or widened: validate() refuses a field the engine refuses and names it, and a
// field whose typed text its filter refuses (an hour "99") is named with its range at once.
// The preview changes through simulate() and loadFrom() of a job whose scheduling is on; with scheduling
// off it is empty.
class SchedulingWidget : public QWidget
{
    Q_OBJECT

public:
    struct Options
    {
        // Without it scheduling is always on.
        bool showCheckBox = true;
        bool framed = true;
    };

    explicit SchedulingWidget(QWidget *parent = nullptr);
    explicit SchedulingWidget(const Options &options, QWidget *parent = nullptr);
    ~SchedulingWidget() override;

    // The switch and the five fields; with scheduling on, also the preview (when the fields are valid).
    void loadFrom(const JobConfig &config);
    // The switch and the five fields, without blanks around them.
    void writeTo(JobConfig &config) const;

    void setSchedulingEnabled(bool enabled);
    ScheduleFields fields() const;
    void setFields(const ScheduleFields &fields);

    // With scheduling on: the problem that stops a save (a refused field, named; or all fields empty),
    // shown on the page; none when the fields may be saved, or scheduling is off.
    std::optional<QString> validate();
    // Seen by tests: the field that validate() refused last (none when it refused none), which the page names
    // only within its message.
    std::optional<ScheduleField> refusedField() const { return m_refusedField; }

    // Simulate: tests the fields (an alert on a problem, the preview kept), then shows the preview.
    QCoro::Task<> simulate();
    // Computes the preview from the fields and selects its first month; false when they are refused.
    bool previewSchedule();
    void selectMonth(int index);

    const SchedulePreview &preview() const { return m_preview; }
    NumberInputField *field(ScheduleField field) const;
    // Seen by tests: the preview's day in focus, which the calendar shows only as the month it pages to.
    QDate focusedDay() const { return m_focusedDay; }

Q_SIGNALS:
    // A field or the switch changed.
    void changed();
    void monthSelected(int index);

protected:
    void changeEvent(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void applyTexts();
    void fitHeightToContent();
    void showPreview();
    void clearPreview();
    // Names the first field whose typed text its filter refuses; takes back such a naming once no field
    // is refused any more.
    void showTypedRefusal();

    Options m_options;
    bool m_enabled = false;
    SchedulePreview m_preview;
    int m_selectedMonth = 0;
    QDate m_focusedDay;
    std::optional<ScheduleField> m_refusedField;
    // The problem shown names typed text the field's filter refuses (not a save's refusal).
    bool m_typedRefusal = false;
    QCheckBox *m_toggle = nullptr;
    QLabel *m_toggleText = nullptr;
    QWidget *m_column = nullptr;
    QScrollArea *m_scroll = nullptr;
    QList<NumberInputField *> m_fields;
    QLabel *m_legend = nullptr;
    QPushButton *m_simulate = nullptr;
    QLabel *m_problem = nullptr;
    QLabel *m_timeTableTitle = nullptr;
    QLabel *m_listTitle = nullptr;
    ScheduleTimeTable *m_timeTable = nullptr;
    ScheduleRunTable *m_runTable = nullptr;
};
