/*
 * Shows one folder of a remote as a sorted table and turns taps, menu choices, drags and clipboard
 * keys into calls on the tab's handlers. A change of folder or a reload goes through load(), which
 * numbers the request; a worker orders and counts the listing, and applyListing() puts the newest
 * result into the model, the summary line and the choice of page. The page on show also decides
 * whether clipboard keys act here. The worker gets copies and never touches the widget's state.
 * Handlers may be unset, so each call to one checks first.
 */
#include "view/explorer/ExplorerListView.h"

#include "controller/connection/ConnectionController.h"
#include "controller/jobs/FileOperation.h"
#include "controller/jobs/LocalLanding.h"
#include "controller/rc/API.h"
#include "controller/rc/ApiRequest.h"
#include "controller/remotes/LocalCloudFolders.h"
#include "controller/state/CopyCutPasteStateNotifier.h"
#include "l10n/AppLocalizations.h"
#include "util/FileSizeFormatter.h"
#include "util/RemotePath.h"
#include "view/components/AppTheme.h"
#include "view/components/ShellKeys.h"
#include "view/components/UrlLauncher.h"
#include "view/explorer/DuplicateNamesDialog.h"
#include "view/explorer/ExplorerCommon.h"
#include "view/explorer/FileListModel.h"
#include "view/explorer/FileListTable.h"
#include "view/explorer/ICloudFolderState.h"
#include "view/explorer/LocalDiskRoots.h"

#include <QApplication>
#include <QCursor>
#include <QDir>
#include <QEnterEvent>
#include <QFileInfo>
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QHostAddress>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QSet>
#include <QStackedLayout>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrent>

#include <memory>

#include <qcoro/qcorofuture.h>
#include <qcoro/qcorotask.h>

using namespace Qt::Literals::StringLiterals;
using filelist::Column;
using filelist::MenuEntry;

namespace {

// How long a secondary press on empty space waits before its menu opens. A further press within
// that time stops the wait.
constexpr int kRightClickDelayMs = 400;
constexpr int kErrorSnackMs = 5000;
constexpr int kSummaryHeight = 40;
// The border while a drop would be taken, and also while copied items wait and the pointer is
// inside.
const QColor kAccepted(0x4C, 0xAF, 0x50); // green 500
const QColor kRefused(0xF4, 0x43, 0x36); // red 500
const QColor kOrange(0xFF, 0x98, 0x00);

// The status line under the list: it shows the longest of its texts that fits its width, the first one whole
// in its tooltip, so that a narrow panel shows a shorter line rather than one cut at its end.
class FileListSummaryLabel : public QLabel
{
public:
    using QLabel::QLabel;

    // From the longest to the shortest.
    void setTexts(const QStringList &texts)
    {
        m_texts = texts;
        setToolTip(texts.value(0));
        // The size hints depend on the texts, so the layout is told of the change. choose() then
        // works with the present width, and resizeEvent() chooses again if the layout alters it.
        updateGeometry();
        choose();
    }

    // The longest text is the preferred width and the shortest the minimum, so a layout may
    // squeeze the label down to its shortest line.
    QSize sizeHint() const override { return sized(m_texts.value(0)); }
    QSize minimumSizeHint() const override { return sized(m_texts.isEmpty() ? QString() : m_texts.constLast()); }

protected:
    void resizeEvent(QResizeEvent *event) override
    {
        QLabel::resizeEvent(event);
        choose();
    }

private:
    QSize sized(const QString &text) const
    {
        // Measures the given text and not the one on show; otherwise a short line would shrink the
        // hint and the longer one could never come back. The one pixel added at the end matters
        // because choose() wants a text narrower than the room: without margins a text of 200
        // pixels asks for 201, and 200 < 201 fits.
        const QMargins margins = contentsMargins();
        return QSize(fontMetrics().horizontalAdvance(text) + margins.left() + margins.right() + 2 * margin() + 1,
                     QLabel::sizeHint().height());
    }

    void choose()
    {
        const int room = contentsRect().width() - 2 * margin();
        // The last text is the fallback when none fits. With texts 300, 220 and 120 pixels wide
        // and room for 250, the loop stops at the second.
        QString shown = m_texts.isEmpty() ? QString() : m_texts.constLast();
        for (const QString &each : std::as_const(m_texts)) {
            if (fontMetrics().horizontalAdvance(each) < room) {
                shown = each;
                break;
            }
        }
        // Setting an unchanged text is skipped, since setText() can ask for another layout pass
        // and this also runs on every resize.
        if (text() != shown)
            setText(shown);
    }

    QStringList m_texts;
};

} // namespace

// A listing fetched, ordered and counted; made off the UI thread apart from the request itself.
struct FileListLoad
{
    bool ok = false;
    // Filled only when ok is false.
    QString error;
    QList<FileItem> items;
    filelist::ListingSummary summary;
    // Links in the folder that the listing lacks: rclone skips links it does not follow.
    int skippedLinks = 0;
};

// The folder on this machine's disk, where the listing is of the local disk and rclone runs here (the
// embedded one, or one on a loopback address): there the links rclone skips can be counted. None otherwise.
static std::optional<QString> fileListLinkScanFolder(const FileItem &folder)
{
    return locallanding::diskPathOf(folder);
}

