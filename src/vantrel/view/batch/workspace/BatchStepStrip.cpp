/*
 * Shows the steps of a batch as a row of nodes that scrolls sideways, followed by an add button
 * and a schedule button. Each node turns a left press into one of three gestures: a click, a pan
 * of the strip, or a drag after a long press. The strip passes clicks, deletions and drops on as
 * signals and does not change the step list itself; new content comes in through setSteps(), which
 * replaces the whole row. While a node is dragged that replacement is held back and runs when the
 * drag ends. Fades at both ends show that more can be scrolled to.
 */
#include "view/batch/workspace/BatchStepStrip.h"

#include "controller/batch/BatchOperationCatalogue.h"
#include "l10n/AppLocalizations.h"
#include "view/components/AppTheme.h"

#include <QApplication>
#include <QDrag>
#include <QEnterEvent>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QLinearGradient>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;

namespace {

// The data under this format is the dragged node's zero-based index as decimal text, written in
// startDrag() and read back in dragEnterEvent() and dropEvent().
const QString kStepStripMime = u"application/x-vantrel-batch-step"_s;
// The fades at the strip's ends, and how far from an end the strip must be for its fade to show.
constexpr int kStepStripFadeWidth = 28;
constexpr int kStepStripEndSlack = 2;

// A fade from the canvas colour to transparent over one end of the strip; it takes no pointer events.
class StepStripFade : public QWidget
{
public:
    StepStripFade(bool atStart, QWidget *parent)
        : QWidget(parent)
        , m_atStart(atStart)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setFixedWidth(kStepStripFadeWidth);
        // Stays hidden until updateScrollHints() finds something to scroll to on this side.
        hide();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        const QColor canvas = palette().color(QPalette::Window);
        // The same colour at alpha 0, so the strip shows through fully at the inner edge;
        // m_atStart decides which edge is the opaque one.
        QColor clear = canvas;
        clear.setAlpha(0);
        QLinearGradient gradient(0, 0, width(), 0);
        gradient.setColorAt(0, m_atStart ? canvas : clear);
        gradient.setColorAt(1, m_atStart ? clear : canvas);
        painter.fillRect(rect(), gradient);
    }

private:
    bool m_atStart = true;
};

// Colours come from the application palette, not the node's own, which this function overwrites.
// The Window role only shows because autoFillBackground is on.
void styleStripNode(QFrame *node, bool selected)
{
    node->setFrameShape(QFrame::StyledPanel);
    node->setAutoFillBackground(true);
    QPalette palette = node->palette();
    const QPalette app = QApplication::palette();
    palette.setColor(QPalette::Window, selected ? app.color(QPalette::Highlight) : app.color(QPalette::Base));
    palette.setColor(QPalette::WindowText,
                     selected ? app.color(QPalette::HighlightedText) : app.color(QPalette::WindowText));
    node->setPalette(palette);
}

} // namespace

// The index is fixed for the node's life and goes out with its signals; a changed order or count
// is shown by new nodes from BatchStepStrip::rebuild(), not by renumbering these.
BatchStepNode::BatchStepNode(int index, const BatchEditorStep &step, bool selected, int issues, bool deletable,
                             QWidget *parent)
    : QFrame(parent)
    , m_index(index)
    , m_deletable(deletable)
{
    setObjectName(u"stepNode_"_s + QString::number(index));
    setAcceptDrops(true);
    m_longPress = new QTimer(this);
    m_longPress->setSingleShot(true);
    m_longPress->setTimerType(Qt::PreciseTimer);
    m_longPress->setInterval(kLongPressMs);
    connect(m_longPress, &QTimer::timeout, this, [this] {
        // Clearing m_pressed before the drag keeps the release that follows from counting as a
        // click as well.
        if (!m_pressed)
            return;
        m_pressed = false;
        startDrag();
    });
    setCursor(Qt::PointingHandCursor);
    styleStripNode(this, selected);
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(8, 6, 8, 6);
    auto *number = new QLabel(QString::number(index + 1), this);
    number->setObjectName(u"stepNumber"_s);
    number->setAlignment(Qt::AlignCenter);
    number->setFixedSize(24, 24);
    number->setStyleSheet(u"border:1px solid palette(mid); border-radius:12px; font-weight:bold;"_s);
    layout->addWidget(number);
    auto *texts = new QVBoxLayout();
    texts->setSpacing(2);
    auto *name = new QLabel(this);
    name->setObjectName(u"stepName"_s);
    // The style sheet's font must be applied before the name is measured, or it would be elided
    // for the wrong font. The tooltip keeps the full name.
    name->ensurePolished();
    name->setText(name->fontMetrics().elidedText(step.name, Qt::ElideRight, 140));
    name->setToolTip(step.name);
    texts->addWidget(name);
    auto *operation = new QLabel(BatchCatalogue::operationTitle(step.type, *AppLocalizations::of(this)), this);
    operation->setObjectName(u"stepOperation"_s);
    QFont small = operation->font();
    small.setPointSizeF(small.pointSizeF() * 0.85);
    operation->setFont(small);
    texts->addWidget(operation);
    layout->addLayout(texts);
    auto *badge = new QLabel(QString::number(issues), this);
    badge->setObjectName(u"issueBadge"_s);
    badge->setStyleSheet(u"background:#FB8C00; color:white; border-radius:8px; padding:0 5px; font-weight:bold;"_s);
    badge->setVisible(issues > 0);
    if (const AppLocalizations *l10n = AppLocalizations::of(parent))
        badge->setToolTip(l10n->batchConfigurationIssuesFound(issues));
    layout->addWidget(badge, 0, Qt::AlignBottom);
    m_delete = new QToolButton(this);
    m_delete->setObjectName(u"deleteStep"_s);
    m_delete->setText(u"×"_s);
    m_delete->setAutoRaise(true);
    m_delete->setStyleSheet(u"color:#D32F2F; font-weight:bold;"_s);
    m_delete->hide();
    layout->addWidget(m_delete, 0, Qt::AlignTop);
    connect(m_delete, &QToolButton::clicked, this, [this] { Q_EMIT deleteRequested(m_index); });
}

