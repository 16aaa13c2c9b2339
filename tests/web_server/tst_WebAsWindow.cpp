#include "WebClient.h"

#include "controller/jobs/JobRunner.h"
#include "controller/scheduler/TaskScheduler.h"
#include "db/Database.h"
#include "db/History.h"
#include "db/Job.h"
#include "l10n/AppLocalizations.h"
#include "model/JobConfig.h"
#include "support/ApiTestSupport.h"
#include "support/RcloneDaemon.h"
#include "support/RunTask.h"
#include "support/TestWorld.h"
#include "util/AppLog.h"
#include "util/secure/AppLockPassword.h"
#include "web_server/RcloneProxyRoutes.h"
#include "web_server/WebServer.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTest>

using namespace Qt::Literals::StringLiterals;
using namespace std::chrono_literals;

namespace {

const QString asWindowUser = u"admin"_s;
const QString asWindowPassword = u"web password"_s;

const QString asWindowInside
    = u"The path lies inside rclone's configuration, the application's data or the web front end, which the web "
      u"server keeps out of reach"_s;
const QString asWindowHolds = u"The path holds rclone's configuration, the application's data or the web front end, "
                              u"which the web server keeps out of reach"_s;

bool asWindowLogHas(const QString &text)
{
    for (const AppLogEntry &entry : AppLogger::instance().entries()) {
        if (entry.message.contains(text))
            return true;
    }
    return false;
}

QString asWindowJobName(qint64 id)
{
    return u"job:"_s + QString::number(id);
}

// A configuration text due every minute of ten o'clock, or switched off.
QString asWindowSchedule(bool enabled, const QString &customFlags = QString())
{
    JobConfig config;
    config.enableScheduling = enabled;
    // An empty field is every value of it.
    config.schedule.hours = u"10"_s;
    config.customFlags = customFlags;
    return config.toText();
}

QByteArray asWindowBody(const QJsonObject &object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

} // namespace

// A job created, changed or deleted through the web is taken up as the window's save takes it up (the scheduler
// hears of it at once; one without a connection belongs to the selected one), a change is judged on the row it
// writes, and no way of running a saved job (the scheduler, the web, the window's Run) reaches a place the web
// refuses, nor admits one while the rclone that could tell is not running. The scheduler's minutes come from the
// test clock; the protected place here is the folder of the test world's database.
class tst_WebAsWindow : public QObject
{
    Q_OBJECT

    std::unique_ptr<TestWorld> m_world;
    std::unique_ptr<WebClient> m_client;
    std::unique_ptr<TestDir> m_files; // what the jobs copy, behind the alias "sbx"
    std::unique_ptr<TestDir> m_out; // where they copy to

    // The next minute of ten o'clock at its first second, where every scheduled job here is due.
    void toNextMinute()
    {
        const QDateTime now = m_world->clock().now();
        const QDateTime next(now.date(), QTime(now.time().hour(), now.time().minute()).addSecs(60));
        m_world->clock().advance(now.msecsTo(next) + 500);
    }

    // The scheduler has registered its tasks since the last change; whether it holds the job's task then.
    bool scheduled(qint64 id)
    {
        if (!QTest::qWaitFor([] { return TaskScheduler::instance().isStarted(); }, 10000))
            return false;
        return TaskScheduler::instance().taskNames().contains(asWindowJobName(id));
    }

    QString databaseFile() const { return QDir(m_world->databaseFolder()).filePath(Database::fileName()); }

    bool ranAsScheduled(const QString &title) { return asWindowLogHas(u"Task running for job: "_s + title); }

    QJsonObject copyJob(const QString &title, bool enabled, const QString &customFlags = QString()) const
    {
        return QJsonObject { { u"title"_s, title },
                             { u"type"_s, 9 },
                             { u"srcRemote"_s, u"sbx"_s },
                             { u"srcPath"_s, u"src"_s },
                             { u"dstRemote"_s, u"/"_s },
                             { u"dstPath"_s, m_out->filePath(title) },
                             { u"configJson"_s, asWindowSchedule(enabled, customFlags) } };
    }

