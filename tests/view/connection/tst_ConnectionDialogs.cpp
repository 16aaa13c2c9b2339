/*
 * Drives the dialogs for adding and managing connections, and the rules behind them, against
 * rclone servers started for the test and message boxes that are answered by code. A typical test
 * builds a ViewTestWorld, hands its preferences to the ConnectionController singleton, then runs a
 * dialog's coroutine through runTask and checks the controller, the widgets and the recorded
 * messages. A box opened during such a run needs its answer queued before the run starts. The
 * controller, the embedded rclone manager, the snack bar's list and the prepared answers are
 * shared by the whole process, so tests clear or restore what they touch.
 */
#include "controller/connection/ConnectionController.h"
#include "controller/connection/EmbeddedRcloneManager.h"
#include "controller/settings/SettingsController.h"
#include "db/BatchJob.h"
#include "db/Database.h"
#include "db/Job.h"
#include "db/Sql.h"
#include "l10n/AppLocalizations.h"
#include "l10n/InterfaceLanguage.h"
#include "platform/ProcessControl.h"
#include "support/RcloneDaemon.h"
#include "support/RunTask.h"
#include "support/TestDir.h"
#include "support/ViewTestWorld.h"
#include "util/Global.h"
#include "view/components/AppTheme.h"
#include "view/components/SharedDialogs.h"
#include "view/components/SnackBar.h"
#include "view/connection/ConnectionManagerDialog.h"
#include "view/connection/ConnectionRules.h"
#include "view/connection/NewConnectionDialog.h"

#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTest>

using namespace Qt::Literals::StringLiterals;

namespace {

// Sets just the four values a user types; the other fields, isInternal among them, keep their
// defaults. Tests of the rules leave address and login empty.
ConnectionInfo externalConnection(const QString &name, const QString &address, const QString &user,
                                  const QString &password)
{
    ConnectionInfo connection;
    connection.displayName = name;
    connection.remoteAddress = address;
    connection.userName = user;
    connection.password = password;
    return connection;
}

// Joins the text of every label below the dialog, one per line, whatever its role. Tests can then
// look for a sentence without knowing which label holds it, or split the result at the line breaks
// to compare whole lines.
QString dialogText(QDialog *dialog)
{
    QStringList texts;
    for (const QLabel *label : dialog->findChildren<QLabel *>())
        texts << label->text();
    return texts.join(u"\n"_s);
}

// Answers the next dialog with its button, keeping what it said.
void answerNext(const QString &button, QString *said)
{
    // The action runs later, when the dialog opens, so the string behind said has to live until
    // then. The text is read before the button is pressed, because the press may close the dialog.
    // A null said answers without keeping the text.
    dialogseam::queueDialogAction([button, said](QDialog *dialog) {
        if (said)
            *said = dialogText(dialog);
        dialogseam::press(button)(dialog);
    });
}

// Finds the field by its object name, so renaming a field in the dialog breaks the tests that fill
// it.
void fill(NewConnectionDialog &dialog, const QString &field, const QString &text)
{
    auto *edit = dialog.findChild<QLineEdit *>(field);
    // QVERIFY returns from this helper only: the test is marked as failed, but the calling
    // function carries on with its next line.
    QVERIFY(edit);
    // setText emits textChanged but not textEdited, so this counts as a change of the text and not
    // as typing. Tests about typing send key events instead.
    edit->setText(text);
}

// A job belongs to a connection through the connection's display name alone, which is what the
// deletion tests count by. The other fields are the same for each job and are not checked here.
Job savedJob(const QString &title, const QString &connectionName)
{
    Job job;
    job.set(Job::title, title);
    job.set(Job::type, qint64(7));
    job.set(Job::srcRemote, u"src"_s);
    job.set(Job::dstRemote, u"dst"_s);
    job.set(Job::connectionName, connectionName);
    return job;
}

} // namespace

