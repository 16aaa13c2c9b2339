#include "platform/PseudoTerminal.h"

#include "util/AppLog.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QSocketNotifier>
#include <QStandardPaths>

#include <algorithm>
#include <csignal>
#include <cstring>
#include <ctime>
#include <vector>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#endif
#ifdef Q_OS_LINUX
#include <sys/prctl.h>
#endif

using namespace Qt::Literals::StringLiterals;

namespace {

// How long the processes of a session may take to end after the hang-up before they are killed.
constexpr int hangUpGraceMs = 300;

QSet<PseudoTerminal *> &liveTerminals()
{
    static QSet<PseudoTerminal *> terminals;
    return terminals;
}

#ifdef Q_OS_UNIX
void waitBriefly(int ms)
{
    timespec wait { 0, long(ms) * 1000 * 1000 };
    ::nanosleep(&wait, nullptr);
}
#endif

} // namespace

PseudoTerminal::PseudoTerminal(QObject *parent)
    : QObject(parent)
{
    liveTerminals().insert(this);
}

PseudoTerminal::~PseudoTerminal()
{
    terminate();
    liveTerminals().remove(this);
}

void PseudoTerminal::endAll()
{
    const QSet<PseudoTerminal *> terminals = liveTerminals();
    for (PseudoTerminal *terminal : terminals)
        terminal->terminate();
}

QList<qint64> PseudoTerminal::sessionMembers(qint64 sessionId)
{
    QList<qint64> members;
#ifdef Q_OS_LINUX
    const QStringList entries = QDir(u"/proc"_s).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &entry : entries) {
        bool number = false;
        const qint64 pid = entry.toLongLong(&number);
        if (!number)
            continue;
        QFile stat(u"/proc/"_s + entry + u"/stat"_s);
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        // "pid (name) state ppid pgrp session ...": the name may hold blanks and brackets.
        const QByteArray line = stat.readAll();
        const qsizetype close = line.lastIndexOf(')');
        if (close < 0)
            continue;
        const QList<QByteArray> fields = line.mid(close + 2).split(' ');
        if (fields.size() > 3 && fields.at(0) != "Z" && fields.at(3).toLongLong() == sessionId)
            members << pid;
    }
#else
    Q_UNUSED(sessionId)
#endif
    return members;
}