void BatchStepNode::setDeletable(bool deletable)
{
    m_deletable = deletable;
    // Needs both the pointer over the node and permission to delete, so a change during a hover
    // takes effect at once and enterEvent() uses the stored value later.
    m_delete->setVisible(m_hovered && m_deletable);
}

void BatchStepNode::enterEvent(QEnterEvent *event)
{
    m_hovered = true;
    m_delete->setVisible(m_deletable);
    QFrame::enterEvent(event);
}

void BatchStepNode::leaveEvent(QEvent *event)
{
    m_hovered = false;
    m_delete->hide();
    QFrame::leaveEvent(event);
}

// Starts a gesture whose outcome is still open: a release makes it a click, movement past the drag
// distance a pan, and holding until the timer fires a drag.
void BatchStepNode::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton) {
        m_pressed = true;
        m_panning = false;
        m_pressPos = event->position().toPoint();
        m_pressGlobal = event->globalPosition().toPoint();
        m_longPress->start();
    }
    QFrame::mousePressEvent(event);
}

void BatchStepNode::mouseMoveEvent(QMouseEvent *event)
{
    if (m_pressed
        && (event->position().toPoint() - m_pressPos).manhattanLength() >= QApplication::startDragDistance()) {
        // Moved before the long press: the pointer pans the strip, and the press is neither click nor drag.
        m_pressed = false;
        m_longPress->stop();
        m_panning = true;
        // Panning counts from the press, not from where the threshold was crossed, so the strip
        // catches up with the pointer: pressed at x 300 and recognised at 312, the first signal is
        // panned(12).
        m_panPos = m_pressGlobal;
    }
    if (m_panning) {
        // Global coordinates are needed because panning moves the node under the pointer, which
        // would distort positions relative to the node.
        const QPoint now = event->globalPosition().toPoint();
        if (now.x() != m_panPos.x())
            Q_EMIT panned(now.x() - m_panPos.x());
        m_panPos = now;
    }
}

void BatchStepNode::mouseReleaseEvent(QMouseEvent *event)
{
    m_longPress->stop();
    // A press that became a pan or a drag has already cleared m_pressed, so it does not select the
    // step.
    if (m_pressed && event->button() == Qt::LeftButton)
        Q_EMIT clicked(m_index);
    m_pressed = false;
    m_panning = false;
    QFrame::mouseReleaseEvent(event);
}

// Runs the whole drag inside exec(), which returns only after the drop or cancel. The order
// matters: dragStarted makes the strip hold back rebuilds before exec(), and dragEnded lets them
// go once the effect is removed.
void BatchStepNode::startDrag()
{
    // Events are handled while exec() runs, so the node may be deleted in the meantime; the
    // pointer then turns null and no member is touched.
    QPointer self(this);
    // Grabbed before the opacity effect goes on, so the carried picture is not faded twice.
    const QPixmap picture = grab();
    QPixmap carried(picture.size());
    // The size is in device pixels; without the same ratio the picture would be drawn at the wrong
    // scale on a high-density screen.
    carried.setDevicePixelRatio(picture.devicePixelRatio());
    carried.fill(Qt::transparent);
    {
        QPainter painter(&carried);
        painter.setOpacity(0.75);
        painter.drawPixmap(0, 0, picture);
    }
    Q_EMIT dragStarted(m_index);
    auto *faded = new QGraphicsOpacityEffect(this);
    faded->setOpacity(0.35);
    setGraphicsEffect(faded);
    auto *drag = new QDrag(this);
    auto *mime = new QMimeData();
    mime->setData(kStepStripMime, QByteArray::number(m_index));
    drag->setMimeData(mime);
    drag->setPixmap(carried);
    drag->setHotSpot(m_pressPos);
    drag->exec(Qt::MoveAction);
    if (!self)
        return;
    // Removing the effect also deletes it, which restores the node's normal look.
    setGraphicsEffect(nullptr);
    Q_EMIT dragEnded(m_index);
}

