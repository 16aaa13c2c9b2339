#include "app/GuiHooks.h"

#include "app/QtWindowControl.h"
#include "view/shell/StartHooks.h"
#include "app/Vantrel.h"
#include "controller/chat/ChatControl.h"
#include "controller/connection/ConnectionUi.h"
#include "controller/jobs/JobRunHooks.h"
#include "controller/jobs/JobStatusNotifier.h"
#include "controller/jobs/JobTransfer.h"
#include "controller/mounts/MountService.h"
#include "controller/notify/DiscordService.h"
#include "controller/remotes/FetchRemoteList.h"
#include "controller/remotes/SynologyDiscoveryService.h"
#include "controller/scheduler/TaskScheduler.h"
#include "controller/settings/SettingsController.h"
#include "l10n/AppLocalizations.h"
#include "util/Global.h"
#include "util/ViewRef.h"
#include "view/batch/dryrun/BatchDryRunDialog.h"
#include "view/batch/editor/BatchStepEditor.h"
#include "view/batch/monitor/BatchExecutionMonitor.h"
#include "view/batch/workspace/BatchWorkspaceDialog.h"
#include "view/batch/workspace/BatchWorkspaceHooks.h"
#include "view/compare/CompareViewHooks.h"
#include "view/compare/FilterSettingsDialog.h"
#include "view/compare/SyncFolderCompareDlg.h"
#include "view/components/GuiCoreUi.h"
#include "view/components/MessageBox.h"
#include "view/components/SharedDialogs.h"
#include "view/connection/ConnectionManagerDialog.h"
#include "view/connection/SynologyNASDetectionDialog.h"
#include "view/explorer/ExplorerCommon.h"
#include "view/explorer/ExplorerPanelView.h"
#include "view/explorer/FolderTreeMenu.h"
#include "view/filters/FilterPage.h"
#include "view/icloud/ICloudAuthWizard.h"
#include "view/infoview/InfoView.h"
#include "view/jobmanager/JobDryRunDialog.h"
#include "view/jobmanager/JobManager.h"
#include "view/jobmanager/JobManagerHooks.h"
#include "view/jobs/JobDialog.h"
#include "view/jobs/JobEditorHooks.h"
#include "view/menu/MainMenuBar.h"
#include "view/components/MenuBarHooks.h"
#include "app/GuiMountUi.h"
#include "view/mounts/MountDialog.h"
#include "view/mounts/MountManagerDlg.h"
#include "view/pickers/BrowseRemoteFolderDialog.h"
#include "view/remotes/NewRemoteDialog.h"
#include "view/remotes/RemoteAddDialog.h"
#include "view/remotes/RemoteManagerDialog.h"
#include "view/remotes/RemoteViewHooks.h"
#include "view/schedules/SchedulingWidget.h"
#include "view/settings/NotificationSettingsHooks.h"
#include "view/settings/SettingsDialogHooks.h"
#include "view/jobmanager/JobGroupInfoDialog.h"
#include "view/shell/MainPage.h"
#include "view/components/ShellKeys.h"
#include "view/shell/ShellTimedTasks.h"
#include "view/shell/ShellTray.h"
#include "view/shell/ShellViews.h"
#include "view/shell/ShellWindow.h"
#include "web_server/WebServer.h"

#include <QPointer>
#include <QSettings>

#include <qcoro/qcorotask.h>

using namespace Qt::Literals::StringLiterals;

namespace {

// The start messages of the embedded rclone in the interface language.
class GuiConnectionUi final : public ConnectionUi
{
public:
    QString rcloneStartMessage(RcloneStartMessage message, int port) override
    {
        const AppLocalizations *texts = AppLocalizations::of(nullptr);
        switch (message) {
        case RcloneStartMessage::startedSuccessfully:
            return texts->rcloneHasBeenStartedSuccessfully();
        case RcloneStartMessage::alreadyRunningOnPort:
            return texts->rcloneIsAlreadyRunningOnPort(port);
        case RcloneStartMessage::restartedWithoutGlobalFlags:
            return texts->rcloneHasBeenRestartedWithoutGlobalFlags();
        case RcloneStartMessage::failedToStartOnPort:
            return texts->failedToStartRcloneOnPort(port);
        }
        return {};
    }
};

} // namespace