static int fileListSkippedLinks(const QString &folder, const QList<FileItem> &listed)
{
    // Reads the directory from disk, so it runs on the worker. The set keeps the check of each
    // entry quick; searching the list every time would make the work grow with the square of the
    // folder's size.
    QSet<QString> names;
    for (const FileItem &item : listed)
        names.insert(item.Name);
    int skipped = 0;
    // System brings in links whose target is missing, and Hidden the names that start with a dot;
    // without them such links would not be counted. A folder that cannot be read gives no entries
    // and so a count of 0.
    const QFileInfoList entries
        = QDir(folder).entryInfoList(QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot);
    // With a.txt and the links x and y on disk, and a.txt and x in the listing, the result is 1.
    for (const QFileInfo &entry : entries) {
        if (entry.isSymLink() && !names.contains(entry.fileName()))
            ++skipped;
    }
    return skipped;
}

// The parameters are taken by value because the coroutine runs on after its caller has returned;
// references could dangle after the first co_await. The sort column and direction are therefore
// those of the moment the load began.
static QCoro::Task<FileListLoad> fetchListing(FileItem folder, std::optional<Column> column, Qt::SortOrder direction)
{
    ListingResult result = co_await API::fetchChildFileItemsResult(folder, false, ListingOptions {});
    FileListLoad loaded;
    if (!result.ok) {
        // The text is never left empty, so the message shown for it always gives some reason.
        loaded.error = result.error.isEmpty() ? u"the folder could not be listed"_s : result.error;
        co_return loaded;
    }
    QList<FileItem> items = std::move(result.items);
    // Done before the worker takes the list, so that whatever this adds is ordered and counted
    // with the rest.
    injectLocalCloudFolders(items, folder);
    const std::optional<QString> scanned = fileListLinkScanFolder(folder);
    // Ordering and counting a folder of 100,000 entries takes longer than a frame: a worker does it. Its result
    // is handed over by reference: a future gives out copies, and copying a million rows' order on the interface
    // thread is tens of milliseconds of first writes to fresh memory.
    QFuture<std::shared_ptr<FileListLoad>> ordering = QtConcurrent::run(
        &ApiRequest::decodingPool(), [items = std::move(items), column, direction, scanned]() mutable {
            auto done = std::make_shared<FileListLoad>();
            done->ok = true;
            if (scanned)
                done->skippedLinks = fileListSkippedLinks(*scanned, items);
            done->summary = filelist::summarizeListing(items, column, direction);
            // Moved last: the link count and the summary above still read the items, and a list
            // moved away earlier would be counted as empty.
            done->items = std::move(items);
            return done;
        });
    const std::shared_ptr<FileListLoad> done = co_await ordering;
    // The shared result is emptied here. Nothing else reads it, so the items need not be copied.
    co_return std::move(*done);
}

// The frame around the table: its border tells whether a drag may drop here and whether copied items
// wait for a paste; it knows whether the pointer is inside.
class FileListFrame : public QWidget
{
public:
    // Asked at every paint, so a change of state needs no more than an update() of the frame.
    std::function<QColor()> borderColour;
    std::function<void(bool inside)> onPointerInside;

    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), AppTheme::current().paneSurface);
        const QColor colour = borderColour ? borderColour() : QColor(Qt::transparent);
        if (colour.alpha() > 0)
            painter.setPen(QPen(colour, 2));
        else
            painter.setPen(Qt::NoPen);
        // The two-pixel pen is centred on its line, so the rectangle is drawn one pixel inside the
        // edge: the line at 1 covers 0 to 2 and nothing is cut off.
        painter.drawRect(QRectF(rect()).adjusted(1, 1, -1, -1));
    }
    void enterEvent(QEnterEvent *) override
    {
        if (onPointerInside)
            onPointerInside(true);
    }
    void leaveEvent(QEvent *) override
    {
        if (onPointerInside)
            onPointerInside(false);
    }
};

struct ExplorerListView::Private
{
    ExplorerListView *q = nullptr;
    ExplorerListConfig config;
    // Stands in wherever currentFolder has no remote item of its own. setFolder() changes the two
    // together.
    RemoteItem currentRemoteItem;
    FileItem currentFolder;

    FileListModel *model = nullptr;
    FileListTable *table = nullptr;
    QStackedLayout *pages = nullptr;
    QWidget *loadingPage = nullptr;
    QLabel *emptyPage = nullptr;
    // Null until libraryStates() makes it; go through that method unless it has surely run.
    ICloudFolderState *iCloudState = nullptr;
    FileListFrame *frame = nullptr;
    FileListSummaryLabel *summary = nullptr;
    QPushButton *duplicatesButton = nullptr;
    QLabel *snackBar = nullptr;
    // The number of the newest message. The timer of an older one sees a different number and
    // leaves the newer message up.
    quint64 snackSerial = 0;
    QTimer rightClickTimer;
    // Kept because the menu on empty space opens only after the timer has run out.
    QPoint rightClickPos;

    // These and the counts below come from the last listing that succeeded; a failed load leaves
    // them alone.
    QList<FileItem> duplicateNames;
    int numFiles = 0;
    int numFolders = 0;
    qint64 totalSize = 0;
    int skippedLinks = 0;
    bool hasListing = false; // a listing has succeeded
    bool isLoading = true;
    // Raised by every load(); a result that carries an older number is dropped.
    quint64 loadGeneration = 0;
    bool isDragOver = false;
    bool isDropAccepted = false;
    bool isMouseInside = false;
    // A check is already queued for the end of this event, so further changes of the clipboard
    // state do not queue another.
    bool clipboardCheckPending = false;

    const AppLocalizations *l10n() const { return AppLocalizations::of(q); }
    ICloudFolderState *libraryStates();
    bool isICloud() const
    {
        return currentFolder.remoteItem ? currentFolder.remoteItem->remoteType == kICloudRemoteType
                                        : currentRemoteItem.remoteType == kICloudRemoteType;
    }

