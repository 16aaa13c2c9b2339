#pragma once

#include <QList>
#include <QMessageBox>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <functional>

class QWidget;

// The application's message and choice boxes, a dialog seam (view/components/DialogSeam.h). Each call
// shows the box modal to the parent's window with open() and answers once the user has chosen; never
// a nested exec(). A box closed without a choice, or deleted with its parent, answers NoButton (-1
// for a choice).
//
// In test mode no box is shown: the next queued answer is taken. A box that finds none, or finds an
// answer that is not one of its buttons, reports itself to the test and answers as closed.
class MessageBox
{
public:
    using Button = QMessageBox::StandardButton;
    using Buttons = QMessageBox::StandardButtons;

    MessageBox() = delete;

    static QCoro::Task<Button> warning(QWidget *parent, QString title, QString text, Buttons buttons = QMessageBox::Ok,
                                       Button defaultButton = QMessageBox::NoButton);
    static QCoro::Task<Button> question(QWidget *parent, QString title, QString text,
                                        Buttons buttons = QMessageBox::Yes | QMessageBox::No,
                                        Button defaultButton = QMessageBox::NoButton);
    // Closing a window over values the user typed and did not save: asks whether to drop them ("Unsaved
    // changes" with the message) and calls drop on Yes. While the question is open a second close asks
    // nothing more.
    static void askToDropEdits(QWidget *window, QString message, std::function<void()> drop);
    // Buttons with the caller's texts, left to right; answers the index of the chosen one, -1 when
    // the box was closed without a choice.
    static QCoro::Task<int> choice(QWidget *parent, QString title, QString text, QStringList buttons,
                                   int defaultIndex = -1);
    // The default button of a box of standard buttons: the one asked for, else its safe answer (Cancel, else No),
    // so that Enter never says Yes to a question nobody read; without either, none (the toolkit's own choice).
    static Button defaultButtonFor(Buttons buttons, Button wanted);

    // The boxes asked in test mode so far, oldest first.
    struct Asked
    {
        QString title;
        QString text;
        // What Enter would have answered: the default of a box of standard buttons, the default's index in a
        // choice (-1: none).
        Button defaultButton = QMessageBox::NoButton;
        int defaultIndex = -1;
    };
    // Seen by tests: test mode shows no box, so the user's answer is queued here beforehand; the queue and
    // the record of asked boxes are read and cleared between cases.
    static void setNextAnswer(Button button);
    static void setNextChoice(int index);
    static int pendingAnswers();
    static QList<Asked> asked();
    static void clearTestAnswers();

private:
    static QCoro::Task<Button> standard(QMessageBox::Icon icon, QWidget *parent, QString title, QString text,
                                        Buttons buttons, Button defaultButton);
};
