#pragma once

#include <QLatin1StringView>
#include <QList>
#include <QLocale>
#include <QString>
#include <QStringList>

#include <array>
#include <initializer_list>
#include <optional>

#include <qcoro/qcorotask.h>

class QSettings;
class SecureSharedPreferences;

// ---- enumerations of the settings, with their stored forms -------------------------------------

enum class UILanguage {
    english,
    korean,
    french,
    german,
    chineseSimplified,
    chineseTraditional,
    japanese,
    spanish,
    indonesian,
};

enum class ExplorerViewLayout { horizontal, vertical };

enum class NotificationSizeUnit { megabytes, gigabytes };

enum class EmailServiceType { ownSmtp, vantrelRelay };

enum class RcloneLogLevel { debug, info, notice, error };

enum class ThemeMode { system, light, dark };

// Every value of an enumeration, in index order, and the name of each value.
template<typename E> struct EnumInfo;

#define VANTREL_ENUM_INFO(Enum, ...)                                                                                   \
    template<> struct EnumInfo<Enum>                                                                                   \
    {                                                                                                                  \
        static constexpr std::array<const char *, std::initializer_list<const char *> { __VA_ARGS__ }.size()> names {  \
            __VA_ARGS__                                                                                                \
        };                                                                                                             \
    };

VANTREL_ENUM_INFO(UILanguage, "english", "korean", "french", "german", "chineseSimplified", "chineseTraditional",
                  "japanese", "spanish", "indonesian")
VANTREL_ENUM_INFO(ExplorerViewLayout, "horizontal", "vertical")
VANTREL_ENUM_INFO(NotificationSizeUnit, "megabytes", "gigabytes")
VANTREL_ENUM_INFO(EmailServiceType, "ownSmtp", "vantrelRelay")
VANTREL_ENUM_INFO(RcloneLogLevel, "debug", "info", "notice", "error")
VANTREL_ENUM_INFO(ThemeMode, "system", "light", "dark")
#undef VANTREL_ENUM_INFO

template<typename E> QList<E> enumValues()
{
    QList<E> values;
    for (int i = 0; i < int(EnumInfo<E>::names.size()); ++i)
        values.append(E(i));
    return values;
}

template<typename E> QString enumName(E value)
{
    return QString::fromLatin1(EnumInfo<E>::names[size_t(value)]);
}

// The first of values whose name equals name when both are put in lower case; nothing when name is
// absent or matches none.
template<typename E> std::optional<E> enumByName(const QList<E> &values, const std::optional<QString> &name)
{
    if (!name)
        return std::nullopt;
    const QString wanted = name->toLower();
    for (E value : values) {
        if (enumName(value).toLower() == wanted)
            return value;
    }
    return std::nullopt;
}

// The text of the language's entry in the settings dialog's language list, and its locale.
QString title(UILanguage language);
QLocale localeOf(UILanguage language);
// The level as rclone's log-level flag writes it ("DEBUG", ...); also its stored form.
QString title(RcloneLogLevel level);
// Label and size of the unit of the notice-mail threshold.
QString label(NotificationSizeUnit unit);
qint64 byteCount(NotificationSizeUnit unit);

// The folder of rclone's log file when the user has not chosen one: the user's Documents folder
// (getDefaultLogFolderPath).
QString defaultRcloneLogFolder();

