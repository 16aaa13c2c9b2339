#include "controller/connection/ConnectionController.h"
#include "controller/mounts/MountController.h"
#include "support/RcloneDaemon.h"
#include "support/RunTask.h"
#include "support/TestWorld.h"

#include <QJsonArray>
#include <QTest>

using namespace Qt::Literals::StringLiterals;

// The mount options come from the selected rclone when a connection is chosen (the wiring point's
// follow-up), and a failed fetch keeps what an earlier one brought.
class tst_MountController : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void optionsOfTheSelectedRclone()
    {
        TestWorld world(TestWorld::Options { .rclone = true });
        QVERIFY2(world.isReady(), world.rclone()->output().constData());
        const auto &init = ConnectionHooks::initMountOptions;
        QVERIFY(init);
        QVERIFY(MountController::instance().mountOptions().mountTypes.isEmpty());

        QVERIFY(runTask(init(), 30000));
        const MountController &controller = MountController::instance();
        const MountOptions options = controller.mountOptions();
        QCOMPARE(options.vfsOption.cacheMode, u"off"_s); // rclone 1.60 writes it as the number 0
        QCOMPARE(options.vfsOption.dirCacheTime, 300000000000LL);
        QCOMPARE(options.vfsOption.cacheMaxAge, 3600000000000LL);
        QCOMPARE(options.vfsOption.cacheMaxSize, -1);
        QCOMPARE(options.vfsOption.filePerms, 0666);
        QCOMPARE(options.mountTypes, (QStringList { u"mount"_s, u"mount2"_s }));
        // Keys the model does not know are kept as rclone gave them.
        QCOMPARE(options.mountOption.extraOptions.value(u"AsyncRead"_s), QJsonValue(true));
        QCOMPARE(options.mountOption.extraOptions.value(u"ExtraOptions"_s), QJsonValue(QJsonArray {}));
        QCOMPARE(options.vfsOption.extraOptions.value(u"ChunkSize"_s), QJsonValue(134217728));
        QVERIFY(!options.vfsOption.extraOptions.contains(u"CacheMode"_s));
        QVERIFY(controller.globalOptionNames().contains(u"Transfers"_s));
        QVERIFY(!controller.globalOptionNames().contains(u"CacheDir"_s));

        // rclone is gone: the options stay those of the last answer.
        world.rclone()->stop();
        QVERIFY(runTask(MountController::instance().fetchMountOptions(), 60000));
        QCOMPARE(MountController::instance().mountOptions(), options);
        QVERIFY(MountController::instance().globalOptionNames().contains(u"Transfers"_s));
    }

    void hookEmptiedWithTheWorld()
    {
        QVERIFY(!ConnectionHooks::initMountOptions);
        TestWorld world;
        QVERIFY(ConnectionHooks::initMountOptions);
    }
};

QTEST_GUILESS_MAIN(tst_MountController)
#include "tst_MountController.moc"
