/*
 * Feeds JSON texts to the fromJson() readers of the stats, transfer and job status records and
 * checks what comes back: values, error text, equality, hash and the exact bytes of toJson().
 * Reading takes Qt's JSON types while writing gives nlohmann's ordered_json, so small helpers
 * convert between the two for round trips. Other tests derive a transfer's speed from its two time
 * texts, hold msecsOfIsoTime() against QDateTime, and map job group types to words and back. The
 * class has no members, so no test relies on what another left in it.
 */
#include "model/JobGroupType.h"
#include "model/JobStatus.h"
#include "model/StatsItem.h"
#include "model/TransferredItem.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>

#include <nlohmann/json.hpp>

using namespace Qt::Literals::StringLiterals;

namespace {

// A text that does not parse gives a null document and so an empty object: a typo in a literal
// shows up as missing fields, not as a parse error.
QJsonObject json(const char *text)
{
    return QJsonDocument::fromJson(QByteArray(text)).object();
}

// Goes through text because the two libraries share no types. QJsonObject sorts its keys, so the
// written order is lost here; checks of order need text() instead.
QJsonObject json(const nlohmann::ordered_json &written)
{
    return QJsonDocument::fromJson(QByteArray::fromStdString(written.dump())).object();
}

// dump() without an indent gives compact text with the keys in the order of insertion, which lets
// jsonTexts() compare byte for byte.
QByteArray text(const nlohmann::ordered_json &written)
{
    return QByteArray::fromStdString(written.dump());
}

} // namespace

