#pragma once

#include "view/remotes/RemotePanel.h"

#include <QDialog>

class QButtonGroup;
class QLabel;
class QScrollArea;
class QSettings;
class QVBoxLayout;

// Every configured remote of the selected connection at once, as a grid of cards or a list of rows
// (RemotePanel each), with New Remote and a reload. The chosen layout is kept in the preference store
// under "remote_manager_view_mode" (1 the list, anything else the grid). Deletes itself when closed.
// UI thread only.
class RemoteManagerDialog : public QDialog
{
    Q_OBJECT

public:
    // preferences: where the layout is kept (the root view's store).
    explicit RemoteManagerDialog(QSettings *preferences, QWidget *parent = nullptr);

    static RemoteManagerDialog *openOver(QWidget *context, QSettings *preferences);

    void setViewMode(RemoteViewMode mode);
    QCoro::Task<> refresh();
    // Seen by tests: the cards shown now, where a rebuilt list's old cards wait to be deleted.
    QList<RemotePanel *> panels() const;

    // The NAS dialog over the manager; a device chosen there opens the remote form filled in for it.
    QCoro::Task<> openDetectedSynology();

    static RemoteViewMode loadViewMode(QSettings *preferences);
    static void saveViewMode(QSettings *preferences, RemoteViewMode mode);

protected:
    // Tab and Shift+Tab in reading order, over the cards as they are laid out (a card's Open is made first).
    bool focusNextPrevChild(bool next) override;
    void changeEvent(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void rebuild();
    void updateTexts();
    void showSynologyButton();

    QSettings *m_preferences = nullptr;
    RemoteViewMode m_viewMode = RemoteViewMode::grid;
    QLabel *m_title = nullptr;
    class QPushButton *m_synology = nullptr;
    class QPushButton *m_newRemote = nullptr;
    class QToolButton *m_gridButton = nullptr;
    class QToolButton *m_listButton = nullptr;
    QScrollArea *m_body = nullptr;
    QList<RemoteItem> m_shown;
};
