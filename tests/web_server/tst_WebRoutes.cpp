/*
 * Drives a running web server over HTTP and checks what its database, job-run and
 * rclone-forwarding routes answer and what they leave behind in the database and on disk. A test
 * builds a test world, starts the singleton server on a free port, logs a client in, sends a
 * request and then looks past the answer: at stored rows, at folders, or at what a fake upstream
 * received. The order counts, since the client needs the port that a started server has. Server,
 * connection selection, forwarding timeout and interface language are process-wide, so what one
 * test sets would reach the next unless cleanup() or a scope guard put it back.
 */
#include "WebClient.h"

#include "controller/connection/ConnectionController.h"
#include "controller/connection/EmbeddedRcloneManager.h"
#include "controller/jobs/JobStatusNotifier.h"
#include "controller/settings/SettingsController.h"
#include "db/Database.h"
#include "db/History.h"
#include "db/Job.h"
#include "db/Sql.h"
#include "l10n/AppLocalizations.h"
#include "l10n/InterfaceLanguage.h"
#include "support/ApiTestSupport.h"
#include "support/FakeHttpServer.h"
#include "support/RcloneDaemon.h"
#include "support/RcloneGuard.h"
#include "support/RunTask.h"
#include "support/TcpRelay.h"
#include "support/TestTime.h"
#include "support/TestWorld.h"
#include "util/secure/AppLockPassword.h"
#include "web_server/RcloneProxyPolicy.h"
#include "web_server/RcloneProxyRoutes.h"
#include "web_server/WebServer.h"

#include <QJsonArray>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTest>
#include <QTimer>

#include <csignal>

using namespace Qt::Literals::StringLiterals;
using namespace std::chrono_literals;

namespace {

// Used both for the server's configuration and for the client's login in startAndLogIn(), so the
// two cannot drift apart.
const QString user = u"admin"_s;
const QString password = u"web password"_s;

// With no id the column stays unset and the insert picks one; with an id the row is stored under
// it, and tests compare that id with what insertJob() returns. Both ends are bare remote names
// without a path, and the default type 7 is the value that the tests of refused or partial changes
// expect to find again.
Job job(std::optional<qint64> id, const QString &title, qint64 type = 7)
{
    Job j;
    if (id)
        j.set(Job::id, *id);
    j.set(Job::title, title);
    j.set(Job::type, type);
    j.set(Job::srcRemote, u"src"_s);
    j.set(Job::dstRemote, u"dst"_s);
    j.set(Job::connectionName, u"Embedded Rclone"_s);
    return j;
}

// A copy job from "src" to "dst" in the folder under the alias, with no options of its own.
Job copyJob(qint64 id, const QString &title, const QString &alias)
{
    // Type 9 is the one the run tests see carried out as a real copy; job()'s default of 7 would
    // not serve them.
    Job j = job(id, title, 9);
    j.set(Job::srcRemote, alias);
    j.set(Job::srcPath, u"src"_s);
    j.set(Job::dstRemote, alias);
    j.set(Job::dstPath, u"dst"_s);
    // An empty options object rather than an unset column: a job whose settings are missing or
    // unreadable is not started, as runThatCannotBePreparedSaysWhy() shows.
    j.set(Job::configJson, u"{}"_s);
    return j;
}

// Folds both ways to fail, a task that gave no result and a database error, into -1. Callers
// compare the result with the id they asked for, so a failed insert and a row stored under another
// id both fail the test.
qint64 insertJob(const Job &j)
{
    const auto id = runTask(Job::insert(j));
    return id && id->ok() ? id->value() : -1;
}

// Gives the new row's id, or -1 when the insert gave none. The default start time is the same for
// each call, so a test that cares about times has to pass its own, as jobHistoryInRecordedOrder()
// does.
qint64 insertHistory(qint64 jobId, const QString &status, const QString &startTime = u"2026-01-15T10:00:00"_s)
{
    History h;
    h.set(History::jobId, jobId);
    h.set(History::status, status);
    h.set(History::startTime, startTime);
    return runTask(History::insert(h)).value_or(-1);
}

// Call sites hand over a brace list of pairs, and Qt does the escaping, so connection strings and
// nested option texts can be written with their quotes as they are.
QByteArray json(const QJsonObject &object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

} // namespace

// Qt Test calls each private slot as a test, once for each row when a slot of the same name with
// the suffix _data exists, and cleanup() after each such call, also after a failed one. A row
// therefore starts with no world and no client and has to build both itself.
class tst_WebRoutes : public QObject
{
    Q_OBJECT

    std::unique_ptr<TestWorld> m_world;
    // Keeps the login for the requests of one test. It is made for the port of a started server,
    // so it cannot outlive a stop and a new start.
    std::unique_ptr<WebClient> m_client;

    // The server on a free port, and a client logged in to it.
    bool startAndLogIn()
    {
        WebServer &server = WebServer::instance();
        // Port 0 lets the system choose a free port, which is known only once the server listens;
        // that is why the client below is made after start(). The configuration takes the password
        // as a hash, while the client logs in with the plain text.
        server.setConfig(WebServerConfig { true, 0, user, AppLockPassword::hash(password, 1000), false });
        if (!server.start())
            return false;
        m_client = std::make_unique<WebClient>(server.serverPort());
        return m_client->login(user, password).status == 200;
    }

    void makeWorld(bool rclone)
    {
        m_world = std::make_unique<TestWorld>(TestWorld::Options { .rclone = rclone });
        // When rclone does not come up, its own output becomes the failure message. Without rclone
        // there is no process to ask, so the condition also keeps rclone() from being used in that
        // case.
        QVERIFY2(m_world->isReady(), rclone ? m_world->rclone()->output().constData() : "");
        QVERIFY(startAndLogIn());
    }

    // The columns of a table of requests: what is sent, and the status and error message it is answered
    // with (no error message to compare when empty).
    static void addRequestColumns()
    {
        // Names, order and exact types have to match both the values a row streams in and the
        // QFETCH lines of sendRowRequest(). Qt Test compares them at run time, not the compiler,
        // so a path given as QByteArray instead of QString shows up when the test runs.
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("error");
    }

    // The current row's request sent, answered with the row's status and error message (a check that
    // fails here fails the test function: it returns when QTest::currentTestFailed()).
    void sendRowRequest()
    {
        QFETCH(QByteArray, method);
        QFETCH(QString, path);
        QFETCH(QByteArray, body);
        QFETCH(int, status);
        QFETCH(QString, error);
        const WebAnswer answer = m_client->send(method, path, body);
        QCOMPARE(answer.status, status);
        // The whole object is compared, so an answer that carries another member beside "error"
        // fails too.
        if (!error.isEmpty())
            QCOMPARE(answer.json(), QJsonObject({ { u"error"_s, error } }));
    }

private Q_SLOTS:
    // The server stops first, so that no request is handled while the client and the world with
    // its database are going away. The remaining lines put back what single tests change for the
    // whole process: the forwarding timeout (cut to 5 s or 300 ms), the application folder with
    // its front end, and the connection limits. Leaving out one of them would let a later test
    // fail for a reason that is not its own.
    void cleanup()
    {
        WebServer::instance().stop();
        m_client.reset();
        m_world.reset();
        RcloneProxyRoutes::setTimeout(60s);
        WebServer::instance().setApplicationFolder(QString());
        WebServer::setConnectionLimits({});
    }

    void readingJobs()
    {
        makeWorld(false);
        QCOMPARE(insertJob(job(5, u"five"_s)), 5);
        QCOMPARE(insertJob(job(6, u"six"_s)), 6);

        const WebAnswer all = m_client->get(u"/api/db/jobs"_s);
        QCOMPARE(all.status, 200);
        QCOMPARE(all.header("content-type"), QByteArray("application/json; charset=utf-8"));
        const QJsonArray jobs = QJsonDocument::fromJson(all.body).array();
        QCOMPARE(jobs.size(), 2);
        // job() sets six columns, yet 18 members arrive: columns without a value are sent as well.
        // A column added to or dropped from the JSON form changes this number.
        QCOMPARE(jobs[0].toObject().keys().size(), 18);

        const WebAnswer one = m_client->get(u"/api/db/jobs/5"_s);
        QCOMPARE(one.status, 200);
        QCOMPARE(one.json().value(u"title"_s).toString(), u"five"_s);
        // For a member that is not there Qt gives an undefined value, whose isNull() is false.
        // This check therefore holds only if "lastExecution" is really sent, as an explicit null.
        QVERIFY(one.json().value(u"lastExecution"_s).isNull());
        // The members in the record's order.
        QVERIFY(one.body.startsWith(R"({"id":5,"title":"five","type":7,)"));
    }

