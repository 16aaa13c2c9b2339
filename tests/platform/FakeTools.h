#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include "support/TestDir.h"

// Recording stand-ins for outside tools: each fake is a shell script in a private folder that is
// put first on PATH for the life of this object. A fake prints a recorded output, exits with a
// given code and records every argument it was given.
class FakeTools
{
public:
    FakeTools();
    ~FakeTools();

    // Installs the fake `name`; its calls are appended to a log that calls() reads back.
    void install(const QString &name, const QByteArray &output, int exitCode = 0);
    // Every run of the fake so far, each as its argument list.
    QList<QStringList> calls(const QString &name) const;
    QString binDir() const { return m_dir.filePath(QStringLiteral("bin")); }

private:
    TestDir m_dir;
    QByteArray m_oldPath;
};