    void build();
    void retranslate();
    void load(bool keepSelection);
    void applyListing(FileListLoad loaded, quint64 generation, bool keepSelection);
    void updatePage();
    void updateSummary();
    QColor borderColour() const;
    void showSnackBar(const QString &text, const QColor &background, const QColor &foreground, int ms);

    void onTap(int row);
    void onDoubleTap(int row);
    void onSecondaryPress(QPoint globalPos, std::optional<int> row);
    void showMenu(QPoint globalPos, std::optional<FileItem> clicked);
    void runMenuEntry(MenuEntry entry, const std::optional<FileItem> &clicked);
    void selectFolder(const FileItem &folder);

    void onClipboardStateChanged();
    void handleClipboardKeys();
    void pasteItems();
    void onDesktopDrop(const QList<filelist::DroppedPath> &paths);
    bool isTabSelected() const;
    bool holdsKeyboard() const;
    void renameDuplicates();
};

// The photo library's own states, made when a folder of an iCloud Photos remote first shows: the list of
// any other remote never needs them.
ICloudFolderState *ExplorerListView::Private::libraryStates()
{
    // Made once and reused. The stacked pages have to exist before the first call, because the new
    // page is added to them.
    if (iCloudState)
        return iCloudState;
    iCloudState = new ICloudFolderState;
    QObject::connect(iCloudState, &ICloudFolderState::reloadWanted, q, [this](const FileItem &folder) {
        // The list loads again by itself, and the handler is told as well so that the rest of the
        // tab can follow.
        load(false);
        if (config.handlers.onReload)
            config.handlers.onReload(q, folder);
    });
    pages->addWidget(iCloudState);
    return iCloudState;
}

// Runs once, from the constructor, after the folder and remote are set, because isICloud() reads
// them here. retranslate() has to come last: it writes to the model, the empty page, the summary
// and the duplicates button.
void ExplorerListView::Private::build()
{
    model = new FileListModel(q);
    FileListTable::Host host;
    host.currentFolder = [this] { return currentFolder; };
    host.onTap = [this](int row) { onTap(row); };
    host.onDoubleTap = [this](int row) { onDoubleTap(row); };
    host.onSecondaryPress = [this](QPoint pos, std::optional<int> row) { onSecondaryPress(pos, row); };
    // The frame does not exist yet when this callback is made; it is used only when a drag
    // arrives, and by then the frame has been built.
    host.onDragState = [this](bool over, bool accepted) {
        isDragOver = over;
        isDropAccepted = accepted;
        frame->update();
    };
    // Clears the red or green border when the drag ended somewhere else. A list the drag was not
    // over has nothing to repaint.
    QObject::connect(&DragTargetNotifier::instance(), &DragTargetNotifier::dragEnded, q, [this] {
        if (!isDragOver)
            return;
        isDragOver = false;
        isDropAccepted = false;
        frame->update();
    });
    // The two closing false values mark a real drag: it is no key paste, and so there is no cut
    // flag to pass on.
    host.onItemsDropped = [this](const QList<FileItem> &items, const FileItem &target, bool ctrlHeld) {
        if (config.handlers.onDrop)
            config.handlers.onDrop(items, target, ctrlHeld, false, false);
    };
    host.onDesktopDrop = [this](const QList<filelist::DroppedPath> &paths) { onDesktopDrop(paths); };
    host.isTabSelected = [this] { return isTabSelected(); };

    auto *outer = new QVBoxLayout(q);
    outer->setContentsMargins(0, 0, 0, 0);
    pages = new QStackedLayout;
    outer->addLayout(pages);

    loadingPage = new QWidget;
    loadingPage->setObjectName(u"fileListLoading"_s);
    auto *loadingLayout = new QVBoxLayout(loadingPage);
    auto *spinner = new QProgressBar;
    // A range from 0 to 0 makes the bar run without a percentage, as nobody knows how long the
    // listing will take.
    spinner->setRange(0, 0);
    spinner->setTextVisible(false);
    spinner->setFixedWidth(160);
    loadingLayout->addWidget(spinner, 0, Qt::AlignCenter);
    pages->addWidget(loadingPage);

    emptyPage = new QLabel;
    emptyPage->setObjectName(u"fileListEmpty"_s);
    emptyPage->setAlignment(Qt::AlignCenter);
    // Without this the background colour that retranslate() puts into the palette would not be
    // painted.
    emptyPage->setAutoFillBackground(true);
    emptyPage->setContextMenuPolicy(Qt::CustomContextMenu);
    // The position is relative to the empty page while the menu opens at a screen position, so it
    // is mapped. There is no row here, so the press takes the delayed way.
    QObject::connect(emptyPage, &QWidget::customContextMenuRequested, q,
                     [this](const QPoint &pos) { onSecondaryPress(emptyPage->mapToGlobal(pos), std::nullopt); });
    pages->addWidget(emptyPage);

    if (isICloud())
        libraryStates();

    frame = new FileListFrame;
    frame->setObjectName(u"fileListFrame"_s);
    frame->borderColour = [this] { return borderColour(); };
    frame->onPointerInside = [this](bool inside) {
        isMouseInside = inside;
        frame->update();
        // A request made while the pointer was elsewhere may still stand; coming in looks at it
        // again.
        if (inside)
            onClipboardStateChanged();
    };
    auto *frameLayout = new QVBoxLayout(frame);
    // Leaves free the two-pixel strip in which the frame paints its border; a table reaching to
    // the edge would cover it.
    frameLayout->setContentsMargins(2, 2, 2, 2);
    frameLayout->setSpacing(0);
    table = new FileListTable(model, std::move(host));
    table->setObjectName(u"fileListTable"_s);
    frameLayout->addWidget(table, 1);
    auto *summaryLine = new QFrame;
    summaryLine->setFrameShape(QFrame::HLine);
    summaryLine->setFrameShadow(QFrame::Plain);
    QPalette linePalette = summaryLine->palette();
    linePalette.setColor(QPalette::WindowText, QColor(0x9E, 0x9E, 0x9E));
    summaryLine->setPalette(linePalette);
    frameLayout->addWidget(summaryLine);
    auto *summaryRow = new QWidget;
    summaryRow->setObjectName(u"fileListSummaryRow"_s);
    summaryRow->setFixedHeight(kSummaryHeight);
    auto *summaryLayout = new QHBoxLayout(summaryRow);
    summaryLayout->setContentsMargins(12, 0, 12, 0);
    summary = new FileListSummaryLabel;
    summary->setObjectName(u"fileListSummary"_s);
    summary->setTextFormat(Qt::PlainText);
    summaryLayout->addWidget(summary, 1);
    duplicatesButton = new QPushButton;
    duplicatesButton->setObjectName(u"duplicateNamesButton"_s);
    duplicatesButton->setFlat(true);
    duplicatesButton->setCursor(Qt::PointingHandCursor);
    duplicatesButton->hide();
    QObject::connect(duplicatesButton, &QPushButton::clicked, q, [this] { renameDuplicates(); });
    summaryLayout->addWidget(duplicatesButton);
    frameLayout->addWidget(summaryRow);
    pages->addWidget(frame);

    // A child of the list outside any layout, so that it floats over whichever page is up.
    // showSnackBar() sizes and places it.
    snackBar = new QLabel(q);
    snackBar->setObjectName(u"fileListSnackBar"_s);
    snackBar->setAlignment(Qt::AlignCenter);
    snackBar->setAutoFillBackground(true);
    snackBar->hide();

    rightClickTimer.setSingleShot(true);
    rightClickTimer.setInterval(kRightClickDelayMs);
    QObject::connect(&rightClickTimer, &QTimer::timeout, q, [this] { showMenu(rightClickPos, std::nullopt); });

    // Orders the rows the model already holds, without a new listing. A section outside the known
    // columns, such as -1 for no sorted column, is ignored.
    QObject::connect(table->horizontalHeader(), &QHeaderView::sortIndicatorChanged, q,
                     [this](int section, Qt::SortOrder order) {
                         if (section >= 0 && section < int(Column::count_))
                             model->sortRows(Column(section), order);
                     });
    QObject::connect(&CopyCutPasteStateNotifier::instance(), &CopyCutPasteStateNotifier::changed, q,
                     [this] { onClipboardStateChanged(); });
    retranslate();
}

