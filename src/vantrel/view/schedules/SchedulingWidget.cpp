#include "view/schedules/SchedulingWidget.h"

#include "l10n/AppLocalizations.h"
#include "model/JobConfig.h"
#include "util/Clock.h"
#include "view/components/CustomContainerInDlg.h"
#include "view/components/CustomFilledButton.h"
#include "view/components/SharedDialogs.h"
#include "view/schedules/NumberInputField.h"
#include "view/schedules/ScheduleTimeTable.h"

#include <QCheckBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;

SchedulingWidget::SchedulingWidget(QWidget *parent)
    : SchedulingWidget(Options {}, parent)
{
}

SchedulingWidget::SchedulingWidget(const Options &options, QWidget *parent)
    : QWidget(parent)
    , m_options(options)
    , m_enabled(!options.showCheckBox)
    , m_focusedDay(Clock::instance().now().date())
{
    setObjectName(u"SchedulingWidget"_s);
    const AppLocalizations *l10n = AppLocalizationsFrame::of(this);
    auto *column = new QWidget;
    auto *layout = new QVBoxLayout(column);

    if (options.showCheckBox) {
        m_toggle = new QCheckBox;
        m_toggle->setObjectName(u"enableScheduling"_s);
        connect(m_toggle, &QCheckBox::toggled, this, [this](bool on) {
            m_enabled = on;
            m_simulate->setEnabled(on);
            if (on) {
                showTypedRefusal();
            } else {
                m_problem->hide();
                m_typedRefusal = false;
                // Run times of a schedule that is off would read as coming runs.
                clearPreview();
            }
            Q_EMIT changed();
        });
        // The text beside the box wraps, so that a long translation does not widen the page; a click on it
        // turns the box as a click on the box's own text would.
        m_toggleText = new QLabel;
        m_toggleText->setObjectName(u"schedulingToggleText"_s);
        m_toggleText->setWordWrap(true);
        m_toggleText->installEventFilter(this);
        auto *toggleRow = new QHBoxLayout;
        toggleRow->addWidget(m_toggle, 0, Qt::AlignTop);
        toggleRow->addWidget(m_toggleText, 1);
        layout->addLayout(toggleRow);
    }

    auto *fieldsRow = new QHBoxLayout;
    auto *fieldColumn = new QVBoxLayout;
    for (ScheduleField field : scheduleFieldOrder) {
        const ScheduleFieldLimits range = scheduleFieldLimits(field);
        NumberInputField *input = buildNumberInputField(scheduleFieldLabel(*l10n, field), range.min, range.max);
        input->edit()->setObjectName(u"field_"_s + scheduleFieldName(field).remove(u' '));
        connect(input->edit(), &QLineEdit::textChanged, this, [this] {
            showTypedRefusal();
            Q_EMIT changed();
        });
        m_fields.append(input);
        fieldColumn->addWidget(input);
    }
    fieldsRow->addLayout(fieldColumn);
    m_legend = new QLabel;
    m_legend->setObjectName(u"schedulingLegends"_s);
    m_legend->setWordWrap(true);
    QFont small = m_legend->font();
    small.setPointSizeF(small.pointSizeF() * 0.85);
    m_legend->setFont(small);
    m_legend->setForegroundRole(QPalette::PlaceholderText);
    fieldsRow->addWidget(m_legend, 1, Qt::AlignTop);
    layout->addLayout(fieldsRow);

    m_simulate = new CustomFilledButton(QString(), [this] { QCoro::connect(simulate(), this, [] {}); });
    m_simulate->setObjectName(u"schedulingSimulate"_s);
    m_simulate->setEnabled(m_enabled);
    auto *simulateRow = new QHBoxLayout;
    simulateRow->addWidget(m_simulate);
    simulateRow->addStretch();
    layout->addLayout(simulateRow);

    m_problem = new QLabel;
    m_problem->setObjectName(u"scheduleProblem"_s);
    m_problem->setWordWrap(true);
    m_problem->hide();
    layout->addWidget(m_problem);

    auto *previewRow = new QHBoxLayout;
    auto *left = new QVBoxLayout;
    m_timeTableTitle = new QLabel;
    m_timeTableTitle->setWordWrap(true);
    left->addWidget(m_timeTableTitle);
    m_timeTable = new ScheduleTimeTable([this](int index) { selectMonth(index); });
    left->addWidget(m_timeTable, 1);
    auto *right = new QVBoxLayout;
    m_listTitle = new QLabel;
    m_listTitle->setWordWrap(true);
    right->addWidget(m_listTitle);
    m_runTable = new ScheduleRunTable(false);
    right->addWidget(m_runTable, 1);
    previewRow->addLayout(left, 1);
    previewRow->addLayout(right, 1);
    layout->addLayout(previewRow, 1);

    auto *scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidget(column);
    m_scroll = scroll;
    scroll->installEventFilter(this);
    m_column = column;
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    if (options.framed)
        outer->addWidget(new CustomContainerInDlg(scroll));
    else
        outer->addWidget(scroll);

    applyTexts();
    showPreview();
}

