#include "view/explorer/FileListTable.h"

#include "view/components/AppTheme.h"
#include "view/components/ShellKeys.h"
#include "view/explorer/ExplorerCommon.h"
#include "view/explorer/FeedbackDrag.h"
#include "view/explorer/FileListDelegate.h"
#include "view/explorer/FileListModel.h"

#include <QApplication>
#include <QDragEnterEvent>
#include <QFontMetricsF>
#include <QHeaderView>
#include <QMimeData>
#include <QPainter>
#include <QScrollBar>

#include <cmath>

using namespace Qt::Literals::StringLiterals;
using filelist::Column;

namespace {

constexpr int kNameWidth = 278;
constexpr int kDateWidth = 143;
constexpr int kSizeWidth = 121;
constexpr int kTypeWidth = 99;
// The least width of the type column, whose words ("Folder", "Text Document") are short; a longer one ends in "…".
constexpr int kLeastTypeWidth = kTypeWidth;
// Room beside the sorted column's heading for the sort indicator.
constexpr int kSortIndicatorRoom = 18;

QList<filelist::DroppedPath> localPaths(const QMimeData *data)
{
    QList<filelist::DroppedPath> paths;
    if (!data || !data->hasUrls())
        return paths;
    for (const QUrl &url : data->urls()) {
        if (url.isLocalFile())
            paths.append({ url.toLocalFile(), std::nullopt, std::nullopt });
    }
    return paths;
}

} // namespace

