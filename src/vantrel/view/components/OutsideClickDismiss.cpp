#include "view/components/OutsideClickDismiss.h"

#include "view/components/AppTheme.h"

#include <QApplication>
#include <QChildEvent>
#include <QDialog>
#include <QEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QPointer>
#include <QRegion>
#include <QTimer>
#include <QWindow>

#include <functional>

using namespace Qt::Literals::StringLiterals;

namespace {

const char *const outsideClickBarrierProperty = "outsideClickBarrier";
const char *const outsideClickWatchedProperty = "outsideClickWatched";
const char *const blockedByModalProperty = "blockedByModal";

// The dim veil inside the covered window: a child widget over all of its content, painted by us in the theme's
// barrier colour, so that the window shows dimmed whether or not the window system composes translucent
// windows (without a compositor a translucent window comes out black). It takes no input: the window under
// a modal dialog receives none anyway. It reports each area it paints, which is where the covered window's
// picture changed.
class OutsideClickVeil : public QWidget
{
public:
    OutsideClickVeil(QWidget *covered, std::function<void(const QRect &)> painted)
        : QWidget(covered)
        , m_painted(std::move(painted))
    {
        setObjectName(u"dialogBackdrop"_s);
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setFocusPolicy(Qt::NoFocus);
        setGeometry(covered->rect());
        raise();
        show();
    }

protected:
    void paintEvent(QPaintEvent *event) override
    {
        QPainter painter(this);
        painter.fillRect(event->rect(), AppTheme::current().dialogBarrier);
        if (m_painted)
            m_painted(event->rect());
    }

private:
    std::function<void(const QRect &)> m_painted;
};

// The window over the dialog's parent window that takes the clicks beside the dialog (the parent, blocked by
// the modal dialog, receives none). It is opaque and shows the parent's own picture, veil included, so the
// parent looks dimmed under it without asking the window system for translucency. It leaves the dialog's
// place open.
class OutsideClickBarrier : public QWidget
{
public:
    OutsideClickBarrier(QDialog *dialog, QWidget *covered)
        : QWidget(dialog, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus)
        , m_dialog(dialog)
        , m_covered(covered)
    {
        setObjectName(u"outsideClickBarrier"_s);
        setAttribute(Qt::WA_ShowWithoutActivating);
        setAttribute(Qt::WA_OpaquePaintEvent);
        setFocusPolicy(Qt::NoFocus);
    }

    // Over the covered window, and where that window is itself a dialog with a barrier up, over that barrier
    // too: a click anywhere beside this dialog, on the window behind both included, reaches this barrier.
    // The dialog's place is left open so that its clicks reach the dialog whichever window the system keeps
    // on top.
    void follow()
    {
        if (!m_dialog || !m_covered)
            return;
        const QRect area = under() ? m_covered->frameGeometry().united(under()->geometry()) : m_covered->geometry();
        const QRegion open = QRegion(QRect(QPoint(), area.size())) - dialogShape(area.topLeft());
        if (area == geometry() && open == mask())
            return;
        setGeometry(area);
        setMask(open);
        update();
    }

    // The barrier of the dialog this one covers, when that dialog has one up.
    QWidget *under() const
    {
        auto *covered = qobject_cast<QDialog *>(m_covered.data());
        QWidget *barrier = covered ? outsideClickBarrier(covered) : nullptr;
        return barrier && barrier->isVisible() ? barrier : nullptr;
    }

    // The covered window's picture anew in that area (all of it when the size changed).
    void takePicture(const QRect &area)
    {
        if (!m_covered || m_taking)
            return;
        m_taking = true;
        const QSize size = m_covered->size();
        if (QWidget *below = under()) {
            // The barrier under this one (the window behind both, dimmed) with the covered dialog over it.
            QPixmap whole(this->size());
            whole.fill(Qt::transparent);
            QPainter painter(&whole);
            painter.drawPixmap(below->geometry().topLeft() - geometry().topLeft(), below->grab());
            painter.drawPixmap(m_covered->geometry().topLeft() - geometry().topLeft(), m_covered->grab());
            painter.end();
            m_picture = whole;
            m_taking = false;
            update();
            return;
        } else if (m_picture.isNull() || m_picture.deviceIndependentSize().toSize() != size) {
            m_picture = m_covered->grab();
        } else {
            const QRect part = area.intersected(m_covered->rect());
            if (!part.isEmpty()) {
                const QPixmap changed = m_covered->grab(part);
                QPainter painter(&m_picture);
                painter.setCompositionMode(QPainter::CompositionMode_Source);
                painter.drawPixmap(part.topLeft(), changed);
            }
        }
        m_taking = false;
        update(area);
    }

