#pragma once

#include "model/FileItem.h"
#include "model/RemoteItem.h"
#include "view/components/CustomDialog.h"
#include "view/components/DialogSeam.h"
#include "view/pickers/PickerFileRules.h"

#include <QList>

#include <optional>

#include <qcoro/qcorotask.h>

class PickerFolderTree;
class PickerTreeWidget;
class QLabel;
class QListWidget;
class QPushButton;
class QStackedWidget;
class QTableWidget;

// The shared modal picker of a remote and a folder on it, or (file mode) of a file in such a folder:
// the remotes (the local roots of the left explorer panel, then the configured remotes), the folder tree
// of the selected remote, listed as the user opens it, and in file mode the files of the folder the user
// clicked. Not dismissible from outside; changes no data.
class BrowseRemoteFolderDialog : public CustomDialog
{
    Q_OBJECT

public:
    struct Options
    {
        // The remote selected at the start.
        std::optional<RemoteItem> remoteItem;
        // The folder opened and selected at the start, relative to the remote's root, without a leading
        // "/"; "" selects the root, nothing selects nothing.
        std::optional<QString> initPath;
        // Empty: "Select Remote & Folder".
        QString title;
        bool selectFile = false;
        // File mode: only files whose name ends with it (any case), like ".json".
        QString fileExtension;
    };

    explicit BrowseRemoteFolderDialog(Options options, QWidget *parent = nullptr);

    // Shows the picker and answers the chosen folder (its remote name the remote's, its path relative to
    // the root without a leading "/", its remoteItem the selected remote) or in file mode the chosen file;
    // nothing on Cancel, the close button, no file chosen, or when the parent went.
    static QCoro::Task<std::optional<FileItem>> pick(QWidget *parent, Options options);
    // Test seam for callers: the action a test queues (dialogseam::queueDialogAction) for the next
    // picker, which then closes with the item, or with nothing.
    static dialogseam::DialogAction answer(std::optional<FileItem> item);
    // The remotes offered: the local roots of the left explorer panel (start path without its leading
    // "/"), then the configured remotes.
    static QList<RemoteItem> offeredRemotes();

    // What OK answers now; nothing while OK is disabled or no file is chosen in file mode.
    std::optional<FileItem> currentAnswer() const;

    // Seen by tests: what the picker holds chosen and listed, which its rows show only as a highlight and as
    // names: the remote, the folder and whether the user picked it, the folder's files and the chosen file.
    const std::optional<RemoteItem> &selectedRemote() const { return m_selectedRemote; }
    const std::optional<FileItem> &selectedFolder() const { return m_selectedFolder; }
    bool isUserSelected() const { return m_userSelected; }
    const QList<FileItem> &fileList() const { return m_fileList; }
    const std::optional<FileItem> &chosenFile() const { return m_chosenFile; }

    QListWidget *remoteList() const { return m_remoteList; }
    QTableWidget *fileTable() const { return m_fileTable; }
    QPushButton *okButton() const { return m_ok; }

    // What the clicks do.
    void selectRemote(int index);
    void onFolderSelected(const FileItem &folder, bool userSelected);
    void chooseFile(int row);
    void onSort(pickerfiles::SortColumn column);

    // Opens a path (see Options::initPath) in the selected remote.
    QCoro::Task<> loadPath(std::optional<QString> path);
    QCoro::Task<> loadTreeChildren(FileItem folder);
    QCoro::Task<> loadListChildren(std::optional<FileItem> folder, std::optional<pickerfiles::SortColumn> sort);
    void scrollToSelectedFolder();

Q_SIGNALS:
    // After the first frame's opening of initPath, and after the start path of a newly selected remote.
    void pathOpened();
    void fileListLoaded();

protected:
    // Tab and Shift+Tab in reading order: the buttons, made first, after the content above them.
    bool focusNextPrevChild(bool next) override;
    void showEvent(QShowEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void fitColumnsToTheScreen(const QList<QWidget *> &otherColumns);
    QCoro::Task<> openInitialPath();
    QCoro::Task<> openRemoteStartPath();
    void fillRemoteList();
    void fillFileTable();
    void updateColumns();
    void updateOkButton();
    void updateTexts();

    Options m_options;
    QList<RemoteItem> m_remoteItems;
    std::optional<RemoteItem> m_selectedRemote;
    PickerFolderTree *m_tree = nullptr;
    std::optional<FileItem> m_selectedFolder;
    bool m_userSelected = false;
    QList<FileItem> m_fileList;
    bool m_loadingFiles = false;
    std::optional<FileItem> m_chosenFile;
    std::optional<pickerfiles::SortColumn> m_sort;
    std::optional<FileItem> m_answer;
    bool m_started = false;

    QLabel *m_titleLabel = nullptr;
    QLabel *m_remoteHeader = nullptr;
    QLabel *m_folderHeader = nullptr;
    QLabel *m_fileHeader = nullptr;
    QLabel *m_pleaseSelect = nullptr;
    QListWidget *m_remoteList = nullptr;
    QStackedWidget *m_folderStack = nullptr;
    PickerTreeWidget *m_treeWidget = nullptr;
    QWidget *m_fileColumn = nullptr;
    QStackedWidget *m_fileStack = nullptr;
    QTableWidget *m_fileTable = nullptr;
    QPushButton *m_cancel = nullptr;
    QPushButton *m_ok = nullptr;
    bool m_treeFocused = false;
};
