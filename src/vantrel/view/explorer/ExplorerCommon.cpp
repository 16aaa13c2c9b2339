// Placeholder until the explorer's shared pieces land.
#include "view/explorer/ExplorerCommon.h"

#include <QMimeData>

namespace {
QList<FileItem> g_items;
bool g_cut = false;
} // namespace

QList<FileItem> CutCopyPaste::items() { return g_items; }
bool CutCopyPaste::isCut() { return g_cut; }
void CutCopyPaste::setItems(const QList<FileItem> &items, bool cut)
{
    g_items = items;
    g_cut = cut;
}
void CutCopyPaste::copyItem(const FileItem &item) { setItems({item}, false); }
void CutCopyPaste::cutItem(const FileItem &item) { setItems({item}, true); }
void CutCopyPaste::clearItems() { setItems({}, false); }

DragTargetNotifier &DragTargetNotifier::instance()
{
    static auto *notifier = new DragTargetNotifier;
    return *notifier;
}
std::optional<FileItem> DragTargetNotifier::target() const { return m_target; }
void DragTargetNotifier::setTarget(const std::optional<FileItem> &target)
{
    m_target = target;
    emit targetChanged();
}

bool checkDropAcceptance(const QList<FileItem> &, const FileItem &) { return false; }
QMimeData *fileItemsMimeData(const QList<FileItem> &) { return new QMimeData; }
QList<FileItem> fileItemsFromMimeData(const QMimeData *) { return {}; }
