/*
 * Keeps a floating frame of rows placed under its anchor by hand, since no layout holds it. A
 * showRows call refills the list widget, puts event filters on the widgets between anchor and
 * window, then measures and places the frame; later moves and resizes of these widgets reach
 * eventFilter, which places it again. The key helper at the end holds no state: it changes the
 * caller's highlight and acts through the caller's callbacks.
 */
#include "view/batch/editor/BatchSuggestionList.h"

#include "view/batch/editor/BatchStepEditorRules.h"
#include "view/components/AppTheme.h"

#include <QEvent>
#include <QListWidget>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;

namespace {
constexpr int kSuggestionMaxRows = 6;
}

// The window is the parent rather than the anchor, so the list can reach past the field's own
// bounds.
BatchSuggestionList::BatchSuggestionList(QWidget *anchor)
    : QFrame(anchor->window())
    , m_anchor(anchor)
{
    setObjectName(u"suggestionList"_s);
    setFrameShape(QFrame::StyledPanel);
    setFocusPolicy(Qt::NoFocus);
    setAutoFillBackground(true);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(1, 1, 1, 1);
    m_list = new QListWidget(this);
    m_list->setFocusPolicy(Qt::NoFocus);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list->setTextElideMode(Qt::ElideRight);
    layout->addWidget(m_list);
    connect(m_list, &QListWidget::itemClicked, this,
            [this](QListWidgetItem *item) { Q_EMIT rowChosen(m_list->row(item)); });
    anchor->installEventFilter(this);
    hide();
}

void BatchSuggestionList::showRows(const QList<Row> &rows, int highlighted)
{
    const AppTheme &theme = AppTheme::current();
    m_list->clear();
    for (const Row &row : rows) {
        auto *item
            = new QListWidgetItem(row.description.isEmpty() ? row.label : row.label + u"   "_s + row.description);
        QFont font = item->font();
        // The item is not in the list yet, so count() is the index it is about to get: with
        // highlighted at 2, the third row turns bold once two rows are in.
        if (row.emphasised || m_list->count() == highlighted) {
            font.setBold(true);
            item->setForeground(theme.primary);
        }
        item->setFont(font);
        item->setToolTip(row.description);
        m_list->addItem(item);
    }
    if (highlighted >= 0 && highlighted < m_list->count()) {
        QColor tint = theme.primary;
        tint.setAlpha(40);
        m_list->item(highlighted)->setBackground(tint);
        m_list->scrollToItem(m_list->item(highlighted));
    }
    // The field may have been moved to other parents since the last showing, so the filters are
    // renewed each time. follow() comes after show() because it may hide the list again.
    watchAncestors();
    show();
    follow();
    raise();
}

bool BatchSuggestionList::eventFilter(QObject *watched, QEvent *event)
{
    if (isVisible() && watched->isWidgetType()) {
        const bool anchor = watched == m_anchor;
        const bool ancestor = !anchor && m_ancestors.contains(static_cast<QWidget *>(watched));
        if ((anchor || ancestor) && (event->type() == QEvent::Move || event->type() == QEvent::Resize))
            follow();
        if (anchor && event->type() == QEvent::Hide)
            hide();
    }
    return QFrame::eventFilter(watched, event);
}

void BatchSuggestionList::watchAncestors()
{
    for (const QPointer<QWidget> &ancestor : std::as_const(m_ancestors)) {
        if (ancestor)
            ancestor->removeEventFilter(this);
    }
    m_ancestors.clear();
    if (!m_anchor)
        return;
    // The window is left out: the list is its child and moves along with it.
    for (QWidget *ancestor = m_anchor->parentWidget(); ancestor && ancestor != window();
         ancestor = ancestor->parentWidget()) {
        ancestor->installEventFilter(this);
        m_ancestors.append(ancestor);
    }
}

void BatchSuggestionList::follow()
{
    if (!m_anchor)
        return;
    // An empty list has a size hint of -1, so the font height takes over. Ten rows get the height
    // of six and the rest scroll.
    const int rowHeight = qMax(m_list->sizeHintForRow(0), fontMetrics().height() + 6);
    const int rows = qMin(qMax(m_list->count(), 1), kSuggestionMaxRows);
    const QPoint below = m_anchor->mapTo(window(), QPoint(0, m_anchor->height()));
    setGeometry(below.x(), below.y() + 2, m_anchor->width(), rows * rowHeight + 2 * frameWidth() + 4);
    // A field scrolled out of its area leaves nothing to stay under: the list closes, as when the field
    // loses the focus, and typing opens it again.
    QRect shown(m_anchor->mapTo(window(), QPoint(0, 0)), m_anchor->size());
    // Each ancestor cuts the field's rectangle down in window coordinates; what is left is the
    // part still in sight.
    for (QWidget *ancestor = m_anchor->parentWidget(); ancestor && ancestor != window();
         ancestor = ancestor->parentWidget())
        shown &= QRect(ancestor->mapTo(window(), QPoint(0, 0)), ancestor->size());
    if (shown.isEmpty())
        hide();
}

bool handleSuggestionKey(int key, int &highlighted, int count, const SuggestionKeyActions &actions)
{
    switch (key) {
    case Qt::Key_Down:
        // The caller's variable is written before show() runs, so the callback already sees the
        // new highlight.
        highlighted = stepeditor::nextHighlight(highlighted, count);
        actions.show();
        return true;
    case Qt::Key_Up:
        highlighted = stepeditor::previousHighlight(highlighted, count);
        actions.show();
        return true;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // Besides -1, this turns away a highlight left over from a longer list.
        if (highlighted < 0 || highlighted >= count)
            return false;
        actions.choose(highlighted);
        return true;
    case Qt::Key_Escape:
        actions.close();
        return true;
    default:
        return false;
    }
}
