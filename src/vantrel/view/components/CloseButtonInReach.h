#pragma once

class QAbstractButton;
class QDialog;

// Keeps the close button of a window in reach while a modal dialog over that window is shown. The window system
// hands a window that a modal dialog blocks no clicks at all, so a small window belonging to the dialog (which the
// dialog does not block) lies over the button while the dialog is up, looks like it and takes its clicks: a click
// there closes the dialog (rejected) and then clicks the button, which closes the window the way it always does.
// The stand-in comes with the dialog's show, follows the button and goes with the dialog's hide. UI thread only.
void keepCloseButtonInReach(QDialog *dialog, QAbstractButton *closeButton);
