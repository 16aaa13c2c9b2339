/*
 * Builds the app's shared dialogs and runs most of them as coroutines. The make functions only
 * assemble a dialog and connect its buttons; the show functions hand it to
 * dialogseam::openAndWait, read the answer when the wait ends and schedule its deletion. Answers
 * travel as dynamic properties on the dialog: a bool for a choice, a button index for a question.
 * The loading dialog goes another way: it is opened without waiting, remembered in a list that its
 * show and hide share, and deleted once it finishes.
 */
#include "view/components/SharedDialogs.h"

#include "controller/settings/SettingsController.h"
#include "l10n/AppLocalizations.h"
#include "util/AppLog.h"
#include "view/components/AppIcons.h"
#include "view/components/AppTheme.h"
#include "view/components/BusyIndicator.h"
#include "view/components/CustomDialog.h"
#include "view/components/CustomFilledButton.h"
#include "view/components/DialogSeam.h"
#include "view/components/OutsideClickDismiss.h"
#include "view/components/UrlLauncher.h"

#include <QApplication>
#include <QCheckBox>
#include <QDesktopServices>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>

using namespace Qt::Literals::StringLiterals;

namespace {

// Upper bound in pixels for a message label; the rich text dialog also limits its scroll area by
// it.
constexpr int messageMaxWidth = 520;
// Wrapped messages would otherwise make narrow, tall dialogs.
constexpr int messageMinWidth = 380;
// Set by TitleBarDialog::closeWith and read by choiceResult. A property that was never set reads
// as false, so a dialog closed without an answer counts as a no.
const char *const choiceResultProperty = "choiceResult";
// The index of the pressed question button. Index 0 is a real answer, so the reader has to test
// that the property is set at all.
const char *const questionAnswerProperty = "questionAnswer";

// The one copy that setSetupGuideAddress writes and makeTooManyOpenFilesDialog reads. It starts
// empty, and while it is empty that dialog shows no guide link.
QString &setupGuideAddress()
{
    static QString address;
    return address;
}

// The loading dialogs in the order they were shown. An entry turns null when its dialog is
// deleted, for example together with its parent, and hideLoadingDialog skips it.
QList<QPointer<QDialog>> &loadingDialogs()
{
    static QList<QPointer<QDialog>> dialogs;
    return dialogs;
}

const AppLocalizations *textsFor(QWidget *context)
{
    return AppLocalizations::of(context);
}

// Behind keepWrappedLinesWhole: the label's height follows each width and font it is given.
class WrappedLinesHeight : public QObject
{
public:
    // The label is the parent, so the filter is deleted with it and nobody else has to keep a
    // pointer.
    explicit WrappedLinesHeight(QLabel *label)
        : QObject(label)
    {
        label->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Resize || event->type() == QEvent::FontChange) {
            // The filter is installed on its label alone, so the watched object is always a
            // QLabel.
            auto *label = static_cast<QLabel *>(watched);
            // heightForWidth answers -1 where the height does not depend on the width, hence the
            // test for a positive value. Setting the minimum height can resize the label and lead
            // back here; the comparison with the present minimum ends that round as soon as the
            // height fits.
            const int needed = label->heightForWidth(label->width());
            if (needed > 0 && label->minimumHeight() != needed)
                label->setMinimumHeight(needed);
        }
        // The filter only watches: the label still has to handle the event itself.
        return false;
    }
};

// Plain text keeps markup in a message, such as "<b>" inside an error text, visible as typed
// instead of being interpreted. The label has no parent yet; the layout it is added to provides
// one.
QLabel *plainLabel(const QString &text, const QString &role)
{
    auto *label = new QLabel(text);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setProperty("role", role);
    label->setMinimumWidth(messageMinWidth);
    label->setMaximumWidth(messageMaxWidth);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    keepWrappedLinesWhole(label);
    return label;
}

// The pixmap is requested for the application's device pixel ratio, while the label's fixed size
// is in logical pixels.
QLabel *iconLabel(const QString &icon, int size, const QColor &colour)
{
    auto *label = new QLabel;
    label->setObjectName(u"titleIcon"_s);
    label->setPixmap(AppIcons::pixmap(icon, size, colour, qApp->devicePixelRatio()));
    label->setFixedSize(size, size);
    return label;
}