    // A copy from the alias into the output folder, stored by another door than the web; with its id once stored.
    Job storedJob(const QString &title, const QString &srcPath, const QString &configJson,
                  const QString &connection = u"Test"_s) const
    {
        Job job;
        job.set(Job::title, title);
        job.set(Job::type, qint64(9));
        job.set(Job::srcRemote, u"sbx"_s);
        job.set(Job::srcPath, srcPath);
        job.set(Job::dstRemote, u"/"_s);
        job.set(Job::dstPath, m_out->filePath(title));
        job.set(Job::configJson, configJson);
        job.set(Job::connectionName, connection);
        job.set(Job::isChildJob, u"false"_s);
        if (const std::optional<DbResult<qint64>> id = runTask(Job::insert(job)); id && id->ok())
            job.set(Job::id, id->value());
        return job;
    }

    qint64 created(const QJsonObject &job)
    {
        const WebAnswer answer = m_client->post(u"/api/db/jobs"_s, asWindowBody(job));
        if (answer.status != 201)
            qWarning() << answer.status << answer.body;
        return answer.status == 201 ? qint64(answer.json().value(u"id"_s).toInteger()) : -1;
    }

private Q_SLOTS:
    void initTestCase()
    {
        m_world = std::make_unique<TestWorld>(TestWorld::Options { .rclone = true });
        QVERIFY2(m_world->isReady(), m_world->rclone()->output().constData());
        m_world->clock().setNow(QDateTime(QDate(2026, 1, 15), QTime(10, 0, 30)));
        WebServer &server = WebServer::instance();
        server.setConfig(
            WebServerConfig { true, 0, asWindowUser, AppLockPassword::hash(asWindowPassword, 1000), false });
        QVERIFY(server.start());
        m_client = std::make_unique<WebClient>(server.serverPort());
        QCOMPARE(m_client->login(asWindowUser, asWindowPassword).status, 200);
        RcloneProxyRoutes::setTimeout(10s);

        m_files = std::make_unique<TestDir>();
        m_files->createFile(u"src/a.txt"_s, "a");
        // Links to the folder of the database and to the database itself, among the alias's ordinary folders.
        QVERIFY(QFile::link(m_world->databaseFolder(), m_files->filePath(u"dblink"_s)));
        QVERIFY(QFile::link(databaseFile(), m_files->filePath(u"dbfile"_s)));
        m_out = std::make_unique<TestDir>();
        m_out->createFile(u"rules.txt"_s, "- *.tmp\n");
        m_out->createFile(u"previous/a.txt"_s, "a");
        // The database file, named by the options above.
        QVERIFY(runTask(Job::getAll())->ok());
        QVERIFY(m_world->rclone()->createAliasRemote(u"sbx"_s, m_files->path()));

        QSignalSpy started(&TaskScheduler::instance(), &TaskScheduler::started);
        TaskScheduler::instance().rescheduleTasks();
        QVERIFY(started.size() > 0 || started.wait(10000));
    }

    void cleanupTestCase()
    {
        WebServer::instance().stop();
        m_client.reset();
        m_world.reset();
        RcloneProxyRoutes::setTimeout(60s);
    }

    void init() { AppLogger::instance().clear(); }

