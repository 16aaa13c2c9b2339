/*
 * Paints the cells of the transfer table, taking a row and its status from the model and choosing
 * the drawing by column. Painting runs often, so shapes, status pictures and laid-out texts are
 * kept between calls and made again only when what they depend on changes. A cell's paint first
 * sets the fonts, then draws its shapes through drawKeptShape and its texts through drawText. The
 * fonts must come first, because drawText looks them up by role and the kept texts belong to the
 * current fonts. The rectangles of the status box and the retry link come from static functions,
 * which give the same place without painting.
 */
#include "view/infoview/TransferRowDelegate.h"

#include "l10n/AppLocalizations.h"
#include "model/TransferJob.h"
#include "view/components/AppTheme.h"
#include "view/infoview/TransferTableModel.h"
#include "view/infoview/TransferTexts.h"

#include <QFontMetrics>
#include <QImageReader>
#include <QPainter>
#include <QPainterPath>
#include <QTextOption>
#include <QtMath>

#include <algorithm>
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

// Laid-out texts kept at most; a table of four jobs with their files shows a few hundred.
constexpr qsizetype kMaxKeptTexts = 2000;

// Pictures of shapes kept at most; a table uses a dozen or so (two themes, a few widths).
constexpr qsizetype kMaxKeptShapes = 64;

// The kind is part of the key of a kept picture. Two shapes that look different at the same size
// and colour need different kinds, or one would be shown for the other.
enum ShapeKind { shapePlusButton, shapeMinusButton, shapeCrossButton, shapeStatusBox, shapeBar };

// The opaque colour of over laid on base at the given opacity (0 to 1).
QColor overlaid(const QColor &base, const QColor &over, double opacity)
{
    // Each channel is mixed on its own and the alpha of both colours is ignored. A channel of 33
    // under one of 255 at opacity 0.08 gives 33 * 0.92 + 255 * 0.08, about 51.
    return QColor::fromRgbF(float(base.redF() * (1 - opacity) + over.redF() * opacity),
                            float(base.greenF() * (1 - opacity) + over.greenF() * opacity),
                            float(base.blueF() * (1 - opacity) + over.blueF() * opacity));
}

// A round button in the 18-pixel box.
void drawRoundButton(QPainter *painter, const QRect &box, const QColor &colour, ShapeKind kind)
{
    painter->setPen(Qt::NoPen);
    painter->setBrush(colour);
    painter->drawEllipse(box);
    painter->setPen(QPen(Qt::white, 2, Qt::SolidLine, Qt::RoundCap));
    const QPoint c = box.center();
    // The cross reaches 4 pixels along both axes, about 5.7 along its slanted strokes, so it looks
    // about as large as the plus with its arms of 5.
    if (kind == shapeCrossButton) {
        painter->drawLine(c + QPoint(-4, -4), c + QPoint(4, 4));
        painter->drawLine(c + QPoint(-4, 4), c + QPoint(4, -4));
        return;
    }
    // The minus is this line alone; the plus adds the upright one.
    painter->drawLine(c + QPoint(-5, 0), c + QPoint(5, 0));
    if (kind == shapePlusButton)
        painter->drawLine(c + QPoint(0, -5), c + QPoint(0, 5));
}

QRect roundButtonBox(const QRect &cell)
{
    // QRect::center() rounds down for an even size: in a cell from x 0 with width 50 the centre is
    // 24, so the box covers 15 to 32.
    return { cell.center().x() - 9, cell.center().y() - 9, 18, 18 };
}

} // namespace

// The model is only pointed to, not owned, and paint() reads it, so it must outlive the painting.
TransferRowDelegate::TransferRowDelegate(TransferTableModel *model, QObject *parent)
    : QStyledItemDelegate(parent)
    , m_model(model)
{
}

