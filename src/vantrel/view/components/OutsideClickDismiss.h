#pragma once

class QDialog;
class QWidget;

// Closes a modal dialog (rejected) when the user clicks beside it on the window it was opened over.
// That window is blocked while the dialog is up and receives no clicks of its own, so a barrier window
// belonging to the dialog covers it around the dialog (shaded in the theme's barrier colour) and takes
// them. The barrier comes with the dialog's show and goes with its hide; while a dialog opened over this
// one is up, the barrier is blocked too and a click beside does nothing. A dialog without a parent gets
// no barrier. UI thread only.
void dismissOnOutsideClick(QDialog *dialog);

// The barrier of a dialog while it is shown ("outsideClickBarrier"); null otherwise.
QWidget *outsideClickBarrier(const QDialog *dialog);
