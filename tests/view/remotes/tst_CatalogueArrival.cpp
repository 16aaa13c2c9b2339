#include "controller/remotes/Providers.h"
#include "support/ApiTestSupport.h"
#include "support/RcloneDaemon.h"
#include "support/RunTask.h"
#include "support/TestDir.h"
#include "support/ViewTestWorld.h"
#include "view/remotes/NewRemoteDialog.h"
#include "view/remotes/RemoteAddDialog.h"

#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>

#include <memory>

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr int kWaitMs = 60000;

} // namespace

// The views that show rclone's backends, opened before the backends have come from rclone: they fill in
// when the catalogue arrives. The catalogue is fetched once per process, so this is a program of its own.
class tst_CatalogueArrival : public QObject
{
    Q_OBJECT

    RcloneDaemon m_rclone;
    std::unique_ptr<ViewTestWorld> m_world;

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY2(m_rclone.start(), m_rclone.output().constData());
        m_world = std::make_unique<ViewTestWorld>();
        QVERIFY(m_world->isReady());
        selectConnection(m_rclone.address(), m_rclone.user(), m_rclone.password());
    }

    void cleanupTestCase() { m_world.reset(); }

    // A catalogue opened before the fetch (with a search typed), one opened while it runs, and a remote's
    // edit form opened while it runs all show the backends once they have arrived.
    void viewsFillInWhenTheBackendsArrive()
    {
        TestDir target;
        QVERIFY(m_rclone.createRemote(u"mine"_s, u"alias"_s, { { u"remote"_s, target.path() } }));
        QVERIFY(Providers::instance().providers().isEmpty());

        NewRemoteDialog before;
        before.show();
        const QStringList builtIn = before.tileNames(0);
        QCOMPARE(builtIn.size(), before.entries().size());
        QVERIFY(!builtIn.contains(u"Alias"_s));
        before.findChild<QLineEdit *>(u"searchProvider"_s)->setText(u"alia"_s);
        QVERIFY(before.tileNames(0).isEmpty());

        QCoro::Task<> fetch = Providers::instance().init();
        QVERIFY(Providers::instance().isLoading());
        NewRemoteDialog during;
        during.show();
        QCOMPARE(during.tileNames(0), builtIn);
        auto *form = new RemoteAddDialog({ std::nullopt, u"mine"_s, {} });
        form->setAttribute(Qt::WA_DeleteOnClose, false);
        const std::unique_ptr<RemoteAddDialog> owned(form);
        QSignalSpy loaded(form, &RemoteAddDialog::loaded);
        form->show();

        QTRY_VERIFY_WITH_TIMEOUT(during.tileNames(0).contains(u"Alias"_s), kWaitMs);
        QVERIFY(runTask(std::move(fetch), kWaitMs));
        QVERIFY(!Providers::instance().providers().isEmpty());
        const QStringList tabs {
            u"all"_s, u"personal"_s, u"s3_compatible"_s, u"servers"_s, u"virtual"_s, u"business"_s
        };
        QCOMPARE(during.tabNames(), tabs);
        QCOMPARE(during.tileNames(0).size(), during.entries().size());
        QVERIFY(during.tileNames(0).size() > builtIn.size());
        // The search typed before keeps filtering the arrived backends.
        QCOMPARE(before.tabNames(), tabs);
        QCOMPARE(before.tileNames(0), QStringList { u"Alias"_s });

        QTRY_COMPARE_WITH_TIMEOUT(loaded.size(), 1, kWaitMs);
        QVERIFY(form->entry());
        QCOMPARE(form->shownOptionNames(), QStringList { u"remote"_s });
        QCOMPARE(form->findChild<QLineEdit *>(u"option_remote"_s)->text(), target.path());
    }
};

QTEST_MAIN(tst_CatalogueArrival)
#include "tst_CatalogueArrival.moc"
