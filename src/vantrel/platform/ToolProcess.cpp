/*
 * Runs an outside program as a coroutine and gathers its outcome in one ToolResult. The steps go
 * from launch to finish to reading the output, and an early return leaves the later fields at
 * their defaults, so exitCode stays -1 after a failed launch or a timeout.
 */
#include "platform/ToolProcess.h"

#include <QProcess>
#include <QStringDecoder>

#include <qcoro/qcoroprocess.h>
#include <qcoro/qcorosignal.h>

#include <memory>

QCoro::Task<ToolResult> runTool(QString program, QStringList arguments, int timeoutMs, QProcessEnvironment environment)
{
    ToolResult result;
    // Owned by the coroutine frame, so the process object outlives each suspension below.
    auto process = std::make_unique<QProcess>();
    process->setProcessEnvironment(environment);
    process->setProgram(program);
    process->setArguments(arguments);
    // QCoro's start() misses a launch failure, so the state change is awaited directly.
    process->start(QIODevice::ReadOnly);
    if (process->state() == QProcess::Starting)
        co_await qCoro(process.get(), &QProcess::stateChanged, std::chrono::milliseconds(timeoutMs));
    if (process->state() != QProcess::Running && process->error() == QProcess::FailedToStart) {
        co_return result;
    }
    result.started = true;
    if (process->state() != QProcess::NotRunning)
        co_await qCoro(process.get()).waitForFinished(std::chrono::milliseconds(timeoutMs));
    if (process->state() != QProcess::NotRunning) {
        result.timedOut = true;
        process->kill();
        // Blocks the thread for up to a second, so that the killed process can end before its
        // QProcess is destroyed.
        process->waitForFinished(1000);
        co_return result;
    }
    // A launch failure can also show up only during the wait, so started is taken back.
    if (process->error() == QProcess::FailedToStart) {
        result.started = false;
        co_return result;
    }
    // A crashed program has no meaningful exit code; -1 keeps succeeded() false.
    result.exitCode = process->exitStatus() == QProcess::NormalExit ? process->exitCode() : -1;
    result.standardOutput = process->readAllStandardOutput();
    result.standardError = process->readAllStandardError();
    co_return result;
}

QString decodeToolOutput(const QByteArray &bytes)
{
    QStringDecoder decoder(QStringDecoder::System);
    return decoder.decode(bytes);
}
