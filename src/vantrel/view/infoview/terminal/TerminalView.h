#pragma once

#include <QAbstractScrollArea>
#include <QFont>
#include <QPoint>
#include <QPointer>

#include <functional>

class TerminalScreen;

// Paints a TerminalScreen in a dark palette with a monospace font, scrolls through its scroll-back,
// keeps the mouse selection, and turns typed keys into the screen's input. The size of the viewport
// in cells is reported, so that the owner can resize the screen and the program behind it.
// UI thread only.
class TerminalView : public QAbstractScrollArea
{
    Q_OBJECT

public:
    // Sees every key press first; answering true takes it away from the terminal.
    using KeyFilter = std::function<bool(QKeyEvent *event)>;

    explicit TerminalView(TerminalScreen *screen, QWidget *parent = nullptr);

    void setKeyFilter(KeyFilter filter) { m_keyFilter = std::move(filter); }

    int visibleRows() const;
    int visibleColumns() const;
    // The line number shown in the view's first row.
    int firstVisibleLine() const;
    // Whether the cursor's row is on screen now (not scrolled away).
    bool cursorRowVisible() const;
    // The cursor's top-left corner in viewport coordinates.
    QPointF cursorPosition() const;

    // Seen by tests: the selection from one cell to another (x column, y line number, both included), which
    // a drag of the mouse gives only through the font's cell size.
    void setSelection(QPoint anchor, QPoint end);

    void clearSelection();
    bool hasSelection() const;
    QString selectedText() const;

    static QColor background();
    static QColor foreground();

Q_SIGNALS:
    // The viewport's size in cells changed.
    void sizeInCellsChanged(int rows, int columns);
    void focusChanged(bool focused);
    void contextMenuWanted(QPoint globalPosition);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    bool focusNextPrevChild(bool next) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    bool event(QEvent *event) override;

private:
    void onScreenChanged();
    void updateScrollRange();
    QPoint cellAt(QPoint viewportPosition) const;
    void reportSize();

    QPointer<TerminalScreen> m_screen;
    KeyFilter m_keyFilter;
    QFont m_font;
    QSizeF m_cell;
    bool m_followOutput = true;
    bool m_selecting = false;
    QPoint m_anchor { -1, -1 };
    QPoint m_end { -1, -1 };
    int m_reportedRows = -1;
    int m_reportedColumns = -1;
};
