/*
 * Shows a tab's folders as a tree and turns clicks, keys, drags and menu choices on it into folder
 * selection, clipboard changes and file operations. The tree widget reads the pointer and keyboard
 * and passes the folder concerned to the owning view, which updates the model and calls the tab's
 * handlers, while the delegate paints each row from the model's roles. Listing is asynchronous, so
 * code that runs after a wait first checks that its objects still exist. Drag state and the copy,
 * cut and paste state live in notifiers shared with other views; the view's coloured frame is
 * derived from them and from its own flags.
 */
#include "view/explorer/ExplorerTreeView.h"

#include "controller/jobs/FileOperation.h"
#include "controller/state/CopyCutPasteStateNotifier.h"
#include "l10n/AppLocalizations.h"
#include "util/RemotePath.h"
#include "view/components/AppIcons.h"
#include "view/components/AppTheme.h"
#include "view/components/ReadableColour.h"
#include "view/components/RemoteIconImage.h"
#include "view/components/ShellKeys.h"
#include "view/components/UrlLauncher.h"
#include "view/explorer/ExplorerCommon.h"
#include "view/explorer/ExplorerPanelRules.h"
#include "view/explorer/FeedbackDrag.h"
#include "view/explorer/FolderTreeMenu.h"
#include "view/explorer/FolderTreeModel.h"
#include "view/jobs/JobDialog.h"
#include "view/mounts/MountDialog.h"

#include <QDragEnterEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QPainterPath>
#include <QPropertyAnimation>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QTreeView>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr int kIndent = 22;
constexpr int kIconSize = 20;
constexpr int kBranchSize = 24;
constexpr int kRevealDelayMs = 500;
constexpr int kRevealAnimationMs = 500;
constexpr int kSnackBarMs = 5000;
const QColor kAmber(0xFF, 0xC1, 0x07);
const QColor kDropGreen(0x4C, 0xAF, 0x50);
const QColor kDropRed(0xF4, 0x43, 0x36);

// The parameters are taken by value because the coroutine can outlive the call that started it.
// The model is held weakly, as it may be destroyed while a listing is awaited.
QCoro::Task<> preloadRoots(QPointer<FolderTreeModel> model, QList<FileItem> roots)
{
    // Remote tabs open with their root listed and expanded; a local tab lists nothing until it is used.
    for (const FileItem &root : roots) {
        // This ends the whole loop, so roots that come after a local one are not listed ahead
        // either.
        if ((root.remoteItem && root.remoteItem->isLocal) || isLocalFs(root.Remote.value_or(QString())))
            break;
        // Tested again before each root, since the tab may have closed during the previous await.
        if (!model)
            co_return;
        // Roots are listed one after another: the second request starts when the first has
        // finished.
        co_await model->loadTreeChildren(root, true, false, false);
    }
}

} // namespace

// The tree itself: rows painted by the delegate, the expand button in place of Qt's branch lines, and
// the node gestures (tap, menu, drag, drop).
class FolderTreeWidget : public QTreeView
{
public:
    FolderTreeWidget(ExplorerTreeView *owner, FolderTreeModel *model)
        : QTreeView(owner)
        , m_owner(owner)
        , m_model(model)
    {
        setObjectName(u"folderTree"_s);
        setModel(model);
        setHeaderHidden(true);
        setIndentation(kIndent);
        // Besides being faster to lay out, equal heights are what lets the reveal scroll compute a
        // row's offset as its number times the height of the first row.
        setUniformRowHeights(true);
        // Opening and closing belong to the expand button; a double click on a name must not
        // toggle the folder as well.
        setExpandsOnDoubleClick(false);
        // Qt's own selection is switched off. The tab's folder is marked through the model's
        // SelectedRole, so it can differ from the current index that the keyboard moves.
        setSelectionMode(QAbstractItemView::NoSelection);
        // Makes the scroll bar count in pixels, which the animated scroll relies on for its
        // offsets.
        setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
        setFrameShape(QFrame::NoFrame);
        // Without tracking, move events would come only while a button is held and the hover
        // border would not follow the pointer.
        setMouseTracking(true);
        setDragEnabled(true);
        setAcceptDrops(true);
        // The view's green or red frame gives the drop feedback instead of Qt's indicator line.
        setDropIndicatorShown(false);
        setDragDropMode(QAbstractItemView::DragDrop);
        setContextMenuPolicy(Qt::DefaultContextMenu);
        // A Tab stop for the keyboard (a click leaves the focus where it was): the arrows go over the
        // folders, Enter opens the current one and the menu key gives its menu.
        setFocusPolicy(Qt::TabFocus);
        // The spinner of a folder being listed turns while one is; otherwise its timer would wake the process
        // and repaint the tree twelve times a second for nothing.
        m_spin.setObjectName(u"folderSpinner"_s);
        m_spin.setInterval(80);
        connect(&m_spin, &QTimer::timeout, this, [this] {
            // One step is 30 degrees every 80 ms, so the arc is back at its start after 12 steps,
            // or 960 ms.
            m_angle = (m_angle + 30) % 360;
            viewport()->update();
        });
        connect(model, &FolderTreeModel::loadingChanged, this, &FolderTreeWidget::followLoading);
        // The model may already be listing when the tree is made, and then no signal would
        // announce it.
        followLoading();
    }

