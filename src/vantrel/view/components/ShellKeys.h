#pragma once

#include <QEvent>
#include <QObject>

// The process-wide keyboard state of a window process: whether a Ctrl or a Shift key is held (the
// explorer reads these for drops, selections and pastes), and the shortcuts that concern the whole
// window: Ctrl+C, Ctrl+X and Ctrl+V as clipboard requests to the explorer, Escape to empty the
// explorer's clipboard (unless a dialog or a menu takes it to close itself), Ctrl+W to close the window. It watches
// every key event of the process and never consumes one: the focused view gets it as well.
class ShellKeys : public QObject
{
    Q_OBJECT

public:
    enum class Clipboard { copy, cut, paste };
    Q_ENUM(Clipboard)

    static ShellKeys &instance();

    bool ctrlKeyDown() const { return m_ctrl; }
    bool shiftKeyDown() const { return m_shift; }

    // One key event: KeyPress or KeyRelease, the key, whether it repeats, and whether a text input
    // has the focus (then Ctrl+C, X and V belong to the field alone), and whether an Escape closes the
    // window it reaches (a question, a dialog, a menu): that Escape is the window's, not the explorer's.
    void handle(QEvent::Type type, int key, bool autoRepeat, bool textInputFocused, bool windowOwnEscape = false);
    // Watches the application's key events (once); stop() ends that and clears the flags.
    void start();
    void stop();
    static bool isTextInput(const QObject *object);
    // Whether the window (a QWindow) is a dialog or a menu, or a menu is open: Escape closes that.
    static bool closesOwnWindow(const QObject *window);

Q_SIGNALS:
    void ctrlKeyDownChanged(bool down);
    void clipboardRequested(ShellKeys::Clipboard request);
    void clipboardCleared();
    void closeWindowRequested();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    ShellKeys() = default;

    bool m_ctrl = false;
    bool m_shift = false;
    bool m_watching = false;
};
