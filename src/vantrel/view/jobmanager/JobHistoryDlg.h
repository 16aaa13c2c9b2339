#pragma once

#include "db/Job.h"
#include "view/jobmanager/JobHistoryTable.h"

#include <QDateTime>
#include <QList>
#include <QWidget>

#include <optional>

class CustomDialog;
class DatePickerField;
class QStackedWidget;
class QTabBar;

// The job history window: one tab per job (the parent first, then its children), a shared date range
// chosen with the From and To date fields (each with its calendar) or the four quick buttons, and
// Delete all for the shown tab's job. A From date after the To date is a range that holds no run.
class JobHistoryDlg : public QWidget
{
    Q_OBJECT
public:
    JobHistoryDlg(QList<Job> jobs, int initialTab, QWidget *parent = nullptr);

    // Opens the window modal over the context's window and returns at once.
    static void showDialog(QWidget *context, QList<Job> jobs, int initialTab);
    // The window as showDialog opens it: titled after the first job, with a close button in the title
    // row; a click beside it closes it. The caller opens it.
    static CustomDialog *makeDialog(QWidget *context, QList<Job> jobs, int initialTab);

    enum class QuickRange { today, yesterday, lastWeek, lastMonth };
    void chooseQuickRange(QuickRange range);
    void setFromDate(const QDateTime &date);
    void setToDate(const QDateTime &date);
    // Deletes every run of the shown tab's job once confirmed, then shows all runs again.
    QCoro::Task<> deleteAll();

    void selectTab(int index);
    // Seen by tests: the range in force for every tab; one end alone sets none, which the rows cannot show
    // until the tables read again.
    DateRangeNotifier *dateRange() const { return m_range; }
    // The text of a job's tab: the endpoint shown (source for Delete, destination otherwise).
    static QString tabText(const Job &job);
    // The remote name of the endpoint a job's tab shows.
    static QString tabRemoteName(const Job &job);

private:
    void updateTabs();

    QList<Job> m_jobs;
    int m_selectedTab = 0;
    DateRangeNotifier *m_range;
    QList<JobHistoryTable *> m_tables;
    QTabBar *m_tabBar = nullptr;
    QStackedWidget *m_stack = nullptr;
    DatePickerField *m_fromText = nullptr;
    DatePickerField *m_toText = nullptr;
    std::optional<QDateTime> m_fromDate;
    std::optional<QDateTime> m_toDate;
};
