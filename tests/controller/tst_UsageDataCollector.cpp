#include "controller/UsageDataCollector.h"
#include "controller/connection/ConnectionController.h"
#include "controller/remotes/FetchRemoteList.h"
#include "model/ExtensionCodec.h"
#include "support/FakeHttpServer.h"
#include "support/RcloneDaemon.h"
#include "support/RunTask.h"
#include "support/TestWorld.h"
#include "util/Global.h"
#include "util/PreferenceStore.h"

#include <QCryptographicHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSettings>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTest>

#include <memory>

#include <zlib.h>

using namespace Qt::Literals::StringLiterals;

using ExtensionCounts = QList<QPair<QString, qint64>>;

namespace {

QByteArray gunzip(const QByteArray &data)
{
    z_stream stream {};
    if (inflateInit2(&stream, 15 + 16) != Z_OK)
        return {};
    QByteArray out;
    char buffer[16384];
    stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(data.constData()));
    stream.avail_in = uInt(data.size());
    int result = Z_OK;
    while (result == Z_OK) {
        stream.next_out = reinterpret_cast<Bytef *>(buffer);
        stream.avail_out = sizeof buffer;
        result = inflate(&stream, Z_NO_FLUSH);
        out.append(buffer, qsizetype(sizeof buffer - stream.avail_out));
    }
    inflateEnd(&stream);
    return result == Z_STREAM_END ? out : QByteArray();
}

QJsonObject parsed(const QByteArray &record)
{
    return QJsonDocument::fromJson(record).object();
}

QStringList eventNames(const QList<QByteArray> &records)
{
    QStringList names;
    for (const QByteArray &record : records)
        names << parsed(record).value(u"event"_s).toString();
    return names;
}

FakeHttpServer::Response status(int code, int delayMs = 0)
{
    FakeHttpServer::Response response;
    response.status = code;
    response.body = "{}";
    response.delayMs = delayMs;
    return response;
}

} // namespace

// The usage events and the start-up telemetry against a fake service endpoint on 127.0.0.1.
class tst_UsageDataCollector : public QObject
{
    Q_OBJECT

    std::unique_ptr<TestWorld> m_world;
    std::unique_ptr<FakeHttpServer> m_server;

    UsageDataCollector &collector() { return UsageDataCollector::instance(); }

private Q_SLOTS:
    void init()
    {
        m_world = std::make_unique<TestWorld>();
        QVERIFY(m_world->isReady());
        m_server = std::make_unique<FakeHttpServer>();
        QVERIFY(m_server->listen());
        collector().setServiceEndpoint(m_server->baseUrl());
        collector().setRequestTimeoutMs(UsageDataCollector::defaultRequestTimeoutMs);
        collector().resetForTest();
    }

    void cleanup()
    {
        collector().setServiceEndpoint(QString());
        collector().resetForTest();
        m_server.reset();
        m_world.reset();
    }

    // The record's keys in their order, the UTC time with milliseconds, parameters of each kind, and the
    // installation id made once, kept, and made anew when the preference goes.
    void eventRecords()
    {
        m_world->clock().setNow(QDateTime(QDate(2026, 3, 1), QTime(12, 30, 15, 250), Qt::UTC));
        collector().logEvent(u"click_about"_s);
        collector().logEvent(u"connection_selected"_s,
                             { { u"is_internal"_s, true }, { u"viewCount"_s, u"2"_s }, { u"count"_s, 7 } });
        const QList<QByteArray> records = collector().bufferedEvents();
        QCOMPARE(records.size(), 2);

        QVERIFY2(records[0].startsWith("{\"uniqueId\":\""), records[0].constData());
        const QRegularExpression order(u"^\\{\"uniqueId\":\"[0-9a-f]{8}\",\"sessionId\":\"[^\"]+\",\"timestamp\":"
                                       u"\"2026-03-01T12:30:15\\.250Z\",\"event\":\"click_about\"\\}$"_s);
        QVERIFY2(order.match(QString::fromUtf8(records[0])).hasMatch(), records[0].constData());
        const QJsonObject second = parsed(records[1]);
        QCOMPARE(second.value(u"sessionId"_s).toString(), Global::sessionId());
        const QJsonObject parameters = second.value(u"parameters"_s).toObject();
        QCOMPARE(parameters.value(u"is_internal"_s), QJsonValue(true));
        QCOMPARE(parameters.value(u"viewCount"_s), QJsonValue(u"2"_s));
        QCOMPARE(parameters.value(u"count"_s), QJsonValue(7));

        const QString id = parsed(records[0]).value(u"uniqueId"_s).toString();
        QCOMPARE(second.value(u"uniqueId"_s).toString(), id);
        QCOMPARE(m_world->preferences().value(u"installation_id"_s).toString(), id);
        PreferenceStore::remove(m_world->preferences(), u"installation_id"_s);
        collector().logEvent(u"click_feedback"_s);
        const QString renewed = parsed(collector().bufferedEvents().last()).value(u"uniqueId"_s).toString();
        QVERIFY(renewed != id);
        QCOMPARE(renewed.size(), 8);
    }

