#pragma once

#include "support/TestDir.h"

#include <QFile>
#include <QFileInfo>

// The search path the desktop's opener is looked up on: either empty, so that nothing can be started, or
// holding a stand-in xdg-open that only writes down what it was asked to open. The search path is the
// stand-in's from takeSearchPath() until restore() or the end of the object.
class OpenerStandIn
{
public:
    explicit OpenerStandIn(bool withOpener)
    {
        m_programs.createDir(QStringLiteral("bin"));
        if (withOpener) {
            const QString script
                = m_programs.createFile(QStringLiteral("bin/xdg-open"),
                                        "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"" + QFile::encodeName(record()) + "\"\n");
            QFile::setPermissions(script, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
        }
    }
    ~OpenerStandIn() { restore(); }
    OpenerStandIn(const OpenerStandIn &) = delete;
    OpenerStandIn &operator=(const OpenerStandIn &) = delete;

    void takeSearchPath()
    {
        if (!m_taken) {
            m_oldPath = qgetenv("PATH");
            m_taken = true;
        }
        qputenv("PATH", QFile::encodeName(m_programs.filePath(QStringLiteral("bin"))));
    }
    void restore()
    {
        if (m_taken)
            qputenv("PATH", m_oldPath);
        m_taken = false;
    }

    // Where the stand-in writes what it opened (one line an argument); absent until it ran.
    QString record() const { return m_programs.filePath(QStringLiteral("opened.txt")); }
    bool opened() const { return QFileInfo(record()).size() > 0; }
    QByteArray openedText() const { return m_programs.readFile(QStringLiteral("opened.txt")); }

private:
    TestDir m_programs;
    QByteArray m_oldPath;
    bool m_taken = false;
};
