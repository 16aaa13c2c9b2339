/*
 * Reads rclone's answers about a remote's features, hashes, metadata and disk usage into
 * RemoteFsInfo, MetadataInfo and RemoteAbout. One group of tests asks a running rclone, so the
 * readers are held against real answers; the other feeds hand-written JSON for the nulls, gaps and
 * wrong types a live daemon won't produce on demand. The daemon and its two remotes are set up
 * once in initTestCase and shared by the live tests, which don't change them.
 */
#include "model/MetadataInfo.h"
#include "model/RemoteAbout.h"
#include "model/RemoteFsInfo.h"
#include "support/RcloneDaemon.h"
#include "support/TestDir.h"

#include <QJsonDocument>
#include <QStandardPaths>
#include <QTest>

using namespace Qt::Literals::StringLiterals;

namespace {

// Text that isn't a JSON object turns into an empty one, and both readers accept that. A row that
// expects a refusal must therefore hold valid JSON, or it would test the wrong thing.
QJsonObject parse(const QByteArray &json)
{
    return QJsonDocument::fromJson(json).object();
}

} // namespace

class tst_FileSystemRecords : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        // Comes first, so that standard paths looked up later in this process lead to test
        // locations and not to the user's own settings.
        QStandardPaths::setTestModeEnabled(true);
        // The remotes are created through the daemon, so it has to be up before them. If a check
        // here fails, Qt Test skips the test functions, and the daemon's output is shown as the
        // reason.
        QVERIFY2(m_rclone.start(), m_rclone.output().constData());
        QVERIFY(m_rclone.createLocalRemote(u"loc"_s));
        QVERIFY(m_rclone.createMemoryRemote(u"mem"_s));
    }

    void readsRealFsInfoOfLocalRemote()
    {
        int status = 0;
        // "loc:" followed by a path names a directory on the local remote.
        const QJsonObject answer
            = m_rclone.call(u"operations/fsinfo"_s, { { u"fs"_s, QString(u"loc:"_s + m_dir.path()) } }, &status);
        QCOMPARE(status, 200);
        QVERIFY(answer.value(u"MetadataInfo"_s).isObject()); // the local backend describes its metadata
        const std::optional<RemoteFsInfo> info = RemoteFsInfo::fromJson(answer);
        QVERIFY(info);
        QVERIFY(info->features);
        QCOMPARE(info->features->value(u"About"_s), true);
        QCOMPARE(info->features->value(u"IsLocal"_s), true);
        QCOMPARE(info->features->value(u"PublicLink"_s), false);
        // Equal counts show that no feature was dropped on the way. This matters for PublicLink
        // above, as value() also gives false for a key that isn't there.
        QCOMPARE(info->features->size(), answer.value(u"Features"_s).toObject().size());
        QVERIFY(info->hashes);
        QVERIFY(info->hashes->contains(u"md5"_s));
        QVERIFY(info->hashes->contains(u"sha1"_s));

        // MetadataInfo is read from its own part of the answer, not through the info object.
        const std::optional<MetadataInfo> metadata = MetadataInfo::fromJson(answer.value(u"MetadataInfo"_s));
        QVERIFY(metadata);
        QVERIFY(metadata->system);
        QVERIFY(metadata->system->contains(u"mtime"_s));
        QVERIFY(metadata->system->value(u"mtime"_s).type.has_value());
    }

    void readsRealFsInfoOfMemoryRemote()
    {
        int status = 0;
        const QJsonObject answer = m_rclone.call(u"operations/fsinfo"_s, { { u"fs"_s, u"mem:"_s } }, &status);
        QCOMPARE(status, 200);
        const std::optional<RemoteFsInfo> info = RemoteFsInfo::fromJson(answer);
        QVERIFY(info);
        // The fallback is true, so a missing About would fail: rclone must have reported false
        // itself.
        QCOMPARE(info->features->value(u"About"_s, true), false);
        // Compared as a whole list: md5 and nothing else.
        QCOMPARE(info->hashes, std::optional<QStringList>(QStringList { u"md5"_s }));
    }

    void readsRealAbout()
    {
        int status = 0;
        const QJsonObject answer
            = m_rclone.call(u"operations/about"_s, { { u"fs"_s, QString(u"loc:"_s + m_dir.path()) } }, &status);
        QCOMPARE(status, 200);
        const std::optional<RemoteAbout> about = RemoteAbout::fromJson(answer);
        QVERIFY(about);
        // Expected values come from the same answer, since a second call could find the disk usage
        // changed.
        QCOMPARE(about->free, answer.value(u"free"_s).toInteger());
        QCOMPARE(about->used, answer.value(u"used"_s).toInteger());
        // Rules out a pass where both sides are merely 0 because the key was missing from the
        // answer.
        QVERIFY(about->free > 0);
        QVERIFY(about->used > 0);
        // rclone's local backend does not report "other".
        QCOMPARE(about->other, answer.contains(u"other"_s) ? answer.value(u"other"_s).toInteger() : -1);

        // The memory backend has no usage; rclone refuses, so there is no answer to read.
        m_rclone.call(u"operations/about"_s, { { u"fs"_s, u"mem:"_s } }, &status);
        QVERIFY(status != 200);
    }

    // Keys may be missing or null, but a present one of the wrong type refuses the whole answer.
    // In the refused rows the last two columns are fillers that are never compared.
    void fsInfoAnswers_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<bool>("usable");
        QTest::addColumn<bool>("hasFeatures");
        QTest::addColumn<bool>("hasHashes");

        QTest::newRow("empty answer") << QByteArray("{}") << true << false << false;
        QTest::newRow("without Features") << QByteArray(R"({"Hashes":["md5"],"Name":"x"})") << true << false << true;
        QTest::newRow("null Features and Hashes")
            << QByteArray(R"({"Features":null,"Hashes":null})") << true << false << false;
        // An empty object and an empty list count as present, unlike null: the remote said it has
        // none, instead of saying nothing.
        QTest::newRow("null texts and precision")
            << QByteArray(R"({"Features":{},"Hashes":[],"Name":null,"Root":null,"String":null,"Precision":null})")
            << true << true << true;
        QTest::newRow("null MetadataInfo")
            << QByteArray(R"({"Features":{"About":true},"MetadataInfo":null})") << true << true << false;
        QTest::newRow("MetadataInfo with nulls") << QByteArray(
            R"({"MetadataInfo":{"System":{"a":{"Help":null,"Type":"t","Example":null,"ReadOnly":true}},"Help":null}})")
                                                 << true << false << false;
        QTest::newRow("MetadataInfo without System") << QByteArray(R"({"MetadataInfo":{}})") << true << false << false;

        QTest::newRow("precision as text")
            << QByteArray(R"({"Features":{},"Precision":"1ns"})") << false << false << false;
        // The precision has to be a whole number; a fraction is refused and not rounded.
        QTest::newRow("precision with fraction") << QByteArray(R"({"Precision":1.5})") << false << false << false;
        QTest::newRow("Features not an object") << QByteArray(R"({"Features":[true]})") << false << false << false;
        QTest::newRow("feature not a bool") << QByteArray(R"({"Features":{"About":1}})") << false << false << false;
        QTest::newRow("Hashes not a list") << QByteArray(R"({"Hashes":"md5"})") << false << false << false;
        // One bad entry refuses the answer, even though the "md5" before it is fine.
        QTest::newRow("hash not a text") << QByteArray(R"({"Hashes":["md5",5]})") << false << false << false;
        QTest::newRow("Name not a text") << QByteArray(R"({"Name":3})") << false << false << false;
        QTest::newRow("Root not a text") << QByteArray(R"({"Root":{}})") << false << false << false;
        QTest::newRow("String not a text") << QByteArray(R"({"String":false})") << false << false << false;
        // From here on the fault lies in the metadata, and it still refuses the RemoteFsInfo: the
        // nested part is checked along with the rest, down to the single items.
        QTest::newRow("MetadataInfo not an object") << QByteArray(R"({"MetadataInfo":"x"})") << false << false << false;
        QTest::newRow("System not an object")
            << QByteArray(R"({"MetadataInfo":{"System":[]}})") << false << false << false;
        QTest::newRow("metadata item not an object")
            << QByteArray(R"({"MetadataInfo":{"System":{"mtime":"RFC 3339"}}})") << false << false << false;
        QTest::newRow("metadata Type not a text")
            << QByteArray(R"({"MetadataInfo":{"System":{"mtime":{"Type":1}}}})") << false << false << false;
        QTest::newRow("metadata Help not a text")
            << QByteArray(R"({"MetadataInfo":{"Help":[]}})") << false << false << false;
    }

    void fsInfoAnswers()
    {
        QFETCH(QByteArray, json);
        QFETCH(bool, usable);
        QFETCH(bool, hasFeatures);
        QFETCH(bool, hasHashes);
        const std::optional<RemoteFsInfo> info = RemoteFsInfo::fromJson(parse(json));
        QCOMPARE(info.has_value(), usable);
        // A refused answer has no fields to look at, and reading info below would be undefined.
        if (!info)
            return;
        QCOMPARE(info->features.has_value(), hasFeatures);
        QCOMPARE(info->hashes.has_value(), hasHashes);
    }

    // -1 means "not reported" and is used for missing keys as well as nulls. The zeros in the
    // refused rows are fillers.
    void aboutAnswers_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<bool>("usable");
        QTest::addColumn<qint64>("free");
        QTest::addColumn<qint64>("other");
        QTest::addColumn<qint64>("used");

        QTest::newRow("all three") << QByteArray(R"({"free":10,"other":20,"used":30,"total":60})") << true << 10ll
                                   << 20ll << 30ll;
        QTest::newRow("without other") << QByteArray(R"({"free":10,"used":30})") << true << 10ll << -1ll << 30ll;
        QTest::newRow("nulls") << QByteArray(R"({"free":null,"other":null,"used":null,"total":null})") << true << -1ll
                               << -1ll << -1ll;
        QTest::newRow("empty") << QByteArray("{}") << true << -1ll << -1ll << -1ll;
        // 9007199254740991 is 2^53 - 1, up to which a double holds each whole number exactly;
        // 5000000000 is already past 2^32. Both would be damaged by a 32-bit step on the way.
        QTest::newRow("beyond 32 bits") << QByteArray(R"({"free":9007199254740991,"used":5000000000})") << true
                                        << 9007199254740991ll << -1ll << 5000000000ll;
        // A full disk reports 0, which must stay distinct from the -1 for unknown.
        QTest::newRow("zero") << QByteArray(R"({"free":0})") << true << 0ll << -1ll << -1ll;

        QTest::newRow("free as text") << QByteArray(R"({"free":"10"})") << false << 0ll << 0ll << 0ll;
        QTest::newRow("used with fraction") << QByteArray(R"({"used":1.5})") << false << 0ll << 0ll << 0ll;
        QTest::newRow("other as bool") << QByteArray(R"({"other":true})") << false << 0ll << 0ll << 0ll;
        // The total has to be well typed too, although no column compares it: a bad one refuses
        // the answer despite a good free value.
        QTest::newRow("total as text") << QByteArray(R"({"free":1,"total":"big"})") << false << 0ll << 0ll << 0ll;
    }

    void aboutAnswers()
    {
        QFETCH(QByteArray, json);
        QFETCH(bool, usable);
        const std::optional<RemoteAbout> about = RemoteAbout::fromJson(parse(json));
        QCOMPARE(about.has_value(), usable);
        if (!about)
            return;
        // QTEST compares with the row's column of that name, so these need no QFETCH.
        QTEST(about->free, "free");
        QTEST(about->other, "other");
        QTEST(about->used, "used");
    }

private:
    // One daemon serves the whole run, as Qt Test calls the test functions on the same object.
    RcloneDaemon m_rclone;
    // Supplies the directory that the "loc:" calls ask about; as a member it lasts as long as the
    // daemon is in use.
    TestDir m_dir;
};

QTEST_GUILESS_MAIN(tst_FileSystemRecords)
#include "tst_FileSystemRecords.moc"
