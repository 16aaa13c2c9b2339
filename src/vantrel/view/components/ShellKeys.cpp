/*
 * Turns the key events that reach the application's windows into two held-key flags and into
 * signals for the clipboard, the Escape and the close shortcuts. Once start() has put the filter
 * on the application, eventFilter() picks the key events addressed to a window, works out who owns
 * the typing focus and the Escape, and hands plain values to handle(). The flags are changed in
 * handle() and cleared in stop(), and the signals are emitted from handle() alone.
 */
#include "view/components/ShellKeys.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QWindow>

#include <algorithm>

// Made on first use and never deleted, so no destructor of it runs at exit after the application
// object has gone.
ShellKeys &ShellKeys::instance()
{
    static ShellKeys *keys = new ShellKeys;
    return *keys;
}

// The QApplication must exist by now, because the filter is installed on qApp.
void ShellKeys::start()
{
    if (m_watching)
        return;
    m_watching = true;
    qApp->installEventFilter(this);
}

// Releases go unseen once the filter is off, so a flag left true would stay true. The clearing
// emits no ctrlKeyDownChanged.
void ShellKeys::stop()
{
    if (m_watching)
        qApp->removeEventFilter(this);
    m_watching = false;
    m_ctrl = false;
    m_shift = false;
}

// A read-only text view does not count as an input: Ctrl+C there is still a request to the
// explorer.
bool ShellKeys::isTextInput(const QObject *object)
{
    if (!object)
        return false;
    if (qobject_cast<const QLineEdit *>(object) || qobject_cast<const QAbstractSpinBox *>(object))
        return true;
    if (const auto *edit = qobject_cast<const QTextEdit *>(object))
        return !edit->isReadOnly();
    if (const auto *edit = qobject_cast<const QPlainTextEdit *>(object))
        return !edit->isReadOnly();
    if (const auto *combo = qobject_cast<const QComboBox *>(object))
        return combo->isEditable();
    return false;
}

void ShellKeys::handle(QEvent::Type type, int key, bool autoRepeat, bool textInputFocused, bool windowOwnEscape)
{
    const bool down = type == QEvent::KeyPress;
    const bool ctrlBefore = m_ctrl;
    // Holding Ctrl+V down gives one paste request, not one for each repeat.
    if (autoRepeat)
        return;
    if (key == Qt::Key_Control) {
        if (m_ctrl != down) {
            m_ctrl = down;
            Q_EMIT ctrlKeyDownChanged(down);
        }
    }
    if (key == Qt::Key_Shift)
        m_shift = down;
    // Releases matter to the two flags only; the shortcuts below act on the press.
    if (!down)
        return;
    if ((key == Qt::Key_C || key == Qt::Key_X || key == Qt::Key_V) && ctrlBefore) {
        // A text field's own copy and paste must not also start explorer jobs.
        if (!textInputFocused) {
            Q_EMIT clipboardRequested(key == Qt::Key_C       ? Clipboard::copy
                                          : key == Qt::Key_X ? Clipboard::cut
                                                             : Clipboard::paste);
        }
    } else if (key == Qt::Key_Escape && !windowOwnEscape) {
        Q_EMIT clipboardCleared();
    }
    if (m_ctrl && key == Qt::Key_W)
        Q_EMIT closeWindowRequested();
}

bool ShellKeys::closesOwnWindow(const QObject *window)
{
    // A menu open anywhere takes Escape to close itself, whichever window the key reaches.
    if (QApplication::activePopupWidget())
        return true;
    const QList<QWidget *> windows = QApplication::topLevelWidgets();
    // The filter sees the QWindow while dialogs are widgets, so the two are matched through
    // windowHandle().
    return std::any_of(windows.cbegin(), windows.cend(), [window](const QWidget *widget) {
        return widget->windowHandle() == window
            && (qobject_cast<const QDialog *>(widget) || widget->windowType() == Qt::Popup);
    });
}

bool ShellKeys::eventFilter(QObject *watched, QEvent *event)
{
    // Every key event reaches the window first and is then passed on to the focused widget (and
    // its parents): handling it at the window alone sees each event once.
    if ((event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease) && watched->isWindowType()) {
        const auto *keyEvent = static_cast<QKeyEvent *>(event);
        // The top-level widgets are searched for Escape only, not for each key typed.
        const bool ownEscape = keyEvent->key() == Qt::Key_Escape && closesOwnWindow(watched);
        handle(event->type(), keyEvent->key(), keyEvent->isAutoRepeat(), isTextInput(QApplication::focusWidget()),
               ownEscape);
    }
    return QObject::eventFilter(watched, event);
}
