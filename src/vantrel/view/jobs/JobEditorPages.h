#pragma once

#include "controller/jobs/JobEditorState.h"

#include <QString>

#include <functional>

class QWidget;

// The setup, storage and advanced pages of the job editor. Each is drawn from the editor's state and
// writes every change back into it; changed() asks the editor to redraw (text fields do not ask, so
// typing keeps its place).
namespace jobeditorpages {

// The characters a job name may hold (letters, digits, "_", "-", spaces and parentheses), and at most 80
// of them.
QString filterJobName(const QString &typed);

QWidget *buildSetupPage(QWidget *parent, JobEditorState &state, std::function<void()> changed);
QWidget *buildStoragePage(QWidget *parent, JobEditorState &state, std::function<void()> changed);
QWidget *buildAdvancedPage(QWidget *parent, JobEditorState &state, std::function<void()> changed);

// The up and down arrows of a number field: the text as a whole number plus step; unchanged when it
// is not one.
QString stepNumberText(const QString &text, int step);

} // namespace jobeditorpages
