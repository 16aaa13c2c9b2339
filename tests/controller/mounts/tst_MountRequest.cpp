/*
 * Builds Mount rows in memory, passes them to buildMountRequest and compares the file system, the
 * option maps, the global flags and the error that come back. Values arrive in layers: the saved
 * JSON maps, the columns over them, and the custom flags over the columns, except that the cache
 * folder's column beats its flag. A non-empty error means the mount is refused, so it is checked
 * before the maps are read. The other tests call the helpers for quotes, option maps, flag names,
 * active mounts and the home folder directly. Nothing is stored and no rclone is started, so the
 * tests can run in any order.
 */
#include "controller/mounts/MountService.h"
#include "model/MountPoint.h"

#include <QProcessEnvironment>
#include <QTest>

using namespace Qt::Literals::StringLiterals;
using namespace mountdetail;

namespace {

// Sets the three columns a request can't do without, plus the remote path. The others stay unset,
// so a test sees the defaults for whatever it doesn't set itself.
Mount savedMount(const QString &remoteName, const QString &remotePath, const QString &mountPoint)
{
    Mount mount;
    mount.set(Mount::remoteName, remoteName);
    mount.set(Mount::remotePath, remotePath);
    mount.set(Mount::mountPoint, mountPoint);
    mount.set(Mount::mountCmdType, u"mount"_s);
    return mount;
}

} // namespace

