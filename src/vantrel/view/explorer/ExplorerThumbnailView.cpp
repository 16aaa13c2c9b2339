/*
 * Shows a folder as a grid of thumbnail cells and turns clicks, drags, menu choices and the copy
 * key into file actions. loadChildren() fetches and sorts the listing, rebuild() picks the page to
 * show, and startThumbnails() then fills in pictures while the grid is already usable. The view
 * and its painted canvas share one Private: the canvas hit-tests and paints from it and hands
 * clicks back to the view, which changes the selection. Listings and thumbnails arrive through
 * coroutines, so their results are checked against a guarded pointer before they touch the view.
 * Opening, pasting, deleting and dropping are passed on to the handlers in the config.
 */
#include "view/explorer/ExplorerThumbnailView.h"

#include "controller/jobs/FileOperation.h"
#include "controller/rc/API.h"
#include "controller/remotes/LocalCloudFolders.h"
#include "controller/state/CopyCutPasteStateNotifier.h"
#include "l10n/AppLocalizations.h"
#include "service/ThumbnailBatch.h"
#include "util/FileSizeFormatter.h"
#include "util/RemotePath.h"
#include "view/components/AppIcons.h"
#include "view/components/AppTheme.h"
#include "view/components/FileDisplay.h"
#include "view/components/ShellKeys.h"
#include "view/explorer/ExplorerCommon.h"
#include "view/explorer/FeedbackDrag.h"
#include "view/explorer/ICloudFolderState.h"

#include <QApplication>
#include <QDragEnterEvent>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QProgressBar>
#include <QScrollArea>
#include <QStackedLayout>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr qreal kMaxCell = 160;
constexpr qreal kGap = 6;
constexpr qreal kThumbMargin = 8;
// Width divided by height, so a value below 1 makes a cell taller than it is wide.
constexpr qreal kAspect = 0.85;
constexpr int kGridSummaryHeight = 40;
const QColor kAmber600(0xFF, 0xB3, 0x00);

bool isFolderItem(const FileItem &item)
{
    return item.IsDir;
}

} // namespace

// Rounds the column count up, so cells shrink to share the row instead of leaving spare room at
// the right. A width of 700 leaves 684 inside the margins, 684 / 166 rounds up to 5 columns, and
// each cell is (684 - 24) / 5 = 132 wide and about 155.3 high. A width of zero still gives one
// column, which keeps the divisions by the column count valid.
ThumbnailGridGeometry ThumbnailGridGeometry::forWidth(qreal width)
{
    ThumbnailGridGeometry geometry;
    const qreal inner = std::max<qreal>(0, width - 2 * kThumbMargin);
    geometry.columns = std::max(1, int(std::ceil(inner / (kMaxCell + kGap))));
    // There is one gap fewer than there are columns, since the outer edges have margins instead.
    geometry.cellWidth = std::max<qreal>(0, (inner - kGap * (geometry.columns - 1)) / geometry.columns);
    geometry.cellHeight = geometry.cellWidth / kAspect;
    return geometry;
}

// The order of the tests is the order of the menu. A targeted local item with an empty clipboard
// gives cut, copy, delete; a targeted iCloud item gives download and copy even when the clipboard
// is full, because cut, paste and delete are withheld there. Without a target, paste is the one
// entry that can appear.
QList<MenuAction> thumbnailMenuActions(bool targeted, bool iCloud, bool local, bool clipboardHasItems)
{
    QList<MenuAction> actions;
    if (targeted && !local)
        actions << MenuAction::download;
    if (targeted && !iCloud)
        actions << MenuAction::cut;
    if (targeted)
        actions << MenuAction::copy;
    if (clipboardHasItems && !iCloud)
        actions << MenuAction::paste;
    if (targeted && !iCloud)
        actions << MenuAction::delete_;
    return actions;
}

struct ExplorerThumbnailView::Private
{
    ExplorerThumbnailConfig config;
    // Set together with config.selectedFolder; listing, paste and drag read this one.
    FileItem currentFolder;
    QList<FileItem> items;
    // Copies of the items, not indexes, so membership is tested by Path and Name together. The
    // selection has to be cleared by hand when the folder changes.
    QList<FileItem> selected;
    bool isLoading = true;
    // Number of the newest load; a listing that returns with an older number is thrown away.
    int loadGeneration = 0;
    qint64 numFiles = 0;
    qint64 numFolders = 0;
    qint64 totalSize = 0;
    // Maps an item's ID to the file that holds its thumbnail. Items without an ID never get an
    // entry here.
    QHash<QString, QString> thumbnailFiles;
    bool isLoadingThumbnails = false;
    // The fixed end of a Shift selection. It is not cleared on a folder change, so it can lie
    // beyond the end of the present listing.
    std::optional<int> lastClickedIndex;
    // Decides whether this view answers the copy key, since the pressed state is shared through a
    // single notifier.
    bool mouseInside = false;
    // Index of the folder cell under a drag, or -1 for none. While it is set, the shared
    // DragTargetNotifier also names that folder, so the two are changed together.
    int dropHover = -1;
    // The cell the last menu was built for, kept so that runMenuAction() finds the same targets;
    // -1 means the menu was opened beside the cells.
    int lastMenuIndex = -1;