    // Rows for requests that routeAnswers() expects to be refused while job 5 is the one saved
    // job. An id that does not parse and a body that cannot be read answer 500, a job or route
    // that does not exist 404, and a create over an existing id 409.
    void routeAnswers_data()
    {
        addRequestColumns();
        QTest::newRow("bad id") << QByteArray("GET") << u"/api/db/jobs/abc"_s << QByteArray() << 500
                                << u"Invalid id: abc"_s;
        QTest::newRow("missing job") << QByteArray("GET") << u"/api/db/jobs/999"_s << QByteArray() << 404
                                     << u"Job not found"_s;
        QTest::newRow("change a missing job") << QByteArray("PUT") << u"/api/db/jobs/999"_s
                                              << QByteArray(R"({"title":"x"})") << 404 << u"Job not found"_s;
        // A create never works as a replacement: an id already taken is refused, and
        // routeAnswers() then finds the title "five" and not "taken over".
        QTest::newRow("create over an existing job")
            << QByteArray("POST") << u"/api/db/jobs"_s << QByteArray(R"({"id":5,"title":"taken over"})") << 409
            << u"Job already exists"_s;
        QTest::newRow("body not an object") << QByteArray("POST") << u"/api/db/jobs"_s << QByteArray("[1]") << 500
                                            << u"The request body is not a JSON object"_s;
        QTest::newRow("wrong kind of member")
            << QByteArray("PUT") << u"/api/db/jobs/5"_s << QByteArray(R"({"type":"sync"})") << 500
            << u"Wrong kind of value for \"type\""_s;
        // A number is checked against the column's range before it becomes an integer.
        QTest::newRow("fraction") << QByteArray("PUT") << u"/api/db/jobs/5"_s << QByteArray(R"({"type":1.5})") << 500
                                  << u"Wrong kind of value for \"type\""_s;
        // As a double 1e300 has no fraction, so it passes the test that 1.5 fails and is stopped
        // by the range check instead, with a message of its own.
        QTest::newRow("1e300") << QByteArray("PUT") << u"/api/db/jobs/5"_s << QByteArray(R"({"type":1e300})") << 500
                               << u"Number out of range for \"type\""_s;
        // The id in a PUT body is checked like the other numbers although its value is not used:
        // creatingAndChanging() sends 77 to job 5 and the job keeps its id.
        QTest::newRow("-1e300") << QByteArray("PUT") << u"/api/db/jobs/5"_s << QByteArray(R"({"id":-1e300})") << 500
                                << u"Number out of range for \"id\""_s;
        QTest::newRow("1e19 by POST") << QByteArray("POST") << u"/api/db/jobs"_s
                                      << QByteArray(R"({"title":"new","type":1e19})") << 500
                                      << u"Number out of range for \"type\""_s;
        // 9223372036854775808 is 2^63, one more than a qint64 holds. The largest allowed value,
        // 2^63 - 1, rounds to the same double, so a check made on the double alone could not
        // refuse this number and still accept the one that creatingAndChanging() stores.
        QTest::newRow("one past qint64") << QByteArray("PUT") << u"/api/db/jobs/5"_s
                                         << QByteArray(R"({"type":9223372036854775808})") << 500
                                         << u"Number out of range for \"type\""_s;
        QTest::newRow("run a missing job")
            << QByteArray("POST") << u"/api/db/jobs/999/run"_s << QByteArray() << 404 << u"Job not found"_s;
        // The run route words a bad id in its own way; it does not give the "Invalid id" text that
        // the plain job route gives.
        QTest::newRow("run with a bad id")
            << QByteArray("POST") << u"/api/db/jobs/x/run"_s << QByteArray() << 500 << u"Failed to run job"_s;
        // The history path answers GET but takes no PUT. The error is left empty here, so just the
        // status is compared.
        QTest::newRow("no route") << QByteArray("PUT") << u"/api/db/history"_s << QByteArray("{}") << 404 << QString();
    }

    void routeAnswers()
    {
        makeWorld(false);
        QCOMPARE(insertJob(job(5, u"five"_s)), 5);
        sendRowRequest();
        if (QTest::currentTestFailed())
            return;
        // Nothing was replaced or changed.
        const auto kept = runTask(Job::get(5));
        // This has to hold after each row, including those that aimed at job 5 itself: the POST
        // with id 5 and the PUTs with a bad type or id. It shows that a refused body is not
        // applied in part.
        QCOMPARE(kept->value().get(Job::title), std::optional<QString>(u"five"_s));
        QCOMPARE(kept->value().get(Job::type), std::optional<qint64>(7));
    }

    void creatingAndChanging()
    {
        makeWorld(false);
        QCOMPARE(insertJob(job(5, u"five"_s)), 5);

        // The member "unknown" belongs to no column and is passed over, not refused: the answer is
        // still 201.
        const WebAnswer created = m_client->post(u"/api/db/jobs"_s, R"({"title":"new","type":8,"unknown":1})");
        QCOMPARE(created.status, 201);
        const qint64 newId = created.json().value(u"id"_s).toInteger();
        // The body named no id, so the database gave one, and it lies above that of the job
        // already there.
        QVERIFY(newId > 5);
        QVERIFY(created.json().value(u"srcRemote"_s).isNull());
        QCOMPARE(runTask(Job::get(newId))->value().get(Job::type), std::optional<qint64>(8));

        // Only the title changes; the answer is the stored row, with the members the body left out.
        const WebAnswer changed = m_client->send("PUT", u"/api/db/jobs/5"_s, R"({"id":77,"title":"renamed"})");
        QCOMPARE(changed.status, 200);
        // The path decides which job is changed. The 77 in the body neither renames job 5 nor
        // creates a second job, which the last check of this part confirms.
        QCOMPARE(changed.json().value(u"id"_s).toInteger(), 5);
        QCOMPARE(changed.json().value(u"title"_s).toString(), u"renamed"_s);
        QCOMPARE(changed.json().value(u"srcRemote"_s).toString(), u"src"_s);
        QCOMPARE(changed.json().value(u"type"_s).toInteger(), 7);
        const Job stored = runTask(Job::get(5))->value();
        QCOMPARE(stored.get(Job::title), std::optional<QString>(u"renamed"_s));
        QCOMPARE(stored.get(Job::srcRemote), std::optional<QString>(u"src"_s));
        QCOMPARE(stored.get(Job::type), std::optional<qint64>(7));
        // Reading an id that has no row is not an error: it gives a Job without an id, and the
        // missing id is how the caller tells.
        QVERIFY(!runTask(Job::get(77))->value().get(Job::id));

        // The largest integer a column holds arrives exactly, not as the double nearest to it. (On the job without
        // ends: those of the other could not be judged without rclone.)
        const WebAnswer largest
            = m_client->send("PUT", u"/api/db/jobs/"_s + QString::number(newId), R"({"type":9223372036854775807})");
        QCOMPARE(largest.status, 200);
        QCOMPARE(runTask(Job::get(newId))->value().get(Job::type),
                 std::optional<qint64>(std::numeric_limits<qint64>::max()));
    }

    // A web client cannot be asked what it agrees to: a job that would run a program, read another configuration
    // or send a remote's stored login elsewhere is refused, each item named with what it does; what the stored job
    // holds already is no reason to refuse a change of something else.
    void itemsBeyondTheTransferAreRefused_data()
    {
        addRequestColumns();
        // The refusal is this sentence followed by the items. An item is quoted as it was sent,
        // then a colon, then what it would do, with several effects joined by "; ".
        const QString intro
            = u"A job sent through the web server may not hold options or remotes that act beyond the transfer:\n"_s;
        QTest::newRow("a configured remote's address")
            << QByteArray("POST") << u"/api/db/jobs"_s
            << json({ { u"title"_s, u"n"_s },
                      { u"srcRemote"_s, u"nas,url='http://127.0.0.1:8099/'"_s },
                      { u"srcPath"_s, u"x"_s } })
            << 403
            << intro
                + u"nas,url='http://127.0.0.1:8099/': sends the stored login of remote \"nas\" to "
                  u"http://127.0.0.1:8099/"_s;
        // One connection string gives three effects: a remote that is not in the configuration, a
        // host to connect to and a program to run. The path "y" behind the closing colon is not
        // part of the quoted item.
        QTest::newRow("a program, by changing the path")
            << QByteArray("PUT") << u"/api/db/jobs/5"_s
            << json({ { u"dstPath"_s, u":sftp,host=h,ssh='touch /tmp/x':y"_s } }) << 403
            << intro
                + u":sftp,host=h,ssh='touch /tmp/x': sets up a remote of type sftp that is not in the "
                  u"configuration; connects to h; runs the program touch /tmp/x"_s;
        // Options are judged inside configJson too, where the flags stand as text in "customFlags"
        // within a JSON text.
        QTest::newRow("another configuration")
            << QByteArray("PUT") << u"/api/db/jobs/5"_s
            << json({ { u"configJson"_s, u"{\"customFlags\":\"--config=/tmp/evil.conf\"}"_s } }) << 403
            << intro + u"--config=/tmp/evil.conf: reads the configuration file /tmp/evil.conf"_s;
        // Job 6 already holds a connection string of its own. The body names just the title, so
        // the stored source is not judged again and the change goes through.
        QTest::newRow("a plain change") << QByteArray("PUT") << u"/api/db/jobs/6"_s
                                        << json({ { u"title"_s, u"renamed"_s } }) << 200 << QString();
    }
    void itemsBeyondTheTransferAreRefused()
    {
        QFETCH(int, status);
        makeWorld(false);
        QCOMPARE(insertJob(job(5, u"five"_s)), 5);
        // Saved in the application with a connection string the user chose.
        Job chosen = job(6, u"six"_s);
        // insertJob() writes straight to the database and so past the route's check, which is how
        // the row "a plain change" can start from a job that the route itself would not have
        // accepted.
        chosen.set(Job::srcRemote, u":local,links=true"_s);
        QCOMPARE(insertJob(chosen), 6);
        const int jobsBefore = int(runTask(Job::getAll())->value().size());
        sendRowRequest();
        if (QTest::currentTestFailed())
            return;
        // Holds for refused and accepted rows alike: a refused POST must add nothing, and a PUT
        // changes a job without adding one.
        QCOMPARE(int(runTask(Job::getAll())->value().size()), jobsBefore);
        if (status == 403) {
            const Job kept = runTask(Job::get(5))->value();
            // job() leaves dstPath and configJson unset. Finding them still unset shows that
            // nothing of the refused body was written, not even the part that was harmless by
            // itself.
            QCOMPARE(kept.get(Job::dstPath), std::optional<QString>());
            QCOMPARE(kept.get(Job::configJson), std::optional<QString>());
        }
    }

