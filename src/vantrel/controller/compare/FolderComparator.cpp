#include "controller/compare/FolderComparator.h"

#include "controller/rc/API.h"
#include "controller/remotes/FetchRemoteList.h"
#include "model/RemoteItem.h"

#include <QHash>
#include <QSet>

#include <algorithm>

using namespace Qt::Literals::StringLiterals;

namespace {

// The entries of one side in listing order, keyed by id: an entry whose id repeats takes the earlier one's
// place.
QList<const CompactFileItem *> byId(const QList<CompactFileItem> &items)
{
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
    QString name = item.Path;
    const qsizetype at = name.indexOf(root);
    if (at >= 0)
        name.remove(at, root.size());
    if (name.startsWith(u'/'))
        name.remove(0, 1);
    item.Name = name;
    return item;
}

QString childPath(const QString &folder, const QString &name)
{
    return folder.isEmpty() ? name : folder + u"/"_s + name;
}

} // namespace

QCoro::Task<comparewalk::FolderListing> comparewalk::listFolder(QString remote, QString folderPath,
                                                                std::optional<QString> hashType)
{
    FileItem folder;
    folder.IsDir = true;
    folder.Size = -1;
    folder.Path = folderPath;
    folder.Remote = remote;
    if (const auto item = FetchRemoteList::instance().getRemoteItem(remote))
        folder.remoteItem = std::make_shared<const RemoteItem>(*item);
    ListingOptions options;
    options.hashType = hashType;
    ListingResult listed = co_await API::fetchChildFileItemsResult(std::move(folder), false, options);
    FolderListing result;
    result.ok = listed.ok;
    result.items.reserve(listed.items.size());
    for (const FileItem &item : std::as_const(listed.items))
        result.items.append(CompactFileItem::fromFileItem(item, folderPath));
    co_return result;
}

QCoro::Task<comparewalk::LevelListing> comparewalk::listLevel(QString leftRemote, std::optional<QString> leftFolder,
                                                              QString rightRemote, std::optional<QString> rightFolder,
                                                              std::optional<QString> hashType)
{
    // Both requests are sent before either answer is awaited.
    std::optional<QCoro::Task<FolderListing>> left;
    std::optional<QCoro::Task<FolderListing>> right;
    if (leftFolder)
        left.emplace(listFolder(std::move(leftRemote), *leftFolder, hashType));
    if (rightFolder)
        right.emplace(listFolder(std::move(rightRemote), *rightFolder, hashType));
    LevelListing level;
    if (left)
        level.left = co_await std::move(*left);
    if (right)
        level.right = co_await std::move(*right);
    co_return level;
}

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
    m_stack.push_back(Pending { std::nullopt, std::move(leftFolder), std::move(rightFolder) });
}

void CompareWalk::startListing(Pending &pending)
{
    if (pending.listing || m_cancelled)
        return;
    pending.listing = std::make_shared<QCoro::Task<comparewalk::LevelListing>>(
        comparewalk::listLevel(m_srcRemote, pending.left, m_dstRemote, pending.right, m_hashType));
}

void CompareWalk::listAhead()
{
    // The back of the stack is walked next.
    int ahead = 0;
    for (auto pending = m_stack.rbegin(); pending != m_stack.rend() && ahead < kFoldersAhead && !m_cancelled;
         ++pending, ++ahead)
        startListing(*pending);
}

QCoro::Task<std::optional<QList<CompareItem>>> CompareWalk::next()
{
    // The walk keeps itself alive while a listing is under way, whatever its owner does meanwhile.
    const auto self = shared_from_this();
    if (m_running)
        co_return std::nullopt; // one reader at a time
    m_running = true;
    std::optional<QList<CompareItem>> answer;
    while (!answer) {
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
            pending.folderRow.reset();
            m_stack.push_back(std::move(pending));
            // Its contents are listed while the reader handles the row.
            listAhead();
            break;
        }
        if (m_cancelled)
            continue;
        startListing(pending);
        listAhead();
        const comparewalk::LevelListing level = co_await std::move(*pending.listing);
        if (!level.left.ok)
            m_failedListings.append(m_srcRemote + u":"_s + pending.left.value_or(QString()));
        if (!level.right.ok)
            m_failedListings.append(m_dstRemote + u":"_s + pending.right.value_or(QString()));
        if (m_cancelled)
            continue;
        matchLevel(level.left.items, level.right.items, pending, pending.leftUnlisted || !level.left.ok,
                   pending.rightUnlisted || !level.right.ok);
        listAhead();
    }
    m_running = false;
    co_return answer;
}

