#pragma once

#include "model/SettingsState.h"

#include <QObject>
#include <QVariant>

#include <qcoro/qcorotask.h>

class QSettings;
class SecureSharedPreferences;

// Owns the current SettingsState of this window process and is the only way to change it: one
// setter per setting replaces the state at once (listeners hear changed() and settingChanged()
// before the write reaches the store) and starts the write of that one setting. A setter given the
// current value does nothing. A failed write is logged; the state keeps the new value for this run.
// A view listens to settingChanged() for the settings it shows rather than to changed().
//
// One instance per process (instance()), made by the process entry before the first view and never
// destroyed; tests make their own over stores of their own. UI thread only.
class SettingsController : public QObject
{
    Q_OBJECT

public:
    // The process-wide controller. The first call makes it over the given stores; later calls
    // answer it and ignore their arguments.
    static SettingsController &instance(QSettings *preferences = nullptr, SecureSharedPreferences *secure = nullptr);
    // Whether the process-wide controller has been made (core code run without a process entry, as in
    // tests, reads the defaults instead).
    static bool hasInstance();

    SettingsController(QSettings &preferences, SecureSharedPreferences &secure, QObject *parent = nullptr);

    const SettingsState &state() const { return m_state; }
    void setState(const SettingsState &state);

    // Replaces the state with the one read from the stores, then asks for the interface language of
    // the state (languageSwitchRequested).
    QCoro::Task<> loadSettings();

    // Write one plain value (bool, int, text, text list) or one secret; answer whether it was stored.
    QCoro::Task<bool> saveSetting(QString key, QVariant value);
    QCoro::Task<bool> saveSecureSetting(QString key, QString text);

    QString rcloneConfigPassword() const { return m_state.rcloneConfigPassword; }

    // Puts most settings back to their defaults, each through its setter; chat tokens other than
    // Discord's, the web server and the confirmations stay as they are.
    void restoreAll();

#define VANTREL_DECLARE_SETTER(Type, name, Setter, dflt, Codec, Norm, key) void update##Setter(Type value);
    VANTREL_SETTINGS_FIELDS(VANTREL_DECLARE_SETTER)
#undef VANTREL_DECLARE_SETTER

Q_SIGNALS:
    // After every replacement of the state.
    void changed();
    // After changed(), once for each setting whose value the replacement changed.
    void settingChanged(SettingKey key);
    // The interface should now speak this locale (after a load and after a change of language).
    void languageSwitchRequested(const QLocale &locale);

private:
    template<typename Codec, typename T> void apply(T SettingsState::*field, QLatin1StringView key, T value);

    QSettings &m_preferences;
    SecureSharedPreferences &m_secure;
    SettingsState m_state;
};
