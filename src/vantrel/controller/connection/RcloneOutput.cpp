#include "controller/connection/RcloneOutput.h"

#include "controller/connection/RcloneOutputRelay.h"
#include "util/KnownSecrets.h"
#include "util/Redact.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QStandardPaths>

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <thread>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

using namespace Qt::Literals::StringLiterals;

namespace {

const QString rcloneOutputLogFlag = u"--log-file"_s;
const QString rcloneOutputPipePrefix = u"rclone-output-"_s;
constexpr int rcloneOutputReadChunk = 64 * 1024;
// A larger pipe lets rclone go on writing while the log file is slow for a moment.
constexpr int rcloneOutputPipeSize = 1024 * 1024;
// How long tail() waits for the reader to have read what the pipe holds.
constexpr auto rcloneOutputDrainWait = std::chrono::seconds(5);
constexpr QFileDevice::Permissions rcloneOutputOwnerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;

QString rcloneOutputFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation);
}

QStringList rcloneOutputLongestFirst(QStringList secrets)
{
    secrets.removeDuplicates();
    std::sort(secrets.begin(), secrets.end(), [](const QString &a, const QString &b) { return a.size() > b.size(); });
    return secrets;
}

} // namespace

// The state the reading thread and the UI thread share. Everything below the mutex is guarded by it; fd,
// source, relay and wake belong to the thread until it has been joined.
struct RcloneOutput::Reader
{
    // What the thread reads: the relay's output, or rclone's pipe itself when no relay runs.
    int fd = -1;
    // rclone's pipe, which the relay reads; kept open here as well, so that rclone's opening of it never
    // waits and the thread can tell whether rclone has hung up.
    int source = -1;
    int relay = -1;
    int wake[2] = { -1, -1 };
    QString logFile;
    // The secrets rclone was given; those this process knows are added when their generation changes.
    QStringList ownSecrets;
    std::thread thread;

    mutable std::mutex mutex;
    std::condition_variable drained;
    quint64 asked = 0;
    quint64 answered = 0;
    bool stopping = false;
    bool finished = false;
    QByteArray tail;

    // The thread's own.
    QByteArray partial;
    qint64 leftOut = 0;
    QStringList secrets;
    quint64 secretsGeneration = ~quint64(0);
    bool logMadeOwnerOnly = false;

    void run();
    // Reads what the pipe holds now (a bounded share when it keeps coming); true once rclone has hung up.
    bool drain();
    // Whether rclone's side of its pipe is closed, every byte of it read by the relay.
    bool sourceEnded() const;
    // The relay has ended: answers whether rclone has too; if not (the relay was ended from outside), this
    // thread reads rclone's pipe itself from now on.
    bool relayEnded();
    void take(const QByteArray &lines);
    void refreshSecrets();
};

void RcloneOutput::Reader::refreshSecrets()
{
    const quint64 now = knownsecrets::generation();
    if (now == secretsGeneration)
        return;
    secretsGeneration = now;
    secrets = rcloneOutputLongestFirst(ownSecrets + knownsecrets::values());
}

bool RcloneOutput::Reader::sourceEnded() const
{
#ifdef Q_OS_UNIX
    if (source < 0)
        return false;
    pollfd state { source, POLLIN, 0 };
    int unread = 0;
    return ::poll(&state, 1, 0) > 0 && (state.revents & POLLHUP) && ::ioctl(source, FIONREAD, &unread) == 0
        && unread == 0;
#else
    return false;
#endif
}

bool RcloneOutput::Reader::relayEnded()
{
#ifdef Q_OS_UNIX
    rcloneoutputrelay::reap(std::exchange(relay, -1));
    if (sourceEnded())
        return true;
    ::close(fd);
    fd = std::exchange(source, -1);
    return false;
#else
    return true;
#endif
}

void RcloneOutput::Reader::run()
{
#ifdef Q_OS_UNIX
    quint64 request = 0;
    for (;;) {
        pollfd states[2] = { { fd, POLLIN, 0 }, { wake[0], POLLIN, 0 } };
        if (::poll(states, 2, -1) < 0 && errno != EINTR)
            break;
        bool stop = false;
        if (states[1].revents & POLLIN) {
            char buffer[64];
            while (::read(wake[0], buffer, sizeof buffer) > 0) { }
            std::lock_guard locker(mutex);
            request = std::max(request, asked);
            stop = stopping;
        }
        bool ended = (states[0].revents || request || stop) && drain();
        if (ended && relay > 0 && !stop)
            ended = relayEnded();
        // Once rclone has hung up, what it wrote last may still be on its way through the relay: a question is
        // answered when the relay has passed all of it on and ended.
        if (request && (ended || relay <= 0 || !sourceEnded())) {
            std::lock_guard locker(mutex);
            answered = std::max(answered, std::exchange(request, 0));
        }
        drained.notify_all();
        if (ended || stop)
            break;
    }
    if (!partial.isEmpty())
        take(std::exchange(partial, {}) + '\n');
    {
        std::lock_guard locker(mutex);
        finished = true;
    }
    drained.notify_all();
#endif
}

