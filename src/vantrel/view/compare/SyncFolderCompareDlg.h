#pragma once

#include "controller/compare/FolderCompareController.h"
#include "model/FileOperationType.h"
#include "view/compare/CompareRules.h"

#include <QDialog>
#include <QElapsedTimer>
#include <QPointer>
#include <QSet>

#include <optional>

#include <qcoro/qcorotask.h>

class CompareRowsModel;
class ElidedLabel;
class QLabel;
class QProgressBar;
class QCheckBox;
class QPushButton;
class QRubberBand;
class QSettings;
class QSlider;
class QTableView;
class QTimer;
class QToolButton;
class QWidget;
struct FileItem;
struct CompactFileItem;
struct SettingsState;

// The phase of the compare window's copy run.
enum class CompareTransferState { none, start, transferring, finish };

// The folder comparison window: two folders side by side, one line per compared pair with its verdict
// mark, the display toggles, the selection (tap, Ctrl, Shift, rubber band), the jumps among changed
// folders, copying and deleting the selected differences, and the status line with the copy run's
// progress. The comparison itself is a FolderCompareController; the copies and deletions run in the
// process-wide queues, which outlive the window.
//
// Open it with show(); it starts comparing once it is on screen. UI thread only.
class SyncFolderCompareDlg : public QDialog
{
    Q_OBJECT

public:
    static constexpr int preparingTickMs = 1000;
    static constexpr int saveTogglesDelayMs = 1000;
    static constexpr int refreshIntervalMs = 100;
    // The longest the first comparison waits for the window's first frame.
    static constexpr int firstFrameWaitMs = 250;

    // preferences: the store of the display toggles (none: the process-wide store).
    SyncFolderCompareDlg(const QString &leftPath, const QString &leftRemoteName, const QString &rightPath,
                         const QString &rightRemoteName, QSettings *preferences = nullptr, QWidget *parent = nullptr);
    ~SyncFolderCompareDlg() override;

    using QDialog::show;
    // Opens the window for the two sides over the context; it deletes itself when closed.
    static SyncFolderCompareDlg *show(QWidget *context, const QString &leftPath, const QString &leftRemoteName,
                                      const QString &rightPath, const QString &rightRemoteName,
                                      QSettings *preferences = nullptr);

    FolderCompareController &controller() { return *m_controller; }
    CompareRowsModel &model() { return *m_model; }
    // Seen by tests: the rows' table, to click and select rows as the user does
    QTableView *rowView() const { return m_table; }

    const comparerules::Selection &selection() const { return m_selection; }
    // The deletion progress dialog while deletions run, else nothing.
    QDialog *deleteProgressDialog() const { return m_deleteProgress; }
    // Copy and Delete have no action: while copying or deleting, while comparing, or while the rows
    // belong to folders that the path bar no longer shows.
    bool actionsBlocked() const;
    // Seen by tests: the copy's state and the reload flag, which only the buttons' looks show
    CompareTransferState transferState() const { return m_transferState; }
    bool needsReload() const { return m_needsReload; }

    // Seen by tests: the messages, the progress and the toggles as the window keeps them, before they are painted
    bool isCopyCancelled() const { return m_isCopyCancelled; }
    const QString &statusMessage() const { return m_statusMessage; }
    const QString &transferMessage() const { return m_transferMessage; }
    QString progressText() const;
    const CompareDisplayToggles &toggles() const { return m_toggles; }
    bool isCopying() const
    {
        return m_transferState == CompareTransferState::start || m_transferState == CompareTransferState::transferring;
    }

    // The controls, as the user works them.
    void reload();
    void stop();
    void tapRow(int position, bool ctrl, bool shift);
    void selectInBand(int y1, int y2);
    void setToggle(FileComparisonType type, bool error, bool on);
    void copySelected(bool toRight);
    QCoro::Task<> deleteSelected(bool leftSide);
    void setHoveredOperation(FileOperationType operation);
    void lowerFolder();
    void upperFolder();
    void setFolderSortBySize(bool bySize);
    void findSmallest();
    void findLargest();
    void findStep(bool larger);
    void moveSlider(double value);