// Calls drawShape only when no picture with this key is kept. Whatever changes the look has to be
// in the key: kind, size, colour and screen density. The position is left out, so cells in
// different rows share one picture.
template<typename DrawShape>
void TransferRowDelegate::drawKeptShape(QPainter *painter, const QRect &bounds, int kind, const QColor &colour,
                                        DrawShape drawShape) const
{
    const qreal ratio = painter->device()->devicePixelRatio();
    const ShapeKey key { kind, bounds.size(), colour.rgba(), ratio };
    auto found = m_shapes.find(key);
    if (found == m_shapes.end()) {
        // When full, the whole store is emptied instead of seeking the oldest entry; the shapes
        // still in use come back as they are painted. This happens before the insert, so the new
        // entry survives.
        if (m_shapes.size() >= kMaxKeptShapes)
            m_shapes.clear();
        // The picture is measured in device pixels and rounded up so that no edge is cut: a bar 7
        // high at density 1.5 needs 10.5 and gets 11.
        QPixmap picture(QSize(qCeil(bounds.width() * ratio), qCeil(bounds.height() * ratio)));
        picture.setDevicePixelRatio(ratio);
        // A new pixmap has undefined contents. Clear pixels let the row's background show around
        // the rounded corners.
        picture.fill(Qt::transparent);
        QPainter shape(&picture);
        shape.setRenderHint(QPainter::Antialiasing);
        // Drawn where it lies in the cell, shifted by whole pixels: on a screen of whole-number density the
        // same pixels as drawn in place.
        shape.translate(-bounds.topLeft());
        drawShape(&shape);
        // Painting has to end before the picture is copied into the store and drawn from.
        shape.end();
        found = m_shapes.insert(key, picture);
    }
    painter->drawPixmap(bounds.topLeft(), *found);
}

// Helps only if called with the font and density that paint() will use; with others the work is
// done again at the first paint.
void TransferRowDelegate::prepare(const QFont &font, qreal devicePixelRatio) const
{
    // What the first rows would otherwise load while they are painted: the fonts and the status pictures.
    useFonts(font);
    for (const QFont &each : m_fonts)
        QFontMetrics(each).height();
    for (int status = 0; status <= int(TransferJobStatus::canceled); ++status)
        scaledStatusIcon(TransferJobStatus(status), devicePixelRatio);
}

