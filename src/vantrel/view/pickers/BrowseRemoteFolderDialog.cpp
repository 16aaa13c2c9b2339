/*
 * Lets the user choose a remote, then a folder in its tree and, in file mode, a file of the
 * clicked folder, and returns the choice as one FileItem. m_selectedRemote, m_selectedFolder and
 * m_chosenFile hold the state; the lists and columns are refilled or shown from it after a change.
 * Listings are coroutines that check a QPointer after each wait, since the dialog may be gone by
 * then. Choosing a remote clears the folder before its start path is opened. OK stores
 * currentAnswer() in m_answer, which pick() reads after the close.
 */
#include "view/pickers/BrowseRemoteFolderDialog.h"

#include "config/RemoteIcons.h"
#include "controller/rc/API.h"
#include "controller/remotes/FetchRemoteList.h"
#include "l10n/AppLocalizations.h"
#include "util/RemotePath.h"
#include "view/components/AppTheme.h"
#include "view/components/ExplorerPanel.h"
#include "view/components/FileDisplay.h"
#include "view/components/KeyboardReach.h"
#include "view/components/RemoteIconImage.h"
#include "view/components/SnackBar.h"
#include "view/pickers/PickerFolderTree.h"
#include "view/pickers/PickerTreeWidget.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTableWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;

namespace {

// Used for the rows' size hint and for the scroll offset in openInitialPath(); the two must agree
// for the offset to land on a row's edge.
constexpr int kRemoteRowHeight = 48;
// Rows kept above the starting remote: index 8 scrolls by (8 - 5) * 48 = 144 pixels, index 5 or
// lower not at all.
constexpr int kRemoteListJumpAfter = 5;
// A selected folder in rows 0 to 9 does not scroll the tree; row 10 scrolls by ten row heights.
constexpr int kTreeJumpAfter = 9;
constexpr int kFileListErrorMs = 5000;

// The row becomes the parent of the label and the button, and the constructor finds them there by
// type.
QWidget *remotePickerTitleRow()
{
    auto *row = new QWidget;
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(CustomDialog::titleLabel(QString()), 1);
    auto *close = new QToolButton;
    close->setObjectName(u"closeButton"_s);
    close->setText(u"\u2715"_s);
    close->setAutoRaise(true);
    layout->addWidget(close);
    return row;
}

// Tries the type image of a local cloud folder, then the remote's own icon, then draws a grey "?".
// Each step runs only while the image is still null, so an image that fails to load falls through
// to the next one.
QIcon remotePickerIcon(const RemoteItem &remote)
{
    QImage image;
    if (remote.getOption(u"_isLocalCloudFolder"_s).toBool()) {
        const QString type = remote.getOption(u"_localCloudRemoteType"_s).toString();
        if (!type.isEmpty())
            image = RemoteIconImage::typeImage(type, 30);
    }
    if (image.isNull()) {
        const QString path = RemoteIcons::iconPath(remote.remoteName, remote.remoteType, remote.isLocal,
                                                   remote.provider.value_or(QString()));
        if (!path.isEmpty())
            image = RemoteIconImage::image(path, 30);
    }
    if (!image.isNull())
        return QIcon(QPixmap::fromImage(image));
    QPixmap unknown(30, 30);
    // A new pixmap's pixels are undefined until filled; without this the "?" would stand on random
    // content.
    unknown.fill(Qt::transparent);
    QPainter painter(&unknown);
    painter.setPen(QColor(Qt::gray));
    QFont font = painter.font();
    font.setPixelSize(24);
    painter.setFont(font);
    painter.drawText(unknown.rect(), Qt::AlignCenter, u"?"_s);
    return QIcon(unknown);
}

// Puts the bold header on top and returns the layout, so that the caller adds the column's list,
// tree or table below it.
QVBoxLayout *remotePickerColumn(QWidget *column, QLabel *header)
{
    auto *layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    QFont bold = header->font();
    bold.setBold(true);
    header->setFont(bold);
    layout->addWidget(header);
    return layout;
}

// How far the columns give way on a small screen: the file column keeps room for a name and a size.
constexpr int kLeastFileColumnWidth = 320;
// The floor wins over the fit: a column of 480 that should lose 300 stops at 240, not 180.
constexpr int kLeastColumnHeight = 240;

} // namespace