// Runs at the end of build() and again on each change of language or palette, so it must only set
// values and never add widgets or connections.
void ExplorerListView::Private::retranslate()
{
    const AppLocalizations *t = l10n();
    model->setHeaderTitles({ t->name(), t->dateModified(), t->size(), t->type(), t->folder() });
    emptyPage->setText(t->noFilesFound());
    duplicatesButton->setText(t->duplicateNamesFound());
    updateSummary();
    QPalette palette = emptyPage->palette();
    palette.setColor(QPalette::Window,
                     AppTheme::current().isDark() ? QColor(0x42, 0x42, 0x42) : QColor(0xEE, 0xEE, 0xEE));
    emptyPage->setPalette(palette);
}

void ExplorerListView::Private::updateSummary()
{
    const AppLocalizations *t = l10n();
    const QString counts = t->nFiles(numFiles) + u", "_s + t->nFolders(numFolders);
    const QString size = FileSizeFormatter::readableFileSize(double(totalSize));
    // From the longest to the shortest, as setTexts() needs them: first both counts with the
    // labelled size, then the same without the label, and last only the files and the size.
    QStringList texts { counts + u", "_s + t->totalFileSize() + u": "_s + size, counts + u", "_s + size,
                        t->nFiles(numFiles) + u", "_s + size };
    // Said where there is room for it, and always in the tooltip: the folder holds more than it shows.
    if (skippedLinks > 0)
        texts.prepend(texts.first() + u" \u2022 "_s + t->linksNotShown(skippedLinks));
    summary->setTexts(texts);
    duplicatesButton->setVisible(!duplicateNames.isEmpty());
}

void ExplorerListView::Private::updatePage()
{
    // The running fetch orders by the column and direction it read at its start. Header clicks
    // wait until it is done, so that the order it brings still agrees with the header.
    table->horizontalHeader()->setSectionsClickable(!isLoading);
    if (isLoading) {
        pages->setCurrentWidget(loadingPage);
        return;
    }
    // An iCloud Photos folder with nothing but its parent row shows the empty state; an empty folder
    // of any other remote shows the table with its parent row.
    const bool onlyParentRow = model->rowCount() <= 1;
    // Until a first listing has succeeded there are no rows worth showing, so a failed first load
    // ends here too. After a later failure the table with its old rows comes back.
    if (!hasListing || (onlyParentRow && isICloud())) {
        // The photo library has states of its own for some empty folders.
        const bool libraryState = isICloud() && libraryStates()->showFor(currentFolder);
        pages->setCurrentWidget(libraryState ? static_cast<QWidget *>(iCloudState) : emptyPage);
    } else
        pages->setCurrentWidget(frame);
}

