/*
 * Paints the cells of the job list that need more than plain text and works out which clickable
 * control lies under a point. A name cell is drawn wholly by hand over the style's background. The
 * other cells go to the base class, and a history cell then gets its icon on top. Hit testing goes
 * from controlAt to controlRect, which shares recurringIconRect with the painting so that the
 * clickable area and the drawn icon stay the same. Custom drawing relies on the index belonging
 * directly to a JobManagerModel, since batch rows and job rows are read from it by row number.
 */
#include "view/jobmanager/JobManagerDelegate.h"

#include "config/RemoteIcons.h"
#include "controller/remotes/FetchRemoteList.h"
#include "l10n/AppLocalizations.h"
#include "view/components/AppIcons.h"
#include "view/components/AppTheme.h"
#include "view/components/RemoteIconImage.h"
#include "view/jobmanager/JobManagerModel.h"

#include <QApplication>
#include <QPainter>
#include <QPixmapCache>

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr int jobCellPadding = 6;
constexpr int jobIconGap = 4;
constexpr int operationIconSize = 20;
// Also the height of a job row's icon line in paintName, so no icon from jobIcons should be
// larger: a bigger one would stick out of the line above and below.
constexpr int arrowIconSize = 24;
constexpr int batchIconSize = 16;

// Null when the index is invalid or comes from another kind of model, such as a proxy; callers
// must check before they use it.
const JobManagerModel *jobManagerModelOf(const QModelIndex &index)
{
    return qobject_cast<const JobManagerModel *>(index.model());
}

// A remote's picture: its own when the remote is configured, else the local disk's.
JobRowIcon remotePictureOf(const std::optional<RemoteItem> &item)
{
    if (item) {
        const QString path = RemoteIcons::iconPath(item->remoteName, item->remoteType, item->isLocal,
                                                   item->provider.value_or(QString()));
        // A configured remote with an empty path falls through to the local disk's picture instead
        // of leaving a gap in the row.
        if (!path.isEmpty())
            return { path, QString(), JobManagerDelegate::remoteIconSize };
    }
    return { RemoteIcons::localIconPath(), QString(), JobManagerDelegate::remoteIconSize };
}

QPixmap jobRowPixmap(const JobRowIcon &icon, const QColor &colour, qreal ratio)
{
    // Application icons are tinted with the given colour. Remote pictures ignore it, which is why
    // the colour is not part of the cache key below.
    if (!icon.appIcon.isEmpty())
        return AppIcons::pixmap(icon.appIcon, icon.size, colour, ratio);
    // Size and ratio both belong in the key because they decide the pixel count: size 24 at ratio
    // 1.5 is a 36 pixel image, which must not be reused on a screen of ratio 1.
    const QString key
        = u"jobRowRemote:"_s + icon.remotePicture + u':' + QString::number(icon.size) + u':' + QString::number(ratio);
    QPixmap pixmap;
    if (QPixmapCache::find(key, &pixmap))
        return pixmap;
    const QImage image = RemoteIconImage::image(icon.remotePicture, qRound(icon.size * ratio));
    pixmap = QPixmap::fromImage(image);
    // Set before the pixmap is cached, so that a later hit carries it too. Without it the 36 pixel
    // image would count as 36 logical pixels wide instead of 24.
    pixmap.setDevicePixelRatio(ratio);
    QPixmapCache::insert(key, pixmap);
    return pixmap;
}

bool jobRowScheduled(const QModelIndex &index)
{
    return index.data(JobManagerModel::scheduledRole).toBool();
}

// The inset Qt's common style leaves on each side of an item's text; controlRect adds it twice to
// cover the text as drawn.
int jobTextMargin()
{
    return QApplication::style()->pixelMetric(QStyle::PM_FocusFrameHMargin) + 1;
}

QRect recurringIconRect(const QRect &cell)
{
    const int size = JobManagerDelegate::recurringIconSize;
    // For a cell with left 100, top 0 and height 50, the centre is at y 24, so the icon starts at
    // (106, 14).
    return QRect(cell.left() + jobCellPadding, cell.center().y() - size / 2, size, size);
}

} // namespace

