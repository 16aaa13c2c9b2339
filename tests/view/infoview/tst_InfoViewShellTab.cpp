/*
 * Types into the terminal tab as a user would and checks what a real shell and rclone make of it.
 * init() opens a fresh tab and returns once the shell has started and rclone's command list is
 * loaded, which the completion tests depend on. Key clicks go to the view, the shell's output
 * comes back through the pseudo terminal into the screen model, and tests read that model or the
 * popups over the prompt. The processes run on their own time, so most results are polled.
 * cleanup() then checks that the shell has ended.
 */
#include "controller/settings/SettingsController.h"
#include "platform/ProcessControl.h"
#include "platform/PseudoTerminal.h"
#include "support/RcloneDaemon.h"
#include "support/ViewTestWorld.h"
#include "util/AppLog.h"
#include "util/PreferenceStore.h"
#include "view/infoview/InfoViewShellTab.h"
#include "view/infoview/terminal/TerminalScreen.h"
#include "view/infoview/terminal/TerminalView.h"

#include <QApplication>
#include <QClipboard>
#include <QPlainTextEdit>
#include <QSignalSpy>
#include <QTest>

#include <memory>

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr int kWaitMs = 20000;
const QString configKey = u"vtrel.rcloneConfigLocation"_s;

// False for an empty list; otherwise true until the last of the processes is gone.
bool anyRunning(const QList<qint64> &pids)
{
    return std::any_of(pids.cbegin(), pids.cend(), [](qint64 pid) { return processcontrol::isRunning(pid); });
}

// What the application logged last, to tell why a wait ran out.
QByteArray recentLog()
{
    const QList<AppLogEntry> entries = AppLogger::instance().entries();
    QStringList lines;
    // Starts eight entries before the end, but not below 0: with 20 entries at index 12, with 3 at
    // index 0.
    for (qsizetype i = std::max<qsizetype>(0, entries.size() - 8); i < entries.size(); ++i)
        lines << entries.at(i).time.toString(u"HH:mm:ss.zzz"_s) + u' ' + entries.at(i).level + u' '
                + entries.at(i).message;
    return lines.join(u'\n').toUtf8();
}

} // namespace

