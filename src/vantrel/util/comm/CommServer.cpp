/*
 * Accepts the connections of other window processes, logs them in and exchanges messages with
 * them. Bytes from a socket go through that client's frame reader to handleMessage(), which tries
 * an open question first, then the messages served without a login, then those that need one.
 * m_clients and m_pending share the client number as key, and disconnectClient() clears both, so a
 * waiter hears when its client goes. Questions run as coroutines that wait for an answer, a
 * time-out or the end of the link.
 */
#include "util/comm/CommServer.h"

#include "util/AppLog.h"
#include "util/WindowControl.h"
#include "util/comm/CommSecret.h"

#include <QCoreApplication>
#include <QTcpServer>
#include <QTcpSocket>

#include <qcoro/qcorosignal.h>

#include <utility>

using namespace Qt::Literals::StringLiterals;

CommServer::CommServer(quint16 firstPort, QObject *parent)
    : QObject(parent)
    , m_firstPort(firstPort)
{
}

CommServer::~CommServer()
{
    // A question still open ends now, as failed: its answer can no longer come, and whoever waits for it
    // (a quit that gave up on it already) would otherwise wait for ever. The wake-up is queued to the
    // answer, which goes with the server: it is delivered here, while the server is still whole.
    const std::map<int, QPointer<CommPendingAnswer>> pending = std::exchange(m_pending, {});
    // The table was emptied first because a woken question looks up its entry again and would
    // otherwise erase from the map being walked.
    for (const auto &[client, answer] : pending) {
        if (!answer)
            continue;
        answer->complete(CommResponse::failure(u"The link to client "_s + QString::number(client) + u" closed"_s));
        if (answer)
            QCoreApplication::sendPostedEvents(answer, QEvent::MetaCall);
    }
}

QCoro::Task<bool> CommServer::start()
{
    if (isListening())
        co_return true;
    if (!bindWithRetry(m_firstPort, maxPortRetries))
        co_return false;
    co_return true;
}

bool CommServer::isListening() const
{
    return m_server && m_server->isListening();
}

// Tries one port after another, each with a new server object. From 5000 with 10 further ports it
// tries 5000 to 5010; an error other than a port in use ends the search at once.
bool CommServer::bindWithRetry(quint16 port, int furtherPorts)
{
    for (;;) {
        auto *server = new QTcpServer(this);
        if (server->listen(QHostAddress::LocalHost, port)) {
            m_server = server;
            m_boundPort = server->serverPort();
            connect(m_server, &QTcpServer::newConnection, this, &CommServer::acceptConnections);
            appLogInfo(u"Comm server listening on 127.0.0.1:"_s + QString::number(m_boundPort));
            Q_EMIT listening(m_boundPort);
            return true;
        }
        const auto error = server->serverError();
        const QString errorText = server->errorString();
        delete server;
        if (error != QAbstractSocket::AddressInUseError) {
            appLogError(u"Comm server failed to listen: "_s + errorText);
            return false;
        }
        // Port 65535 is the end: one more would wrap to 0, which asks the system for any free
        // port.
        if (furtherPorts <= 0 || port == 65535) {
            appLogError(u"Failed to find a free port after multiple attempts."_s);
            return false;
        }
        ++port;
        --furtherPorts;
    }
}

void CommServer::acceptConnections()
{
    // One signal can stand for several waiting connections. Client numbers only go up, so a slot
    // holding a number does not reach a later client's record.
    while (m_server->hasPendingConnections()) {
        QTcpSocket *socket = m_server->nextPendingConnection();
        const int client = m_nextClient++;
        m_clients[client].socket = socket;
        appLogInfo(u"Child connected: "_s + QString::number(client));
        connect(socket, &QTcpSocket::readyRead, this, [this, client] { handleClientData(client); });
        connect(socket, &QTcpSocket::disconnected, this, [this, client] { disconnectClient(client); });
        connect(socket, &QTcpSocket::errorOccurred, this, [this, client](QAbstractSocket::SocketError error) {
            if (error != QAbstractSocket::RemoteHostClosedError)
                disconnectClient(client);
        });
    }
}

