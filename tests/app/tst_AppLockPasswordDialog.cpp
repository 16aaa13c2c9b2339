#include "app/AppLockPasswordDialog.h"
#include "l10n/InterfaceLanguage.h"
#include "support/ViewTestWorld.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <qcoro/qcorotimer.h>

#include <memory>

using namespace Qt::Literals::StringLiterals;

namespace {

// The row that tells the user the reset runs.
bool showsResettingRow(const QWidget &dialog)
{
    // A row that does not exist counts as not shown. isVisible() is also false while the dialog
    // itself is hidden, so the dialog has to be shown first.
    const auto *row = dialog.findChild<QWidget *>(u"resetRow"_s);
    return row && row->isVisible();
}

// Answers after a short real wait, so a second press can arrive while the first still runs.
QCoro::Task<bool> slowCheck(QString typed, int *calls)
{
    // Counted before the wait, so a second check started during the first one would show up in the
    // count. The counter is reached through a pointer and must outlive the coroutine, while the
    // typed text is a copy that stays valid across the wait.
    ++*calls;
    QTimer timer;
    timer.setSingleShot(true);
    timer.start(100);
    co_await timer;
    co_return typed == u"right"_s;
}

struct Harness
{
    // Raised when an operation begins, not when it answers, so a count of 0 means it was never
    // asked for.
    int verifyCalls = 0;
    int resetCalls = 0;
    bool resetSucceeds = true;
    // A real wait before the reset answers, so the dialog can be closed while it runs.
    int resetDelayMs = 0;
    // The answer given to the reset question; false stands for a user who cancels.
    bool confirm = true;
    // Collects exit codes instead of ending the test process, so a test can see both that an exit
    // was asked for and how often.
    QList<int> exits;

    // Builds the callbacks around this object's address: changing a field afterwards still changes
    // the later answers, but the Harness must not be moved or destroyed while a dialog holds them.
    AppLockPasswordDialog::Operations operations()
    {
        // Given by position: password check, reset, reset question, process exit.
        return { [this](QString typed) { return slowCheck(typed, &verifyCalls); },
                 [this]() -> QCoro::Task<bool> {
                     ++resetCalls;
                     // Without a delay the reset answers with no suspension at all; with one,
                     // resetSucceeds is read only after the wait.
                     if (resetDelayMs > 0) {
                         QTimer timer;
                         timer.setSingleShot(true);
                         timer.start(resetDelayMs);
                         co_await timer;
                     }
                     co_return resetSucceeds;
                 },
                 [this](QWidget *) -> QCoro::Task<bool> { co_return confirm; }, [this](int code) { exits << code; } };
    }
};

} // namespace

class tst_AppLockPasswordDialog : public QObject
{
    Q_OBJECT

    std::unique_ptr<ViewTestWorld> m_world;

private Q_SLOTS:
    // Qt Test runs this before each test function and each data row, and skips that function if
    // the check here fails. A new world means a manual clock that no earlier test has moved.
    void init()
    {
        m_world = std::make_unique<ViewTestWorld>();
        QVERIFY(m_world->isReady());
    }
    void cleanup() { m_world.reset(); }

    void wrongThenRightPassword()
    {
        Harness h;
        AppLockPasswordDialog dialog(h.operations());
        dialog.show();
        QSignalSpy finished(&dialog, &QDialog::finished);
        auto *field = dialog.findChild<QLineEdit *>(u"passwordField"_s);
        auto *unlock = dialog.findChild<QPushButton *>(u"unlockButton"_s);
        QCOMPARE(field->echoMode(), QLineEdit::Password);

        QTest::keyClicks(field, u"wrong"_s);
        QTest::keyClick(field, Qt::Key_Return);
        // The check takes 100 ms, so the button has to be disabled as soon as the key press has
        // started it.
        QVERIFY(!unlock->isEnabled());
        // Enter again while the check runs: no second check.
        QTest::keyClick(field, Qt::Key_Return);
        QTRY_COMPARE(dialog.errorText(), u"Incorrect password"_s);
        QCOMPARE(h.verifyCalls, 1);
        // A wrong password stays in the field to be corrected, and the dialog does not finish.
        QCOMPARE(field->text(), u"wrong"_s);
        QVERIFY(unlock->isEnabled());
        QVERIFY(finished.isEmpty());

        field->setText(u"right"_s);
        unlock->click();
        QTRY_COMPARE(finished.size(), 1);
        QCOMPARE(finished.at(0).at(0).toInt(), int(QDialog::Accepted));
        QVERIFY(h.exits.isEmpty());
    }

