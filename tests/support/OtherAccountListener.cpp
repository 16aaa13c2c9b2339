/*
 * Runs a small HTTP server in a forked child that has given up root. start() forks, and the child
 * changes account, opens the socket and sends one status byte back through the ready pipe, which
 * decides what start() returns. From then on the child serves one connection at a time and copies
 * what it reads into a second pipe. requests() empties that pipe into a buffer kept in the parent,
 * and stop() does so a last time before it ends the child.
 */
#include "support/OtherAccountListener.h"

#include <arpa/inet.h>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <grp.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr int otherListenerStartMs = 10000;

// Everything below runs in the child between fork() and _exit(): system calls only (the parent has threads,
// whose locks the child may have inherited taken).
void otherListenerWriteAll(int fd, const char *data, size_t size)
{
    // write() may take only part of the data or be interrupted by a signal, so this goes on from
    // where it stopped. Other errors end it silently, as the child has nobody to tell.
    while (size > 0) {
        const ssize_t written = ::write(fd, data, size);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return;
        data += written;
        size -= size_t(written);
    }
}

// Where the headers end in the first size bytes (the index after the blank line), or 0.
size_t otherListenerHeaderEnd(const char *buffer, size_t size)
{
    // Starts at the fourth byte because each step looks back three. A blank line split between two
    // reads is still found, since the caller passes the whole buffer again.
    for (size_t at = 3; at < size; ++at) {
        if (buffer[at - 3] == '\r' && buffer[at - 2] == '\n' && buffer[at - 1] == '\r' && buffer[at] == '\n')
            return at + 1;
    }
    return 0;
}

// The Content-Length of the headers, 0 without one.
size_t otherListenerContentLength(const char *buffer, size_t headerEnd)
{
    static const char name[] = "content-length:";
    const size_t nameSize = sizeof(name) - 1;
    for (size_t at = 0; at + nameSize < headerEnd; ++at) {
        size_t matched = 0;
        while (matched < nameSize) {
            char c = buffer[at + matched];
            // Header names may come in any case, so capitals are lowered before they are compared.
            if (c >= 'A' && c <= 'Z')
                c = char(c - 'A' + 'a');
            if (c != name[matched])
                break;
            ++matched;
        }
        if (matched != nameSize)
            continue;
        size_t value = 0;
        for (size_t digit = at + nameSize; digit < headerEnd; ++digit) {
            if (buffer[digit] == ' ')
                continue;
            if (buffer[digit] < '0' || buffer[digit] > '9')
                break;
            // Builds the number digit by digit: for "Content-Length: 12" the space is skipped,
            // then value is 1, then 1 * 10 + 2 = 12, and the carriage return ends it.
            value = value * 10 + size_t(buffer[digit] - '0');
        }
        return value;
    }
    return 0;
}

void otherListenerServe(int listener, int requests)
{
    static const char reply[] = "HTTP/1.1 401 Unauthorized\r\n"
                                "WWW-Authenticate: Basic realm=\"rclone\"\r\n"
                                "Content-Type: text/plain\r\n"
                                "Content-Length: 12\r\n"
                                "Connection: close\r\n\r\n"
                                "Unauthorized";
    // Static, so it needs neither the heap nor 64 KiB of stack. It also bounds a request: reading
    // stops when it is full.
    static char buffer[65536];
    for (;;) {
        const int connection = ::accept(listener, nullptr, nullptr);
        if (connection < 0)
            continue;
        size_t size = 0;
        size_t headerEnd = 0;
        size_t wanted = 0;
        while (size < sizeof(buffer)) {
            pollfd ready { connection, POLLIN, 0 };
            // A client that sends nothing for five seconds is waited for no longer; what it did
            // send is still passed on and answered.
            if (::poll(&ready, 1, 5000) <= 0)
                break;
            const ssize_t got = ::read(connection, buffer + size, sizeof(buffer) - size);
            if (got <= 0)
                break;
            size += size_t(got);
            if (!headerEnd) {
                headerEnd = otherListenerHeaderEnd(buffer, size);
                // The total size to read: headers ending at 120 with a Content-Length of 30 make
                // it 150. Without a body it is the header size itself.
                if (headerEnd)
                    wanted = headerEnd + otherListenerContentLength(buffer, headerEnd);
            }
            if (headerEnd && size >= wanted)
                break;
        }
        // The request goes into the pipe before the reply goes out, so a test that has its reply
        // finds the request in requests().
        otherListenerWriteAll(requests, buffer, size);
        otherListenerWriteAll(connection, reply, sizeof(reply) - 1);
        ::shutdown(connection, SHUT_WR);
        ::close(connection);
    }
}

} // namespace