    void deletingTakesChildrenAndHistory()
    {
        makeWorld(false);
        QCOMPARE(insertJob(job(5, u"parent"_s)), 5);
        Job child = job(6, u"child"_s);
        child.set(Job::isChildJob, u"true"_s);
        // The parent is stored as text, unlike the integer id it refers to, so the delete has to
        // match "5" with job 5 to find the child.
        child.set(Job::parentId, u"5"_s);
        QCOMPARE(insertJob(child), 6);
        QCOMPARE(insertJob(job(7, u"other"_s)), 7);
        QVERIFY(insertHistory(5, u"completed"_s) > 0);
        QVERIFY(insertHistory(6, u"completed"_s) > 0);
        QVERIFY(insertHistory(7, u"completed"_s) > 0);

        const WebAnswer history = m_client->get(u"/api/db/jobs/5/history"_s);
        QCOMPARE(history.status, 200);
        // Three runs are stored, one for each job. The parent's history holds just its own run and
        // not that of its child.
        QCOMPARE(QJsonDocument::fromJson(history.body).array().size(), 1);

        const WebAnswer deleted = m_client->send("DELETE", u"/api/db/jobs/5"_s);
        QCOMPARE(deleted.status, 200);
        QCOMPARE(deleted.json(), QJsonObject({ { u"success"_s, true } }));
        const QList<Job> left = runTask(Job::getAll())->value();
        // The child went with its parent although the request named only job 5; job 7, which has
        // no tie to it, stays, and so does its one run below.
        QCOMPARE(left.size(), 1);
        QCOMPARE(left.first().get(Job::id), std::optional<qint64>(7));
        const QJsonArray all = QJsonDocument::fromJson(m_client->get(u"/api/db/history"_s).body).array();
        QCOMPARE(all.size(), 1);
        QCOMPARE(all[0].toObject().value(u"jobId"_s).toInteger(), 7);
        // Deleting what is not there still succeeds.
        QCOMPARE(m_client->send("DELETE", u"/api/db/jobs/5"_s).status, 200);
    }

    // A job's runs come as its history window lists them before a sort: in the order they were recorded,
    // whatever their start times say (an index on startTime must not decide it), the same order as the
    // window's own paged reading.
    void jobHistoryInRecordedOrder()
    {
        makeWorld(false);
        QCOMPARE(insertJob(job(5, u"five"_s)), 5);
        QCOMPARE(insertJob(job(6, u"six"_s)), 6);
        // The start times in the order of recording are 10, 12, 11, 12 and 9 o'clock. Sorting by
        // time, up or down, gives another order, and the two runs at 12 o'clock would have no
        // order of their own. So the comparison below can hold only if the order of recording
        // decides.
        const qint64 ten = insertHistory(5, u"failed"_s, u"2026-01-15T10:00:00"_s);
        const qint64 twelve = insertHistory(5, u"completed"_s, u"2026-01-15T12:00:00"_s);
        // A run of another job recorded in between, which must not show up in the list of job 5.
        QVERIFY(insertHistory(6, u"completed"_s, u"2026-01-15T13:00:00"_s) > 0);
        const qint64 eleven = insertHistory(5, u"canceled"_s, u"2026-01-15T11:00:00"_s);
        const qint64 twelveAgain = insertHistory(5, u"aborted"_s, u"2026-01-15T12:00:00"_s);
        const qint64 earlyMorning = insertHistory(5, u"completed"_s, u"2026-01-15T09:00:00"_s);
        const QList<qint64> recorded { ten, twelve, eleven, twelveAgain, earlyMorning };

        const WebAnswer answer = m_client->get(u"/api/db/jobs/5/history"_s);
        QCOMPARE(answer.status, 200);
        QList<qint64> ids;
        for (const QJsonValue &row : QJsonDocument::fromJson(answer.body).array())
            ids << row.toObject().value(u"id"_s).toInteger();
        QCOMPARE(ids, recorded);

        HistoryRunQuery window;
        window.jobId = 5;
        // All five runs fit in this one page, so its content can be compared with the whole answer
        // of the route.
        const auto page = runTask(History::getRunsPage(window, std::nullopt, 100));
        QVERIFY(page && page->ok());
        QList<qint64> shown;
        for (const HistoryRun &run : page->value().runs)
            shown << run.id;
        QCOMPARE(shown, recorded);
    }

    void groupsAndTransferredFiles()
    {
        makeWorld(false);
        const WebAnswer groups = m_client->get(u"/api/db/job-groups"_s);
        QCOMPARE(groups.status, 200);
        // Nothing stored is a normal case: the answer is 200 with an empty array, not 404, and the
        // same goes for the transferred files of an id without any.
        QCOMPARE(groups.body, QByteArray("[]"));
        const WebAnswer files = m_client->get(u"/api/db/transferred/12"_s);
        QCOMPARE(files.status, 200);
        QCOMPARE(files.body, QByteArray("[]"));
        // A GET under /api/db/ that no route takes goes on to the static files (none here).
        QCOMPARE(m_client->get(u"/api/db/unknown"_s).body, QByteArray("Web frontend not configured."));
    }

    // The run route starts the saved job as a manual run through the job runner, which copies for real and
    // writes its History row; a job the runner refuses (a type it does not know) answers false.
    void runningStartsTheJob()
    {
        makeWorld(true);
        TestDir dir;
        dir.createFile(u"src/a.txt"_s, "a");
        // Source and target are reached through an alias remote that points at the temporary
        // folder, so the job works with remotes as a saved job does, while its files stay where
        // the test can look at them.
        Job copy = copyJob(5, u"five"_s, m_world->rclone()->aliasFor(dir));
        QCOMPARE(insertJob(copy), 5);
        Job unknown = copy;
        unknown.set(Job::id, 6);
        // The rest of the job is the same as the one that runs, so the type is the one reason left
        // for its refusal.
        unknown.set(Job::type, 999);
        QCOMPARE(insertJob(unknown), 6);

        const WebAnswer started = m_client->post(u"/api/db/jobs/5/run"_s, {});
        QCOMPARE(started.status, 200);
        QCOMPARE(started.json(), QJsonObject({ { u"success"_s, true }, { u"jobId"_s, 5 } }));
        // The route answers once the job is started, not when it is done. The test therefore waits
        // for the file first and then for the runner to report nothing running; read before that,
        // the History row might not yet be in its final state.
        QTRY_VERIFY_WITH_TIMEOUT(dir.exists(u"dst/a.txt"_s), 60000);
        QTRY_VERIFY_WITH_TIMEOUT(!JobStatusNotifier::instance().hasRunningJobs(), 60000);
        const auto runs = runTask(History::getHistoryOfJob(5));
        QVERIFY(runs && runs->ok());
        QCOMPARE(runs->value().size(), 1);
        // The value 0 is what marks the run as a manual one, as opposed to a run started in
        // another way.
        QCOMPARE(runs->value().first().get(History::executionType), std::optional<qint64>(0));

        const WebAnswer refused = m_client->post(u"/api/db/jobs/6/run"_s, {});
        // A refusal by the runner is still a successful request: status 200, with "success"
        // telling the outcome. A client that looks at the status alone would take this job for
        // started.
        QCOMPARE(refused.status, 200);
        QCOMPARE(refused.json(), QJsonObject({ { u"success"_s, false }, { u"jobId"_s, 6 } }));
        QCOMPARE(runTask(History::getHistoryOfJob(6))->value().size(), 0);
    }

    // A saved job the runner cannot prepare is not started, and the answer says why in the interface language,
    // beside "success": false; nothing is copied and no run is recorded.
    void runThatCannotBePreparedSaysWhy()
    {
        makeWorld(true);
        TestDir dir;
        dir.createFile(u"src/a.txt"_s, "a");
        Job copy = copyJob(8, u"eight"_s, m_world->rclone()->aliasFor(dir));
        // The text is valid JSON, but "transfers" holds a word where a number is needed, so the
        // settings as a whole count as unreadable.
        copy.set(Job::configJson, u"{\"transfers\":\"many\"}"_s);
        QCOMPARE(insertJob(copy), 8);
        Job unnamedEnd = copy;
        unnamedEnd.set(Job::id, 9);
        // Readable options again, so that the missing target below is the only thing wrong with
        // this job and its own message is the one that comes back.
        unnamedEnd.set(Job::configJson, u"{}"_s);
        unnamedEnd.set(Job::dstRemote, QString());
        QCOMPARE(insertJob(unnamedEnd), 9);

        const WebAnswer unreadable = m_client->post(u"/api/db/jobs/8/run"_s, {});
        QCOMPARE(unreadable.status, 200);
        QCOMPARE(unreadable.json(),
                 QJsonObject({ { u"success"_s, false },
                               { u"jobId"_s, 8 },
                               { u"error"_s,
                                 u"its settings are missing or cannot be read; open the job and save it again"_s } }));
        {
            // The interface language belongs to the whole process. A failed check returns from the
            // test at once, so the guard is set up before the change and not left to a line at the
            // end; otherwise later tests would read German messages.
            const auto back = qScopeGuard([] { InterfaceLanguage::instance().setLocale(u"en"_s); });
            QVERIFY(InterfaceLanguage::instance().setLocale(u"de"_s));
            const WebAnswer missing = m_client->post(u"/api/db/jobs/9/run"_s, {});
            QCOMPARE(missing.status, 200);
            QCOMPARE(missing.json().value(u"success"_s), QJsonValue(false));
            QCOMPARE(missing.json().value(u"error"_s).toString(),
                     u"seine Quelle oder sein Ziel fehlt; öffne den Job und wähle beide"_s);
        }
        // The target folder would be made by a copy, so its absence shows that neither of the two
        // jobs reached rclone.
        QVERIFY(!dir.exists(u"dst"_s));
        QCOMPARE(runTask(History::getHistoryOfJob(8))->value().size(), 0);
        QCOMPARE(runTask(History::getHistoryOfJob(9))->value().size(), 0);
    }

