#pragma once

#include "util/comm/CommFrame.h"
#include "util/comm/CommPendingAnswer.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <map>
#include <optional>

#include <qcoro/qcorotask.h>

class QTcpServer;
class QTcpSocket;

// The main window's end of the link between window processes: a TCP server on 127.0.0.1 that
// extra windows log in to with their window id and the comm key. Only "activate_app" is
// served without a login. One per process (Global::commServer), started by the main window
// only, never stopped. Lives on the UI thread.
class CommServer : public QObject
{
    Q_OBJECT

public:
    static constexpr int maxPortRetries = 10;
    // How long a question waits for its window; a window that hangs must not hang the quit.
    static constexpr qint64 responseTimeoutMs = 5000;

    explicit CommServer(quint16 firstPort, QObject *parent = nullptr);
    ~CommServer() override;

    // The key that extra windows must present; an empty key lets nobody in.
    void setAuthKey(const QString &key) { m_authKey = key; }

    // Binds the first free port from the first one upward (at most maxPortRetries further
    // ports) and accepts connections from then on. Answers false when no port could be bound.
    QCoro::Task<bool> start();
    bool isListening() const;
    // The port really bound, 0 before start() succeeded.
    quint16 port() const { return m_boundPort; }
    quint16 firstPort() const { return m_firstPort; }

    // Client numbers of the logged-in extra windows, in the order they connected.
    QList<int> getClients() const;
    // Every connection in the table, logged in or not.
    int clientCount() const { return int(m_clients.size()); }
    void broadcastMessage(const QString &text);
    // Asks the client "has_jobs_running"; fails when the client is unknown, a question to it
    // is still open, it disconnects, the server goes, or it does not answer within responseTimeoutMs.
    QCoro::Task<CommResponse> sendMessageAndReceiveResponse(int client);
    // How many logged-in windows have jobs running, by asking each in turn; a window that does not answer
    // "no" counts, as its runs cannot be ruled out.
    QCoro::Task<int> windowsWithJobsRunning();

Q_SIGNALS:
    void listening(quint16 port);
    void clientLoggedIn(int client, int windowId);
    // An extra window said it is about to end ("child_closing:" and its id).
    void childClosing(int windowId);
    // A logged-in extra window's link has ended, however the window ended (closed, killed, its link broken).
    void windowLinkClosed(int windowId);

private:
    struct ChildWindow
    {
        QPointer<QTcpSocket> socket;
        std::optional<int> windowId;
        CommFrameReader reader;
        // The startup token a second start sent before its "activate_app".
        QString activationToken;
    };

    bool bindWithRetry(quint16 port, int furtherPorts);
    void acceptConnections();
    void handleClientData(int client);
    // Answers false when the client is gone after the message.
    bool handleMessage(int client, const QString &text);
    bool handleLogin(int client, const QString &text);
    void disconnectClient(int client);
    bool writeTo(int client, const QString &text);
    void logUnexpected(int client, const QString &text);

    quint16 m_firstPort;
    quint16 m_boundPort = 0;
    QString m_authKey;
    int m_nextClient = 1;
    std::map<int, ChildWindow> m_clients;
    std::map<int, QPointer<CommPendingAnswer>> m_pending;
    QTcpServer *m_server = nullptr;
};
