/*
 * Shows a BatchDryRun as a window and keeps the two in step. The constructor builds the lasting
 * widgets once, with empty texts; from then on rebuild() derives texts, marks, buttons, both
 * panels and the height from m_run whenever the run reports a change, a step is picked, Cancel is
 * pressed or the language changes. The first show event starts the run, and that coroutine hangs
 * on the run rather than on the widget, so it can finish after the window has gone. The static
 * show() puts the widget into a CustomDialog and waits for it to close; open() starts the same
 * without waiting.
 */
#include "view/batch/dryrun/BatchDryRunDialog.h"

#include "controller/batch/BatchDryRun.h"
#include "controller/batch/BatchOperationCatalogue.h"
#include "l10n/AppLocalizations.h"
#include "view/batch/dryrun/BatchDryRunRules.h"
#include "view/batch/monitor/BatchRunFooter.h"
#include "view/batch/monitor/BatchRunMarks.h"
#include "view/components/AppIcons.h"
#include "view/components/AppTheme.h"
#include "view/components/CustomDialog.h"
#include "view/components/DialogSeam.h"
#include "view/components/ElidedLabel.h"
#include "view/components/SnackBar.h"

#include <QApplication>
#include <QClipboard>
#include <QEasingCurve>
#include <QEvent>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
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

// The mark and colour of a step's status.
void applyDryRunStatus(BatchStatusMark *mark, DryRunStatus status)
{
    const AppTheme &theme = AppTheme::current();
    switch (status) {
    case DryRunStatus::pending:
        mark->setMark(BatchStatusMark::Kind::emptyCircle, batchOutlineColour(theme));
        break;
    // A still mark, which the detail panel never reaches and the tiles replace with a spinner;
    // what counts here is the colour, which dryRunStatusColour reads back.
    case DryRunStatus::running:
        mark->setMark(BatchStatusMark::Kind::playCircle, theme.primary);
        break;
    case DryRunStatus::success:
        mark->setMark(BatchStatusMark::Kind::checkCircle, batchSuccessColour(theme));
        break;
    case DryRunStatus::warning:
        mark->setMark(BatchStatusMark::Kind::warning, batchWarningColour(theme));
        break;
    case DryRunStatus::failed:
        mark->setMark(BatchStatusMark::Kind::error, theme.error);
        break;
    case DryRunStatus::skipped:
        mark->setMark(BatchStatusMark::Kind::skip, withAlpha(theme.onSurface, 70));
        break;
    }
}

// Lets applyDryRunStatus set up a throwaway mark and reads its colour, so that status and colour
// are paired in one place only. A new status needs a case there and nothing here.
QColor dryRunStatusColour(DryRunStatus status)
{
    BatchStatusMark probe(1);
    applyDryRunStatus(&probe, status);
    return probe.colour();
}

// A tile of the step list: clicking it selects its step.
class DryRunStepTile : public BatchTintedFrame
{
public:
    DryRunStepTile(std::function<void()> onClick, QWidget *parent)
        : BatchTintedFrame(parent)
        , m_onClick(std::move(onClick))
    {
        setCursor(Qt::PointingHandCursor);
    }

protected:
    // Acts on release, and only if the pointer is still over the tile: a press that is dragged off
    // before letting go selects nothing. Other mouse buttons are ignored.
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
            m_onClick();
    }

private:
    std::function<void()> m_onClick;
};

