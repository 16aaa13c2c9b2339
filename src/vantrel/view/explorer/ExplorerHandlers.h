#pragma once

#include "model/FileItem.h"

#include <QList>

#include <functional>

class QWidget;

// What an explorer tab's folder tree, file list and thumbnail grid call back into. The tab's
// ExplorerView owns the operations (ExplorerViewCommands) and hands each child this set; a child only
// calls. The context is the widget a dialog of the operation is shown over.
struct ExplorerHandlers
{
    // A folder was chosen in the child (tree node tapped, list row double-clicked ...).
    std::function<void(const FileItem &folder)> onFolderSelected;
    std::function<void(QWidget *context, const FileItem &parentFolder)> onCreateDirectory;
    std::function<void(QWidget *context, const QList<FileItem> &items)> onDelete;
    // The one paste of the clipboard into a folder, for the paste key and every menu's Paste.
    std::function<void(QWidget *context, const FileItem &targetFolder)> onPaste;
    std::function<void(QWidget *context, const FileItem &item)> onRename;
    std::function<void(QWidget *context, const FileItem &folder)> onReload;
    // Items dragged onto a folder, or pasted (isKeyPaste, with the clipboard's cut flag).
    std::function<void(const QList<FileItem> &items, const FileItem &target, bool ctrlHeld, bool isKeyPaste,
                       bool isCut)>
        onDrop;
    std::function<void(QWidget *context, const FileItem &item)> onGetPublicLink;
    std::function<void(QWidget *context, const FileItem &folder)> onGetSize;
};
