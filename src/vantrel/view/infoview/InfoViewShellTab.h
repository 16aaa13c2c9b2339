#pragma once

#include "model/RcloneCommand.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <qcoro/qcorotask.h>

class PseudoTerminal;
class QFrame;
class QKeyEvent;
class TerminalScreen;
class TerminalView;

// The information panel's terminal: the system shell in a pseudo-terminal, started with the rclone
// and the configuration the application uses (rclone's folder on its search path). While an rclone
// command line is typed, the rclone sub-commands that match are offered in a popup above the cursor,
// and once a sub-command is complete its help is shown. Ctrl+C copies a selection, or interrupts
// without one; the context menu copies, pastes and copies everything.
//
// The shell starts once, when the tab is first shown, and is not started again after it ends. It
// and every process of its session end when the tab goes. UI thread only.
class InfoViewShellTab : public QWidget
{
    Q_OBJECT

public:
    enum class ContextAction { copy, paste, copyAll };

    explicit InfoViewShellTab(QWidget *parent = nullptr);
    ~InfoViewShellTab() override;

    TerminalView *terminalView() const { return m_view; }

    const QList<RcloneCommand> &commands() const { return m_commands; }

    // The context menu's items for the current selection, in their order.
    QList<ContextAction> contextActions() const;
    void runContextAction(ContextAction action);
    void applySuggestion(const QString &name);
    // The copy key (Ctrl or Meta with C): true when it was one and has been handled.
    bool handleCopyShortcut(QKeyEvent *event);

Q_SIGNALS:
    // The shell has started (its process id) or could not start (0).
    void shellStartFinished(qint64 pid);
    // The command list was replaced by rclone's own.
    void commandsLoaded();

protected:
    void showEvent(QShowEvent *event) override;

private:
    QCoro::Task<> startShell();
    QCoro::Task<> loadCommands();
    QCoro::Task<> loadHelp(QString command);
    void checkAutocompletion();
    void showSuggestions();
    void showHelp();
    void placePopup(QFrame *popup, int width, int maxHeight, int contentHeight);
    void hidePopup();
    void showContextMenu(QPoint globalPosition);

    TerminalScreen *m_screen;
    TerminalView *m_view;
    PseudoTerminal *m_pty;
    bool m_started = false;
    QList<RcloneCommand> m_commands;
    QList<RcloneCommand> m_suggestions;
    QString m_prefix;
    QString m_helpCommand;
    QString m_helpText;
    QPointer<QFrame> m_popup;
};
