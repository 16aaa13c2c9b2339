#pragma once

#include "model/FileItem.h"
#include "model/RemoteItem.h"
#include "view/explorer/ExplorerHandlers.h"

#include <QList>
#include <memory>
#include <QWidget>

// What the tab's view hands the file list when it makes it.
struct ExplorerListConfig
{
    QList<RemoteItem> rootRemoteItems; // the tab's roots; never empty
    RemoteItem selectedRemoteItem;     // the remote of the shown folder
    FileItem selectedFolder;           // the folder to show first
    int panelIndex = 0;                // 0 left, 1 right
    int tabIndex = 0;
    ExplorerHandlers handlers;         // onFolderSelected is the view's list-side selection
};

// The file list of one explorer tab: the children of the shown folder as a table with a summary row.
class ExplorerListView : public QWidget
{
    Q_OBJECT

public:
    explicit ExplorerListView(ExplorerListConfig config, QWidget *parent = nullptr);
    ~ExplorerListView() override;

    // Shows another folder (the tree or the path row chose it) and lists it.
    void setFolder(const FileItem &folder);
    // Clears the selection and lists again when the shown folder has this path; otherwise nothing.
    void reloadRequired(const QString &path);
    FileItem currentFolder() const;

private:
    struct Private;
    std::unique_ptr<Private> d;
};
