/*
 * Checks both ways in which message boxes and file pickers answer the coroutine that awaits them.
 * In test mode a slot queues answers, runs the dialog's task and compares its result, with
 * complaints gathered as text. Outside it, a slot starts one of the helper coroutines, finds the
 * real widget among the parent's children, operates it and waits for an optional in its own frame
 * to fill. Test mode and the theme belong to the whole program, so they are put back after use:
 * the mode by cleanup(), the theme by a scope guard.
 */
#include "support/RunTask.h"
#include "support/TestDir.h"
#include "support/ViewTestWorld.h"
#include "util/Global.h"
#include "view/components/AppTheme.h"
#include "view/components/DialogSeam.h"
#include "view/components/FilePicker.h"
#include "view/components/MessageBox.h"
#include "view/components/ReadableColour.h"

#include <QApplication>
#include <QFileDialog>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QScopeGuard>
#include <QTest>

#include <optional>

using namespace Qt::Literals::StringLiterals;

namespace {

using Button = MessageBox::Button;

// Coroutines of their own (not lambdas with captures, which would be gone before they resume).
QCoro::Task<> askQuestion(QWidget *parent, std::optional<Button> *answer)
{
    *answer = co_await MessageBox::question(parent, u"Delete?"_s, u"Delete the file?"_s);
}

// The answer stays empty until the box is answered, so a caller can tell a waiting box from one
// that gave an index.
QCoro::Task<> askChoice(QWidget *parent, std::optional<int> *answer)
{
    // The coroutine's frame keeps this list alive while it is suspended. The last argument, 0, is
    // an index into it: realChoiceBox() expects "Skip" as the default button.
    const QStringList buttons { u"Skip"_s, u"Replace"_s, u"Keep both"_s };
    *answer = co_await MessageBox::choice(parent, u"File exists"_s, u"What now?"_s, buttons, 0);
}

// The directory is taken by value, so the suspended coroutine has its own copy; a reference to a
// caller's temporary would dangle. What the two pointers refer to has to outlive the wait.
QCoro::Task<> pickFile(QWidget *parent, QString directory, std::optional<QString> *result)
{
    *result = co_await FilePicker::openFile(parent, u"Open"_s, directory);
}

} // namespace

class tst_DialogSeams : public QObject
{
    Q_OBJECT

    QStringList m_problems;

    // Switches test mode on with a handler that captures this, so it must not stay installed once
    // the test object is gone; cleanup() takes it out.
    void recordProblems()
    {
        // Qt Test runs the rows on one object, so an earlier row's reports would spoil the count
        // of exactly one in unfittingAnswers().
        m_problems.clear();
        dialogseam::setTestMode([this](const QString &problem) { m_problems << problem; });
    }

private Q_SLOTS:
    // Qt Test calls this after each function or data row, failed ones too. The empty handler ends
    // test mode, which the slots with real dialogs depend on.
    void cleanup() { dialogseam::setTestMode({}); }

    // Queued answers are taken in order, each by a dialog of its kind; nothing is shown.
    void queuedAnswersInOrder()
    {
        recordProblems();
        QWidget parent;
        // Buttons and choices wait in one queue, file results in another, so the calls below must
        // ask in this order: question, choice, warning, then folder and save.
        MessageBox::setNextAnswer(QMessageBox::Yes);
        MessageBox::setNextChoice(2);
        MessageBox::setNextAnswer(QMessageBox::Cancel);
        FilePicker::setNextResult(FilePicker::Kind::folder, u"/data/photos"_s);
        // An empty path is a queued result like the others, that of a cancelled picker, and so
        // brings no report; an empty queue would.
        FilePicker::setNextResult(FilePicker::Kind::saveFile, QString());

        // The result is compared with a filled optional, so a task that ended without a value
        // fails here as well.
        QCOMPARE(runTask(MessageBox::question(&parent, u"Delete?"_s, u"Delete it?"_s), 1000),
                 std::optional<Button>(QMessageBox::Yes));
        const QStringList buttons { u"Skip"_s, u"Replace"_s, u"Keep both"_s };
        QCOMPARE(runTask(MessageBox::choice(&parent, u"File exists"_s, u"What now?"_s, buttons), 1000),
                 std::optional<int>(2));
        QCOMPARE(runTask(MessageBox::warning(&parent, u"Careful"_s, u"Go on?"_s, QMessageBox::Ok | QMessageBox::Cancel),
                         1000),
                 std::optional<Button>(QMessageBox::Cancel));
        QCOMPARE(runTask(FilePicker::pickFolder(&parent, u"Choose a folder"_s), 1000),
                 std::optional<QString>(u"/data/photos"_s));
        QCOMPARE(runTask(FilePicker::saveFile(&parent, u"Export"_s), 1000), std::optional<QString>(QString()));

        // Checked before the counts, so that a failure prints what the dialogs reported.
        QVERIFY2(m_problems.isEmpty(), qPrintable(m_problems.join(u"; "_s)));
        QCOMPARE(MessageBox::pendingAnswers(), 0);
        QCOMPARE(FilePicker::pendingResults(), 0);
        // The boxes are logged in the order asked, question, choice, warning, which puts the
        // choice at index 1; the pickers' titles have a log of their own.
        QCOMPARE(MessageBox::asked().size(), 3);
        QCOMPARE(MessageBox::asked().at(1).title, u"File exists"_s);
        QCOMPARE(MessageBox::asked().at(1).text, u"What now?"_s);
        QCOMPARE(FilePicker::askedTitles(), (QStringList { u"Choose a folder"_s, u"Export"_s }));
        QVERIFY(!parent.findChild<QDialog *>());
    }