    // A run asked for while no rclone runs is answered as such (503 with the reason), not as a job that
    // rclone refused (200 with "success": false); a job rclone refuses while it runs stays the latter.
    void runWithoutRcloneSaysSo()
    {
        makeWorld(true);
        TestDir dir;
        dir.createFile(u"src/a.txt"_s, "a");
        QCOMPARE(insertJob(copyJob(5, u"five"_s, m_world->rclone()->aliasFor(dir))), 5);
        // The daemon is stopped only now, because the alias for the job has to be set up by a
        // running rclone.
        m_world->rclone()->stop();

        const WebAnswer answer = m_client->post(u"/api/db/jobs/5/run"_s, {});
        QCOMPARE(answer.status, 503);
        QCOMPARE(answer.json(),
                 QJsonObject({ { u"error"_s, AppLocalizationsFrame::of(nullptr)->rcloneNotRunning() } }));
        QVERIFY(!dir.exists(u"dst"_s));
    }

    // A run whose History row cannot be written (the database refuses every write, as a full disk does) is
    // not started, and the client is told so: not 200, nothing copied by rclone, no row.
    void runThatCannotBeRecordedIsNotStarted()
    {
        makeWorld(true);
        TestDir dir;
        dir.createFile(u"src/a.txt"_s, "a");
        Job copy = copyJob(7, u"seven"_s, m_world->rclone()->aliasFor(dir));
        QCOMPARE(insertJob(copy), 7);
        // With query_only on, SQLite refuses writes on that database connection while reads go on.
        // Going through onDatabase() makes the setting reach the connection that the application's
        // own queries use, so the run route can load the job and then fails at recording the run.
        const auto readOnly = [](bool on) {
            std::function<DbResult<int>(QSqlDatabase &)> work = [on](QSqlDatabase &db) {
                return sql::exec(db, on ? u"PRAGMA query_only = ON"_s : u"PRAGMA query_only = OFF"_s);
            };
            return runTask(onDatabase<int>(std::move(work)));
        };
        QVERIFY(readOnly(true));
        const WebAnswer answer = m_client->post(u"/api/db/jobs/7/run"_s, {});
        // Writing is switched on again before the answer is checked: a failed check returns at
        // once and would leave the database refusing writes.
        QVERIFY(readOnly(false));
        QCOMPARE(answer.status, 500);
        // Only the beginning is compared, because the rest is the database's own wording of the
        // error.
        QVERIFY2(answer.json().value(u"error"_s).toString().startsWith(u"The run could not be recorded: "_s),
                 answer.body.constData());
        QVERIFY(!answer.json().contains(u"success"_s));
        QVERIFY(!JobStatusNotifier::instance().hasRunningJobs());
        // rclone lists its finished transfers here. An empty list shows that it copied nothing,
        // which a look at the folder alone would not tell apart from a copy to another place.
        QCOMPARE(m_world->rclone()->call(u"core/transferred"_s).value(u"transferred"_s).toArray().size(), 0);
        QCOMPARE(runTask(History::getHistoryOfJob(7))->value().size(), 0);
        QVERIFY(!dir.exists(u"dst"_s));
    }

    void forwardingToRclone()
    {
        makeWorld(true);
        RcloneDaemon &rclone = *m_world->rclone();
        int status = 0;
        // Asked of the daemon directly, past the web server, as the reference for the forwarded
        // answer below.
        const QJsonObject expected = rclone.call(u"core/version"_s, {}, &status);
        QCOMPARE(status, 200);

        const WebAnswer version = m_client->post(u"/api/rclone/core/version"_s, "{}");
        QCOMPARE(version.status, 200);
        QCOMPARE(version.header("content-type"), QByteArray("application/json; charset=utf-8"));
        QCOMPARE(version.json().value(u"version"_s), expected.value(u"version"_s));

        // A listing through an alias onto a temporary folder, and rclone's own error passed through.
        TestDir folder;
        // Opening for writing creates the file, and the temporary QFile closes it at the end of
        // the statement, so an empty a.txt is left for the listing to find.
        QVERIFY(QFile(folder.path() + u"/a.txt"_s).open(QIODevice::WriteOnly));
        const QString alias = rclone.aliasFor(folder);
        QVERIFY(!alias.isEmpty());
        const WebAnswer listing
            = m_client->post(u"/api/rclone/operations/list"_s,
                             json(QJsonObject { { u"fs"_s, QString(alias + u":"_s) }, { u"remote"_s, u""_s } }));
        QCOMPARE(listing.status, 200);
        QCOMPARE(listing.json().value(u"list"_s).toArray().size(), 1);
        const WebAnswer missing
            = m_client->post(u"/api/rclone/operations/list"_s,
                             json(QJsonObject { { u"fs"_s, QString(alias + u":"_s) }, { u"remote"_s, u"nope"_s } }));
        // The status is rclone's own and comes through unchanged together with its error text; the
        // web server does not turn it into a failure of the forwarding.
        QCOMPARE(missing.status, 404);
        QVERIFY(missing.json().contains(u"error"_s));
    }