// The height the step list and the details may take: the room a dialog has on the screen, less what the
// window holds besides them (its padding, the header, the footer), so that the whole window fits.
int dryRunMaxHeight(const QWidget *widget, const QWidget *contentRow)
{
    // Inside a dialog, what the window has beyond this widget is measured. During the constructor
    // the widget is still its own window, so the dialog's default padding, top and bottom, stands
    // in for it.
    const QWidget *window = widget->window();
    const int around
        = window != widget ? window->height() - widget->height() : 2 * CustomDialog::defaultVerticalPadding;
    // Counts each item but the content row with one spacing, which matches the two gaps between
    // three items. The header is a layout, so its widget() is null and it is counted too. With 900
    // of room, 60 around, a header of 48 and a footer of 40, the row may take 900 - 60 - (48 + 14
    // + 40 + 14) = 724.
    QLayout *layout = widget->layout();
    int besides = 0;
    for (int index = 0; index < layout->count(); ++index) {
        if (layout->itemAt(index)->widget() != contentRow)
            besides += layout->itemAt(index)->sizeHint().height() + layout->spacing();
    }
    return dialogRoom(window).height() - around - besides;
}

} // namespace

// The order matters: the run comes first because rebuild() reads it, then the widgets, then the
// connections, and last the first rebuild(), which fills in the texts left empty here.
BatchDryRunDialog::BatchDryRunDialog(QString title, QList<BatchStep> steps, QWidget *parent)
    : QWidget(parent)
    , m_title(std::move(title))
{
    setObjectName(u"BatchDryRunDialog"_s);
    // The fixed width is that of the content alone; with the dialog's padding on both sides it
    // comes to 800.
    setFixedWidth(800 - 2 * CustomDialog::horizontalPadding);
    // As our child the run is deleted with us, unless the destructor lets go of it first.
    m_run = new BatchDryRun(std::move(steps), ViewRef(this), this);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(14);
    buildHeader(layout);

    m_contentRow = new QWidget(this);
    auto *row = new QHBoxLayout(m_contentRow);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    auto *listPanel = new QWidget(m_contentRow);
    listPanel->setFixedWidth(300);
    auto *listLayout = new QVBoxLayout(listPanel);
    listLayout->setContentsMargins(0, 0, 10, 0);
    auto *heading = new QHBoxLayout;
    auto *listIcon = new QLabel(listPanel);
    listIcon->setPixmap(AppIcons::pixmap(u"view_list"_s, 16, AppTheme::current().onSurface, devicePixelRatioF()));
    heading->addWidget(listIcon);
    m_stepsHeading = batchRunLabel(QString(), 14, QFont::DemiBold, listPanel);
    heading->addWidget(m_stepsHeading);
    heading->addStretch(1);
    m_stepsTotal = batchRunLabel(QString(), 12, QFont::Normal, listPanel);
    m_stepsTotal->setObjectName(u"stepsTotal"_s);
    heading->addWidget(m_stepsTotal);
    listLayout->addLayout(heading);
    m_stepList = new QScrollArea(listPanel);
    m_stepList->setObjectName(u"stepList"_s);
    // The list inside is replaced at every rebuild; being resizable, the area fits each new one to
    // its viewport without further calls.
    m_stepList->setWidgetResizable(true);
    m_stepList->setFrameShape(QFrame::NoFrame);
    listLayout->addWidget(m_stepList, 1);
    row->addWidget(listPanel);
    auto *divider = new QWidget(m_contentRow);
    divider->setFixedWidth(1);
    divider->setAutoFillBackground(true);
    divider->setBackgroundRole(QPalette::Mid);
    row->addWidget(divider);
    m_detailScroll = new QScrollArea(m_contentRow);
    m_detailScroll->setObjectName(u"detailPanel"_s);
    m_detailScroll->setWidgetResizable(true);
    m_detailScroll->setFrameShape(QFrame::NoFrame);
    // The stretch gives the details all the width that the 300 of the list and the 1 of the
    // divider leave.
    row->addWidget(m_detailScroll, 1);
    layout->addWidget(m_contentRow, 1);

    m_footer = new BatchRunFooter(this);
    m_copyAll = m_footer->addButton(u"copyAll"_s);
    m_copyAll->setIcon(AppIcons::icon(u"menu_copy"_s, AppTheme::current().onSurface));
    connect(m_copyAll, &QPushButton::clicked, this, &BatchDryRunDialog::copyAll);
    // The widget does not close anything itself: it only asks, and show() connects the request to
    // the dialog around it.
    connect(m_footer->closeButton(), &QPushButton::clicked, this, &BatchDryRunDialog::closeRequested);
    layout->addWidget(m_footer);

    // Connected only now that all the widgets exist, since rebuild() writes to nearly all of them
    // without checking for null.
    connect(m_run, &BatchDryRun::changed, this, &BatchDryRunDialog::rebuild);
    connect(m_run, &BatchDryRun::stepStarted, this, &BatchDryRunDialog::scrollToStep);
    // Nothing has been signalled yet, so the first state is drawn by hand. The widget is not
    // visible at this point, which makes the content row take its height at once instead of by
    // animation.
    rebuild();
}

