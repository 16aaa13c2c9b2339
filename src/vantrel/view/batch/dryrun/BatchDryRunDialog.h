#pragma once

#include "db/BatchStep.h"

#include <QList>
#include <QString>
#include <QWidget>

#include <qcoro/qcorotask.h>

class BatchDryRun;
class BatchRunFooter;
class BatchStatusMark;
class QLabel;
class QPushButton;
class QScrollArea;
class QVBoxLayout;

// The modal window in which a batch dry run goes step by step: the steps with their live status, the
// details of the selected step, the sums in the header and the footer, and Copy All. Nothing is changed
// on any remote. The run starts once the window is on screen; Cancel lets the step being simulated end.
class BatchDryRunDialog : public QWidget
{
    Q_OBJECT

public:
    // The widget's own show() stays reachable beside the static opener below.
    using QWidget::show;

    BatchDryRunDialog(QString title, QList<BatchStep> steps, QWidget *parent = nullptr);
    ~BatchDryRunDialog() override;

    // Opens the dry run of the steps (in the order given) over the context's window under the title (a
    // batch's name, or a step's); completes once the window has closed through Close.
    static QCoro::Task<> show(QWidget *context, QString title, QList<BatchStep> steps);
    // The same for callers that do not await.
    static void open(QWidget *context, QString title, QList<BatchStep> steps);

    BatchDryRun &run() const { return *m_run; }
    void selectStep(int index);
    void copyAll();

Q_SIGNALS:
    void closeRequested();

protected:
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void buildHeader(QVBoxLayout *layout);
    void rebuild();
    void rebuildStepList();
    void rebuildDetailPanel();
    void scrollToStep(int index);

    QString m_title;
    BatchDryRun *m_run = nullptr;
    bool m_started = false;
    BatchStatusMark *m_headerMark = nullptr;
    QLabel *m_titleLabel = nullptr;
    QLabel *m_statusLine = nullptr;
    QLabel *m_dryRunLabel = nullptr;
    QPushButton *m_cancel = nullptr;
    QWidget *m_contentRow = nullptr;
    QLabel *m_stepsHeading = nullptr;
    QLabel *m_stepsTotal = nullptr;
    QScrollArea *m_stepList = nullptr;
    QScrollArea *m_detailScroll = nullptr;
    QWidget *m_detail = nullptr;
    BatchRunFooter *m_footer = nullptr;
    QPushButton *m_copyAll = nullptr;
};