    // A dialog without a fitting answer reports itself and answers as closed, at once.
    void unfittingAnswers_data()
    {
        QTest::addColumn<int>("dialog"); // 0 question (Yes|No), 1 choice of two, 2 file to open
        QTest::addColumn<int>("queued"); // 0 none, 1 button Save, 2 choice 5, 3 choice 1, 4 folder
        QTest::addColumn<QString>("problem");
        QTest::newRow("box, nothing queued") << 0 << 0 << u"found no answer"_s;
        QTest::newRow("box, not its button") << 0 << 1 << u"not one of its buttons"_s;
        // A queued choice of 1 is not read as the second button of a Yes|No box: an index fits a
        // choice, a button fits a box.
        QTest::newRow("box, a choice queued") << 0 << 3 << u"not one of its buttons"_s;
        QTest::newRow("choice, nothing queued") << 1 << 0 << u"found no answer"_s;
        // Two buttons allow the indexes 0 and 1, so 5 is refused.
        QTest::newRow("choice, index out of range") << 1 << 2 << u"not one of its buttons"_s;
        QTest::newRow("choice, a button queued") << 1 << 1 << u"not one of its buttons"_s;
        QTest::newRow("picker, nothing queued") << 2 << 0 << u"found no result"_s;
        QTest::newRow("picker, another kind") << 2 << 4 << u"the queued result is for a folder"_s;
    }

    void unfittingAnswers()
    {
        QFETCH(int, dialog);
        QFETCH(int, queued);
        QFETCH(QString, problem);
        recordProblems();
        // A value of 0 matches no case and leaves both queues empty, for the "nothing queued"
        // rows.
        switch (queued) {
        case 1:
            MessageBox::setNextAnswer(QMessageBox::Save);
            break;
        case 2:
            MessageBox::setNextChoice(5);
            break;
        case 3:
            MessageBox::setNextChoice(1);
            break;
        case 4:
            FilePicker::setNextResult(FilePicker::Kind::folder, u"/tmp"_s);
            break;
        }
        QWidget parent;
        switch (dialog) {
        case 0:
            // "Closed" differs by dialog: NoButton for a box, -1 for a choice, an empty path for a
            // picker.
            QCOMPARE(runTask(MessageBox::question(&parent, u"Delete?"_s, u"Delete it?"_s), 1000),
                     std::optional<Button>(QMessageBox::NoButton));
            break;
        case 1: {
            const QStringList buttons { u"Skip"_s, u"Replace"_s };
            QCOMPARE(runTask(MessageBox::choice(&parent, u"File exists"_s, u"What now?"_s, buttons), 1000),
                     std::optional<int>(-1));
            break;
        }
        case 2:
            QCOMPARE(runTask(FilePicker::openFile(&parent, u"Open"_s), 1000), std::optional<QString>(QString()));
            break;
        }
        QCOMPARE(m_problems.size(), 1);
        QVERIFY2(m_problems.at(0).contains(problem), qPrintable(m_problems.at(0)));
        // An answer that does not fit is used up all the same; left in the queue, it would go to
        // the next dialog. In the "another kind" row the folder result is gone after openFile().
        QCOMPARE(MessageBox::pendingAnswers() + FilePicker::pendingResults(), 0);
        QVERIFY(!parent.findChild<QDialog *>());
    }