QString BatchStepNode::mimeType()
{
    return kStepStripMime;
}

void BatchStepNode::setDropTarget(bool target)
{
    m_dropTarget = target;
    update();
}

void BatchStepNode::paintEvent(QPaintEvent *event)
{
    QFrame::paintEvent(event);
    if (!m_dropTarget)
        return;
    // An acceptable drag over this node: outlined in the primary colour.
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(AppTheme::current().primary, 2));
    // The pen is 2 wide and centred on its path, so an inset of 1 keeps the outline inside the
    // node: at width 160 the path runs from 1 to 159 and the stroke from 0 to 160.
    painter.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 4, 4);
}

void BatchStepNode::dragEnterEvent(QDragEnterEvent *event)
{
    // A node refuses its own index, so a step cannot be dropped on itself.
    if (event->mimeData()->hasFormat(kStepStripMime) && event->mimeData()->data(kStepStripMime).toInt() != m_index) {
        setDropTarget(true);
        event->acceptProposedAction();
    }
}

void BatchStepNode::dragLeaveEvent(QDragLeaveEvent *event)
{
    setDropTarget(false);
    QFrame::dragLeaveEvent(event);
}

void BatchStepNode::dropEvent(QDropEvent *event)
{
    // A drop is not followed by a leave event, so the outline has to be cleared here.
    setDropTarget(false);
    const int from = event->mimeData()->data(kStepStripMime).toInt();
    if (from == m_index)
        return;
    event->acceptProposedAction();
    // Dragged index first, target second: the first step dropped on the third gives dropped(0, 2).
    // The strip forwards this as reorderRequested.
    Q_EMIT dropped(from, m_index);
}

