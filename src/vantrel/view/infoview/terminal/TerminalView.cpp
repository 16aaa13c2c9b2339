/*
 * Draws the lines of a TerminalScreen from the scroll bar's position down and feeds typed keys
 * back to it. The scroll bar counts in lines: its value is the number of the first line shown, and
 * its maximum is scrollbackCount(). A change of the screen adjusts that range and repaints, and
 * the view stays at the bottom while m_followOutput is set. The selection is held as two cells by
 * line number, not by pixel.
 */
#include "view/infoview/terminal/TerminalView.h"

#include "view/infoview/terminal/TerminalScreen.h"

#include <QFontDatabase>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QPainter>
#include <QScrollBar>

#include <cmath>

using namespace Qt::Literals::StringLiterals;

namespace {

bool before(QPoint a, QPoint b)
{
    return a.y() < b.y() || (a.y() == b.y() && a.x() < b.x());
}

} // namespace

TerminalView::TerminalView(TerminalScreen *screen, QWidget *parent)
    : QAbstractScrollArea(parent)
    , m_screen(screen)
{
    setObjectName(u"terminalView"_s);
    setFocusPolicy(Qt::StrongFocus);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setAttribute(Qt::WA_InputMethodEnabled, true);
    viewport()->setCursor(Qt::IBeamCursor);
    viewport()->setAutoFillBackground(false);
    m_font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    m_font.setStyleHint(QFont::Monospace);
    m_font.setPixelSize(13);
    const QFontMetricsF metrics(m_font);
    // The width of one letter does for each column in a fixed-width font. The height is rounded up
    // so that rows start on whole pixels.
    m_cell = QSizeF(metrics.horizontalAdvance(u'M'), std::ceil(metrics.height()));
    connect(m_screen, &TerminalScreen::changed, this, &TerminalView::onScreenChanged);
    // Scrolling away from the bottom stops following new output, and returning there resumes it.
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, [this](int value) {
        m_followOutput = value >= verticalScrollBar()->maximum();
        viewport()->update();
    });
    updateScrollRange();
}

QColor TerminalView::background()
{
    return QColor(0x1E, 0x1E, 0x1E);
}

QColor TerminalView::foreground()
{
    return QColor(0xD4, 0xD4, 0xD4);
}

// Whole rows only: a viewport 405 pixels high with 16-pixel rows gives 25. At least 1, so that no
// empty size is reported.
int TerminalView::visibleRows() const
{
    return std::max(1, int(viewport()->height() / m_cell.height()));
}

int TerminalView::visibleColumns() const
{
    return std::max(1, int(viewport()->width() / m_cell.width()));
}

int TerminalView::firstVisibleLine() const
{
    return verticalScrollBar()->value();
}

bool TerminalView::cursorRowVisible() const
{
    if (!m_screen)
        return false;
    const int line = m_screen->scrollbackCount() + m_screen->cursor().y();
    return line >= firstVisibleLine() && line < firstVisibleLine() + m_screen->rows();
}

QPointF TerminalView::cursorPosition() const
{
    if (!m_screen)
        return {};
    const int line = m_screen->scrollbackCount() + m_screen->cursor().y();
    return QPointF(m_screen->cursor().x() * m_cell.width(), (line - firstVisibleLine()) * m_cell.height());
}

void TerminalView::setSelection(QPoint anchor, QPoint end)
{
    m_anchor = anchor;
    m_end = end;
    viewport()->update();
}

void TerminalView::clearSelection()
{
    m_anchor = m_end = QPoint(-1, -1);
    m_selecting = false;
    viewport()->update();
}

// A press without a drag leaves both ends equal and does not count, nor do blank cells within one
// line, whose text is empty.
bool TerminalView::hasSelection() const
{
    return m_anchor.y() >= 0 && m_end.y() >= 0 && m_anchor != m_end && !selectedText().isEmpty();
}

QString TerminalView::selectedText() const
{
    if (!m_screen || m_anchor.y() < 0 || m_end.y() < 0 || m_anchor == m_end)
        return {};
    return m_screen->text(m_anchor, m_end);
}

void TerminalView::onScreenChanged()
{
    updateScrollRange();
    viewport()->update();
}

void TerminalView::updateScrollRange()
{
    if (!m_screen)
        return;
    QScrollBar *bar = verticalScrollBar();
    const bool follow = m_followOutput;
    bar->setRange(0, m_screen->scrollbackCount());
    bar->setPageStep(m_screen->rows());
    bar->setSingleStep(1);
    if (follow)
        bar->setValue(bar->maximum());
    m_followOutput = follow;
}

// Resizes that leave the cell counts alone stay silent. The counts are stored before the signal,
// so a resize caused by its receiver compares with the new ones.
void TerminalView::reportSize()
{
    const int rows = visibleRows();
    const int columns = visibleColumns();
    if (rows == m_reportedRows && columns == m_reportedColumns)
        return;
    m_reportedRows = rows;
    m_reportedColumns = columns;
    Q_EMIT sizeInCellsChanged(rows, columns);
}

void TerminalView::resizeEvent(QResizeEvent *event)
{
    QAbstractScrollArea::resizeEvent(event);
    reportSize();
    updateScrollRange();
}

QPoint TerminalView::cellAt(QPoint position) const
{
    const int column = std::max(0, int(position.x() / m_cell.width()));
    const int row = std::max(0, int(position.y() / m_cell.height()));
    return QPoint(column, std::min(firstVisibleLine() + row, m_screen ? m_screen->lineCount() - 1 : 0));
}