    // Each change the web makes to a scheduled job reaches the scheduler before its next minute: a job created
    // (without a connection, so belonging to the selected one) or switched on runs at it, one deleted or switched
    // off does not.
    void webChangesReachTheScheduler_data()
    {
        QTest::addColumn<bool>("enabledFirst");
        QTest::addColumn<QString>("change"); // "none", "delete", "switch"
        QTest::addColumn<bool>("runs");
        QTest::newRow("created scheduled") << true << u"none"_s << true;
        QTest::newRow("deleted") << true << u"delete"_s << false;
        QTest::newRow("switched off") << true << u"switch"_s << false;
        QTest::newRow("switched on") << false << u"switch"_s << true;
    }
    void webChangesReachTheScheduler()
    {
        QFETCH(bool, enabledFirst);
        QFETCH(QString, change);
        QFETCH(bool, runs);
        const QString title = u"scheduled "_s + QString::fromLatin1(QTest::currentDataTag());
        const qint64 id = created(copyJob(title, enabledFirst));
        QVERIFY(id > 0);
        QCOMPARE(runTask(Job::get(id))->value().get(Job::connectionName), std::optional<QString>(u"Test"_s));
        QCOMPARE(scheduled(id), enabledFirst);

        const QString path = u"/api/db/jobs/"_s + QString::number(id);
        if (change == u"delete"_s)
            QCOMPARE(m_client->send("DELETE", path).status, 200);
        if (change == u"switch"_s) {
            const QJsonObject body { { u"configJson"_s, asWindowSchedule(!enabledFirst) } };
            QCOMPARE(m_client->send("PUT", path, asWindowBody(body)).status, 200);
        }
        QCOMPARE(scheduled(id), runs);
        toNextMinute();
        if (runs) {
            QTRY_VERIFY_WITH_TIMEOUT(ranAsScheduled(title), 10000);
            QTRY_VERIFY_WITH_TIMEOUT(!runTask(History::getHistoryOfJob(id))->value().isEmpty(), 10000);
        } else {
            QVERIFY(!ranAsScheduled(title));
            QVERIFY(runTask(History::getHistoryOfJob(id))->value().isEmpty());
        }
        QCOMPARE(m_client->send("DELETE", path).status, 200);
    }

    // Two changes sent at once, each harmless alone, that together would aim the job into the protected folder:
    // whichever is written second is judged on the row the first wrote, so one of the two is refused every time
    // and the stored row never names the protected place.
    void concurrentChangesNeverStoreARefusedRow()
    {
        const qint64 id = created(copyJob(u"pair"_s, false));
        QVERIFY(id > 0);
        const QString path = u"/api/db/jobs/"_s + QString::number(id);
        const QString protectedPlace = m_world->databaseFolder();
        const QString harmless = m_out->filePath(u"pair"_s);
        // Judged alone, "sbx" with the protected folder's path is a folder inside the alias, and "/" with the
        // harmless path an ordinary folder.
        const QByteArray pathChange = asWindowBody({ { u"dstPath"_s, protectedPlace } });
        const QByteArray remoteChange = asWindowBody({ { u"dstRemote"_s, u"/"_s } });
        const QByteArray back = asWindowBody({ { u"dstRemote"_s, u"sbx"_s }, { u"dstPath"_s, harmless } });
        QNetworkAccessManager manager;
        const auto put = [&](const QByteArray &body) {
            QNetworkRequest request(QUrl(u"http://127.0.0.1:%1%2"_s.arg(WebServer::instance().serverPort()).arg(path)));
            request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArray("application/json"));
            request.setRawHeader("X-Requested-With", "XMLHttpRequest");
            request.setRawHeader("Cookie", m_client->cookie());
            return manager.sendCustomRequest(request, "PUT", body);
        };
        for (int pair = 0; pair < 50; ++pair) {
            QCOMPARE(m_client->send("PUT", path, back).status, 200);
            QNetworkReply *first = put(pathChange);
            QNetworkReply *second = put(remoteChange);
            QTRY_VERIFY_WITH_TIMEOUT(first->isFinished() && second->isFinished(), 30000);
            const int statuses[] = { first->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(),
                                     second->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() };
            first->deleteLater();
            second->deleteLater();
            const Job stored = runTask(Job::get(id))->value();
            QVERIFY2(!(stored.get(Job::dstRemote) == u"/"_s && stored.get(Job::dstPath) == protectedPlace),
                     qPrintable(u"pair "_s + QString::number(pair)));
            QCOMPARE(std::min(statuses[0], statuses[1]), 200);
            QCOMPARE(std::max(statuses[0], statuses[1]), 403);
        }
    }

