/*
 * Writes the shell scripts that act as tools and reads their logs back. The log format is shared
 * between the script text in install() and the parser in calls(), so the two must change together.
 */
#include "FakeTools.h"

#include <QDir>
#include <QFile>

using namespace Qt::Literals::StringLiterals;

FakeTools::FakeTools()
    : m_oldPath(qgetenv("PATH"))
{
    QDir().mkpath(binDir());
    // Goes in front so that a fake hides a real tool of the same name, while the old entries
    // behind it still supply cat.
    qputenv("PATH", QFile::encodeName(binDir()) + ':' + m_oldPath);
}

FakeTools::~FakeTools()
{
    qputenv("PATH", m_oldPath);
}

void FakeTools::install(const QString &name, const QByteArray &output, int exitCode)
{
    const QString outputFile = m_dir.createFile(u"out/"_s + name, output);
    const QString log = m_dir.filePath(u"log/"_s + name);
    QDir().mkpath(m_dir.filePath(u"log"_s));
    // Each run is one line of NUL-terminated arguments, so any character survives the round trip.
    const QByteArray script = "#!/bin/sh\n"
                              "for a in \"$@\"; do printf '%s\\0' \"$a\" >> '"
        + QFile::encodeName(log)
        + "'; done\n"
          "printf '\\n' >> '"
        + QFile::encodeName(log)
        + "'\n"
          "cat '"
        + QFile::encodeName(outputFile)
        + "'\n"
          "exit "
        + QByteArray::number(exitCode) + "\n";
    const QString path = m_dir.createFile(u"bin/"_s + name, script);
    // Without the execute bit the script could not be started by name.
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

QList<QStringList> FakeTools::calls(const QString &name) const
{
    QList<QStringList> runs;
    QFile log(m_dir.filePath(u"log/"_s + name));
    // A fake that was never run has no log yet, which means no calls.
    if (!log.open(QIODevice::ReadOnly))
        return runs;
    for (const QByteArray &run : log.readAll().split('\n')) {
        if (run.isEmpty())
            continue;
        QStringList arguments;
        // For the arguments a and b the line is "a\0b\0", which splits into "a", "b" and an empty
        // rest.
        for (const QByteArray &argument : run.split('\0'))
            arguments.append(QString::fromUtf8(argument));
        arguments.removeLast(); // after the last terminator
        runs.append(arguments);
    }
    return runs;
}
