/*
 * Keeps an extra window's TCP link to the main window and acts on what arrives over it. connect()
 * opens a socket, logs in and wires the signals; incoming bytes pass through the frame reader to
 * handleServerMessage(), which gives a text to the open question or carries it out as a command. A
 * lost link goes through connectionLost() and retryConnection() back to connect() until the
 * attempts run out. m_socket names the current link, and signals from a socket it no longer names
 * are ignored.
 */
#include "util/comm/CommClient.h"

#include "util/AppLog.h"
#include "util/WindowControl.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTcpSocket>
#include <QTimer>

#include <memory>

#include <qcoro/qcoroabstractsocket.h>
#include <qcoro/qcorosignal.h>

using namespace Qt::Literals::StringLiterals;

CommClient::CommClient(const QString &host, quint16 port, int maxRetries, QObject *parent)
    : QObject(parent)
    , m_host(host)
    , m_port(port)
    , m_maxRetries(maxRetries)
{
}

CommClient::~CommClient() = default;

bool CommClient::isConnected() const
{
    return m_socket && m_socket->state() == QAbstractSocket::ConnectedState;
}

QCoro::Task<void> CommClient::connect(std::optional<QString> key)
{
    disconnect();
    QPointer<QTcpSocket> socket = new QTcpSocket(this);
    m_socket = socket;
    // Half a message left from the old link would otherwise be joined to the first one of the new
    // link.
    m_reader = {};
    // Waits for the connection or its refusal, whichever comes first (QCoro's own wait hears only
    // success and would sit out the time-out on a refusal).
    socket->connectToHost(m_host, m_port, QIODevice::ReadWrite, QAbstractSocket::IPv4Protocol);
    QElapsedTimer waited;
    waited.start();
    while (socket && socket->state() != QAbstractSocket::ConnectedState
           && socket->state() != QAbstractSocket::UnconnectedState) {
        // The limit covers the whole attempt, not each state change: if the first change comes
        // after 1200 ms, the next wait gets 3800 ms.
        const qint64 left = connectTimeoutMs - waited.elapsed();
        if (left <= 0)
            break;
        QTcpSocket *watched = socket.get();
        co_await qCoro(watched, &QAbstractSocket::stateChanged, std::chrono::milliseconds(left));
    }
    const bool ok = socket && socket->state() == QAbstractSocket::ConnectedState;
    // Another connect() or a disconnect() may have replaced the socket during the wait; no retry
    // is scheduled for it here. The socket is tested first because it is a child of the client:
    // null can mean that the client is gone too.
    if (!socket || socket != m_socket)
        co_return;
    if (!ok) {
        const QString error
            = socket->state() == QAbstractSocket::UnconnectedState ? socket->errorString() : u"Connection timed out"_s;
        appLogError(u"Failed to connect to server: "_s + error);
        disconnect();
        retryConnection(key);
        co_return;
    }

    appLogInfo(u"Connected to main window at "_s + m_host + u":"_s + QString::number(m_port));
    // Window 3 sends "auth_key:3:" and the key. The server splits at colons and wants exactly
    // three parts, so a key must hold no colon.
    if (key)
        sendMessage(QLatin1StringView(CommMessage::authKeyPrefix) + QString::number(m_windowId) + u":"_s + *key);

    QObject::connect(socket, &QTcpSocket::readyRead, this, [this, socket] {
        if (!socket || socket != m_socket)
            return;
        for (const QString &text : m_reader.feed(socket->readAll()))
            handleServerMessage(text);
    });
    // One loss can raise both this signal and errorOccurred. connectionLost() clears m_socket, so
    // the second one no longer matches and only one retry is scheduled.
    QObject::connect(socket, &QTcpSocket::disconnected, this, [this, socket, key] {
        if (socket == m_socket)
            connectionLost(key);
    });
    QObject::connect(socket, &QTcpSocket::errorOccurred, this, [this, socket, key](QAbstractSocket::SocketError) {
        if (socket == m_socket && socket->state() != QAbstractSocket::ConnectedState)
            connectionLost(key);
    });
}

void CommClient::connectionLost(std::optional<QString> key)
{
    disconnect();
    // A main window that ended in the middle of a move never says that it has ended: the database is
    // followed to where it is now (a file that is not there is not made again), and the next start of
    // the main window settles the rest.
    if (CommClientHooks::databaseMoved)
        CommClientHooks::databaseMoved();
    retryConnection(key);
}

void CommClient::retryConnection(std::optional<QString> key)
{
    // A successful connection does not reset the count. With 10 retries, ten calls schedule
    // attempts 1 to 10 and the eleventh gives up.
    if (m_retryCount >= m_maxRetries) {
        appLogError(u"Failed to connect to server after "_s + QString::number(m_maxRetries)
                    + u" attempts. Exiting..."_s);
        m_retryCount = 0;
        Q_EMIT gaveUp();
        return;
    }
    ++m_retryCount;
    appLogWarning(u"Retrying connection to main window in 10 seconds... (Attempt "_s + QString::number(m_retryCount)
                  + u"/"_s + QString::number(m_maxRetries) + u")"_s);
    Clock::instance().singleShot(retryDelayMs, this, [this, key] { connect(key); });
}

