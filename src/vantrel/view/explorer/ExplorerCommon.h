#pragma once

#include "model/FileItem.h"

#include <QList>
#include <QObject>

#include <optional>

class QMimeData;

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
};

// The folder that would receive the drag in progress, or none where the pointer may not drop. The
// drop targets of the list, tree and grid write it; the drag feedback box reads it.
class DragTargetNotifier : public QObject
{
    Q_OBJECT

public:
    static DragTargetNotifier &instance();
    std::optional<FileItem> target() const;
    void setTarget(const std::optional<FileItem> &target);

signals:
    void targetChanged();

private:
    DragTargetNotifier() = default;
    std::optional<FileItem> m_target;
};

// Whether the dragged items may be dropped on the target.
bool checkDropAcceptance(const QList<FileItem> &dragged, const FileItem &target);

// Drags between the explorer's views carry their items in the drag's data (and, for local items, file
// URLs so that other applications take them too).
QMimeData *fileItemsMimeData(const QList<FileItem> &items);
// The items of a drag that came from one of this process's views; empty for any other drag.
QList<FileItem> fileItemsFromMimeData(const QMimeData *data);
