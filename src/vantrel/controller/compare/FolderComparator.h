#pragma once

#include "model/CompareItem.h"

#include <QElapsedTimer>
#include <QHash>
#include <QList>
#include <QString>

#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

#include <qcoro/qcorotask.h>

class FolderComparator;

namespace comparewalk {

// The entries of a listed subtree, by the path of the folder holding them (as rclone writes a folder
// entry's path). A level read from it is taken out, so that it is held once.
using SubtreeEntries = std::unordered_map<QString, QList<CompactFileItem>>;

// One folder's listing as compact entries; ok is false when the listing failed after its retries.
struct FolderListing
{
    QList<CompactFileItem> items;
    bool ok = true;
    // Listed with the whole subtree below it: the entries of its subfolders.
    std::shared_ptr<SubtreeEntries> subtree;
    // Its subtree could not be listed at once: its subfolders are listed one level at a time.
    bool byLevel = false;
    // The files (not folders) the listing holds, those of its subtree included.
    qint64 files = 0;
};

QCoro::Task<FolderListing> listFolder(QString remote, QString folderPath, std::optional<QString> hashType);

// The folder with the whole subtree below it in one listing, whose folder entry has the path entryPath;
// should that fail, the folder alone with its retries (byLevel set).
QCoro::Task<FolderListing> listSubtree(QString remote, QString folderPath, QString entryPath,
                                       std::optional<QString> hashType);

// What one side of a level needs: no folder, the folder alone, or the folder with its subtree.
struct SideRequest
{
    std::optional<QString> folder;
    QString entryPath;
    bool recursive = false;
};

// Both sides of one level; a side without a folder is an empty listing.
struct LevelListing
{
    FolderListing left;
    FolderListing right;
};

// Lists both sides of a level at once. It touches no walk, so a walk may drop it while it runs.
QCoro::Task<LevelListing> listLevel(QString leftRemote, SideRequest left, QString rightRemote, SideRequest right,
                                    std::optional<QString> hashType);

} // namespace comparewalk

// One walk over two folder trees: a pull-driven stream of row lists. Each next() answers the next list of
// rows, or nothing when the walk is over. Within a level the file rows come first as one list, then each
// folder row as a list of its own, followed by that folder's whole subtree (depth first).
//
// rclone lists a subtree in one request for much less work than folder by folder: the compared folders
// themselves are listed alone, each of their subfolders with its whole subtree, whose levels are then read
// from that listing. A subtree that cannot be listed at once is listed one level at a time, so that the
// folders that fail are known. Both sides are listed at once, and the listings next in walking order are
// asked for while the reader handles the rows, at most kFoldersAhead of them at a time (listed or under
// way, not yet read), kSubtreesAhead of them subtree listings, which also bounds what the walk holds. The
// rows come in the same order as when listing one folder after the other.
//
// Once cancelled, a walk asks rclone for nothing further: listings already sent may finish, the level in
// hand and the folder rows still pending are still answered (with empty subtrees). Every walk has its own
// cancel flag, so cancelling an old walk and starting a new one never mix. UI thread only; keep the walk
// alive while next() runs.
class CompareWalk : public std::enable_shared_from_this<CompareWalk>
{
public:
    CompareWalk(QString srcRemote, QString srcRoot, QString dstRemote, QString dstRoot,
                std::optional<QString> hashType);

    // Sets the two folders to walk; called once, before the first next().
    void start(std::optional<QString> leftFolder, std::optional<QString> rightFolder);
    QCoro::Task<std::optional<QList<CompareItem>>> next();

    // Listings asked for ahead of the reader at most; of them, subtree listings, which are large.
    static constexpr int kFoldersAhead = 8;
    static constexpr int kSubtreesAhead = 4;

