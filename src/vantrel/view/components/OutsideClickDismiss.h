#pragma once

class QDialog;
class QWidget;

// Closes a modal dialog (rejected) when the user clicks beside it on the window it was opened over.
// That window is dimmed by a veil we paint inside it ("dialogBackdrop", a child widget over its content in
// the theme's barrier colour), never by asking the window system for a translucent window, which comes out
// black where no compositor runs. The window is blocked while the dialog is up and receives no clicks of
// its own, so a barrier window belonging to the dialog covers it around the dialog and takes them; the
// barrier is opaque and shows the window's own dimmed picture, kept up to date as the window repaints.
// Both come with the dialog's show and go with its hide; while a dialog opened over this one is up, the
// barrier is blocked too and a click beside does nothing. A dialog without a parent gets neither. UI
// thread only.
void dismissOnOutsideClick(QDialog *dialog);

// The barrier of a dialog while it is shown ("outsideClickBarrier"); null otherwise.
QWidget *outsideClickBarrier(const QDialog *dialog);

// Keeps the keyboard focus in the modal dialog that blocks a window: a window manager that gives the focus
// to the window the user clicks (the blocked one beside the dialog) would leave the user's keys, Escape
// among them, going nowhere until the dialog is clicked again. In the same way, when a window that had the
// focus closes (Escape, a button, a click beside it), the focus goes back to the live window below: the modal
// dialog still up, else the window it was opened over, wherever the window manager would have put it.
// Installed once on the application at start. UI thread only.
void keepFocusInModalDialogs();
