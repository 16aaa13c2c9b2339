/*
 * Tests the remote catalogue and alias creation against one live rclone daemon shared by the whole
 * run. Setup starts the daemon, gives it a remote and selects it as the application's connection.
 * The tests then act through the controller singletons and read the results back from rclone by
 * direct calls. Order matters: the last test needs a remote made by the one before it.
 */
#include "controller/SubsystemHooks.h"
#include "controller/connection/ConnectionController.h"
#include "controller/remotes/FetchRemoteList.h"
#include "controller/remotes/Providers.h"
#include "controller/remotes/RemoteController.h"
#include "model/NewRemoteProviderItem.h"
#include "support/RcloneDaemon.h"
#include "support/RunTask.h"

#include <QJsonArray>
#include <QStandardPaths>
#include <QTest>

using namespace Qt::Literals::StringLiterals;

// The catalogue and the one-step alias against a real rclone.
class tst_RemoteController : public QObject
{
    Q_OBJECT

    RcloneDaemon m_rclone;

private Q_SLOTS:
    void initTestCase()
    {
        // Must come before anything resolves a path: it sends Qt's standard locations to test
        // directories, away from the user's own settings.
        QStandardPaths::setTestModeEnabled(true);
        // The remote list reloads after a change of a remote through the application's wiring.
        installSubsystemHooks();
        QVERIFY2(m_rclone.start(), m_rclone.output().constData());
        // Made before the connection is selected, so it already exists when the selection's
        // follow-ups run.
        QVERIFY(m_rclone.createLocalRemote(u"gdrive"_s));
        ConnectionInfo connection;
        connection.displayName = u"test"_s;
        connection.remoteAddress = m_rclone.address().chopped(1);
        connection.userName = m_rclone.user();
        connection.password = m_rclone.password();
        ConnectionController::instance().setSelectedConnection(ConnectionInfo::copy(connection));
        QVERIFY(runTask(ConnectionController::instance().waitForSelectionFollowUps(), 60000));
    }

    void catalogueFromRealRclone()
    {
        // The selection loaded the catalogue; a second init fetches nothing.
        const QList<ProviderItem> &providers = Providers::instance().providers();
        QVERIFY(providers.size() > 30);
        runTask(Providers::instance().init());
        QVERIFY(!Providers::instance().isLoading());

        const auto dropbox = std::find_if(providers.cbegin(), providers.cend(),
                                          [](const ProviderItem &item) { return item.name == u"dropbox"_s; });
        QVERIFY(dropbox != providers.cend());
        QCOMPARE(dropbox->options.last().name, u"dropbox_business"_s);

        // One provider can give many offers under the same name, so matches are counted, not just
        // found.
        int s3Offers = 0;
        for (const NewRemoteProviderItem &offer : getNewRemoteProviderItems())
            s3Offers += offer.name == u"s3"_s ? 1 : 0;
        QVERIFY(s3Offers > 20);
    }

    // A space in the typed name becomes an underscore. The target joins remote and path with a
    // colon, as in gdrive:Documents/Work, but C:/ already has one, so the path is simply appended.
    void createAliasMakesTheRemote()
    {
        QCOMPARE(
            runTask(RemoteController::instance().createAlias(u"my docs"_s, u"Documents/Work"_s, u"gdrive"_s), 60000),
            std::optional<bool>(true));
        QVERIFY(RemoteController::instance().remoteNameExists(u"my_docs"_s));
        int status = 0;
        const QJsonObject config = m_rclone.call(u"config/get"_s, { { u"name"_s, u"my_docs"_s } }, &status);
        QCOMPARE(status, 200);
        QCOMPARE(config.value(u"type"_s).toString(), u"alias"_s);
        QCOMPARE(config.value(u"remote"_s).toString(), u"gdrive:Documents/Work"_s);

        QVERIFY(*runTask(RemoteController::instance().createAlias(u"win docs"_s, u"Documents/Work"_s, u"C:/"_s)));
        QCOMPARE(m_rclone.call(u"config/get"_s, { { u"name"_s, u"win_docs"_s } }).value(u"remote"_s).toString(),
                 u"C:/Documents/Work"_s);
    }

    // Qt Test runs slots in declaration order, so my_docs exists by now; the typed name clashes
    // with it only once its space is replaced.
    void takenNameIsRefusedWithoutAskingRclone()
    {
        const int before = int(m_rclone.call(u"config/listremotes"_s).value(u"remotes"_s).toArray().size());
        QCOMPARE(runTask(RemoteController::instance().createAlias(u"my docs"_s, u"Elsewhere"_s, u"gdrive"_s)),
                 std::optional<bool>(false));
        QCOMPARE(m_rclone.call(u"config/get"_s, { { u"name"_s, u"my_docs"_s } }).value(u"remote"_s).toString(),
                 u"gdrive:Documents/Work"_s);
        // An unchanged count also rules out a second remote saved under another name.
        QCOMPARE(int(m_rclone.call(u"config/listremotes"_s).value(u"remotes"_s).toArray().size()), before);
    }
};

QTEST_GUILESS_MAIN(tst_RemoteController)
#include "tst_RemoteController.moc"