const QPixmap &TransferRowDelegate::scaledStatusIcon(TransferJobStatus status, qreal devicePixelRatio) const
{
    // Scaled once to the 12-pixel box at the screen's density, rather than on every paint.
    const auto index = std::size_t(status);
    // One slot per status: a picture for another density replaces the one before, and a returned
    // reference then shows the new picture.
    QPixmap &scaled = m_scaledIcons[index];
    if (scaled.isNull() || !qFuzzyCompare(scaled.devicePixelRatio(), devicePixelRatio)) {
        const int side = qRound(12 * devicePixelRatio);
        scaled = statusIcon(status).scaled(side, side, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        scaled.setDevicePixelRatio(devicePixelRatio);
    }
    return scaled;
}

QSize TransferRowDelegate::sizeHint(const QStyleOptionViewItem &, const QModelIndex &) const
{
    // The height is the same for all rows, which paint() relies on when it divides a row's top by
    // rowHeight to find its stripe.
    return { 50, rowHeight };
}

QRect TransferRowDelegate::statusBoxRect(const QRect &cell)
{
    return { cell.left() + 6, cell.top() + 5, cell.width() - 12, 22 };
}

QRect TransferRowDelegate::retryLinkRect(const QRect &cell, const QFont &viewFont)
{
    const QRect box = statusBoxRect(cell);
    // Measured in the same size and weight that paint() uses for the link, so the text fits the
    // width with 5 pixels on either side. A text 50 wide gives 60; one 30 wide gives the minimum
    // of 44.
    const int textWidth = QFontMetrics(sized(viewFont, 12, QFont::Medium))
                              .horizontalAdvance(AppLocalizations::of(nullptr)->transferRetry());
    const int width = std::max(44, textWidth + 10);
    return { box.right() - width - 2, box.top(), width, box.height() };
}

QString TransferRowDelegate::jobNameLine(const QString &text)
{
    // The result has at most 20 characters: a name of 20 stays whole, one of 21 becomes its first
    // 17 and three dots.
    return text.size() >= 21 ? text.left(17) + u"..."_s : text;
}

QPixmap TransferRowDelegate::statusIcon(TransferJobStatus status)
{
    // In the order of TransferJobStatus.
    static const std::array<const char *, 6> files { "status_queued",        "status_running", "status_success_op",
                                                     "status_success_no_op", "status_failed",  "status_canceled" };
    // Loaded once each; drawn scaled into the 12-pixel box, sharp on high-density screens too.
    static std::array<QPixmap, 6> loaded;
    const auto index = std::size_t(status);
    // A value beyond the six names gives a null pixmap before either array is read.
    if (index >= files.size())
        return {};
    // Null marks a picture not loaded yet, so one that could not be read is tried again at the
    // next call.
    if (loaded[index].isNull()) {
        // Read as PNG by name: left to guess, the reader asks every image plugin about the file first and so
        // loads them all (and the JPEG library) into the process.
        QImageReader reader(u":/assets/images/transfer_job_status/"_s + QString::fromLatin1(files[index]) + u".png"_s,
                            "png");
        reader.setAutoDetectImageFormat(false);
        loaded[index] = QPixmap::fromImage(reader.read());
    }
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
    // Reached only by a number that is no status, since the parameter is a plain int.
    return Qt::gray;
}

QColor TransferRowDelegate::rowBackground(const AppTheme &theme, int stripe, bool hovered)
{
    const QColor background = theme.isDark() ? (stripe % 2 == 0 ? QColor(0x21, 0x21, 0x21) : QColor(0x42, 0x42, 0x42))
                                             : (stripe % 2 == 0 ? QColor(0xFA, 0xFA, 0xFA) : QColor(0xF5, 0xF5, 0xF5));
    // The row under the pointer a shade towards its text: the theme's lighter surfaces would leave the dark
    // theme's light text on a light grey.
    return hovered ? overlaid(background, theme.onSurface, 0.08) : background;
}

QColor TransferRowDelegate::trackColour(const AppTheme &theme, const QColor &rowBackground)
{
    // The row's text colour laid faintly over the row: a darker track in the light theme, a lighter one in the
    // dark theme, apart from the row and from the bar alike.
    return overlaid(rowBackground, theme.onSurface, 0.18);
}

void TransferRowDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const TransferJob *row = m_model->rowAt(index);
    // Both are checked before painter->save(), so leaving early keeps save and restore paired.
    // Past that point the cases leave by break, to reach the restore.
    const TransferJobStatusInfo *status = m_model->statusAt(index);
    if (!row || !status)
        return;
    const AppTheme &theme = AppTheme::current();
    const QRect cell = option.rect;
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);

    // Stripes by position on screen, the row under the pointer highlighted.
    const bool hovered = m_hovered.isValid() && m_hovered.row() == index.row() && m_hovered.parent() == index.parent();
    // The stripe counts rows on screen, not rows in the model, so jobs and their files share one
    // alternation.
    const QColor background = rowBackground(theme, option.rect.top() / rowHeight, hovered);
    painter->fillRect(cell, background);
    const QColor text = theme.onSurface;
    useFonts(option.font);
    painter->setPen(text);
    const QRect inner = cell.adjusted(6, 0, -6, 0);
    // A round button in the middle of the cell.
    const auto drawButton = [&](ShapeKind kind, const QColor &colour) {
        const QRect box = roundButtonBox(cell);
        // The lambda holds references to locals, which is fine because drawKeptShape calls it at
        // once or not at all, and keeps only the picture.
        drawKeptShape(painter, box, kind, colour, [&](QPainter *shape) { drawRoundButton(shape, box, colour, kind); });
    };

    switch (index.column()) {
    case TransferTableModel::expandColumn:
        if (!row->isChild)
            drawButton(row->isExpanded ? shapeMinusButton : shapePlusButton, theme.primary);
        break;
    case TransferTableModel::jobColumn: {
        if (row->isChild)
            break;
        // A job without a name is shown by its number, such as #42.
        const QString name = row->jobName.isEmpty() ? u"#"_s + QString::number(row->jobId) : row->jobName;
        drawText(painter, QRect(inner.left(), cell.top() + 6, inner.width(), 20), Qt::AlignCenter,
                 transferJobTypeText(AppLocalizations::of(this), row->jobType), bold);
        drawText(painter, QRect(inner.left(), cell.top() + 26, inner.width(), 20), Qt::AlignCenter, jobNameLine(name),
                 regular);
        break;
    }
    case TransferTableModel::statusColumn: {
        const QRect box = statusBoxRect(cell);
        // The grey outline is the same in both themes, so the fill colour alone is enough for the
        // key.
        drawKeptShape(painter, box, shapeStatusBox, theme.surface, [&](QPainter *shape) {
            shape->setPen(QPen(QColor(Qt::gray), 1));
            shape->setBrush(theme.surface);
            // A 1-pixel pen is centred on its path. Moving the path in by half a pixel puts the
            // line on whole pixels inside the picture, where its outer half is not cut off.
            shape->drawRoundedRect(QRectF(box).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
        });
        const bool isError
            = status->status == TransferJobStatus::failed || status->status == TransferJobStatus::canceled;
        // Only a failed job offers a retry, not a cancelled one nor a single file.
        const bool retry = status->status == TransferJobStatus::failed && !row->isChild;
        // QRect::center() of the 22-pixel box lies 10 below its top, so the 12-pixel picture
        // starts at 5 and leaves 5 below.
        painter->drawPixmap(QPoint(box.left() + 8, box.center().y() - 5),
                            scaledStatusIcon(status->status, painter->device()->devicePixelRatio()));
        QRect label(box.left() + 24, box.top(), box.width() - 30, box.height());
        if (retry) {
            // Shortens the label from the right, so a long status is elided before the link. The
            // separator stands in the middle of the 6-pixel gap.
            label.setRight(retryLinkRect(cell, option.font).left() - 6);
            painter->setPen(QPen(QColor(Qt::gray), 1));
            painter->drawLine(label.right() + 3, box.center().y() - 7, label.right() + 3, box.center().y() + 7);
            painter->setPen(theme.primary);
            drawText(painter, retryLinkRect(cell, option.font), Qt::AlignCenter,
                     AppLocalizations::of(this)->transferRetry(), medium);
        }
        // The pen gives a kept text its colour at drawing time. It is therefore not part of the
        // text key, but has to be set before each text of another colour, here after the link's.
        painter->setPen(isError ? theme.error : text);
        drawText(painter, label, Qt::AlignVCenter | Qt::AlignLeft,
                 transferStatusText(AppLocalizations::of(this), *status), regular, Qt::ElideRight);
        painter->setPen(text);
        // The width decides where the explanation wraps. The height cuts nothing off, because
        // drawText does not clip.
        const QRect explain(cell.left() + 4, box.bottom() + 2, cell.width() - 8, cell.bottom() - box.bottom() - 2);
        drawText(painter, explain, Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap,
                 transferStatusExplainText(AppLocalizations::of(this), *status), small);
        break;
    }
    case TransferTableModel::progressColumn: {
        const QColor bar = barColour(int(status->status));
        // These statuses fill the whole bar with their colour, whatever the progress says.
        const bool fullTrack = status->status == TransferJobStatus::failed
            || status->status == TransferJobStatus::canceled || status->status == TransferJobStatus::successNoOperation;
        const QRect trackBox(inner.left(), cell.top() + 7, inner.width(), 7);
        const QRectF track(trackBox);
        const auto drawBar = [&](const QColor &colour) {
            drawKeptShape(painter, trackBox, shapeBar, colour, [&](QPainter *shape) {
                shape->setPen(Qt::NoPen);
                shape->setBrush(colour);
                shape->drawRoundedRect(track, 3.5, 3.5);
            });
        };
        QRectF filled = track;
        filled.setWidth(track.width() * row->getProgress());
        // Progress of 1 or more ends here too, so the bar cannot run past its track.
        if (fullTrack || filled.width() >= track.width()) {
            drawBar(bar);
        } else {
            drawBar(trackColour(theme, background));
            // The filled part is painted directly: its width changes with the progress, and
            // keeping a picture for each width would soon fill the store. At no progress only the
            // track shows.
            if (filled.width() > 0) {
                painter->setPen(Qt::NoPen);
                painter->setBrush(bar);
                painter->drawRoundedRect(filled, 3.5, 3.5);
            }
        }
        painter->setPen(text);
        int y = cell.top() + 18;
        // Compared with the job type as stored, not with its translated text, so a translation
        // does not affect the choice.
        const bool sizeLine = status->status != TransferJobStatus::successNoOperation && row->jobType != u"Delete"_s
            && row->jobType != u"New Folder"_s && row->jobType != u"Rename"_s;
        if (sizeLine) {
            drawText(painter, QRect(inner.left(), y, inner.width(), 15), Qt::AlignLeft | Qt::AlignVCenter,
                     row->receivedSize() + u" / "_s + row->displaySize(), small);
            // Moves down only after a size line; without one the files line takes its place.
            y += 15;
        }
        if (const QString files = transferFilesText(AppLocalizations::of(this), row->getFiles()); !files.isEmpty())
            drawText(painter, QRect(inner.left(), y, inner.width(), 15), Qt::AlignLeft | Qt::AlignVCenter, files,
                     small);
        break;
    }
    case TransferTableModel::cancelColumn:
        if (!row->isChild && !row->isFinish)
            drawButton(shapeCrossButton, theme.error);
        break;
    default: {
        Qt::Alignment align = Qt::AlignVCenter | Qt::AlignLeft;
        if (index.column() == TransferTableModel::percentageColumn
            || index.column() == TransferTableModel::timeLeftColumn)
            align = Qt::AlignCenter;
        else if (index.column() == TransferTableModel::speedColumn)
            align = Qt::AlignVCenter | Qt::AlignRight;
        // Missing data becomes an empty string, which drawText skips. Eliding in the middle keeps
        // both ends of a long text readable.
        drawText(painter, inner, int(align), index.data().toString(), regular, Qt::ElideMiddle);
        break;
    }
    }
    painter->restore();
}

