// What a job's first failure shows, as the statistics report it: a job the user cancelled says so, a
// Dropbox destination refusing a dot-file offers to leave dot-files out, anything else shows the job's
// error; each at most once per job, and the error dialogs only while the setting allows them. Dropbox
// and its refusal cannot be reached from here: a fake rclone on loopback answers for both.
#include "controller/jobs/CoreStatsNotifier.h"
#include "controller/jobs/JobGroupManager.h"
#include "controller/remotes/FetchRemoteList.h"
#include "controller/settings/SettingsController.h"
#include "support/ApiTestSupport.h"
#include "support/FakeHttpServer.h"
#include "support/RecordingCoreUi.h"
#include "support/RunTask.h"
#include "support/TestWorld.h"

#include <QJsonArray>
#include <QTest>

using namespace Qt::Literals::StringLiterals;

class tst_StatsFailureDialogs : public QObject
{
    Q_OBJECT

    std::unique_ptr<TestWorld> m_world;
    // Its handler captures this and reads m_stats, so cleanup() stops the server before the world
    // goes.
    std::unique_ptr<FakeHttpServer> m_server;
    // The body of the next /core/stats answer. The handler reads it at request time, so a row
    // fills it after init() and before its first poll.
    QJsonObject m_stats;

private Q_SLOTS:
    void init()
    {
        m_world = std::make_unique<TestWorld>();
        QVERIFY(m_world->isReady());
        m_server = std::make_unique<FakeHttpServer>();
        QVERIFY(m_server->listen());
        m_server->setHandler([this](const FakeHttpServer::Request &request) -> std::optional<FakeHttpServer::Response> {
            if (request.path == u"/config/listremotes"_s)
                return FakeHttpServer::Response::fromJson({ { u"remotes"_s, QJsonArray { u"db"_s, u"disk"_s } } });
            if (request.path == u"/config/get"_s) {
                // Every name but "db" answers as a local remote, so "disk" is the destination
                // without Dropbox behaviour.
                const bool dropbox = request.json().value(u"name"_s).toString() == u"db"_s;
                return FakeHttpServer::Response::fromJson({ { u"type"_s, dropbox ? u"dropbox"_s : u"local"_s } });
            }
            if (request.path == u"/core/stats"_s)
                return FakeHttpServer::Response::fromJson(m_stats);
            return FakeHttpServer::Response::fromJson({});
        });
        selectConnection(m_server->baseUrl());
        // The remote types must be loaded before a row runs: "db:backup" counts as Dropbox by its
        // type, not by its name.
        QCOMPARE(runTask(FetchRemoteList::instance().fetchAllRemoteDetails(), 30000), std::optional<bool>(true));
        QCOMPARE(FetchRemoteList::instance().getRemoteType(u"db"_s), std::optional<QString>(u"dropbox"_s));
    }

    void cleanup()
    {
        // Both singletons outlive a row and every row uses job 7, so a failure already reported in
        // one row must not silence the next.
        CoreStatsNotifier::instance().reset();
        JobGroupManager::instance().removeAllJobGroupInfos();
        m_server.reset();
        m_world.reset();
    }

    void firstFailure_data()
    {
        QTest::addColumn<QString>("destination");
        QTest::addColumn<bool>("cancelled");
        QTest::addColumn<QString>("lastError");
        QTest::addColumn<bool>("dialogsOn");
        QTest::addColumn<QString>("networkError"); // the message shown, empty: none
        QTest::addColumn<QString>("dropboxError"); // the error the Dropbox dialog shows, empty: none
        // The same text goes to a Dropbox and to a local destination, so only the type of the
        // destination can decide between the two dialogs.
        const QString refused = u"upload failed: path/disallowed_name/."_s;
        QTest::newRow("cancelled by the user")
            << u"disk:x"_s << true << u"context canceled"_s << true << u"Job 7 was canceled by user"_s << QString();
        QTest::newRow("cancelled, dialogs off")
            << u"disk:x"_s << true << u"context canceled"_s << false << QString() << QString();
        QTest::newRow("dot-file refused by Dropbox")
            << u"db:backup"_s << false << refused << true << QString() << refused;
        QTest::newRow("Dropbox offer even with dialogs off")
            << u"db:backup"_s << false << refused << false << QString() << refused;
        QTest::newRow("same refusal elsewhere is an error")
            << u"disk:x"_s << false << refused << true << u"Job 7 encountered error(s)"_s << QString();
        // A Dropbox destination alone is not enough: without the dot-file refusal in the text, the
        // ordinary error dialog appears.
        QTest::newRow("other Dropbox error") << u"db:backup"_s << false << u"too_many_requests"_s << true
                                             << u"Job 7 encountered error(s)"_s << QString();
        QTest::newRow("error, dialogs off") << u"disk:x"_s << false << u"boom"_s << false << QString() << QString();
    }
    void firstFailure()
    {
        QFETCH(QString, destination);
        QFETCH(bool, cancelled);
        QFETCH(QString, lastError);
        QFETCH(bool, dialogsOn);
        QFETCH(QString, networkError);
        QFETCH(QString, dropboxError);
        SettingsState settings = SettingsController::instance().state();
        settings.showNetworkErrorDialog = dialogsOn;
        SettingsController::instance().setState(settings);
        // Nothing is passed this object, yet it receives the dialogs, so it must exist before the
        // first poll. A new one per row starts with empty lists.
        RecordingCoreUi ui;
        JobGroupOptions options;
        options.dstRemote = destination;
        const RunKey run { QString(), 7 };
        const JobGroupInfoPtr group = JobGroupManager::instance().groupForRun(run, JobGroupType::copy, u"disk:src"_s,
                                                                              QDateTime::currentDateTime(), options);
        // The mark has to be set before the poll, because the statistics carry only "context
        // canceled" as an ordinary error.
        if (cancelled)
            group->markCancelled();
        m_stats = { { u"errors"_s, 1 }, { u"lastError"_s, lastError }, { u"bytes"_s, 0 } };

        // The job is registered before its statistics are asked for, and runTask waits for each
        // poll, so both reports are handled before the lists are read.
        CoreStatsNotifier::instance().addJob(run, std::nullopt);
        runTask(CoreStatsNotifier::instance().coreStat(run, true));
        // A second report of the same failure shows nothing more.
        runTask(CoreStatsNotifier::instance().coreStat(run, true));

        QStringList shown;
        for (const RecordingCoreUi::NetworkError &error : ui.networkErrors)
            shown << error.message;
        // The count is taken after two polls, so a size of 1 also proves the once-per-job rule.
        // Only the start of the message is compared; text may follow it.
        if (networkError.isEmpty()) {
            QCOMPARE(shown, QStringList());
        } else {
            QCOMPARE(shown.size(), 1);
            QVERIFY2(shown.first().startsWith(networkError), qPrintable(shown.first()));
        }
        // first() needs a non-empty list. Cancelled rows with dialogs on expect a message, so the
        // size check above has already ensured one.
        if (cancelled && dialogsOn)
            QCOMPARE(ui.networkErrors.first().title, u"Job Canceled"_s);
        QCOMPARE(ui.dropboxDotFileErrors, dropboxError.isEmpty() ? QStringList() : QStringList { dropboxError });
        // The failure is recorded on the group in every row, also where no dialog is shown and
        // where the user cancelled.
        QVERIFY(group->isFailed);
    }
};

// A core application without a GUI is enough, since the dialogs are recorded instead of opened.
QTEST_GUILESS_MAIN(tst_StatsFailureDialogs)
#include "tst_StatsFailureDialogs.moc"