    void cancel() { m_cancelled = true; }
    // Folders whose listing failed after its retries, as "remote:folder". The entries across from such a
    // folder, and the subtrees of its subfolders, come as rows marked unlisted, without a verdict.
    const QStringList &failedListings() const { return m_failedListings; }
    // The files (not folders) of both sides in the listings received so far: once the walk is over, every
    // file of both trees that could be listed, as rclone's size query would count them.
    qint64 listedFiles() const { return m_listedFiles; }
    // What the walk is waiting for, for a report of a walk that does not end: the level whose listing
    // next() awaits and the listings asked for ahead that are not back, each with how long ago it was asked
    // for (its folders as "remote:folder").
    QString waitingFor() const;

private:
    struct Side
    {
        std::optional<QString> folder;
        // The folder's entry path as rclone wrote it: its key in an ancestor's subtree listing.
        QString entryPath;
        // Listed with an ancestor: the level is read from there.
        std::shared_ptr<comparewalk::SubtreeEntries> subtree;
        // Listed with its whole subtree (not the compared folder itself, nor below a subtree that failed).
        bool recursive = false;
        // A subtree listing failed at or above it: its subfolders are listed one level at a time.
        bool byLevel = false;
        // That side lies under a folder that could not be listed: its contents are unknown, not absent.
        bool unlisted = false;

        bool needsListing() const { return folder && !subtree; }
    };

    struct Pending
    {
        std::optional<CompareItem> folderRow;
        Side left;
        Side right;
        // The level's listing once it has been asked for, and since when.
        std::shared_ptr<QCoro::Task<comparewalk::LevelListing>> listing;
        QElapsedTimer askedFor;

        bool needsListing() const { return left.needsListing() || right.needsListing(); }
        bool listsSubtree() const
        {
            return (left.needsListing() && left.recursive) || (right.needsListing() && right.recursive);
        }
    };

    // Asks for the level's listing unless it already has been, or needs none.
    void startListing(Pending &pending);
    // Starts the listings next in walking order, up to kFoldersAhead.
    void listAhead();
    // The level's entries of one side from its subtree listing.
    static comparewalk::FolderListing takeFromSubtree(const Side &side);
    // Matches one level's entries: queues the file rows and pushes the folders to walk. A side that is
    // unlisted makes the other side's rows unlisted.
    void matchLevel(const comparewalk::LevelListing &listing, const Pending &level, bool leftUnlisted,
                    bool rightUnlisted);

    QString m_srcRemote;
    QString m_srcRoot;
    QString m_dstRemote;
    QString m_dstRoot;
    std::optional<QString> m_hashType;
    bool m_cancelled = false;
    bool m_running = false;
    std::vector<Pending> m_stack;
    std::optional<QList<CompareItem>> m_ready;
    // The level next() awaits the listing of, out of the stack meanwhile.
    const Pending *m_awaited = nullptr;
    QStringList m_failedListings;
    qint64 m_listedFiles = 0;
};

// Compares two folders of two remotes by name, size and, when a hash type is given, hash: the walk over
// both trees with rclone's folder listing. The two root paths make the relative names of folder rows.
// UI thread only.
class FolderComparator
{
public:
    FolderComparator(QString srcRemote, QString srcPath, QString dstRemote, QString dstPath);

    void setRemote(QString srcRemote, QString dstRemote);
    void setFolderPath(QString srcPath, QString dstPath);

    const QString &srcRemote() const { return m_srcRemote; }
    const QString &srcPath() const { return m_srcPath; }
    const QString &dstRemote() const { return m_dstRemote; }
    const QString &dstPath() const { return m_dstPath; }

    // Seen by tests: the cancel of every walk at once, which nothing shows until their rows stop
    // Setting it cancels every walk this comparator has made; clearing it lets new walks run and never
    // revives a cancelled one.
    void setCancelled(bool cancelled);

    // A new walk over the two folders (either absent for a side without such a folder); cancelled at
    // once when the comparator is.
    std::shared_ptr<CompareWalk> compareFolders(std::optional<QString> leftFolder, std::optional<QString> rightFolder,
                                                std::optional<QString> hashType);

private:
    QString m_srcRemote;
    QString m_srcPath;
    QString m_dstRemote;
    QString m_dstPath;
    bool m_cancelled = false;
    std::vector<std::weak_ptr<CompareWalk>> m_walks;
};