// rclone's answers about running jobs as records: reading, failures of shape, equality and JSON.
class tst_StatusRecords : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Every body is valid JSON, so a refusal comes from the record's reader and not from the
    // parser. One bad field refuses the whole record.
    void statsReading_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("readable");
        QTest::newRow("empty") << QByteArray("{}") << true;
        // A fraction is accepted for an integer field, and a whole number for a floating-point
        // one; statsValues() checks what they become.
        QTest::newRow("fraction cut") << QByteArray(R"({"bytes": 12.9, "speed": 5})") << true;
        QTest::newRow("transferring") << QByteArray(R"({"transferring": [{"name": "a", "size": 3}]})") << true;
        // Fields of the stats themselves may be absent, as in the "empty" row, but an entry of the
        // list needs its size, and without it the outer record fails too.
        QTest::newRow("transferring without size") << QByteArray(R"({"transferring": [{"name": "a"}]})") << false;
        QTest::newRow("transferring not a list") << QByteArray(R"({"transferring": {"name": "a"}})") << false;
        QTest::newRow("text for a number") << QByteArray(R"({"bytes": "12"})") << false;
        // Types are not converted into each other: 1 does not count as true, just as "12" above
        // does not count as 12.
        QTest::newRow("number for a flag") << QByteArray(R"({"fatalError": 1})") << false;
    }
    void statsReading()
    {
        QFETCH(QByteArray, body);
        QFETCH(bool, readable);
        QString error;
        const auto stats = StatsItem::fromJson(QJsonDocument::fromJson(body).object(), &error);
        QCOMPARE(stats.has_value(), readable);
        // The error text and the missing result must go together: text on failure, nothing on
        // success.
        QCOMPARE(error.isEmpty(), readable);
    }

    void statsValues()
    {
        QCOMPARE(*StatsItem::fromJson({}), StatsItem {});
        // The eta is given as an explicit null here and left out of the second body below; both
        // must read as absent for the two records to be equal.
        const StatsItem stats = *StatsItem::fromJson(json(R"({"bytes": 12.9, "speed": 5, "eta": null,
            "transferring": [{"name": "a", "size": 3, "bytes": 1}]})"));
        QCOMPARE(stats.bytes, std::optional<qint64>(12));
        QCOMPARE(stats.speed, std::optional<double>(5.0));
        QCOMPARE(stats.eta, std::nullopt);
        QCOMPARE(stats.transferring->size(), 1);
        // A missing isWaiting reads as a plain false, not as an absent value.
        QCOMPARE(stats.transferring->first().isWaiting, false);
        QVERIFY(stats.toString().startsWith(u"StatsItem(bytes: 12, "_s));

        StatsItem same = *StatsItem::fromJson(json(R"({"bytes": 12.9, "speed": 5,
            "transferring": [{"name": "a", "size": 3, "bytes": 1}]})"));
        QCOMPARE(same, stats);
        // Equal records must hash alike, or lookups in QHash and QSet would miss them.
        QCOMPARE(qHash(same), qHash(stats));
        (*same.transferring)[0].bytes = 2;
        // Just the bytes of the nested transfer differ now, 2 against 1, so equality has to look
        // inside the list.
        QVERIFY(!(same == stats));
        // Written back and read again, a record is unchanged.
        QCOMPARE(*StatsItem::fromJson(json(stats.toJson())), stats);
    }

    void jobStatus()
    {
        QString error;
        // The id is the one field this body lacks that must be there: the record below is read
        // without startTime, endTime, error and group.
        QVERIFY(!JobStatus::fromJson(json(R"({"finished": true})"), &error));
        // The message has to name the missing field.
        QVERIFY(error.contains(u"id"_s));
        const JobStatus status = *JobStatus::fromJson(json(R"({"id": 4, "finished": null, "success": true,
            "output": {"a": [1, {"b": 2}]}})"));
        QCOMPARE(status.id, 4);
        QCOMPARE(status.finished, std::nullopt);
        QCOMPARE(status.success, std::optional<bool>(true));
        // The output stays free-form JSON: the number 1 and the object {"b": 2} are the two
        // elements counted.
        QCOMPARE(status.output->value(u"a"_s).toArray().size(), 2);
        QVERIFY(status.toString().startsWith(u"JobStatus(id: 4, "_s));
        QCOMPARE(*JobStatus::fromJson(json(status.toJson())), status);
    }

    void transferredJson()
    {
        const TransferredItem item = *TransferredItem::fromJson(json(R"({"name": "a", "started_at": "x"})"));
        const QJsonObject written = json(item.toJson());
        // The body gave two fields, yet all eight keys are written.
        QCOMPARE(written.size(), 8);
        QCOMPARE(written.value(u"started_at"_s), QJsonValue(u"x"_s));
        // For a key that was not written, value() would return Undefined, whose isNull() is false.
        // This therefore proves both that the key is there and that it holds null.
        QVERIFY(written.value(u"completed_at"_s).isNull());
        QVERIFY(written.value(u"error"_s).isNull());
    }

    // The written form keeps the fields' order, not the alphabet's: rclone's own names, absent as null.
    void jsonTexts_data()
    {
        // The first column picks the class in jsonTexts(), the second is what it reads, and the
        // third is the exact compact text it must write.
        QTest::addColumn<QString>("record");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QByteArray>("written");
        // Shows how numbers change on the way: bytes 12.9 is kept as the integer 12, while speed 5
        // is held as a double and so written as 5.0. The nested transfer is written with all its
        // fields too.
        QTest::newRow("stats") << u"StatsItem"_s
                               << QByteArray(R"({"bytes": 12.9, "speed": 5, "lastError": "x", "fatalError": false,
                                      "transferring": [{"name": "a", "size": 3, "bytes": 1, "isWaiting": true}]})")
                               << QByteArray(R"({"bytes":12,"checks":null,"deletedDirs":null,"deletes":null,)"
                                             R"("elapsedTime":null,"errors":null,"eta":null,"fatalError":false,)"
                                             R"("renames":null,"retryError":null,"serverSideCopies":null,)"
                                             R"("serverSideCopyBytes":null,"serverSideMoveBytes":null,)"
                                             R"("serverSideMoves":null,"speed":5.0,"totalBytes":null,)"
                                             R"("totalChecks":null,"totalTransfers":null,"transferTime":null,)"
                                             R"("transferring":[{"bytes":1,"eta":null,"group":null,"name":"a",)"
                                             R"("percentage":null,"size":3,"speed":null,"speedAvg":null,)"
                                             R"("isWaiting":true}],"transfers":null,"lastError":"x"})");
        // An absent list is written as null and not as [], so that it stays distinct from a list
        // with no entries.
        QTest::newRow("stats without transfers") << u"StatsItem"_s << QByteArray("{}")
                                                 << QByteArray(R"({"bytes":null,"checks":null,"deletedDirs":null,)"
                                                               R"("deletes":null,"elapsedTime":null,"errors":null,)"
                                                               R"("eta":null,"fatalError":null,"renames":null,)"
                                                               R"("retryError":null,"serverSideCopies":null,)"
                                                               R"("serverSideCopyBytes":null,)"
                                                               R"("serverSideMoveBytes":null,"serverSideMoves":null,)"
                                                               R"("speed":null,"totalBytes":null,"totalChecks":null,)"
                                                               R"("totalTransfers":null,"transferTime":null,)"
                                                               R"("transferring":null,"transfers":null,)"
                                                               R"("lastError":null})");
        // The keys arrive in a mixed order and leave in the record's own. The absent isWaiting is
        // written as false where other absent fields would be null.
        QTest::newRow("transferring") << u"TransferringItem"_s
                                      << QByteArray(R"({"speedAvg": 2.5, "size": 9, "name": "b/c", "group": "job/1",
                                             "percentage": 40, "eta": 3, "speed": 4, "bytes": 4})")
                                      << QByteArray(R"({"bytes":4,"eta":3,"group":"job/1","name":"b/c",)"
                                                    R"("percentage":40,"size":9,"speed":4.0,"speedAvg":2.5,)"
                                                    R"("isWaiting":false})");
        // An empty error is a value and stays "", unlike an absent one, which becomes null. The
        // times pass through as text, unchanged.
        QTest::newRow("transferred") << u"TransferredItem"_s
                                     << QByteArray(R"({"group": "job/2", "completed_at": "2026-01-01T10:00:02Z",
                                            "started_at": "2026-01-01T10:00:00Z", "checked": false, "bytes": 7,
                                            "size": 7, "name": "d", "error": ""})")
                                     << QByteArray(R"({"error":"","name":"d","size":7,"bytes":7,"checked":false,)"
                                                   R"("started_at":"2026-01-01T10:00:00Z",)"
                                                   R"("completed_at":"2026-01-01T10:00:02Z","group":"job/2"})");
        // The record's own fields keep their order, but inside output the keys come out sorted,
        // "a" before "z", because a QJsonObject holds them that way. Nested numbers keep their
        // form: 1 stays 1.
        QTest::newRow("job status") << u"JobStatus"_s
                                    << QByteArray(R"({"output": {"z": 1, "a": [2.5, "t", null, true]}, "group": "job/5",
                                           "error": "", "success": true, "finished": true, "id": 5,
                                           "startTime": "2026-01-01T10:00:00Z"})")
                                    << QByteArray(R"({"id":5,"startTime":"2026-01-01T10:00:00Z","endTime":null,)"
                                                  R"("finished":true,"success":true,"error":"","group":"job/5",)"
                                                  R"("output":{"a":[2.5,"t",null,true],"z":1}})");
    }
    void jsonTexts()
    {
        QFETCH(QString, record);
        QFETCH(QByteArray, body);
        QFETCH(QByteArray, written);
        const QJsonObject object = QJsonDocument::fromJson(body).object();
        // A body with a typo would parse to an empty object and be compared as if it were a record
        // without fields. Only the row that really means {} may be empty.
        QVERIFY(!object.isEmpty() || body == "{}");
        QByteArray actual;
        // Names other than the first three fall through to JobStatus, so a row for a new record
        // needs its own branch. The results are dereferenced unchecked: rows here must hold
        // readable bodies, and refusals belong in statsReading_data().
        if (record == u"StatsItem"_s)
            actual = text(StatsItem::fromJson(object)->toJson());
        else if (record == u"TransferringItem"_s)
            actual = text(TransferringItem::fromJson(object)->toJson());
        else if (record == u"TransferredItem"_s)
            actual = text(TransferredItem::fromJson(object)->toJson());
        else
            actual = text(JobStatus::fromJson(object)->toJson());
        QCOMPARE(actual, written);
    }

    void speed_data()
    {
        QTest::addColumn<qint64>("bytes");
        QTest::addColumn<QString>("start");
        QTest::addColumn<QString>("end");
        QTest::addColumn<double>("speed");
        // Over 50 ms the plain quotient would be 1000 / 0.05 = 20000 bytes per second; so short a
        // transfer reports 0 instead, and still counts as a success.
        QTest::newRow("too quick") << qint64(1000) << u"2026-01-01T10:00:00.000Z"_s << u"2026-01-01T10:00:00.050Z"_s
                                   << 0.0;
        // The unit is bytes per second: 1000 bytes in 2 s give 500.
        QTest::newRow("two seconds") << qint64(1000) << u"2026-01-01T10:00:00.000Z"_s << u"2026-01-01T10:00:02.000Z"_s
                                     << 500.0;
        QTest::newRow("nothing moved") << qint64(0) << u"2026-01-01T10:00:00Z"_s << u"2026-01-01T10:00:09Z"_s << 0.0;
        // Nine fraction digits and a zone offset must both be understood: 4000 bytes in 4 s give
        // 1000.
        QTest::newRow("rclone's nanoseconds") << qint64(4000) << u"2026-01-01T10:00:00.123456789+01:00"_s
                                              << u"2026-01-01T10:00:04.123456789+01:00"_s << 1000.0;
        // Texts without a zone are accepted as local times; 3000 bytes in 3 s give 1000.
        QTest::newRow("local times") << qint64(3000) << u"2026-01-01T10:00:00.000"_s << u"2026-01-01T10:00:03.000"_s
                                     << 1000.0;
        // Equal times leave a span of zero, which must give 0 and not a division by zero. As both
        // texts can be read, ok is still true.
        QTest::newRow("one local time for both")
            << qint64(3000) << u"2026-01-01T10:00:00.000"_s << u"2026-01-01T10:00:00.000"_s << 0.0;
    }
    void speed()
    {
        QFETCH(qint64, bytes);
        QFETCH(QString, start);
        QFETCH(QString, end);
        QFETCH(double, speed);
        TransferredItem item;
        item.bytes = bytes;
        item.startedAt = start;
        item.completedAt = end;
        // Starts as the opposite of what is expected, so getSpeed() has to set it.
        bool ok = false;
        QCOMPARE(item.getSpeed(&ok), speed);
        QVERIFY(ok);
        // The flag is optional, and leaving it out must not change the result.
        QCOMPARE(item.getSpeed(), speed);
    }

    // A time that cannot be read gives no speed, and says so when asked, also when both times are one text.
    void speedOfUnreadableTimes()
    {
        TransferredItem item;
        // With bytes set, a speed of 0 can only come from the times.
        item.bytes = 1000;
        // The first pair has equal but unreadable texts, so a shortcut for equal times must not
        // report success. In the second pair only the end is unreadable.
        for (const auto &[start, end] : { std::pair(u"x"_s, u"x"_s), std::pair(u"2026-01-01T10:00:00Z"_s, u"x"_s) }) {
            item.startedAt = start;
            item.completedAt = end;
            bool ok = true;
            QCOMPARE(item.getSpeed(&ok), 0.0);
            QVERIFY(!ok);
            QCOMPARE(item.getSpeed(), 0.0);
        }
    }

    // Times are read as QDateTime reads them, whichever way the text is written; rclone's own form is read
    // without the time-zone database, and a local time read again after many others still answers the same.
    void isoTimes_data()
    {
        QTest::addColumn<QString>("text");
        // No row says whether its text is valid, because isoTimes() asks QDateTime. The list
        // covers fractions of one to nine digits, values such as .9996 where rounding to
        // milliseconds would carry into the next second, a comma as separator, offsets, 29
        // February in a leap year and in a common one, times before 1970, and fields out of range.
        const QStringList texts {
            u"2026-01-01T10:00:00Z"_s,
            u"2026-01-01T10:00:00.5Z"_s,
            u"2026-01-01T10:00:00.05Z"_s,
            u"2026-01-01T10:00:00.123Z"_s,
            u"2026-01-01T10:00:00.1235Z"_s,
            u"2026-01-01T10:00:00.123456789Z"_s,
            u"2026-01-01T10:00:00.9996Z"_s,
            u"2026-01-01T10:00:00.99999Z"_s,
            u"2026-01-01T10:00:00,25Z"_s,
            u"2026-01-01T00:30:00.123456789+01:00"_s,
            u"2025-12-31T23:30:00-05:30"_s,
            u"2026-07-01T10:00:00+14:00"_s,
            u"2026-07-01T10:00:00+14:30"_s,
            u"2024-02-29T12:00:00Z"_s,
            u"2023-02-29T12:00:00Z"_s,
            u"1969-12-31T23:59:59.999Z"_s,
            u"0001-01-01T00:00:00Z"_s,
            u"2026-13-01T10:00:00Z"_s,
            u"2026-01-01T24:00:00Z"_s,
            u"2026-01-01T10:60:00Z"_s,
            u"2026-01-01T10:00:00.Z"_s,
            u"2026-01-01T10:00:00+0100"_s,
            u"2026-01-01T10:00:00"_s,
            u"2026-01-01T10:00:00.250"_s,
            u"2026-01-01 10:00:00Z"_s,
            u"x"_s,
            QString(),
        };
        for (const QString &text : texts)
            QTest::newRow(text.isEmpty() ? "empty" : qPrintable(text)) << text;
    }
    void isoTimes()
    {
        QFETCH(QString, text);
        const QDateTime expected = QDateTime::fromString(text, Qt::ISODateWithMs);
        const std::optional<qint64> read = msecsOfIsoTime(text);
        // The reader must refuse exactly the texts that QDateTime refuses, not merely agree on the
        // valid ones.
        QCOMPARE(read.has_value(), expected.isValid());
        if (read)
            QCOMPARE(*read, expected.toMSecsSinceEpoch());
        // Reads 40 different local times, from 10:00:00.000 to 10:00:39.000. The padding writes 7
        // as "07", and the remainder keeps the seconds valid should the count grow past 60.
        for (int i = 0; i < 40; ++i)
            msecsOfIsoTime(u"2026-02-01T10:00:%1.000"_s.arg(i % 60, 2, 10, QLatin1Char('0')));
        // Compares the optionals themselves, so a text refused at first must be refused again.
        QCOMPARE(msecsOfIsoTime(text), read);
    }

    void jobGroupWords()
    {
        // Written out by hand: a new type has to be added here, and its word below, to be covered.
        const QList<JobGroupType> all { JobGroupType::none,      JobGroupType::copy,    JobGroupType::move,
                                        JobGroupType::download,  JobGroupType::delete_, JobGroupType::sync,
                                        JobGroupType::newFolder, JobGroupType::rename,  JobGroupType::upload };
        QStringList words;
        for (JobGroupType type : all) {
            words << JobGroupTypes::displayWord(type);
            QCOMPARE(JobGroupTypes::fromDisplayWord(words.last()), type);
        }
        // Skips the word of none, which is not fixed here; it only has to lead back to none and
        // differ from the others.
        QCOMPARE(words.mid(1),
                 (QStringList { u"Copy"_s, u"Move"_s, u"Download"_s, u"Delete"_s, u"Sync"_s, u"New Folder"_s,
                                u"Rename"_s, u"Upload"_s }));
        // Two types sharing a word would shrink the set, and the word could then lead back to only
        // one of them.
        QCOMPARE(QSet<QString>(words.begin(), words.end()).size(), all.size());
        // The lookup is case-sensitive, and a word it does not know gives none.
        QCOMPARE(JobGroupTypes::fromDisplayWord(u"copy"_s), JobGroupType::none);
        // toString() gives the constant's name, not the display word "New Folder".
        QCOMPARE(JobGroupTypes::toString(JobGroupType::newFolder), u"JobGroupType.newFolder"_s);
        // Takes the display word, not the type, so the spelling has to match the words above.
        QVERIFY(JobGroupTypes::showProgress(u"Upload"_s));
        QVERIFY(!JobGroupTypes::showProgress(u"Delete"_s));
    }
};

QTEST_GUILESS_MAIN(tst_StatusRecords)
#include "tst_StatusRecords.moc"
