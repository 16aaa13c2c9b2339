#pragma once

#include "controller/batch/BatchEditorStep.h"

#include <QList>
#include <QString>

#include <optional>

class AppLocalizations;

// The step editor's tabs, in display order; the value is the index the workspace remembers.
enum class EditorTab { basic = 0, flags = 1, transfer = 2, filters = 3, errorPolicy = 4, output = 5 };

namespace EditorTabX {
QString localizedLabel(EditorTab tab, const AppLocalizations &l10n);
// The tab of a remembered index, or none for an index outside the enumeration.
std::optional<EditorTab> fromIndex(int index);
} // namespace EditorTabX

// The tabs a step offers, in enumeration order: a sleep step only basic; otherwise basic and flags,
// transfer and filters where its operation has them, then error policy and output.
QList<EditorTab> availableEditorTabsFor(const BatchEditorStep &step);

// The tab to open: the remembered one when the step offers it, otherwise basic. The remembered choice
// itself is left alone, so a step that offers it again shows it again.
EditorTab resolveEditorTab(int rememberedIndex, const QList<EditorTab> &offered);

// True for a path on this machine rather than a remote's name: "/", anything starting with "/", a drive
// letter with ":" and a slash or backslash, "~" and anything starting with "~/". False for the empty text.
bool isLocalPath(const QString &text);
