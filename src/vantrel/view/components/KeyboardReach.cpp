/*
 * Gives widgets keyboard access and visible focus by event filters, without subclassing them, and
 * works out the order in which Tab visits them. Reach and FocusRing sit on one widget and paint a
 * ring over it after its own painting; FocusRings sits on the application and moves a separate
 * ring widget to the control that the keyboard focused. wantsRing() looks for the first two by
 * object name, so that a control does not get two rings. The order functions read the window's
 * focus chain, sort its stops by geometry, and hand on the focus with a Tab reason, which in turn
 * brings up the ring.
 */
#include "view/components/KeyboardReach.h"

#include "view/components/AppTheme.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QWidget>

#include <algorithm>

namespace keyboardreach {

namespace {

// The focus ring over the widget as it painted itself.
void paintRingOver(QWidget *widget, const Ring &ring)
{
    QPainter painter(widget);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor colour = ring.colour ? ring.colour() : AppTheme::current().focusedBorder;
    QPen pen(colour, 2);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    // The pen is 2 wide and centred on its path, so one more pixel puts its outer edge on the
    // inset: with inset 1 the path lies at 2 and the stroke covers 1 to 3.
    const qreal inset = ring.inset + 1;
    painter.drawRoundedRect(QRectF(widget->rect()).adjusted(inset, inset, -inset, -inset), ring.radius, ring.radius);
}

// The ring alone, over a control of the toolkit that takes its keys itself but whose style marks the focus
// too faintly to be seen.
class FocusRing : public QObject
{
public:
    FocusRing(QWidget *widget, Ring ring)
        : QObject(widget)
        , m_widget(widget)
        , m_ring(std::move(ring))
    {
        setObjectName(QStringLiteral("focusRing"));
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched != m_widget)
            return false;
        switch (event->type()) {
        case QEvent::FocusIn:
        case QEvent::FocusOut:
            m_widget->update();
            return false;
        case QEvent::Paint:
            // Calls the widget's handler directly, which passes by the event filters and so does
            // not come back here. The cast is needed because event() is public in QObject but
            // protected in QWidget. Returning true afterwards keeps the widget from painting a
            // second time over the ring.
            static_cast<QObject *>(m_widget.data())->event(event);
            if (m_widget->hasFocus())
                paintRingOver(m_widget, m_ring);
            return true;
        default:
            return false;
        }
    }

private:
    QPointer<QWidget> m_widget;
    Ring m_ring;
};

// Turns key presses into the control's action and draws its ring. It is a child of the widget, so
// it goes with it, and its object name is the mark by which keyboardReachOf() knows a widget that
// was made reachable.
class Reach : public QObject
{
public:
    Reach(QWidget *widget, std::function<void()> activate, Ring ring)
        : QObject(widget)
        , m_widget(widget)
        , m_activate(std::move(activate))
        , m_ring(std::move(ring))
    {
        setObjectName(QStringLiteral("keyboardReach"));
    }

    bool run()
    {
        if (!m_activate || !m_widget || !m_widget->isEnabled())
            return false;
        // A copy: the action may rebuild the control and this with it.
        const auto activate = m_activate;
        activate();
        return true;
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched != m_widget)
            return false;
        switch (event->type()) {
        case QEvent::KeyPress: {
            auto *key = static_cast<QKeyEvent *>(event);
            const bool activation
                = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter || key->key() == Qt::Key_Space;
            // Shift and the keypad modifier do not prevent activation; combinations with Ctrl, Alt
            // or Meta pass on, so shortcuts still work.
            if (activation && !(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))) {
                // A held key runs the action once; its repeats are swallowed. Once run() returns,
                // this object may be gone, so no member may be read after it.
                if (!key->isAutoRepeat())
                    run();
                return true;
            }
            return false;
        }
        case QEvent::FocusIn:
        case QEvent::FocusOut:
            m_widget->update();
            return false;
        case QEvent::Paint: {
            // The control paints itself first; the ring goes over it.
            static_cast<QObject *>(m_widget.data())->event(event);
            if (m_widget->hasFocus())
                paintRing();
            return true;
        }
        default:
            return false;
        }
    }

private:
    void paintRing() { paintRingOver(m_widget, m_ring); }

    QPointer<QWidget> m_widget;
    std::function<void()> m_activate;
    Ring m_ring;
};

Reach *keyboardReachOf(const QWidget *widget)
{
    // Reach has no Q_OBJECT, so the lookup by type accepts any QObject child and the name alone
    // picks the right one. Direct children only: a reachable control nested inside does not make
    // its container reachable.
    return widget ? widget->findChild<Reach *>(QStringLiteral("keyboardReach"), Qt::FindDirectChildrenOnly) : nullptr;
}

