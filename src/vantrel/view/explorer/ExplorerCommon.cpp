/*
 * Keeps the state the explorer's views share within the process, and decides where dragged items
 * may land and whether they move. The shared state is the clipboard list with its cut flag, the
 * folder under the current drag, and a record of the last drag. A drag's data carries only a tag
 * while its items stay in that record, so a drop finds them until the next drag begins. The
 * clipboard keys only set requests, which the views answer later. Nothing here is locked, so it
 * belongs to the GUI thread.
 */
#include "view/explorer/ExplorerCommon.h"

#include "controller/state/CopyCutPasteStateNotifier.h"
#include "model/RemoteItem.h"
#include "util/RemotePath.h"
#include "view/components/ShellKeys.h"
#include "view/explorer/ExplorerHandlers.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QMimeData>
#include <QUrl>

using namespace Qt::Literals::StringLiterals;

namespace {

// The drag's own data names this process and the drag, so a drop from another process or an old drag
// finds nothing.
const QString kItemsMimeType = u"application/x-vantrel-file-items"_s;

// One clipboard for all tabs and views. The cut flag means something only while the list has
// items.
QList<FileItem> g_items;
bool g_cut = false;

struct DragRecord
{
    // Counts the drags from 1; 0 means that there has been none yet.
    quint64 serial = 0;
    QList<FileItem> items;
};

DragRecord &lastDrag()
{
    static DragRecord record;
    return record;
}

bool sameTarget(const std::optional<FileItem> &a, const std::optional<FileItem> &b)
{
    if (a.has_value() != b.has_value())
        return false;
    if (!a)
        return true;
    // Remotes are compared by content when both are set, so two separate copies of one remote
    // count as the same. If either is null, both must be.
    return a->Remote == b->Remote && a->Path == b->Path && a->IsDir == b->IsDir && a->Name == b->Name
        && a->DisplayName == b->DisplayName
        && (a->remoteItem && b->remoteItem ? *a->remoteItem == *b->remoteItem : a->remoteItem == b->remoteItem);
}

// The item's path on this computer, for a file URL; empty for an item of a remote.
QString localPathOf(const FileItem &item)
{
    const QString root = remoteOf(item);
    if (!isLocalFs(root))
        return {};
    // Leading slashes are dropped before joining: with the root "/", both "/home/a" and "home/a"
    // give "/home/a".
    QString below = item.Path;
    while (below.startsWith(u'/'))
        below.remove(0, 1);
    return root + below;
}

} // namespace

QList<FileItem> CutCopyPaste::items()
{
    return g_items;
}

bool CutCopyPaste::isCut()
{
    return g_cut;
}

void CutCopyPaste::setItems(const QList<FileItem> &items, bool cut)
{
    g_items = items;
    g_cut = cut;
}

void CutCopyPaste::copyItem(const FileItem &item)
{
    setItems({ item }, false);
}

void CutCopyPaste::cutItem(const FileItem &item)
{
    setItems({ item }, true);
}

void CutCopyPaste::clearItems()
{
    // A new list: what items() handed out before stays as it was.
    g_items = QList<FileItem>();
    g_cut = false;
}

bool CutCopyPaste::hasItems()
{
    return !g_items.isEmpty();
}

DragTargetNotifier &DragTargetNotifier::instance()
{
    // Made on first use and never deleted, so views torn down late at exit still find it.
    static auto *notifier = new DragTargetNotifier;
    return *notifier;
}

std::optional<FileItem> DragTargetNotifier::target() const
{
    return m_target;
}

void DragTargetNotifier::setTarget(const std::optional<FileItem> &target)
{
    // Setting the same folder again and again during a drag stays silent.
    if (sameTarget(m_target, target))
        return;
    m_target = target;
    Q_EMIT targetChanged();
}

void DragTargetNotifier::endDrag()
{
    // The target goes first, so listeners of dragEnded() already read none. dragEnded() follows
    // even when there was no target and setTarget() stayed silent.
    setTarget(std::nullopt);
    Q_EMIT dragEnded();
}

