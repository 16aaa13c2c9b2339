#pragma once

#include <QByteArray>
#include <QMap>
#include <QObject>
#include <QString>
#include <QStringList>

class QSocketNotifier;

// A program running in a pseudo-terminal of its own (forkpty): its output arrives as bytes, input
// bytes go to it, the terminal can be resized, and its end is reported with the exit status. The
// program leads a session of its own; when this object goes (or endAll() runs before the process
// ends) every process of that session is ended, so no shell or job of it is left behind. The child
// also gets a hang-up when this process dies without cleaning up. UI thread only. On systems
// without pseudo-terminals start() fails.
class PseudoTerminal : public QObject
{
    Q_OBJECT

public:
    explicit PseudoTerminal(QObject *parent = nullptr);
    ~PseudoTerminal() override;

    // Starts the program (never through a shell string) with exactly this environment, in the
    // folder given ("" keeps ours), at the size given. False, with error(), when it could not start.
    bool start(const QString &program, const QStringList &arguments, const QMap<QString, QString> &environment,
               const QString &workingDirectory, int rows, int columns);
    // Seen by tests: whether the program still runs, asked without typing into it.
    bool isRunning() const { return m_pid > 0 && !m_exited; }
    // The program's process id (also its session's), 0 before a start.
    qint64 processId() const { return m_pid; }
    QString error() const { return m_error; }

    // Bytes written to the program as typed input; false when it does not run.
    bool write(const QByteArray &bytes);
    void resize(int rows, int columns);
    // Ends every process of the program's session (hang-up, then kill) and waits for the program.
    void terminate();

    // Every pseudo-terminal still running in this process is ended; for the process's own end.
    static void endAll();
    // The live processes of a session (Linux: read from /proc; elsewhere none).
    static QList<qint64> sessionMembers(qint64 sessionId);

Q_SIGNALS:
    void output(const QByteArray &bytes);
    // The program ended: its exit code, or 128 plus the signal that ended it.
    void finished(int exitCode);

private:
    void readAvailable();
    void onProcessEnded();
    void closeMaster();

    qint64 m_pid = 0;
    int m_master = -1;
    int m_processFd = -1;
    bool m_exited = false;
    bool m_reaped = false;
    int m_exitCode = -1;
    QString m_error;
    QSocketNotifier *m_readNotifier = nullptr;
    QSocketNotifier *m_endNotifier = nullptr;
};