    QStackedLayout *stack = nullptr;
    QWidget *loadingPage = nullptr;
    QLabel *emptyPage = nullptr;
    ICloudFolderState *iCloudState = nullptr;
    QWidget *gridPage = nullptr;
    QScrollArea *scroll = nullptr;
    // The class keyword declares the canvas on the spot. Its definition has to follow, because its
    // inline methods need Private to be complete.
    class ThumbnailGridCanvas *canvas = nullptr;
    QLabel *summary = nullptr;
    // Decoded thumbnails by file; a file that does not decode maps to a null image.
    QHash<QString, QImage> decoded;
};

// The cells, painted; only those in view are drawn, so large folders cost nothing off screen.
class ThumbnailGridCanvas : public QWidget
{
public:
    explicit ThumbnailGridCanvas(ExplorerThumbnailView *owner)
        : QWidget(owner)
        , m_owner(owner)
    {
        setObjectName(u"thumbnailGrid"_s);
        setAcceptDrops(true);
        setMouseTracking(true);
        m_spin.setInterval(80);
        connect(&m_spin, &QTimer::timeout, this, [this] {
            // Twelve steps of 30 degrees at 80 ms make one turn of the busy arc in just under a
            // second.
            m_angle = (m_angle + 30) % 360;
            update();
        });
    }

    // Sets the height the scroll area needs and starts or stops the busy animation. It must run
    // after a change of width, of the item count or of isLoadingThumbnails; resizeEvent() and
    // rebuild() see to that.
    void relayout()
    {
        const ThumbnailGridGeometry geometry = ThumbnailGridGeometry::forWidth(width());
        const qsizetype count = m_owner->d->items.size();
        // Rounds up to whole rows: 12 items in 5 columns give (12 + 4) / 5 = 3. At a width of 700
        // the height is then 16 + 3 * 155.3 + 12, rounded up to 494.
        const qsizetype rows = (count + geometry.columns - 1) / geometry.columns;
        const qreal height = rows == 0 ? 0 : 2 * kThumbMargin + rows * geometry.cellHeight + (rows - 1) * kGap;
        setMinimumHeight(int(std::ceil(height)));
        if (m_owner->d->isLoadingThumbnails)
            m_spin.start();
        else
            m_spin.stop();
        update();
    }

    // Works in canvas coordinates, so scrolling does not matter. With 5 columns of 132, index 7 is
    // row 1, column 2 and starts at x = 8 + 2 * 138 = 284. Painting and hit testing both go
    // through here, which keeps them in step.
    QRectF cellRect(int index) const
    {
        const ThumbnailGridGeometry geometry = ThumbnailGridGeometry::forWidth(width());
        const int row = index / geometry.columns;
        const int column = index % geometry.columns;
        return { kThumbMargin + column * (geometry.cellWidth + kGap), kThumbMargin + row * (geometry.cellHeight + kGap),
                 geometry.cellWidth, geometry.cellHeight };
    }

    // Returns -1 for a point in a margin, in a gap or past the last item, and callers must test
    // for it before indexing the items.
    int cellAt(const QPointF &point) const
    {
        for (int i = 0; i < m_owner->d->items.size(); ++i) {
            if (cellRect(i).contains(point))
                return i;
        }
        return -1;
    }

protected:
    void resizeEvent(QResizeEvent *event) override
    {
        QWidget::resizeEvent(event);
        relayout();
    }

    void paintEvent(QPaintEvent *event) override
    {
        QPainter painter(this);
        // The grid lies on the pane surface whatever the style sheet gives the scroll area.
        painter.fillRect(event->rect(), AppTheme::current().paneSurface);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        const auto &items = m_owner->d->items;
        for (int i = 0; i < items.size(); ++i) {
            const QRectF cell = cellRect(i);
            if (!cell.intersects(QRectF(event->rect())))
                continue;
            paintCell(painter, cell, items[i]);
        }
    }

    void mousePressEvent(QMouseEvent *event) override
    {
        const int index = cellAt(event->position());
        if (event->button() == Qt::LeftButton) {
            // Remembered even when it is -1, so that a press beside the cells cannot start a drag.
            m_pressIndex = index;
            m_pressPos = event->position().toPoint();
            if (index >= 0)
                m_owner->tapCell(index);
        } else if (event->button() == Qt::RightButton) {
            const QPoint global = event->globalPosition().toPoint();
            QPointer<ExplorerThumbnailView> owner(m_owner);
            // Put off until the press has been handled, because the menu runs its own event loop.
            // The index is taken now, from the position of the click.
            QTimer::singleShot(0, m_owner, [owner, global, index] {
                if (owner)
                    owner->showContextMenu(global, index);
            });
        }
    }

