/*
 * Checks what SettingsState holds after loading from the plain preference file, the secure storage
 * and the system's credential store, and that loading moves secrets into the secure storage. Slots
 * that load build their own SettingsFixture, whose argument is the text of the plain file; load()
 * gives the state, while fileText, onDisk and keysOnDisk show what the file holds afterwards. A
 * slot ending in _data supplies the rows for the slot it is named after. Test mode has to be on
 * before the first fixture exists, which initTestCase sees to.
 */
#include "support/SettingsFixture.h"

#include "util/secure/SecureSharedPreferencesDetail.h"

#include <QDir>
#include <QStandardPaths>
#include <QTest>

using namespace Qt::Literals::StringLiterals;

// Keys in the file start with vtrel. and mostly go on with the name of the field in the state. The
// two rows named "key of its own" in loadCases_data cover keys that differ from their field.
class tst_SettingsState : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Sends the writable standard locations to test folders, so that default paths do not lead
    // into the user's own data.
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }
    // Runs before each slot and each data row. The log is one shared instance, and an entry left
    // by an earlier row could satisfy or break the appLogHas checks.
    void init() { AppLogger::instance().clear(); }

    void emptyStoreGivesDefaultsAndWritesNothing()
    {
        SettingsFixture f;
        const auto state = f.load();
        QVERIFY(state);
        SettingsState expected;
        // A default-constructed state does not stand for a loaded one in this field, so the folder
        // is set from the function that works it out. The check below keeps two empty paths from
        // passing as equal.
        expected.rcloneLogFolder = getDefaultLogFolderPath();
        QVERIFY(!expected.rcloneLogFolder.isEmpty());
        QCOMPARE(*state, expected);
        QCOMPARE(state->locale.name(), u"en_US"_s);
        // Loading must not write the defaults back: the file is compared as text with its content
        // after set-up.
        QCOMPARE(f.fileText(), f.setUpText);
    }

    void loadCases_data()
    {
        // One QVariant column serves every field type: enums are expected as int and colours as
        // qlonglong, because an opaque ARGB value such as 0xFF000000 is larger than a signed
        // 32-bit integer can hold.
        QTest::addColumn<QByteArray>("ini");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QVariant>("expected");

        QTest::newRow("service name in capitals") << "vtrel.emailServiceType=VANTRELRELAY"_ba << u"emailServiceType"_s
                                                  << QVariant(int(EmailServiceType::vantrelRelay));
        QTest::newRow("ownSmtp in capitals")
            << "vtrel.emailServiceType=OWNSMTP"_ba << u"emailServiceType"_s << QVariant(int(EmailServiceType::ownSmtp));
        // A name that matches no service falls back to ownSmtp.
        QTest::newRow("unknown service name") << "vtrel.emailServiceType=carrierPigeon"_ba << u"emailServiceType"_s
                                              << QVariant(int(EmailServiceType::ownSmtp));
        QTest::newRow("log level title") << "vtrel.rcloneLogLevel=DEBUG"_ba << u"rcloneLogLevel"_s
                                         << QVariant(int(RcloneLogLevel::debug));
        QTest::newRow("log level lower case")
            << "vtrel.rcloneLogLevel=debug"_ba << u"rcloneLogLevel"_s << QVariant(int(RcloneLogLevel::debug));
        // A level that matches no name gives notice, not the nearest level.
        QTest::newRow("unknown log level")
            << "vtrel.rcloneLogLevel=VERBOSE"_ba << u"rcloneLogLevel"_s << QVariant(int(RcloneLogLevel::notice));
        QTest::newRow("theme mode by name")
            << "vtrel.themeMode=Dark"_ba << u"themeMode"_s << QVariant(int(ThemeMode::dark));
        // 4278190080 is 0xFF000000: full alpha, all three colour channels zero.
        QTest::newRow("ARGB alpha only is opaque black")
            << "vtrel.themeColor=4278190080"_ba << u"themeColor"_s << QVariant(qlonglong(0xFF000000u));
        // The same colour stored as a negative number: -16777216 + 2^32 = 4278190080. Both forms
        // have to end as the unsigned value.
        QTest::newRow("ARGB as a signed 32-bit number")
            << "vtrel.themeColor=-16777216"_ba << u"themeColor"_s << QVariant(qlonglong(0xFF000000u));
        QTest::newRow("ARGB half-transparent red")
            << "vtrel.themeColor=2164195328"_ba << u"themeColor"_s << QVariant(qlonglong(0x80FF0000u));
        // Text that is no number gives the default colour.
        QTest::newRow("ARGB not a number")
            << "vtrel.themeColor=blue"_ba << u"themeColor"_s << QVariant(qlonglong(0xFF2196F3u));
        // An empty entry differs from a missing one: without the key the default folder is used,
        // as emptyStoreGivesDefaultsAndWritesNothing shows, but a stored empty text is kept.
        QTest::newRow("empty log folder stays empty")
            << "vtrel.rcloneLogFolder="_ba << u"rcloneLogFolder"_s << QVariant(QString());
        QTest::newRow("empty download folder")
            << "vtrel.defaultDownloadFolder="_ba << u"defaultDownloadFolder"_s << QVariant(QString());
        // Indexes count from 0, so 5 is the sixth language.
        QTest::newRow("language by index")
            << "vtrel.uiLanguage=5"_ba << u"uiLanguage"_s << QVariant(int(UILanguage::chineseTraditional));
        // An index past the last language falls back to english instead of being cast to an enum
        // value that does not exist.
        QTest::newRow("language index out of range")
            << "vtrel.uiLanguage=42"_ba << u"uiLanguage"_s << QVariant(int(UILanguage::english));
        QTest::newRow("layout by index") << "vtrel.explorerViewLayout=1"_ba << u"explorerViewLayout"_s
                                         << QVariant(int(ExplorerViewLayout::vertical));
        // A negative index is out of range as well and gives horizontal.
        QTest::newRow("layout index out of range") << "vtrel.explorerViewLayout=-1"_ba << u"explorerViewLayout"_s
                                                   << QVariant(int(ExplorerViewLayout::horizontal));
        QTest::newRow("size unit by index") << "vtrel.notifyOnlyForJobsUnit=0"_ba << u"notifyOnlyForJobsUnit"_s
                                            << QVariant(int(NotificationSizeUnit::megabytes));
        QTest::newRow("integer") << "vtrel.smtpPort=25"_ba << u"smtpPort"_s << QVariant(25);
        // Text in place of the number gives the default port 587.
        QTest::newRow("integer of another type") << "vtrel.smtpPort=lots"_ba << u"smtpPort"_s << QVariant(587);
        QTest::newRow("boolean") << "vtrel.confirmDragAndDrop=false"_ba << u"confirmDragAndDrop"_s << QVariant(false);
        QTest::newRow("boolean of another type")
            << "vtrel.confirmDragAndDrop=maybe"_ba << u"confirmDragAndDrop"_s << QVariant(true);
        // In the ini format an unquoted comma separates list items. A single address has none and
        // is read as plain text, yet it has to arrive as a list of one.
        QTest::newRow("one recipient") << "vtrel.notificationRecipients=a@example.org"_ba << u"notificationRecipients"_s
                                       << QVariant(QStringList { u"a@example.org"_s });
        // The blank after the comma does not become part of the second address.
        QTest::newRow("two recipients") << "vtrel.notificationRecipients=a@example.org, b@example.org"_ba
                                        << u"notificationRecipients"_s
                                        << QVariant(QStringList { u"a@example.org"_s, u"b@example.org"_s });
        // Qt's ini format writes an empty list as @Invalid(); it must not turn into a recipient of
        // that name.
        QTest::newRow("empty recipient list")
            << "vtrel.notificationRecipients=@Invalid()"_ba << u"notificationRecipients"_s << QVariant(QStringList());
        QTest::newRow("key of its own: rclone location")
            << "vtrel.rcloneLocation=/opt/rclone"_ba << u"localRcloneLocation"_s << QVariant(u"/opt/rclone"_s);
        QTest::newRow("key of its own: completion notice")
            << "vtrel.showSyncCompletionNotification=false"_ba << u"showSyncCompletedNotification"_s << QVariant(false);
        // The quotes keep the comma inside the text. Unquoted, the value would be split like the
        // recipients above.
        QTest::newRow("text with a comma")
            << "vtrel.rcloneGlobalFlags=\"--a, --b\""_ba << u"rcloneGlobalFlags"_s << QVariant(u"--a, --b"_s);
    }

    void loadCases()
    {
        QFETCH(QByteArray, ini);
        QFETCH(QString, field);
        QFETCH(QVariant, expected);
        // The rows hold one line each without its end, so the line break is added here.
        SettingsFixture f(ini + '\n');
        const auto state = f.load();
        QVERIFY(state);
        QCOMPARE(fieldValue(*state, field), expected);
    }

    void languageCarriesItsLocale_data()
    {
        QTest::addColumn<int>("index");
        QTest::addColumn<QString>("locale");
        // The order has to follow UILanguage, since the position in this list is used as the
        // stored index.
        const QStringList names { u"en_US"_s, u"ko_KR"_s, u"fr_FR"_s, u"de_DE"_s, u"zh_CN"_s,
                                  u"zh_TW"_s, u"ja_JP"_s, u"es_ES"_s, u"id_ID"_s };
        for (int i = 0; i < names.size(); ++i)
            QTest::addRow("%s", qPrintable(enumName(UILanguage(i)))) << i << names.at(i);
    }

    void languageCarriesItsLocale()
    {
        QFETCH(int, index);
        QFETCH(QString, locale);
        // Only the index is in the file; the locale is derived from it while loading.
        SettingsFixture f("vtrel.uiLanguage=" + QByteArray::number(index) + '\n');
        QCOMPARE(f.load()->locale.name(), locale);
    }

    // A secret found in the plain store, the secure storage or the system's credential store.
    void carryOver_data()
    {
        // An empty cell means that the store has no entry for the key.
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("plain");
        QTest::addColumn<QString>("secured"); // "!" stands for an entry that cannot be decrypted
        QTest::addColumn<QString>("credential");
        QTest::addColumn<QString>("expected");

        // The two keys follow different orders. For the SMTP password the secure storage beats the
        // plain file; for the config password the credential store comes first, then the plain
        // file, then the secure storage.
        const QString smtp = u"vtrel.smtpPassword"_s;
        const QString config = u"vtrel.rcloneConfigPassword"_s;
        QTest::newRow("SMTP: plain only") << smtp << u"plain-pw"_s << QString() << QString() << u"plain-pw"_s;
        QTest::newRow("SMTP: both stores, secure wins")
            << smtp << u"plain-pw"_s << u"secure-pw"_s << QString() << u"secure-pw"_s;
        // An entry that fails to decrypt counts as missing, so the plain value is used and not
        // lost.
        QTest::newRow("SMTP: unreadable secure entry") << smtp << u"plain-pw"_s << u"!"_s << QString() << u"plain-pw"_s;
        QTest::newRow("SMTP: secure only") << smtp << QString() << u"secure-pw"_s << QString() << u"secure-pw"_s;
        QTest::newRow("web server: plain only")
            << u"vtrel.webServerPassword"_s << u"web-pw"_s << QString() << QString() << u"web-pw"_s;
        QTest::newRow("Telegram token: plain only")
            << u"vtrel.telegramToken"_s << u"123:abc"_s << QString() << QString() << u"123:abc"_s;
        QTest::newRow("Slack app token: both stores")
            << u"vtrel.slackAppToken"_s << u"xapp-old"_s << u"xapp-new"_s << QString() << u"xapp-new"_s;
        QTest::newRow("Discord token: plain only")
            << u"vtrel.discordBotToken"_s << u"Mz.dc.tok"_s << QString() << QString() << u"Mz.dc.tok"_s;
        QTest::newRow("config: plain only") << config << u"cfg-plain"_s << QString() << QString() << u"cfg-plain"_s;
        QTest::newRow("config: both stores, plain wins")
            << config << u"cfg-plain"_s << u"cfg-secure"_s << QString() << u"cfg-plain"_s;
        QTest::newRow("config: credential store only")
            << config << QString() << QString() << u"cfg-keychain"_s << u"cfg-keychain"_s;
        // With all three copies present, cfg-keychain wins and the two others must disappear.
        QTest::newRow("config: credential store beats the others")
            << config << u"cfg-plain"_s << u"cfg-secure"_s << u"cfg-keychain"_s << u"cfg-keychain"_s;
        QTest::newRow("config: secure only") << config << QString() << u"cfg-secure"_s << QString() << u"cfg-secure"_s;
    }

    void carryOver()
    {
        QFETCH(QString, key);
        QFETCH(QString, plain);
        QFETCH(QString, secured);
        QFETCH(QString, credential);
        QFETCH(QString, expected);

        // A plain line is written only when the row has a plain value, because a key with an empty
        // value would be a different case from a missing key.
        SettingsFixture f(plain.isEmpty() ? QByteArray() : key.toUtf8() + '=' + plain.toUtf8() + '\n');
        // Encrypted entries sit in the same file under the prefix secure_. This one is written
        // past the secure storage with a key made up here, so the entry is present but cannot be
        // decrypted.
        if (secured == u"!"_s)
            f.preferences->setValue(
                u"secure_"_s + key,
                securestorage::detail::_encryptWith(QByteArray(32, 'z'), u"x"_s, QByteArray(16, 'v')));
        else if (!secured.isEmpty())
            f.setSecret(key, secured);
        // Goes straight into the fixture's credential store, as if saved there before this start.
        if (!credential.isEmpty())
            f.credentials.entries.insert(key, credential);

        const auto state = f.load();
        QVERIFY(state);
        // mid(6) cuts off the six characters of vtrel. and leaves the field name:
        // vtrel.smtpPassword becomes smtpPassword.
        QCOMPARE(fieldValue(*state, key.mid(6)).toString(), expected);
        // Whichever copy won has to be in the secure storage now, also when it replaced another
        // one there.
        QCOMPARE(f.secret(key), expected);
        // The old places are emptied even if their copy lost; otherwise an outdated secret could
        // win at a later start.
        QVERIFY(!f.keysOnDisk().contains(key));
        QVERIFY(!f.credentials.entries.contains(key));
        // No secret is left readable in the file.
        for (const QString &value : { plain, secured, credential, expected }) {
            // Skips empty cells, since an empty text is contained in any file, and the
            // one-character marker "!", which is no secret.
            if (value.size() > 1)
                QVERIFY2(!f.fileText().contains(value.toUtf8()), qPrintable(value));
        }
        // The second load of a run finds everything in the secure storage.
        QCOMPARE(fieldValue(*f.load(), key.mid(6)).toString(), expected);
    }

    void everyPlainSecretLeavesTheFile()
    {
        // Seven secrets and one ordinary setting: the host has to stay in plain text while the
        // others move.
        SettingsFixture f("vtrel.smtpPassword=p1\nvtrel.webServerPassword=p2\nvtrel.telegramToken=p3\n"
                          "vtrel.slackAppToken=p4\nvtrel.slackBotToken=p5\nvtrel.discordBotToken=p6\n"
                          "vtrel.rcloneConfigPassword=p7\nvtrel.smtpHost=mail.example.org\n");
        const auto state = f.load();
        QVERIFY(state);
        QCOMPARE(state->slackBotToken, u"p5"_s);
        QCOMPARE(f.keysOnDisk().size(), 8); // the host and seven encrypted entries
        QVERIFY(f.keysOnDisk().contains(u"vtrel.smtpHost"_s));
        // The equals sign ties the search to a plain entry; p1 alone could turn up by chance
        // inside an encrypted value.
        for (int i = 1; i <= 7; ++i)
            QVERIFY(!f.fileText().contains(QByteArray("=p" + QByteArray::number(i))));
    }

    // The secure storage cannot write (its file is gone): every old copy stays where it was and
    // the state still holds the secrets; once writing works again, the next start moves them.
    void failedSecureWriteLosesNothing()
    {
        // Two secrets start in the plain file and one in the credential store, so both kinds of
        // old place are covered.
        SettingsFixture f("vtrel.smtpPassword=plain-pw\nvtrel.discordBotToken=Mz.dc.tok\n");
        f.credentials.entries.insert(u"vtrel.rcloneConfigPassword"_s, u"cfg-keychain"_s);

        TestDir secureDir;
        const QString secureFile = secureDir.filePath(u"secure.ini"_s);
        {
            // The secure storage gets a file of its own here. It can then be broken while the
            // fixture's plain file stays writable.
            auto securePrefs = PreferenceStore::open(secureFile);
            SecureSharedPreferences broken(*securePrefs, f.credentials);
            // Has to run while the file still works, so that the failure hits the writing of the
            // secrets and not the set-up.
            QVERIFY(runTask(securestorage::detail::_initialize(broken)));
            QVERIFY(QFile::remove(secureFile));
            // Removing the file would not be enough, as the next write could create it again. A
            // folder of the same name blocks that.
            QVERIFY(QDir().mkdir(secureFile));
            // Calls the loader directly, because f.load() would not use the broken storage.
            const auto state = runTask(SettingsState::createFromPreferences(f.preferences.get(), &broken));
            QVERIFY(state);
            QCOMPARE(state->smtpPassword, u"plain-pw"_s);
            QCOMPARE(state->discordBotToken, u"Mz.dc.tok"_s);
            QCOMPARE(state->rcloneConfigPassword, u"cfg-keychain"_s);
            // The warning names the key that could not be moved, and the check below makes sure
            // that the value does not reach the log.
            QVERIFY(appLogHas(u"warning"_s, u"vtrel.smtpPassword"_s));
            QVERIFY(!appLogHas(u"warning"_s, u"plain-pw"_s));
        }
        // Read from disk after the broken storage has gone out of scope: the old copies may be
        // deleted only after a successful write.
        QCOMPARE(f.onDisk(u"vtrel.smtpPassword"_s).toString(), u"plain-pw"_s);
        QCOMPARE(f.onDisk(u"vtrel.discordBotToken"_s).toString(), u"Mz.dc.tok"_s);
        QCOMPARE(f.credentials.entries.value(u"vtrel.rcloneConfigPassword"_s), u"cfg-keychain"_s);

        // This load uses the fixture's own working storage, so the move is made up for and the old
        // copies go.
        const auto state = f.load();
        QCOMPARE(state->smtpPassword, u"plain-pw"_s);
        QCOMPARE(state->rcloneConfigPassword, u"cfg-keychain"_s);
        QVERIFY(!f.keysOnDisk().contains(u"vtrel.smtpPassword"_s));
        QVERIFY(!f.credentials.entries.contains(u"vtrel.rcloneConfigPassword"_s));
    }

    void enumByNameIgnoresCase()
    {
        const auto levels = enumValues<RcloneLogLevel>();
        QCOMPARE(enumByName(levels, u"NoTiCe"_s), RcloneLogLevel::notice);
        // An unknown name gives no value at all; the fallback to notice seen in loadCases is added
        // by the loading code.
        QCOMPARE(enumByName(levels, u"trace"_s), std::nullopt);
        QCOMPARE(enumByName(levels, std::optional<QString>()), std::nullopt);
        QCOMPARE(title(RcloneLogLevel::error), u"ERROR"_s);
        // Units count in powers of two: 2^30 = 1073741824 bytes.
        QCOMPARE(byteCount(NotificationSizeUnit::gigabytes), qint64(1) << 30);
        QStringList titles;
        for (UILanguage language : enumValues<UILanguage>())
            titles.append(title(language));
        // Two languages with the same title would leave fewer than nine entries, and a user could
        // not tell them apart.
        titles.removeDuplicates();
        QCOMPARE(titles.size(), 9);
    }
};

QTEST_GUILESS_MAIN(tst_SettingsState)
#include "tst_SettingsState.moc"
