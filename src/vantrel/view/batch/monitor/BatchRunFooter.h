#pragma once

#include "view/batch/monitor/BatchRunMarks.h"

#include <QWidget>

class QHBoxLayout;
class QLabel;
class QPushButton;

// The footer of the batch run windows (the execution monitor and the dry run): on the left the run's
// outcome as a tinted badge with its mark and text, shown once the run has ended; on the right the
// window's buttons, Close last. Controls are named for tests: "badge", "badgeText", "close".
class BatchRunFooter : public QWidget
{
    Q_OBJECT

public:
    explicit BatchRunFooter(QWidget *parent = nullptr);

    // A further button before Close.
    QPushButton *addButton(const QString &objectName);
    QPushButton *closeButton() const { return m_close; }

    // The outcome in the colour given; a text wider than the badge allows is cut with an ellipsis and
    // shown whole as its tooltip.
    void showOutcome(BatchStatusMark::Kind kind, const QColor &colour, const QString &text);
    void setOutcomeVisible(bool visible);

private:
    QHBoxLayout *m_row = nullptr;
    BatchTintedFrame *m_badge = nullptr;
    BatchStatusMark *m_mark = nullptr;
    QLabel *m_text = nullptr;
    QPushButton *m_close = nullptr;
};
