#pragma once

#include <QDialog>
#include <QPoint>

// A dialog the user can drag: it shows its child at the child's own size, placed once near the middle
// of the area that hosts it (the parent's window, or the screen without one; in its middle where the area
// lacks the room for the nominal size and the margins of the first placement), then moved by dragging
// anywhere on the child where no inner control takes the pointer. The position is never clamped: the
// dialog may be dragged partly or wholly off the screen, and stays where it was dragged when the host
// is resized. width and height are the child's nominal size; they serve the first placement only. It is
// drawn as the application's dialogs are (the theme's surface, rounded, a border in primary); a dialog of
// its own kind derives from it and lays out its content itself.
class DraggableDialog : public QDialog
{
    Q_OBJECT

public:
    static constexpr int widthMargin = 140;
    static constexpr int heightMargin = 220;

    // Takes over child.
    DraggableDialog(QWidget *child, double width, double height, QWidget *parent = nullptr);

    // The first position inside a host area of the given size: ((w - (width + 140)) / 2,
    // (h - (height + 220)) / 2); negative when the host is too small.
    static QPoint firstPlacement(const QSize &hostArea, double width, double height);

    QWidget *child() const { return m_child; }
    // The host area the dialog is placed in: the parent's window, else the screen's available area.
    QRect hostArea() const;

protected:
    // For a dialog that derives from this one and lays out its own content.
    DraggableDialog(double width, double height, QWidget *parent);

    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    QWidget *m_child = nullptr;
    double m_width;
    double m_height;
    bool m_placed = false;
    bool m_dragging = false;
    QPoint m_lastGlobal;
};