// The order counts: a remote's index in this list is also its row in the remote list. Without a
// left panel only the configured remotes are offered.
QList<RemoteItem> BrowseRemoteFolderDialog::offeredRemotes()
{
    QList<RemoteItem> remotes;
    if (ExplorerPanel *left = ExplorerPanel::at(0)) {
        // Taken by value, so that removing the leading "/" does not alter the panel's own items.
        for (RemoteItem local : left->localRootItems()) {
            local.path = removeLeadingSlash(local.path);
            remotes.append(local);
        }
    }
    remotes.append(FetchRemoteList::instance().remoteItemList());
    return remotes;
}

// Builds the three columns from left to right. The remote and the tree are set up first, because
// the widgets and the fill methods called at the end read them.
BrowseRemoteFolderDialog::BrowseRemoteFolderDialog(Options options, QWidget *parent)
    : CustomDialog(remotePickerTitleRow(), new QWidget, { new QPushButton, new QPushButton }, std::nullopt, parent)
    , m_options(std::move(options))
{
    setObjectName(u"browseRemoteFolderDialog"_s);
    setDismissible(false);
    m_titleLabel = titleWidget()->findChild<QLabel *>();
    m_cancel = qobject_cast<QPushButton *>(actionWidgets().at(0));
    m_ok = qobject_cast<QPushButton *>(actionWidgets().at(1));
    m_cancel->setObjectName(u"cancelButton"_s);
    m_cancel->setFlat(true);
    m_ok->setObjectName(u"okButton"_s);
    m_ok->setFlat(true);
    // Enter keeps the folder chosen in the tree (a focused Cancel still takes its own Enter).
    m_ok->setDefault(true);
    connect(titleWidget()->findChild<QToolButton *>(), &QToolButton::clicked, this, &QDialog::reject);
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    // A click beside it does not close it; Escape does, as its Cancel.
    setEscapeButtons({ m_cancel });
    // Stored before accept(), so that pick() finds it; Cancel and the close button leave m_answer
    // empty.
    connect(m_ok, &QPushButton::clicked, this, [this] {
        m_answer = currentAnswer();
        accept();
    });

    // Taken once: clicks, keys and scrolling all turn row numbers into remotes through this list,
    // so it must keep the order of the rows.
    m_remoteItems = offeredRemotes();
    m_selectedRemote = m_options.remoteItem;
    m_tree = new PickerFolderTree(this);
    if (m_selectedRemote)
        m_tree->reset(m_selectedRemote->remoteName);

    auto *columns = new QHBoxLayout(contentWidget());
    columns->setContentsMargins(0, 0, 0, 0);
    columns->setSpacing(16);

    auto *remoteColumn = new QWidget(contentWidget());
    m_remoteHeader = new QLabel(remoteColumn);
    remotePickerColumn(remoteColumn, m_remoteHeader)->addWidget(m_remoteList = new QListWidget(remoteColumn));
    m_remoteList->setObjectName(u"remoteList"_s);
    m_remoteList->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    // Holds because fillRemoteList() gives each row the same height; rows of differing heights
    // would be laid out wrongly.
    m_remoteList->setUniformItemSizes(true);
    m_remoteList->setIconSize(QSize(30, 30));
    // The chosen remote is marked by the item colours set in fillRemoteList(), not by the view's
    // selection. The current row still exists and serves the keyboard.
    m_remoteList->setSelectionMode(QAbstractItemView::NoSelection);
    // A Tab stop (a click leaves the focus where it was): the arrows choose the remote, as a click does.
    m_remoteList->setFocusPolicy(Qt::TabFocus);
    keyboardreach::showFocus(m_remoteList);
    remoteColumn->setFixedSize(240, 480);
    connect(m_remoteList, &QListWidget::itemClicked, this,
            [this](QListWidgetItem *item) { selectRemote(m_remoteList->row(item)); });
    // Serves the arrow keys; clicks come through itemClicked. Changes without focus are ignored,
    // as is row -1, which means no current row.
    connect(m_remoteList, &QListWidget::currentRowChanged, this, [this](int row) {
        if (row < 0 || !m_remoteList->hasFocus())
            return;
        // After the list's own handling of the key: the choice fills the list again.
        QPointer<BrowseRemoteFolderDialog> self(this);
        QTimer::singleShot(0, this, [self, row] {
            // Skips a remote that is already the chosen one when the timer fires: choosing it
            // again would reset the tree and drop the selected folder.
            if (self && (!self->m_selectedRemote || self->m_remoteItems.indexOf(*self->m_selectedRemote) != row))
                self->selectRemote(row);
        });
    });
    columns->addWidget(remoteColumn);

    auto *folderColumn = new QWidget(contentWidget());
    m_folderHeader = new QLabel(folderColumn);
    m_folderStack = new QStackedWidget(folderColumn);
    remotePickerColumn(folderColumn, m_folderHeader)->addWidget(m_folderStack);
    m_pleaseSelect = new QLabel(m_folderStack);
    m_pleaseSelect->setObjectName(u"pleaseSelectARemote"_s);
    m_pleaseSelect->setAlignment(Qt::AlignCenter);
    m_pleaseSelect->setWordWrap(true);
    m_treeWidget = new PickerTreeWidget(m_tree, 20, m_folderStack);
    m_folderStack->addWidget(m_pleaseSelect);
    m_folderStack->addWidget(m_treeWidget);
    folderColumn->setFixedSize(320, 480);
    // A click counts as the user's own choice, which in file mode also lists the folder's files;
    // loadPath() passes false instead.
    connect(m_treeWidget, &PickerTreeWidget::folderClicked, this,
            [this](const FileItem &folder) { onFolderSelected(folder, true); });
    columns->addWidget(folderColumn);

    m_fileColumn = new QWidget(contentWidget());
    m_fileColumn->setObjectName(u"fileColumn"_s);
    m_fileHeader = new QLabel(m_fileColumn);
    m_fileStack = new QStackedWidget(m_fileColumn);
    remotePickerColumn(m_fileColumn, m_fileHeader)->addWidget(m_fileStack);
    auto *loading = new QLabel(u"\u2026"_s, m_fileStack);
    loading->setAlignment(Qt::AlignCenter);
    m_fileTable = new QTableWidget(0, 4, m_fileStack);
    m_fileTable->setObjectName(u"fileTable"_s);
    m_fileTable->verticalHeader()->hide();
    m_fileTable->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // As in the remote list, the chosen row is marked by item colours, which fillFileTable() sets.
    m_fileTable->setSelectionMode(QAbstractItemView::NoSelection);
    m_fileTable->setFocusPolicy(Qt::NoFocus);
    // The name takes what the date, the type and the size leave: every column stays in sight in a narrow column.
    m_fileTable->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    for (int column = 1; column < m_fileTable->columnCount(); ++column)
        m_fileTable->horizontalHeader()->setSectionResizeMode(column, QHeaderView::ResizeToContents);
    m_fileTable->horizontalHeader()->setSectionsClickable(true);
    m_fileTable->horizontalHeader()->setSortIndicatorShown(true);
    // The order fixes the page numbers updateColumns() uses: 0 is the table, 1 the loading sign.
    m_fileStack->addWidget(m_fileTable);
    m_fileStack->addWidget(loading);
    m_fileColumn->setFixedSize(880, 480);
    connect(m_fileTable, &QTableWidget::cellClicked, this, [this](int row, int) { chooseFile(row); });
    // The table does not sort itself: a header click goes through onSort(), which reorders
    // m_fileList and refills the rows, so row numbers stay valid indexes into that list.
    connect(m_fileTable->horizontalHeader(), &QHeaderView::sectionClicked, this, [this](int section) {
        if (m_loadingFiles)
            return;
        // The section number is cast to the enum, so the table's columns must keep the enum's
        // order. A first click on a column sorts ascending, a second one on the same column
        // descending, and a click on another column starts ascending again.
        pickerfiles::SortColumn sort { pickerfiles::Column(section), true };
        if (m_sort && int(m_sort->column) == section)
            sort.ascending = !m_sort->ascending;
        m_fileTable->horizontalHeader()->setSortIndicator(section,
                                                          sort.ascending ? Qt::AscendingOrder : Qt::DescendingOrder);
        onSort(sort);
    });
    columns->addWidget(m_fileColumn);

    PickerTreeWidget::useThemeColours(m_remoteList);
    PickerTreeWidget::useThemeColours(m_fileTable);
    // Order matters: rows, texts and column visibility come first, because the last step measures
    // the dialog's size hint.
    fillRemoteList();
    updateTexts();
    updateColumns();
    fitColumnsToTheScreen({ remoteColumn, folderColumn });
}

