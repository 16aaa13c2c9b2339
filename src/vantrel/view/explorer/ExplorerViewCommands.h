#pragma once

#include "model/FileItem.h"
#include "model/RemoteItem.h"
#include "view/explorer/ExplorerHandlers.h"

#include <QObject>

#include <functional>
#include <memory>

// The commands of one explorer tab: delete, rename, new folder, size, public link, reload, drop and
// paste. The tab's ExplorerView makes one and hands its handlers() to the tree, the list and the grid;
// the folder-selection callbacks stay with the view itself. Dialogs open over the context a handler is
// given (the view when none) through the dialog seam; messages are snack bars on the view's window.
// Files change only through FileOperation's jobs. Nothing is written to the read-only iCloud Photos
// library: delete, new folder and drops there are refused with a message. UI thread only.
class ExplorerViewCommands : public QObject
{
    Q_OBJECT

public:
    // What the commands need of their view.
    struct ViewAccess
    {
        std::function<FileItem()> selectedFolder;
        std::function<QList<RemoteItem>()> rootRemoteItems;
        int panelIndex = 0;
        // Asks the tree and the shown content to list the folder with this path again.
        std::function<void(const QString &path)> reloadRequired;
        // Shows this folder (as a tap in the tree does): a deletion of the shown folder or one above it
        // first shows the deleted folder's parent.
        std::function<void(const FileItem &folder)> selectFolder;
    };

    ExplorerViewCommands(ViewAccess access, QWidget *view);
    ~ExplorerViewCommands() override;

    // Every handler but onFolderSelected, bound to this object (safe to call after it is gone: then
    // they do nothing).
    ExplorerHandlers handlers();

private:
    struct Private;
    std::unique_ptr<Private> d;
};
