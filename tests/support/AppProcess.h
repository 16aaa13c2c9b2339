#pragma once

#include "model/RcTarget.h"
#include "support/TestDir.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <optional>

// The application's real binary in a home of its own: temporary HOME and XDG folders, the
// offscreen platform and no desktop session bus (so no credential store answers and none is
// started). Several processes may share one home, as windows of one user do.
class AppHome
{
public:
    AppHome();

    QProcessEnvironment environment() const { return m_environment; }
    // Sets one variable of the environment the next process of this home starts with.
    void setEnvironmentValue(const QString &name, const QString &value) { m_environment.insert(name, value); }
    QString configFile() const;
    QString dataFolder() const;
    QString path() const { return m_dir.path(); }
    // Writes lines into the preference file before a start ("key=value" in its [General] group).
    void writePreferences(const QByteArray &lines);
    QVariant preference(const QString &key) const;
    QStringList preferenceKeys() const;

    static QString binaryPath();

private:
    TestDir m_dir;
    QProcessEnvironment m_environment;
};

// One run of the binary; ended (SIGTERM, then SIGKILL) when it goes.
class AppProcess
{
public:
    AppProcess(const AppHome &home, const QStringList &arguments);
    ~AppProcess();

    QProcess &process() { return m_process; }
    bool isRunning() const { return m_process.state() != QProcess::NotRunning; }
    // Waits for the end; answers the exit code, or -1 when it did not end in time or crashed.
    int waitForExit(int timeoutMs = 15000);
    // Asks it to stop (SIGTERM) and answers its exit code.
    int terminate(int timeoutMs = 15000);

private:
    QProcess m_process;
};

// The rclone servers that an application of this home started: they inherit its HOME.
QList<qint64> rclonesOf(const AppHome &home);
// The remote-control target of the application's rclone, with the login its environment holds.
std::optional<RcTarget> appRcloneTarget(const AppHome &home, qint64 rclonePid);
// The rows a statement selects from a database file a process of the home writes, read over a connection of that
// name made for the call alone; none when the file cannot be opened or the statement fails.
QList<QVariantList> sqlRowsOf(const QString &file, const QString &statement, const QString &connectionName);
