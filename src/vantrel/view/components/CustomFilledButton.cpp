#include "view/components/CustomFilledButton.h"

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
