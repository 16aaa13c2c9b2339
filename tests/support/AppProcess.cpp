/*
 * Runs the built application as a child process inside a private home folder and reads back what
 * it leaves there: preferences, database rows and running rclone servers. The home prepares the
 * environment once, and each process takes it over when it starts, so preferences meant for the
 * start have to be written before the process object is made. The rclone helpers read Linux's
 * /proc and recognise a server by the home it inherited.
 */
#include "support/AppProcess.h"

#include "support/TestTime.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSettings>
#include <QSignalSpy>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QSqlRecord>

using namespace Qt::Literals::StringLiterals;

AppHome::AppHome()
{
    m_environment = QProcessEnvironment::systemEnvironment();
    const QString home = m_dir.path();
    // The inherited environment is kept and only these entries are replaced, so that the
    // application's settings, data, cache and temporary files land under the private home.
    m_environment.insert(u"HOME"_s, home);
    m_environment.insert(u"XDG_CONFIG_HOME"_s, home + u"/.config"_s);
    m_environment.insert(u"XDG_DATA_HOME"_s, home + u"/.local/share"_s);
    m_environment.insert(u"XDG_CACHE_HOME"_s, home + u"/.cache"_s);
    m_environment.insert(u"XDG_STATE_HOME"_s, home + u"/.local/state"_s);
    m_environment.insert(u"XDG_RUNTIME_DIR"_s, home + u"/run"_s);
    m_environment.insert(u"TMPDIR"_s, home + u"/tmp"_s);
    m_environment.insert(u"QT_QPA_PLATFORM"_s, u"offscreen"_s);
    m_environment.insert(u"QT_LOGGING_RULES"_s, u"qt.qpa.*=false"_s);
    // A bus address that leads nowhere: no credential store, and no bus started on demand.
    m_environment.insert(u"DBUS_SESSION_BUS_ADDRESS"_s, u"unix:path="_s + home + u"/no-bus"_s);
    m_environment.remove(u"DISPLAY"_s);
    m_environment.remove(u"WAYLAND_DISPLAY"_s);
    QDir().mkpath(home + u"/run"_s);
    // The XDG specification wants the runtime folder open to its owner alone, while mkpath leaves
    // the rights to the umask.
    QFile::setPermissions(home + u"/run"_s, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QDir().mkpath(home + u"/tmp"_s);
}

QString AppHome::binaryPath()
{
    return QStringLiteral(VANTREL_BINARY_DIR) + u"/bin/vantrel"_s;
}

QString AppHome::configFile() const
{
    // Has to agree with the XDG_CONFIG_HOME set in the constructor, or the tests would read and
    // write another file than the application does.
    return m_dir.path() + u"/.config/Vantrel/Vantrel.ini"_s;
}

QString AppHome::dataFolder() const
{
    return m_dir.path() + u"/.local/share"_s;
}

// Replaces the whole file. The lines go into the General group, whose keys QSettings reads without
// a group prefix.
void AppHome::writePreferences(const QByteArray &lines)
{
    QDir().mkpath(QFileInfo(configFile()).absolutePath());
    QFile file(configFile());
    if (file.open(QIODevice::WriteOnly))
        file.write("[General]\n" + lines);
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

QVariant AppHome::preference(const QString &key) const
{
    QSettings reader(configFile(), QSettings::IniFormat);
    return reader.value(key);
}

QStringList AppHome::preferenceKeys() const
{
    QSettings reader(configFile(), QSettings::IniFormat);
    return reader.allKeys();
}

AppProcess::AppProcess(const AppHome &home, const QStringList &arguments)
{
    // Environment and channel mode take effect at start, so both are set before it. Forwarded
    // output appears in the test's own output and cannot be read from the process object.
    m_process.setProcessEnvironment(home.environment());
    m_process.setProcessChannelMode(QProcess::ForwardedChannels);
    m_process.start(AppHome::binaryPath(), arguments);
    m_process.waitForStarted(10000);
}

AppProcess::~AppProcess()
{
    // Asks politely first and kills only what still runs. A crash also gives -1, hence the second
    // look at whether it is running.
    if (isRunning() && terminate(10000) < 0 && isRunning()) {
        m_process.kill();
        m_process.waitForFinished(5000);
    }
}

int AppProcess::waitForExit(int timeoutMs)
{
    // Keeps this thread's event loop turning: the test may be the process's peer (its comm server). The limit
    // grows with the run's time factor, as an instrumented application quits more slowly.
    if (isRunning()) {
        QSignalSpy finished(&m_process, &QProcess::finished);
        // The process may end just as the limit runs out, so a failed wait counts as a timeout
        // only if it is still running.
        if (!finished.wait(testtime::scaledMs(timeoutMs)) && isRunning())
            return -1;
    }
    // Both a crash and a timeout give -1; only whether the process still runs tells them apart.
    return m_process.exitStatus() == QProcess::NormalExit ? m_process.exitCode() : -1;
}

int AppProcess::terminate(int timeoutMs)
{
    if (isRunning())
        m_process.terminate();
    return waitForExit(timeoutMs);
}

// The rclone servers that an application of this home started: they inherit its HOME.
QList<qint64> rclonesOf(const AppHome &home)
{
    QList<qint64> found;
    // Compared as a whole entry, so a home /tmp/a does not match a process of /tmp/ab.
    const QByteArray homeEntry = "HOME=" + QFile::encodeName(home.path());
    for (const QString &entry : QDir(u"/proc"_s).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool isPid = false;
        const qint64 pid = entry.toLongLong(&isPid);
        if (!isPid)
            continue;
        QFile commandLine(u"/proc/"_s + entry + u"/cmdline"_s);
        // Arguments in cmdline are separated by NUL bytes, and "rcd" must be one of them in full.
        // A process that ended since the listing fails to open and is skipped.
        if (!commandLine.open(QIODevice::ReadOnly) || !commandLine.readAll().split('\0').contains("rcd"))
            continue;
        QFile environment(u"/proc/"_s + entry + u"/environ"_s);
        if (environment.open(QIODevice::ReadOnly) && environment.readAll().split('\0').contains(homeEntry))
            found << pid;
    }
    return found;
}

// The remote-control target of the application's rclone, with the login its environment holds.
std::optional<RcTarget> appRcloneTarget(const AppHome &home, qint64 rclonePid)
{
    QFile environment(u"/proc/"_s + QString::number(rclonePid) + u"/environ"_s);
    if (!environment.open(QIODevice::ReadOnly))
        return std::nullopt;
    QByteArray user;
    QByteArray password;
    for (const QByteArray &entry : environment.readAll().split('\0')) {
        // Only the prefix is cut off, so a value that itself contains an equals sign stays whole.
        if (entry.startsWith("RCLONE_RC_USER="))
            user = entry.mid(int(qstrlen("RCLONE_RC_USER=")));
        if (entry.startsWith("RCLONE_RC_PASS="))
            password = entry.mid(int(qstrlen("RCLONE_RC_PASS=")));
    }
    if (user.isEmpty() || password.isEmpty())
        return std::nullopt;
    // The preference holds a JSON text. If it is missing or does not parse, the object is empty
    // and so is the address, but a target is still returned.
    const QJsonObject record
        = QJsonDocument::fromJson(home.preference(u"internalConnection"_s).toString().toUtf8()).object();
    RcTarget target;
    target.address = record.value(u"remoteAddress"_s).toString();
    // The form HTTP Basic authentication uses: "a:b" becomes "YTpi".
    target.credential = QByteArray(user + ':' + password).toBase64();
    return target;
}

QList<QVariantList> sqlRowsOf(const QString &file, const QString &statement, const QString &connectionName)
{
    QList<QVariantList> rows;
    {
        // The inner block ends the life of the query and the database handle before
        // removeDatabase, which Qt requires; otherwise it warns that the connection is still in
        // use. A failed open or statement gives an empty list, just like a statement without rows.
        auto db = QSqlDatabase::addDatabase(u"QSQLITE"_s, connectionName);
        db.setDatabaseName(file);
        if (db.open()) {
            QSqlQuery query(db);
            if (query.exec(statement)) {
                while (query.next()) {
                    QVariantList row;
                    for (int i = 0; i < query.record().count(); ++i)
                        row << query.value(i);
                    rows << row;
                }
            }
        }
    }
    QSqlDatabase::removeDatabase(connectionName);
    return rows;
}