    // A file entry of the comparison as the file operations take it.
    static FileItem makeFileItemFromCompactItem(const CompactFileItem &entry, const QString &remoteName);

protected:
    void showEvent(QShowEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void changeEvent(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // Starts the comparison the window was opened for (once, after its first frame).
    void beginFirstComparison();
    static SettingsState settings();
    static void logUsage(const QString &event);
    void build();
    void retranslate();
    void applyThemeColours();
    void refresh();
    void refreshSoon();
    void loadToggles();
    void saveToggles();
    void selectOnly(int position);
    void scrollToPosition(int position);
    void applyJump(const comparerules::FolderJump &jump);
    void setSelection(comparerules::Selection selection);
    // The selection's positions anew from its rows, after the visible rows changed; rows no longer
    // visible leave it.
    void followSelection();
    // The row at that index was taken out of the comparison.
    void forgetRow(int rowIndex);
    // The row position of a row index, -1 when that row is not visible.
    int positionOfRow(int rowIndex) const;
    void checkAndShowDeleteLoadingDialog(bool loading);
    void onTransferChanged();
    void checkTransfer();
    void finishTransfer();
    void resetTransferringData();
    void onDeletionsChanged();
    void onFinished(const CompareSummary &summary);
    void onFailed(const CompareFailure &failure);
    QCoro::Task<bool> showDeleteWarningDialog(QString title, QString message);
    QCoro::Task<> showCompletedMessage(CompareSummary summary);
    QCoro::Task<> askCancelTransfer(bool thenClose);
    QCoro::Task<> pickFolder(bool left);
    const comparerules::FolderList &folderList() const;
    QString remoteName(bool left) const;

    FolderCompareController *m_controller = nullptr;
    CompareRowsModel *m_model = nullptr;
    QSettings *m_preferences = nullptr;
    CompareDisplayToggles m_toggles;
    // The positions of the selected rows, kept from m_selectedRows and m_anchorRow.
    comparerules::Selection m_selection;
    QList<int> m_selectedRows;
    std::optional<int> m_anchorRow;
    bool m_applyingDeletions = false;
    comparerules::FolderLinks m_folderLinks;
    CompareTransferState m_transferState = CompareTransferState::none;
    FileOperationType m_fileOperationType = FileOperationType::none;
    bool m_needsReload = false;
    bool m_isCopyCancelled = false;
    bool m_started = false;
    bool m_firstComparisonBegun = false;
    bool m_closeConfirmed = false;
    bool m_folderSortBySize = false;
    double m_folderSliderValue = 0;
    int m_preparingDots = 0;
    QString m_statusMessage;
    QString m_transferMessage;
    QSet<quint64> m_appliedCopies;
    std::optional<QPoint> m_pressPoint;
    bool m_dragSelecting = false;

    QTableView *m_table = nullptr;
    QRubberBand *m_band = nullptr;
    QTimer *m_preparingTimer = nullptr;
    QTimer *m_saveToggles = nullptr;
    QTimer *m_refreshLater = nullptr;
    QElapsedTimer m_lastRefresh;
    QLabel *m_title = nullptr;
    QToolButton *m_closeButton = nullptr;
    QCheckBox *m_useHashes = nullptr;
    QLabel *m_progress = nullptr;
    QPushButton *m_reload = nullptr;
    QPushButton *m_stop = nullptr;
    QLabel *m_leftPathLabel = nullptr;
    QLabel *m_rightPathLabel = nullptr;
    QToolButton *m_leftPick = nullptr;
    QToolButton *m_rightPick = nullptr;
    QLabel *m_displayLabel = nullptr;
    QList<QToolButton *> m_toggleButtons;
    QLabel *m_navigateLabel = nullptr;
    QToolButton *m_lowerButton = nullptr;
    QToolButton *m_upperButton = nullptr;
    QPushButton *m_deleteLeft = nullptr;
    QPushButton *m_copyRight = nullptr;
    QToolButton *m_filterButton = nullptr;
    QPushButton *m_copyLeft = nullptr;
    QPushButton *m_deleteRight = nullptr;
    ElidedLabel *m_majorLabel = nullptr;
    QToolButton *m_countButton = nullptr;
    QToolButton *m_sizeButton = nullptr;
    QList<QToolButton *> m_findButtons;
    QSlider *m_slider = nullptr;
    QLabel *m_sliderLeft = nullptr;
    QLabel *m_sliderRight = nullptr;
    QList<QLabel *> m_headers;
    QLabel *m_listingWarning = nullptr;
    QLabel *m_sidesChangedNotice = nullptr;
    QLabel *m_leftSummary = nullptr;
    QLabel *m_status = nullptr;
    QLabel *m_rightSummary = nullptr;
    QLabel *m_transferLabel = nullptr;
    QProgressBar *m_transferBar = nullptr;
    QPushButton *m_cancelTransfer = nullptr;
    QPointer<QDialog> m_deleteProgress;
};
