/*
 * Lays out, paints and handles the keys of frameless dialogs, with free functions that serve other
 * dialogs too. makeFramelessDialog() takes the system frame away and makes the window see-through,
 * so the visible body is what paintDialogBody() draws. The constructor stacks title, content and
 * actions and leaves out the parts it was not given. Escape meets the escape buttons first, then
 * the dismissible flag, and only then QDialog.
 */
#include "view/components/CustomDialog.h"

#include "view/components/AppTheme.h"

#include <QAbstractButton>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;

void makeFramelessDialog(QDialog *dialog)
{
    // This replaces the window flags as a whole, and Qt hides a widget whose flags change, so it
    // belongs before the dialog is shown.
    dialog->setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    dialog->setAttribute(Qt::WA_TranslucentBackground);
    dialog->setProperty("customFrame", true);
    dialog->setModal(true);
}

QPoint placeOnScreen(const QRect &wanted, const QScreen *screen)
{
    if (!screen)
        return wanted.topLeft();
    const QRect area = screen->availableGeometry();
    const auto along = [](int at, int length, int start, int room) {
        // With a free width of 1920 from 0, a window 400 wide wanted at 1700 goes to 1520, and one
        // 2000 wide starts at 0. The length is tested first because clamp needs a lower bound that
        // is not above the upper one.
        return length >= room ? start : std::clamp(at, start, start + room - length);
    };
    return QPoint(along(wanted.x(), wanted.width(), area.x(), area.width()),
                  along(wanted.y(), wanted.height(), area.y(), area.height()));
}

QSize dialogRoom(const QWidget *context)
{
    const QScreen *screen = context && context->screen() ? context->screen() : QGuiApplication::primaryScreen();
    // A free area of 1920 x 1040 gives 1880 x 1000; the fixed size serves only when there is no
    // screen at all.
    return screen ? screen->availableSize() - QSize(40, 40) : QSize(1024, 768);
}

void paintDialogBody(QWidget *dialog, const QColor &fill, int radius, const QColor &border)
{
    QPainter painter(dialog);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF area = QRectF(dialog->rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath path;
    path.addRoundedRect(area, radius, radius);
    // A window's see-through corners need a compositor; without one they show black. The window's own shape
    // leaves them out on every desktop (with a compositor it only trims what is see-through anyway).
    if (dialog->isWindow() && radius > 0) {
        QPainterPath shape;
        shape.addRoundedRect(QRectF(dialog->rect()), radius, radius);
        const QRegion rounded(shape.toFillPolygon().toPolygon());
        // Set only when it differs, as after a resize: changing the mask during a paint can itself
        // bring on another paint.
        if (dialog->mask() != rounded)
            dialog->setMask(rounded);
    }
    painter.fillPath(path, fill);
    if (border.isValid()) {
        painter.setPen(QPen(border, 1));
        painter.drawPath(path);
    }
}

CustomDialog::CustomDialog(QWidget *title, QWidget *content, const QList<QWidget *> &actions,
                           std::optional<int> verticalPadding, QWidget *parent)
    : QDialog(parent)
    , m_title(title)
    , m_content(content)
    , m_actions(actions)
{
    makeFramelessDialog(this);
    const int vertical = verticalPadding.value_or(defaultVerticalPadding);
    m_contentPadding = QMargins(horizontalPadding, vertical, horizontalPadding, vertical);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    if (m_title) {
        auto *titleArea = new QHBoxLayout;
        titleArea->setContentsMargins(24, 24, 24, 0);
        titleArea->addWidget(m_title);
        layout->addLayout(titleArea);
    }
    if (m_content) {
        auto *contentArea = new QVBoxLayout;
        contentArea->setContentsMargins(m_contentPadding);
        contentArea->addWidget(m_content);
        m_contentArea = contentArea;
        // The stretch hands spare height to the content, so title and actions keep theirs when the
        // dialog grows.
        layout->addLayout(contentArea, 1);
    }
    if (!m_actions.isEmpty()) {
        auto *actionRow = new QHBoxLayout;
        actionRow->setContentsMargins(24, 0, 24, 24);
        actionRow->setSpacing(8);
        actionRow->addStretch();
        for (QWidget *action : std::as_const(m_actions)) {
            // A null entry gets no place in the row, but actionWidgets() still returns it.
            if (action)
                actionRow->addWidget(action);
        }
        layout->addLayout(actionRow);
    }
}

void CustomDialog::setContentPadding(const QMargins &padding)
{
    m_contentPadding = padding;
    // Without content there is no such layout, and the padding is merely stored.
    if (m_contentArea)
        m_contentArea->setContentsMargins(padding);
}

QLabel *CustomDialog::titleLabel(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setObjectName(u"dialogTitle"_s);
    label->setTextFormat(Qt::PlainText);
    label->setProperty("role", u"sharedDialogTitle"_s);
    return label;
}

QLabel *CustomDialog::messageLabel(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setObjectName(u"dialogMessage"_s);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    label->setProperty("role", u"onSecondary"_s);
    return label;
}

void CustomDialog::paintEvent(QPaintEvent *)
{
    const AppTheme &theme = AppTheme::current();
    paintDialogBody(this, theme.surface, cornerRadius, theme.primary);
}

void CustomDialog::setEscapeButtons(const QList<QAbstractButton *> &buttons)
{
    m_escapeButtons.clear();
    // Guarded pointers, so a button destroyed later reads as null in keyPressEvent() instead of
    // dangling.
    for (QAbstractButton *button : buttons)
        m_escapeButtons << button;
}

void CustomDialog::keyPressEvent(QKeyEvent *event)
{
    // Once escape buttons are set they alone decide: the key ends here even if none can be
    // clicked, and m_dismissible is not consulted.
    if (event->key() == Qt::Key_Escape && !m_escapeButtons.isEmpty()) {
        event->accept();
        for (const QPointer<QAbstractButton> &button : std::as_const(m_escapeButtons)) {
            if (button && button->isVisible() && button->isEnabled()) {
                // Leaves right after the first click, whose slots may close the dialog or change
                // the list.
                button->click();
                return;
            }
        }
        return;
    }
    if (event->key() == Qt::Key_Escape && !m_dismissible) {
        event->accept();
        return;
    }
    // For a dismissible dialog without escape buttons, QDialog's own handling of Escape rejects
    // it.
    QDialog::keyPressEvent(event);
}
