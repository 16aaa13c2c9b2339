/*
 * Presents the photo cache as a folder tree: a slash-separated path goes in, folder or file items
 * come out, and the photo service is not asked. listDirectory() splits the path, takes off a
 * leading shared-library segment and lets the next one choose between the date tree, the albums
 * and a smart folder. A path that matches nothing gives an empty list, while a cache failure is
 * passed on as a failure. The adapter in use sits in one process-wide slot, handed out as a shared
 * pointer.
 */
#include "controller/icloud/ICloudRemoteAdapter.h"

#include "db/ICloudPhotoCacheDb.h"

#include <QDate>
#include <QHash>
#include <QTimeZone>

using namespace Qt::Literals::StringLiterals;
using namespace lumafold;

namespace {

// These texts are both the names shown and the path segments compared, letter case included, so
// changing one also changes which paths are understood.
const QString kAllPhotos = u"All Photos"_s;
const QString kAlbums = u"Albums"_s;
// Accepted as the first segment of a path but not among rootFolderNames(), so the root listing
// does not contain it.
const QString kShared = u"Shared Library"_s;

// Returned by reference so that setCurrent() can replace the pointer. As a function-local static
// it is made on first use, independent of the order in which other files' statics are built.
std::shared_ptr<ICloudRemoteAdapter> &slot()
{
    static std::shared_ptr<ICloudRemoteAdapter> adapter;
    return adapter;
}

const QHash<QString, SmartFolderType> &smartFolders()
{
    // The keys must be spelled as in rootFolderNames(): a folder offered there without an entry
    // here would open as empty.
    static const QHash<QString, SmartFolderType> folders {
        { u"Favorites"_s, SmartFolderType::favorites },    { u"Videos"_s, SmartFolderType::videos },
        { u"Live Photos"_s, SmartFolderType::livePhotos }, { u"Screenshots"_s, SmartFolderType::screenshots },
        { u"Panoramas"_s, SmartFolderType::panoramas },    { u"Bursts"_s, SmartFolderType::bursts },
        { u"Time-lapse"_s, SmartFolderType::timeLapse },   { u"Slo-mo"_s, SmartFolderType::sloMo },
        { u"Hidden"_s, SmartFolderType::hidden },          { u"Recently Deleted"_s, SmartFolderType::recentlyDeleted },
    };
    return folders;
}

// An empty base adds no leading slash: "" and "Albums" give "Albums", while "Shared Library" and
// "Albums" give "Shared Library/Albums".
QString join(const QString &base, const QString &name)
{
    return base.isEmpty() ? name : base + u'/' + name;
}

LibraryType libraryOf(bool shared)
{
    return shared ? LibraryType::shared : LibraryType::personal;
}

// A whole number written in decimal digits only.
std::optional<int> dateNumber(const QString &text)
{
    bool ok = false;
    const int value = text.toInt(&ok, 10);
    // toInt() also takes signs and surrounding spaces, which the digit check turns away: "07"
    // gives 7, "+7" and "-1" give nothing. A number too large for int fails through ok.
    if (!ok || text.isEmpty() || !std::all_of(text.begin(), text.end(), [](QChar c) { return c.isDigit(); }))
        return std::nullopt;
    return value;
}

} // namespace

// The cache is kept as a plain pointer and must outlive the adapter. The remote item is shared and
// constant, so the items of all listings can point to one copy.
ICloudRemoteAdapter::ICloudRemoteAdapter(ICloudPhotoCacheDb &cache, RemoteItem remoteItem)
    : m_cache(&cache)
    , m_remoteItem(std::make_shared<const RemoteItem>(std::move(remoteItem)))
{
}

const QStringList &ICloudRemoteAdapter::rootFolderNames()
{
    static const QStringList names { kAllPhotos,       kAlbums,          u"Favorites"_s, u"Videos"_s,
                                     u"Live Photos"_s, u"Screenshots"_s, u"Panoramas"_s, u"Bursts"_s,
                                     u"Time-lapse"_s,  u"Slo-mo"_s,      u"Hidden"_s,    u"Recently Deleted"_s };
    return names;
}

