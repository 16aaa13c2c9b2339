/*
 * Tests the shared dialogs in two ways: some are built by the make functions and driven with key
 * events, others are opened through the show functions, where an action queued beforehand plays
 * the user. Such an action receives the open dialog, copies out what it shows and presses a
 * button; afterwards the test checks the answer, the list of opened dialogs, the open flags of
 * CoreUi or the settings. The queue has to be filled before the dialog opens. The actions write to
 * local variables of the test, so the test waits for the dialog to finish before it reads them.
 */
#include "controller/rc/API.h"
#include "controller/rc/DialogRules.h"
#include "controller/settings/SettingsController.h"
#include "controller/state/AlertNotifier.h"
#include "l10n/AppLocalizations.h"
#include "l10n/InterfaceLanguage.h"
#include "model/FileItem.h"
#include "support/OutsideClick.h"
#include "support/RunTask.h"
#include "support/ViewTestWorld.h"
#include "util/AppLog.h"
#include "util/CoreUi.h"
#include "view/components/AnsiParser.h"
#include "view/components/AppTheme.h"
#include "view/components/CustomDialog.h"
#include "view/components/DialogSeam.h"
#include "view/components/GuiCoreUi.h"
#include "view/components/MessageBox.h"
#include "view/components/ReadableColour.h"
#include "view/components/SharedDialogs.h"
#include "view/explorer/ExplorerCommandDialogs.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QDialog>
#include <QGuiApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPixmap>
#include <QPointer>
#include <QPushButton>
#include <QScopeGuard>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>

using namespace Qt::Literals::StringLiterals;

namespace {

// The world of these tests: the view world, a main page, and the GUI's CoreUi in place of the
// recording one.
struct DialogWorld : ViewTestWorld
{
    // The base is ready before this body runs, and so are page and coreUi, so the addresses handed
    // out here already point to finished objects.
    explicit DialogWorld(const Options &options = {})
        : ViewTestWorld(options)
    {
        ViewRef::setMainPage(&page);
        CoreUi::install(&coreUi);
    }
    // This body runs before the members and the base are destroyed, so the global pointers are
    // withdrawn while page and coreUi still exist. Left in place, they would dangle into the next
    // test.
    ~DialogWorld() override
    {
        CoreUi::install(nullptr);
        ViewRef::setMainPage(nullptr);
    }

    QWidget page;
    GuiCoreUi coreUi;
};

// Lists the buttons at any depth whose object name starts with the prefix, as name=text, for
// example choiceButton0=Yes. Sorting makes the result independent of the order of the children; it
// is a sort by text, so choiceButton10 would come before choiceButton2.
QStringList buttonTexts(QDialog *dialog, const QString &namePrefix)
{
    QStringList texts;
    for (QAbstractButton *button : dialog->findChildren<QAbstractButton *>()) {
        if (button->objectName().startsWith(namePrefix))
            texts << button->objectName() + u"="_s + button->text();
    }
    texts.sort();
    return texts;
}

} // namespace