// A title row of an icon and the title text.
QWidget *iconTitle(QLabel *icon, int gap, const QString &text, const QString &role)
{
    auto *row = new QWidget;
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(gap);
    layout->addWidget(icon);
    auto *title = new QLabel(text);
    title->setObjectName(u"dialogTitle"_s);
    title->setTextFormat(Qt::PlainText);
    title->setProperty("role", role);
    layout->addWidget(title, 1);
    return row;
}

// The frame of the choice and message dialogs: their own title bar, square corners.
class TitleBarDialog : public QDialog
{
public:
    TitleBarDialog(const QString &title, const QString &message, bool closeButton, QWidget *parent)
        : QDialog(parent)
    {
        makeFramelessDialog(this);
        auto *layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);

        QWidget *bar = shareddialogs::appTitleBar(title, this);
        // The cast relies on appTitleBar giving its bar a QHBoxLayout; the two have to change
        // together.
        auto *barLayout = static_cast<QHBoxLayout *>(bar->layout());
        if (closeButton) {
            auto *close = new QToolButton(bar);
            close->setObjectName(u"closeButton"_s);
            close->setProperty("role", u"iconButton"_s);
            close->setIcon(AppIcons::icon(u"close"_s, AppTheme::current().onTitleBar));
            close->setIconSize(QSize(20, 20));
            close->setFixedSize(28, 28);
            close->setCursor(Qt::PointingHandCursor);
            // Same answer as a Cancel button: the dialog ends with false, and no action's callback
            // runs.
            connect(close, &QToolButton::clicked, this, [this] { closeWith(false); });
            barLayout->addWidget(close);
        }
        layout->addWidget(bar);

        auto *text = plainLabel(message, u"onSecondary"_s);
        text->setObjectName(u"dialogMessage"_s);
        auto *content = new QVBoxLayout;
        content->setContentsMargins(23, 20, 23, 20);
        content->addWidget(text);
        layout->addLayout(content);

        m_actions = new QHBoxLayout;
        m_actions->setContentsMargins(23, 0, 23, 20);
        m_actions->setSpacing(8);
        // The stretch comes before the buttons, so they gather at the right edge in the order they
        // are added.
        m_actions->addStretch();
        layout->addLayout(m_actions);
        setMinimumWidth(360);
    }

    void addAction(QWidget *button) { m_actions->addWidget(button); }
    // What Escape does: nothing unless the dialog's one button has nothing to answer but that it was seen.
    void setEscapeAction(std::function<void()> action) { m_escape = std::move(action); }

    // The answer is stored before accept() ends the dialog, because run() reads it after the wait.
    // A false answer goes through accept() as well, so the property and not the dialog's result
    // code tells yes from no.
    void closeWith(bool value)
    {
        setProperty(choiceResultProperty, value);
        accept();
    }

protected:
    void paintEvent(QPaintEvent *) override { paintDialogBody(this, AppTheme::current().surface, 0, QColor()); }
    void keyPressEvent(QKeyEvent *event) override
    {
        // Only the dialog's own buttons close it, or Escape where it does what the one button does.
        if (event->key() == Qt::Key_Escape) {
            if (m_escape)
                m_escape();
            // Returning keeps the key from QDialog, whose own handling of Escape would reject the
            // dialog.
            return;
        }
        QDialog::keyPressEvent(event);
    }

private:
    QHBoxLayout *m_actions = nullptr;
    std::function<void()> m_escape;
};

// A frameless box that holds nothing but a spinner. It has no buttons of its own;
// hideLoadingDialog ends it.
class LoadingDialog : public QDialog
{
public:
    explicit LoadingDialog(QWidget *parent)
        : QDialog(parent)
    {
        makeFramelessDialog(this);
        setObjectName(u"loadingDialog"_s);
        auto *layout = new QHBoxLayout(this);
        layout->setContentsMargins(16, 16, 16, 16);
        layout->addWidget(new BusyIndicator(40, 4, this), 0, Qt::AlignCenter);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        paintDialogBody(this, AppTheme::current().surface, CustomDialog::cornerRadius, QColor());
    }
    void keyPressEvent(QKeyEvent *event) override
    {
        // Escape is dropped, since QDialog would reject the dialog on it while the work it stands
        // for goes on.
        if (event->key() != Qt::Key_Escape)
            QDialog::keyPressEvent(event);
    }
};

bool choiceResult(QDialog *dialog)
{
    return dialog->property(choiceResultProperty).toBool();
}