    QModelIndex hovered() const { return m_hovered; }

    // Called on every change of the loading state. A timer that already runs is left alone,
    // because starting it again would restart its interval and make the spinner stutter when
    // several folders are being listed.
    void followLoading()
    {
        if (!m_model->isLoadingAny())
            m_spin.stop();
        else if (!m_spin.isActive())
            m_spin.start();
    }

protected:
    // Draws a spinner, a chevron or nothing in a box at the right end of the indentation. For a
    // top-level row the area is 22 px wide, from 0 to 21, so the 24 px box starts at -2 and its
    // centre lies at x = 10.
    void drawBranches(QPainter *painter, const QRect &rect, const QModelIndex &index) const override
    {
        const AppTheme &theme = AppTheme::current();
        const QColor colour = withAlpha(theme.onSurface, 150);
        const QRect box(rect.right() - kBranchSize + 1, rect.center().y() - kBranchSize / 2, kBranchSize, kBranchSize);
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        // Tested before the children, so that a folder being listed shows the spinner in place of
        // its chevron.
        if (index.data(FolderTreeModel::LoadingRole).toBool()) {
            painter->setPen(QPen(colour, 2, Qt::SolidLine, Qt::RoundCap));
            // drawArc counts in sixteenths of a degree and anticlockwise, so the negated start
            // angle turns the spinner clockwise. The 270 degree span leaves a quarter open, which
            // makes the turning visible.
            painter->drawArc(box.adjusted(6, 6, -6, -6), -m_angle * 16, 270 * 16);
        } else if (m_model->hasChildren(index)) {
            painter->setPen(QPen(colour, 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            const QPointF c = QRectF(box).center();
            QPainterPath chevron;
            if (isExpanded(index)) {
                chevron.moveTo(c + QPointF(-4, -2));
                chevron.lineTo(c + QPointF(0, 2));
                chevron.lineTo(c + QPointF(4, -2));
            } else {
                chevron.moveTo(c + QPointF(-2, -4));
                chevron.lineTo(c + QPointF(2, 0));
                chevron.lineTo(c + QPointF(-2, 4));
            }
            painter->drawPath(chevron);
        }
        painter->restore();
    }

    // Splits a left press into the expand button and the row itself. A press on the row is
    // remembered and becomes a tap on release or a drag on movement; a press on the button leaves
    // nothing remembered and so can become neither.
    void mousePressEvent(QMouseEvent *event) override
    {
        const QModelIndex index = indexAt(event->position().toPoint());
        if (event->button() == Qt::LeftButton && index.isValid()) {
            const QRect row = visualRect(index);
            // visualRect leaves out the indentation, so everything to the left of it counts as the
            // button, whatever the depth of the row.
            if (event->position().x() < row.left()) {
                // The expand button: a folder never listed is listed and opened; a listed one toggles.
                if (index.data(FolderTreeModel::LoadingRole).toBool() || !m_model->hasChildren(index))
                    return;
                // fetchMore only asks for the listing. The row is opened when the model emits
                // expandRequested, which the view connects to the tree.
                if (!index.data(FolderTreeModel::CachedRole).toBool())
                    m_model->fetchMore(index);
                else
                    setExpanded(index, !isExpanded(index));
                return;
            }
            m_pressPos = event->position().toPoint();
            m_pressed = index;
        }
        QTreeView::mousePressEvent(event);
    }

    // A tap needs press and release on the same row; sliding to another row before letting go
    // cancels it. The remembered row is dropped on every release, so it cannot pair with a later
    // one.
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        const QModelIndex index = indexAt(event->position().toPoint());
        if (event->button() == Qt::LeftButton && index.isValid() && index == m_pressed)
            m_owner->tapped(m_model->itemAt(index));
        m_pressed = QPersistentModelIndex();
        QTreeView::mouseReleaseEvent(event);
    }

    void mouseMoveEvent(QMouseEvent *event) override
    {
        setHovered(indexAt(event->position().toPoint()));
        QTreeView::mouseMoveEvent(event);
    }

    void leaveEvent(QEvent *event) override
    {
        setHovered({});
        QTreeView::leaveEvent(event);
    }

    void contextMenuEvent(QContextMenuEvent *event) override
    {
        // From the keyboard: the menu of the current folder, under its row.
        if (event->reason() == QContextMenuEvent::Keyboard) {
            // With no current folder, the menu key shows nothing.
            if (const QModelIndex current = currentIndex(); current.isValid()) {
                const QRect row = visualRect(current);
                m_owner->showPopupMenu(viewport()->mapToGlobal(row.bottomLeft() + QPoint(kIndent, 0)),
                                       m_model->itemAt(current));
            }
            return;
        }
        const QModelIndex index = indexAt(event->pos());
        if (index.isValid())
            m_owner->showPopupMenu(event->globalPos(), m_model->itemAt(index));
    }

    void keyPressEvent(QKeyEvent *event) override
    {
        const QModelIndex current = currentIndex();
        // The keypad modifier is let through for the numeric pad's Enter, and Shift for Shift+F10.
        // With Ctrl, Alt or Meta held, the key goes on to Qt's own handling.
        const bool plain = !(event->modifiers() & ~(Qt::KeypadModifier | Qt::ShiftModifier));
        if (plain && current.isValid()) {
            if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
                m_owner->tapped(m_model->itemAt(current));
                return;
            }
            // Shift+F10 as the menu key.
            if (event->key() == Qt::Key_F10 && event->modifiers().testFlag(Qt::ShiftModifier)) {
                const QPoint centre = visualRect(current).center();
                // The event carries the Keyboard reason, so it takes the same branch as the menu
                // key and the menu opens under the row; the centre given here does not decide its
                // place.
                QContextMenuEvent menu(QContextMenuEvent::Keyboard, centre, viewport()->mapToGlobal(centre));
                contextMenuEvent(&menu);
                return;
            }
        }
        QTreeView::keyPressEvent(event);
    }

