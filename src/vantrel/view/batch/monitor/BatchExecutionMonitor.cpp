/*
 * Builds the content of a dialog that runs a batch job and shows its progress: a status header, a
 * timeline of steps beside the log, and a footer with the outcome. The state object made in the
 * constructor runs the job, and its changed signal calls refresh(), which repaints the widgets
 * from that state. The run starts with the first show event, not with construction. show() wraps
 * the widget in a dialog and awaits its closing, and open() offers the same to callers that are
 * not coroutines.
 */
#include "view/batch/monitor/BatchExecutionMonitor.h"

#include "controller/batch/BatchOperationCatalogue.h"
#include "l10n/AppLocalizations.h"
#include "view/batch/monitor/BatchExecutionMonitorState.h"
#include "view/batch/monitor/BatchMonitorRules.h"
#include "view/batch/monitor/BatchRunFooter.h"
#include "view/batch/monitor/BatchRunMarks.h"
#include "view/components/AppIcons.h"
#include "view/components/AppTheme.h"
#include "view/components/CustomDialog.h"
#include "view/components/DialogSeam.h"

#include <QApplication>
#include <QEasingCurve>
#include <QEvent>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTextEdit>
#include <QTimer>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr int kMonitorMaxWidth = 800;
constexpr int kMonitorTimelineWidth = 280;

// Gives the height the content is measured against: that of the window the dialog was opened over,
// else the screen's free area, else 800. The dialog's own height would be circular, since it
// depends on the content sized from this. Until the widget sits in a dialog with a parent, the
// screen decides.
int monitorWindowHeight(const QWidget *widget)
{
    if (const QWidget *context = widget->window()->parentWidget())
        return context->window()->height();
    if (const QScreen *screen = widget->screen())
        return screen->availableGeometry().height();
    return 800;
}

} // namespace

BatchExecutionMonitor::BatchExecutionMonitor(BatchJob job, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(u"BatchExecutionMonitor"_s);
    // The state has to exist before the builders run, since they read its title and steps.
    m_state = new BatchExecutionMonitorState(std::move(job), AppLocalizations::of(this)->batchJob(), this);
    setMaximumWidth(kMonitorMaxWidth);
    setMinimumWidth(720);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(14);
    buildHeader(layout);

    m_contentRow = new QWidget(this);
    auto *row = new QHBoxLayout(m_contentRow);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    // Both panel builders add themselves to the container's layout, so that layout must be set
    // already, and the order of the calls is the order from left to right.
    buildStepper(m_contentRow);
    auto *divider = new QWidget(m_contentRow);
    divider->setFixedWidth(1);
    divider->setAutoFillBackground(true);
    divider->setBackgroundRole(QPalette::Mid);
    row->addWidget(divider);
    buildLogPanel(m_contentRow);
    layout->addWidget(m_contentRow, 1);

    m_footer = new BatchRunFooter(this);
    m_footer->closeButton()->setText(AppLocalizations::of(this)->close());
    // The success is read at the click, not when the connection is made, so it is the result of
    // the finished run.
    connect(m_footer->closeButton(), &QPushButton::clicked, this,
            [this] { Q_EMIT closeRequested(m_state->isSuccess()); });
    layout->addWidget(m_footer);

    connect(m_state, &BatchExecutionMonitorState::changed, this, &BatchExecutionMonitor::refresh);
    connect(m_state, &BatchExecutionMonitorState::stepStarted, this, &BatchExecutionMonitor::scrollToCurrentStep);
    // Fills in the first status. It uses the header, rows, log and footer without null checks, so
    // it has to come after all of them are built.
    refresh();
}

