/*
 * Lets the user type a folder path and pick from a popup of matching child folders. Text changes
 * and focus changes go through short delays before the parent of the typed path is listed and
 * filtered into the popup's rows. A row is chosen by click or with the arrow keys and Enter while
 * the keyboard focus stays in the line edit, and the resulting path is handed to the submit
 * callback. The popup is a child of the window rather than of the field, so the field places,
 * closes and deletes it itself. Text set by code is flagged, so that it does not count as typing.
 */
#include "view/explorer/ExplorerPathField.h"

#include "controller/rc/API.h"
#include "l10n/AppLocalizations.h"
#include "view/components/AppIcons.h"
#include "view/components/AppTheme.h"
#include "view/explorer/ExplorerPanelRules.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QGraphicsDropShadowEffect>
#include <QKeyEvent>
#include <QListWidget>
#include <QMenu>
#include <QScrollBar>
#include <QTimer>

#include <memory>

using namespace Qt::Literals::StringLiterals;

namespace {

// Without a slash the whole path is the name; "a/b" gives "b", and "a/" or "/" gives an empty
// string.
QString fieldLastSegment(const QString &path)
{
    const qsizetype slash = path.lastIndexOf(u'/');
    return slash < 0 ? path : path.mid(slash + 1);
}

} // namespace

// selectedFolder is called without a check, so the caller has to supply it; submit may be left
// empty.
ExplorerPathField::ExplorerPathField(Access access, QWidget *parent)
    : QLineEdit(parent)
    , m_access(std::move(access))
    , m_debounce(new QTimer(this))
{
    setObjectName(u"explorerPathField"_s);
    setFrame(false);
    // Single shot: each start() begins the interval anew, so a burst of keystrokes leads to one
    // lookup, for the last text.
    m_debounce->setSingleShot(true);
    m_debounce->setInterval(debounceMs);
    connect(m_debounce, &QTimer::timeout, this, &ExplorerPathField::onDebounce);
    connect(this, &QLineEdit::textChanged, this, &ExplorerPathField::onTextChanged);
    connect(this, &QLineEdit::returnPressed, this, [this] {
        if (m_access.submit)
            m_access.submit(text());
    });
}

// The popup belongs to the window and would outlive the field, so it is deleted here.
ExplorerPathField::~ExplorerPathField()
{
    m_debounce->stop();
    if (m_popup)
        delete m_popup.data();
}

void ExplorerPathField::setPathText(const QString &text)
{
    // setText emits textChanged before it returns, so the flag covers exactly that call. Without
    // it, setting the path of a focused field could open the popup.
    m_settingText = true;
    setText(text);
    m_settingText = false;
}

// Safe to call from the popup's own click signal: deletion waits for the event loop, while m_popup
// is cleared at once so that a new popup can take its place.
void ExplorerPathField::closePopup()
{
    if (m_popup) {
        m_popup->hide();
        m_popup->deleteLater();
    }
    m_popup = nullptr;
}

bool ExplorerPathField::isPopupShown() const
{
    return m_popup && m_popup->isVisible();
}

// Joins the remote of the selected folder with the text as it stands in the field, including edits
// not yet submitted.
QString ExplorerPathField::fullPathWithRemote() const
{
    return explorerrules::fullPathWithRemote(m_access.selectedFolder().Remote, text());
}

void ExplorerPathField::onTextChanged(const QString &text)
{
    if (m_settingText || !hasFocus())
        return;
    // A bare name such as "docs", or the path already selected, closes the popup; "docs/" goes on
    // to a lookup. Empty text passes too, because onDebounce turns it into "/".
    if (!text.isEmpty() && (!text.contains(u'/') || text == m_access.selectedFolder().Path)) {
        closePopup();
        return;
    }
    m_debounceText = text;
    m_debounce->start();
}

void ExplorerPathField::onDebounce()
{
    if (m_debounceText.isEmpty()) {
        // Setting the text here does not trigger onTextChanged's lookup, hence the direct call
        // that follows.
        setPathText(u"/"_s);
        showFolderPopup();
        return;
    }
    if (m_debounceText.contains(u'/') && hasFocus())
        showFolderPopup();
}

// Acts on the focus as it is after the delay, so focus that leaves and comes back within it keeps
// the popup open. An empty field that gains focus goes through onTextChanged, and its popup
// therefore waits for a second delay.
void ExplorerPathField::onFocusChanged()
{
    QPointer<ExplorerPathField> self(this);
    QTimer::singleShot(debounceMs, this, [self] {
        if (!self)
            return;
        if (!self->hasFocus()) {
            if (self->isPopupShown())
                self->closePopup();
        } else if (!self->m_popup && self->text().isEmpty()) {
            self->onTextChanged(self->text());
        }
    });
}