// The terminal tab over a real /bin/sh and the real rclone: output on the screen model, the shell's
// environment, rclone's sub-commands offered and their help shown, the copy key, the context menu's
// actions, and no process left once the tab is gone.
class tst_InfoViewShellTab : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init()
    {
        m_world = std::make_unique<ViewTestWorld>(TestWorld::Options { .rclone = true });
        QVERIFY(m_world->isReady());
        // rclone 1.60 cannot name its configuration file over the remote-control interface (config/paths
        // is newer), so the saved location is the one the shell gets.
        QVERIFY(PreferenceStore::write(PreferenceStore::instance(), configKey, m_world->rclone()->configPath()));
        m_tab = std::make_unique<InfoViewShellTab>();
        m_tab->resize(1000, 360);
        // Both spies are attached before show(), so neither signal can be missed while the window
        // is being exposed.
        QSignalSpy started(m_tab.get(), &InfoViewShellTab::shellStartFinished);
        QSignalSpy loaded(m_tab.get(), &InfoViewShellTab::commandsLoaded);
        m_tab->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_tab.get()));
        m_tab->terminalView()->setFocus();
        // wait() fails for a signal that has already come, for instance during the exposure above,
        // so the count is checked as well.
        QVERIFY(started.wait(kWaitMs) || started.size() == 1);
        QVERIFY(started.first().first().toLongLong() > 0);
        // A timeout here says little by itself, so the latest log lines are printed with it.
        QVERIFY2(loaded.wait(kWaitMs) || loaded.size() == 1, recentLog().constData());
    }

    void cleanup()
    {
        // Read before the tab goes, as the pseudo terminal belongs to it. It is 0 when the test
        // has already closed the tab, and the check below is then skipped.
        const qint64 shell = m_tab ? pseudoTerminal()->processId() : 0;
        m_tab.reset();
        PreferenceStore::remove(PreferenceStore::instance(), configKey);
        m_world.reset();
        // No test leaves a shell behind.
        if (shell > 0)
            QTRY_VERIFY_WITH_TIMEOUT(!processcontrol::isRunning(shell), kWaitMs);
    }

    void outputReachesTheScreenAndTheEnvironmentIsOurs()
    {
        // The terminal echoes the typed line with the sum unsolved, so "out-42" can only be the
        // shell's own output and not the command itself.
        type(u"echo out-$((6*7)) \"cfg=$RCLONE_CONFIG\""_s);
        QTest::keyClick(view(), Qt::Key_Return);
        QTRY_VERIFY_WITH_TIMEOUT(screenText().contains(u"out-42 cfg="_s), kWaitMs);
        QVERIFY2(screenText().contains(u"out-42 cfg="_s + m_world->rclone()->configPath()), qPrintable(screenText()));
        // The shell's terminal has the view's size in cells.
        type(u"stty size"_s);
        QTest::keyClick(view(), Qt::Key_Return);
        // stty prints rows first and then columns, which fixes the order here.
        const QString size = QString::number(screen()->rows()) + u' ' + QString::number(screen()->columns());
        QTRY_VERIFY_WITH_TIMEOUT(screenText().contains(size), kWaitMs);
        QVERIFY(screen()->columns() > 80);
    }

    void typedRcloneCommandsAreCompletedAndExplained()
    {
        // The list is rclone's own now, with descriptions.
        const QList<RcloneCommand> &commands = m_tab->commands();
        const auto copy = std::find_if(commands.cbegin(), commands.cend(),
                                       [](const RcloneCommand &c) { return c.name == u"copy"_s; });
        QVERIFY(copy != commands.cend());
        QVERIFY(!copy->description.isEmpty());
        // Built from the loaded list, not written out, so that an rclone with more commands
        // starting with "co" still passes.
        QStringList expected;
        for (const RcloneCommand &command : commands) {
            if (command.name.startsWith(u"co"_s))
                expected << command.name;
        }
        QVERIFY(expected.contains(u"copyto"_s) && expected.contains(u"copyurl"_s));

        type(u"rclone co"_s);
        QTRY_COMPARE_WITH_TIMEOUT(suggestionNames(), expected, kWaitMs);
        QVERIFY(m_tab->findChild<QWidget *>(u"shellSuggestionPopup"_s)->isVisible());
        // Completes the word to "copy", which narrows the offer to the names that start with it,
        // the exact match included.
        type(u"py"_s);
        QTRY_COMPARE_WITH_TIMEOUT(suggestionNames(), (QStringList { u"copy"_s, u"copyto"_s, u"copyurl"_s }), kWaitMs);
        // The blank ends the sub-command's name, so the popup changes from suggestions to the help
        // for copy.
        type(u" "_s);
        QTRY_COMPARE_WITH_TIMEOUT(popupKind(), Popup::help, kWaitMs);
        QVERIFY(shownHelp().startsWith(u"Usage:\n  rclone copy source:path dest:path"_s));

        // Arguments after the sub-command: nothing is offered.
        type(u"x"_s);
        QTRY_COMPARE_WITH_TIMEOUT(popupKind(), Popup::none, kWaitMs);

        // A suggestion applied types the rest of its name and a blank.
        QTest::keyClick(view(), Qt::Key_U, Qt::ControlModifier);
        // Ctrl+U has emptied the input line, so this begins a new command. "lsj" fits just one
        // name.
        type(u"rclone lsj"_s);
        QTRY_COMPARE_WITH_TIMEOUT(suggestionNames(), QStringList { u"lsjson"_s }, kWaitMs);
        m_tab->applySuggestion(u"lsjson"_s);
        // The applied blank is not part of the expected text: the screen's line is compared
        // without blanks at its end.
        QTRY_VERIFY_WITH_TIMEOUT(currentLine().endsWith(u"rclone lsjson"_s), kWaitMs);
        QTRY_COMPARE_WITH_TIMEOUT(popupKind(), Popup::help, kWaitMs);
        QVERIFY(shownHelp().startsWith(u"Usage:\n  rclone lsjson"_s));
    }

    void helpSettingOffShowsNothing()
    {
        SettingsController::instance().updateShowRcloneHelp(false);
        type(u"rclone co"_s);
        // Waits for the echo first. Without it the missing popup could merely mean that the keys
        // had not been handled yet.
        QTRY_VERIFY_WITH_TIMEOUT(currentLine().endsWith(u"rclone co"_s), kWaitMs);
        type(u"py "_s);
        QTRY_VERIFY_WITH_TIMEOUT(currentLine().endsWith(u"rclone copy"_s), kWaitMs);
        QCOMPARE(popupKind(), Popup::none);
        // Give a help request the time it would take (one rclone run) and look again.
        QTest::keyClick(view(), Qt::Key_U, Qt::ControlModifier);
        // Running rclone once takes about as long as a help request would. "ran-7" appears only
        // after that run, since the typed line holds the unsolved sum.
        type(u"rclone version --check=false | head -1; echo ran-$((3+4))"_s);
        QTest::keyClick(view(), Qt::Key_Return);
        QTRY_VERIFY_WITH_TIMEOUT(screenText().contains(u"ran-7"_s), kWaitMs);
        type(u"rclone copy "_s);
        QTRY_VERIFY_WITH_TIMEOUT(currentLine().endsWith(u"rclone copy"_s), kWaitMs);
        QCOMPARE(popupKind(), Popup::none);
    }

    void copyKeyCopiesASelectionOrInterrupts()
    {
        const qint64 shell = pseudoTerminal()->processId();
        type(u"echo select-me; cat"_s);
        QTest::keyClick(view(), Qt::Key_Return);
        // The shell and cat are the two members of the session.
        QTRY_VERIFY_WITH_TIMEOUT(PseudoTerminal::sessionMembers(shell).size() == 2, kWaitMs);
        // The output may reach the screen a moment after cat has started.
        QTRY_VERIFY_WITH_TIMEOUT(lineOf(u"select-me"_s) >= 0, kWaitMs);
        const int line = lineOf(u"select-me"_s);
        QApplication::clipboard()->clear();
        // Both ends are included: columns 0 to 8 are the nine characters of "select-me".
        m_tab->terminalView()->setSelection(QPoint(0, line), QPoint(8, line));
        QVERIFY(m_tab->terminalView()->hasSelection());
        QTest::keyClick(view(), Qt::Key_C, Qt::ControlModifier);
        QCOMPARE(QApplication::clipboard()->text(), u"select-me"_s);
        // Copying has to drop the selection, because the same key interrupts only when nothing is
        // selected.
        QVERIFY(!m_tab->terminalView()->hasSelection());
        // cat still runs: it answers a line typed after the copy.
        type(u"still-here"_s);
        QTest::keyClick(view(), Qt::Key_Return);
        // Once from the terminal's echo of the typing and once from cat's answer. A cat that had
        // been interrupted would give no second one.
        QTRY_COMPARE_WITH_TIMEOUT(screenText().count(u"still-here"_s), 2, kWaitMs);
        QCOMPARE(PseudoTerminal::sessionMembers(shell).size(), 2);
        // Without a selection the key interrupts cat; the shell stays.
        QTest::keyClick(view(), Qt::Key_C, Qt::ControlModifier);
        // Only the shell is left in its session, which shows that the interrupt reached cat and
        // not the shell.
        QTRY_COMPARE_WITH_TIMEOUT(PseudoTerminal::sessionMembers(shell), QList<qint64> { shell }, kWaitMs);
        QVERIFY(pseudoTerminal()->isRunning());
    }

    void contextMenuActions()
    {
        type(u"echo first-line"_s);
        QTest::keyClick(view(), Qt::Key_Return);
        QTRY_VERIFY_WITH_TIMEOUT(lineOf(u"first-line"_s) >= 0, kWaitMs);
        using Action = InfoViewShellTab::ContextAction;
        // Copy is offered only with a selection; the other two actions do not need one.
        QCOMPARE(m_tab->contextActions(), (QList<Action> { Action::paste, Action::copyAll }));
        const int line = lineOf(u"first-line"_s);
        m_tab->terminalView()->setSelection(QPoint(0, line), QPoint(4, line));
        QCOMPARE(m_tab->contextActions(), (QList<Action> { Action::copy, Action::paste, Action::copyAll }));
        m_tab->runContextAction(Action::copy);
        QCOMPARE(QApplication::clipboard()->text(), u"first"_s);
        QVERIFY(!m_tab->terminalView()->hasSelection());

        // The newline at the end runs the pasted command without a Return key, and the 5 can only
        // come from the shell working out the sum.
        QApplication::clipboard()->setText(u"echo pasted-$((2+3))\n"_s);
        m_tab->runContextAction(Action::paste);
        QTRY_VERIFY_WITH_TIMEOUT(screenText().contains(u"pasted-5"_s), kWaitMs);
        m_tab->runContextAction(Action::copyAll);
        const QString all = QApplication::clipboard()->text();
        QVERIFY(all.contains(u"first-line"_s) && all.contains(u"pasted-5"_s));
    }

    void shellEndShowsItsExitAndIsNotRestarted()
    {
        QSignalSpy finished(pseudoTerminal(), &PseudoTerminal::finished);
        type(u"exit 4"_s);
        QTest::keyClick(view(), Qt::Key_Return);
        QVERIFY(finished.wait(kWaitMs) || finished.size() == 1);
        QTRY_VERIFY_WITH_TIMEOUT(screenText().contains(u"the process exited with exit code 4"_s), kWaitMs);
        // Showing the tab started the shell in init(), so showing it again is the moment at which
        // a second one could start.
        m_tab->hide();
        m_tab->show();
        QVERIFY(!pseudoTerminal()->isRunning());
    }

    void closingTheTabEndsTheShellAndItsJobs()
    {
        const qint64 shell = pseudoTerminal()->processId();
        // One job in the background and one in the foreground; with the shell that makes three
        // members in the session.
        type(u"sleep 311 & sleep 312"_s);
        QTest::keyClick(view(), Qt::Key_Return);
        QTRY_VERIFY_WITH_TIMEOUT(PseudoTerminal::sessionMembers(shell).size() == 3, kWaitMs);
        // Taken while all three still run, so that each can be followed by its id after the tab is
        // gone.
        const QList<qint64> members = PseudoTerminal::sessionMembers(shell);
        m_tab.reset();
        QTRY_VERIFY_WITH_TIMEOUT(!anyRunning(members), kWaitMs);
    }

