#pragma once

#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

// rclone's command line tool, for tests that compare with what rclone itself does on temporary folders:
// it runs with an empty configuration and a home of its own. True when it ended with exit code 0 within
// the time; output gets what it wrote to standard output.
inline bool rcloneCli(const QStringList &args, QString *output = nullptr, int timeoutMs = 60000)
{
    QTemporaryDir home;
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("RCLONE_CONFIG"), home.filePath(QStringLiteral("rclone.conf")));
    env.insert(QStringLiteral("HOME"), home.path());
    process.setProcessEnvironment(env);
    process.start(QStringLiteral("rclone"), args);
    if (!process.waitForFinished(timeoutMs)) {
        process.kill();
        process.waitForFinished(5000);
        return false;
    }
    if (output)
        *output = QString::fromUtf8(process.readAllStandardOutput());
    return process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

// Every file and folder below the folder, as rclone lists it, with the sizes of the files, sorted.
inline QStringList rcloneTree(const QString &folder)
{
    QString out;
    if (!rcloneCli(
            { QStringLiteral("lsf"), QStringLiteral("-R"), QStringLiteral("--format"), QStringLiteral("ps"), folder },
            &out))
        return { QStringLiteral("<listing failed>") };
    QStringList entries = out.split(u'\n', Qt::SkipEmptyParts);
    entries.sort();
    return entries;
}