    // The field is named by a label that stays while the user types, in the interface language.
    void passwordFieldHasALabel()
    {
        Harness h;
        AppLockPasswordDialog dialog(h.operations());
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        auto *field = dialog.findChild<QLineEdit *>(u"passwordField"_s);
        auto *label = dialog.findChild<QLabel *>(u"passwordLabel"_s);
        QVERIFY(label);
        QCOMPARE(label->text(), u"Password"_s);
        QCOMPARE(label->buddy(), field);
        QVERIFY(label->isVisible());
        QVERIFY(field->placeholderText().isEmpty());
        // geometry() is relative to the parent widget, so this reads as "label above field" when
        // both share a parent.
        QVERIFY(label->geometry().bottom() <= field->geometry().top());
    }

    // Every text of the lock is the interface language's, and follows a switch while it shows; an error shown
    // switches with it.
    void textsFollowTheInterfaceLanguage_data()
    {
        QTest::addColumn<QString>("language");
        // Read by index in the test: 0 title, 1 field label, 2 reset, 3 exit, 4 unlock, 5 error.
        QTest::addColumn<QStringList>("texts");
        QTest::newRow("en") << u"en"_s
                            << QStringList {
                                   u"Enter App Lock Password"_s, u"Password"_s, u"Reset App"_s, u"Exit"_s, u"Unlock"_s,
                                   u"Incorrect password"_s
                               };
        QTest::newRow("de") << u"de"_s << QStringList { u"App-Sperrpasswort eingeben"_s,
                                                        u"Passwort"_s,
                                                        u"App zurücksetzen"_s,
                                                        u"Beenden"_s,
                                                        u"Entsperren"_s,
                                                        u"Falsches Passwort"_s };
        QTest::newRow("ja") << u"ja"_s << QStringList { u"アプリロックのパスワードを入力"_s,
                                                        u"パスワード"_s,
                                                        u"アプリをリセット"_s,
                                                        u"終了"_s,
                                                        u"ロック解除"_s,
                                                        u"パスワードが正しくありません"_s };
    }

    void textsFollowTheInterfaceLanguage()
    {
        QFETCH(QString, language);
        QFETCH(QStringList, texts);
        // The language is shared by the whole process and other tests compare English texts, so it
        // is put back even when a check fails and returns early.
        const auto english = qScopeGuard([] { InterfaceLanguage::instance().setLocale(u"en"_s); });
        Harness h;
        AppLockPasswordDialog dialog(h.operations());
        dialog.show();
        dialog.findChild<QLineEdit *>(u"passwordField"_s)->setText(u"wrong"_s);
        dialog.findChild<QPushButton *>(u"unlockButton"_s)->click();
        // The error has to be on show before the switch; otherwise the last comparison would not
        // prove that a visible error is translated again.
        QTRY_VERIFY(!dialog.errorText().isEmpty());
        // Answers whether the language changed: English may be the one in force.
        InterfaceLanguage::instance().setLocale(language);
        const QLabel *title = dialog.findChild<QLabel *>(u"appLockTitle"_s);
        QVERIFY(title);
        QTRY_COMPARE(title->text(), texts.at(0));
        QCOMPARE(dialog.windowTitle(), texts.at(0));
        QCOMPARE(dialog.findChild<QLabel *>(u"passwordLabel"_s)->text(), texts.at(1));
        QCOMPARE(dialog.findChild<QPushButton *>(u"resetButton"_s)->text(), texts.at(2));
        QCOMPARE(dialog.findChild<QPushButton *>(u"exitButton"_s)->text(), texts.at(3));
        QCOMPARE(dialog.findChild<QPushButton *>(u"unlockButton"_s)->text(), texts.at(4));
        QCOMPARE(dialog.errorText(), texts.at(5));
    }

