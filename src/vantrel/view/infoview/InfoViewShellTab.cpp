/*
 * Connects a terminal view to a shell and lays completion popups over it. Input goes from the
 * screen to the pseudo-terminal; what the shell prints goes back to the screen, and after each
 * piece the cursor's line is read again to choose between suggestions, help and no popup.
 * Completion thus follows what the shell echoes, not the keys pressed. Coroutines start the shell
 * and then fetch the command list, and help texts as they are needed; after each wait they check
 * that the tab still exists. Both kinds of popup share one pointer, so showing one removes the
 * other.
 */
#include "view/infoview/InfoViewShellTab.h"

#include "controller/TerminalSetup.h"
#include "controller/mounts/MountService.h"
#include "controller/rc/API.h"
#include "controller/settings/SettingsController.h"
#include "l10n/AppLocalizations.h"
#include "platform/PseudoTerminal.h"
#include "util/AppLog.h"
#include "view/infoview/terminal/ShellCompletion.h"
#include "view/infoview/terminal/TerminalScreen.h"
#include "view/infoview/terminal/TerminalView.h"

#include <QApplication>
#include <QClipboard>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QTextDocument>
#include <QTimer>
#include <QVBoxLayout>

#include <qcoro/qcorotask.h>

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr int suggestionWidth = 400;
constexpr int suggestionMaxHeight = 300;
constexpr int helpWidth = 600;
constexpr int helpMaxHeight = 400;

// Without a settings controller the help counts as switched on.
bool showRcloneHelp()
{
    return !SettingsController::hasInstance() || SettingsController::instance().state().showRcloneHelp;
}

// A row of the suggestion popup; a click applies it.
class SuggestionRow : public QWidget
{
public:
    SuggestionRow(const RcloneCommand &command, std::function<void()> onClick, QWidget *parent)
        : QWidget(parent)
        , m_onClick(std::move(onClick))
    {
        setObjectName(u"suggestion_"_s + command.name);
        setCursor(Qt::PointingHandCursor);
        auto *row = new QHBoxLayout(this);
        row->setContentsMargins(8, 3, 8, 3);
        row->setSpacing(10);
        auto *name = new QLabel(command.name, this);
        // Names and descriptions can come from the API's answer, so Qt must not take them for rich
        // text.
        name->setTextFormat(Qt::PlainText);
        QFont bold = name->font();
        bold.setBold(true);
        name->setFont(bold);
        name->setStyleSheet(u"color: white;"_s);
        auto *description = new QLabel(command.description, this);
        description->setTextFormat(Qt::PlainText);
        QFont small = description->font();
        small.setPixelSize(12);
        description->setFont(small);
        description->setStyleSheet(u"color: #9E9E9E;"_s);
        row->addWidget(name);
        row->addWidget(description, 1);
    }

protected:
    void mouseReleaseEvent(QMouseEvent *) override
    {
        if (m_onClick)
            m_onClick();
    }

private:
    std::function<void()> m_onClick;
};

QFrame *popupFrame(const QString &name, QWidget *parent)
{
    auto *frame = new QFrame(parent);
    frame->setObjectName(name);
    // A popup that took the focus would make the view report losing it, and that report hides the
    // popup.
    frame->setFocusPolicy(Qt::NoFocus);
    // The selector names this one object: a plain QFrame rule would also draw the border around
    // the labels and scroll areas inside, which are QFrames too.
    frame->setStyleSheet(
        u"QFrame#%1 { background: rgba(33, 33, 33, 235); border: 1px solid grey; border-radius: 8px; }"_s.arg(name));
    return frame;
}

} // namespace