    bool isTakingPicture() const { return m_taking; }

protected:
    void paintEvent(QPaintEvent *event) override
    {
        QPainter painter(this);
        painter.setClipRegion(QRegion(rect()) - dialogShape());
        // Where the picture has no pixels yet (a size change on its way), the veil's colour over the window's.
        painter.fillRect(event->rect(), m_covered ? m_covered->palette().color(QPalette::Window) : QColor());
        painter.fillRect(event->rect(), AppTheme::current().dialogBarrier);
        if (!m_picture.isNull())
            painter.drawPixmap(0, 0, m_picture);
    }

    void mousePressEvent(QMouseEvent *event) override
    {
        event->accept();
        if (m_dialog && !dialogArea().contains(event->position().toPoint()))
            m_dialog->reject();
    }

private:
    // The dialog's shape in this window's coordinates: its place, less the corners its mask leaves out, which
    // show the covered window's dimmed picture like the rest of the barrier rather than whatever window lies
    // under the barrier.
    QRegion dialogShape() const { return dialogShape(geometry().topLeft()); }
    // The same for this window at the given place.
    QRegion dialogShape(QPoint at) const
    {
        const QRect area
            = m_dialog ? QRect(m_dialog->frameGeometry().topLeft() - at, m_dialog->frameGeometry().size()) : QRect();
        if (!m_dialog || m_dialog->mask().isEmpty())
            return QRegion(area);
        return m_dialog->mask().translated(area.topLeft()
                                           + (m_dialog->geometry().topLeft() - m_dialog->frameGeometry().topLeft()));
    }

    // The dialog's place in this window's coordinates.
    QRect dialogArea() const
    {
        if (!m_dialog)
            return {};
        return QRect(mapFromGlobal(m_dialog->frameGeometry().topLeft()), m_dialog->frameGeometry().size());
    }

    QPointer<QDialog> m_dialog;
    QPointer<QWidget> m_covered;
    QPixmap m_picture;
    bool m_taking = false;
};

// Makes the barrier when the dialog shows, moves it with both windows and removes it when the dialog hides.
class OutsideClickWatcher : public QObject
{
public:
    explicit OutsideClickWatcher(QDialog *dialog)
        : QObject(dialog)
        , m_dialog(dialog)
    {
        dialog->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        switch (event->type()) {
        case QEvent::Show:
            // Once the dialog's window is mapped: a window manager that sees the barrier before the window
            // it belongs to knows nothing to stack it over, and puts it under a full-screen main window.
            if (watched == m_dialog)
                QTimer::singleShot(0, this, [this] {
                    if (m_dialog->isVisible())
                        raiseBarrier();
                });
            break;
        case QEvent::Hide:
            if (watched == m_dialog)
                dropBarrier();
            break;
        case QEvent::Move:
            if (m_barrier)
                m_barrier->follow();
            break;
        case QEvent::Paint:
            // The dialog sets its rounded shape as it paints: the barrier's opening follows it.
            if (watched == m_dialog && m_barrier)
                QTimer::singleShot(0, m_barrier, [barrier = m_barrier] {
                    if (barrier)
                        barrier->follow();
                });
            break;
        case QEvent::Resize:
            if (watched == m_covered && m_veil)
                m_veil->setGeometry(m_covered->rect());
            if (m_barrier) {
                m_barrier->follow();
                if (watched == m_covered)
                    m_barrier->takePicture(m_covered->rect());
            }
            break;
        case QEvent::ChildAdded:
            // Content added to the covered window later stays under the veil.
            if (watched == m_covered && m_veil && static_cast<QChildEvent *>(event)->child()->isWidgetType())
                m_veil->raise();
            break;
        default:
            break;
        }
        return false;
    }

private:
    void raiseBarrier()
    {
        QWidget *covered = m_dialog->parentWidget() ? m_dialog->parentWidget()->window() : nullptr;
        if (!covered || m_barrier)
            return;
        m_covered = covered;
        covered->installEventFilter(this);
        m_barrier = new OutsideClickBarrier(m_dialog, covered);
        m_veil = new OutsideClickVeil(covered, [this](const QRect &area) { pictureChanged(area); });
        m_dialog->setProperty(outsideClickBarrierProperty, QVariant::fromValue<QObject *>(m_barrier));
        m_barrier->follow();
        m_barrier->takePicture(covered->rect());
        m_barrier->show();
        m_dialog->raise();
        m_dialog->activateWindow();
    }

    void dropBarrier()
    {
        if (m_covered)
            m_covered->removeEventFilter(this);
        m_covered = nullptr;
        m_dialog->setProperty(outsideClickBarrierProperty, QVariant());
        delete m_veil;
        delete m_barrier;
        m_changed = QRegion();
    }

    // The covered window painted that area anew (its veil is painted last): the barrier's picture follows,
    // once per turn of the event loop. The barrier's own taking of the picture paints the veil too.
    void pictureChanged(const QRect &area)
    {
        if (!m_barrier || m_barrier->isTakingPicture())
            return;
        const bool scheduled = !m_changed.isEmpty();
        m_changed += area;
        if (scheduled)
            return;
        QTimer::singleShot(0, this, [this] {
            const QRect changed = m_changed.boundingRect();
            m_changed = QRegion();
            if (m_barrier)
                m_barrier->takePicture(changed);
        });
    }

