/*
 * Exercises the rclone request functions from both ends: what reaches the server, and what a
 * caller, the logs and the dialogs get back. A network test starts a scripted fake server or a
 * real rclone daemon, points the connection at it with selectConnection, and runs the coroutine to
 * its end with runTask before comparing. Failures are checked in separate sinks: the call log read
 * by views, the application log, and the dialogs a recording UI collects. The logs, the response
 * time-out and the hooks are shared by the whole process, so they are reset before each test. The
 * settings controller is shared too but stays once made, which is why the test that creates it has
 * to remain the last slot.
 */
#include "controller/rc/API.h"
#include "controller/rc/ApiDetail.h"
#include "controller/rc/ApiHooks.h"
#include "controller/rc/ApiRequest.h"
#include "support/ApiTestSupport.h"
#include "support/CountingTcpProxy.h"
#include "support/FakeHttpServer.h"
#include "support/RcloneDaemon.h"
#include "support/RecordingCoreUi.h"
#include "support/RunTask.h"
#include "support/SettingsFixture.h"
#include "support/TestDir.h"
#include "util/Redact.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QScopeGuard>
#include <QSslConfiguration>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTest>

#include <memory>

using namespace Qt::Literals::StringLiterals;
using Response = FakeHttpServer::Response;

// The request frame: headers, answers of job starts, failure reporting, time-outs, TLS and the option
// maps that jobs send.
class tst_ApiFrame : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Test mode redirects the standard locations to separate directories, so a run does not touch
    // the user's own configuration or data.
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }
    // Qt Test calls this before each test function and again before each data row. A row that
    // shortens the time-out to 300 ms or installs a hook therefore cannot influence the row after
    // it.
    void init()
    {
        clearLogs();
        API::setResponseTimeout(std::chrono::milliseconds(30000));
        ApiHooks::reset();
    }

    // A bare remote name gains a colon, while a path, a drive or a name that already ends in a
    // colon stays as it is. "C:" is therefore not turned into "C:/" or "C::".
    void prepareFs_data()
    {
        QTest::addColumn<QString>("fs");
        QTest::addColumn<QString>("expected");
        QTest::newRow("posix root") << u"/"_s << u"/"_s;
        QTest::newRow("drive root") << u"C:/"_s << u"C:/"_s;
        QTest::newRow("drive without slash") << u"C:"_s << u"C:"_s;
        QTest::newRow("remote") << u"gdrive"_s << u"gdrive:"_s;
        QTest::newRow("remote with colon") << u"gdrive:"_s << u"gdrive:"_s;
        QTest::newRow("dropbox business") << u"team"_s << u"team:/"_s;
    }
    void prepareFs()
    {
        QFETCH(QString, fs);
        QFETCH(QString, expected);
        // Only "team" counts as a business account here, so the other rows take the ordinary path.
        // For "team" the result also gets a slash, "team:/", where "gdrive" ends at its colon.
        ApiHooks::isDropboxBusiness = [](const QString &name) { return name == u"team"_s; };
        QCOMPARE(API::prepareFs(fs), expected);
    }

    // Two ways of naming are covered. Some flags need a fixed translation because splitting at
    // dashes gives the wrong field: "fast-list" would become "FastList", and "checksum" would
    // become "Checksum" with a small s. The rest follow the rule that each part gets a capital, so
    // "max-transfer" becomes "MaxTransfer". An empty part adds nothing: "a--b" splits into "a", ""
    // and "b" and gives "AB".
    void camelCase_data()
    {
        QTest::addColumn<QString>("flag");
        QTest::addColumn<QString>("field");
        QTest::newRow("table") << u"fast-list"_s << u"UseListR"_s;
        QTest::newRow("table checksum") << u"checksum"_s << u"CheckSum"_s;
        QTest::newRow("rule") << u"max-transfer"_s << u"MaxTransfer"_s;
        QTest::newRow("rule keeps case") << u"vfs-cache-mode"_s << u"VfsCacheMode"_s;
        QTest::newRow("empty part") << u"a--b"_s << u"AB"_s;
        QTest::newRow("empty") << QString() << QString();
    }
    void camelCase()
    {
        QFETCH(QString, flag);
        QFETCH(QString, field);
        QCOMPARE(api::detail::_toRcloneCamelCase(flag), field);
    }

    void authorizationHeader_data()
    {
        QTest::addColumn<bool>("useAccount");
        QTest::addColumn<QByteArray>("expected");
        // The non-ASCII letter pins the encoding as well: the bytes of this literal, not a Latin-1
        // or lossy form of the password, must be what is base64-encoded.
        QTest::newRow("account") << true << QByteArray("Basic " + QByteArray("user:pässword").toBase64());
        // The header is still sent without an account, with the scheme and nothing behind it,
        // although a user and a password are passed to selectConnection.
        QTest::newRow("no account") << false << QByteArray("Basic ");
    }
    void authorizationHeader()
    {
        QFETCH(bool, useAccount);
        QFETCH(QByteArray, expected);
        FakeHttpServer server;
        QVERIFY(server.listen());
        server.setResponse(u"operations/mkdir"_s, Response::fromJson({}));
        selectConnection(server.baseUrl(), u"user"_s, u"pässword"_s, useAccount);
        // The empty JSON object answered above carries no job id, which the call reports as 0.
        QCOMPARE(runTask(API::createDirectoryJob(u"r"_s, u"a"_s, JobGroupType::newFolder, ViewRef())), 0);
        QCOMPARE(server.requests().size(), 1);
        // The fake trims trailing blanks of header values, as HTTP allows.
        QCOMPARE(server.requests().first().headers.value("authorization"), expected.trimmed());
        QCOMPARE(server.requests().first().headers.value("content-type"), QByteArray("application/json"));
    }

    // A server without a login accepts the empty credential.
    void noAccountAgainstRcloneWithoutAuth()
    {
        TestDir dir;
        RcloneDaemon rclone;
        RcloneDaemon::Options options;
        options.noAuth = true;
        QVERIFY2(rclone.start(options), rclone.output().constData());
        // No user, no password and the account switch off make the call send the bare "Basic "
        // header that authorizationHeader checks.
        selectConnection(rclone.address(), {}, {}, false);
        QCOMPARE(runTask(API::createDirectoryJob(rclone.aliasFor(dir), u"made"_s, JobGroupType::newFolder, ViewRef())),
                 0);
        // Looking at the disk shows that the daemon really ran the operation; the returned 0 alone
        // would only show how the answer was read.
        QVERIFY(dir.exists(u"made"_s));
    }

    // Runs the same call twice and changes only the password between the runs. The second one
    // succeeding shows that the remote and the directory were fine, so the 401 came from the
    // credentials alone.
    void wrongCredentials()
    {
        TestDir dir;
        RcloneDaemon rclone;
        QVERIFY2(rclone.start(), rclone.output().constData());
        const QString fs = rclone.aliasFor(dir);
        selectConnection(rclone.address(), rclone.user(), u"wrong"_s);
        QObject view;
        RecordingCoreUi ui;
        QCOMPARE(runTask(API::createDirectoryJob(fs, u"made"_s, JobGroupType::newFolder, ViewRef(&view))), -1);
        QVERIFY(!dir.exists(u"made"_s));
        const auto entries = APICallLogNotifier::instance().state();
        QCOMPARE(entries.size(), 1);
        QCOMPARE(entries.first().eventType, u"ERROR"_s);
        QCOMPARE(entries.first().status, OperationStatus::failed);
        // Here the message ends at the status code; compare the "refused" row of jobStartOutcomes,
        // where the error text of the answer is appended.
        QCOMPARE(entries.first().details, u"Failed to create directory. Status Code: 401"_s);
        selectConnection(rclone.address(), rclone.user(), rclone.password());
        QCOMPARE(runTask(API::createDirectoryJob(fs, u"made"_s, JobGroupType::newFolder, ViewRef(&view))), 0);
        QVERIFY(dir.exists(u"made"_s));
    }

    // The returned number tells the cases apart: a positive id for a running job, 0 for an
    // operation that finished within the request, -1 for a failure. The columns "details" and
    // "logLine" are compared as prefixes. An empty "details" thus accepts whatever text the
    // network layer gives, but an empty "logLine" means that nothing at all may be logged.
    void jobStartOutcomes_data()
    {
        QTest::addColumn<Response>("response");
        QTest::addColumn<qint64>("jobId");
        QTest::addColumn<QString>("eventType");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("details");
        QTest::addColumn<QString>("logLine");
        QTest::addColumn<int>("dialogs");

        Response closed;
        closed.closeWithoutAnswer = true;
        Response slow = Response::fromJson({ { u"jobid"_s, 9 } });
        // Longer than the 300 ms time-out set in the test body, so the client gives up well before
        // the valid job id would arrive.
        slow.delayMs = 1500;
        // With a job id the entry says started, because the outcome is not known yet. Without one,
        // in the next row, it says success. In both cases the raw answer becomes the details.
        QTest::newRow("job id") << Response::fromJson({ { u"jobid"_s, 12 } }) << qint64(12) << u"INFO"_s
                                << int(OperationStatus::started) << u"{\"jobid\":12}"_s << QString() << 0;
        QTest::newRow("no job id") << Response::fromJson({}) << qint64(0) << u"INFO"_s << int(OperationStatus::success)
                                   << u"{}"_s << QString() << 0;
        // An answer with an error status is "failed", and its "error" member is appended after
        // "rclone:". The two rows below have no HTTP answer to quote and are "exception" instead.
        QTest::newRow("refused") << Response::fromJson({ { u"error"_s, u"boom"_s } }, 500) << qint64(-1) << u"ERROR"_s
                                 << int(OperationStatus::failed)
                                 << u"Failed to create directory. Status Code: 500. rclone: boom"_s
                                 << u"Failed to create directory. Status Code: 500. rclone: boom"_s << 1;
        QTest::newRow("closed connection") << closed << qint64(-1) << u"ERROR"_s << int(OperationStatus::exception)
                                           << QString() << u"createDirectoryJob - Error: "_s << 1;
        QTest::newRow("time-out") << slow << qint64(-1) << u"ERROR"_s << int(OperationStatus::exception)
                                  << u"TimeoutException"_s << u"createDirectoryJob - Error: TimeoutException"_s << 1;
    }
    void jobStartOutcomes()
    {
        QFETCH(Response, response);
        QFETCH(qint64, jobId);
        QFETCH(QString, eventType);
        QFETCH(int, status);
        QFETCH(QString, details);
        QFETCH(QString, logLine);
        QFETCH(int, dialogs);

        // Must come before the call and stay below the delay of the "time-out" row. The next
        // init() puts the long value back.
        API::setResponseTimeout(std::chrono::milliseconds(300));
        FakeHttpServer server;
        QVERIFY(server.listen());
        server.setResponse(u"operations/mkdir"_s, response);
        selectConnection(server.baseUrl(), u"u"_s, u"p"_s);
        RecordingCoreUi ui;
        QObject view;
        QCOMPARE(runTask(API::createDirectoryJob(u"r"_s, u"a"_s, JobGroupType::newFolder, ViewRef(&view), true)),
                 jobId);
        const auto entries = APICallLogNotifier::instance().state();
        QCOMPARE(entries.size(), 1);
        QCOMPARE(entries.first().eventType, eventType);
        QCOMPARE(entries.first().jobGroupType, u"New Folder"_s);
        // The data column holds the enum as an int, so the entry's status is converted to match
        // it.
        QCOMPARE(int(entries.first().status), status);
        QVERIFY2(entries.first().details.startsWith(details), qPrintable(entries.first().details));
        // Successful starts must leave the application log empty; only failures write a line
        // there, at level "error".
        if (!logLine.isEmpty()) {
            QVERIFY(!AppLogger::instance().entries().isEmpty());
            QVERIFY2(AppLogger::instance().entries().last().message.startsWith(logLine),
                     qPrintable(AppLogger::instance().entries().last().message));
            QCOMPARE(AppLogger::instance().entries().last().level, u"error"_s);
        } else {
            QVERIFY(AppLogger::instance().entries().isEmpty());
        }
        QCOMPARE(ui.networkErrors.size(), dialogs);
        // The message is checked only up to the word "status", because what follows differs
        // between a refusal and an exception.
        if (dialogs) {
            QVERIFY(ui.networkErrors.first().message.startsWith(u"API Call: ERROR for New Folder with status "_s));
            QCOMPARE(ui.networkErrors.first().title, u"Network Error"_s);
        }
    }

    // Gets a port with nothing behind it by letting the system pick a free one and releasing it
    // again. The number has to be read before close(), since a server that is not listening
    // reports port 0.
    void closedPort()
    {
        QTcpServer probe;
        QVERIFY(probe.listen(QHostAddress::LocalHost));
        const quint16 port = probe.serverPort();
        probe.close();
        selectConnection(u"http://127.0.0.1:"_s + QString::number(port));
        RecordingCoreUi ui;
        QObject view;
        QCOMPARE(runTask(API::createDirectoryJob(u"r"_s, u"a"_s, JobGroupType::newFolder, ViewRef(&view))), -1);
        // The application log keeps the technical reason, while the call log and the dialog below
        // carry the wording meant for the user.
        QCOMPARE(AppLogger::instance().entries().last().message, u"createDirectoryJob - Error: Connection refused"_s);
        const APICallLog entry = APICallLogNotifier::instance().state().first();
        QCOMPARE(entry.status, OperationStatus::exception);
        // Nothing listens there: the call log and the dialog say it as the status bar does.
        QCOMPARE(entry.details, u"rclone is not running"_s);
        QCOMPARE(ui.networkErrors.size(), 1);
        QCOMPARE(ui.networkErrors.first().message, u"rclone is not running"_s);
    }

    // Several failing starts at the same moment show one dialog; closing it lets the next one show.
    void oneNetworkErrorDialogAtATime()
    {
        FakeHttpServer server;
        QVERIFY(server.listen());
        server.setResponse(u"sync/copy"_s, Response::fromJson({}, 500));
        selectConnection(server.baseUrl());
        RecordingCoreUi ui;
        QObject view;
        // All three calls are made before the first is awaited. A QCoro task starts running when
        // it is created, so the requests overlap; awaiting each one directly after making it would
        // run them in turn and never test simultaneous failures. The lambda captures by reference,
        // which holds because runTask finishes the coroutine within this function.
        auto all = [&]() -> QCoro::Task<QList<qint64>> {
            auto a = API::syncCopyJob(u"a:"_s, u"b:"_s, JobGroupType::copy, ViewRef(&view));
            auto b = API::syncCopyJob(u"a:"_s, u"b:"_s, JobGroupType::copy, ViewRef(&view));
            auto c = API::syncCopyJob(u"a:"_s, u"b:"_s, JobGroupType::copy, ViewRef(&view));
            QList<qint64> ids;
            ids << co_await std::move(a) << co_await std::move(b) << co_await std::move(c);
            co_return ids;
        };
        QCOMPARE(runTask(all()), (QList<qint64> { -1, -1, -1 }));
        // Each failure still has its own entry in the call log; only the dialog is limited to one.
        QCOMPARE(APICallLogNotifier::instance().state().size(), 3);
        QCOMPARE(ui.networkErrors.size(), 1);
        QCOMPARE(ui.networkErrors.first().message,
                 u"API Call: ERROR for Copy with status OperationStatus.failed.\n\nDetails: Failed to copy the folder. "
                 u"Status Code: 500"_s);
        ui.closeNetworkErrorDialog();
        QCOMPARE(runTask(API::syncCopyJob(u"a:"_s, u"b:"_s, JobGroupType::copy, ViewRef(&view))), -1);
        // The recorder keeps the earlier dialog in its list, so one new dialog makes the size 2.
        QCOMPARE(ui.networkErrors.size(), 2);
    }

    // Without a view reference a failure writes its log line and nothing else.
    void noViewNoEntry()
    {
        FakeHttpServer server;
        QVERIFY(server.listen());
        server.setResponse(u"operations/purge"_s, Response::fromJson({}, 500));
        selectConnection(server.baseUrl());
        // The recorder is present although nothing is expected of it, so that a dialog shown by
        // mistake would be noticed.
        RecordingCoreUi ui;
        QCOMPARE(runTask(API::purgeJob(u"r"_s, u"dir"_s, ViewRef())), -1);
        QVERIFY(APICallLogNotifier::instance().state().isEmpty());
        QVERIFY(ui.networkErrors.isEmpty());
        QCOMPARE(AppLogger::instance().entries().last().message, u"Failed to delete directory. Status Code: 500"_s);
    }

    // Running out of file handles is reported apart from other exceptions: one notice of its own,
    // no network dialog and no call log entry, even though a view is given. Three reports in a row
    // stand for a job that fails on many files and must still give a single notice.
    void tooManyOpenFiles()
    {
        QObject mainPage;
        ViewRef::setMainPage(&mainPage);
        RecordingCoreUi ui;
        QObject view;
        for (int i = 0; i < 3; ++i)
            ApiRequest::reportException(ViewRef(&view), u"copyFileJob"_s, u"open /x: Too many open files"_s, u"Copy"_s,
                                        true, true);
        QCOMPARE(ui.tooManyOpenFiles, 1);
        QVERIFY(ui.networkErrors.isEmpty());
        QVERIFY(APICallLogNotifier::instance().state().isEmpty());
        // The log line keeps only the known phrase: the leading "open /x: " of the reported text
        // is dropped.
        QCOMPARE(AppLogger::instance().entries().last().message, u"copyFileJob - Error: Too many open files"_s);
        ViewRef::setMainPage(nullptr);
    }

    void tls_data()
    {
        QTest::addColumn<bool>("disableSSLVerification");
        QTest::newRow("verification on") << false;
        QTest::newRow("verification off") << true;
    }
    // A self-signed certificate is refused unless the connection's switch turns verification off.
    void tls()
    {
        QFETCH(bool, disableSSLVerification);
        TestDir dir;
        RcloneDaemon rclone;
        RcloneDaemon::Options options;
        options.tls = true;
        QVERIFY2(rclone.start(options), rclone.output().constData());
        QVERIFY(rclone.address().startsWith(u"https://"_s));
        selectConnection(rclone.address(), rclone.user(), rclone.password(), true, disableSSLVerification);
        QObject view;
        RecordingCoreUi ui;
        // rclone answers a directory creation without a job id, so success gives 0 and a refused
        // certificate gives -1.
        const qint64 id = *runTask(
            API::createDirectoryJob(rclone.aliasFor(dir), u"secure"_s, JobGroupType::newFolder, ViewRef(&view)));
        QCOMPARE(id, disableSSLVerification ? 0 : -1);
        QCOMPARE(dir.exists(u"secure"_s), disableSSLVerification);
        // The handshake fails before any HTTP status exists, hence exception and not failed.
        if (!disableSSLVerification)
            QCOMPARE(APICallLogNotifier::instance().state().first().status, OperationStatus::exception);
    }

    // The "listing" column selects which call is repeated, a folder listing or the list of
    // remotes, so that connection reuse is checked for both ways of fetching.
    void keptConnection_data()
    {
        QTest::addColumn<bool>("disableSSLVerification");
        QTest::addColumn<bool>("listing");
        QTest::newRow("verification off") << true << false;
        QTest::newRow("verification on, certificate trusted") << false << false;
        QTest::newRow("listings on the network thread") << true << true;
    }
    // Calls one after another, as the polling of a job's progress makes them, keep one connection to an
    // rclone served over TLS instead of connecting and shaking hands for every call. A connection opened
    // without verification never carries a verified call.
    void keptConnection()
    {
        QFETCH(bool, disableSSLVerification);
        QFETCH(bool, listing);
        TestDir dir;
        dir.createFile(u"a.txt"_s, "a");
        RcloneDaemon rclone;
        RcloneDaemon::Options options;
        options.tls = true;
        QVERIFY2(rclone.start(options), rclone.output().constData());
        // The alias is made before the proxy exists, so whatever that takes is not part of the
        // count.
        const QString remote = rclone.aliasFor(dir);
        QVERIFY(!remote.isEmpty());
        // The client is pointed at the proxy and not at the daemon, which lets the test count
        // accepted TCP connections independently of what the client believes it reused.
        CountingTcpProxy proxy(quint16(rclone.port()));
        QVERIFY(proxy.listen());
        const QSslConfiguration defaults = QSslConfiguration::defaultConfiguration();
        // The default TLS configuration belongs to the whole process. A failing QVERIFY or
        // QCOMPARE returns from the function early, and the guard restores the defaults on that
        // path too.
        const auto restoreDefaults = qScopeGuard([&] { QSslConfiguration::setDefaultConfiguration(defaults); });
        // With verification on, the calls can only succeed if the daemon's own certificate is
        // trusted, so its configuration becomes the default before the first call is made.
        if (!disableSSLVerification)
            QSslConfiguration::setDefaultConfiguration(rclone.sslConfiguration());
        selectConnection(proxy.address(u"https"_s), rclone.user(), rclone.password(), true, disableSSLVerification);

        constexpr int calls = 20;
        for (int i = 0; i < calls; ++i) {
            if (listing) {
                FileItem folder;
                folder.IsDir = true;
                folder.Remote = remote;
                const ListingResult listed = *runTask(API::fetchChildFileItemsResult(folder, false));
                QVERIFY(listed.ok);
                QCOMPARE(listed.items.size(), 1);
            } else {
                // Each call must really deliver a value; otherwise a low connection count could
                // also come from calls that failed.
                QVERIFY(runTask(API::fetchRemoteItemsResult())->has_value());
            }
        }
        qInfo("%d connection(s) for %d calls", proxy.acceptedConnections(), calls);
        QCOMPARE(proxy.acceptedConnections(), 1);

        // The address and the login stay the same and only verification is switched on, with a
        // certificate the defaults do not trust. The call must fail and must open a second
        // connection. Had it borrowed the open unverified one, it would have succeeded and the
        // count would still be 1.
        if (disableSSLVerification) {
            QSslConfiguration::setDefaultConfiguration(defaults);
            selectConnection(proxy.address(u"https"_s), rclone.user(), rclone.password(), true, false);
            QCOMPARE(*runTask(API::fetchRemoteItemsResult()), std::nullopt);
            QCOMPARE(proxy.acceptedConnections(), 2);
        }
    }

    // A call that timed out leaves the next calls on the same thread unharmed.
    void failedCallsLeaveTheNextOneWhole()
    {
        FakeHttpServer server;
        QVERIFY(server.listen());
        // This body has no "config" member. If the late answer were ever taken for that of a later
        // call, the path would come out empty instead of "/x/rclone.conf".
        Response slow = Response::fromJson({ { u"path"_s, u"late"_s } });
        slow.delayMs = 3000;
        // The queued answer serves the first request only; later requests get the standing answer
        // set on the next line.
        server.enqueueResponse(u"config/paths"_s, slow);
        server.setResponse(u"config/paths"_s, Response::fromJson({ { u"config"_s, u"/x/rclone.conf"_s } }));
        selectConnection(server.baseUrl());
        API::setResponseTimeout(std::chrono::milliseconds(300));
        // A time-out gives an empty path, and the reason is found only in the application log.
        QCOMPARE(*runTask(API::getConfigPath()), QString());
        QVERIFY(AppLogger::instance().entries().last().message.contains(u"TimeoutException"_s));
        API::setResponseTimeout(std::chrono::milliseconds(30000));
        // Sent about 300 ms after the first request, while the server still holds back the 3000 ms
        // answer, so the two overlap.
        QCOMPARE(*runTask(API::getConfigPath()), u"/x/rclone.conf"_s);
        QCOMPARE(*runTask(API::getConfigPath()), u"/x/rclone.conf"_s);
    }

    // An rclone without "config/paths" is asked once and its usual answer is no error; any other refusal is
    // one, and is asked again the next time.
    void configPathOfAnOlderRclone_data()
    {
        QTest::addColumn<Response>("response");
        // Counts the requests that reach the server over two calls: 1 when the first answer is
        // remembered, 2 when it is not.
        QTest::addColumn<int>("asked");
        QTest::addColumn<QString>("level");
        QTest::addColumn<QString>("line");
        // rclone's own answer to a method it does not have.
        const Response unknown = Response::fromJson({ { u"error"_s, u"couldn't find method \"config/paths\""_s },
                                                      { u"input"_s, QJsonObject {} },
                                                      { u"path"_s, u"config/paths"_s },
                                                      { u"status"_s, 404 } },
                                                    404);
        QTest::newRow("method unknown") << unknown << 1 << u"info"_s
                                        << u"This rclone does not report its configuration path (no config/paths)"_s;
        // The status alone is not enough to conclude that the method is missing. This 404 lacks
        // rclone's error text, so it counts as an ordinary failure and is asked again.
        QTest::newRow("other 404") << Response { 404, "not here" } << 2 << u"error"_s
                                   << u"Failed to fetch config path. Status Code: 404"_s;
        QTest::newRow("refused") << Response::fromJson({ { u"error"_s, u"boom"_s } }, 500) << 2 << u"error"_s
                                 << u"Failed to fetch config path. Status Code: 500"_s;
    }
    void configPathOfAnOlderRclone()
    {
        QFETCH(Response, response);
        QFETCH(int, asked);
        QFETCH(QString, level);
        QFETCH(QString, line);
        FakeHttpServer server;
        QVERIFY(server.listen());
        server.setResponse(u"config/paths"_s, response);
        selectConnection(server.baseUrl());
        QCOMPARE(*runTask(API::getConfigPath()), QString());
        QCOMPARE(*runTask(API::getConfigPath()), QString());
        QCOMPARE(server.requestCount(u"config/paths"_s), asked);
        const auto entries = AppLogger::instance().entries();
        // One log line belongs to each request sent. In the "method unknown" row the second call
        // therefore neither asks nor logs.
        QCOMPARE(entries.size(), asked);
        QCOMPARE(entries.first().level, level);
        QCOMPARE(entries.first().message, line);
    }

    // Calls at the same moment do not queue behind each other's connections: with far more calls left
    // waiting than one client opens connections to a host, one more is still answered at once.
    void callsInFlightHoldBackNoOther()
    {
        // Held by pointer so that the server can be destroyed in the middle of the test, which is
        // what releases the waiting calls.
        auto server = std::make_unique<FakeHttpServer>();
        QVERIFY(server->listen());
        Response never = Response::fromJson({});
        // Far beyond the 10 second waits below, so none of these requests is answered while the
        // test runs.
        never.delayMs = 60000;
        server->setResponse(u"core/never"_s, never);
        server->setResponse(u"config/paths"_s, Response::fromJson({ { u"config"_s, u"/x/rclone.conf"_s } }));
        selectConnection(server->baseUrl());
        int ended = 0;
        // The url is taken by value because the coroutine outlives the temporary string built in
        // the loop. The captured reference lives in the lambda object and not in the coroutine, so
        // "waiting" has to stay a named variable until the last call has ended.
        const auto waiting = [&ended](QString url) -> QCoro::Task<> {
            ApiCall call;
            call.url = url;
            call.timed = false;
            call.disableSSLVerification = false;
            co_await ApiRequest::send(call);
            ++ended;
        };
        // QNetworkAccessManager runs at most six HTTP/1 requests to one host in parallel. Ten
        // stuck calls sharing one manager would fill those places and leave the eleventh call in
        // the queue.
        constexpr int stuck = 10;
        // The returned tasks are dropped on purpose; the coroutines have already started and go on
        // without being awaited.
        for (int i = 0; i < stuck; ++i)
            waiting(server->baseUrl() + u"core/never"_s);
        // Makes sure that all ten requests have arrived before the next call is made. Without this
        // wait the eleventh could slip through ahead of them and prove nothing.
        QTRY_COMPARE_WITH_TIMEOUT(server->requestCount(u"core/never"_s), stuck, 10000);
        QCOMPARE(*runTask(API::getConfigPath(), 10000), u"/x/rclone.conf"_s);
        // The server going away ends the waiting calls.
        server.reset();
        // Also keeps the function from returning while a coroutine could still increment the local
        // counter.
        QTRY_COMPARE_WITH_TIMEOUT(ended, stuck, 10000);
    }

    // Reads the JSON bodies that three job starts send. The requests are looked up by position, so
    // copy, sync and bisync have to stay in this order; their different job ids 1, 2 and 3 show
    // that each call reached its own endpoint.
    void syncOptionMaps()
    {
        FakeHttpServer server;
        QVERIFY(server.listen());
        server.setResponse(u"sync/copy"_s, Response::fromJson({ { u"jobid"_s, 1 } }));
        server.setResponse(u"sync/sync"_s, Response::fromJson({ { u"jobid"_s, 2 } }));
        server.setResponse(u"sync/bisync"_s, Response::fromJson({ { u"jobid"_s, 3 } }));
        selectConnection(server.baseUrl());
        // Only "box" has a known type. The copy goes to it and the sync goes to "other", so the
        // filter is checked for a Dropbox target and for one whose type cannot be found.
        ApiHooks::getRemoteType = [](const QString &name) -> std::optional<QString> {
            return name == u"box"_s ? std::optional<QString>(u"Dropbox"_s) : std::nullopt;
        };
        SyncJobOptions options;
        options.maxDepth = u"2"_s;
        options.maxAge = u"7d"_s;
        // A size without a unit is sent as megabytes: "10" becomes "10M" in the filter.
        options.maxSize = u"10"_s;
        options.excludeRule = QStringList { u"*.tmp"_s };
        // These keys go through the flag translation tested in camelCase: "fast-list" arrives as
        // "UseListR" and "max-backlog" as "MaxBacklog". The values keep their type, so "100" stays
        // a string, unlike the depth, which is converted to a number.
        options.extraConfig = QVariantMap { { u"fast-list"_s, true }, { u"max-backlog"_s, u"100"_s } };
        options.isCreateEmptySrcDirs = false;
        QCOMPARE(runTask(API::syncCopyJob(u"src:a"_s, u"box:b"_s, JobGroupType::copy, ViewRef(), options)), 1);
        QCOMPARE(runTask(API::syncSyncJob(u"src:a"_s, u"other:b"_s, JobGroupType::sync, ViewRef(), options)), 2);

        const QJsonObject copy = server.requests().at(0).json();
        // A copy follows the empty-folders switch, as a sync does.
        QCOMPARE(copy.value(u"createEmptySrcDirs"_s), QJsonValue(false));
        QCOMPARE(copy.value(u"_async"_s), QJsonValue(true));
        const QJsonObject config = copy.value(u"_config"_s).toObject();
        // This value and the four after it are not set in the options above; they are the defaults
        // that are sent along with each such job.
        QCOMPARE(config.value(u"Transfers"_s), QJsonValue(4));
        QCOMPARE(config.value(u"Checkers"_s), QJsonValue(8));
        QCOMPARE(config.value(u"MultiThreadStreams"_s), QJsonValue(4));
        QCOMPARE(config.value(u"Retries"_s), QJsonValue(3));
        QCOMPARE(config.value(u"CheckSum"_s), QJsonValue(false));
        // rclone accepts the depth only as a number.
        QCOMPARE(config.value(u"MaxDepth"_s), QJsonValue(2));
        QCOMPARE(config.value(u"UseListR"_s), QJsonValue(true));
        QCOMPARE(config.value(u"MaxBacklog"_s), QJsonValue(u"100"_s));
        const QJsonObject filter = copy.value(u"_filter"_s).toObject();
        QCOMPARE(filter.value(u"MaxAge"_s), QJsonValue(u"7d"_s));
        QCOMPARE(filter.value(u"MaxSize"_s), QJsonValue(u"10M"_s));
        QCOMPARE(filter.value(u"ExcludeRule"_s).toArray(), QJsonArray { u"*.tmp"_s });
        // Dot files stay out of Dropbox only while the setting is on (off by default).
        QVERIFY(!filter.contains(u"FilterRule"_s));

        const QJsonObject sync = server.requests().at(1).json();
        QCOMPARE(sync.value(u"createEmptySrcDirs"_s), QJsonValue(false));
        QVERIFY(!sync.value(u"_filter"_s).toObject().contains(u"FilterRule"_s));

        BisyncJobOptions bisync;
        bisync.maxDepth = u"5"_s;
        // Both the depth field and this extra flag end up as "MaxDepth". The dedicated field wins,
        // so 5 is sent and not 9.
        bisync.extraConfig = QVariantMap { { u"max-depth"_s, 9 } };
        QCOMPARE(runTask(API::syncBisyncJob(u"a:"_s, u"b:"_s, JobGroupType::sync, ViewRef(), bisync)), 3);
        const QJsonObject bi = server.requests().at(2).json();
        QCOMPARE(bi.value(u"_config"_s).toObject().value(u"MaxDepth"_s), QJsonValue(5));
        // toArray() gives an empty array for a missing member as well, so this holds whether the
        // rule list is sent empty or left out.
        QCOMPARE(bi.value(u"_filter"_s).toObject().value(u"ExcludeRule"_s).toArray(), QJsonArray());
        QCOMPARE(bi.value(u"path1"_s), QJsonValue(u"a:"_s));
    }

    // A start request answers what rclone made of it, typed: the job's id, a refusal with its status code, or
    // a failure (no answer, or one that cannot be read), each with the id -1 unless started.
    void syncMoveAnswers_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("closed");
        QTest::addColumn<int>("outcome");
        QTest::addColumn<qint64>("id");
        QTest::addColumn<int>("statusCode");
        // The outcomes are stored as ints so that the column needs no metatype for the enum.
        const int started = int(JobStartAnswer::Outcome::started);
        const int refused = int(JobStartAnswer::Outcome::refused);
        const int failed = int(JobStartAnswer::Outcome::failed);
        QTest::newRow("accepted") << 200 << QByteArray(R"({"jobid":5})") << false << started << qint64(5) << 0;
        // An answer without an id still counts as started, with the id 0, because rclone accepted
        // the request and finished it within the call.
        QTest::newRow("ran at once") << 200 << QByteArray("{}") << false << started << qint64(0) << 0;
        QTest::newRow("refused") << 404 << QByteArray("{}") << false << refused << qint64(-1) << 404;
        QTest::newRow("server error") << 500 << QByteArray(R"({"error":"no"})") << false << refused << qint64(-1)
                                      << 500;
        // Status 200 is not enough: an id given as a string cannot be read, so the outcome is
        // failed. The status code stays 0, as it is filled only for a refusal.
        QTest::newRow("id not a number") << 200 << QByteArray(R"({"jobid":"5"})") << false << failed << qint64(-1) << 0;
        QTest::newRow("no answer") << 200 << QByteArray() << true << failed << qint64(-1) << 0;
    }
    void syncMoveAnswers()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(bool, closed);
        FakeHttpServer server;
        QVERIFY(server.listen());
        Response response;
        response.status = status;
        response.body = body;
        response.closeWithoutAnswer = closed;
        server.setResponse(u"sync/move"_s, response);
        selectConnection(server.baseUrl());
        const JobStartAnswer answer = *runTask(API::syncMoveJob(u"a:"_s, u"b:"_s, JobGroupType::move, ViewRef()));
        // QTEST fetches the named column itself, which is why these three have no QFETCH above.
        QTEST(int(answer.outcome), "outcome");
        QTEST(answer.id(), "id");
        QTEST(answer.statusCode, "statusCode");
    }

    // Covers two forms in which a password can come back from rclone: inside a connection string
    // in an error text, and as a parameter in the request that an error answer repeats.
    void redaction()
    {
        QObject view;
        ApiRequest::reportException(ViewRef(&view), u"syncCopyJob"_s,
                                    u"couldn't connect to :sftp,host=h,pass=hunter2:/x"_s, u"Copy"_s, false);
        const QString answer = redactAnswer(R"({"error":"bad","input":{"name":"n","type":"sftp",)"
                                            R"("parameters":{"pass":"hunter2","host":"h"}},"status":500})");
        QVERIFY(!answer.contains(u"hunter2"_s));
        // Redaction must remove the secret and still leave harmless members readable, or the logs
        // would lose their use.
        QVERIFY(answer.contains(u"\"name\":\"n\""_s));
        for (const QString &text : allLogTexts())
            QVERIFY2(!text.contains(u"hunter2"_s), qPrintable(text));
    }

    // Last: the process-wide settings controller cannot be unmade.
    void settingsFollowTheController()
    {
        SettingsFixture settings;
        // The first call to instance() creates the controller from these stores. From then on the
        // request code follows its settings instead of the defaults that the tests above rely on.
        SettingsController &controller
            = SettingsController::instance(settings.preferences.get(), settings.secure.get());
        controller.updateShowNetworkErrorDialog(false);
        controller.updateDropboxExcludeDotFiles(true);

        FakeHttpServer server;
        QVERIFY(server.listen());
        server.setResponse(u"sync/copy"_s, Response::fromJson({}, 500));
        server.setResponse(u"sync/move"_s, Response::fromJson({}, 500));
        selectConnection(server.baseUrl());
        // Every remote is Dropbox here, so the only thing that separates the two requests below is
        // the kind of job, copy or move.
        ApiHooks::getRemoteType = [](const QString &) -> std::optional<QString> { return u"dropbox"_s; };
        RecordingCoreUi ui;
        QObject view;
        QCOMPARE(runTask(API::syncCopyJob(u"a:"_s, u"box:b"_s, JobGroupType::copy, ViewRef(&view))), -1);
        runTask(API::syncMoveJob(u"a:"_s, u"box:b"_s, JobGroupType::move, ViewRef(&view)));
        // The entry is recorded; the dialog stays away while the setting is off.
        QCOMPARE(APICallLogNotifier::instance().state().size(), 2);
        QVERIFY(ui.networkErrors.isEmpty());
        // In rclone's filter syntax "-" excludes, the leading slash ties the pattern to the root
        // of the transfer, and ".**" matches a name starting with a dot and everything below it.
        // syncOptionMaps shows the same copy without this rule while the setting is off.
        QCOMPARE(server.requests().at(0).json().value(u"_filter"_s).toObject().value(u"FilterRule"_s).toArray(),
                 QJsonArray { u"- /.**"_s });
        // A folder move never carries the dot-file rule.
        QVERIFY(!server.requests().at(1).json().value(u"_filter"_s).toObject().contains(u"FilterRule"_s));
    }
};

// The guiless main provides a QCoreApplication, whose event loop the sockets and coroutines need,
// without requiring a display. The moc file is included below because the Q_OBJECT class is
// defined in this source file and not in a header.
QTEST_GUILESS_MAIN(tst_ApiFrame)
#include "tst_ApiFrame.moc"
