/*
 * Walks two folder trees side by side and turns them into rows of matching, differing and
 * one-sided entries, on demand. FolderComparator makes a walk and hands it to the caller, keeping
 * a weak pointer for cancelling. The walk holds a stack of pending levels: next() pops one, waits
 * for its listing or takes it from an ancestor's subtree listing, and has matchLevel() queue the
 * file rows and push the subfolders. The functions of comparewalk do the requests and take copies
 * of their arguments, so they don't depend on the walk. Call start() before the first next(), and
 * await each next() before calling it again.
 */
#include "controller/compare/FolderComparator.h"

#include "controller/rc/API.h"
#include "controller/rc/ApiRequest.h"
#include "controller/remotes/FetchRemoteList.h"
#include "model/RemoteItem.h"

#include <QHash>
#include <QScopeGuard>
#include <QSet>
#include <QtConcurrent/QtConcurrentRun>

#include <qcoro/qcorofuture.h>

#include <algorithm>

using namespace Qt::Literals::StringLiterals;

namespace {

// The entries of one side in listing order, keyed by id: an entry whose id repeats takes the earlier one's
// place.
QList<const CompactFileItem *> byId(const QList<CompactFileItem> &items)
{
    // Maps an id to its index in the ordered list, so a repeat overwrites that slot: ids a, b, a
    // give two entries, the third item and then the second. The result points into items, which
    // must stay alive and unchanged while it is used.
    QHash<QString, qsizetype> position;
    position.reserve(items.size());
    QList<const CompactFileItem *> ordered;
    ordered.reserve(items.size());
    for (const CompactFileItem &item : items) {
        const auto found = position.constFind(item.ID);
        if (found != position.constEnd()) {
            ordered[*found] = &item;
        } else {
            position.insert(item.ID, ordered.size());
            ordered.append(&item);
        }
    }
    return ordered;
}

// The entry with its name made relative to the compared root: the path without the first occurrence of
// the root, then without one leading "/".
CompactFileItem withRelativeName(CompactFileItem item, const QString &root)
{
    // With the root "a/b", the path "a/b/c/d" becomes "/c/d" and then "c/d". An empty root is
    // found at 0 and removes nothing. The item is a by-value copy, so the listing's own entry
    // keeps its plain name, which the matching relies on.
    QString name = item.Path;
    const qsizetype at = name.indexOf(root);
    if (at >= 0)
        name.remove(at, root.size());
    if (name.startsWith(u'/'))
        name.remove(0, 1);
    item.Name = name;
    return item;
}

// An empty folder must not yield a leading "/": "" and "x" give "x", while "a" and "x" give "a/x".
QString childPath(const QString &folder, const QString &name)
{
    return folder.isEmpty() ? name : folder + u"/"_s + name;
}

} // namespace

namespace {

// Makes up a folder entry for the listing request from a remote name and a path alone. When the
// remote list has no such remote, remoteItem stays as constructed.
FileItem comparedFolderItem(const QString &remote, const QString &folderPath)
{
    FileItem folder;
    folder.IsDir = true;
    folder.Size = -1;
    folder.Path = folderPath;
    folder.Remote = remote;
    if (const auto item = FetchRemoteList::instance().getRemoteItem(remote))
        folder.remoteItem = std::make_shared<const RemoteItem>(*item);
    return folder;
}

// A recursive listing as the listing of its folder (whose entry has the path entryPath) with the entries
// below it grouped by folder; nothing when an entry lies in no folder of the listing, which would leave it
// unread.
std::optional<comparewalk::FolderListing> groupSubtree(const QList<FileItem> &items, const QString &folderPath,
                                                       const QString &entryPath)
{
    // Held by a shared pointer because each level below reads from the same map and takes its own
    // group out of it.
    auto subtree = std::make_shared<comparewalk::SubtreeEntries>();
    // The views point into the paths of items, which therefore has to outlive this set.
    QSet<QStringView> folders;
    // Entries of one folder mostly come together: the last folder's text and group are kept at hand.
    QString parent;
    // Stays valid while further groups are added: an unordered_map may rehash, but its elements do
    // not move.
    QList<CompactFileItem> *group = nullptr;
    // Needed for entries without a "/": their parent is empty, just as the initial text is, so the
    // comparison alone would leave group null for the first of them.
    bool first = true;
    qint64 files = 0;
    for (const FileItem &item : items) {
        // "a/b/c.txt" belongs to the group "a/b"; a path without a slash belongs to the group with
        // the empty key.
        const qsizetype slash = item.Path.lastIndexOf(u'/');
        const QStringView parentView = slash < 0 ? QStringView() : QStringView(item.Path).first(slash);
        if (first || parentView != parent) {
            first = false;
            parent = parentView.toString();
            group = &(*subtree)[parent];
        }
        if (item.IsDir)
            folders.insert(QStringView(item.Path));
        else
            ++files;
        group->append(CompactFileItem::fromFileItem(item, parent));
    }
    // Checked only after the loop, since a folder's own entry may come later than the entries
    // inside it. Without the check, a group whose folder has no entry would never be reached by
    // the walk, and its files would be missing from the rows without notice.
    for (const auto &folderGroup : *subtree) {
        if (folderGroup.first != entryPath && !folders.contains(QStringView(folderGroup.first)))
            return std::nullopt;
    }
    comparewalk::FolderListing listing;
    // The folder's own entries become the level's items and leave the map, so the map keeps just
    // the deeper levels. An empty folder has no group here and gives an empty listing that still
    // counts as ok.
    if (const auto own = subtree->find(entryPath); own != subtree->end()) {
        listing.items = std::move(own->second);
        subtree->erase(own);
    }
    // The entries were grouped under the path as written in the listing, entryPath; from here on
    // they carry the path the walk uses for the folder.
    for (CompactFileItem &item : listing.items)
        item.ParentPath = folderPath;
    listing.subtree = std::move(subtree);
    listing.files = files;
    return listing;
}

} // namespace