void CommClient::sendMessage(const QString &text)
{
    if (!isConnected())
        return;
    m_socket->write(CommMessage::encode(text));
    // Sent now, not when the event loop next runs: "child_closing:" is written as the process ends.
    m_socket->flush();
}

QCoro::Task<CommResponse> CommClient::sendMessageAndReceiveResponse()
{
    // An answer carries no mark of its question, so only one may be open; one that has timed out
    // no longer blocks.
    if (m_pending && !m_pending->isDone())
        co_return CommResponse::failure(u"A pending response already exists"_s);
    if (!isConnected())
        co_return CommResponse::failure(u"Not connected to the main window"_s);
    auto *pending = new CommPendingAnswer(responseTimeoutMs, u"No response from the main window"_s, this);
    m_pending = pending;
    sendMessage(QLatin1StringView(CommMessage::visibleWindowCount));
    const CommResponse response = co_await qCoro(pending, &CommPendingAnswer::finished);
    pending->deleteLater();
    co_return response;
}

void CommClient::failPending(const QString &error)
{
    if (QPointer<CommPendingAnswer> pending = m_pending) {
        m_pending = nullptr;
        pending->complete(CommResponse::failure(error));
    }
}

void CommClient::disconnect()
{
    failPending(u"Connection to the main window ended"_s);
    if (QTcpSocket *socket = m_socket) {
        // m_socket is cleared and our slots are removed before abort(), so that closing on purpose
        // does not count as a lost link. deleteLater() is used because this can run inside a
        // signal of the same socket.
        m_socket = nullptr;
        socket->disconnect(this);
        socket->abort();
        socket->deleteLater();
    }
}

void CommClient::handleServerMessage(const QString &text)
{
    appLogInfo(u"Received from main window: "_s + text);
    if (QPointer<CommPendingAnswer> pending = m_pending; pending && !pending->isDone()) {
        m_pending = nullptr;
        pending->complete(CommResponse::answer(text));
        return;
    }
    if (text == QLatin1StringView(CommMessage::hasJobsRunning)) {
        // The client's own probe goes before the shared hook. With neither set the reply is
        // "unknown", which the server counts as jobs running.
        const std::function<bool()> &probe = m_jobsRunning ? m_jobsRunning : CommClientHooks::jobsRunning;
        sendMessage(!probe ? u"unknown"_s : probe() ? u"yes"_s : u"no"_s);
    } else if (text == QLatin1StringView(CommMessage::terminate)) {
        endOnTerminate();
    } else if (text == QLatin1StringView(CommMessage::databaseMoving)) {
        if (CommClientHooks::databaseMoving)
            CommClientHooks::databaseMoving();
    } else if (text == QLatin1StringView(CommMessage::databaseMoved)) {
        if (CommClientHooks::databaseMoved)
            CommClientHooks::databaseMoved();
    } else if (text == QLatin1StringView(CommMessage::showWindow)) {
        WindowControl::instance().showAndFocus();
    } else if (text == QLatin1StringView(CommMessage::authFailed)) {
        appLogError(u"Authentication failed"_s);
        // Dropped without connectionLost(), so no retry is made with the refused key.
        disconnect();
        exitProcess(1);
    } else {
        appLogInfo(u"Unexpected message from main window: "_s + text);
    }
}

QCoro::Task<bool> CommClient::recordInterruptedRuns()
{
    const std::function<QCoro::Task<>()> record = CommClientHooks::recordInterruptedRuns;
    if (!record)
        co_return true;
    QTimer limit;
    limit.setSingleShot(true);
    auto finished = std::make_shared<bool>(false);
    // Everything the coroutine needs is a parameter, as captures would die with the temporary
    // lambda. The work can outlast this function: the flag is shared, and the timer is watched
    // because it dies with this frame.
    [](std::function<QCoro::Task<>()> work, std::shared_ptr<bool> done, QPointer<QTimer> timer) -> QCoro::Task<> {
        co_await work();
        *done = true;
        // Restarts the limit at zero to wake the wait below: work done after 2 s ends the wait
        // then, not at 15 s.
        if (timer)
            timer->start(0);
    }(record, finished, &limit);
    if (!*finished) {
        limit.start(int(recordTimeoutMs));
        co_await qCoro(&limit, &QTimer::timeout);
    }
    if (!*finished)
        appLogWarning(u"Quit: the interrupted runs were not all recorded in time"_s);
    co_return *finished;
}

QCoro::Task<> CommClient::endOnTerminate()
{
    // The client can be destroyed during the recording, so it is reached through a guarded pointer
    // afterwards.
    QPointer<CommClient> self(this);
    co_await recordInterruptedRuns();
    // The link closes only now: the main window waits for it to close before it ends rclone, which the runs
    // recorded here needed until now.
    if (!self)
        co_return;
    self->disconnect();
    self->exitProcess(0);
}

void CommClient::exitProcess(int code)
{
    if (m_exit)
        m_exit(code);
    else
        QCoreApplication::exit(code);
}
