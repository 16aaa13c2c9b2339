#pragma once

#include <QByteArray>
#include <QObject>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

class QSocketNotifier;

// Everything an rclone launched by this application writes, its error output and its log, passes through here
// before any of it reaches a file: at its DEBUG level rclone echoes the remote-control login and the
// environment's secrets ("Setting webdav_bearer_token=..."), and logs the parameters of every call. rclone writes
// into a pipe (a FIFO made owner-only in the application's data folder and unlinked once rclone has opened it);
// this side reads it on the event loop, replaces every secret rclone was given, appends the lines to the log file
// rclone was told to write (if any) and keeps the last tailBytes in memory, as rclone wrote them, for what the
// application reads (rclone's refusal of its configuration, a port it could not listen on; never for a file). Nothing
// else of the output is kept, so however much rclone prints, no disk fills with it. A kept rclone that outlives the
// application loses what it writes while no one reads (its writes fail, it runs on); the next run that adopts it reads
// on from its open pipe. UI thread only; Linux and other Unix systems (elsewhere open() fails and the caller keeps its
// own way).
class RcloneOutput : public QObject
{
    Q_OBJECT

public:
    // What is kept of the output in memory: the last part, from which the application reads.
    static constexpr qsizetype tailBytes = 64 * 1024;
    // A line longer than this is passed on in pieces (rclone's replies at DEBUG can be long).
    static constexpr qsizetype longestLine = 64 * 1024;

    explicit RcloneOutput(QObject *parent = nullptr);
    ~RcloneOutput() override;

    // Prepares the pipe for an rclone about to be launched with these arguments and this environment, which
    // give the secrets. The arguments are changed: every log file they name is dropped and the pipe is named
    // instead; the last one named (else the environment's RCLONE_LOG_FILE) is where the redacted lines go.
    // Answers the path to give rclone as its error output; empty when no pipe could be made (arguments unchanged).
    QString open(QStringList &arguments, const QProcessEnvironment &environment);
    // Removes the pipe's name once rclone has opened it: no file is left, only the open pipe.
    void releaseName();
    // Reads on from the pipe of an rclone that an earlier run of the application launched (its error output is a
    // pipe of this kind); false when it is not one. The lines go to logFile (empty: none).
    bool attach(qint64 pid, const QString &logFile, const QProcessEnvironment &environment);
    // Stops reading; what was kept stays readable.
    void close();

    // Reads what the pipe holds now, then answers the kept last part of the output as rclone wrote it: to read
    // from, never for a file (redactLine with secrets() first).
    QByteArray tail();
    // The secrets of the rclone being read, for redactLine.
    const QStringList &secrets() const { return m_secrets; }
    bool isReading() const { return m_fd >= 0; }

    // The log file that rclone's arguments name (the last one counts, as for rclone), else the environment's.
    static QString logFileOf(const QStringList &arguments, const QProcessEnvironment &environment);
    // The values of the environment that no file may hold: the remote-control password, the configuration
    // password, and every rclone setting whose name says it is a secret (RCLONE_WEBDAV_BEARER_TOKEN); longest first.
    static QStringList secretsOf(const QProcessEnvironment &environment);
    // One line of rclone's output with the secrets and anything that looks like one replaced by "***".
    static QByteArray redactLine(const QByteArray &line, const QStringList &secrets);

private:
    void readAvailable();
    void take(const QByteArray &lines);
    void startReading(int fd);

    int m_fd = -1;
    QSocketNotifier *m_notifier = nullptr;
    QString m_pipePath;
    QString m_logFile;
    QStringList m_secrets;
    // A line not yet ended, and the kept last part of the output.
    QByteArray m_partial;
    QByteArray m_tail;
};