void CompareWalk::matchLevel(const QList<CompactFileItem> &leftItems, const QList<CompactFileItem> &rightItems,
                             const Pending &level, bool leftUnlisted, bool rightUnlisted)
{
    const std::optional<QString> &leftFolder = level.left;
    const std::optional<QString> &rightFolder = level.right;
    // An entry whose counterpart folder could not be listed is not known to be missing there.
    const auto markUnlisted = [leftUnlisted, rightUnlisted](CompareItem &row) {
        if ((leftUnlisted && !row.fromItem) || (rightUnlisted && !row.toItem)) {
            row.unlisted = true;
            if (!row.isDir)
                row.type.reset();
        }
    };
    const QList<const CompactFileItem *> left = byId(leftItems);
    const QList<const CompactFileItem *> right = byId(rightItems);

    QHash<QString, QList<const CompactFileItem *>> rightFilesByName;
    QSet<QString> leftFileNames;
    rightFilesByName.reserve(right.size());
    leftFileNames.reserve(left.size());
    for (const CompactFileItem *item : right) {
        if (!item->IsDir)
            rightFilesByName[item->Name].append(item);
    }

    QList<CompareItem> rows;
    QStringList leftFolderNames;
    QHash<QString, const CompactFileItem *> leftFolders;
    for (const CompactFileItem *item : left) {
        if (item->IsDir) {
            if (!leftFolders.contains(item->Name))
                leftFolderNames.append(item->Name);
            leftFolders.insert(item->Name, item);
            continue;
        }
        leftFileNames.insert(item->Name);
        const auto sameName = rightFilesByName.constFind(item->Name);
        if (sameName == rightFilesByName.constEnd()) {
            rows.append(CompareItem(*item, std::nullopt));
            continue;
        }
        const auto &candidates = *sameName;
        const auto differing = std::find_if(candidates.begin(), candidates.end(),
                                            [item](const CompactFileItem *other) { return other->Size != item->Size; });
        const auto equalSize = std::find_if(candidates.begin(), candidates.end(),
                                            [item](const CompactFileItem *other) { return other->Size == item->Size; });
        if (differing != candidates.end())
            rows.append(CompareItem(*item, **differing));
        if (equalSize != candidates.end())
            rows.append(CompareItem(*item, **equalSize));
    }

    QStringList rightFolderNames;
    QHash<QString, const CompactFileItem *> rightFolders;
    for (const CompactFileItem *item : right) {
        if (item->IsDir) {
            if (!rightFolders.contains(item->Name))
                rightFolderNames.append(item->Name);
            rightFolders.insert(item->Name, item);
        } else if (!leftFileNames.contains(item->Name)) {
            rows.append(CompareItem(std::nullopt, *item));
        }
    }
    for (CompareItem &row : rows)
        markUnlisted(row);
    if (!rows.isEmpty())
        m_ready = std::move(rows);

    QStringList names = leftFolderNames;
    for (const QString &name : std::as_const(rightFolderNames)) {
        if (!leftFolders.contains(name))
            names.append(name);
    }
    // Pushed in reverse, so that the first name is walked first.
    for (auto name = names.crbegin(); name != names.crend(); ++name) {
        const CompactFileItem *leftFolder_ = leftFolders.value(*name);
        const CompactFileItem *rightFolder_ = rightFolders.value(*name);
        Pending pending;
        std::optional<CompactFileItem> from;
        std::optional<CompactFileItem> to;
        if (leftFolder_) {
            from = withRelativeName(*leftFolder_, m_srcRoot);
            pending.left = childPath(leftFolder.value_or(QString()), *name);
        }
        if (rightFolder_) {
            to = withRelativeName(*rightFolder_, m_dstRoot);
            pending.right = childPath(rightFolder.value_or(QString()), *name);
        }
        pending.folderRow = CompareItem(std::move(from), std::move(to), true);
        markUnlisted(*pending.folderRow);
        pending.leftUnlisted = leftUnlisted && !leftFolder_;
        pending.rightUnlisted = rightUnlisted && !rightFolder_;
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
    for (const auto &weak : m_walks) {
        if (const auto walk = weak.lock())
            walk->cancel();
    }
    m_walks.clear();
}

QCoro::Task<QList<CompactFileItem>> FolderComparator::fetchFileList(QString remote, QString folderPath,
                                                                    std::optional<QString> hashType)
{
    if (m_cancelled)
        co_return {};
    comparewalk::FolderListing listing
        = co_await comparewalk::listFolder(std::move(remote), std::move(folderPath), std::move(hashType));
    co_return std::move(listing.items);
}

std::shared_ptr<CompareWalk> FolderComparator::compareFolders(std::optional<QString> leftFolder,
                                                              std::optional<QString> rightFolder,
                                                              std::optional<QString> hashType)
{
    auto walk = std::make_shared<CompareWalk>(m_srcRemote, m_srcPath, m_dstRemote, m_dstPath, std::move(hashType));
    walk->start(std::move(leftFolder), std::move(rightFolder));
    if (m_cancelled)
        walk->cancel();
    std::erase_if(m_walks, [](const std::weak_ptr<CompareWalk> &weak) { return weak.expired(); });
    m_walks.push_back(walk);
    return walk;
}