BatchDryRunDialog::~BatchDryRunDialog()
{
    // The run in flight sees the view gone and stops after its step, so it must outlive us until then and
    // tell us nothing more; it goes once its task has ended.
    disconnect(m_run, nullptr, this, nullptr);
    // A run that is not in flight stays our child and goes with us. For one in flight, the missing
    // parent is the sign by which the continuation set up in showEvent() knows that it has to
    // delete the run.
    if (m_run->isRunning)
        m_run->setParent(nullptr);
}

// Creates the header's widgets and keeps those that rebuild() updates. The text column has the
// only stretch, which pushes the badge and Cancel to the right edge.
void BatchDryRunDialog::buildHeader(QVBoxLayout *layout)
{
    auto *header = new QHBoxLayout;
    header->setSpacing(12);
    m_headerMark = new BatchStatusMark(24, this);
    header->addWidget(m_headerMark, 0, Qt::AlignVCenter);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    m_titleLabel = batchRunLabel(QString(), 20, QFont::DemiBold, this);
    m_titleLabel->setObjectName(u"dryRunTitle"_s);
    m_statusLine = batchRunLabel(QString(), 13, QFont::Normal, this);
    m_statusLine->setObjectName(u"dryRunStatus"_s);
    texts->addWidget(m_titleLabel);
    texts->addWidget(m_statusLine);
    header->addLayout(texts, 1);
    auto *badge = new BatchTintedFrame(this);
    badge->setRadius(10);
    badge->setColours(withAlpha(AppTheme::current().primary, 30), QColor());
    auto *badgeLayout = new QHBoxLayout(badge);
    badgeLayout->setContentsMargins(8, 3, 10, 3);
    badgeLayout->setSpacing(4);
    auto *flask = new QLabel(badge);
    flask->setPixmap(AppIcons::pixmap(u"visibility"_s, 14, AppTheme::current().primary, devicePixelRatioF()));
    badgeLayout->addWidget(flask);
    m_dryRunLabel = batchRunLabel(QString(), 11, QFont::Bold, badge);
    m_dryRunLabel->setObjectName(u"dryRunLabel"_s);
    setBatchTextColour(m_dryRunLabel, AppTheme::current().primary);
    badgeLayout->addWidget(m_dryRunLabel);
    header->addWidget(badge, 0, Qt::AlignVCenter);
    m_cancel = new QPushButton(this);
    m_cancel->setObjectName(u"cancel"_s);
    m_cancel->setProperty("role", u"dialogButton"_s);
    m_cancel->setIcon(AppIcons::icon(u"close"_s, AppTheme::current().error));
    // Rebuilds straight away rather than at the run's next signal, because the button's visibility
    // depends on isCancelled.
    connect(m_cancel, &QPushButton::clicked, this, [this] {
        m_run->cancel();
        rebuild();
    });
    header->addWidget(m_cancel, 0, Qt::AlignVCenter);
    layout->addLayout(header);
}