bool isTabStop(const QWidget *widget)
{
    // Compares the bit, not the whole value, so StrongFocus and WheelFocus count as Tab stops too.
    return (widget->focusPolicy() & Qt::TabFocus) == Qt::TabFocus;
}

} // namespace

void makeReachable(QWidget *widget, std::function<void()> activate, Ring ring)
{
    // A second call changes nothing: the first action and ring stay in force.
    if (!widget || keyboardReachOf(widget))
        return;
    widget->setFocusPolicy(Qt::TabFocus);
    widget->installEventFilter(new Reach(widget, std::move(activate), std::move(ring)));
}

void showFocus(QWidget *widget, Ring ring)
{
    if (!widget || widget->findChild<FocusRing *>(QStringLiteral("focusRing"), Qt::FindDirectChildrenOnly))
        return;
    widget->installEventFilter(new FocusRing(widget, std::move(ring)));
}

bool isReachable(const QWidget *widget)
{
    return keyboardReachOf(widget) != nullptr;
}

bool activate(QWidget *widget)
{
    Reach *reach = keyboardReachOf(widget);
    return reach && reach->run();
}

QList<QWidget *> tabStopsWithin(const QWidget *widget)
{
    QList<QWidget *> stops;
    if (!widget)
        return stops;
    QWidget *window = widget->window();
    // The chain is a loop through the whole window, so the walk ends when it returns to the
    // window. Hidden and disabled stops are included, and the widget itself is not, since
    // isAncestorOf() excludes it.
    for (QWidget *each = window->nextInFocusChain(); each && each != window; each = each->nextInFocusChain()) {
        if (widget->isAncestorOf(each) && isTabStop(each))
            stops.append(each);
    }
    return stops;
}

namespace {

// The child of the common ancestor that holds the widget.
QWidget *childOfAncestorHolding(QWidget *ancestor, QWidget *widget)
{
    QWidget *child = widget;
    while (child && child->parentWidget() != ancestor)
        child = child->parentWidget();
    return child;
}

// Whether a comes before b in reading order; equal parts keep the chain's order (the caller sorts stably).
bool readsBefore(QWidget *a, QWidget *b)
{
    if (a == b || a->isAncestorOf(b) || b->isAncestorOf(a))
        return false;
    // Climbs to the nearest ancestor that holds both widgets. The parts directly below it are what
    // gets compared, because their geometries share one coordinate system, while those of a and b
    // may not.
    QWidget *common = a->parentWidget();
    while (common && !common->isAncestorOf(b))
        common = common->parentWidget();
    if (!common)
        return false;
    const QWidget *left = childOfAncestorHolding(common, a);
    const QWidget *right = childOfAncestorHolding(common, b);
    if (!left || !right)
        return false;
    const QRect one = left->geometry();
    const QRect two = right->geometry();
    if (one.bottom() < two.top())
        return true;
    if (two.bottom() < one.top())
        return false;
    // Reached when the parts overlap vertically. Both edges must lie further left: a part spanning
    // 0 to 100 and one spanning 50 to 80 are in neither order, so the stable sort leaves them as
    // the chain has them.
    return one.left() < two.left() && one.right() < two.right();
}

} // namespace

QWidget *nextInReadingOrder(QWidget *area, QWidget *focus, bool forward)
{
    if (!area)
        return nullptr;
    QList<QWidget *> stops;
    for (QWidget *stop : tabStopsWithin(area)) {
        if (stop == focus || (stop->isVisible() && stop->isEnabled()))
            stops.append(stop);
    }
    const bool focusInside = focus && area->isAncestorOf(focus);
    // The focus may be on a widget that is no Tab stop, for example after a click. It is added so
    // that the sort gives it a position to move on from.
    if (focusInside && !stops.contains(focus))
        stops.append(focus);
    std::stable_sort(stops.begin(), stops.end(), readsBefore);
    if (stops.isEmpty() || (stops.size() == 1 && stops.first() == focus))
        return nullptr;
    // With the focus outside the area there is no position, so forward enters at the first stop
    // and backward at the last.
    const qsizetype at = focusInside ? stops.indexOf(focus) : -1;
    if (at < 0)
        return forward ? stops.first() : stops.last();
    const qsizetype count = stops.size();
    // Wraps at both ends. Adding count keeps the remainder from going negative: backward from 0 of
    // 3 gives (0 - 1 + 3) % 3 = 2.
    return stops.at(forward ? (at + 1) % count : (at - 1 + count) % count);
}

namespace {

// The ring round the control that holds the keyboard's focus: a widget of its own beside the control (so that it
// can lie just outside it), above it, taking no clicks.
class KeyboardFocusRing : public QWidget
{
public:
    explicit KeyboardFocusRing(QWidget *parent)
        : QWidget(parent)
    {
        setObjectName(QStringLiteral("keyboardFocusRing"));
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
        setFocusPolicy(Qt::NoFocus);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(AppTheme::current().focusRing, 2));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 4, 4);
    }
};