// Opens the dialog through the seam, waits, deletes it; answers its choice result.
QCoro::Task<bool> run(QDialog *dialog)
{
    // The dialog can be deleted during the wait, for instance along with its parent window. The
    // guard is then null, there is no property left to read, and the answer is false.
    QPointer<QDialog> guard(dialog);
    const bool finished = co_await dialogseam::openAndWait(dialog);
    if (!guard)
        co_return false;
    // Both are needed for a yes: a wait that did not finish gives false whatever the property
    // holds.
    const bool result = finished && choiceResult(guard);
    // Deletion is left to the event loop, so that a handler of the dialog still on the call stack
    // can return first.
    guard->deleteLater();
    co_return result;
}

} // namespace

// Each call installs another filter, so one call per label is enough. The filter belongs to the
// label and needs no clean-up.
void keepWrappedLinesWhole(QLabel *label)
{
    new WrappedLinesHeight(label);
}

namespace shareddialogs {

QPushButton *textButton(const QString &text, const QString &name)
{
    auto *button = new QPushButton(text);
    button->setObjectName(name);
    button->setProperty("role", u"textButton"_s);
    // Push buttons inside a QDialog are auto-default unless told otherwise, and Enter could then
    // press one that nobody chose. A dialog that wants a default names it, as makeQuestionDialog
    // does with safeButton.
    button->setAutoDefault(false);
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

QWidget *appTitleBar(const QString &title, QWidget *parent)
{
    auto *bar = new QWidget(parent);
    bar->setObjectName(u"titleBar"_s);
    bar->setProperty("role", u"titleBar"_s);
    bar->setAttribute(Qt::WA_StyledBackground);
    // The title is the last item and takes all spare width. TitleBarDialog depends on this: the
    // close button it appends to the row lands at the right edge.
    auto *row = new QHBoxLayout(bar);
    row->setContentsMargins(23, 16, 23, 16);
    row->setSpacing(0);
    auto *icon = new QLabel(bar);
    icon->setPixmap(AppIcons::appIcon(30, qApp->devicePixelRatio()));
    icon->setFixedSize(30, 30);
    row->addWidget(icon);
    row->addSpacing(10);
    auto *titleLabel = new QLabel(title, bar);
    titleLabel->setObjectName(u"dialogTitle"_s);
    titleLabel->setTextFormat(Qt::PlainText);
    titleLabel->setProperty("role", u"titleBarTitle"_s);
    row->addWidget(titleLabel, 1);
    return bar;
}

// The parent for dialogs whose caller names none. The cast gives null when there is no main page
// view or it is not a widget; the active window then stands in, which is itself null while no
// window of the application is active.
QWidget *mainPageContext()
{
    if (auto *page = qobject_cast<QWidget *>(ViewRef::mainPage().view()))
        return page;
    return QApplication::activeWindow();
}

// Takes effect for dialogs made afterwards; one already built keeps the text it was given.
void setSetupGuideAddress(const QString &address)
{
    setupGuideAddress() = address;
}

// Decided when the program is compiled. Every target other than macOS and Windows is called Linux
// here.
QString systemName()
{
#if defined(Q_OS_MACOS)
    return u"macOS"_s;
#elif defined(Q_OS_WIN)
    return u"Windows"_s;
#else
    return u"Linux"_s;
#endif
}

// Turns each action into a button whose object name ends in its index, from "choiceButton0" on.
// The dialog is only built here; runChoiceDialog or showChoiceDialog opens it and collects the
// answer.
QDialog *makeChoiceDialog(const QString &title, const QString &message, const QList<ButtonAction> &actions,
                          bool showCloseButton, QWidget *parent)
{
    auto *dialog = new TitleBarDialog(title, message, showCloseButton, parent);
    dialog->setObjectName(u"choiceDialog"_s);
    QPointer<TitleBarDialog> guard(dialog);
    // One action marked safe switches the rule below for the whole dialog: only marked actions can
    // then become the default, and an unmarked Cancel no longer qualifies.
    const bool safeNamed
        = std::any_of(actions.cbegin(), actions.cend(), [](const ButtonAction &action) { return action.safe; });
    bool safeDefaultMade = false;
    for (qsizetype i = 0; i < actions.size(); ++i) {
        const ButtonAction action = actions.at(i);
        // The callback runs while the dialog is still up and may cause its deletion, so the guard
        // is tested afterwards. An action without a closeWith value leaves the dialog open. The
        // action is captured by copy because the list may be gone by the time of the click.
        auto *button = new CustomFilledButton(action.label, [guard, action] {
            if (action.callback)
                action.callback();
            if (guard && action.closeWith)
                guard->closeWith(*action.closeWith);
        });
        button->setObjectName(u"choiceButton"_s + QString::number(i));
        // Among several answers, the one that only closes the dialog with false (Cancel, No) changes nothing: it is
        // the default, so that Enter typed out of habit never deletes or resets; one named safe stands for it.
        const bool safe = safeNamed ? action.safe : !action.callback && action.closeWith == std::optional<bool>(false);
        // With Delete answering true and Cancel answering false, neither marked safe, button 0
        // fails the test and button 1 becomes the default. If several qualify, the first one wins.
        // A lone button is not made the default here.
        if (actions.size() > 1 && safe && !safeDefaultMade) {
            button->setDefault(true);
            safeDefaultMade = true;
        }
        dialog->addAction(button);
    }
    // A lone button that only closes the dialog, answering what closing it otherwise answers, leaves
    // nothing to choose: Escape does the same. A button that does something, or answers yes, stays the way.
    if (actions.size() == 1 && !actions.first().callback && actions.first().closeWith == std::optional<bool>(false))
        dialog->setEscapeAction([guard] {
            if (guard)
                guard->closeWith(false);
        });
    return dialog;
}

// Makes the file's own run() available to callers that built their dialog with a make function.
// The dialog is scheduled for deletion before the answer comes back, so the caller must not use
// the pointer afterwards.
QCoro::Task<bool> runChoiceDialog(QDialog *dialog)
{
    const bool result = co_await run(dialog);
    co_return result;
}

// OK and Escape both accept without storing a choice, so run() answers false for this dialog;
// showMessageDialog ignores that value.
QDialog *makeMessageDialog(const QString &title, const QString &message, QWidget *parent)
{
    auto *dialog = new TitleBarDialog(title, message, false, parent);
    dialog->setObjectName(u"messageDialog"_s);
    auto *ok = new CustomFilledButton(textsFor(parent)->ok(), [dialog] { dialog->accept(); });
    ok->setObjectName(u"okButton"_s);
    dialog->addAction(ok);
    dialog->setEscapeAction([dialog] { dialog->accept(); });
    return dialog;
}

QDialog *makeQuestionDialog(const QString &title, const QString &message, const QStringList &buttons,
                            const std::optional<DialogLink> &link, QWidget *parent, int safeButton)
{
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    QLabel *text = plainLabel(message, u"onSecondary"_s);
    text->setObjectName(u"dialogMessage"_s);
    column->addWidget(text);
    if (link) {
        auto *label = new QLabel(content);
        label->setObjectName(u"questionLink"_s);
        label->setTextFormat(Qt::RichText);
        // Address and link text are escaped so that a quote or "<" in them cannot break out of the
        // tag. All three values go into one arg() call, which fills the markers in a single pass:
        // a "%2F" inside an address is not mistaken for marker %2.
        label->setText(u"<a href=\"%1\" style=\"color:%2\">%3</a>"_s.arg(
            link->address.toHtmlEscaped(), AppTheme::current().link.name(), link->text.toHtmlEscaped()));
        label->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
        // With this switched on, QLabel would open the link itself and not emit linkActivated, and
        // launchURL would be bypassed.
        label->setOpenExternalLinks(false);
        label->setCursor(Qt::PointingHandCursor);
        // Opens the address captured here, not the one the signal carries. Following the link does
        // not answer the question, so the dialog stays up.
        QObject::connect(label, &QLabel::linkActivated, label,
                         [address = link->address](const QString &) { launchURL(address); });
        column->addWidget(label);
    }
    QList<QWidget *> made;
    // The position in the list is also the answer: buttons { "Keep", "Replace" } give 0 and 1.
    for (qsizetype i = 0; i < buttons.size(); ++i)
        made << textButton(buttons.at(i), u"choiceButton"_s + QString::number(i));
    auto *dialog = new CustomDialog(CustomDialog::titleLabel(title), content, made, std::nullopt, parent);
    dialog->setObjectName(u"questionDialog"_s);
    // An index outside the list, such as -1, sets no default button here.
    if (safeButton >= 0 && safeButton < made.size())
        static_cast<QPushButton *>(made.at(safeButton))->setDefault(true);
    // The connections are made in a second pass because the buttons have to exist before the
    // dialog, and the handlers need the dialog. The index is stored before accept(), since
    // showQuestionDialog reads it after the wait.
    for (qsizetype i = 0; i < made.size(); ++i) {
        QObject::connect(static_cast<QPushButton *>(made.at(i)), &QPushButton::clicked, dialog, [dialog, i] {
            dialog->setProperty(questionAnswerProperty, int(i));
            dialog->accept();
        });
    }
    // A click beside the dialog rejects it, which showQuestionDialog reports as -1.
    dismissOnOutsideClick(dialog);
    return dialog;
}

QDialog *makeAlertDialog(const QString &buttonLabel, const QString &message, const QString &title,
                         const std::function<void()> &onPressed, QWidget *parent)
{
    auto *button = textButton(buttonLabel, u"alertButton"_s);
    auto *dialog = new CustomDialog(CustomDialog::titleLabel(title), plainLabel(message, u"onSecondary"_s), { button },
                                    std::nullopt, parent);
    dialog->setObjectName(u"alertDialog"_s);
    // The action runs first, with the dialog still open, and may delete it; the guard then skips
    // accept(). An empty onPressed just closes the dialog.
    QObject::connect(button, &QPushButton::clicked, dialog, [dialog, onPressed] {
        QPointer<QDialog> guard(dialog);
        if (onPressed)
            onPressed();
        if (guard)
            guard->accept();
    });
    // A click beside it closes it without the button's action: the user did not press it.
    dismissOnOutsideClick(dialog);
    return dialog;
}

QDialog *makeLoadingDialog(QWidget *parent)
{
    return new LoadingDialog(parent);
}

// Shows formatted text that may be long: the dialog grows with the text up to a limit, and beyond
// that the text scrolls vertically.
QDialog *makeRichTextDialog(const QList<TextSpan> &spans, QWidget *parent)
{
    const AppLocalizations *texts = textsFor(parent);
    auto *text = new QLabel;
    text->setObjectName(u"richText"_s);
    text->setTextFormat(Qt::RichText);
    text->setWordWrap(true);
    text->setProperty("role", u"onSecondary"_s);
    text->setTextInteractionFlags(Qt::TextSelectableByMouse);
    text->setText(spansToHtml(spans));
    text->setMaximumWidth(messageMaxWidth);
    auto *scroll = new QScrollArea;
    scroll->setWidget(text);
    // The label follows the width of the scroll area, so its lines wrap again when the dialog is
    // resized.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    // Has to come after setWidget, which turns the widget's own background filling on. With it off
    // here and on the viewport, the dialog's body shows behind the text.
    text->setAutoFillBackground(false);
    text->adjustSize();
    // The 4 pixels are room added beside the text, and the height below is computed without them.
    // A text 700 wide gives min(520, 700) + 4 = 524 and is measured at 520; if it needs 900 in
    // height there, the area asks for 420 and scrolls, while one that needs 150 gets 150.
    scroll->setMinimumWidth(qMin(messageMaxWidth, text->sizeHint().width()) + 4);
    scroll->setMinimumHeight(qMin(420, text->heightForWidth(scroll->minimumWidth() - 4)));
    auto *ok = textButton(texts->ok(), u"okButton"_s);
    auto *dialog = new CustomDialog(CustomDialog::titleLabel(texts->notice()), scroll, { ok }, std::nullopt, parent);
    dialog->setObjectName(u"richTextDialog"_s);
    QObject::connect(ok, &QPushButton::clicked, dialog, &QDialog::accept);
    return dialog;
}

QDialog *makeNetworkErrorDialog(const QString &title, const QString &message, QWidget *parent)
{
    const AppLocalizations *texts = textsFor(parent);
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto *text = plainLabel(message, u"onSecondary"_s);
    text->setObjectName(u"dialogMessage"_s);
    column->addWidget(text);
    column->addSpacing(16);
    // The check box carries its own text, so a tap on the text toggles the mark too.
    auto *dontShow = new QCheckBox(texts->dontShowMsgAgain());
    dontShow->setObjectName(u"dontShowAgain"_s);
    dontShow->setProperty("role", u"onSecondary"_s);
    column->addWidget(dontShow);

    auto *ok = new QPushButton(texts->ok());
    ok->setObjectName(u"okButton"_s);
    ok->setProperty("role", u"raisedButton"_s);
    // Keeps QDialog from choosing this button for Enter by itself.
    ok->setAutoDefault(false);
    auto *dialog = new CustomDialog(CustomDialog::titleLabel(title), content, { ok }, std::nullopt, parent);
    dialog->setObjectName(u"networkErrorDialog"_s);
    dialog->setContentPadding(QMargins(28, 25, 28, 10));
    // The check box is read at the moment of the click, so a mark set and removed again changes
    // nothing. An unticked box leaves the setting as it is and does not switch it on.
    QObject::connect(ok, &QPushButton::clicked, dialog, [dialog, dontShow] {
        // Only OK changes the setting; leaving the dialog otherwise keeps it on.
        if (dontShow->isChecked())
            SettingsController::instance().updateShowNetworkErrorDialog(false);
        dialog->accept();
    });
    return dialog;
}

QDialog *makeTooManyOpenFilesDialog(QWidget *parent)
{
    const AppTheme &theme = AppTheme::current();
    QList<TextSpan> spans {
        { u"Vantrel couldn't continue because your system's file handle limit was reached.\n\n"_s, theme.onSecondary,
          QColor(), false, QString() },
        { u"You can fix this by increasing the "_s + systemName() + u" file handle limit."_s, theme.onSecondary,
          QColor(), false, QString() },
    };
    // Without a configured address the text ends after the advice, and there is no link to
    // activate.
    if (!setupGuideAddress().isEmpty()) {
        spans.append({ u"\n\n"_s, theme.onSecondary, QColor(), false, QString() });
        spans.append({ u"View Setup Guide"_s, theme.link, QColor(), true, setupGuideAddress() });
    }
    auto *text = new QLabel;
    text->setObjectName(u"dialogMessage"_s);
    text->setTextFormat(Qt::RichText);
    text->setWordWrap(true);
    text->setMinimumWidth(messageMinWidth);
    text->setMaximumWidth(messageMaxWidth);
    text->setProperty("role", u"largeBody"_s);
    text->setText(spansToHtml(spans));
    text->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::TextSelectableByMouse);
    keepWrappedLinesWhole(text);
    // The address comes from the activated link itself. A failure to open it is only logged, and
    // the dialog stays open either way.
    QObject::connect(text, &QLabel::linkActivated, text, [](const QString &address) {
        if (!QDesktopServices::openUrl(QUrl(address)))
            appLogError(u"Could not launch "_s + address);
    });

    auto *ok = textButton(u"OK"_s, u"okButton"_s);
    auto *dialog = new CustomDialog(
        iconTitle(iconLabel(u"warning"_s, 30, theme.warning), 10, u"Too many open files"_s, u"sharedDialogTitleBold"_s),
        text, { ok }, std::nullopt, parent);
    dialog->setObjectName(u"tooManyOpenFilesDialog"_s);
    dialog->setDismissible(false);
    QObject::connect(ok, &QPushButton::clicked, dialog, &QDialog::accept);
    return dialog;
}

// Asks whether dot-files should be left out of Dropbox uploads. The answer is the dialog's result
// code, accepted or rejected: no choice property is set, so run() would give false for either
// button.
QDialog *makeDropboxDotFileDialog(const QString &lastError, QWidget *parent)
{
    const AppTheme &theme = AppTheme::current();
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto *error = plainLabel(u"Error: "_s + lastError, u"onSurfaceVariant"_s);
    error->setObjectName(u"lastError"_s);
    column->addWidget(error);
    column->addSpacing(14);
    column->addWidget(plainLabel(u"Dropbox does not allow uploading files that start with a dot (e.g., .DS_Store, "
                                 u".Thumbs.db).\n\nWould you like to automatically exclude dot-files when uploading to "
                                 u"Dropbox?"_s,
                                 u"onSurface"_s));

    auto *no = textButton(u"No"_s, u"noButton"_s);
    // Created with an empty action because the dialog it has to close does not exist yet; the
    // click is connected further down.
    auto *exclude = new CustomFilledButton(u"Exclude dot-files"_s, {});
    exclude->setObjectName(u"excludeButton"_s);
    auto *dialog = new CustomDialog(
        iconTitle(iconLabel(u"warning"_s, 24, theme.error), 8, u"Dropbox Upload Error"_s, u"sharedDialogTitle"_s),
        content, { no, exclude }, std::nullopt, parent);
    dialog->setObjectName(u"dropboxDotFileDialog"_s);
    // Rejects without touching the setting, so the question can be asked again.
    QObject::connect(no, &QPushButton::clicked, dialog, &QDialog::reject);
    // The setting is updated before accept(), so it already holds when code waiting for the dialog
    // goes on.
    QObject::connect(exclude, &QPushButton::clicked, dialog, [dialog] {
        SettingsController::instance().updateDropboxExcludeDotFiles(true);
        dialog->accept();
    });
    return dialog;
}

} // namespace shareddialogs