bool RcloneOutput::Reader::drain()
{
#ifdef Q_OS_UNIX
    for (int chunks = 0; chunks < 256; ++chunks) {
        char buffer[rcloneOutputReadChunk];
        const ssize_t count = ::read(fd, buffer, sizeof buffer);
        if (count < 0 && errno == EINTR)
            continue;
        if (count < 0)
            return errno != EAGAIN && errno != EWOULDBLOCK;
        if (count == 0) {
            // No writer: rclone has ended once the pipe says it hung up. Before rclone has opened it, it reads as
            // empty without that, and must stay open for rclone to open it at all.
            pollfd state { fd, POLLIN, 0 };
            return ::poll(&state, 1, 0) > 0 && (state.revents & POLLHUP);
        }
        qsizetype start = 0;
        if (leftOut > 0) {
            // The rest of a line too long to pass on: dropped up to its end.
            const char *end = static_cast<const char *>(memchr(buffer, '\n', size_t(count)));
            if (!end) {
                leftOut += count;
                continue;
            }
            start = end - buffer + 1;
            leftOut += start;
            take("NOTICE: " + QByteArray::number(leftOut)
                 + " bytes of one line of rclone's output were left out: the line is longer than the application "
                   "passes on\n");
            leftOut = 0;
        }
        partial.append(buffer + start, qsizetype(count) - start);
        const qsizetype end = partial.lastIndexOf('\n');
        if (end >= 0) {
            take(partial.left(end + 1));
            partial.remove(0, end + 1);
        }
        if (partial.size() > RcloneOutput::longestLine) {
            leftOut = partial.size();
            partial.clear();
        }
    }
#endif
    return false;
}

void RcloneOutput::Reader::take(const QByteArray &lines)
{
    refreshSecrets();
    // rclone cannot seek in a pipe and says so once at its start; that is this side's doing, not the user's.
    const QByteArray seekNote = "Failed to seek log file to end: seek ";
    QByteArray kept;
    QByteArray redacted;
    for (const QByteArray &line : lines.split('\n')) {
        if (line.isEmpty() || (line.contains(seekNote) && line.endsWith(": illegal seek")))
            continue;
        kept += line + '\n';
        redacted += RcloneOutput::redactLine(line, secrets) + '\n';
    }
    if (kept.isEmpty())
        return;
    if (!logFile.isEmpty()) {
        QFile file(logFile);
        if (file.open(QIODevice::WriteOnly | QIODevice::Append, rcloneOutputOwnerOnly)) {
            // A file that was there before (made by hand, by an rclone of its own) is made the owner's alone
            // before the first line goes into it.
            if (!logMadeOwnerOnly)
                logMadeOwnerOnly = file.setPermissions(rcloneOutputOwnerOnly);
            file.write(redacted);
        }
    }
    std::lock_guard locker(mutex);
    tail += kept;
    if (tail.size() > RcloneOutput::tailBytes)
        tail.remove(0, tail.size() - RcloneOutput::tailBytes);
}

RcloneOutput::RcloneOutput(QObject *parent)
    : QObject(parent)
{
}

RcloneOutput::~RcloneOutput()
{
    close();
    releaseName();
}

QString RcloneOutput::logFileOf(const QStringList &arguments, const QProcessEnvironment &environment)
{
    QString file;
    bool named = false;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString &argument = arguments.at(i);
        if (argument == rcloneOutputLogFlag && i + 1 < arguments.size()) {
            file = arguments.at(++i);
            named = true;
        } else if (argument.startsWith(rcloneOutputLogFlag + u'=')) {
            file = argument.mid(rcloneOutputLogFlag.size() + 1);
            named = true;
        }
    }
    if (!named)
        file = environment.value(u"RCLONE_LOG_FILE"_s);
    return file.trimmed().isEmpty() ? QString() : file;
}

