#pragma once

#include "util/ViewRef.h"
#include "view/components/AnsiParser.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

#include <qcoro/qcorotask.h>

class QDialog;
class QLabel;
class QPushButton;
class QWidget;

// The dialogs every part of the application asks the user through. Each opens through the dialog seam
// (view/components/DialogSeam.h: dialogseam::openAndWait), so a test answers it with a queued
// dialogseam::DialogAction instead of a click; object names are given below for press(). Texts that
// come from outside (rclone's errors) are shown as plain text. UI thread only.
//
// "Context" is the view a dialog belongs to; the functions without one use the main page
// (ViewRef::mainPage()), else the active window. The functions that answer a QCoro::Task may be
// awaited or left to run: their dialog stays until the user closes it either way.

// One button of a choice dialog ("choiceButton<N>", from 0): pressing it runs the callback, then
// closes the dialog with closeWith when that is set.
struct ButtonAction
{
    QString label;
    std::function<void()> callback;
    std::optional<bool> closeWith;
    // The answer that changes nothing where none only closes the dialog with false (a "Go back" beside a
    // "Discard"): the default button.
    bool safe = false;

    // A button that only closes the dialog with the value.
    static ButtonAction closing(const QString &label, bool value) { return { label, {}, value }; }
};

// A choice among the actions, in list order, on the main page ("choiceDialog"). The title bar carries
// the application icon, the title and, with showCloseButton, a close button ("closeButton") that
// closes with false. A tap outside does nothing, and so does Escape, unless the dialog's one button only
// closes it with false (an OK with nothing to answer), which Escape then does too. Among several buttons the first
// that only closes it with false (Cancel) is the default, or the first named safe. Answers the value the dialog was
// closed with, false when it was closed without one.
QCoro::Task<bool> showChoiceDialog(QString title, QString message, QList<ButtonAction> actions,
                                   bool showCloseButton = false);

// A message with one "OK" button ("okButton") on the main page ("messageDialog"), closed by it or by Escape.
QCoro::Task<> showMessageDialog(QString title, QString message);

// A link under a question's message: its text and the address it opens.
struct DialogLink
{
    QString text;
    QString address;
};

// A question in the standard frame on the context ("questionDialog") with the caller's text buttons, left
// to right ("choiceButton<N>", from 0); a link under the message ("questionLink") opens its address
// through launchURL and leaves the question open. A click outside or Escape closes it without a choice.
// Answers the index of the pressed button, -1 when it was closed without one. A question whose answer destroys
// data names its safe answer (Cancel): that button is the default.
QCoro::Task<int> showQuestionDialog(QWidget *context, QString title, QString message, QStringList buttons,
                                    std::optional<DialogLink> link = std::nullopt, int safeButton = -1);

// A notice with one text button ("alertButton") labelled buttonLabel on the context ("alertDialog");
// the button runs onPressed, when given, and closes it. A click beside it closes it too, without onPressed.
QCoro::Task<> showAlertDialog(QString buttonLabel, QString message, QWidget *context, QString title,
                              std::function<void()> onPressed = {});

// A busy indicator on the main page ("loadingDialog") that only hideLoadingDialog closes. Not shown in
// the dialog seam's test mode (it is still made).
void showLoadingDialog();
// Closes the loading dialog that showLoadingDialog opened last, and nothing else: never an error
// dialog that happens to be on top. Nothing without one.
void hideLoadingDialog();

// "Feature Coming Soon" as a choice dialog with one "OK" button; answers when it is closed.
QCoro::Task<> showFeatureComingSoonDialog(QWidget *context);

// Coloured text (rclone's output through AnsiParser) under the title "Notice", with one "OK" button
// ("okButton"), on the context ("richTextDialog"); a tap outside closes it.
QCoro::Task<> showRichTextDialog(QWidget *context, QList<TextSpan> spans);

// A wrapped label keeps the height its lines need at the width it is given: a dialog's layout asks the label for
// its height once, at the width it guessed, and a later width (a theme's font polished late on a busy machine, the
// window manager's frame, a move onto the screen) would leave it a line short, its last line cut.
void keepWrappedLinesWhole(QLabel *label);

// The dialogs themselves, made but not opened: for the functions above, the GUI's CoreUi, tests and
// pictures of them. The caller owns the dialog.
namespace shareddialogs {

// The title bar of the application's own dialogs ("role" titleBar): the application icon and the title. Its
// layout is a QHBoxLayout that takes more at its end.
QWidget *appTitleBar(const QString &title, QWidget *parent);
QWidget *mainPageContext();
// A text button of the dialogs ("role" textButton): never the default button, a pointing hand.
QPushButton *textButton(const QString &text, const QString &name);
QDialog *makeChoiceDialog(const QString &title, const QString &message, const QList<ButtonAction> &actions,
                          bool showCloseButton, QWidget *parent);
// Opens a choice dialog made by makeChoiceDialog as showChoiceDialog does, answers as it does and deletes it.
QCoro::Task<bool> runChoiceDialog(QDialog *dialog);
QDialog *makeMessageDialog(const QString &title, const QString &message, QWidget *parent);
QDialog *makeQuestionDialog(const QString &title, const QString &message, const QStringList &buttons,
                            const std::optional<DialogLink> &link, QWidget *parent, int safeButton = -1);
QDialog *makeAlertDialog(const QString &buttonLabel, const QString &message, const QString &title,
                         const std::function<void()> &onPressed, QWidget *parent);
QDialog *makeLoadingDialog(QWidget *parent);
QDialog *makeRichTextDialog(const QList<TextSpan> &spans, QWidget *parent);
// "networkErrorDialog": the message, a "Don't show this message again" check box ("dontShowAgain")
// and "OK" ("okButton"), which turns the setting off when the box is checked. A tap outside closes it
// and leaves the setting alone.
QDialog *makeNetworkErrorDialog(const QString &title, const QString &message, QWidget *parent);
// "tooManyOpenFilesDialog": what happened and how to raise this system's limit, "OK" ("okButton").
// The setup guide link shows when a guide address is known (setSetupGuideAddress).
QDialog *makeTooManyOpenFilesDialog(QWidget *parent);
// "dropboxDotFileDialog": rclone's last error and the offer; "No" ("noButton") closes, "Exclude
// dot-files" ("excludeButton") turns the setting on and closes. A tap outside closes it.
QDialog *makeDropboxDotFileDialog(const QString &lastError, QWidget *parent);

// Seen by tests: the application knows no guide address yet, so only a test can show the link. The address
// of the guide to raising the limit of open files; empty (the default) shows no link.
void setSetupGuideAddress(const QString &address);
// The system's name in the too-many-open-files text ("Linux", "Windows", "macOS").
QString systemName();

} // namespace shareddialogs
