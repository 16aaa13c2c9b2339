#include "app/GuiHooks.h"
#include "app/Vantrel.h"
#include "controller/UsageDataCollector.h"
#include "controller/connection/ConnectionController.h"
#include "controller/connection/EmbeddedRcloneManager.h"
#include "controller/jobs/CoreTransferredNotifier.h"
#include "controller/notify/JobNotices.h"
#include "controller/rc/API.h"
#include "controller/remotes/FetchRemoteList.h"
#include "controller/settings/SettingsController.h"
#include "controller/state/AlertNotifier.h"
#include "db/Database.h"
#include "db/DbJobGroupInfo.h"
#include "db/DbTransferredItem.h"
#include "l10n/AppLocalizations.h"
#include "l10n/InterfaceLanguage.h"
#include "platform/ProcessControl.h"
#include "support/ApiTestSupport.h"
#include "support/DbTestEnv.h"
#include "support/DrawableText.h"
#include "support/FakeHttpServer.h"
#include "support/ForwardingNoticeUi.h"
#include "support/LookShots.h"
#include "support/PaintedContrast.h"
#include "support/RcloneDaemon.h"
#include "support/RunTask.h"
#include "support/TestDir.h"
#include "support/ViewTestWorld.h"
#include "util/AppLog.h"
#include "util/Global.h"
#include "util/PreferenceStore.h"
#include "util/ViewRef.h"
#include "util/WindowControl.h"
#include "view/components/AppTheme.h"
#include "view/components/DialogSeam.h"
#include "view/components/ExplorerPanel.h"
#include "view/components/ShellKeys.h"
#include "view/connection/ConnectionManagerDialog.h"
#include "view/explorer/ExplorerListView.h"
#include "view/explorer/FileListModel.h"
#include "view/infoview/InfoView.h"
#include "view/jobmanager/JobGroupInfoDialog.h"
#include "view/menu/MainMenuBar.h"
#include "view/settings/SettingsDialog.h"
#include "view/shell/MainPage.h"
#include "view/shell/ShellViews.h"
#include "web_server/WebServer.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QScopeGuard>
#include <QSettings>
#include <QSignalSpy>
#include <QTableWidget>
#include <QTcpServer>
#include <QTest>
#include <QToolButton>

#include <memory>

using namespace Qt::Literals::StringLiterals;

namespace {

// One step of a key sequence: press or release of a key, repeated or not.
struct KeyStep
{
    bool press;
    int key;
    bool repeat = false;
};

// How many panels show a listed folder: their file list is shown, done loading and has rows.
int listedPanels(QWidget *root)
{
    int listed = 0;
    for (const ExplorerListView *list : root->findChildren<ExplorerListView *>()) {
        if (list->isVisible() && !list->isLoading() && list->model()->rowCount() > 0)
            ++listed;
    }
    return listed;
}

} // namespace

Q_DECLARE_METATYPE(QList<KeyStep>)

class tst_MainPage : public QObject
{
    Q_OBJECT

    std::unique_ptr<MainPage> makePage(ViewTestWorld &world)
    {
        auto page = std::make_unique<MainPage>(&world.preferences());
        page->resize(1200, 800);
        return page;
    }

    // A server that answers every call, login or not, with the version of the given rclone.
    static void answerEveryCallAs(FakeHttpServer &server, const QString &version)
    {
        server.setHandler([version](const FakeHttpServer::Request &) {
            return FakeHttpServer::Response::fromJson({ { u"version"_s, version }, { u"os"_s, u"linux"_s } });
        });
    }

    // The next dialog's message kept in said, and the dialog closed with its second choice.
    static void keepMessageAndPressSecond(QString &said)
    {
        dialogseam::queueDialogAction([&said](QDialog *dialog) {
            if (const auto *text = dialog->findChild<QLabel *>(u"dialogMessage"_s))
                said = text->text();
            dialogseam::press(u"choiceButton2"_s)(dialog);
        });
    }

private Q_SLOTS:
    void init() { AlertNotifier::instance().clearAlert(); }

    // An unreachable connection gives the no-connection page and its dialog; selecting a working
    // connection afterwards switches the page to the connected layout with the connection line.
    void unreachableThenWorkingConnection()
    {
        ViewTestWorld world({ .rclone = true });
        QVERIFY(world.isReady());
        QVERIFY(ConnectionController::instance().selectedConnection());
        const ConnectionInfo working = *ConnectionController::instance().selectedConnection();
        selectConnection(u"http://127.0.0.1:1"_s);
        auto page = makePage(world);
        QSignalSpy checked(page.get(), &MainPage::connectionChecked);
        dialogseam::queueDialogAction([](QDialog *dialog) {
            QCOMPARE(dialog->objectName(), u"choiceDialog"_s);
            QVERIFY(dialog->findChild<QLabel *>() != nullptr);
            dialogseam::press(u"choiceButton2"_s)(dialog);
        });
        page->start();
        page->show();
        QVERIFY(checked.wait(20000));
        QCOMPARE(checked.at(0).at(0).toBool(), false);
        QVERIFY(!page->isConnectedLayout());
        // The window keeps its title bar; its panels say that no rclone is connected.
        QVERIFY(page->findChild<QWidget *>(u"mainTitleBar"_s));
        QCOMPARE(page->findChildren<QWidget *>(u"noRclonePanel"_s).size(), page->viewCount());
        QVERIFY(page->panels().isEmpty());
        QTRY_COMPARE(dialogseam::openedDialogs(), QList<QString> { u"choiceDialog"_s });

        ConnectionController::instance().setSelectedConnectionOnly(working);
        QTRY_VERIFY_WITH_TIMEOUT(page->isConnectedLayout(), 20000);
        QVERIFY(page->findChild<QWidget *>(u"mainTitleBar"_s));
        QVERIFY(!page->findChild<QWidget *>(u"noRclonePanel"_s));
        QCOMPARE(page->panels().size(), page->viewCount());
        const auto *line = page->findChild<QLabel *>(u"connectionInfo"_s);
        QVERIFY(line);
        const QString version = world.rclone()->call(u"core/version"_s).value(u"version"_s).toString();
        QVERIFY(version.startsWith(u"v"_s));
        QTRY_VERIFY2(line->text().startsWith(u"Connected to rclone "_s + version + u" ("_s), qPrintable(line->text()));
        QVERIFY2(line->text().endsWith(u" ("_s + working.remoteAddress + u", linux)"_s), qPrintable(line->text()));
    }