void BrowseRemoteFolderDialog::fitColumnsToTheScreen(const QList<QWidget *> &otherColumns)
{
    // The columns' sizes are those of a large screen: on a smaller one (1280 x 800, at 125 % 1024 x 640) the file
    // column gives up width first, then every column height, as far as the dialog needs to fit the free area.
    // Measured with the file column shown, as it is once a folder is chosen (reckoned, not shown: a layout
    // measured with it would keep the window at that width).
    const QSize room = dialogRoom(parentWidget());
    QSize wanted = sizeHint();
    // A hidden column does not count in the size hint, so its width and one spacing are added: 16
    // + 880 = 896 pixels. In folder mode the column stays hidden and is not reckoned.
    if (m_options.selectFile && !m_fileColumn->isVisibleTo(this))
        wanted.rwidth() += contentWidget()->layout()->spacing() + m_fileColumn->maximumWidth();
    // The column has a fixed size, so its maximum width is its present width. Example: 1500 wanted
    // and 1024 free is 476 too wide, and 880 - 476 leaves 404; 700 too wide would leave 180, so
    // 320 is used.
    if (const int wider = wanted.width() - room.width(); wider > 0)
        m_fileColumn->setFixedWidth(std::max(kLeastFileColumnWidth, m_fileColumn->maximumWidth() - wider));
    if (const int taller = wanted.height() - room.height(); taller > 0) {
        // The columns stand side by side, so each one must lose the whole excess: 40 too tall
        // turns 480 into 440 in all three.
        for (QWidget *column : otherColumns + QList<QWidget *> { m_fileColumn })
            column->setFixedHeight(std::max(kLeastColumnHeight, column->maximumHeight() - taller));
    }
}

