#include "app/Vantrel.h"

#include "app/AppLockPasswordDialog.h"
#include "app/QtWindowControl.h"
#include "controller/UsageDataCollector.h"
#include "controller/chat/ChatControl.h"
#include "controller/settings/SettingsController.h"
#include "db/Database.h"
#include "db/DatabaseRelocation.h"
#include "util/AppLog.h"
#include "util/secure/AppLock.h"
#include "view/shell/MainPage.h"
#include "view/shell/ShellWindow.h"

#include <QApplication>
#include <QCloseEvent>
#include <QPointer>
#include <QSettings>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindowStateChangeEvent>

#include <qcoro/qcorosignal.h>

#include <utility>

using namespace Qt::Literals::StringLiterals;

namespace {
bool systemPrefersDark()
{
    static const bool dark = QGuiApplication::palette().color(QPalette::Window).lightness() < 128;
    return dark;
}

// The settings the root view shows: the theme (colour and mode) and the language, whose locale picks
// the fonts. Applying the theme re-polishes every widget, so no other setting may cause it.
bool showsSetting(SettingKey key)
{
    switch (key) {
    case SettingKey::themeColor:
    case SettingKey::themeMode:
    case SettingKey::uiLanguage:
        return true;
    default:
        return false;
    }
}
} // namespace

Vantrel::Vantrel(QSettings *preferences, QWidget *parent)
    : QWidget(parent)
    , m_preferences(preferences)
{
    setObjectName(u"vantrelRoot"_s);
    setAutoFillBackground(true);
    systemPrefersDark();
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    m_windowControl = new QtWindowControl(this);
    m_placementTimer = new DebounceTimer(
        placementDelayMs,
        [this] {
            // Only the main window stores its placement.
            if (Global::windowId == 0)
                shellwindow::saveWindowPositionAndSizeToPrefs(this, *m_preferences);
        },
        this);

    if (Global::appLockActive) {
        // Nothing of the window shows before the password is given, not even behind the lock's dialog.
        coverWhileLocked(true);
        runAfterFrame([this] { promptForPassword(); });
    }
    if (Global::windowId == 0) {
        // The Slack, Discord and Telegram bots take commands in the main window process only.
        runAfterFrame([] { ChatControl::instance().start(); });
    }

    connect(&SettingsController::instance(), &SettingsController::settingChanged, this, [this](SettingKey key) {
        if (showsSetting(key))
            build();
    });
    build();
    // The first frame counts once the first build is done, painted or not: a window that starts
    // minimised stays hidden and never paints, yet its lock prompt and start hooks must run.
    QTimer::singleShot(0, this, &Vantrel::frameDone);
}

Vantrel::~Vantrel()
{
    if (Global::windowId == 0)
        ChatControl::instance().stop();
    // Deleting the window control also uninstalls it.
    delete m_windowControl;
}

void Vantrel::setHomePage(QWidget *page)
{
    if (m_homePage)
        m_homePage->deleteLater();
    m_homePage = page;
    if (page)
        layout()->addWidget(page);
    if (m_lockCover && m_lockCover->isVisible())
        m_lockCover->raise();
}

namespace {

const QString lockCoverName = u"appLockCover"_s;

// The lock's own dialog and the questions over it (the reset's) stay readable.
bool belongsToTheLock(const QWidget *window)
{
    for (const QWidget *widget = window; widget; widget = widget->parentWidget()) {
        if (qobject_cast<const AppLockPasswordDialog *>(widget))
            return true;
    }
    return false;
}

QWidget *coverOf(const QWidget *window)
{
    return window->findChild<QWidget *>(lockCoverName, Qt::FindDirectChildrenOnly);
}

} // namespace

void Vantrel::coverWhileLocked(bool covered)
{
    if (!covered) {
        if (m_lockCover)
            m_lockCover->hide();
        if (std::exchange(m_coveringOthers, false))
            qApp->removeEventFilter(this);
        for (const QPointer<QWidget> &cover : std::exchange(m_otherCovers, {}))
            delete cover.data();
        return;
    }
    if (!m_lockCover) {
        // A child over the whole window in the window's own colour; not in the layout, it follows the size.
        m_lockCover = new QWidget(this);
        m_lockCover->setObjectName(lockCoverName);
        m_lockCover->setAutoFillBackground(true);
    }
    m_lockCover->setGeometry(rect());
    m_lockCover->raise();
    m_lockCover->show();
    // The other windows too (the Remote Manager beside the main window, a dialog over it), and those that show
    // while locked.
    if (!std::exchange(m_coveringOthers, true))
        qApp->installEventFilter(this);
    for (QWidget *window : QApplication::topLevelWidgets()) {
        if (window->isVisible())
            coverOtherWindow(window);
    }
}

