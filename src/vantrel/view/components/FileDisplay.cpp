/*
 * Looks up a file's extension in one table that gives both the type name and the icon kind, so the
 * two agree for the extensions listed there. Outside the table the type text falls back to the
 * MIME database and the icon to the general file kind. getDisplayIcon joins the steps: item to
 * kind, kind to icon name, then the icon in the item's colour.
 */
#include "view/components/FileDisplay.h"

#include "l10n/AppLocalizations.h"
#include "model/FileItem.h"
#include "view/components/AppIcons.h"

#include <QHash>
#include <QMimeDatabase>

using namespace Qt::Literals::StringLiterals;

namespace {

struct Known
{
    // The type's name in the interface language, read when it is shown.
    QString (AppLocalizations::*type)() const;
    FileIconKind icon;
};

// Built once, on the first call. An entry holds a pointer to the AppLocalizations method instead
// of its text, so the table stays valid when the language changes.
const QHash<QString, Known> &knownExtensions()
{
    static const QHash<QString, Known> table = [] {
        QHash<QString, Known> t;
        using TypeName = QString (AppLocalizations::*)() const;
        // Keys must be lower case without a dot to match ordinary names. An extension listed twice
        // would keep only the later entry, since insert replaces.
        auto add = [&t](std::initializer_list<const char16_t *> extensions, TypeName type, FileIconKind icon) {
            for (const char16_t *extension : extensions)
                t.insert(QString::fromUtf16(extension), { type, icon });
        };
        add({ u"zip", u"rar", u"7z", u"dmg" }, &AppLocalizations::fileTypeArchive, FileIconKind::archive);
        add({ u"exe" }, &AppLocalizations::fileTypeApplication, FileIconKind::application);
        add({ u"txt" }, &AppLocalizations::fileTypeTextDocument, FileIconKind::article);
        add({ u"pdf" }, &AppLocalizations::fileTypePdfDocument, FileIconKind::pdf);
        add({ u"doc", u"docx" }, &AppLocalizations::fileTypeWordDocument, FileIconKind::article);
        add({ u"xls", u"xlsx" }, &AppLocalizations::fileTypeExcelDocument, FileIconKind::article);
        add({ u"ppt" }, &AppLocalizations::fileTypePowerPointDocument, FileIconKind::article);
        add({ u"jpg", u"jpeg", u"png", u"gif" }, &AppLocalizations::fileTypeImage, FileIconKind::image);
        add({ u"mp3", u"wav", u"flac" }, &AppLocalizations::fileTypeAudio, FileIconKind::audio);
        add({ u"mp4", u"avi", u"mkv" }, &AppLocalizations::fileTypeVideo, FileIconKind::video);
        add({ u"msi", u"pkg" }, &AppLocalizations::fileTypeInstaller, FileIconKind::installer);
        return t;
    }();
    return table;
}

} // namespace

std::optional<QString> getDisplayFileType(const QString &extension, const QString &mimeType)
{
    const auto known = knownExtensions().constFind(extension);
    // The table wins over the MIME type. "JPG" with image/jpeg misses it because of its case, and
    // the fallback below then answers "jpg" instead of the localized name.
    if (known != knownExtensions().constEnd())
        return (AppLocalizations::of(nullptr)->*known->type)();
    if (mimeType.isEmpty())
        return std::nullopt;
    static const QMimeDatabase database;
    const QMimeType type = database.mimeTypeForName(mimeType.toLower());
    // A type the database knows may still have no suffix to show, which counts as no type text.
    if (!type.isValid() || type.preferredSuffix().isEmpty())
        return std::nullopt;
    return type.preferredSuffix();
}

FileIconKind getDisplayIconData(const FileItem &item)
{
    // The two special names are tested before IsDir, or such an entry marked as a directory would
    // get the plain folder icon.
    if (item.Name == u".."_s)
        return FileIconKind::parentFolder;
    if (item.Name == u"."_s)
        return FileIconKind::currentFolder;
    if (item.IsDir)
        return FileIconKind::folder;
    const qsizetype dot = item.Name.lastIndexOf(u'.');
    // "a.tar.gz" gives "gz", which is not in the table, so it gets the general icon. A name
    // without a dot is looked up whole: a file called "zip" gets the archive icon. A name ending
    // in a dot gives an empty extension and the general icon.
    const QString extension = dot < 0 ? item.Name : item.Name.mid(dot + 1);
    const auto known = knownExtensions().constFind(extension);
    return known != knownExtensions().constEnd() ? known->icon : FileIconKind::file;
}

QColor displayIconColour(const FileItem &item)
{
    // Must agree with getDisplayIconData: yellow goes to exactly the items that get the folder
    // kind there.
    const bool folder = item.IsDir && item.Name != u"."_s && item.Name != u".."_s;
    // Material yellow 700 for folders, grey 500 for the rest.
    return folder ? QColor(0xFB, 0xC0, 0x2D) : QColor(0x9E, 0x9E, 0x9E);
}

QString iconName(FileIconKind kind)
{
    switch (kind) {
    case FileIconKind::parentFolder:
        return u"arrow_up"_s;
    case FileIconKind::currentFolder:
        return u"arrow_down"_s;
    case FileIconKind::folder:
        return u"folder"_s;
    case FileIconKind::archive:
        return u"archive"_s;
    case FileIconKind::application:
        return u"file_clip_outlined"_s;
    case FileIconKind::article:
        return u"article"_s;
    case FileIconKind::pdf:
        return u"pdf"_s;
    case FileIconKind::image:
        return u"image"_s;
    case FileIconKind::audio:
        return u"audio"_s;
    case FileIconKind::video:
        return u"video"_s;
    case FileIconKind::installer:
        return u"app_registration"_s;
    case FileIconKind::file:
        // Leaves the switch for the return below it, which also serves a value outside the
        // enumeration. A new kind needs its own case here, or it shows the general file icon.
        break;
    }
    return u"file_clip"_s;
}

QIcon getDisplayIcon(const FileItem &item)
{
    return AppIcons::icon(iconName(getDisplayIconData(item)), displayIconColour(item));
}
