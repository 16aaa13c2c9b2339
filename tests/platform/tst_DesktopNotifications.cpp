// The desktop notification of a finished job (as the job runner sends it) over QtDBus, against python3-dbusmock's
// notification daemon on the private session bus of dbus-run-session, and its "See details" action opening the saved
// group.
#include "controller/jobs/JobRunSenders.h"
#include "db/DbJobGroupInfo.h"
#include "platform/DesktopNotifications.h"
#include "support/ForwardingNoticeUi.h"
#include "support/NotificationMock.h"
#include "support/RunTask.h"
#include "support/TestTime.h"
#include "support/TestWorld.h"
#include "util/ViewRef.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QScopeGuard>
#include <QTest>
#include <QTimer>

using namespace Qt::Literals::StringLiterals;

namespace {

struct NotifyCall
{
    QString appName;
    QString summary;
    QString body;
    QStringList actions;
};

// The Notify calls the mock daemon recorded.
QList<NotifyCall> notifyCalls()
{
    QList<NotifyCall> calls;
    for (const QVariantList &arguments : NotificationMock::notifyArguments()) {
        if (arguments.size() < 6)
            continue;
        QVariant actions = arguments.at(5);
        calls << NotifyCall { arguments.at(0).toString(), arguments.at(3).toString(), arguments.at(4).toString(),
                              actions.canConvert<QDBusArgument>() ? qdbus_cast<QStringList>(actions)
                                                                  : actions.toStringList() };
    }
    return calls;
}

void invokeAction(uint serverId, const QString &action)
{
    NotificationMock::call(
        u"EmitSignal"_s,
        { u"org.freedesktop.Notifications"_s, u"ActionInvoked"_s, u"us"_s, QVariantList { serverId, action } });
}

DbJobGroupInfo savedGroup(const QString &idString)
{
    DbJobGroupInfo group;
    group.set(DbJobGroupInfo::jobGroupIdString, idString);
    group.set(DbJobGroupInfo::jobGroupType, u"Sync"_s);
    group.setStartTimeAsDateTime(QDateTime(QDate(2026, 3, 1), QTime(9, 0)));
    group.set(DbJobGroupInfo::bytes, qint64(2048));
    group.set(DbJobGroupInfo::totalBytes, qint64(2048));
    group.set(DbJobGroupInfo::isCancelJob, false);
    group.set(DbJobGroupInfo::visible, true);
    return group;
}

DbTransferredItem file(const QString &name)
{
    DbTransferredItem item;
    item.set(DbTransferredItem::name, name);
    item.set(DbTransferredItem::checked, false);
    return item;
}

} // namespace

class tst_DesktopNotifications : public QObject
{
    Q_OBJECT

    NotificationMock m_daemon;

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void finishedJobShowsNotificationAndOpensDetails();
    void serverThatAnswersLateStillOpensDetails();
};

void tst_DesktopNotifications::initTestCase()
{
    if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
        QSKIP("needs a private session bus: run under dbus-run-session");
    QVERIFY(QDBusConnection::sessionBus().isConnected());
    QVERIFY(m_daemon.start());
}

void tst_DesktopNotifications::cleanupTestCase()
{
    m_daemon.stop();
}