bool checkDropAcceptance(const QList<FileItem> &dragged, const FileItem &target)
{
    if (!target.IsDir)
        return false;
    if (target.Name == u".."_s || target.Name == u"."_s)
        return false;
    if (isICloud(target))
        return false;
    if (dragged.isEmpty())
        return false;
    // On another remote equal paths mean different places, so the path checks below do not apply.
    // Only the first item is asked, so all dragged items must come from one remote.
    if (remoteOf(dragged.first()) != remoteOf(target))
        return true;
    for (const FileItem &item : dragged) {
        // Onto itself, or where it already is.
        if (item.Path == target.Path)
            return false;
        if (getParentPath(item.Path) == target.Path)
            return false;
        // Into a folder below itself. (A plain text prefix would also refuse "photos2" for "photos"
        // and every folder further down than the items' own: only real descendants are refused.)
        if (item.IsDir && (item.Path.isEmpty() || target.Path.startsWith(item.Path + u"/"_s)))
            return false;
    }
    return true;
}

FileItem dropTargetFolder(const FileItem &target)
{
    if (target.IsDir)
        return target;
    if (target.parent)
        return *target.parent;
    // An item without its folder: the folder is made from its path, on the same remote.
    FileItem folder;
    folder.IsDir = true;
    folder.Path = getParentPath(target.Path);
    // The last part of the path: "a/b" gives "b".
    folder.Name = folder.Path.section(u'/', -1);
    folder.Remote = target.Remote;
    folder.remoteItem = target.remoteItem;
    return folder;
}

bool isDropMove(const FileItem &firstDragged, const FileItem &targetFolder, bool ctrlHeld, bool isKeyPaste, bool isCut)
{
    if (isKeyPaste)
        return isCut;
    const bool sameRemote = remoteOf(firstDragged) == remoteOf(targetFolder);
    // Works as an exclusive or: within one remote, true != false moves, and with Ctrl true != true
    // copies.
    return sameRemote != ctrlHeld;
}

void installExplorerClipboardKeys()
{
    // A second call returns at once; connecting again would handle each key twice.
    static bool installed = false;
    if (installed)
        return;
    installed = true;
    ShellKeys &keys = ShellKeys::instance();
    QObject::connect(&keys, &ShellKeys::clipboardRequested, &keys, [](ShellKeys::Clipboard request) {
        CopyCutPasteStateNotifier &state = CopyCutPasteStateNotifier::instance();
        // The earlier request is dropped first, so that a new key does not add to it.
        state.resetState();
        switch (request) {
        case ShellKeys::Clipboard::copy:
            state.setCopyPressed();
            break;
        case ShellKeys::Clipboard::cut:
            state.setCutPressed();
            break;
        case ShellKeys::Clipboard::paste:
            state.setPastePressed();
            break;
        }
    });
    QObject::connect(&keys, &ShellKeys::clipboardCleared, &keys, [] {
        CutCopyPaste::clearItems();
        CopyCutPasteStateNotifier::instance().resetState();
    });
}

QMimeData *fileItemsMimeData(const QList<FileItem> &items)
{
    auto *data = new QMimeData;
    DragRecord &record = lastDrag();
    // A new drag takes over the record, which makes the tag of any older one invalid.
    record.serial += 1;
    record.items = items;
    // For example "4711:3" for the third drag of process 4711.
    const QString tag = QString::number(QCoreApplication::applicationPid()) + u":"_s + QString::number(record.serial);
    data->setData(kItemsMimeType, tag.toUtf8());
    QList<QUrl> urls;
    for (const FileItem &item : items) {
        const QString path = localPathOf(item);
        if (!path.isEmpty())
            urls.append(QUrl::fromLocalFile(path));
    }
    // In a mixed list only the local items are offered to other applications.
    if (!urls.isEmpty())
        data->setUrls(urls);
    return data;
}

QList<FileItem> fileItemsFromMimeData(const QMimeData *data)
{
    if (!data || !data->hasFormat(kItemsMimeType))
        return {};
    const QString tag = QString::fromUtf8(data->data(kItemsMimeType));
    const DragRecord &record = lastDrag();
    const QString expected
        = QString::number(QCoreApplication::applicationPid()) + u":"_s + QString::number(record.serial);
    if (record.serial == 0 || tag != expected)
        return {};
    return record.items;
}

bool isICloud(const FileItem &item)
{
    return item.remoteItem && item.remoteItem->remoteType == kICloudRemoteType;
}
