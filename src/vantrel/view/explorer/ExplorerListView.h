#pragma once

#include "model/FileItem.h"
#include "model/RemoteItem.h"
#include "view/explorer/ExplorerHandlers.h"

#include <QColor>
#include <QList>
#include <QWidget>
#include <memory>

#include <functional>

class FileListModel;

// What the tab's view hands the file list when it makes it.
struct ExplorerListConfig
{
    QList<RemoteItem> rootRemoteItems; // the tab's roots; never empty
    RemoteItem selectedRemoteItem; // the remote of the shown folder
    FileItem selectedFolder; // the folder to show first
    int panelIndex = 0; // 0 left, 1 right
    int tabIndex = 0;
    ExplorerHandlers handlers; // onFolderSelected is the view's list-side selection
    // Whether the list's tab is the selected one of its panel (desktop drops land only there); without
    // it, a list on screen counts as selected.
    std::function<bool()> isTabSelected;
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

    // The rows, their order and the selection.
    FileListModel *model() const;
    // A listing is on its way (the spinner shows).
    bool isLoading() const;
    // The first item of every name the shown listing holds more than once.
    QList<FileItem> duplicateNames() const;
    // The colour of the frame around the list: a drop's verdict while a drag hovers, a paste's welcome.
    QColor borderColour() const;

protected:
    void changeEvent(QEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;

private:
    struct Private;
    std::unique_ptr<Private> d;
};