void ExplorerPathField::focusInEvent(QFocusEvent *event)
{
    QLineEdit::focusInEvent(event);
    onFocusChanged();
}

void ExplorerPathField::focusOutEvent(QFocusEvent *event)
{
    QLineEdit::focusOutEvent(event);
    onFocusChanged();
}

QCoro::Task<> ExplorerPathField::showFolderPopup()
{
    // One fetch at a time: a call made while another is waiting is dropped, not queued.
    if (m_fetchingPopup)
        co_return;
    m_fetchingPopup = true;
    closePopup();
    // The field may be destroyed during the wait below, so self is tested before any member is
    // touched.
    QPointer<ExplorerPathField> self(this);
    const explorerrules::PopupQuery query = explorerrules::popupQuery(text());
    const FileItem selected = m_access.selectedFolder();
    // A stand-alone item for the typed parent, which need not be the selected folder; it borrows
    // the remote from the selection.
    FileItem parent;
    parent.IsDir = true;
    parent.Size = -1;
    parent.Name = fieldLastSegment(query.parent);
    parent.Path = query.parent;
    parent.Remote = selected.Remote;
    parent.remoteItem = selected.remoteItem;
    ListingOptions options;
    options.maxRetries = 1;
    options.useCache = true;
    const QList<FileItem> folders = co_await API::fetchChildFileItems(parent, true, options);
    if (!self)
        co_return;
    m_fetchingPopup = false;
    // Tests the unfiltered listing. If there are folders but the filter leaves none, a popup
    // without rows still opens.
    if (folders.isEmpty())
        co_return;
    m_popupFolders = explorerrules::filterPopupFolders(folders, query.typed);
    m_popupSelectedIndex = -1;
    createPopup();
    Q_EMIT popupOpened();
}

// Adds one row per entry of m_popupFolders in the same order, so a row number is also an index
// into that list. Clicks and the highlight depend on this.
void ExplorerPathField::createPopup()
{
    QWidget *host = window();
    auto *popup = new QListWidget(host);
    popup->setObjectName(u"pathPopup"_s);
    // Keeps the focus in the line edit, so keys still reach keyPressEvent and a click on a row
    // does not count as leaving the field.
    popup->setFocusPolicy(Qt::NoFocus);
    popup->setUniformItemSizes(true);
    popup->setTextElideMode(Qt::ElideRight);
    popup->setMouseTracking(true);
    const AppTheme &theme = AppTheme::current();
    QColor ground = theme.surface;
    ground.setAlpha(245);
    popup->setStyleSheet(u"QListWidget { border-radius: 4px; background: %1; }"
                         u"QListWidget::item:hover { background: rgba(128, 128, 128, 60); }"
                         u"QListWidget::item:selected { background: #1565c0; color: white; font-weight: bold; }"_s.arg(
                             ground.name(QColor::HexArgb)));
    auto *shadow = new QGraphicsDropShadowEffect(popup);
    shadow->setBlurRadius(12);
    shadow->setOffset(0, 3);
    popup->setGraphicsEffect(shadow);
    QFont font = popup->font();
    font.setPixelSize(14);
    popup->setFont(font);
    const QIcon folderIcon = AppIcons::icon(u"folder"_s, QColor(0xFF, 0xB3, 0x00));
    popup->setIconSize(QSize(20, 20));
    for (const FileItem &folder : std::as_const(m_popupFolders))
        popup->addItem(new QListWidgetItem(folderIcon, folder.Name));
    connect(popup, &QListWidget::itemClicked, this, [this, popup](QListWidgetItem *item) {
        const int row = popup->row(item);
        if (row >= 0 && row < m_popupFolders.size())
            selectFolderFromPopup(m_popupFolders.at(row));
    });
    // Set before placePopup, which does nothing without a popup.
    m_popup = popup;
    placePopup();
    // The filter stays on the window after the popup closes; Qt does not call it twice when the
    // same object is installed again.
    host->installEventFilter(this);
    popup->show();
    popup->raise();
}

// Maps a point 40 pixels below the field's top into the window. With 24-pixel rows, three folders
// give 3 * 24 + 6 = 78 pixels and none gives 30; beyond popupMaxHeight the list scrolls.
void ExplorerPathField::placePopup()
{
    if (!m_popup)
        return;
    QWidget *host = m_popup->parentWidget();
    const QPoint topLeft = mapTo(host, QPoint(0, 40));
    const int rows = int(m_popupFolders.size());
    const int rowHeight = rows > 0 ? std::max(m_popup->sizeHintForRow(0), 24) : 24;
    const int height = std::min(popupMaxHeight, std::max(rows, 1) * rowHeight + 6);
    m_popup->setGeometry(topLeft.x(), topLeft.y(), popupWidth, height);
}