void BatchExecutionMonitor::buildHeader(QVBoxLayout *layout)
{
    auto *header = new QHBoxLayout;
    header->setSpacing(12);
    m_headerMark = new BatchStatusMark(24, this);
    header->addWidget(m_headerMark, 0, Qt::AlignVCenter);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    m_title = batchRunLabel(m_state->title(), 20, QFont::DemiBold, this);
    m_title->setObjectName(u"monitorTitle"_s);
    m_statusLine = batchRunLabel(QString(), 13, QFont::Normal, this);
    m_statusLine->setObjectName(u"monitorStatus"_s);
    texts->addWidget(m_title);
    texts->addWidget(m_statusLine);
    header->addLayout(texts, 1);
    m_cancel = new QPushButton(AppLocalizations::of(this)->cancel(), this);
    m_cancel->setObjectName(u"cancel"_s);
    m_cancel->setProperty("role", u"dialogButton"_s);
    m_cancel->setIcon(AppIcons::icon(u"close"_s, AppTheme::current().error));
    connect(m_cancel, &QPushButton::clicked, m_state, &BatchExecutionMonitorState::cancelExecution);
    header->addWidget(m_cancel, 0, Qt::AlignVCenter);
    layout->addLayout(header);
}

// Makes one row for each step and records it in m_rows in step order; refresh() and
// scrollToCurrentStep() work from that list. The steps are read for rows only here, so the
// timeline expects the job's steps to stay the same during the run.
void BatchExecutionMonitor::buildStepper(QWidget *container)
{
    auto *panel = new QWidget(container);
    panel->setFixedWidth(kMonitorTimelineWidth);
    auto *panelLayout = new QVBoxLayout(panel);
    panelLayout->setContentsMargins(0, 0, 12, 0);
    panelLayout->addWidget(batchRunLabel(AppLocalizations::of(this)->executionProgress(), 14, QFont::DemiBold, panel));

    m_timeline = new QScrollArea(panel);
    m_timeline->setObjectName(u"timeline"_s);
    m_timeline->setWidgetResizable(true);
    m_timeline->setFrameShape(QFrame::NoFrame);
    auto *list = new QWidget(m_timeline);
    auto *listLayout = new QVBoxLayout(list);
    listLayout->setContentsMargins(0, 0, 0, 0);
    listLayout->setSpacing(0);
    const QList<BatchStep> &steps = m_state->steps();
    for (int i = 0; i < steps.size(); ++i) {
        StepRow row;
        row.id = steps[i].id;
        row.frame = new BatchTintedFrame(list);
        row.frame->setObjectName(u"step_"_s + row.id);
        auto *rowLayout = new QHBoxLayout(row.frame);
        rowLayout->setContentsMargins(10, 8, 10, 8);
        rowLayout->setSpacing(10);
        row.mark = new BatchStatusMark(20, row.frame);
        rowLayout->addWidget(row.mark, 0, Qt::AlignVCenter);
        auto *texts = new QVBoxLayout;
        texts->setSpacing(0);
        row.idLabel = batchRunLabel(row.id, 13, QFont::DemiBold, row.frame);
        row.typeLabel = batchRunLabel(BatchCatalogue::stepTypeName(steps[i].type, *AppLocalizations::of(this)), 11,
                                      QFont::Normal, row.frame);
        texts->addWidget(row.idLabel);
        texts->addWidget(row.typeLabel);
        rowLayout->addLayout(texts, 1);
        listLayout->addWidget(row.frame);
        // The last step has nothing below it and gets no connector, which is why refresh() tests
        // for one.
        if (i + 1 < steps.size()) {
            auto *connectorRow = new QHBoxLayout;
            connectorRow->setContentsMargins(19, 0, 0, 0);
            row.connector = new BatchTintedFrame(list);
            row.connector->setFixedSize(2, 20);
            static_cast<BatchTintedFrame *>(row.connector)->setRadius(0);
            connectorRow->addWidget(row.connector, 0, Qt::AlignLeft);
            listLayout->addLayout(connectorRow);
        }
        m_rows.append(row);
    }
    listLayout->addStretch(1);
    m_timeline->setWidget(list);
    panelLayout->addWidget(m_timeline, 1);
    container->layout()->addWidget(panel);
}