constexpr int kRingOutside = 3;

// Follows the focus through the application's events and lets them all go on to their receivers.
// One ring is reused while the focused controls share a parent. The ring and its target are held
// by QPointer because either can be deleted along with its parent between two events.
class FocusRings : public QObject
{
public:
    explicit FocusRings(QObject *parent)
        : QObject(parent)
    {
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        switch (event->type()) {
        case QEvent::FocusIn: {
            // Windows that are not widgets receive focus events as well, and the cast below holds
            // only for widgets.
            if (!watched->isWidgetType())
                break;
            auto *widget = static_cast<QWidget *>(watched);
            const Qt::FocusReason reason = static_cast<QFocusEvent *>(event)->reason();
            // Focus given by a click or by code shows no ring and removes one left from before.
            const bool byKeys
                = reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason || reason == Qt::ShortcutFocusReason;
            if (byKeys && wantsRing(widget))
                ringRound(widget);
            else
                drop();
            break;
        }
        case QEvent::FocusOut:
            if (watched == m_target.data())
                drop();
            break;
        case QEvent::Move:
        case QEvent::Resize:
        case QEvent::Show:
            // The ring is a sibling of the control, so it does not follow by itself when the
            // control moves or changes size.
            if (watched == m_target.data())
                place();
            break;
        case QEvent::Hide:
            if (watched == m_target.data())
                drop();
            break;
        default:
            break;
        }
        return false;
    }

private:
    static bool wantsRing(const QWidget *widget)
    {
        // A painted control made reachable, or one given a ring of its own, draws its own ring.
        if (widget->isWindow() || !widget->parentWidget() || keyboardReachOf(widget)
            || widget->findChild<QObject *>(QStringLiteral("focusRing"), Qt::FindDirectChildrenOnly))
            return false;
        // A field shows its focus by its border; a text area by its caret.
        return !widget->inherits("QLineEdit") && !widget->inherits("QAbstractSpinBox") && !widget->inherits("QTextEdit")
            && !widget->inherits("QPlainTextEdit");
    }

    void ringRound(QWidget *widget)
    {
        m_target = widget;
        // The ring is placed in its parent's coordinates, so a control under another parent needs
        // a new one.
        if (!m_ring || m_ring->parentWidget() != widget->parentWidget()) {
            delete m_ring.data();
            m_ring = new KeyboardFocusRing(widget->parentWidget());
        }
        place();
    }

    void place()
    {
        if (!m_ring || !m_target || !m_target->isVisible())
            return;
        // Just outside the control; inside its edge where the control fills its parent (a list in its pane).
        m_ring->setGeometry(m_target->geometry().adjusted(-kRingOutside, -kRingOutside, kRingOutside, kRingOutside)
                            & m_ring->parentWidget()->rect());
        m_ring->raise();
        m_ring->show();
        m_ring->update();
    }

    void drop()
    {
        m_target = nullptr;
        if (m_ring)
            m_ring->hide();
    }

    QPointer<QWidget> m_target;
    QPointer<KeyboardFocusRing> m_ring;
};

} // namespace

void showFocusRings()
{
    static QPointer<FocusRings> rings;
    // The ring keeper is a child of the application, so the QPointer empties when that goes and a
    // later application can install its own.
    if (rings || !qApp)
        return;
    rings = new FocusRings(qApp);
    qApp->installEventFilter(rings);
}

bool moveInReadingOrder(QWidget *area, bool next)
{
    QWidget *to = nextInReadingOrder(area, QApplication::focusWidget(), next);
    if (!to)
        return false;
    // The reason matters: FocusRings shows its ring for the Tab reasons but not for focus set
    // without one.
    to->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    return true;
}

void placeInChain(QWidget *group, const QList<QWidget *> &ordered)
{
    if (!group || ordered.isEmpty())
        return;
    QWidget *previous = nullptr;
    // Walks backwards from the group. The widgets being placed are skipped, since they are about
    // to move and cannot serve as the anchor.
    for (QWidget *candidate = group->previousInFocusChain(); candidate && candidate != group;
         candidate = candidate->previousInFocusChain()) {
        if (candidate->window() != group->window())
            break;
        if (candidate != group->window() && !group->isAncestorOf(candidate) && !ordered.contains(candidate)
            && isTabStop(candidate)) {
            previous = candidate;
            break;
        }
    }
    for (QWidget *widget : ordered) {
        if (!widget || !isTabStop(widget))
            continue;
        // Each call puts the widget right behind the previous one: after stop P, the list A, B, C
        // gives P, A, B, C. Without a stop before the group, the first widget keeps its place and
        // the others line up behind it.
        if (previous)
            QWidget::setTabOrder(previous, widget);
        previous = widget;
    }
}

} // namespace keyboardreach