// ---- the settings table ------------------------------------------------------------------------
//
// One row per stored setting: type, field name, setter suffix (update<Suffix>), default, how it is
// stored, how its setter normalises a new value, and the preference key when it is not
// "vtrel." followed by the field name. State, loader, setters and their writes are all made from
// this table. Stored forms: Plain (the store's own bool/int/text/list), Index, Name, Title (enums),
// Argb (a 32-bit colour as an integer), Secure (the secure storage), LogFolder (plain text whose
// absent key means the Documents folder).
#define VANTREL_SETTINGS_FIELDS(X)                                                                                     \
    X(bool, notifyJobCompletion, NotifyJobCompletion, false, Plain, asIs, "")                                          \
    X(EmailServiceType, emailServiceType, EmailServiceType, EmailServiceType::ownSmtp, Name, asIs, "")                 \
    X(QString, smtpHost, SmtpHost, QString(), Plain, asIs, "")                                                         \
    X(int, smtpPort, SmtpPort, 587, Plain, port0, "")                                                                  \
    X(QString, smtpUsername, SmtpUsername, QString(), Plain, asIs, "")                                                 \
    X(QString, smtpFromAddress, SmtpFromAddress, QString(), Plain, asIs, "")                                           \
    X(QString, smtpPassword, SmtpPassword, QString(), Secure, asIs, "")                                                \
    X(QStringList, notificationRecipients, NotificationRecipients, QStringList(), Plain, recipients, "")               \
    X(int, notifyOnlyForJobsLargerThan, NotifyOnlyForJobsLargerThan, 0, Plain, nonNegative, "")                        \
    X(NotificationSizeUnit, notifyOnlyForJobsUnit, NotifyOnlyForJobsUnit, NotificationSizeUnit::gigabytes, Index,      \
      asIs, "")                                                                                                        \
    X(bool, launchAtLogin, LaunchAtLogin, false, Plain, asIs, "")                                                      \
    X(UILanguage, uiLanguage, UILanguage, UILanguage::english, Index, asIs, "")                                        \
    X(ExplorerViewLayout, explorerViewLayout, ExplorerViewLayout, ExplorerViewLayout::horizontal, Index, asIs, "")     \
    X(QString, localRcloneLocation, LocalRcloneLocation, QString(), Plain, asIs, "vtrel.rcloneLocation")               \
    X(QString, localRcloneConfigLocation, LocalRcloneConfigLocation, QString(), Plain, asIs,                           \
      "vtrel.rcloneConfigLocation")                                                                                    \
    X(QString, defaultDownloadFolder, DefaultDownloadFolder, QString(), Plain, asIs, "")                               \
    X(QString, defaultUploadFolder, DefaultUploadFolder, QString(), Plain, asIs, "")                                   \
    X(bool, confirmDragAndDrop, ConfirmDragAndDrop, true, Plain, asIs, "")                                             \
    X(bool, showComparisonCompleted, ShowComparisonCompleted, true, Plain, asIs, "")                                   \
    X(bool, confirmDeleteFilesCompare, ConfirmDeleteFilesCompare, true, Plain, asIs, "")                               \
    X(bool, showSyncCompletedNotification, ShowSyncCompletionNotification, true, Plain, asIs,                          \
      "vtrel.showSyncCompletionNotification")                                                                          \
    X(bool, showNetworkErrorDialog, ShowNetworkErrorDialog, true, Plain, asIs, "")                                     \
    X(bool, dropboxExcludeDotFiles, DropboxExcludeDotFiles, false, Plain, asIs, "")                                    \
    X(bool, icloudAutoSyncOnTabActivation, IcloudAutoSyncOnTabActivation, true, Plain, asIs, "")                       \
    X(quint32, themeColor, ThemeColor, 0xFF2196F3u, Argb, asIs, "")                                                    \
    X(ThemeMode, themeMode, ThemeMode, ThemeMode::system, Name, asIs, "")                                              \
    X(bool, showDownloadJobs, ShowDownloadJobs, true, Plain, asIs, "")                                                 \
    X(bool, showUploadJobs, ShowUploadJobs, true, Plain, asIs, "")                                                     \
    X(bool, showSyncJobs, ShowSyncJobs, true, Plain, asIs, "")                                                         \
    X(bool, showJobStateLog, ShowJobStateLog, true, Plain, asIs, "")                                                   \
    X(QString, rcloneLogFolder, RcloneLogFolder, QString(), LogFolder, asIs, "")                                       \
    X(QString, rcloneLogFileName, RcloneLogFileName, QStringLiteral("rclone.log"), Plain, asIs, "")                    \
    X(QString, rcloneGlobalFlags, RcloneGlobalFlags, QStringLiteral("--s3-directory-markers"), Plain, asIs, "")        \
    X(QString, rcloneConfigPassword, RcloneConfigPassword, QString(), Secure, asIs, "")                                \
    X(RcloneLogLevel, rcloneLogLevel, RcloneLogLevel, RcloneLogLevel::notice, Title, asIs, "")                         \
    X(bool, rcloneLogEnabled, RcloneLogEnabled, false, Plain, asIs, "")                                                \
    X(bool, killRcloneWithApp, KillRcloneWithApp, true, Plain, asIs, "")                                               \
    X(bool, startMinimized, StartMinimized, false, Plain, asIs, "")                                                    \
    X(bool, autoDetectSynologyNAS, AutoDetectSynologyNAS, true, Plain, asIs, "")                                       \
    X(QString, databaseFolder, DatabaseFolder, QString(), Plain, asIs, "")                                             \
    X(bool, showRcloneHelp, ShowRcloneHelp, true, Plain, asIs, "")                                                     \
    X(bool, telegramNotifyEnabled, TelegramNotifyEnabled, false, Plain, asIs, "")                                      \
    X(QString, telegramToken, TelegramToken, QString(), Secure, asIs, "")                                              \
    X(QString, telegramChatId, TelegramChatId, QString(), Plain, asIs, "")                                             \
    X(bool, slackNotifyEnabled, SlackNotifyEnabled, false, Plain, asIs, "")                                            \
    X(QString, slackAppToken, SlackAppToken, QString(), Secure, asIs, "")                                              \
    X(QString, slackBotToken, SlackBotToken, QString(), Secure, asIs, "")                                              \
    X(QString, slackUserId, SlackUserId, QString(), Plain, asIs, "")                                                   \
    X(bool, discordNotifyEnabled, DiscordNotifyEnabled, false, Plain, asIs, "")                                        \
    X(QString, discordBotToken, DiscordBotToken, QString(), Secure, asIs, "")                                          \
    X(QString, discordUserId, DiscordUserId, QString(), Plain, asIs, "")                                               \
    X(QString, discordApplicationId, DiscordApplicationId, QString(), Plain, asIs, "")                                 \
    X(bool, webServerEnabled, WebServerEnabled, false, Plain, asIs, "")                                                \
    X(int, webServerPort, WebServerPort, 8580, Plain, port1, "")                                                       \
    X(QString, webServerUsername, WebServerUsername, QStringLiteral("admin"), Plain, asIs, "")                         \
    X(QString, webServerPassword, WebServerPassword, QString(), Secure, asIs, "")                                      \
    X(bool, webServerAllowRemoteAccess, WebServerAllowRemoteAccess, false, Plain, asIs, "")

