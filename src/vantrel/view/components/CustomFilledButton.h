#pragma once

#include <QPushButton>

#include <functional>

// The standard dialog button: surface-bright with on-surface text, a 1-pixel outline of on-surface at
// 50 % and corner radius 5, primary as its hover and press highlight (the theme's style sheet, role
// "dialogButton"). A disabled button shows its text at 30 % and ignores presses. Enter or Space presses it
// while it has the focus.
class CustomFilledButton : public QPushButton
{
    Q_OBJECT

public:
    CustomFilledButton(const QString &text, std::function<void()> onPressed, bool enabled = true,
                       QWidget *parent = nullptr);

protected:
    void keyPressEvent(QKeyEvent *event) override;
};
