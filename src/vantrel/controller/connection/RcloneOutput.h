#pragma once

#include <QByteArray>
#include <QObject>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <memory>

// Everything an rclone launched by this application writes, its error output and its log, passes through here
// before any of it reaches a file: at its DEBUG level rclone echoes the remote-control login and the
// environment's secrets ("Setting webdav_bearer_token=..."), and logs the parameters of every call. rclone writes
// into a pipe (a FIFO made owner-only in the application's data folder and unlinked once rclone has opened it),
// which a relay process reads at once (rcloneoutputrelay: rclone's calls wait while a write of its log does, and
// the relay never lets them, whatever this process does; when this process cannot take its lines, some are
// dropped and the log says so). A thread of this side's own reads the relay's lines, however busy the event loop
// is, replaces on each whole line every secret rclone was given and every one this process knows by value
// (knownsecrets), appends the lines to the log file rclone was told to write (if any; made the owner's alone) and
// keeps the last tailBytes in memory, as rclone wrote them, for what the application reads (rclone's refusal of its
// configuration, a port it could not listen on; never for a file). Nothing else of the output is kept, so however much
// rclone prints, no disk fills with it. A kept rclone that outlives the application loses what it writes while no one
// reads (its writes fail, it runs on); the next run that adopts it reads on from its open pipe. Its functions are
// called on the UI thread; Linux and other Unix systems (elsewhere open() fails and the caller keeps its own way).
class RcloneOutput : public QObject
{
    Q_OBJECT

public:
    // What is kept of the output in memory: the last part, from which the application reads.
    static constexpr qsizetype tailBytes = 64 * 1024;
    // A line is redacted whole, never in pieces, which could split a secret in two halves that no rule finds. One
    // longer than this is left out, and the log says so.
    static constexpr qsizetype longestLine = 16 * 1024 * 1024;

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
    // pipe of this kind) with these arguments and environment; false when it is not one. The lines go to the log
    // file they name.
    bool attach(qint64 pid, const QStringList &arguments, const QProcessEnvironment &environment);
    // Stops reading; what was kept stays readable.
    void close();

    // Reads what the pipe holds now (once rclone has ended, all it wrote: its last lines are waited for through
    // the relay, a few seconds at most), then answers the kept last part of the output as rclone wrote it: to
    // read from, never for a file (redactLine with secrets() first).
    QByteArray tail();
    // The secrets of the rclone being read and those this process knows, for redactLine.
    QStringList secrets() const;
    bool isReading() const;

    // The log file that rclone's arguments name (the last one counts, as for rclone), else the environment's.
    static QString logFileOf(const QStringList &arguments, const QProcessEnvironment &environment);
    // The values of the arguments and environment that no file may hold: the remote-control password, the
    // configuration password, the value of every flag and rclone setting whose name says it is a secret
    // (RCLONE_WEBDAV_BEARER_TOKEN), the values of header settings (RCLONE_HEADER, RCLONE_WEBDAV_HEADERS) and the
    // user information of URLs; each in every form rclone may echo it (knownsecrets::formsOf), longest first.
    static QStringList secretsOf(const QStringList &arguments, const QProcessEnvironment &environment);
    // One line of rclone's output with the secrets and anything that looks like one replaced by "***". What
    // rclone logs of the configuration calls (config/get, config/dump, the options of config/create) is left
    // out: those calls carry every option of a remote, and a secret option rclone adds there unasked (an
    // obscured password, a refreshed token) is known to nobody before its answer has come.
    static QByteArray redactLine(const QByteArray &line, const QStringList &secrets);

    struct Reader;

private:
    void startReading(int fd, const QStringList &secrets);
    // Removes the pipes that a start ended from outside (a kill) left behind: those no reader holds.
    void removeLeftPipes();

    QString m_pipePath;
    std::shared_ptr<Reader> m_reader;
};
