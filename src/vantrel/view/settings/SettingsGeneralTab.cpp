/*
 * Builds the General tab: a scrolling page of rows and, below it, the button that restores the
 * defaults. Most rows write to the SettingsController, whose changed signal brings every row up to
 * date through refresh(). The app lock goes another way: its flag and password live in the secure
 * store, which answers asynchronously, so the page holds the flag in m_appLockEnabled and fills it
 * after construction. Work that must finish after the page is gone runs in free coroutines tied to
 * qApp, while work that touches the widgets is tied to the page.
 */
#include "view/settings/SettingsGeneralTab.h"

#include "controller/settings/RcloneSettingsRecord.h"
#include "controller/settings/SettingsController.h"
#include "l10n/AppLocalizations.h"
#include "platform/LaunchAtLogin.h"
#include "util/AppLog.h"
#include "util/Global.h"
#include "util/secure/AppLock.h"
#include "util/secure/SecureSharedPreferences.h"
#include "view/components/AppIcons.h"
#include "view/components/AppTheme.h"
#include "view/components/SharedDialogs.h"
#include "view/settings/SettingRows.h"
#include "view/settings/SettingsCommon.h"

#include <QApplication>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;

namespace {

// The drop-down reports a title, not an enum value, and the page finds the language again by
// comparing titles from the same title() function. Two languages therefore must not share a title.
QStringList languageTitles()
{
    QStringList titles;
    for (UILanguage language : enumValues<UILanguage>())
        titles << title(language);
    return titles;
}

// The setting is already stored when this runs; a failure to register or unregister is logged and
// does not turn the setting back.
QCoro::Task<> applyLaunchAtLogin(bool enabled)
{
    LaunchAtLogin &launcher = LaunchAtLogin::instance();
    bool done = false;
    if (enabled)
        done = co_await launcher.enable();
    else
        done = co_await launcher.disable();
    if (!done)
        appLogWarning(enabled ? u"Could not register the application to start at login"_s
                              : u"Could not remove the application's start at login"_s);
}

// Runs on when the page or the dialog is gone: a password typed just before closing is stored.
QCoro::Task<> storeAppLockPassword(QString password)
{
    // With no store there is nowhere to keep a password, and the lock's state stays as it is.
    SecureSharedPreferences *store = Global::securePreferences;
    if (!store)
        co_return;
    // The password is a parameter by value, so the coroutine holds its own copy while it waits.
    const bool passwordStored = co_await AppLock::setPassword(store, password);
    if (!passwordStored) {
        appLogWarning(u"Could not store the app lock password"_s);
        co_return;
    }
    // Asked of the store instead of set to true, because a password alone does not make the lock
    // active: the enabled flag counts too. This runs after the password is stored, so the answer
    // takes it into account.
    Global::appLockActive = co_await AppLock::isActive(store);
}

// After the defaults are back, rclone restarts with them, as the confirmation announced; the
// database stays where it is (the default folder setting would otherwise point away from it).
QCoro::Task<> restoreDefaults()
{
    SettingsController &settings = SettingsController::instance();
    // A copy taken before restoreAll(), which would replace the folder.
    const QString databaseFolder = settings.state().databaseFolder;
    SettingsCommon::logUsageEvent(u"click_restore_all_settings"_s);
    settings.restoreAll();
    settings.updateDatabaseFolder(databaseFolder);
    // Taken once the folder is back, and used for both the restart and the commit: what is
    // recorded as settled is exactly what rclone was started with, even if a setting changes
    // during the wait.
    const SettingsState restored = settings.state();
    const RcloneStartResponse response = co_await SettingsCommon::handleProceedRestart(restored);
    // After a failed restart nothing is committed, so the rclone changes go on counting as
    // waiting.
    if (response.success)
        RcloneSettingsRecord::instance().commit(restored);
}

// The context is used only before the first wait, to look up the texts. The tab may therefore be
// deleted while the question is open, and a confirmed restore still runs.
QCoro::Task<> confirmRestoreDefaults(QWidget *context)
{
    const AppLocalizations *texts = AppLocalizations::of(context);
    const QList<ButtonAction> actions { ButtonAction::closing(u"OK"_s, true),
                                        ButtonAction::closing(texts->cancel(), false) };
    const bool confirmed
        = co_await showChoiceDialog(texts->restoreDefaultSettings(), texts->restoreDefaultSettingsContent(), actions);
    if (confirmed)
        co_await restoreDefaults();
}

} // namespace

