#pragma once

#include "model/FileItem.h"
#include "model/RemoteItem.h"
#include "view/explorer/ExplorerHandlers.h"

#include <QWidget>

#include <memory>

// What the tab's view hands the thumbnail grid of an iCloud Photos tab.
struct ExplorerThumbnailConfig
{
    RemoteItem selectedRemoteItem;
    FileItem selectedFolder;
    int panelIndex = 0;
    ExplorerHandlers handlers; // uses onFolderSelected, onDelete, onPaste, onReload, onDrop
};

// The thumbnail grid that replaces the file list of an iCloud Photos tab in thumbnail mode.
class ExplorerThumbnailView : public QWidget
{
    Q_OBJECT

public:
    explicit ExplorerThumbnailView(ExplorerThumbnailConfig config, QWidget *parent = nullptr);
    ~ExplorerThumbnailView() override;

    void setFolder(const FileItem &folder);
    // Clears the selection and lists again when the shown folder has this path; otherwise nothing.
    void reloadRequired(const QString &path);

private:
    struct Private;
    std::unique_ptr<Private> d;
};