// The screen starts with 24 rows and 80 columns and takes the view's size once the view reports
// one. The built-in commands serve completion until rclone's own list arrives.
InfoViewShellTab::InfoViewShellTab(QWidget *parent)
    : QWidget(parent)
    , m_screen(new TerminalScreen(24, 80, this))
    , m_view(new TerminalView(m_screen, this))
    , m_pty(new PseudoTerminal(this))
    , m_commands(shellcompletion::builtInCommands())
{
    setObjectName(u"terminalTab"_s);
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    // The layout leaves 8 to 10 px free around the view; this gives that border the terminal's
    // colour.
    palette.setColor(QPalette::Window, TerminalView::background());
    setPalette(palette);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(10, 8, 10, 10);
    layout->addWidget(m_view);

    connect(m_screen, &TerminalScreen::input, this, [this](const QByteArray &bytes) { m_pty->write(bytes); });
    connect(m_pty, &PseudoTerminal::output, this, [this](const QByteArray &bytes) {
        // The screen must take the bytes first, because the check reads the line and the cursor
        // from it.
        m_screen->write(bytes);
        checkAutocompletion();
    });
    connect(m_pty, &PseudoTerminal::finished, this, [this](int code) {
        // Written to the screen alone, since no shell is left to answer. The leading line break
        // keeps the message off a line the shell left unfinished.
        m_screen->write("\r\nthe process exited with exit code " + QByteArray::number(code) + "\r\n");
        hidePopup();
    });
    connect(m_view, &TerminalView::sizeInCellsChanged, this, [this](int rows, int columns) {
        // Screen and pseudo-terminal must agree on the size, or programs in the shell would lay
        // out their lines for another width than the one drawn.
        m_screen->resize(rows, columns);
        m_pty->resize(rows, columns);
    });
    connect(m_view, &TerminalView::focusChanged, this, [this](bool focused) {
        if (focused)
            checkAutocompletion();
        else
            hidePopup();
    });
    connect(m_view, &TerminalView::contextMenuWanted, this, &InfoViewShellTab::showContextMenu);
    m_view->setKeyFilter([this](QKeyEvent *event) { return handleCopyShortcut(event); });
}

InfoViewShellTab::~InfoViewShellTab()
{
    // The children outlive this destructor (QWidget's deletes them), and the view losing the focus as it goes,
    // or the shell ending, would reach slots of a tab that is no longer one.
    m_view->disconnect(this);
    m_pty->disconnect(this);
    m_screen->disconnect(this);
    hidePopup();
    // The shell and its jobs end with the tab, before the screen they write to goes.
    m_pty->terminate();
}

void InfoViewShellTab::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (m_started)
        return;
    // Set here and not once the shell runs, so that a second show event during the wait does not
    // start another shell.
    m_started = true;
    // After the first frame, so that the terminal has its size in cells.
    QTimer::singleShot(0, this, [this] { QCoro::connect(startShell(), this, [] {}); });
}

QCoro::Task<> InfoViewShellTab::startShell()
{
    // The tab can be destroyed while the coroutine waits. The pointer is then null, and no member
    // may be touched after the wait.
    const QPointer<InfoViewShellTab> self(this);
    const platform::TerminalLaunch launch = co_await terminalsetup::prepareTerminalLaunch();
    if (!self)
        co_return;
    const QString home = detectHomeDir();
    // Rows and columns are read after the wait, so a resize that came in meanwhile counts.
    if (!m_pty->start(launch.program, launch.arguments, launch.environment, home, m_screen->rows(),
                      m_screen->columns())) {
        appLogError(u"Terminal: the shell could not be started: "_s + m_pty->error());
        Q_EMIT shellStartFinished(0);
        co_return;
    }
    Q_EMIT shellStartFinished(m_pty->processId());
    co_await loadCommands();
}

QCoro::Task<> InfoViewShellTab::loadCommands()
{
    const QPointer<InfoViewShellTab> self(this);
    const QList<RcloneCommand> commands = co_await API::getRcloneCommands();
    if (!self)
        co_return;
    // An empty answer leaves the present list in place, and no signal is sent.
    if (!commands.isEmpty()) {
        m_commands = commands;
        Q_EMIT commandsLoaded();
    }
}

// The command is taken by value: the coroutine uses it after its wait, when a reference to the
// caller's string could be dangling.
QCoro::Task<> InfoViewShellTab::loadHelp(QString command)
{
    const QPointer<InfoViewShellTab> self(this);
    const QString help = co_await API::getCommandHelp(command);
    // An answer for a sub-command the user has moved on from is dropped.
    if (!self || m_helpCommand != command)
        co_return;
    m_helpText = help;
    checkAutocompletion();
}