void TerminalView::paintEvent(QPaintEvent *)
{
    QPainter painter(viewport());
    painter.fillRect(viewport()->rect(), background());
    if (!m_screen)
        return;
    painter.setFont(m_font);
    const QFontMetricsF metrics(m_font);
    const int first = firstVisibleLine();
    // One row more than fits whole, for the strip left at the bottom, but not past the last line.
    const int rows = std::min(visibleRows() + 1, m_screen->lineCount() - first);
    QPoint selectionStart = m_anchor;
    QPoint selectionEnd = m_end;
    if (before(selectionEnd, selectionStart))
        std::swap(selectionStart, selectionEnd);
    const bool selection = m_anchor.y() >= 0 && m_end.y() >= 0 && m_anchor != m_end;
    const QColor selectionColour(0x26, 0x4F, 0x78);
    for (int row = 0; row < rows; ++row) {
        const int lineNumber = first + row;
        const TerminalLine line = m_screen->line(lineNumber);
        const qreal y = row * m_cell.height();
        for (int column = 0; column < line.size(); ++column) {
            const TerminalCell &cell = line.at(column);
            QColor fg = (cell.flags & TerminalCell::defaultForeground) ? foreground() : QColor(cell.foreground);
            // An invalid colour means that the backdrop already painted shows through; reverse
            // needs a real colour and so uses background() in its place.
            QColor bg = (cell.flags & TerminalCell::defaultBackground) ? QColor() : QColor(cell.background);
            if (cell.flags & TerminalCell::reverse) {
                const QColor swapped = bg.isValid() ? bg : background();
                bg = fg;
                fg = swapped;
            }
            const QPoint here(column, lineNumber);
            if (selection && !before(here, selectionStart) && !before(selectionEnd, here))
                bg = selectionColour;
            const qreal width = (cell.flags & TerminalCell::wide) ? 2 * m_cell.width() : m_cell.width();
            const QRectF box(column * m_cell.width(), y, width, m_cell.height());
            if (bg.isValid())
                painter.fillRect(box, bg);
            if (cell.character == 0)
                continue;
            QFont font = m_font;
            font.setBold(cell.flags & TerminalCell::bold);
            font.setItalic(cell.flags & TerminalCell::italic);
            font.setUnderline(cell.flags & TerminalCell::underline);
            painter.setFont(font);
            painter.setPen(fg);
            painter.drawText(QPointF(box.left(), y + metrics.ascent()), QString::fromUcs4(&cell.character, 1));
        }
    }
    // Painted last, so that the translucent block lies over the character. Without focus it is an
    // outline, moved in by half a pixel to keep the pen inside the cell.
    if (m_screen->cursorVisible() && cursorRowVisible()) {
        const QRectF box(cursorPosition(), m_cell);
        if (hasFocus()) {
            painter.fillRect(box, QColor(0xD4, 0xD4, 0xD4, 160));
        } else {
            painter.setPen(foreground());
            painter.drawRect(box.adjusted(0.5, 0.5, -0.5, -0.5));
        }
    }
}

// The filter comes first, even when the screen is gone. Shift alone with Page Up or Page Down
// scrolls the view and is not sent; with a further modifier the key goes to the program.
void TerminalView::keyPressEvent(QKeyEvent *event)
{
    if (m_keyFilter && m_keyFilter(event)) {
        event->accept();
        return;
    }
    if (!m_screen)
        return;
    QScrollBar *bar = verticalScrollBar();
    if (event->modifiers() == Qt::ShiftModifier
        && (event->key() == Qt::Key_PageUp || event->key() == Qt::Key_PageDown)) {
        bar->setValue(bar->value() + (event->key() == Qt::Key_PageUp ? -bar->pageStep() : bar->pageStep()));
        event->accept();
        return;
    }
    if (event->key() == Qt::Key_Shift || event->key() == Qt::Key_Control || event->key() == Qt::Key_Alt
        || event->key() == Qt::Key_Meta) {
        event->accept();
        return;
    }
    // Typing returns to the bottom. The flag is set as well, because setValue() emits nothing when
    // the value is unchanged.
    bar->setValue(bar->maximum());
    m_followOutput = true;
    m_screen->sendKey(event->key(), event->modifiers(), event->text());
    event->accept();
}

void TerminalView::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton) {
        m_selecting = true;
        // Both ends on one cell drop the former selection until the mouse moves.
        m_anchor = m_end = cellAt(event->position().toPoint());
        viewport()->update();
    }
    QAbstractScrollArea::mousePressEvent(event);
}

void TerminalView::mouseMoveEvent(QMouseEvent *event)
{
    if (m_selecting) {
        m_end = cellAt(event->position().toPoint());
        viewport()->update();
    }
}

void TerminalView::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton)
        m_selecting = false;
}

void TerminalView::focusInEvent(QFocusEvent *event)
{
    QAbstractScrollArea::focusInEvent(event);
    // The cursor is drawn filled or as an outline depending on focus.
    viewport()->update();
    Q_EMIT focusChanged(true);
}

void TerminalView::focusOutEvent(QFocusEvent *event)
{
    QAbstractScrollArea::focusOutEvent(event);
    viewport()->update();
    Q_EMIT focusChanged(false);
}

bool TerminalView::focusNextPrevChild(bool)
{
    // Tab belongs to the shell (its own completion).
    return false;
}

void TerminalView::contextMenuEvent(QContextMenuEvent *event)
{
    Q_EMIT contextMenuWanted(event->globalPos());
    event->accept();
}

bool TerminalView::event(QEvent *event)
{
    // Shortcuts of the window (Ctrl+C among them) must not take keys typed into the terminal.
    if (event->type() == QEvent::ShortcutOverride) {
        // Qt asks with this event before it matches shortcuts; once accepted, the key arrives in
        // keyPressEvent() as a normal press.
        event->accept();
        return true;
    }
    return QAbstractScrollArea::event(event);
}