    // The embedded rclone restarted with a program that cannot run: the connection line says rclone is not
    // running, not "Connected to rclone … (address)" of an address where nothing listens any more.
    void connectionLineAfterAFailedRestart()
    {
        ViewTestWorld world;
        QVERIFY(world.isReady());
        EmbeddedRcloneManager &manager = EmbeddedRcloneManager::instance();
        const auto killed = qScopeGuard([&manager] { runTask(manager.kill(), 30000); });
        const QString config = world.dir().createFile(u"rclone.conf"_s, "[local]\ntype = local\n");
        QTcpServer probe;
        QVERIFY(probe.listen(QHostAddress::LocalHost));
        manager.setFirstPort(probe.serverPort());
        probe.close();
        const auto started = runTask(manager.start(config, {}, {}, {}), 60000);
        QVERIFY(started && started->success);
        const auto info = runTask(manager.internalConnectionInfo(), 30000);
        QVERIFY(info);
        QVERIFY(runTask(ConnectionController::instance().setInternalConnection(*info), 60000));
        QVERIFY(ConnectionController::instance().selectedConnection()->isInternal);

        auto page = makePage(world);
        page->start();
        page->show();
        QTRY_VERIFY_WITH_TIMEOUT(page->isConnectedLayout(), 30000);
        const auto *line = page->findChild<QLabel *>(u"connectionInfo"_s);
        QVERIFY(line);
        QTRY_VERIFY2(line->text().startsWith(u"Connected to rclone v"_s), qPrintable(line->text()));

        const QString plainFile = world.dir().createFile(u"not-a-program"_s, "#!/bin/sh\n");
        QVERIFY(QFile::setPermissions(plainFile, QFileDevice::ReadOwner | QFileDevice::WriteOwner));
        const auto restarted = runTask(manager.restart(false, {}, {}, {}, config, plainFile), 60000);
        QVERIFY(restarted && !restarted->success);
        QTRY_COMPARE(line->text(), AppLocalizations::of(page.get())->rcloneNotRunning());
    }

    // A selected connection whose server answers without asking for the login the way rclone does (an
    // rclone run with --rc-no-auth, a proxy) gets no login at start: the "No connection" dialog says why.
    void startProbeSendsNoLoginToAServerNotAskingForIt()
    {
        ViewTestWorld world;
        QVERIFY(world.isReady());
        FakeHttpServer server;
        QVERIFY(server.listen());
        answerEveryCallAs(server, u"v1.66.0"_s);
        selectConnection(server.baseUrl(), u"user"_s, u"pw-not-for-strangers"_s);
        auto page = makePage(world);
        QSignalSpy checked(page.get(), &MainPage::connectionChecked);
        QString said;
        keepMessageAndPressSecond(said);
        page->start();
        QVERIFY(checked.wait(20000));
        QCOMPARE(checked.at(0).at(0).toBool(), false);
        QTRY_COMPARE(dialogseam::openedDialogs(), QList<QString> { u"choiceDialog"_s });
        QTRY_VERIFY(!said.isEmpty());
        QVERIFY2(said.contains(u"did not ask for a login the way rclone does"_s), qPrintable(said));
        QVERIFY2(said.contains(server.baseUrl().chopped(1)), qPrintable(said));
        QVERIFY(server.requestCount(u"core/version"_s) >= 1);
        for (const FakeHttpServer::Request &request : server.requests())
            QVERIFY2(!request.headers.contains("authorization"), qPrintable(request.path));
    }

    // The start asks the connection while the database is still opening: the probe goes out at once, and the
    // page acts on its answer once the database is there too.
    void startProbeGoesOutWhileTheDatabaseOpens()
    {
        ViewTestWorld world;
        QVERIFY(world.isReady());
        FakeHttpServer server;
        QVERIFY(server.listen());
        answerEveryCallAs(server, u"v1.60.1"_s);
        selectConnection(server.baseUrl(), u"user"_s, u"pw"_s);
        auto page = makePage(world);
        QSignalSpy checked(page.get(), &MainPage::connectionChecked);
        dialogseam::queueDialogAction(dialogseam::press(u"choiceButton2"_s));
        auto opening = std::make_unique<DatabaseExclusiveUse>();
        page->start();
        QTRY_VERIFY_WITH_TIMEOUT(server.requestCount(u"core/version"_s) > 0, 10000);
        // Time passes on purpose: the answer is in, and the page still waits for the database.
        QTest::qWait(300);
        QVERIFY(checked.isEmpty());
        opening.reset();
        QVERIFY(checked.wait(20000));
        QCOMPARE(checked.at(0).at(0).toBool(), false);
        QTRY_COMPARE(dialogseam::openedDialogs(), QList<QString> { u"choiceDialog"_s });
    }

    // The stored panel count decides how many explorer panels show; the toggle stores the new one.
    // The frameless window follows the pointer only once the title bar or the menu bar is dragged with the
    // button held: a press and a release at the same instant (a touchpad's tap) starts no move, which the window
    // manager would go on with after the button is up, the window stuck to the pointer until the next click.
    void windowMovesOnlyWhenDragged_data()
    {
        QTest::addColumn<QString>("bar");
        QTest::newRow("title bar") << u"mainTitleBar"_s;
        QTest::newRow("menu bar") << u"MainMenuBar"_s;
    }

    void windowMovesOnlyWhenDragged()
    {
        QFETCH(QString, bar);
        struct RecordingControl : WindowControl
        {
            int moves = 0;
            void startMove() override { ++moves; }
        } control;
        ViewTestWorld world({ .rclone = true });
        QVERIFY(world.isReady());
        WindowControl::install(&control);
        const auto uninstall = qScopeGuard([] { WindowControl::install(nullptr); });
        auto page = makePage(world);
        QSignalSpy checked(page.get(), &MainPage::connectionChecked);
        page->start();
        QVERIFY(checked.wait(20000));
        page->show();
        QVERIFY(QTest::qWaitForWindowExposed(page.get()));
        auto *target = page->findChild<QWidget *>(bar);
        QVERIFY(target);
        const QPoint at(4, 4);
        const auto send = [target](QEvent::Type type, QPoint local, Qt::MouseButton button, Qt::MouseButtons held) {
            QMouseEvent event(type, QPointF(local), QPointF(target->mapToGlobal(local)), button, held, Qt::NoModifier);
            QCoreApplication::sendEvent(target, &event);
        };
        // A tap: press and release at once, then the pointer moves on with no button held.
        send(QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton);
        send(QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::NoButton);
        send(QEvent::MouseMove, at + QPoint(40, 0), Qt::NoButton, Qt::NoButton);
        QCOMPARE(control.moves, 0);
        // A press held still, or moved less than a drag: no move yet.
        send(QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton);
        send(QEvent::MouseMove, at + QPoint(1, 0), Qt::NoButton, Qt::LeftButton);
        QCOMPARE(control.moves, 0);
        // Dragged: one move, handed to the window manager while the button is down.
        send(QEvent::MouseMove, at + QPoint(QApplication::startDragDistance() + 2, 0), Qt::NoButton, Qt::LeftButton);
        QCOMPARE(control.moves, 1);
        send(QEvent::MouseMove, at + QPoint(60, 0), Qt::NoButton, Qt::LeftButton);
        send(QEvent::MouseButtonRelease, at + QPoint(60, 0), Qt::LeftButton, Qt::NoButton);
        QCOMPARE(control.moves, 1);
    }

