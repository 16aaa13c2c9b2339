#pragma once

#include <QPointer>
#include <QSet>
#include <QTimer>
#include <QWidget>

#include <functional>

#include <qcoro/qcorotask.h>

class QLabel;
class QStackedLayout;
class QTreeView;
class TransferRowDelegate;
class TransferTableModel;
struct TransferJob;

// The transfer tab: "No jobs" while the transfer list is empty, else the table of jobs with their files
// (TransferTableModel), filtered by the selected filter. From the table the user expands and collapses
// a job, cancels a running one after confirming, retries a failed one, reads a failure's details, and
// opens a job's source and destination in the explorer panels by double-clicking its row.
class InfoViewTransfersTabView : public QWidget
{
    Q_OBJECT

public:
    using OpenSourceAndDestination = std::function<void(const QString &source, const QString &destination)>;
    // Shows a short message to the user for the given milliseconds.
    using ShowSnackBar = std::function<void(const QString &text, int durationMs)>;
    static constexpr int refreshIntervalMs = 1000;

    InfoViewTransfersTabView(OpenSourceAndDestination onOpenSourceAndDestination, ShowSnackBar showSnackBar,
                             QWidget *parent = nullptr);

    TransferTableModel *model() const { return m_model; }
    // Reads the transfer list and the filter again.
    void rebuild();

    // The actions of the table's cells, also for tests.
    void toggleExpand(const TransferJob &row);
    QCoro::Task<> showTransferCancellationDialog(QString jobGroupId);
    QCoro::Task<> retryJob(TransferJob row);
    void onRowDoubleTap(const TransferJob &row);
    // The error sheet of a failed or cancelled row.
    void showErrorSheet(const QString &message, const QString &details, const QString &file);

protected:
    void changeEvent(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void retranslate();
    // Each column as wide as its title needs, at least its usual width.
    void fitColumns();
    void applyThemeColours();
    void updateShown();
    // Applies the monitor's group changes; at most once per refreshIntervalMs (the monitor reads each job
    // once a second, so the rows of several jobs change together), the first at once.
    void onGroupChanged(const QString &key);
    void refreshPendingGroups();
    void onClicked(const QModelIndex &index, const QPoint &position);

    OpenSourceAndDestination m_onOpenSourceAndDestination;
    ShowSnackBar m_showSnackBar;
    TransferTableModel *m_model;
    TransferRowDelegate *m_delegate;
    QTreeView *m_table;
    QLabel *m_noJobs;
    QStackedLayout *m_stack;
    QPointer<QWidget> m_errorSheet;
    // Every live job changes its rows once a second, each at its own moment: the table takes the
    // changes in together, so that it lays out and paints once for them all, not once per job.
    QSet<QString> m_pendingGroups;
    QTimer m_refreshPause;
};
