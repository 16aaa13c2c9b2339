#pragma once

#include "controller/settings/SettingsController.h"
#include "support/FakeCredentialStore.h"
#include "support/RunTask.h"
#include "support/TestDir.h"
#include "util/AppLog.h"
#include "util/PreferenceStore.h"
#include "util/RemotePath.h"
#include "util/secure/SecureSharedPreferences.h"

#include <QFile>
#include <QSettings>

#include <algorithm>
#include <memory>

// A preference file in a temporary folder with its secure storage over an in-memory credential
// store, and helpers to lay out and read back what is stored.
struct SettingsFixture
{
    TestDir dir;
    QString file = dir.filePath(QStringLiteral("Vantrel.ini"));
    std::unique_ptr<QSettings> preferences;
    FakeCredentialStore credentials;
    std::unique_ptr<SecureSharedPreferences> secure;
    // The file as the secure storage's set-up left it (it records where its key lives), before any
    // step of a test.
    QByteArray setUpText;

    // Starts from the given INI text (the file as an earlier run or a user left it).
    explicit SettingsFixture(const QByteArray &ini = {})
    {
        if (!ini.isEmpty())
            dir.createFile(QStringLiteral("Vantrel.ini"), "[General]\n" + ini);
        preferences = PreferenceStore::open(file);
        secure = std::make_unique<SecureSharedPreferences>(*preferences, credentials);
        runTask(securestorage::detail::_initialize(*secure));
        setUpText = fileText();
    }

    std::optional<SettingsState> load()
    {
        return runTask(SettingsState::createFromPreferences(preferences.get(), secure.get()));
    }

    std::optional<QString> secret(const QString &key) { return runTask(secure->getString(key)).value(); }
    void setSecret(const QString &key, const QString &value) { runTask(secure->setString(key, value)); }

    // What the file on disk holds, read by a handle of its own.
    QVariant onDisk(const QString &key) const
    {
        QSettings reader(file, QSettings::IniFormat);
        return reader.value(key);
    }
    // Every key on disk but the secure storage's record of where its key lives.
    QStringList keysOnDisk() const
    {
        QSettings reader(file, QSettings::IniFormat);
        QStringList keys = reader.allKeys();
        keys.removeAll(SecureSharedPreferences::keyInCredentialStoreKey);
        return keys;
    }
    QByteArray fileText() const
    {
        QFile f(file);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
};

inline bool appLogHas(const QString &level, const QString &part)
{
    const auto entries = AppLogger::instance().entries();
    return std::any_of(entries.begin(), entries.end(),
                       [&](const AppLogEntry &e) { return e.level == level && e.message.contains(part); });
}

template<typename T> QVariant asVariant(const T &value)
{
    if constexpr (std::is_enum_v<T>)
        return int(value);
    else if constexpr (std::is_same_v<T, quint32>)
        return qlonglong(value);
    else
        return QVariant::fromValue(value);
}

// Any field of the state by name, enumerations as their index, for tables of cases.
inline QVariant fieldValue(const SettingsState &state, const QString &name)
{
#define VANTREL_FIELD_VALUE(Type, field, Setter, dflt, Codec, Norm, key)                                               \
    if (name == QLatin1StringView(#field))                                                                             \
        return asVariant(state.field);
    VANTREL_SETTINGS_FIELDS(VANTREL_FIELD_VALUE)
#undef VANTREL_FIELD_VALUE
    return {};
}