void ExplorerListView::Private::load(bool keepSelection)
{
    // If loads 5 and 6 overlap and the answer to 5 comes in last, applyListing() sees 5 against 6
    // and drops it, so a quick change of folder cannot end with the wrong rows.
    const quint64 generation = ++loadGeneration;
    isLoading = true;
    // Shows the loading page at once, before the request goes out.
    updatePage();
    // The list is the context of the callback, so nothing is applied once the list has been
    // destroyed.
    QCoro::connect(fetchListing(currentFolder, model->sortColumn(), model->sortOrder()), q,
                   [this, generation, keepSelection](FileListLoad loaded) {
                       applyListing(std::move(loaded), generation, keepSelection);
                   });
}

void ExplorerListView::Private::applyListing(FileListLoad loaded, quint64 generation, bool keepSelection)
{
    // Only the newest load applies its result and ends the loading state.
    if (generation != loadGeneration)
        return;
    isLoading = false;
    if (!loaded.ok) {
        // What was shown stays: a refused listing is not an empty folder.
        showSnackBar(u"Failed to load data: "_s + loaded.error, AppTheme::current().error, AppTheme::current().onError,
                     kErrorSnackMs);
        updatePage();
        return;
    }
    duplicateNames = std::move(loaded.summary.duplicateNames);
    numFiles = loaded.summary.numFiles;
    numFolders = loaded.summary.numFolders;
    totalSize = loaded.summary.totalSize;
    skippedLinks = loaded.skippedLinks;
    hasListing = true;
    // The parent row is made here and becomes row 0, which onTap() and onDoubleTap() rely on. The
    // order was worked out by the worker, so no sorting of a large folder holds up the interface.
    model->setListing(filelist::makeParentRow(currentFolder, localdisk::rootFolderPath(currentRemoteItem)),
                      std::move(loaded.items), std::move(loaded.summary.order), keepSelection);
    updateSummary();
    // Has to follow setListing(), because the choice of page looks at the model's row count.
    updatePage();
}

QColor ExplorerListView::Private::borderColour() const
{
    // A drag over the list outranks a waiting copy, so red can show even while items wait for a
    // paste.
    if (isDragOver)
        return isDropAccepted ? kAccepted : kRefused;
    if (CopyCutPasteStateNotifier::instance().state().isCopyWaiting && isMouseInside)
        return kAccepted;
    // FileListFrame paints no border for a colour without alpha.
    return Qt::transparent;
}

void ExplorerListView::Private::showSnackBar(const QString &text, const QColor &background, const QColor &foreground,
                                             int ms)
{
    QPalette palette = snackBar->palette();
    palette.setColor(QPalette::Window, background);
    palette.setColor(QPalette::WindowText, foreground);
    snackBar->setPalette(palette);
    snackBar->setText(text);
    snackBar->setWordWrap(false);
    // The label is measured unwrapped to learn its natural width, then held to the list's width
    // and wrapped, and its height is taken for that width. In a list 400 pixels wide a 500 pixel
    // label gets min(376, 524) = 376 and wraps, while one of 100 gets 124. It never becomes
    // narrower than 80.
    snackBar->adjustSize();
    const int width = std::min(q->width() - 24, snackBar->width() + 24);
    snackBar->setWordWrap(true);
    snackBar->resize(std::max(width, 80), snackBar->heightForWidth(std::max(width, 80)) + 12);
    snackBar->move((q->width() - snackBar->width()) / 2, q->height() - snackBar->height() - 12);
    snackBar->show();
    snackBar->raise();
    const quint64 serial = ++snackSerial;
    QTimer::singleShot(ms, q, [this, serial] {
        if (serial == snackSerial)
            snackBar->hide();
    });
}

void ExplorerListView::Private::selectFolder(const FileItem &folder)
{
    if (config.handlers.onFolderSelected)
        config.handlers.onFolderSelected(folder);
    // The handler goes first. Should it have set this folder on the list already, setFolder()
    // finds nothing changed and does not load twice.
    q->setFolder(folder);
}

void ExplorerListView::Private::onTap(int row)
{
    const bool ctrl = ShellKeys::instance().ctrlKeyDown();
    const bool shift = ShellKeys::instance().shiftKeyDown();
    if (model->tapRow(row, ctrl, shift) == FileListModel::TapResult::goUp) {
        FileItem up = model->itemAt(0);
        // The parent row's own name gives way to the last part of its path: "a/b" gives "b".
        // Without a slash lastIndexOf() is -1, so mid(0) keeps the whole path, and an empty path
        // stays empty.
        up.Name = up.Path.mid(up.Path.lastIndexOf(u'/') + 1);
        selectFolder(up);
    }
}

void ExplorerListView::Private::onDoubleTap(int row)
{
    if (row < 0 || row >= model->rowCount())
        return;
    FileItem item = model->itemAt(row);
    if (item.IsDir) {
        if (row == 0) {
            // A parent row named "." has no folder to go up to, so the double tap does nothing.
            if (item.Name == u"."_s)
                return;
            item.Name = item.Path.mid(item.Path.lastIndexOf(u'/') + 1);
        }
        selectFolder(item);
        return;
    }
    // A double tap on a file downloads that one file, whatever else is selected.
    QCoro::connect(FileOperation::downloadFilesLocalRclone(ViewRef(q), { item }), q, [] {});
}

