/*
 * Checks, without any widget, how the values of a mount form become a stored record, how a record
 * fills a form again, and how sizes, durations and row titles are written as text. The options
 * from controllerOptions() carry two extra keys, whose values show whether such keys survive the
 * way into the record's JSON maps and back. mapOf() opens those maps for the comparisons. Each
 * function ending in _data supplies the rows for the test that shares its name.
 */
#include "view/mounts/MountFormRules.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

using namespace Qt::Literals::StringLiterals;

namespace {

// An unset field or text that is not a JSON object gives an empty object, so a missing key shows
// up as a failed comparison.
QJsonObject mapOf(const Mount &mount, const Field<QString> &field)
{
    return QJsonDocument::fromJson(mount.get(field).value_or(QString()).toUtf8()).object();
}

// The default form takes the first mount type, "mount", which the record test expects. The values
// 7 and 42 are there only to be recognised later in the maps.
MountOptions controllerOptions()
{
    MountOptions options;
    options.mountTypes = { u"mount"_s, u"cmount"_s };
    options.mountOption.extraOptions = QJsonObject { { u"DaemonTimeout"_s, 7 } };
    options.vfsOption.extraOptions = QJsonObject { { u"ChunkSize"_s, 42 } };
    return options;
}

} // namespace

// The mount dialog's form as a record and back, and the reading aids of its fields.
class tst_MountFormRules : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void createMountConfig_data()
    {
        // The first four columns are texts as typed into the form; the last four are the numbers
        // expected in the record's JSON map.
        QTest::addColumn<QString>("cacheMaxAge");
        QTest::addColumn<QString>("cacheMaxSize");
        QTest::addColumn<QString>("dirPerms");
        QTest::addColumn<QString>("filePerms");
        QTest::addColumn<qint64>("ageInMap");
        QTest::addColumn<qint64>("sizeInMap");
        QTest::addColumn<qint64>("dirPermsInMap");
        QTest::addColumn<qint64>("filePermsInMap");

        // Permissions are read as octal: 777 is 7*64 + 7*8 + 7 = 511 and 666 is 6*64 + 6*8 + 6 =
        // 438. The age is one hour in nanoseconds.
        QTest::newRow("defaults") << u"3600000000000"_s << u"1073741824"_s << u"777"_s << u"666"_s
                                  << qint64(3600000000000) << qint64(1073741824) << qint64(511) << qint64(438);
        // "1h" is no plain number, so the map gets the default hour. 755 in octal is 493 and 644
        // is 420; the size -1 passes through as a number.
        QTest::newRow("1h typed: stored as typed, the map has the default")
            << u"1h"_s << u"-1"_s << u"755"_s << u"644"_s << qint64(3600000000000) << qint64(-1) << qint64(493)
            << qint64(420);
        // A leading zero changes nothing, and blanks around the digits are ignored: " 600 " gives
        // 6*64 = 384.
        QTest::newRow("0777 and a leading blank")
            << u"60"_s << u"5"_s << u"0777"_s << u" 600 "_s << qint64(60) << qint64(5) << qint64(511) << qint64(384);
        // 8 is not an octal digit, so "778" falls back to 511 as a whole instead of being read up
        // to the 8. "1G" gives -1, and "abc" gives 438.
        QTest::newRow("not octal or not numbers fall back")
            << u""_s << u"1G"_s << u"778"_s << u"abc"_s << qint64(3600000000000) << qint64(-1) << qint64(511)
            << qint64(438);
        QTest::newRow("empty permissions")
            << u"1"_s << u"2"_s << QString() << QString() << qint64(1) << qint64(2) << qint64(511) << qint64(438);
    }

    void createMountConfig()
    {
        QFETCH(QString, cacheMaxAge);
        QFETCH(QString, cacheMaxSize);
        QFETCH(QString, dirPerms);
        QFETCH(QString, filePerms);
        QFETCH(qint64, ageInMap);
        QFETCH(qint64, sizeInMap);
        QFETCH(qint64, dirPermsInMap);
        QFETCH(qint64, filePermsInMap);
        mountform::MountForm form = mountform::defaultForm(controllerOptions());
        form.selectedRemote = u"gdrive"_s;
        form.remotePath = u"/photos"_s;
        form.cacheMaxAge = cacheMaxAge;
        form.cacheMaxSize = cacheMaxSize;
        form.dirPerms = dirPerms;
        form.filePerms = filePerms;
        // The blanks around the path must be gone in the record, unlike the age, size and folder
        // permissions, which are kept just as typed.
        form.cacheDir = u"  /tmp/cache  "_s;
        form.readOnly = true;
        form.autoMount = true;
        // The last argument is false here and allows a folder that is not empty. The Windows test
        // below passes true and expects the opposite.
        const Mount mount = mountform::createMountConfig(form, u"/mnt/gdrive"_s, u"http://a:1_(linux)"_s, false);
        QCOMPARE(mount.get(Mount::vfsCacheMaxAge), std::optional<QString>(cacheMaxAge));
        QCOMPARE(mount.get(Mount::vfsCacheMaxSize), std::optional<QString>(cacheMaxSize));
        QCOMPARE(mount.get(Mount::vfsDirPerms), std::optional<QString>(dirPerms));
        QCOMPARE(mount.get(Mount::cacheDir), std::optional<QString>(u"/tmp/cache"_s));
        QCOMPARE(mount.get(Mount::mountCmdType), std::optional<QString>(u"mount"_s));
        QCOMPARE(mount.get(Mount::vfsCacheMode), std::optional<QString>(u"writes"_s));
        // The record holds its flags as the numbers 0 and 1, while the JSON maps hold true
        // booleans.
        QCOMPARE(mount.get(Mount::readOnly), std::optional<qint64>(1));
        QCOMPARE(mount.get(Mount::autoMount), std::optional<qint64>(1));
        QCOMPARE(mount.get(Mount::allowNonEmpty), std::optional<qint64>(1));
        QCOMPARE(mount.get(Mount::status), std::optional<QString>(u"configured"_s));
        // A record made from a form has no id yet.
        QCOMPARE(mount.isSet(Mount::id), false);
        const QJsonObject vfs = mapOf(mount, Mount::vfsOptJson);
        QCOMPARE(vfs.value(u"CacheMaxAge"_s).toInteger(), ageInMap);
        QCOMPARE(vfs.value(u"CacheMaxSize"_s).toInteger(), sizeInMap);
        QCOMPARE(vfs.value(u"DirPerms"_s).toInteger(), dirPermsInMap);
        QCOMPARE(vfs.value(u"FilePerms"_s).toInteger(), filePermsInMap);
        // The extra key from the options ends up in the same map as the form's own values.
        QCOMPARE(vfs.value(u"ChunkSize"_s).toInteger(), 42);
        const QJsonObject options = mapOf(mount, Mount::mountOptJson);
        QCOMPARE(options.value(u"AllowNonEmpty"_s), QJsonValue(true));
        QCOMPARE(options.value(u"DaemonTimeout"_s).toInteger(), 7);
    }

    void windowsHostAllowsNoNonEmptyFolder()
    {
        const Mount mount
            = mountform::createMountConfig(mountform::defaultForm(controllerOptions()), u"X:"_s, u"N/A"_s, true);
        QCOMPARE(mount.get(Mount::allowNonEmpty), std::optional<qint64>(0));
        QCOMPARE(mapOf(mount, Mount::mountOptJson).value(u"AllowNonEmpty"_s), QJsonValue(false));
    }

    // A record read back gives the form it was made from; a saved map that is no object keeps the
    // copied extra keys.
    void populateFromRecord_data()
    {
        QTest::addColumn<QString>("vfsJson");
        QTest::addColumn<qint64>("chunkSize");
        // ChunkSize 9 from the record replaces the 42 of the options. ReadOnly must not turn up
        // among the extra keys.
        QTest::newRow("object") << uR"({"ChunkSize": 9, "ReadOnly": true})"_s << qint64(9);
        QTest::newRow("array") << u"[1,2]"_s << qint64(42);
        QTest::newRow("not JSON") << u"{oops"_s << qint64(42);
        // Valid JSON, but without a ChunkSize to replace the one already there, so 42 stays.
        QTest::newRow("empty object") << u"{}"_s << qint64(42);
    }

    void populateFromRecord()
    {
        QFETCH(QString, vfsJson);
        QFETCH(qint64, chunkSize);
        mountform::MountForm form = mountform::defaultForm(controllerOptions());
        form.selectedRemote = u"gdrive"_s;
        form.cacheMaxAge = u"1h"_s;
        form.networkMode = true;
        Mount mount = mountform::createMountConfig(form, u"/mnt/g"_s, u"N/A"_s, false);
        // Overwrites the map that was just made, so the row's text is what gets read back.
        mount.set(Mount::vfsOptJson, vfsJson);
        // A fresh form, so the remote name compared below can only have come from the record.
        mountform::MountForm read = mountform::defaultForm(controllerOptions());
        mountform::populateFromRecord(read, mount);
        QCOMPARE(read.selectedRemote, u"gdrive"_s);
        QCOMPARE(read.cacheMaxAge, u"1h"_s);
        QVERIFY(read.networkMode);
        QCOMPARE(read.options.vfsOption.extraOptions.value(u"ChunkSize"_s).toInteger(), chunkSize);
        QVERIFY(!read.options.vfsOption.extraOptions.contains(u"ReadOnly"_s));
    }

    void formatters_data()
    {
        QTest::addColumn<QString>("bytes");
        QTest::addColumn<QString>("bytesText");
        QTest::addColumn<QString>("nanoseconds");
        QTest::addColumn<QString>("minutesText");
        // 1073741824 is 1024 * 1024 * 1024 bytes, hence 1.00 GB. 3600000000000 nanoseconds divided
        // by 60000000000 per minute is 60.00.
        QTest::newRow("defaults") << u"1073741824"_s << u"1.00 GB"_s << u"3600000000000"_s << u"60.00"_s;
        // Below one GB the text stays in MB: 524288000 / 1048576 = 500.00.
        QTest::newRow("500 MiB, 5 minutes") << u"524288000"_s << u"500.00 MB"_s << u"300000000000"_s << u"5.00"_s;
        // Text that is not a number reads as zero, but an empty field stays empty, as the next row
        // shows.
        QTest::newRow("not numbers") << u"abc"_s << u"0.00 MB"_s << u"1h"_s << u"0.00"_s;
        QTest::newRow("empty") << QString() << QString() << QString() << QString();
    }

    void formatters()
    {
        QFETCH(QString, bytes);
        QFETCH(QString, bytesText);
        QFETCH(QString, nanoseconds);
        QFETCH(QString, minutesText);
        QCOMPARE(mountform::formatBytesToMegabytes(bytes), bytesText);
        QCOMPARE(mountform::formatNanosecondsToMinutes(nanoseconds), minutesText);
    }

    void rowTitle_data()
    {
        QTest::addColumn<QString>("remote");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("point");
        QTest::addColumn<QString>("title");
        // An empty path also drops the colon after the remote's name.
        QTest::newRow("no path") << u"gdrive"_s << QString() << u"X:"_s << u"gdrive -> X:"_s;
        QTest::newRow("path") << u"gdrive"_s << u"/Photos"_s << u"X:"_s << u"gdrive:/Photos -> X:"_s;
        QTest::newRow("absent") << u"<none>"_s << QString() << u"<none>"_s << u"Unknown -> N/A"_s;
    }

    void rowTitle()
    {
        QFETCH(QString, remote);
        QFETCH(QString, path);
        QFETCH(QString, point);
        QFETCH(QString, title);
        Mount mount;
        if (remote != u"<none>"_s)
            mount.set(Mount::remoteName, remote);
        // Set in all rows, even to an empty string, so only the remote name and the mount point
        // are tested as absent.
        mount.set(Mount::remotePath, path);
        if (point != u"<none>"_s)
            mount.set(Mount::mountPoint, point);
        QCOMPARE(mountform::mountRowTitle(mount), title);
    }
};

QTEST_MAIN(tst_MountFormRules)
#include "tst_MountFormRules.moc"
