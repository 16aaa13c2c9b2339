#pragma once

#include <QByteArray>
#include <QMap>
#include <QMutex>
#include <QObject>
#include <QString>
#include <QStringList>

#include <memory>

class QThread;
class GuardConnection;
class GuardListener;

// Stands between the tests and their rclone: every request is read before it is passed on, and one that
// would let rclone work on a local folder outside a temporary folder ("/", the home folder, a system
// folder) is never passed on. rclone deletes whatever a faulty call names, and tests may run as root.
//
// What counts: the file systems of a request ("fs", "srcFs", "dstFs", "path1", "path2", the arguments of
// "core/command", the targets of remotes made with "config/create"/"config/update"), followed through
// alias, crypt and other wrapping remotes of rclone's configuration file down to the local folder they
// stand on. Bare paths, on-the-fly ":local:" remotes and local remotes must lie strictly inside a folder
// below QDir::tempPath(); no path may climb with "..".
//
// The guard runs on a thread of its own so that a test blocking its main thread blocks no answer, and
// passes rclone's answers through byte for byte.
class RcloneGuard : public QObject
{
    Q_OBJECT

public:
    struct Upstream
    {
        int port = 0;
        bool tls = false;
        QString certificatePath; // TLS: served to the clients and trusted towards rclone
        QString keyPath;
        QString configPath; // rclone's configuration file, read for the remotes a request names
        QString workingFolder; // rclone's working folder: relative local paths start there
    };

    RcloneGuard();
    ~RcloneGuard() override;

    // Listens on a free port of 127.0.0.1; 0 when it cannot.
    int listen(const Upstream &upstream);
    void close();

    // By default a refused request ends the test process at once with the reason (qFatal): a test
    // that reaches outside its temporary folders must fail loudly. The fixture's own test turns it off
    // and reads the refusals instead; the refused request is then dropped unanswered.
    void setRefusalFatal(bool fatal);
    QStringList refusals() const;

    // Why the request must not reach rclone; empty when it may.
    static QString refusalOf(const QString &endpoint, const QByteArray &body, const Upstream &upstream);
    // Why the file system string must not reach rclone; empty when it may.
    static QString refusalOfFs(const QString &fs, const Upstream &upstream);

private:
    friend class GuardListener;
    friend class GuardConnection;
    void refuse(const QString &reason);

    std::unique_ptr<QThread> m_thread;
    QObject *m_context = nullptr; // lives on m_thread
    GuardListener *m_listener = nullptr; // lives on m_thread
    mutable QMutex m_mutex;
    QStringList m_refusals;
    bool m_fatal = true;
};
