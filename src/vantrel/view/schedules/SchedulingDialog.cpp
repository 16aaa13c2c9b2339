/*
 * Builds the dialog that shows a saved job's schedule, with the arrow caption between the settings
 * and the time table. The constructor moves the inputs in and fills the number fields once;
 * redraw() then hands the preview, the chosen tab and the day in focus to the calendar side and
 * the run times to the table. A click on a month tab comes back through onSelectMonth(), which
 * updates the selection, redraws and then tells the caller. makeDialog() puts this view into a
 * frame with a Close button, and show() opens that frame.
 */
#include "view/schedules/SchedulingDialog.h"

#include "l10n/AppLocalizations.h"
#include "util/Clock.h"
#include "view/components/AppTheme.h"
#include "view/components/CustomDialog.h"
#include "view/components/CustomFilledButton.h"
#include "view/components/OutsideClickDismiss.h"
#include "view/schedules/NumberInputField.h"
#include "view/schedules/ScheduleTimeTable.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;

namespace {

// The label is made without a parent; the layout it is added to gives it one.
QLabel *schedulingDialogHeading(const QString &text)
{
    auto *label = new QLabel(text);
    // A style of its own: the dialogs' label style would otherwise set the weight back.
    label->setStyleSheet(u"font-weight: bold; text-decoration: underline;"_s);
    return label;
}

class ScheduleArrowCanvas : public QWidget
{
public:
    explicit ScheduleArrowCanvas(const QColor &colour)
        : m_arrow(colour)
    {
        // The head reaches 5 beyond the 2-high stroke on either side: the canvas leaves room for it.
        setFixedSize(120, 12);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // In the arrow's own coordinates the head spans from -5 to 7, so moving the origin down by
        // 5 puts it exactly on the canvas's 0 to 12.
        painter.translate(0, 5);
        m_arrow.paint(painter, QSize(120, 2));
    }

private:
    ArrowPainter m_arrow;
};

} // namespace

// For a size of 120 by 2 the stroke runs along y = 1 from x = 0 to 110, and the head joins (110,
// 1), (100, -5), (120, 1) and (100, 7). The stroke stops in the notch, so its square end stays
// under the head and does not blunt the tip.
void ArrowPainter::paint(QPainter &painter, const QSize &size) const
{
    const qreal w = size.width();
    const qreal h = size.height();
    // The pen is changed below; saving and restoring gives the caller its painter back as it was.
    painter.save();
    painter.setPen(QPen(m_colour, h));
    painter.drawLine(QPointF(0, h / 2), QPointF(w - 10, h / 2));
    QPainterPath head;
    head.moveTo(w - 10, h / 2);
    head.lineTo(w - 20, -5);
    head.lineTo(w, h / 2);
    head.lineTo(w - 20, h + 5);
    head.closeSubpath();
    painter.setPen(Qt::NoPen);
    painter.fillPath(head, m_colour);
    painter.restore();
}

SimulatedScheduleWidget::SimulatedScheduleWidget(QWidget *parent)
    : QWidget(parent)
{
    // One colour, read once here, serves both words and the arrow, so they match.
    const QColor colour = AppTheme::current().onSurface;
    auto *layout = new QVBoxLayout(this);
    layout->setSpacing(4);
    const auto word = [&](const QString &text) {
        auto *label = new QLabel(text);
        label->setStyleSheet(u"font-size: 16pt; font-weight: bold;"_s);
        QPalette palette = label->palette();
        palette.setColor(QPalette::WindowText, colour);
        label->setPalette(palette);
        label->setAlignment(Qt::AlignCenter);
        return label;
    };
    const AppLocalizations *texts = AppLocalizationsFrame::of(this);
    layout->addWidget(word(texts->scheduleCaptionSimulated()));
    auto *canvas = new ScheduleArrowCanvas(colour);
    layout->addWidget(canvas, 0, Qt::AlignCenter);
    layout->addWidget(word(texts->batchSchedule()));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Maximum);
}