// In file mode only the chosen file counts, whatever folder is selected.
std::optional<FileItem> BrowseRemoteFolderDialog::currentAnswer() const
{
    if (m_options.selectFile)
        return m_chosenFile;
    if (!m_selectedFolder)
        return std::nullopt;
    // Changes a copy: m_selectedFolder keeps the path as the tree knows it, which
    // scrollToSelectedFolder() searches for. The remote is copied too, so the answer does not
    // depend on the dialog's members.
    FileItem folder = *m_selectedFolder;
    if (m_selectedRemote) {
        folder.Remote = m_selectedRemote->remoteName;
        folder.remoteItem = std::make_shared<const RemoteItem>(*m_selectedRemote);
    }
    folder.Path = removeLeadingSlash(folder.Path);
    return folder;
}

// Builds the rows anew, which moves the highlight from the former remote to the chosen one.
void BrowseRemoteFolderDialog::fillRemoteList()
{
    const AppTheme &theme = AppTheme::current();
    // Filled again without telling: the keyboard's place stays on the chosen remote.
    const QSignalBlocker quiet(m_remoteList);
    m_remoteList->clear();
    for (const RemoteItem &remote : m_remoteItems) {
        auto *item = new QListWidgetItem(remotePickerIcon(remote), remote.displayName.value_or(remote.remoteName));
        item->setSizeHint(QSize(0, kRemoteRowHeight));
        item->setToolTip(remote.remoteName);
        if (m_selectedRemote && *m_selectedRemote == remote) {
            item->setBackground(theme.secondary);
            item->setForeground(theme.onSecondary);
        }
        m_remoteList->addItem(item);
    }
    // A starting remote that is not among the offered ones has index -1, so no row becomes
    // current.
    if (m_selectedRemote)
        m_remoteList->setCurrentRow(int(m_remoteItems.indexOf(*m_selectedRemote)));
}