    void panelCountAndToggle_data()
    {
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<int>("shown");
        QTest::newRow("1") << QVariant(1) << 1;
        QTest::newRow("absent") << QVariant() << 2;
        QTest::newRow("-1") << QVariant(-1) << 1;
    }
    void panelCountAndToggle()
    {
        QFETCH(QVariant, stored);
        QFETCH(int, shown);
        ViewTestWorld world({ .rclone = true });
        QVERIFY(world.isReady());
        if (stored.isValid())
            world.preferences().setValue(u"panelCount"_s, stored);
        auto page = makePage(world);
        QSignalSpy checked(page.get(), &MainPage::connectionChecked);
        page->start();
        QVERIFY(checked.wait(20000));
        QVERIFY(page->isConnectedLayout());
        QCOMPARE(page->panels().size(), shown);
        QCOMPARE(ExplorerPanel::activeCount(), shown);
        for (QWidget *panel : page->panels())
            QCOMPARE(panel->objectName(), u"ExplorerPanelView"_s);
        QVERIFY(page->findChild<QWidget *>(u"InfoView"_s));
        QVERIFY(page->findChild<QWidget *>(u"MainMenuBar"_s));

        UsageDataCollector::instance().resetForTest();
        page->togglePanelCount();
        const int toggled = shown == 1 ? 2 : 1;
        const QList<QByteArray> events = UsageDataCollector::instance().bufferedEvents();
        QCOMPARE(events.size(), 1);
        const QJsonObject event = QJsonDocument::fromJson(events.first()).object();
        QCOMPARE(event.value(u"event"_s).toString(), u"on_toggle_view_count"_s);
        QCOMPARE(event.value(u"parameters"_s).toObject(),
                 QJsonObject({ { u"viewCount"_s, QString::number(toggled) } }));
        QCOMPARE(page->panels().size(), toggled);
        QCOMPARE(ExplorerPanel::activeCount(), toggled);
        QCOMPARE(world.preferences().value(u"panelCount"_s).toInt(), toggled);
        QCOMPARE(ViewRef::mainPage().view(), page.get());
    }

    // The information panel is made again when it fills the page and when it gives the room back; its
    // button says what a click does then: it restores the panels while the information panel fills the page.
    void maximizedInfoViewOffersTheWayBack()
    {
        ViewTestWorld world({ .rclone = true });
        QVERIFY(world.isReady());
        ShellViews::makeInfoView = [](QWidget *parent, std::function<void()> toggleMaximized) -> QWidget * {
            return new InfoView([](const QString &, const QString &) {}, std::move(toggleMaximized), parent);
        };
        const auto restore = qScopeGuard([] { ShellViews::makeInfoView = {}; });
        auto page = makePage(world);
        QSignalSpy checked(page.get(), &MainPage::connectionChecked);
        page->start();
        QVERIFY(checked.wait(20000));
        QVERIFY(page->isConnectedLayout());
        const int panelCount = int(page->panels().size());
        const AppLocalizations *texts = AppLocalizations::of(page.get());
        const auto button
            = [&page] { return page->findChild<InfoView *>()->findChild<QToolButton *>(u"maximizeButton"_s); };
        QCOMPARE(button()->toolTip(), texts->panelMaximize());

        button()->click();
        QVERIFY(page->panels().isEmpty());
        // The header's old buttons go once their events end.
        QTRY_COMPARE(button()->toolTip(), texts->panelRestore());

        button()->click();
        QCOMPARE(page->panels().size(), panelCount);
        QTRY_COMPARE(button()->toolTip(), texts->panelMaximize());
    }

    void keySequence_data()
    {
        QTest::addColumn<QList<KeyStep>>("steps");
        QTest::addColumn<bool>("textInput");
        QTest::addColumn<QStringList>("requests");
        QTest::addColumn<bool>("ctrlAfter");
        const int ctrl = Qt::Key_Control;
        QTest::newRow("Ctrl+C copies") << QList<KeyStep> { { true, ctrl }, { true, Qt::Key_C }, { false, Qt::Key_C } }
                                       << false << QStringList { u"copy"_s } << true;
        QTest::newRow("C alone nothing") << QList<KeyStep> { { true, Qt::Key_C }, { false, Qt::Key_C } } << false
                                         << QStringList {} << false;
        QTest::newRow("Ctrl held, C pressed and released, Ctrl released: one copy")
            << QList<KeyStep> { { true, ctrl }, { true, Qt::Key_C }, { false, Qt::Key_C }, { false, ctrl } } << false
            << QStringList { u"copy"_s } << false;
        QTest::newRow("Ctrl+X cuts, Ctrl+V pastes")
            << QList<KeyStep> { { true, ctrl }, { true, Qt::Key_X }, { true, Qt::Key_V } } << false
            << QStringList { u"cut"_s, u"paste"_s } << true;
        QTest::newRow("Escape clears, with or without Ctrl")
            << QList<KeyStep> { { true, Qt::Key_Escape }, { true, ctrl }, { true, Qt::Key_Escape } } << false
            << QStringList { u"clear"_s, u"clear"_s } << true;
        QTest::newRow("key repeat of Ctrl changes nothing")
            << QList<KeyStep> { { true, ctrl }, { false, ctrl, true }, { true, Qt::Key_V } } << false
            << QStringList { u"paste"_s } << true;
        QTest::newRow("Ctrl+V in a text field is the field's alone")
            << QList<KeyStep> { { true, ctrl }, { true, Qt::Key_V }, { true, Qt::Key_C } } << true << QStringList {}
            << true;
        QTest::newRow("Ctrl+W closes") << QList<KeyStep> { { true, ctrl }, { true, Qt::Key_W } } << false
                                       << QStringList { u"close"_s } << true;
    }
    void keySequence()
    {
        QFETCH(QList<KeyStep>, steps);
        QFETCH(bool, textInput);
        QFETCH(QStringList, requests);
        QFETCH(bool, ctrlAfter);
        ShellKeys &keys = ShellKeys::instance();
        keys.stop();
        QStringList seen;
        QObject receiver;
        connect(&keys, &ShellKeys::clipboardRequested, &receiver, [&seen](ShellKeys::Clipboard request) {
            seen << (request == ShellKeys::Clipboard::copy      ? u"copy"_s
                         : request == ShellKeys::Clipboard::cut ? u"cut"_s
                                                                : u"paste"_s);
        });
        connect(&keys, &ShellKeys::clipboardCleared, &receiver, [&seen] { seen << u"clear"_s; });
        connect(&keys, &ShellKeys::closeWindowRequested, &receiver, [&seen] { seen << u"close"_s; });
        for (const KeyStep &step : steps)
            keys.handle(step.press ? QEvent::KeyPress : QEvent::KeyRelease, step.key, step.repeat, textInput);
        QCOMPARE(seen, requests);
        QCOMPARE(keys.ctrlKeyDown(), ctrlAfter);
        keys.stop();
    }

