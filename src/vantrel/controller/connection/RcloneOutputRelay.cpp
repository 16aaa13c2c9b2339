#include "controller/connection/RcloneOutputRelay.h"

#include "controller/connection/RcloneOutput.h"

#include <cstring>
#include <ctime>
#include <string>

#ifdef Q_OS_LINUX
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace {

constexpr std::size_t relayReadChunk = 64 * 1024;
// As large a pipe towards the application as rclone's own, so that a short pause of the application costs
// nothing.
constexpr int relayPipeSize = 1024 * 1024;
// How long reap() waits for a relay whose output was closed before it ends it.
constexpr int relayEndWaitMs = 2000;

#ifdef Q_OS_LINUX

// Whether this process was started as the relay: its arguments are the program and relayArgument alone.
bool relayWasAsked()
{
    const int file = ::open("/proc/self/cmdline", O_RDONLY | O_CLOEXEC);
    if (file < 0)
        return false;
    char text[256];
    const ssize_t count = ::read(file, text, sizeof text);
    ::close(file);
    if (count <= 0 || count == ssize_t(sizeof text))
        return false;
    const char *end = static_cast<const char *>(std::memchr(text, '\0', std::size_t(count)));
    if (!end)
        return false;
    // The argument with its terminating zero, and nothing after it.
    const std::size_t length = std::strlen(rcloneoutputrelay::relayArgument) + 1;
    return text + count - (end + 1) == ssize_t(length)
        && std::memcmp(end + 1, rcloneoutputrelay::relayArgument, length) == 0;
}

// A line of the relay's own, in rclone's form ("2026/01/02 15:04:05 NOTICE: ...").
std::string relayNotice(const std::string &text)
{
    const std::time_t now = std::time(nullptr);
    std::tm local = {};
    char stamp[32] = {};
    if (::localtime_r(&now, &local))
        std::strftime(stamp, sizeof stamp, "%Y/%m/%d %H:%M:%S ", &local);
    return std::string(stamp) + "NOTICE: " + text + '\n';
}

// The relay's state: the whole lines waiting for the application, the line rclone is writing, and what was
// dropped.
struct RelayLines
{
    std::string pending;
    std::size_t written = 0;
    std::string partial;
    // The rest of a line too long to pass on is skipped up to its end.
    bool skipping = false;
    unsigned long long skippedBytes = 0;
    unsigned long long dropped = 0;

    std::size_t held() const { return pending.size() - written; }

    void sayDropped()
    {
        if (dropped == 0)
            return;
        pending += relayNotice(std::to_string(dropped)
                               + " lines of rclone's output dropped: the application did "
                                 "not take them in time");
        dropped = 0;
    }

    void line(const std::string &text)
    {
        // A line larger than what is kept still passes when nothing waits before it.
        if (held() > 0 && held() + text.size() > rcloneoutputrelay::heldBytes) {
            ++dropped;
            return;
        }
        sayDropped();
        pending += text;
    }

    void take(const char *data, std::size_t count)
    {
        while (count > 0) {
            const char *end = static_cast<const char *>(std::memchr(data, '\n', count));
            const std::size_t length = end ? std::size_t(end - data) + 1 : count;
            if (skipping) {
                skippedBytes += length;
                if (end) {
                    skipping = false;
                    line(relayNotice(std::to_string(skippedBytes)
                                     + " bytes of one line of rclone's output were left out: the line is longer "
                                       "than the application passes on"));
                }
            } else {
                partial.append(data, length);
                if (end) {
                    line(partial);
                    partial.clear();
                } else if (partial.size() > std::size_t(RcloneOutput::longestLine)) {
                    skipping = true;
                    skippedBytes = partial.size();
                    partial.clear();
                }
            }
            data += length;
            count -= length;
        }
    }

    // rclone's side hung up: what is left goes out, the drop said last.
    void finish()
    {
        if (!partial.empty())
            line(partial + '\n');
        partial.clear();
        sayDropped();
    }

    // Writes what the output takes now; false once the application's side is gone.
    bool writeTo(int output)
    {
        while (written < pending.size()) {
            const ssize_t count = ::write(output, pending.data() + written, pending.size() - written);
            if (count < 0 && errno == EINTR)
                continue;
            if (count < 0)
                return errno == EAGAIN || errno == EWOULDBLOCK;
            written += std::size_t(count);
        }
        pending.clear();
        written = 0;
        return true;
    }
};

#endif

} // namespace

