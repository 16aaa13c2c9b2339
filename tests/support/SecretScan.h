#pragma once

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QHostAddress>
#include <QString>
#include <QStringList>
#include <QTcpServer>

// What a test of kept secrets looks through: every file below some folders, for texts no file may hold.

// "file: text" for every file below the folders, hidden ones included, that holds one of the texts; "file:
// unreadable" for one that cannot be read.
inline QStringList filesHolding(const QStringList &folders, const QStringList &texts)
{
    QStringList found;
    for (const QString &folder : folders) {
        QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            QFile file(path);
            if (!file.open(QIODevice::ReadOnly)) {
                found << path + QStringLiteral(": unreadable");
                continue;
            }
            const QByteArray content = file.readAll();
            for (const QString &text : texts) {
                if (content.contains(text.toUtf8()))
                    found << path + QStringLiteral(": ") + text;
            }
        }
    }
    return found;
}

// A loopback port that nothing holds at this moment, for an rclone to be started on.
inline quint16 freeLoopbackPort()
{
    QTcpServer probe;
    if (!probe.listen(QHostAddress::LocalHost))
        return 0;
    return probe.serverPort();
}