namespace {

// The job editor's filter and schedule steps and its folder picker. The pages write every change back
// into the editor's configuration, which the editor draws them from again.
// The shared remote folder picker, opened on a configured remote at a folder (no remote: its own start).
QCoro::Task<std::optional<FileItem>> pickFolderOn(QWidget *context, QString remote, QString path)
{
    BrowseRemoteFolderDialog::Options options;
    if (!remote.isEmpty()) {
        options.remoteItem = FetchRemoteList::instance().getRemoteItem(remote);
        options.initPath = path;
    }
    co_return co_await BrowseRemoteFolderDialog::pick(context, options);
}

void installJobEditorHooks()
{
    JobEditorHooks::makeFilterPage = [](QWidget *parent, JobEditorState &state, std::function<void()>) -> QWidget * {
        auto *page = new FilterPage(parent);
        page->loadFrom(state.config);
        QObject::connect(page, &FilterPage::changed, page, [page, &state] { page->writeTo(state.config); });
        return page;
    };
    JobEditorHooks::makeSchedulePage = [](QWidget *parent, JobEditorState &state, std::function<void()>) -> QWidget * {
        auto *page = new SchedulingWidget(parent);
        page->loadFrom(state.config);
        QObject::connect(page, &SchedulingWidget::changed, page, [page, &state] { page->writeTo(state.config); });
        return page;
    };
    JobEditorHooks::validateSchedule = [](QWidget *context, JobEditorState *state) -> QCoro::Task<bool> {
        SchedulingWidget check;
        check.loadFrom(state->config);
        const std::optional<QString> problem = check.validate();
        if (!problem)
            co_return true;
        co_await MessageBox::warning(context, AppLocalizations::of(context)->error(), *problem, QMessageBox::Ok);
        co_return false;
    };
    JobEditorHooks::pickFolder
        = [](QWidget *context, QString remote, QString path) -> QCoro::Task<std::optional<EditorLocation>> {
        BrowseRemoteFolderDialog::Options options;
        if (!remote.isEmpty()) {
            std::optional<RemoteItem> item = FetchRemoteList::instance().getRemoteItem(remote);
            if (!item) {
                RemoteItem local(u"/"_s, u"local"_s);
                local.isLocal = true;
                local.path = path;
                item = local;
            }
            options.remoteItem = item;
            options.initPath = path;
        }
        const std::optional<FileItem> picked = co_await BrowseRemoteFolderDialog::pick(context, options);
        if (!picked)
            co_return std::nullopt;
        const QString name = picked->remoteItem ? picked->remoteItem->remoteName : remoteOf(*picked);
        co_return EditorLocation { name, picked->Path };
    };
}

} // namespace