void InfoViewShellTab::checkAutocompletion()
{
    // The setting is read on each check, so switching it off takes effect with the next output or
    // focus change.
    if (!showRcloneHelp()) {
        hidePopup();
        return;
    }
    const int lineNumber = m_screen->scrollbackCount() + m_screen->cursor().y();
    const QString line = m_screen->lineText(lineNumber, true);
    // Text to the right of the cursor takes no part. With "$ rclone copy" on the line and the
    // cursor at column 8, only "$ rclone" is evaluated.
    const QString toCursor = line.left(std::min<qsizetype>(m_screen->cursor().x(), line.size()));
    const shellcompletion::Step step = shellcompletion::evaluate(toCursor, m_commands);
    switch (step.kind) {
    case shellcompletion::Step::Kind::help:
        if (step.command != m_helpCommand) {
            // The name is set before the load starts, because loadHelp() keeps an answer only for
            // the command named here. The old text is cleared so that it is not shown for the new
            // command.
            m_helpCommand = step.command;
            m_helpText.clear();
            QCoro::connect(loadHelp(step.command), this, [] {});
        }
        // While the text is still on its way, nothing new is shown. The load calls this method
        // again when it ends, and the unchanged name then prevents a second request.
        if (!m_helpText.isEmpty() && m_view->cursorRowVisible())
            showHelp();
        return;
    case shellcompletion::Step::Kind::suggest:
        m_suggestions = step.suggestions;
        m_prefix = step.prefix;
        if (m_view->cursorRowVisible())
            showSuggestions();
        return;
    case shellcompletion::Step::Kind::none:
        // A word that nothing completes: an offer made for an earlier word would be wrong now.
        m_suggestions.clear();
        m_prefix = step.prefix;
        hidePopup();
        return;
    case shellcompletion::Step::Kind::hide:
        // Unlike the other cases, this one forgets the help as well: an answer still on its way is
        // dropped, and the same command typed later is fetched again.
        m_helpCommand.clear();
        m_helpText.clear();
        hidePopup();
        return;
    }
}

void InfoViewShellTab::placePopup(QFrame *popup, int width, int maxHeight, int contentHeight)
{
    // The popup's lower-left corner sits 10 px right of the cursor on the top of its row, so it opens
    // upward; where the panel is too low for that it keeps to the panel's top.
    const QPointF cursor = m_view->cursorPosition();
    const QPoint origin = m_view->mapTo(this, QPoint(0, 0));
    const int bottom = origin.y() + int(cursor.y());
    int height = std::min(maxHeight, contentHeight);
    // The height may exceed the room above the cursor but not the tab. With 300 wanted and the
    // cursor's row at 120 in a tab 200 high, it becomes 200 and the top 0; with the row at 350 in
    // a tab 400 high, it stays 300 and the top is 50.
    height = std::min(height, std::max(bottom, std::min(height, this->height())));
    const int top = std::max(0, bottom - height);
    // Moved left where it would pass the right edge: 400 wide in a tab of 800, it starts at 400 at
    // most. The inner maximum keeps the upper bound from falling below 0 in a narrow tab, as
    // std::clamp requires.
    const int left = std::clamp(origin.x() + int(cursor.x()) + 10, 0, std::max(0, this->width() - width));
    popup->setGeometry(left, top, width, height);
    popup->show();
    popup->raise();
}

void InfoViewShellTab::showSuggestions()
{
    hidePopup();
    QFrame *popup = popupFrame(u"shellSuggestionPopup"_s, this);
    auto *layout = new QVBoxLayout(popup);
    layout->setContentsMargins(1, 1, 1, 1);
    auto *scroll = new QScrollArea(popup);
    scroll->setFocusPolicy(Qt::NoFocus);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    scroll->setStyleSheet(u"background: transparent;"_s);
    auto *list = new QWidget;
    auto *rows = new QVBoxLayout(list);
    rows->setContentsMargins(0, 4, 0, 4);
    rows->setSpacing(0);
    for (const RcloneCommand &command : std::as_const(m_suggestions)) {
        // Each row keeps its own copy of the name, as m_suggestions can be replaced while the
        // popup is open.
        const QString name = command.name;
        rows->addWidget(new SuggestionRow(
            command, [this, name] { applySuggestion(name); }, list));
    }
    rows->addStretch(1);
    // The list was made without a parent; the scroll area takes ownership of it here.
    scroll->setWidget(list);
    layout->addWidget(scroll);
    m_popup = popup;
    // Room for the horizontal scroll bar below the last row.
    placePopup(popup, suggestionWidth, suggestionMaxHeight,
               list->sizeHint().height() + 4 + scroll->horizontalScrollBar()->sizeHint().height());
}

