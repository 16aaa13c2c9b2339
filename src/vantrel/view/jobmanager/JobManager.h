#pragma once

#include "db/BatchJob.h"
#include "db/Job.h"
#include "model/RunKey.h"
#include "view/schedules/SchedulePreview.h"

#include <QDate>
#include <QList>
#include <QPoint>
#include <QVariantMap>
#include <QWidget>

#include <functional>
#include <optional>

#include <qcoro/qcorotask.h>

class CustomDialog;
class CustomFilledButton;
class JobDialog;
class JobManagerModel;
class QSettings;
class QStackedWidget;
class QTableView;

// The job manager: the batch jobs and jobs of the connection selected when it opened, with their
// details, next run, last execution and history, parents expandable into their child jobs, and the
// actions on the selection (add, edit, duplicate, delete, dry run, run, export and import).
//
// The list is read from the database when the window opens, after every change it makes, and when the
// monitor reports a run's end (a run's end is what changes a job's last execution); the monitor's
// statistics ticks only update the Run button.
class JobManager : public QWidget
{
    Q_OBJECT
public:
    // The preference store keeps the batch workspace's templates and layout for the workspaces it opens.
    explicit JobManager(std::optional<qint64> jobId = std::nullopt, QWidget *parent = nullptr,
                        QSettings *preferences = nullptr);

    // Opens the window over the context's window (a tap outside closes it) and returns at once.
    static void showDialog(QWidget *context, std::optional<qint64> jobId = std::nullopt,
                           QSettings *preferences = nullptr);

    // The job editor over the context: a new sync job (no job), or the saved job in the editor of its type;
    // onSaved runs after the editor has saved. None when the editor refuses the job's type.
    static JobDialog *openEditor(QWidget *context, std::optional<Job> job, std::function<void()> onSaved);
    // Seen by tests: the question the import asks, over a file on this machine.
    // The jobs of an exported file inserted as new jobs, after the user agreed to the risky flags and
    // connection strings they carry; false when the file cannot be imported.
    static QCoro::Task<bool> importJobs(QString path);

    QCoro::Task<> readJobs();
    QCoro::Task<> refreshJobs();
    // Opens the batch workspace on a saved batch job; the list follows its saves.
    void editBatchJob(const BatchJob &batchJob);
    void toggleJobExpansion(qint64 jobId);
    void selectRow(int row);
    void showJobHistory(const Job &job);
    // The schedule view of a job, from its decoded configuration: the five schedule fields and the runs
    // of the next three months with runs, read-only, over the window. Nothing opens when every field is
    // empty; fields the schedule engine refuses are reported instead. The month tab chosen last in a
    // schedule view is where the next one of this window starts. Answers the dialog opened, if any.
    CustomDialog *showScheduleDialog(const QVariantMap &config);

    QCoro::Task<> duplicate();
    QCoro::Task<> deleteSelected();
    QCoro::Task<> run();
    void dryRun();
    void edit();
    QCoro::Task<> exportData();
    QCoro::Task<> importData();

    // Seen by tests: the job that Run, Edit and Delete act on, which may be a child job while the list
    // marks only rows of parents, and every job the window read, children the list folds away included.
    qint64 selectedJobId() const { return m_selectedJobId; }
    const QList<Job> &allJobs() const { return m_allJobs; }
    // Seen by tests: the rclone jobs that make the selected job busy, as the Run button was last worked out;
    // the button shows only that some are.
    const QList<RunKey> &busyRcloneJobIds() const { return m_busyRcloneJobIds; }
    // Seen by tests: how many times the job table has been read since the window opened; a read that
    // changes nothing shows nowhere.
    int jobTableReads() const { return m_jobTableReads; }

Q_SIGNALS:
    // A run started from the window has been handed to the runner.
    void runHandled();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    std::optional<Job> selectedJob() const;
    std::optional<BatchJob> selectedBatchJob() const;
    void rebuild();
    void updateButtons();
    void onClicked(const QModelIndex &index);
    QCoro::Task<> runJob(Job job, QList<Job> children, bool withResync);
    QCoro::Task<> runBisync(Job job);
    QCoro::Task<QList<Job>> readChildren(Job job);

    QList<Job> m_allJobs;
    QList<BatchJob> m_allBatchJobs;
    bool m_isLoading = true;
    qint64 m_selectedJobId = -1;
    std::optional<qint64> m_selectedBatchJobId;
    QList<qint64> m_expandedJobIds;
    std::optional<QString> m_connection;
    QSettings *m_preferences;
    QList<RunKey> m_busyRcloneJobIds;
    int m_jobTableReads = 0;
    // Where the last mouse button was released over the list: a click on a cell's control acts on it
    // instead of selecting the row.
    QPoint m_releasePoint;
    // The schedule view's fields and the month it starts on.
    ScheduleFields m_scheduleFields;
    QList<QDateTime> m_nextRunTimes;
    int m_selectedMonthIndex = 0;
    QDate m_scheduleFocusedDay;

    JobManagerModel *m_model = nullptr;
    QTableView *m_view = nullptr;
    QStackedWidget *m_stack = nullptr;
    CustomFilledButton *m_edit = nullptr;
    CustomFilledButton *m_duplicate = nullptr;
    CustomFilledButton *m_delete = nullptr;
    CustomFilledButton *m_dryRun = nullptr;
    CustomFilledButton *m_run = nullptr;
};
