#include "view/infoview/TransferRowDelegate.h"

#include "model/TransferJob.h"
#include "view/components/AppTheme.h"
#include "view/infoview/TransferTableModel.h"

#include <QPainter>
#include <QPainterPath>

#include <array>

using namespace Qt::Literals::StringLiterals;

namespace {

// Sizes are in logical pixels, as the rest of the application's text styles.
QFont sized(QFont font, int pixelSize, int weight = QFont::Normal)
{
    font.setPixelSize(pixelSize);
    font.setWeight(QFont::Weight(weight));
    return font;
}

void drawRoundButton(QPainter *painter, const QRect &cell, const QColor &colour, bool plus, bool cross)
{
    const QRect box(cell.center().x() - 9, cell.center().y() - 9, 18, 18);
    painter->setPen(Qt::NoPen);
    painter->setBrush(colour);
    painter->drawEllipse(box);
    painter->setPen(QPen(Qt::white, 2, Qt::SolidLine, Qt::RoundCap));
    const QPoint c = box.center();
    if (cross) {
        painter->drawLine(c + QPoint(-4, -4), c + QPoint(4, 4));
        painter->drawLine(c + QPoint(-4, 4), c + QPoint(4, -4));
        return;
    }
    painter->drawLine(c + QPoint(-5, 0), c + QPoint(5, 0));
    if (plus)
        painter->drawLine(c + QPoint(0, -5), c + QPoint(0, 5));
}

} // namespace

TransferRowDelegate::TransferRowDelegate(TransferTableModel *model, QObject *parent)
    : QStyledItemDelegate(parent)
    , m_model(model)
{
}

QSize TransferRowDelegate::sizeHint(const QStyleOptionViewItem &, const QModelIndex &) const
{
    return { 50, rowHeight };
}

QRect TransferRowDelegate::statusBoxRect(const QRect &cell)
{
    return { cell.left() + 6, cell.top() + 5, cell.width() - 12, 22 };
}

QRect TransferRowDelegate::retryLinkRect(const QRect &cell)
{
    const QRect box = statusBoxRect(cell);
    return { box.right() - 46, box.top(), 44, box.height() };
}

QString TransferRowDelegate::jobNameLine(const QString &text)
{
    return text.size() >= 21 ? text.left(17) + u"..."_s : text;
}

QPixmap TransferRowDelegate::statusIcon(TransferJobStatus status)
{
    // In the order of TransferJobStatus.
    static const std::array<const char *, 6> files { "status_queued",      "status_running",
                                                      "status_success_op",  "status_success_no_op",
                                                      "status_failed",      "status_canceled" };
    // Loaded once each; drawn scaled into the 12-pixel box, sharp on high-density screens too.
    static std::array<QPixmap, 6> loaded;
    const auto index = std::size_t(status);
    if (index >= files.size())
        return {};
    if (loaded[index].isNull())
        loaded[index] = QPixmap(u":/assets/images/transfer_job_status/"_s + QString::fromLatin1(files[index]) + u".png"_s);
    return loaded[index];
}

QColor TransferRowDelegate::barColour(int status)
{
    switch (TransferJobStatus(status)) {
    case TransferJobStatus::queued:
        return QColor(0x9C, 0xA3, 0xAF);
    case TransferJobStatus::running:
        return QColor(0x3B, 0x82, 0xF6);
    case TransferJobStatus::successOperated:
        return QColor(0x10, 0xB9, 0x81);
    case TransferJobStatus::successNoOperation:
        return QColor(0x6E, 0xE7, 0xB7);
    case TransferJobStatus::failed:
        return QColor(0xEF, 0x44, 0x44);
    case TransferJobStatus::canceled:
        return QColor(0xF5, 0x9E, 0x0B);
    }
    return Qt::gray;
}

void TransferRowDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const TransferJob *row = m_model->rowAt(index);
    const TransferJobStatusInfo *status = m_model->statusAt(index);
    if (!row || !status)
        return;
    const AppTheme &theme = AppTheme::current();
    const QRect cell = option.rect;
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);

    // Stripes by position on screen, the row under the pointer highlighted.
    const bool hovered = m_hovered.isValid() && m_hovered.row() == index.row() && m_hovered.parent() == index.parent();
    const int stripe = option.rect.top() / rowHeight;
    QColor background = theme.isDark() ? (stripe % 2 == 0 ? QColor(0x21, 0x21, 0x21) : QColor(0x42, 0x42, 0x42))
                                       : (stripe % 2 == 0 ? QColor(0xFA, 0xFA, 0xFA) : QColor(0xF5, 0xF5, 0xF5));
    if (hovered)
        background = theme.surfaceContainer.isValid() ? theme.surfaceContainer : theme.surface;
    painter->fillRect(cell, background);
    const QColor text = theme.onSurface;
    const QFont base = option.font;
    painter->setPen(text);
    painter->setFont(sized(base, 12));
    const QRect inner = cell.adjusted(6, 0, -6, 0);

    switch (index.column()) {
    case TransferTableModel::expandColumn:
        if (!row->isChild)
            drawRoundButton(painter, cell, theme.primary, !row->isExpanded, false);
        break;
    case TransferTableModel::jobColumn: {
        if (row->isChild)
            break;
        const QString name = row->jobName.isEmpty() ? u"#"_s + QString::number(row->jobId) : row->jobName;
        painter->setFont(sized(base, 12, QFont::DemiBold));
        painter->drawText(QRect(inner.left(), cell.top() + 6, inner.width(), 20), Qt::AlignCenter, row->jobType);
        painter->setFont(sized(base, 12));
        painter->drawText(QRect(inner.left(), cell.top() + 26, inner.width(), 20), Qt::AlignCenter, jobNameLine(name));
        break;
    }
    case TransferTableModel::statusColumn: {
        const QRect box = statusBoxRect(cell);
        painter->setPen(QPen(QColor(Qt::gray), 1));
        painter->setBrush(theme.surface);
        painter->drawRoundedRect(QRectF(box).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
        const bool isError
            = status->status == TransferJobStatus::failed || status->status == TransferJobStatus::canceled;
        const bool retry = status->status == TransferJobStatus::failed && !row->isChild;
        painter->drawPixmap(QRect(box.left() + 8, box.center().y() - 5, 12, 12), statusIcon(status->status));
        QRect label(box.left() + 24, box.top(), box.width() - 30, box.height());
        if (retry) {
            label.setRight(retryLinkRect(cell).left() - 6);
            painter->setPen(QPen(QColor(Qt::gray), 1));
            painter->drawLine(label.right() + 3, box.center().y() - 7, label.right() + 3, box.center().y() + 7);
            painter->setPen(theme.primary);
            painter->setFont(sized(base, 12, QFont::Medium));
            painter->drawText(retryLinkRect(cell), Qt::AlignCenter, u"Retry"_s);
        }
        painter->setPen(isError ? theme.error : text);
        painter->setFont(sized(base, 12));
        painter->drawText(label, Qt::AlignVCenter | Qt::AlignLeft,
                          painter->fontMetrics().elidedText(status->label, Qt::ElideRight, label.width()));
        painter->setPen(text);
        painter->setFont(sized(base, 10));
        const QRect explain(cell.left() + 4, box.bottom() + 2, cell.width() - 8, cell.bottom() - box.bottom() - 2);
        painter->drawText(explain, Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap, status->getStatusExplain());
        break;
    }
    case TransferTableModel::progressColumn: {
        const QColor bar = barColour(int(status->status));
        const bool fullTrack = status->status == TransferJobStatus::failed
            || status->status == TransferJobStatus::canceled || status->status == TransferJobStatus::successNoOperation;
        const QRectF track(inner.left(), cell.top() + 7, inner.width(), 7);
        painter->setPen(Qt::NoPen);
        painter->setBrush(fullTrack ? bar : theme.surfaceContainer.isValid() ? theme.surfaceContainer : theme.surface);
        painter->drawRoundedRect(track, 3.5, 3.5);
        QRectF filled = track;
        filled.setWidth(track.width() * row->getProgress());
        painter->setBrush(bar);
        if (filled.width() > 0)
            painter->drawRoundedRect(filled, 3.5, 3.5);
        painter->setPen(text);
        painter->setFont(sized(base, 10));
        int y = cell.top() + 18;
        const bool sizeLine = status->status != TransferJobStatus::successNoOperation && row->jobType != u"Delete"_s
            && row->jobType != u"New Folder"_s && row->jobType != u"Rename"_s;
        if (sizeLine) {
            painter->drawText(QRect(inner.left(), y, inner.width(), 15), Qt::AlignLeft | Qt::AlignVCenter,
                              row->receivedSize() + u" / "_s + row->displaySize());
            y += 15;
        }
        painter->drawText(QRect(inner.left(), y, inner.width(), 15), Qt::AlignLeft | Qt::AlignVCenter,
                          u"Files ~"_s + row->getFiles());
        break;
    }
    case TransferTableModel::cancelColumn:
        if (!row->isChild && !row->isFinish)
            drawRoundButton(painter, cell, theme.error, false, true);
        break;
    default: {
        Qt::Alignment align = Qt::AlignVCenter | Qt::AlignLeft;
        if (index.column() == TransferTableModel::percentageColumn
            || index.column() == TransferTableModel::timeLeftColumn)
            align = Qt::AlignCenter;
        else if (index.column() == TransferTableModel::speedColumn)
            align = Qt::AlignVCenter | Qt::AlignRight;
        const QString value = index.data().toString();
        painter->drawText(inner, align, painter->fontMetrics().elidedText(value, Qt::ElideMiddle, inner.width()));
        break;
    }
    }
    painter->restore();
}