// Goes by the text after the last dot, in lower case: "IMG_0001.HEIC" gives image/heic. A name
// without a dot, or with nothing after it, gets the general binary type.
QString ICloudRemoteAdapter::mimeTypeOf(const QString &fileName)
{
    const qsizetype dot = fileName.lastIndexOf(u'.');
    if (dot < 0)
        return u"application/octet-stream"_s;
    const QString extension = fileName.mid(dot + 1).toLower();
    if (extension == u"heic"_s || extension == u"heif"_s)
        return u"image/heic"_s;
    if (extension == u"jpg"_s || extension == u"jpeg"_s)
        return u"image/jpeg"_s;
    if (extension == u"png"_s)
        return u"image/png"_s;
    if (extension == u"gif"_s)
        return u"image/gif"_s;
    if (extension == u"tiff"_s || extension == u"tif"_s)
        return u"image/tiff"_s;
    if (extension == u"mov"_s || extension == u"mp4"_s || extension == u"m4v"_s)
        return u"video/quicktime"_s;
    return u"application/octet-stream"_s;
}

// Hands out a shared pointer of its own, so the caller's adapter survives a later setCurrent().
// Null when none is set.
std::shared_ptr<ICloudRemoteAdapter> ICloudRemoteAdapter::current()
{
    return slot();
}

void ICloudRemoteAdapter::setCurrent(std::shared_ptr<ICloudRemoteAdapter> adapter)
{
    slot() = std::move(adapter);
}

FileItem ICloudRemoteAdapter::folderItem(const QString &name, const QString &path) const
{
    FileItem item;
    item.IsDir = true;
    item.Name = name;
    item.Path = path;
    item.Size = 0;
    item.Remote = m_remoteItem->remoteName + u':';
    item.remoteItem = m_remoteItem;
    return item;
}

// The prefix is empty for the personal library and "Shared Library" for the shared one, so the
// same names lead to different paths.
QList<FileItem> ICloudRemoteAdapter::rootFolders(const QString &prefix) const
{
    QList<FileItem> items;
    for (const QString &name : rootFolderNames())
        items.append(folderItem(name, join(prefix, name)));
    return items;
}

namespace {

QList<FileItem> filesIn(const QList<PhotoAsset> &assets, const QString &folder,
                        const std::shared_ptr<const RemoteItem> &remote)
{
    QList<FileItem> items;
    items.reserve(assets.size());
    for (const PhotoAsset &asset : assets) {
        FileItem item;
        // The record name identifies the asset even where two files in a folder share a name and
        // thus a path.
        item.ID = asset.recordName;
        item.IsDir = false;
        item.MimeType = ICloudRemoteAdapter::mimeTypeOf(asset.filename);
        // Written in UTC, in line with the day folders, whose bounds are UTC too.
        item.ModTime = asset.assetDate.toUTC().toString(Qt::ISODateWithMs);
        item.Name = asset.filename;
        item.Path = folder + u'/' + asset.filename;
        item.Size = asset.size;
        item.Remote = remote->remoteName + u':';
        item.remoteItem = remote;
        items.append(item);
    }
    return items;
}

DbResult<QList<FileItem>> filesOrFailure(const DbResult<QList<PhotoAsset>> &assets, const QString &folder,
                                         const std::shared_ptr<const RemoteItem> &remote)
{
    if (!assets)
        return assets.failureAs<QList<FileItem>>();
    return filesIn(assets.value(), folder, remote);
}

} // namespace

QCoro::Task<DbResult<QList<FileItem>>> ICloudRemoteAdapter::listDirectory(QString path) const
{
    // Empty parts are dropped, so "/Albums//Trip/" reads as "Albums" and "Trip", and "/" is the
    // root.
    QStringList segments = path.split(u'/', Qt::SkipEmptyParts);
    if (segments.isEmpty())
        co_return rootFolders(QString());
    bool shared = false;
    QString prefix;
    if (segments.first() == kShared) {
        shared = true;
        prefix = kShared;
        segments.removeFirst();
    }
    if (segments.isEmpty())
        co_return rootFolders(prefix);
    const QString first = segments.takeFirst();
    // Keeps the shared prefix, so that the items' paths lead back to the same library when they
    // are opened.
    const QString base = join(prefix, first);
    if (first == kAllPhotos)
        co_return co_await dateTree(segments, shared, base);
    if (first == kAlbums)
        co_return co_await albums(segments, shared, base);
    if (const auto it = smartFolders().constFind(first); it != smartFolders().cend()) {
        const DbResult<QList<PhotoAsset>> assets = co_await m_cache->queryBySmartFolder(*it, libraryOf(shared));
        co_return filesOrFailure(assets, base, m_remoteItem);
    }
    co_return QList<FileItem>();
}