#ifdef Q_OS_LINUX

int rcloneoutputrelay::run(int input, int output)
{
    std::signal(SIGPIPE, SIG_IGN);
    ::fcntl(input, F_SETFL, ::fcntl(input, F_GETFL) | O_NONBLOCK);
    ::fcntl(output, F_SETFL, ::fcntl(output, F_GETFL) | O_NONBLOCK);
    RelayLines lines;
    bool reading = true;
    std::string buffer(relayReadChunk, '\0');
    for (;;) {
        if (!reading && lines.held() == 0)
            return 0;
        pollfd states[2]
            = { { reading ? input : -1, POLLIN, 0 }, { output, short(lines.held() > 0 ? POLLOUT : 0), 0 } };
        if (::poll(states, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            return 1;
        }
        // Nobody reads the output any more: the application has ended or closed it.
        if (states[1].revents & (POLLERR | POLLHUP | POLLNVAL))
            return 0;
        if ((states[1].revents & POLLOUT) && !lines.writeTo(output))
            return 0;
        if (!reading || !states[0].revents)
            continue;
        // A bounded share per turn, so that the output is served while rclone keeps writing.
        for (int chunks = 0; chunks < 16; ++chunks) {
            const ssize_t count = ::read(input, buffer.data(), buffer.size());
            if (count < 0 && errno == EINTR)
                continue;
            if (count < 0) {
                if (errno != EAGAIN && errno != EWOULDBLOCK)
                    reading = false;
                break;
            }
            if (count == 0) {
                // Empty without a hang-up: rclone has not opened the pipe yet.
                if (states[0].revents & (POLLHUP | POLLERR))
                    reading = false;
                break;
            }
            lines.take(buffer.data(), std::size_t(count));
        }
        if (!reading)
            lines.finish();
        if (lines.held() > 0 && !lines.writeTo(output))
            return 0;
    }
}

rcloneoutputrelay::Started rcloneoutputrelay::start(int input)
{
    Started started;
    int ends[2] = { -1, -1 };
    if (::pipe2(ends, O_CLOEXEC) != 0)
        return started;
    ::fcntl(ends[0], F_SETPIPE_SZ, relayPipeSize);
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attributes);
    posix_spawn_file_actions_adddup2(&actions, input, STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, ends[1], STDOUT_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    // A group of its own: a stop or an interrupt from the terminal is the application's, not the relay's.
    sigset_t none;
    sigemptyset(&none);
    sigset_t defaults;
    sigemptyset(&defaults);
    for (const int signal : { SIGPIPE, SIGINT, SIGTERM, SIGHUP, SIGCHLD })
        sigaddset(&defaults, signal);
    posix_spawnattr_setpgroup(&attributes, 0);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    char program[] = "vantrel";
    std::string argument = relayArgument;
    char *arguments[] = { program, argument.data(), nullptr };
    char *environment[] = { nullptr };
    pid_t pid = -1;
    const int failed = ::posix_spawn(&pid, "/proc/self/exe", &actions, &attributes, arguments, environment);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    ::close(ends[1]);
    if (failed != 0 || pid <= 0) {
        ::close(ends[0]);
        return started;
    }
    ::fcntl(ends[0], F_SETFL, ::fcntl(ends[0], F_GETFL) | O_NONBLOCK);
    started.pid = pid;
    started.output = ends[0];
    return started;
}

void rcloneoutputrelay::reap(int pid)
{
    if (pid <= 0)
        return;
    for (int waited = 0; waited < relayEndWaitMs; waited += 10) {
        const pid_t ended = ::waitpid(pid, nullptr, WNOHANG);
        if (ended == pid || (ended < 0 && errno != EINTR))
            return;
        ::usleep(10 * 1000);
    }
    ::kill(pid, SIGKILL);
    while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) { }
}

namespace {

// A process of this program started as the relay does that and nothing else: before the program's own start,
// with every descriptor but its input and output closed.
[[maybe_unused]] const bool relayRan = [] {
    if (!relayWasAsked())
        return false;
    ::close_range(STDERR_FILENO + 1, ~0U, 0);
    ::_exit(rcloneoutputrelay::run(STDIN_FILENO, STDOUT_FILENO));
}();

} // namespace

#else

int rcloneoutputrelay::run(int, int)
{
    return 1;
}

rcloneoutputrelay::Started rcloneoutputrelay::start(int)
{
    return {};
}

void rcloneoutputrelay::reap(int)
{
}

#endif
