#pragma once

#include "controller/batch/BatchEditorStep.h"

#include <QFrame>
#include <QList>
#include <QScrollArea>

class QHBoxLayout;
class QLabel;
class QToolButton;

// One node of the step strip: number, name and operation; a delete mark while the pointer is over it
// (when the step may be deleted), an issue badge, and a drag source and drop target for reordering.
class BatchStepNode : public QFrame
{
    Q_OBJECT

public:
    BatchStepNode(int index, const BatchEditorStep &step, bool selected, int issues, bool deletable,
                  QWidget *parent = nullptr);

    int index() const { return m_index; }
    QToolButton *deleteButton() const { return m_delete; }
    QLabel *badge() const { return m_badge; }

Q_SIGNALS:
    void clicked(int index);
    void deleteRequested(int index);
    void dropped(int from, int to);

protected:
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragLeaveEvent(QDragLeaveEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    int m_index = 0;
    bool m_deletable = false;
    QPoint m_pressPos;
    bool m_pressed = false;
    QToolButton *m_delete = nullptr;
    QLabel *m_badge = nullptr;
};

// The band of step nodes at the top of the editor area, followed by "Add step" and the schedule node.
// A vertical wheel scrolls it sideways.
class BatchStepStrip : public QScrollArea
{
    Q_OBJECT

public:
    explicit BatchStepStrip(QWidget *parent = nullptr);

    // issues: the count of each step. The schedule node is selected when selected equals steps.size().
    void setSteps(const QList<BatchEditorStep> &steps, int selected, const QList<int> &issues, bool scheduleOn);
    QList<BatchStepNode *> nodes() const { return m_nodes; }

Q_SIGNALS:
    void stepClicked(int index);
    void scheduleClicked();
    void addClicked();
    void deleteRequested(int index);
    void reorderRequested(int from, int to);

protected:
    void wheelEvent(QWheelEvent *event) override;

private:
    QWidget *m_row = nullptr;
    QHBoxLayout *m_layout = nullptr;
    QList<BatchStepNode *> m_nodes;
};