// An index outside the list changes nothing. Otherwise the folder is cleared with the tree, since
// its path belongs to the former remote; updateColumns() then hides the file column until a folder
// is clicked again.
void BrowseRemoteFolderDialog::selectRemote(int index)
{
    if (index < 0 || index >= m_remoteItems.size())
        return;
    m_selectedRemote = m_remoteItems.at(index);
    m_tree->reset(m_selectedRemote->remoteName);
    m_selectedFolder.reset();
    m_treeWidget->setSelectedPath(std::nullopt);
    m_treeWidget->stopScrolling();
    fillRemoteList();
    updateColumns();
    QPointer<BrowseRemoteFolderDialog> self(this);
    // Returns to the event loop first, so the highlight and the emptied tree can be painted before
    // the listing starts.
    QTimer::singleShot(0, this, [self] {
        if (self)
            self->openRemoteStartPath();
    });
}

// Does for a newly chosen remote what openInitialPath() does for the first one. pathOpened is sent
// even if the path was not found, as loadPath() just returns then.
QCoro::Task<> BrowseRemoteFolderDialog::openRemoteStartPath()
{
    QPointer<BrowseRemoteFolderDialog> self(this);
    if (!m_selectedRemote)
        co_return;
    const QString start = m_selectedRemote->path.isEmpty() ? u"/"_s : m_selectedRemote->path;
    co_await loadPath(start);
    if (!self)
        co_return;
    scrollToSelectedFolder();
    Q_EMIT pathOpened();
}

// userSelected separates a click from the opening of a path: only a click in file mode fetches
// files and lets the file column appear.
void BrowseRemoteFolderDialog::onFolderSelected(const FileItem &folder, bool userSelected)
{
    // No sort is passed, which makes loadListChildren() fetch this folder's files rather than
    // reorder those of the former one.
    if (m_options.selectFile && userSelected)
        loadListChildren(folder, std::nullopt);
    FileItem selected = folder;
    if (m_selectedRemote)
        selected.remoteItem = std::make_shared<const RemoteItem>(*m_selectedRemote);
    m_userSelected = userSelected;
    m_selectedFolder = selected;
    m_treeWidget->setSelectedPath(selected.Path);
    updateColumns();
}

// The table is filled from m_fileList in order, so the row is the index. Refilling the table moves
// the highlight; the dialog stays open until OK.
void BrowseRemoteFolderDialog::chooseFile(int row)
{
    if (row < 0 || row >= m_fileList.size())
        return;
    m_chosenFile = m_fileList.at(row);
    fillFileTable();
    updateOkButton();
}

// m_sort is remembered so that the next click on the same header can turn the direction round.
void BrowseRemoteFolderDialog::onSort(pickerfiles::SortColumn column)
{
    m_sort = column;
    loadListChildren(m_selectedFolder, column);
}

// Skips a folder that is already listed, so a path can be walked again without new requests.
QCoro::Task<> BrowseRemoteFolderDialog::loadTreeChildren(FileItem folder)
{
    if (m_tree->isListed(folder.Path))
        co_return;
    // An empty remote name is accepted if there is a path; with both empty there is nothing to
    // list.
    if (!folder.Remote || (folder.Remote->isEmpty() && folder.Path.isEmpty()))
        co_return;
    co_await m_tree->loadChildren(folder);
}

// Lists the root, then each part, and selects the last folder: "a/b" lists the root, "a" and "b"
// and selects "b". "" selects the root, and no path lists the root but selects nothing. If a part
// is missing or a level could not be listed, the walk ends and the selection stays as it was.
QCoro::Task<> BrowseRemoteFolderDialog::loadPath(std::optional<QString> path)
{
    QPointer<BrowseRemoteFolderDialog> self(this);
    QStringList parts;
    // Splitting "" would yield one empty part, which would then be looked up as a folder name.
    if (path && !path->isEmpty())
        parts = path->split(u'/');
    FileItem current = m_tree->root();
    co_await loadTreeChildren(current);
    if (!self)
        co_return;
    for (const QString &part : parts) {
        if (!m_tree->isListed(current.Path))
            co_return;
        const std::optional<FileItem> next = m_tree->childNamed(current.Path, part);
        if (!next)
            co_return;
        current = *next;
        co_await loadTreeChildren(current);
        if (!self)
            co_return;
    }
    // Passes false, so opening a path neither fetches files nor shows the file column.
    if (path)
        onFolderSelected(current, false);
}

