#include "view/settings/SettingsDialog.h"

#include "controller/settings/RcloneSettingsRecord.h"
#include "controller/settings/SettingsController.h"
#include "l10n/AppLocalizations.h"
#include "view/components/AppTheme.h"
#include "view/components/CustomFilledButton.h"
#include "view/components/SharedDialogs.h"
#include "view/settings/EmbeddedRclonePage.h"
#include "view/settings/SettingRows.h"
#include "view/settings/SettingsCommon.h"
#include "view/settings/SettingsGeneralTab.h"
#include "view/settings/SettingsInterfaceTab.h"
#include "view/settings/SettingsNetworkMiscTab.h"

#include <QApplication>
#include <QEvent>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QTabBar>
#include <QTimer>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;

namespace {

// Restarts rclone with the current settings; the waiting changes are settled only when it worked.
QCoro::Task<> restartWithCurrentSettings()
{
    const SettingsState state = SettingsController::instance().state();
    const RcloneStartResponse response = co_await SettingsCommon::handleProceedRestart(state);
    if (response.success)
        RcloneSettingsRecord::instance().commit(state);
}

// The panel under the tabs, in the colour of the pages' scrolling areas so that a page's bars and
// footers and its scrolling part read as one surface.
class SettingsPanel : public QWidget
{
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(palette().color(QPalette::Window));
        painter.drawRoundedRect(rect(), 8, 8);
    }
};

} // namespace

SettingsDialog *SettingsDialog::open(QWidget *parent)
{
    auto *dialog = new SettingsDialog(parent);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->QDialog::open();
    return dialog;
}

SettingsDialog::SettingsDialog(QWidget *parent)
    : CustomDialog(CustomDialog::titleLabel(QString()), new QWidget, { new CustomFilledButton(QString(), {}) },
                   std::nullopt, parent)
{
    setObjectName(u"settingsDialog"_s);
    m_titleLabel = qobject_cast<QLabel *>(titleWidget());
    m_titleLabel->setProperty("role", u"sharedDialogTitleBold"_s);
    m_close = qobject_cast<QPushButton *>(actionWidgets().constFirst());
    m_close->setObjectName(u"closeButton"_s);
    connect(m_close, &QPushButton::clicked, this, &QDialog::accept);

    QWidget *content = contentWidget();
    auto *layout = new QVBoxLayout(content);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_tabs = new QTabBar(content);
    m_tabs->setObjectName(u"settingsTabs"_s);
    m_tabs->setExpanding(true);
    m_tabs->setDrawBase(false);
    m_tabs->setElideMode(Qt::ElideNone);
    m_tabs->setUsesScrollButtons(false);
    m_tabs->setCursor(Qt::PointingHandCursor);
    // The dialog opens with the focus on its first control, not on Close.
    m_tabs->setFocus(Qt::OtherFocusReason);
    for (int i = 0; i < 4; ++i)
        m_tabs->addTab(QString());
    layout->addWidget(m_tabs);
    m_panel = new SettingsPanel(content);
    m_panel->setObjectName(u"settingsPanel"_s);
    m_panelLayout = new QVBoxLayout(m_panel);
    m_panelLayout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_panel, 1);

    retranslate();
    showPage(general);
    connect(m_tabs, &QTabBar::currentChanged, this, &SettingsDialog::onTabChanged);
    // On a screen whose free area is smaller (1280 x 800 at 125 %), the room it has: the pages scroll.
    setFixedSize(QSize(width, height).boundedTo(dialogRoom(parent)));
}

void SettingsDialog::selectTab(int index)
{
    m_tabs->setCurrentIndex(index);
}

void SettingsDialog::retranslate()
{
    const AppLocalizations *texts = AppLocalizations::of(this);
    m_titleLabel->setText(texts->settings());
    // "&" would mark a shortcut key in a tab's text.
    const auto tabText = [](QString text) { return text.replace(u'&', u"&&"_s); };
    m_tabs->setTabText(general, tabText(texts->general()));
    m_tabs->setTabText(interfacesAndNotifications, tabText(texts->interfacesAndNotifications()));
    m_tabs->setTabText(embeddedRclone, tabText(texts->embeddedRclone()));
    m_tabs->setTabText(networkAndMisc, tabText(texts->networkAndMisc()));
    m_close->setText(texts->close());
}

void SettingsDialog::showPage(int index)
{
    // Never called from inside the page, so it can go at once (and stops following the settings).
    delete m_page;
    switch (index) {
    case interfacesAndNotifications:
        m_page = new SettingsInterfaceTab(m_panel);
        break;
    case embeddedRclone:
        m_page = new EmbeddedRclonePage(m_panel);
        break;
    case networkAndMisc:
        m_page = new SettingsNetworkMiscTab(m_panel);
        break;
    default:
        m_page = new SettingsGeneralTab(m_panel);
        break;
    }
    m_panelLayout->addWidget(m_page);
    m_page->show();
}

void SettingsDialog::flushPendingEdits()
{
    if (!m_page)
        return;
    for (SettingTextRow *row : m_page->findChildren<SettingTextRow *>())
        row->flush();
}

void SettingsDialog::onTabChanged(int index)
{
    const int left = m_current;
    // What was typed on the page being left is stored first, so that the question below sees it.
    flushPendingEdits();
    m_current = index;
    showPage(index);
    if (left == embeddedRclone && index != embeddedRclone && RcloneSettingsRecord::instance().isChanged())
        askAboutRcloneChanges();
}

void SettingsDialog::askAboutRcloneChanges()
{
    const AppLocalizations *texts = AppLocalizations::of(this);
    QPointer<SettingsDialog> self(this);
    QList<ButtonAction> actions;
    actions << ButtonAction { texts->restartRcloneNow(),
                              [] { QCoro::connect(restartWithCurrentSettings(), qApp, [] {}); }, true };
    actions << ButtonAction { texts->discardChanges(),
                              [] {
                                  RcloneSettingsRecord &record = RcloneSettingsRecord::instance();
                                  record.restore();
                                  record.clear();
                              },
                              false };
    actions << ButtonAction { texts->goBack(),
                              [self] {
                                  QTimer::singleShot(0, self, [self] {
                                      if (self)
                                          self->selectTab(embeddedRclone);
                                  });
                              },
                              false, true };
    QCoro::connect(showChoiceDialog(texts->unsavedChangesToRcloneSettings(),
                                    texts->unsavedChangesToRcloneSettingsMessage(), actions),
                   qApp, [](bool) {});
}

void SettingsDialog::done(int result)
{
    flushPendingEdits();
    CustomDialog::done(result);
}

void SettingsDialog::changeEvent(QEvent *event)
{
    CustomDialog::changeEvent(event);
    if (event->type() != QEvent::LanguageChange || m_rebuildQueued)
        return;
    // The event is still on its way to the page's children: the page is made again afterwards.
    m_rebuildQueued = true;
    QTimer::singleShot(0, this, [this] {
        m_rebuildQueued = false;
        retranslate();
        flushPendingEdits();
        showPage(m_current);
    });
}