SchedulingWidget::~SchedulingWidget() = default;

NumberInputField *SchedulingWidget::field(ScheduleField field) const
{
    for (int i = 0; i < m_fields.size(); ++i) {
        if (scheduleFieldOrder[i] == field)
            return m_fields.at(i);
    }
    return nullptr;
}

ScheduleFields SchedulingWidget::fields() const
{
    ScheduleFields result;
    for (int i = 0; i < m_fields.size(); ++i)
        result[scheduleFieldOrder[i]] = m_fields.at(i)->edit()->text();
    return result;
}

void SchedulingWidget::setFields(const ScheduleFields &fields)
{
    for (int i = 0; i < m_fields.size(); ++i)
        m_fields.at(i)->edit()->setText(fields[scheduleFieldOrder[i]]);
}

void SchedulingWidget::setSchedulingEnabled(bool enabled)
{
    if (!m_toggle)
        return;
    m_toggle->setChecked(enabled);
}

void SchedulingWidget::loadFrom(const JobConfig &config)
{
    setSchedulingEnabled(config.enableScheduling);
    setFields(config.schedule);
    m_problem->hide();
    m_refusedField.reset();
    m_typedRefusal = false;
    // Another job's runs are no runs of this one.
    clearPreview();
    if (m_enabled) {
        // A saved field the engine refuses stays as it is, shown as refused, with no preview.
        if (scheduleFieldsProblem(*AppLocalizationsFrame::of(this), fields(), false))
            validate();
        else
            previewSchedule();
    }
}

void SchedulingWidget::writeTo(JobConfig &config) const
{
    const ScheduleFields clean = fields().trimmed();
    config.enableScheduling = m_enabled;
    config.schedule = clean;
}

std::optional<QString> SchedulingWidget::validate()
{
    m_refusedField.reset();
    m_typedRefusal = false;
    std::optional<QString> problem;
    if (m_enabled)
        problem = scheduleFieldsProblem(*AppLocalizationsFrame::of(this), fields(), true, &m_refusedField);
    m_problem->setText(problem.value_or(QString()));
    m_problem->setVisible(problem.has_value());
    if (m_refusedField)
        field(*m_refusedField)->edit()->setFocus();
    return problem;
}

QCoro::Task<> SchedulingWidget::simulate()
{
    const auto problem = validate();
    if (problem) {
        const AppLocalizations *l10n = AppLocalizationsFrame::of(this);
        co_await showAlertDialog(l10n->ok(), *problem, this, l10n->scheduling());
        co_return;
    }
    previewSchedule();
}

bool SchedulingWidget::previewSchedule()
{
    const ScheduleFields current = fields();
    if (current.trimmed().isEmpty())
        return false;
    const std::optional<SchedulePreview> preview = SchedulePreview::compute(current);
    if (!preview)
        return false;
    m_preview = *preview;
    if (!m_preview.monthsWithRuns.isEmpty()) {
        m_selectedMonth = 0;
        m_focusedDay = m_preview.monthsWithRuns.first();
    }
    showPreview();
    return true;
}

void SchedulingWidget::clearPreview()
{
    m_preview = {};
    m_selectedMonth = 0;
    m_focusedDay = {};
    showPreview();
}