// Fills m_fileList either by fetching the folder or, for a sort, by reordering the files already
// held. The folder is taken by value, so a change of selection during the wait does not affect it.
QCoro::Task<> BrowseRemoteFolderDialog::loadListChildren(std::optional<FileItem> folder,
                                                         std::optional<pickerfiles::SortColumn> sort)
{
    if (!folder)
        co_return;
    QPointer<BrowseRemoteFolderDialog> self(this);
    // Set before the wait: the loading sign replaces the table, and header clicks are ignored
    // until the list is ready.
    m_loadingFiles = true;
    m_fileTable->setRowCount(0);
    updateColumns();
    QList<FileItem> items;
    QString error;
    // Sorting needs no request as long as files are held; with an empty list the folder is fetched
    // even for a sort.
    if (sort && !m_fileList.isEmpty()) {
        items = m_fileList;
    } else {
        ListingOptions listing;
        listing.filesOnly = true;
        const ListingResult result = co_await API::fetchChildFileItemsResult(*folder, false, listing);
        if (!self)
            co_return;
        items = result.items;
        if (!result.ok)
            error = result.error;
    }
    if (error.isEmpty()) {
        m_fileList = pickerfiles::filterAndSort(items, m_options.fileExtension, sort);
    } else {
        // Cleared so that the files of the former folder do not stand under the new one.
        m_fileList.clear();
        SnackBar::show(this, u"Failed to load data: "_s + error, kFileListErrorMs);
    }
    // Must be reset before updateColumns(), which would otherwise keep the loading sign in front.
    m_loadingFiles = false;
    fillFileTable();
    updateColumns();
    Q_EMIT fileListLoaded();
}

// Writes the table anew from m_fileList, row for index. setItem() hands each item to the table,
// which deletes the one it replaces.
void BrowseRemoteFolderDialog::fillFileTable()
{
    const AppTheme &theme = AppTheme::current();
    const QString folderText = AppLocalizations::of(this)->folder();
    m_fileTable->setRowCount(int(m_fileList.size()));
    for (int row = 0; row < m_fileList.size(); ++row) {
        const FileItem &item = m_fileList.at(row);
        auto *name = new QTableWidgetItem(getDisplayIcon(item), item.Name);
        // The chosen file is kept while other folders and remotes are listed, so the remote is
        // compared as well: two remotes can hold the same path.
        if (m_chosenFile && m_chosenFile->Path == item.Path && m_chosenFile->Remote == item.Remote) {
            name->setBackground(theme.secondary);
            name->setForeground(theme.onSecondary);
        }
        m_fileTable->setItem(row, 0, name);
        m_fileTable->setItem(row, 1, new QTableWidgetItem(pickerfiles::dateModifiedCell(item)));
        m_fileTable->setItem(row, 2, new QTableWidgetItem(pickerfiles::typeCell(item, folderText)));
        auto *size = new QTableWidgetItem(pickerfiles::sizeCell(item));
        size->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
        m_fileTable->setItem(row, 3, size);
    }
}

// Does nothing if the folder has no visible row; otherwise a row past the limit is brought up by
// its offset in pixels.
void BrowseRemoteFolderDialog::scrollToSelectedFolder()
{
    if (!m_selectedFolder)
        return;
    const std::optional<int> row = m_tree->findVisibleNodeIndex(m_tree->root(), *m_selectedFolder);
    if (row && *row > kTreeJumpAfter)
        m_treeWidget->scrollToOffset(*row * PickerTreeWidget::rowHeight);
}

// Derives what is visible from the members alone, so it can be called after any change of state.
// The focus flag is exchanged last in its condition, so it is not used up before a remote and a
// folder are both chosen.
void BrowseRemoteFolderDialog::updateColumns()
{
    m_folderStack->setCurrentWidget(m_selectedRemote ? static_cast<QWidget *>(m_treeWidget) : m_pleaseSelect);
    // The first time the tree shows a chosen folder, it takes the focus: the dialog's first field. (With none
    // chosen it waits for Tab: the focus would choose the first folder.)
    if (m_selectedRemote && m_selectedFolder && !std::exchange(m_treeFocused, true))
        m_treeWidget->setFocus(Qt::OtherFocusReason);
    // Needs a folder the user clicked: one opened by loadPath() has no files listed yet.
    m_fileColumn->setVisible(m_options.selectFile && m_selectedFolder && m_userSelected);
    m_fileStack->setCurrentIndex(m_loadingFiles ? 1 : 0);
    updateOkButton();
}

