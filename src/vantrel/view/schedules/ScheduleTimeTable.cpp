#include "view/schedules/ScheduleTimeTable.h"

#include "view/components/AppTheme.h"
#include "view/components/CustomTabItem.h"
#include "view/components/DatePickerField.h"

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPainter>
#include <QResizeEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QTableWidget>
#include <QTextCharFormat>
#include <QVBoxLayout>

#include <cmath>

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr int scheduleRunRows = 10;
// Room on either side of a run time in its cell.
constexpr int scheduleRunCellPadding = 8;

// The theme's item-view base is a light grey in the dark theme, under light text; these views show their
// rows on the surface instead, so the text stays readable in both themes.
void scheduleSurfacePalette(QWidget *widget)
{
    const AppTheme &theme = AppTheme::current();
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Base, theme.surface);
    palette.setColor(QPalette::AlternateBase, theme.surface);
    palette.setColor(QPalette::Text, theme.onSurface);
    widget->setPalette(palette);
}

} // namespace

ScheduleCalendar::ScheduleCalendar(QWidget *parent)
    : QCalendarWidget(parent)
{
    setObjectName(u"scheduleCalendar"_s);
    const int year = QDate::currentDate().year();
    setDateRange(QDate(year, 1, 1), QDate(year + 100, 12, 31));
    setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
    setGridVisible(false);
    scheduleSurfacePalette(this);
    DatePickerField::fitWeekdayHeader(this);
    // Qt's own weekend red is too dark on the dark theme's surface: the theme's red, made to read on it.
    for (const Qt::DayOfWeek day : { Qt::Saturday, Qt::Sunday }) {
        QTextCharFormat format = weekdayTextFormat(day);
        format.setForeground(DatePickerField::weekendColour(palette()));
        setWeekdayTextFormat(day, format);
    }
}

void ScheduleCalendar::setDaysWithRuns(const QSet<int> &days)
{
    m_days = days;
    updateCells();
}

void ScheduleCalendar::showDay(const QDate &day)
{
    if (!day.isValid())
        return;
    setCurrentPage(day.year(), day.month());
}

void ScheduleCalendar::paintCell(QPainter *painter, const QRect &rect, QDate date) const
{
    const bool shownMonth = date.month() == monthShown() && date.year() == yearShown();
    if (!shownMonth || !m_days.contains(SchedulePreview::dayKey(date))) {
        QCalendarWidget::paintCell(painter, rect, date);
        return;
    }
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    const int side = qMin(rect.width(), rect.height()) - 4;
    const QRect disc(rect.center().x() - side / 2, rect.center().y() - side / 2, side, side);
    painter->setPen(Qt::NoPen);
    painter->setBrush(runDayColour);
    painter->drawEllipse(disc);
    // The disc is light in either theme: its number stays dark to remain readable.
    painter->setPen(Qt::black);
    painter->drawText(rect, Qt::AlignCenter, QString::number(date.day()));
    painter->restore();
}

ScheduleTimeTable::ScheduleTimeTable(std::function<void(int)> onSelect, QWidget *parent)
    : QWidget(parent)
    , m_onSelect(std::move(onSelect))
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *strip = new QWidget;
    m_tabRow = new QHBoxLayout(strip);
    m_tabRow->setContentsMargins(0, 0, 0, 0);
    m_tabRow->setSpacing(0);
    m_tabRow->addStretch();
    auto *scroll = new QScrollArea;
    scroll->setObjectName(u"monthTabs"_s);
    scroll->setWidget(strip);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setFixedHeight(strip->sizeHint().height() + 30);
    layout->addWidget(scroll);
    m_calendar = new ScheduleCalendar;
    layout->addWidget(m_calendar, 1);
}