QStringList RcloneOutput::secretsOf(const QStringList &arguments, const QProcessEnvironment &environment)
{
    QStringList values = knownsecrets::secretsOfArguments(arguments);
    const QString prefix = u"RCLONE_"_s;
    for (const QString &name : environment.keys()) {
        if (!name.startsWith(prefix))
            continue;
        const QString setting = name.mid(prefix.size());
        const QString value = environment.value(name);
        if (name == u"RCLONE_RC_PASS"_s || name == u"RCLONE_CONFIG_PASS"_s || knownsecrets::namesCredential(setting))
            values << value;
        else if (knownsecrets::namesHeader(setting))
            values << knownsecrets::ofHeader(value);
        values << knownsecrets::secretsOfText(value);
    }
    QStringList secrets;
    for (const QString &value : values)
        secrets << knownsecrets::formsOf(value);
    // The longest first, so that a secret holding another is replaced whole.
    return rcloneOutputLongestFirst(secrets);
}

QByteArray RcloneOutput::redactLine(const QByteArray &line, const QStringList &secrets)
{
    QString text = QString::fromUtf8(line);
    static const QRegularExpression configurationCall(u"rc: \"config/[^\"]*\": (with parameters |reply )"_s);
    if (const QRegularExpressionMatch call = configurationCall.match(text); call.hasMatch())
        text = text.left(call.capturedEnd()) + u"(left out: a remote's configuration)"_s;
    for (const QString &secret : secrets)
        text.replace(secret, u"***"_s);
    // rclone prints the parameters and replies of calls as Go maps ("map[pass:xyz token:abc]"), values unquoted:
    // one runs on over spaces and brackets to where the next key or the end of its map begins.
    static const QRegularExpression mapEntry(
        u"([\\[ ])([A-Za-z0-9_-]*(?:pass|secret|token|key|credential|auth|cookie|grant|signature)[A-Za-z0-9_-]*):"
        "(.+?)(?=\\s[A-Za-z0-9_-]+:|\\](?:[\\s\\]:]|$)|$)"_s,
        QRegularExpression::CaseInsensitiveOption);
    text.replace(mapEntry, u"\\1\\2:***"_s);
    return redactText(text).toUtf8();
}

QString RcloneOutput::open(QStringList &arguments, const QProcessEnvironment &environment)
{
    close();
    releaseName();
    m_reader.reset();
#ifdef Q_OS_UNIX
    const QString folder = rcloneOutputFolder();
    if (!QDir().mkpath(folder))
        return {};
    removeLeftPipes();
    QString path;
    for (int tries = 0; tries < 8 && path.isEmpty(); ++tries) {
        const QString candidate = QDir(folder).filePath(
            rcloneOutputPipePrefix + QString::number(QRandomGenerator::system()->generate64(), 36));
        if (::mkfifo(QFile::encodeName(candidate).constData(), S_IRUSR | S_IWUSR) == 0)
            path = candidate;
        else if (errno != EEXIST)
            return {};
    }
    if (path.isEmpty())
        return {};
    // Opened for reading before rclone opens it for writing, which would wait for a reader otherwise. The lock
    // tells a later start that this pipe is in use; one that no reader locks was left by a start that was ended.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0 || ::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        if (fd >= 0)
            ::close(fd);
        QFile::remove(path);
        return {};
    }
    m_pipePath = path;
    const QStringList secrets = secretsOf(arguments, environment);
    const QString logFile = logFileOf(arguments, environment);
    QStringList kept;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString &argument = arguments.at(i);
        if (argument == rcloneOutputLogFlag) {
            ++i;
            continue;
        }
        if (!argument.startsWith(rcloneOutputLogFlag + u'='))
            kept.append(argument);
    }
    // rclone's log goes to a file it opens itself, not to its error output: a write to a pipe without a reader
    // (the application has ended, a kept rclone goes on) then fails instead of ending rclone.
    kept << rcloneOutputLogFlag << path;
    arguments = kept;
    m_reader = std::make_shared<Reader>();
    m_reader->logFile = logFile;
    startReading(fd, secrets);
    return path;
#else
    Q_UNUSED(arguments);
    Q_UNUSED(environment);
    return {};
#endif
}