// The parameters are values because the coroutine goes on after the caller's arguments are gone. A
// failed request is not thrown or hidden: ok is passed on, with whatever items the answer held.
QCoro::Task<comparewalk::FolderListing> comparewalk::listFolder(QString remote, QString folderPath,
                                                                std::optional<QString> hashType)
{
    ListingOptions options;
    options.hashType = hashType;
    ListingResult listed
        = co_await API::fetchChildFileItemsResult(comparedFolderItem(remote, folderPath), false, options);
    FolderListing result;
    result.ok = listed.ok;
    result.items.reserve(listed.items.size());
    for (const FileItem &item : std::as_const(listed.items)) {
        result.items.append(CompactFileItem::fromFileItem(item, folderPath));
        if (!item.IsDir)
            ++result.files;
    }
    co_return result;
}

QCoro::Task<comparewalk::FolderListing> comparewalk::listSubtree(QString remote, QString folderPath, QString entryPath,
                                                                 std::optional<QString> hashType)
{
    ListingOptions options;
    options.hashType = hashType;
    options.recurse = true;
    // Not retried, nor logged: the levels are then listed one at a time, each with its retries, and a
    // folder that fails so is reported.
    options.maxRetries = 1;
    options.logFailure = false;
    ListingResult listed
        = co_await API::fetchChildFileItemsResult(comparedFolderItem(remote, folderPath), false, options);
    if (listed.ok) {
        // A subtree listing can be large, so it is grouped on a pool thread while the caller's
        // thread stays free. The lambda owns the items, which also keeps the path views inside
        // groupSubtree() valid.
        QFuture<std::optional<FolderListing>> grouping
            = QtConcurrent::run(&ApiRequest::decodingPool(), [items = std::move(listed.items), folderPath, entryPath] {
                  return groupSubtree(items, folderPath, entryPath);
              });
        std::optional<FolderListing> grouped = co_await grouping;
        // A listing that could not be grouped falls through to the same fallback as a failed
        // request.
        if (grouped)
            co_return std::move(*grouped);
    }
    FolderListing alone = co_await listFolder(std::move(remote), std::move(folderPath), std::move(hashType));
    // Set even when listing the folder alone succeeds: it tells childSide() not to try subtree
    // listings for the folders below. Whether the folder itself could be read is told by ok.
    alone.byLevel = true;
    co_return alone;
}

