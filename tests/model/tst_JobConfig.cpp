#include "model/JobConfig.h"

#include <QTest>

using namespace Qt::Literals::StringLiterals;

// The configuration text of a saved job: the exact text the editor writes, and reading back with
// defaults, kinds and the stop at the first wrong value.
class tst_JobConfig : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void newJobTextIsExact()
    {
        JobConfig config = JobConfig::newJob();
        QCOMPARE(
            config.toText(),
            uR"({"source":null,"sourcePath":"","target":null,"targetPath":"","syncDirection":0,)"
            uR"("createEmptyDir":true,"transfers":4,"multiThreadStreams":4,"numEqualityCheckers":8,)"
            uR"("resyncEnabled":false,"checkSumEnabled":false,"forceSync":false,"retries":3,"customFlags":"",)"
            uR"("maxSize":"","maxSizeEnabled":false,"maxAge":"","maxAgeEnabled":false,"maxDepth":"",)"
            uR"("maxDepthEnabled":false,"excludeRules":[],"excludeRulesEnabled":["*.gdoc","*.gdraw","*.gjam",)"
            uR"("*.gform","*.gscript","*.gsheet","*.gslides","*.gtable","*.boxnote","*.webdoc"],)"
            uR"("enableScheduling":false,"minutes":"","hours":"","daysOfWeek":"","daysOfMonth":"","months":""})"_s);

        // Round trip of a filled-in job; the schedule is stored without blanks and read back so.
        config.source = u"gdrive"_s;
        config.sourcePath = u"/Docs \"2024\""_s;
        config.target = u"/"_s;
        config.targetPath = u"/home/me/backup"_s;
        config.syncDirection = 1;
        config.transfers = 16;
        config.customFlags = u"--fast-list --bwlimit 10M"_s;
        config.maxSize = u"100"_s;
        config.excludeRules = { u"*.tmp"_s, u"Ünïcode/"_s };
        config.enableScheduling = true;
        config.schedule.minutes = u"0, 30"_s;
        config.schedule.daysOfWeek = u"1-5"_s;
        JobConfig back;
        QVERIFY(readJobConfig(config.toText(), back).ok());
        config.schedule.minutes = u"0,30"_s;
        QCOMPARE(back, config);
        QVERIFY(config.toText().contains(u"\"minutes\":\"0,30\""_s));
    }

    void reading_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<int>("transfers");
        QTest::addColumn<bool>("createEmptyDir");
        QTest::addColumn<QString>("sourcePath");
        QTest::addColumn<int>("retries");

        // Only one key: every other item at its default.
        QTest::newRow("only transfers") << u"{\"transfers\":2}"_s << true << 2 << true << QString() << 3;
        QTest::newRow("nulls give defaults") << u"{\"transfers\":null,\"createEmptyDir\":null,\"sourcePath\":null}"_s
                                             << true << 4 << true << QString() << 3;
        // A string where a number belongs: the keys before it are taken, the later ones keep their value.
        QTest::newRow("transfers as text") << u"{\"sourcePath\":\"/a\",\"createEmptyDir\":false,\"transfers\":\"2\","
                                              "\"retries\":9}"_s
                                           << false << 77 << false << u"/a"_s << 77;
        QTest::newRow("fraction is no integer")
            << u"{\"createEmptyDir\":false,\"transfers\":2.0}"_s << false << 77 << false << QString() << 77;
        QTest::newRow("not json") << u"{\"transfers\":"_s << false << 77 << true << u"kept"_s << 77;
        QTest::newRow("not an object") << u"[1,2]"_s << false << 77 << true << u"kept"_s << 77;
    }
    void reading()
    {
        QFETCH(QString, text);
        QFETCH(bool, ok);
        QFETCH(int, transfers);
        QFETCH(bool, createEmptyDir);
        QFETCH(QString, sourcePath);
        QFETCH(int, retries);

        JobConfig config;
        config.transfers = 77;
        config.retries = 77;
        config.sourcePath = u"kept"_s;
        const JobConfigRead read = readJobConfig(text, config);
        QCOMPARE(read.ok(), ok);
        QCOMPARE(read.outcome == JobConfigRead::Outcome::failed, !ok);
        QCOMPARE(config.transfers, transfers);
        QCOMPARE(config.createEmptyDir, createEmptyDir);
        QCOMPARE(config.sourcePath, sourcePath);
        QCOMPARE(config.retries, retries);
    }

    void absentAndLists()
    {
        JobConfig config;
        config.transfers = 9;
        QCOMPARE(readJobConfig(std::nullopt, config).outcome, JobConfigRead::Outcome::absent);
        QCOMPARE(config.transfers, 9);

        // The lists replace what was there; a list with a non-string item stops the reading.
        config.excludeRules = { u"old"_s };
        QVERIFY(readJobConfig(u"{\"excludeRules\":[\"a\",\"b\"]}"_s, config).ok());
        QCOMPARE(config.excludeRules, (QStringList { u"a"_s, u"b"_s }));
        QVERIFY(!readJobConfig(u"{\"excludeRules\":[\"a\",1],\"minutes\":\"5\"}"_s, config).ok());
        QCOMPARE(config.excludeRules, (QStringList { u"a"_s, u"b"_s }));
        QCOMPARE(config.schedule.minutes, QString());
        // Missing source and target read as empty texts, not as "never set".
        QCOMPARE(config.source, std::optional<QString>(QString()));
    }
};

QTEST_GUILESS_MAIN(tst_JobConfig)
#include "tst_JobConfig.moc"
