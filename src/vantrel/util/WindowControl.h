#pragma once

#include <QObject>

// Control of this process's one window, as core code needs it (the comm link shows the window
// and asks whether it is visible). The GUI installs the implementation that drives the real
// window at start; until then, and in core tests, a headless stand-in answers "not visible"
// and remembers a request to show the window, which the next install carries out (shortly after,
// from the event loop). Used from the UI thread only.
class WindowControl : public QObject
{
    Q_OBJECT

public:
    ~WindowControl() override;

    // The implementation in force: the installed one, else the headless stand-in.
    static WindowControl &instance();
    // Installs an implementation (not owned); nullptr restores the stand-in. A show asked of the
    // stand-in before is then done on the installed one.
    static void install(WindowControl *control);

    virtual bool isVisible() const { return false; }
    virtual void show() { }
    // Seen by tests: the window hidden as the window manager would, which the application never does
    // through this interface.
    virtual void hide() { }

    virtual void focus() { }
    // Moves the window with the pointer; called by a title bar on a press. Nothing without a window.
    virtual void startMove() { }
    // Shows a hidden or minimised window, raises it and gives it the focus.
    virtual void showAndFocus()
    {
        show();
        focus();
    }
    // The same for a new start of the application that handed over to this process with the startup token
    // its launcher gave it (empty when none): the window is activated with the token and the launcher's
    // startup notification of it ends, so that its busy pointer stops.
    virtual void showAndFocusForLaunch(const QString &startupToken)
    {
        Q_UNUSED(startupToken)
        showAndFocus();
    }

protected:
    WindowControl() = default;
    friend class HeadlessWindowControl;
};