QCoro::Task<comparewalk::LevelListing> comparewalk::listLevel(QString leftRemote, SideRequest left, QString rightRemote,
                                                              SideRequest right, std::optional<QString> hashType)
{
    // A plain function that returns a task, not a coroutine itself: its reference to hashType is
    // used only during the call, and the started task holds its own copies.
    const auto list = [&hashType](QString remote, const SideRequest &side) {
        return side.recursive ? listSubtree(std::move(remote), *side.folder, side.entryPath, hashType)
                              : listFolder(std::move(remote), *side.folder, hashType);
    };
    // Both requests are sent before either answer is awaited.
    std::optional<QCoro::Task<FolderListing>> leftListing;
    std::optional<QCoro::Task<FolderListing>> rightListing;
    if (left.folder)
        leftListing.emplace(list(std::move(leftRemote), left));
    if (right.folder)
        rightListing.emplace(list(std::move(rightRemote), right));
    // A side without a folder keeps the default listing, which is empty and ok, so it is not taken
    // for a failure. Awaiting left before right costs nothing, as both are already under way.
    LevelListing level;
    if (leftListing)
        level.left = co_await std::move(*leftListing);
    if (rightListing)
        level.right = co_await std::move(*rightListing);
    co_return level;
}

// Create it through std::make_shared: next() calls shared_from_this(), which throws when no shared
// pointer owns the walk.
CompareWalk::CompareWalk(QString srcRemote, QString srcRoot, QString dstRemote, QString dstRoot,
                         std::optional<QString> hashType)
    : m_srcRemote(std::move(srcRemote))
    , m_srcRoot(std::move(srcRoot))
    , m_dstRemote(std::move(dstRemote))
    , m_dstRoot(std::move(dstRoot))
    , m_hashType(std::move(hashType))
{
}

void CompareWalk::start(std::optional<QString> leftFolder, std::optional<QString> rightFolder)
{
    m_stack.clear();
    // The root has no folder row, so the first next() goes straight to its contents. Its sides
    // keep recursive false, hence the compared folders are listed alone. With both folders absent
    // there is nothing to list or match, and next() answers nothing.
    Pending root;
    root.left.folder = std::move(leftFolder);
    root.right.folder = std::move(rightFolder);
    m_stack.push_back(std::move(root));
}

void CompareWalk::startListing(Pending &pending)
{
    // May be called repeatedly for the same level: listAhead() passes over levels already asked
    // for, and next() calls it again for the level it is about to read.
    if (pending.listing || m_cancelled || !pending.needsListing())
        return;
    // A side that is read from a subtree listing is sent as a request without a folder, so only
    // the other side costs a request.
    const auto request = [](const Side &side) {
        comparewalk::SideRequest wanted;
        if (side.needsListing()) {
            wanted.folder = side.folder;
            wanted.entryPath = side.entryPath;
            wanted.recursive = side.recursive;
        }
        return wanted;
    };
    pending.listing = std::make_shared<QCoro::Task<comparewalk::LevelListing>>(
        comparewalk::listLevel(m_srcRemote, request(pending.left), m_dstRemote, request(pending.right), m_hashType));
    pending.askedFor.start();
}

QString CompareWalk::waitingFor() const
{
    // Gives, for example, "a:x (with its subtree) and b:x (with its subtree), asked for 1200 ms
    // ago". Sides that need no request are left out.
    const auto describe = [this](const Pending &pending) {
        QStringList sides;
        const auto side = [&sides](const QString &remote, const Side &listed) {
            if (listed.needsListing())
                sides << remote + u":"_s + *listed.folder + (listed.recursive ? u" (with its subtree)"_s : QString());
        };
        side(m_srcRemote, pending.left);
        side(m_dstRemote, pending.right);
        const QString age = pending.askedFor.isValid()
            ? u"asked for "_s + QString::number(pending.askedFor.elapsed()) + u" ms ago"_s
            : u"not asked for"_s;
        return sides.join(u" and "_s) + u", "_s + age;
    };
    QStringList parts;
    if (m_cancelled)
        parts << u"cancelled"_s;
    if (m_awaited)
        parts << u"awaiting the listing of "_s + describe(*m_awaited);
    else
        parts << (m_running ? u"reading a level"_s : u"idle between rows"_s);
    for (const Pending &pending : m_stack) {
        if (pending.listing && !pending.listing->isReady())
            parts << u"ahead: "_s + describe(pending);
    }
    // The awaited level has been popped, so it is not in this count.
    parts << QString::number(m_stack.size()) + u" levels left"_s;
    return parts.join(u"; "_s);
}

