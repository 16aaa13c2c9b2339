#pragma once

#include "util/comm/CommFrame.h"
#include "util/comm/CommPendingAnswer.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <optional>

#include <qcoro/qcorotask.h>

class QTcpSocket;

// What the link's client asks of the jobs, which come later. Filled at core's wiring point
// (installSubsystemHooks()) and emptied by resetSubsystemHooks().
struct CommClientHooks
{
    // Whether this window has jobs running: the answer to the main window's "has_jobs_running" ("yes" or
    // "no"; "unknown" while empty).
    static inline std::function<bool()> jobsRunning;
    // Told to quit, the window's followed runs end as the main window's quit ends its own, before the process
    // ends: stopped and recorded when rclone ends with the application, handed over when it keeps running.
    static inline std::function<QCoro::Task<>()> recordInterruptedRuns;
    // The main window is moving the database ("database_moving") and has ended the move ("database_moved"):
    // the window holds back every write meanwhile and then follows the database to where it is. A link lost
    // counts as the end of a move.
    static inline std::function<QCoro::Task<>()> databaseMoving;
    static inline std::function<QCoro::Task<>()> databaseMoved;

    // Seen by tests: each case starts from hooks of its own; the application fills them once.
    static void reset()
    {
        jobsRunning = {};
        recordInterruptedRuns = {};
        databaseMoving = {};
        databaseMoved = {};
    }
};

// An extra window's (or a second instance's) end of the link to the main window's CommServer.
// One per process (Global::commClient). After a lost connection it tries again every 10 s,
// maxRetries times over the whole life of the process. Lives on the UI thread.
class CommClient : public QObject
{
    Q_OBJECT

public:
    static constexpr qint64 retryDelayMs = 10000;
    static constexpr qint64 responseTimeoutMs = 5000;
    static constexpr qint64 connectTimeoutMs = 5000;
    // How long the runs ended by "terminate" may take (each stop waits for rclone's end of its job) before the
    // process ends anyway.
    static constexpr qint64 recordTimeoutMs = 15000;

    // Ends this window's followed runs as the main window's quit does (CommClientHooks::recordInterruptedRuns),
    // when it is told to quit: stopped and recorded as interrupted when the quit ends rclone, handed over to the
    // next start when rclone keeps running. Answers whether that was done within recordTimeoutMs; what takes
    // longer goes on until the process ends.
    static QCoro::Task<bool> recordInterruptedRuns();

    CommClient(const QString &host, quint16 port, int maxRetries = 10, QObject *parent = nullptr);
    ~CommClient() override;

    // The window id sent with the login.
    void setWindowId(int windowId) { m_windowId = windowId; }
    // Seen by tests: several clients in one process, each with its own answer; the application runs one client
    // per process. This client's own answer to "has_jobs_running", before CommClientHooks::jobsRunning; for tests that
    // run several clients in one process.
    void setJobsRunningProbe(std::function<bool()> probe) { m_jobsRunning = std::move(probe); }
    // How the process ends on "terminate" (once its interrupted runs are recorded) and "auth_failed" (the
    // start order installs exitApp);
    // without one the event loop is left with the code.
    void setExitHandler(std::function<void(int)> handler) { m_exit = std::move(handler); }

    // Connects and, with a key, logs in. Completes when connected or when the failure has been
    // handled (a retry is then scheduled).
    QCoro::Task<void> connect(std::optional<QString> key);
    bool isConnected() const;
    void sendMessage(const QString &text);
    // Asks the main window "visible_window_count"; fails when a question is open, when not
    // connected, when the connection ends, or after responseTimeoutMs.
    QCoro::Task<CommResponse> sendMessageAndReceiveResponse();
    void disconnect();
    // Seen by tests: the attempts made so far, told step by step on the test clock; the application only hears when
    // they are used up.
    int retryCount() const { return m_retryCount; }

Q_SIGNALS:
    // The retries are used up; the window stays open without a link.
    void gaveUp();

private:
    void handleServerMessage(const QString &text);
    void connectionLost(std::optional<QString> key);
    void retryConnection(std::optional<QString> key);
    void exitProcess(int code);
    QCoro::Task<> endOnTerminate();
    void failPending(const QString &error);

    QString m_host;
    quint16 m_port;
    int m_maxRetries;
    int m_retryCount = 0;
    int m_windowId = 0;
    QPointer<QTcpSocket> m_socket;
    CommFrameReader m_reader;
    QPointer<CommPendingAnswer> m_pending;
    std::function<bool()> m_jobsRunning;
    std::function<void(int)> m_exit;
};
