#pragma once

#include "controller/batch/BatchEditorTabs.h"
#include "controller/batch/BatchFile.h"
#include "controller/batch/BatchTemplate.h"
#include "db/BatchJob.h"
#include "model/ConnectionInfo.h"

#include <QWidget>

#include <functional>
#include <optional>

#include <qcoro/qcorotask.h>

class BatchStepStrip;
class BatchStepTabContent;
class BatchTemplatePanel;
class CliPreviewPanel;
class QBoxLayout;
class QCheckBox;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QSettings;
class QScrollArea;
class QStackedWidget;
class QToolButton;
class SchedulingWidget;

// What the workspace is opened with: a saved batch job to edit, or the endpoints of a blank one's first
// step; onSaved runs after every successful save.
struct BatchWorkspaceStart
{
    std::optional<BatchJob> initialJob;
    std::function<void()> onSaved;
    QString defaultSrcRemote;
    QString defaultSrcPath;
    QString defaultDstRemote;
    QString defaultDstPath;
    // The preference store of the template panel's collapsed state and the user templates; none keeps
    // both for this workspace only.
    QSettings *preferences = nullptr;
};

// A run or dry run the workspace asks for: the steps as they stand (unsaved edits included) under a
// title, the connection in use, and the saved batch job it belongs to. job carries no id: a run never
// writes the workspace's title or steps into a saved row. With savedJobId the run is recorded in that
// job's history and stamps that job's last execution, nothing more; without it the run leaves no row.
struct BatchRunRequest
{
    BatchJob job;
    std::optional<qint64> savedJobId;
    std::optional<ConnectionInfo> connection;
    bool dryRun = false;
};

// The batch workspace: template panel, action bar, name bar, step strip, the open tab of the selected
// step (or the schedule section) and the command-line preview. It holds the workspace's state; the save
// point tells whether there are unsaved changes, and nothing unsaved is replaced without asking.
class BatchWorkspaceView : public QWidget
{
    Q_OBJECT

public:
    explicit BatchWorkspaceView(BatchWorkspaceStart start, QWidget *parent = nullptr);

    // Test seams for the workspaces made afterwards: the content of the step tabs, and how a run or dry run
    // is carried out (completing when it ends). Empty, the default: the step editor, and the execution
    // monitor (which records a run under the saved job) or the dry-run dialog.
    using TabContentMaker = std::function<BatchStepTabContent *(QWidget *parent)>;
    using Runner = std::function<QCoro::Task<>(QWidget *context, BatchRunRequest request)>;
    // Seen by tests: fakes to put in place of the step editor and of a real run.
    static void setTabContentMaker(TabContentMaker make);
    static void setRunner(Runner run);

    const BatchFileContent &content() const { return m_content; }
    const QList<BatchEditorStep> &steps() const { return m_content.steps; }
    EditorTab openTab() const;
    // Seen by tests: the state behind what the workspace shows, which no widget holds as such: the
    // selected step, the saved job's row, the chosen template, how the workspace started and its layout.
    int selectedStepIndex() const { return m_selectedStep; }
    std::optional<qint64> currentJobId() const { return m_currentJobId; }
    std::optional<QString> selectedTemplateId() const { return m_selectedTemplateId; }
    bool startedBlank() const { return m_startedBlank; }
    bool isCompact() const { return m_compact; }

    bool templatePanelCollapsed() const { return m_panelCollapsed; }

    bool hasChanges() const;
    QList<BatchTemplate> allTemplates() const;
    QList<BatchTemplate> filteredTemplates() const;
    // Seen by tests: every toast shown, oldest first; each toast goes away on its own after a while.
    QStringList toasts() const { return m_toasts; }

    QString scheduleSummaryText() const;

    void selectStep(int index);
    void selectTab(EditorTab tab);
    void setTemplateFilter(const QString &tag, const QString &query);
    void addStep(BatchStepType type);
    void reorderStep(int from, int to);
    void replaceStep(int index, const BatchEditorStep &step);
    void setScheduleEnabled(bool enabled);
    void toggleTemplatePanel();

    // Asks first when the step may go; false when nothing was deleted.
    QCoro::Task<bool> deleteStepAt(int index);
    // Asks first when unsaved changes would be replaced; false when the user kept them.
    QCoro::Task<bool> applyTemplate(QString templateId);
    // Asks, then removes the user template and stores the rest; false when nothing was deleted.
    QCoro::Task<bool> deleteUserTemplate(QString templateId);
    QCoro::Task<bool> confirmDiscard();
    QCoro::Task<> save();
    QCoro::Task<> run();
    QCoro::Task<> dryRun();
    QCoro::Task<> runSingleStep(int index, bool dryRun);
    QCoro::Task<> importFile();
    QCoro::Task<> exportFile();
    QCoro::Task<> saveAsTemplate();

    void showSnack(const QString &message);

Q_SIGNALS:
    void templatePanelCollapsedChanged(bool collapsed);

protected:
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void buildWidgets();
    void loadContent(const BatchFileContent &content);
    void markAsSaved();
    void refresh();
    void refreshEditor();
    void relayout();
    void retranslate();
    QSet<QString> remoteNames() const;
    QCoro::Task<> runRequest(BatchJob job, std::optional<qint64> savedJobId, bool dryRun);

    BatchWorkspaceStart m_start;
    BatchFileContent m_content;
    QString m_savedSnapshot;
    int m_selectedStep = 0;
    int m_selectedTab = 0;
    QString m_tagFilter = QStringLiteral("all");
    QString m_query;
    std::optional<QString> m_selectedTemplateId;
    bool m_startedBlank = false;
    bool m_compact = false;
    bool m_panelCollapsed = false;
    bool m_saving = false;
    bool m_busy = false;
    std::optional<qint64> m_currentJobId;
    QList<BatchTemplate> m_builtIn;
    QList<BatchTemplate> m_user;
    QStringList m_toasts;

    QBoxLayout *m_outer = nullptr;
    QBoxLayout *m_rightColumn = nullptr;
    BatchTemplatePanel *m_templatePanel = nullptr;
    QWidget *m_collapsedStrip = nullptr;
    QWidget *m_actionBar = nullptr;
    QPushButton *m_templatesButton = nullptr;
    QPushButton *m_import = nullptr;
    QPushButton *m_export = nullptr;
    QPushButton *m_saveTemplate = nullptr;
    QPushButton *m_dryRun = nullptr;
    QPushButton *m_run = nullptr;
    QPushButton *m_save = nullptr;
    QLineEdit *m_name = nullptr;
    QLabel *m_templateIcon = nullptr;
    QLabel *m_origin = nullptr;
    QLabel *m_risk = nullptr;
    QPushButton *m_templatesLink = nullptr;
    QPushButton *m_scheduleChip = nullptr;
    BatchStepStrip *m_strip = nullptr;
    QWidget *m_tabBar = nullptr;
    QHBoxLayout *m_tabChips = nullptr;
    QToolButton *m_dryRunStep = nullptr;
    QToolButton *m_runStep = nullptr;
    QStackedWidget *m_stack = nullptr;
    QScrollArea *m_contentScroll = nullptr;
    BatchStepTabContent *m_tabContent = nullptr;
    QCheckBox *m_scheduleSwitch = nullptr;
    QLabel *m_scheduleHeading = nullptr;
    QLabel *m_scheduleHint = nullptr;
    SchedulingWidget *m_scheduling = nullptr;
    QLabel *m_noStep = nullptr;
    CliPreviewPanel *m_cli = nullptr;
};