void CompareWalk::listAhead()
{
    // The back of the stack is walked next; levels read from a subtree listing need no request.
    int ahead = 0;
    // Levels already asked for are counted as well, although startListing() does nothing for them.
    // That makes the limits bound everything outstanding on the stack, not just what one call
    // adds. The level next() has popped comes on top.
    int subtrees = 0;
    for (auto pending = m_stack.rbegin(); pending != m_stack.rend() && ahead < kFoldersAhead && !m_cancelled;
         ++pending) {
        if (!pending->needsListing())
            continue;
        // The first four subtree levels see 0 to 3 and pass; the fifth sees 4 and ends the loop.
        // It stops instead of skipping, so that no level is asked for before one that is walked
        // earlier.
        if (pending->listsSubtree() && subtrees++ >= kSubtreesAhead)
            break;
        startListing(*pending);
        ++ahead;
    }
}

// Replaces a request for a level whose ancestor was listed recursively. A missing key means the
// folder has no entries, so the answer is an empty listing that is ok. files stays 0, because the
// whole subtree was counted when its listing arrived.
comparewalk::FolderListing CompareWalk::takeFromSubtree(const Side &side)
{
    comparewalk::FolderListing listing;
    if (const auto found = side.subtree->find(side.entryPath); found != side.subtree->end()) {
        listing.items = std::move(found->second);
        side.subtree->erase(found);
    }
    for (CompactFileItem &item : listing.items)
        item.ParentPath = *side.folder;
    // Handed on so that the subfolders of this level read from the same map.
    listing.subtree = side.subtree;
    return listing;
}

QCoro::Task<std::optional<QList<CompareItem>>> CompareWalk::next()
{
    // The walk keeps itself alive while a listing is under way, whatever its owner does meanwhile.
    const auto self = shared_from_this();
    // A second call while one is waiting gets the same answer as the end of the walk, so callers
    // must not overlap their calls.
    if (m_running)
        co_return std::nullopt; // one reader at a time
    m_running = true;
    std::optional<QList<CompareItem>> answer;
    while (!answer) {
        // File rows queued by matchLevel() go out before the stack is touched, which puts a
        // level's files ahead of its subfolders.
        if (m_ready) {
            answer = std::move(m_ready);
            m_ready.reset();
            break;
        }
        if (m_stack.empty())
            break;
        Pending pending = std::move(m_stack.back());
        m_stack.pop_back();
        if (pending.folderRow) {
            // The folder row goes out first; its contents are listed only when the reader asks again.
            answer = QList<CompareItem> { std::move(*pending.folderRow) };
            // Moving the row out leaves the optional engaged; without the reset the same level
            // would answer its row again instead of its contents. Pushed back on top, it is the
            // next level to be popped.
            pending.folderRow.reset();
            m_stack.push_back(std::move(pending));
            // Its contents are listed while the reader handles the row.
            listAhead();
            break;
        }
        // Tested after the folder row, so a cancelled walk still hands out the rows on the stack
        // but drops each level's contents, until the stack is empty.
        if (m_cancelled)
            continue;
        comparewalk::LevelListing level;
        if (pending.needsListing()) {
            // Does nothing when the level was already asked for ahead. Otherwise its own request
            // goes out first and those of the following levels right after, before the wait
            // begins.
            startListing(pending);
            listAhead();
            {
                // Named while it is awaited, and forgotten however the wait ends.
                m_awaited = &pending;
                const auto forget = qScopeGuard([this] { m_awaited = nullptr; });
                // The listing is set here: the walk was not cancelled at the check above, and
                // nothing has suspended since.
                level = co_await std::move(*pending.listing);
            }
            // Counted and checked for failures before the cancel test, so a listing that arrives
            // after a cancel still shows in the totals. Levels read from a subtree skip this block
            // and are not counted twice.
            m_listedFiles += level.left.files + level.right.files;
            if (!level.left.ok)
                m_failedListings.append(m_srcRemote + u":"_s + pending.left.folder.value_or(QString()));
            if (!level.right.ok)
                m_failedListings.append(m_dstRemote + u":"_s + pending.right.folder.value_or(QString()));
            if (m_cancelled)
                continue;
        }
        // The two sides can differ: when only the right subtree listing failed, the right level
        // was just requested while the left one comes from its map. The request left that side
        // empty, and it is filled in here.
        if (pending.left.subtree)
            level.left = takeFromSubtree(pending.left);
        if (pending.right.subtree)
            level.right = takeFromSubtree(pending.right);
        // Besides a listing that failed just now, a side is unlisted when the flag was handed down
        // from a level above.
        matchLevel(level, pending, pending.left.unlisted || !level.left.ok, pending.right.unlisted || !level.right.ok);
        listAhead();
    }
    m_running = false;
    co_return answer;
}