void BatchDryRunDialog::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // A widget gets a show event each time it is shown again; the flag keeps a second one from
    // starting the run anew.
    if (m_started)
        return;
    m_started = true;
    // Starts on the next turn of the event loop, after the show event has been dealt with. The
    // timer is bound to the run and captures no widget: if the window is destroyed before it
    // fires, the run goes as its child and the timer is dropped.
    QTimer::singleShot(0, m_run, [run = m_run] {
        // Called when the run's task has ended. With a parent, the widget still owns the run and
        // needs its results; without one, the widget has gone and this is the last chance to
        // delete the run.
        QCoro::connect(run->startDryRun(), run, [run] {
            if (!run->parent())
                run->deleteLater();
        });
    });
}

void BatchDryRunDialog::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // The window grows with its results after it shows: it stays in the middle of the window it was opened
    // over, and on the screen.
    QTimer::singleShot(0, this, [this] {
        // By this later turn the window may have been hidden, or the widget may have no dialog
        // around it; in both cases there is nothing to place.
        QWidget *shown = window();
        if (shown == this || !shown->isVisible())
            return;
        QRect frame = shown->frameGeometry();
        // Without a parent window the frame keeps its position and is only fitted to the screen.
        if (const QWidget *over = shown->parentWidget() ? shown->parentWidget()->window() : nullptr)
            frame.moveCenter(over->frameGeometry().center());
        const QPoint placed = placeOnScreen(frame, shown->screen());
        // Moves by the difference between the wanted and the present frame: a frame at (100, 80)
        // that belongs at (140, 60) moves by (40, -20). If it already sits right, no move is made.
        if (placed != shown->frameGeometry().topLeft())
            shown->move(shown->pos() + (placed - shown->frameGeometry().topLeft()));
    });
}

void BatchDryRunDialog::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // Change events can arrive while the constructor is still at work, before there is a run for
    // rebuild() to read. A new language needs no handling of its own, as rebuild() sets the texts
    // again.
    if (event->type() == QEvent::LanguageChange && m_run)
        rebuild();
}

// The choice is stored in the run, where rebuild() and both panels read it. The index is not
// checked here: one outside the results marks no tile, and the detail panel asks the user to
// select a step.
void BatchDryRunDialog::selectStep(int index)
{
    m_run->selectedStepIndex = index;
    rebuild();
}

void BatchDryRunDialog::copyAll()
{
    // Takes the results as they stand at this moment. The button that leads here is visible only
    // once the run is over, but a direct call during the run would copy the steps half done.
    QGuiApplication::clipboard()->setText(batchdryrunview::copyAllText(m_run->results));
    SnackBar::show(this, AppLocalizations::of(this)->batchDryRunResultsCopied(), 2000);
}

