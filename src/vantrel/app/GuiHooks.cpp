#include "app/GuiHooks.h"

#include "app/GuiMountUi.h"
#include "app/QtWindowControl.h"
#include "app/Vantrel.h"
#include "controller/connection/ConnectionUi.h"
#include "controller/jobs/JobRunHooks.h"
#include "controller/mounts/MountService.h"
#include "controller/notify/DiscordService.h"
#include "l10n/AppLocalizations.h"
#include "util/Global.h"
#include "util/ViewRef.h"
#include "view/components/GuiCoreUi.h"
#include "view/components/SharedDialogs.h"
#include "view/components/ShellKeys.h"
#include "view/connection/ConnectionManagerDialog.h"
#include "view/connection/SynologyNASDetectionDialog.h"
#include "view/explorer/ExplorerCommon.h"
#include "view/explorer/ExplorerPanelView.h"
#include "view/infoview/InfoView.h"
#include "view/jobmanager/JobDryRunDialog.h"
#include "view/jobmanager/JobGroupInfoDialog.h"
#include "view/jobmanager/JobManager.h"
#include "view/jobs/JobEditorHooks.h"
#include "view/menu/MainMenuBar.h"
#include "view/remotes/RemoteAddDialog.h"
#include "view/shell/MainPage.h"
#include "view/shell/ShellTray.h"
#include "view/shell/ShellViews.h"
#include "view/shell/ShellWindow.h"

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

void installGuiHooks(Vantrel *root)
{
    WindowControl::install(root->windowControl());
    // The information panel under the explorer panels. Opening a job's source and destination in the
    // panels waits for the explorer panels.
    ShellViews::makeInfoView = [](QWidget *parent, std::function<void()> toggleMaximized) -> QWidget * {
        return new InfoView(ExplorerPanelView::openSourceAndDestination, std::move(toggleMaximized), parent);
    };
    // The menu bar at the top of the connected page; it keeps its pin in the preference store.
    QSettings *menuPreferences = root->preferences();
    ShellViews::makeMenuBar = [menuPreferences](QWidget *parent, int panelCount, std::function<void()> togglePanelCount,
                                                std::function<void()> toggleExplorerLayout) -> QWidget * {
        return new MainMenuBar(panelCount, std::move(togglePanelCount), std::move(toggleExplorerLayout),
                               menuPreferences, parent);
    };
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
    }

    QSettings *preferences = root->preferences();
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

    // The job editor opens the dry run and the job manager, which sit above it.
    JobEditorHooks::openDryRun = [](QWidget *context, Job main, QList<Job> extras) {
        JobDryRunDialog::showDialog(context, std::move(main), std::move(extras), ViewRef::mainPage());
    };
    JobEditorHooks::showJobManager = [menuPreferences](QWidget *context, qint64 jobId) {
        JobManager::showDialog(context, jobId, menuPreferences);
    };

    // After a mount change the tray menu shows the new mount states and the local tabs the new drives
    // and mount points; a mount asked to show its progress runs under the main page's loading dialog.
    static GuiMountUi mountUi;
    MountUi::install(&mountUi);
}

void resetGuiHooks()
{
    ShellViews::reset();
    JobEditorHooks::reset();
    SynologyHandOff::reset();
    TrayHooks::reset();
}
