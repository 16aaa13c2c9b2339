#pragma once

// A fresh home for an application started by a benchmark: its settings, data, cache and runtime folders inside
// a temporary folder, no session bus, and its preferences written before it starts.

#include <QDir>
#include <QFile>
#include <QProcessEnvironment>
#include <QSettings>
#include <QTemporaryDir>
#include <QVariant>

inline QProcessEnvironment freshHome(const QTemporaryDir &dir)
{
    using namespace Qt::Literals::StringLiterals;
    auto env = QProcessEnvironment::systemEnvironment();
    const QString home = dir.path();
    env.insert(u"HOME"_s, home);
    env.insert(u"XDG_CONFIG_HOME"_s, home + u"/.config"_s);
    env.insert(u"XDG_DATA_HOME"_s, home + u"/.local/share"_s);
    env.insert(u"XDG_CACHE_HOME"_s, home + u"/.cache"_s);
    env.insert(u"XDG_RUNTIME_DIR"_s, home + u"/run"_s);
    env.insert(u"DBUS_SESSION_BUS_ADDRESS"_s, u"unix:path="_s + home + u"/no-bus"_s);
    QDir().mkpath(home + u"/run"_s);
    QFile::setPermissions(home + u"/run"_s, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    return env;
}

inline QString homePreferencesFile(const QTemporaryDir &dir)
{
    using namespace Qt::Literals::StringLiterals;
    return dir.path() + u"/.config/Vantrel/Vantrel.ini"_s;
}

inline void setPreference(const QTemporaryDir &dir, const QString &key, const QVariant &value)
{
    QSettings store(homePreferencesFile(dir), QSettings::IniFormat);
    store.setValue(key, value);
}