    // One upload: POST of the gzip-compressed JSON array with its MD5, then an empty buffer.
    void uploadIsGzipWithMd5()
    {
        collector().logEvent(u"show_settings_dialog"_s);
        collector().logEvent(u"click_add_job"_s, { { u"type"_s, u"batch"_s } });
        const QList<QByteArray> logged = collector().bufferedEvents();
        m_server->setResponse(u"/analytics"_s, status(200));
        QVERIFY(runTask(collector().sendData(), 30000));

        QCOMPARE(m_server->requests().size(), 1);
        const FakeHttpServer::Request request = m_server->requests().first();
        QCOMPARE(request.method, QByteArray("POST"));
        QCOMPARE(request.path, u"/analytics"_s);
        QCOMPARE(request.headers.value("content-type"), QByteArray("application/json"));
        QCOMPARE(request.headers.value("content-encoding"), QByteArray("gzip"));
        QCOMPARE(request.headers.value("x-security-hash"),
                 QCryptographicHash::hash(request.body, QCryptographicHash::Md5).toHex());
        QCOMPARE(request.headers.value("x-security-hash").size(), 32);
        const QByteArray json = gunzip(request.body);
        QCOMPARE(json, "[" + logged[0] + "," + logged[1] + "]");
        QCOMPARE(collector().bufferedEvents().size(), 0);
    }

    // Refused attempts wait 2, 4 and 6 s (on the clock) and keep the buffer; answers that never come
    // (closed connection, time-out) are tried again at once.
    void failedUploadsKeepTheBuffer_data()
    {
        QTest::addColumn<QString>("failure");
        QTest::newRow("status 500") << u"500"_s;
        QTest::newRow("connection refused") << u"refused"_s;
        QTest::newRow("no answer in time") << u"timeout"_s;
    }

    void failedUploadsKeepTheBuffer()
    {
        QFETCH(QString, failure);
        ManualClock &clock = m_world->clock();
        collector().logEvent(u"click_feedback"_s);
        FakeHttpServer::Response answer = status(500);
        if (failure == u"refused"_s) {
            // A port nobody listens on any more.
            QTcpServer closed;
            QVERIFY(closed.listen(QHostAddress::LocalHost));
            collector().setServiceEndpoint(u"http://127.0.0.1:%1/"_s.arg(closed.serverPort()));
        } else if (failure == u"timeout"_s) {
            answer = status(200, 5000);
            collector().setRequestTimeoutMs(300);
        }
        m_server->setResponse(u"/analytics"_s, answer);

        auto done = std::make_shared<bool>(false);
        auto upload = [](std::shared_ptr<bool> finished) -> QCoro::Task<> {
            co_await UsageDataCollector::instance().sendData();
            *finished = true;
        };
        const int timersBefore = clock.pendingTimers();
        upload(done);
        if (failure == u"500"_s) {
            for (int attempt = 1; attempt <= 3; ++attempt) {
                QTRY_COMPARE_WITH_TIMEOUT(m_server->requestCount(u"/analytics"_s), attempt, 20000);
                // The wait after a refusal runs on the clock: nothing more until it has passed.
                QTRY_COMPARE_WITH_TIMEOUT(clock.pendingTimers(), timersBefore + 1, 20000);
                QCOMPARE(m_server->requestCount(u"/analytics"_s), attempt);
                QVERIFY(!*done);
                clock.advance(UsageDataCollector::refusedAttemptWaitMs * attempt - 1);
                // Time passes on purpose: a millisecond early, no attempt may go out.
                QTest::qWait(20);
                QVERIFY(!*done);
                clock.advance(1);
            }
        }
        // Without a wait on the clock for answers that never came.
        QTRY_VERIFY_WITH_TIMEOUT(*done, 20000);
        QCOMPARE(m_server->requestCount(u"/analytics"_s), failure == u"refused"_s ? 0 : 3);
        QCOMPARE(eventNames(collector().bufferedEvents()), QStringList { u"click_feedback"_s });
    }