void BrowseRemoteFolderDialog::updateOkButton()
{
    // In file mode a selected folder is enough to enable OK, and so is a file chosen earlier, even
    // after a change of remote has cleared the folder.
    m_ok->setEnabled(m_selectedFolder.has_value() || (m_options.selectFile && m_chosenFile.has_value()));
}

bool BrowseRemoteFolderDialog::focusNextPrevChild(bool next)
{
    // The base class moves the focus only if the reading order reports no move.
    return keyboardreach::moveInReadingOrder(this, next) || CustomDialog::focusNextPrevChild(next);
}

// Only the first show opens the initial path; a later one would replace the folder chosen since.
void BrowseRemoteFolderDialog::showEvent(QShowEvent *event)
{
    CustomDialog::showEvent(event);
    if (m_started)
        return;
    m_started = true;
    QPointer<BrowseRemoteFolderDialog> self(this);
    QTimer::singleShot(0, this, [self] {
        if (self)
            self->openInitialPath();
    });
}

QCoro::Task<> BrowseRemoteFolderDialog::openInitialPath()
{
    QPointer<BrowseRemoteFolderDialog> self(this);
    if (m_options.remoteItem) {
        // A remote that is not offered has index -1, which fails the test below and leaves the
        // list at its top.
        const qsizetype index = m_remoteItems.indexOf(*m_options.remoteItem);
        if (index > kRemoteListJumpAfter)
            m_remoteList->verticalScrollBar()->setValue(int(index - kRemoteListJumpAfter) * kRemoteRowHeight);
    }
    // Without a remote nothing is listed, yet pathOpened is still sent, so a listener need not
    // tell the cases apart.
    if (m_selectedRemote)
        co_await loadPath(m_options.initPath);
    if (!self)
        co_return;
    scrollToSelectedFolder();
    Q_EMIT pathOpened();
}

QCoro::Task<std::optional<FileItem>> BrowseRemoteFolderDialog::pick(QWidget *parent, Options options)
{
    QPointer<BrowseRemoteFolderDialog> dialog = new BrowseRemoteFolderDialog(std::move(options), parent);
    const auto answer
        = co_await dialogseam::openForAnswer(dialog, [](BrowseRemoteFolderDialog &d) { return d.m_answer; });
    // Joins the two ways to get nothing: no result from the dialog, and a dialog closed with
    // m_answer unset.
    co_return answer.value_or(std::nullopt);
}

dialogseam::DialogAction BrowseRemoteFolderDialog::answer(std::optional<FileItem> item)
{
    return [item](QDialog *dialog) {
        auto *picker = qobject_cast<BrowseRemoteFolderDialog *>(dialog);
        if (!picker)
            return;
        if (!item) {
            picker->reject();
            return;
        }
        // The item is answered as given: the remote and path changes of currentAnswer() are not
        // applied to it.
        picker->m_answer = item;
        picker->accept();
    };
}

void BrowseRemoteFolderDialog::changeEvent(QEvent *event)
{
    CustomDialog::changeEvent(event);
    if (event->type() == QEvent::LanguageChange)
        updateTexts();
}

// Also the first fill of the texts, so it runs after the widgets it sets have been made. A title
// from the options is kept in any language.
void BrowseRemoteFolderDialog::updateTexts()
{
    const AppLocalizations *texts = AppLocalizations::of(this);
    m_titleLabel->setText(m_options.title.isEmpty() ? texts->selectRemoteAndFolder() : m_options.title);
    m_remoteHeader->setText(texts->remote() + u":"_s);
    m_folderHeader->setText(texts->folder() + u":"_s);
    m_fileHeader->setText(texts->file() + u":"_s);
    m_pleaseSelect->setText(texts->pleaseSelectARemote());
    m_cancel->setText(texts->cancel());
    m_ok->setText(texts->ok());
    // The labels follow the order in which fillFileTable() fills the columns: name, date, type,
    // size.
    m_fileTable->setHorizontalHeaderLabels({ texts->name(), texts->dateModified(), texts->type(), texts->size() });
    // The type cells can hold the translated word for a folder, so the rows are written again with
    // the new texts.
    fillFileTable();
}
