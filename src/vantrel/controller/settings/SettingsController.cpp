/*
 * Holds the settings in memory and passes each change to the listeners and then to a store. A
 * generated setter normalises its value and calls apply(), which replaces the state through
 * setState() and starts the write to the preferences or the secure storage, as the setting's codec
 * says. Loading goes through setState() alone, so it notifies listeners without writing anything
 * back. Values given to setState() directly are neither normalised nor stored.
 */
#include "controller/settings/SettingsController.h"

#include "model/SettingsCodecs.h"
#include "util/AppLog.h"
#include "util/PreferenceStore.h"
#include "util/secure/SecureSharedPreferences.h"

#include <QSettings>

#include <algorithm>

using namespace Qt::Literals::StringLiterals;

// How setters normalise their value before comparing it; named in the settings table.
namespace settingsnormalise {
namespace {

template<typename T> T asIs(T value)
{
    return value;
}

// Keeps 0 as a valid value, unlike port1(): -5 becomes 0 and 70000 becomes 65535.
int port0(int port)
{
    return std::clamp(port, 0, 65535);
}

// The lowest result is 1, so 0 becomes 1.
int port1(int port)
{
    return std::clamp(port, 1, 65535);
}

int nonNegative(int value)
{
    return std::max(value, 0);
}

// Trims the entries, drops empty ones and keeps the first of equal ones in their original order: "
// a ", "b", "a", "" gives "a", "b". The comparison is case-sensitive, so "A" and "a" both stay.
QStringList recipients(const QStringList &list)
{
    QStringList result;
    for (const QString &entry : list) {
        const QString trimmed = entry.trimmed();
        if (!trimmed.isEmpty() && !result.contains(trimmed))
            result.append(trimmed);
    }
    return result;
}

} // namespace
} // namespace settingsnormalise

namespace {

// Set by instance() alone: a controller constructed directly leaves it null, and hasInstance()
// stays false.
SettingsController *g_instance = nullptr;

} // namespace

bool SettingsController::hasInstance()
{
    return g_instance != nullptr;
}

// The first call must pass both stores, which the assertion checks in debug builds only. The
// controller keeps references to them and is never deleted, so they have to live as long as it is
// used.
SettingsController &SettingsController::instance(QSettings *preferences, SecureSharedPreferences *secure)
{
    SettingsController *&controller = g_instance;
    if (!controller) {
        Q_ASSERT(preferences && secure);
        controller = new SettingsController(*preferences, *secure);
    }
    return *controller;
}

SettingsController::SettingsController(QSettings &preferences, SecureSharedPreferences &secure, QObject *parent)
    : QObject(parent)
    , m_preferences(preferences)
    , m_secure(secure)
{
}

void SettingsController::setState(const SettingsState &state)
{
    if (state == m_state)
        return;
    // Worked out before anyone hears of it: a listener may replace the state again.
    const QList<SettingKey> keys = changedSettingKeys(m_state, state);
    // Assigned before the signals, so that a listener reading state() already sees the new values.
    m_state = state;
    Q_EMIT changed();
    // The keys are those of this replacement. If a listener replaced the state again in the
    // meantime, its signals have already gone out and state() is newer than this list, so a
    // listener should read the current value from state().
    for (SettingKey key : keys)
        Q_EMIT settingChanged(key);
}

QCoro::Task<> SettingsController::loadSettings()
{
    // The state stays as it was until the read has finished; a setter used in the meantime is
    // overwritten in memory by what was read.
    setState(co_await SettingsState::createFromPreferences(&m_preferences, &m_secure));
    Q_EMIT languageSwitchRequested(m_state.locale);
}

QCoro::Task<bool> SettingsController::saveSetting(QString key, QVariant value)
{
    // Only these kinds are written; another kind answers false without a log line. The body never
    // suspends and a QCoro task starts at once, so the write has been tried by the time the call
    // returns.
    switch (value.typeId()) {
    case QMetaType::Bool:
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::QString:
    case QMetaType::QStringList:
        break;
    default:
        co_return false;
    }
    if (PreferenceStore::write(m_preferences, key, value))
        co_return true;
    appLogError(u"Could not save the setting %1: the preference file could not be written"_s.arg(key));
    co_return false;
}

QCoro::Task<bool> SettingsController::saveSecureSetting(QString key, QString text)
{
    // The answer is taken into a variable first: GCC 12 never frees the frame of a coroutine that returns
    // from the branch of an if whose condition is a co_await.
    const bool saved = co_await m_secure.setString(key, text);
    if (saved)
        co_return true;
    appLogError(u"Could not save the setting %1 in the secure storage"_s.arg(key));
    co_return false;
}

