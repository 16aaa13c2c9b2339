/*
 * Shows message and choice boxes as coroutines. standard() and choice() build a frameless
 * QMessageBox with its own title bar, wait on dialogseam::openAndWait and turn the clicked button
 * into the result; warning() and question() differ only in the icon they pass on. In test mode
 * both take the front of one shared queue instead and record what was asked, so a test has to
 * queue its answers in the order the boxes will come up.
 */
#include "view/components/MessageBox.h"

#include "l10n/AppLocalizations.h"
#include "view/components/AppTheme.h"
#include "view/components/CustomDialog.h"
#include "view/components/DialogSeam.h"
#include "view/components/SharedDialogs.h"

#include <QPointer>
#include <QPushButton>

#include <deque>
#include <variant>

using namespace Qt::Literals::StringLiterals;

namespace {

// A standard button or the index of a choice.
using Answer = std::variant<MessageBox::Button, int>;

// Button and index answers share this queue, so an index queued for a choice can be taken by a
// standard box that comes first. It is used up there and reported as a mismatch.
std::deque<Answer> &answers()
{
    static std::deque<Answer> queue;
    return queue;
}

QList<MessageBox::Asked> &askedBoxes()
{
    static QList<MessageBox::Asked> asked;
    return asked;
}

// The next answer in test mode; nothing (reported) when none is queued.
std::optional<Answer> takeAnswer(const MessageBox::Asked &asked)
{
    const QString &title = asked.title;
    const QString &text = asked.text;
    // Recorded before the queue is looked at, so a box that finds no answer still shows up in
    // asked().
    askedBoxes().append(asked);
    if (answers().empty()) {
        dialogseam::reportUnanswered(u"A message box found no answer: \""_s + title + u"\": "_s + text);
        return std::nullopt;
    }
    Answer next = answers().front();
    answers().pop_front();
    return next;
}

// A box in the frame of the application's own dialogs: no window-system frame, and a title bar of its own
// (the application icon and the title) in the theme's title-bar colours above the box's icon, text and
// buttons, on the theme's surface, with square corners.
class FramedMessageBox : public QMessageBox
{
public:
    FramedMessageBox(Icon icon, const QString &title, const QString &text, StandardButtons buttons, QWidget *parent)
        : QMessageBox(icon, title, text, buttons, parent)
    {
        makeFramelessDialog(this);
        m_bar = shareddialogs::appTitleBar(title, this);
        fitTitleBar();
    }

protected:
    bool event(QEvent *event) override
    {
        // The title's font comes with the style: the room above the box follows it.
        if (event->type() == QEvent::StyleChange || event->type() == QEvent::Polish || event->type() == QEvent::Show)
            fitTitleBar();
        return QMessageBox::event(event);
    }
    void resizeEvent(QResizeEvent *event) override
    {
        QMessageBox::resizeEvent(event);
        m_bar->setGeometry(0, 0, width(), contentsMargins().top());
    }
    void paintEvent(QPaintEvent *) override { paintDialogBody(this, AppTheme::current().surface, 0, QColor()); }

private:
    void fitTitleBar()
    {
        // m_bar is null until the constructor has made the bar; an event delivered before that
        // ends here.
        if (!m_bar)
            return;
        // The size hint depends on the styled font, so the style has to be applied before the hint
        // is read.
        m_bar->ensurePolished();
        const int height = m_bar->sizeHint().height();
        // The top margin is the bar's room: with a 40-pixel bar the box's own content starts at y
        // = 40, and resizeEvent() reads the bar's height back from this margin.
        if (contentsMargins().top() != height)
            setContentsMargins(0, height, 0, 0);
        m_bar->setGeometry(0, 0, width(), height);
    }

    QWidget *m_bar = nullptr;
};

} // namespace

QCoro::Task<MessageBox::Button> MessageBox::warning(QWidget *parent, QString title, QString text, Buttons buttons,
                                                    Button defaultButton)
{
    return standard(QMessageBox::Warning, parent, std::move(title), std::move(text), buttons, defaultButton);
}

QCoro::Task<MessageBox::Button> MessageBox::question(QWidget *parent, QString title, QString text, Buttons buttons,
                                                     Button defaultButton)
{
    return standard(QMessageBox::Question, parent, std::move(title), std::move(text), buttons, defaultButton);
}

void MessageBox::askToDropEdits(QWidget *window, QString message, std::function<void()> drop)
{
    static const char *const asking = "askingToDropEdits";
    if (!window || window->property(asking).toBool())
        return;
    // The flag sits on the window itself, so a question open over one window does not silence
    // another.
    window->setProperty(asking, true);
    QPointer<QWidget> guard(window);
    QCoro::connect(question(window, AppLocalizations::of(window)->batchUnsavedChangesTitle(), std::move(message)),
                   window, [guard, drop = std::move(drop)](Button answer) {
                       if (!guard)
                           return;
                       // Cleared on every answer, a closed box included, so that the next close
                       // asks again. It comes before drop(), after which the window is not
                       // touched, so drop() may destroy it.
                       guard->setProperty(asking, false);
                       if (answer == QMessageBox::Yes)
                           drop();
                   });
}