FileListTable::FileListTable(FileListModel *model, Host host, QWidget *parent)
    : QTableView(parent)
    , m_model(model)
    , m_host(std::move(host))
{
    setModel(model);
    setItemDelegate(new FileListDelegate(this));
    setShowGrid(false);
    setSelectionMode(QAbstractItemView::NoSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setFocusPolicy(Qt::NoFocus);
    setMouseTracking(true);
    // The table runs its own drags and drops (the item view's own would move rows); it only has to take them.
    setDragEnabled(false);
    setAcceptDrops(true);
    viewport()->setAcceptDrops(true);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setWordWrap(false);
    setCornerButtonEnabled(false);
    // Fixed rows: nothing asks every row for its size, so a folder of any length is laid out at once.
    verticalHeader()->hide();
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setDefaultSectionSize(FileListDelegate::rowHeight);
    verticalHeader()->setMinimumSectionSize(FileListDelegate::rowHeight);
    QHeaderView *header = horizontalHeader();
    header->setFixedHeight(32);
    header->setSectionResizeMode(QHeaderView::Fixed);
    header->setStretchLastSection(false);
    header->setHighlightSections(false);
    header->setDefaultAlignment(Qt::AlignCenter);
    header->setSortIndicatorShown(true);
    header->setSortIndicator(-1, Qt::AscendingOrder);
    header->setSectionsClickable(true);
    setColumnWidth(int(Column::name), kNameWidth);
    setColumnWidth(int(Column::dateModified), kDateWidth);
    setColumnWidth(int(Column::size), kSizeWidth);
    setColumnWidth(int(Column::type), kTypeWidth);
    // The headings come in the interface's language: the columns follow their widths.
    connect(model, &QAbstractItemModel::headerDataChanged, this, [this] { fitNameColumn(); });
    connect(header, &QHeaderView::sortIndicatorChanged, this, [this] { fitNameColumn(); });
    // A thin grey line around the table.
    setFrameStyle(QFrame::Box | QFrame::Plain);
    setLineWidth(1);
    viewport()->setAutoFillBackground(false);
    applyTheme();
}

std::optional<QRect> FileListTable::rubberBand() const
{
    if (!m_boxSelecting)
        return std::nullopt;
    const QPoint offset(horizontalOffset(), verticalOffset());
    return QRect(m_bandStart - offset, m_bandEnd - offset).normalized();
}

QList<int> FileListTable::rowsInBand(QPoint start, QPoint end) const
{
    // In content coordinates: row i spans [i * height, (i + 1) * height).
    const QRect box = QRect(start, end).normalized();
    const int height = FileListDelegate::rowHeight;
    const int width = horizontalHeader()->length();
    QList<int> rows;
    if (!(box.left() < width && box.right() + 1 > 0))
        return rows;
    const int top = box.top();
    const int bottom = box.bottom() + 1;
    const int first = std::max(1, top / height);
    const int last = std::min(m_model->rowCount() - 1, (bottom - 1) / height);
    for (int row = first; row <= last; ++row) {
        const int rowTop = row * height;
        if (top < rowTop + height && bottom > rowTop && !filelist::isParentRowName(m_model->itemAt(row).Name))
            rows.append(row);
    }
    return rows;
}

void FileListTable::mousePressEvent(QMouseEvent *event)
{
    const QPoint pos = event->position().toPoint();
    const int row = rowAt(pos.y());
    if (event->buttons() == Qt::RightButton) {
        if (row > 0)
            m_host.onSecondaryPress(event->globalPosition().toPoint(), row);
        else if (row < 0)
            m_host.onSecondaryPress(event->globalPosition().toPoint(), std::nullopt);
        // The parent row has no menu.
        return;
    }
    if (event->buttons() != Qt::LeftButton)
        return;
    m_primaryDown = true;
    m_pressPos = pos;
    m_pressRow = row;
    m_gestureStarted = false;
    m_pressHandled = false;
    m_pressOnName = false;
    const int nameColumn = int(Column::name);
    if (row >= 0 && columnAt(pos.x()) == nameColumn) {
        const QRect cell = visualRect(m_model->index(row, nameColumn));
        if (FileListDelegate::checkBoxRect(cell).adjusted(-4, -4, 4, 4).contains(pos)) {
            m_pressHandled = true;
            if (row == 0)
                m_model->toggleSelectAll();
            else
                m_model->setRowChecked(row, !m_model->isRowSelected(row));
            return;
        }
        m_pressOnName
            = row > 0 && FileListDelegate::nameLabelRect(cell, fontMetrics(), m_model->itemAt(row).Name).contains(pos);
    }
    // A press on empty space, the header side or the parent row clears the selection, unless Ctrl is held.
    if (row <= 0 && !ShellKeys::instance().ctrlKeyDown())
        m_model->clearSelection();
}

void FileListTable::mouseMoveEvent(QMouseEvent *event)
{
    const QPoint pos = event->position().toPoint();
    if (!m_primaryDown || !(event->buttons() & Qt::LeftButton)) {
        const int row = rowAt(pos.y());
        m_model->setHoveredRow(row);
        viewport()->setCursor(row >= 0 ? Qt::PointingHandCursor : Qt::ArrowCursor);
        return;
    }
    if (m_pressHandled)
        return;
    const QPoint offset(horizontalOffset(), verticalOffset());
    if (!m_gestureStarted) {
        if ((pos - m_pressPos).manhattanLength() < QApplication::startDragDistance())
            return;
        m_gestureStarted = true;
        if (m_pressOnName) {
            startRowDrag(m_pressRow);
            m_primaryDown = false;
            return;
        }
        m_boxSelecting = true;
        m_bandStart = m_pressPos + offset;
        m_bandEnd = m_bandStart;
        m_model->clearSelection();
    }
    if (m_boxSelecting) {
        m_bandEnd = pos + offset;
        m_model->selectRows(rowsInBand(m_bandStart, m_bandEnd));
        viewport()->update();
    }
}

void FileListTable::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    const bool wasDown = m_primaryDown;
    m_primaryDown = false;
    if (m_boxSelecting) {
        m_boxSelecting = false;
        viewport()->update();
        return;
    }
    if (wasDown && !m_gestureStarted && !m_pressHandled && m_pressRow >= 0
        && m_pressRow == rowAt(event->position().toPoint().y()))
        m_host.onTap(m_pressRow);
}

void FileListTable::mouseDoubleClickEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    const QPoint pos = event->position().toPoint();
    const int row = rowAt(pos.y());
    if (row < 0)
        return;
    if (columnAt(pos.x()) == int(Column::name)
        && FileListDelegate::checkBoxRect(visualRect(m_model->index(row, 0))).adjusted(-4, -4, 4, 4).contains(pos)) {
        // A quick second click on a box is one more click on it.
        mousePressEvent(event);
        return;
    }
    m_host.onDoubleTap(row);
}