    // Qt delivers the first press of the pair as a normal press, so tapCell() has already selected
    // the item by now.
    void mouseDoubleClickEvent(QMouseEvent *event) override
    {
        const int index = cellAt(event->position());
        if (event->button() == Qt::LeftButton && index >= 0)
            m_owner->doubleTapCell(index);
    }

    void mouseMoveEvent(QMouseEvent *event) override
    {
        if (!(event->buttons() & Qt::LeftButton) || m_pressIndex < 0)
            return;
        // Small movements during a click are ignored; the drag starts once the pointer has gone
        // the platform's drag distance from the press.
        if ((event->position().toPoint() - m_pressPos).manhattanLength() < QApplication::startDragDistance())
            return;
        const int index = m_pressIndex;
        // Cleared before the drag starts, so one press leads to one drag at most.
        m_pressIndex = -1;
        startDrag(index);
    }

    void dragEnterEvent(QDragEnterEvent *event) override { dragOver(event); }
    void dragMoveEvent(QDragMoveEvent *event) override { dragOver(event); }

    void dragLeaveEvent(QDragLeaveEvent *) override { setDropHover(-1); }

    void dropEvent(QDropEvent *event) override
    {
        const int index = cellAt(event->position());
        const QList<FileItem> dragged = fileItemsFromMimeData(event->mimeData());
        // The mark and the shared drag target go first, so they are cleared for refused drops as
        // well.
        setDropHover(-1);
        if (index < 0 || dragged.isEmpty() || !isFolderItem(m_owner->d->items[index])) {
            event->ignore();
            return;
        }
        event->setDropAction(Qt::CopyAction);
        event->accept();
        // A copy, because the handler runs later and the listing may have been replaced by then.
        const FileItem target = m_owner->d->items[index];
        // The drop's own keyboard state, not one kept from key events that may have missed a release.
        const bool ctrlHeld = event->modifiers().testFlag(Qt::ControlModifier);
        QPointer<ExplorerThumbnailView> owner(m_owner);
        // The handler is called once the drop event has returned, so whatever it opens or starts
        // does not run inside the drag.
        QTimer::singleShot(0, m_owner, [owner, dragged, target, ctrlHeld] {
            if (owner && owner->d->config.handlers.onDrop)
                owner->d->config.handlers.onDrop(dragged, target, ctrlHeld, false, false);
        });
    }

private:
    // Serves both enter and move, as a drag can come in directly over a cell. It is refused unless
    // the cell is a folder and the data holds file items; a refusal also removes the earlier mark.
    void dragOver(QDragMoveEvent *event)
    {
        const int index = cellAt(event->position());
        if (index < 0 || !isFolderItem(m_owner->d->items[index])
            || fileItemsFromMimeData(event->mimeData()).isEmpty()) {
            setDropHover(-1);
            event->ignore();
            return;
        }
        // A folder cell takes the drop without further tests; the tab's drop handler decides.
        setDropHover(index);
        event->setDropAction(Qt::CopyAction);
        // Naming the rectangle tells Qt that the answer holds for the whole cell, so it need not
        // ask again for each move inside it.
        event->accept(cellRect(index).toAlignedRect());
    }

    // Keeps the local index and the shared target equal. The early return means the notifier is
    // told when the cell changes, not on every mouse move.
    void setDropHover(int index)
    {
        if (index == m_owner->d->dropHover)
            return;
        m_owner->d->dropHover = index;
        DragTargetNotifier::instance().setTarget(index >= 0 ? std::optional<FileItem>(m_owner->d->items[index])
                                                            : std::nullopt);
    }

    // Dragging a selected cell takes the whole selection along; dragging any other cell takes that
    // item alone and leaves the selection as it is.
    void startDrag(int index)
    {
        const FileItem &item = m_owner->d->items[index];
        bool inSelection = false;
        for (const FileItem &chosen : std::as_const(m_owner->d->selected))
            inSelection = inSelection || (chosen.Path == item.Path && chosen.Name == item.Name);
        const QList<FileItem> dragged = inSelection ? m_owner->d->selected : QList<FileItem> { item };
        FeedbackDrag drag(this, dragged, item, m_owner->d->currentFolder);
        drag.exec(Qt::CopyAction | Qt::MoveAction, Qt::CopyAction);
    }