    // Real key events through the window: a paste on the page reaches the explorer, the same keys
    // in a focused text field do not.
    void pasteFollowsTheFocus()
    {
        ShellKeys &keys = ShellKeys::instance();
        keys.stop();
        keys.start();
        QWidget window;
        auto *field = new QLineEdit(&window);
        auto *other = new QWidget(&window);
        other->setFocusPolicy(Qt::StrongFocus);
        other->move(0, 40);
        window.resize(300, 200);
        window.show();
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        QSignalSpy requests(&keys, &ShellKeys::clipboardRequested);
        field->setFocus();
        QTRY_COMPARE(QApplication::focusWidget(), field);
        QTest::keyClick(window.windowHandle(), Qt::Key_V, Qt::ControlModifier);
        QCOMPARE(requests.size(), 0);
        other->setFocus();
        QTRY_COMPARE(QApplication::focusWidget(), other);
        QTest::keyPress(window.windowHandle(), Qt::Key_Control);
        QTest::keyClick(window.windowHandle(), Qt::Key_V, Qt::ControlModifier);
        QTest::keyRelease(window.windowHandle(), Qt::Key_Control);
        QCOMPARE(requests.size(), 1);
        QCOMPARE(requests.at(0).at(0).value<ShellKeys::Clipboard>(), ShellKeys::Clipboard::paste);
        QVERIFY(!keys.ctrlKeyDown());
        keys.stop();
    }

    // A notification tap on a saved group opens the details with its rows and files.
    void jobDetailsFromSavedGroup()
    {
        ViewTestWorld world;
        QVERIFY(world.isReady());
        DbJobGroupInfo group;
        group.set(DbJobGroupInfo::sessionId, DbJobGroupInfo::currentSessionId());
        group.set(DbJobGroupInfo::jobGroupIdString, u"job/7"_s);
        group.set(DbJobGroupInfo::jobGroupType, u"copy"_s);
        group.set(DbJobGroupInfo::srcRemote, u"local"_s);
        group.set(DbJobGroupInfo::srcPath, u"/data"_s);
        group.set(DbJobGroupInfo::dstRemote, u"drive"_s);
        group.set(DbJobGroupInfo::dstPath, u"backup"_s);
        group.set(DbJobGroupInfo::startTime, u"2025-03-01T10:15:30.123"_s);
        group.set(DbJobGroupInfo::totalBytes, qint64(1536));
        group.set(DbJobGroupInfo::transfers, qint64(1));
        group.set(DbJobGroupInfo::totalTransfers, qint64(2));
        group.set(DbJobGroupInfo::transferTime, 3.456);
        group.set(DbJobGroupInfo::errors, qint64(3));
        DbTransferredItem good;
        good.set(DbTransferredItem::name, u"a.txt"_s);
        good.set(DbTransferredItem::size, qint64(1024));
        good.set(DbTransferredItem::started_at, u"2025-03-01T10:15:31.000"_s);
        DbTransferredItem bad;
        bad.set(DbTransferredItem::name, u"b.txt"_s);
        bad.set(DbTransferredItem::error, u"permission denied"_s);
        const auto saved = runTask(DbJobGroupInfo::save(group, { good, bad }), 10000);
        QVERIFY(saved);
        QVERIFY2(saved->ok(), qPrintable(saved->error()));

        QWidget context;
        context.resize(1000, 700);
        ForwardingNoticeUi noticeUi([&context](std::optional<DbJobGroupInfo> shown, QList<DbTransferredItem> items) {
            showJobGroupInfoDialog(&context, std::move(shown), std::move(items));
        });
        QStringList rows;
        QStringList names;
        QString nameTip;
        dialogseam::queueDialogAction([&](QDialog *dialog) {
            for (const QLabel *label : dialog->findChildren<QLabel *>())
                rows << label->text();
            if (const auto *table = dialog->findChild<QTableWidget *>(u"transferredItemsTable"_s)) {
                for (int row = 0; row < table->rowCount(); ++row) {
                    names << table->item(row, 0)->text() + u" "_s + table->item(row, 1)->text() + u" "_s
                            + table->item(row, 2)->text().right(8);
                    if (table->item(row, 0)->text() == u"b.txt"_s)
                        nameTip = table->item(row, 0)->toolTip();
                }
            }
            dialogseam::press(u"closeButton"_s)(dialog);
        });
        NotificationResponse response;
        response.actionId = u"job/7"_s;
        response.payload = u"job/7"_s;
        runTask(JobNotices::openJobGroupDetails(response), 10000);
        QTRY_VERIFY(!rows.isEmpty());
        QCOMPARE(dialogseam::openedDialogs(), QList<QString> { u"jobGroupInfoDialog"_s });
        const QString all = rows.join(u'\n');
        QVERIFY2(all.contains(u"Copy"_s) && all.contains(u"local:/data"_s) && all.contains(u"drive:backup"_s)
                     && all.contains(u"1.50 KB"_s) && all.contains(u"1 / 2"_s) && all.contains(u"3.46s"_s)
                     && all.contains(u"Transferred Items (2)"_s),
                 qPrintable(all));
        const auto errorsRow
            = std::find_if(rows.begin(), rows.end(), [](const QString &text) { return text.contains(u"errors"_s); });
        QVERIFY(errorsRow != rows.end());
        QVERIFY2(errorsRow->contains(u"color:"_s) && errorsRow->contains(u">3<"_s), qPrintable(*errorsRow));
        QVERIFY2(all.contains(u"10:15:30"_s), qPrintable(all));
        names.sort();
        QCOMPARE(names, (QStringList { u"a.txt 1.00 KB 10:15:31"_s, u"b.txt 0 B N/A"_s }));
        QCOMPARE(nameTip, u"b.txt\nError: permission denied"_s);

        // A group of an earlier run (or none) gives the not-found text.
        dialogseam::queueDialogAction([&](QDialog *dialog) {
            QVERIFY(dialog->findChild<QTableWidget *>() == nullptr);
            dialogseam::press(u"closeButton"_s)(dialog);
        });
        response.payload = u"job/99"_s;
        runTask(JobNotices::openJobGroupDetails(response), 10000);
        QTRY_COMPARE(dialogseam::pendingDialogActions(), 0);
        QCOMPARE(dialogseam::openedDialogs().size(), 2);
    }