GeneralSettingsPage::GeneralSettingsPage(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(u"General"_s);
    const AppLocalizations *texts = AppLocalizations::of(this);
    SettingsController &settings = SettingsController::instance();
    const SettingsState &state = settings.state();

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    QVBoxLayout *column = nullptr;
    m_scroll = SettingsCommon::scrollingColumn(this, &column);
    outer->addWidget(m_scroll);

    column->addWidget(SettingsCommon::heading(texts->language(), this));
    // Built without a parent; adding it to the column's layout gives it one. The same holds for
    // the rows below.
    m_language = new DropdownFormField(texts->selectLanguageSubtitle(), languageTitles(), title(state.uiLanguage),
                                       [](const QString &chosen) {
                                           for (UILanguage language : enumValues<UILanguage>()) {
                                               if (title(language) == chosen)
                                                   SettingsController::instance().updateUILanguage(language);
                                           }
                                       });
    m_language->setObjectName(u"language"_s);
    column->addWidget(m_language);

    // Two steps: the controller stores the wish, then the system's login entry is changed. The
    // second is tied to qApp, so closing the dialog at once does not cut off its result.
    m_launchAtLogin = new DenseCheckboxRow(texts->launchAtLogin(), texts->launchAtLoginSubtitle(), state.launchAtLogin,
                                           [](bool value) {
                                               SettingsController::instance().updateLaunchAtLogin(value);
                                               QCoro::connect(applyLaunchAtLogin(value), qApp, [] {});
                                           });
    m_launchAtLogin->setObjectName(u"launchAtLogin"_s);
    column->addWidget(m_launchAtLogin);
    m_startMinimized
        = new DenseCheckboxRow(texts->startMinimized(), texts->startMinimizedSubtitle(), state.startMinimized,
                               [](bool value) { SettingsController::instance().updateStartMinimized(value); });
    m_startMinimized->setObjectName(u"startMinimized"_s);
    column->addWidget(m_startMinimized);
    m_synology = new DenseCheckboxRow(
        texts->autoDetectSynologyNAS(), texts->autoDetectSynologyNASSubtitle(), state.autoDetectSynologyNAS,
        [](bool value) { SettingsController::instance().updateAutoDetectSynologyNAS(value); });
    m_synology->setObjectName(u"autoDetectSynologyNAS"_s);
    column->addWidget(m_synology);
    // Starts unticked whatever is stored, because the flag can only be had by waiting for the
    // secure store; readAppLock() corrects it.
    m_appLock = new DenseCheckboxRow(texts->enableAppLock(), texts->enableAppLockSubtitle(), false,
                                     [this](bool value) { setAppLockEnabled(value); });
    m_appLock->setObjectName(u"enableAppLock"_s);
    column->addWidget(m_appLock);

    // The box gives the password row its 32 px indent under the check box and lets refresh() show
    // or hide the two together.
    m_passwordBox = new QWidget(this);
    auto *passwordLayout = new QHBoxLayout(m_passwordBox);
    passwordLayout->setContentsMargins(32, 0, 0, 0);
    SettingTextRow::Options options;
    options.label = texts->appLockPassword() + u':';
    options.description = texts->appLockPasswordDescription();
    options.password = true;
    options.onChanged = [](const QString &typed) {
        // Empty means unchanged: the stored password is never shown, so an empty field is no choice.
        if (!typed.isEmpty())
            QCoro::connect(storeAppLockPassword(typed), qApp, [] {});
    };
    m_passwordRow = new SettingTextRow(options, m_passwordBox);
    m_passwordRow->setObjectName(u"appLockPassword"_s);
    passwordLayout->addWidget(m_passwordRow);
    m_passwordBox->setVisible(false);
    column->addWidget(m_passwordBox);
    column->addStretch(1);

    // The signal also comes back for changes made on this page. That does not loop, because the
    // setters used in refresh() report nothing.
    connect(&settings, &SettingsController::changed, this, &GeneralSettingsPage::refresh);
    // Starts when control is back in the event loop. With the page as context the timer does
    // nothing if the page is deleted first.
    QTimer::singleShot(0, this, [this] { QCoro::connect(readAppLock(), this, [] {}); });
}

// Puts the current values into the rows. The app lock comes from m_appLockEnabled, as
// SettingsState does not supply it here, and the password field is left alone so that a text being
// typed survives a change elsewhere. The labels are not renewed: on a language change the dialog
// makes the whole page again.
void GeneralSettingsPage::refresh()
{
    const SettingsState &state = SettingsController::instance().state();
    m_language->setValue(title(state.uiLanguage));
    m_launchAtLogin->setChecked(state.launchAtLogin);
    m_startMinimized->setChecked(state.startMinimized);
    m_synology->setChecked(state.autoDetectSynologyNAS);
    m_appLock->setChecked(m_appLockEnabled);
    m_passwordBox->setVisible(m_appLockEnabled);
}