OtherAccountListener::~OtherAccountListener()
{
    stop();
}

QString OtherAccountListener::start(quint16 port)
{
    if (::geteuid() != 0)
        return u"only root can start a listener under another account (uid 65534)"_s;
    int ready[2];
    int requests[2];
    if (::pipe(ready) != 0)
        return u"no pipe"_s;
    if (::pipe(requests) != 0) {
        ::close(ready[0]);
        ::close(ready[1]);
        return u"no pipe"_s;
    }
    const pid_t pid = ::fork();
    if (pid < 0) {
        for (int fd : { ready[0], ready[1], requests[0], requests[1] })
            ::close(fd);
        return u"fork failed"_s;
    }
    if (pid == 0) {
        ::close(ready[0]);
        ::close(requests[0]);
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        // The byte the parent waits for: R when listening, U when the account could not be taken,
        // B when the port could not be opened. Groups and gid are changed before the uid, because
        // after setuid() the child no longer has the right to change them.
        char status = 'R';
        // The account first: the socket belongs to whoever opens it.
        if (::setgroups(0, nullptr) != 0 || ::setgid(gid_t(uid)) != 0 || ::setuid(uid_t(uid)) != 0)
            status = 'U';
        int listener = -1;
        if (status == 'R') {
            listener = ::socket(AF_INET, SOCK_STREAM, 0);
            const int on = 1;
            ::setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &on, sizeof(on));
            sockaddr_in address {};
            address.sin_family = AF_INET;
            address.sin_port = htons(port);
            address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            if (listener < 0 || ::bind(listener, reinterpret_cast<sockaddr *>(&address), sizeof(address)) != 0
                || ::listen(listener, 16) != 0)
                status = 'B';
        }
        otherListenerWriteAll(ready[1], &status, 1);
        ::close(ready[1]);
        if (status == 'R')
            otherListenerServe(listener, requests[1]);
        ::_exit(1);
    }
    ::close(ready[1]);
    ::close(requests[1]);
    // Stored before the outcome is known, so that stop() can clean up a child that failed to
    // start. The pipe is made non-blocking so that requests() returns when it is empty instead of
    // waiting for the next request.
    m_pid = pid;
    m_requestPipe = requests[0];
    ::fcntl(m_requestPipe, F_SETFL, ::fcntl(m_requestPipe, F_GETFL) | O_NONBLOCK);
    char status = 0;
    pollfd answered { ready[0], POLLIN, 0 };
    // The parent has closed its own writing end, so a child that dies without a word ends the wait
    // at once: read() then returns 0 and told stays false.
    const bool told = ::poll(&answered, 1, otherListenerStartMs) > 0 && ::read(ready[0], &status, 1) == 1;
    ::close(ready[0]);
    if (told && status == 'R')
        return {};
    stop();
    if (status == 'U')
        return u"this system does not let the test take uid 65534"_s;
    if (status == 'B')
        return u"the listener of uid 65534 could not open 127.0.0.1:"_s + QString::number(port);
    return u"the listener of uid 65534 did not start"_s;
}

QByteArray OtherAccountListener::requests()
{
    if (m_requestPipe >= 0) {
        char buffer[4096];
        for (;;) {
            const ssize_t got = ::read(m_requestPipe, buffer, sizeof(buffer));
            // Ends on an empty pipe as well as on one whose writer is gone; what was read before
            // stays in m_requests.
            if (got <= 0)
                break;
            m_requests.append(buffer, got);
        }
    }
    return m_requests;
}

void OtherAccountListener::stop()
{
    if (m_pid > 0) {
        // Fetches what is still in the pipe before it is closed, so requests() keeps answering
        // after the stop.
        requests();
        ::kill(m_pid, SIGKILL);
        ::waitpid(m_pid, nullptr, 0);
        m_pid = -1;
    }
    if (m_requestPipe >= 0) {
        ::close(m_requestPipe);
        m_requestPipe = -1;
    }
}
