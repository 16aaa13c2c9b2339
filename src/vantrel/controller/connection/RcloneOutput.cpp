#include "controller/connection/RcloneOutput.h"

#include "util/Redact.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSocketNotifier>
#include <QStandardPaths>

#include <algorithm>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

using namespace Qt::Literals::StringLiterals;

namespace {

const QString rcloneOutputLogFlag = u"--log-file"_s;
const QString rcloneOutputPipePrefix = u"rclone-output-"_s;
// Values this short are no secret worth the name, and replacing them would garble every line ("1", "true").
constexpr qsizetype rcloneOutputShortestSecret = 4;
constexpr int rcloneOutputReadChunk = 64 * 1024;
// A larger pipe lets rclone go on writing while the event loop is busy for a moment.
constexpr int rcloneOutputPipeSize = 1024 * 1024;

QString rcloneOutputFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation);
}

} // namespace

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

QStringList RcloneOutput::secretsOf(const QProcessEnvironment &environment)
{
    QStringList secrets;
    const QString prefix = u"RCLONE_"_s;
    for (const QString &name : environment.keys()) {
        if (!name.startsWith(prefix))
            continue;
        const QString setting = name.mid(prefix.size()).toLower();
        const bool secret = name == u"RCLONE_RC_PASS"_s || name == u"RCLONE_CONFIG_PASS"_s || isSecretKey(setting);
        const QString value = environment.value(name);
        if (!secret || value.size() < rcloneOutputShortestSecret)
            continue;
        // rclone quotes what it echoes the way Go does, a backslash or a quote escaped.
        QString quoted = value;
        quoted.replace(u"\\"_s, u"\\\\"_s).replace(u"\""_s, u"\\\""_s);
        for (const QString &form : { value, quoted }) {
            if (!secrets.contains(form))
                secrets.append(form);
        }
    }
    // The longest first, so that a secret holding another is replaced whole.
    std::sort(secrets.begin(), secrets.end(), [](const QString &a, const QString &b) { return a.size() > b.size(); });
    return secrets;
}

QByteArray RcloneOutput::redactLine(const QByteArray &line, const QStringList &secrets)
{
    QString text = QString::fromUtf8(line);
    for (const QString &secret : secrets)
        text.replace(secret, u"***"_s);
    // rclone prints the parameters and replies of calls as Go maps ("map[pass:xyz token:abc]").
    static const QRegularExpression mapEntry(
        u"([\\[ ])([A-Za-z0-9_-]*(?:pass|secret|token|key|credential|auth|cookie)[A-Za-z0-9_-]*):([^\\s\\]]+)"_s,
        QRegularExpression::CaseInsensitiveOption);
    text.replace(mapEntry, u"\\1\\2:***"_s);
    return redactText(text).toUtf8();
}

QString RcloneOutput::open(QStringList &arguments, const QProcessEnvironment &environment)
{
    close();
    releaseName();
    m_partial.clear();
    m_tail.clear();
#ifdef Q_OS_UNIX
    const QString folder = rcloneOutputFolder();
    if (!QDir().mkpath(folder))
        return {};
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
    // Opened for reading before rclone opens it for writing, which would wait for a reader otherwise.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        QFile::remove(path);
        return {};
    }
    m_pipePath = path;
    m_secrets = secretsOf(environment);
    m_logFile = logFileOf(arguments, environment);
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
    startReading(fd);
    return path;
#else
    Q_UNUSED(arguments);
    Q_UNUSED(environment);
    return {};
#endif
}

void RcloneOutput::releaseName()
{
    if (m_pipePath.isEmpty())
        return;
    QFile::remove(m_pipePath);
    m_pipePath.clear();
}

bool RcloneOutput::attach(qint64 pid, const QString &logFile, const QProcessEnvironment &environment)
{
    close();
    m_partial.clear();
    m_tail.clear();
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
    m_secrets = secretsOf(environment);
    m_logFile = logFile.trimmed().isEmpty() ? QString() : logFile;
    startReading(fd);
    return true;
#else
    Q_UNUSED(pid);
    Q_UNUSED(logFile);
    Q_UNUSED(environment);
    return false;
#endif
}

void RcloneOutput::startReading(int fd)
{
#ifdef Q_OS_UNIX
    ::fcntl(fd, F_SETPIPE_SZ, rcloneOutputPipeSize);
    m_fd = fd;
    m_notifier = new QSocketNotifier(qintptr(fd), QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &RcloneOutput::readAvailable);
#else
    Q_UNUSED(fd);
#endif
}

void RcloneOutput::close()
{
    if (m_fd < 0)
        return;
    readAvailable();
    delete std::exchange(m_notifier, nullptr);
#ifdef Q_OS_UNIX
    if (m_fd >= 0)
        ::close(m_fd);
#endif
    m_fd = -1;
    if (!m_partial.isEmpty())
        take(std::exchange(m_partial, {}) + '\n');
}

QByteArray RcloneOutput::tail()
{
    readAvailable();
    return m_tail;
}

void RcloneOutput::readAvailable()
{
#ifdef Q_OS_UNIX
    if (m_fd < 0)
        return;
    bool ended = false;
    // A bounded share of the event loop per turn: rclone may write as fast as this reads.
    for (int chunks = 0; chunks < 64; ++chunks) {
        char buffer[rcloneOutputReadChunk];
        const ssize_t count = ::read(m_fd, buffer, sizeof buffer);
        if (count < 0 && errno == EINTR)
            continue;
        if (count < 0) {
            ended = errno != EAGAIN && errno != EWOULDBLOCK;
            break;
        }
        if (count == 0) {
            // No writer: rclone has ended once the pipe says it hung up. Before rclone has opened it, it reads as
            // empty without that, and must stay open for rclone to open it at all.
            pollfd state { m_fd, POLLIN, 0 };
            ended = ::poll(&state, 1, 0) > 0 && (state.revents & POLLHUP);
            break;
        }
        m_partial.append(buffer, qsizetype(count));
        const qsizetype end = m_partial.lastIndexOf('\n');
        if (end >= 0) {
            take(m_partial.left(end + 1));
            m_partial.remove(0, end + 1);
        }
        // A line without end is passed on in pieces rather than held without bound.
        if (m_partial.size() > longestLine)
            take(std::exchange(m_partial, {}) + '\n');
    }
    if (ended) {
        delete std::exchange(m_notifier, nullptr);
        ::close(m_fd);
        m_fd = -1;
        if (!m_partial.isEmpty())
            take(std::exchange(m_partial, {}) + '\n');
    }
#endif
}

void RcloneOutput::take(const QByteArray &lines)
{
    // rclone cannot seek in a pipe and says so once at its start; that is this side's doing, not the user's.
    const QByteArray seekNote = "Failed to seek log file to end: seek ";
    QByteArray kept;
    QByteArray redacted;
    for (const QByteArray &line : lines.split('\n')) {
        if (line.isEmpty() || (line.contains(seekNote) && line.endsWith(": illegal seek")))
            continue;
        kept += line + '\n';
        redacted += redactLine(line, m_secrets) + '\n';
    }
    if (kept.isEmpty())
        return;
    if (!m_logFile.isEmpty()) {
        QFile file(m_logFile);
        if (file.open(QIODevice::WriteOnly | QIODevice::Append, QFileDevice::ReadOwner | QFileDevice::WriteOwner))
            file.write(redacted);
    }
    m_tail += kept;
    if (m_tail.size() > tailBytes)
        m_tail.remove(0, m_tail.size() - tailBytes);
}