    void focusInEvent(QFocusEvent *event) override
    {
        // The keyboard starts at the first folder.
        if (!currentIndex().isValid() && m_model->rowCount() > 0)
            setCurrentIndex(m_model->index(0, 0));
        QTreeView::focusInEvent(event);
        // The focus ring is drawn only while the tree has the focus, so gaining or losing it needs
        // a repaint.
        viewport()->update();
    }

    void focusOutEvent(QFocusEvent *event) override
    {
        QTreeView::focusOutEvent(event);
        viewport()->update();
    }

    // The ring leaves one row and appears on another, and it spans the full row width, so the
    // whole viewport is repainted.
    void currentChanged(const QModelIndex &current, const QModelIndex &previous) override
    {
        QTreeView::currentChanged(current, previous);
        viewport()->update();
    }

    // The ring is drawn after the base class has painted the row, so that it lies on top of the
    // branch, label and background.
    void drawRow(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        QTreeView::drawRow(painter, option, index);
        // The keyboard's place: a ring round the current row while the tree holds the focus.
        if (hasFocus() && index == currentIndex()) {
            painter->save();
            painter->setRenderHint(QPainter::Antialiasing);
            const AppTheme &theme = AppTheme::current();
            painter->setPen(QPen(readableColour(theme.focusedBorder, theme.paneSurface, theme.onSurface), 2));
            painter->setBrush(Qt::NoBrush);
            painter->drawRoundedRect(QRectF(option.rect).adjusted(2, 1, -2, -1), 4, 4);
            painter->restore();
        }
    }

    // Drags the row remembered at the press. Qt's default would drag the selection, which is
    // always empty here.
    void startDrag(Qt::DropActions) override
    {
        if (!m_pressed.isValid())
            return;
        const FileItem item = m_model->itemAt(m_pressed);
        // Cleared before exec, which blocks until the drag ends; otherwise a release on the same
        // row could still count as a tap.
        m_pressed = QPersistentModelIndex();
        FeedbackDrag drag(this, { item }, item, item);
        drag.exec(Qt::CopyAction | Qt::MoveAction, Qt::CopyAction);
    }

    void dragEnterEvent(QDragEnterEvent *event) override { dragOver(event); }
    void dragMoveEvent(QDragMoveEvent *event) override { dragOver(event); }

    void dragLeaveEvent(QDragLeaveEvent *event) override
    {
        m_owner->setDragState(false, false, {});
        event->accept();
    }

    // Decides afresh from the row under the pointer at the moment of the drop, because dragOver
    // accepts refused rows too in order to show the red frame.
    void dropEvent(QDropEvent *event) override
    {
        const QModelIndex index = indexAt(event->position().toPoint());
        const QList<FileItem> items = fileItemsFromMimeData(event->mimeData());
        // The order matters: the item is looked up only once the index is known to be valid.
        const bool acceptable
            = index.isValid() && !items.isEmpty() && checkDropAcceptance(items, m_model->itemAt(index));
        // The frame and the shared target are cleared on both outcomes, since no leave event
        // follows a drop.
        m_owner->setDragState(false, false, {});
        if (!acceptable) {
            event->ignore();
            return;
        }
        // The drag source is told of a copy whatever happens next, because the choice between copy
        // and move is made only later.
        event->setDropAction(Qt::CopyAction);
        event->accept();
        const FileItem target = m_model->itemAt(index);
        // The drop's own keyboard state, not one kept from key events that may have missed a release.
        const bool ctrlHeld = event->modifiers().testFlag(Qt::ControlModifier);
        // After the drop has returned to the dragging side.
        QPointer<ExplorerTreeView> owner(m_owner);
        // Everything is captured by value, as the event and its MIME data are not valid once this
        // handler has returned.
        QTimer::singleShot(0, m_owner, [owner, items, target, ctrlHeld] {
            if (owner)
                owner->dropped(items, target, ctrlHeld);
        });
    }

private:
    // Repaints just the row that was left and the row that was entered. Moves within one row
    // return early, so they cost no painting.
    void setHovered(const QModelIndex &index)
    {
        if (QPersistentModelIndex(index) == m_hovered)
            return;
        const QModelIndex old = m_hovered;
        m_hovered = index;
        if (old.isValid())
            viewport()->update(visualRect(old));
        if (index.isValid())
            viewport()->update(visualRect(index));
    }