void SchedulingWidget::showTypedRefusal()
{
    if (!m_enabled || !m_problem)
        return;
    for (int i = 0; i < m_fields.size(); ++i) {
        const NumberInputField *input = m_fields.at(i);
        if (!input->refusesText())
            continue;
        const ScheduleField field = scheduleFieldOrder[i];
        const AppLocalizations *l10n = AppLocalizationsFrame::of(this);
        m_refusedField = field;
        m_typedRefusal = true;
        m_problem->setText(l10n->schedulingFieldInvalid(scheduleFieldLabel(*l10n, field),
                                                        input->edit()->text().trimmed(), input->min(), input->max()));
        m_problem->show();
        return;
    }
    // What a save refused stays named until the next save or Simulate tests the fields again; a refusal of
    // typed text goes with the text.
    if (m_typedRefusal) {
        m_typedRefusal = false;
        m_refusedField.reset();
        m_problem->hide();
    }
}

void SchedulingWidget::selectMonth(int index)
{
    if (index < 0 || index >= m_preview.monthsWithRuns.size())
        return;
    m_selectedMonth = index;
    m_focusedDay = m_preview.monthsWithRuns.at(index);
    showPreview();
    Q_EMIT monthSelected(index);
}

void SchedulingWidget::showPreview()
{
    m_timeTable->show(m_preview, m_selectedMonth, m_focusedDay);
    m_runTable->show(m_preview.runTimes);
}

void SchedulingWidget::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::LanguageChange)
        applyTexts();
    QWidget::changeEvent(event);
}

void SchedulingWidget::applyTexts()
{
    const AppLocalizations *l10n = AppLocalizationsFrame::of(this);
    if (m_toggleText) {
        m_toggleText->setText(l10n->schedulingToggleText());
        m_toggle->setAccessibleName(l10n->schedulingToggleText());
    }
    for (int i = 0; i < m_fields.size(); ++i)
        m_fields.at(i)->setLabel(scheduleFieldLabel(*l10n, scheduleFieldOrder[i]));
    m_legend->setText(l10n->schedulingLegends());
    m_simulate->setText(l10n->schedulingSimulate());
    QFont bold = m_timeTableTitle->font();
    bold.setBold(true);
    m_timeTableTitle->setFont(bold);
    m_listTitle->setFont(bold);
    m_timeTableTitle->setText(l10n->schedulingTimeTable());
    m_listTitle->setText(l10n->schedulingList());
    m_timeTable->calendar()->setLocale(QLocale(l10n->localeName()));
    fitHeightToContent();
}

void SchedulingWidget::fitHeightToContent()
{
    if (!m_options.framed || !m_column->layout())
        return;
    // In the job editor the page asks for the height its content needs at its width, so that the dialog
    // grows to show the calendar whole rather than cutting it off.
    // At the width the content has beside a vertical scroll bar: the scroll area keeps a scroll bar it once
    // showed (for a moment's smaller height) as long as the content needs more than its height at that narrower
    // width, and the page would then cut the calendar's last weeks. Asked there, the page has a few pixels to
    // spare below at its full width, and no scroll bar stays.
    QLayout *content = m_column->layout();
    const int shown
        = m_scroll->width() - 2 * m_scroll->frameWidth() - m_scroll->verticalScrollBar()->sizeHint().width();
    int height = content->totalMinimumSize().height();
    if (content->hasHeightForWidth() && shown > 0)
        height = std::max(height, content->totalHeightForWidth(shown));
    if (m_scroll->minimumHeight() != height)
        m_scroll->setMinimumHeight(height);
    // Nor narrower than the content: the calendar and the run list side by side take their width whole, and
    // the dialog grows to hold them rather than hiding the list's end past a sideways scroll.
    const int width = content->totalMinimumSize().width();
    if (m_scroll->minimumWidth() != width)
        m_scroll->setMinimumWidth(width);
}

void SchedulingWidget::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    fitHeightToContent();
}

bool SchedulingWidget::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_toggleText && m_toggle && event->type() == QEvent::MouseButtonRelease
        && static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton) {
        m_toggle->click();
        return true;
    }
    // The scroll area is given its width after the page's own resize: the height is asked again at that width.
    if (watched == m_scroll && event->type() == QEvent::Resize)
        fitHeightToContent();
    return QWidget::eventFilter(watched, event);
}
