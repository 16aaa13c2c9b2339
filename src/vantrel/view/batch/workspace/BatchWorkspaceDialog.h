#pragma once

#include "view/batch/workspace/BatchWorkspaceView.h"
#include "view/components/ExplorerPanel.h"

#include <QDialog>

#include <optional>

class QLabel;
class QToolButton;

// The large modal frame of the batch workspace: a header with the title and a close button over the
// view. Its width follows the template panel; closing with unsaved changes asks first.
class BatchWorkspaceDialog : public QDialog
{
    Q_OBJECT

public:
    explicit BatchWorkspaceDialog(BatchWorkspaceStart start, QWidget *parent = nullptr);

    // Opens the workspace over the context's window; it deletes itself when closed.
    static BatchWorkspaceDialog *showDialog(QWidget *context, BatchWorkspaceStart start);
    // The menu's and the job manager's entry: a saved job to edit, or a new workspace whose first step runs
    // from source to destination.
    static void openFromMenu(QWidget *context, PanelLocation source, PanelLocation destination,
                             std::optional<BatchJob> job, std::function<void()> onSaved, QSettings *preferences);

    BatchWorkspaceView *view() const { return m_view; }
    // The size for a window of the given size: the width follows the template panel, both stay inside
    // the window's 24 px insets.
    static QSize sizeFor(const QSize &window, bool panelCollapsed);
    // Seen by tests: the size the user last gave a workspace, which the next one opens at while the application runs
    // (kept inside the screen's free area), none until the user sizes one; and forgetting it.
    static std::optional<QSize> usersSize();
    static void forgetUsersSize();

    void reject() override;

protected:
    // Tab and Shift+Tab in reading order: the buttons, made first, after the content above them.
    bool focusNextPrevChild(bool next) override;
    void closeEvent(QCloseEvent *event) override;
    void changeEvent(QEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    QWidget *hostWindow() const;
    void resizeToWindow();
    void requestClose();

    BatchWorkspaceView *m_view = nullptr;
    QLabel *m_title = nullptr;
    QToolButton *m_close = nullptr;
    bool m_closeConfirmed = false;
    bool m_asking = false;
    bool m_placed = false;
    // The dialog sizes itself (to the window, to the template panel): not the user's size.
    bool m_sizingItself = false;
    // The size it last gave itself: the window system may report it later, after the sizing has ended.
    QSize m_ownSize;
};