// Brings the whole window in line with the run. It keeps no record of what was shown before, so it
// can be called at any time after the constructor has built the widgets, and as often as needed.
void BatchDryRunDialog::rebuild()
{
    const AppLocalizations *l10n = AppLocalizations::of(this);
    const AppTheme &theme = AppTheme::current();
    const QList<DryRunStepResult> &results = m_run->results;
    // Means "not over yet", which is wider than the run's own isRunning: it also holds before the
    // run has started. That gives three phases: neither started nor ended, under way, and ended
    // with a valid end time.
    const bool running = !m_run->endTime.isValid();
    const bool anyFailed = std::any_of(results.begin(), results.end(),
                                       [](const DryRunStepResult &r) { return r.status == DryRunStatus::failed; });
    const bool anyWarning = std::any_of(results.begin(), results.end(),
                                        [](const DryRunStepResult &r) { return r.status == DryRunStatus::warning; });
    // The worst result decides once the run is over: one failed step among three with warnings
    // gives the error mark.
    if (running)
        m_headerMark->setMark(BatchStatusMark::Kind::spinner, theme.primary);
    else if (anyFailed)
        m_headerMark->setMark(BatchStatusMark::Kind::error, theme.error);
    else if (!anyWarning)
        m_headerMark->setMark(BatchStatusMark::Kind::checkCircle, batchSuccessColour(theme));
    else
        m_headerMark->setMark(BatchStatusMark::Kind::warning, batchWarningColour(theme));
    m_titleLabel->setText(l10n->batchDryRunTitle(m_title));
    // Not over and not running is the short phase between opening the window and the start of the
    // run, for which headerStatusLine() would give the line of a finished run.
    m_statusLine->setText(running && !m_run->isRunning ? l10n->batchDryRunPreparing()
                                                       : batchdryrunview::headerStatusLine(*l10n, *m_run));
    setBatchTextColour(m_statusLine, batchMutedTextColour(theme));
    m_dryRunLabel->setText(l10n->batchDryRunLabel());
    m_cancel->setText(l10n->cancel());
    // Goes as soon as the run is cancelled, though the step in progress may still be ending. Until
    // the end time is set, Close stays disabled as well, so the user waits for that step.
    m_cancel->setVisible(running && !m_run->isCancelled);
    m_stepsHeading->setText(l10n->batchDryRunSteps());
    m_stepsTotal->setText(l10n->batchDryRunStepsTotal(int(results.size())));
    setBatchTextColour(m_stepsTotal, batchMutedTextColour(theme));

    m_footer->setOutcomeVisible(!running);
    m_copyAll->setVisible(!running);
    m_copyAll->setText(l10n->batchDryRunCopyAll());
    m_footer->closeButton()->setText(l10n->close());
    m_footer->closeButton()->setEnabled(!running);
    if (!running) {
        const batchdryrunview::OverallBadge badge = batchdryrunview::overallBadge(*l10n, results);
        switch (badge.tone) {
        case batchdryrunview::OverallBadge::Tone::failed:
            m_footer->showOutcome(BatchStatusMark::Kind::error, theme.error, badge.text);
            break;
        case batchdryrunview::OverallBadge::Tone::changes:
            m_footer->showOutcome(BatchStatusMark::Kind::warning, batchWarningColour(theme), badge.text);
            break;
        case batchdryrunview::OverallBadge::Tone::allOk:
            m_footer->showOutcome(BatchStatusMark::Kind::checkCircle, batchSuccessColour(theme), badge.text);
            break;
        case batchdryrunview::OverallBadge::Tone::stopped:
            m_footer->showOutcome(BatchStatusMark::Kind::skip, batchMutedTextColour(theme), badge.text);
            break;
        }
    }
    rebuildStepList();
    rebuildDetailPanel();

    const int index = m_run->selectedStepIndex;
    // Points into the run's own list and is used only within this call. Null, for no valid
    // selection, makes the height depend on the list alone.
    const DryRunStepResult *selected = index >= 0 && index < results.size() ? &results[index] : nullptr;
    const int height
        = batchdryrunview::calculateContentHeight(int(results.size()), selected, dryRunMaxHeight(this, m_contentRow));
    // setFixedHeight and the animations both leave minimum and maximum at the same value, so
    // comparing the maximum is enough to see whether the height has to change.
    if (m_contentRow->maximumHeight() != height) {
        if (!isVisible()) {
            m_contentRow->setFixedHeight(height);
        } else {
            // A fixed height is a minimum and a maximum, so both have to move. No start value is
            // given, which makes each animation begin at the present value; the constructor's
            // rebuild has already set a real height, so that is never the huge default maximum.
            // The animations delete themselves when done.
            for (const QByteArray &property : { QByteArray("minimumHeight"), QByteArray("maximumHeight") }) {
                auto *animation = new QPropertyAnimation(m_contentRow, property, m_contentRow);
                animation->setDuration(300);
                animation->setEasingCurve(QEasingCurve::OutCubic);
                animation->setEndValue(height);
                animation->start(QAbstractAnimation::DeleteWhenStopped);
            }
        }
    }
}