void TransferRowDelegate::useFonts(const QFont &base) const
{
    // The flag covers the first call, when the font might happen to equal the default m_base
    // although no role has been set.
    if (m_fontsSet && base == m_base)
        return;
    m_fontsSet = true;
    m_base = base;
    m_fonts[regular] = sized(base, 12);
    m_fonts[small] = sized(base, 10);
    m_fonts[bold] = sized(base, 12, QFont::DemiBold);
    m_fonts[medium] = sized(base, 12, QFont::Medium);
    // A text key names only the font's role, so texts laid out in the old fonts would otherwise
    // still be found.
    m_texts.clear();
}

void TransferRowDelegate::drawText(QPainter *painter, const QRect &box, int flags, const QString &text, FontRole font,
                                   Qt::TextElideMode elide) const
{
    if (text.isEmpty())
        return;
    const QFont &chosen = m_fonts[font];
    painter->setFont(chosen);
    // The elide mode goes into bits 28 and 29, above the alignment and wrap flags: Qt::ElideMiddle
    // is 2 and becomes 0x20000000. The height is left out, as it affects only the position.
    const TextKey key { text, box.width(), flags | (int(elide) << 28), font };
    auto found = m_texts.find(key);
    if (found == m_texts.end()) {
        if (m_texts.size() >= kMaxKeptTexts)
            m_texts.clear();
        const bool wrap = flags & Qt::TextWordWrap;
        // The key holds the full text, so eliding is measured only on a miss. Wrapped text is not
        // elided.
        QStaticText laidOut(elide == Qt::ElideNone || wrap ? text
                                                           : QFontMetrics(chosen).elidedText(text, elide, box.width()));
        // Otherwise QStaticText guesses the format, and a name that looks like markup would be
        // shown as rich text.
        laidOut.setTextFormat(Qt::PlainText);
        if (wrap) {
            // The alignment in the text option needs a width to work within. Wrapped lines are
            // thus already placed, and x is not shifted for them below.
            laidOut.setTextWidth(box.width());
            QTextOption option(Qt::Alignment(flags) & Qt::AlignHorizontal_Mask);
            option.setWrapMode(QTextOption::WordWrap);
            laidOut.setTextOption(option);
        }
        // Has to be the font set on the painter, or the text would be laid out again when drawn.
        laidOut.prepare(QTransform(), chosen);
        found = m_texts.insert(key, laidOut);
    }
    const QSizeF size = found->size();
    qreal x = box.left();
    if (!(flags & Qt::TextWordWrap)) {
        // A text 40 wide in a box of 100 starts 30 in; one wider than the box sticks out equally
        // on both sides.
        if (flags & Qt::AlignHCenter)
            x += (box.width() - size.width()) / 2;
        else if (flags & Qt::AlignRight)
            x += box.width() - size.width();
    }
    qreal y = box.top();
    if (flags & Qt::AlignVCenter)
        y += (box.height() - size.height()) / 2;
    else if (flags & Qt::AlignBottom)
        y += box.height() - size.height();
    // On whole pixels: glyphs are kept rendered per position within a pixel, and texts that move by
    // fractions (centred figures of changing width) would render them again.
    painter->drawStaticText(QPointF(qRound(x), qRound(y)), *found);
}
