/*
 * Starts programs detached and afterwards deals with them by process id alone, keeping no
 * QProcess. isRunning() is the one test of life: kill() and terminate() ask it first and, once a
 * request has been sent, poll it through waitUntilGone(). That wait suspends on the Clock between
 * looks instead of blocking in a loop.
 */
#include "platform/ProcessControl.h"

#include "platform/ToolProcess.h"
#include "util/Clock.h"

#include <QFile>
#include <QProcess>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <csignal>
#include <sys/types.h>
#endif

using namespace Qt::Literals::StringLiterals;

namespace processcontrol {

namespace {

constexpr int killWaitMs = 5000;
constexpr int killPollMs = 50;

} // namespace

std::optional<qint64> startDetached(const QString &program, const QStringList &arguments,
                                    const QString &workingDirectory, const QProcessEnvironment &environment,
                                    QString *error, const QString &errorOutputFile)
{
    QProcess process;
    process.setProgram(program);
    process.setArguments(arguments);
    process.setWorkingDirectory(workingDirectory);
    process.setProcessEnvironment(environment);
    process.setStandardInputFile(QProcess::nullDevice());
    process.setStandardOutputFile(QProcess::nullDevice());
    if (errorOutputFile.isEmpty())
        process.setStandardErrorFile(QProcess::nullDevice());
    else
        process.setStandardErrorFile(errorOutputFile, QIODevice::Append);
    qint64 pid = 0;
    if (!process.startDetached(&pid) || pid <= 0) {
        if (error)
            *error = process.errorString();
        return std::nullopt;
    }
    return pid;
}

bool isRunning(qint64 pid)
{
    if (pid <= 0)
        return false;
#ifdef Q_OS_LINUX
    QFile stat(u"/proc/%1/stat"_s.arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return false;
    // The state follows the command name in parentheses, which may itself hold ") ".
    const QByteArray text = stat.readAll();
    // In "7 (a) b) Z 1" the last bracket is at index 7 and the state at 9, so this zombie counts
    // as ended.
    const qsizetype close = text.lastIndexOf(')');
    return close >= 0 && close + 2 < text.size() && text.at(close + 2) != 'Z' && text.at(close + 2) != 'X';
#elif defined(Q_OS_UNIX)
    // Signal 0 delivers nothing and only checks the id; EPERM means the process exists but may not
    // be signalled by us.
    return ::kill(pid_t(pid), 0) == 0 || errno == EPERM;
#else
    QProcess tasklist;
    tasklist.start(u"tasklist"_s, { u"/FI"_s, u"PID eq %1"_s.arg(pid), u"/NH"_s });
    if (!tasklist.waitForFinished(5000))
        return false;
    return QString::fromLocal8Bit(tasklist.readAllStandardOutput()).contains(QString::number(pid));
#endif
}

QStringList commandLine(qint64 pid)
{
    QFile file(u"/proc/%1/cmdline"_s.arg(pid));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QStringList arguments;
    for (const QByteArray &argument : file.readAll().split('\0'))
        arguments.append(QString::fromLocal8Bit(argument));
    // Each argument ends in a NUL, so "a\0b\0" splits into "a", "b" and an empty piece, which is
    // dropped. An empty file leaves an empty list the same way.
    if (!arguments.isEmpty() && arguments.last().isEmpty())
        arguments.removeLast();
    return arguments;
}

namespace {

// Whether the process is gone within waitMs, looked at every few milliseconds.
QCoro::Task<bool> waitUntilGone(qint64 pid, int waitMs)
{
    // Counts the sleeps, not the time spent looking: 5000 ms gives 100 looks, and the one after
    // the loop catches an end during the last sleep.
    for (int waited = 0; waited < waitMs; waited += killPollMs) {
        if (!isRunning(pid))
            co_return true;
        co_await Clock::instance().sleep(killPollMs);
    }
    co_return !isRunning(pid);
}

} // namespace

QCoro::Task<bool> kill(qint64 pid)
{
    // This also keeps ids of 0 or below from the system call, where they would address whole
    // process groups.
    if (!isRunning(pid))
        co_return true;
#ifdef Q_OS_UNIX
    ::kill(pid_t(pid), SIGKILL);
#else
    co_await runTool(u"taskkill"_s, { u"/F"_s, u"/PID"_s, QString::number(pid) }, killWaitMs);
#endif
    const bool gone = co_await waitUntilGone(pid, killWaitMs);
    co_return gone;
}

QCoro::Task<bool> terminate(qint64 pid, int waitMs)
{
    if (!isRunning(pid))
        co_return true;
#ifdef Q_OS_UNIX
    ::kill(pid_t(pid), SIGTERM);
    const bool gone = co_await waitUntilGone(pid, waitMs);
    co_return gone;
#else
    Q_UNUSED(waitMs);
    co_return false;
#endif
}

} // namespace processcontrol