    // Paints from back to front: frame, clipped content, border, drop mark, name. The content is a
    // folder icon, a decoded thumbnail, a busy mark while thumbnails load, or a type icon when
    // none of these applies.
    void paintCell(QPainter &painter, const QRectF &cell, const FileItem &item)
    {
        const AppTheme &theme = AppTheme::current();
        auto *d = m_owner->d.get();
        bool selected = false;
        for (const FileItem &chosen : std::as_const(d->selected))
            selected = selected || (chosen.Path == item.Path && chosen.Name == item.Name);
        const QFont font = [&] {
            QFont f = painter.font();
            f.setPixelSize(11);
            return f;
        }();
        const QFontMetricsF metrics(font);
        const qreal nameHeight = metrics.height() + 6;
        // The name strip is taken off the bottom first; in a cell lower than the strip the content
        // height stops at 0 instead of going negative.
        const QRectF content(cell.left(), cell.top(), cell.width(), std::max<qreal>(0, cell.height() - nameHeight));

        // Frame.
        painter.setPen(Qt::NoPen);
        painter.setBrush(selected ? withAlpha(theme.primary, 30) : theme.surface);
        painter.drawRoundedRect(cell, 6, 6);

        // Content, clipped with rounded top corners.
        painter.save();
        QPainterPath clip;
        // The clip reaches 5 pixels below the content, which moves its lower rounded corners out
        // of the content and leaves just the upper two visible there.
        clip.addRoundedRect(content.adjusted(0, 0, 0, 5), 5, 5);
        painter.setClipPath(clip);
        const qreal ratio = devicePixelRatioF();
        const QString record = item.ID.value_or(QString());
        const auto file = d->thumbnailFiles.constFind(record);
        if (isFolderItem(item)) {
            const QRectF icon(content.center().x() - 32, content.center().y() - 32, 64, 64);
            painter.drawPixmap(icon.toRect(), AppIcons::pixmap(u"folder"_s, 64, kAmber600, ratio));
        } else if (!record.isEmpty() && file != d->thumbnailFiles.constEnd()) {
            const QImage image = decoded(*file);
            if (image.isNull()) {
                paintPlaceholder(painter, content, item, ratio);
            } else {
                // Fills the content, cropped to its shape.
                const QSizeF scaled = QSizeF(image.size()).scaled(content.size(), Qt::KeepAspectRatioByExpanding);
                const QRectF target(content.center().x() - scaled.width() / 2,
                                    content.center().y() - scaled.height() / 2, scaled.width(), scaled.height());
                painter.drawImage(target, image);
            }
        } else if (!record.isEmpty() && d->isLoadingThumbnails) {
            const QColor colour = theme.onSurfaceVariant.isValid() ? theme.onSurfaceVariant : theme.onSurface;
            // Icon, gap and arc are centred as one block of 50 pixels; the arc therefore starts 28
            // + 6 = 34 below the top.
            const qreal total = 28 + 6 + 16;
            const qreal top = content.center().y() - total / 2;
            const QRectF icon(content.center().x() - 14, top, 28, 28);
            painter.drawPixmap(icon.toRect(),
                               AppIcons::pixmap(iconName(getDisplayIconData(item)), 28, withAlpha(colour, 120), ratio));
            const QRectF busy(content.center().x() - 8, top + 34, 16, 16);
            painter.setPen(QPen(withAlpha(colour, 100), 1.5, Qt::SolidLine, Qt::RoundCap));
            painter.setBrush(Qt::NoBrush);
            // Qt counts arcs in sixteenths of a degree, anticlockwise. The negative start angle
            // makes the three-quarter arc turn clockwise.
            painter.drawArc(busy.adjusted(1, 1, -1, -1), -m_angle * 16, 270 * 16);
        } else {
            paintPlaceholder(painter, content, item, ratio);
        }
        // Lifts the clip, which would otherwise cut off the border and the name.
        painter.restore();

        // Border over the content.
        const QColor outline = theme.divider.isValid() ? theme.divider : theme.onBackground;
        painter.setPen(selected ? QPen(theme.primary, 2.5) : QPen(outline, 0.5));
        painter.setBrush(Qt::NoBrush);
        // Half the pen width, so the stroke stays wholly inside the cell: 2.5 / 2 = 1.25 and 0.5 /
        // 2 = 0.25.
        const qreal inset = selected ? 1.25 : 0.25;
        painter.drawRoundedRect(cell.adjusted(inset, inset, -inset, -inset), 6, 6);
        // value() gives an empty item for an index past the end, which can happen when a shorter
        // listing arrives during a drag.
        if (d->dropHover >= 0 && d->items.value(d->dropHover).Path == item.Path) {
            painter.setPen(QPen(QColor(0x4C, 0xAF, 0x50), 2));
            painter.drawRoundedRect(cell.adjusted(1, 1, -1, -1), 6, 6);
        }

        // Name.
        painter.setFont(font);
        painter.setPen(theme.onSurface);
        const QRectF name(cell.left() + 4, content.bottom() + 3, cell.width() - 8, nameHeight - 6);
        painter.drawText(name, Qt::AlignVCenter | Qt::AlignLeft,
                         metrics.elidedText(item.Name, Qt::ElideRight, name.width()));
    }

    void paintPlaceholder(QPainter &painter, const QRectF &content, const FileItem &item, qreal ratio)
    {
        const QRectF icon(content.center().x() - 20, content.center().y() - 20, 40, 40);
        painter.drawPixmap(icon.toRect(),
                           AppIcons::pixmap(iconName(getDisplayIconData(item)), 40, displayIconColour(item), ratio));
    }

