#pragma once

#include "db/BatchJob.h"

#include <QList>
#include <QWidget>

#include <functional>

#include <qcoro/qcorotask.h>

class BatchExecutionMonitorState;
class BatchRunFooter;
class BatchStatusMark;
class BatchTintedFrame;
class QLabel;
class QPushButton;
class QScrollArea;
class QTextEdit;
class QVBoxLayout;

// The modal window in which a batch job runs while the user watches: the step timeline, the live log,
// Cancel while it runs and Close once it has ended. The run starts once the window is on screen and is
// recorded once (see BatchExecutionMonitorState). Its own texts are fixed English; the fallback title
// comes from the message catalogue.
class BatchExecutionMonitor : public QWidget
{
    Q_OBJECT

public:
    // The widget's own show() stays reachable beside the static opener below.
    using QWidget::show;

    explicit BatchExecutionMonitor(BatchJob job, QWidget *parent = nullptr);

    // Opens the monitor over the context's window for the job and runs it. The job is a saved batch job
    // (its id gets the history row and the last execution time; only that time is written back), or one
    // without an id (a step run on its own: nothing is written, the notices still go out). The window
    // closes only through Close. Yields true when the batch succeeded and the user closed the window;
    // false otherwise, also when it went away without Close.
    static QCoro::Task<bool> show(QWidget *context, BatchJob job);
    // The same for callers that do not await: onClosed (may be empty) gets show()'s answer.
    static void open(QWidget *context, BatchJob job, std::function<void(bool succeeded)> onClosed = {});

    BatchExecutionMonitorState &state() const { return *m_state; }

Q_SIGNALS:
    // Close was pressed; the answer is the success flag.
    void closeRequested(bool succeeded);

protected:
    void showEvent(QShowEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void buildHeader(QVBoxLayout *layout);
    void buildStepper(QWidget *container);
    void buildLogPanel(QWidget *container);
    void refresh();
    void appendNewLogLines();
    void scrollToCurrentStep(const QString &stepId);
    void applyContentHeight();

    struct StepRow
    {
        QString id;
        BatchTintedFrame *frame = nullptr;
        BatchStatusMark *mark = nullptr;
        QLabel *idLabel = nullptr;
        QLabel *typeLabel = nullptr;
        QWidget *connector = nullptr;
    };

    BatchExecutionMonitorState *m_state = nullptr;
    bool m_started = false;
    int m_shownLogLines = 0;
    BatchStatusMark *m_headerMark = nullptr;
    QLabel *m_title = nullptr;
    QLabel *m_statusLine = nullptr;
    QPushButton *m_cancel = nullptr;
    QWidget *m_contentRow = nullptr;
    QScrollArea *m_timeline = nullptr;
    QList<StepRow> m_rows;
    QLabel *m_logCount = nullptr;
    QTextEdit *m_log = nullptr;
    BatchRunFooter *m_footer = nullptr;
};