void Vantrel::coverOtherWindow(QWidget *window)
{
    if (window == this || !window->isWindow() || window->windowType() == Qt::ToolTip
        || window->windowType() == Qt::Desktop || belongsToTheLock(window))
        return;
    QWidget *cover = coverOf(window);
    if (!cover) {
        cover = new QWidget(window);
        cover->setObjectName(lockCoverName);
        cover->setAutoFillBackground(true);
        m_otherCovers << cover;
    }
    cover->setGeometry(window->rect());
    cover->raise();
    cover->show();
}

bool Vantrel::eventFilter(QObject *watched, QEvent *event)
{
    if (!m_coveringOthers || !watched->isWidgetType())
        return QWidget::eventFilter(watched, event);
    auto *widget = static_cast<QWidget *>(watched);
    switch (event->type()) {
    case QEvent::Show:
    case QEvent::Resize:
        if (widget->isWindow())
            coverOtherWindow(widget);
        break;
    case QEvent::ChildAdded:
        // A view the window makes later lies above the cover until the cover is raised again.
        if (widget->isWindow()) {
            if (QWidget *cover = coverOf(widget))
                QTimer::singleShot(0, cover, [guard = QPointer<QWidget>(cover)] {
                    if (guard)
                        guard->raise();
                });
        }
        break;
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

const AppTheme &Vantrel::theme() const
{
    switch (SettingsController::instance().state().themeMode) {
    case ThemeMode::dark:
        return m_dark;
    case ThemeMode::light:
        return m_light;
    case ThemeMode::system:
        break;
    }
    return systemPrefersDark() ? m_dark : m_light;
}

void Vantrel::build()
{
    const SettingsState &settings = SettingsController::instance().state();
    m_light = createTheme(settings.themeColor, Global::Brightness::light, settings.locale);
    m_dark = createTheme(settings.themeColor, Global::Brightness::dark, settings.locale);
    if (m_firstBuild) {
        m_firstBuild = false;
        const bool dark = settings.themeMode == ThemeMode::dark;
        Global::brightness = dark ? Global::Brightness::dark : Global::Brightness::light;
        UsageDataCollector::instance().logEvent(dark ? u"dark_mode"_s : u"light_mode"_s, {});
    }
    applyAppTheme(theme());
    setWindowTitle(u"Vantrel "_s + Global::appVersion);
}

void Vantrel::runAfterFrame(std::function<void()> fn)
{
    m_afterFrame << std::move(fn);
    update();
}

bool Vantrel::event(QEvent *event)
{
    // Showing the window also asks for a later repaint of all of it. On a display server that answers the
    // map quickly that request comes after the first frame, which has painted all of it already: drawn
    // again, the start waits for the server to take the first frame before it can draw the second. The
    // first such request after the first frame is dropped; changes ask for repaints of their own.
    if (event->type() == QEvent::UpdateLater && std::exchange(m_showRepaintPending, false))
        return true;
    return QWidget::event(event);
}

void Vantrel::paintEvent(QPaintEvent *event)
{
    QWidget::paintEvent(event);
    if (!std::exchange(m_painted, true)) {
        m_showRepaintPending = true;
        QTimer::singleShot(0, this, &Vantrel::firstPaint);
    }
    if (m_firstFrameShown && m_afterFrame.isEmpty())
        return;
    // After the frame is on screen, not inside its painting.
    QTimer::singleShot(0, this, &Vantrel::frameDone);
}

void Vantrel::frameDone()
{
    if (!m_firstFrameShown) {
        m_firstFrameShown = true;
        Q_EMIT firstFrame();
    }
    const auto pending = std::exchange(m_afterFrame, {});
    for (const auto &fn : pending)
        fn();
}

void Vantrel::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::WindowStateChange) {
        const Qt::WindowStates old = static_cast<QWindowStateChangeEvent *>(event)->oldState();
        const Qt::WindowStates now = windowState();
        if ((now & Qt::WindowMinimized) && !(old & Qt::WindowMinimized))
            onWindowMinimize();
        else if ((old & Qt::WindowMinimized) && !(now & Qt::WindowMinimized))
            onWindowRestore();
        else if ((now & Qt::WindowMaximized) != (old & Qt::WindowMaximized)
                 || ((old & Qt::WindowFullScreen) && !(now & Qt::WindowFullScreen)))
            saveWindowPositionAndSize();
    } else if (event->type() == QEvent::ActivationChange) {
        if (isActiveWindow())
            onWindowFocus();
        else
            saveWindowPositionAndSize();
    }
}

void Vantrel::moveEvent(QMoveEvent *event)
{
    QWidget::moveEvent(event);
    if (isVisible())
        saveWindowPositionAndSize();
}