    void exitRejectsAndEscapeDoesNothing()
    {
        Harness h;
        AppLockPasswordDialog dialog(h.operations());
        dialog.show();
        QSignalSpy finished(&dialog, &QDialog::finished);
        // QDialog rejects on Escape by default. The single finished signal counted after Exit also
        // proves that Escape sent none.
        QTest::keyClick(&dialog, Qt::Key_Escape);
        QVERIFY(dialog.isVisible());
        dialog.findChild<QPushButton *>(u"exitButton"_s)->click();
        QCOMPARE(finished.size(), 1);
        QCOMPARE(finished.at(0).at(0).toInt(), int(QDialog::Rejected));
    }

    // The caller ends the process on any close but a right password: closing the window while a
    // check or a reset runs would end it halfway, so it waits until the dialog is idle again.
    void windowCloseRefusedWhileBusy_data()
    {
        QTest::addColumn<bool>("resetting");
        QTest::newRow("verifying") << false;
        QTest::newRow("resetting") << true;
    }

    void windowCloseRefusedWhileBusy()
    {
        QFETCH(bool, resetting);
        Harness h;
        // A successful reset leads on to the exit operation; this test needs the dialog to become
        // idle again, with no exit recorded.
        h.resetSucceeds = false;
        h.resetDelayMs = 100;
        AppLockPasswordDialog dialog(h.operations());
        dialog.show();
        QSignalSpy finished(&dialog, &QDialog::finished);
        if (resetting) {
            dialog.findChild<QPushButton *>(u"resetButton"_s)->click();
            QTRY_VERIFY(showsResettingRow(dialog));
        } else {
            dialog.findChild<QLineEdit *>(u"passwordField"_s)->setText(u"wrong"_s);
            dialog.findChild<QPushButton *>(u"unlockButton"_s)->click();
        }
        QVERIFY(dialog.isBusy());

        // close() returns false when the dialog ignores the close event.
        QVERIFY(!dialog.close());
        QVERIFY(dialog.isVisible());
        QVERIFY(finished.isEmpty());

        QTRY_VERIFY(!dialog.isBusy());
        // The refused close must not be remembered and carried out once the work is done.
        QVERIFY(finished.isEmpty());
        QVERIFY(dialog.close());
        QCOMPARE(finished.size(), 1);
        QCOMPARE(finished.at(0).at(0).toInt(), int(QDialog::Rejected));
        QVERIFY(h.exits.isEmpty());
    }

    void resetEndsProcessAfterASecond()
    {
        ManualClock &clock = m_world->clock();
        Harness h;
        AppLockPasswordDialog dialog(h.operations());
        dialog.show();
        dialog.findChild<QPushButton *>(u"resetButton"_s)->click();
        QTRY_COMPARE(h.resetCalls, 1);
        QVERIFY(showsResettingRow(dialog));
        QVERIFY(!dialog.findChild<QPushButton *>(u"unlockButton"_s)->isEnabled());
        // Checks the boundary on the manual clock: at 999 ms nothing has happened, and one more
        // millisecond makes the full 1000 and brings exit code 0.
        clock.advance(999);
        QVERIFY(h.exits.isEmpty());
        clock.advance(1);
        QTRY_COMPARE(h.exits, QList<int> { 0 });
    }

    void resetCancelledChangesNothing()
    {
        Harness h;
        h.confirm = false;
        AppLockPasswordDialog dialog(h.operations());
        dialog.show();
        dialog.findChild<QPushButton *>(u"resetButton"_s)->click();
        // Time passes on purpose: the refused reset must not go on later.
        QTest::qWait(20);
        QCOMPARE(h.resetCalls, 0);
        QVERIFY(!dialog.isBusy());
        QVERIFY(dialog.isVisible());
    }