void InfoViewShellTab::showHelp()
{
    hidePopup();
    QFrame *popup = popupFrame(u"shellHelpPopup"_s, this);
    auto *layout = new QVBoxLayout(popup);
    layout->setContentsMargins(8, 8, 8, 8);
    auto *text = new QPlainTextEdit(popup);
    text->setObjectName(u"shellHelpText"_s);
    text->setFocusPolicy(Qt::NoFocus);
    text->setReadOnly(true);
    text->setFrameShape(QFrame::NoFrame);
    text->setLineWrapMode(QPlainTextEdit::NoWrap);
    QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    mono.setPixelSize(12);
    text->setFont(mono);
    text->setStyleSheet(u"background: transparent; color: white;"_s);
    text->setPlainText(shellcompletion::usagePart(m_helpText));
    layout->addWidget(text);
    m_popup = popup;
    // Without wrapping, each block is one line on screen, so the block count gives the height. At
    // 15 px a line, 10 lines ask for 180 px, and 40 lines ask for 630, which is cut to 400.
    const int lines = int(text->document()->blockCount());
    placePopup(popup, helpWidth, helpMaxHeight, lines * QFontMetrics(mono).lineSpacing() + 30);
}

void InfoViewShellTab::hidePopup()
{
    if (m_popup) {
        m_popup->hide();
        // A click on a suggestion gets here from the mouse handler of a row inside this popup.
        // Deleting at once would destroy the row while its handler still runs, so the popup is
        // hidden now and deleted from the event loop.
        m_popup->deleteLater();
    }
    m_popup = nullptr;
}

void InfoViewShellTab::applySuggestion(const QString &name)
{
    // Only the part not yet typed is sent: with the prefix "co", choosing "copy" writes "py" and a
    // space. A name that does not begin with the prefix writes nothing.
    if (name.startsWith(m_prefix))
        m_pty->write((name.mid(m_prefix.size()) + u' ').toUtf8());
    hidePopup();
    m_view->clearSelection();
}

bool InfoViewShellTab::handleCopyShortcut(QKeyEvent *event)
{
    // On macOS Qt reports the Command key as Control and the Control key as Meta, so either one
    // counts. Further modifiers such as Shift do not matter.
    const bool control = event->modifiers() & (Qt::ControlModifier | Qt::MetaModifier);
    if (!control || event->key() != Qt::Key_C)
        return false;
    if (m_view->hasSelection()) {
        QApplication::clipboard()->setText(m_view->selectedText());
        m_view->clearSelection();
    } else {
        // Byte 3 is what a terminal sends for Ctrl+C. Since copying clears the selection, a second
        // press after a copy interrupts.
        m_pty->write(QByteArray(1, '\x03'));
    }
    return true;
}

QList<InfoViewShellTab::ContextAction> InfoViewShellTab::contextActions() const
{
    QList<ContextAction> actions;
    if (m_view->hasSelection())
        actions << ContextAction::copy;
    actions << ContextAction::paste << ContextAction::copyAll;
    return actions;
}

void InfoViewShellTab::runContextAction(ContextAction action)
{
    switch (action) {
    case ContextAction::copy:
        QApplication::clipboard()->setText(m_view->selectedText());
        m_view->clearSelection();
        return;
    case ContextAction::paste: {
        const QString text = QApplication::clipboard()->text();
        if (!text.isEmpty())
            m_screen->paste(text);
        return;
    }
    case ContextAction::copyAll:
        QApplication::clipboard()->setText(m_screen->allText());
        return;
    }
}

void InfoViewShellTab::showContextMenu(QPoint globalPosition)
{
    const AppLocalizations *texts = AppLocalizations::of(this);
    auto *menu = new QMenu(this);
    menu->setObjectName(u"terminalContextMenu"_s);
    // popup() returns while the menu is still open, so the menu has to outlive this method and
    // deletes itself on closing.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    for (const ContextAction action : contextActions()) {
        const QString label = action == ContextAction::copy ? texts->copy()
            : action == ContextAction::paste                ? texts->paste()
                                                            : texts->batchDryRunCopyAll();
        QAction *item = menu->addAction(label);
        connect(item, &QAction::triggered, this, [this, action] { runContextAction(action); });
    }
    menu->popup(globalPosition);
}