    // Options that name a place are judged as the job's ends are: a folder to copy or compare against that holds
    // the database (directly or through the alias), or a file of names or rules that is the database, is refused;
    // ordinary ones are saved.
    void placesNamedByOptions_data()
    {
        QTest::addColumn<QString>("flags");
        QTest::addColumn<QString>("refusal"); // empty: saved
        QTest::newRow("copy-dest holding it") << u"--copy-dest {db}"_s << asWindowHolds;
        QTest::newRow("compare-dest through the alias") << u"--compare-dest sbx:dblink"_s << asWindowHolds;
        QTest::newRow("compare-dest with its value joined") << u"--compare-dest={db}"_s << asWindowHolds;
        QTest::newRow("filter file that is it") << u"--filter-from {dbfile}"_s << asWindowInside;
        QTest::newRow("raw names file that is it") << u"--files-from-raw {dbfile}"_s << asWindowInside;
        QTest::newRow("copy-dest ordinary") << u"--copy-dest {out}/previous"_s << QString();
        QTest::newRow("compare-dest inside the alias") << u"--compare-dest sbx:src"_s << QString();
        QTest::newRow("filter file ordinary") << u"--filter-from {out}/rules.txt"_s << QString();
    }
    void placesNamedByOptions()
    {
        QFETCH(QString, flags);
        QFETCH(QString, refusal);
        flags.replace(u"{dbfile}"_s, databaseFile())
            .replace(u"{db}"_s, m_world->databaseFolder())
            .replace(u"{out}"_s, m_out->path());
        const WebAnswer answer = m_client->post(u"/api/db/jobs"_s, asWindowBody(copyJob(u"flags"_s, false, flags)));
        QCOMPARE(answer.json().value(u"error"_s).toString(), refusal);
        QCOMPARE(answer.status, refusal.isEmpty() ? 201 : 403);
    }

