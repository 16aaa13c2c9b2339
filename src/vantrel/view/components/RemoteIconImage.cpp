#include "view/components/RemoteIconImage.h"

#include "config/RemoteIcons.h"

QImage RemoteIconImage::image(const QString &path, int size)
{
    if (path.isEmpty())
        return {};
    const QImage source(path);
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
