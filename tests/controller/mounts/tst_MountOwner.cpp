/*
 * Checks which saved mounts count as the selected connection's, first on single owner texts given
 * to ConnectionController::ownsMount, then on the rows that configuredMounts reads back from the
 * database. Both tests must select a connection on the shared ConnectionController before they
 * ask, since an owner text is judged against that selection. A renewed TestWorld stands behind
 * each run of a test function, data rows included.
 */
#include "controller/connection/ConnectionController.h"
#include "controller/mounts/MountService.h"
#include "db/Mount.h"
#include "model/ConnectionInfo.h"
#include "support/RcloneDaemon.h"
#include "support/RunTask.h"
#include "support/TcpRelay.h"
#include "support/TestWorld.h"

#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

using namespace Qt::Literals::StringLiterals;

namespace {

ConnectionInfo ownerTestConnection(const QString &name, const QString &address, bool internal)
{
    ConnectionInfo info;
    info.displayName = name;
    info.remoteAddress = address;
    info.isInternal = internal;
    info.setOs(u"linux"_s);
    return info;
}

// Sorted, so that the comparisons don't depend on the order of the rows. A mount without a mount
// point still adds an empty text and makes the comparison fail instead of going unnoticed.
QStringList mountPointsOf(const QList<Mount> &mounts)
{
    QStringList points;
    for (const Mount &mount : mounts)
        points.append(mount.get(Mount::mountPoint).value_or(QString()));
    points.sort();
    return points;
}

} // namespace

// Saved mounts belong to their connection by its name, as saved jobs do: they stay the embedded rclone's
// when it starts on another port, and rows saved under the address form are still read.
class tst_MountOwner : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Has to come before the first world: from here on Qt's standard paths lead to test folders
    // instead of the user's own.
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }
    // When this check fails, Qt Test skips the test function, so no test runs on a world that
    // could not be set up.
    void init() { QVERIFY(TestWorld::renew(m_world)); }
    void cleanup() { m_world.reset(); }

    void ownerTexts_data()
    {
        QTest::addColumn<bool>("internal");
        QTest::addColumn<QString>("owner");
        QTest::addColumn<bool>("owned");
        QTest::newRow("embedded: its name") << true << u"Embedded Rclone"_s << true;
        QTest::newRow("embedded: its address now") << true << u"http://127.0.0.1:5583_(linux)"_s << true;
        QTest::newRow("embedded: the port of an earlier start") << true << u"http://127.0.0.1:5582_(linux)"_s << true;
        QTest::newRow("embedded: a later port, as localhost") << true << u"http://localhost:5600_(linux)"_s << true;
        // Loopback and the right system are not enough: 5582 and 5600 are accepted for the
        // embedded rclone, 5572 is not.
        QTest::newRow("embedded: a port below its range") << true << u"http://127.0.0.1:5572_(linux)"_s << false;
        QTest::newRow("embedded: another system") << true << u"http://127.0.0.1:5582_(windows)"_s << false;
        QTest::newRow("embedded: another host") << true << u"http://192.0.2.1:5582_(linux)"_s << false;
        QTest::newRow("embedded: TLS on loopback") << true << u"https://127.0.0.1:5582_(linux)"_s << false;
        QTest::newRow("embedded: another connection's name") << true << u"Office"_s << false;
        QTest::newRow("embedded: nothing selected then") << true << u"N/A"_s << false;
        QTest::newRow("entered: its name") << false << u"Office"_s << true;
        QTest::newRow("entered: its address") << false << u"http://127.0.0.1:5583_(linux)"_s << true;
        // The same text is accepted above for the embedded rclone. An entered connection owns just
        // the address it has now, 5583, because another port there is another server.
        QTest::newRow("entered: the embedded rclone's other port")
            << false << u"http://127.0.0.1:5582_(linux)"_s << false;
        QTest::newRow("entered: the embedded rclone's name") << false << u"Embedded Rclone"_s << false;
    }
    void ownerTexts()
    {
        QFETCH(bool, internal);
        QFETCH(QString, owner);
        QFETCH(bool, owned);
        ConnectionController &controller = ConnectionController::instance();
        controller.setSelectedConnectionOnly(ownerTestConnection(
            internal ? ConnectionInfo::kEmbeddedDisplayName : u"Office"_s, u"http://127.0.0.1:5583"_s, internal));
        QCOMPARE(controller.ownsMount(owner), owned);
        // New rows are saved under this text, so it has to be the name and not the address, which
        // changes with the port.
        QCOMPARE(controller.selectedMountOwner(), internal ? ConnectionInfo::kEmbeddedDisplayName : u"Office"_s);
    }

    // The embedded rclone answers at another port than when the mounts were saved: the mount list still
    // has them all, a new one and one saved under an earlier port's address alike.
    void mountsFoundAfterAPortChange()
    {
        RcloneDaemon rclone;
        QVERIFY2(rclone.start(), rclone.output().constData());
        ConnectionController &controller = ConnectionController::instance();
        // Name, user and password stay the same between the two calls and the port alone changes,
        // as after a restart of the embedded rclone.
        const auto select = [&](quint16 port) {
            ConnectionInfo info = ownerTestConnection(ConnectionInfo::kEmbeddedDisplayName,
                                                      u"http://127.0.0.1:"_s + QString::number(port), true);
            info.userName = rclone.user();
            info.password = rclone.password();
            controller.setSelectedConnectionOnly(info);
        };
        select(quint16(rclone.port()));
        const QString earlierStart = u"http://127.0.0.1:5582_("_s + controller.selectedConnection()->os() + u")"_s;
        // A run without a result counts as -1 and so as not saved, just like an insert that gives
        // no positive number.
        const auto save = [](const QString &owner, const QString &point) {
            Mount mount;
            mount.set(Mount::rcloneInfo, owner);
            mount.set(Mount::remoteName, u"mem"_s);
            mount.set(Mount::mountPoint, point);
            mount.set(Mount::mountCmdType, u"mount"_s);
            return runTask(Mount::insert(mount), 10000).value_or(-1) > 0;
        };
        QVERIFY(save(controller.selectedMountOwner(), u"/mnt/new"_s));
        QVERIFY(save(earlierStart, u"/mnt/earlier"_s));
        // Neither list below may contain this row: its host is not loopback.
        QVERIFY(save(u"http://192.0.2.1:5572_(linux)"_s, u"/mnt/foreign"_s));
        const QStringList expected { u"/mnt/earlier"_s, u"/mnt/new"_s };
        QCOMPARE(mountPointsOf(runTask(configuredMounts(), 30000).value_or(QList<Mount> {})), expected);

        // The same rclone behind another port.
        QTcpServer front;
        // No port is given, so the system picks a free one, which serverPort() tells below.
        QVERIFY(front.listen(QHostAddress::LocalHost));
        const quint16 target = quint16(rclone.port());
        connect(&front, &QTcpServer::newConnection, &front, [&front, target] {
            while (QTcpSocket *client = front.nextPendingConnection())
                relayToLocalPort(client, target);
        });
        // The rows are left as they were saved; only the selection moves, and the list must not
        // change with it.
        select(front.serverPort());
        QCOMPARE(mountPointsOf(runTask(configuredMounts(), 30000).value_or(QList<Mount> {})), expected);
    }

private:
    std::unique_ptr<TestWorld> m_world;
};

QTEST_GUILESS_MAIN(tst_MountOwner)
#include "tst_MountOwner.moc"