    // What a logged-in web client sends that would reach past configured remotes and plain local
    // folders: programs run through backend options, rclone's configuration or the application's data
    // read or removed, files dropped into the web front end (served without a login).
    void forwardingRefusesWhatReachesOutside_data()
    {
        // The bodies hold placeholders such as {front} or {touch}, because the folders do not
        // exist yet while the rows are made. forwardingRefusesWhatReachesOutside() puts in the
        // real paths before it sends the call.
        QTest::addColumn<QString>("call");
        QTest::addColumn<QString>("body");
        QTest::addColumn<int>("status");
        // The rule that refused the call, as its answer says: several rules may stand in a call's way, and
        // each row names the one that must.
        QTest::addColumn<QString>("refusal");
        // The quotes keep the colons of the address inside the option, so that the last colon ends
        // the connection string. The command would create the {touch} file, whose existence is how
        // the test would notice that it ran.
        const QString webdav = u":webdav,url='http://127.0.0.1:9/',bearer_token_command='touch {touch}':"_s;
        const QString onTheFly
            = u"On-the-fly remotes and connection strings are not available through the web server"_s;
        const QString climbs = u"Paths that climb with \"..\" are not available through the web server"_s;
        const QString protectedPlace = u"The path lies inside rclone's configuration, the application's data or the "
                                       u"web front end, which the web server keeps out of reach"_s;
        const auto option = [](const QString &name) -> QString {
            return u"The option \""_s + name + u"\" is not available through the web server"_s;
        };
        // The status defaults to 403, since all rows but the last are refusals of a readable call;
        // the last one passes 400.
        const auto row = [](const char *name, const QString &call, const QString &body, const QString &refusal,
                            int status = 403) { QTest::newRow(name) << call << body << status << refusal; };
        row("on-the-fly remote running a command", u"operations/list"_s,
            u"{\"fs\": \"%1\", \"remote\": \"\"}"_s.arg(webdav), onTheFly);
        row("on-the-fly remote, double quotes", u"operations/list"_s,
            u"{\"fs\": \":webdav,url=\\\"http://127.0.0.1:9/\\\",bearer_token_command=\\\"touch {touch}\\\":\"}"_s,
            onTheFly);
        row("on-the-fly remote, other case", u"operations/list"_s,
            u"{\"fs\": \":WebDAV,URL='http://127.0.0.1:9/',BEARER_TOKEN_COMMAND='touch {touch}':\"}"_s, onTheFly);
        // The leading colon alone is enough for a refusal: this remote carries no option, and
        // still the rule for on-the-fly remotes answers and not the one for protected places,
        // although the path is the front end.
        row("on-the-fly backend without options", u"operations/purge"_s,
            u"{\"fs\": \":local:{front}\", \"remote\": \"\"}"_s, onTheFly);
        row("connection string on a configured remote", u"operations/list"_s,
            u"{\"fs\": \"dav,bearer_token_command='touch {touch}':\", \"remote\": \"\"}"_s, onTheFly);
        row("connection string, other case and quotes", u"operations/list"_s,
            u"{\"fs\": \"dav,Bearer_Token_Command=\\\"touch {touch}\\\":\"}"_s, onTheFly);
        row("on-the-fly remote as a sync source", u"sync/copy"_s,
            u"{\"srcFs\": \"%1\", \"dstFs\": \"{victim}\"}"_s.arg(webdav), onTheFly);
        // Both plain ends are acceptable here. The remote stands deeper, as an option inside
        // "_config", so the nested members have to be judged as well.
        row("on-the-fly remote as a backup folder", u"sync/copy"_s,
            u"{\"srcFs\": \"{victim}\", \"dstFs\": \"{victim2}\", \"_config\": {\"BackupDir\": \"%1\"}}"_s.arg(webdav),
            onTheFly);
        row("password command", u"operations/list"_s,
            u"{\"fs\": \"{victim}\", \"_config\": {\"PasswordCommand\": [\"touch\", \"{touch}\"]}}"_s,
            option(u"PasswordCommand"_s));
        // "_config" may also be a text that itself holds JSON, so it has to be parsed before its
        // options can be judged. The refusal quotes the option's name as it was sent, not in its
        // usual spelling.
        row("password command in a text, other case", u"operations/list"_s,
            u"{\"fs\": \"{victim}\", \"_config\": \"{\\\"passwordcommand\\\": [\\\"touch\\\", \\\"{touch}\\\"]}\"}"_s,
            option(u"passwordcommand"_s));
        // U+017F is the long s, which becomes a plain s under Unicode case folding. Comparing
        // names by ASCII case alone would take this for an unknown option.
        row("password command spelt with a folding character", u"operations/list"_s,
            u"{\"fs\": \"{victim}\", \"_config\": {\"Pa\u017fswordCommand\": [\"touch\", \"{touch}\"]}}"_s,
            option(u"Pa\u017fswordCommand"_s));
        // Neither "srcFs" nor "srcRemote" names the configuration file by itself; the two have to
        // be joined before the path is judged.
        row("configuration copied into the front end", u"operations/copyfile"_s,
            u"{\"srcFs\": \"{confdir}\", \"srcRemote\": \"rclone.conf\", \"dstFs\": \"{front}\", \"dstRemote\": \"conf.txt\"}"_s,
            protectedPlace);
        row("configuration file as the file system", u"operations/copyfile"_s,
            u"{\"srcFs\": \"{conf}\", \"srcRemote\": \"\", \"dstFs\": \"{victim}\", \"dstRemote\": \"conf.txt\"}"_s,
            protectedPlace);
        // Joined as they stand, the parts give doubled and trailing slashes. The comparison has to
        // ignore these, or the same file would count as another place.
        row("configuration, doubled and trailing slashes", u"operations/copyfile"_s,
            u"{\"srcFs\": \"{confdir}//\", \"srcRemote\": \"rclone.conf/\", \"dstFs\": \"{victim}/\", \"dstRemote\": \"c.txt\"}"_s,
            protectedPlace);
        // "sub/.." leads back to the front end, yet the answer names the climb rule: a path with
        // ".." is refused for that, wherever it would end.
        row("front end reached by climbing", u"operations/copyfile"_s,
            u"{\"srcFs\": \"{victim}\", \"srcRemote\": \"a.txt\", \"dstFs\": \"{front}/sub/..\", \"dstRemote\": \"conf.txt\"}"_s,
            climbs);
        row("front end reached by climbing in the path", u"operations/copyfile"_s,
            u"{\"srcFs\": \"{victim}\", \"srcRemote\": \"a.txt\", \"dstFs\": \"{app}/sub\", \"dstRemote\": \"../web_frontend/c.txt\"}"_s,
            climbs);
        // A remote on no local folder: nothing but the climb rule stands between the path and what lies
        // beside the remote's root on its server.
        row("climbing out of a WebDAV remote", u"operations/list"_s, u"{\"fs\": \"dav:\", \"remote\": \"../x\"}"_s,
            climbs);
        row("climbing out of a memory remote", u"operations/copyfile"_s,
            u"{\"srcFs\": \"{victim}\", \"srcRemote\": \"a.txt\", \"dstFs\": \"mem:bucket\", \"dstRemote\": \"../other/a.txt\"}"_s,
            climbs);
        // The text names no local path at all. The alias stands for the application folder, so the
        // remote has to be resolved to its target before "web_frontend" below it is recognised.
        row("front end through a configured alias", u"operations/copyfile"_s,
            u"{\"srcFs\": \"{victim}\", \"srcRemote\": \"a.txt\", \"dstFs\": \"{appalias}:web_frontend\", \"dstRemote\": \"c.txt\"}"_s,
            protectedPlace);
        row("configuration through a configured alias onto its file", u"sync/copy"_s,
            u"{\"srcFs\": \"confalias:rclone.conf\", \"dstFs\": \"{victim2}\"}"_s, protectedPlace);
        // Reading counts as much as copying: the configuration would be opened as a list of filter
        // rules, so paths inside "_filter" are judged too.
        row("configuration read as a filter file", u"sync/copy"_s,
            u"{\"srcFs\": \"{victim}\", \"dstFs\": \"{victim2}\", \"_filter\": {\"FilterFrom\": [\"{conf}\"]}}"_s,
            protectedPlace);
        row("front end purged", u"operations/purge"_s, u"{\"fs\": \"{front}\", \"remote\": \"\"}"_s, protectedPlace);
        row("front end purged, trailing slash", u"operations/purge"_s, u"{\"fs\": \"{front}/\"}"_s, protectedPlace);
        row("front end synced over", u"sync/sync"_s, u"{\"srcFs\": \"{victim}\", \"dstFs\": \"{front}\"}"_s,
            protectedPlace);
        row("application data purged", u"operations/purge"_s, u"{\"fs\": \"{data}\", \"remote\": \"\"}"_s,
            protectedPlace);
        row("database deleted", u"operations/deletefile"_s, u"{\"fs\": \"{dbdir}\", \"remote\": \"vantrel.db\"}"_s,
            protectedPlace);
        // Without an object there are no members to judge, so this is an unreadable request with
        // status 400 and not a forbidden one.
        row("body that is no object", u"operations/list"_s, u"[\"{victim}\"]"_s,
            u"The request body must be a JSON object"_s, 400);
    }

    void forwardingRefusesWhatReachesOutside()
    {
        QFETCH(QString, call);
        QFETCH(QString, body);
        QFETCH(int, status);
        QFETCH(QString, refusal);
        TestDir app;
        const QString front = app.createDir(u"web_frontend"_s);
        QVERIFY(!app.createFile(u"web_frontend/index.html"_s, "<html></html>").isEmpty());
        // The folder "web_frontend" below this one is the front end that the {front} and
        // {appalias} rows aim at. It holds index.html alone, which the check at the end expects to
        // find unchanged.
        WebServer::instance().setApplicationFolder(app.path());
        makeWorld(true);
        RcloneDaemon &rclone = *m_world->rclone();
        // A refused request would reach rclone outside the test's folders: it must never get there.
        rclone.guard()->setRefusalFatal(false);
        // A call that did get through to a remote such as "dav", whose address is not meant to
        // answer, would then fail after seconds and not after the usual minute.
        RcloneProxyRoutes::setTimeout(5s);
        // Tells the application that the daemon's configuration is the one in use, so that the
        // rows with {conf} and {confdir} meet the file that the protected places are compared
        // with.
        SettingsController::instance().updateLocalRcloneConfigLocation(rclone.configPath());
        const QString configFolder = QFileInfo(rclone.configPath()).absolutePath();
        QVERIFY(rclone.createRemote(u"dav"_s, u"webdav"_s, { { u"url"_s, u"http://127.0.0.1:9/"_s } }));
        QVERIFY(rclone.createAliasRemote(u"confalias"_s, configFolder));
        QVERIFY(rclone.createMemoryRemote(u"mem"_s));
        const QString appAlias = rclone.aliasFor(app);
        QVERIFY(!appAlias.isEmpty());
        TestDir victim;
        TestDir victim2;
        victim.createFile(u"a.txt"_s, "a");
        QVERIFY(insertJob(job(std::nullopt, u"kept"_s)) > 0);
        const QString database = QDir(m_world->databaseFolder()).filePath(u"vantrel.db"_s);
        QVERIFY(QFile::exists(database));
        const QByteArray configBefore = TestDir::tree(configFolder).join(u'\n').toUtf8();

        const QString touched = m_world->dir().filePath(u"touched"_s);
        // The closing brace is part of a placeholder, so {conf} does not match inside {confdir},
        // nor {victim} inside {victim2}. The order of the replacements therefore does not matter.
        body.replace(u"{touch}"_s, touched)
            .replace(u"{confdir}"_s, configFolder)
            .replace(u"{conf}"_s, rclone.configPath())
            .replace(u"{front}"_s, front)
            .replace(u"{appalias}"_s, appAlias)
            .replace(u"{app}"_s, app.path())
            .replace(u"{victim2}"_s, victim2.path())
            .replace(u"{victim}"_s, victim.path())
            .replace(u"{data}"_s, QStandardPaths::writableLocation(QStandardPaths::AppDataLocation))
            .replace(u"{dbdir}"_s, m_world->databaseFolder());
        const WebAnswer answer = m_client->post(u"/api/rclone/"_s + call, body.toUtf8());
        QCOMPARE(answer.status, status);
        // An answer forwarded from rclone carries a charset in its content type, as
        // forwardingToRclone() checks. The bare type here belongs to an answer that the web server
        // gave itself.
        QCOMPARE(answer.header("content-type"), QByteArray("application/json"));
        QCOMPARE(answer.json().value(u"error"_s).toString(), refusal);
        QVERIFY2(!QFile::exists(touched), "rclone ran the command");
        // The guard watches the calls that arrive at the daemon and notes those that reach outside
        // the test's folders. An empty list shows that the call was stopped before it, and not by
        // it.
        QCOMPARE(rclone.guard()->refusals(), QStringList());
        QCOMPARE(TestDir::tree(front), QStringList({ u"index.html"_s }));
        QCOMPARE(TestDir::tree(configFolder).join(u'\n').toUtf8(), configBefore);
        QCOMPARE(TestDir::tree(victim2.path()), QStringList());
        QVERIFY(QFile::exists(database));
    }