    // An event logged while the upload is under way is not part of it and stays for the next one.
    void eventLoggedDuringUploadSurvives()
    {
        collector().logEvent(u"click_about"_s);
        m_server->setHandler([](const FakeHttpServer::Request &) -> std::optional<FakeHttpServer::Response> {
            UsageDataCollector::instance().logEvent(u"click_feedback"_s);
            return status(200);
        });
        QVERIFY(runTask(collector().sendData(), 30000));
        QCOMPARE(m_server->requests().size(), 1);
        QCOMPARE(eventNames(collector().bufferedEvents()), QStringList { u"click_feedback"_s });
        const QJsonArray sent = QJsonDocument::fromJson(gunzip(m_server->requests().first().body)).array();
        QCOMPARE(sent.size(), 1);
        QCOMPARE(sent.first().toObject().value(u"event"_s).toString(), u"click_about"_s);
    }

    // Nothing goes out without an endpoint or without events, neither at the hour nor at the quit.
    void nothingSentWithoutEndpointOrEvents()
    {
        m_server->setResponse(u"/analytics"_s, status(200));
        QVERIFY(runTask(collector().sendData(), 10000));
        QVERIFY(runTask(collector().sendDataOnClose(), 10000));
        collector().resetForTest();
        collector().setServiceEndpoint(QString());
        collector().logEvent(u"click_about"_s);
        QVERIFY(runTask(collector().sendData(), 10000));
        QVERIFY(runTask(sendStartupEvent(), 10000));
        // Time passes on purpose: nothing may be sent without an endpoint.
        QTest::qWait(100);
        QCOMPARE(m_server->requests().size(), 0);
        QCOMPARE(collector().bufferedEvents().size(), 1);
    }

    // Uploads that keep failing do not grow the buffer for ever: the oldest events go first.
    void bufferIsBounded()
    {
        const int extra = 7;
        for (int i = 0; i < UsageDataCollector::maxBufferedEvents + extra; ++i)
            collector().logEvent(u"on_get_size"_s, { { u"n"_s, i } });
        const QList<QByteArray> records = collector().bufferedEvents();
        QCOMPARE(records.size(), UsageDataCollector::maxBufferedEvents);
        QCOMPARE(parsed(records.first()).value(u"parameters"_s).toObject().value(u"n"_s).toInt(), extra);
        QCOMPARE(parsed(records.last()).value(u"parameters"_s).toObject().value(u"n"_s).toInt(),
                 UsageDataCollector::maxBufferedEvents + extra - 1);
    }

    // The hourly tick uploads; the quit upload stops the timer and uploads once more.
    void hourlyAndQuitUploads()
    {
        ManualClock &clock = m_world->clock();
        collector().resetForTest();
        m_server->setResponse(u"/analytics"_s, status(200));
        collector().logEvent(u"click_about"_s);
        clock.advance(UsageDataCollector::sendIntervalMs - 1000);
        // Time passes on purpose: before the interval nothing may be sent.
        QTest::qWait(50);
        QCOMPARE(m_server->requests().size(), 0);
        clock.advance(1000);
        QTRY_COMPARE_WITH_TIMEOUT(m_server->requests().size(), 1, 20000);
        QTRY_COMPARE(collector().bufferedEvents().size(), 0);
        // The timer goes on: the next hour uploads again.
        collector().logEvent(u"click_about"_s);
        clock.advance(UsageDataCollector::sendIntervalMs);
        QTRY_COMPARE_WITH_TIMEOUT(m_server->requests().size(), 2, 20000);
        QTRY_COMPARE(collector().bufferedEvents().size(), 0);

        collector().logEvent(u"on_process_main_app_quit"_s);
        QVERIFY(runTask(collector().sendDataOnClose(), 30000));
        QCOMPARE(m_server->requests().size(), 3);
        collector().logEvent(u"click_feedback"_s);
        clock.advance(2 * UsageDataCollector::sendIntervalMs);
        // Time passes on purpose: with the timer stopped nothing may be sent.
        QTest::qWait(50);
        QCOMPARE(m_server->requests().size(), 3);
        QCOMPARE(collector().bufferedEvents().size(), 1);
    }

