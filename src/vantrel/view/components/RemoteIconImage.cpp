#include "view/components/RemoteIconImage.h"

#include "config/RemoteIcons.h"

#include <QFileInfo>
#include <QImageReader>

QImage RemoteIconImage::image(const QString &path, int size)
{
    if (path.isEmpty())
        return {};
    // Read in the format its name says, and only that: a reader left to find the format itself first loads
    // every image format plugin Qt has to ask each of them, which the first panel's tab should not pay for.
    QImageReader reader(path, QFileInfo(path).suffix().toLower().toLatin1());
    reader.setAutoDetectImageFormat(false);
    const QImage source = reader.read();
    if (source.isNull() || size <= 0)
        return source;
    return source.scaled(size, size, Qt::KeepAspectRatio, Qt::SmoothTransformation);
}

QImage RemoteIconImage::localImage(int size)
{
    return image(RemoteIcons::localIconPath(), size);
}

QImage RemoteIconImage::typeImage(const QString &typeName, int size)
{
    return image(RemoteIcons::iconPathForType(typeName), size);
}