// One key per row of the settings table, named after its field; what SettingsController names when it
// tells which setting changed.
enum class SettingKey {
#define VANTREL_DECLARE_KEY(Type, name, Setter, dflt, Codec, Norm, key) name,
    VANTREL_SETTINGS_FIELDS(VANTREL_DECLARE_KEY)
#undef VANTREL_DECLARE_KEY
};

// Seen by tests: the changed settings a test lists by their field names, which read better than numbers when a case
// fails.
// The field name of a key ("themeMode").
QString settingName(SettingKey key);

// The preference key of a row: its own key, or "vtrel." followed by the field name.
#define VANTREL_SETTING_KEY(name, key) QLatin1StringView(sizeof(key) > 1 ? key : "vtrel." #name)

// The application's configuration: one immutable value with every user setting, read from the
// preference store and the secure storage at start and replaced as a whole on every change
// (SettingsController). The default-constructed state is the state before the first load.
struct SettingsState
{
#define VANTREL_DECLARE_FIELD(Type, name, Setter, dflt, Codec, Norm, key) Type name = dflt;
    VANTREL_SETTINGS_FIELDS(VANTREL_DECLARE_FIELD)
#undef VANTREL_DECLARE_FIELD
    // Not stored: follows uiLanguage.
    QLocale locale = QLocale(QLocale::English, QLocale::UnitedStates);

    // Reads every setting, carrying secrets out of the plain store into the secure storage and the
    // rclone configuration password out of the system's credential store. A secret leaves its old
    // place only once the secure storage has taken it.
    static QCoro::Task<SettingsState> createFromPreferences(QSettings *preferences, SecureSharedPreferences *secure);

    bool operator==(const SettingsState &) const = default;
};

// The keys whose fields differ between two states, in table order. The locale counts as part of
// uiLanguage, which it follows.
QList<SettingKey> changedSettingKeys(const SettingsState &before, const SettingsState &after);
