#pragma once

#include "controller/batch/BatchEditorStep.h"

#include <QFrame>
#include <QList>
#include <QScrollArea>

class QHBoxLayout;
class QTimer;
class QToolButton;

// One node of the step strip: number, name and operation; a delete mark while the pointer is over it
// (when the step may be deleted), an issue badge, and a drag source and drop target for reordering.
// A drag starts once the button has been held for kLongPressMs; a pointer that moves away before then
// pans the strip instead, and a release before then is a click.
class BatchStepNode : public QFrame
{
    Q_OBJECT

public:
    static constexpr int kLongPressMs = 150;
    // Seen by tests: the format of the drag's data (the dragged node's index), to build the drop of a drag,
    // which no offscreen platform carries.
    static QString mimeType();

    BatchStepNode(int index, const BatchEditorStep &step, bool selected, int issues, bool deletable,
                  QWidget *parent = nullptr);

    int index() const { return m_index; }
    // While another node is dragged no delete mark is offered.
    void setDeletable(bool deletable);

Q_SIGNALS:
    void clicked(int index);
    void deleteRequested(int index);
    void dropped(int from, int to);
    void dragStarted(int index);
    void dragEnded(int index);
    // The pointer moved by dx while panning the strip.
    void panned(int dx);

protected:
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragLeaveEvent(QDragLeaveEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    void startDrag();
    void setDropTarget(bool target);

    int m_index = 0;
    bool m_deletable = false;
    bool m_hovered = false;
    bool m_dropTarget = false;
    QPoint m_pressPos;
    QPoint m_pressGlobal;
    bool m_pressed = false;
    bool m_panning = false;
    QPoint m_panPos;
    QTimer *m_longPress = nullptr;
    QToolButton *m_delete = nullptr;
};

// The band of step nodes at the top of the editor area, followed by "Add step" and the schedule node.
// A vertical wheel scrolls it sideways. While it can scroll towards an end, a fade covers that edge.
class BatchStepStrip : public QScrollArea
{
    Q_OBJECT

public:
    explicit BatchStepStrip(QWidget *parent = nullptr);

    // issues: the count of each step. The schedule node is selected when selected equals steps.size().
    void setSteps(const QList<BatchEditorStep> &steps, int selected, const QList<int> &issues, bool scheduleOn);

Q_SIGNALS:
    void stepClicked(int index);
    void scheduleClicked();
    void addClicked();
    void deleteRequested(int index);
    void reorderRequested(int from, int to);
    void draggingChanged(bool dragging);

protected:
    void wheelEvent(QWheelEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void updateScrollHints();
    void placeFades();
    void setDragging(bool dragging);
    void rebuild();

    // What the nodes show; a change while a node is dragged waits for the drag's end.
    struct Shown
    {
        QList<BatchEditorStep> steps;
        int selected = 0;
        QList<int> issues;
        bool scheduleOn = false;
    };
    Shown m_shown;
    bool m_rebuildPending = false;
    bool m_dragging = false;
    QWidget *m_fadeBack = nullptr;
    QWidget *m_fadeForward = nullptr;
    QWidget *m_row = nullptr;
    QHBoxLayout *m_layout = nullptr;
    QList<BatchStepNode *> m_nodes;
};