// The arguments are taken by value because a coroutine can outlive the caller's own copies once it
// is suspended. The answer is false when the dialog is closed without a choice or deleted during
// the wait.
QCoro::Task<bool> showChoiceDialog(QString title, QString message, QList<ButtonAction> actions, bool showCloseButton)
{
    QDialog *dialog
        = shareddialogs::makeChoiceDialog(title, message, actions, showCloseButton, shareddialogs::mainPageContext());
    const bool result = co_await run(dialog);
    co_return result;
}

QCoro::Task<> showMessageDialog(QString title, QString message)
{
    QDialog *dialog = shareddialogs::makeMessageDialog(title, message, shareddialogs::mainPageContext());
    co_await run(dialog);
}

// Answers the index of the pressed button, or -1 when the dialog was dismissed, deleted during the
// wait or did not finish. It repeats the steps of run() because that one can only return a bool.
QCoro::Task<int> showQuestionDialog(QWidget *context, QString title, QString message, QStringList buttons,
                                    std::optional<DialogLink> link, int safeButton)
{
    QPointer<QDialog> dialog = shareddialogs::makeQuestionDialog(title, message, buttons, link, context, safeButton);
    const bool finished = co_await dialogseam::openAndWait(dialog);
    if (!dialog)
        co_return -1;
    const QVariant answer = dialog->property(questionAnswerProperty);
    // The validity test matters because an unset property would convert to 0, the same as a press
    // on the first button.
    const bool accepted = finished && dialog->result() == QDialog::Accepted && answer.isValid();
    dialog->deleteLater();
    co_return accepted ? answer.toInt() : -1;
}

