/*
 * Loads the application's settings into one state value and gives the texts, locales and sizes
 * that belong to its enumerations. Loading runs in a fixed order: plain values first, then the
 * rclone configuration password, then the other secrets, moving old copies into the secure storage
 * on the way. The settings table is expanded once for each job, so a new row reaches loading,
 * comparison and naming without further code here.
 */
#include "model/SettingsState.h"

#include "model/SettingsCodecs.h"
#include "util/AppLog.h"
#include "util/PreferenceStore.h"
#include "util/RemotePath.h"
#include "util/secure/CredentialStore.h"
#include "util/secure/SecureSharedPreferences.h"

#include <QSettings>

using namespace Qt::Literals::StringLiterals;

QString title(UILanguage language)
{
    switch (language) {
    case UILanguage::english:
        return u"English"_s;
    case UILanguage::korean:
        return u"한국어"_s;
    case UILanguage::french:
        return u"Français"_s;
    case UILanguage::german:
        return u"Deutsch"_s;
    case UILanguage::chineseSimplified:
        return u"简体中文"_s;
    case UILanguage::chineseTraditional:
        return u"繁體中文"_s;
    case UILanguage::japanese:
        return u"日本語"_s;
    case UILanguage::spanish:
        return u"Español"_s;
    case UILanguage::indonesian:
        return u"Bahasa Indonesia"_s;
    }
    return {};
}

QLocale localeOf(UILanguage language)
{
    switch (language) {
    case UILanguage::english:
        return QLocale(QLocale::English, QLocale::UnitedStates);
    case UILanguage::korean:
        return QLocale(QLocale::Korean, QLocale::SouthKorea);
    case UILanguage::french:
        return QLocale(QLocale::French, QLocale::France);
    case UILanguage::german:
        return QLocale(QLocale::German, QLocale::Germany);
    case UILanguage::chineseSimplified:
        return QLocale(QLocale::Chinese, QLocale::SimplifiedHanScript, QLocale::China);
    case UILanguage::chineseTraditional:
        return QLocale(QLocale::Chinese, QLocale::TraditionalHanScript, QLocale::Taiwan);
    case UILanguage::japanese:
        return QLocale(QLocale::Japanese, QLocale::Japan);
    case UILanguage::spanish:
        return QLocale(QLocale::Spanish, QLocale::Spain);
    case UILanguage::indonesian:
        return QLocale(QLocale::Indonesian, QLocale::Indonesia);
    }
    // A value outside the enumeration gets the locale that a default-constructed state holds.
    return QLocale(QLocale::English, QLocale::UnitedStates);
}

QString title(RcloneLogLevel level)
{
    // The stored "DEBUG" still reads back as debug, because enumByName compares both sides in
    // lower case.
    return enumName(level).toUpper();
}

QString label(NotificationSizeUnit unit)
{
    return unit == NotificationSizeUnit::megabytes ? u"MB"_s : u"GB"_s;
}

qint64 byteCount(NotificationSizeUnit unit)
{
    // Units are binary: one gigabyte is 1024 * 1024 * 1024 = 1073741824 bytes.
    return unit == NotificationSizeUnit::megabytes ? qint64(1024) * 1024 : qint64(1024) * 1024 * 1024;
}

QString defaultRcloneLogFolder()
{
    return getDefaultLogFolderPath();
}

