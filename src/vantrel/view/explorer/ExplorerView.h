#pragma once

#include "model/FileItem.h"
#include "model/RemoteItem.h"
#include "model/SettingsState.h"

#include <QList>
#include <QPointer>
#include <QWidget>

#include <functional>

#include <qcoro/qcorotask.h>

class ExplorerListView;
class ExplorerPathField;
class ExplorerThumbnailView;
class ExplorerTreeView;
class ExplorerViewCommands;
class QLabel;
class QSplitter;
class QStackedLayout;
class QToolButton;
struct JobStatusItem;

// Whether the iCloud Photos tabs of a panel show thumbnails (true until changed); every such tab of
// the panel follows one value. Process-wide, UI thread only.
class ICloudViewMode : public QObject
{
    Q_OBJECT

public:
    static ICloudViewMode &instance();
    bool thumbnails(int panelIndex) const { return !m_listPanels.contains(panelIndex); }
    void setThumbnails(int panelIndex, bool thumbnails);
    // Seen by tests: one mode for the whole application; each test starts from the default.
    void reset();

Q_SIGNALS:
    void changed(int panelIndex);

private:
    ICloudViewMode() = default;
    QList<int> m_listPanels;
};

// What the tab hands its explorer view when it makes it.
struct ExplorerViewConfig
{
    ExplorerViewLayout layout = ExplorerViewLayout::horizontal;
    QList<RemoteItem> rootRemoteItems; // never empty
    RemoteItem selectedRemoteItem; // the remote of the folder the tab remembers, else the first root
    int panelIndex = 0;
    int tabIndex = 0;
    // The tab keeps the folder shown.
    std::function<void(const FileItem &folder)> onSelectedItemChanged;
    // Opens a tab on a remote in the panel that holds this view (after an alias was made).
    std::function<void(const QString &remoteName)> openRemoteTab;
};

// The content of one explorer tab: the path row above the folder tree and the shown folder's content
// (the file list, or the thumbnail grid of an iCloud Photos tab in thumbnail mode), split by a bar
// that can be dragged. The view owns the tab's selected folder and keeps row, tree and content on it,
// lists it again when a finished job touched it, and brings an iCloud Photos tab up to date when the
// tab opens or becomes active. UI thread only.
class ExplorerView : public QWidget
{
    Q_OBJECT

public:
    explicit ExplorerView(ExplorerViewConfig config, QWidget *parent = nullptr);
    ~ExplorerView() override;

    const FileItem &selectedFolder() const { return m_selectedFolder; }
    // Seen by tests: the root folders as the tab holds them, which the tree shows only as its top rows.
    const QList<FileItem> &rootFolders() const { return m_rootFolders; }

    const QList<RemoteItem> &rootRemoteItems() const { return m_config.rootRemoteItems; }
    int panelIndex() const { return m_config.panelIndex; }
    bool isLocalTab() const;
    bool isAliasTab() const;
    bool isICloudTab() const;
    // The grid replaces the list: an iCloud Photos tab while its panel is in thumbnail mode.
    bool showsThumbnails() const;

    ExplorerListView *listView() const { return m_list; }
    ExplorerThumbnailView *thumbnailView() const { return m_grid; }
    void setLayoutMode(ExplorerViewLayout layout);

    // The user selected this view's tab.
    void onTabActivated();
    // Gives the keyboard to the shown content (the file list, or the grid), away from the path field,
    // so that the window's clipboard keys act on the explorer.
    void focusContent();
    // A volume came or went on the local tab.
    void addLocalVolume(const RemoteItem &item);
    void removeLocalVolume(const RemoteItem &item);

    // A folder chosen in the tree, or in the list or grid (the tree then follows).
    void onFolderSelectedByTreeView(const FileItem &folder);
    void onFolderSelectedByListView(const FileItem &folder);
    // Opens the folder a typed text names; "Folder not found" when there is none.
    QCoro::Task<> handlePathChange(QString text);
    // Asks the tree and the shown content to list the folder with this path again.
    void reloadShownFolder(const QString &path);
    void showCreateAliasDialog(const QString &suggestedName);

    // A folder to refresh that a finished job published: answers whether this view takes it (and then
    // reloads what shows it).
    bool takeJobStatusEntry(const JobStatusItem &entry);

    // The views on screen, oldest first.
    static QList<ExplorerView *> liveViews();

Q_SIGNALS:
    // The view asked its tree (and, with content, its list or grid) to list the folder again.
    void reloadRequested(const QString &path, bool content);

protected:
    void changeEvent(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void initializeRootFolders();
    void buildPathRow();
    void buildBody();
    void updateTexts();
    void updateButtons();
    void applyRatios();
    void setSelectedFolder(const FileItem &folder);
    void showContentFolder(const FileItem &folder);
    void switchContent();
    void showSnackBar(const QString &text, int durationMs, bool error);
    void onAliasStar();
    void onMount();
    void onEditRemote();
    void onReload();
    void onViewMode();
    QCoro::Task<> syncICloudAndReload(bool always);

    ExplorerViewConfig m_config;
    FileItem m_selectedFolder;
    QList<FileItem> m_rootFolders;
    int m_rootVersion = 0;
    ExplorerViewLayout m_layout;
    double m_treeRatio = 0.3;
    double m_contentRatio = 0.7;

    ExplorerViewCommands *m_commands = nullptr;
    QWidget *m_pathRow = nullptr;
    QLabel *m_remoteLabel = nullptr;
    QLabel *m_chevron = nullptr;
    ExplorerPathField *m_pathField = nullptr;
    QToolButton *m_aliasStar = nullptr;
    QToolButton *m_viewMode = nullptr;
    QToolButton *m_mount = nullptr;
    QToolButton *m_editRemote = nullptr;
    QToolButton *m_reload = nullptr;
    QSplitter *m_splitter = nullptr;
    ExplorerTreeView *m_tree = nullptr;
    QWidget *m_contentHost = nullptr;
    QStackedLayout *m_contentStack = nullptr;
    ExplorerListView *m_list = nullptr;
    ExplorerThumbnailView *m_grid = nullptr;
    QLabel *m_snackBar = nullptr;
    QPointer<QWidget> m_aliasDialog;
};
