#pragma once

#include <QImage>
#include <QString>

// Loads the remote pictures that RemoteIcons names, at the size a view asks for.
class RemoteIconImage
{
public:
    // The picture at `path`, scaled to fit a square of `size` pixels with its proportions kept. Null only
    // for an empty path.
    static QImage image(const QString &path, int size);
    static QImage localImage(int size);
    // The picture of a backend type name ("Dropbox", "iCloud Drive"), 20 pixels unless told otherwise.
    static QImage typeImage(const QString &typeName, int size = 20);
};
