#include "view/components/CustomFilledButton.h"

#include <QKeyEvent>

using namespace Qt::Literals::StringLiterals;

CustomFilledButton::CustomFilledButton(const QString &text, std::function<void()> onPressed, bool enabled,
                                       QWidget *parent)
    : QPushButton(text, parent)
{
    setProperty("role", u"dialogButton"_s);
    setAutoDefault(false);
    setEnabled(enabled);
    setCursor(Qt::PointingHandCursor);
    if (onPressed)
        connect(this, &QPushButton::clicked, this, [onPressed = std::move(onPressed)] { onPressed(); });
}

void CustomFilledButton::keyPressEvent(QKeyEvent *event)
{
    // Not a dialog's automatic default (Enter in a field is not its press), but Enter on the button itself
    // presses it, as Space does.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && !event->isAutoRepeat()
        && (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
        event->accept();
        if (isEnabled())
            click();
        return;
    }
    QPushButton::keyPressEvent(event);
}
