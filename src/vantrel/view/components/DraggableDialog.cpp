/*
 * Places a frameless dialog the first time it is shown, then lets the left mouse button carry it
 * around. One constructor wraps a given child in a layout without margins; the other adds no
 * layout, so the deriving class brings its own. On the first show, showEvent starts from the
 * nominal size and corrects the result with the real size. The press, move and release handlers
 * share m_dragging and m_lastGlobal.
 */
#include "view/components/DraggableDialog.h"

#include "view/components/AppTheme.h"
#include "view/components/CustomDialog.h"

#include <QGuiApplication>
#include <QMouseEvent>
#include <QScreen>
#include <QVBoxLayout>

#include <algorithm>

DraggableDialog::DraggableDialog(QWidget *child, double width, double height, QWidget *parent)
    : QDialog(parent)
    , m_child(child)
    , m_width(width)
    , m_height(height)
{
    makeFramelessDialog(this);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // Ties the dialog to its content's size hint, so width() and height() in showEvent are the
    // real size, which may differ from the nominal one.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    if (m_child)
        layout->addWidget(m_child);
}

DraggableDialog::DraggableDialog(double width, double height, QWidget *parent)
    : QDialog(parent)
    , m_width(width)
    , m_height(height)
{
    makeFramelessDialog(this);
}

void DraggableDialog::paintEvent(QPaintEvent *)
{
    const AppTheme &theme = AppTheme::current();
    paintDialogBody(this, theme.surface, CustomDialog::cornerRadius, theme.primary);
}

QPoint DraggableDialog::firstPlacement(const QSize &hostArea, double width, double height)
{
    // A nominal 800 x 610 in a 1920 x 1080 host gives ((1920 - 940) / 2, (1080 - 830) / 2) = (490,
    // 125).
    return QPoint(int((hostArea.width() - (width + widthMargin)) / 2),
                  int((hostArea.height() - (height + heightMargin)) / 2));
}

QRect DraggableDialog::hostArea() const
{
    if (const QWidget *host = parentWidget() ? parentWidget()->window() : nullptr)
        return host->geometry();
    const QScreen *screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry() : QRect();
}

void DraggableDialog::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (m_placed)
        return;
    m_placed = true;
    const QRect host = hostArea();
    QPoint at = host.topLeft() + firstPlacement(host.size(), m_width, m_height);
    // Where the host lacks the room the first placement counts on (the job editor's 800 x 610 and its margins
    // on a 1024 x 768 screen), or the dialog would reach past the host, the dialog is centred over the host
    // instead of pushed against its top or left of its middle.
    const bool room = host.width() >= m_width + widthMargin && host.height() >= m_height + heightMargin;
    // QRect::right() is left + width - 1, hence the + 1: a dialog that ends exactly at the host's
    // edge still counts as inside.
    if (!room || at.x() < host.left() || at.x() + width() > host.right() + 1)
        at.setX(host.x() + (host.width() - width()) / 2);
    // Unlike x, the offset stops at 0: a dialog taller than its host starts at the host's top
    // edge, while a wider one overhangs both sides equally.
    if (!room || at.y() < host.top() || at.y() + height() > host.bottom() + 1)
        at.setY(host.y() + std::max(0, (host.height() - height()) / 2));
    move(placeOnScreen(QRect(at, size()), screen()));
}

void DraggableDialog::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        QDialog::mousePressEvent(event);
        return;
    }
    m_dragging = true;
    m_lastGlobal = event->globalPosition().toPoint();
    event->accept();
}

void DraggableDialog::mouseMoveEvent(QMouseEvent *event)
{
    if (!m_dragging) {
        QDialog::mouseMoveEvent(event);
        return;
    }
    const QPoint global = event->globalPosition().toPoint();
    // Works in global coordinates because the dialog moves under the pointer, which would shift a
    // position measured inside it.
    move(pos() + (global - m_lastGlobal));
    m_lastGlobal = global;
    event->accept();
}

void DraggableDialog::mouseReleaseEvent(QMouseEvent *event)
{
    m_dragging = false;
    QDialog::mouseReleaseEvent(event);
}
