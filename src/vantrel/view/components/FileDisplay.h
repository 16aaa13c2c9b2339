#pragma once

#include <QColor>
#include <QIcon>
#include <QString>

#include <optional>

struct FileItem;

// The type text and the icon of a file or folder, shared by the file list, the folder picker and the
// thumbnail grid.

// The type column's text for a file's extension (the text after the last ".", compared exactly,
// letter case included) and MIME type: for the known extensions a name in the interface language
// ("Image" for jpg, "Archive" for zip, ... in English), else the usual extension of the MIME type (looked
// up in lower case: "jpg" for image/jpeg), none when the MIME type is unknown. Folders do not come here.
std::optional<QString> getDisplayFileType(const QString &extension, const QString &mimeType);

// The icon of an item, by kind.
enum class FileIconKind {
    parentFolder, // ".."
    currentFolder, // "."
    folder,
    archive,
    application, // exe: a file with a clip, outlined
    article,
    pdf,
    image,
    audio,
    video,
    installer,
    file, // any other: a file with a clip, filled
};

FileIconKind getDisplayIconData(const FileItem &item);
// The icon's colour: yellow (shade 700) for a folder other than "." and "..", grey (shade 500) else.
QColor displayIconColour(const FileItem &item);
// The icon drawn in its colour.
QIcon getDisplayIcon(const FileItem &item);
// The icon file name (view/components/AppIcons.h) of a kind.
QString iconName(FileIconKind kind);
