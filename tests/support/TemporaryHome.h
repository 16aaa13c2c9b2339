#pragma once

#include "support/TestDir.h"

#include <QByteArray>

// A home folder of the test's own below the temporary folder, from construction until destruction, when the
// one before comes back: the application's data and configuration folders lie there (in the test mode of
// QStandardPaths too), where a real rclone may write and a test may read every file.
class TemporaryHome
{
public:
    TemporaryHome()
        : m_before(qgetenv("HOME"))
    {
        qputenv("HOME", m_home.path().toUtf8());
        qunsetenv("XDG_DATA_HOME");
        qunsetenv("XDG_CONFIG_HOME");
    }
    ~TemporaryHome() { qputenv("HOME", m_before); }

    TemporaryHome(const TemporaryHome &) = delete;
    TemporaryHome &operator=(const TemporaryHome &) = delete;

    TestDir &dir() { return m_home; }
    QString path() const { return m_home.path(); }

private:
    TestDir m_home;
    QByteArray m_before;
};