    // Configured remotes, plain local folders and harmless options still go through.
    void forwardingPassesRemotesAndLocalFolders()
    {
        makeWorld(true);
        RcloneDaemon &rclone = *m_world->rclone();
        TestDir source;
        TestDir target;
        source.createFile(u"a.txt"_s, "a");
        source.createFile(u"b.log"_s, "b");
        const QString alias = rclone.aliasFor(target);

        const WebAnswer listing = m_client->post(
            u"/api/rclone/operations/list"_s,
            json({ { u"fs"_s, QString(source.path() + u"/"_s) },
                   { u"remote"_s, u""_s },
                   { u"_config"_s, QJsonObject { { u"Checkers"_s, 2 } } },
                   { u"_filter"_s, QJsonObject { { u"IncludeRule"_s, QJsonArray { u"*.txt"_s } } } } }));
        QCOMPARE(listing.status, 200);
        const QJsonArray entries = listing.json().value(u"list"_s).toArray();
        // The folder holds a.txt and b.log, so one entry shows that "_filter" reached rclone and
        // took effect: the option was neither refused nor dropped on the way.
        QCOMPARE(entries.size(), 1);
        QCOMPARE(entries.first().toObject().value(u"Name"_s).toString(), u"a.txt"_s);

        const WebAnswer copied = m_client->post(u"/api/rclone/operations/copyfile"_s,
                                                json({ { u"srcFs"_s, source.path() },
                                                       { u"srcRemote"_s, u"a.txt"_s },
                                                       { u"dstFs"_s, QString(alias + u":sub"_s) },
                                                       { u"dstRemote"_s, u"copy.txt"_s } }));
        QCOMPARE(copied.status, 200);
        // The folder "sub" did not exist in the target. The copy made it behind the alias, so the
        // path part of a remote is passed on as well.
        QCOMPARE(target.readFile(u"sub/copy.txt"_s), QByteArray("a"));
    }

    // How local paths are judged where rclone runs on another system than the tests.
    // What removes at the root of a remote or of the machine (or above it) is refused here as at every
    // other place that deletes, in that rule's words; the same calls on a folder inside still pass.
    void forwardingKeepsTheRootRule_data()
    {
        QTest::addColumn<QString>("call");
        QTest::addColumn<QString>("body");
        QTest::addColumn<QString>("refusal"); // empty: passes, and removes what it names
        // The place is quoted as it was sent, "fs" and "remote" joined without tidying: "mem:"
        // with " / " gives "mem: / ". What decides is whether the path left after blanks and
        // slashes are ignored is empty.
        const auto atRoot = [](const QString &place) -> QString {
            return u"Not deleting at \""_s + place + u"\": it is the root of the remote"_s;
        };
        const auto row = [](const char *name, const QString &call, const QString &body, const QString &refusal) {
            QTest::newRow(name) << call << body << refusal;
        };
        row("purge of a remote's root", u"operations/purge"_s, u"{\"fs\": \"mem:\", \"remote\": \"\"}"_s,
            atRoot(u"mem:"_s));
        row("purge of a remote's root spelt \"/\"", u"operations/purge"_s, u"{\"fs\": \"mem:\", \"remote\": \"/\"}"_s,
            atRoot(u"mem:/"_s));
        row("purge of a remote's root with blanks", u"operations/purge"_s, u"{\"fs\": \"mem:\", \"remote\": \" / \"}"_s,
            atRoot(u"mem: / "_s));
        // This path ends at the bucket and not at the root, and it is refused all the same, by the
        // rule against climbing.
        row("purge of a remote's folder and back", u"operations/purge"_s, u"{\"fs\": \"mem:bucket/a/..\"}"_s,
            u"Paths that climb with \"..\" are not available through the web server"_s);
        row("delete at a remote's root", u"operations/delete"_s, u"{\"fs\": \"mem:\"}"_s, atRoot(u"mem:"_s));
        // rclone reads no "remote" for a delete: the whole remote would go.
        row("delete at a remote's root naming a path it ignores", u"operations/delete"_s,
            u"{\"fs\": \"mem:\", \"remote\": \"bucket\"}"_s, atRoot(u"mem:"_s));
        row("rmdirs at a remote's root", u"operations/rmdirs"_s, u"{\"fs\": \"mem:\", \"remote\": \"\"}"_s,
            atRoot(u"mem:"_s));
        // The refusal has a placeholder too, since the alias gets its name only when the test
        // runs; the test replaces it in both texts.
        row("purge of an alias's root", u"operations/purge"_s, u"{\"fs\": \"{alias}:\"}"_s, atRoot(u"{alias}:"_s));
        row("purge of the machine's root", u"operations/purge"_s, u"{\"fs\": \"/\", \"remote\": \"\"}"_s,
            atRoot(u"/"_s));
        row("delete at the machine's root", u"operations/delete"_s, u"{\"fs\": \"/\"}"_s, atRoot(u"/"_s));
        row("rmdirs at the machine's root", u"operations/rmdirs"_s, u"{\"fs\": \"//\", \"remote\": \"\"}"_s,
            atRoot(u"//"_s));
        // A sync removes files in its target that the source does not have, so here the target is
        // judged. In the move below it is the source, because a move empties that.
        row("sync onto a remote's root", u"sync/sync"_s, u"{\"srcFs\": \"{victim}\", \"dstFs\": \"mem:\"}"_s,
            atRoot(u"mem:"_s));
        row("move away from a remote's root", u"sync/move"_s, u"{\"srcFs\": \"mem:\", \"dstFs\": \"{victim2}\"}"_s,
            atRoot(u"mem:"_s));
        // The rows with an empty refusal show the other side of the rule: the same kind of call
        // passes once a folder is named, whether in "remote" or already in "fs".
        row("purge of a folder inside a remote", u"operations/purge"_s,
            u"{\"fs\": \"mem:\", \"remote\": \"bucket/sub\"}"_s, QString());
        row("purge of a folder that is the file system", u"operations/purge"_s,
            u"{\"fs\": \"mem:bucket/sub\", \"remote\": \"\"}"_s, QString());
        row("purge of a local folder inside", u"operations/purge"_s, u"{\"fs\": \"{victim}\", \"remote\": \"sub\"}"_s,
            QString());
    }
    void forwardingKeepsTheRootRule()
    {
        QFETCH(QString, call);
        QFETCH(QString, body);
        QFETCH(QString, refusal);
        makeWorld(true);
        RcloneDaemon &rclone = *m_world->rclone();
        // A call that got through to the machine's root would be stopped here; it must not get so far.
        rclone.guard()->setRefusalFatal(false);
        RcloneProxyRoutes::setTimeout(5s);
        QVERIFY(rclone.createMemoryRemote(u"mem"_s));
        TestDir victim;
        TestDir victim2;
        victim.createFile(u"a.txt"_s, "a");
        victim.createFile(u"sub/b.txt"_s, "b");
        int status = 0;
        // The memory remote starts empty, so it is filled here by a direct call to the daemon,
        // past the rules of the web server. The two files give the four entries checked below.
        rclone.call(u"sync/copy"_s, { { u"srcFs"_s, victim.path() }, { u"dstFs"_s, u"mem:bucket"_s } }, &status);
        QCOMPARE(status, 200);
        // Lists the whole memory remote by a direct call, so the look at it is not subject to the
        // rules under test. The paths are sorted because the comparisons need a fixed order,
        // whatever order the listing comes in.
        const auto memoryTree = [&rclone] {
            int listed = 0;
            const QJsonObject answer = rclone.call(u"operations/list"_s,
                                                   { { u"fs"_s, u"mem:"_s },
                                                     { u"remote"_s, u""_s },
                                                     { u"opt"_s, QJsonObject { { u"recurse"_s, true } } } },
                                                   &listed);
            QStringList paths;
            for (const QJsonValue &entry : answer.value(u"list"_s).toArray())
                paths << entry.toObject().value(u"Path"_s).toString();
            paths.sort();
            return paths;
        };
        const QStringList memoryBefore = memoryTree();
        QCOMPARE(memoryBefore, QStringList({ u"bucket"_s, u"bucket/a.txt"_s, u"bucket/sub"_s, u"bucket/sub/b.txt"_s }));
        const QString alias = rclone.aliasFor(victim);
        QVERIFY(!alias.isEmpty());
        body.replace(u"{alias}"_s, alias).replace(u"{victim2}"_s, victim2.path()).replace(u"{victim}"_s, victim.path());
        refusal.replace(u"{alias}"_s, alias);
        const QStringList localBefore = TestDir::tree(victim.path());

        const WebAnswer answer = m_client->post(u"/api/rclone/"_s + call, body.toUtf8());
        QCOMPARE(rclone.guard()->refusals(), QStringList());
        if (!refusal.isEmpty()) {
            QCOMPARE(answer.status, 403);
            QCOMPARE(answer.json().value(u"error"_s).toString(), refusal);
            QCOMPARE(TestDir::tree(victim.path()), localBefore);
            QCOMPARE(TestDir::tree(victim2.path()), QStringList());
            QCOMPARE(memoryTree(), memoryBefore);
        } else {
            QCOMPARE(answer.status, 200);
            // Among the rows that pass, just the one on the local folder has the path of "victim"
            // in its body after the replacement, which is enough to tell which side must have
            // shrunk.
            const bool local = body.contains(victim.path());
            // Purging "sub" takes two entries, the folder and the b.txt in it: of a.txt, sub and
            // sub/b.txt one is left. For the rows on the memory remote the local tree keeps its
            // size, and there "bucket/sub" and its file go.
            QCOMPARE(TestDir::tree(victim.path()).size(), local ? localBefore.size() - 2 : localBefore.size());
            QCOMPARE(memoryTree(), local ? memoryBefore : QStringList({ u"bucket"_s, u"bucket/a.txt"_s }));
        }
    }