// The number of segments left picks the level: none lists years, one months, two days, three the
// files of a day. Anything deeper is empty.
QCoro::Task<DbResult<QList<FileItem>>> ICloudRemoteAdapter::dateTree(QStringList rest, bool shared, QString base) const
{
    const LibraryType library = libraryOf(shared);
    if (rest.size() <= 2) {
        // Only a starting value; each branch below replaces it before it is read.
        DbResult<QStringList> names = DbResult<QStringList>::failure(QString());
        if (rest.isEmpty())
            names = co_await m_cache->getDistinctYears(library);
        else if (rest.size() == 1)
            names = co_await m_cache->getDistinctMonths(rest[0], library);
        else
            names = co_await m_cache->getDistinctDays(rest[0], rest[1], library);
        if (!names)
            co_return names.failureAs<QList<FileItem>>();
        // With no segments left, appending the joined rest would leave a trailing slash on the
        // base.
        const QString folder = rest.isEmpty() ? base : base + u'/' + rest.join(u'/');
        QList<FileItem> items;
        for (const QString &name : names.value())
            items.append(folderItem(name, folder + u'/' + name));
        co_return items;
    }
    if (rest.size() > 3)
        co_return QList<FileItem>();
    const auto year = dateNumber(rest[0]);
    const auto month = dateNumber(rest[1]);
    const auto day = dateNumber(rest[2]);
    if (!year || !month || !day)
        co_return QList<FileItem>();
    // Calendar arithmetic: month 13 is January of the next year, day 32 the first of the next month.
    const QDate date = QDate(*year, 1, 1).addMonths(*month - 1).addDays(*day - 1);
    // Year 0 does not exist for QDate and ends here. Overflowing parts do not: 2024/2/30 is
    // February 1 plus 29 days, that is March 1.
    if (!date.isValid())
        co_return QList<FileItem>();
    // A UTC day has no clock change, so 24 hours lead exactly to the next midnight: 2024/3/5 runs
    // from March 5, 00:00 to March 6, 00:00.
    const QDateTime start(date, QTime(0, 0), QTimeZone::utc());
    const QDateTime end = start.addSecs(24 * 3600);
    const DbResult<QList<PhotoAsset>> assets = co_await m_cache->queryByDateRange(start, end, library);
    co_return filesOrFailure(assets, base + u'/' + rest.join(u'/'), m_remoteItem);
}

QCoro::Task<DbResult<QList<FileItem>>> ICloudRemoteAdapter::albums(QStringList rest, bool shared, QString base) const
{
    const LibraryType library = libraryOf(shared);
    // Needed for a single album as well, since the path holds its name and the asset query wants
    // its record name.
    const DbResult<QList<PhotoAlbum>> albums = co_await m_cache->getAlbums(library);
    if (!albums)
        co_return albums.failureAs<QList<FileItem>>();
    if (rest.isEmpty()) {
        QList<FileItem> items;
        for (const PhotoAlbum &album : albums.value())
            items.append(folderItem(album.name, base + u'/' + album.name));
        co_return items;
    }
    // Albums do not nest here: further segments are part of the name, so an album called
    // "Trips/Rome", split at its slash, is found again.
    const QString name = rest.join(u'/');
    for (const PhotoAlbum &album : albums.value()) {
        if (album.name == name) {
            const DbResult<QList<PhotoAsset>> assets = co_await m_cache->queryByAlbum(album.recordName, library);
            // Returns at the first match, so of several albums with one name the first in the
            // cache's order is listed.
            co_return filesOrFailure(assets, base + u'/' + name, m_remoteItem);
        }
    }
    co_return QList<FileItem>();
}