// A listed type fixes the number and order of its icons: a remote that is not found still takes
// its place with the local disk's picture. Operation icons carry only a name, and remote pictures
// only a path, which is how jobRowPixmap tells them apart.
QList<JobRowIcon> JobManagerDelegate::jobIcons(const Job &job)
{
    const FetchRemoteList &remotes = FetchRemoteList::instance();
    const std::optional<RemoteItem> source = remotes.getRemoteItem(job.get(Job::srcRemote).value_or(QString()));
    const std::optional<RemoteItem> destination = remotes.getRemoteItem(job.get(Job::dstRemote).value_or(QString()));
    const auto operation = [](const QString &name, int size) { return JobRowIcon { QString(), name, size }; };
    switch (job.typeCode()) {
    case JobTypeCode::delete_:
        return { remotePictureOf(source), operation(u"delete"_s, operationIconSize) };
    case JobTypeCode::rename:
        return { remotePictureOf(destination), operation(u"edit_document"_s, operationIconSize) };
    case JobTypeCode::move:
        return { remotePictureOf(source), operation(u"arrow_down"_s, operationIconSize), remotePictureOf(destination) };
    case JobTypeCode::newFolder:
        return { remotePictureOf(destination), operation(u"create_new_folder"_s, operationIconSize) };
    case JobTypeCode::sync:
    case JobTypeCode::copy:
        return { remotePictureOf(source), operation(u"arrow_forward"_s, arrowIconSize), remotePictureOf(destination) };
    case JobTypeCode::bisync:
        return { remotePictureOf(source), operation(u"sync_alt"_s, arrowIconSize), remotePictureOf(destination) };
    default:
        break;
    }
    // For other types only the remotes that were found are shown, so the list may be empty and the
    // row then has no icons.
    QList<JobRowIcon> icons;
    if (source)
        icons.append(remotePictureOf(source));
    if (destination)
        icons.append(remotePictureOf(destination));
    return icons;
}

QRect JobManagerDelegate::controlRect(const QModelIndex &index, const QRect &cell, Control control)
{
    // An empty rectangle contains no point, so controlAt simply passes over a control that the
    // cell does not have.
    if (!index.isValid() || control == Control::none || !jobRowScheduled(index))
        return {};
    if (control == Control::recurring)
        return index.column() == JobManagerModel::name ? recurringIconRect(cell) : QRect();
    const JobManagerModel *model = jobManagerModelOf(index);
    // A batch row's schedule text is no control, although the recurring icon in its name cell is
    // one.
    if (index.column() != JobManagerModel::schedule || !model || model->isBatchRow(index.row()))
        return {};
    // The text is measured in the font the model gives for this cell.
    const QFontMetrics metrics(index.data(Qt::FontRole).value<QFont>());
    const int width = metrics.horizontalAdvance(index.data(Qt::DisplayRole).toString()) + 2 * jobTextMargin();
    const int height = metrics.height() + 8;
    // The area ends with the text, not the cell, so a click on the blank rest selects the row. A
    // 100 pixel text with a margin of 3 gives 106, cut to 80 in a cell 80 wide.
    return QRect(cell.left(), cell.center().y() - height / 2, qMin(width, cell.width()), height);
}

JobManagerDelegate::Control JobManagerDelegate::controlAt(const QModelIndex &index, const QRect &cell,
                                                          const QPoint &point)
{
    // The two controls belong to different columns, so at most one can match and their order does
    // not matter.
    for (const Control control : { Control::recurring, Control::scheduleText }) {
        if (controlRect(index, cell, control).contains(point))
            return control;
    }
    return Control::none;
}

void JobManagerDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    if (index.column() == JobManagerModel::name) {
        paintName(painter, option, index);
        return;
    }
    // Draws background, selection and text first; the history column's display text is empty, so
    // the icon drawn afterwards covers nothing.
    QStyledItemDelegate::paint(painter, option, index);
    if (index.column() != JobManagerModel::history)
        return;
    const int size = historyIconSize;
    // The centre of an even-sized rectangle rounds down, and the added 1 makes up for it: in a
    // cell 40 wide starting at 0 the centre is 19, the icon starts at 8 and leaves 8 on both
    // sides.
    const QRect target(option.rect.center().x() - size / 2 + 1, option.rect.center().y() - size / 2 + 1, size, size);
    const qreal ratio = painter->device() ? painter->device()->devicePixelRatio() : 1.0;
    const QColor colour = option.state.testFlag(QStyle::State_Selected)
        ? option.palette.color(QPalette::HighlightedText)
        : AppTheme::current().icon;
    painter->drawPixmap(target, AppIcons::pixmap(u"restore"_s, size, colour, ratio));
}