private:
    QWidget *view() const { return m_tab->terminalView(); }
    // This and the next helper search below the tab, so they may be called only while m_tab is
    // set.
    TerminalScreen *screen() const { return m_tab->findChild<TerminalScreen *>(); }
    PseudoTerminal *pseudoTerminal() const { return m_tab->findChild<PseudoTerminal *>(); }

    enum class Popup { none, suggestions, help };

    // The popup over the prompt shown now; a closed one waits hidden to be deleted.
    QWidget *shownPopup(const QString &name) const
    {
        for (QWidget *popup : m_tab->findChildren<QWidget *>(name)) {
            if (popup->isVisible())
                return popup;
        }
        return nullptr;
    }

    // Suggestions are looked for first; none means that neither popup is visible, even if a closed
    // one still exists.
    Popup popupKind() const
    {
        if (shownPopup(u"shellSuggestionPopup"_s))
            return Popup::suggestions;
        return shownPopup(u"shellHelpPopup"_s) ? Popup::help : Popup::none;
    }

    // The commands the suggestion popup offers, in its order.
    QStringList suggestionNames() const
    {
        QStringList names;
        if (QWidget *popup = shownPopup(u"shellSuggestionPopup"_s)) {
            const QString prefix = u"suggestion_"_s;
            for (QWidget *row : popup->findChildren<QWidget *>()) {
                // The command is the rest of the row's object name: "suggestion_copyto" gives
                // "copyto". Other child widgets of the popup are passed over.
                if (row->objectName().startsWith(prefix))
                    names << row->objectName().mid(prefix.size());
            }
        }
        return names;
    }

    // The help shown, from its "Usage:" line on ("" when none is shown).
    QString shownHelp() const
    {
        QWidget *popup = shownPopup(u"shellHelpPopup"_s);
        return popup ? popup->findChild<QPlainTextEdit *>(u"shellHelpText"_s)->toPlainText() : QString();
    }

    // Sends one key click per character and no Return, so a command runs only when the test
    // presses that key itself.
    void type(const QString &text) { QTest::keyClicks(view(), text); }

    QString screenText() const { return screen()->allText(); }

    QString currentLine() const
    {
        TerminalScreen *shown = screen();
        return shown->lineText(shown->scrollbackCount() + shown->cursor().y());
    }

    // The first line that starts with the text, -1 when none does.
    int lineOf(const QString &text) const
    {
        TerminalScreen *shown = screen();
        for (int i = 0; i < shown->lineCount(); ++i) {
            // Only the start of a line counts. The typed command stands behind the prompt and is
            // passed over, so a search for "select-me" finds the output.
            if (shown->lineText(i).startsWith(text))
                return i;
        }
        return -1;
    }

    // Declared before the tab, so it is destroyed after it if cleanup() has not already reset
    // both.
    std::unique_ptr<ViewTestWorld> m_world;
    std::unique_ptr<InfoViewShellTab> m_tab;
};

QTEST_MAIN(tst_InfoViewShellTab)
#include "tst_InfoViewShellTab.moc"