void ExplorerListView::Private::onSecondaryPress(QPoint globalPos, std::optional<int> row)
{
    // A menu still waiting from an earlier press on empty space must not open over the one asked
    // for now.
    rightClickTimer.stop();
    if (row) {
        // The menu acts on what the pointer is on: a row outside the selection becomes the selection (the
        // parent row, which is never selected, empties it); a row inside keeps the whole selection.
        if (!model->isRowSelected(*row))
            model->selectRows({ *row });
        showMenu(globalPos, model->itemAt(*row));
        return;
    }
    rightClickPos = globalPos;
    rightClickTimer.start();
}

void ExplorerListView::Private::showMenu(QPoint globalPos, std::optional<FileItem> clicked)
{
    const AppLocalizations *t = l10n();
    filelist::MenuContext context;
    context.selectedCount = model->selectedCount();
    context.clickedItem = clicked;
    // The folder's own remote comes first and the selected one stands in, the same rule as in
    // isICloud().
    context.remoteType = currentFolder.remoteItem ? currentFolder.remoteItem->remoteType : currentRemoteItem.remoteType;
    context.isLocal = isLocalFs(currentFolder.Remote.value_or(QString()));
    context.clipboardCount = int(CutCopyPaste::items().size());
    // Only the first root remote is asked; without any root, or with a feature that is not known,
    // the answer is false.
    context.firstRootHasPublicLink = !config.rootRemoteItems.isEmpty()
        && config.rootRemoteItems.first().getFeature(u"PublicLink"_s).value_or(false);
    const int n = context.selectedCount;

    // Only direct children are searched, so that the menu of another widget inside the list is not
    // taken by mistake.
    if (QMenu *old = q->findChild<QMenu *>(u"fileListMenu"_s, Qt::FindDirectChildrenOnly))
        old->deleteLater();
    auto *menu = new QMenu(q);
    menu->setObjectName(u"fileListMenu"_s);
    // popup() returns at once, so the menu has to live on after this method and deletes itself
    // when it closes.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    for (const MenuEntry entry : filelist::menuEntries(context)) {
        QString text;
        QString name;
        switch (entry) {
        case MenuEntry::download:
            text = t->download();
            name = u"download"_s;
            break;
        case MenuEntry::upload:
            text = t->upload();
            name = u"upload"_s;
            break;
        case MenuEntry::cut:
            // The number appears from two selected items on; with none or one the plain word is
            // enough.
            text = n < 2 ? t->cut() : t->cutMultipleItems(n);
            name = u"cut"_s;
            break;
        case MenuEntry::copy:
            text = n < 2 ? t->copy() : t->copyMultipleItems(n);
            name = u"copy"_s;
            break;
        case MenuEntry::paste:
            text = t->pasteMultipleItems(context.clipboardCount);
            name = u"paste"_s;
            break;
        case MenuEntry::remove:
            text = n < 2 ? t->delete_() : t->deleteMultipleItems(n);
            name = u"delete"_s;
            break;
        case MenuEntry::rename:
            text = t->rename();
            name = u"rename"_s;
            break;
        case MenuEntry::newFolder:
            text = t->newFolder();
            name = u"newFolder"_s;
            break;
        case MenuEntry::openInFileManager:
            text = t->openInFileManager();
            name = u"openInFileManager"_s;
            break;
        case MenuEntry::getSize:
            text = t->getSize();
            name = u"getSize"_s;
            break;
        case MenuEntry::getPublicLink:
            text = t->getPublicLink();
            name = u"getPublicLink"_s;
            break;
        case MenuEntry::reload:
            text = t->reload();
            name = u"reload"_s;
            break;
        }
        QAction *action = menu->addAction(text);
        action->setObjectName(name);
        // The clicked item is captured by value, so the entry still means that item if a reload
        // replaces the rows while the menu is open. The selection is read only when the entry
        // runs.
        QObject::connect(action, &QAction::triggered, q, [this, entry, clicked] { runMenuEntry(entry, clicked); });
    }
    menu->popup(globalPos);
}

void ExplorerListView::Private::runMenuEntry(MenuEntry entry, const std::optional<FileItem> &clicked)
{
    const ExplorerHandlers &h = config.handlers;
    const QList<FileItem> selection = model->selectedItems();
    // The selection comes first, then the clicked item, and with neither the list is empty.
    // Download and delete use this, and both do nothing with an empty list.
    const QList<FileItem> targets = !selection.isEmpty() ? selection
        : clicked                                        ? QList<FileItem> { *clicked }
                                                         : QList<FileItem> {};
    switch (entry) {
    case MenuEntry::download:
        if (!targets.isEmpty())
            QCoro::connect(FileOperation::downloadFilesLocalRclone(ViewRef(q), targets), q, [] {});
        break;
    case MenuEntry::upload:
        QCoro::connect(FileOperation::uploadFilesLocalRclone(ViewRef(q), currentFolder), q, [] {});
        break;
    case MenuEntry::cut:
    case MenuEntry::copy: {
        const bool cut = entry == MenuEntry::cut;
        // Cleared first, so with neither a selection nor a clicked item the clipboard ends up
        // empty and does not keep its old items.
        CutCopyPaste::clearItems();
        if (!selection.isEmpty())
            CutCopyPaste::setItems(selection, cut);
        else if (clicked && cut)
            CutCopyPaste::cutItem(*clicked);
        else if (clicked)
            CutCopyPaste::copyItem(*clicked);
        break;
    }
    case MenuEntry::paste:
        // A folder that was clicked receives the paste; a click on a file or on empty space means
        // the folder on show.
        if (h.onPaste)
            h.onPaste(q, clicked && clicked->IsDir ? *clicked : currentFolder);
        model->clearSelection();
        break;
    case MenuEntry::remove:
        if (h.onDelete && !targets.isEmpty())
            h.onDelete(q, targets);
        break;
    case MenuEntry::rename:
        // The clicked item comes first. Without one, only a selection of exactly one item says
        // clearly what to rename.
        if (h.onRename && (clicked || selection.size() == 1))
            h.onRename(q, clicked ? *clicked : selection.first());
        break;
    case MenuEntry::newFolder:
        if (h.onCreateDirectory)
            h.onCreateDirectory(q, currentFolder);
        break;
    case MenuEntry::openInFileManager:
        if (clicked)
            openInFileManagerOrSay(q, clicked->Remote.value_or(QString()), clicked->Path);
        break;
    case MenuEntry::getSize:
        if (h.onGetSize && clicked)
            h.onGetSize(q, *clicked);
        break;
    case MenuEntry::getPublicLink:
        if (h.onGetPublicLink && clicked)
            h.onGetPublicLink(q, *clicked);
        break;
    case MenuEntry::reload:
        if (h.onReload)
            h.onReload(q, currentFolder);
        break;
    }
}