void BatchExecutionMonitor::buildLogPanel(QWidget *container)
{
    auto *panel = new QWidget(container);
    auto *panelLayout = new QVBoxLayout(panel);
    panelLayout->setContentsMargins(12, 0, 0, 0);
    auto *titleRow = new QHBoxLayout;
    auto *icon = new QLabel(panel);
    icon->setPixmap(AppIcons::pixmap(u"article"_s, 16, AppTheme::current().onSurface, devicePixelRatioF()));
    titleRow->addWidget(icon);
    titleRow->addWidget(batchRunLabel(AppLocalizations::of(this)->executionLog(), 14, QFont::DemiBold, panel));
    titleRow->addStretch(1);
    m_logCount = batchRunLabel(QString(), 12, QFont::Normal, panel);
    m_logCount->setObjectName(u"logCount"_s);
    titleRow->addWidget(m_logCount);
    panelLayout->addLayout(titleRow);
    m_log = new QTextEdit(panel);
    m_log->setObjectName(u"executionLog"_s);
    m_log->setReadOnly(true);
    m_log->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    // Without wrapping a log entry stays on one line, and a long one is read by scrolling
    // sideways.
    m_log->setLineWrapMode(QTextEdit::NoWrap);
    QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    mono.setPixelSize(12);
    m_log->setFont(mono);
    panelLayout->addWidget(m_log, 1);
    container->layout()->addWidget(panel);
}

void BatchExecutionMonitor::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // A widget gets a show event each time it is shown again, but the job must start once. The
    // flag is set before the timer fires, so a second event in between cannot queue another start.
    // The timer is bound to m_state and does not fire once that is destroyed.
    if (m_started)
        return;
    m_started = true;
    // After the first frame, so that the window is on screen before any rclone request goes out.
    QTimer::singleShot(0, m_state, [state = m_state] { state->startExecution(); });
}

void BatchExecutionMonitor::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // refresh() leaves the title alone, so a change of language has to set it here.
    if (event->type() == QEvent::LanguageChange && m_state)
        m_title->setText(m_state->title());
}

// Brings the widgets in line with the state. It runs at every change, so repeating it must do no
// harm: the log is continued from the last shown line instead of being written anew, and the
// height is left alone when it already fits.
void BatchExecutionMonitor::refresh()
{
    const AppTheme &theme = AppTheme::current();
    const bool running = m_state->isRunning();
    const bool success = m_state->isSuccess();
    using RunEnd = batchmonitor::RunEnd;
    // This has a value during the run as well, failed unless the state says otherwise, so it only
    // means something together with running.
    const RunEnd end = success             ? RunEnd::success
        : m_state->isCompletedWithErrors() ? RunEnd::completedWithErrors
                                           : RunEnd::failed;
    const QColor green = batchSuccessColour(theme);
    if (running)
        m_headerMark->setMark(BatchStatusMark::Kind::spinner, theme.primary);
    else if (end == RunEnd::success)
        m_headerMark->setMark(BatchStatusMark::Kind::checkCircle, green);
    else if (end == RunEnd::completedWithErrors)
        m_headerMark->setMark(BatchStatusMark::Kind::warning, batchWarningColour(theme));
    else
        m_headerMark->setMark(BatchStatusMark::Kind::error, theme.error);
    m_statusLine->setText(batchmonitor::headerStatusText(running, end, m_state->currentStepId()));
    setBatchTextColour(m_statusLine, batchMutedTextColour(theme));
    // Cancel shows and close is disabled on the same condition, so one of the two is usable at a
    // time. show() hands both to the dialog for Escape, which relies on this.
    m_cancel->setVisible(running);

    using Status = BatchExecutionMonitorState::StepStatus;
    for (const StepRow &row : std::as_const(m_rows)) {
        const Status status = m_state->status(row.id);
        switch (status) {
        case Status::pending:
            row.mark->setMark(BatchStatusMark::Kind::emptyCircle, batchOutlineColour(theme));
            break;
        case Status::running:
            row.mark->setMark(BatchStatusMark::Kind::spinner, theme.primary);
            break;
        case Status::completed:
            row.mark->setMark(BatchStatusMark::Kind::checkCircle, green);
            break;
        case Status::failed:
            row.mark->setMark(BatchStatusMark::Kind::error, theme.error);
            break;
        }
        if (status == Status::running)
            row.frame->setColours(withAlpha(theme.primary, 38), withAlpha(theme.primary, 128));
        else
            row.frame->setColours(QColor(), withAlpha(theme.onSurface, 30));
        setBatchTextColour(row.idLabel, status == Status::pending ? batchMutedTextColour(theme) : theme.onSurface);
        setBatchTextColour(row.typeLabel, batchMutedTextColour(theme));
        // A connector belongs to the step above it: it turns green when that step completes,
        // whatever the next one does. The cast holds because buildStepper() makes each connector
        // as a BatchTintedFrame.
        if (row.connector) {
            static_cast<BatchTintedFrame *>(row.connector)
                ->setColours(status == Status::completed ? green : withAlpha(batchOutlineColour(theme), 77), QColor());
        }
    }

    appendNewLogLines();
    m_logCount->setText(QString::number(m_state->log().size()) + u" entries"_s);
    setBatchTextColour(m_logCount, batchMutedTextColour(theme));

    m_footer->setOutcomeVisible(!running);
    if (!running) {
        // A failed run shares the warning icon with one that completed with errors; the colour and
        // the text tell them apart.
        m_footer->showOutcome(success ? BatchStatusMark::Kind::checkCircle : BatchStatusMark::Kind::warning,
                              success                                  ? green
                                  : end == RunEnd::completedWithErrors ? batchWarningColour(theme)
                                                                       : theme.error,
                              batchmonitor::footerBadgeText(end, int(m_state->steps().size()),
                                                            m_state->failedStepCount(), m_state->errorMessage()));
    }
    m_footer->closeButton()->setEnabled(!running);
    applyContentHeight();
}