void FileListTable::leaveEvent(QEvent *event)
{
    m_model->setHoveredRow(-1);
    QTableView::leaveEvent(event);
}

void FileListTable::startRowDrag(int row)
{
    const FileItem dragged = m_model->itemAt(row);
    // The drag carries what the pointer took: the selection when the row belongs to it, else the row alone.
    const QList<FileItem> items = m_model->isRowSelected(row) ? m_model->selectedItems() : QList<FileItem> { dragged };
    FeedbackDrag drag(this, items, dragged, m_host.currentFolder());
    drag.exec(Qt::CopyAction | Qt::MoveAction, Qt::MoveAction);
}

FileItem FileListTable::dropTargetAt(QPoint pos) const
{
    const int row = rowAt(pos.y());
    if (row >= 0 && columnAt(pos.x()) == int(Column::name))
        return m_model->itemAt(row);
    return m_host.currentFolder();
}

void FileListTable::dragEnterEvent(QDragEnterEvent *event)
{
    const QList<FileItem> items = fileItemsFromMimeData(event->mimeData());
    m_desktopDrag = items.isEmpty();
    if (!m_desktopDrag) {
        dragMoveEvent(event);
        // The entry is taken whatever its verdict: Qt tells the moves, the leave and the drop only to the widget
        // that took the entry, and the list must hear them to change its verdict under the pointer and to clear
        // its frame. Each move answers for itself, so a refused place still refuses the drop.
        event->acceptProposedAction();
        return;
    }
    if (localPaths(event->mimeData()).isEmpty() || !m_host.isTabSelected()) {
        event->ignore();
        return;
    }
    m_host.onDragState(true, true);
    event->acceptProposedAction();
}

void FileListTable::dragMoveEvent(QDragMoveEvent *event)
{
    if (m_desktopDrag) {
        event->acceptProposedAction();
        return;
    }
    const QList<FileItem> items = fileItemsFromMimeData(event->mimeData());
    const FileItem target = dropTargetAt(event->position().toPoint());
    const bool accepted = !items.isEmpty() && checkDropAcceptance(items, target);
    DragTargetNotifier::instance().setTarget(accepted ? std::optional<FileItem>(target) : std::nullopt);
    m_host.onDragState(true, accepted);
    // Accepted or not, the table keeps receiving the moves so that the verdict can change under the pointer.
    if (accepted)
        event->acceptProposedAction();
    else
        event->ignore(QRect());
}

void FileListTable::dragLeaveEvent(QDragLeaveEvent *event)
{
    if (!m_desktopDrag)
        DragTargetNotifier::instance().setTarget(std::nullopt);
    m_host.onDragState(false, false);
    event->accept();
}

void FileListTable::dropEvent(QDropEvent *event)
{
    m_host.onDragState(false, false);
    if (m_desktopDrag) {
        const QList<filelist::DroppedPath> paths = localPaths(event->mimeData());
        if (!paths.isEmpty() && m_host.isTabSelected()) {
            event->acceptProposedAction();
            m_host.onDesktopDrop(paths);
        }
        return;
    }
    DragTargetNotifier::instance().setTarget(std::nullopt);
    const QList<FileItem> items = fileItemsFromMimeData(event->mimeData());
    const FileItem target = dropTargetAt(event->position().toPoint());
    if (items.isEmpty() || !checkDropAcceptance(items, target)) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
    // The drop's own keyboard state decides copy or move: a key state kept from key events may have
    // missed a release (a dialog held the keyboard when Ctrl came up).
    m_host.onItemsDropped(items, target, event->modifiers().testFlag(Qt::ControlModifier));
}

void FileListTable::paintEvent(QPaintEvent *event)
{
    {
        // The rows' ground is the theme's pane surface. The viewport does not fill it from its palette: under the
        // application's style sheet a viewport could keep the ground of the theme it was polished in after a live
        // switch, even when the table itself took the new one.
        QPainter ground(viewport());
        ground.fillRect(event->rect(), AppTheme::current().paneSurface);
    }
    QTableView::paintEvent(event);
    if (const auto band = rubberBand()) {
        const AppTheme &theme = AppTheme::current();
        QPainter painter(viewport());
        painter.fillRect(*band, withAlpha(theme.primary, 50));
        painter.setPen(QPen(theme.primary, 1));
        painter.drawRect(band->adjusted(0, 0, -1, -1));
    }
}