    // Reads the file on first use, in the middle of painting, and answers from the cache
    // afterwards. A failed read is cached too, so a broken file is not opened again on each
    // repaint; startThumbnails() drops the entry when the file is reported anew.
    QImage decoded(const QString &file)
    {
        auto &cache = m_owner->d->decoded;
        if (const auto found = cache.constFind(file); found != cache.constEnd())
            return *found;
        QImage image(file);
        // Thumbnails are small; a large picture is cut down once so painting stays cheap.
        if (!image.isNull() && (image.width() > 480 || image.height() > 480))
            image = image.scaled(480, 480, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        cache.insert(file, image);
        return image;
    }

    ExplorerThumbnailView *m_owner;
    int m_pressIndex = -1;
    QPoint m_pressPos;
    QTimer m_spin;
    int m_angle = 0;
};

ExplorerThumbnailView::ExplorerThumbnailView(ExplorerThumbnailConfig config, QWidget *parent)
    : QWidget(parent)
    , d(new Private)
{
    d->config = std::move(config);
    setObjectName(u"ExplorerThumbnailView"_s);
    // As the file list: a click takes the keyboard from the path field.
    setFocusPolicy(Qt::ClickFocus);
    d->currentFolder = d->config.selectedFolder;

    d->stack = new QStackedLayout(this);
    d->loadingPage = new QWidget(this);
    {
        auto *layout = new QVBoxLayout(d->loadingPage);
        auto *bar = new QProgressBar(d->loadingPage);
        // An equal minimum and maximum of 0 makes Qt show a busy bar without a percentage.
        bar->setRange(0, 0);
        bar->setFixedWidth(160);
        bar->setTextVisible(false);
        layout->addWidget(bar, 0, Qt::AlignCenter);
    }
    d->emptyPage = new QLabel(this);
    d->emptyPage->setObjectName(u"noFilesFound"_s);
    d->emptyPage->setAlignment(Qt::AlignCenter);

    d->gridPage = new QWidget(this);
    d->gridPage->setAutoFillBackground(true);
    auto *gridLayout = new QVBoxLayout(d->gridPage);
    gridLayout->setContentsMargins(0, 0, 0, 0);
    gridLayout->setSpacing(0);
    d->scroll = new QScrollArea(d->gridPage);
    d->scroll->setFrameShape(QFrame::NoFrame);
    // Lets the canvas follow the viewport's width while keeping at least the minimum height set by
    // relayout(), and that height is what makes the area scroll.
    d->scroll->setWidgetResizable(true);
    d->scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    d->canvas = new ThumbnailGridCanvas(this);
    d->scroll->setWidget(d->canvas);
    d->summary = new QLabel(d->gridPage);
    d->summary->setObjectName(u"thumbnailSummary"_s);
    d->summary->setFixedHeight(kGridSummaryHeight);
    d->summary->setContentsMargins(12, 0, 12, 0);
    gridLayout->addWidget(d->scroll, 1);
    auto *line = new QFrame(d->gridPage);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Plain);
    gridLayout->addWidget(line);
    gridLayout->addWidget(d->summary);

    d->iCloudState = new ICloudFolderState(this);
    // Loads the listing here first and then tells the tab, which may have other views of the same
    // folder to refresh.
    connect(d->iCloudState, &ICloudFolderState::reloadWanted, this, [this](const FileItem &folder) {
        loadChildren();
        if (d->config.handlers.onReload)
            d->config.handlers.onReload(this, folder);
    });

    d->stack->addWidget(d->loadingPage);
    d->stack->addWidget(d->emptyPage);
    d->stack->addWidget(d->iCloudState);
    d->stack->addWidget(d->gridPage);

    connect(&CopyCutPasteStateNotifier::instance(), &CopyCutPasteStateNotifier::changed, this, [this] {
        // Queued because handleCopyRequest() resets the notifier, which should not happen while it
        // is still sending its change signal. The conditions are tested again when the call runs.
        if (CopyCutPasteStateNotifier::instance().state().isCopyPressed && d->mouseInside)
            QTimer::singleShot(0, this, [this] { handleCopyRequest(); });
    });

    // A drag that ends without a leave or a drop here leaves no cell marked.
    connect(&DragTargetNotifier::instance(), &DragTargetNotifier::dragEnded, this, [this] {
        if (d->dropHover < 0)
            return;
        d->dropHover = -1;
        if (d->canvas)
            d->canvas->update();
    });

    // Comes after the pages, the canvas and the iCloud state are created, since rebuild() uses
    // them without null checks.
    rebuild();
    loadChildren();
}

ExplorerThumbnailView::~ExplorerThumbnailView()
{
    // Without this the shared target would go on naming a folder of a view that is gone.
    if (d->dropHover >= 0)
        DragTargetNotifier::instance().setTarget(std::nullopt);
}

// ---- Listing ----

void ExplorerThumbnailView::setFolder(const FileItem &folder)
{
    setRemoteAndFolder(d->config.selectedRemoteItem, folder);
}

