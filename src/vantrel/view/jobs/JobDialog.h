#pragma once

#include "controller/jobs/JobEditorState.h"
#include "db/Job.h"
#include "view/components/DraggableDialog.h"

#include <QStringList>

#include <functional>
#include <optional>

#include <qcoro/qcorotask.h>

class QBoxLayout;
class QLabel;
class QVBoxLayout;

// The job editor: a modal dialog that leads through the steps of a sync, copy or move job (setup,
// storage, advanced options, filters, schedule) and saves the job, or in the run-once mode runs it
// without saving. Its state is a JobEditorState; every page is drawn anew from it after each change.
// Save, Run and Dry run ignore presses while one of them is still at work. The user can drag it about; a
// click beside it or Escape closes it, after asking when that would drop edits (Cancel and the title's
// close button close it at once).
class JobDialog : public DraggableDialog
{
    Q_OBJECT

public:
    struct Options
    {
        std::optional<Job> job;
        int panelIndex = 0;
        std::function<void()> refreshJobs;
    };

    JobDialog(JobDialogMode mode, JobDialogType type, Options options, QWidget *parent = nullptr);

    // Opens the editor modal to the context's window and returns at once; it deletes itself on closing.
    // A job to edit whose type the editor has no form for (Delete, Rename, New Folder) is not opened:
    // saving it would make it a sync job. The user is told so, and none is answered.
    static JobDialog *show(QWidget *context, JobDialogMode mode, JobDialogType type, Options options);
    static JobDialog *show(QWidget *context, JobDialogMode mode, JobDialogType type);

    JobEditorState &state() { return m_state; }
    // Redraws the steps, the page and the buttons from the state.
    void rebuild();
    // Caps the page to the room the screen leaves (it scrolls past that), and puts the focus in the first
    // field of a step that opens.
    void fitToRoom();
    // Seen by tests: the end of an edited job's reading, which the dialog shows only as its fields filling in.
    // Answers once an edited job has been read (true when it was), at once in the other modes.
    QCoro::Task<bool> loaded();

    QCoro::Task<> save();
    QCoro::Task<> runOnce();
    QCoro::Task<> dryRun();
    QCoro::Task<> saveToJobs();

    // Whether the editor holds anything the user changed since it opened or read its job.
    bool hasUnsavedEdits() const;
    // Closes without saving; asks first when that would drop edits.
    void reject() override;

Q_SIGNALS:
    // The reading of an edited job has ended.
    void loadFinished();

protected:
    void changeEvent(QEvent *event) override;
    // A step taller than the one before grows the dialog where it stands: it moves in as far as the screen
    // needs, so that its buttons stay in sight.
    void resizeEvent(QResizeEvent *event) override;

private:
    // Moves the dialog in as far as the screen's free area needs.
    void moveInside();
    // What the user can change: compared with its value at the start to know whether closing drops edits.
    struct Edits
    {
        QString name;
        JobDialogType type = JobDialogType::sync;
        JobConfig config;
        QList<ExtraDestination> additionalDestinations;
        QStringList numbers;

        bool operator==(const Edits &) const = default;
    };
    Edits edits() const;
    // Closes at once, without asking.
    void discard();

    QCoro::Task<> loadJob();
    QCoro::Task<std::optional<qint64>> saveJob();
    QCoro::Task<> showError(QString message);
    // The configuration text of what the shown pages hold. None when a number of the advanced page or
    // a switched-on limit of the filter page cannot run: the editor then shows that page and says
    // which field it is.
    QCoro::Task<std::optional<QString>> checkedConfig();
    // The page widget of the current step (the one not being replaced).
    template<typename T> T *shownChild(const QString &name = {}) const;
    QString title() const;
    QWidget *buildStepIndicators();
    QWidget *buildPage();
    void buildActions(QBoxLayout *row);

    JobEditorState m_state;
    Options m_options;
    bool m_busy = false;
    bool m_loading = false;
    bool m_loadedOk = true;
    std::optional<Edits> m_startEdits;
    QLabel *m_title = nullptr;
    QLabel *m_notice = nullptr;
    QVBoxLayout *m_steps = nullptr;
    QVBoxLayout *m_page = nullptr;
    QWidget *m_pageScroll = nullptr;
    // The step whose page was given the focus, -1: none yet.
    int m_focusedStep = -1;
    // A choice of the step's focus waits for the page's buttons to show.
    bool m_focusAgain = false;
    QBoxLayout *m_actions = nullptr;
};
