#pragma once

#include "model/FileItem.h"
#include "view/components/CustomDialog.h"
#include "view/components/DialogSeam.h"

#include <optional>

#include <qcoro/qcorotask.h>

class PickerFolderTree;
class PickerTreeWidget;
class QLabel;
class QPushButton;

// The small modal picker of a folder within one remote or local drive: its folder tree, listed as the
// user opens it, and OK with the selected folder (the root "/" at the start). Not dismissible from
// outside.
class BrowseFolderSelectDialog : public CustomDialog
{
    Q_OBJECT

public:
    // remoteName as the listing takes it ("gdrive", "C:"); initPath relative to the remote's root, parts
    // separated by "/", one leading "/" allowed.
    BrowseFolderSelectDialog(QString remoteName, QString initPath, QWidget *parent = nullptr);

    // Shows the picker and answers the chosen folder's path relative to the remote's root, without a
    // leading "/" ("" for the root), or nothing on Cancel, the close button or when the parent went.
    static QCoro::Task<std::optional<QString>> pick(QWidget *parent, QString remoteName, QString initPath);
    // Test seam for callers: the action a test queues (dialogseam::queueDialogAction) for the next picker,
    // which then closes with path, or with nothing.
    static dialogseam::DialogAction answer(std::optional<QString> path);

    // The path OK answers.
    QString selectedPath() const;
    // Selects the folder as a click on its row does.
    void onFolderSelected(const std::optional<FileItem> &folder);
    // Opens initPath (done once after the first frame); emits initialPathOpened at its end.
    QCoro::Task<> loadPath(QString initPath);

Q_SIGNALS:
    void initialPathOpened();

protected:
    void showEvent(QShowEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void updateTexts();

    QString m_initPath;
    PickerFolderTree *m_tree = nullptr;
    PickerTreeWidget *m_treeWidget = nullptr;
    FileItem m_selectedFolder;
    QLabel *m_titleLabel = nullptr;
    QPushButton *m_cancel = nullptr;
    QPushButton *m_ok = nullptr;
    std::optional<QString> m_answer;
    bool m_started = false;
};