void installGuiHooks(Vantrel *root)
{
    WindowControl::install(root->windowControl());
    // The transfer monitor tells whether this window has jobs running (quit confirmation, and the
    // main window's "has_jobs_running" question to an extra window).
    StartHooks::hasRunningJobs = [] { return JobStatusNotifier::instance().hasRunningJobs(); };
    // The scheduler starts five seconds after the UI, in the main window process only.
    StartHooks::startScheduler = [] { TaskScheduler::instance().startScheduler(); };
    // The Slack, Discord and Telegram bots take commands in the main window process only (the root calls
    // these there alone).
    StartHooks::startChatControlServices = [] { ChatControl::instance().start(); };
    // The Discord settings page registers the slash commands before its test message, as the bot does.
    NotificationSettingsHooks::registerDiscordCommands = [](QString applicationId, QString botToken) {
        return DiscordService::registerCommands(applicationId, botToken);
    };
    StartHooks::stopChatControlServices = [] { ChatControl::instance().stop(); };
    // The information panel under the explorer panels. Opening a job's source and destination in the
    // panels waits for the explorer panels.
    ShellViews::makeInfoView = [](QWidget *parent, std::function<void()> toggleMaximized) -> QWidget * {
        return new InfoView(ExplorerPanelView::openSourceAndDestination, std::move(toggleMaximized), parent);
    };
    // NAS discovery runs beside the start; nothing waits for it.
    StartHooks::startSynologyDiscovery = [] { SynologyDiscoveryService::instance().startDiscovery(); };
    // The connection manager from the menu bar, the "No connection" dialog and the settings.
    ShellViews::openConnectionManager = [] { ConnectionManagerDialog::show(MainPage::instance()); };
    SettingsDialogHooks::openConnectionManager = [](QWidget *context) { ConnectionManagerDialog::show(context); };
    // The menu bar at the top of the connected page; it keeps its pin in the preference store.
    QSettings *menuPreferences = root->preferences();
    ShellViews::makeMenuBar = [menuPreferences](QWidget *parent, int panelCount, std::function<void()> togglePanelCount,
                                                std::function<void()> toggleExplorerLayout) -> QWidget * {
        return new MainMenuBar(panelCount, std::move(togglePanelCount), std::move(toggleExplorerLayout),
                               menuPreferences, parent);
    };
    // The remote catalogue and the remote manager of the menus; the manager keeps its layout in the
    // root view's preference store.
    MenuBarHooks::showNewRemoteDialog = [](QWidget *context) { NewRemoteDialog::openOver(context); };
    MenuBarHooks::showRemoteManager
        = [menuPreferences](QWidget *context) { RemoteManagerDialog::openOver(context, menuPreferences); };
    // The catalogue's iCloud Photos entry signs in through its own wizard.
    RemoteViewHooks::showICloudWizard = [](QWidget *context) { return ICloudAuthWizard::show(context); };
    // The remote form's folder buttons pick through the shared remote folder picker.
    RemoteViewHooks::pickRemoteFolder = [](QWidget *context, QString remote,
                                           QString path) -> QCoro::Task<std::optional<std::pair<QString, QString>>> {
        const std::optional<FileItem> picked = co_await pickFolderOn(context, remote, path);
        if (!picked)
            co_return std::nullopt;
        co_return std::make_pair(picked->Remote.value_or(QString()), picked->Path);
    };
    // The folder comparison window over the two panels' folders; it keeps its display toggles in the store.
    MenuBarHooks::showCompareDialog = [menuPreferences](QWidget *context, PanelLocation left, PanelLocation right) {
        SyncFolderCompareDlg::show(context, left.path, left.remote, right.path, right.remote, menuPreferences);
    };
    CompareViewHooks::pickFolder
        = [](QWidget *context, QString remote, QString path) -> QCoro::Task<std::optional<PanelLocation>> {
        const std::optional<FileItem> picked = co_await pickFolderOn(context, remote, path);
        if (!picked)
            co_return std::nullopt;
        co_return PanelLocation { picked->Remote.value_or(QString()), picked->Path };
    };
    CompareViewHooks::showFilterSettings = [](QWidget *context) { FilterSettingsDialog::show(context); };
    // The NAS dialog's Connect opens the remote form for the chosen method, filled in for the device.
    SynologyHandOff::openRemoteForm = [](QWidget *context, QString providerType, QString remoteName,
                                         QVariantMap options, std::function<void()> onSaved) {
        RemoteAddDialog::openPrefilled(context, providerType, remoteName, options, std::move(onSaved));
    };
    // The shared dialogs that core asks for; CoreUi keeps one of each kind open across every caller.
    static GuiCoreUi coreUi;
    CoreUi::install(&coreUi);
    new GlobalAlertPresenter(root);
    // The window's Ctrl+C, Ctrl+X, Ctrl+V and Escape reach the explorer's clipboard.
    installExplorerClipboardKeys();
    QPointer<Vantrel> guard(root);
    if (Global::windowId == 0) {
        TrayHooks::unlockPrompt = [guard]() -> QCoro::Task<bool> {
            if (!guard)
                co_return false;
            const bool unlocked = co_await guard->promptForPassword();
            co_return unlocked;
        };
        // The web server runs in the main window process only.
        StartHooks::startWebServer = [](int port, QString username, QString password, bool allowRemoteAccess) {
            WebServer &server = WebServer::instance();
            server.setConfig(WebServerConfig { true, port, username, password, allowRemoteAccess });
            server.start();
        };
    }

    // The shell: window placement (main window only stores it), the close of a window after the tray
    // notice, the tray, the timed start tasks and the job details of a notification.
    QSettings *preferences = root->preferences();
    StartHooks::saveWindowPositionAndSizeToPrefs = [preferences](QWidget *window) {
        if (Global::windowId == 0)
            shellwindow::saveWindowPositionAndSizeToPrefs(window, *preferences);
    };
    StartHooks::restoreWindowPositionAndSizeFromPrefs = [preferences](QWidget *window) -> QCoro::Task<bool> {
        QPointer<QWidget> guard(window);
        if (auto *root = qobject_cast<Vantrel *>(window))
            root->windowControl()->applyWindowOptions(QSize(800, 600), Global::windowId == 0);
        if (!guard)
            co_return false;
        co_return shellwindow::restoreWindowPositionAndSizeFromPrefs(
            guard, *preferences, SettingsController::instance().state().startMinimized);
    };
    StartHooks::closeWindow = [preferences](QWidget *window) -> QCoro::Task<> {
        QPointer<QWidget> guard(window);
        QWidget *context = MainPage::instance() ? static_cast<QWidget *>(MainPage::instance()) : window;
        const bool close = co_await shellwindow::trayNotice(context, *preferences, shellwindow::trayAvailable());
        if (close && guard)
            co_await shellwindow::closeWindow(guard);
    };
    TrayHooks::setupTray = [] { ShellTray::instance().setupTray(MainPage::instance()); };
    TrayHooks::quit = [preferences] {
        shellwindow::processMainAppQuit(shellwindow::defaultQuitSteps(MainPage::instance()), preferences);
    };
    StartHooks::startMainPageTimedTasks
        = [preferences] { shelltasks::startMainPageTimedTasks(MainPage::instance(), preferences); };
    // The explorer panels with their tabs (restored from the store); a change of connection resets their
    // tabs; the tray opens remotes and the new mount through them.
    ShellViews::makeExplorerPanel = [preferences](int panelIndex, QWidget *parent) -> QWidget * {
        ExplorerPanelView::Options options;
        options.panelIndex = panelIndex;
        options.preferences = preferences;
        return new ExplorerPanelView(std::move(options), parent);
    };
    ShellViews::resetPanelTabs = [](QWidget *panel) {
        if (auto *explorer = qobject_cast<ExplorerPanelView *>(panel))
            explorer->resetTabs();
    };
    TrayHooks::openRemote = [](const QString &remoteName) { ExplorerPanelView::openRemoteInPanels(remoteName); };
    TrayHooks::newMount = [] {
        if (ExplorerPanelView *left = ExplorerPanelView::panel(0))
            left->showMountDialog();
    };
    static GuiNoticeUi noticeUi;
    NoticeUi::install(&noticeUi);
    static GuiConnectionUi connectionUi;
    ConnectionUi::install(&connectionUi);

    // Ctrl+W closes the window as the window system's close request does: the tray notice, then the
    // main window hides and an extra window ends.
    QObject::connect(&ShellKeys::instance(), &ShellKeys::closeWindowRequested, root, [guard] {
        if (guard)
            guard->close();
    });

    // The menu bar's comparison and batch job start from the selected tabs of the panels on screen.
    MenuBarHooks::panelLocation = [](int panelIndex) -> std::optional<PanelLocation> {
        const ExplorerPanelView *panel = ExplorerPanelView::panel(panelIndex);
        if (!panel)
            return std::nullopt;
        const auto [remote, path] = panel->getCurrentRemoteAndPath();
        return PanelLocation { remote, path };
    };
    // The job editor: a new saved sync job, and a one-time sync or copy job from the explorer's panels.
    MenuBarHooks::showAddJobDialog
        = [](QWidget *context) { JobDialog::show(context, JobDialogMode::add, JobDialogType::sync); };
    MenuBarHooks::showOneTimeJobDialog = [](QWidget *context, MenuBarHooks::JobType type) {
        JobDialog::show(context, JobDialogMode::oneTime,
                        type == MenuBarHooks::JobType::copy ? JobDialogType::copy : JobDialogType::sync);
    };
    FolderTreeDialogs::openSyncJob = [](QWidget *context, const FileItem &, int panelIndex) {
        JobDialog::Options options;
        options.panelIndex = panelIndex;
        JobDialog::show(context, JobDialogMode::oneTime, JobDialogType::sync, std::move(options));
    };
    installJobEditorHooks();

    // The mount manager from the menu bar; a new mount from the folder tree's menu of a panel.
    MenuBarHooks::showMountManager = [](QWidget *context) { MountManagerDlg::showManager(context); };
    FolderTreeDialogs::openMount
        = [](QWidget *context, const FileItem &, int panelIndex) { MountDialog::showNewMount(context, panelIndex); };
    MenuBarHooks::showJobManager = [](QWidget *context) { JobManager::showDialog(context); };
    // The batch workspace, new from the panels' locations or on a saved batch job, with the step editor as
    // its tabs' content. A run opens the execution monitor, which records it under the saved job (and
    // stamps only that job's last execution); a dry run opens the dry-run dialog.
    BatchWorkspaceHooks::makeTabContent = [](QWidget *parent) { return new BatchStepEditor(parent); };
    BatchWorkspaceHooks::runBatch = [](QWidget *context, BatchRunRequest request) -> QCoro::Task<> {
        if (request.dryRun) {
            co_await BatchDryRunDialog::show(context, request.job.get(BatchJob::title).value_or(QString()),
                                             request.job.steps());
            co_return;
        }
        BatchJob job = request.job;
        if (request.savedJobId)
            job.set(BatchJob::id, *request.savedJobId);
        co_await BatchExecutionMonitor::show(context, job);
    };
    MenuBarHooks::showBatchWorkspace
        = [menuPreferences](QWidget *context, PanelLocation source, PanelLocation destination,
                            std::optional<BatchJob> job, std::function<void()> onSaved) {
              BatchWorkspaceDialog::openFromMenu(context, source, destination, std::move(job), std::move(onSaved),
                                                 menuPreferences);
          };
    // The job manager and the job editor open each other; the manager's export and import files are
    // the job editor's export format.
    JobManagerHooks::showJobEditor
        = [](QWidget *context, std::optional<Job> job, int type, std::function<void()> onSaved) {
              const JobDialogType editorType = type == 9 ? JobDialogType::copy
                  : type == 5                            ? JobDialogType::move
                                                         : JobDialogType::sync;
              JobDialog::Options options;
              options.job = job;
              options.refreshJobs = std::move(onSaved);
              JobDialog::show(context, job ? JobDialogMode::edit : JobDialogMode::add, editorType, std::move(options));
          };
    JobManagerHooks::exportJobsToTempFile = [](QList<Job> jobs, QString fileName) -> QCoro::Task<QString> {
        co_return exportJobsToTempFile(jobs, fileName);
    };
    JobManagerHooks::importJobsFromFile = [](QString path) -> QCoro::Task<bool> {
        // Flags that run programs or move rclone's own files, and every on-the-fly remote and connection
        // string, are shown before anything is stored.
        const ConfirmRiskyImport confirm = [](QList<RiskyImportFlags> risky) -> QCoro::Task<bool> {
            QStringList lines;
            for (const RiskyImportFlags &job : std::as_const(risky))
                lines << job.title + u": "_s + job.flags.join(u", "_s);
            QWidget *context = qobject_cast<QWidget *>(ViewRef::mainPage().view());
            const auto answer
                = co_await MessageBox::question(context, AppLocalizations::of(context)->warning(),
                                                AppLocalizations::of(context)->jobImportRiskyFlags(lines.join(u'\n')),
                                                QMessageBox::Yes | QMessageBox::No);
            co_return answer == QMessageBox::Yes;
        };
        const DbResult<QList<Job>> imported = co_await importJobsFromFile(path, confirm);
        co_return imported.ok();
    };
    JobEditorHooks::openDryRun = [](QWidget *context, Job main, QList<Job> extras) {
        JobDryRunDialog::showDialog(context, std::move(main), std::move(extras), ViewRef::mainPage());
    };
    JobEditorHooks::showJobManager = [](QWidget *context, qint64 jobId) { JobManager::showDialog(context, jobId); };
    // The job manager's export folder and import file come from the shared remote folder picker.
    JobManagerHooks::pickRemoteFolder = [](QWidget *context, QString title) -> QCoro::Task<std::optional<FileItem>> {
        BrowseRemoteFolderDialog::Options options;
        options.title = title;
        co_return co_await BrowseRemoteFolderDialog::pick(context, options);
    };
    JobManagerHooks::pickRemoteJsonFile = [](QWidget *context, QString title) -> QCoro::Task<std::optional<FileItem>> {
        BrowseRemoteFolderDialog::Options options;
        options.title = title;
        options.selectFile = true;
        options.fileExtension = u".json"_s;
        co_return co_await BrowseRemoteFolderDialog::pick(context, options);
    };

    // After a mount change the tray menu shows the new mount states and the local tabs the new drives
    // and mount points; a mount asked to show its progress runs under the main page's loading dialog.
    static GuiMountUi mountUi;
    MountUi::install(&mountUi);
}

void resetGuiHooks()
{
    StartHooks::reset();
    ShellViews::reset();
    MenuBarHooks::reset();
    BatchWorkspaceHooks::reset();
    RemoteViewHooks::reset();
    JobManagerHooks::reset();
    CompareViewHooks::reset();
    FolderTreeDialogs::reset();
    JobEditorHooks::reset();
    SettingsDialogHooks::reset();
    NotificationSettingsHooks::reset();
    SynologyHandOff::reset();
    TrayHooks::reset();
}