    // Serves both entering and moving. Empty space and foreign data are ignored and show no frame;
    // over a node the frame is green or red, and the target is published only when the drop would
    // be allowed.
    void dragOver(QDragMoveEvent *event)
    {
        const QModelIndex index = indexAt(event->position().toPoint());
        const QList<FileItem> items = fileItemsFromMimeData(event->mimeData());
        if (!index.isValid() || items.isEmpty()) {
            m_owner->setDragState(false, false, {});
            event->ignore();
            return;
        }
        const FileItem target = m_model->itemAt(index);
        const bool acceptable = checkDropAcceptance(items, target);
        m_owner->setDragState(true, acceptable, acceptable ? std::optional<FileItem>(target) : std::nullopt);
        // Accepted either way while over a node, so that the frame can say no in red; the drop itself
        // checks again.
        event->setDropAction(Qt::CopyAction);
        // The rectangle tells Qt that the answer holds for this whole row, so it may leave out
        // further move events until the pointer leaves it.
        event->accept(visualRect(index));
    }

    ExplorerTreeView *m_owner;
    FolderTreeModel *m_model;
    // Persistent indexes, here and for the press, keep pointing at the same folder when a listing
    // inserts or removes rows above it, and become invalid if the folder goes.
    QPersistentModelIndex m_hovered;
    QPersistentModelIndex m_pressed;
    QPoint m_pressPos;
    QTimer m_spin { this };
    // The spinner's start angle in degrees, from 0 to 330 in steps of 30.
    int m_angle = 0;
};

namespace {

// A node's row: the icon, 6 px and the name, on the secondary colour when it is the tab's folder, with
// a 1 px border in that colour while the pointer rests on it.
class FolderTreeDelegate : public QStyledItemDelegate
{
public:
    FolderTreeDelegate(FolderTreeWidget *tree, FolderTreeModel *model)
        : QStyledItemDelegate(tree)
        , m_tree(tree)
        , m_model(model)
    {
    }

    // The height depends on the font alone and never on the item, as uniform row heights require:
    // a 15 px font gives 28, the minimum, and a 20 px font gives 30.
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        const QFontMetrics metrics(option.font);
        const int text = metrics.horizontalAdvance(index.data().toString());
        return { kIconSize + 6 + text + 16, std::max(28, metrics.height() + 10) };
    }

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        const AppTheme &theme = AppTheme::current();
        const FileItem item = m_model->itemAt(index);
        const QString name = index.data().toString();
        const QFontMetrics metrics(option.font);
        // The label hugs its text instead of filling the row. A name 100 px wide gives 20 + 6 +
        // 100 + 12 = 138 px; in a row of 120 px it is capped at 118 and the name is elided.
        const int labelWidth = std::min(option.rect.width() - 2, kIconSize + 6 + metrics.horizontalAdvance(name) + 12);
        const QRect label(option.rect.left() + 1, option.rect.top() + 2, labelWidth, option.rect.height() - 4);
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        if (index.data(FolderTreeModel::SelectedRole).toBool()) {
            painter->setPen(Qt::NoPen);
            painter->setBrush(theme.secondary);
            painter->drawRoundedRect(label, 4, 4);
        }
        if (m_tree->hovered() == index) {
            painter->setPen(QPen(theme.secondary, 1));
            painter->setBrush(Qt::NoBrush);
            // The half pixel inset puts the 1 px line on pixel centres, so that it stays sharp
            // with antialiasing on.
            painter->drawRoundedRect(QRectF(label).adjusted(0.5, 0.5, -0.5, -0.5), 4, 4);
        }
        const QRect icon(label.left() + 6, label.center().y() - kIconSize / 2, kIconSize, kIconSize);
        // The folder icon is rendered for the device's pixel ratio, which keeps it crisp on scaled
        // screens.
        const qreal ratio = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
        // Only an item with a MIME type other than a directory's looks for a type image; when none
        // is found, it falls back to the folder icon.
        const bool typed = !item.MimeType.isEmpty() && item.MimeType != u"inode/directory"_s;
        const QImage typeImage = typed ? RemoteIconImage::typeImage(item.MimeType, kIconSize) : QImage();
        if (!typeImage.isNull())
            painter->drawImage(icon, typeImage);
        else
            painter->drawPixmap(icon, AppIcons::pixmap(u"folder"_s, kIconSize, kAmber, ratio));
        painter->setPen(theme.onSecondary);
        // For the 138 px label above, the text starts 32 px from its left edge and has 102 px of
        // room, just enough for the 100 px name.
        const QRect text(icon.right() + 7, label.top(), label.right() - icon.right() - 10, label.height());
        painter->drawText(text, Qt::AlignVCenter | Qt::AlignLeft,
                          metrics.elidedText(name, Qt::ElideRight, text.width()));
        painter->restore();
    }