    // The main window built in the light theme and switched to the dark one while it runs, then back: the
    // explorer's path row, its folder tree and the transfer table each lie on a surface of the theme in
    // force, under text that reads on it at 4.5:1 or more, as painted. With VANTREL_LOOK_SHOTS naming a
    // folder, a picture of the window after each switch is saved there.
    void liveThemeSwitchReachesEverySurface_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<int>("language");
        QTest::newRow("en") << u"en"_s << int(UILanguage::english);
        QTest::newRow("de") << u"de"_s << int(UILanguage::german);
        QTest::newRow("ja") << u"ja"_s << int(UILanguage::japanese);
    }
    void liveThemeSwitchReachesEverySurface()
    {
        QFETCH(QString, code);
        QFETCH(int, language);
        ViewTestWorld world({ .rclone = true });
        QVERIFY(world.isReady());
        SettingsController &settings = SettingsController::instance();
        settings.updateThemeMode(ThemeMode::light);
        settings.updateUILanguage(UILanguage(language));
        InterfaceLanguage::instance().setLocale(QLocale(code));
        const auto restore = qScopeGuard([&settings] {
            settings.updateUILanguage(UILanguage::english);
            InterfaceLanguage::instance().setLocale(QLocale(u"en"_s));
            applyAppTheme(createTheme(0xFF2196F3, Global::Brightness::light, QLocale(u"en"_s)));
        });
        // A finished transfer of an earlier run, so that the transfer table has a row.
        DbJobGroupInfo group;
        group.set(DbJobGroupInfo::sessionId, DbJobGroupInfo::currentSessionId());
        group.set(DbJobGroupInfo::jobGroupIdString, u"job/3"_s);
        group.set(DbJobGroupInfo::visible, true);
        group.set(DbJobGroupInfo::jobGroupType, u"copy"_s);
        group.set(DbJobGroupInfo::srcRemote, u"local"_s);
        group.set(DbJobGroupInfo::srcPath, u"/data"_s);
        group.set(DbJobGroupInfo::dstRemote, u"drive"_s);
        group.set(DbJobGroupInfo::dstPath, u"backup"_s);
        group.set(DbJobGroupInfo::startTime, u"2025-03-01T10:15:30.123"_s);
        group.set(DbJobGroupInfo::totalBytes, qint64(1536));
        group.set(DbJobGroupInfo::transfers, qint64(1));
        group.set(DbJobGroupInfo::totalTransfers, qint64(1));
        const auto saved = runTask(DbJobGroupInfo::save(group, {}), 10000);
        QVERIFY(saved && saved->ok());
        runTask(CoreTransferredNotifier::instance().loadCompletedJobsFromDatabase(), 10000);
        // Both panels open a remote over a temporary folder with a few folders for the tree.
        TestDir folder;
        for (const QString &name : { u"Documents"_s, u"Pictures"_s, u"Reports"_s })
            folder.createFile(name + u"/notes.txt"_s, "notes");
        const QString remote = world.rclone()->aliasFor(folder);
        QVERIFY(runTask(FetchRemoteList::instance().fetchAllRemoteDetails(), 20000).value_or(false));
        for (const QString &key : { u"tabs_0"_s, u"tabs_1"_s })
            PreferenceStore::write(world.preferences(), key, QStringList { remote + u"/alias/null"_s });

        // The local disk tab would list "/": a connection to a system without local disks has none.
        ConnectionInfo connection = *ConnectionController::instance().selectedConnection();
        connection.setOs(u"android"_s);
        ConnectionController::instance().setSelectedConnectionOnly(connection);

        auto root = std::make_unique<Vantrel>(&world.preferences());
        installGuiHooks(root.get());
        auto *page = new MainPage(&world.preferences());
        root->setHomePage(page);
        QSignalSpy checked(page, &MainPage::connectionChecked);
        page->start();
        root->resize(1280, 820);
        root->show();
        QVERIFY(QTest::qWaitForWindowExposed(root.get()));
        QVERIFY(checked.wait(20000));
        QVERIFY(page->isConnectedLayout());

        const auto shown = [&root](const QString &name) -> QWidget * {
            for (QWidget *widget : root->findChildren<QWidget *>(name)) {
                if (widget->isVisible())
                    return widget;
            }
            return nullptr;
        };
        QWidget *pathBox = nullptr;
        QAbstractItemView *tree = nullptr;
        QAbstractItemView *transfers = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((pathBox = shown(u"explorerPathBox"_s)), 20000);
        QTRY_VERIFY_WITH_TIMEOUT(
            (tree = qobject_cast<QAbstractItemView *>(shown(u"folderTree"_s))) && tree->model()->rowCount() > 0, 20000);
        QTRY_VERIFY_WITH_TIMEOUT((transfers = qobject_cast<QAbstractItemView *>(shown(u"transferTable"_s)))
                                     && transfers->model()->rowCount() > 0,
                                 20000);
        // Both panels' lists have their folder's rows.
        QTRY_COMPARE_WITH_TIMEOUT(listedPanels(root.get()), 2, 20000);
        auto *pathField = qobject_cast<QLineEdit *>(shown(u"explorerPathField"_s));
        QVERIFY(pathField);
        // A path in the field, so that the field has text of its own to read.
        pathField->setText(u"docs/reports"_s);

        // What is wrong with the surfaces as painted now, for the theme in force.
        const auto faults = [&](bool dark) {
            const QImage picture = root->grab().toImage();
            QStringList found;
            const auto check = [&](const QString &name, QWidget *widget) {
                const QRect area(widget->mapTo(root.get(), QPoint(0, 0)), widget->size());
                const QColor surface = paintedSurface(picture, area);
                if ((surface.lightnessF() < 0.5) != dark)
                    found << name + u" lies on "_s + surface.name();
                const double ratio = paintedTextContrast(picture, area);
                if (ratio < 4.5)
                    found << name + u" reads at "_s + QString::number(ratio, 'f', 2);
            };
            check(u"path row"_s, pathBox);
            check(u"path field"_s, pathField);
            check(u"folder tree"_s, tree->viewport());
            check(u"transfer table"_s, transfers->viewport());
            // The file lists of both panels.
            int list = 0;
            for (QAbstractItemView *rows : root->findChildren<QAbstractItemView *>(u"fileListTable"_s)) {
                if (rows->isVisible())
                    check(u"file list "_s + QString::number(++list), rows->viewport());
            }
            if (list != 2)
                found << QString::number(list) + u" file lists shown"_s;
            return found;
        };
        const QString shots = lookshots::folder();
        QStringList found;
        const auto save = [&](const QString &name) {
            if (shots.isEmpty())
                return;
            // The menu bar and the panel's icons follow a switch on the next turns of the event loop, and
            // nothing tells when the last of them is painted.
            // Pictures only: the picture waits a while.
            QTest::qWait(1500);
            lookshots::take(root.get(), shots, u"mainPage-"_s + name + u'-' + code);
        };
        QTRY_VERIFY2((found = faults(false)).isEmpty(), qPrintable(found.join(u"; "_s)));
        save(u"start-light"_s);
        for (const bool dark : { true, false }) {
            settings.updateThemeMode(dark ? ThemeMode::dark : ThemeMode::light);
            QCOMPARE(AppTheme::current().isDark(), dark);
            QTRY_VERIFY2_WITH_TIMEOUT((found = faults(dark)).isEmpty(),
                                      qPrintable((dark ? u"dark: "_s : u"light: "_s) + found.join(u"; "_s)), 2000);
            save(dark ? u"live-dark"_s : u"live-light"_s);
        }
    }

    // Every label and button of the connected main window (menu bar, panels, information panel, status bar)
    // draws all its characters from the installed fonts, in English, German and Japanese; the web server's
    // badge shows a globe of the shipped icons and "Web :<port>" (no installed font has a globe).
    void shownTextsHaveGlyphs_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<int>("language");
        QTest::newRow("en") << u"en"_s << int(UILanguage::english);
        QTest::newRow("de") << u"de"_s << int(UILanguage::german);
        QTest::newRow("ja") << u"ja"_s << int(UILanguage::japanese);
    }
    void shownTextsHaveGlyphs()
    {
        QFETCH(QString, code);
        QFETCH(int, language);
        ViewTestWorld world({ .rclone = true });
        QVERIFY(world.isReady());
        SettingsController &settings = SettingsController::instance();
        settings.updateUILanguage(UILanguage(language));
        InterfaceLanguage::instance().setLocale(QLocale(code));
        const auto restore = qScopeGuard([&settings] {
            WebServer::instance().runningNotifier().setState(false);
            settings.updateUILanguage(UILanguage::english);
            InterfaceLanguage::instance().setLocale(QLocale(u"en"_s));
            applyAppTheme(createTheme(0xFF2196F3, Global::Brightness::light, QLocale(u"en"_s)));
        });
        ConnectionInfo connection = *ConnectionController::instance().selectedConnection();
        connection.setOs(u"android"_s);
        ConnectionController::instance().setSelectedConnectionOnly(connection);
        auto root = std::make_unique<Vantrel>(&world.preferences());
        installGuiHooks(root.get());
        auto *page = new MainPage(&world.preferences());
        root->setHomePage(page);
        QSignalSpy checked(page, &MainPage::connectionChecked);
        page->start();
        root->resize(1280, 820);
        root->show();
        QVERIFY(QTest::qWaitForWindowExposed(root.get()));
        QVERIFY(checked.wait(20000));
        QVERIFY(page->isConnectedLayout());
        WebServer::instance().runningNotifier().setState(true);

        QWidget *badge = nullptr;
        for (QWidget *widget : root->findChildren<QWidget *>(u"webServerBadge"_s)) {
            if (widget->isVisible())
                badge = widget;
        }
        QVERIFY(badge);
        const QStringList undrawable = undrawableTexts(root.get());
        QVERIFY2(undrawable.isEmpty(), qPrintable(undrawable.join(u"; "_s)));
        const auto *icon = badge->findChild<QLabel *>(u"webServerIcon"_s);
        QVERIFY(icon);
        QVERIFY(!icon->pixmap().isNull());
        const auto *text = badge->findChild<QLabel *>(u"webServerText"_s);
        QVERIFY(text);
        QCOMPARE(text->text(), u"Web :"_s + QString::number(WebServer::instance().config().port));
        const QString shots = qEnvironmentVariable("VANTREL_LOOK_SHOTS");
        if (!shots.isEmpty()) {
            QDir().mkpath(shots);
            for (const bool dark : { false, true }) {
                applyAppTheme(createTheme(0xFF2196F3, dark ? Global::Brightness::dark : Global::Brightness::light,
                                          QLocale(code)));
                // Pictures only: the paints that follow the change settle before the picture.
                QTest::qWait(200);
                QVERIFY(badge->parentWidget()->grab().save(shots + u"/statusBar-"_s + code
                                                           + (dark ? u"-dark"_s : u"-light"_s) + u".png"_s));
            }
        }
    }

    // A damaged database file: the user is told what failed and where the file is, and the file
    // is left as it was.
    void damagedDatabaseIsReported()
    {
        ViewTestWorld world;
        QVERIFY(world.isReady());
        const QString path = world.databaseFolder() + u"/vantrel.db"_s;
        const QByteArray damaged = QByteArray("this is not a database ").repeated(200);
        {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(damaged);
        }
        dialogseam::queueDialogAction(dialogseam::press(u"choiceButton2"_s));
        auto page = makePage(world);
        page->start();
        QTRY_VERIFY_WITH_TIMEOUT(AlertNotifier::instance().state().show, 10000);
        const QString message = AlertNotifier::instance().state().message;
        QVERIFY2(message.contains(u"database could not be opened"_s) && message.contains(path), qPrintable(message));
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), damaged);
        // No connection is selected: the no-connection dialog comes as well.
        QTRY_COMPARE(dialogseam::openedDialogs().size(), 1);
    }

    // A move of the database cut short after the file had reached the new folder: the start uses it there
    // and tells the user so.
    void databaseFoundAfterAnInterruptedMoveIsTold()
    {
        ViewTestWorld world;
        QVERIFY(world.isReady());
        const QString from = world.databaseFolder();
        const QString to = world.dir().createDir(u"moved-to"_s);
        {
            QFile marker(from + u"/vantrel.db.moving"_s);
            QVERIFY(marker.open(QIODevice::WriteOnly));
            marker.write((to + u"\n\n"_s).toUtf8());
        }
        {
            RawDb moved(to + u"/vantrel.db"_s);
            QVERIFY(moved.exec(u"CREATE TABLE kept (id INTEGER)"_s));
        }
        dialogseam::queueDialogAction(dialogseam::press(u"choiceButton2"_s));
        auto page = makePage(world);
        page->start();
        QTRY_VERIFY_WITH_TIMEOUT(AlertNotifier::instance().state().show, 10000);
        QCOMPARE(AlertNotifier::instance().state().message,
                 AppLocalizations::of(nullptr)->databaseMoveFinished(from, to));
        QCOMPARE(currentDatabaseHandle()->filePath(), to + u"/vantrel.db"_s);
        QCOMPARE(world.databaseFolder(), to);
        QTRY_COMPARE(dialogseam::openedDialogs().size(), 1);
    }

    // Without rclone (none at the configured place, none on the search path) the window stays usable:
    // its title bar with the close button, the menu bar whose Settings group reaches the settings dialog
    // and the connection manager, and panels that say no rclone is connected and why, instead of a
    // listing. The "No connection" dialog still names the cause.
    void withoutRcloneTheWindowStaysUsable()
    {
        ViewTestWorld world;
        QVERIFY(world.isReady());
        QSettings *preferences = &world.preferences();
        ShellViews::makeMenuBar = [preferences](QWidget *parent, int panelCount, std::function<void()> toggleCount,
                                                std::function<void()> toggleLayout) -> QWidget * {
            return new MainMenuBar(panelCount, std::move(toggleCount), std::move(toggleLayout), preferences, parent);
        };
        TestDir searchPath;
        const QByteArray oldPath = qgetenv("PATH");
        qputenv("PATH", QFile::encodeName(searchPath.path()));
        const auto started
            = runTask(EmbeddedRcloneManager::instance().start({}, {}, {}, u"/nonexistent/rclone"_s), 30000);
        qputenv("PATH", oldPath);
        QVERIFY(started && !started->success);
        QCOMPARE(EmbeddedRcloneManager::instance().programProblem().kind, RcloneProgramProblem::Kind::missing);
        QVERIFY(!ConnectionController::instance().selectedConnection());
        const AppLocalizations *texts = AppLocalizations::of(nullptr);

        auto page = makePage(world);
        QSignalSpy checked(page.get(), &MainPage::connectionChecked);
        QString said;
        keepMessageAndPressSecond(said);
        page->start();
        page->show();
        QVERIFY(QTest::qWaitForWindowExposed(page.get()));
        // The probe may end within start() already.
        QTRY_VERIFY_WITH_TIMEOUT(!checked.isEmpty(), 20000);
        QCOMPARE(checked.at(0).at(0).toBool(), false);
        QTRY_VERIFY(!said.isEmpty());
        QVERIFY2(said.contains(texts->rcloneProgramMissing()), qPrintable(said));

        // The panels: the text in place of a listing, and the cause.
        const QList<QWidget *> panels = page->findChildren<QWidget *>(u"noRclonePanel"_s);
        QCOMPARE(panels.size(), page->viewCount());
        for (QWidget *panel : panels) {
            QVERIFY(panel->isVisible());
            QCOMPARE(panel->findChild<QLabel *>(u"noRcloneTitle"_s)->text(), texts->noRcloneConnected());
            QCOMPARE(panel->findChild<QLabel *>(u"noRcloneHint"_s)->text(), texts->noRcloneConnectedHint());
            const auto *cause = panel->findChild<QLabel *>(u"noRcloneCause"_s);
            QVERIFY(cause->isVisible());
            QCOMPARE(cause->text(), texts->rcloneProgramMissing());
        }

        // The menu bar: Settings reaches the connection manager and the settings dialog.
        auto *menu = page->findChild<MainMenuBar *>();
        QVERIFY(menu);
        QVERIFY(menu->isVisible());
        menu->selectMenu(2);
        const auto button = [menu](const QString &name) -> QWidget * {
            QWidget *found = nullptr;
            for (QWidget *widget : menu->findChildren<QWidget *>(u"menuButton_"_s + name)) {
                if (widget->isVisibleTo(menu))
                    found = widget;
            }
            return found;
        };
        QTRY_VERIFY(button(u"rcloneConnections"_s));
        QTest::mouseClick(button(u"rcloneConnections"_s), Qt::LeftButton, {},
                          button(u"rcloneConnections"_s)->rect().center());
        ConnectionManagerDialog *connections = nullptr;
        QTRY_VERIFY((connections = page->findChild<ConnectionManagerDialog *>()));
        delete connections;
        QTRY_VERIFY(button(u"generalSettings"_s));
        QTest::mouseClick(button(u"generalSettings"_s), Qt::LeftButton, {},
                          button(u"generalSettings"_s)->rect().center());
        auto *settings = page->findChild<SettingsDialog *>();
        QVERIFY(settings);
        QTRY_VERIFY(settings->isVisible());
        settings->accept();

        // The title bar's close button closes the window as the window system's close does (the root view
        // turns that into the tray notice and the tray).
        auto *close = page->findChild<QWidget *>(u"mainTitleBar"_s)->findChild<QToolButton *>(u"closeButton"_s);
        QVERIFY(close);
        QVERIFY(close->isVisible());
        close->click();
        QTRY_VERIFY(!page->isVisible());
    }

    // The window without rclone in both themes and in German and Japanese: the panels' texts from the
    // catalogue of the language, whole (wrapped, never cut). With VANTREL_LOOK_SHOTS naming a folder the
    // pictures are saved there to be looked at.
    void noRclonePictures_data() { lookshots::addLanguageThemeRows(); }

    void noRclonePictures()
    {
        QFETCH(QString, language);
        QFETCH(bool, dark);
        ViewTestWorld world;
        QVERIFY(world.isReady());
        InterfaceLanguage::instance().setLocale(language);
        applyAppTheme(
            createTheme(0xFF2196F3, dark ? Global::Brightness::dark : Global::Brightness::light, QLocale(language)));
        const auto restore = qScopeGuard([] {
            InterfaceLanguage::instance().setLocale(u"en"_s);
            applyAppTheme(createTheme(0xFF2196F3, Global::Brightness::light, QLocale(u"en"_s)));
        });
        QSettings *preferences = &world.preferences();
        ShellViews::makeMenuBar = [preferences](QWidget *parent, int panelCount, std::function<void()> toggleCount,
                                                std::function<void()> toggleLayout) -> QWidget * {
            return new MainMenuBar(panelCount, std::move(toggleCount), std::move(toggleLayout), preferences, parent);
        };
        ShellViews::makeInfoView = [](QWidget *parent, std::function<void()> toggleMaximized) -> QWidget * {
            return new InfoView([](const QString &, const QString &) {}, std::move(toggleMaximized), parent);
        };
        dialogseam::queueDialogAction(dialogseam::press(u"choiceButton2"_s));
        auto page = makePage(world);
        QSignalSpy checked(page.get(), &MainPage::connectionChecked);
        page->start();
        page->show();
        // The probe may end within start() already.
        QTRY_VERIFY_WITH_TIMEOUT(!checked.isEmpty(), 20000);
        QTRY_COMPARE(dialogseam::pendingDialogActions(), 0);
        const AppLocalizations *texts = AppLocalizations::of(page.get());
        QCOMPARE(texts->localeName(), language);
        const QList<QWidget *> panels = page->findChildren<QWidget *>(u"noRclonePanel"_s);
        QCOMPARE(panels.size(), page->viewCount());
        for (QWidget *panel : panels) {
            for (const QString &name : { u"noRcloneTitle"_s, u"noRcloneHint"_s }) {
                const auto *label = panel->findChild<QLabel *>(name);
                QCOMPARE(label->text(),
                         name == u"noRcloneTitle"_s ? texts->noRcloneConnected() : texts->noRcloneConnectedHint());
                // Wrapped within the panel, all of it shown.
                QVERIFY(label->width() <= panel->width());
                QVERIFY(label->height() >= label->heightForWidth(label->width()));
            }
        }
        const QString folder = qEnvironmentVariable("VANTREL_LOOK_SHOTS");
        if (!folder.isEmpty()) {
            QDir().mkpath(folder);
            QVERIFY(page->grab().save(folder + u"/main-no-rclone-"_s + language + (dark ? u"-dark"_s : u"-light"_s)
                                      + u".png"_s));
        }
    }

    // rclone 1.60 starts with a configuration file it cannot read (a section "[   ]" that it wrote itself) and
    // ends at the first call that needs the file. The embedded rclone is then not started again in vain, the
    // log has rclone's own words, and the "No connection" dialog shows them with the file they are about.
    // With VANTREL_LOOK_SHOTS naming a folder the dialog's picture is saved there.
    void refusedConfigurationFileIsNamedInTheNoConnectionDialog()
    {
        ViewTestWorld world;
        QVERIFY(world.isReady());
        TestDir dir;
        const QString config = dir.createFile(u"rclone.conf"_s, "[   ]\ntype = local\n");
        EmbeddedRcloneManager &manager = EmbeddedRcloneManager::instance();
        const auto stopRclone = qScopeGuard([&manager] { runTask(manager.kill(), 30000); });
        const auto started = runTask(manager.start(config, {}, {}, {}), 60000);
        QVERIFY(started && started->success);
        const qint64 pid = manager.processId();
        QVERIFY(pid > 0);
        QVERIFY(!manager.configRefusal());
        runTask(ConnectionController::instance().setInternalConnection(*runTask(manager.internalConnectionInfo())));
        ConnectionController::instance().setSelectedConnectionOnly(
            *ConnectionController::instance().internalConnection());

        QSignalSpy gaveUp(&manager, &EmbeddedRcloneManager::restartAfterEndFailed);
        QSignalSpy launched(&manager, &EmbeddedRcloneManager::launched);
        // The first call that reads the configuration ends rclone.
        runTask(API::fetchRemoteItems(), 30000);
        QTRY_VERIFY_WITH_TIMEOUT(!processcontrol::isRunning(pid), 20000);
        QTRY_COMPARE_WITH_TIMEOUT(gaveUp.size(), 1, 20000);
        const std::optional<RcloneConfigRefusal> refusal = manager.configRefusal();
        QVERIFY(refusal);
        QCOMPARE(refusal->file, config);
        QCOMPARE(refusal->reason, u"empty section name not allowed"_s);
        const AppLocalizations *texts = AppLocalizations::of(nullptr);
        QCOMPARE(gaveUp.at(0).at(0).toString(), refusal->text(*texts));
        QVERIFY(launched.isEmpty());
        const auto entries = AppLogger::instance().entries();
        QVERIFY(std::any_of(entries.begin(), entries.end(), [&](const AppLogEntry &entry) {
            return entry.message.contains(u"rclone refused its configuration file "_s + config
                                          + u": empty section name not allowed"_s);
        }));

        auto page = makePage(world);
        QSignalSpy checked(page.get(), &MainPage::connectionChecked);
        QString said;
        dialogseam::queueDialogAction([&said](QDialog *dialog) {
            if (const auto *text = dialog->findChild<QLabel *>(u"dialogMessage"_s))
                said = text->text();
            dialog->adjustSize();
            lookshots::take(dialog, lookshots::folder(), u"no-connection-config-refused"_s, QSize(200, 100));
            dialogseam::press(u"choiceButton2"_s)(dialog);
        });
        page->start();
        page->show();
        QTRY_VERIFY_WITH_TIMEOUT(!checked.isEmpty(), 20000);
        QCOMPARE(checked.at(0).at(0).toBool(), false);
        QTRY_VERIFY(!said.isEmpty());
        QVERIFY2(said.contains(texts->rcloneRefusedConfigFile(config, u"empty section name not allowed"_s)),
                 qPrintable(said));

        // A connection of the user's own that does not work is not blamed on the embedded rclone's file.
        page.reset();
        selectConnection(u"http://127.0.0.1:1"_s);
        auto external = makePage(world);
        QSignalSpy externalChecked(external.get(), &MainPage::connectionChecked);
        said.clear();
        keepMessageAndPressSecond(said);
        external->start();
        external->show();
        QTRY_VERIFY_WITH_TIMEOUT(!externalChecked.isEmpty(), 20000);
        QTRY_VERIFY(!said.isEmpty());
        QVERIFY2(!said.contains(config), qPrintable(said));
    }
};

QTEST_MAIN(tst_MainPage)
#include "tst_MainPage.moc"