// A saved mount turned into rclone's "mount/mount" body, without rclone: the custom-flag line, the
// columns and their coercions, where each flag goes, and the matching of rclone's mount list.
class tst_MountRequest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void customFlags_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<QVariantMap>("flags");
        // "--no-traverse" is followed by another flag, so it has no value and becomes true. "8"
        // turns into a number, while "32M" stays text because of its unit.
        QTest::newRow("value, bare, equals")
            << u"--buffer-size 32M --no-traverse --transfers=8"_s
            << QVariantMap { { u"buffer-size"_s, u"32M"_s }, { u"no-traverse"_s, true }, { u"transfers"_s, 8 } };
        // The two blanks in "My  Drive" must survive, so the line can't simply be split at blanks
        // and joined again. Quotes work the same way after a blank and after an equals sign.
        QTest::newRow("quoted value with blanks stays whole")
            << u"--log-file \"My  Drive\" --user-agent='a b c' --x=\"q r\""_s
            << QVariantMap { { u"log-file"_s, u"My  Drive"_s }, { u"user-agent"_s, u"a b c"_s }, { u"x"_s, u"q r"_s } };
        // The quotes have to be looked at before they are removed: without them "--x" would be a
        // flag of its own and "exclude" would become true.
        QTest::newRow("quoted value that looks like a flag")
            << u"--exclude \"--x\" --b"_s << QVariantMap { { u"exclude"_s, u"--x"_s }, { u"b"_s, true } };
        // Only the first equals sign divides name and value, so "--x=1=2" gives "1=2". "-1" has a
        // single dash and is taken as a value, 0x1f is read as 31, and NaN stays text, as JSON has
        // no such number. "--e=" has a value, the empty text, and so is not true.
        QTest::newRow("typed values") << u"--fast-list=FALSE --retries -1 --x=1=2 --h 0x1f --f 2.5e3 --nan NaN --e="_s
                                      << QVariantMap { { u"fast-list"_s, false }, { u"retries"_s, -1 },
                                                       { u"x"_s, u"1=2"_s },      { u"h"_s, 31 },
                                                       { u"f"_s, 2500.0 },        { u"nan"_s, u"NaN"_s },
                                                       { u"e"_s, QString() } };
        // "-v", "--=x" and "--" give no entry. The first "--a" is true until "--a=2" replaces it,
        // and "stray" is no leftover but the value of "--b".
        QTest::newRow("skipped tokens, later wins")
            << u"  -v --=x -- --a --b stray --a=2 --end"_s
            << QVariantMap { { u"a"_s, 2 }, { u"b"_s, u"stray"_s }, { u"end"_s, true } };
        // Without a closing quote there is no pair to strip, so the opening one stays part of the
        // value.
        QTest::newRow("open quote runs to the end") << u"--x \"a b"_s << QVariantMap { { u"x"_s, u"\"a b"_s } };
        QTest::newRow("empty") << u"   "_s << QVariantMap {};
    }
    // Flags that are no mount or VFS option reach "_config" as typed.
    void customFlags()
    {
        QFETCH(QString, line);
        QFETCH(QVariantMap, flags);
        Mount mount = savedMount(u"gdrive"_s, QString(), u"X:"_s);
        mount.set(Mount::customFlags, line);
        const MountRequest request = buildMountRequest(mount);
        QVERIFY(request.error.isEmpty());
        const QVariantMap parsed = request.config;
        // QVariant compares numbers by value, so 8 and 8.0 are equal here. That is why the loop
        // below looks at the types as well.
        QCOMPARE(parsed, flags);
        // Whole numbers stay integers (8, not 8.0) when they reach JSON.
        for (auto it = parsed.begin(); it != parsed.end(); ++it)
            QCOMPARE(it.value().typeId() == QMetaType::Double, flags.value(it.key()).typeId() == QMetaType::Double);
    }

    void quotesAndOptionMaps()
    {
        QCOMPARE(_stripWrappingQuotes(u"\"a\""_s), u"a"_s);
        // One pair is taken off, not every quote: ''x'' keeps its inner pair.
        QCOMPARE(_stripWrappingQuotes(u"''x''"_s), u"'x'"_s);
        QCOMPARE(_stripWrappingQuotes(u"\"a'"_s), u"\"a'"_s);
        // A lone quote is the first and the last character at once, and must not be taken for a
        // pair.
        QCOMPARE(_stripWrappingQuotes(u"\""_s), u"\""_s);
        QCOMPARE(_parseOptionMapJson(u" {\"A\": 1} "_s), (QVariantMap { { u"A"_s, 1 } }));
        // An array, broken JSON and an absent column all give an empty map, so an unreadable saved
        // map leaves the columns and defaults in force.
        QCOMPARE(_parseOptionMapJson(u"[1]"_s), QVariantMap {});
        QCOMPARE(_parseOptionMapJson(u"{broken"_s), QVariantMap {});
        QCOMPARE(_parseOptionMapJson(std::nullopt), QVariantMap {});
    }

    void fileSystemAndFlagMap()
    {
        Mount mount = savedMount(u"gdrive"_s, QString(), u"X:"_s);
        MountRequest request = buildMountRequest(mount);
        QVERIFY(request.error.isEmpty());
        // The colon is there even without a path; "gdrive" alone would be a local path to rclone.
        QCOMPARE(request.fs, u"gdrive:"_s);
        QVERIFY(request.config.isEmpty());
        mount.set(Mount::remotePath, u"/Photos"_s);
        // The blanks around the folder are trimmed before it goes into the global flags as
        // "cache-dir".
        mount.set(Mount::cacheDir, u"  D:/cache  "_s);
        request = buildMountRequest(mount);
        QCOMPARE(request.fs, u"gdrive:/Photos"_s);
        QCOMPARE(request.config, (QVariantMap { { u"cache-dir"_s, u"D:/cache"_s } }));
        // Here the column wins over the typed flag, the reverse of what happens to the mount and
        // VFS flags in flagPlacement. The other flag on the line is still kept.
        mount.set(Mount::customFlags, u"--cache-dir /elsewhere --bwlimit 1M"_s);
        QCOMPARE(buildMountRequest(mount).config,
                 (QVariantMap { { u"cache-dir"_s, u"D:/cache"_s }, { u"bwlimit"_s, u"1M"_s } }));

        // Each round starts from a complete row and empties one column, so the error can come from
        // that column alone. The remote path is not among them, since the request above was
        // accepted without it.
        for (const auto &missing : { Mount::remoteName, Mount::mountPoint, Mount::mountCmdType }) {
            Mount incomplete = savedMount(u"gdrive"_s, QString(), u"X:"_s);
            incomplete.set(missing, QString());
            QVERIFY(!buildMountRequest(incomplete).error.isEmpty());
        }
    }

    // The columns override the saved maps; sizes, ages and permissions read in rclone's forms, unreadable
    // ones refuse the mount instead of becoming "unlimited" or the wide default permissions.
    void columns_data()
    {
        QTest::addColumn<QString>("column");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QVariant>("sent"); // invalid: refused
        // An invalid QVariant marks the rows whose value must be refused. No number could do that,
        // as -1 is a real answer meaning no limit.
        const QVariant refused;
        QTest::newRow("size in bytes") << u"size"_s << u"1048576"_s << u"CacheMaxSize"_s << QVariant(1048576LL);
        // Size units are powers of 1024: 10 * 1024 * 1024 * 1024 = 10737418240.
        QTest::newRow("size 10G") << u"size"_s << u"10G"_s << u"CacheMaxSize"_s << QVariant(10737418240LL);
        QTest::newRow("size off") << u"size"_s << u"off"_s << u"CacheMaxSize"_s << QVariant(-1LL);
        QTest::newRow("size empty") << u"size"_s << u""_s << u"CacheMaxSize"_s << QVariant(-1LL);
        QTest::newRow("size 10X") << u"size"_s << u"10X"_s << u"CacheMaxSize"_s << refused;
        // A plain number is taken as nanoseconds, the unit rclone gets, so 60000000000 is one
        // minute. With a unit it is converted: 2h = 2 * 3600 * 1000000000.
        QTest::newRow("age in ns") << u"age"_s << u"60000000000"_s << u"CacheMaxAge"_s << QVariant(60000000000LL);
        QTest::newRow("age 2h") << u"age"_s << u"2h"_s << u"CacheMaxAge"_s << QVariant(7200000000000LL);
        // A blank column gives the default of one hour, not the 5 that columns() puts in the saved
        // map.
        QTest::newRow("age empty") << u"age"_s << u" "_s << u"CacheMaxAge"_s << QVariant(3600000000000LL);
        QTest::newRow("age later") << u"age"_s << u"later"_s << u"CacheMaxAge"_s << refused;
        QTest::newRow("dir cache 10m") << u"dir"_s << u"10m"_s << u"DirCacheTime"_s << QVariant(600000000000LL);
        QTest::newRow("dir cache hex") << u"dir"_s << u"0x10"_s << u"DirCacheTime"_s << QVariant(16LL);
        QTest::newRow("dir cache 5 minutes") << u"dir"_s << u"5 minutes"_s << u"DirCacheTime"_s << refused;
        // Permissions are read as octal with or without a prefix: 644 is 6 * 64 + 4 * 8 + 4 = 420.
        // This is why a lone "8" is refused further down, and a blank file column gives 438, which
        // is 0666.
        QTest::newRow("file perms 644") << u"file"_s << u"644"_s << u"FilePerms"_s << QVariant(420LL);
        QTest::newRow("file perms abc") << u"file"_s << u"abc"_s << u"FilePerms"_s << refused;
        QTest::newRow("file perms empty") << u"file"_s << u" "_s << u"FilePerms"_s << QVariant(438LL);
        QTest::newRow("dir perms 750") << u"dirperms"_s << u"750"_s << u"DirPerms"_s << QVariant(488LL);
        QTest::newRow("dir perms 8") << u"dirperms"_s << u"8"_s << u"DirPerms"_s << refused;
        QTest::newRow("dir perms 0o700") << u"dirperms"_s << u"0o700"_s << u"DirPerms"_s << QVariant(448LL);
    }
    void columns()
    {
        QFETCH(QString, column);
        QFETCH(QString, value);
        QFETCH(QString, key);
        QFETCH(QVariant, sent);
        Mount mount = savedMount(u"gdrive"_s, QString(), u"/mnt/g"_s);
        // The value 5 is expected by no row, so finding it would mean that the map had won over
        // the column. Umask has no column here and must come through untouched.
        mount.set(Mount::vfsOptJson,
                  u"{\"CacheMaxSize\": 5, \"CacheMaxAge\": 5, \"DirCacheTime\": 5, \"Umask\": 18}"_s);
        // The data rows carry texts, so their short names are turned into the column objects here.
        const QHash<QString, Field<QString>> fields { { u"size"_s, Mount::vfsCacheMaxSize },
                                                      { u"age"_s, Mount::vfsCacheMaxAge },
                                                      { u"dir"_s, Mount::vfsDirCacheTime },
                                                      { u"file"_s, Mount::vfsFilePerms },
                                                      { u"dirperms"_s, Mount::vfsDirPerms } };
        mount.set(fields.value(column), value);
        const MountRequest request = buildMountRequest(mount);
        if (!sent.isValid()) {
            // The message has to quote what was typed, so that the user can find the value that
            // stopped the mount.
            QVERIFY(request.error.contains(value));
            return;
        }
        QVERIFY2(request.error.isEmpty(), qPrintable(request.error));
        // Compared as whole numbers, so the integer type inside the QVariant doesn't matter. A
        // missing key would read as 0, which no row expects.
        QCOMPARE(request.vfsOpt.value(key).toLongLong(), sent.toLongLong());
        QCOMPARE(request.vfsOpt.value(u"Umask"_s), QVariant(18LL));
    }

    void absentColumns()
    {
        Mount mount = savedMount(u"gdrive"_s, QString(), u"/mnt/g"_s);
        // Three fates of a saved entry: DeviceName passes through, VolumeName gives way to its
        // absent column and becomes empty, and AllowNonEmpty is left out although the map and the
        // column both ask for it.
        mount.set(Mount::mountOptJson, u"{\"AllowNonEmpty\": true, \"DeviceName\": \"d\", \"VolumeName\": \"old\"}"_s);
        mount.set(Mount::allowNonEmpty, 1);
        mount.set(Mount::allowOther, 1);
        const MountRequest request = buildMountRequest(mount);
        QCOMPARE(request.mountOpt,
                 (QVariantMap { { u"DeviceName"_s, u"d"_s },
                                { u"VolumeName"_s, QString() },
                                { u"NetworkMode"_s, false },
                                { u"AllowOther"_s, true } }));
        // The whole map is compared, so an extra key fails as well. The numbers are the defaults
        // for unset columns: one hour, five minutes, and 438 and 511 for the octal 0666 and 0777.
        QCOMPARE(request.vfsOpt,
                 (QVariantMap { { u"CacheMode"_s, u"off"_s },
                                { u"CacheMaxSize"_s, -1LL },
                                { u"CacheMaxAge"_s, 3600000000000LL },
                                { u"DirCacheTime"_s, 300000000000LL },
                                { u"ReadOnly"_s, false },
                                { u"FilePerms"_s, 438LL },
                                { u"DirPerms"_s, 511LL } }));
    }

    // Mount and VFS flags typed among the custom flags go where "mount/mount" reads them, in the type
    // rclone wants there; everything else stays a global flag.
    void flagPlacement_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<QVariantMap>("mountOpt"); // the entries expected among others
        QTest::addColumn<QVariantMap>("vfsOpt");
        QTest::addColumn<QVariantMap>("config");
        QTest::addColumn<QString>("error"); // part of the refusal; empty: accepted
        // Each value is read by its option's kind, not by its look: 0600 and 077 are octal, 1000
        // for the uid is decimal, and 1G is 1 << 30. The mode is put in lower case, and a bare 0
        // is a valid duration.
        QTest::newRow("vfs flags")
            << u"--vfs-cache-mode FULL --dir-cache-time 10m --vfs-cache-max-size 1G --file-perms 0600 "
               "--read-only --vfs-read-chunk-size=64M --umask 077 --uid 1000 --poll-interval 0"_s
            << QVariantMap {}
            << QVariantMap { { u"CacheMode"_s, u"full"_s },
                             { u"DirCacheTime"_s, 600000000000LL },
                             { u"CacheMaxSize"_s, 1LL << 30 },
                             { u"FilePerms"_s, 0600LL },
                             { u"ReadOnly"_s, true },
                             { u"ChunkSize"_s, 64LL << 20 },
                             { u"Umask"_s, 077LL },
                             { u"UID"_s, 1000LL },
                             { u"PollInterval"_s, 0LL } }
            << QVariantMap {} << QString();
        // "--option" may be repeated and gathers its values in a list, where for other flags the
        // later one wins. The single-dash "-o" is skipped, 2s becomes 2000000000 and 256k becomes
        // 256 * 1024 = 262144.
        QTest::newRow("mount flags")
            << u"--volname \"Team Drive\" --allow-other=true --attr-timeout 2s -o --option allow_other "
               "--option 'uid=1' --async-read=false --max-read-ahead 256k"_s
            << QVariantMap { { u"VolumeName"_s, u"Team Drive"_s },
                             { u"AllowOther"_s, true },
                             { u"AttrTimeout"_s, 2000000000LL },
                             { u"ExtraOptions"_s, QVariantList { u"allow_other"_s, u"uid=1"_s } },
                             { u"AsyncRead"_s, false },
                             { u"MaxReadAhead"_s, 262144LL } }
            << QVariantMap {} << QVariantMap {} << QString();
        QTest::newRow("global flags stay global")
            << u"--transfers 8 --bwlimit=10M --fast-list"_s << QVariantMap {} << QVariantMap {}
            << QVariantMap { { u"transfers"_s, 8 }, { u"bwlimit"_s, u"10M"_s }, { u"fast-list"_s, true } } << QString();
        // flagPlacement() sets the row to read-only with cache mode "full", so both flags here
        // have a column to override.
        QTest::newRow("flag over column")
            << u"--read-only=false --vfs-cache-mode writes"_s << QVariantMap {}
            << QVariantMap { { u"ReadOnly"_s, false }, { u"CacheMode"_s, u"writes"_s } } << QVariantMap {} << QString();
        QTest::newRow("duration refused") << u"--dir-cache-time soon"_s << QVariantMap {} << QVariantMap {}
                                          << QVariantMap {} << u"--dir-cache-time"_s;
        QTest::newRow("size refused") << u"--vfs-cache-max-size 10X"_s << QVariantMap {} << QVariantMap {}
                                      << QVariantMap {} << u"--vfs-cache-max-size"_s;
        // For a mode the error is searched for the bad value itself; the other refused rows look
        // for the name of the flag.
        QTest::newRow("mode refused") << u"--vfs-cache-mode turbo"_s << QVariantMap {} << QVariantMap {}
                                      << QVariantMap {} << u"turbo"_s;
        QTest::newRow("boolean refused") << u"--read-only=maybe"_s << QVariantMap {} << QVariantMap {} << QVariantMap {}
                                         << u"--read-only"_s;
        // The digits 8 and 9 don't exist in octal, so the value is refused as a whole and not read
        // up to the 7.
        QTest::newRow("perms refused") << u"--dir-perms 0789"_s << QVariantMap {} << QVariantMap {} << QVariantMap {}
                                       << u"--dir-perms"_s;
        // The next token is a flag and can't serve as the value, which leaves the duration without
        // one.
        QTest::newRow("value missing") << u"--attr-timeout --read-only"_s << QVariantMap {} << QVariantMap {}
                                       << QVariantMap {} << u"--attr-timeout"_s;
    }
    void flagPlacement()
    {
        QFETCH(QString, line);
        QFETCH(QVariantMap, mountOpt);
        QFETCH(QVariantMap, vfsOpt);
        QFETCH(QVariantMap, config);
        QFETCH(QString, error);
        Mount mount = savedMount(u"gdrive"_s, QString(), u"/mnt/g"_s);
        mount.set(Mount::readOnly, 1);
        mount.set(Mount::vfsCacheMode, u"full"_s);
        mount.set(Mount::customFlags, line);
        const MountRequest request = buildMountRequest(mount);
        if (!error.isEmpty()) {
            QVERIFY2(request.error.contains(error), qPrintable(request.error));
            return;
        }
        QVERIFY2(request.error.isEmpty(), qPrintable(request.error));
        // Just the listed entries are checked in the two option maps, because columns and defaults
        // add more. The global flags are compared whole, so a mount or VFS flag that ended up
        // there too would fail.
        for (auto it = mountOpt.begin(); it != mountOpt.end(); ++it)
            QCOMPARE(request.mountOpt.value(it.key()), it.value());
        for (auto it = vfsOpt.begin(); it != vfsOpt.end(); ++it)
            QCOMPARE(request.vfsOpt.value(it.key()), it.value());
        QCOMPARE(request.config, config);
        QVERIFY(request.notApplied.isEmpty());
    }

    // Flags without effect are found in two steps: buildMountRequest names the mount flags it
    // leaves out, and notAppliedGlobalFlags compares the global ones with the option names rclone
    // has reported.
    void notApplied()
    {
        Mount mount = savedMount(u"gdrive"_s, QString(), u"/mnt/g"_s);
        mount.set(Mount::customFlags, u"--allow-non-empty --transfers 2"_s);
        mount.set(Mount::cacheDir, u"/var/cache/x"_s);
        const MountRequest request = buildMountRequest(mount);
        QVERIFY(!request.mountOpt.contains(u"AllowNonEmpty"_s));
        QCOMPARE(request.notApplied.size(), 1);
        QVERIFY(request.notApplied.first().startsWith(u"--allow-non-empty"_s));
        // "transfers" is matched to the name "Transfers" and passes. "cache-dir" becomes
        // "CacheDir", which is not in the list, so it alone is reported, with both spellings.
        const QStringList global = notAppliedGlobalFlags(request.config, { u"Transfers"_s, u"Checkers"_s });
        QCOMPARE(global.size(), 1);
        QVERIFY(global.first().startsWith(u"--cache-dir"_s));
        QVERIFY(global.first().contains(u"CacheDir"_s));
        // An empty list means that the names are not known, and then nothing is reported instead
        // of every flag.
        QVERIFY(notAppliedGlobalFlags(request.config, {}).isEmpty());
    }

    void matching_data()
    {
        QTest::addColumn<QString>("remoteName");
        QTest::addColumn<QString>("remotePath"); // "<absent>" for none
        QTest::addColumn<QString>("savedPoint");
        QTest::addColumn<QString>("activeFs");
        QTest::addColumn<QString>("activePoint");
        QTest::addColumn<bool>("matches");
        // rclone can add a group in braces to a remote's name when it runs with changed settings.
        // It is ignored in the comparison, and so is the slash before the path.
        QTest::newRow("brace group") << u"gdrive"_s << u"/Photos"_s << u"X:"_s << u"gdrive{a1b2c}:Photos"_s << u"X:"_s
                                     << true;
        // Mount points are compared with case, so "x:" is not "X:".
        QTest::newRow("lower-case point")
            << u"gdrive"_s << u"/Photos"_s << u"x:"_s << u"gdrive{a1b2c}:Photos"_s << u"X:"_s << false;
        QTest::newRow("with leading slash") << u"m"_s << u"a"_s << u"/mnt/m"_s << u"m:/a"_s << u"/mnt/m"_s << true;
        QTest::newRow("absent path") << u"m"_s << u"<absent>"_s << u"/mnt/m"_s << u"m:"_s << u"/mnt/m"_s << true;
        QTest::newRow("empty path") << u"m"_s << u""_s << u"/mnt/m"_s << u"m:"_s << u"/mnt/m"_s << true;
        // The saved name carries its settings after a comma, while the active one shows a brace
        // group in their place. Both are cut back to "loc" before they are compared.
        QTest::newRow("own settings") << u"loc,case_insensitive=true"_s << u"/tmp/src"_s << u"/mnt/l"_s
                                      << u"loc{x_ABl}:/tmp/src"_s << u"/mnt/l"_s << true;
        QTest::newRow("other folder") << u"m"_s << u"a"_s << u"/mnt/m"_s << u"m:b"_s << u"/mnt/m"_s << false;
        // Names must be equal as a whole; one being part of the other is not enough.
        QTest::newRow("other remote") << u"m"_s << u"a"_s << u"/mnt/m"_s << u"mm:a"_s << u"/mnt/m"_s << false;
    }
    void matching()
    {
        QFETCH(QString, remoteName);
        QFETCH(QString, remotePath);
        QFETCH(QString, savedPoint);
        QFETCH(QString, activeFs);
        QFETCH(QString, activePoint);
        QFETCH(bool, matches);
        Mount saved = savedMount(remoteName, remotePath, savedPoint);
        // A null column can't be told from an empty text by the data row alone, so a marker stands
        // for it and is turned into a real null here.
        if (remotePath == u"<absent>"_s)
            saved.setNull(Mount::remotePath);
        QCOMPARE(matchesActiveMount(saved, MountPoint { activeFs, activePoint }), matches);
    }

    void homeFolder()
    {
        QProcessEnvironment environment;
        // An empty USERPROFILE counts as not set, so the folder is put together from HOMEDRIVE and
        // HOMEPATH. Once it has a value, below, it wins over both.
        environment.insert(u"USERPROFILE"_s, QString());
        environment.insert(u"HOMEDRIVE"_s, u"D:"_s);
        environment.insert(u"HOMEPATH"_s, u"\\Users\\ann"_s);
        QCOMPARE(detectHomeDir(environment, true), u"D:\\Users\\ann"_s);
        environment.insert(u"USERPROFILE"_s, u"E:\\Profiles\\ann"_s);
        QCOMPARE(detectHomeDir(environment, true), u"E:\\Profiles\\ann"_s);
        // A default-made QProcessEnvironment is empty and takes nothing from the running process,
        // so the result here comes from the built-in fallback on any machine.
        QProcessEnvironment bare;
        QCOMPARE(detectHomeDir(bare, true), u"C:\\Users\\User"_s);
        bare.insert(u"USERNAME"_s, u"bob"_s);
        QCOMPARE(detectHomeDir(bare, true), u"C:\\Users\\bob"_s);
        // Elsewhere the home folder, not a Windows path.
        bare.insert(u"HOME"_s, u"/home/bob"_s);
        // USERNAME is still set, but with false as the second argument HOME decides.
        QCOMPARE(detectHomeDir(bare, false), u"/home/bob"_s);
    }
};

// A QCoreApplication is enough, as nothing here needs a window or a display.
QTEST_GUILESS_MAIN(tst_MountRequest)
#include "tst_MountRequest.moc"
