/*
 * Tests the provider catalogue, the creation of aliases and the listing of Windows drives through
 * the currently selected connection. One scripted server is shared by the first three tests; the
 * first selects it, and the next two rely on that selection and on the catalogue it loaded, since
 * both live in singletons. The order of the slots therefore matters. The last test selects a real
 * daemon, so a test that needs the scripted server must come before it or select it again.
 */
#include "controller/connection/ConnectionController.h"
#include "controller/remotes/FetchRemoteList.h"
#include "controller/remotes/Providers.h"
#include "controller/remotes/RemoteController.h"
#include "model/NewRemoteProviderItem.h"
#include "platform/WindowsDrive.h"
#include "support/FakeHttpServer.h"
#include "support/RcloneDaemon.h"
#include "support/RunTask.h"

#include <QJsonArray>
#include <QStandardPaths>
#include <QTest>

using namespace Qt::Literals::StringLiterals;

namespace {

// An entry complete enough to be accepted, with one option that has all its fields. The name
// doubles as the description.
QJsonObject backend(const QString &name)
{
    const QJsonObject option { { u"Name"_s, u"remote"_s }, { u"Help"_s, u"Target."_s }, { u"Type"_s, u"string"_s },
                               { u"Required"_s, true },    { u"IsPassword"_s, false },  { u"Advanced"_s, false } };
    return QJsonObject { { u"Name"_s, name }, { u"Description"_s, name }, { u"Options"_s, QJsonArray { option } } };
}

} // namespace

// The catalogue, the one-step alias and the drive list of an external connection against a scripted rclone.
class tst_Providers : public QObject
{
    Q_OBJECT

    FakeHttpServer m_rclone;

private Q_SLOTS:
    void initTestCase()
    {
        QStandardPaths::setTestModeEnabled(true);
        // The server listens for the whole run, so its address stays valid across the tests.
        QVERIFY(m_rclone.listen());
    }

    void malformedAnswerLeavesItEmptyAndTheNextCallTriesAgain()
    {
        ConnectionInfo connection;
        connection.displayName = u"fake"_s;
        connection.remoteAddress = m_rclone.baseUrl().chopped(1);
        // The JSON is well formed, but the single entry lacks every field. The catalogue then
        // stays empty instead of holding a half-filled provider.
        m_rclone.setResponse(u"config/providers"_s,
                             FakeHttpServer::Response::fromJson({ { u"providers"_s, QJsonArray { QJsonObject {} } } }));
        ConnectionController::instance().setSelectedConnection(ConnectionInfo::copy(connection));
        QVERIFY(runTask(ConnectionController::instance().waitForSelectionFollowUps(), 60000));
        QVERIFY(Providers::instance().providers().isEmpty());
        QCOMPARE(getNewRemoteProviderItems().size(), 1); // iCloud Photos only
        // While the catalogue is empty, creating an alias reports false.
        QCOMPARE(runTask(RemoteController::instance().createAlias(u"x"_s, u"y"_s, u"z"_s)), std::optional<bool>(false));

        const QJsonArray catalogue { backend(u"alias"_s), backend(u"s3"_s), backend(u"protondrive"_s) };
        m_rclone.setResponse(u"config/providers"_s,
                             FakeHttpServer::Response::fromJson({ { u"providers"_s, catalogue } }));
        // The failed load did not count as filled, so this call asks again and gets the corrected
        // answer.
        QVERIFY(runTask(Providers::instance().init()));
        QCOMPARE(Providers::instance().providers().size(), 3);
        const QList<NewRemoteProviderItem> offers = getNewRemoteProviderItems();
        // A backend can stand for several offers: adding three backends takes the number from 1 to
        // 48.
        QCOMPARE(offers.size(), 48);
        QCOMPARE(offers.first().providerInfo.displayName, u"Alias"_s);

        // Filled once: later calls ask nothing.
        m_rclone.clearRequests();
        QVERIFY(runTask(Providers::instance().init()));
        QCOMPARE(m_rclone.requestCount(u"config/providers"_s), 0);
    }