    // In the test world a dialog without an answer fails the running test, and does not wait.
    void worldFailsTheTestOnAnUnansweredDialog()
    {
        ViewTestWorld world;
        QWidget parent;
        // The failure has to come from within the runTask() call. If the box reported nothing, the
        // QCOMPARE below would meet this expectation, and its pass would count as unexpected and
        // fail the test.
        QEXPECT_FAIL("", "no answer was queued for the box", Continue);
        const auto answer = runTask(MessageBox::warning(&parent, u"Done"_s, u"Copied."_s), 1000);
        QCOMPARE(answer, std::optional<Button>(QMessageBox::NoButton));
    }

    // Outside test mode the real box shows over its parent and answers the button clicked.
    void realMessageBox()
    {
        QWidget parent;
        parent.show();
        std::optional<Button> answer;
        // The returned task is dropped: the coroutine has already started and runs on by itself,
        // and its end shows in the answer.
        askQuestion(&parent, &answer);
        QMessageBox *box = nullptr;
        // The lookup is part of the condition, so it is repeated until the box exists, and
        // isVisible() is not reached on a null pointer.
        QTRY_VERIFY((box = parent.findChild<QMessageBox *>()) && box->isVisible());
        QCOMPARE(box->windowTitle(), u"Delete?"_s);
        QCOMPARE(box->text(), u"Delete the file?"_s);
        QVERIFY(box->isModal());
        QVERIFY(!answer);
        box->button(QMessageBox::Yes)->click();
        QTRY_COMPARE(answer, std::optional<Button>(QMessageBox::Yes));
        QTRY_VERIFY(!parent.findChild<QMessageBox *>());
    }

    // A box is one of the application's own frameless dialogs: no window-system frame (whose title bar the
    // window manager draws in its own colours), but a title bar of its own with the title in the theme's
    // title-bar colours, in the dark theme from the start and after a live switch either way; Escape still
    // answers No.
    void realBoxCarriesItsOwnTitleBar_data()
    {
        QTest::addColumn<bool>("darkAtStart");
        QTest::addColumn<bool>("darkAfter");
        QTest::newRow("dark") << true << true;
        QTest::newRow("light, then dark") << false << true;
        QTest::newRow("dark, then light") << true << false;
    }
    void realBoxCarriesItsOwnTitleBar()
    {
        QFETCH(bool, darkAtStart);
        QFETCH(bool, darkAfter);
        const auto themed = [](bool dark) {
            applyAppTheme(
                createTheme(0xFF2196F3, dark ? Global::Brightness::dark : Global::Brightness::light, QLocale(u"en"_s)));
            return AppTheme::current();
        };
        // A failed check returns early from the slot, so the light theme is restored by a guard;
        // otherwise later tests would run in this row's theme.
        const auto reset = qScopeGuard([&] { themed(false); });
        AppTheme theme = themed(darkAtStart);
        QWidget parent;
        parent.show();
        std::optional<Button> answer;
        askQuestion(&parent, &answer);
        QMessageBox *box = nullptr;
        QTRY_VERIFY((box = parent.findChild<QMessageBox *>()) && box->isVisible());
        QVERIFY(box->windowFlags().testFlag(Qt::FramelessWindowHint));
        QVERIFY(QTest::qWaitForWindowExposed(box));
        // The theme is captured by reference, so after a switch the same checks compare with the
        // new colours. A failed check in here leaves the lambda, not the slot.
        const auto check = [&](const QString &when) {
            // Lets pending style and layout events run first, so that sizes and pixels belong to
            // the current theme.
            QApplication::processEvents();
            auto *bar = box->findChild<QWidget *>(u"titleBar"_s);
            QVERIFY2(bar && bar->isVisible(), qPrintable(when + u": no title bar"_s));
            auto *title = bar->findChild<QLabel *>(u"dialogTitle"_s);
            QVERIFY(title);
            QCOMPARE(title->text(), u"Delete?"_s);
            // The bar spans the box's top, above its text.
            QCOMPARE(bar->geometry().topLeft(), QPoint(0, 0));
            QCOMPARE(bar->width(), box->width());
            QVERIFY(bar->height() >= title->height());
            auto *text = box->findChild<QLabel *>(u"qt_msgbox_label"_s);
            QVERIFY(text && text->mapTo(box, QPoint(0, 0)).y() >= bar->height());
            // As drawn: the bar in the theme's title-bar colour, the title on it in its text colour.
            const QImage shot = box->grab(bar->geometry()).toImage();
            QCOMPARE(QColor(shot.pixel(2, 2)).name(), theme.titleBar.name());
            QCOMPARE(title->palette().color(title->foregroundRole()).name(), theme.onTitleBar.name());
            const QImage words = box->grab(QRect(title->mapTo(box, QPoint(0, 0)), title->size())).toImage();
            // Starts at 1, the contrast of a colour with itself, and keeps the highest found: the
            // smoothed edges of letters blend into the bar, and the strokes' strongest pixel
            // counts.
            double ink = 1;
            for (int y = 0; y < words.height(); ++y)
                for (int x = 0; x < words.width(); ++x)
                    ink = std::max(ink, colourContrast(QColor(words.pixel(x, y)), theme.titleBar));
            QVERIFY2(ink >= 4.5, qPrintable(when + u": the title reads %1:1"_s.arg(ink, 0, 'f', 2)));
            // The body is the theme's surface, not the window system's dialog colour.
            const QImage body = box->grab(QRect(2, box->height() - 3, 1, 1)).toImage();
            // In a box 200 high the pixel comes from row 197, the third from the bottom, well
            // below the title bar.
            QCOMPARE(QColor(body.pixel(0, 0)).name(), theme.surface.name());
        };
        check(u"at start"_s);
        // The box stays open during the switch, so this shows that a live box is recoloured; the
        // "dark" row has no switch to check.
        if (darkAfter != darkAtStart) {
            theme = themed(darkAfter);
            check(u"after the switch"_s);
        }
        // Without the window system's frame, Escape still answers the box's way out.
        QTest::keyClick(box, Qt::Key_Escape);
        // Escape has to give No, a real answer; NoButton would mean that the box went without one.
        QTRY_COMPARE(answer, std::optional<Button>(QMessageBox::No));
    }