void JobManagerDelegate::paintName(QPainter *painter, const QStyleOptionViewItem &option,
                                   const QModelIndex &index) const
{
    const JobManagerModel *model = jobManagerModelOf(index);
    if (!model) {
        QStyledItemDelegate::paint(painter, option, index);
        return;
    }
    // The row's background and selection as the style draws them, without the model's text.
    QStyleOptionViewItem background = option;
    initStyleOption(&background, index);
    // Must follow initStyleOption, which fills in the model's text again; otherwise the style
    // would draw that text beneath the title painted below.
    background.text.clear();
    const QWidget *widget = option.widget;
    QStyle *style = widget ? widget->style() : QApplication::style();
    style->drawControl(QStyle::CE_ItemViewItem, &background, painter, widget);

    const AppTheme &theme = AppTheme::current();
    const qreal ratio = painter->device() ? painter->device()->devicePixelRatio() : 1.0;
    const bool selected = option.state.testFlag(QStyle::State_Selected);
    const QColor text = option.palette.color(selected ? QPalette::HighlightedText : QPalette::Text);
    // On a selected row the icons take the highlighted text's colour, as the texts do.
    const QColor iconColour = selected ? text : theme.icon;
    const QRect cell = option.rect;
    // Font and pen change below, and the view goes on to use the same painter for other cells. The
    // early return above comes before this call, so save and restore stay paired.
    painter->save();
    int left = cell.left() + jobCellPadding;
    if (jobRowScheduled(index)) {
        painter->drawPixmap(recurringIconRect(cell),
                            AppIcons::pixmap(u"event_repeat"_s, recurringIconSize, iconColour, ratio));
        left += recurringIconSize + jobCellPadding;
    }
    // In a cell 300 wide starting at 0, an unscheduled row has left 6 and width 287; the recurring
    // icon moves left to 32 and leaves 261.
    const int width = cell.right() - jobCellPadding - left;

    QFont titleFont = option.font;
    const bool batch = model->isBatchRow(index.row());
    QString title;
    QList<JobRowIcon> icons;
    if (batch) {
        titleFont.setWeight(QFont::Medium);
        title = model->batchJob(index.row()).get(BatchJob::title).value_or(AppLocalizations::of(model)->untitled());
    } else {
        const Job &job = model->job(index.row());
        title = job.get(Job::title).value_or(QString());
        icons = jobIcons(job);
    }
    QFont smallFont = option.font;
    smallFont.setPixelSize(theme.textTheme.bodySmall.pixelSize);
    const QFontMetrics titleMetrics(titleFont);
    const int lineHeight = batch ? qMax(QFontMetrics(smallFont).height(), batchIconSize) : arrowIconSize;
    const int contentHeight = titleMetrics.height() + jobIconGap + lineHeight;
    // Centres title, gap and second line as one block: heights of 18, 4 and 24 make 46, so a cell
    // 60 high starts the block 7 down. A cell lower than the block gives a negative offset.
    const int top = cell.top() + (cell.height() - contentHeight) / 2;

    painter->setFont(titleFont);
    painter->setPen(text);
    painter->drawText(QRect(left, top, width, titleMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
                      titleMetrics.elidedText(title, Qt::ElideRight, width));

    const int lineTop = top + titleMetrics.height() + jobIconGap;
    if (batch) {
        painter->drawPixmap(QRect(left, lineTop + (lineHeight - batchIconSize) / 2, batchIconSize, batchIconSize),
                            AppIcons::pixmap(u"view_list"_s, batchIconSize, selected ? text : theme.primary, ratio));
        const int textLeft = left + batchIconSize + jobIconGap;
        const QString steps
            = AppLocalizations::of(model)->batchStepsCountLabel(qint64(model->batchJob(index.row()).steps().size()));
        painter->setFont(smallFont);
        painter->setPen(selected ? text : theme.onSurfaceVariant);
        // In a very narrow column the icon alone can use up the width; the lower bound keeps the
        // rectangle from getting a negative one.
        painter->drawText(QRect(textLeft, lineTop, qMax(0, left + width - textLeft), lineHeight),
                          Qt::AlignLeft | Qt::AlignVCenter,
                          QFontMetrics(smallFont).elidedText(steps, Qt::ElideRight, left + width - textLeft));
    } else {
        int x = left;
        for (const JobRowIcon &icon : std::as_const(icons)) {
            // Icons are drawn whole or not at all. With a width of 60, two icons of 24 end at 52,
            // and the third would reach 80, so it is left out.
            if (x + icon.size > left + width)
                break;
            const QPixmap pixmap = jobRowPixmap(icon, iconColour, ratio);
            const QSizeF logical = pixmap.deviceIndependentSize();
            // Centres by logical size, as the picture may be smaller than its slot; an icon 20
            // high sits 2 below the top of the 24 pixel line.
            const QPointF at(x + (icon.size - logical.width()) / 2.0, lineTop + (lineHeight - logical.height()) / 2.0);
            painter->drawPixmap(at, pixmap);
            x += icon.size + jobIconGap;
        }
    }
    painter->restore();
}
