/*
 * Calls the settings controller's setters, loading and reset against the fixture's preferences and
 * secure storage, then compares three results: the state in memory, the keys and text in the
 * settings file, and the signals sent. A test builds its own ControllerFixture and expects to
 * start without stored keys. Spies on changed and settingChanged are attached after loading, so
 * that what loading sends stays out of the counts; languageSwitch attaches its spy earlier on
 * purpose. Tables hand setter calls to the tests as std::function values. Where a value has to
 * outlive the controller, a second one is loaded over the same two stores.
 */
#include "support/SettingsFixture.h"

#include <QDir>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>

#include <functional>

using namespace Qt::Literals::StringLiterals;

using Action = std::function<void(SettingsController &)>;
// Lets a setter call travel inside a QVariant, which is how addColumn and QFETCH pass a table cell
// to a test.
Q_DECLARE_METATYPE(Action)
Q_DECLARE_METATYPE(SettingKey)

namespace {

// A value of the field's type that differs from the given one and that the setter keeps as it is.
template<typename T> T otherValue(const T &value)
{
    // The result must survive clamping and normalising, or the setter would see no change. Enums
    // step to the next value and wrap: with three names, 2 becomes (2 + 1) % 3 = 0, which relies
    // on values that run from 0 without gaps and on at least two names. The added recipient is
    // already trimmed and not empty, so it is kept. A colour flips its lowest bit, 0xFF000000 to
    // 0xFF000001. Numbers grow by one, which would fail for a field already at its upper limit.
    if constexpr (std::is_same_v<T, bool>)
        return !value;
    else if constexpr (std::is_enum_v<T>)
        return T((int(value) + 1) % int(EnumInfo<T>::names.size()));
    else if constexpr (std::is_same_v<T, QString>)
        return value + u"x"_s;
    else if constexpr (std::is_same_v<T, QStringList>)
        return value + QStringList { u"x@example.org"_s };
    else if constexpr (std::is_same_v<T, quint32>)
        return value ^ 1u;
    else
        return value + 1;
}

// Keeps the order of the signals and any repeats, so comparing with a one-element list checks the
// name and the count together.
QStringList keyNames(const QSignalSpy &spy)
{
    QStringList names;
    for (const QList<QVariant> &arguments : spy)
        names << settingName(arguments.at(0).value<SettingKey>());
    return names;
}

// A loaded controller over a fixture's stores.
struct ControllerFixture : SettingsFixture
{
    using SettingsFixture::SettingsFixture;
    // The stores belong to the base class, which is constructed before this member and destroyed
    // after it, so the controller does not outlive them.
    SettingsController controller { *preferences, *secure };

    bool loaded() { return runTask(controller.loadSettings()).has_value(); }
};

} // namespace