    void aliasOfADropboxBusinessRemoteAddressesItsRoot()
    {
        m_rclone.setResponse(u"config/listremotes"_s,
                             FakeHttpServer::Response::fromJson({ { u"remotes"_s, QJsonArray { u"team"_s } } }));
        // The value must be exactly "true" in lower case; tst_FetchRemoteList shows that "True"
        // does not count.
        m_rclone.setResponse(
            u"config/get"_s,
            FakeHttpServer::Response::fromJson({ { u"type"_s, u"dropbox"_s }, { u"dropbox_business"_s, u"true"_s } }));
        m_rclone.setResponse(u"config/create"_s, FakeHttpServer::Response::fromJson({}));
        // The list has to be loaded before the alias is created, because the business flag comes
        // from the details of "team".
        QVERIFY(*runTask(FetchRemoteList::instance().fetchAllRemoteDetails()));
        QVERIFY(FetchRemoteList::instance().isDropboxBusiness(u"team"_s));
        m_rclone.clearRequests();

        QCOMPARE(runTask(RemoteController::instance().createAlias(u"team docs"_s, u"Documents/Work"_s, u"team"_s)),
                 std::optional<bool>(true));
        // Kept in a local variable so that both iterators, and the one found, belong to the same
        // list.
        const auto requests = m_rclone.requests();
        const auto create = std::find_if(requests.cbegin(), requests.cend(), [](const FakeHttpServer::Request &r) {
            return r.path == u"/config/create"_s;
        });
        QVERIFY(create != requests.cend());
        // The space in the requested name is replaced by an underscore.
        QCOMPARE(create->json().value(u"name"_s).toString(), u"team_docs"_s);
        QCOMPARE(create->json().value(u"type"_s).toString(), u"alias"_s);
        // The path "Documents/Work" was given without a leading slash; the one after the colon is
        // added because "team" is a business remote.
        QCOMPARE(create->json().value(u"parameters"_s).toObject().value(u"remote"_s).toString(),
                 u"team:/Documents/Work"_s);
    }

    void drivesOfAnExternalConnection()
    {
        m_rclone.setHandler([](const FakeHttpServer::Request &request) -> std::optional<FakeHttpServer::Response> {
            if (request.path != u"/core/du"_s)
                return std::nullopt;
            const QString dir = request.json().value(u"dir"_s).toString();
            // Three outcomes are scripted: C: has a free size, E: answers without one, and every
            // other letter is refused.
            if (dir == u"C:"_s)
                return FakeHttpServer::Response::fromJson(
                    { { u"dir"_s, dir }, { u"info"_s, QJsonObject { { u"Free"_s, 1234 }, { u"Total"_s, 5678 } } } });
            if (dir == u"E:"_s)
                return FakeHttpServer::Response::fromJson({ { u"dir"_s, dir }, { u"info"_s, QJsonObject {} } });
            return FakeHttpServer::Response::fromJson({ { u"error"_s, u"no such directory"_s } }, 500);
        });
        m_rclone.clearRequests();
        const auto drives = runTask(WindowsDrive::getDrives(false));
        QVERIFY(drives);
        // A drive that answers without a free size is still listed, with the size unknown. Refused
        // letters are left out.
        const QList<WindowsDrive> expected { { u"C:"_s, 1234 }, { u"E:"_s, std::nullopt } };
        QCOMPARE(*drives, expected);
        // One request for each letter from A to Z, so a refusal does not end the search early.
        QCOMPARE(m_rclone.requestCount(u"core/du"_s), 26);
        // Removes the handler, so it does not answer requests of tests added later.
        m_rclone.setHandler({});
    }

    void noDrivesOnAnRcloneWithoutDriveLetters()
    {
        RcloneDaemon rclone;
        QVERIFY2(rclone.start(), rclone.output().constData());
        ConnectionInfo connection;
        connection.displayName = u"linux"_s;
        connection.remoteAddress = rclone.address().chopped(1);
        connection.userName = rclone.user();
        connection.password = rclone.password();
        ConnectionController::instance().setSelectedConnectionOnly(ConnectionInfo::copy(connection));
        // Given twice the time of the other long waits.
        const auto drives = runTask(WindowsDrive::getDrives(false), 120000);
        // The outer optional shows that the task delivered a result. Finding no drives is an empty
        // list, not a failure.
        QVERIFY(drives);
        QVERIFY(drives->isEmpty());
    }
};

QTEST_GUILESS_MAIN(tst_Providers)
#include "tst_Providers.moc"