void ExplorerListView::Private::onClipboardStateChanged()
{
    // The border depends on whether a copy waits, so it is repainted even when no key request
    // stands.
    frame->update();
    const CopyCutPasteState &state = CopyCutPasteStateNotifier::instance().state();
    if (!(state.isCopyPressed || state.isCutPressed || state.isPastePressed) || clipboardCheckPending)
        return;
    // After the frame, like every view that watches the requests: the one under the pointer acts.
    clipboardCheckPending = true;
    // The state is read again when this runs: if another view has answered and reset the request
    // in the meantime, this list finds nothing to do.
    QTimer::singleShot(0, q, [this] {
        clipboardCheckPending = false;
        handleClipboardKeys();
    });
}

namespace {

// Whether the pointer rests on an explorer view other than the list: that view answers the clipboard keys.
bool listPointerOnAnotherView(const QWidget *list)
{
    // Walks up from the widget under the pointer to the first one that decides. Nothing under it,
    // as over another application, counts as no other view. The class names are plain strings that
    // the compiler does not check, so renaming one of these classes has to be followed here.
    for (QWidget *under = QApplication::widgetAt(QCursor::pos()); under; under = under->parentWidget()) {
        if (under == list)
            return false;
        if (under->inherits("ExplorerListView") || under->inherits("ExplorerTreeView")
            || under->inherits("ExplorerThumbnailView"))
            return true;
    }
    return false;
}

// The list the keyboard was last in: it keeps answering the clipboard keys while the focus has gone to a view
// that is no list (the transfer panel, a button), until another list takes it.
QPointer<QWidget> &lastFocusedList()
{
    // The guarded pointer turns null when the list is destroyed, so a closed tab is never taken
    // for the last list in use.
    static QPointer<QWidget> list;
    return list;
}

} // namespace

bool ExplorerListView::Private::holdsKeyboard() const
{
    // The table takes no focus of its own: a click into the list gives it to the list itself.
    const QWidget *focused = QApplication::focusWidget();
    // No widget of this application has the focus, for example because another application is
    // active.
    if (!focused)
        return false;
    if (focused == q || q->isAncestorOf(focused))
        return true;
    // The focus is inside another list, and that one answers. The list itself was dealt with
    // above, so any list met on the way up is a different one.
    for (const QWidget *at = focused; at; at = at->parentWidget()) {
        if (at->inherits("ExplorerListView"))
            return false;
    }
    // A list in a hidden tab does not answer, even if it was the last one used.
    return lastFocusedList() == q && q->isVisible() && isTabSelected();
}

void ExplorerListView::Private::handleClipboardKeys()
{
    // Only the table acts; the loading and empty states leave the requests for another view. The list under
    // the pointer acts; with the pointer on no explorer view (the toolbar, the transfer panel, another window),
    // the list that holds the keyboard focus, or last held it, does, so that a key pressed while working in
    // the list is never lost.
    if (pages->currentWidget() != frame)
        return;
    if (!isMouseInside && !(holdsKeyboard() && !listPointerOnAnotherView(q)))
        return;
    CopyCutPasteStateNotifier &notifier = CopyCutPasteStateNotifier::instance();
    // A copy, as the notifier is reset further down while this method still goes by the request it
    // was called for.
    const CopyCutPasteState state = notifier.state();
    if (state.isCopyPressed || state.isCutPressed) {
        const QList<FileItem> selection = model->selectedItems();
        // With nothing selected the request is used up and the clipboard keeps what it had.
        if (selection.isEmpty()) {
            notifier.resetState();
            return;
        }
        if (state.isCopyPressed) {
            CutCopyPaste::clearItems();
            CutCopyPaste::setItems(selection, false);
        } else if (!isICloud()) {
            // Reached only outside iCloud Photos; there a cut leaves the clipboard as it was.
            CutCopyPaste::clearItems();
            CutCopyPaste::setItems(selection, true);
        }
        // The request goes first and the waiting mark is set after it, so that the mark is what
        // remains and the border can show it.
        notifier.resetState();
        notifier.setCopyWaiting();
    } else if (state.isPastePressed) {
        pasteItems();
        // Marks the request as answered, so that no other view pastes the same items a second
        // time.
        notifier.resetState();
    }
}

void ExplorerListView::Private::pasteItems()
{
    if (!CutCopyPaste::hasItems())
        return;
    const QList<FileItem> selection = model->selectedItems();
    // Only the first selected item counts: with a file first and a folder second, the paste goes
    // into the folder on show.
    const FileItem target = !selection.isEmpty() && selection.first().IsDir ? selection.first() : currentFolder;
    if (config.handlers.onPaste)
        config.handlers.onPaste(q, target);
}