void CompareWalk::matchLevel(const comparewalk::LevelListing &listing, const Pending &level, bool leftUnlisted,
                             bool rightUnlisted)
{
    const QList<CompactFileItem> &leftItems = listing.left.items;
    const QList<CompactFileItem> &rightItems = listing.right.items;
    // An entry whose counterpart folder could not be listed is not known to be missing there.
    const auto markUnlisted = [leftUnlisted, rightUnlisted](CompareItem &row) {
        if ((leftUnlisted && !row.fromItem) || (rightUnlisted && !row.toItem)) {
            row.unlisted = true;
            if (!row.isDir)
                row.type.reset();
        }
    };
    // Both lists point into the entries of listing, which must not change until the rows and
    // pending levels below have been built.
    const QList<const CompactFileItem *> left = byId(leftItems);
    const QList<const CompactFileItem *> right = byId(rightItems);

    // The right side's files by name, each name's files in listing order: the hash holds the first (its
    // position plus one), the others follow it in a chain (names repeat only where ids differ). The keys
    // are views into the entries' names, which outlive the matching.
    QHash<QStringView, qsizetype> rightFilesByName;
    rightFilesByName.reserve(right.size());
    QList<qsizetype> nextSameName(right.size(), -1);
    for (qsizetype at = 0; at < right.size(); ++at) {
        if (right[at]->IsDir)
            continue;
        // A new key starts at 0, which is why positions are stored plus one. For right files a, b,
        // a at 0, 1, 2 the hash holds a = 1 and b = 2, and nextSameName[0] is 2.
        qsizetype &first = rightFilesByName[QStringView(right[at]->Name)];
        if (first == 0) {
            first = at + 1;
            continue;
        }
        qsizetype last = first - 1;
        while (nextSameName[last] >= 0)
            last = nextSameName[last];
        nextSameName[last] = at;
    }
    // The right files whose name a left file has.
    QList<bool> nameOnLeft(right.size(), false);

    QList<CompareItem> rows;
    rows.reserve(left.size() + right.size());
    QStringList leftFolderNames;
    QHash<QString, const CompactFileItem *> leftFolders;
    for (const CompactFileItem *item : left) {
        if (item->IsDir) {
            // A repeated folder name keeps its first place in the order, while the hash takes the
            // last entry of that name, so each name yields one folder row.
            if (!leftFolders.contains(item->Name))
                leftFolderNames.append(item->Name);
            leftFolders.insert(item->Name, item);
            continue;
        }
        const auto sameName = rightFilesByName.constFind(QStringView(item->Name));
        if (sameName == rightFilesByName.constEnd()) {
            rows.append(CompareItem(*item, std::nullopt));
            continue;
        }
        // Of the files of that name, the first of another size and the first of the same size.
        const CompactFileItem *differing = nullptr;
        const CompactFileItem *equalSize = nullptr;
        // Every right file of this name is marked, including those that get no row, so that none
        // of them appears below as present on the right only.
        for (qsizetype at = *sameName - 1; at >= 0; at = nextSameName[at]) {
            nameOnLeft[at] = true;
            const CompactFileItem *other = right[at];
            if (other->Size != item->Size) {
                if (!differing)
                    differing = other;
            } else if (!equalSize) {
                equalSize = other;
            }
        }
        // Up to two rows come from one left file. With a left size of 10 and right sizes 10, 12
        // and 12, it is paired with the first 12 and then with the 10; the second 12 gets no row.
        if (differing)
            rows.append(CompareItem(*item, *differing));
        if (equalSize)
            rows.append(CompareItem(*item, *equalSize));
    }

    QStringList rightFolderNames;
    QHash<QString, const CompactFileItem *> rightFolders;
    for (qsizetype at = 0; at < right.size(); ++at) {
        const CompactFileItem *item = right[at];
        if (item->IsDir) {
            if (!rightFolders.contains(item->Name))
                rightFolderNames.append(item->Name);
            rightFolders.insert(item->Name, item);
        } else if (!nameOnLeft[at]) {
            rows.append(CompareItem(std::nullopt, *item));
        }
    }
    for (CompareItem &row : rows)
        markUnlisted(row);
    // A level without files leaves m_ready unset, so next() carries on to the next level and does
    // not answer an empty list.
    if (!rows.isEmpty())
        m_ready = std::move(rows);

    // Left names in their order, then those found only on the right: left a, c and right b, c give
    // a, c, b.
    QStringList names = leftFolderNames;
    for (const QString &name : std::as_const(rightFolderNames)) {
        if (!leftFolders.contains(name))
            names.append(name);
    }
    // A subfolder is read from the subtree listing this level came from, or listed with its own subtree,
    // or (below a subtree that could not be listed at once) listed alone.
    const auto childSide = [](const Side &parent, const comparewalk::FolderListing &parentListing,
                              const CompactFileItem *entry, const QString &name) {
        // The request path is built from the walk's own folder path, while entryPath keeps the
        // path as listed, because the subtree map is keyed by it.
        Side side;
        side.folder = childPath(parent.folder.value_or(QString()), name);
        side.entryPath = entry->Path;
        side.subtree = parentListing.subtree;
        side.byLevel = parent.byLevel || parentListing.byLevel;
        // Below the compared folder, listed alone without a failure, this is true. It is false
        // where a subtree map is at hand, and also below a failed subtree, where byLevel is
        // inherited all the way down.
        side.recursive = !side.subtree && !side.byLevel;
        return side;
    };
    // Pushed in reverse, so that the first name is walked first.
    for (auto name = names.crbegin(); name != names.crend(); ++name) {
        // Null when that side has no such folder. Its Side then keeps no folder, needs no request
        // and matches as empty, so all entries below come out as one-sided.
        const CompactFileItem *leftFolder_ = leftFolders.value(*name);
        const CompactFileItem *rightFolder_ = rightFolders.value(*name);
        Pending pending;
        std::optional<CompactFileItem> from;
        std::optional<CompactFileItem> to;
        if (leftFolder_) {
            from = withRelativeName(*leftFolder_, m_srcRoot);
            pending.left = childSide(level.left, listing.left, leftFolder_, *name);
        }
        if (rightFolder_) {
            to = withRelativeName(*rightFolder_, m_dstRoot);
            pending.right = childSide(level.right, listing.right, rightFolder_, *name);
        }
        pending.folderRow = CompareItem(std::move(from), std::move(to), true);
        markUnlisted(*pending.folderRow);
        // Handed down only where this side has no entry for the folder: one that does is listed
        // itself and is judged by that result.
        pending.left.unlisted = leftUnlisted && !leftFolder_;
        pending.right.unlisted = rightUnlisted && !rightFolder_;
        m_stack.push_back(std::move(pending));
    }
}