bool PseudoTerminal::start(const QString &program, const QStringList &arguments,
                           const QMap<QString, QString> &environment, const QString &workingDirectory, int rows,
                           int columns)
{
#ifdef Q_OS_UNIX
    if (m_pid > 0) {
        m_error = u"The terminal's program was started already"_s;
        return false;
    }
    QString executable = program;
    if (!QFileInfo(program).isAbsolute()) {
        const QStringList searchPath = environment.value(u"PATH"_s).split(u':', Qt::SkipEmptyParts);
        executable = QStandardPaths::findExecutable(program, searchPath);
        if (executable.isEmpty())
            executable = QStandardPaths::findExecutable(program);
    }
    if (executable.isEmpty() || !QFileInfo(executable).isExecutable()) {
        m_error = u"No program "_s + program + u" to start"_s;
        return false;
    }
    // Everything the child needs is made before the fork: after it, only calls that are safe in a
    // copy of a process with threads are made.
    QByteArrayList argumentBytes { QFile::encodeName(executable) };
    for (const QString &argument : arguments)
        argumentBytes << argument.toLocal8Bit();
    QByteArrayList environmentBytes;
    for (auto it = environment.cbegin(); it != environment.cend(); ++it)
        environmentBytes << (it.key() + u'=' + it.value()).toLocal8Bit();
    std::vector<char *> argv;
    for (QByteArray &bytes : argumentBytes)
        argv.push_back(bytes.data());
    argv.push_back(nullptr);
    std::vector<char *> envp;
    for (QByteArray &bytes : environmentBytes)
        envp.push_back(bytes.data());
    envp.push_back(nullptr);
    const QByteArray folder = QFile::encodeName(workingDirectory);
    const pid_t parent = ::getpid();
    static const char execFailed[] = "The shell could not be started\r\n";

    winsize size {};
    size.ws_row = ushort(std::max(rows, 1));
    size.ws_col = ushort(std::max(columns, 1));
    int master = -1;
    const pid_t pid = ::forkpty(&master, nullptr, nullptr, &size);
    if (pid < 0) {
        m_error = u"forkpty failed: "_s + QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
    if (pid == 0) {
#ifdef Q_OS_LINUX
        // The shell hangs up with us even when we die without cleaning up.
        ::prctl(PR_SET_PDEATHSIG, SIGHUP);
        if (::getppid() != parent)
            ::_exit(1);
#else
        Q_UNUSED(parent)
#endif
        for (int sig = 1; sig < NSIG; ++sig)
            ::signal(sig, SIG_DFL);
        sigset_t none;
        sigemptyset(&none);
        ::sigprocmask(SIG_SETMASK, &none, nullptr);
        if (!folder.isEmpty() && ::chdir(folder.constData()) != 0) {
            // Stay where we are: a shell in another folder is better than none.
        }
        ::execve(argv[0], argv.data(), envp.data());
        [[maybe_unused]] const auto written = ::write(STDERR_FILENO, execFailed, sizeof execFailed - 1);
        ::_exit(127);
    }
    m_pid = pid;
    m_master = master;
    m_exited = false;
    m_exitCode = -1;
    ::fcntl(m_master, F_SETFL, ::fcntl(m_master, F_GETFL) | O_NONBLOCK);
    ::fcntl(m_master, F_SETFD, FD_CLOEXEC);
    m_readNotifier = new QSocketNotifier(qintptr(m_master), QSocketNotifier::Read, this);
    connect(m_readNotifier, &QSocketNotifier::activated, this, &PseudoTerminal::readAvailable);
#if defined(Q_OS_LINUX) && defined(SYS_pidfd_open)
    m_processFd = int(::syscall(SYS_pidfd_open, pid, 0));
#endif
    if (m_processFd >= 0) {
        ::fcntl(m_processFd, F_SETFD, FD_CLOEXEC);
        m_endNotifier = new QSocketNotifier(qintptr(m_processFd), QSocketNotifier::Read, this);
        connect(m_endNotifier, &QSocketNotifier::activated, this, &PseudoTerminal::onProcessEnded);
    }
    return true;
#else
    Q_UNUSED(program)
    Q_UNUSED(arguments)
    Q_UNUSED(environment)
    Q_UNUSED(workingDirectory)
    Q_UNUSED(rows)
    Q_UNUSED(columns)
    m_error = u"This system has no pseudo-terminals"_s;
    return false;
#endif
}

bool PseudoTerminal::write(const QByteArray &bytes)
{
#ifdef Q_OS_UNIX
    if (m_master < 0 || m_exited)
        return false;
    qsizetype done = 0;
    QElapsedTimer waited;
    waited.start();
    while (done < bytes.size()) {
        const ssize_t n = ::write(m_master, bytes.constData() + done, size_t(bytes.size() - done));
        if (n > 0) {
            done += n;
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        // The terminal's input queue is full (a program that reads nothing): give it a moment, not forever.
        if (n < 0 && errno == EAGAIN && waited.elapsed() < 1000) {
            waitBriefly(5);
            continue;
        }
        return false;
    }
    return true;
#else
    Q_UNUSED(bytes)
    return false;
#endif
}

void PseudoTerminal::resize(int rows, int columns)
{
#ifdef Q_OS_UNIX
    if (m_master < 0)
        return;
    winsize size {};
    size.ws_row = ushort(std::max(rows, 1));
    size.ws_col = ushort(std::max(columns, 1));
    ::ioctl(m_master, TIOCSWINSZ, &size);
#else
    Q_UNUSED(rows)
    Q_UNUSED(columns)
#endif
}

void PseudoTerminal::readAvailable()
{
#ifdef Q_OS_UNIX
    if (m_master < 0)
        return;
    char buffer[16384];
    for (;;) {
        const ssize_t n = ::read(m_master, buffer, sizeof buffer);
        if (n > 0) {
            Q_EMIT output(QByteArray(buffer, qsizetype(n)));
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && errno == EAGAIN)
            return;
        // EIO: no process holds the terminal any more. The end itself comes through the process descriptor.
        if (m_readNotifier)
            m_readNotifier->setEnabled(false);
        if (m_processFd < 0)
            onProcessEnded();
        return;
    }
#endif
}

void PseudoTerminal::onProcessEnded()
{
#ifdef Q_OS_UNIX
    if (m_exited || m_pid <= 0 || m_reaped)
        return;
    readAvailable();
    // The shell stays a zombie until terminate(): its id, which is also its session's, cannot be taken
    // by another process before the rest of the session has been ended.
    siginfo_t info {};
    if (::waitid(P_PID, id_t(m_pid), &info, WEXITED | WNOHANG | WNOWAIT) != 0 || info.si_pid == 0)
        return;
    if (m_endNotifier)
        m_endNotifier->setEnabled(false);
    m_exited = true;
    m_exitCode = info.si_code == CLD_EXITED ? info.si_status : 128 + info.si_status;
    Q_EMIT finished(m_exitCode);
#endif
}

void PseudoTerminal::closeMaster()
{
#ifdef Q_OS_UNIX
    delete m_readNotifier;
    m_readNotifier = nullptr;
    delete m_endNotifier;
    m_endNotifier = nullptr;
    if (m_master >= 0)
        ::close(m_master);
    m_master = -1;
    if (m_processFd >= 0)
        ::close(m_processFd);
    m_processFd = -1;
#endif
}

void PseudoTerminal::terminate()
{
#ifdef Q_OS_UNIX
    if (m_pid <= 0 || m_reaped) {
        closeMaster();
        return;
    }
    const pid_t pid = pid_t(m_pid);
    // The shell leads its session; its jobs may sit in process groups of their own, so the session's
    // members are looked up one by one. The shell is one of them until it has been reaped below.
    QList<qint64> members = sessionMembers(m_pid);
    if (!members.contains(m_pid))
        members << m_pid;
    for (qint64 member : std::as_const(members))
        ::kill(pid_t(member), SIGHUP);
    closeMaster();
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < hangUpGraceMs) {
        members = sessionMembers(m_pid);
        if (members.isEmpty())
            break;
        waitBriefly(10);
    }
    for (qint64 member : sessionMembers(m_pid))
        ::kill(pid_t(member), SIGKILL);
    ::kill(pid, SIGKILL);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) { }
    if (!m_exited) {
        m_exited = true;
        m_exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    m_reaped = true;
#endif
}