// Writes only the lines past m_shownLogLines, which relies on the log growing at its end. With 5
// lines shown and 8 in the log, the indexes 5 to 7 are added. Lines already written keep the
// colours they got then.
void BatchExecutionMonitor::appendNewLogLines()
{
    const QStringList &lines = m_state->log();
    if (m_shownLogLines >= lines.size())
        return;
    const AppTheme &theme = AppTheme::current();
    // A cursor on the document can write although the view is read-only, and moving it leaves the
    // view's own cursor where it is.
    QTextCursor cursor(m_log->document());
    cursor.movePosition(QTextCursor::End);
    for (int i = m_shownLogLines; i < lines.size(); ++i) {
        QTextCharFormat format;
        switch (batchmonitor::logTone(lines[i])) {
        case batchmonitor::LogTone::success:
            format.setForeground(batchSuccessColour(theme));
            break;
        case batchmonitor::LogTone::error:
            format.setForeground(theme.error);
            break;
        case batchmonitor::LogTone::step:
            format.setForeground(theme.primary);
            break;
        case batchmonitor::LogTone::muted:
            format.setForeground(batchMutedTextColour(theme));
            break;
        }
        // An empty document already holds one block, which takes the first line. A block inserted
        // before it would leave a blank line at the top.
        if (i > 0)
            cursor.insertBlock();
        cursor.insertText(lines[i], format);
    }
    m_shownLogLines = int(lines.size());
    // The scroll waits for the next turn of the event loop, so that maximum() is read after the
    // new lines have had a chance to be laid out.
    QPointer<QTextEdit> log(m_log);
    QTimer::singleShot(0, m_log, [log] {
        if (log && log->isVisible())
            batchAnimateScroll(log->verticalScrollBar(), log->verticalScrollBar()->maximum(), 200);
    });
}