// Builds a new list with one tile per result and swaps it for the old one, instead of updating
// tiles in place; no pointer to a tile may therefore be kept across a rebuild.
void BatchDryRunDialog::rebuildStepList()
{
    const AppTheme &theme = AppTheme::current();
    // Read before the swap and set again after it, so that progress in the run does not throw the
    // user back to the top of the list.
    const int scroll = m_stepList->verticalScrollBar()->value();
    auto *list = new QWidget;
    auto *layout = new QVBoxLayout(list);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    const QList<DryRunStepResult> &results = m_run->results;
    for (int i = 0; i < results.size(); ++i) {
        const DryRunStepResult &result = results[i];
        auto *tile = new DryRunStepTile([this, i] { selectStep(i); }, list);
        tile->setObjectName(u"stepTile"_s + QString::number(i));
        tile->setFixedHeight(64);
        const bool selected = i == m_run->selectedStepIndex;
        tile->setColours(selected ? withAlpha(theme.primary, 40) : QColor(), QColor(),
                         selected ? theme.primary : QColor());
        const QColor colour = dryRunStatusColour(result.status);
        auto *row = new QHBoxLayout(tile);
        row->setContentsMargins(10, 6, 10, 6);
        row->setSpacing(10);
        auto *number = new BatchTintedFrame(tile);
        number->setFixedSize(28, 28);
        number->setRadius(6);
        number->setColours(withAlpha(colour, 40), QColor());
        auto *numberLayout = new QHBoxLayout(number);
        numberLayout->setContentsMargins(0, 0, 0, 0);
        auto *numberText = batchRunLabel(QString::number(i + 1), 12, QFont::Bold, number);
        numberText->setAlignment(Qt::AlignCenter);
        setBatchTextColour(numberText, colour);
        numberLayout->addWidget(numberText);
        row->addWidget(number);
        auto *texts = new QVBoxLayout;
        texts->setSpacing(1);
        auto *name = batchRunLabel(QString(), 13, QFont::DemiBold, tile);
        name->setMinimumWidth(0);
        // Of the panel's 300, its margin takes 10, the tile's margins 20, the number 28, the mark
        // about 18 and the two gaps 20, which leaves some 204. The limit of 190 stays just below
        // that.
        name->setText(name->fontMetrics().elidedText(result.name, Qt::ElideRight, 190));
        setBatchTextColour(name,
                           result.status == DryRunStatus::pending ? batchMutedTextColour(theme) : theme.onSurface);
        // Shortened to the room the tile has, which a longer language's words or a scroll bar make less.
        auto *summary = new ElidedLabel(tile);
        QFont small = summary->font();
        small.setPixelSize(11);
        summary->setFont(small);
        summary->setObjectName(u"tileSummary"_s);
        summary->setFullText(result.summary);
        setBatchTextColour(summary, batchMutedTextColour(theme));
        texts->addWidget(name);
        texts->addWidget(summary);
        row->addLayout(texts, 1);
        auto *mark = new BatchStatusMark(18, tile);
        mark->setObjectName(u"tileMark"_s);
        if (result.status == DryRunStatus::running)
            mark->setMark(BatchStatusMark::Kind::spinner, colour);
        else
            applyDryRunStatus(mark, result.status);
        row->addWidget(mark);
        layout->addWidget(tile);
    }
    // Takes up the spare height, so that a few tiles stay together at the top.
    layout->addStretch(1);
    delete m_stepList->takeWidget();
    m_stepList->setWidget(list);
    m_stepList->verticalScrollBar()->setValue(scroll);
}