// Follows the window's layout while a popup exists, and passes the event on in every case.
bool ExplorerPathField::eventFilter(QObject *watched, QEvent *event)
{
    if (m_popup && watched == m_popup->parentWidget()
        && (event->type() == QEvent::Resize || event->type() == QEvent::Move || event->type() == QEvent::LayoutRequest))
        placePopup();
    return QLineEdit::eventFilter(watched, event);
}

void ExplorerPathField::selectFolderFromPopup(const FileItem &folder)
{
    const QString next = explorerrules::pathForPopupChoice(text(), folder.Name);
    closePopup();
    if (m_access.submit)
        m_access.submit(next);
}

// Index -1 means no highlight, which leaves Enter to the typed text. Down wraps: with three
// folders it goes -1, 0, 1, 2, 0. Up does not wrap: from 0 it goes to -1 and stays there.
void ExplorerPathField::moveHighlight(int step)
{
    const int count = int(m_popupFolders.size());
    if (count == 0)
        return;
    if (step > 0)
        m_popupSelectedIndex
            = m_popupSelectedIndex < 0 || m_popupSelectedIndex >= count - 1 ? 0 : m_popupSelectedIndex + 1;
    else
        m_popupSelectedIndex = m_popupSelectedIndex <= 0 ? -1 : m_popupSelectedIndex - 1;
    if (m_popup) {
        if (m_popupSelectedIndex < 0)
            m_popup->clearSelection();
        else
            m_popup->setCurrentRow(m_popupSelectedIndex);
    }
    scrollToSelectedPopupItem();
}

void ExplorerPathField::scrollToSelectedPopupItem()
{
    if (!isPopupShown() || m_popupFolders.size() < 2)
        return;
    QScrollBar *bar = m_popup->verticalScrollBar();
    const int index = std::max(m_popupSelectedIndex, 0);
    // Spreads the scroll range evenly over the rows: with a maximum of 100 and five folders, index
    // 2 gives 2 * (100 / 4) = 50. The early return for fewer than two folders also prevents a
    // division by zero.
    bar->setValue(int(index * (double(bar->maximum()) / double(m_popupFolders.size() - 1))));
}

void ExplorerPathField::keyPressEvent(QKeyEvent *event)
{
    const int key = event->key();
    // Held keys skip the popup handling, so holding Down moves the highlight one step.
    if (event->isAutoRepeat()) {
        QLineEdit::keyPressEvent(event);
        return;
    }
    if (isPopupShown()) {
        if (key == Qt::Key_Down || key == Qt::Key_Up) {
            moveHighlight(key == Qt::Key_Down ? 1 : -1);
            event->accept();
            return;
        }
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            if (m_popupSelectedIndex >= 0 && m_popupSelectedIndex < m_popupFolders.size()) {
                selectFolderFromPopup(m_popupFolders.at(m_popupSelectedIndex));
                event->accept();
                return;
            }
            if (text().isEmpty()) {
                clearFocus();
                if (m_access.submit)
                    m_access.submit(u"/"_s);
            }
            // With no row highlighted, the base class emits returnPressed, which submits the typed
            // text.
            QLineEdit::keyPressEvent(event);
            return;
        }
        // The first Escape closes just the popup; another one, with no popup shown, leaves the
        // field and puts the selected folder's path back.
        if (key == Qt::Key_Escape) {
            closePopup();
            event->accept();
            return;
        }
        QLineEdit::keyPressEvent(event);
        return;
    }
    if (key == Qt::Key_Escape) {
        clearFocus();
        setPathText(m_access.selectedFolder().Path);
        event->accept();
        return;
    }
    QLineEdit::keyPressEvent(event);
}

void ExplorerPathField::contextMenuEvent(QContextMenuEvent *event)
{
    // The caller owns the standard menu. exec blocks until it closes, so the menu outlives the
    // copy action's handler.
    std::unique_ptr<QMenu> menu(createStandardContextMenu());
    menu->addSeparator();
    QAction *copy = menu->addAction(AppLocalizations::of(this)->copyFullPath());
    copy->setObjectName(u"copyFullPath"_s);
    connect(copy, &QAction::triggered, this, [this] { QGuiApplication::clipboard()->setText(fullPathWithRemote()); });
    menu->exec(event->globalPos());
}
