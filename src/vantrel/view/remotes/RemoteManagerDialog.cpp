/*
 * Shows the remote list as RemotePanel cards, three to a row, or as rows under a header, inside a
 * frameless dialog. The constructor builds the title row and an empty scroll area, reads the
 * stored layout, fills the area from what FetchRemoteList already holds and then queues a fresh
 * fetch. A new layout, a changed list, a language change and a panel's own callback all end in
 * rebuild(), which replaces the whole content and notes the list it drew in m_shown. Code that
 * resumes later and still needs the dialog holds a QPointer, because the dialog deletes itself on
 * closing.
 */
#include "view/remotes/RemoteManagerDialog.h"

#include "controller/UsageDataCollector.h"
#include "controller/remotes/FetchRemoteList.h"
#include "controller/remotes/SynologyDiscoveryService.h"
#include "l10n/AppLocalizations.h"
#include "view/components/AppIcons.h"
#include "view/components/AppTheme.h"
#include "view/components/CustomDialog.h"
#include "view/components/KeyboardReach.h"
#include "view/connection/SynologyNASDetectionDialog.h"
#include "view/remotes/NewRemoteDialog.h"

#include <QButtonGroup>
#include <QEvent>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QSettings>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;

namespace {

// loadViewMode() and saveViewMode() share this key; with another text, layouts already stored
// would no longer be found.
const QString kViewModeKey = u"remote_manager_view_mode"_s;
// Divides the remote's index into row and column in rebuild(): with 3, index 4 lands in row 1,
// column 1.
constexpr int kManagerColumns = 3;

// The line belongs to the content widget passed as parent, so it goes away with that content at
// the next rebuild.
QFrame *managerDivider(QWidget *parent)
{
    auto *line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFixedHeight(1);
    return line;
}

} // namespace

// The title row's buttons and m_body must exist before updateTexts() and rebuild() run at the end,
// as both use them without a null check.
RemoteManagerDialog::RemoteManagerDialog(QSettings *preferences, QWidget *parent)
    : QDialog(parent)
    , m_preferences(preferences)
{
    setObjectName(u"remoteManagerDialog"_s);
    // Closing frees the dialog, so it has to be created with new, as openOver() does.
    setAttribute(Qt::WA_DeleteOnClose);
    makeFramelessDialog(this);
    // 800 high, less on a screen without the room.
    setFixedSize(800 + 2 * CustomDialog::horizontalPadding, std::min(800, dialogRoom(parent).height()));

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(CustomDialog::horizontalPadding, 20, CustomDialog::horizontalPadding, 20);
    auto *titleRow = new QHBoxLayout;
    titleRow->setSpacing(10);
    // Created empty; updateTexts() sets the words here and again after a language change.
    m_title = CustomDialog::titleLabel(QString(), this);
    titleRow->addWidget(m_title, 1);
    m_synology = new QPushButton(this);
    m_synology->setObjectName(u"detectedSynologyNAS"_s);
    m_synology->setIcon(AppIcons::icon(u"add"_s, AppTheme::current().icon));
    connect(m_synology, &QPushButton::clicked, this, [this] { openDetectedSynology(); });
    titleRow->addWidget(m_synology);
    // The button stands while discovery holds a device.
    connect(&SynologyDiscoveryService::instance(), &SynologyDiscoveryService::devicesChanged, this,
            &RemoteManagerDialog::showSynologyButton);
    // The signal reports later changes, so devices found before the dialog opened need this first
    // call.
    showSynologyButton();
    m_newRemote = new QPushButton(this);
    m_newRemote->setObjectName(u"newRemoteButton"_s);
    m_newRemote->setIcon(AppIcons::icon(u"add"_s, AppTheme::current().icon));
    // At least 140 wide, wider where the language's label needs it (the button's size hint follows its text).
    m_newRemote->setMinimumWidth(140);
    connect(m_newRemote, &QPushButton::clicked, this, [this] {
        UsageDataCollector::instance().logEvent(u"show_remote_dialog"_s, { { u"is_edit"_s, false } });
        NewRemoteDialog::openOver(this);
    });
    titleRow->addWidget(m_newRemote);
    auto *reload = new QToolButton(this);
    reload->setObjectName(u"refreshButton"_s);
    reload->setText(u"\u21BB"_s);
    reload->setAutoRaise(true);
    connect(reload, &QToolButton::clicked, this, [this] { refresh(); });
    titleRow->addWidget(reload);
    auto *toggle = new QWidget(this);
    toggle->setFixedWidth(85);
    auto *segments = new QHBoxLayout(toggle);
    segments->setContentsMargins(0, 0, 0, 0);
    segments->setSpacing(0);
    m_gridButton = new QToolButton(toggle);
    m_gridButton->setObjectName(u"gridViewButton"_s);
    m_gridButton->setText(u"\u25A6"_s);
    m_listButton = new QToolButton(toggle);
    m_listButton->setObjectName(u"listViewButton"_s);
    m_listButton->setText(u"\u2630"_s);
    // A button group is exclusive by default: checking one layout button unchecks the other. A
    // click on the button already checked still arrives and rebuilds the content.
    auto *group = new QButtonGroup(toggle);
    for (QToolButton *button : { m_gridButton, m_listButton }) {
        button->setCheckable(true);
        button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        group->addButton(button);
        segments->addWidget(button);
    }
    connect(m_gridButton, &QToolButton::clicked, this, [this] { setViewMode(RemoteViewMode::grid); });
    connect(m_listButton, &QToolButton::clicked, this, [this] { setViewMode(RemoteViewMode::list); });
    titleRow->addWidget(toggle);
    auto *close = new QToolButton(this);
    close->setObjectName(u"closeButton"_s);
    close->setText(u"\u2715"_s);
    close->setAutoRaise(true);
    connect(close, &QToolButton::clicked, this, &RemoteManagerDialog::reject);
    titleRow->addWidget(close);
    column->addLayout(titleRow);

    m_body = new QScrollArea(this);
    m_body->setWidgetResizable(true);
    m_body->setFrameShape(QFrame::NoFrame);
    // Tab goes to the cards' buttons, which scroll into sight; the area itself shows no focus.
    m_body->setFocusPolicy(Qt::NoFocus);
    column->addWidget(m_body, 1);

    // Read before the first rebuild(), which picks the layout and the checked button from it.
    m_viewMode = loadViewMode(m_preferences);
    // The list announces every step of a reload (and each remote's features as they come); the panels
    // are made again only when the remotes themselves changed, so their usage requests are not restarted.
    connect(&FetchRemoteList::instance(), &FetchRemoteList::changed, this, [this] {
        if (FetchRemoteList::instance().remoteItemList() != m_shown)
            rebuild();
    });
    updateTexts();
    rebuild();
    QPointer<RemoteManagerDialog> self(this);
    // Starting from the event loop lets the constructor return and the dialog appear with the
    // remotes already known, before the fetch does its work.
    QTimer::singleShot(0, this, [self] {
        if (self)
            FetchRemoteList::instance().fetchAllRemoteDetails();
    });
}