private:
    FolderTreeWidget *m_tree;
    FolderTreeModel *m_model;
};

} // namespace

struct ExplorerTreeView::Private
{
    // Its selectedFolder is kept up to date by taps and by the tab, and it is the folder that the
    // clipboard keys act on.
    ExplorerTreeConfig config;
    FolderTreeModel *model = nullptr;
    FolderTreeWidget *tree = nullptr;
    QLabel *snackBar = nullptr;
    // Number of the latest message, by which an older message's timer sees that it has been
    // superseded.
    quint64 snackSerial = 0;
    // Decides whether this view answers the shared copy, cut and paste requests.
    bool mouseInside = false;
    bool dragOver = false;
    bool dropAcceptable = false;
    // The animation deletes itself when it stops, which sets this pointer to null.
    QPointer<QPropertyAnimation> scrolling;
};

// Builds the model, the tree and the delegate in that order, as each needs the one before, and
// applyColours needs the tree.
ExplorerTreeView::ExplorerTreeView(ExplorerTreeConfig config, QWidget *parent)
    : QWidget(parent)
    , d(new Private)
{
    d->config = std::move(config);
    setObjectName(u"ExplorerTreeView"_s);
    setAttribute(Qt::WA_Hover);
    d->model = new FolderTreeModel(this);
    d->model->setRoots(d->config.rootFolders);
    d->model->setSelectedFolder(d->config.selectedFolder);
    d->tree = new FolderTreeWidget(this, d->model);
    d->tree->setItemDelegate(new FolderTreeDelegate(d->tree, d->model));
    applyColours();
    auto *layout = new QVBoxLayout(this);
    // The 2 px left free around the tree are where paintEvent draws the frame; without them the
    // tree would cover it.
    layout->setContentsMargins(2, 2, 2, 2);
    layout->addWidget(d->tree);

    // The message bar is kept out of the layout so that it floats over the tree; placeSnackBar
    // positions it by hand.
    d->snackBar = new QLabel(this);
    d->snackBar->setObjectName(u"treeSnackBar"_s);
    d->snackBar->setWordWrap(true);
    d->snackBar->setAutoFillBackground(true);
    d->snackBar->setMargin(8);
    d->snackBar->hide();

    // Model and tree keep each other informed: the model asks for a row to be opened, and the tree
    // reports what was opened or closed by either side. This does not loop, as opening a row that
    // is already open emits nothing.
    connect(d->model, &FolderTreeModel::expandRequested, d->tree,
            [this](const QModelIndex &index) { d->tree->setExpanded(index, true); });
    connect(d->tree, &QTreeView::expanded, d->model,
            [this](const QModelIndex &index) { d->model->setExpanded(index, true); });
    connect(d->tree, &QTreeView::collapsed, d->model,
            [this](const QModelIndex &index) { d->model->setExpanded(index, false); });
    QPointer<ExplorerTreeView> guard(this);
    d->model->setLoadFailedHandler([guard](const QString &error) {
        if (guard)
            guard->showSnackBar(u"Failed to load data: "_s + error);
    });

    connect(&CopyCutPasteStateNotifier::instance(), &CopyCutPasteStateNotifier::changed, this, [this] {
        const CopyCutPasteState &state = CopyCutPasteStateNotifier::instance().state();
        // The request is handled after the notifier has finished telling its listeners, because
        // handling it changes that same state.
        if (state.isCopyPressed || state.isCutPressed || state.isPastePressed)
            QTimer::singleShot(0, this, [this] { handleClipboardRequest(); });
        // The frame also depends on whether a copy is waiting, so each change of the state needs a
        // repaint.
        update();
    });

    // A drag that ends without a leave or a drop here (refused at its entry, cancelled) leaves no frame behind.
    connect(&DragTargetNotifier::instance(), &DragTargetNotifier::dragEnded, this, [this] {
        // The target is shared by all views, so only the tree that shows a drag frame clears it.
        if (d->dragOver)
            setDragState(false, false, {});
    });

    // After the first frame.
    QTimer::singleShot(0, this, [this] { preloadRoots(d->model, d->config.rootFolders); });
}

ExplorerTreeView::~ExplorerTreeView()
{
    // A view destroyed in the middle of a drag would otherwise leave its folder as the shared drop
    // target.
    if (d->dragOver)
        DragTargetNotifier::instance().setTarget(std::nullopt);
}

FolderTreeModel *ExplorerTreeView::model() const
{
    return d->model;
}

// The version number alone decides: a call with the current version is ignored, even if its list
// differs.
void ExplorerTreeView::setRoots(const QList<FileItem> &rootFolders, int rootVersion)
{
    if (rootVersion == d->config.rootVersion)
        return;
    d->config.rootVersion = rootVersion;
    d->config.rootFolders = rootFolders;
    // The cache stays: the new roots' folders listed before show their listings again.
    d->model->setRoots(rootFolders);
}

