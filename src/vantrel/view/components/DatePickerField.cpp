#include "view/components/DatePickerField.h"

#include "l10n/AppLocalizations.h"
#include "util/Clock.h"
#include "view/components/AppIcons.h"
#include "view/components/AppTheme.h"
#include "view/components/CustomDialog.h"
#include "view/components/CustomFilledButton.h"
#include "view/components/DialogSeam.h"

#include <QAction>
#include <QCalendarWidget>
#include <QEvent>
#include <QPointer>
#include <QPushButton>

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
    connect(m_calendarAction, &QAction::triggered, this, [this] { pickDate(); });
}

QString DatePickerField::formatDate(const QDate &date, const QString &pattern)
{
    return QLocale::c().toString(date, pattern);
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
    connect(calendar, &QCalendarWidget::activated, dialog, &QDialog::accept);

    const bool finished = co_await dialogseam::openAndWait(dialog);
    if (!finished || !dialog)
        co_return QDate();
    const bool accepted = dialog->result() == QDialog::Accepted;
    const QDate picked = calendar->selectedDate();
    dialog->deleteLater();
    if (!accepted || !self)
        co_return QDate();
    self->setText(formatDate(picked, self->m_pattern));
    if (self->m_onDateSelected)
        self->m_onDateSelected(picked);
    co_return picked;
}