    void fileExtensionStats_data()
    {
        QTest::addColumn<ExtensionCounts>("counts");
        QTest::addColumn<ExtensionCounts>("expected"); // extension whose id is expected, count

        using Counts = ExtensionCounts;
        QTest::newRow("shared ids keep the later count, upper case skipped")
            << Counts { { u"jpg"_s, 3 }, { u"JPG"_s, 2 }, { u"jpeg"_s, 5 }, { u"jpegx"_s, 1 } }
            << Counts { { u"jpg"_s, 3 }, { u"jpeg"_s, 1 } };
        QTest::newRow("empty, dotted and other characters skipped")
            << Counts { { QString(), 4 }, { u"tar.gz"_s, 2 }, { u"c++"_s, 1 }, { u"mp4"_s, 9 } }
            << Counts { { u"mp4"_s, 9 } };
        QTest::newRow("nothing to count") << Counts {} << Counts {};
    }

    void fileExtensionStats()
    {
        QFETCH(ExtensionCounts, counts);
        QFETCH(ExtensionCounts, expected);
        collector().logFileExtensionStats(u"compare_left_ext_stat"_s, counts);
        const QJsonObject record = parsed(collector().bufferedEvents().last());
        QCOMPARE(record.value(u"event"_s).toString(), u"compare_left_ext_stat"_s);
        const QJsonObject parameters = record.value(u"parameters"_s).toObject();
        QCOMPARE(parameters.size(), expected.size());
        for (const auto &[extension, count] : expected) {
            const QString id = *ExtensionCodec::extToIdString(extension);
            QCOMPARE(parameters.value(id).toInteger(), count);
        }
    }

    // One telemetry record, keys in order, the configured remotes' types (twice for two of a kind); a
    // refusal is not tried again.
    void startupTelemetry()
    {
        m_world.reset();
        m_world = std::make_unique<TestWorld>(TestWorld::Options { .rclone = true });
        QVERIFY2(m_world->isReady(), m_world->rclone()->output().constData());
        QVERIFY(m_world->rclone()->createMemoryRemote(u"first"_s));
        QVERIFY(m_world->rclone()->createMemoryRemote(u"second"_s));
        QCOMPARE(runTask(FetchRemoteList::instance().fetchAllRemoteDetails(), 60000), std::optional<bool>(true));
        QStringList types;
        int memories = 0;
        for (const RemoteItem &item : FetchRemoteList::instance().remoteItemList()) {
            types << item.remoteType;
            memories += item.remoteName == u"first"_s || item.remoteName == u"second"_s ? 1 : 0;
        }
        QCOMPARE(memories, 2);
        QVERIFY(types.count(u"memory"_s) >= 2);
        // The reload goes on to ask each remote's features on its own; they are let end here, so that none is
        // left waiting at exit for an rclone that is gone.
        for (const RemoteItem &item : FetchRemoteList::instance().remoteItemList()) {
            QTRY_VERIFY_WITH_TIMEOUT(FetchRemoteList::instance().getRemoteItem(item.remoteName)->fsInfo.has_value(),
                                     30000);
        }
        Global::appVersion = u"1.2.3"_s;

        m_server->setResponse(u"/telemetry"_s, status(500));
        QVERIFY(runTask(sendStartupEvent(), 30000));
        QCOMPARE(m_server->requests().size(), 1);
        const FakeHttpServer::Request request = m_server->requests().first();
        QCOMPARE(request.path, u"/telemetry"_s);
        QCOMPARE(request.headers.value("content-type"), QByteArray("application/json"));
        const QString id = UsageDataCollector::installationId();
        QCOMPARE(request.body,
                 "{\"event\":\"startup\",\"uniqueId\":\"" + id.toUtf8()
                     + "\",\"version\":\"1.2.3\",\"os\":\"linux\",\"remotes\":\"" + types.join(u',').toUtf8() + "\"}");
    }
};

QTEST_GUILESS_MAIN(tst_UsageDataCollector)
#include "tst_UsageDataCollector.moc"
