/*
 * Walks a remote folder through rclone's listing call and picks the files a wildcard takes in.
 * listBatchTree turns a path into a folder item, awaits its listing and calls itself for
 * sub-folders; matchWildcard then filters a finished listing without further calls. The listing
 * handed to it has to come from the same base folder, because relative paths are cut by the base's
 * length.
 */
#include "controller/batch/BatchTreeListing.h"
#include "controller/batch/BatchStepOptions.h"
#include "controller/rc/API.h"
#include "util/RemotePath.h"

#include <QDateTime>
#include <QRegularExpression>

using namespace Qt::Literals::StringLiterals;

FileItem batchFolderItem(const QString &fs, const QString &path)
{
    FileItem folder;
    folder.IsDir = true;
    folder.MimeType = u"inode/directory"_s;
    folder.ModTime = QDateTime::currentDateTime().toString(Qt::ISODate);
    folder.Name = path.section(u'/', -1);
    folder.Path = path;
    folder.Size = 0;
    folder.Remote = deleteColonInString(fs);
    return folder;
}

// The strings come by value because the coroutine suspends and could outlive a caller's
// temporaries.
QCoro::Task<ListingResult> listBatchTree(QString fs, QString path, bool recursive)
{
    ListingResult listing = co_await API::fetchChildFileItemsResult(batchFolderItem(fs, path), false);
    if (!listing.ok || !recursive)
        co_return listing;
    ListingResult all { {}, true, {} };
    for (const FileItem &item : std::as_const(listing.items)) {
        all.items.append(item);
        if (!item.IsDir)
            continue;
        const ListingResult below = co_await listBatchTree(fs, item.Path, true);
        if (!below.ok)
            co_return below;
        all.items.append(below.items);
    }
    co_return all;
}

QList<WildcardMatch> matchWildcard(const QList<FileItem> &items, const QString &base, const QString &pattern)
{
    const bool recursive = pattern.contains(u"**"_s);
    const QRegularExpression matcher(batchopts::globToRegexForPath(pattern), QRegularExpression::CaseInsensitiveOption);
    QList<WildcardMatch> matched;
    for (const FileItem &item : items) {
        if (item.IsDir)
            continue;
        QString text = item.Name;
        if (recursive) {
            // Base "docs" cuts "docs/a/b.txt" to "/a/b.txt", then "a/b.txt"; an empty base keeps
            // the whole path.
            text = item.Path.mid(base.size());
            if (text.startsWith(u'/'))
                text.remove(0, 1);
        }
        if (matcher.match(text).hasMatch())
            matched.append({ item, text });
    }
    return matched;
}
