#pragma once

#include "model/FileItem.h"

#include <QList>
#include <QObject>

#include <optional>

class QMimeData;
struct ExplorerHandlers;

// The explorer's own clipboard: the items copied or cut in a list, tree or grid, waiting for a paste.
struct CutCopyPaste
{
    static QList<FileItem> items();
    static bool isCut();
    // Replaces the clipboard with these items (a view's selection).
    static void setItems(const QList<FileItem> &items, bool cut);
    static void copyItem(const FileItem &item);
    static void cutItem(const FileItem &item);
    static void clearItems();
    static bool hasItems();
};

// The folder that would receive the drag in progress, or none where the pointer may not drop. The
// drop targets of the list, tree and grid write it; the drag feedback box reads it.
class DragTargetNotifier : public QObject
{
    Q_OBJECT

public:
    static DragTargetNotifier &instance();
    std::optional<FileItem> target() const;
    // Emits targetChanged() when the target differs from the one held (another folder, or none).
    void setTarget(const std::optional<FileItem> &target);
    // The drag has ended, however it ended (a drop, Escape, a release where nothing takes it): the target is
    // none and every view clears its drop highlight. The platform tells only the widget that took the drag's
    // entry that it has gone; a view that refused it hears nothing more.
    void endDrag();

Q_SIGNALS:
    void targetChanged();
    void dragEnded();

private:
    DragTargetNotifier() = default;
    std::optional<FileItem> m_target;
};

// Whether the dragged items may be dropped on the target.
bool checkDropAcceptance(const QList<FileItem> &dragged, const FileItem &target);

// The folder a drop on the target lands in: the target itself when it is a folder, else its folder.
FileItem dropTargetFolder(const FileItem &target);

// Whether a drop of items (the first of which is given) into the folder moves them rather than copies.
// A paste follows its clipboard (a cut moves); a drag within one remote moves and Ctrl makes it copy,
// a drag between remotes copies and Ctrl makes it move.
bool isDropMove(const FileItem &firstDragged, const FileItem &targetFolder, bool ctrlHeld, bool isKeyPaste = false,
                bool isCut = false);

// Connects the window's clipboard keys (Ctrl+C, Ctrl+X, Ctrl+V, Escape) to the explorer's clipboard
// requests and clipboard. Once per process, at the GUI's wiring point.
void installExplorerClipboardKeys();
// Whether the item belongs to the iCloud Photos library.
bool isICloud(const FileItem &item);

// Drags between the explorer's views carry their items in the drag's data (and, for local items, file
// URLs so that other applications take them too).
QMimeData *fileItemsMimeData(const QList<FileItem> &items);
// The items of a drag that came from one of this process's views; empty for any other drag.
QList<FileItem> fileItemsFromMimeData(const QMimeData *data);