// open() returns at once, so the caller gets a dialog that is still showing. The pointer dangles
// once the user closes it; a caller that keeps it needs a QPointer.
RemoteManagerDialog *RemoteManagerDialog::openOver(QWidget *context, QSettings *preferences)
{
    auto *dialog = new RemoteManagerDialog(preferences, context);
    dialog->open();
    return dialog;
}

// A stored 1, also as the text "1", gives the list. 0, 7, a missing entry, a text that is no
// number and a null store all give the grid.
RemoteViewMode RemoteManagerDialog::loadViewMode(QSettings *preferences)
{
    if (!preferences)
        return RemoteViewMode::grid;
    bool ok = false;
    const int stored = preferences->value(kViewModeKey).toInt(&ok);
    return ok && stored == 1 ? RemoteViewMode::list : RemoteViewMode::grid;
}

// The base class takes over when the helper reports that it moved no focus.
bool RemoteManagerDialog::focusNextPrevChild(bool next)
{
    return keyboardreach::moveInReadingOrder(this, next) || QDialog::focusNextPrevChild(next);
}

// Without a store nothing is kept, and the chosen layout lasts as long as this dialog.
void RemoteManagerDialog::saveViewMode(QSettings *preferences, RemoteViewMode mode)
{
    if (preferences)
        preferences->setValue(kViewModeKey, mode == RemoteViewMode::list ? 1 : 0);
}

// The panels are made anew even when the mode stays the same, so their usage requests start again.
void RemoteManagerDialog::setViewMode(RemoteViewMode mode)
{
    m_viewMode = mode;
    saveViewMode(m_preferences, mode);
    rebuild();
}

// Nothing of the dialog is touched after the wait, so closing it meanwhile needs no guard here.
// The panels follow through the list's changed signal.
QCoro::Task<> RemoteManagerDialog::refresh()
{
    co_await FetchRemoteList::instance().fetchAllRemoteDetails();
}

void RemoteManagerDialog::showSynologyButton()
{
    m_synology->setVisible(!SynologyDiscoveryService::instance().discoveredDevices().isEmpty());
}