// Shows a single centred message while there is nothing to report on (no selection, a step that
// waits or one that runs), and otherwise the title, the figures and the detail lines of the
// selected step.
void BatchDryRunDialog::rebuildDetailPanel()
{
    const AppLocalizations *l10n = AppLocalizations::of(this);
    const AppTheme &theme = AppTheme::current();
    auto *panel = new QWidget;
    auto *layout = new QVBoxLayout(panel);
    layout->setContentsMargins(14, 0, 0, 0);
    const int index = m_run->selectedStepIndex;
    const QList<DryRunStepResult> &results = m_run->results;
    // The equal stretches above and below put the message in the middle of whatever height is
    // left, also under a title and divider that are already in the layout.
    const auto centred = [&](const QString &text) {
        auto *label = batchRunLabel(text, 13, QFont::Normal, panel);
        label->setObjectName(u"detailMessage"_s);
        label->setAlignment(Qt::AlignCenter);
        label->setWordWrap(true);
        setBatchTextColour(label, batchMutedTextColour(theme));
        layout->addStretch(1);
        layout->addWidget(label);
        layout->addStretch(1);
    };
    // This check has to stay first, since the branches after it index the results.
    if (index < 0 || index >= results.size()) {
        centred(l10n->batchDryRunSelectStep());
    } else if (results[index].status == DryRunStatus::pending) {
        centred(l10n->batchDryRunWaiting());
    } else if (results[index].status == DryRunStatus::running) {
        centred(l10n->batchDryRunRunningStep(results[index].name));
    } else {
        const DryRunStepResult &result = results[index];
        auto *titleRow = new QHBoxLayout;
        auto *mark = new BatchStatusMark(22, panel);
        applyDryRunStatus(mark, result.status);
        titleRow->addWidget(mark, 0, Qt::AlignTop);
        auto *titles = new QVBoxLayout;
        auto *title = batchRunLabel(l10n->batchDryRunStepTitle(index + 1, result.name), 15, QFont::DemiBold, panel);
        title->setObjectName(u"detailTitle"_s);
        title->setWordWrap(true);
        titles->addWidget(title);
        QString tag = BatchCatalogue::stepTypeName(result.type, *l10n);
        // A step that took next to no time gets no duration at all: 0.4 ms is left out, 350 ms
        // reads "< 1s" and 75 seconds "1m 15s".
        if (result.duration >= std::chrono::milliseconds(1))
            tag += u" · "_s + batchdryrunview::formatDuration(result.duration);
        auto *tagLabel = batchRunLabel(tag, 11, QFont::Normal, panel);
        tagLabel->setObjectName(u"detailTag"_s);
        setBatchTextColour(tagLabel, batchMutedTextColour(theme));
        titles->addWidget(tagLabel);
        titleRow->addLayout(titles, 1);
        layout->addLayout(titleRow);
        const QList<batchdryrunview::StatChip> chips = batchdryrunview::statChips(*l10n, result.stats);
        // Without figures above zero there are no chips, and the row is left out so that it adds
        // no gap.
        if (!chips.isEmpty()) {
            auto *chipRow = new QHBoxLayout;
            chipRow->setSpacing(6);
            for (const batchdryrunview::StatChip &chip : chips) {
                const QColor colour = chip.warning ? batchWarningColour(theme) : theme.primary;
                auto *frame = new BatchTintedFrame(panel);
                frame->setObjectName(u"statChip"_s);
                frame->setRadius(12);
                frame->setColours(withAlpha(colour, 30), withAlpha(colour, 90));
                auto *chipLayout = new QHBoxLayout(frame);
                chipLayout->setContentsMargins(8, 3, 10, 3);
                chipLayout->setSpacing(4);
                auto *icon = new QLabel(frame);
                icon->setPixmap(AppIcons::pixmap(chip.icon, 14, colour, devicePixelRatioF()));
                chipLayout->addWidget(icon);
                auto *text = batchRunLabel(chip.text, 12, QFont::DemiBold, frame);
                text->setObjectName(u"statChipText"_s);
                setBatchTextColour(text, colour);
                chipLayout->addWidget(text);
                chipRow->addWidget(frame);
            }
            chipRow->addStretch(1);
            layout->addLayout(chipRow);
        }
        auto *divider = new QWidget(panel);
        divider->setFixedHeight(1);
        divider->setAutoFillBackground(true);
        divider->setBackgroundRole(QPalette::Mid);
        layout->addWidget(divider);
        if (result.details.isEmpty()) {
            centred(result.summary);
        } else {
            auto *lines = new QTextEdit(panel);
            lines->setObjectName(u"detailLines"_s);
            lines->setReadOnly(true);
            lines->setFrameShape(QFrame::NoFrame);
            // Each detail stays on one line, with long ones reached by scrolling sideways, so that
            // columns in the fixed-width font stay aligned.
            lines->setLineWrapMode(QTextEdit::NoWrap);
            QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
            mono.setPixelSize(12);
            lines->setFont(mono);
            QTextCursor cursor(lines->document());
            QTextBlockFormat spacing;
            spacing.setLineHeight(150, QTextBlockFormat::ProportionalHeight);
            for (int i = 0; i < result.details.size(); ++i) {
                const QString &line = result.details[i];
                QTextCharFormat format;
                // The look of a line depends on its first characters alone, so the code that
                // writes the details has to keep these prefixes. An indented "WARNING" is drawn
                // like ordinary text.
                if (line.startsWith(u"──"_s)) {
                    format.setForeground(theme.primary);
                    format.setFontWeight(QFont::Bold);
                } else if (line.startsWith(u"WARNING"_s)) {
                    format.setForeground(batchWarningColour(theme));
                } else {
                    format.setForeground(batchMutedTextColour(theme));
                }
                // A new document already holds one empty block, which the first line uses;
                // inserting a block for it too would leave a blank line on top. Three details thus
                // make three blocks.
                if (i == 0)
                    cursor.setBlockFormat(spacing);
                else
                    cursor.insertBlock(spacing);
                cursor.insertText(line, format);
            }
            // Puts the editor's own cursor on the first line, so that the text is shown from its
            // beginning.
            lines->moveCursor(QTextCursor::Start);
            layout->addWidget(lines, 1);
        }
    }
    // takeWidget() hands the old panel back to us, so it is deleted here; the scroll area then
    // owns the new one.
    delete m_detailScroll->takeWidget();
    m_detailScroll->setWidget(panel);
    m_detail = panel;
}

