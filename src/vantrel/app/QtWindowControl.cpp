/*
 * Operates one top-level window and gives it, being frameless, the edge handling a window frame
 * would offer. An application-wide event filter picks out the mouse events of that window's
 * widgets, edgesAt() turns the pointer position into edges, and these choose the cursor, a resize
 * or a vertical stretch. Moves and edge drags are handed to the window system.
 */
#include "app/QtWindowControl.h"

#include "app/StartupNotice.h"

#include <QApplication>
#include <QMouseEvent>
#include <QScreen>
#include <QWidget>
#include <QWindow>

using namespace Qt::Literals::StringLiterals;

QtWindowControl::QtWindowControl(QWidget *window)
    : m_window(window)
{
    // Set on the application, because mouse events go to the child under the pointer and would not
    // pass a filter on the window alone.
    qApp->installEventFilter(this);
}

bool QtWindowControl::isVisible() const
{
    // Qt still reports a minimized window as visible, hence the last test.
    return m_window && m_window->isVisible() && !m_window->isMinimized();
}

void QtWindowControl::show()
{
    if (!m_window)
        return;
    if (m_window->isMinimized())
        m_window->showNormal();
    else
        m_window->show();
}

void QtWindowControl::hide()
{
    if (m_window)
        m_window->hide();
}

void QtWindowControl::focus()
{
    if (!m_window)
        return;
    m_window->raise();
    m_window->activateWindow();
}

void QtWindowControl::showAndFocusForLaunch(const QString &startupToken)
{
    // On Wayland the token must be in the environment before the window asks for activation;
    // elsewhere the remove message goes out only after show and focus were requested.
    const bool wayland = QGuiApplication::platformName().startsWith(u"wayland"_s);
    if (!startupToken.isEmpty() && wayland)
        qputenv("XDG_ACTIVATION_TOKEN", startupToken.toUtf8());
    showAndFocus();
    if (!startupToken.isEmpty() && !wayland)
        startupnotice::sendRemove(startupToken);
}

void QtWindowControl::applyWindowOptions(const QSize &minimumSize, bool inTaskbar)
{
    if (!m_window)
        return;
    Qt::WindowFlags flags = Qt::Window | Qt::FramelessWindowHint;
    if (!inTaskbar)
        flags |= Qt::Tool;
    // Changing the flags hides a window that is showing, so a show() must follow.
    m_window->setWindowFlags(flags);
    m_window->setMinimumSize(minimumSize);
}

void QtWindowControl::startMove()
{
    if (m_window && m_window->windowHandle())
        m_window->windowHandle()->startSystemMove();
}

Qt::Edges QtWindowControl::edgesAt(const QPoint &point) const
{
    Qt::Edges edges;
    if (!m_window || m_window->isMaximized() || m_window->isFullScreen())
        return edges;
    // Coordinates run from 0 to size minus 1: were the margin 5, a width of 800 would give the
    // left edge for x 0 to 4 and the right from 795. A horizontal and a vertical edge together
    // make a corner.
    const QRect r = m_window->rect();
    if (point.x() < resizeMargin)
        edges |= Qt::LeftEdge;
    if (point.x() >= r.width() - resizeMargin)
        edges |= Qt::RightEdge;
    if (point.y() < resizeMargin)
        edges |= Qt::TopEdge;
    if (point.y() >= r.height() - resizeMargin)
        edges |= Qt::BottomEdge;
    return edges;
}

void QtWindowControl::maximizeVertically()
{
    if (!m_window || m_window->isMaximized() || m_window->isFullScreen())
        return;
    const QScreen *screen = m_window->screen();
    if (!screen)
        return;
    // The available area leaves out space reserved by panels; x and width stay as they are.
    const QRect area = screen->availableGeometry();
    const QRect current = m_window->geometry();
    m_window->setGeometry(current.x(), area.top(), current.width(), area.height());
}

bool QtWindowControl::eventFilter(QObject *watched, QEvent *event)
{
    if (!m_window
        || (event->type() != QEvent::MouseButtonPress && event->type() != QEvent::MouseMove
            && event->type() != QEvent::MouseButtonDblClick))
        return false;
    auto *widget = qobject_cast<QWidget *>(watched);
    // Dialogs are windows of their own, so their events pass through untouched.
    if (!widget || widget->window() != m_window)
        return false;
    auto *mouse = static_cast<QMouseEvent *>(event);
    // The event's own position is relative to the child, so the edge test goes through global
    // coordinates.
    const Qt::Edges edges = edgesAt(m_window->mapFromGlobal(mouse->globalPosition().toPoint()));
    if (event->type() == QEvent::MouseMove && mouse->buttons() == Qt::NoButton) {
        // Hint at the resize under the pointer; the page's own cursors rule elsewhere.
        if (edges == (Qt::LeftEdge | Qt::TopEdge) || edges == (Qt::RightEdge | Qt::BottomEdge))
            m_window->setCursor(Qt::SizeFDiagCursor);
        else if (edges == (Qt::RightEdge | Qt::TopEdge) || edges == (Qt::LeftEdge | Qt::BottomEdge))
            m_window->setCursor(Qt::SizeBDiagCursor);
        else if (edges & (Qt::LeftEdge | Qt::RightEdge))
            m_window->setCursor(Qt::SizeHorCursor);
        else if (edges & (Qt::TopEdge | Qt::BottomEdge))
            m_window->setCursor(Qt::SizeVerCursor);
        else
            m_window->unsetCursor();
        return false;
    }
    if (event->type() == QEvent::MouseButtonDblClick) {
        // The top or bottom edge alone; the corners take no double click.
        if (mouse->button() != Qt::LeftButton || (edges != Qt::TopEdge && edges != Qt::BottomEdge))
            return false;
        maximizeVertically();
        return true;
    }
    if (event->type() == QEvent::MouseButtonPress && mouse->button() == Qt::LeftButton && edges
        && m_window->windowHandle()) {
        m_window->windowHandle()->startSystemResize(edges);
        // Consumed, so a control under the edge does not also react to the press.
        return true;
    }
    return false;
}