    void realChoiceBox()
    {
        QWidget parent;
        parent.show();
        std::optional<int> answer;
        askChoice(&parent, &answer);
        QMessageBox *box = nullptr;
        QTRY_VERIFY((box = parent.findChild<QMessageBox *>()) && box->isVisible());
        QPushButton *replace = nullptr;
        // The buttons are custom ones without a standard id, so the one wanted is found by its
        // text.
        for (QAbstractButton *button : box->buttons()) {
            if (button->text() == u"Replace"_s)
                replace = qobject_cast<QPushButton *>(button);
        }
        QVERIFY(replace);
        QCOMPARE(box->defaultButton()->text(), u"Skip"_s);
        replace->click();
        // The answer is the position in the caller's list, where "Replace" is 1, however the
        // platform arranges the buttons.
        QTRY_COMPARE(answer, std::optional<int>(1));
    }

    // The parent goes while its box is open: the caller hears "closed" instead of waiting for ever.
    void parentGoneWhileOpen()
    {
        // On the heap, so that it can be deleted while the coroutine still waits.
        auto *parent = new QWidget;
        parent->show();
        std::optional<Button> answer;
        askQuestion(parent, &answer);
        QTRY_VERIFY(parent->findChild<QMessageBox *>());
        // Takes the box with it, as its child, without a button having been clicked; the coroutine
        // must still resume and write its answer, which outlives the parent here.
        delete parent;
        QTRY_COMPARE(answer, std::optional<Button>(QMessageBox::NoButton));
    }

    void realFilePicker_data()
    {
        QTest::addColumn<bool>("accept");
        QTest::newRow("chosen") << true;
        QTest::newRow("cancelled") << false;
    }

    void realFilePicker()
    {
        QFETCH(bool, accept);
        TestDir dir;
        const QString file = dir.createFile(u"notes.txt"_s, "hello");
        QWidget parent;
        parent.show();
        std::optional<QString> result;
        pickFile(&parent, dir.path(), &result);
        QFileDialog *dialog = nullptr;
        QTRY_VERIFY((dialog = parent.findChild<QFileDialog *>()) && dialog->isVisible());
        QCOMPARE(dialog->fileMode(), QFileDialog::ExistingFile);
        if (accept) {
            dialog->selectFile(file);
            // accept() is virtual, so the call through the base class still runs the file dialog's
            // own version, which needs the selected file to exist.
            static_cast<QDialog *>(dialog)->accept(); // QFileDialog makes its override protected
        } else {
            dialog->reject();
        }
        QTRY_VERIFY(result);
        // Cancelling gives a filled optional with an empty path, unlike the empty optional of a
        // picker still open.
        QCOMPARE(*result, accept ? file : QString());
    }
};

QTEST_MAIN(tst_DialogSeams)
#include "tst_DialogSeams.moc"
