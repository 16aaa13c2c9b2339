#pragma once

#include <QString>

#include <functional>

#include <qcoro/qcorotask.h>

class QDialog;

// What the dialog seams (MessageBox, FilePicker) share, so that views can be tested without clicking.
// Normally each seam shows a real dialog. In test mode none is shown: each takes the next answer a
// test queued, and one that finds none reports itself to the test's handler and gets the answer of a
// dialog closed without a choice, so nothing waits for a click that never comes. UI thread only.
namespace dialogseam {

// Turns test mode on with the handler of dialogs that find no answer (or an answer that does not fit
// them); an empty function turns it off. Either way every queued answer is dropped.
void setTestMode(std::function<void(const QString &problem)> onUnanswered);
bool isTestMode();
// Called by a seam whose dialog finds no fitting answer in test mode.
void reportUnanswered(const QString &problem);

// Opens the dialog (open(): modal to its window, no nested event loop) and waits until it finishes.
// Answers false when it went away first (deleted with its parent); the caller deletes it otherwise.
QCoro::Task<bool> openAndWait(QDialog *dialog);

} // namespace dialogseam