void CommServer::handleClientData(int client)
{
    auto it = m_clients.find(client);
    if (it == m_clients.end() || !it->second.socket)
        return;
    // The messages are taken out before the first is handled, since handling one can erase the
    // record that holds the reader. After a failed login the rest of the read is dropped.
    const QStringList messages = it->second.reader.feed(it->second.socket->readAll());
    for (const QString &text : messages) {
        if (!handleMessage(client, text))
            return;
    }
}

bool CommServer::handleMessage(int client, const QString &text)
{
    // An open question takes the next message whatever its text. One that has already timed out
    // does not: a late "no" goes on as an ordinary message.
    if (auto pending = m_pending.find(client); pending != m_pending.end()) {
        QPointer<CommPendingAnswer> answer = pending->second;
        m_pending.erase(pending);
        if (answer && !answer->isDone()) {
            answer->complete(CommResponse::answer(text));
            return true;
        }
    }

    if (text.startsWith(QLatin1StringView(CommMessage::authKeyPrefix)))
        return handleLogin(client, text);

    if (text.startsWith(QLatin1StringView(CommMessage::activationTokenPrefix))) {
        if (auto it = m_clients.find(client); it != m_clients.end())
            it->second.activationToken = CommMessage::activationTokenOf(text);
        return true;
    }

    if (text == QLatin1StringView(CommMessage::activateApp)) {
        QString token;
        // The token is taken out of the record, so it serves one activation only.
        if (auto it = m_clients.find(client); it != m_clients.end())
            token = std::exchange(it->second.activationToken, QString());
        WindowControl::instance().showAndFocusForLaunch(token);
        broadcastMessage(QLatin1StringView(CommMessage::showWindow));
        // The broadcast removes clients whose write fails, and the sender may be one of them.
        return m_clients.contains(client);
    }

    const auto it = m_clients.find(client);
    if (it == m_clients.end())
        return false;
    // The rest needs a login; without one the text is logged and ignored, and the connection
    // stays.
    if (!it->second.windowId) {
        logUnexpected(client, text);
        return true;
    }

    if (text.startsWith(QLatin1StringView(CommMessage::childClosingPrefix))) {
        bool ok = false;
        // "child_closing:3" gives 3; a text that is no number raises no signal. The record stays
        // until the socket itself closes.
        const int windowId = text.mid(int(qstrlen(CommMessage::childClosingPrefix))).trimmed().toInt(&ok);
        if (ok) {
            appLogInfo(u"Child window "_s + QString::number(windowId) + u" is closing"_s);
            Q_EMIT childClosing(windowId);
        }
        return true;
    }

    if (text == QLatin1StringView(CommMessage::visibleWindowCount)) {
        // The asking window is in the table and so counts itself: two connections and a visible
        // main window give 3.
        const int count = int(m_clients.size()) + (WindowControl::instance().isVisible() ? 1 : 0);
        writeTo(client, QString::number(count));
        return true;
    }

    logUnexpected(client, text);
    return true;
}

bool CommServer::handleLogin(int client, const QString &text)
{
    const QStringList parts = text.split(u':');
    bool idOk = false;
    // "auth_key:3:" and a key make three parts, and the id is 3. The count is checked before a
    // part is read; any other count fails the login.
    const int windowId = parts.size() == 3 ? parts[1].toInt(&idOk) : 0;
    const bool keyOk = parts.size() == 3 && commSecretEquals(parts[2], m_authKey);
    if (idOk && keyOk) {
        m_clients[client].windowId = windowId;
        Q_EMIT clientLoggedIn(client, windowId);
        return true;
    }
    // The text holds the key that was tried: it is never logged.
    appLogError(u"Child window "_s + QString::number(client) + u" failed authentication"_s);
    // Written while the client is still in the table, where writeTo() looks it up.
    writeTo(client, QLatin1StringView(CommMessage::authFailed));
    disconnectClient(client);
    return false;
}

void CommServer::logUnexpected(int client, const QString &text)
{
    appLogInfo(u"Unexpected message from child window "_s + QString::number(client) + u": "_s + text);
}

bool CommServer::writeTo(int client, const QString &text)
{
    const auto it = m_clients.find(client);
    if (it == m_clients.end() || !it->second.socket)
        return false;
    QTcpSocket *socket = it->second.socket;
    if (socket->write(CommMessage::encode(text)) < 0)
        return false;
    // Sent now, not when the event loop next runs: "terminate" is written as the process ends.
    socket->flush();
    return true;
}