void BatchDryRunDialog::scrollToStep(int index)
{
    QPointer<QScrollArea> list(m_stepList);
    // Waits one turn of the event loop, so that layout work from a rebuild can come first, and
    // does nothing if the list is hidden or gone by then.
    QTimer::singleShot(0, m_stepList, [list, index] {
        if (list && list->isVisible())
            batchAnimateScroll(list->verticalScrollBar(), index * 72, 300);
    });
}

// The title and the steps are taken by value, because a coroutine outlives the call that started
// it and references could dangle across the wait.
QCoro::Task<> BatchDryRunDialog::show(QWidget *context, QString title, QList<BatchStep> steps)
{
    auto *content = new BatchDryRunDialog(std::move(title), std::move(steps));
    // A QPointer, as the dialog can be destroyed during the wait, for instance together with its
    // parent window. Without a context it has no parent.
    QPointer<CustomDialog> dialog
        = new CustomDialog(nullptr, content, {}, std::nullopt, context ? context->window() : nullptr);
    dialog->setObjectName(u"batchDryRunDialog"_s);
    // While the run goes on Escape cancels it, as the header's cancel does; then it closes.
    dialog->setEscapeButtons({ content->m_cancel, content->m_footer->closeButton() });
    QObject::connect(content, &BatchDryRunDialog::closeRequested, dialog,
                     [dialog = dialog.data()] { dialog->accept(); });
    co_await dialogseam::openAndWait(dialog);
    // Null here means that the dialog was destroyed while we waited, and nothing is left to
    // delete.
    if (dialog)
        dialog->deleteLater();
}

void BatchDryRunDialog::open(QWidget *context, QString title, QList<BatchStep> steps)
{
    // Nobody holds the task here, so its completion is tied to the application object, which
    // outlasts the window; there is nothing to do when it ends.
    QCoro::connect(show(context, std::move(title), std::move(steps)), qApp, [] {});
}
