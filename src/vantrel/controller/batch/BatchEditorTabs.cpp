/*
 * Works out which tabs the step editor shows for a step and which one opens. The offered list
 * follows from the step's type and its catalogue entry, and a remembered index is then checked
 * against that list, so a number that no longer fits falls back to basic. The path test at the end
 * is independent of the tabs and judges the text alone, without looking at the disk.
 */
#include "controller/batch/BatchEditorTabs.h"

#include "controller/batch/BatchOperationCatalogue.h"
#include "l10n/AppLocalizations.h"

namespace EditorTabX {

QString localizedLabel(EditorTab tab, const AppLocalizations &l10n)
{
    switch (tab) {
    case EditorTab::basic:
        return l10n.batchTabBasic();
    case EditorTab::flags:
        return l10n.batchFlags();
    case EditorTab::transfer:
        return l10n.batchTabTransfer();
    case EditorTab::filters:
        return l10n.batchTabFilters();
    case EditorTab::errorPolicy:
        return l10n.batchTabErrorPolicy();
    case EditorTab::output:
        return l10n.batchTabOutput();
    }
    return {};
}

std::optional<EditorTab> fromIndex(int index)
{
    // The upper bound is the last enumerator: a tab added after output is refused here until the
    // bound moves to it.
    if (index < 0 || index > static_cast<int>(EditorTab::output))
        return std::nullopt;
    return static_cast<EditorTab>(index);
}

} // namespace EditorTabX

QList<EditorTab> availableEditorTabsFor(const BatchEditorStep &step)
{
    if (step.type == BatchStepType::sleep)
        return { EditorTab::basic };
    const OperationMeta &meta = BatchCatalogue::operation(step.type);
    QList<EditorTab> tabs { EditorTab::basic, EditorTab::flags };
    if (meta.hasTransferTab)
        tabs << EditorTab::transfer;
    if (meta.hasFiltersTab)
        tabs << EditorTab::filters;
    tabs << EditorTab::errorPolicy << EditorTab::output;
    return tabs;
}

EditorTab resolveEditorTab(int rememberedIndex, const QList<EditorTab> &offered)
{
    const std::optional<EditorTab> remembered = EditorTabX::fromIndex(rememberedIndex);
    if (remembered && offered.contains(*remembered))
        return *remembered;
    return EditorTab::basic;
}

bool isLocalPath(const QString &text)
{
    if (text.startsWith(u'/') || text == u"~" || text.startsWith(u"~/"))
        return true;
    // The size test guards the indexing. "C:/data" is local, while "C:" and "C:data" are not.
    if (text.size() >= 3 && text[1] == u':' && (text[2] == u'/' || text[2] == u'\\')) {
        const QChar letter = text[0];
        return (letter >= u'A' && letter <= u'Z') || (letter >= u'a' && letter <= u'z');
    }
    return false;
}