QString settingName(SettingKey key)
{
    switch (key) {
// Each row becomes one case that returns its field name as text, so SettingKey::themeMode gives
// "themeMode".
#define VANTREL_KEY_NAME(Type, name, Setter, dflt, Codec, Norm, key)                                                   \
    case SettingKey::name:                                                                                             \
        return QStringLiteral(#name);
        VANTREL_SETTINGS_FIELDS(VANTREL_KEY_NAME)
#undef VANTREL_KEY_NAME
    }
    return {};
}

QList<SettingKey> changedSettingKeys(const SettingsState &before, const SettingsState &after)
{
    QList<SettingKey> keys;
// The second condition can hold only in the uiLanguage row, so two states that differ in nothing
// but the locale give just that key. Rows are compared one after the other, which keeps the result
// in table order.
#define VANTREL_COMPARE_FIELD(Type, name, Setter, dflt, Codec, Norm, key)                                              \
    if (!(before.name == after.name)                                                                                   \
        || (SettingKey::name == SettingKey::uiLanguage && !(before.locale == after.locale)))                           \
        keys.append(SettingKey::name);
    VANTREL_SETTINGS_FIELDS(VANTREL_COMPARE_FIELD)
#undef VANTREL_COMPARE_FIELD
    return keys;
}

namespace {

// Must equal the key that the table gives rcloneConfigPassword, or the loop in
// createFromPreferences would no longer skip it.
const QString configPasswordKey = u"vtrel.rcloneConfigPassword"_s;

template<typename Codec, typename T>
void loadPlain(const QSettings &preferences, QLatin1StringView key, T &field, const T &fallback)
{
    // For a secure codec the body is empty, so the field keeps its default until the secrets are
    // read.
    if constexpr (!Codec::secure) {
        const QString name(key);
        // An absent key is handled apart from a stored one: a log folder stored as an empty text
        // stays empty, while a missing key gives the default folder.
        if (!preferences.contains(name)) {
            if constexpr (std::is_same_v<Codec, settingscodec::LogFolder>)
                field = defaultRcloneLogFolder();
            else
                field = fallback;
            return;
        }
        // A stored value that the codec can't read counts as the default: an smtpPort of "abc"
        // becomes 587, while "25" becomes 25.
        field = Codec::template read<T>(preferences.value(name)).value_or(fallback);
    }
}

// Rows that are not secure add nothing. A secure row has to be a QString, as another type would
// not be collected and so not loaded.
template<typename Codec, typename T>
void collectSecret(QList<std::pair<QString, QString *>> &secrets, QLatin1StringView key, T &field)
{
    if constexpr (Codec::secure && std::is_same_v<T, QString>)
        secrets.append({ QString(key), &field });
}

void removePlain(QSettings &preferences, const QString &key)
{
    // A key that is not there causes no warning. A failed removal is only logged, and the caller
    // goes on with the value it has.
    if (preferences.contains(key) && !PreferenceStore::remove(preferences, key))
        appLogWarning(u"Could not remove the plain copy of %1 from the preference file"_s.arg(key));
}

// A secret kept in the plain store by an earlier version moves into the secure storage. The plain
// copy goes only after the secure storage has taken it, so a failed write loses nothing.
QCoro::Task<QString> carryOverSecret(QSettings *preferences, SecureSharedPreferences *secure, QString key)
{
    const std::optional<QString> secured = co_await secure->getString(key);
    // A secure value that is not empty wins over the plain copy, which is then dropped. An empty
    // one counts as missing, so a plain copy can still take its place.
    if (secured && !secured->isEmpty()) {
        removePlain(*preferences, key);
        co_return *secured;
    }
    const QString plain = preferences->value(key).toString();
    if (plain.isEmpty())
        co_return QString();
    const bool moved = co_await secure->setString(key, plain);
    if (moved)
        removePlain(*preferences, key);
    else
        appLogWarning(u"Could not move %1 into the secure storage; it stays where it was"_s.arg(key));
    // The value is returned even when the move failed, so the setting works in this run; the copy
    // left behind lets the next load try again.
    co_return plain;
}

// The rclone configuration password may still sit in the system's credential store or in plain
// form; either copy replaces the secure one, and leaves its old place once the secure one is written.
QCoro::Task<std::optional<QString>> migrateConfigPassword(QSettings *preferences, SecureSharedPreferences *secure)
{
    const CredentialRead fromStore = co_await secure->credentialStore().read(configPasswordKey);
    if (fromStore.status == CredentialStatus::Ok) {
        const bool secured = co_await secure->setString(configPasswordKey, fromStore.value);
        if (secured) {
            // Both old copies have to go. They are looked at before the secure storage, so one
            // left behind would replace a newer password at the next load.
            co_await secure->credentialStore().remove(configPasswordKey);
            removePlain(*preferences, configPasswordKey);
        } else {
            appLogWarning(u"Could not move %1 into the secure storage; it stays where it was"_s.arg(configPasswordKey));
        }
        co_return fromStore.value;
    }
    const QString plain = preferences->value(configPasswordKey).toString();
    if (!plain.isEmpty()) {
        const bool secured = co_await secure->setString(configPasswordKey, plain);
        if (secured)
            removePlain(*preferences, configPasswordKey);
        else
            appLogWarning(u"Could not move %1 into the secure storage; it stays where it was"_s.arg(configPasswordKey));
        co_return plain;
    }
    // Reached when neither old place holds a password, as after a completed move.
    co_return co_await secure->getString(configPasswordKey);
}

} // namespace

// Both pointers are used again after the task has been suspended, so the two stores must outlive
// it.
QCoro::Task<SettingsState> SettingsState::createFromPreferences(QSettings *preferences, SecureSharedPreferences *secure)
{
    SettingsState state;

#define VANTREL_LOAD_PLAIN(Type, name, Setter, dflt, Codec, Norm, key)                                                 \
    loadPlain<settingscodec::Codec, Type>(*preferences, VANTREL_SETTING_KEY(name, key), state.name, dflt);
    VANTREL_SETTINGS_FIELDS(VANTREL_LOAD_PLAIN)
#undef VANTREL_LOAD_PLAIN
    state.locale = localeOf(state.uiLanguage);

    state.rcloneConfigPassword = (co_await migrateConfigPassword(preferences, secure)).value_or(QString());

    // The pointers lead into state, which lives in the coroutine's frame, so they stay valid while
    // the loop below waits for each secret.
    QList<std::pair<QString, QString *>> secrets;
#define VANTREL_COLLECT_SECRET(Type, name, Setter, dflt, Codec, Norm, key)                                             \
    collectSecret<settingscodec::Codec, Type>(secrets, VANTREL_SETTING_KEY(name, key), state.name);
    VANTREL_SETTINGS_FIELDS(VANTREL_COLLECT_SECRET)
#undef VANTREL_COLLECT_SECRET
    for (qsizetype i = 0; i < secrets.size(); ++i) {
        const QString key = secrets.at(i).first;
        // This password already has its value. carryOverSecret prefers the secure copy, so after a
        // failed move it could put an older password back and remove the plain copy.
        if (key != configPasswordKey)
            *secrets.at(i).second = co_await carryOverSecret(preferences, secure, key);
    }
    co_return state;
}