BatchStepStrip::BatchStepStrip(QWidget *parent)
    : QScrollArea(parent)
{
    setObjectName(u"stepStrip"_s);
    setWidgetResizable(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFrameShape(QFrame::NoFrame);
    setFixedHeight(84);
    m_row = new QWidget(this);
    m_layout = new QHBoxLayout(m_row);
    // The row never shrinks below what its nodes need (their fonts arrive with the dialog's style sheet):
    // the strip scrolls instead.
    m_layout->setSizeConstraint(QLayout::SetMinimumSize);
    m_layout->setContentsMargins(12, 8, 12, 8);
    m_layout->setSpacing(6);
    setWidget(m_row);
    m_fadeBack = new StepStripFade(true, this);
    m_fadeBack->setObjectName(u"stripFadeBack"_s);
    m_fadeForward = new StepStripFade(false, this);
    m_fadeForward->setObjectName(u"stripFadeForward"_s);
    connect(horizontalScrollBar(), &QScrollBar::valueChanged, this, &BatchStepStrip::updateScrollHints);
    // The range changes without the value when nodes are added or the strip is resized, and the
    // forward fade depends on it.
    connect(horizontalScrollBar(), &QScrollBar::rangeChanged, this, &BatchStepStrip::updateScrollHints);
}

void BatchStepStrip::setSteps(const QList<BatchEditorStep> &steps, int selected, const QList<int> &issues,
                              bool scheduleOn)
{
    // Stored even during a drag, so after several calls the rebuild shows only the latest content.
    m_shown = { steps, selected, issues, scheduleOn };
    // The dragged node must outlive its drag; the strip catches up when the drag ends.
    if (m_dragging) {
        m_rebuildPending = true;
        return;
    }
    rebuild();
}

void BatchStepStrip::rebuild()
{
    m_rebuildPending = false;
    const QList<BatchEditorStep> &steps = m_shown.steps;
    const int selected = m_shown.selected;
    const QList<int> &issues = m_shown.issues;
    const bool scheduleOn = m_shown.scheduleOn;
    while (QLayoutItem *item = m_layout->takeAt(0)) {
        // Hidden at once: the old ones go later, and must not show beside their replacements.
        if (QWidget *old = item->widget()) {
            old->hide();
            // Deletion is deferred because a rebuild can run inside a signal from one of these
            // widgets, such as dragEnded or clicked, whose handler goes on using the object after
            // emitting.
            old->deleteLater();
        }
        // takeAt() hands over the layout item only; its widget belongs to m_row and is dealt with
        // above. The stretch has no widget.
        delete item;
    }
    m_nodes.clear();
    const AppLocalizations *l10n = AppLocalizations::of(this);
    auto connector = [this] {
        auto *line = new QFrame(m_row);
        line->setFrameShape(QFrame::HLine);
        line->setFixedWidth(16);
        m_layout->addWidget(line);
    };
    for (int index = 0; index < steps.size(); ++index) {
        // An issue list shorter than the steps counts as 0 for the rest, and the delete button is
        // offered only from two steps up, so the last step stays.
        auto *node
            = new BatchStepNode(index, steps[index], index == selected, issues.value(index), steps.size() >= 2, m_row);
        connect(node, &BatchStepNode::clicked, this, &BatchStepStrip::stepClicked);
        connect(node, &BatchStepNode::deleteRequested, this, &BatchStepStrip::deleteRequested);
        connect(node, &BatchStepNode::dropped, this, &BatchStepStrip::reorderRequested);
        connect(node, &BatchStepNode::dragStarted, this, [this] { setDragging(true); });
        connect(node, &BatchStepNode::dragEnded, this, [this] { setDragging(false); });
        connect(node, &BatchStepNode::panned, this, [this](int dx) {
            QScrollBar *bar = horizontalScrollBar();
            // Subtracted so the content follows the pointer: a pan of 12 to the right takes the
            // bar from 100 to 88.
            bar->setValue(std::clamp(bar->value() - dx, bar->minimum(), bar->maximum()));
        });
        m_layout->addWidget(node);
        m_nodes.append(node);
        connector();
    }
    auto *add = new QPushButton(u"+ "_s + (l10n ? l10n->batchAddStepButton() : u"Add step"_s), m_row);
    add->setObjectName(u"addStep"_s);
    connect(add, &QPushButton::clicked, this, &BatchStepStrip::addClicked);
    m_layout->addWidget(add);
    connector();
    auto *schedule = new QPushButton(m_row);
    schedule->setObjectName(u"scheduleNode"_s);
    schedule->setCheckable(true);
    // The index one past the last step stands for the schedule: with 3 steps, selected 3 checks
    // this button and highlights no node.
    schedule->setChecked(selected == steps.size());
    schedule->setText((scheduleOn ? u"◉ "_s : u"◷ "_s) + (l10n ? l10n->batchSchedule() : u"Schedule"_s)
                      + (scheduleOn ? u"  ON"_s : u"  OFF"_s));
    connect(schedule, &QPushButton::clicked, this, &BatchStepStrip::scheduleClicked);
    m_layout->addWidget(schedule);
    m_layout->addStretch(1);
    placeFades();
}

void BatchStepStrip::setDragging(bool dragging)
{
    if (m_dragging == dragging)
        return;
    // Set before the signal, so a listener that calls setSteps() when the drag ends rebuilds at
    // once. That clears m_rebuildPending, and the check below does not build the row a second
    // time.
    m_dragging = dragging;
    for (BatchStepNode *node : std::as_const(m_nodes))
        node->setDeletable(!dragging && m_nodes.size() >= 2);
    Q_EMIT draggingChanged(dragging);
    if (!dragging && m_rebuildPending)
        rebuild();
}

void BatchStepStrip::updateScrollHints()
{
    const QScrollBar *bar = horizontalScrollBar();
    // With a range of 0 to 200, the back fade shows from 3 upwards and the forward fade up to 197.
    m_fadeBack->setVisible(bar->value() > bar->minimum() + kStepStripEndSlack);
    m_fadeForward->setVisible(bar->value() < bar->maximum() - kStepStripEndSlack);
    placeFades();
}

void BatchStepStrip::placeFades()
{
    const QRect area = viewport()->geometry();
    m_fadeBack->setGeometry(area.left(), area.top(), kStepStripFadeWidth, area.height());
    // QRect::right() is the last column inside, hence the 1: in an area from 0 of width 400 the
    // fade starts at 372 and ends flush with the edge.
    m_fadeForward->setGeometry(area.right() + 1 - kStepStripFadeWidth, area.top(), kStepStripFadeWidth, area.height());
    m_fadeBack->raise();
    m_fadeForward->raise();
}

void BatchStepStrip::resizeEvent(QResizeEvent *event)
{
    // The base class runs first so that the viewport has its new geometry when the fades are
    // placed.
    QScrollArea::resizeEvent(event);
    placeFades();
}

void BatchStepStrip::wheelEvent(QWheelEvent *event)
{
    const QPoint delta = event->angleDelta();
    // An ordinary vertical wheel scrolls the strip sideways; a horizontal movement takes
    // precedence. A step of 120 moves the bar from 200 to 80, towards the start.
    const int step = delta.x() != 0 ? delta.x() : delta.y();
    if (step == 0)
        return;
    QScrollBar *bar = horizontalScrollBar();
    bar->setValue(std::clamp(bar->value() - step, bar->minimum(), bar->maximum()));
    event->accept();
}