    // The system is a value in the row and the paths are judged as text, so the Windows and macOS
    // rules can be checked on whichever system the tests run, without a server or an rclone.
    void localPathRules_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("workingFolder");
        QTest::addColumn<QString>("os");
        QTest::addColumn<bool>("refused");
        QTest::newRow("inside") << u"/srv/app/data/x"_s << QString() << u"linux"_s << true;
        QTest::newRow("the folder itself") << u"/srv/app/data"_s << QString() << u"linux"_s << true;
        // The text "/srv/app/data2/x" begins with "/srv/app/data", but the match has to end at a
        // folder boundary, so this is another place.
        QTest::newRow("sibling with the same start") << u"/srv/app/data2/x"_s << QString() << u"linux"_s << false;
        QTest::newRow("other case on Linux") << u"/srv/app/DATA/x"_s << QString() << u"linux"_s << false;
        QTest::newRow("other case on macOS") << u"/srv/app/DATA/x"_s << QString() << u"macos"_s << true;
        // Joined with the working folder, "data/x" becomes "/srv/app/data/x" and lies inside;
        // "other/x" in the next row becomes "/srv/app/other/x" and does not.
        QTest::newRow("relative from the working folder") << u"data/x"_s << u"/srv/app"_s << u"linux"_s << true;
        QTest::newRow("relative elsewhere") << u"other/x"_s << u"/srv/app"_s << u"linux"_s << false;
        // Without a working folder nobody can say where a relative path leads, so it is refused
        // even though its name has nothing to do with the protected folder.
        QTest::newRow("relative, working folder unknown") << u"other"_s << QString() << u"linux"_s << true;
        // Backslashes count as slashes and case does not matter on Windows, so this spelling meets
        // the location written with forward slashes in localPathRules().
        QTest::newRow("Windows drive, backslashes, case")
            << u"C:\\Users\\Me\\AppData\\Vantrel\\x"_s << QString() << u"windows"_s << true;
        QTest::newRow("Windows long form") << u"//?/C:/users/me/appdata/vantrel"_s << QString() << u"windows"_s << true;
        QTest::newRow("Windows other folder") << u"D:\\Backup"_s << QString() << u"windows"_s << false;
    }

    void localPathRules()
    {
        QFETCH(QString, path);
        QFETCH(QString, workingFolder);
        QFETCH(QString, os);
        QFETCH(bool, refused);
        const QStringList locations = os == u"windows"_s ? QStringList { u"C:/Users/me/AppData/Vantrel"_s }
                                                         : QStringList { u"/srv/app/data"_s };
        QString normalised = path;
        // The long form goes through localRootOf() first, wrapped in an object that describes a
        // local file system and its root; the other rows hand their path over as it stands.
        if (os == u"windows"_s && normalised.startsWith(u"//?/"_s))
            normalised = RcloneProxyPolicy::localRootOf(
                json({ { u"String"_s, QString(u"Local file system at "_s + path) }, { u"Root"_s, path } }));
        // An empty text means that the path may be used. The rows compare just whether there is a
        // refusal, not how it is worded.
        QCOMPARE(!RcloneProxyPolicy::refusalForLocalPaths({ normalised }, workingFolder, locations, os).isEmpty(),
                 refused);
    }

    // A request that waits long for rclone is answered, however short the idle limit of its connection.
    void slowAnswerOutlastsTheIdleLimit()
    {
        m_world = std::make_unique<TestWorld>();
        QVERIFY(startAndLogIn());
        FakeHttpServer upstream;
        QVERIFY(upstream.listen());
        FakeHttpServer::Response slow = FakeHttpServer::Response::fromJson({ { u"version"_s, u"slow"_s } });
        // Four times the 300 ms set as connection limits below, so the connection is idle for
        // longer than its limit while the server waits for the upstream.
        slow.delayMs = 1200;
        upstream.setResponse(u"core/version"_s, slow);
        selectConnection(upstream.baseUrl());
        // Set only after the login, so that the short limits bear on the exchange that follows and
        // not on the preparations.
        WebServer::setConnectionLimits({ 300ms, 300ms, 300ms });
        const QByteArray host = "127.0.0.1:" + QByteArray::number(WebServer::instance().serverPort());
        // The request is written out by hand on a connection of its own, so it has to bring what
        // WebClient otherwise supplies: the login cookie and the extra header. Content-Length 2 is
        // the length of "{}"; a larger number would leave the server waiting for more body.
        const QByteArray answer
            = rawExchange(WebServer::instance().serverPort(),
                          "POST /api/rclone/core/version HTTP/1.1\r\nHost: " + host + "\r\nCookie: "
                              + m_client->cookie() + "\r\nX-Requested-With: x\r\nContent-Length: 2\r\n\r\n{}");
        QCOMPARE(rawStatus(answer), 200);
        QCOMPARE(QJsonDocument::fromJson(rawBody(answer)).object().value(u"version"_s).toString(), u"slow"_s);
    }

    void refusedCalls_data()
    {
        QTest::addColumn<QString>("call");
        QTest::newRow("config dump") << u"config/dump"_s;
        QTest::newRow("config get") << u"config/get"_s;
        // No forwarded call makes, changes or removes a remote: its name would reach rclone's file unchecked.
        QTest::newRow("config create") << u"config/create"_s;
        QTest::newRow("config update") << u"config/update"_s;
        QTest::newRow("config delete") << u"config/delete"_s;
        QTest::newRow("config password") << u"config/password"_s;
        QTest::newRow("command") << u"core/command"_s;
        QTest::newRow("quit") << u"core/quit"_s;
        QTest::newRow("options set") << u"options/set"_s;
        QTest::newRow("backend command") << u"backend/command"_s;
        QTest::newRow("fetch an address") << u"operations/copyurl"_s;
        // Taken as a path this leads to config/dump, although its beginning is a call that is
        // allowed. A check of the beginning alone would let it through.
        QTest::newRow("dot-dot after an allowed call") << u"core/version/../../config/dump"_s;
    }

    void refusedCalls()
    {
        QFETCH(QString, call);
        FakeHttpServer upstream;
        QVERIFY(upstream.listen());
        m_world = std::make_unique<TestWorld>();
        QVERIFY(startAndLogIn());
        // The fake upstream is selected with a login, so a call that was forwarded would arrive
        // there and be counted. The last check expects no request at all: the refusal comes before
        // the connection is used.
        selectConnection(upstream.baseUrl(), u"rc"_s, u"rc secret"_s);
        const WebAnswer answer = m_client->post(u"/api/rclone/"_s + call, "{}");
        QCOMPARE(answer.status, 403);
        QVERIFY(answer.json().value(u"error"_s).toString().contains(u"not available"_s));
        QCOMPARE(upstream.requests().size(), 0);
    }