// Does nothing for the remote and path already shown, so being told twice of one change costs no
// second listing. To refresh the same folder, use reloadRequired().
void ExplorerThumbnailView::setRemoteAndFolder(const RemoteItem &remote, const FileItem &folder)
{
    if (remote == d->config.selectedRemoteItem && folder.Path == d->currentFolder.Path)
        return;
    d->config.selectedRemoteItem = remote;
    d->config.selectedFolder = folder;
    d->currentFolder = folder;
    // The selection holds copies of items; left in place, the menu and the copy key would act on
    // files of the previous folder.
    d->selected.clear();
    d->thumbnailFiles.clear();
    d->isLoadingThumbnails = false;
    loadChildren();
}

// Ignores paths other than the shown one, so it can be called for a change in any folder.
void ExplorerThumbnailView::reloadRequired(const QString &path)
{
    if (path != d->currentFolder.Path)
        return;
    d->selected.clear();
    d->thumbnailFiles.clear();
    d->isLoadingThumbnails = false;
    loadChildren();
}

// Starts a listing and returns at once if the answer has to be waited for. Until it arrives,
// items() still holds the previous listing while the loading page covers the grid. Two calls in
// quick succession get, say, numbers 4 and 5; the answer to 4 is dropped whichever comes first.
void ExplorerThumbnailView::loadChildren()
{
    const int generation = ++d->loadGeneration;
    d->isLoading = true;
    rebuild();
    QPointer<ExplorerThumbnailView> guard(this);
    // Captures nothing and takes its values as parameters, because a coroutine copies its
    // parameters into its own frame, while the captures would die with the lambda at the end of
    // this function.
    auto listing = [](QPointer<ExplorerThumbnailView> view, int loadGeneration, FileItem folder) -> QCoro::Task<> {
        QList<FileItem> children = co_await API::fetchChildFileItems(folder, false);
        // Tested straight after the wait: the view may have been destroyed, or a newer load may
        // have begun.
        if (!view || loadGeneration != view->d->loadGeneration)
            co_return;
        injectLocalCloudFolders(children, folder);
        children.removeIf([](const FileItem &item) { return item.Name == u"."_s || item.Name == u".."_s; });
        // Folders come first, then names by plain comparison, so "Zoo" sorts before "apple" and
        // "10" before "2".
        std::stable_sort(children.begin(), children.end(), [](const FileItem &a, const FileItem &b) {
            if (a.IsDir != b.IsDir)
                return a.IsDir;
            return a.Name < b.Name; // code units
        });
        auto *viewData = view->d.get();
        viewData->numFiles = viewData->numFolders = viewData->totalSize = 0;
        for (const FileItem &item : std::as_const(children)) {
            if (item.IsDir) {
                ++viewData->numFolders;
            } else {
                ++viewData->numFiles;
                // A negative size counts as 0, so sizes of 100, -1 and 50 add up to 150.
                viewData->totalSize += std::max<qint64>(0, item.Size);
            }
        }
        viewData->items = std::move(children);
        viewData->isLoading = false;
        view->rebuild();
        // Follows the rebuild so that the grid appears at once and does not wait for pictures.
        view->startThumbnails();
    };
    listing(guard, generation, d->currentFolder);
}

// Requests thumbnails for the files that have an ID, since the ID is the key under which results
// are stored. With no such file it returns before the busy state is set, so no animation starts.
void ExplorerThumbnailView::startThumbnails()
{
    QList<FileItem> photos;
    for (const FileItem &item : std::as_const(d->items)) {
        if (!item.IsDir && item.ID && !item.ID->isEmpty())
            photos.append(item);
    }
    if (photos.isEmpty())
        return;
    d->isLoadingThumbnails = true;
    rebuild();
    QPointer<ExplorerThumbnailView> guard(this);
    // The callbacks hold a guarded pointer because the batch can outlast the view; shown reports
    // whether the view still exists, not whether it is visible.
    ThumbnailBatchSink sink;
    sink.shown = [guard] { return !guard.isNull(); };
    sink.known = [guard](const QString &record) { return guard && guard->d->thumbnailFiles.contains(record); };
    sink.found = [guard](const QString &record, const QString &file) {
        if (!guard)
            return;
        guard->d->thumbnailFiles.insert(record, file);
        // The file may have new contents under the same name, or may have failed to decode before,
        // so it is read again at the next paint.
        guard->d->decoded.remove(file);
        guard->d->canvas->update();
    };
    auto run = [](QPointer<ExplorerThumbnailView> view, QList<FileItem> batch,
                  ThumbnailBatchSink batchSink) -> QCoro::Task<> {
        co_await loadThumbnailsBatch(std::move(batch), std::move(batchSink));
        if (!view)
            co_return;
        // Ends the busy state for files that got no thumbnail too; they fall back to their type
        // icon.
        view->d->isLoadingThumbnails = false;
        view->rebuild();
    };
    run(guard, std::move(photos), std::move(sink));
}

// ---- What is shown ----