    // The real question of a reset: its safe answer, Cancel, is the default, so Enter typed out of habit after a
    // password (or Escape) changes nothing; the password field has the focus again for what is typed next. It is
    // one of the application's own dialogs, in its frame and colours.
    void resetQuestionDefaultsToCancel_data()
    {
        QTest::addColumn<int>("key");
        QTest::newRow("Enter") << int(Qt::Key_Return);
        QTest::newRow("Escape") << int(Qt::Key_Escape);
    }
    void resetQuestionDefaultsToCancel()
    {
        QFETCH(int, key);
        Harness h;
        AppLockPasswordDialog::Operations operations = h.operations();
        // With no callback for the question, the dialog asks with its own one, which is what this
        // test is about.
        operations.confirmReset = {};
        AppLockPasswordDialog dialog(std::move(operations));
        dialog.show();
        QVERIFY(QTest::qWaitForWindowActive(&dialog));
        auto *field = dialog.findChild<QLineEdit *>(u"passwordField"_s);
        QTest::keyClicks(field, u"s3cret"_s);
        dialog.findChild<QPushButton *>(u"resetButton"_s)->click();
        QDialog *question = nullptr;
        // The question appears asynchronously, so each poll looks it up again and keeps the
        // pointer for the checks below.
        QTRY_VERIFY((question = dialog.findChild<QDialog *>(u"resetConfirmDialog"_s)) && question->isVisible());
        QVERIFY(question->windowFlags().testFlag(Qt::FramelessWindowHint));
        auto *cancel = question->findChild<QPushButton *>(u"cancelResetButton"_s);
        auto *reset = question->findChild<QPushButton *>(u"confirmResetButton"_s);
        QVERIFY(cancel && reset);
        QVERIFY(cancel->isDefault());
        // An autoDefault button becomes the default when it gets the focus, so Enter could then
        // trigger the reset; both properties have to be off.
        QVERIFY(!reset->isDefault() && !reset->autoDefault());
        // The key goes where the keyboard focus is: in the question, on its Cancel.
        QTRY_COMPARE(QApplication::activeWindow(), question);
        QCOMPARE(QApplication::focusWidget(), cancel);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key(key));
        QTRY_VERIFY(!question->isVisible());
        QCOMPARE(h.resetCalls, 0);
        QVERIFY(dialog.isVisible());
        QTRY_VERIFY(field->hasFocus());
        // Typed into whatever has the focus. The result "s3cret!" shows that the field got it back
        // with its text kept and not selected, since a selection would have been replaced by "!".
        QTest::keyClicks(QApplication::focusWidget(), u"!"_s);
        QCOMPARE(field->text(), u"s3cret!"_s);
    }

    void failedResetKeepsTheLock()
    {
        Harness h;
        h.resetSucceeds = false;
        AppLockPasswordDialog dialog(h.operations());
        dialog.show();
        dialog.findChild<QPushButton *>(u"resetButton"_s)->click();
        QTRY_VERIFY(dialog.findChild<QMessageBox *>(u"resetFailedDialog"_s));
        auto *failed = dialog.findChild<QMessageBox *>(u"resetFailedDialog"_s);
        QCOMPARE(failed->windowTitle(), u"Reset Failed"_s);
        QCOMPARE(failed->text(), u"Could not reset the app. Please try again."_s);
        // The dialog is usable again although the failure message has not been dismissed, so the
        // user can still unlock or try another reset.
        QVERIFY(!dialog.isBusy());
        QVERIFY(dialog.findChild<QPushButton *>(u"unlockButton"_s)->isEnabled());
        QVERIFY(h.exits.isEmpty());
    }
};

// The moc include that follows is needed because the Q_OBJECT class is defined in a .cpp file.
QTEST_MAIN(tst_AppLockPasswordDialog)
#include "tst_AppLockPasswordDialog.moc"
