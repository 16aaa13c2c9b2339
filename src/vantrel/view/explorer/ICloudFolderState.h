#pragma once

#include "model/FileItem.h"

#include "lumafold/PhotoModels.h"

#include <QString>
#include <QWidget>

#include <optional>

class QLabel;
class QProgressBar;
class QPushButton;
class QStackedLayout;

namespace icloudfolders {

// Which of the photo library's own states an empty folder shows instead of "No files found".
enum class EmptyState { none, emptyLibrary, lazySmartFolder, sharedLibrary };

// The smart folder that the path's last non-empty segment names, if any.
std::optional<lumafold::SmartFolderType> smartFolderType(const QString &path);
// "Shared Library" and every path below it.
bool isSharedLibraryPath(const QString &path);
// The state of an empty folder of the library: the shared library until it was loaded, a smart folder
// that is loaded on demand until it was, the library's root and "All Photos" as an empty library.
EmptyState emptyStateFor(const QString &path);

} // namespace icloudfolders

// The states the file list and the thumbnail grid show for an empty folder of the iCloud Photos
// library: the empty library with its "Sync again", a smart folder being loaded, and the shared library
// with its "Load now". A load or sync that succeeded for the folder still shown asks its view to list the
// folder again.
class ICloudFolderState : public QWidget
{
    Q_OBJECT

public:
    explicit ICloudFolderState(QWidget *parent = nullptr);

    // Shows the state of this empty folder; false when the folder has none (the view shows its plain
    // empty text instead). A smart folder's load starts after the current frame.
    bool showFor(const FileItem &folder);
    // Seen by tests: which empty state shows, without a copy of each state's wording in the language in force.
    icloudfolders::EmptyState shownState() const { return m_state; }

    bool isLoading() const { return m_loading; }

Q_SIGNALS:
    // A sync or an on-demand load succeeded for the folder on screen: list it again.
    void reloadWanted(const FileItem &folder);

private:
    void buildEmptyLibrary();
    void buildSmartFolder();
    void buildSharedLibrary();
    void updateSyncControl();
    void updateSharedProgress();
    void resync();
    void loadSmartFolder();
    void loadSharedLibrary();

    QStackedLayout *m_pages = nullptr;
    QWidget *m_emptyLibrary = nullptr;
    QProgressBar *m_syncBar = nullptr;
    QLabel *m_syncCount = nullptr;
    QPushButton *m_syncButton = nullptr;
    QWidget *m_smartFolder = nullptr;
    QLabel *m_smartFolderName = nullptr;
    QWidget *m_sharedLibrary = nullptr;
    QProgressBar *m_sharedBar = nullptr;
    QLabel *m_sharedCount = nullptr;
    QPushButton *m_loadButton = nullptr;

    FileItem m_folder;
    icloudfolders::EmptyState m_state = icloudfolders::EmptyState::none;
    // One on-demand load at a time, for the smart folders and the shared library alike.
    bool m_loading = false;
    qint64 m_loadedCount = 0;
    qint64 m_totalCount = -1;
    // The smart folder whose load was tried for the folder shown, so that a failing service is not asked
    // again at every repaint; a new showFor() may try again.
    std::optional<QString> m_triedPath;
};