void ExplorerThumbnailView::rebuild()
{
    const AppTheme &theme = AppTheme::current();
    QPalette palette = d->gridPage->palette();
    palette.setColor(QPalette::Window, theme.paneSurface);
    palette.setColor(QPalette::Base, theme.paneSurface);
    d->gridPage->setPalette(palette);
    d->scroll->viewport()->setPalette(palette);
    d->canvas->setPalette(palette);
    d->emptyPage->setText(AppLocalizations::of(this)->noFilesFound());
    d->summary->setText(summaryText());
    if (d->isLoading)
        d->stack->setCurrentWidget(d->loadingPage);
    else if (d->items.isEmpty() && d->iCloudState->showFor(d->currentFolder))
        d->stack->setCurrentWidget(d->iCloudState); // the photo library's own state of this empty folder
    else if (d->items.isEmpty())
        d->stack->setCurrentWidget(d->emptyPage);
    else
        d->stack->setCurrentWidget(d->gridPage);
    // Comes last and also switches the busy animation on or off to match isLoadingThumbnails.
    d->canvas->relayout();
}

QString ExplorerThumbnailView::summaryText() const
{
    const AppLocalizations *texts = AppLocalizations::of(this);
    return texts->nFiles(d->numFiles) + u", "_s + texts->nFolders(d->numFolders) + u", "_s + texts->totalFileSize()
        + u": "_s + FileSizeFormatter::readableFileSize(double(d->totalSize));
}

FileItem ExplorerThumbnailView::currentFolder() const
{
    return d->currentFolder;
}

QList<FileItem> ExplorerThumbnailView::items() const
{
    return d->items;
}

QList<FileItem> ExplorerThumbnailView::selectedItems() const
{
    return d->selected;
}

bool ExplorerThumbnailView::isLoading() const
{
    return d->isLoading;
}

bool ExplorerThumbnailView::isLoadingThumbnails() const
{
    return d->isLoadingThumbnails;
}

QHash<QString, QString> ExplorerThumbnailView::thumbnailFiles() const
{
    return d->thumbnailFiles;
}

std::optional<int> ExplorerThumbnailView::lastClickedIndex() const
{
    return d->lastClickedIndex;
}

QRectF ExplorerThumbnailView::cellRect(int index) const
{
    return d->canvas->cellRect(index);
}

// ---- Gestures ----

void ExplorerThumbnailView::tapCell(int index)
{
    if (index < 0 || index >= d->items.size())
        return;
    const FileItem &item = d->items[index];
    const ShellKeys &keys = ShellKeys::instance();
    const auto same = [&item](const FileItem &other) { return other.Path == item.Path && other.Name == item.Name; };
    if (keys.ctrlKeyDown()) {
        // A list of its own: the clipboard may hold the old one.
        QList<FileItem> next = d->selected;
        if (const auto found = std::find_if(next.begin(), next.end(), same); found != next.end())
            next.erase(found);
        else
            next.append(item);
        d->selected = next;
    } else if (keys.shiftKeyDown() && d->lastClickedIndex) {
        // Brought into the present listing, as the anchor may come from a longer one: 40 in a
        // folder of 10 items becomes 9.
        const int anchor = std::clamp(*d->lastClickedIndex, 0, int(d->items.size()) - 1);
        QList<FileItem> next;
        // Both ends count and the direction does not matter, so anchor 5 and index 2 select items
        // 2 to 5. The range replaces the old selection.
        for (int i = std::min(anchor, index); i <= std::max(anchor, index); ++i)
            next.append(d->items[i]);
        d->selected = next;
    } else {
        d->selected = { item };
    }
    // Set after Shift clicks as well, so the next range starts here: a click on 2, then Shift
    // clicks on 5 and 8, end with 5 to 8 selected.
    d->lastClickedIndex = index;
    d->canvas->update();
}

void ExplorerThumbnailView::doubleTapCell(int index)
{
    if (index < 0 || index >= d->items.size())
        return;
    // A copy, because setFolder() starts a load that can replace the list while the item is still
    // needed for the handler.
    const FileItem item = d->items[index];
    if (item.IsDir) {
        // The view moves first and the tab hears of it second; if the tab answers with the same
        // folder, setRemoteAndFolder() returns early.
        setFolder(item);
        if (d->config.handlers.onFolderSelected)
            d->config.handlers.onFolderSelected(item);
    } else {
        FileOperation::downloadFilesLocalRclone(ViewRef(this), { item });
    }
}

// The selection goes before the cell, so the index counts only when nothing is selected. The
// result is empty when there is neither.
QList<FileItem> ExplorerThumbnailView::menuTargets(int index) const
{
    if (!d->selected.isEmpty())
        return d->selected;
    if (index >= 0 && index < d->items.size())
        return { d->items[index] };
    return {};
}

