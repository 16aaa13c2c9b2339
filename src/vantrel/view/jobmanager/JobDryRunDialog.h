#pragma once

#include "controller/jobs/JobDryRun.h"
#include "db/Job.h"
#include "util/ViewRef.h"

#include <QList>
#include <QWidget>

#include <qcoro/qcorotask.h>

class QStackedWidget;
class QVBoxLayout;

// The dry run of a job and its child jobs: each is tried in turn (rclone's dry run of the command the
// runner would start, or a sentence for Delete, Rename and New Folder) and summarised, with a details
// table of every log line. A failure of any job ends the whole dry run and shows its messages instead.
// Cancel closes at once; the request in flight is left to end and its answer ignored.
class JobDryRunDialog : public QWidget
{
    Q_OBJECT
public:
    JobDryRunDialog(Job job, QList<Job> children, ViewRef ref, QWidget *parent = nullptr);

    // Opens the dialog modal over the context's window (a tap beside it does not close it); returns at once.
    static void showDialog(QWidget *context, Job job, QList<Job> children, ViewRef ref);

    // Seen by tests: whether the run stopped (a failure or Cancel; the window closes either way) and the
    // figures rclone reported, which the result blocks show only rounded and worded.
    bool isStopped() const { return m_stopped; }
    const QList<DryRunEntry> &entries() const { return m_entries; }
    // Opens the details table of one entry's log lines.
    void seeDetails(int entry);
    void cancel();

Q_SIGNALS:
    // The result list shows, or the dry run stopped.
    void finished();

private:
    QCoro::Task<> startDryRun();
    void showResults();
    void stop(const QStringList &messages, const QString &failure);
    QString blockText(const DryRunEntry &entry) const;

    Job m_job;
    QList<Job> m_children;
    ViewRef m_ref;
    bool m_stopped = false;
    QList<DryRunEntry> m_entries;
    QStackedWidget *m_stack = nullptr;
    QVBoxLayout *m_list = nullptr;
};
