#pragma once

#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <optional>

#include <qcoro/qcorotask.h>

// Detached processes that outlive the application (the embedded rclone), found again by process id.
namespace processcontrol {

// Starts the program (never through a shell) detached, in the folder and with the environment given;
// answers its process id, or none when it could not be started (*error tells why). Its error output is
// appended to errorOutputFile when one is named, and dropped otherwise.
std::optional<qint64> startDetached(const QString &program, const QStringList &arguments,
                                    const QString &workingDirectory, const QProcessEnvironment &environment,
                                    QString *error = nullptr, const QString &errorOutputFile = QString());

// Whether a process with that id runs (and is not a zombie).
bool isRunning(qint64 pid);

// The command line of a running process, where the system shows it (/proc); empty otherwise.
QStringList commandLine(qint64 pid);

// Ends the process forcefully and waits (at most a few seconds) until it is gone; true when it is.
QCoro::Task<bool> kill(qint64 pid);

// Asks the process to end (SIGTERM), so that it can clean up after itself, and waits at most waitMs until it is
// gone; true when it is. Where the system has no such request (Windows), answers false at once.
QCoro::Task<bool> terminate(qint64 pid, int waitMs);

} // namespace processcontrol