void tst_DesktopNotifications::finishedJobShowsNotificationAndOpensDetails()
{
    TestWorld world;
    QVERIFY(world.isReady());
    QObject mainPage;
    ViewRef::setMainPage(&mainPage);
    const uint firstId = NotificationMock::nextNotificationId();
    QVERIFY(firstId > 0);
    NotificationMock::call(u"ClearCalls"_s, {});

    const auto saved = runTask(DbJobGroupInfo::save(savedGroup(u"job/7"_s), { file(u"a.txt"_s), file(u"b.txt"_s) }));
    QVERIFY(saved);
    QVERIFY2(saved->ok(), qPrintable(saved->error()));

    QList<std::optional<DbJobGroupInfo>> opened;
    QList<int> openedFiles;
    ForwardingNoticeUi noticeUi([&](std::optional<DbJobGroupInfo> group, QList<DbTransferredItem> items) {
        opened << group;
        openedFiles << int(items.size());
    });

    JobDesktopNotice notice;
    notice.title = u"Photos"_s;
    notice.body = u"Completed sync from local:/photos to backup:photos\n"_s;
    notice.statusLine = u"Status: Success\n"_s;
    notice.groupId = u"job/7"_s;
    JobRunSenders::showDesktopNotice(notice);
    QTRY_COMPARE_WITH_TIMEOUT(notifyCalls().size(), 1, testtime::scaledMs(30000));
    // A second run of a group that is saved nowhere.
    notice.groupId = u"job/99"_s;
    JobRunSenders::showDesktopNotice(notice);

    QTRY_COMPARE_WITH_TIMEOUT(notifyCalls().size(), 2, testtime::scaledMs(30000));
    const NotifyCall call = notifyCalls().constFirst();
    QCOMPARE(call.appName, u"Vantrel"_s);
    QCOMPARE(call.summary, u"Photos"_s);
    QCOMPARE(call.body, u"Completed sync from local:/photos to backup:photos\n"_s);
    QCOMPARE(call.actions, (QStringList { u"syncDetails"_s, u"See details"_s }));

    // The daemon numbers its notifications in turn: the first is job/7, the second job/99.
    invokeAction(firstId, u"syncDetails"_s);
    QTRY_COMPARE_WITH_TIMEOUT(opened.size(), 1, testtime::scaledMs(30000));
    QVERIFY(opened[0].has_value());
    QCOMPARE(opened[0]->get(DbJobGroupInfo::jobGroupIdString), u"job/7"_s);
    QCOMPARE(openedFiles[0], 2);

    // Another action of ours is ignored; a group deleted since opens the dialog without a group.
    invokeAction(firstId + 1, u"default"_s);
    invokeAction(firstId + 1, u"syncDetails"_s);
    QTRY_COMPARE_WITH_TIMEOUT(opened.size(), 2, testtime::scaledMs(30000));
    QVERIFY(!opened[1].has_value());
    QCOMPARE(openedFiles[1], 0);

    // Two notifications shown at once take consecutive numbers.
    DesktopNotifications &notifications = DesktopNotifications::instance();
    const auto first = runTask(notifications.show(DesktopNotice { u"a"_s, {}, {}, u"See details"_s, u"job/1"_s }),
                               testtime::scaledMs(30000));
    const auto second = runTask(notifications.show(DesktopNotice { u"b"_s, {}, {}, u"See details"_s, u"job/2"_s }),
                                testtime::scaledMs(30000));
    QVERIFY(first && *first && second && *second);
    QCOMPARE(**second, **first + 1);
    ViewRef::setMainPage(nullptr);
}

// A desktop under load may take seconds to answer Notify. The number in its late answer is the one that the
// notification's actions come back with: "See details" must still open the group, and the notification counts
// as shown.
void tst_DesktopNotifications::serverThatAnswersLateStillOpensDetails()
{
    TestWorld world;
    QVERIFY(world.isReady());
    QObject mainPage;
    ViewRef::setMainPage(&mainPage);
    const auto noMainPage = qScopeGuard([] { ViewRef::setMainPage(nullptr); });
    const auto saved = runTask(DbJobGroupInfo::save(savedGroup(u"job/8"_s), { file(u"c.txt"_s) }));
    QVERIFY(saved);
    QVERIFY2(saved->ok(), qPrintable(saved->error()));
    QList<std::optional<DbJobGroupInfo>> opened;
    ForwardingNoticeUi noticeUi(
        [&](std::optional<DbJobGroupInfo> group, QList<DbTransferredItem>) { opened << group; });
    const uint serverId = NotificationMock::nextNotificationId();
    QVERIFY(serverId > 0);

    // Several seconds without an answer, longer than a busy machine once took.
    constexpr int stalledMs = 7000;
    QVERIFY(m_daemon.pause());
    const auto resumed = qScopeGuard([this] { m_daemon.resume(); });
    QTimer::singleShot(stalledMs, this, [this] { m_daemon.resume(); });
    const auto shown = runTask(
        DesktopNotifications::instance().show(DesktopNotice { u"Photos"_s, {}, {}, u"See details"_s, u"job/8"_s }),
        stalledMs + testtime::scaledMs(30000));
    QVERIFY(shown);
    QVERIFY2(shown->has_value(), "the late answer was taken for no server");

    invokeAction(serverId, u"syncDetails"_s);
    QTRY_COMPARE_WITH_TIMEOUT(opened.size(), 1, testtime::scaledMs(30000));
    QVERIFY(opened[0].has_value());
    QCOMPARE(opened[0]->get(DbJobGroupInfo::jobGroupIdString), u"job/8"_s);
}

QTEST_GUILESS_MAIN(tst_DesktopNotifications)
#include "tst_DesktopNotifications.moc"
