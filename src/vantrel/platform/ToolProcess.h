#pragma once

#include <QByteArray>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

// The outcome of one run of an outside tool (PowerShell, cmd, arp, ip, rclone as a command).
struct ToolResult
{
    bool started = false; // false: the program could not be launched at all
    bool timedOut = false;
    int exitCode = -1;
    QByteArray standardOutput;
    QByteArray standardError;

    bool succeeded() const { return started && !timedOut && exitCode == 0; }
};

// Runs a program with an argument list (never through a shell) and waits at most timeoutMs for it;
// a program that runs longer is killed. Completes on the caller's event loop.
QCoro::Task<ToolResult> runTool(QString program, QStringList arguments, int timeoutMs,
                                QProcessEnvironment environment = QProcessEnvironment::systemEnvironment());

// Output of a Windows tool decoded in the system's code page (UTF-8 elsewhere).
QString decodeToolOutput(const QByteArray &bytes);