// The button's action runs inside the click, before this coroutine resumes. The caller is not told
// whether the button was pressed or the dialog dismissed; onPressed is the only sign of a press.
QCoro::Task<> showAlertDialog(QString buttonLabel, QString message, QWidget *context, QString title,
                              std::function<void()> onPressed)
{
    QDialog *dialog = shareddialogs::makeAlertDialog(buttonLabel, message, title, onPressed, context);
    co_await run(dialog);
}

void showLoadingDialog()
{
    QDialog *dialog = shareddialogs::makeLoadingDialog(shareddialogs::mainPageContext());
    // Recorded before it is opened, and in test mode too, where it is never opened, so
    // hideLoadingDialog finds it in both cases.
    loadingDialogs().append(dialog);
    // Nobody waits for this dialog, so its own finish triggers the deletion, which also turns its
    // list entry null.
    QObject::connect(dialog, &QDialog::finished, dialog, &QObject::deleteLater);
    // open() returns at once, so the caller can carry on with its work while the spinner is up.
    if (!dialogseam::isTestMode())
        dialog->open();
}

// Ends the most recently shown dialog that still exists, and only that one. With A and B shown and
// B already deleted, one call drops B's empty entry and closes A. On an empty list it does
// nothing.
void hideLoadingDialog()
{
    auto &dialogs = loadingDialogs();
    while (!dialogs.isEmpty()) {
        QPointer<QDialog> last = dialogs.takeLast();
        if (last) {
            // done() emits finished, and the connection made in showLoadingDialog then deletes the
            // dialog.
            last->done(QDialog::Rejected);
            return;
        }
    }
}

QCoro::Task<> showFeatureComingSoonDialog(QWidget *context)
{
    const AppLocalizations *texts = AppLocalizations::of(context);
    const QList<ButtonAction> actions { ButtonAction::closing(texts->ok(), false) };
    co_await showChoiceDialog(texts->featureComing(), texts->featureComingDescription(), actions);
}

QCoro::Task<> showRichTextDialog(QWidget *context, QList<TextSpan> spans)
{
    // A null context is allowed here: the main page, or failing that the active window, becomes
    // the parent and the source of the texts.
    QDialog *dialog = shareddialogs::makeRichTextDialog(spans, context ? context : shareddialogs::mainPageContext());
    co_await run(dialog);
}