    // The forwarding to the embedded rclone (the application's own, started here on a port of its own) through
    // its ends: while a successor is on its way the answer is to try again shortly; once the application has given
    // up restarting it, the answer says what the status bar says, and invites no retry.
    void forwardingAsTheEmbeddedRcloneEnds()
    {
        makeWorld(false);
        EmbeddedRcloneManager &manager = EmbeddedRcloneManager::instance();
        // Set up before the process is started, so that rclone is ended on each way out of the
        // test, including a failed check halfway. It also ends a successor that the manager has
        // started in the meantime.
        const auto stopRclone = qScopeGuard([&manager] { runTask(manager.kill(), 30000); });
        const QString config = m_world->dir().createFile(u"rclone.conf"_s, "[local]\ntype = local\n");
        // Borrows a free port from the system and gives it back at once, so that the manager
        // begins its search there and not at a port that an rclone outside the test may hold.
        QTcpServer probe;
        QVERIFY(probe.listen(QHostAddress::LocalHost));
        manager.setFirstPort(probe.serverPort());
        probe.close();
        const auto started = runTask(manager.start(config, {}, {}, {}), 60000);
        QVERIFY(started && started->success);
        const qint64 firstPid = manager.processId();

        // Its calls pass a relay that, once armed, drops the next call's connection and only then ends rclone:
        // what a kill looks like to the forwarding, with the end of the process seen a moment after the call failed.
        QTcpServer front;
        QVERIFY(front.listen(QHostAddress::LocalHost));
        bool armed = false;
        bool killSent = false;
        const quint16 rclonePort = quint16(manager.port());
        connect(&front, &QTcpServer::newConnection, &front, [&] {
            while (QTcpSocket *socket = front.nextPendingConnection()) {
                // Until the relay is armed it just passes the bytes on to the real rclone, which
                // is how the first calls get their 200.
                if (!armed) {
                    relayToLocalPort(socket, rclonePort);
                    continue;
                }
                // Waits for the first bytes, so the connection is dropped when a call is already
                // under way and not while it is being opened.
                connect(socket, &QTcpSocket::readyRead, socket, [&front, &killSent, socket, firstPid] {
                    socket->abort();
                    socket->deleteLater();
                    // Only the first dropped call ends the process. A second connection, for
                    // example from a repeated attempt, must not send the signal again, since the
                    // process with that number is gone by then.
                    if (!std::exchange(killSent, true))
                        QTimer::singleShot(200, &front, [firstPid] { ::kill(pid_t(firstPid), SIGKILL); });
                });
            }
        });
        ConnectionController &connections = ConnectionController::instance();
        std::optional<ConnectionInfo> embedded = runTask(manager.internalConnectionInfo(), 30000);
        QVERIFY(embedded);
        // The login of the real process is kept and just the address is changed to the relay, so
        // the relay sees the calls and rclone still accepts them.
        embedded->remoteAddress = u"http://127.0.0.1:%1"_s.arg(front.serverPort());
        QVERIFY(runTask(connections.setInternalConnection(*embedded), 60000));
        connections.setSelectedConnectionOnly(*connections.internalConnection());
        QCOMPARE(m_client->post(u"/api/rclone/core/version"_s, "{}").status, 200);

        // All three parts count: status 503, a Retry-After of one second and exactly this message.
        // Together they tell the client to try again, unlike the answer at the end of the test.
        const auto isRestarting = [](const WebAnswer &answer) {
            return answer.status == 503 && answer.header("retry-after") == QByteArray("1")
                && answer.json()
                == QJsonObject({ { u"error"_s, u"The embedded rclone is restarting; try again in a moment"_s } });
        };
        // Not yet identified (the login does not go, and rclone would answer its own 401, which a web client takes
        // for its logging out).
        connections.internalConnectionLost();
        const WebAnswer unidentified = m_client->post(u"/api/rclone/core/version"_s, "{}");
        QVERIFY2(isRestarting(unidentified), unidentified.body.constData());
        QVERIFY(runTask(connections.setInternalConnection(*embedded), 60000));
        connections.setSelectedConnectionOnly(*connections.internalConnection());
        QCOMPARE(m_client->post(u"/api/rclone/core/version"_s, "{}").status, 200);

        // Killed under a call: the call hears of the restart, not of a failed forwarding.
        QSignalSpy gaveUp(&manager, &EmbeddedRcloneManager::restartAfterEndFailed);
        // From here on each new connection to the relay is dropped, and the first one with data
        // brings the end of the process 200 ms later. The call fails before the manager knows why,
        // and the forwarding still has to name the restart as the reason.
        armed = true;
        // A connection kept open from an earlier call would carry the next one past the relay's watch.
        for (QTcpSocket *kept : front.findChildren<QTcpSocket *>())
            kept->abort();
        const WebAnswer killed = m_client->post(u"/api/rclone/core/version"_s, "{}");
        QVERIFY2(isRestarting(killed), killed.body.constData());
        // The port alone would not do, because the old process may still count as running for a
        // moment. The changed process id shows that it is the successor, and isStarting() that it
        // is ready.
        QTRY_VERIFY_WITH_TIMEOUT(manager.port() != -1 && manager.processId() != firstPid && !manager.isStarting(),
                                 testtime::scaledMs(60000));
        QVERIFY(gaveUp.isEmpty());
        // The new process brings a changed connection, and the work that follows from it has to be
        // finished before the next call can use it.
        QVERIFY(runTask(connections.waitForSelectionFollowUps(), 60000));
        // The relay is still armed and would drop this call. The 200 therefore also shows that the
        // connection now leads to the successor and no longer through the relay.
        QCOMPARE(m_client->post(u"/api/rclone/core/version"_s, "{}").status, 200);

        // Ended again within a minute of its restart: not started again, and said as the status bar says it.
        QVERIFY(::kill(pid_t(manager.processId()), SIGKILL) == 0);
        // This signal means that the manager has given up. Without waiting for it the next call
        // could still meet the time in which a restart is possible and get the other answer.
        QVERIFY(gaveUp.wait(testtime::scaledMs(20000)));
        // Asked twice, because the answer has to last: the first call must not set off anything
        // that changes the second.
        for (int call = 0; call < 2; ++call) {
            const WebAnswer gone = m_client->post(u"/api/rclone/core/version"_s, "{}");
            QCOMPARE(gone.status, 502);
            QVERIFY(!gone.hasHeader("retry-after"));
            QCOMPARE(gone.json(), QJsonObject({ { u"error"_s, AppLocalizations::of(nullptr)->rcloneNotRunning() } }));
        }
    }

    void forwardingFailures_data()
    {
        // The word selects a branch in forwardingFailures(). "closed" has no branch of its own and
        // falls into the last else, so a misspelt word would silently be tested as a closed port.
        QTest::addColumn<QString>("upstream");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("error");
        QTest::newRow("no connection") << u"none"_s << 503 << u"No rclone connection configured"_s;
        QTest::newRow("self-signed certificate") << u"self-signed"_s << 502 << u"Failed to proxy request to rclone"_s;
        QTest::newRow("silent upstream") << u"silent"_s << 502 << u"Failed to proxy request to rclone"_s;
        QTest::newRow("nothing listening") << u"closed"_s << 502 << u"Failed to proxy request to rclone"_s;
        // Passed on, rclone's 401 would log the web client out.
        QTest::newRow("login refused upstream") << u"refusing"_s << 502 << u"rclone refused the connection's login"_s;
    }

    void forwardingFailures()
    {
        QFETCH(QString, upstream);
        QFETCH(int, status);
        QFETCH(QString, error);
        m_world = std::make_unique<TestWorld>();
        QVERIFY(startAndLogIn());
        FakeHttpServer tlsServer(true);
        FakeHttpServer plainServer;
        if (upstream == u"none"_s) {
            ConnectionController::instance().setSelectedConnectionOnly(std::nullopt);
        } else if (upstream == u"self-signed"_s) {
            QVERIFY(tlsServer.listen());
            // The upstream would answer properly if it were asked. Had the certificate been
            // accepted, the result would be a 200, so the 502 can come only from the refused
            // certificate.
            tlsServer.setResponse(u"core/version"_s, FakeHttpServer::Response::fromJson({ { u"version"_s, u"x"_s } }));
            selectConnection(tlsServer.baseUrl(), u"rc"_s, u"rc secret"_s);
        } else if (upstream == u"silent"_s) {
            QVERIFY(plainServer.listen());
            FakeHttpServer::Response slow = FakeHttpServer::Response::fromJson({});
            slow.delayMs = 5000;
            plainServer.setResponse(u"core/version"_s, slow);
            // Far shorter than the upstream's 5000 ms, so the timeout decides the outcome and the
            // row is done quickly. cleanup() sets the usual 60 s again.
            RcloneProxyRoutes::setTimeout(300ms);
            selectConnection(plainServer.baseUrl());
        } else if (upstream == u"refusing"_s) {
            QVERIFY(plainServer.listen());
            // The upstream answers like an rclone that does not accept the login, with the 401 and
            // the Basic challenge. Neither may reach the client: it gets a 502 and a message that
            // names the connection's login.
            FakeHttpServer::Response refused = FakeHttpServer::Response::fromJson({ { u"error"_s, u"no"_s } }, 401);
            refused.headers.append({ QByteArray("WWW-Authenticate"), QByteArray("Basic realm=\"rclone\"") });
            plainServer.setResponse(u"core/version"_s, refused);
            selectConnection(plainServer.baseUrl(), u"rc"_s, u"wrong"_s);
        } else {
            // The system hands out a free port, and closing the probe leaves nothing listening on
            // it, so the connection attempt is turned away and does not have to wait for the
            // timeout.
            QTcpServer probe;
            QVERIFY(probe.listen(QHostAddress::LocalHost, 0));
            const quint16 freePort = probe.serverPort();
            probe.close();
            selectConnection(u"http://127.0.0.1:%1"_s.arg(freePort));
        }
        const WebAnswer answer = m_client->post(u"/api/rclone/core/version"_s, "{}");
        QCOMPARE(answer.status, status);
        QCOMPARE(answer.json(), QJsonObject({ { u"error"_s, error } }));
        QCOMPARE(answer.header("content-type"), QByteArray("application/json"));
        if (upstream == u"self-signed"_s) // no credentials went to the unverified peer
            QCOMPARE(tlsServer.requests().size(), 0);
    }
};

// Provides main() and runs the slots of the class. The include below is needed because the class
// with Q_OBJECT is declared in a .cpp file: without it the code that moc generates would not be
// compiled in, and linking would fail.
QTEST_MAIN(tst_WebRoutes)
#include "tst_WebRoutes.moc"
