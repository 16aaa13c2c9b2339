/*
 * Fills the process-wide provider catalogue from a fake rclone and checks what depends on it: the
 * list of remotes on offer and the creation of an alias. The selected connection decides which
 * server is asked, and selecting one starts the first load. The steps share singletons, so they
 * build on each other: a useless answer, then a good one, then a call that should need no request.
 */
#include "controller/ConnectionController.h"
#include "controller/Providers.h"
#include "controller/RemoteController.h"
#include "model/NewRemoteProviderItem.h"
#include "support/FakeHttpServer.h"
#include "support/RunTask.h"

#include <QJsonArray>
#include <QStandardPaths>
#include <QTest>

using namespace Qt::Literals::StringLiterals;

namespace {

// The smallest entry that should count as well formed: a name, a description and one required text
// option.
QJsonObject backend(const QString &name)
{
    const QJsonObject option { { u"Name"_s, u"remote"_s }, { u"Help"_s, u"Target."_s }, { u"Type"_s, u"string"_s },
                               { u"Required"_s, true },    { u"IsPassword"_s, false },  { u"Advanced"_s, false } };
    return QJsonObject { { u"Name"_s, name }, { u"Description"_s, name }, { u"Options"_s, QJsonArray { option } } };
}

} // namespace

// The catalogue's cache against a scripted rclone: what it keeps, when it fetches again.
class tst_Providers : public QObject
{
    Q_OBJECT

    FakeHttpServer m_rclone;

private Q_SLOTS:
    void initTestCase()
    {
        QStandardPaths::setTestModeEnabled(true);
        QVERIFY(m_rclone.listen());
        ConnectionInfo connection;
        connection.displayName = u"fake"_s;
        connection.remoteAddress = m_rclone.baseUrl().chopped(1);
        // Not selected through the controller's setter: its follow-ups would load the catalogue.
        ConnectionController::instance().setSelectedConnection(std::nullopt);
    }

    void malformedAnswerLeavesItEmptyAndTheNextCallTriesAgain()
    {
        ConnectionInfo connection;
        connection.displayName = u"fake"_s;
        connection.remoteAddress = m_rclone.baseUrl().chopped(1);
        m_rclone.setResponse(u"config/providers"_s,
                             FakeHttpServer::Response::fromJson({ { u"providers"_s, QJsonArray { QJsonObject {} } } }));
        // The malformed answer must be in place by now, because selecting the connection loads the
        // catalogue.
        ConnectionController::instance().setSelectedConnection(ConnectionInfo::copy(connection));
        // Without this wait the catalogue could look empty just because loading had not finished.
        QVERIFY(runTask(ConnectionController::instance().waitForSelectionFollowUps(), 60000));
        QVERIFY(Providers::instance().providers().isEmpty());
        QCOMPARE(getNewRemoteProviderItems().size(), 1); // iCloud Photos only
        // The task must finish with false; a task that gave no result would not compare equal.
        QCOMPARE(runTask(RemoteController::instance().createAlias(u"x"_s, u"y"_s, u"z"_s)), std::optional<bool>(false));

        const QJsonArray catalogue { backend(u"alias"_s), backend(u"s3"_s), backend(u"protondrive"_s) };
        m_rclone.setResponse(u"config/providers"_s,
                             FakeHttpServer::Response::fromJson({ { u"providers"_s, catalogue } }));
        // An empty catalogue does not count as loaded, so this call asks again.
        QVERIFY(runTask(Providers::instance().init()));
        QCOMPARE(Providers::instance().providers().size(), 3);
        const QList<NewRemoteProviderItem> offers = getNewRemoteProviderItems();
        // Three backends lead to 48 offers, so the list is not one entry per backend.
        QCOMPARE(offers.size(), 48);
        QCOMPARE(offers.first().providerInfo.displayName, u"Alias"_s);

        // Filled once: later calls ask nothing.
        m_rclone.clearRequests();
        QVERIFY(runTask(Providers::instance().init()));
        QCOMPARE(m_rclone.requestCount(u"config/providers"_s), 0);
    }
};

QTEST_GUILESS_MAIN(tst_Providers)
#include "tst_Providers.moc"
