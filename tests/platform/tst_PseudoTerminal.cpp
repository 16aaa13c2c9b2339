/*
 * Runs real shells in pseudo-terminals and checks what comes back and what is left running. A test
 * starts a PseudoTerminal, writes command lines to it as if typed, and waits in the event loop
 * until the expected text, the finished signal or a count of session members shows up. Process ids
 * are collected while the shell is alive, because they are needed to look for survivors after the
 * terminal has gone.
 */
#include "platform/ProcessControl.h"
#include "platform/PseudoTerminal.h"

#include <QDir>
#include <QSignalSpy>
#include <QTest>

#include <memory>

using namespace Qt::Literals::StringLiterals;

namespace {

// The longest a single wait may last, in milliseconds; a wait ends as soon as its condition holds,
// so a high limit costs time only on failure.
constexpr int kWaitMs = 20000;

QMap<QString, QString> shellEnvironment()
{
    return { { u"PATH"_s, qEnvironmentVariable("PATH", u"/usr/bin:/bin"_s) },
             { u"TERM"_s, u"dumb"_s },
             { u"PS1"_s, u"$ "_s } };
}

// Collects everything the terminal's program writes.
struct Transcript
{
    explicit Transcript(PseudoTerminal &terminal)
    {
        // Output arrives in pieces of any size, so a marker may be split between two signals.
        // Appending them lets contains() find it.
        QObject::connect(&terminal, &PseudoTerminal::output, &terminal,
                         [this](const QByteArray &bytes) { text += bytes; });
    }
    QByteArray text;
};

bool anyRunning(const QList<qint64> &pids)
{
    return std::any_of(pids.cbegin(), pids.cend(), [](qint64 pid) { return processcontrol::isRunning(pid); });
}

} // namespace

// The shell in a pseudo-terminal: output, input, size and exit status, and that no process of its
// session outlives the terminal, also one that ignores the hang-up.
class tst_PseudoTerminal : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void runsShellAndReportsItsExit()
    {
        PseudoTerminal terminal;
        Transcript transcript(terminal);
        QSignalSpy finished(&terminal, &PseudoTerminal::finished);
        QVERIFY2(terminal.start(u"sh"_s, {}, shellEnvironment(), QDir::tempPath(), 24, 80),
                 qPrintable(terminal.error()));
        QVERIFY(terminal.isRunning());
        QVERIFY(terminal.processId() > 0);
        // The terminal echoes its input, so the text searched for must not occur in the command
        // itself: the echo shows $((6*7)), and out-42 can come from the shell alone.
        QVERIFY(terminal.write("echo out-$((6*7)) \"$TERM\"\n"));
        QTRY_VERIFY_WITH_TIMEOUT(transcript.text.contains("out-42 dumb"), kWaitMs);
        // The terminal is the shell's controlling terminal, at the size given.
        QVERIFY(terminal.write("stty size; tty\n"));
        QTRY_VERIFY_WITH_TIMEOUT(transcript.text.contains("24 80"), kWaitMs);
        QTRY_VERIFY_WITH_TIMEOUT(transcript.text.contains("/dev/pts/"), kWaitMs);
        terminal.resize(30, 100);
        QVERIFY(terminal.write("stty size\n"));
        QTRY_VERIFY_WITH_TIMEOUT(transcript.text.contains("30 100"), kWaitMs);
        QVERIFY(terminal.write("exit 3\n"));
        // wait() looks for a new signal only and returns false if finished came before the call,
        // so the spy's count is checked as well.
        QVERIFY(finished.wait(kWaitMs) || finished.size() == 1);
        QCOMPARE(finished.first().first().toInt(), 3);
        QVERIFY(!terminal.isRunning());
        QVERIFY(!terminal.write("echo late\n"));
    }

    void exitBySignalIsReportedAbove128()
    {
        PseudoTerminal terminal;
        QSignalSpy finished(&terminal, &PseudoTerminal::finished);
        QVERIFY(terminal.start(u"/bin/sh"_s, {}, shellEnvironment(), QString(), 24, 80));
        // $$ is the shell's own process id. SIGKILL is signal 9 and cannot be caught, so the
        // status must be 128 + 9 = 137.
        QVERIFY(terminal.write("kill -KILL $$\n"));
        QVERIFY(finished.wait(kWaitMs) || finished.size() == 1);
        QCOMPARE(finished.first().first().toInt(), 128 + 9);
    }

    void missingProgramDoesNotStart()
    {
        PseudoTerminal terminal;
        // The failure shows in start() itself, with an error text, and not later as the exit
        // status of a child.
        QVERIFY(!terminal.start(u"no-such-shell-here"_s, {}, shellEnvironment(), QString(), 24, 80));
        QVERIFY(!terminal.error().isEmpty());
        QVERIFY(!terminal.isRunning());
    }

    // Jobs in process groups of their own, one of them deaf to the hang-up: all end with the terminal.
    void endingTheTerminalEndsItsWholeSession()
    {
        auto terminal = std::make_unique<PseudoTerminal>();
        Transcript transcript(*terminal);
        QVERIFY(terminal->start(u"/bin/sh"_s, { u"-i"_s }, shellEnvironment(), QString(), 24, 80));
        const qint64 shell = terminal->processId();
        // set -m puts each background job into a process group of its own, so a signal to the
        // shell's group would miss them. The ignored hang-up is inherited by sleep 302, which
        // therefore outlasts a plain SIGHUP too.
        QVERIFY(terminal->write("set -m; sleep 301 & sh -c \"trap '' HUP; sleep 302\" & echo started\n"));
        QTRY_VERIFY_WITH_TIMEOUT(transcript.text.contains("started"), kWaitMs);
        // The four are the shell, sleep 301, the inner sh and its sleep 302. Waiting for them
        // makes sure the jobs exist before the terminal is ended.
        QTRY_VERIFY_WITH_TIMEOUT(PseudoTerminal::sessionMembers(shell).size() >= 4, kWaitMs);
        const QList<qint64> members = PseudoTerminal::sessionMembers(shell);
        QVERIFY(members.contains(shell));
        terminal.reset();
        QTRY_VERIFY_WITH_TIMEOUT(!anyRunning(members), kWaitMs);
        QVERIFY(PseudoTerminal::sessionMembers(shell).isEmpty());
    }

    // The planned end of the application skips destructors: it ends every terminal through endAll().
    void endAllEndsEveryTerminal()
    {
        PseudoTerminal first;
        PseudoTerminal second;
        QVERIFY(first.start(u"/bin/sh"_s, {}, shellEnvironment(), QString(), 24, 80));
        QVERIFY(second.start(u"/bin/sh"_s, {}, shellEnvironment(), QString(), 24, 80));
        const QList<qint64> shells { first.processId(), second.processId() };
        QVERIFY(first.write("sleep 303\n"));
        QTRY_VERIFY_WITH_TIMEOUT(PseudoTerminal::sessionMembers(shells.first()).size() >= 2, kWaitMs);
        // The second shell's id is added through shells. The first shell may then be listed twice,
        // which does not matter to anyRunning().
        const QList<qint64> members = PseudoTerminal::sessionMembers(shells.first()) + shells;
        PseudoTerminal::endAll();
        // Both terminals must report their end as soon as endAll() returns, with no event loop in
        // between; the processes themselves are given time to disappear.
        QVERIFY(!first.isRunning());
        QVERIFY(!second.isRunning());
        QTRY_VERIFY_WITH_TIMEOUT(!anyRunning(members), kWaitMs);
    }
};

QTEST_GUILESS_MAIN(tst_PseudoTerminal)
#include "tst_PseudoTerminal.moc"
