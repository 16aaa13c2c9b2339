#pragma once

#include "util/WindowControl.h"

#include <QPointer>
#include <QSize>
#include <QString>

class QWidget;

// Window control over the process's one top-level widget, a frameless window: the page draws
// its own title bar, and this class lets the window be moved from the title bar and resized
// from its edges and corners. Installed as WindowControl at start.
class QtWindowControl : public WindowControl
{
    Q_OBJECT

public:
    static constexpr int resizeMargin = 6;

    explicit QtWindowControl(QWidget *window);

    bool isVisible() const override;
    void show() override;
    void focus() override;
    // Wayland activates the window with the token (Qt reads XDG_ACTIVATION_TOKEN when it asks for the
    // focus); X11 gets the remove message of the token's startup notification.
    void showAndFocusForLaunch(const QString &startupToken) override;
    // Seen by tests: the window hidden as the window manager would.
    void hide() override;

    // Frameless, with the minimum size; an extra window leaves the taskbar to the main window.
    void applyWindowOptions(const QSize &minimumSize, bool inTaskbar);
    // Moves the window with the pointer; called by a title bar on a press.
    void startMove() override;
    // Which edges a point (window coordinates) would resize; none away from the edges.
    Qt::Edges edgesAt(const QPoint &point) const;
    // Stretches the window from the top to the bottom of its screen's free area, keeping its left edge
    // and width (a double click on the top or bottom edge).
    void maximizeVertically();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QPointer<QWidget> m_window;
};