void FileListTable::resizeEvent(QResizeEvent *event)
{
    QTableView::resizeEvent(event);
    fitNameColumn();
}

void FileListTable::keyPressEvent(QKeyEvent *event)
{
    // The list has no keyboard navigation of its own; the window's key handler sees every key.
    QWidget::keyPressEvent(event);
}

void FileListTable::changeEvent(QEvent *event)
{
    QTableView::changeEvent(event);
    // The application's palette changed with the theme: take this theme's colours again.
    if (event->type() == QEvent::PaletteChange && !m_applyingTheme)
        applyTheme();
    if (event->type() == QEvent::FontChange)
        fitNameColumn();
}

void FileListTable::applyTheme()
{
    QPalette themed = palette();
    themed.setColor(QPalette::Base, AppTheme::current().paneSurface);
    themed.setColor(QPalette::WindowText, QColor(0x9E, 0x9E, 0x9E));
    if (themed == palette())
        return;
    m_applyingTheme = true;
    setPalette(themed);
    m_applyingTheme = false;
}

QList<int> FileListTable::columnWidthsFor(int available, const ColumnNeeds &needs)
{
    // A long name ends in "…" and its row still tells the file apart; a cut date or size tells nothing. The
    // name never gets less than its least width: a narrower view scrolls sideways instead of cutting names
    // down to a few letters.
    const int all = needs.date + needs.size + needs.type;
    int name = available - all;
    if (name < leastNameWidth)
        name = std::max(leastNameWidth, available - needs.date - needs.size);
    return { name, needs.date, needs.size, needs.type };
}

FileListTable::ColumnNeeds FileListTable::columnNeeds() const
{
    // In fractions of a pixel, rounded up: the cell's elision measures them so, and a text a fraction wider than
    // its room ends in "…".
    const QFontMetricsF cellMetrics(font());
    const QFontMetricsF headingMetrics(horizontalHeader()->font());
    const auto cellWidth
        = [&cellMetrics](const QString &text) { return int(std::ceil(cellMetrics.horizontalAdvance(text))) + 1; };
    // The sort indicator takes room in the heading of the column the list is sorted by only.
    const int sorted = horizontalHeader()->sortIndicatorSection();
    const auto heading = [this, &headingMetrics, sorted](Column column) {
        const QString text = m_model->headerData(int(column), Qt::Horizontal, Qt::DisplayRole).toString();
        return int(std::ceil(headingMetrics.horizontalAdvance(text))) + 1
            + (int(column) == sorted ? kSortIndicatorRoom : 0);
    };
    const int padding = 2 * FileListDelegate::padding;
    // The widest texts the columns show: every date has the same form, and sizes have at most four digits,
    // a decimal and a unit; each digit as the font's widest, since a font's digits need not be equally wide.
    QChar widest = u'0';
    for (char16_t digit = u'1'; digit <= u'9'; ++digit) {
        if (cellMetrics.horizontalAdvance(QChar(digit)) > cellMetrics.horizontalAdvance(widest))
            widest = QChar(digit);
    }
    const auto withWidest = [widest](QString form) { return form.replace(u'0', widest); };
    ColumnNeeds needs;
    needs.date = std::max(cellWidth(withWidest(u"00/00/0000 00:00"_s)), heading(Column::dateModified)) + padding;
    needs.size = std::max(cellWidth(withWidest(u"0000.0 MB"_s)), heading(Column::size)) + padding;
    const QString folder = m_model->headerData(int(Column::count_), Qt::Horizontal, Qt::DisplayRole).toString();
    needs.type = std::max({ kLeastTypeWidth - padding, cellWidth(folder), heading(Column::type) }) + padding;
    return needs;
}

void FileListTable::fitNameColumn()
{
    const QList<int> widths = columnWidthsFor(viewport()->width(), columnNeeds());
    for (int column = 0; column < int(widths.size()); ++column) {
        if (columnWidth(column) != widths.at(column))
            setColumnWidth(column, widths.at(column));
    }
}