// The tab's way of telling the tree about a folder opened elsewhere. Unlike a tap it does not call
// onFolderSelected, so the news does not travel back to the tab.
void ExplorerTreeView::folderSelected(const FileItem &folder)
{
    d->config.selectedFolder = folder;
    d->model->setSelectedFolder(folder);
    QPointer<ExplorerTreeView> guard(this);
    QTimer::singleShot(0, this, [guard, folder] {
        if (guard)
            guard->expandToFolder(folder);
    });
}

void ExplorerTreeView::reloadRequired(const QString &path)
{
    d->model->reloadRequired(path);
}

void ExplorerTreeView::reloadRequired(const QString &remote, const QString &path)
{
    d->model->reloadRequired(remote, path);
}

void ExplorerTreeView::scrollToTop()
{
    animateScroll(0, 250, QEasingCurve::OutCubic);
}

// A drag over the tree takes precedence over a waiting copy, and a waiting copy shows only in the
// view under the pointer. Transparent means that no frame is drawn.
QColor ExplorerTreeView::frameColour() const
{
    if (d->dragOver)
        return d->dropAcceptable ? kDropGreen : kDropRed;
    if (d->mouseInside && CopyCutPasteStateNotifier::instance().state().isCopyWaiting)
        return kDropGreen;
    return Qt::transparent;
}

// ---- Behaviour ----

void ExplorerTreeView::tapped(const FileItem &item)
{
    // Every tap lists the folder's subfolders again; the tab shows the folder meanwhile.
    d->model->loadTreeChildren(item, false, true, true);
    // Stored before the handler is called, so that whatever the handler sets off already finds the
    // new folder here.
    d->config.selectedFolder = item;
    d->model->setSelectedFolder(item);
    if (d->config.handlers.onFolderSelected)
        d->config.handlers.onFolderSelected(item);
}

void ExplorerTreeView::dropped(const QList<FileItem> &items, const FileItem &target, bool ctrlHeld)
{
    // The host decides between copy and move and asks before it starts.
    if (d->config.handlers.onDrop)
        d->config.handlers.onDrop(items, target, ctrlHeld, false, false);
}

// The target is passed on with every call, because the pointer can go from one allowed node to
// another without either flag changing. The repaint depends on the flags alone.
void ExplorerTreeView::setDragState(bool over, bool acceptable, const std::optional<FileItem> &target)
{
    const bool changed = over != d->dragOver || acceptable != d->dropAcceptable;
    d->dragOver = over;
    d->dropAcceptable = acceptable;
    DragTargetNotifier::instance().setTarget(target);
    if (changed)
        update();
}

// Opens the folder's ancestors through the model, then scrolls to the row number it returns.
// Without a row, nothing scrolls. The folder is taken by value because it must outlast the await.
QCoro::Task<> ExplorerTreeView::expandToFolder(FileItem folder)
{
    QPointer<ExplorerTreeView> guard(this);
    const std::optional<int> row = co_await d->model->expandToFolder(folder);
    if (!guard || !row)
        co_return;
    QTimer::singleShot(kRevealDelayMs, this, [this, row = *row] {
        // The height is measured when the timer fires, not before. With rows of 28 px, row 12
        // gives an offset of 336 px.
        const QModelIndex first = d->model->index(0, 0);
        const int height = first.isValid() ? d->tree->visualRect(first).height() : 0;
        if (height <= 0)
            return;
        animateScroll(row * height, kRevealAnimationMs, QEasingCurve::InOutQuad);
    });
}