QCoro::Task<> GeneralSettingsPage::readAppLock()
{
    // The page can be deleted during the wait below. After it, no member may be touched until this
    // pointer has been tested.
    QPointer<GeneralSettingsPage> self(this);
    bool enabled = false;
    // A missing store and a flag never written both count as off.
    if (SecureSharedPreferences *store = Global::securePreferences)
        enabled = (co_await store->getBool(AppLock::enabledKey)).value_or(false);
    if (!self)
        co_return;
    // With the lock off, nothing may stay marked as locked in the tray.
    if (!enabled)
        Global::lockedInTray = false;
    m_appLockEnabled = enabled;
    refresh();
}

// Switching off and on are not alike. Off clears the global flags at once, before the store is
// written; on leaves appLockActive to the coroutine, which sets it after the write.
// m_appLockEnabled has to change before refresh(), which reads it.
void GeneralSettingsPage::setAppLockEnabled(bool enabled)
{
    m_appLockEnabled = enabled;
    if (!enabled) {
        Global::appLockActive = false;
        Global::lockedInTray = false;
    }
    refresh();
    if (SecureSharedPreferences *store = Global::securePreferences) {
        // The lambda captures nothing on purpose: it is a temporary that is gone after this
        // statement, and captures would go with it while the coroutine still runs. Parameters are
        // copied into the coroutine's own frame and stay valid.
        QCoro::connect(
            [](SecureSharedPreferences *preferences, bool on) -> QCoro::Task<> {
                // The write is awaited first, so that isActive() sees the new flag and not the old
                // one.
                co_await preferences->setBool(AppLock::enabledKey, on);
                // The lock takes effect once a password is stored too.
                if (on)
                    Global::appLockActive = co_await AppLock::isActive(preferences);
            }(store, enabled),
            qApp, [] {});
    }
    if (enabled) {
        // The password row has only just been made visible and the bar's maximum still belongs to
        // the shorter page. Waiting for the event loop lets the layout catch up, so the end value
        // reaches the new row.
        QTimer::singleShot(0, this, [this] {
            QScrollBar *bar = m_scroll->verticalScrollBar();
            // No start value is set, so the movement begins where the bar stands: from 40 to a
            // maximum of 120, say. The animation deletes itself at the end, or goes with the page.
            auto *animation = new QPropertyAnimation(bar, "value", this);
            animation->setDuration(300);
            animation->setEasingCurve(QEasingCurve::InOutCubic);
            animation->setEndValue(bar->maximum());
            animation->start(QAbstractAnimation::DeleteWhenStopped);
        });
    }
}

// The page takes all the spare height and the restore row stays outside its scrolling area, so the
// button is in sight wherever the page is scrolled.
SettingsGeneralTab::SettingsGeneralTab(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(u"SettingsGeneralTab"_s);
    const AppLocalizations *texts = AppLocalizations::of(this);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 12);
    layout->addWidget(new GeneralSettingsPage(this), 1);

    auto *resetRow = new QHBoxLayout;
    resetRow->setContentsMargins(16, 0, 16, 0);
    resetRow->addStretch(1);
    auto *resetColumn = new QVBoxLayout;
    resetColumn->setSpacing(4);
    auto *reset = new QPushButton(texts->restoreDefaultSettings(), this);
    reset->setObjectName(u"restoreDefaultSettings"_s);
    reset->setProperty("filled", true);
    reset->setIcon(AppIcons::icon(u"restore"_s, AppTheme::current().onPrimary));
    reset->setCursor(Qt::PointingHandCursor);
    // The tab only lends its context for the texts; the coroutine's end is tied to qApp because
    // the tab may be gone by then.
    connect(reset, &QPushButton::clicked, this, [this] { QCoro::connect(confirmRestoreDefaults(this), qApp, [] {}); });
    resetColumn->addWidget(reset, 0, Qt::AlignRight);
    auto *caption = SettingsCommon::caption(texts->restoreDefaultSettingsSubtitle(), this);
    // Kept on one line, so that the label takes its full text width and ends flush with the button
    // above.
    caption->setWordWrap(false);
    resetColumn->addWidget(caption, 0, Qt::AlignRight);
    resetRow->addLayout(resetColumn);
    layout->addLayout(resetRow);
}
