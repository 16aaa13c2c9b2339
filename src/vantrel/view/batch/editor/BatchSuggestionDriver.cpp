#include "view/batch/editor/BatchSuggestionDriver.h"

#include <QEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTimer>

namespace {
// A click on a row takes the focus from the field first; the list waits that long before it closes.
constexpr int kSuggestionCloseDelayMs = 200;
} // namespace

BatchSuggestionDriver::BatchSuggestionDriver(QLineEdit *edit, Field field, QObject *parent)
    : QObject(parent)
    , m_edit(edit)
    , m_field(std::move(field))
{
    m_edit->installEventFilter(this);
}

BatchSuggestionDriver::~BatchSuggestionDriver()
{
    // The list lives in the window, not in the field: it goes with the field.
    delete m_list;
}

void BatchSuggestionDriver::refresh()
{
    m_highlighted = -1;
    const QList<BatchSuggestionList::Row> rows = m_field.rows();
    if (rows.isEmpty())
        close();
    else
        show(rows);
}

void BatchSuggestionDriver::close()
{
    if (m_list)
        m_list->hide();
}

bool BatchSuggestionDriver::isOpen() const
{
    return m_list && m_list->isVisible();
}

bool BatchSuggestionDriver::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_edit) {
        switch (event->type()) {
        case QEvent::FocusIn:
            if (m_field.focusIn)
                m_field.focusIn();
            break;
        case QEvent::FocusOut:
            QTimer::singleShot(kSuggestionCloseDelayMs, this, [this] {
                if (!m_edit->hasFocus())
                    close();
            });
            break;
        case QEvent::KeyPress:
            if (handleKey(static_cast<QKeyEvent *>(event)->key()))
                return true;
            break;
        case QEvent::ShortcutOverride:
            // Escape closes the list rather than the dialog around the field.
            if (static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape && isOpen()) {
                event->accept();
                return true;
            }
            break;
        default:
            break;
        }
    }
    return QObject::eventFilter(watched, event);
}

void BatchSuggestionDriver::show(const QList<BatchSuggestionList::Row> &rows)
{
    // The field may have moved to another window since the list was made.
    if (m_list && m_list->parentWidget() != m_edit->window())
        delete m_list;
    if (!m_list) {
        m_list = new BatchSuggestionList(m_edit);
        connect(m_list, &BatchSuggestionList::rowChosen, this, [this](int row) {
            if (row >= 0 && row < m_field.rows().size())
                m_field.choose(row);
        });
    }
    m_list->showRows(rows, m_highlighted);
}

bool BatchSuggestionDriver::handleKey(int key)
{
    if (!isOpen())
        return false;
    const int count = int(m_field.rows().size());
    if (count == 0)
        return false;
    return handleSuggestionKey(
        key, m_highlighted, count,
        { [this] { show(m_field.rows()); }, [this](int row) { m_field.choose(row); }, [this] { close(); } });
}
