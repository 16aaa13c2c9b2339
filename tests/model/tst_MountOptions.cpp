/*
 * Reads literal JSON into VFSOption, MountOption and MountOptions, compares the fields, then
 * compares the text of the maps built for output. The coercions rows go through
 * VFSOption::fromJson and so cover the fallbacks of single keys, while scalarCoercions calls the
 * helpers in mountoptions directly. Input is held in Qt's JSON objects, which sort their keys;
 * output is compared through dump(), which makes key order part of the expectation. The slots
 * share no state and can run alone.
 */
#include "model/MountOptions.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>

#include <nlohmann/json.hpp>

using namespace Qt::Literals::StringLiterals;

namespace {

// Text that does not parse, or whose top level is not an object, gives an empty object instead of
// a failure. A typo in a literal therefore shows up as fallback values in the comparison that
// follows.
QJsonObject json(const char *text)
{
    return QJsonDocument::fromJson(text).object();
}

} // namespace

// rclone's mount and VFS blocks read through the coercions: every form rclone versions write gives
// the value, anything else the fallback, and the keys the model does not know travel on unchanged.
class tst_MountOptions : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void coercions_data()
    {
        QTest::addColumn<QByteArray>("vfs");
        QTest::addColumn<QString>("cacheMode");
        QTest::addColumn<qint64>("dirCacheTime");
        QTest::addColumn<bool>("readOnly");
        // Durations count in nanoseconds: 5 * 60 * 10^9. The same number is expected wherever
        // DirCacheTime is missing or of a wrong type, so it is also the fallback.
        const qint64 fiveMinutes = 300000000000LL;
        QTest::newRow("mode 3, duration text")
            << QByteArray(R"({"CacheMode": 3, "DirCacheTime": "5m0s"})") << u"full"_s << fiveMinutes << false;
        // A numeric mode is an index into off, minimal, writes, full. A whole number written with
        // a decimal point still counts as a duration, here one minute.
        QTest::newRow("mode 0, fraction")
            << QByteArray(R"({"CacheMode": 0, "DirCacheTime": 60000000000.0})") << u"off"_s << 60000000000LL << false;
        // Index 7 lies past the four modes and falls back to writes. Text for a boolean is trimmed
        // and compared without regard to case.
        QTest::newRow("mode 7, boolean time")
            << QByteArray(R"({"CacheMode": 7, "DirCacheTime": true, "ReadOnly": " TRUE "})") << u"writes"_s
            << fiveMinutes << true;
        // The word yes is not taken for true.
        QTest::newRow("mode -1, yes") << QByteArray(R"({"CacheMode": -1, "ReadOnly": "yes"})") << u"writes"_s
                                      << fiveMinutes << false;
        // A mode given by name is taken as it is, and a number other than 0 reads as true.
        QTest::newRow("mode text, number 2")
            << QByteArray(R"({"CacheMode": "full", "ReadOnly": 2})") << u"full"_s << fiveMinutes << true;
        // A mode name outside the list is not replaced by writes. The duration text is trimmed and
        // read as hexadecimal: 0x10 is 16.
        QTest::newRow("unknown mode text kept")
            << QByteArray(R"({"CacheMode": "turbo", "DirCacheTime": " 0x10 "})") << u"turbo"_s << 16LL << false;
        QTest::newRow("mode float, text 1")
            << QByteArray(R"({"CacheMode": 2.5, "ReadOnly": "1"})") << u"writes"_s << fiveMinutes << true;
        QTest::newRow("nothing") << QByteArray("{}") << u"writes"_s << fiveMinutes << false;
    }
    void coercions()
    {
        QFETCH(QByteArray, vfs);
        QFETCH(QString, cacheMode);
        QFETCH(qint64, dirCacheTime);
        QFETCH(bool, readOnly);
        const VFSOption option = VFSOption::fromJson(QJsonDocument::fromJson(vfs).object());
        QCOMPARE(option.cacheMode, cacheMode);
        QCOMPARE(option.dirCacheTime, dirCacheTime);
        QCOMPARE(option.readOnly, readOnly);
    }

    void scalarCoercions()
    {
        using namespace mountoptions;
        // The fraction is cut off towards zero; rounding down would give -8.
        QCOMPARE(_asInt(QJsonValue(-7.9), 1), -7);
        // Text without a number and an array both give the second argument, the fallback.
        QCOMPARE(_asInt(QJsonValue(u"abc"_s), 5), 5);
        QCOMPARE(_asInt(QJsonValue(QJsonArray { 1 }), 5), 5);
        // This is 2^53 + 1, the first whole number a double cannot hold. A detour through double
        // would give ...992.
        QCOMPARE(_asInt(QJsonValue(9007199254740993LL), 0), 9007199254740993LL);
        QCOMPARE(_asString(QJsonValue()), QString());
        QCOMPARE(_asString(QJsonValue(12)), u"12"_s);
        QCOMPARE(_asString(QJsonValue(true)), u"true"_s);
        QCOMPARE(_asMap(QJsonValue(u"x"_s)), QJsonObject {});
        QVERIFY(!_asBool(QJsonValue(QJsonObject {})));
        QVERIFY(!_asBool(QJsonValue(0)));
    }

    // What rclone 1.60 answers (CacheMode as a number) with a key of a newer version.
    void fromAnswer()
    {
        const MountOptions options = MountOptions::fromJson(json(R"({
            "main": {"Transfers": 4},
            "mount": {"AllowOther": true, "VolumeName": "v", "AsyncRead": true, "NewKey": [1, 2]},
            "vfs": {"CacheMode": 1, "CacheMaxAge": 3600000000000, "CacheMaxSize": -1, "DirPerms": 493,
                    "FilePerms": 420, "ChunkSize": 134217728},
            "mountTypes": ["mount", "cmount"]})"));
        QCOMPARE(options.mountTypes, (QStringList { u"mount"_s, u"cmount"_s }));
        // The answer holds no list of cache modes; the model supplies it, in the order the numeric
        // modes index.
        QCOMPARE(options.cacheModes, (QStringList { u"off"_s, u"minimal"_s, u"writes"_s, u"full"_s }));
        QVERIFY(options.selectedMountType.isEmpty() && options.selectedCacheMode.isEmpty());
        QVERIFY(options.mountOption.allowOther);
        QCOMPARE(options.mountOption.volumeName, u"v"_s);
        // Keys without a field of their own are collected here with their values untouched,
        // whatever their type.
        QCOMPARE(options.mountOption.extraOptions, json(R"({"AsyncRead": true, "NewKey": [1, 2]})"));
        QCOMPARE(options.vfsOption.cacheMode, u"minimal"_s);
        // JSON has no octal numbers, so permissions arrive in decimal: 493 = 7*64 + 5*8 + 5, which
        // is 0755.
        QCOMPARE(options.vfsOption.dirPerms, 0755);
        QCOMPARE(options.vfsOption.filePerms, 0644);
        QCOMPARE(options.vfsOption.extraOptions, json(R"({"ChunkSize": 134217728})"));

        // A single text in place of the array gives no mount types, and the missing blocks read
        // like empty ones.
        const MountOptions bare = MountOptions::fromJson(json(R"({"mountTypes": "mount"})"));
        QVERIFY(bare.mountTypes.isEmpty());
        QCOMPARE(bare.mountOption, MountOption {});
        QCOMPARE(bare.vfsOption.cacheMaxSize, -1);
        QCOMPARE(bare.vfsOption.cacheMaxAge, 3600000000000LL);
        // 511 is 0777 and 438 below is 0666.
        QCOMPARE(bare.vfsOption.dirPerms, 511);
        QCOMPARE(bare.vfsOption.filePerms, 438);
    }

    // The maps saved with a mount: extra keys first, then the modelled ones in their order, the given
    // values replacing an extra key of the same name; numbers stay integers.
    void optionMaps()
    {
        // AllowOther is read as true, but the false passed to buildOptionMap is what gets written.
        MountOption mount = MountOption::fromJson(json(R"({"AllowOther": true, "DeviceName": "dev"})"));
        QCOMPARE(mount.buildOptionMap(false, false, u"Drive"_s).dump(),
                 R"({"DeviceName":"dev","AllowOther":false,"VolumeName":"Drive","NetworkMode":false})");

        VFSOption vfs = VFSOption::fromJson(json(R"({"Umask": 18})"));
        // The stale entry keeps its early place in the map, ahead of Umask, while its value
        // becomes the argument true.
        vfs.extraOptions.insert(u"ReadOnly"_s, u"stale"_s); // a modelled key among the extras
        // The arguments come in a different order than the keys they fill: cache age, cache size,
        // mode, directory cache time, directory and file permissions, read-only. Several are plain
        // integers, so a swap would compile. 0750 is written as 488, 0640 as 416.
        QCOMPARE(vfs.buildOptionMap(7200000000000LL, 10737418240LL, u"full"_s, 60000000000LL, 0750, 0640, true).dump(),
                 R"({"ReadOnly":true,"Umask":18,"DirCacheTime":60000000000,"CacheMode":"full",)"
                 R"("CacheMaxAge":7200000000000,"CacheMaxSize":10737418240,"DirPerms":488,"FilePerms":416})");
        // Modelled keys are dropped by name alone; the number 1 for AllowOther does not save it.
        QCOMPARE(MountOption::extractExtraOptions(json(R"({"AllowOther": 1, "VolumeName": "x", "K": 2})")),
                 json(R"({"K": 2})"));
        QCOMPARE(VFSOption::extractExtraOptions(json(R"({"FilePerms": 1, "CacheMode": 2, "K": 3})")),
                 json(R"({"K": 3})"));
    }
};

QTEST_GUILESS_MAIN(tst_MountOptions)
#include "tst_MountOptions.moc"