void BatchExecutionMonitor::scrollToCurrentStep(const QString &stepId)
{
    // An id without a row is ignored; if an id occurred twice, the last row with it would win.
    int index = -1;
    for (int i = 0; i < m_rows.size(); ++i) {
        if (m_rows[i].id == stepId)
            index = i;
    }
    if (index < 0)
        return;
    // The target is reckoned from the index instead of being measured: index 3 gives 3 * 72 - 40 =
    // 176. Index 0 gives -40, which lies before the start of the scroll range.
    QPointer<QScrollArea> timeline(m_timeline);
    QTimer::singleShot(0, m_timeline, [timeline, index] {
        if (timeline && timeline->isVisible())
            batchAnimateScroll(timeline->verticalScrollBar(), index * 72 - 40, 300);
    });
}

// Fits the row of timeline and log to the number of steps and log lines. An invisible widget takes
// the height at once, a visible one glides to it.
void BatchExecutionMonitor::applyContentHeight()
{
    const int height = batchmonitor::computeContentHeight(int(m_state->steps().size()), int(m_state->log().size()),
                                                          monitorWindowHeight(this));
    // The minimum is compared too, because the layout may have given the row this height while its
    // limits still hold another.
    if (m_contentRow->height() == height && m_contentRow->minimumHeight() == height)
        return;
    if (!isVisible()) {
        m_contentRow->setFixedHeight(height);
        return;
    }
    // No start value is set, so each animation sets out from the current limit. Minimum and
    // maximum end at the same number, which fixes the height as setFixedHeight() does. The
    // constructor's refresh() has already fixed a first height, so the maximum does not start from
    // Qt's huge default.
    auto *grow = new QPropertyAnimation(m_contentRow, "minimumHeight", m_contentRow);
    grow->setDuration(200);
    grow->setEasingCurve(QEasingCurve::InOutCubic);
    grow->setEndValue(height);
    auto *cap = new QPropertyAnimation(m_contentRow, "maximumHeight", m_contentRow);
    cap->setDuration(200);
    cap->setEasingCurve(QEasingCurve::InOutCubic);
    cap->setEndValue(height);
    // Each animation deletes itself when it ends; as children of the row they also go with it if
    // the dialog is destroyed sooner.
    grow->start(QAbstractAnimation::DeleteWhenStopped);
    cap->start(QAbstractAnimation::DeleteWhenStopped);
}

// Runs the job in a dialog over the context's window and yields whether it succeeded. The close
// button accepts the dialog only after a successful run; a dialog destroyed during the wait counts
// as false.
QCoro::Task<bool> BatchExecutionMonitor::show(QWidget *context, BatchJob job)
{
    auto *content = new BatchExecutionMonitor(std::move(job));
    QPointer<CustomDialog> dialog
        = new CustomDialog(nullptr, content, {}, std::nullopt, context ? context->window() : nullptr);
    dialog->setObjectName(u"batchExecutionMonitor"_s);
    // While the batch runs Escape cancels it, as the header's cancel does; then it closes.
    dialog->setEscapeButtons({ content->m_cancel, content->m_footer->closeButton() });
    // The dialog is also the connection's context, so the plain pointer in the lambda is not used
    // after the dialog is gone.
    QObject::connect(content, &BatchExecutionMonitor::closeRequested, dialog, [dialog = dialog.data()](bool succeeded) {
        dialog->done(succeeded ? QDialog::Accepted : QDialog::Rejected);
    });
    // The parent window can be destroyed during the wait and take the dialog with it. The QPointer
    // shows that afterwards, and context is not touched again.
    const bool finished = co_await dialogseam::openAndWait(dialog);
    if (!dialog)
        co_return false;
    const bool succeeded = finished && dialog->result() == QDialog::Accepted;
    // Deletion is left to the event loop, since the coroutine may have been resumed from within a
    // signal of this dialog.
    dialog->deleteLater();
    co_return succeeded;
}

void BatchExecutionMonitor::open(QWidget *context, BatchJob job, std::function<void(bool succeeded)> onClosed)
{
    // The application is the context, so the callback does not depend on the calling widget still
    // being there when the dialog closes. An empty callback is allowed.
    QCoro::connect(show(context, std::move(job)), qApp, [onClosed = std::move(onClosed)](bool succeeded) {
        if (onClosed)
            onClosed(succeeded);
    });
}