void ScheduleTimeTable::show(const SchedulePreview &preview, int selectedMonth, const QDate &focusedDay)
{
    qDeleteAll(m_tabs);
    m_tabs.clear();
    for (int i = 0; i < preview.monthsWithRuns.size(); ++i) {
        CustomTabItem::Options options;
        options.label = preview.monthLabel(i);
        options.index = i;
        options.selectedIndex = selectedMonth;
        options.selected = i == selectedMonth;
        options.closable = false;
        options.width = preview.monthTabWidth();
        options.onTap = [this, i] {
            if (m_onSelect)
                m_onSelect(i);
        };
        auto *tab = new CustomTabItem(options);
        tab->setObjectName(u"monthTab"_s);
        m_tabRow->insertWidget(i, tab);
        m_tabs.append(tab);
    }
    m_calendar->setDaysWithRuns(preview.daysWithRuns);
    m_calendar->showDay(focusedDay);
}

ScheduleRunTable::ScheduleRunTable(bool padded, QWidget *parent)
    : QWidget(parent)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_firstRow = padded ? 1 : 0;
    m_table = new QTableWidget(scheduleRunRows + 2 * m_firstRow, 2);
    m_table->setObjectName(u"runTable"_s);
    m_table->horizontalHeader()->hide();
    m_table->verticalHeader()->hide();
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->setSelectionMode(QAbstractItemView::NoSelection);
    m_table->setShowGrid(false);
    scheduleSurfacePalette(m_table);
    m_table->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_table->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Fixed);
    m_table->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Stretch);
    QFont font = m_table->font();
    font.setPointSize(12);
    m_table->setFont(font);
    m_table->verticalHeader()->setDefaultSectionSize(QFontMetrics(font).height() + 6);
    // Never so narrow that the time column, three quarters of the width beside the frame and a vertical
    // scroll bar, cuts a time: the layout beside it gives way instead. Every time has the same form; each
    // digit counts as the font's widest, since a font's digits need not be equally wide.
    m_table->ensurePolished();
    const QFontMetricsF metrics(font);
    QChar widest = u'0';
    for (char16_t digit = u'1'; digit <= u'9'; ++digit) {
        if (metrics.horizontalAdvance(QChar(digit)) > metrics.horizontalAdvance(widest))
            widest = QChar(digit);
    }
    const QString longest = u"0000-00-00 00:00"_s.replace(u'0', widest);
    const int timeWidth = int(std::ceil(metrics.horizontalAdvance(longest))) + 1 + 2 * scheduleRunCellPadding;
    m_table->setMinimumWidth((timeWidth * 4 + 2) / 3 + 2 * m_table->frameWidth()
                             + m_table->verticalScrollBar()->sizeHint().width());
    if (padded) {
        m_table->setRowHeight(0, 10);
        m_table->setRowHeight(scheduleRunRows + 1, 10);
    }
    layout->addWidget(m_table);
    show({});
}

void ScheduleRunTable::show(const QList<QDateTime> &runTimes)
{
    for (int i = 0; i < scheduleRunRows; ++i) {
        auto *number = new QTableWidgetItem(QString::number(i + 1));
        number->setTextAlignment(Qt::AlignCenter);
        m_table->setItem(m_firstRow + i, 0, number);
        const QString time = i < runTimes.size() ? runTimes.at(i).toString(u"yyyy-MM-dd HH:mm"_s) : QString();
        m_table->setItem(m_firstRow + i, 1, new QTableWidgetItem(time));
    }
}

void ScheduleRunTable::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // The number takes one part of the width, the time three. The width is the one this resize gives: the
    // table's viewport takes its new size only later (before the first showing, when the dialog is laid
    // out), and a quarter of its old one left the time column too narrow for its times. The vertical scroll
    // bar's room counts whether it shows or not: it comes when the rows outgrow the height, with no resize of
    // this widget to narrow the number column again.
    const int width
        = event->size().width() - 2 * m_table->frameWidth() - m_table->verticalScrollBar()->sizeHint().width();
    m_table->setColumnWidth(0, width / 4);
}
