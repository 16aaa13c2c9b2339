#include "support/AppProcess.h"

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QSignalSpy>

using namespace Qt::Literals::StringLiterals;

AppHome::AppHome()
{
    m_environment = QProcessEnvironment::systemEnvironment();
    const QString home = m_dir.path();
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
    QFile::setPermissions(home + u"/run"_s, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QDir().mkpath(home + u"/tmp"_s);
}

QString AppHome::binaryPath()
{
    return QStringLiteral(VANTREL_BINARY_DIR) + u"/bin/vantrel"_s;
}

QString AppHome::configFile() const
{
    return m_dir.path() + u"/.config/Vantrel/Vantrel.ini"_s;
}

QString AppHome::dataFolder() const
{
    return m_dir.path() + u"/.local/share"_s;
}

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
    m_process.setProcessEnvironment(home.environment());
    m_process.setProcessChannelMode(QProcess::ForwardedChannels);
    m_process.start(AppHome::binaryPath(), arguments);
    m_process.waitForStarted(10000);
}

AppProcess::~AppProcess()
{
    if (isRunning() && terminate(10000) < 0 && isRunning()) {
        m_process.kill();
        m_process.waitForFinished(5000);
    }
}

int AppProcess::waitForExit(int timeoutMs)
{
    // Keeps this thread's event loop turning: the test may be the process's peer (its comm server).
    if (isRunning()) {
        QSignalSpy finished(&m_process, &QProcess::finished);
        if (!finished.wait(timeoutMs) && isRunning())
            return -1;
    }
    return m_process.exitStatus() == QProcess::NormalExit ? m_process.exitCode() : -1;
}

int AppProcess::terminate(int timeoutMs)
{
    if (isRunning())
        m_process.terminate();
    return waitForExit(timeoutMs);
}
