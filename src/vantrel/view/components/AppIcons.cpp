#include "view/components/AppIcons.h"

#include <QFile>
#include <QPainter>
#include <QSvgRenderer>

using namespace Qt::Literals::StringLiterals;

namespace {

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
    const int pixels = qMax(1, qRound(size * ratio));
    QPixmap pixmap(pixels, pixels);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    renderer.render(&painter);
    painter.end();
    pixmap.setDevicePixelRatio(ratio);
    return pixmap;
}

} // namespace

QPixmap AppIcons::pixmap(const QString &name, int size, const QColor &colour, qreal devicePixelRatio)
{
    const QPixmap shape = renderSvg(u":/assets/images/icons/"_s + name + u".svg"_s, size, devicePixelRatio);
    return shape.isNull() ? shape : recolour(shape, colour);
}

QIcon AppIcons::icon(const QString &name, const QColor &colour)
{
    QIcon icon;
    for (const int size : { 16, 20, 24, 32, 48 }) {
        icon.addPixmap(pixmap(name, size, colour, 1.0));
        icon.addPixmap(pixmap(name, size, colour, 2.0));
    }
    return icon;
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
        picture = picture.scaled(QSize(size, size) * devicePixelRatio, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        picture.setDevicePixelRatio(devicePixelRatio);
        return picture;
    }
    return renderSvg(u":/assets/images/app_icon.svg"_s, size, devicePixelRatio);
}