    // A row that reaches the database, stored by another door than the web, is run by none of the ways a saved
    // job is started: neither the scheduler at its minute, nor the web's run, nor the window's Run. None of them
    // writes a History row, which every run writes before anything is asked of rclone.
    void storedRowReachingAProtectedPlaceRunsNowhere_data()
    {
        QTest::addColumn<QString>("srcPath");
        QTest::addColumn<QString>("flags");
        QTest::newRow("source through a link in the alias") << u"dbfile"_s << QString();
        QTest::newRow("copy-dest that is it") << u"src"_s << u"--copy-dest {dbfile}"_s;
    }
    void storedRowReachingAProtectedPlaceRunsNowhere()
    {
        QFETCH(QString, srcPath);
        QFETCH(QString, flags);
        flags.replace(u"{dbfile}"_s, databaseFile());
        const Job job = storedJob(u"stored "_s + QString::fromLatin1(QTest::currentDataTag()), srcPath,
                                  asWindowSchedule(true, flags));
        const qint64 id = job.get(Job::id).value_or(-1);
        QVERIFY(id > 0);
        QSignalSpy started(&TaskScheduler::instance(), &TaskScheduler::started);
        TaskScheduler::instance().rescheduleTasks();
        QVERIFY(started.size() > 0 || started.wait(10000));
        QVERIFY(scheduled(id));

        toNextMinute();
        QTRY_VERIFY_WITH_TIMEOUT(ranAsScheduled(*job.get(Job::title)), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(asWindowLogHas(u"\" cannot be run: "_s + asWindowInside), 10000);
        const WebAnswer run = m_client->post(u"/api/db/jobs/"_s + QString::number(id) + u"/run"_s);
        QCOMPARE(run.status, 403);
        QCOMPARE(run.json().value(u"error"_s).toString(), asWindowInside);
        const std::optional<RunJobAnswer> windowRun = runTask(startJobRun(job, ViewRef()));
        QVERIFY(windowRun);
        QCOMPARE(int(windowRun->result), int(RunStart::notPrepared));
        QCOMPARE(windowRun->reason, asWindowInside);
        QVERIFY(runTask(History::getHistoryOfJob(id))->value().isEmpty());
        QCOMPARE(runTask(Job::remove(id))->ok(), true);
    }

    // A folder that only holds a protected place (as a home folder holds the application's data) is the user's own
    // to copy from the window: the web refuses to store or start such a job, the window's Run starts it.
    void folderHoldingAProtectedPlaceRunsFromTheWindow()
    {
        const Job job = storedJob(u"whole folder"_s, u"dblink"_s, asWindowSchedule(false));
        const qint64 id = job.get(Job::id).value_or(-1);
        QVERIFY(id > 0);
        const WebAnswer run = m_client->post(u"/api/db/jobs/"_s + QString::number(id) + u"/run"_s);
        QCOMPARE(run.json().value(u"error"_s).toString(), asWindowHolds);
        QCOMPARE(run.status, 403);
        const std::optional<RunJobAnswer> windowRun = runTask(startJobRun(job, ViewRef()));
        QVERIFY(windowRun);
        QCOMPARE(windowRun->reason, QString());
        QCOMPARE(int(windowRun->result), int(RunStart::started));
        QCOMPARE(runTask(History::getHistoryOfJob(id))->value().size(), 1);
    }

    // While rclone is not running, a place only rclone can tell about is not admitted unjudged: the save, or a
    // change of the connection the job belongs to, is refused with the reason and nothing is stored. Once rclone is
    // back, the same job is judged and refused for what it reaches. Last, as it stops the world's rclone.
    void unjudgedPlacesAreRefused()
    {
        QJsonObject job = copyJob(u"down"_s, true);
        job.insert(u"srcPath"_s, u"dblink"_s);
        const qsizetype before = runTask(Job::getAll())->value().size();
        m_world->rclone()->stop();
        const WebAnswer down = m_client->post(u"/api/db/jobs"_s, asWindowBody(job));
        QCOMPARE(down.status, 503);
        QCOMPARE(down.json().value(u"error"_s).toString(), AppLocalizationsFrame::of(nullptr)->rcloneNotRunning());
        QCOMPARE(runTask(Job::getAll())->value().size(), before);
        // Nor is a stored job moved to the selected connection, where the scheduler would run it; a new name
        // changes nothing a run reaches.
        const qint64 id
            = storedJob(u"elsewhere"_s, u"dblink"_s, asWindowSchedule(false), u"Other"_s).get(Job::id).value_or(-1);
        QVERIFY(id > 0);
        const QString path = u"/api/db/jobs/"_s + QString::number(id);
        const WebAnswer moved = m_client->send("PUT", path, asWindowBody({ { u"connectionName"_s, u"Test"_s } }));
        QCOMPARE(moved.status, 503);
        QCOMPARE(runTask(Job::get(id))->value().get(Job::connectionName), std::optional<QString>(u"Other"_s));
        QCOMPARE(m_client->send("PUT", path, asWindowBody({ { u"title"_s, u"renamed"_s } })).status, 200);
        QVERIFY(runTask(Job::remove(id))->ok());

        QVERIFY(m_world->rclone()->start());
        selectConnection(m_world->rclone()->address(), m_world->rclone()->user(), m_world->rclone()->password());
        QVERIFY(m_world->rclone()->createAliasRemote(u"sbx"_s, m_files->path()));
        const WebAnswer up = m_client->post(u"/api/db/jobs"_s, asWindowBody(job));
        QCOMPARE(up.json().value(u"error"_s).toString(), asWindowHolds);
        QCOMPARE(up.status, 403);
        QCOMPARE(runTask(Job::getAll())->value().size(), before);
    }
};

QTEST_GUILESS_MAIN(tst_WebAsWindow)
#include "tst_WebAsWindow.moc"
