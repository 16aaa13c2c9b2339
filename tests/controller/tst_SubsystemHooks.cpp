#include "controller/SubsystemHooks.h"
#include "controller/UsageDataCollector.h"
#include "controller/connection/ConnectionController.h"
#include "controller/connection/EmbeddedRcloneManager.h"
#include "controller/icloud/ICloudRemoteAdapter.h"
#include "controller/jobs/JobRunHooks.h"
#include "controller/notify/NoticeHooks.h"
#include "controller/rc/API.h"
#include "controller/rc/ApiHooks.h"
#include "controller/remotes/FetchRemoteList.h"
#include "controller/remotes/RemoteController.h"
#include "controller/remotes/RemotesHooks.h"
#include "support/RcloneDaemon.h"
#include "support/RunTask.h"
#include "support/TestWorld.h"
#include "util/Global.h"
#include "util/RemotePath.h"

#include <QTest>

#include <memory>

using namespace Qt::Literals::StringLiterals;

namespace {

bool hasRemote(const QString &name)
{
    const QList<RemoteItem> items = FetchRemoteList::instance().remoteItemList();
    return std::any_of(items.begin(), items.end(), [&](const RemoteItem &item) { return item.remoteName == name; });
}

bool allHooksEmpty()
{
    return !ApiHooks::isDropboxBusiness && !ApiHooks::getRemoteType && !ApiHooks::fetchAllRemoteDetails
        && !ApiHooks::iCloudListDirectory && !RemotesHooks::onICloudRemoteLoaded && !ICloudRemoteAdapter::current()
        && !ConnectionHooks::initMountOptions && !ConnectionHooks::rescheduleTasks && !ConnectionHooks::logUsageEvent
        && !RemotesHooks::logUsageEvent && !JobRunHooks::logUsageEvent && !NoticeHooks::logUsageEvent;
}

} // namespace

// The hooks between subsystems come from the one wiring point, not from making a singleton: a world's
// end empties them, and the next world gets every one of them back.
class tst_SubsystemHooks : public QObject
{
    Q_OBJECT

    std::unique_ptr<TestWorld> m_world;

private Q_SLOTS:
    void initTestCase()
    {
        FetchRemoteList::instance();
        ConnectionController::instance();
        EmbeddedRcloneManager::instance();
        Global::commServer();
        QVERIFY(allHooksEmpty());
    }

    void init()
    {
        // What the previous case's world left behind.
        QVERIFY(allHooksEmpty());
        QCOMPARE(remotePathStyle(), PathStyle::Posix);
        m_world = std::make_unique<TestWorld>(TestWorld::Options { .rclone = true });
        QVERIFY2(m_world->isReady(), m_world->rclone()->output().constData());
    }

    void cleanup() { m_world.reset(); }

    // The same checks in two worlds, one after the other.
    void everyWorldIsWired_data()
    {
        QTest::addColumn<int>("world");
        QTest::newRow("first world") << 1;
        QTest::newRow("second world") << 2;
    }

    void everyWorldIsWired()
    {
        QFETCH(int, world);
        RcloneDaemon &rclone = *m_world->rclone();
        const QString memory = u"memory"_s + QString::number(world);
        const QString pictures = u"pictures"_s + QString::number(world);
        const QString old = u"old"_s + QString::number(world);
        QVERIFY(rclone.createMemoryRemote(memory));
        QVERIFY(rclone.createAliasRemote(pictures, memory + u":photos"_s));
        QVERIFY(rclone.createLocalRemote(old));
        QCOMPARE(runTask(FetchRemoteList::instance().fetchAllRemoteDetails(), 60000), std::optional<bool>(true));

        // The later subsystems' hooks are back in every world.
        QVERIFY(ConnectionHooks::initMountOptions);
        QVERIFY(ConnectionHooks::rescheduleTasks);

        // Every usage event of core reaches the one collector.
        UsageDataCollector &collector = UsageDataCollector::instance();
        collector.resetForTest();
        ConnectionHooks::logUsageEvent(u"connection_selected"_s, { { u"is_internal"_s, false } });
        RemotesHooks::logUsageEvent(u"explorer_view_create_alias"_s, { { u"remote"_s, u"alias"_s } });
        JobRunHooks::logUsageEvent(u"on_run_sync"_s, {});
        NoticeHooks::logUsageEvent(u"email_sent_relay"_s);
        QCOMPARE(collector.bufferedEvents().size(), 4);
        QVERIFY(collector.bufferedEvents().first().contains("\"is_internal\":false"));
        QVERIFY(collector.bufferedEvents().last().contains("\"event\":\"email_sent_relay\""));
        collector.resetForTest();

        // The client asks the remote list for backend types (through an alias)...
        const auto &getRemoteType = ApiHooks::getRemoteType;
        QVERIFY(getRemoteType);
        QCOMPARE(getRemoteType(pictures), std::optional<QString>(u"memory"_s));

        // ...and reloads it after a change of a remote.
        QVERIFY(hasRemote(old));
        QCOMPARE(runTask(API::deleteRemote(old), 60000), std::optional<bool>(true));
        QVERIFY(!hasRemote(old));

        // The remote list's iCloud Photos remote fills the photo adapter slot once, and listings of that
        // remote come from the adapter, not from rclone.
        QVERIFY(RemotesHooks::onICloudRemoteLoaded);
        QVERIFY(!ICloudRemoteAdapter::current());
        const RemoteItem photos = RemoteItem::createSynthetic(u"iCloud Photos (someone@example.com)"_s);
        RemotesHooks::onICloudRemoteLoaded(photos);
        const std::shared_ptr<ICloudRemoteAdapter> adapter = ICloudRemoteAdapter::current();
        QVERIFY(adapter);
        RemotesHooks::onICloudRemoteLoaded(RemoteItem::createSynthetic(u"iCloud Photos"_s));
        QCOMPARE(ICloudRemoteAdapter::current(), adapter);
        FileItem top;
        top.remoteItem = std::make_shared<const RemoteItem>(photos);
        const auto roots = runTask(API::fetchChildFileItems(top, true), 30000);
        QVERIFY(roots);
        QCOMPARE(roots->size(), 12);
        QCOMPARE(roots->first().Path, u"All Photos"_s);
        QCOMPARE(roots->first().Remote, std::optional<QString>(u"lumafold:"_s));

        // The path rules follow the selected connection's system.
        const std::optional<ConnectionInfo> selected = ConnectionController::instance().selectedConnection();
        QVERIFY(selected);
        ConnectionInfo windows = *selected;
        windows.setOs(u"windows"_s);
        ConnectionController::instance().setSelectedConnectionOnly(windows);
        QCOMPARE(remotePathStyle(), PathStyle::Windows);
        ConnectionController::instance().setSelectedConnectionOnly(selected);
        QCOMPARE(remotePathStyle(), PathStyle::Posix);
    }
};

QTEST_GUILESS_MAIN(tst_SubsystemHooks)
#include "tst_SubsystemHooks.moc"