// Prepares the menu without showing it. A right click on an unselected cell makes it the whole
// selection, one on a selected cell keeps a multiple selection, and one beside the cells leaves
// the selection in place, so its items remain the targets.
QList<QPair<MenuAction, QString>> ExplorerThumbnailView::secondaryTapCell(int index)
{
    if (index >= 0 && index < d->items.size()) {
        const FileItem &item = d->items[index];
        if (item.Name == u".."_s)
            return {};
        bool selected = false;
        for (const FileItem &chosen : std::as_const(d->selected))
            selected = selected || (chosen.Path == item.Path && chosen.Name == item.Name);
        if (!selected)
            d->selected = { item };
        d->canvas->update();
    }
    const QList<FileItem> targets = menuTargets(index);
    const qsizetype n = d->selected.size();
    // The folder's own remote decides when it has one; the remote in the config is the fallback.
    const bool iCloud = d->currentFolder.remoteItem ? d->currentFolder.remoteItem->remoteType == u"lumafold"_s
                                                    : d->config.selectedRemoteItem.remoteType == u"lumafold"_s;
    const bool local = isLocalFs(d->currentFolder.Remote.value_or(QString()));
    const qsizetype clipboard = CutCopyPaste::items().size();
    const AppLocalizations *texts = AppLocalizations::of(this);
    QList<QPair<MenuAction, QString>> entries;
    for (MenuAction action : thumbnailMenuActions(!targets.isEmpty(), iCloud, local, clipboard > 0)) {
        QString text;
        switch (action) {
        case MenuAction::download:
            text = texts->download();
            break;
        case MenuAction::cut:
            // One item gets the plain wording and larger selections show their count, so three
            // selected items use cutMultipleItems(3). Paste counts the clipboard instead.
            text = n < 2 ? texts->cut() : texts->cutMultipleItems(n);
            break;
        case MenuAction::copy:
            text = n < 2 ? texts->copy() : texts->copyMultipleItems(n);
            break;
        case MenuAction::paste:
            text = texts->pasteMultipleItems(clipboard);
            break;
        case MenuAction::delete_:
            text = n < 2 ? texts->delete_() : texts->deleteMultipleItems(n);
            break;
        default:
            break;
        }
        entries.append({ action, text });
    }
    d->lastMenuIndex = index;
    return entries;
}

void ExplorerThumbnailView::showContextMenu(const QPoint &globalPos, int index)
{
    const auto entries = secondaryTapCell(index);
    if (entries.isEmpty())
        return;
    QMenu menu(this);
    menu.setObjectName(u"thumbnailContextMenu"_s);
    // The action travels as an int in the menu entry and is turned back into a MenuAction after
    // the choice.
    for (const auto &[action, text] : entries)
        menu.addAction(text)->setData(int(action));
    QPointer<ExplorerThumbnailView> guard(this);
    QAction *chosen = menu.exec(globalPos);
    if (guard && chosen)
        runMenuAction(MenuAction(chosen->data().toInt()));
}

// Works out the targets again from the selection and lastMenuIndex, so secondaryTapCell() has to
// run first for a menu opened on a cell.
void ExplorerThumbnailView::runMenuAction(MenuAction action)
{
    const QList<FileItem> targets = menuTargets(d->lastMenuIndex);
    const ExplorerHandlers &handlers = d->config.handlers;
    switch (action) {
    case MenuAction::download:
        FileOperation::downloadFilesLocalRclone(ViewRef(this), targets);
        break;
    case MenuAction::cut:
        // The flag tells cut from copy: true here, false for copy below.
        CutCopyPaste::setItems(QList<FileItem>(targets), true);
        break;
    case MenuAction::copy:
        CutCopyPaste::setItems(QList<FileItem>(targets), false);
        break;
    case MenuAction::paste:
        // Pastes into the shown folder, even if the menu was opened on a subfolder's cell.
        if (handlers.onPaste)
            handlers.onPaste(this, d->currentFolder);
        break;
    case MenuAction::delete_:
        if (handlers.onDelete)
            handlers.onDelete(this, targets);
        break;
    default:
        break;
    }
}

// ---- Keyboard copy and pointer ----

void ExplorerThumbnailView::handleCopyRequest()
{
    CopyCutPasteStateNotifier &notifier = CopyCutPasteStateNotifier::instance();
    // Only the grid itself acts, not its progress, empty or iCloud states.
    if (!d->mouseInside || !notifier.state().isCopyPressed || d->stack->currentWidget() != d->gridPage)
        return;
    // The request is used up even with nothing selected, so a selection made later is not copied
    // by an old key press.
    if (d->selected.isEmpty()) {
        notifier.resetState();
        return;
    }
    CutCopyPaste::setItems(QList<FileItem>(d->selected), false);
    notifier.resetState();
    notifier.setCopyWaiting();
}

void ExplorerThumbnailView::enterEvent(QEnterEvent *event)
{
    // Moving on to a child such as the canvas sends the view no leave event, so this stays true
    // over the whole view.
    d->mouseInside = true;
    QWidget::enterEvent(event);
}

void ExplorerThumbnailView::leaveEvent(QEvent *event)
{
    d->mouseInside = false;
    QWidget::leaveEvent(event);
}

void ExplorerThumbnailView::changeEvent(QEvent *event)
{
    // rebuild() sets palettes on child widgets and not on the view itself, so it does not trigger
    // this event again.
    if (event->type() == QEvent::LanguageChange || event->type() == QEvent::PaletteChange)
        rebuild();
    QWidget::changeEvent(event);
}