FolderComparator::FolderComparator(QString srcRemote, QString srcPath, QString dstRemote, QString dstPath)
    : m_srcRemote(std::move(srcRemote))
    , m_srcPath(std::move(srcPath))
    , m_dstRemote(std::move(dstRemote))
    , m_dstPath(std::move(dstPath))
{
}

// Walks copy the remotes and paths when they are made, so a change here or in setFolderPath()
// affects later walks only.
void FolderComparator::setRemote(QString srcRemote, QString dstRemote)
{
    m_srcRemote = std::move(srcRemote);
    m_dstRemote = std::move(dstRemote);
}

void FolderComparator::setFolderPath(QString srcPath, QString dstPath)
{
    m_srcPath = std::move(srcPath);
    m_dstPath = std::move(dstPath);
}

void FolderComparator::setCancelled(bool cancelled)
{
    m_cancelled = cancelled;
    if (!cancelled)
        return;
    // Expired walks are passed over. The list can be emptied afterwards because cancelling a walk
    // is final, and clearing the flag returns above without touching any walk.
    for (const auto &weak : m_walks) {
        if (const auto walk = weak.lock())
            walk->cancel();
    }
    m_walks.clear();
}

std::shared_ptr<CompareWalk> FolderComparator::compareFolders(std::optional<QString> leftFolder,
                                                              std::optional<QString> rightFolder,
                                                              std::optional<QString> hashType)
{
    // The stored paths serve as roots for the relative names, whereas the folders to walk are the
    // arguments, which may lie below those roots.
    auto walk = std::make_shared<CompareWalk>(m_srcRemote, m_srcPath, m_dstRemote, m_dstPath, std::move(hashType));
    walk->start(std::move(leftFolder), std::move(rightFolder));
    // A walk cancelled here drops its root level on the first next() and answers nothing, without
    // sending a request.
    if (m_cancelled)
        walk->cancel();
    // Drops the entries of walks that no longer exist, so the list does not grow with each
    // comparison. Only weak pointers are kept: the caller owns the walk, and it ends when the last
    // owner lets go.
    std::erase_if(m_walks, [](const std::weak_ptr<CompareWalk> &weak) { return weak.expired(); });
    m_walks.push_back(walk);
    return walk;
}