bool ExplorerListView::Private::isTabSelected() const
{
    if (config.isTabSelected)
        return config.isTabSelected();
    // Without the panel's answer: a list on screen belongs to the shown tab.
    return q->isVisible();
}

void ExplorerListView::Private::onDesktopDrop(const QList<filelist::DroppedPath> &paths)
{
    // Cleared before the checks, so that the border goes away even when the drop is then ignored.
    isDragOver = false;
    isDropAccepted = false;
    frame->update();
    if (!isTabSelected() || paths.isEmpty())
        return;
    const QList<FileItem> items = filelist::desktopDropItems(paths, currentFolder);
    // Files from the desktop land in the folder on show, whichever row they were dropped on, and
    // Ctrl is passed on as not held.
    if (config.handlers.onDrop)
        config.handlers.onDrop(items, currentFolder, false, false, false);
}

void ExplorerListView::Private::renameDuplicates()
{
    const QString remoteName = currentFolder.Remote.value_or(currentRemoteItem.remoteName);
    const QString path = currentFolder.Path;
    const QString fs = makeFsString(remoteName, path).fs;
    // The lambda captures nothing on purpose: parameters are copied into the coroutine's frame,
    // whereas captures live in the lambda object, which is gone when this method returns while the
    // dialog is still open.
    auto run = [](QPointer<ExplorerListView> view, QString remote, QString folderPath, QString fsPath,
                  QList<FileItem> duplicates) -> QCoro::Task<> {
        const bool rename = co_await askToRenameDuplicates(view, remote, fsPath, duplicates);
        if (!rename || !view)
            co_return;
        const CoreCommandResult result = co_await API::dedupeWithCoreCommand(fsPath);
        // The list may have been closed during either wait, so the guarded pointer is checked
        // after each co_await and before anything of the list is used.
        if (!view)
            co_return;
        Private *d = view->d.get();
        if (result.ok)
            d->showSnackBar(u"Rename duplicates action executed"_s, kOrange, Qt::white, kErrorSnackMs);
        else
            d->showSnackBar(u"Renaming the duplicate names failed: "_s + result.error, AppTheme::current().error,
                            AppTheme::current().onError, kErrorSnackMs);
        // Whatever rclone managed before a failure shows in a fresh listing.
        if (d->currentFolder.Path == folderPath)
            d->load(true);
    };
    // The path and the names are those of this moment. If the user has moved to another folder by
    // the end, the renaming still applies to the old one and the new folder is not reloaded.
    QCoro::connect(run(QPointer<ExplorerListView>(q), remoteName, path, fs, duplicateNames), q, [] {});
}

ExplorerListView::ExplorerListView(ExplorerListConfig config, QWidget *parent)
    : QWidget(parent)
    , d(new Private)
{
    setObjectName(u"ExplorerListView"_s);
    // A click into the list takes the keyboard from the path field, so that the window's Ctrl+C, Ctrl+X
    // and Ctrl+V reach the explorer again (a text field keeps them for itself).
    setFocusPolicy(Qt::ClickFocus);
    // The order counts: build() reads the back pointer, the configuration, the remote and the
    // folder, and load() needs the model and the pages that build() makes.
    d->q = this;
    d->config = std::move(config);
    d->currentRemoteItem = d->config.selectedRemoteItem;
    d->currentFolder = d->config.selectedFolder;
    d->build();
    d->load(false);
}

// Defaulted here, where Private is a complete type, because deleting it through its smart pointer
// needs that.
ExplorerListView::~ExplorerListView() = default;

void ExplorerListView::setFolder(const FileItem &folder)
{
    // A folder without a remote item is taken to lie on the remote already on show.
    RemoteItem remote = folder.remoteItem ? *folder.remoteItem : d->currentRemoteItem;
    // Setting the same place again loads nothing and keeps the selection; reloadRequired() is the
    // way to fetch it anew.
    if (remote == d->currentRemoteItem && folder.Path == d->currentFolder.Path
        && folder.Remote == d->currentFolder.Remote)
        return;
    d->currentRemoteItem = std::move(remote);
    d->currentFolder = folder;
    // The selected rows belong to the old folder, and the menu or a clipboard key must not act on
    // them while the new listing is on its way.
    d->model->clearSelection();
    d->load(false);
}

void ExplorerListView::reloadRequired(const QString &path)
{
    // A notice for any other path is ignored, so callers may pass on every path that changed.
    if (path != d->currentFolder.Path)
        return;
    d->model->clearSelection();
    d->load(false);
}

FileItem ExplorerListView::currentFolder() const
{
    return d->currentFolder;
}

FileListModel *ExplorerListView::model() const
{
    return d->model;
}

bool ExplorerListView::isLoading() const
{
    return d->isLoading;
}

QList<FileItem> ExplorerListView::duplicateNames() const
{
    return d->duplicateNames;
}

QColor ExplorerListView::borderColour() const
{
    return d->borderColour();
}

void ExplorerListView::focusInEvent(QFocusEvent *event)
{
    // Remembered for holdsKeyboard(), which lets this list go on answering the clipboard keys
    // after the focus has moved to a button or another panel.
    lastFocusedList() = this;
    QWidget::focusInEvent(event);
}

void ExplorerListView::changeEvent(QEvent *event)
{
    // retranslate() changes the palette of the empty page and not of the list, so it does not
    // bring a new palette event back here.
    if (event->type() == QEvent::LanguageChange || event->type() == QEvent::PaletteChange)
        d->retranslate();
    QWidget::changeEvent(event);
}