// m_inputs is declared before the tab and the day, so it is filled by the time they are read from
// it. They must be read from m_inputs, as the parameter has been moved out by then.
SchedulingDialog::SchedulingDialog(Inputs inputs, QWidget *parent)
    : QWidget(parent)
    , m_inputs(std::move(inputs))
    , m_selectedTab(m_inputs.selectedTab)
    , m_focusedDay(m_inputs.focusedDay)
{
    setObjectName(u"SchedulingDialog"_s);
    const AppLocalizations *l10n = AppLocalizationsFrame::of(parent ? static_cast<QObject *>(parent) : this);
    setFixedSize(950, 340);
    auto *row = new QHBoxLayout(this);

    // The widgets below are created without a parent; they become children of this view when their
    // column is added to the row.
    auto *settings = new QVBoxLayout;
    settings->addWidget(schedulingDialogHeading(l10n->schedulingSettings()));
    for (ScheduleField field : scheduleFieldOrder) {
        const ScheduleFieldLimits limits = scheduleFieldLimits(field);
        NumberInputField *input
            = buildNumberInputField(scheduleFieldLabel(*l10n, field), limits.min, limits.max, true, false);
        input->edit()->setObjectName(u"field_"_s + scheduleFieldName(field).remove(u' '));
        input->edit()->setText(m_inputs.fields[field]);
        settings->addWidget(input);
    }
    settings->addStretch();
    row->addLayout(settings);
    row->addWidget(new SimulatedScheduleWidget, 0, Qt::AlignVCenter);

    auto *left = new QVBoxLayout;
    left->addWidget(schedulingDialogHeading(l10n->schedulingTimeTable()));
    m_timeTable = new ScheduleTimeTable([this](int index) { onSelectMonth(index); });
    left->addWidget(m_timeTable, 1);
    row->addLayout(left, 1);

    auto *right = new QVBoxLayout;
    right->addWidget(schedulingDialogHeading(l10n->schedulingList()));
    m_runTable = new ScheduleRunTable(true);
    right->addWidget(m_runTable, 1);
    row->addLayout(right, 1);

    m_timeTable->calendar()->setLocale(QLocale(l10n->localeName()));
    // The runs are computed from the application's clock: the calendar's years follow the same clock.
    const int year = Clock::instance().now().date().year();
    // The range must be set before the selection, which takes maximumDate() from it. With the
    // clock in 2025 it runs from 2025-01-01 to 2125-12-31.
    m_timeTable->calendar()->setDateRange(QDate(year, 1, 1), QDate(year + 100, 12, 31));
    // The calendar marks the days with runs and nothing else: its selection, which it draws like a mark,
    // stays on its last day, out of sight (redraw shows the focused month).
    m_timeTable->calendar()->setSelectedDate(m_timeTable->calendar()->maximumDate());
    redraw();
}

void SchedulingDialog::onSelectMonth(int index)
{
    // With three months the indexes 0 to 2 pass; an empty preview refuses every index, and the
    // caller is not told.
    if (index < 0 || index >= m_inputs.preview.monthsWithRuns.size())
        return;
    m_selectedTab = index;
    m_focusedDay = m_inputs.preview.monthsWithRuns.at(index);
    redraw();
    // The callback is optional, and calling an empty std::function would throw. It runs last, so a
    // caller that reads selectedTab() or focusedDay() from it gets the new month.
    if (m_inputs.onSelectMonth)
        m_inputs.onSelectMonth(index);
}

void SchedulingDialog::redraw()
{
    m_timeTable->show(m_inputs.preview, m_selectedTab, m_focusedDay);
    m_runTable->show(m_inputs.preview.runTimes);
}

CustomDialog *SchedulingDialog::makeDialog(QWidget *parent, Inputs inputs)
{
    const AppLocalizations *l10n = AppLocalizationsFrame::of(parent);
    auto *view = new SchedulingDialog(std::move(inputs), parent);
    // The button has to exist before the dialog that takes it, so its click handler shares a
    // pointer that is filled once the dialog is made. As a QPointer it turns null when the dialog
    // is destroyed, and a click then does nothing.
    auto holder = std::make_shared<QPointer<CustomDialog>>();
    auto *close = new CustomFilledButton(l10n->close(), [holder] {
        if (*holder)
            (*holder)->accept();
    });
    close->setObjectName(u"close"_s);
    auto *title = CustomDialog::titleLabel(l10n->jobScheduleInformation());
    auto *dialog = new CustomDialog(title, view, { close }, std::nullopt, parent);
    *holder = dialog;
    dialog->setObjectName(u"schedulingDialog"_s);
    dialog->setDismissible(true);
    dismissOnOutsideClick(dialog);
    return dialog;
}

CustomDialog *SchedulingDialog::show(QWidget *parent, Inputs inputs)
{
    CustomDialog *dialog = makeDialog(parent, std::move(inputs));
    // The dialog deletes itself on closing, so the returned pointer must not be used after that.
    // makeDialog() leaves this attribute alone.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->open();
    return dialog;
}