void Vantrel::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    if (m_lockCover)
        m_lockCover->setGeometry(rect());
    if (isVisible())
        saveWindowPositionAndSize();
}

void Vantrel::closeEvent(QCloseEvent *event)
{
    // The window never closes by itself: the close request goes to the tray logic.
    event->ignore();
    onWindowClose();
}

QCoro::Task<> Vantrel::onWindowClose()
{
    if (m_closing)
        co_return;
    m_closing = true;
    QPointer<Vantrel> self(this);
    // A "No connection" question left open would block the notice and stay behind the hidden window.
    if (MainPage::instance())
        MainPage::instance()->closeNoConnectionDialog();
    // The tray notice first, then the main window hides (or quits without a tray) and an extra one ends.
    QWidget *context = MainPage::instance() ? static_cast<QWidget *>(MainPage::instance()) : this;
    const bool close = co_await shellwindow::trayNotice(context, *m_preferences, shellwindow::trayAvailable());
    if (close && self)
        co_await shellwindow::closeWindow(self, m_preferences);
    if (self)
        m_closing = false;
}

void Vantrel::onWindowFocus()
{
    saveWindowPositionAndSize();
    handleRestoreLockCheck();
}

void Vantrel::onWindowRestore()
{
    saveWindowPositionAndSize();
    handleRestoreLockCheck();
}

void Vantrel::onWindowMinimize()
{
    if (Global::appLockActive) {
        m_askOnRestore = true;
        coverWhileLocked(true);
    }
}

void Vantrel::saveWindowPositionAndSize()
{
    if (Global::windowId != 0)
        return;
    m_placementTimer->start();
}

void Vantrel::handleRestoreLockCheck()
{
    if (m_askOnRestore && Global::appLockActive && !m_dialogShowing) {
        m_askOnRestore = false;
        promptForPassword();
    }
}

QCoro::Task<bool> Vantrel::promptForPassword()
{
    if (!Global::appLockActive)
        co_return true;
    if (m_dialogShowing)
        co_return false;
    if (!m_firstFrameShown) {
        if (!m_promptWaiting) {
            m_promptWaiting = true;
            runAfterFrame([this] {
                m_promptWaiting = false;
                promptForPassword();
            });
        }
        co_return false;
    }
    coverWhileLocked(true);
    if (!isVisible())
        m_windowControl->showAndFocus();

    QPointer<Vantrel> self(this);
    AppLockPasswordDialog::Operations operations;
    operations.verify = [](QString typed) { return AppLock::verifyPassword(Global::securePreferences, typed); };
    operations.reset = [self]() -> QCoro::Task<bool> {
        if (!self)
            co_return false;
        const bool erased = co_await self->resetAppData();
        co_return erased;
    };
    operations.exit = [self](int code) {
        if (self)
            self->exitProcess(code);
    };
    // Not deleted on close: QCoro delivers the signal queued, after a deferred delete would have run.
    QPointer<AppLockPasswordDialog> dialog = new AppLockPasswordDialog(std::move(operations), this);
    m_dialogShowing = true;
    // Modal to the whole application, not to this window alone: the covered windows beside it take no input.
    dialog->setWindowModality(Qt::ApplicationModal);
    dialog->show();
    Q_EMIT passwordDialogOpened(dialog);
    const int result = co_await qCoro(dialog.get(), &QDialog::finished);
    if (dialog)
        dialog->deleteLater();
    if (!self)
        co_return false;
    m_dialogShowing = false;
    if (result != QDialog::Accepted) {
        // The lock's Exit ends the application as the tray's Exit does.
        quitProcess(0);
        co_return false;
    }
    Global::lockedInTray = false;
    coverWhileLocked(false);
    co_return true;
}

QCoro::Task<bool> Vantrel::resetAppData()
{
    // Read before the preferences go: they name the folder a moved database lives in.
    const QString databaseFolder = currentDatabaseFolder();
    const bool erased = co_await AppLock::eraseStores(m_preferences, Global::securePreferences);
    if (!erased)
        co_return false;
    const DbStatus deleted = co_await deleteDatabase(databaseFolder);
    if (!deleted) {
        appLogError(u"Failed to reset app lock data: "_s + deleted.error());
        co_return false;
    }
    co_return true;
}

void Vantrel::exitProcess(int code)
{
    if (m_exit)
        m_exit(code);
    else
        exitApp(code);
}

void Vantrel::quitProcess(int code)
{
    if (m_exit) {
        m_exit(code);
        return;
    }
    // The way every quit ends: the event loop returns to the process entry, which stops the embedded rclone
    // when "Stop rclone on App Exit" says so and closes the database before the process goes.
    QCoreApplication::exit(code);
}