void RcloneOutput::removeLeftPipes()
{
#ifdef Q_OS_UNIX
    const QDir folder(rcloneOutputFolder());
    const QStringList names = folder.entryList({ rcloneOutputPipePrefix + u'*' }, QDir::System | QDir::Hidden);
    for (const QString &name : names) {
        const QString path = folder.filePath(name);
        struct stat info = {};
        if (::lstat(QFile::encodeName(path).constData(), &info) != 0 || !S_ISFIFO(info.st_mode)
            || info.st_uid != ::getuid())
            continue;
        // Opening one more reader disturbs neither the reader nor rclone writing.
        const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0)
            continue;
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0)
            QFile::remove(path);
        ::close(fd);
    }
#endif
}

void RcloneOutput::releaseName()
{
    if (m_pipePath.isEmpty())
        return;
    QFile::remove(m_pipePath);
    m_pipePath.clear();
}

bool RcloneOutput::attach(qint64 pid, const QStringList &arguments, const QProcessEnvironment &environment)
{
    close();
    m_reader.reset();
#ifdef Q_OS_LINUX
    // Its error output is one of this application's pipes: the FIFO this side made in its data folder.
    const QString output = u"/proc/%1/fd/2"_s.arg(pid);
    const QString target = QFile::symLinkTarget(output);
    const QString prefix = QDir(rcloneOutputFolder()).filePath(rcloneOutputPipePrefix);
    if (!target.startsWith(prefix))
        return false;
    const int fd = ::open(QFile::encodeName(output).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat info = {};
    if (::fstat(fd, &info) != 0 || !S_ISFIFO(info.st_mode) || info.st_uid != ::getuid()) {
        ::close(fd);
        return false;
    }
    m_reader = std::make_shared<Reader>();
    m_reader->logFile = logFileOf(arguments, environment);
    startReading(fd, secretsOf(arguments, environment));
    return true;
#else
    Q_UNUSED(pid);
    Q_UNUSED(arguments);
    Q_UNUSED(environment);
    return false;
#endif
}

void RcloneOutput::startReading(int fd, const QStringList &secrets)
{
#ifdef Q_OS_UNIX
    ::fcntl(fd, F_SETPIPE_SZ, rcloneOutputPipeSize);
    Reader &reader = *m_reader;
    reader.fd = fd;
    reader.ownSecrets = secrets;
    if (::pipe2(reader.wake, O_CLOEXEC | O_NONBLOCK) != 0) {
        ::close(fd);
        reader.fd = -1;
        reader.finished = true;
        return;
    }
    // Without a relay (it could not be started) this side reads rclone's pipe itself, and rclone waits
    // whenever this side does.
    if (const rcloneoutputrelay::Started relay = rcloneoutputrelay::start(fd); relay.pid > 0) {
        reader.source = fd;
        reader.fd = relay.output;
        reader.relay = relay.pid;
    }
    reader.thread = std::thread([&reader] { reader.run(); });
#else
    Q_UNUSED(fd);
    Q_UNUSED(secrets);
#endif
}

void RcloneOutput::close()
{
    if (!m_reader || !m_reader->thread.joinable())
        return;
#ifdef Q_OS_UNIX
    Reader &reader = *m_reader;
    {
        std::lock_guard locker(reader.mutex);
        reader.stopping = true;
    }
    const char stop = 's';
    [[maybe_unused]] const ssize_t written = ::write(reader.wake[1], &stop, 1);
    reader.thread.join();
    // Its output closed, the relay ends.
    ::close(reader.fd);
    rcloneoutputrelay::reap(std::exchange(reader.relay, -1));
    if (reader.source >= 0)
        ::close(std::exchange(reader.source, -1));
    ::close(reader.wake[0]);
    ::close(reader.wake[1]);
    reader.fd = -1;
#endif
}

bool RcloneOutput::isReading() const
{
    if (!m_reader || !m_reader->thread.joinable())
        return false;
    std::lock_guard locker(m_reader->mutex);
    return !m_reader->finished;
}

QStringList RcloneOutput::secrets() const
{
    return rcloneOutputLongestFirst((m_reader ? m_reader->ownSecrets : QStringList()) + knownsecrets::values());
}

QByteArray RcloneOutput::tail()
{
    if (!m_reader)
        return {};
    Reader &reader = *m_reader;
    std::unique_lock locker(reader.mutex);
#ifdef Q_OS_UNIX
    if (reader.thread.joinable() && !reader.finished) {
        const quint64 request = ++reader.asked;
        const char ask = 'a';
        [[maybe_unused]] const ssize_t written = ::write(reader.wake[1], &ask, 1);
        reader.drained.wait_for(locker, rcloneOutputDrainWait,
                                [&reader, request] { return reader.finished || reader.answered >= request; });
    }
#endif
    return reader.tail;
}