// The manager may be closed while the NAS dialog waits for its answer; it is then gone and the
// answer is dropped. Otherwise the answer is passed on as it came, even when it is empty.
QCoro::Task<> RemoteManagerDialog::openDetectedSynology()
{
    QPointer<RemoteManagerDialog> self(this);
    const std::optional<SynologyNASAnswer> answer = co_await showSynologyNASDialog(this);
    if (!self)
        co_return;
    // A saved remote reaches the manager through the remote list's reload.
    handSynologyAnswerToRemoteForm(this, answer, {});
}

QList<RemotePanel *> RemoteManagerDialog::panels() const
{
    return m_body->widget() ? m_body->widget()->findChildren<RemotePanel *>() : QList<RemotePanel *>();
}

// Makes every panel again from the current list. Each new panel outside iCloud asks for its usage,
// so a call costs one request per such remote.
void RemoteManagerDialog::rebuild()
{
    m_gridButton->setChecked(m_viewMode == RemoteViewMode::grid);
    m_listButton->setChecked(m_viewMode == RemoteViewMode::list);
    const AppLocalizations *texts = AppLocalizations::of(this);
    const QList<RemoteItem> remotes = FetchRemoteList::instance().remoteItemList();
    // Noted before the panels are made, so that a later announcement of the same list compares
    // equal and leaves them alone.
    m_shown = remotes;
    QPointer<RemoteManagerDialog> self(this);
    // Panels keep a copy of this function and may call it after a long wait, when the manager can
    // already be gone.
    auto changed = [self] {
        if (self)
            self->rebuild();
    };
    auto *content = new QWidget;
    if (m_viewMode == RemoteViewMode::grid) {
        auto *grid = new QGridLayout(content);
        grid->setSpacing(0);
        grid->setContentsMargins(0, 0, 0, 0);
        for (int i = 0; i < remotes.size(); ++i) {
            auto *panel = new RemotePanel(remotes.at(i), changed, false, 0, RemoteViewMode::grid, content);
            // Seven remotes fill rows 0 to 2: index 6 goes to row 2, column 0.
            grid->addWidget(panel, i / kManagerColumns, i % kManagerColumns);
        }
        // The stretch goes to an empty row below the last card and keeps the cards at the top: row
        // 3 for seven remotes, and also row 3 for six, which end in row 1.
        grid->setRowStretch(int(remotes.size()) / kManagerColumns + 1, 1);
    } else {
        auto *box = new QVBoxLayout(content);
        box->setSpacing(0);
        auto *header = new QHBoxLayout;
        auto *remoteTitle = new QLabel(texts->remote(), content);
        auto *capacity = new QLabel(texts->capacity(), content);
        // The 150 px, the stretches 3 and 4 and the indent of 120 repeat the measures of a list
        // row in RemotePanel; change them together or the titles leave their columns.
        capacity->setFixedWidth(150);
        auto *actions = new QLabel(texts->actions(), content);
        actions->setIndent(120);
        header->addWidget(remoteTitle, 3);
        header->addWidget(capacity);
        header->addWidget(actions, 4);
        box->addLayout(header);
        box->addWidget(managerDivider(content));
        for (int i = 0; i < remotes.size(); ++i) {
            if (i > 0)
                box->addWidget(managerDivider(content));
            box->addWidget(new RemotePanel(remotes.at(i), changed, false, 0, RemoteViewMode::list, content));
        }
        box->addSpacing(10);
        box->addStretch(1);
    }
    // The scroll area takes ownership of the new content and deletes the old one with its panels.
    // A panel whose callback led here no longer exists when the call returns.
    m_body->setWidget(content);
}

// Covers the title row; the texts inside the scroll area are set where rebuild() and the panels
// create them.
void RemoteManagerDialog::updateTexts()
{
    const AppLocalizations *texts = AppLocalizations::of(this);
    m_title->setText(texts->remoteManager());
    m_synology->setText(texts->detectedSynologyNAS());
    // The menu bar's label may break between its words; this button has one line for it.
    m_newRemote->setText(texts->newRemoteMenuBar().split(u'\n').join(u' '));
    m_gridButton->setToolTip(texts->remoteGridView());
    m_listButton->setToolTip(texts->remoteListView());
}

// The panels read their words when they are constructed, so a new language needs new panels as
// well as new title row texts.
void RemoteManagerDialog::changeEvent(QEvent *event)
{
    QDialog::changeEvent(event);
    if (event->type() == QEvent::LanguageChange) {
        updateTexts();
        rebuild();
    }
}

void RemoteManagerDialog::paintEvent(QPaintEvent *)
{
    // Read at each paint, so the body follows the current theme; the add icons keep the colour
    // they got at construction.
    const AppTheme &theme = AppTheme::current();
    paintDialogBody(this, theme.dialogBackground, CustomDialog::cornerRadius, theme.primary);
}