class tst_ConnectionDialogs : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // An empty editedFrom stands for a new connection, otherwise it is the name the connection had
    // before the edit. The second row pins down that names are compared with their case: "nas" is
    // free although "NAS" is taken.
    void duplicateNames_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("editedFrom");
        QTest::addColumn<bool>("duplicate");
        QTest::newRow("new, taken") << u"NAS"_s << QString() << true;
        QTest::newRow("new, other case") << u"nas"_s << QString() << false;
        QTest::newRow("new, free") << u"Office"_s << QString() << false;
        QTest::newRow("new, the embedded name") << u"Embedded Rclone"_s << QString() << true;
        QTest::newRow("edit keeps its name") << u"NAS"_s << u"NAS"_s << false;
        QTest::newRow("edit to another's name") << u"Backup"_s << u"NAS"_s << true;
        QTest::newRow("edit to the embedded name") << u"Embedded Rclone"_s << u"NAS"_s << true;
    }

    void duplicateNames()
    {
        QFETCH(QString, name);
        QFETCH(QString, editedFrom);
        QFETCH(bool, duplicate);
        // Neither of these carries the embedded rclone's name, so the rows that expect that name
        // to be taken show that the rule itself reserves it.
        const QList<ConnectionInfo> externals { externalConnection(u"NAS"_s, {}, {}, {}),
                                                externalConnection(u"Backup"_s, {}, {}, {}) };
        // A table column cannot leave a value out, so the empty string is turned into "no
        // original" here. With the original "NAS", the name "NAS" is the connection's own and
        // passes, while "Backup" belongs to the other entry and is a duplicate.
        const std::optional<QString> original = editedFrom.isEmpty() ? std::nullopt : std::optional(editedFrom);
        QCOMPARE(connectionrules::isDuplicateDisplayName(name, externals, std::nullopt, original), duplicate);
    }

    void securityWarnings_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<bool>("useAccount");
        QTest::addColumn<bool>("disableSsl");
        QTest::addColumn<bool>("plainHttp");
        QTest::addColumn<bool>("unchecked");
        QTest::newRow("http to the LAN") << u"http://192.168.1.5:5572"_s << true << false << true << false;
        QTest::newRow("http to a name") << u"http://nas.local:5572/"_s << true << false << true << false;
        QTest::newRow("http loopback") << u"http://127.0.0.1:5572"_s << true << false << false << false;
        QTest::newRow("http localhost") << u"http://localhost:5572"_s << true << false << false << false;
        QTest::newRow("http, no account") << u"http://192.168.1.5:5572"_s << false << false << false << false;
        QTest::newRow("https") << u"https://192.168.1.5:5572"_s << true << false << false << false;
        QTest::newRow("https unchecked") << u"https://192.168.1.5:5572"_s << true << true << false << true;
    }

    void securityWarnings()
    {
        QFETCH(QString, address);
        QFETCH(bool, useAccount);
        QFETCH(bool, disableSsl);
        QFETCH(bool, plainHttp);
        QFETCH(bool, unchecked);
        // The rule is asked directly first, then the dialog is given the same values, so a failure
        // tells whether the rule or its display is wrong.
        const connectionrules::SecurityWarnings warnings
            = connectionrules::securityWarnings(address, useAccount, disableSsl);
        QCOMPARE(warnings.plainHttpLogin, plainHttp);
        QCOMPARE(warnings.certificateUnchecked, unchecked);

        ViewTestWorld world;
        // The first argument is what the dialog calls to save, empty here because nothing is
        // saved; the second is the connection being edited, and nullopt makes it a new one.
        NewConnectionDialog dialog({}, std::nullopt);
        fill(dialog, u"remoteAddress"_s, address);
        dialog.findChild<QCheckBox *>(u"useAccount"_s)->setChecked(useAccount);
        dialog.findChild<QCheckBox *>(u"disableSSLVerification"_s)->setChecked(disableSsl);
        auto *warning = dialog.findChild<QLabel *>(u"securityWarning"_s);
        // The dialog is not shown, so isVisible() would be false for every label in it. isHidden()
        // tells the label's own state. One label serves both warnings: for "https unchecked" the
        // first is false and the second true, so it has to be there.
        QCOMPARE(!warning->isHidden(), plainHttp || unchecked);
    }

    // A new connection's empty fields say they are required once the user has typed into them and emptied
    // them again, not before anything was typed.
    void requiredHintsWaitForTheUser()
    {
        ViewTestWorld world;
        QVERIFY(world.isReady());
        NewConnectionDialog dialog({}, std::nullopt);
        dialog.show();
        const QStringList hints { u"displayNameError"_s, u"remoteAddressError"_s };
        // Turns isHidden() around, so the checks below read as what the user would see.
        const auto shown = [&dialog](const QString &name) { return !dialog.findChild<QLabel *>(name)->isHidden(); };
        for (const QString &hint : hints)
            QVERIFY2(!shown(hint), qPrintable(hint));
        auto *name = dialog.findChild<QLineEdit *>(u"displayName"_s);
        // Real key events are needed here: they make the field emit textEdited, which fill() would
        // not do, and the hint depends on the user having typed.
        QTest::keyClicks(name, u"x"_s);
        QVERIFY(!shown(u"displayNameError"_s));
        QTest::keyClick(name, Qt::Key_Backspace);
        // The field went from empty to "x" and back to empty. It holds the same text as at the
        // start, yet the hint now shows, so the text alone does not decide it.
        QVERIFY(shown(u"displayNameError"_s));
        QCOMPARE(dialog.findChild<QLabel *>(u"displayNameError"_s)->text(),
                 AppLocalizations::of(&dialog)->thisFieldIsRequired());
        // Typing in one field must not bring up the hint of another that was never touched.
        QVERIFY(!shown(u"remoteAddressError"_s));
    }

    // A save needs a passing test of exactly the values shown; an edit of a text undoes the pass.
    void saveNeedsAPassingTest()
    {
        ViewTestWorld world;
        QVERIFY(world.isReady());
        RcloneDaemon rclone;
        QVERIFY(rclone.start());
        ConnectionController &controller = ConnectionController::instance();
        // The controller is one instance for the whole process and may still hold an earlier
        // test's connections; init points it at this world's preferences.
        runTask(controller.init(&world.preferences()));
        QList<ConnectionInfo> saved;
        // The callback records what it is asked to save instead of storing it. The list is
        // declared before the dialog, so it outlives the reference the callback holds.
        NewConnectionDialog dialog(
            [&saved](ConnectionInfo connection) -> QCoro::Task<> {
                saved << connection;
                co_return;
            },
            std::nullopt);
        fill(dialog, u"displayName"_s, u"Office"_s);
        fill(dialog, u"remoteAddress"_s, rclone.address());
        fill(dialog, u"userName"_s, rclone.user());
        fill(dialog, u"password"_s, rclone.password());

        QString said;
        answerNext(u"okButton"_s, &said);
        // This only checks that the task ended. A refused save ends too, so the refusal itself is
        // read from the message that was shown.
        QVERIFY(runTask(dialog.save()));
        QVERIFY2(said.contains(u"Test connection must be successful"_s), qPrintable(said));

        answerNext(u"okButton"_s, &said);
        QVERIFY(runTask(dialog.testConnection()));
        QVERIFY2(said.contains(u"Successfully connected"_s), qPrintable(said));
        QVERIFY(dialog.testPassed());
        dialog.findChild<QCheckBox *>(u"disableSSLVerification"_s)->setChecked(true);
        // The pass survives a change of this checkbox; it is the text edit below that takes it
        // away.
        QVERIFY(dialog.testPassed());
        // Even the display name counts, although it plays no part in reaching the server.
        fill(dialog, u"displayName"_s, u"Office 2"_s);
        QVERIFY(!dialog.testPassed());
        answerNext(u"okButton"_s, &said);
        QVERIFY(runTask(dialog.save()));
        QVERIFY(said.contains(u"Test connection must be successful"_s));
        // Two saves were refused by now, and neither may have reached the callback.
        QVERIFY(saved.isEmpty());

        // One answer is queued, for the box that reports the test's result. None is queued for the
        // save that follows.
        answerNext(u"okButton"_s, nullptr);
        QVERIFY(runTask(dialog.testConnection()));
        QVERIFY(runTask(dialog.save()));
        QCOMPARE(saved.size(), 1);
        // The name saved is the one in the field at the time of the save, not the "Office" that
        // passed the first test.
        QCOMPARE(saved.first().displayName, u"Office 2"_s);
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
    }

    // A login goes only to a server that asks for it as rclone does: an rclone without auth is told
    // apart, and the test does not pass.
    void loginNotSentToAServerThatDoesNotAskForIt()
    {
        ViewTestWorld world;
        QVERIFY(world.isReady());
        RcloneDaemon rclone;
        RcloneDaemon::Options options;
        // The server then answers anyone, so a login made up for this test would seem to work if
        // the dialog looked only at whether the call succeeded.
        options.noAuth = true;
        QVERIFY(rclone.start(options));
        NewConnectionDialog dialog({}, std::nullopt);
        fill(dialog, u"displayName"_s, u"Open"_s);
        fill(dialog, u"remoteAddress"_s, rclone.address());
        fill(dialog, u"userName"_s, u"someone"_s);
        fill(dialog, u"password"_s, u"pw-not-for-strangers"_s);
        QString said;
        answerNext(u"okButton"_s, &said);
        QVERIFY(runTask(dialog.testConnection()));
        QVERIFY2(said.contains(u"did not ask for a login"_s), qPrintable(said));
        // The server was reached and running, and still the test counts as failed, so a save with
        // this login stays blocked.
        QVERIFY(!dialog.testPassed());

        // Without the account the same server passes.
        dialog.findChild<QCheckBox *>(u"useAccount"_s)->setChecked(false);
        // The address and the typed login are unchanged; only the account checkbox differs, which
        // is why the result can be put down to it.
        answerNext(u"okButton"_s, &said);
        QVERIFY(runTask(dialog.testConnection()));
        QVERIFY2(said.contains(u"Successfully connected"_s), qPrintable(said));
    }

    void editOfAVanishedConnectionIsReported()
    {
        ViewTestWorld world;
        QVERIFY(world.isReady());
        RcloneDaemon rclone;
        QVERIFY(rclone.start());
        ConnectionController &controller = ConnectionController::instance();
        runTask(controller.init(&world.preferences()));
        // It is never added to the controller, which is the state left when a connection is
        // deleted while its edit dialog is open. The address and login are real, so that the
        // connection test can pass.
        const ConnectionInfo ghost = externalConnection(u"Ghost"_s, rclone.address(), rclone.user(), rclone.password());
        // Given a connection, the dialog opens as an edit with the fields already filled, so no
        // fill() is needed before the test.
        NewConnectionDialog dialog({}, ghost);
        answerNext(u"okButton"_s, nullptr);
        QVERIFY(runTask(dialog.testConnection()));
        // The pass is required first. Without it the save below would be refused for the missing
        // test, and the check for the vanished connection would not be reached.
        QVERIFY(dialog.testPassed());
        QString said;
        answerNext(u"okButton"_s, &said);
        QVERIFY(runTask(dialog.save()));
        QVERIFY2(said.contains(u"no longer exists"_s), qPrintable(said));
        QVERIFY(dialog.result() != int(QDialog::Accepted));
        // The edit must not bring the connection back by adding it as a new one.
        QVERIFY(controller.connections().isEmpty());
    }

    // Two real servers with logins: the wrong password fails, the right one connects and is still the
    // selection when the connections are loaded again.
    void connectsOnlyWithTheRightLogin()
    {
        ViewTestWorld world;
        QVERIFY(world.isReady());
        RcloneDaemon first;
        RcloneDaemon second;
        QVERIFY(first.start());
        QVERIFY(second.start());
        ConnectionController &controller = ConnectionController::instance();
        runTask(controller.init(&world.preferences()));
        // The address and user name are right and only the password differs, so the server itself
        // turns the login down.
        const ConnectionInfo wrong
            = externalConnection(u"Wrong"_s, first.address(), first.user(), u"not-the-password"_s);
        const ConnectionInfo right = externalConnection(u"Right"_s, second.address(), second.user(), second.password());
        controller.setSelectedConnectionOnly(std::nullopt);
        QVERIFY(runTask(controller.addConnection(wrong)));
        // Adding a connection while none is selected selects it and starts further work. That work
        // has to end before the next steps, or it could change the selection under them.
        QVERIFY(runTask(controller.waitForSelectionFollowUps(), 60000));
        QVERIFY(runTask(controller.addConnection(right)));
        // The first connection added became the selection; start from the embedded-less state again.
        controller.setSelectedConnectionOnly(std::nullopt);

        ConnectionManagerDialog manager;
        // The list collects messages until it is cleared; without this a message from the setup
        // could satisfy the check below.
        SnackBar::clearShown();
        QString said;
        // Queued before the attempt, because the box opens while connectExternal runs and the task
        // would not end until someone closes it.
        answerNext(u"alertButton"_s, &said);
        QVERIFY(runTask(manager.connectExternal(wrong), 30000));
        QVERIFY2(said.contains(u"Connection failed"_s), qPrintable(said));
        // rclone answered 401: the dialog says what to fix.
        QVERIFY2(said.contains(u"The server refused the user name or password"_s), qPrintable(said));
        QVERIFY(SnackBar::shown().join(u"|"_s).contains(u"Failed to connect to the server"_s));
        // A failed attempt leaves the selection as it was, which is empty here.
        QVERIFY(!controller.selectedConnection());

        SnackBar::clearShown();
        // No answer is queued this time: success is reported in the snack bar, not in a box.
        QVERIFY(runTask(manager.connectExternal(right), 30000));
        QVERIFY(SnackBar::shown().join(u"|"_s).contains(u"Successfully connected to the server"_s));
        QVERIFY(controller.selectedConnection());
        QCOMPARE(controller.selectedConnection()->displayName, u"Right"_s);
        QVERIFY(runTask(controller.waitForSelectionFollowUps(), 60000));
        auto *selectedLine = manager.findChild<QLabel *>(u"selectedLine"_s);
        QVERIFY(selectedLine);
        QVERIFY(selectedLine->text().endsWith(u"Right"_s));

        // Clears the selection in memory. If "Right" is selected after the next init, it can only
        // have come from the stored preferences, so this call must not touch the stored choice.
        controller.setSelectedConnectionOnly(std::nullopt);
        QVERIFY(runTask(controller.init(&world.preferences()), 30000));
        QVERIFY(runTask(controller.waitForSelectionFollowUps(), 60000));
        QVERIFY(controller.selectedConnection());
        QCOMPARE(controller.selectedConnection()->displayName, u"Right"_s);
        // The password has to survive the way into the store and back, not just the name.
        QCOMPARE(controller.selectedConnection()->password, second.password());
    }

    // Opening the manager neither selects again nor reloads anything: it shows what is there.
    void openingChangesNothing()
    {
        ViewTestWorld world(TestWorld::Options { true });
        QVERIFY(world.isReady());
        ConnectionController &controller = ConnectionController::instance();
        // Setting up the world may have started work of its own. It has to end before the spies
        // exist, or they would count signals that have nothing to do with the dialog.
        QVERIFY(runTask(controller.waitForSelectionFollowUps(), 60000));
        const std::optional<ConnectionInfo> before = controller.selectedConnection();
        // Without a selection to begin with, the comparison at the end would prove nothing.
        QVERIFY(before);
        QSignalSpy changed(&controller, &ConnectionController::changed);
        QSignalSpy followUps(&controller, &ConnectionController::selectionFollowUpsFinished);
        ConnectionManagerDialog::show(nullptr);
        // The wait is meant to time out, so this line takes a full second when all is well. It
        // also runs the event loop, which gives a late signal the chance to arrive before the
        // count is checked.
        QVERIFY(!followUps.wait(1000));
        QCOMPARE(changed.count(), 0);
        QVERIFY(controller.selectedConnection());
        // Compares the whole connection, so a changed field is caught as well as a changed
        // selection.
        QCOMPARE(*controller.selectedConnection(), *before);
        // show() is not asked for the dialog here, so the window is found by its object name and
        // closed, to keep it from staying open into the next test.
        for (QWidget *widget : QApplication::topLevelWidgets()) {
            if (widget->objectName() == u"ConnectionManagerDialog"_s)
                widget->close();
        }
    }

    // Starts the embedded rclone on a configuration of its own in the world's folder, not started again when
    // it ends, and makes it the internal connection.
    static bool startEmbeddedAsInternal(ViewTestWorld &world)
    {
        // Qt Test runs private slots that return void and take no arguments. This function has a
        // result and a parameter, so it is called by tests but not run as one, although it stands
        // among the slots.
        EmbeddedRcloneManager &manager = EmbeddedRcloneManager::instance();
        ConnectionController &controller = ConnectionController::instance();
        runTask(controller.init(&world.preferences()));
        manager.setStartTimeoutMs(60000);
        manager.setRestartsAfterEnd(false);
        // The manager keeps a pointer to the world's preferences. The caller has to reset it to
        // null before the world goes, along with the restart setting and the environment variable
        // set below.
        manager.setPreferenceStore(&world.preferences());
        const QString config = world.dir().createFile(u"rclone.conf"_s, "[local]\ntype = local\n");
        SettingsController::instance().updateLocalRcloneConfigLocation(config);
        // rclone reads this variable to find its configuration, and child processes inherit it. It
        // holds for the whole process until the caller removes it.
        qputenv("RCLONE_CONFIG", config.toUtf8());
        const auto started = runTask(manager.start(config, {}, {}, {}), 90000);
        // Two ways to fail: the task did not end in time and there is no result, or it ended and
        // reports that the start did not succeed.
        if (!started || !started->success)
            return false;
        const auto internal = runTask(manager.internalConnectionInfo());
        return internal && static_cast<bool>(runTask(controller.setInternalConnection(*internal), 30000));
    }

    // The embedded rclone gone: Connect starts it again and selects it.
    void connectRestartsAKilledEmbeddedRclone()
    {
        ViewTestWorld world;
        QVERIFY(world.isReady());
        EmbeddedRcloneManager &manager = EmbeddedRcloneManager::instance();
        ConnectionController &controller = ConnectionController::instance();
        QVERIFY(startEmbeddedAsInternal(world));
        const qint64 first = manager.processId();
        QVERIFY(first > 0);
        // The process is killed from outside instead of through the manager, so the manager has
        // not been told to stop it. With restarts turned off it stays down until Connect is
        // pressed.
        QVERIFY(runTask(processcontrol::kill(first), 30000));
        // A process may take a moment to disappear after the kill, so its end is polled for.
        // Otherwise Connect could still find the old one running.
        QTRY_VERIFY_WITH_TIMEOUT(!processcontrol::isRunning(first), 30000);
        // With the selection emptied, the embedded connection found at the end must have been
        // selected by connectEmbedded.
        controller.setSelectedConnectionOnly(std::nullopt);

        ConnectionManagerDialog dialog;
        SnackBar::clearShown();
        QVERIFY(runTask(dialog.connectEmbedded(), 120000));
        const qint64 second = manager.processId();
        QVERIFY(second > 0);
        // The new process id proves a real restart; a snack bar message alone could also come from
        // the old process.
        QVERIFY(second != first);
        QVERIFY(processcontrol::isRunning(second));
        QVERIFY2(SnackBar::shown().join(u"|"_s).contains(u"Successfully connected to the server"_s),
                 qPrintable(SnackBar::shown().join(u"|"_s)));
        QVERIFY(controller.selectedConnection() && controller.selectedConnection()->isInternal);
        QVERIFY(runTask(controller.waitForSelectionFollowUps(), 60000));

        // The order matters: the process is ended while restarts are still turned off, and only
        // then are they allowed again. The other way round, the manager could start a new rclone
        // after the test.
        runTask(manager.kill(), 60000);
        QTRY_VERIFY_WITH_TIMEOUT(!manager.isStarting(), 60000);
        manager.setRestartsAfterEnd(true);
        manager.setPreferenceStore(nullptr);
        qunsetenv("RCLONE_CONFIG");
    }

    // Back from an external connection to the embedded rclone: its card reads Connected, the external
    // card Connect.
    void embeddedReadsConnectedAfterSwitchingBack()
    {
        ViewTestWorld world;
        QVERIFY(world.isReady());
        // An ordinary test daemon plays the embedded rclone: the controller is given its address
        // and login as the internal connection, without the manager starting anything.
        RcloneDaemon embedded;
        RcloneDaemon other;
        QVERIFY(embedded.start());
        QVERIFY(other.start());
        EmbeddedRcloneManager &manager = EmbeddedRcloneManager::instance();
        manager.setRestartsAfterEnd(false);
        // A guard, because a failing QVERIFY returns from the test at once and would skip cleanup
        // written at the end. It was created after the world, so it runs while the world still
        // exists.
        const auto restore = qScopeGuard([&manager] {
            runTask(manager.kill(), 60000);
            manager.setRestartsAfterEnd(true);
        });
        ConnectionController &controller = ConnectionController::instance();
        runTask(controller.init(&world.preferences()));
        ConnectionInfo internal;
        internal.isInternal = true;
        internal.displayName = ConnectionInfo::kEmbeddedDisplayName;
        internal.remoteAddress = embedded.address().chopped(1);
        internal.userName = embedded.user();
        internal.password = embedded.password();
        // The internal connection is set before the external one is added, so both cards exist
        // when the dialog is built.
        QVERIFY(runTask(controller.setInternalConnection(internal), 30000));
        const ConnectionInfo office = externalConnection(u"Office"_s, other.address(), other.user(), other.password());
        QVERIFY(runTask(controller.addConnection(office)));
        QVERIFY(runTask(controller.waitForSelectionFollowUps(), 60000));

        ConnectionManagerDialog dialog;
        QVERIFY(runTask(dialog.connectExternal(office), 30000));
        QCOMPARE(controller.selectedConnection()->displayName, u"Office"_s);
        QVERIFY(runTask(dialog.connectEmbedded(), 60000));
        QVERIFY(controller.selectedConnection() && controller.selectedConnection()->isInternal);
        // Looks the card and the button up again on each call, because the dialog may have rebuilt
        // its cards since the last one. A missing widget gives an empty text, so the polling below
        // tries again instead of following a null pointer.
        auto connectText = [&dialog](const QString &card, const QString &button) {
            QWidget *frame = dialog.findChild<QWidget *>(card);
            QPushButton *pressed = frame ? frame->findChild<QPushButton *>(button) : nullptr;
            return pressed ? pressed->text() : QString();
        };
        QTRY_COMPARE_WITH_TIMEOUT(connectText(u"embeddedCard"_s, u"embeddedConnect"_s), u"Connected"_s, 30000);
        // A replaced card that was handed to deleteLater() stays a child of the dialog until its
        // event is handled, and findChild could return that old card under the same name. This
        // deletes such cards now.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // The external card's object name ends in the connection's display name, so two
        // connections with different names have different cards.
        QCOMPARE(connectText(u"externalCard_Office"_s, u"connect"_s), u"Connect"_s);
    }

    // Self Update only for an rclone of one's own: not for the one the system's package manager owns (Debian's
    // /usr/bin/rclone), by any route to that file, nor for one this user may not replace; how the path reads
    // decides nothing. Where it is not offered the card says why, and pressing it anyway asks nothing and
    // runs no update.
    void selfUpdateOnlyForAnRcloneOfOnesOwn_data()
    {
        // The place is both the case and, for files the test creates, the folder: "usr/bin" gives
        // usr/bin/rclone below the test's own folder. That row fails if the decision is made by
        // searching the path for "usr/bin".
        QTest::addColumn<QString>("place");
        QTest::addColumn<bool>("offered");
        QTest::newRow("Debian's package") << u"package"_s << false;
        QTest::newRow("a link to the package's file") << u"link"_s << false;
        QTest::newRow("a copy of one's own") << u"own"_s << true;
        QTest::newRow("one's own under a folder called usr/bin") << u"usr/bin"_s << true;
        QTest::newRow("in a folder this user may not write") << u"locked"_s << false;
    }

    void selfUpdateOnlyForAnRcloneOfOnesOwn()
    {
        QFETCH(QString, place);
        QFETCH(bool, offered);
        const QString packaged = u"/usr/bin/rclone"_s;
        // dpkg keeps this list of files for an installed package. Without it the system has no
        // packaged rclone, and the two rows that need one are skipped.
        if ((place == u"package"_s || place == u"link"_s) && !QFile::exists(u"/var/lib/dpkg/info/rclone.list"_s))
            QSKIP("no rclone from a Debian package here");
        // An administrator may write any folder whatever its permissions say, so a locked folder
        // could not be set up for such a user.
        if (place == u"locked"_s && QFileInfo(u"/"_s).isWritable())
            QSKIP("this user writes every folder");
        ViewTestWorld world;
        QVERIFY(world.isReady());
        RcloneDaemon embedded;
        QVERIFY(embedded.start());
        ConnectionController &controller = ConnectionController::instance();
        runTask(controller.init(&world.preferences()));
        ConnectionInfo internal;
        internal.isInternal = true;
        internal.displayName = ConnectionInfo::kEmbeddedDisplayName;
        internal.remoteAddress = embedded.address().chopped(1);
        internal.userName = embedded.user();
        internal.password = embedded.password();
        QVERIFY(runTask(controller.setInternalConnection(internal), 30000));

        TestDir dir;
        QString program = packaged;
        if (place == u"link"_s) {
            // The link lies in a folder the user may write, but it leads to the packaged file. The
            // offer has to follow the link to see whose file it is.
            program = dir.createLink(u"bin/rclone"_s, packaged);
        } else if (place != u"package"_s) {
            // A small script is enough: what counts is where the file lies and who may write it.
            // It is made executable, as a real rclone would be.
            program = dir.createFile(place + u"/rclone"_s, "#!/bin/sh\n");
            QFile::setPermissions(program, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        }
        // Makes sure the setup worked. A missing file could also lead to no offer, and the rows
        // expecting false would pass for the wrong reason.
        QVERIFY(QFileInfo(program).isFile());
        const QString lockedFolder = dir.filePath(u"locked"_s);
        // Gives the folder its write permission back so that it can be emptied and removed. The
        // guard is declared after dir and so runs before dir is destroyed. For the other places
        // the folder does not exist and the call changes nothing.
        const auto unlock = qScopeGuard([&lockedFolder] {
            QFile::setPermissions(lockedFolder,
                                  QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        });
        // The file stays writable for its owner and only the folder is closed. Replacing a file
        // means creating and renaming entries in its folder, so that is enough to rule an update
        // out.
        if (place == u"locked"_s)
            QFile::setPermissions(lockedFolder, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
        SettingsController::instance().updateLocalRcloneLocation(program);

        EmbeddedRcloneManager &manager = EmbeddedRcloneManager::instance();
        QStringList updated;
        // Takes the place of the real update command: it notes which program would be updated and
        // reports exit status 0. The path is taken by value, since a reference might not last as
        // long as the coroutine.
        manager.setSelfUpdateRunner([&updated](QString executable) -> QCoro::Task<int> {
            updated << executable;
            co_return 0;
        });
        // The manager outlives this function, while the runner refers to the local list. The guard
        // is declared after the list, so the runner is gone before the list is.
        const auto noRunner = qScopeGuard([&manager] { manager.setSelfUpdateRunner({}); });
        ConnectionManagerDialog dialog;
        // The offer is worked out by a task of its own, so the card shows the final state only
        // once that has ended.
        QVERIFY(runTask(dialog.checkSelfUpdateOffer(), 30000));
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QWidget *card = dialog.findChild<QWidget *>(u"embeddedCard"_s);
        QVERIFY(card);
        const QPushButton *update = card->findChild<QPushButton *>(u"selfUpdate"_s);
        const QLabel *why = card->findChild<QLabel *>(u"rcloneUpdatedBySystem"_s);
        // The button and the explanation exclude each other: each is created only when it applies,
        // so being found at all is the check.
        QCOMPARE(bool(update), offered);
        QCOMPARE(bool(why), !offered);
        // The rows with an offer end here; what an update does is tested separately below.
        if (offered)
            return;
        QCOMPARE(why->text(), u"This rclone belongs to the system: update it with the system's package manager."_s);
        MessageBox::clearTestAnswers();
        // Calls the action directly, since there is no button to press. It has to decide again for
        // itself and not rely on the button being absent.
        QVERIFY(runTask(dialog.selfUpdate(), 30000));
        QCOMPARE(MessageBox::asked().size(), 0);
        QCOMPARE(updated, QStringList {});
    }

    // A self-update that fails (rclone's own exit status 1, as for a packaged rclone) starts the embedded
    // rclone again: the result says the status, and the card, rebuilt when the update ends, reads Connected
    // for the rclone that runs.
    void failedSelfUpdateReadsConnected()
    {
        ViewTestWorld world;
        QVERIFY(world.isReady());
        EmbeddedRcloneManager &manager = EmbeddedRcloneManager::instance();
        ConnectionController &controller = ConnectionController::instance();
        // Placed before the first check that can fail, so even a start that goes wrong leaves the
        // shared manager and the environment as other tests expect them.
        const auto restore = qScopeGuard([&manager] {
            manager.setSelfUpdateRunner({});
            runTask(manager.kill(), 60000);
            QTRY_VERIFY_WITH_TIMEOUT(!manager.isStarting(), 60000);
            manager.setRestartsAfterEnd(true);
            manager.setPreferenceStore(nullptr);
            qunsetenv("RCLONE_CONFIG");
        });
        QVERIFY(startEmbeddedAsInternal(world));
        // Unlike setSelectedConnectionOnly, this starts the follow-up work, which is waited for
        // next. The connection has to be connected before the update, or "Connected" at the end
        // would say little.
        controller.setSelectedConnection(controller.internalConnection());
        QVERIFY(runTask(controller.waitForSelectionFollowUps(), 60000));
        QVERIFY(controller.selectedConnection() && controller.selectedConnection()->isConnected);
        // The update is offered for an rclone of one's own; the one that runs again is the one started above.
        TestDir dir;
        const QString own = dir.createFile(u"bin/rclone"_s, "#!/bin/sh\nexit 1\n");
        QFile::setPermissions(own, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        SettingsController::instance().updateLocalRcloneLocation(own);
        QStringList updated;
        // The status comes from this runner and not from the script, so the result is the same on
        // any machine.
        manager.setSelfUpdateRunner([&updated](QString executable) -> QCoro::Task<int> {
            updated << executable;
            co_return 1;
        });

        ConnectionManagerDialog dialog;
        QVERIFY(runTask(dialog.checkSelfUpdateOffer(), 30000));
        const qint64 before = manager.processId();
        MessageBox::clearTestAnswers();
        // Choice 1 agrees to the question asked before the update; without it the runner would not
        // be reached.
        MessageBox::setNextChoice(1);
        QString result;
        // The result appears in a second dialog once the update has ended, and its button has to
        // be queued now, because selfUpdate() does not end before it is closed.
        answerNext(u"OK"_s, &result);
        QVERIFY(runTask(dialog.selfUpdate(), 120000));
        QCOMPARE(updated, QStringList { own });
        // Splitting compares whole lines: a text ending in "failed: 12" contains "failed: 1" but
        // is not equal to it, so it would not pass.
        QVERIFY2(result.split(u'\n').contains(u"Rclone selfupdate failed: 1"_s), qPrintable(result));
        QVERIFY(manager.processId() > 0);
        // The rclone was stopped for the update and started anew although the update failed, so
        // the process id has to differ.
        QVERIFY(manager.processId() != before);
        QVERIFY(processcontrol::isRunning(manager.processId()));
        // As the card was built when the update ended: no later probe may fix it up.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QWidget *card = dialog.findChild<QWidget *>(u"embeddedCard"_s);
        QVERIFY(card);
        const QPushButton *connect = card->findChild<QPushButton *>(u"embeddedConnect"_s);
        QVERIFY(connect);
        QCOMPARE(connect->text(), u"Connected"_s);
    }

    // The manager with the embedded rclone selected again and one external connection, in both themes and in
    // English, German and Japanese; with VANTREL_LOOK_SHOTS naming a folder each is saved there.
    void managerPictures()
    {
        // Without the variable the folder is empty and nothing is saved, but each picture is still
        // drawn and must not be null.
        const QString folder = qEnvironmentVariable("VANTREL_LOOK_SHOTS");
        ViewTestWorld world;
        QVERIFY(world.isReady());
        RcloneDaemon embedded;
        RcloneDaemon other;
        QVERIFY(embedded.start());
        QVERIFY(other.start());
        EmbeddedRcloneManager &manager = EmbeddedRcloneManager::instance();
        manager.setRestartsAfterEnd(false);
        // The language and the theme hold for the whole application. Left at the loop's last
        // values, Japanese and dark, they would break later tests that compare English texts.
        const auto restore = qScopeGuard([&manager] {
            runTask(manager.kill(), 60000);
            manager.setRestartsAfterEnd(true);
            InterfaceLanguage::instance().setLocale(u"en"_s);
            applyAppTheme(createTheme(0xFF2196F3, Global::Brightness::light, QLocale(u"en"_s)));
        });
        ConnectionController &controller = ConnectionController::instance();
        runTask(controller.init(&world.preferences()));
        ConnectionInfo internal;
        internal.isInternal = true;
        internal.displayName = ConnectionInfo::kEmbeddedDisplayName;
        internal.remoteAddress = embedded.address().chopped(1);
        internal.userName = embedded.user();
        internal.password = embedded.password();
        QVERIFY(runTask(controller.setInternalConnection(internal), 30000));
        const ConnectionInfo office
            = externalConnection(u"Office NAS"_s, other.address(), other.user(), other.password());
        QVERIFY(runTask(controller.addConnection(office)));
        QVERIFY(runTask(controller.waitForSelectionFollowUps(), 60000));
        {
            // This dialog only serves to switch back to the embedded connection. It is closed
            // before the loop, which builds a new one for each picture.
            ConnectionManagerDialog dialog;
            QVERIFY(runTask(dialog.connectEmbedded(), 60000));
        }
        QVERIFY(controller.selectedConnection() && controller.selectedConnection()->isConnected);
        // Three languages in two themes make six pictures, for example
        // connection-manager-de-dark.png.
        for (const QString &language : { u"en"_s, u"de"_s, u"ja"_s }) {
            for (bool dark : { false, true }) {
                // The theme and the language are set before the dialog is created, so its texts
                // and styles are made with them from the start.
                applyAppTheme(createTheme(0xFF2196F3, dark ? Global::Brightness::dark : Global::Brightness::light,
                                          QLocale(language)));
                InterfaceLanguage::instance().setLocale(language);
                ConnectionManagerDialog dialog;
                // The embedded card as it settles: with Self Update, or the line saying why it is not offered.
                QVERIFY(runTask(dialog.checkSelfUpdateOffer(), 30000));
                // Removes the card that was replaced when the offer was settled, so that the old
                // and the new one do not both end up in the picture.
                QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
                dialog.setVisible(true);
                const QPixmap picture = dialog.grab();
                QVERIFY(!picture.isNull());
                if (!folder.isEmpty())
                    QVERIFY(picture.save(folder + u"/connection-manager-"_s + language
                                         + (dark ? u"-dark"_s : u"-light"_s) + u".png"_s));
            }
        }
    }

    // Deleting a connection takes its saved jobs and its batch jobs: the question names how many of each,
    // and Cancel keeps them all.
    void deletionNamesTheJobsItTakes()
    {
        ViewTestWorld world;
        QVERIFY(world.isReady());
        ConnectionController &controller = ConnectionController::instance();
        runTask(controller.init(&world.preferences()));
        // No server is started for this address. Deleting needs none, since the connection and its
        // jobs are stored locally.
        QVERIFY(runTask(controller.addConnection(externalConnection(u"Office"_s, u"http://127.0.0.1:9"_s, {}, {}))));
        QVERIFY(runTask(controller.waitForSelectionFollowUps(), 60000));
        controller.setSelectedConnectionOnly(std::nullopt);
        // Two jobs and three batch jobs go with "Office", one of each with "Home". The two counts
        // differ on purpose: with equal numbers, a message that mixed them up would still pass.
        QVERIFY(runTask(Job::insert(savedJob(u"a"_s, u"Office"_s))));
        QVERIFY(runTask(Job::insert(savedJob(u"b"_s, u"Office"_s))));
        QVERIFY(runTask(Job::insert(savedJob(u"c"_s, u"Home"_s))));
        for (const auto &[title, connectionName] :
             { std::pair(u"nightly"_s, u"Office"_s), std::pair(u"weekly"_s, u"Office"_s),
               std::pair(u"monthly"_s, u"Office"_s), std::pair(u"home"_s, u"Home"_s) }) {
            BatchJob batchJob;
            batchJob.set(BatchJob::title, title);
            batchJob.set(BatchJob::stepsJson, u"[]"_s);
            batchJob.set(BatchJob::connectionName, connectionName);
            const auto inserted = runTask(BatchJob::insert(batchJob));
            // The outer value says that the task ended, the inner one that the database accepted
            // the row; both are needed.
            QVERIFY(inserted && *inserted);
        }
        const ConnectionInfo office = controller.connections().first();

        ConnectionManagerDialog manager;
        MessageBox::clearTestAnswers();
        // Choice 0 is Cancel and choice 1 below agrees to the deletion.
        MessageBox::setNextChoice(0);
        QVERIFY(runTask(manager.deleteConnection(office)));
        QCOMPARE(MessageBox::asked().size(), 1);
        QVERIFY2(MessageBox::asked().first().text.contains(u"2 saved jobs"_s),
                 qPrintable(MessageBox::asked().first().text));
        QVERIFY2(MessageBox::asked().first().text.contains(u"3 batch jobs"_s),
                 qPrintable(MessageBox::asked().first().text));
        // The connection is still there after Cancel, so the same one can be deleted for real in
        // the second round.
        QCOMPARE(controller.connections().size(), 1);

        MessageBox::setNextChoice(1);
        QVERIFY(runTask(manager.deleteConnection(office)));
        QVERIFY(controller.connections().isEmpty());
        const auto jobs = runTask(Job::getAll());
        QVERIFY(jobs && *jobs);
        // Three jobs were stored and two went with "Office". For the batch jobs below it is four
        // less three. The one left of each is the job of "Home", which shows that the deletion
        // goes by connection name.
        QCOMPARE(jobs->value().size(), 1);
        const auto batchJobs = runTask(BatchJob::getAll());
        QVERIFY(batchJobs && *batchJobs);
        QCOMPARE(batchJobs->value().size(), 1);
        QCOMPARE(batchJobs->value().first().get(BatchJob::connectionName), std::optional<QString>(u"Home"_s));
    }

    // When the saved jobs or the batch jobs cannot be read, how many would go with the connection is unknown:
    // the user is told so, and neither the connection nor any of its jobs are deleted.
    void deletionWithUnreadableJobsDeletesNothing_data()
    {
        // The values are the names of the database tables themselves, because the test puts them
        // into its SQL.
        QTest::addColumn<QString>("table");
        QTest::newRow("saved jobs") << u"job"_s;
        QTest::newRow("batch jobs") << u"batch_job"_s;
    }
    void deletionWithUnreadableJobsDeletesNothing()
    {
        QFETCH(QString, table);
        ViewTestWorld world;
        QVERIFY(world.isReady());
        ConnectionController &controller = ConnectionController::instance();
        runTask(controller.init(&world.preferences()));
        QVERIFY(runTask(controller.addConnection(externalConnection(u"Office"_s, u"http://127.0.0.1:9"_s, {}, {}))));
        QVERIFY(runTask(controller.waitForSelectionFollowUps(), 60000));
        controller.setSelectedConnectionOnly(std::nullopt);
        QVERIFY(runTask(Job::insert(savedJob(u"a"_s, u"Office"_s))));
        BatchJob batchJob;
        batchJob.set(BatchJob::title, u"nightly"_s);
        batchJob.set(BatchJob::stepsJson, u"[]"_s);
        batchJob.set(BatchJob::connectionName, u"Office"_s);
        const auto inserted = runTask(BatchJob::insert(batchJob));
        QVERIFY(inserted && *inserted);
        // The table is out of reach, as in a damaged or locked file.
        const auto rename = [](const QString &from, const QString &to) {
            // A table name cannot be bound as an SQL parameter, so it is joined into the
            // statement. The names are captured by value, because the function is handed on to be
            // run by onDatabase.
            std::function<DbStatus(QSqlDatabase &)> move = [from, to](QSqlDatabase &db) -> DbStatus {
                return statusOf(sql::exec(db, u"ALTER TABLE "_s + from + u" RENAME TO "_s + to));
            };
            const auto moved = runTask(onDatabase<DbDone>(move));
            return moved && moved->ok();
        };
        // For "job" this gives "job_out_of_reach". The rows stay in the renamed table, so they can
        // be counted once the name is put back.
        const QString hidden = table + u"_out_of_reach"_s;
        QVERIFY(rename(table, hidden));
        const ConnectionInfo office = controller.connections().first();

        ConnectionManagerDialog manager;
        MessageBox::clearTestAnswers();
        MessageBox::setNextAnswer(QMessageBox::Ok);
        // Besides the OK for the notice, an agreeing choice is prepared as well. Should the dialog
        // ask its usual question after all, the deletion would go through and the counts below
        // would show it.
        MessageBox::setNextChoice(1);
        QVERIFY(runTask(manager.deleteConnection(office)));
        // Copied before the record is cleared, since the checks come after the table has its name
        // back.
        const QList<MessageBox::Asked> asked = MessageBox::asked();
        MessageBox::clearTestAnswers();
        // The table gets its name back before any comparison can end the test, and the counts
        // below could not read the jobs without it.
        QVERIFY(rename(hidden, table));
        QCOMPARE(asked.size(), 1);
        // Exactly one message, and it is the notice about unreadable jobs instead of a question
        // with a wrong or zero count.
        QCOMPARE(asked.first().text, AppLocalizations::of(nullptr)->deleteConnectionJobsUnreadable(u"Office"_s));
        QCOMPARE(controller.connections().size(), 1);
        const auto jobs = runTask(Job::getAll());
        QVERIFY(jobs && *jobs);
        // One job and one batch job were stored, and both must still be there whichever of the two
        // tables was out of reach.
        QCOMPARE(jobs->value().size(), 1);
        const auto batchJobs = runTask(BatchJob::getAll());
        QVERIFY(batchJobs && *batchJobs);
        QCOMPARE(batchJobs->value().size(), 1);
    }
};

// Creates the QApplication that widgets need and runs the slots above. The moc file has to be
// included after it because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(tst_ConnectionDialogs)
#include "tst_ConnectionDialogs.moc"
