/*
 * Shows a date as read-only text and fills it from a modal calendar run as a coroutine. The
 * calendar button starts the coroutine, which builds the dialog, waits for its end through the
 * dialog seam, and then writes the text before it reports the date. Both the field and the dialog
 * can be destroyed during the wait, so each is held by a guarded pointer and tested afterwards.
 */
#include "view/components/DatePickerField.h"

#include "l10n/AppLocalizations.h"
#include "util/Clock.h"
#include "view/components/AppIcons.h"
#include "view/components/AppTheme.h"
#include "view/components/CustomDialog.h"
#include "view/components/CustomFilledButton.h"
#include "view/components/DialogSeam.h"
#include "view/components/ReadableColour.h"

#include <QAction>
#include <QCalendarWidget>
#include <QEvent>
#include <QPointer>
#include <QPushButton>
#include <QTextCharFormat>

using namespace Qt::Literals::StringLiterals;

DatePickerField::DatePickerField(std::function<void(QDate)> onDateSelected, const QString &pattern, QWidget *parent)
    : QLineEdit(parent)
    , m_onDateSelected(std::move(onDateSelected))
    , m_pattern(pattern)
{
    setReadOnly(true);
    m_calendarAction = addAction(QIcon(), QLineEdit::TrailingPosition);
    m_calendarAction->setObjectName(u"datePickerButton"_s);
    updateIcon();
    // The returned task is dropped: a QCoro task starts at once and runs on without its task
    // object.
    connect(m_calendarAction, &QAction::triggered, this, [this] { pickDate(); });
}

QString DatePickerField::formatDate(const QDate &date, const QString &pattern)
{
    // The C locale also gives English names where a pattern asks for a month or weekday in words.
    return QLocale::c().toString(date, pattern);
}

QColor DatePickerField::weekendColour(const QPalette &palette)
{
    // The theme's red, drawn towards the text colour until the day numbers read on the calendar's background
    // (4.5:1): Qt's pure red is too dark on a dark background.
    return readableColour(palette.color(QPalette::BrightText), palette.color(QPalette::Base),
                          palette.color(QPalette::Text));
}

void DatePickerField::fitWeekdayHeader(QCalendarWidget *calendar)
{
    // The seven columns share the width equally, so the widest name sets it for all: a name of 24
    // pixels and an average character of 7 give 7 * (24 + 14 + 8) = 322.
    const QFontMetrics metrics(calendar->font());
    int widest = 0;
    for (int day = Qt::Monday; day <= Qt::Sunday; ++day)
        widest = std::max(widest, metrics.horizontalAdvance(calendar->locale().dayName(day, QLocale::ShortFormat)));
    // A cell's own inner margins and the room the header keeps between its sections.
    calendar->setMinimumWidth(7 * (widest + 2 * metrics.averageCharWidth() + 8));
}

void DatePickerField::updateIcon()
{
    m_calendarAction->setIcon(AppIcons::icon(u"calendar"_s, AppTheme::current().icon));
}

void DatePickerField::changeEvent(QEvent *event)
{
    QLineEdit::changeEvent(event);
    if (event->type() == QEvent::PaletteChange)
        updateIcon();
}

QCoro::Task<QDate> DatePickerField::pickDate()
{
    QPointer<DatePickerField> self(this);
    const AppLocalizations *texts = AppLocalizations::of(this);
    auto *calendar = new QCalendarWidget;
    calendar->setObjectName(u"datePickerCalendar"_s);
    calendar->setDateRange(firstDate, lastDate);
    calendar->setSelectedDate(Clock::instance().now().date());
    calendar->setGridVisible(false);
    calendar->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
    fitWeekdayHeader(calendar);
    for (const Qt::DayOfWeek day : { Qt::Saturday, Qt::Sunday }) {
        // Starting from the existing format changes the colour alone and keeps its other
        // properties.
        QTextCharFormat format = calendar->weekdayTextFormat(day);
        format.setForeground(weekendColour(calendar->palette()));
        calendar->setWeekdayTextFormat(day, format);
    }

    QPointer<CustomDialog> dialog;
    auto *cancel = new QPushButton(texts->cancel());
    cancel->setObjectName(u"cancelButton"_s);
    cancel->setProperty("role", u"textButton"_s);
    auto *ok = new CustomFilledButton(texts->ok(), {});
    ok->setObjectName(u"okButton"_s);
    dialog = new CustomDialog(nullptr, calendar, { cancel, ok }, 15, window());
    dialog->setObjectName(u"datePickerDialog"_s);
    connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    connect(ok, &QPushButton::clicked, dialog, &QDialog::accept);
    // A double click or Enter on a day accepts at once, without the OK button.
    connect(calendar, &QCalendarWidget::activated, dialog, &QDialog::accept);

    const bool finished = co_await dialogseam::openAndWait(dialog);
    // Without a finished dialog there is no calendar left to read.
    if (!finished || !dialog)
        co_return QDate();
    // Result and date are read before the dialog is handed over for deletion, which also happens
    // when the user cancelled or the field is gone.
    const bool accepted = dialog->result() == QDialog::Accepted;
    const QDate picked = calendar->selectedDate();
    dialog->deleteLater();
    if (!accepted || !self)
        co_return QDate();
    // From here the members are reached through self, which was tested after the wait. The text is
    // set first, so the callback already finds the new date in the field.
    self->setText(formatDate(picked, self->m_pattern));
    if (self->m_onDateSelected)
        self->m_onDateSelected(picked);
    co_return picked;
}
