/*
 * Puts a label and a table into one stacked layout and picks the page by whether the call log is
 * empty. The notifier's change signal is used here only for that choice; the table takes its rows
 * from the model. Texts are set at construction and again on each language change.
 */
#include "view/infoview/InfoViewLogTabView.h"

#include "controller/rc/APICallLogNotifier.h"
#include "l10n/AppLocalizations.h"
#include "view/infoview/ApiCallLogModel.h"

#include <QEvent>
#include <QHeaderView>
#include <QLabel>
#include <QStackedLayout>
#include <QTableView>

using namespace Qt::Literals::StringLiterals;

InfoViewLogTabView::InfoViewLogTabView(QWidget *parent)
    : QWidget(parent)
    , m_model(new ApiCallLogModel(this))
    , m_table(new QTableView(this))
    , m_noLogs(new QLabel(this))
    , m_stack(new QStackedLayout(this))
{
    setObjectName(u"logTab"_s);
    m_noLogs->setObjectName(u"noLogs"_s);
    m_noLogs->setAlignment(Qt::AlignCenter);
    m_table->setObjectName(u"logTable"_s);
    m_table->setModel(m_model);
    m_table->setAlternatingRowColors(true);
    m_table->setSelectionMode(QAbstractItemView::NoSelection);
    m_table->setWordWrap(false);
    m_table->verticalHeader()->hide();
    m_table->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    m_table->verticalHeader()->setDefaultSectionSize(32);
    QHeaderView *header = m_table->horizontalHeader();
    header->setFixedHeight(32);
    header->setDefaultAlignment(Qt::AlignCenter);
    header->setSectionResizeMode(QHeaderView::Interactive);
    header->setStretchLastSection(true);
    m_table->setColumnWidth(ApiCallLogModel::timeColumn, 220);
    m_table->setColumnWidth(ApiCallLogModel::jobTypeColumn, 120);
    m_table->setColumnWidth(ApiCallLogModel::messageColumn, 350);
    m_table->setSortingEnabled(true);
    // Enabling sorting has already sorted by whatever the header's indicator showed, so the wanted
    // column and order are set after it.
    m_table->sortByColumn(ApiCallLogModel::timeColumn, Qt::DescendingOrder);
    m_stack->addWidget(m_noLogs);
    m_stack->addWidget(m_table);
    // Only the time column sorts: the header ignores clicks elsewhere.
    connect(header, &QHeaderView::sectionClicked, this, [this, header](int section) {
        if (section != ApiCallLogModel::timeColumn)
            header->setSortIndicator(ApiCallLogModel::timeColumn, header->sortIndicatorOrder());
    });
    connect(&APICallLogNotifier::instance(), &APICallLogNotifier::changed, this, &InfoViewLogTabView::updateShown);
    m_model->retranslate(this);
    m_noLogs->setText(AppLocalizations::of(this)->noLogs());
    // The signal tells only of later changes, so the page for entries already in the log is chosen
    // here.
    updateShown();
}

void InfoViewLogTabView::updateShown()
{
    const bool empty = APICallLogNotifier::instance().state().isEmpty();
    // The cast gives both branches one pointer type, as QLabel and QTableView do not convert to
    // each other.
    m_stack->setCurrentWidget(empty ? static_cast<QWidget *>(m_noLogs) : m_table);
}

void InfoViewLogTabView::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::LanguageChange) {
        // The model is no widget and gets no change events of its own, so the tab passes the new
        // language on.
        m_model->retranslate(this);
        m_noLogs->setText(AppLocalizations::of(this)->noLogs());
    }
    QWidget::changeEvent(event);
}