void ExplorerTreeView::animateScroll(int offset, int durationMs, QEasingCurve curve)
{
    QScrollBar *bar = d->tree->verticalScrollBar();
    // Two animations would pull the same scroll bar in different directions, so the running one is
    // stopped and the new one starts from wherever the bar stands.
    if (d->scrolling)
        d->scrolling->stop();
    auto *animation = new QPropertyAnimation(bar, "value", this);
    animation->setDuration(durationMs);
    animation->setEasingCurve(curve);
    animation->setStartValue(bar->value());
    // An offset beyond the end stops at the end: 336 with a maximum of 200 scrolls to 200. The
    // maximum is read once, so rows added during the animation do not move its goal.
    animation->setEndValue(std::clamp(offset, 0, std::max(0, bar->maximum())));
    d->scrolling = animation;
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

// Every tree hears of a request, but only the one under the pointer answers; keyboard focus plays
// no part. Each branch resets the state, so that a request is carried out once.
void ExplorerTreeView::handleClipboardRequest()
{
    if (!d->mouseInside)
        return;
    CopyCutPasteStateNotifier &notifier = CopyCutPasteStateNotifier::instance();
    // A copy rather than a reference, since resetState changes the notifier's state while this
    // method still works from it.
    const CopyCutPasteState state = notifier.state();
    if (state.isCopyPressed) {
        CutCopyPaste::clearItems();
        CutCopyPaste::copyItem(d->config.selectedFolder);
        notifier.resetState();
        // Comes after the reset, which would otherwise wipe out the waiting mark again.
        notifier.setCopyWaiting();
    } else if (state.isCutPressed) {
        // The key cuts only what the folder's menu would cut: never a root of the tab.
        const FileItem &folder = d->config.selectedFolder;
        // Asks the menu rules instead of repeating them, so key and menu agree. When the folder
        // cannot be cut, the clipboard keeps its items and only the request is cleared.
        const bool cuttable = folderTreeMenuActions(folder, menuContext(folder)).contains(MenuAction::cut);
        if (cuttable) {
            CutCopyPaste::clearItems();
            CutCopyPaste::cutItem(folder);
        }
        notifier.resetState();
        if (cuttable)
            notifier.setCopyWaiting();
    } else if (state.isPastePressed) {
        if (CutCopyPaste::hasItems() && d->config.handlers.onPaste)
            d->config.handlers.onPaste(this, d->config.selectedFolder);
        notifier.resetState();
    }
}

// Gathers what the menu rules need to know about the tab. Remote type and public link support come
// from the first root's remote, and locality from the first root folder; with empty lists the
// context keeps its defaults.
FolderTreeMenuContext ExplorerTreeView::menuContext(const FileItem &item) const
{
    FolderTreeMenuContext context;
    context.tabRoot = explorerrules::isTabRoot(item, d->config.rootFolders);
    if (!d->config.rootRemoteItems.isEmpty()) {
        const RemoteItem &first = d->config.rootRemoteItems.constFirst();
        context.remoteType = first.remoteType;
        context.publicLink = first.getFeature(u"PublicLink"_s).value_or(false);
    }
    if (!d->config.rootFolders.isEmpty())
        context.tabIsLocal = isLocalFs(d->config.rootFolders.constFirst().Remote.value_or(QString()));
    context.clipboardCount = CutCopyPaste::items().size();
    return context;
}

// Texts are looked up at each call, so a menu opened after a language change is in the new
// language. The item count is used by the paste entry alone.
QString ExplorerTreeView::menuText(MenuAction action, qsizetype clipboardCount) const
{
    const AppLocalizations *texts = AppLocalizations::of(this);
    switch (action) {
    case MenuAction::sync:
        return texts->sync();
    case MenuAction::mount:
        return texts->mount();
    case MenuAction::download:
        return texts->download();
    case MenuAction::upload:
        return texts->upload();
    case MenuAction::cut:
        return texts->cut();
    case MenuAction::copy:
        return texts->copy();
    case MenuAction::paste:
        return texts->pasteMultipleItems(clipboardCount);
    case MenuAction::delete_:
        return texts->delete_();
    case MenuAction::rename:
        return texts->rename();
    case MenuAction::newFolder:
        return texts->newFolder();
    case MenuAction::openInExplorer:
        return texts->openInFileManager();
    case MenuAction::getSize:
        return texts->getSize();
    case MenuAction::publicLink:
        return texts->getPublicLink();
    case MenuAction::reload:
        return texts->reload();
    case MenuAction::info:
        // No text exists for this action, so it ends in the empty string below.
        break;
    }
    return {};
}

QList<QPair<MenuAction, QString>> ExplorerTreeView::menuEntries(const FileItem &item) const
{
    const FolderTreeMenuContext context = menuContext(item);
    QList<QPair<MenuAction, QString>> entries;
    for (MenuAction action : folderTreeMenuActions(item, context))
        entries.append({ action, menuText(action, context.clipboardCount) });
    return entries;
}

void ExplorerTreeView::showPopupMenu(const QPoint &globalPos, const FileItem &item)
{
    QMenu menu(this);
    menu.setObjectName(u"treeContextMenu"_s);
    const AppTheme &theme = AppTheme::current();
    for (const auto &[action, text] : menuEntries(item)) {
        QAction *entry = menu.addAction(text);
        // The action travels in the entry as an integer and is converted back when the entry is
        // chosen. Closing the menu without a choice gives a null entry and runs nothing.
        entry->setData(int(action));
    }
    Q_UNUSED(theme);
    QPointer<ExplorerTreeView> guard(this);
    QAction *chosen = menu.exec(globalPos);
    if (!guard || !chosen)
        return;
    runMenuAction(MenuAction(chosen->data().toInt()), item);
}

// Carries out an entry for the given item, which need not be the selected folder. The rules are
// evaluated again here, because the clipboard can have changed since the menu was built and the
// method can be called without a menu.
void ExplorerTreeView::runMenuAction(MenuAction action, const FileItem &item)
{
    // Only what the node's menu offers runs: a root of the tab is never cut, deleted or renamed.
    if (!folderTreeMenuActions(item, menuContext(item)).contains(action))
        return;
    const ExplorerHandlers &handlers = d->config.handlers;
    switch (action) {
    case MenuAction::sync: {
        // A one-time sync job from the panel's places.
        JobDialog::Options options;
        // The dialog receives the panel's index and not the clicked item; the same holds for the
        // mount dialog below.
        options.panelIndex = d->config.panelIndex;
        JobDialog::show(this, JobDialogMode::oneTime, JobDialogType::sync, std::move(options));
        break;
    }
    case MenuAction::mount:
        MountDialog::showNewMount(this, d->config.panelIndex);
        break;
    case MenuAction::download:
        FileOperation::downloadFilesLocalRclone(ViewRef(this), { item });
        break;
    case MenuAction::upload:
        FileOperation::uploadFilesLocalRclone(ViewRef(this), item);
        break;
    case MenuAction::cut:
        CutCopyPaste::clearItems();
        CutCopyPaste::cutItem(item);
        break;
    case MenuAction::copy:
        CutCopyPaste::clearItems();
        CutCopyPaste::copyItem(item);
        break;
    case MenuAction::paste:
        if (handlers.onPaste)
            handlers.onPaste(this, item);
        break;
    case MenuAction::delete_:
        if (handlers.onDelete)
            handlers.onDelete(this, { item });
        break;
    case MenuAction::rename:
        if (handlers.onRename)
            handlers.onRename(this, item);
        break;
    case MenuAction::newFolder:
        if (handlers.onCreateDirectory)
            handlers.onCreateDirectory(this, item);
        break;
    case MenuAction::openInExplorer:
        openInFileManagerOrSay(this, item.Remote.value_or(QString()), item.Path);
        break;
    case MenuAction::getSize:
        if (handlers.onGetSize)
            handlers.onGetSize(this, item);
        break;
    case MenuAction::publicLink:
        if (handlers.onGetPublicLink)
            handlers.onGetPublicLink(this, item);
        break;
    case MenuAction::reload:
        if (handlers.onReload)
            handlers.onReload(this, item);
        break;
    case MenuAction::info:
        break;
    }
}

// Shows an error for five seconds. A message that arrives while another is shown replaces its text
// and gets its own full time.
void ExplorerTreeView::showSnackBar(const QString &text)
{
    QPalette palette = d->snackBar->palette();
    palette.setColor(QPalette::Window, kDropRed);
    palette.setColor(QPalette::WindowText, Qt::white);
    d->snackBar->setPalette(palette);
    d->snackBar->setText(text);
    placeSnackBar();
    d->snackBar->show();
    d->snackBar->raise();
    const quint64 serial = ++d->snackSerial;
    QTimer::singleShot(kSnackBarMs, this, [this, serial] {
        // With messages at 0 s and 3 s, the first timer fires at 5 s with serial 1, sees 2 and
        // does nothing; the second hides the bar at 8 s.
        if (serial == d->snackSerial)
            d->snackBar->hide();
    });
}

// The width has to be fixed first, as the height of wrapped text follows from it. A view 300 px
// wide gets a bar of 284 px, 8 px from the left, right and bottom edges.
void ExplorerTreeView::placeSnackBar()
{
    const int width = std::max(0, this->width() - 16);
    d->snackBar->setFixedWidth(width);
    d->snackBar->adjustSize();
    d->snackBar->move(8, height() - d->snackBar->height() - 8);
}

// ---- Events ----

void ExplorerTreeView::applyColours()
{
    // The tree lies on the same pane surface as the file list beside it, in both themes.
    const AppTheme &theme = AppTheme::current();
    QPalette palette = d->tree->palette();
    palette.setColor(QPalette::Base, theme.paneSurface);
    palette.setColor(QPalette::Window, theme.paneSurface);
    d->tree->setPalette(palette);
    // The viewport paints the pane; under the application's style sheet it need not follow the tree.
    d->tree->viewport()->setPalette(palette);
}

void ExplorerTreeView::changeEvent(QEvent *event)
{
    // The colours go to the tree and its viewport and not to this widget, so setting them does not
    // bring this event back.
    if (event->type() == QEvent::PaletteChange)
        applyColours();
    if (event->type() == QEvent::LanguageChange || event->type() == QEvent::PaletteChange) {
        update();
        d->tree->viewport()->update();
    }
    QWidget::changeEvent(event);
}

void ExplorerTreeView::enterEvent(QEnterEvent *event)
{
    // Besides the frame, this flag gates the clipboard requests, so it has to follow every enter
    // and leave.
    d->mouseInside = true;
    update();
    QWidget::enterEvent(event);
}

void ExplorerTreeView::leaveEvent(QEvent *event)
{
    d->mouseInside = false;
    update();
    QWidget::leaveEvent(event);
}

void ExplorerTreeView::paintEvent(QPaintEvent *)
{
    const AppTheme &theme = AppTheme::current();
    QPainter painter(this);
    painter.fillRect(rect(), theme.paneSurface);
    const QColor frame = frameColour();
    if (frame.alpha() > 0) {
        painter.setPen(QPen(frame, 2));
        painter.setBrush(Qt::NoBrush);
        // The 2 px pen is centred on a rectangle inset by 1 px, so the line fills exactly the
        // margin the layout leaves free and nothing is clipped.
        painter.drawRect(QRectF(rect()).adjusted(1, 1, -1, -1));
    }
}

void ExplorerTreeView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // A hidden bar needs no update here, as showSnackBar places it anew before showing it.
    if (d->snackBar->isVisible())
        placeSnackBar();
}
