/*
 * Draws SVG resources as pixmaps in one colour and wraps them as icons that are drawn on demand. A
 * named icon holds an engine with just a name and a colour; when Qt paints it, the engine asks
 * AppIcons::pixmap for the size and density needed, which looks in the pixmap cache before it
 * renders and recolours. The cache and the icon table are shared by the callers and have no lock
 * here, so use them from the GUI thread.
 */
#include "view/components/AppIcons.h"

#include <QApplication>
#include <QFile>
#include <QHash>
#include <QIconEngine>
#include <QPainter>
#include <QPixmapCache>
#include <QStyle>
#include <QStyleOption>
#include <QSvgRenderer>

using namespace Qt::Literals::StringLiterals;

namespace {

// SourceIn keeps the fill in proportion to the alpha already there: soft edges stay soft, clear
// pixels stay clear, and the picture's own colours are lost.
QPixmap recolour(QPixmap pixmap, const QColor &colour)
{
    QPainter painter(&pixmap);
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    painter.fillRect(pixmap.rect(), colour);
    return pixmap;
}

QPixmap renderSvg(const QString &path, int size, qreal ratio)
{
    QSvgRenderer renderer(path);
    if (!renderer.isValid())
        return {};
    // Size 16 at ratio 1.25 gives 20 pixels; at least one pixel is kept.
    const int pixels = qMax(1, qRound(size * ratio));
    QPixmap pixmap(pixels, pixels);
    // A new pixmap's content is undefined, and recolour() takes the shape from the alpha.
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    renderer.render(&painter);
    painter.end();
    // Set after drawing, which works in raw pixels; the 20 pixels then count as 16 logical ones.
    pixmap.setDevicePixelRatio(ratio);
    return pixmap;
}

QString appIconPath(const QString &name)
{
    return u":/assets/images/icons/"_s + name + u".svg"_s;
}

// Draws an icon at the size and density it is asked for, when it is asked for: a view that shows an
// icon at one size no longer pays for drawing and holding it at ten.
class AppIconEngine final : public QIconEngine
{
public:
    AppIconEngine(QString name, QColor colour)
        : m_name(std::move(name))
        , m_colour(colour)
    {
    }

    void paint(QPainter *painter, const QRect &rect, QIcon::Mode mode, QIcon::State state) override
    {
        const qreal ratio = painter->device() ? painter->device()->devicePixelRatio() : 1.0;
        const QPixmap drawn = scaledPixmap(rect.size(), mode, state, ratio);
        if (!drawn.isNull())
            painter->drawPixmap(rect, drawn);
    }

    QPixmap pixmap(const QSize &size, QIcon::Mode mode, QIcon::State state) override
    {
        return scaledPixmap(size, mode, state, 1.0);
    }

    QPixmap scaledPixmap(const QSize &size, QIcon::Mode mode, QIcon::State, qreal scale) override
    {
        // The icons are drawn square, so the shorter side decides: 24 x 16 gives 16.
        const int extent = qMin(size.width(), size.height());
        if (extent <= 0)
            return {};
        QPixmap drawn = AppIcons::pixmap(m_name, extent, m_colour, scale);
        if (drawn.isNull() || mode == QIcon::Normal || mode == QIcon::Active)
            return drawn;
        // Disabled and selected icons as the style draws them from the normal one.
        QStyleOption option;
        // The style takes its tints from the option's palette. What it generates is not cached
        // here, only the normal pixmap it starts from.
        option.palette = QGuiApplication::palette();
        return QApplication::style()->generatedIconPixmap(mode, drawn, &option);
    }

    QList<QSize> availableSizes(QIcon::Mode, QIcon::State) override
    {
        return { QSize(16, 16), QSize(20, 20), QSize(24, 24), QSize(32, 32), QSize(48, 48) };
    }

    bool isNull() override { return !QFile::exists(appIconPath(m_name)); }
    QString key() const override { return u"AppIconEngine"_s; }
    QIconEngine *clone() const override { return new AppIconEngine(m_name, m_colour); }

private:
    QString m_name;
    QColor m_colour;
};

} // namespace

QPixmap AppIcons::pixmap(const QString &name, int size, const QColor &colour, qreal devicePixelRatio)
{
    // Rows and tabs ask for the same few icons on every paint: each is drawn once per size and colour.
    const QString key = u"appicon:"_s + name + u':' + QString::number(size) + u':' + QString::number(colour.rgba(), 16)
        + u':' + QString::number(devicePixelRatio);
    QPixmap cached;
    if (QPixmapCache::find(key, &cached))
        return cached;
    const QPixmap shape = renderSvg(appIconPath(name), size, devicePixelRatio);
    QPixmap drawn = shape.isNull() ? shape : recolour(shape, colour);
    // A failed drawing is not cached, so an unknown name is tried again on each call.
    if (!drawn.isNull())
        QPixmapCache::insert(key, drawn);
    return drawn;
}

QIcon AppIcons::icon(const QString &name, const QColor &colour)
{
    // One icon per name and colour, shared by every view that shows it.
    static QHash<QString, QIcon> icons;
    const QString key = name + u':' + QString::number(colour.rgba(), 16);
    auto found = icons.constFind(key);
    if (found != icons.constEnd())
        return *found;
    // The QIcon owns the engine. Nothing is drawn yet, and entries stay for the life of the
    // process.
    QIcon made(new AppIconEngine(name, colour));
    icons.insert(key, made);
    return made;
}

QPixmap AppIcons::tinted(const QIcon &icon, int size, const QColor &colour, qreal devicePixelRatio)
{
    if (icon.isNull())
        return {};
    return recolour(icon.pixmap(QSize(size, size), devicePixelRatio), colour);
}

QPixmap AppIcons::appIcon(int size, qreal devicePixelRatio)
{
    const QString png = u":/assets/images/app_icon_1024.png"_s;
    if (QFile::exists(png)) {
        QPixmap picture(png);
        // Scaled to device pixels, then marked with the ratio: 64 at 1.5 becomes 96 pixels shown
        // as 64. This is repeated on each call.
        picture = picture.scaled(QSize(size, size) * devicePixelRatio, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        picture.setDevicePixelRatio(devicePixelRatio);
        return picture;
    }
    return renderSvg(u":/assets/images/app_icon.svg"_s, size, devicePixelRatio);
}
