#pragma once

#include <QList>
#include <QString>

struct BatchEditorStep;

// The rclone command lines that correspond to batch editor steps: the workspace's preview and the
// commands of the exported shell script. Text only, never run. Every value taken from a step is one
// single-quoted shell word, so that a path, a pattern or a name never runs as shell code when the text
// is pasted into a terminal or run as a script.
namespace BatchCommandLine {

// The text as one single-quoted shell word.
QString shellQuote(const QString &text);
// The text as it is when it holds only characters a shell leaves alone, else single-quoted.
QString shellWord(const QString &text);
// One line of text for a comment or a message: line breaks become spaces.
QString singleLine(const QString &text);

// One rclone path argument from a remote and a path.
QString joinRemotePath(const QString &remote, const QString &path);
// The command of one step: one line, or two joined by a backslash continuation; no final line break.
QString buildStepCommand(const BatchEditorStep &step);
// Every step's comment, command and error policy, numbered from 1.
QString buildCliPreview(const QList<BatchEditorStep> &steps);

} // namespace BatchCommandLine