    QDialog *m_dialog;
    QPointer<QWidget> m_covered;
    QPointer<OutsideClickBarrier> m_barrier;
    QPointer<OutsideClickVeil> m_veil;
    QRegion m_changed;
};

// Follows which windows a modal dialog blocks, and gives the focus back to the modal dialog when the window
// system moves it to one of them.
class ModalFocusKeeper : public QObject
{
public:
    explicit ModalFocusKeeper(QObject *parent)
        : QObject(parent)
    {
        qApp->installEventFilter(this);
        connect(qApp, &QGuiApplication::focusWindowChanged, this, [this](QWindow *window) {
            QWidget *focused = window ? topLevelOf(window) : nullptr;
            if (!window) {
                // The focus left for another program while the window that had it is still up: a window of
                // ours closing later does not take it back.
                m_focusOutside = m_lastFocused && m_lastFocused->isVisible();
                return;
            }
            m_focusOutside = false;
            if (focused)
                m_lastFocused = focused;
            if (!focused || !focused->property(blockedByModalProperty).toBool())
                return;
            QTimer::singleShot(0, qApp, [] {
                if (QWidget *modal = QApplication::activeModalWidget())
                    modal->activateWindow();
            });
        });
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (!watched->isWidgetType() || !static_cast<QWidget *>(watched)->isWindow())
            return false;
        auto *window = static_cast<QWidget *>(watched);
        if (event->type() == QEvent::WindowBlocked || event->type() == QEvent::WindowUnblocked)
            window->setProperty(blockedByModalProperty, event->type() == QEvent::WindowBlocked);
        // Hidden by the program, not minimised by the window system.
        else if (event->type() == QEvent::Hide && !event->spontaneous() && takesTheFocus(window))
            returnFocusBelow(window);
        return false;
    }

private:
    static QWidget *topLevelOf(const QWindow *window)
    {
        for (QWidget *topLevel : QApplication::topLevelWidgets()) {
            if (topLevel->windowHandle() == window)
                return topLevel;
        }
        return nullptr;
    }

    static bool takesTheFocus(const QWidget *window)
    {
        const Qt::WindowType type = window->windowType();
        return type != Qt::Popup && type != Qt::ToolTip && type != Qt::SplashScreen
            && !window->testAttribute(Qt::WA_ShowWithoutActivating)
            && !window->windowFlags().testFlag(Qt::WindowDoesNotAcceptFocus);
    }

    static bool live(const QWidget *window)
    {
        return window && window->isVisible() && !window->isMinimized()
            && !window->property(blockedByModalProperty).toBool();
    }

    // The window the focus belongs in once the given one has gone: the modal dialog still up, else the first
    // window shown of those it was opened over.
    static QWidget *windowBelow(QWidget *over)
    {
        if (QWidget *modal = QApplication::activeModalWidget(); modal && modal->isVisible())
            return modal;
        for (QWidget *below = over; below; below = below->parentWidget() ? below->parentWidget()->window() : nullptr) {
            if (live(below))
                return below;
        }
        return nullptr;
    }

    // A window that had the focus closes: the window manager hands the focus to a window of its choice, which
    // may be one the modal dialog under it blocks, a barrier that takes none, or no window at all, and the
    // user's keys would go nowhere until a click. Once the window manager has had its say (it answers the
    // window's unmapping in a moment), the focus goes to the live window below, unless a live window of ours
    // has it by then or the user has gone to another program.
    void returnFocusBelow(QWidget *closing)
    {
        if (m_focusOutside)
            return;
        QPointer<QWidget> over = closing->parentWidget() ? closing->parentWidget()->window() : nullptr;
        for (const int ms : { 0, 120, 400 }) {
            QTimer::singleShot(ms, this, [this, over] {
                if (m_focusOutside)
                    return;
                QWidget *active = QApplication::activeWindow();
                if (live(active) && takesTheFocus(active))
                    return;
                if (QWidget *below = windowBelow(over))
                    below->activateWindow();
            });
        }
    }

    QPointer<QWidget> m_lastFocused;
    bool m_focusOutside = false;
};

} // namespace

void keepFocusInModalDialogs()
{
    static QPointer<ModalFocusKeeper> keeper;
    if (!keeper)
        keeper = new ModalFocusKeeper(qApp);
}

void dismissOnOutsideClick(QDialog *dialog)
{
    if (!dialog || dialog->property(outsideClickWatchedProperty).toBool())
        return;
    dialog->setProperty(outsideClickWatchedProperty, true);
    new OutsideClickWatcher(dialog);
}

QWidget *outsideClickBarrier(const QDialog *dialog)
{
    return dialog ? qobject_cast<QWidget *>(dialog->property(outsideClickBarrierProperty).value<QObject *>()) : nullptr;
}