QList<int> CommServer::getClients() const
{
    QList<int> clients;
    for (const auto &[number, child] : m_clients) {
        if (child.windowId)
            clients << number;
    }
    return clients;
}

void CommServer::broadcastMessage(const QString &text)
{
    // Clients are removed after the loop, so the slots of windowLinkClosed run only once the text
    // has been tried on all of them.
    QList<int> failed;
    for (const int client : getClients()) {
        if (!writeTo(client, text)) {
            const auto &socket = m_clients[client].socket;
            appLogError(u"Error sending to child window "_s + QString::number(client) + u": "_s
                        + (socket ? socket->errorString() : u"socket closed"_s));
            failed << client;
        }
    }
    for (const int client : failed)
        disconnectClient(client);
}

QCoro::Task<CommResponse> CommServer::sendMessageAndReceiveResponse(int client)
{
    if (!m_clients.contains(client))
        co_return CommResponse::failure(u"Client "_s + QString::number(client) + u" not found"_s);
    if (auto it = m_pending.find(client); it != m_pending.end() && it->second && !it->second->isDone())
        co_return CommResponse::failure(u"A pending response already exists for client "_s + QString::number(client));

    auto *pending
        = new CommPendingAnswer(responseTimeoutMs, u"No response from client "_s + QString::number(client), this);
    // Entered before the write, so that the answer finds its question. A finished or deleted
    // answer left under this number is replaced.
    m_pending[client] = pending;
    if (!writeTo(client, QLatin1StringView(CommMessage::hasJobsRunning))) {
        m_pending.erase(client);
        pending->deleteLater();
        co_return CommResponse::failure(u"Error sending to client "_s + QString::number(client));
    }
    const CommResponse response = co_await qCoro(pending, &CommPendingAnswer::finished);
    // During the wait a newer question to the same client may have taken the entry, so it is
    // erased only if it is still this one. The destructor wakes open questions itself, so
    // m_pending still exists here.
    if (auto it = m_pending.find(client); it != m_pending.end() && it->second == pending)
        m_pending.erase(it);
    pending->deleteLater();
    co_return response;
}

QCoro::Task<int> CommServer::windowsWithJobsRunning()
{
    int running = 0;
    // The list is fixed at the start: a window that leaves before its turn fails as not found and
    // counts as running. Answers of "no", "unknown" and a time-out give 2. The waits add up, so
    // three silent windows take about 15 s.
    for (const int client : getClients()) {
        const CommResponse response = co_await sendMessageAndReceiveResponse(client);
        if (!response.ok() || response.text != u"no"_s)
            ++running;
    }
    co_return running;
}

void CommServer::disconnectClient(int client)
{
    // Everything runs on one event loop and the record is taken out in one step, so a failed
    // broadcast write and the end of the same connection remove it once.
    const auto it = m_clients.find(client);
    if (it == m_clients.end())
        return;
    // Moved out before the erase, as the socket and the window id are still needed below.
    ChildWindow child = std::move(it->second);
    m_clients.erase(it);

    if (auto pending = m_pending.find(client); pending != m_pending.end()) {
        QPointer<CommPendingAnswer> answer = pending->second;
        m_pending.erase(pending);
        if (answer)
            answer->complete(CommResponse::failure(u"Client "_s + QString::number(client) + u" disconnected"_s));
    }

    if (QTcpSocket *socket = child.socket) {
        // Our slots go first, so that closing the socket does not lead back here.
        socket->disconnect(this);
        // Let a last message ("auth_failed") leave before the socket goes.
        socket->flush();
        socket->disconnectFromHost();
        // A socket that is already closed sends no further disconnected signal, so it is deleted
        // now; one still sending its last bytes is deleted when it has closed.
        if (socket->state() == QAbstractSocket::UnconnectedState)
            socket->deleteLater();
        else
            connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    }
    appLogInfo(u"Child window "_s + (child.windowId ? QString::number(*child.windowId) : u"(not logged in)"_s)
               + u" has been disconnected and removed."_s);
    // Emitted last, when the client is out of both tables, so a slot that calls getClients() no
    // longer sees it. A connection that never logged in has no id to report.
    if (child.windowId)
        Q_EMIT windowLinkClosed(*child.windowId);
}