// The strings are taken by value because the coroutine frame then keeps them across the wait,
// where a reference could dangle.
QCoro::Task<MessageBox::Button> MessageBox::standard(QMessageBox::Icon icon, QWidget *parent, QString title,
                                                     QString text, Buttons buttons, Button defaultButton)
{
    if (dialogseam::isTestMode()) {
        const std::optional<Answer> answer = takeAnswer({ title, text, defaultButtonFor(buttons, defaultButton), -1 });
        if (!answer)
            co_return QMessageBox::NoButton;
        const Button *button = std::get_if<Button>(&*answer);
        // A queued choice index fails here as well: get_if gives null when the variant holds an
        // int.
        if (!button || !buttons.testFlag(*button)) {
            dialogseam::reportUnanswered(u"The answer queued for the message box \""_s + title
                                         + u"\" is not one of its buttons"_s);
            co_return QMessageBox::NoButton;
        }
        co_return *button;
    }

    QPointer<QMessageBox> box = new FramedMessageBox(icon, title, text, buttons, parent);
    if (const Button chosenDefault = defaultButtonFor(buttons, defaultButton); chosenDefault != QMessageBox::NoButton)
        box->setDefaultButton(chosenDefault);
    const bool finished = co_await dialogseam::openAndWait(box);
    // The box can be deleted with its parent during the wait, so the guarded pointer is tested
    // before anything is read from it.
    if (!finished || !box)
        co_return QMessageBox::NoButton;
    const Button chosen = box->standardButton(box->clickedButton());
    box->deleteLater();
    co_return chosen;
}

MessageBox::Button MessageBox::defaultButtonFor(Buttons buttons, Button wanted)
{
    if (wanted != QMessageBox::NoButton)
        return wanted;
    // Cancel is tried first: Yes | No | Cancel gives Cancel, Yes | No gives No, and Ok alone falls
    // through to NoButton.
    for (const Button safe : { QMessageBox::Cancel, QMessageBox::No }) {
        if (buttons.testFlag(safe))
            return safe;
    }
    return QMessageBox::NoButton;
}

QCoro::Task<int> MessageBox::choice(QWidget *parent, QString title, QString text, QStringList buttons, int defaultIndex)
{
    if (dialogseam::isTestMode()) {
        // An index outside the list is recorded as -1, matching the real box, which then sets no
        // default: with three buttons, 3 becomes -1.
        const int shownDefault = defaultIndex >= 0 && defaultIndex < buttons.size() ? defaultIndex : -1;
        const std::optional<Answer> answer = takeAnswer({ title, text, QMessageBox::NoButton, shownDefault });
        if (!answer)
            co_return -1;
        const int *index = std::get_if<int>(&*answer);
        if (!index || *index < 0 || *index >= buttons.size()) {
            dialogseam::reportUnanswered(u"The answer queued for the choice box \""_s + title
                                         + u"\" is not one of its buttons"_s);
            co_return -1;
        }
        co_return *index;
    }

    QPointer<QMessageBox> box = new FramedMessageBox(QMessageBox::Question, title, text, QMessageBox::NoButton, parent);
    QList<QAbstractButton *> made;
    // One role for all keeps the buttons in list order; mixed roles would be rearranged to the
    // platform's button layout.
    for (const QString &label : std::as_const(buttons))
        made << box->addButton(label, QMessageBox::ActionRole);
    if (defaultIndex >= 0 && defaultIndex < made.size())
        box->setDefaultButton(qobject_cast<QPushButton *>(made.at(defaultIndex)));
    const bool finished = co_await dialogseam::openAndWait(box);
    if (!finished || !box)
        co_return -1;
    // made runs parallel to buttons, so the position is the answer. With no clicked button, or one
    // that is not in made, indexOf gives -1, the same as a closed box.
    const int chosen = int(made.indexOf(box->clickedButton()));
    box->deleteLater();
    co_return chosen;
}

void MessageBox::setNextAnswer(Button button)
{
    answers().push_back(button);
}

void MessageBox::setNextChoice(int index)
{
    // Not range-checked here, since the number of buttons is known only once choice() takes the
    // index.
    answers().push_back(index);
}

int MessageBox::pendingAnswers()
{
    // Anything above zero after a test case means that a queued answer was never asked for.
    return int(answers().size());
}

QList<MessageBox::Asked> MessageBox::asked()
{
    return askedBoxes();
}

void MessageBox::clearTestAnswers()
{
    // Both lists last as long as the process, so an answer left here would go to the first box of
    // the next case.
    answers().clear();
    askedBoxes().clear();
}