// The value arrives normalised, so the comparison is with what would be stored: a port of 70000
// clamped to 65535 does nothing when 65535 is already set.
template<typename Codec, typename T>
void SettingsController::apply(T SettingsState::*field, QLatin1StringView key, T value)
{
    if (m_state.*field == value)
        return;
    // Changed on a copy, since setState() needs the old and the new state side by side to find the
    // keys that differ.
    SettingsState next = m_state;
    next.*field = value;
    // The locale is derived from the language and must change in the same replacement, or
    // listeners would see a new language with the old locale.
    if constexpr (std::is_same_v<T, UILanguage>)
        next.locale = localeOf(value);
    setState(next);
    // Started, not awaited: the task runs on by itself and logs its own failure.
    if constexpr (Codec::secure)
        saveSecureSetting(QString(key), Codec::template stored<T>(value).toString());
    else
        saveSetting(QString(key), Codec::template stored<T>(value));
    if constexpr (std::is_same_v<T, UILanguage>)
        Q_EMIT languageSwitchRequested(m_state.locale);
}

// Defines one setter for each row of the settings table, from which the header declares them too.
// A row names the state field, the codec, the store key and a function of settingsnormalise, so a
// new way to normalise has to be added there first.
#define VANTREL_DEFINE_SETTER(Type, name, Setter, dflt, Codec, Norm, key)                                              \
    void SettingsController::update##Setter(Type value)                                                                \
    {                                                                                                                  \
        apply<settingscodec::Codec, Type>(&SettingsState::name, VANTREL_SETTING_KEY(name, key),                        \
                                          settingsnormalise::Norm(value));                                             \
    }
VANTREL_SETTINGS_FIELDS(VANTREL_DEFINE_SETTER)
#undef VANTREL_DEFINE_SETTER

void SettingsController::restoreAll()
{
    // The list is kept by hand: a new row in the settings table is not restored until its setter
    // is called here. Each setter compares for itself, so settings already at their default cause
    // no signal and no write. The log folder is the one value taken from a function rather than
    // from the default state.
    const SettingsState defaults;
    updateUILanguage(defaults.uiLanguage);
    updateLaunchAtLogin(defaults.launchAtLogin);
    updateExplorerViewLayout(defaults.explorerViewLayout);
    updateLocalRcloneLocation(defaults.localRcloneLocation);
    updateLocalRcloneConfigLocation(defaults.localRcloneConfigLocation);
    updateDefaultDownloadFolder(defaults.defaultDownloadFolder);
    updateDefaultUploadFolder(defaults.defaultUploadFolder);
    updateThemeColor(defaults.themeColor);
    updateThemeMode(defaults.themeMode);
    updateShowDownloadJobs(defaults.showDownloadJobs);
    updateShowUploadJobs(defaults.showUploadJobs);
    updateShowSyncJobs(defaults.showSyncJobs);
    updateShowJobStateLog(defaults.showJobStateLog);
    updateRcloneLogFolder(defaultRcloneLogFolder());
    updateRcloneLogFileName(defaults.rcloneLogFileName);
    updateRcloneGlobalFlags(defaults.rcloneGlobalFlags);
    updateRcloneConfigPassword(defaults.rcloneConfigPassword);
    updateRcloneLogLevel(defaults.rcloneLogLevel);
    updateRcloneLogEnabled(defaults.rcloneLogEnabled);
    updateKillRcloneWithApp(defaults.killRcloneWithApp);
    updateStartMinimized(defaults.startMinimized);
    updateAutoDetectSynologyNAS(defaults.autoDetectSynologyNAS);
    updateDatabaseFolder(defaults.databaseFolder);
    updateShowRcloneHelp(defaults.showRcloneHelp);
    updateNotifyJobCompletion(defaults.notifyJobCompletion);
    updateEmailServiceType(defaults.emailServiceType);
    updateSmtpHost(defaults.smtpHost);
    updateSmtpPort(defaults.smtpPort);
    updateSmtpUsername(defaults.smtpUsername);
    updateSmtpFromAddress(defaults.smtpFromAddress);
    updateSmtpPassword(defaults.smtpPassword);
    updateNotificationRecipients(defaults.notificationRecipients);
    updateNotifyOnlyForJobsLargerThan(defaults.notifyOnlyForJobsLargerThan);
    updateNotifyOnlyForJobsUnit(defaults.notifyOnlyForJobsUnit);
    updateDiscordNotifyEnabled(defaults.discordNotifyEnabled);
    updateDiscordBotToken(defaults.discordBotToken);
    updateDiscordUserId(defaults.discordUserId);
    updateDiscordApplicationId(defaults.discordApplicationId);
}