class tst_SharedDialogs : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // A question whose answer destroys data (a deletion, a reset, an overwrite) has its safe answer as the default:
    // Enter typed out of habit presses it, and nothing else is a default.
    void destructiveQuestionsDefaultToTheSafeAnswer_data()
    {
        // kind is a key that the test takes apart by its start and its end, so a new row has to
        // keep to these wordings; safe is the object name of the button expected as default.
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("safe");
        QTest::newRow("choice: Cancel, Delete") << u"choice cancel first"_s << u"choiceButton0"_s;
        QTest::newRow("choice: OK, Cancel") << u"choice cancel last"_s << u"choiceButton1"_s;
        // Every answer does something; the one that changes nothing is named.
        QTest::newRow("choice: Restart, Discard, Go back") << u"choice named safe"_s << u"choiceButton2"_s;
        QTest::newRow("question: Cancel, Delete") << u"question"_s << u"choiceButton0"_s;
        QTest::newRow("explorer's delete") << u"explorer delete"_s << u"cancelButton"_s;
    }
    void destructiveQuestionsDefaultToTheSafeAnswer()
    {
        QFETCH(QString, kind);
        QFETCH(QString, safe);
        DialogWorld world;
        const AppLocalizations *texts = AppLocalizations::of(&world.page);
        // Declared after world, so the dialog is destroyed first. A dialog that is a child of
        // world.page would otherwise be deleted by the page and then again by this pointer.
        std::unique_ptr<QDialog> dialog;
        if (kind.startsWith(u"choice"_s)) {
            // "choice cancel first" matches neither ending below and keeps this pair, with Cancel
            // at index 0 and so choiceButton0 expected. The ending "last" puts Cancel at index 1.
            QList<ButtonAction> actions { ButtonAction::closing(texts->cancel(), false),
                                          ButtonAction::closing(texts->delete_(), true) };
            if (kind.endsWith(u"last"_s))
                actions = { ButtonAction::closing(texts->ok(), true), ButtonAction::closing(texts->cancel(), false) };
            // None of these is a Cancel and none simply closes. The fourth field, true on Go back
            // alone, is what marks index 2 as the answer to fall back on.
            if (kind.endsWith(u"named safe"_s))
                actions = { ButtonAction { u"Restart"_s, [] {}, true }, ButtonAction { u"Discard"_s, [] {}, false },
                            ButtonAction { u"Go back"_s, [] {}, false, true } };
            dialog.reset(shareddialogs::makeChoiceDialog(u"Delete"_s, u"Delete it?"_s, actions, false, nullptr));
        } else if (kind == u"question"_s) {
            dialog.reset(shareddialogs::makeQuestionDialog(
                u"Delete"_s, u"Delete it?"_s, { texts->cancel(), texts->delete_() }, std::nullopt, nullptr, 0));
        } else {
            FileItem item;
            item.Name = u"notes.txt"_s;
            dialog.reset(explorerdialogs::makeDeleteDialog({ item }, &world.page));
        }
        // Every default button is collected, not just the first, so the comparison with a list of
        // one name fails for a wrong default, for none and for two.
        QStringList defaults;
        QPushButton *safeButton = nullptr;
        for (QPushButton *button : dialog->findChildren<QPushButton *>()) {
            if (button->isDefault())
                defaults << button->objectName();
            if (button->objectName() == safe)
                safeButton = button;
        }
        QCOMPARE(defaults, QStringList { safe });
        QVERIFY(safeButton);
        // The key goes to the dialog and not to the button, so the click counted here comes from
        // the dialog's own handling of Return. The spy needs an existing button, hence the check
        // before it.
        QSignalSpy pressed(safeButton, &QPushButton::clicked);
        dialog->show();
        QVERIFY(QTest::qWaitForWindowExposed(dialog.get()));
        QTest::keyClick(dialog.get(), Qt::Key_Return);
        QCOMPARE(pressed.size(), 1);
    }

    // A box of standard buttons defaults to the one asked for, else to Cancel, else to No.
    void standardBoxDefaultsToTheSafeAnswer_data()
    {
        // The button flags travel as plain int and are cast back in the test, which spares them a
        // metatype registration for the data table.
        QTest::addColumn<int>("buttons");
        QTest::addColumn<int>("wanted");
        QTest::addColumn<int>("chosen");
        QTest::newRow("Cancel, Yes") << int(QMessageBox::Cancel | QMessageBox::Yes) << int(QMessageBox::NoButton)
                                     << int(QMessageBox::Cancel);
        // With no Cancel in the set and nothing asked for, the choice falls through to No.
        QTest::newRow("Yes, No") << int(QMessageBox::Yes | QMessageBox::No) << int(QMessageBox::NoButton)
                                 << int(QMessageBox::No);
        // The same two buttons as the row above, but the caller's wish for Yes wins over the
        // fallback to No.
        QTest::newRow("asked for") << int(QMessageBox::Yes | QMessageBox::No) << int(QMessageBox::Yes)
                                   << int(QMessageBox::Yes);
        // A lone OK is neither Cancel nor No, so the result is NoButton: no default is picked.
        QTest::newRow("nothing to answer")
            << int(QMessageBox::Ok) << int(QMessageBox::NoButton) << int(QMessageBox::NoButton);
    }
    void standardBoxDefaultsToTheSafeAnswer()
    {
        QFETCH(int, buttons);
        QFETCH(int, wanted);
        QFETCH(int, chosen);
        QCOMPARE(int(MessageBox::defaultButtonFor(MessageBox::Buttons(buttons), MessageBox::Button(wanted))), chosen);
    }

    // Each button answers the value its action closes with; the close button answers false.
    void choiceResults_data()
    {
        // press is the object name of the button to press, numbered by the position of its action
        // in the list; result is what the awaited dialog must answer.
        QTest::addColumn<QString>("press");
        QTest::addColumn<bool>("result");
        QTest::newRow("confirming button") << u"choiceButton0"_s << true;
        QTest::newRow("second button") << u"choiceButton1"_s << false;
        QTest::newRow("third button, a callback only, then closing") << u"choiceButton2"_s << true;
        QTest::newRow("close button") << u"closeButton"_s << false;
    }

    // The queued action presses one button while runTask drives the dialog, for at most 10000
    // milliseconds. The answer is checked for presence before it is read, so a dialog that did not
    // finish in time fails the test at that check.
    void choiceResults()
    {
        QFETCH(QString, press);
        QFETCH(bool, result);
        DialogWorld world;
        int callbackRuns = 0;
        QStringList seenButtons;
        // The button texts are copied before the press, because the press closes the dialog.
        dialogseam::queueDialogAction([&](QDialog *dialog) {
            seenButtons = buttonTexts(dialog, u"choiceButton"_s);
            dialogseam::press(press)(dialog);
        });
        // The third action has both a callback and a closing value. Pressing it must run the
        // callback once and still answer true; the other rows must leave the counter at 0.
        const QList<ButtonAction> actions { ButtonAction::closing(u"Yes"_s, true),
                                            ButtonAction::closing(u"No"_s, false),
                                            { u"Later"_s, [&] { ++callbackRuns; }, true } };
        const auto answer = runTask(showChoiceDialog(u"Title"_s, u"Message"_s, actions, true), 10000);
        QVERIFY(answer);
        QCOMPARE(*answer, result);
        QCOMPARE(seenButtons,
                 (QStringList { u"choiceButton0=Yes"_s, u"choiceButton1=No"_s, u"choiceButton2=Later"_s }));
        QCOMPARE(callbackRuns, press == u"choiceButton2"_s ? 1 : 0);
        QCOMPARE(dialogseam::openedDialogs(), QList<QString> { u"choiceDialog"_s });
    }

    // The choice dialog closes only through its buttons: Escape or a tap beside it does not close it.
    void choiceIgnoresOutside()
    {
        DialogWorld world;
        // The button closes with true, which is a real answer, so Escape may not stand in for it.
        // The same single button closing with false does let Escape through, as the next test
        // shows.
        QDialog *dialog = shareddialogs::makeChoiceDialog(u"T"_s, u"M"_s, { ButtonAction::closing(u"OK"_s, true) },
                                                          false, &world.page);
        dialog->show();
        QTest::keyClick(dialog, Qt::Key_Escape);
        QVERIFY(dialog->isVisible());
        delete dialog;
    }

    // A dialog whose one button has nothing to answer (an OK that closes with false, a message's OK) closes by
    // Escape as by the button; a button that answers yes or does something more is no answer Escape gives.
    void loneOkClosesByEscape_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("closes");
        QTest::newRow("message") << u"message"_s << true;
        QTest::newRow("one OK closing with false") << u"ok false"_s << true;
        QTest::newRow("one button with an action") << u"action"_s << false;
        QTest::newRow("two buttons") << u"two"_s << false;
    }

    void loneOkClosesByEscape()
    {
        QFETCH(QString, kind);
        QFETCH(bool, closes);
        DialogWorld world;
        int actions = 0;
        // A QPointer turns null when its object is deleted, so if closing has already deleted the
        // dialog, the delete at the end receives null and does nothing.
        QPointer<QDialog> dialog;
        if (kind == u"message"_s)
            dialog = shareddialogs::makeMessageDialog(u"T"_s, u"M"_s, &world.page);
        else if (kind == u"ok false"_s)
            dialog = shareddialogs::makeChoiceDialog(u"T"_s, u"M"_s, { ButtonAction::closing(u"OK"_s, false) }, false,
                                                     &world.page);
        else if (kind == u"action"_s)
            dialog = shareddialogs::makeChoiceDialog(
                u"T"_s, u"M"_s, { { u"Restart"_s, [&actions] { ++actions; }, false } }, false, &world.page);
        else
            dialog = shareddialogs::makeChoiceDialog(
                u"T"_s, u"M"_s, { ButtonAction::closing(u"OK"_s, false), ButtonAction::closing(u"Cancel"_s, false) },
                false, &world.page);
        // finished is emitted when a dialog is closed with a result and not when it is merely
        // hidden, so the count tells a true closing apart from a vanished window.
        QSignalSpy finished(dialog.data(), &QDialog::finished);
        dialog->show();
        QTest::keyClick(dialog, Qt::Key_Escape);
        QCOMPARE(dialog->isVisible(), !closes);
        QCOMPARE(finished.size(), closes ? 1 : 0);
        // Zero in every row: where Escape does not close the dialog it must not run the button's
        // action either.
        QCOMPARE(actions, 0);
        delete dialog.data();
    }

    void featureComingSoonAnswersFalse()
    {
        DialogWorld world;
        QString title;
        // The title is read inside the action, while the dialog is known to exist; after the press
        // the label may be gone.
        dialogseam::queueDialogAction([&](QDialog *dialog) {
            title = dialog->findChild<QLabel *>(u"dialogTitle"_s)->text();
            dialogseam::press(u"choiceButton0"_s)(dialog);
        });
        QVERIFY(runTask(showFeatureComingSoonDialog(&world.page), 10000));
        QCOMPARE(title, u"Feature Coming Soon"_s);
    }

    // Two network errors at once give one dialog, with the first message; once it is closed the next
    // one shows again.
    void oneNetworkErrorAtATime()
    {
        // The first call sets the open flag at once, before the event loop has run the queued
        // action, so the second call finds a dialog open and is dropped. Waiting for the flag to
        // clear then lets the action read the message and press OK.
        DialogWorld world;
        QString shownMessage;
        dialogseam::queueDialogAction([&](QDialog *dialog) {
            shownMessage = dialog->findChild<QLabel *>(u"dialogMessage"_s)->text();
            dialogseam::press(u"okButton"_s)(dialog);
        });
        DialogRules::showNetworkErrorDialog(ViewRef(&world.page), u"first <b>failure</b>"_s);
        DialogRules::showNetworkErrorDialog(ViewRef(&world.page), u"second failure"_s);
        QVERIFY(CoreUi::isNetworkErrorDialogOpen());
        QTRY_VERIFY_WITH_TIMEOUT(!CoreUi::isNetworkErrorDialogOpen(), 10000);
        QCOMPARE(dialogseam::openedDialogs(), QList<QString> { u"networkErrorDialog"_s });
        // The tags come back unchanged, so the label was given the message as it stands. The
        // search of the page that follows shows that the closed dialog was removed and not just
        // hidden.
        QCOMPARE(shownMessage, u"first <b>failure</b>"_s);
        QCOMPARE(world.page.findChild<QLabel *>(u"dialogMessage"_s), nullptr);

        dialogseam::queueDialogAction(dialogseam::dismiss());
        DialogRules::showNetworkErrorDialog(ViewRef(&world.page), u"third failure"_s);
        QTRY_VERIFY_WITH_TIMEOUT(!CoreUi::isNetworkErrorDialogOpen(), 10000);
        // The list keeps growing through the test: the first and the third error make 2, and the
        // dropped second one is not in it.
        QCOMPARE(dialogseam::openedDialogs().size(), 2);
    }

    // A call that rclone refuses shows the failure in the interface language, with rclone's own reason:
    // a folder on a remote that does not exist.
    void refusedCallInTheUsersLanguage()
    {
        // This test talks to a real rclone, so the world is asked to start one and must report
        // ready before a call is made.
        DialogWorld world(TestWorld::Options { .rclone = true });
        QVERIFY(world.isReady());
        // A failing check returns from the function at once. The guard puts English back on that
        // path too, so that the tests after this one do not run in German.
        const auto back = qScopeGuard([] { InterfaceLanguage::instance().setLocale(u"en"_s); });
        QVERIFY(InterfaceLanguage::instance().setLocale(u"de"_s));
        QString shownMessage;
        dialogseam::queueDialogAction([&](QDialog *dialog) {
            shownMessage = dialog->findChild<QLabel *>(u"dialogMessage"_s)->text();
            dialogseam::press(u"okButton"_s)(dialog);
        });
        const std::optional<qint64> made = runTask(API::createDirectoryJob(
            u"vt-no-such-remote:"_s, u"inner"_s, JobGroupType::newFolder, ViewRef(&world.page), false));
        // A refused job answers -1. The fallback is 0, so a task that did not finish in time
        // cannot pass for a refusal.
        QCOMPARE(made.value_or(0), qint64(-1));
        QTRY_VERIFY_WITH_TIMEOUT(!CoreUi::isNetworkErrorDialogOpen(), 10000);
        // The sentence is German up to "rclone: ", and the reason after it stays in rclone's own
        // words. The check for "Status Code" further down catches an English sentence that slipped
        // through.
        const QString worded = u"Verzeichnis erstellen fehlgeschlagen. Statuscode: 500. rclone: "_s;
        QVERIFY2(shownMessage.contains(worded), qPrintable(shownMessage));
        QVERIFY2(shownMessage.contains(u"didn't find section in config file"_s), qPrintable(shownMessage));
        QVERIFY2(!shownMessage.contains(u"Status Code"_s), qPrintable(shownMessage));
        // The log keeps the developer's English.
        QVERIFY(AppLogger::instance().entries().last().message.startsWith(
            u"Failed to create directory. Status Code: 500. rclone: "_s));
    }

    // "Don't show this message again" turns the dialog off only through OK.
    void dontShowAgain_data()
    {
        // The box is ticked in both rows and only the way of closing differs, so the second row
        // shows that the tick alone changes nothing.
        QTest::addColumn<bool>("pressOk");
        QTest::addColumn<bool>("settingAfter");
        QTest::newRow("checked, OK") << true << false;
        QTest::newRow("checked, closed outside") << false << true;
    }

    void dontShowAgain()
    {
        QFETCH(bool, pressOk);
        QFETCH(bool, settingAfter);
        DialogWorld world;
        // The setting has to start switched on; otherwise no dialog would open and the rest would
        // prove nothing.
        QVERIFY(SettingsController::instance().state().showNetworkErrorDialog);
        // check ticks the named box and then runs the action given as its second argument, so tick
        // and closing form one queued step.
        dialogseam::queueDialogAction(
            dialogseam::check(u"dontShowAgain"_s, pressOk ? dialogseam::press(u"okButton"_s) : dialogseam::dismiss()));
        DialogRules::showNetworkErrorDialog(ViewRef(&world.page), u"failure"_s);
        QTRY_VERIFY_WITH_TIMEOUT(!CoreUi::isNetworkErrorDialogOpen(), 10000);
        QCOMPARE(SettingsController::instance().state().showNetworkErrorDialog, settingAfter);

        // With the setting off, nothing shows (no action is queued: one would fail the test).
        if (!settingAfter) {
            // The flag is read straight after the call, with no waiting, because an opening dialog
            // would have set it before the call returned.
            DialogRules::showNetworkErrorDialog(ViewRef(&world.page), u"again"_s);
            QVERIFY(!CoreUi::isNetworkErrorDialogOpen());
        }
    }

    void dropboxDialog()
    {
        DialogWorld world;
        QString lastError;
        dialogseam::queueDialogAction([&](QDialog *dialog) {
            lastError = dialog->findChild<QLabel *>(u"lastError"_s)->text();
            dialogseam::press(u"excludeButton"_s)(dialog);
        });
        // The second call arrives while the first dialog is open and is dropped, so its text must
        // not replace the first. The dialog puts "Error: " in front of the message it was given.
        DialogRules::showDropboxDotFileDialog(ViewRef(&world.page), u"disallowed name .DS_Store"_s);
        DialogRules::showDropboxDotFileDialog(ViewRef(&world.page), u"dropped while open"_s);
        QTRY_VERIFY_WITH_TIMEOUT(!CoreUi::isDropboxDotFileDialogOpen(), 10000);
        QCOMPARE(lastError, u"Error: disallowed name .DS_Store"_s);
        // Pressing the exclude button is what switches this setting on, and the calls after it
        // depend on that.
        QVERIFY(SettingsController::instance().state().dropboxExcludeDotFiles);

        // The setting is on: later calls show nothing and set no flag.
        DialogRules::showDropboxDotFileDialog(ViewRef(&world.page), u"again"_s);
        QVERIFY(!CoreUi::isDropboxDotFileDialogOpen());
        QCOMPARE(dialogseam::openedDialogs(), QList<QString> { u"dropboxDotFileDialog"_s });
    }

    // The limit named is this system's, and the dialog closes only through OK.
    void tooManyOpenFiles()
    {
        DialogWorld world;
        QString text;
        // Starts as true, the opposite of what is expected, so the last check also fails if the
        // queued action never ran.
        bool dismissible = true;
        dialogseam::queueDialogAction([&](QDialog *dialog) {
            text = dialog->findChild<QLabel *>(u"dialogMessage"_s)->text();
            dismissible = qobject_cast<CustomDialog *>(dialog)->isDismissible();
            dialogseam::press(u"okButton"_s)(dialog);
        });
        // Two calls in a row must open one dialog, as with the network error; the count of opened
        // dialogs below confirms it.
        CoreUi::showTooManyOpenFilesDialog();
        CoreUi::showTooManyOpenFilesDialog();
        QTRY_VERIFY_WITH_TIMEOUT(!CoreUi::isTooManyOpenFilesDialogOpen(), 10000);
        QVERIFY2(text.contains(shareddialogs::systemName() + u" file handle limit"_s), qPrintable(text));
        // Read as an implication: if the text names macOS, the system must be macOS. On other
        // systems the name may not appear at all.
        QVERIFY(!text.contains(u"macOS"_s) || shareddialogs::systemName() == u"macOS"_s);
        QCOMPARE(dialogseam::openedDialogs().size(), 1);
        QVERIFY(!dismissible);
    }

    // hideLoadingDialog closes the loading dialog it opened, not the error dialog on top of it.
    void hideLoadingClosesOnlyTheLoadingDialog()
    {
        DialogWorld world;
        // No parent is passed. The dialog is found under world.page because DialogWorld made that
        // the main page.
        showLoadingDialog();
        QVERIFY(world.page.findChild<QDialog *>(u"loadingDialog"_s));
        QDialog *error = shareddialogs::makeAlertDialog(u"OK"_s, u"failed"_s, u"Error"_s, {}, &world.page);
        error->show();
        hideLoadingDialog();
        // The dialog may leave the page only once the event loop runs, so its absence is waited
        // for and not checked at once.
        QTRY_VERIFY_WITH_TIMEOUT(!world.page.findChild<QDialog *>(u"loadingDialog"_s), 5000);
        QVERIFY(error->isVisible());
        // The result stays 0 as long as nobody accepts the dialog; together with isVisible it
        // shows that the alert was left alone.
        QCOMPARE(error->result(), 0);
        // Without a loading dialog it closes nothing.
        hideLoadingDialog();
        QVERIFY(error->isVisible());
        delete error;
    }

    void alertDialogRunsCallbackThenCloses()
    {
        // The task ends only when the alert closes, so its finishing within the time limit proves
        // the closing, and the counter proves that the callback ran exactly once.
        DialogWorld world;
        int pressed = 0;
        dialogseam::queueDialogAction(dialogseam::press(u"Retry"_s));
        QVERIFY(
            runTask(showAlertDialog(u"Retry"_s, u"It failed"_s, &world.page, u"Error"_s, [&] { ++pressed; }), 10000));
        QCOMPARE(pressed, 1);
    }

    // A click beside an alert closes it without its button's action.
    void alertClosesFromOutsideWithoutItsAction()
    {
        DialogWorld world;
        // The page is shown and made large so that there is room beside the alert for the click to
        // land on.
        world.page.setGeometry(40, 40, 1200, 800);
        world.page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&world.page));
        int pressed = 0;
        bool clicked = false;
        // The click needs a window that is really on screen, so the action shows the dialog and
        // waits for it. If the window is never exposed, clicked stays false and the test fails on
        // that and not on the counter.
        dialogseam::queueDialogAction([&clicked](QDialog *dialog) {
            dialog->show();
            if (QTest::qWaitForWindowExposed(dialog))
                clicked = clickBesideDialog(dialog);
        });
        QVERIFY(
            runTask(showAlertDialog(u"Retry"_s, u"It failed"_s, &world.page, u"Error"_s, [&] { ++pressed; }), 10000));
        QVERIFY(clicked);
        QCOMPARE(dialogseam::openedDialogs(), QList<QString> { u"alertDialog"_s });
        QCOMPARE(pressed, 0);
    }

    // An alert with rclone's colour codes shows in colour without the codes, once; the alert is
    // cleared while the notice is still open.
    void ansiAlertShowsColouredSpans()
    {
        DialogWorld world;
        // The presenter exists before the alert is raised, so that the notifier's alert finds
        // something to show it.
        GlobalAlertPresenter presenter;
        QString html;
        // Filled with values that differ from an empty AlertState, so the later comparison holds
        // only if the action stored a state that had been cleared.
        AlertState stateWhileOpen { u"unset"_s, true };
        dialogseam::queueDialogAction([&](QDialog *dialog) {
            html = dialog->findChild<QLabel *>(u"richText"_s)->text();
            stateWhileOpen = AlertNotifier::instance().state();
            dialogseam::press(u"okButton"_s)(dialog);
        });
        AlertNotifier::instance().showAlert(u"Error: \x1b[31mcopy failed\x1b[0m <done>"_s);
        QTRY_COMPARE_WITH_TIMEOUT(dialogseam::openedDialogs(), QList<QString> { u"richTextDialog"_s }, 10000);
        // The dialog can be listed as opened before its action has run, so the text is waited for
        // separately.
        QTRY_VERIFY_WITH_TIMEOUT(!html.isEmpty(), 10000);
        QCOMPARE(stateWhileOpen, AlertState {});
        // Code 31 has become a span in the theme's red, the escape character is gone, and the
        // angle brackets around done are escaped so that a rich text label prints them and does
        // not read them as a tag.
        QVERIFY2(html.contains(u"color:#f44336;\">copy failed</span>"_s), qPrintable(html));
        QVERIFY(!html.contains(QChar(0x1B)));
        QVERIFY2(html.contains(u"&lt;done&gt;"_s), qPrintable(html));
    }

    // Each expected span is written as its text, a space and its colour. In "red then reset" code
    // 31 colours Error and code 0 returns done to black, which gives two spans.
    void ansiParser_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("spans");
        const QString esc(QChar(0x1B));
        QTest::newRow("plain") << false << u"plain"_s << QStringList { u"plain #000000"_s };
        QTest::newRow("empty") << false << QString() << QStringList {};
        QTest::newRow("red then reset") << false << esc + u"[31mError"_s + esc + u"[0mdone"_s
                                        << QStringList { u"Error #f44336"_s, u"done #000000"_s };
        // The same code 1;33 gives a light yellow on dark and an orange on light, so the colour
        // depends on the theme as well as on the code.
        QTest::newRow("bold yellow, dark") << true << esc + u"[1;33mwarn"_s << QStringList { u"warn #ffeb3b"_s };
        QTest::newRow("bold yellow, light") << false << esc + u"[1;33mwarn"_s << QStringList { u"warn #ff9800"_s };
        // This sequence ends in K and not in the m of a colour code, so it is kept as text, but it
        // still starts a new span: "a" first, then the escape and "[2Kb".
        QTest::newRow("line erase stays text")
            << false << u"a"_s + esc + u"[2Kb"_s << QStringList { u"a #000000"_s, esc + u"[2Kb #000000"_s };
        // The text ends before the sequence has a final letter, so the started sequence is left
        // out and only x remains.
        QTest::newRow("unfinished sequence dropped")
            << false << u"x"_s + esc + u"[3"_s << QStringList { u"x #000000"_s };
    }

    void ansiParser()
    {
        QFETCH(bool, dark);
        QFETCH(QString, text);
        QFETCH(QStringList, spans);
        AnsiParser parser(dark);
        parser.parse(text);
        QStringList got;
        for (const TextSpan &span : std::as_const(parser.spans))
            got << span.text + u' ' + span.foreground.name();
        QCOMPARE(got, spans);
    }

    // The title bar of the choice and message dialogs is readable in both themes.
    void titleBarContrast_data()
    {
        QTest::addColumn<int>("brightness");
        QTest::newRow("light") << int(Global::Brightness::light);
        QTest::newRow("dark") << int(Global::Brightness::dark);
    }

    void titleBarContrast()
    {
        QFETCH(int, brightness);
        // The theme is only computed and not applied, so the test leaves the look of the
        // application alone.
        const AppTheme theme = createTheme(0xFF2196F3, Global::Brightness(brightness), QLocale());
        const double ratio = colourContrast(theme.titleBar, theme.onTitleBar);
        QVERIFY2(ratio >= 7, qPrintable(QString::number(ratio)));
    }

    // A rounded dialog is shaped to its corners, so that a desktop without a compositor does not fill the
    // see-through corners black.
    void roundedDialogIsShapedToItsCorners()
    {
        auto *content = new QLabel(u"Inside"_s);
        CustomDialog dialog(nullptr, content, {});
        // At 300 by 200 the last pixels are 299 and 199, which gives the four corner points below.
        // The size is fixed before showing, because the shape follows from it.
        dialog.resize(300, 200);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        // An empty mask means that no shape has been set. It is waited for, as it may arrive only
        // after the window is shown.
        QTRY_VERIFY(!dialog.mask().isEmpty());
        const QRegion shape = dialog.mask();
        for (const QPoint corner : { QPoint(0, 0), QPoint(299, 0), QPoint(0, 199), QPoint(299, 199) })
            QVERIFY2(!shape.contains(corner), qPrintable(u"%1,%2"_s.arg(corner.x()).arg(corner.y())));
        // The centre and two points one pixel inside the top and left edges must belong to the
        // shape; this rules out a mask that clears the corners by shrinking the whole dialog.
        QVERIFY(shape.contains(QPoint(150, 100)));
        QVERIFY(shape.contains(QPoint(150, 1)));
        QVERIFY(shape.contains(QPoint(1, 100)));
        // Under a real X server without a compositor, what the screen shows around the dialog's corners.
        const QString folder = qEnvironmentVariable("VANTREL_LOOK_SHOTS");
        if (!folder.isEmpty() && QGuiApplication::platformName() == u"xcb"_s) {
            QWidget backdrop;
            backdrop.setStyleSheet(u"background: #2E7D32;"_s);
            // The backdrop reaches 40 pixels past the dialog on each side, 380 by 280 for a dialog
            // of 300 by 200, so wrongly filled corners stand out against its green.
            backdrop.setGeometry(dialog.geometry().adjusted(-40, -40, 40, 40));
            backdrop.show();
            // The backdrop was shown last and may lie on top, so the dialog is raised above it
            // before the picture.
            dialog.raise();
            QVERIFY(QTest::qWaitForWindowExposed(&backdrop));
            dialog.activateWindow();
            // Without a window manager the dialog may never be told it is active; the picture does not need it.
            (void)QTest::qWaitForWindowActive(&dialog);
            // Window 0 stands for the whole screen, so the picture holds both windows as they
            // appear together; grabbing the dialog alone would not show what lies behind its
            // corners.
            const QPixmap screen
                = dialog.screen()->grabWindow(0, backdrop.x(), backdrop.y(), backdrop.width(), backdrop.height());
            QVERIFY(screen.save(folder + u"/roundedDialogOnX.png"_s));
        }
    }
};

QTEST_MAIN(tst_SharedDialogs)
#include "tst_SharedDialogs.moc"
