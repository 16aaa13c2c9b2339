#pragma once

#include "model/FileItem.h"
#include "model/RemoteItem.h"
#include "view/explorer/ExplorerHandlers.h"

#include <QObject>

#include <functional>
#include <memory>

// The commands of one explorer tab: delete, rename, new folder, size, public link, reload, drop and
// paste. The tab's ExplorerView makes one and hands its handlers() to the tree, the list and the grid;
// the folder-selection callbacks stay with the view itself.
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