// Qt Test runs the private slots in the order they are declared. A slot ending in _data fills the
// table for the slot of the same name, which then runs once per row.
class tst_SettingsController : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Moves the standard paths to test locations, so that a run does not touch the user's own
    // files.
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }
    // Runs before each test and each table row. The logger is shared by the whole process, and
    // failedWriteIsLogged must not find messages left by an earlier test.
    void init() { AppLogger::instance().clear(); }

    // Value in, stored value (or no write) out, listeners told once per change.
    void setters_data()
    {
        QTest::addColumn<Action>("action");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QVariant>("stored"); // invalid: nothing written
        QTest::addColumn<int>("notifications");

        // The expected number of signals follows from the stored value: a row that passes {} gets
        // an invalid QVariant and expects 0, any other row expects 1.
        const auto row = [](const char *name, Action action, const QString &key, const QVariant &stored) {
            QTest::newRow(name) << action << key << stored << (stored.isValid() ? 1 : 0);
        };
        // Out-of-range ports are clamped to the nearest limit, not refused: 70000 becomes 65535
        // and -5 becomes 0.
        row(
            "SMTP port 70000", [](auto &c) { c.updateSmtpPort(70000); }, u"vtrel.smtpPort"_s, 65535);
        row(
            "SMTP port -5", [](auto &c) { c.updateSmtpPort(-5); }, u"vtrel.smtpPort"_s, 0);
        // 587 is already the value after loading, so there is neither a write nor a signal.
        row("SMTP port as it is", [](auto &c) { c.updateSmtpPort(587); }, u"vtrel.smtpPort"_s, {});
        // The web server's range starts at 1, unlike the SMTP port, which accepts 0.
        row(
            "web server port 0", [](auto &c) { c.updateWebServerPort(0); }, u"vtrel.webServerPort"_s, 1);
        row(
            "web server port 65536", [](auto &c) { c.updateWebServerPort(65536); }, u"vtrel.webServerPort"_s, 65535);
        // Clamping comes before the comparison: -1 becomes 0, which equals the current 0, so
        // nothing is written.
        row("size threshold -1 from 0", [](auto &c) { c.updateNotifyOnlyForJobsLargerThan(-1); },
            u"vtrel.notifyOnlyForJobsLargerThan"_s, {});
        row(
            "size threshold 10", [](auto &c) { c.updateNotifyOnlyForJobsLargerThan(10); },
            u"vtrel.notifyOnlyForJobsLargerThan"_s, 10);
        row(
            "recipients normalised",
            [](auto &c) {
                c.updateNotificationRecipients({ u"  a@example.org "_s, QString(), u"B@example.org"_s,
                                                 u"a@example.org"_s, u"   "_s, u"b@example.org"_s });
            },
            u"vtrel.notificationRecipients"_s,
            QStringList { u"a@example.org"_s, u"B@example.org"_s, u"b@example.org"_s });
        row("recipients that normalise to none",
            [](auto &c) {
                c.updateNotificationRecipients({ u" "_s, QString() });
            },
            u"vtrel.notificationRecipients"_s, {});
        row("flag as it is", [](auto &c) { c.updateConfirmDragAndDrop(true); }, u"vtrel.confirmDragAndDrop"_s, {});
        row(
            "flag changed", [](auto &c) { c.updateConfirmDragAndDrop(false); }, u"vtrel.confirmDragAndDrop"_s, false);
        // The log level is stored as the upper-case title DEBUG, while the service and theme rows
        // below store the enumerator's own name.
        row(
            "log level by title", [](auto &c) { c.updateRcloneLogLevel(RcloneLogLevel::debug); },
            u"vtrel.rcloneLogLevel"_s, u"DEBUG"_s);
        row(
            "service by name", [](auto &c) { c.updateEmailServiceType(EmailServiceType::vantrelRelay); },
            u"vtrel.emailServiceType"_s, u"vantrelRelay"_s);
        row(
            "theme mode by name", [](auto &c) { c.updateThemeMode(ThemeMode::dark); }, u"vtrel.themeMode"_s, u"dark"_s);
        // An opaque colour does not fit a signed 32-bit number: 0xFF000000 is 4278190080, above
        // 2147483647, hence the 64-bit expected value.
        row(
            "colour as ARGB", [](auto &c) { c.updateThemeColor(0xFF000000u); }, u"vtrel.themeColor"_s,
            qlonglong(4278190080));
        // This setting and the next two are stored as numbers, so moving or inserting an
        // enumerator would change what an existing settings file means.
        row(
            "layout by index", [](auto &c) { c.updateExplorerViewLayout(ExplorerViewLayout::vertical); },
            u"vtrel.explorerViewLayout"_s, 1);
        row(
            "unit by index", [](auto &c) { c.updateNotifyOnlyForJobsUnit(NotificationSizeUnit::megabytes); },
            u"vtrel.notifyOnlyForJobsUnit"_s, 0);
        row(
            "language by index", [](auto &c) { c.updateUILanguage(UILanguage::japanese); }, u"vtrel.uiLanguage"_s, 6);
        // The setter's name says LocalRcloneLocation but the stored key does not. Deriving keys
        // from setter names would lose the stored path.
        row(
            "rclone location under its own key", [](auto &c) { c.updateLocalRcloneLocation(u"/usr/bin/rclone"_s); },
            u"vtrel.rcloneLocation"_s, u"/usr/bin/rclone"_s);
        row(
            "completion notice under its own key", [](auto &c) { c.updateShowSyncCompletionNotification(false); },
            u"vtrel.showSyncCompletionNotification"_s, false);
        row(
            "text stored untrimmed", [](auto &c) { c.updateDatabaseFolder(u" /data/db "_s); },
            u"vtrel.databaseFolder"_s, u" /data/db "_s);
        // Qt treats a null and an empty string as equal, so passing QString() over an empty host
        // is no change.
        row("empty text over empty", [](auto &c) { c.updateSmtpHost(QString()); }, u"vtrel.smtpHost"_s, {});
    }

    void setters()
    {
        QFETCH(Action, action);
        QFETCH(QString, key);
        QFETCH(QVariant, stored);
        QFETCH(int, notifications);
        ControllerFixture f;
        QVERIFY(f.loaded());
        QSignalSpy changed(&f.controller, &SettingsController::changed);

        action(f.controller);
        QCOMPARE(changed.size(), notifications);
        // Loading must not write defaults either, or the file would hold keys here.
        if (!stored.isValid()) {
            QVERIFY(f.keysOnDisk().isEmpty());
            return;
        }
        // Comparing the whole key list also catches a setter that writes a second key.
        QCOMPARE(f.keysOnDisk(), QStringList { key });
        // A number or flag may come back from the file as text, so both sides are compared as
        // strings: 65535 matches "65535" and false matches "false". A list has no such text form
        // and is compared as a list.
        if (stored.typeId() == QMetaType::QStringList)
            QCOMPARE(f.onDisk(key).toStringList(), stored.toStringList());
        else
            QCOMPARE(f.onDisk(key).toString(), stored.toString());

        // The same value again changes nothing.
        action(f.controller);
        // Holds only if the setter compares the normalised value: 70000 differs from the stored
        // 65535, but its clamped form does not.
        QCOMPARE(changed.size(), notifications);
    }

    // Every setter names its own setting, once, and only when the value changes.
    void settingChangedPerKey_data()
    {
        QTest::addColumn<SettingKey>("key");
        QTest::addColumn<Action>("change");
        QTest::addColumn<Action>("keep");
// Makes one row per entry of the settings list, so a setting added there is tested without a new
// row here. The parameters must match the list's seven, though only name and Setter are used. The
// lambdas read the state when they are called, not when the row is built, so keep passes the new
// value once change has run.
#define VANTREL_KEY_ROW(Type, name, Setter, dflt, Codec, Norm, key)                                                    \
    QTest::newRow(#name) << SettingKey::name                                                                           \
                         << Action([](SettingsController &c) { c.update##Setter(otherValue(c.state().name)); })        \
                         << Action([](SettingsController &c) { c.update##Setter(c.state().name); });
        VANTREL_SETTINGS_FIELDS(VANTREL_KEY_ROW)
#undef VANTREL_KEY_ROW
    }

    void settingChangedPerKey()
    {
        QFETCH(SettingKey, key);
        QFETCH(Action, change);
        QFETCH(Action, keep);
        ControllerFixture f;
        QVERIFY(f.loaded());
        QSignalSpy changed(&f.controller, &SettingsController::changed);
        QSignalSpy keys(&f.controller, &SettingsController::settingChanged);

        // The setter is given its current value before and after the change, which shows that both
        // the loaded and the changed value are recognised as unchanged.
        keep(f.controller);
        QCOMPARE(keys.size(), 0);
        change(f.controller);
        QCOMPARE(keyNames(keys), QStringList { settingName(key) });
        QCOMPARE(changed.size(), 1);
        keep(f.controller);
        QCOMPARE(keys.size(), 1);
        QCOMPARE(changed.size(), 1);
    }

    // A reset names each setting it really changes once, and none that it keeps or finds at its default.
    void restoreAllNamesEachChangedKeyOnce()
    {
        ControllerFixture f;
        QVERIFY(f.loaded());
        auto &c = f.controller;
        // These six values differ from their defaults and are not kept by a reset, so they are the
        // names expected below.
        c.updateThemeColor(0xFF000000u);
        c.updateThemeMode(ThemeMode::dark);
        c.updateUILanguage(UILanguage::german);
        c.updateShowUploadJobs(false);
        c.updateSmtpPort(25);
        c.updateDiscordUserId(u"42"_s);
        // Kept by a reset.
        c.updateWebServerPort(9000);
        c.updateTelegramToken(u"tg"_s);
        c.updateConfirmDragAndDrop(false);
        QSignalSpy changed(&c, &SettingsController::changed);
        QSignalSpy keys(&c, &SettingsController::settingChanged);

        c.restoreAll();
        // Sorted because the order in which a reset visits the settings is not part of the test. A
        // name reported twice would still show.
        QStringList named = keyNames(keys);
        named.sort();
        QCOMPARE(named,
                 (QStringList { u"discordUserId"_s, u"showUploadJobs"_s, u"smtpPort"_s, u"themeColor"_s, u"themeMode"_s,
                                u"uiLanguage"_s }));
        // Signal changed is sent per setting, not once for the whole reset, so six names mean six
        // signals.
        QCOMPARE(changed.size(), named.size());
    }

    // Everything a setter writes reads back, through a new controller, to the same state.
    void settersSurviveARestart()
    {
        ControllerFixture f;
        QVERIFY(f.loaded());
        auto &c = f.controller;
        c.updateRcloneLogLevel(RcloneLogLevel::debug);
        // Has the top bit set: 2148676694 would turn negative if reading or writing went through a
        // signed 32-bit number.
        c.updateThemeColor(0x80123456u);
        c.updateThemeMode(ThemeMode::light);
        c.updateUILanguage(UILanguage::korean);
        c.updateNotificationRecipients({ u"x@example.org"_s });
        c.updateSmtpPassword(u"pw"_s);
        c.updateWebServerPassword(u"web"_s);
        c.updateSlackBotToken(u"xoxb"_s);
        c.updateRcloneLogFolder(QString());
        c.updateLocalRcloneConfigLocation(u"/home/u/.config/rclone/rclone.conf"_s);
        c.updateWebServerUsername(u"operator"_s);
        c.updateNotifyOnlyForJobsLargerThan(5);

        // Shares nothing with the first controller but the stores, so its state can come only from
        // what was written.
        SettingsController again(*f.preferences, *f.secure);
        QVERIFY(runTask(again.loadSettings()));
        QCOMPARE(again.state(), c.state());
        // No setter is given a locale; it has to be worked out again from the stored language.
        QCOMPARE(again.state().locale.name(), u"ko_KR"_s);
        QCOMPARE(again.rcloneConfigPassword(), QString());
        // Secrets are in the secure storage only.
        QVERIFY(!f.keysOnDisk().contains(u"vtrel.smtpPassword"_s));
        // Secure entries lie in the same file under the prefix secure_, so the raw text is
        // searched to show that the token is not readable in it.
        QVERIFY(!f.fileText().contains("xoxb"));
    }

    void emptySecretRemovesTheEntry()
    {
        ControllerFixture f;
        QVERIFY(f.loaded());
        f.controller.updateSmtpPassword(u"pw"_s);
        QVERIFY(f.keysOnDisk().contains(u"secure_vtrel.smtpPassword"_s));
        QCOMPARE(f.secret(u"vtrel.smtpPassword"_s), u"pw"_s);
        // An empty secret deletes the entry and does not store an empty one; a later load then
        // reads the missing entry as empty.
        f.controller.updateSmtpPassword(QString());
        QVERIFY(!f.keysOnDisk().contains(u"secure_vtrel.smtpPassword"_s));

        SettingsController again(*f.preferences, *f.secure);
        QVERIFY(runTask(again.loadSettings()));
        QCOMPARE(again.state().smtpPassword, QString());
    }

    void languageSwitch()
    {
        ControllerFixture f;
        // Attached before loading, because loading itself requests the first switch.
        QSignalSpy switched(&f.controller, &SettingsController::languageSwitchRequested);
        QVERIFY(f.loaded());
        QCOMPARE(switched.size(), 1); // every load applies the language
        // English is the loaded language, so this neither requests a switch nor writes a key.
        f.controller.updateUILanguage(UILanguage::english);
        QCOMPARE(switched.size(), 1);
        QVERIFY(f.keysOnDisk().isEmpty());
        f.controller.updateUILanguage(UILanguage::german);
        QCOMPARE(switched.size(), 2);
        QCOMPARE(switched.last().at(0).value<QLocale>().name(), u"de_DE"_s);
        QCOMPARE(f.controller.state().locale.name(), u"de_DE"_s);
    }

    void restoreAllOnDefaultsWritesNothing()
    {
        ControllerFixture f;
        QVERIFY(f.loaded());
        QSignalSpy changed(&f.controller, &SettingsController::changed);
        f.controller.restoreAll();
        QCOMPARE(changed.size(), 0);
        // Compares the whole text with the copy taken at set-up, so that even rewriting a default
        // value would be noticed.
        QCOMPARE(f.fileText(), f.setUpText);
    }

    void restoreAllKeepsWhatItShould()
    {
        ControllerFixture f;
        QVERIFY(f.loaded());
        auto &c = f.controller;
        // The Telegram and Slack tokens, the web server settings and the drag and drop
        // confirmation must outlast the reset. The other values set here must go back to their
        // defaults, among them the Discord token, which is treated differently from the other chat
        // tokens.
        c.updateTelegramToken(u"tg-token"_s);
        c.updateSlackBotToken(u"xoxb-token"_s);
        c.updateSlackAppToken(u"xapp-token"_s);
        c.updateDiscordBotToken(u"discord-token"_s);
        c.updateDiscordUserId(u"42"_s);
        c.updateSmtpPassword(u"smtp-pw"_s);
        c.updateRcloneConfigPassword(u"cfg-pw"_s);
        c.updateSmtpPort(25);
        c.updateWebServerPort(9000);
        c.updateWebServerEnabled(true);
        c.updateConfirmDragAndDrop(false);
        c.updateLaunchAtLogin(true);
        c.updateUILanguage(UILanguage::french);
        c.updateRcloneLogFolder(u"/var/log"_s);

        c.restoreAll();
        const SettingsState &s = c.state();
        QCOMPARE(s.telegramToken, u"tg-token"_s);
        QCOMPARE(s.slackBotToken, u"xoxb-token"_s);
        QCOMPARE(s.slackAppToken, u"xapp-token"_s);
        QCOMPARE(f.secret(u"vtrel.telegramToken"_s), u"tg-token"_s);
        QCOMPARE(f.secret(u"vtrel.slackBotToken"_s), u"xoxb-token"_s);
        QCOMPARE(s.discordBotToken, QString());
        // std::nullopt means that the entry is gone; an entry holding an empty text would fail.
        QCOMPARE(f.secret(u"vtrel.discordBotToken"_s), std::nullopt);
        QCOMPARE(f.secret(u"vtrel.smtpPassword"_s), std::nullopt);
        QCOMPARE(f.secret(u"vtrel.rcloneConfigPassword"_s), std::nullopt);
        QCOMPARE(s.discordUserId, QString());
        // A reset writes the default into the file and does not drop the key.
        QCOMPARE(f.onDisk(u"vtrel.smtpPort"_s).toInt(), 587);
        QCOMPARE(s.webServerPort, 9000);
        QVERIFY(s.webServerEnabled);
        QVERIFY(!s.confirmDragAndDrop);
        QCOMPARE(f.onDisk(u"vtrel.launchAtLogin"_s).toString(), u"false"_s);
        QCOMPARE(s.uiLanguage, UILanguage::english);
        // The locale must follow the language back, from French to en_US.
        QCOMPARE(s.locale.name(), u"en_US"_s);
        QCOMPARE(s.rcloneLogFolder, getDefaultLogFolderPath());
    }

    // A write the store refuses is logged (without the value) instead of passing in silence; the
    // state keeps the new value for this run.
    void failedWriteIsLogged()
    {
        ControllerFixture f;
        QVERIFY(f.loaded());
        // A directory in the file's place makes writing fail even for a user whom file permissions
        // would not stop. The file has to go first, since mkdir fails on a name already taken.
        QVERIFY(QFile::remove(f.file));
        QVERIFY(QDir().mkdir(f.file));

        f.controller.updateSmtpHost(u"mail.example.org"_s);
        QCOMPARE(f.controller.state().smtpHost, u"mail.example.org"_s);
        QVERIFY(appLogHas(u"error"_s, u"vtrel.smtpHost"_s));

        // The secure storage takes its own path, so it needs its own check. The key may appear in
        // the log, the secret may not.
        f.controller.updateSmtpPassword(u"top-secret"_s);
        QCOMPARE(f.controller.state().smtpPassword, u"top-secret"_s);
        QVERIFY(appLogHas(u"error"_s, u"vtrel.smtpPassword"_s));
        QVERIFY(!appLogHas(u"error"_s, u"top-secret"_s));
    }

    void saveSettingTypes_data()
    {
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<bool>("written");
        QTest::newRow("boolean") << QVariant(true) << true;
        QTest::newRow("integer") << QVariant(7) << true;
        QTest::newRow("text") << QVariant(u"x"_s) << true;
        QTest::newRow("text list") << QVariant(QStringList { u"a"_s, u"b"_s }) << true;
        // A type without a stored form is refused: saveSetting returns false and leaves no key
        // behind.
        QTest::newRow("date") << QVariant(QDate(2026, 1, 1)) << false;
        QTest::newRow("fraction") << QVariant(1.5) << false;
    }

    void saveSettingTypes()
    {
        QFETCH(QVariant, value);
        QFETCH(bool, written);
        ControllerFixture f;
        // Works without loading first, and with a key that is not among the known settings.
        QCOMPARE(runTask(f.controller.saveSetting(u"vtrel.x"_s, value)).value(), written);
        QCOMPARE(f.keysOnDisk().contains(u"vtrel.x"_s), written);
    }
};

QTEST_GUILESS_MAIN(tst_SettingsController)
#include "tst_SettingsController.moc"
