#pragma once

#include <QDate>
#include <QLineEdit>

#include <functional>

class QCalendarWidget;

#include <qcoro/qcorotask.h>

// A read-only date field with a calendar button at its end. The button opens a modal date picker
// (through the dialog seam, object name "datePickerDialog", its calendar "datePickerCalendar") on
// today, from 1 January 2000 to 1 January 2100; a picked date becomes the field's text in the pattern
// (the users pass "MM/dd/yyyy", the default) and is reported; cancelling changes nothing. The caller
// gives the label or placeholder through QLineEdit.
class DatePickerField : public QLineEdit
{
    Q_OBJECT

public:
    static inline const QDate firstDate { 2000, 1, 1 };
    static inline const QDate lastDate { 2100, 1, 1 };

    explicit DatePickerField(std::function<void(QDate)> onDateSelected,
                             const QString &pattern = QStringLiteral("MM/dd/yyyy"), QWidget *parent = nullptr);

    // The date in the pattern, with Latin digits whatever the interface language.
    static QString formatDate(const QDate &date, const QString &pattern = QStringLiteral("MM/dd/yyyy"));

    // The colour of the weekend's day numbers on a calendar of the palette: its red (BrightText), taken
    // towards its text colour as far as the numbers need to read on its background.
    static QColor weekendColour(const QPalette &palette);
    // Widens the calendar so that its weekday header shows each short day name of its locale whole
    // ("Mo.", "Di." in German) instead of cutting it to a letter and an ellipsis.
    static void fitWeekdayHeader(QCalendarWidget *calendar);

    // Opens the picker (what the calendar button does); answers the picked date, or none.
    QCoro::Task<QDate> pickDate();

protected:
    void changeEvent(QEvent *event) override;

private:
    void updateIcon();

    std::function<void(QDate)> m_onDateSelected;
    QString m_pattern;
    QAction *m_calendarAction = nullptr;
};
