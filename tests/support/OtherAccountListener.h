#pragma once

#include <QByteArray>
#include <QString>

#include <sys/types.h>

// A listener of another user account on a loopback port: a child process that becomes "nobody" (uid 65534)
// before it opens its socket on 127.0.0.1, answers every request as rclone does to a request without its
// login (401 with rclone's Basic realm), and hands each request it receives, headers and body, to the test.
// Only root can start one; start() says why it cannot.
class OtherAccountListener
{
public:
    static constexpr unsigned uid = 65534;

    OtherAccountListener() = default;
    ~OtherAccountListener();
    OtherAccountListener(const OtherAccountListener &) = delete;
    OtherAccountListener &operator=(const OtherAccountListener &) = delete;

    // Empty once it listens on the port; otherwise the reason it does not (for QSKIP).
    QString start(quint16 port);
    // Every request received so far, one after another as they arrived.
    QByteArray requests();
    void stop();

private:
    pid_t m_pid = -1;
    int m_requestPipe = -1;
    QByteArray m_requests;
};
