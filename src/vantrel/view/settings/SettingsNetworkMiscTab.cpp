/*
 * Builds a scrolling column of sections: buttons that open dialogs or the log, the web server
 * settings, and two switches stored through SettingsController. The helpers make the buttons and
 * stack rows, and the constructor wraps the results in titled borders. Only the two switches show
 * a setting held by this tab, so refresh(), run on the controller's changed signal, updates just
 * those.
 */
#include "view/settings/SettingsNetworkMiscTab.h"

#include "controller/settings/SettingsController.h"
#include "l10n/AppLocalizations.h"
#include "util/AppLog.h"
#include "view/components/LogView.h"
#include "view/components/SharedDialogs.h"
#include "view/connection/ConnectionManagerDialog.h"
#include "view/settings/SettingsCommon.h"
#include "view/settings/WebServerSettings.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;

namespace {

// A filled button half the section's width with its caption under it.
QWidget *buttonWithCaption(const QString &name, const QString &label, const QString &caption,
                           std::function<void()> onPressed, QWidget *parent)
{
    auto *box = new QWidget(parent);
    auto *layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    auto *row = new QHBoxLayout;
    auto *button = new QPushButton(label, box);
    button->setObjectName(name);
    button->setProperty("filled", true);
    button->setCursor(Qt::PointingHandCursor);
    // The callback is moved into the connection and lives as long as it does. It must not be
    // empty, since calling an empty std::function throws.
    QObject::connect(button, &QPushButton::clicked, box, [onPressed = std::move(onPressed)] { onPressed(); });
    // Equal stretch factors share the width: in a row of 400 pixels the button gets about 200,
    // spacing aside, unless its label needs more.
    row->addWidget(button, 1);
    row->addStretch(1);
    layout->addLayout(row);
    layout->addWidget(SettingsCommon::caption(caption, box));
    return box;
}

// Stacks the rows in list order. Adding them to the layout makes them children of the new box,
// whatever parent they were created with, so they are destroyed with it.
QWidget *sectionColumn(QWidget *parent, const QList<QWidget *> &rows)
{
    auto *box = new QWidget(parent);
    auto *layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(14);
    for (QWidget *row : rows)
        layout->addWidget(row);
    return box;
}

} // namespace

SettingsNetworkMiscTab::SettingsNetworkMiscTab(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(u"SettingsNetworkMiscTab"_s);
    const AppLocalizations *texts = AppLocalizations::of(this);
    const SettingsState &state = SettingsController::instance().state();
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    QVBoxLayout *column = nullptr;
    layout->addWidget(SettingsCommon::scrollingColumn(this, &column));

    QWidget *proxy = buttonWithCaption(
        u"proxySettings"_s, texts->proxySettings(), texts->proxySettingsSubtitle(),
        [this] {
            SettingsCommon::logUsageEvent(u"click_proxy_settings"_s);
            SettingsCommon::logUsageEvent(u"show_proxy_settings_dlg"_s);
            // The click handler is not a coroutine and cannot await the dialog's task, so the task
            // is handed to QCoro::connect() with an empty continuation. The context is qApp, so
            // the connection does not depend on this tab's lifetime.
            QCoro::connect(showFeatureComingSoonDialog(this), qApp, [] {});
        },
        this);
    QWidget *connections = buttonWithCaption(
        u"rcloneConnectionManager"_s, texts->rcloneConnectionManager(), texts->rcloneConnectionManagerSubtitle(),
        [this] {
            SettingsCommon::logUsageEvent(u"click_rclone_connection_manager"_s);
            ConnectionManagerDialog::show(this);
        },
        this);
    auto *network = new TitledBorderContainer(sectionColumn(this, { proxy, connections }), texts->network());
    network->setObjectName(u"Network"_s);
    column->addWidget(network);

    // This section draws its own border and follows the server by itself, so it is neither wrapped
    // here nor touched by refresh().
    column->addWidget(new WebServerSettings(this));

    QWidget *log = buttonWithCaption(
        u"applicationLog"_s, texts->applicationLog(), texts->applicationLogSubtitle(),
        [this] {
            SettingsCommon::logUsageEvent(u"click_application_log"_s);
            openLogView(this);
        },
        this);
    auto *diagnostics = new TitledBorderContainer(sectionColumn(this, { log }), texts->diagnostics());
    // The object name of the Diagnostics section is "Etc", while the Misc section below is
    // "MiscSection"; a lookup by name has to keep them apart.
    diagnostics->setObjectName(u"Etc"_s);
    column->addWidget(diagnostics);

    m_dropbox = new DenseCheckboxRow(
        texts->dropboxExcludeDotFiles(), texts->dropboxExcludeDotFilesSubtitle(), state.dropboxExcludeDotFiles,
        [](bool value) { SettingsController::instance().updateDropboxExcludeDotFiles(value); });
    m_dropbox->setObjectName(u"dropboxExcludeDotFiles"_s);
    m_icloud
        = new DenseCheckboxRow(texts->icloudAutoSyncOnTabActivation(), texts->icloudAutoSyncOnTabActivationSubtitle(),
                               state.icloudAutoSyncOnTabActivation, [](bool value) {
                                   SettingsController::instance().updateIcloudAutoSyncOnTabActivation(value);
                               });
    m_icloud->setObjectName(u"icloudAutoSyncOnTabActivation"_s);
    auto *misc = new TitledBorderContainer(sectionColumn(this, { m_dropbox, m_icloud }), texts->misc());
    misc->setObjectName(u"MiscSection"_s);
    column->addWidget(misc);
    column->addStretch(1);

    // Both switches must exist by now, because refresh() uses their pointers unchecked.
    connect(&SettingsController::instance(), &SettingsController::changed, this, &SettingsNetworkMiscTab::refresh);
}

// The signal is handled without asking which setting changed, so both switches are set each time,
// even when their values are the same as before.
void SettingsNetworkMiscTab::refresh()
{
    const SettingsState &state = SettingsController::instance().state();
    m_dropbox->setChecked(state.dropboxExcludeDotFiles);
    m_icloud->setChecked(state.icloudAutoSyncOnTabActivation);
}
