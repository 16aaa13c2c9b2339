#pragma once

#include "controller/compare/FolderComparator.h"
#include "model/CompareItem.h"
#include "util/MemoryTuning.h"
#include "util/RcloneFilter.h"

#include <QElapsedTimer>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPair>
#include <QString>

#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

class AppLocalizations;
struct RemoteItem;

// Why a comparison did not run.
enum class CompareFailureKind {
    none,
    // The same remote and path on both sides.
    sameFolder,
    // A remote name that the remote list cannot resolve; detail holds the name.
    remoteNotFound,
    // A ticked exclusion pattern that the filter refuses; detail holds the filter's message.
    badFilterRule,
    // The window was opened without a folder for that side (a panel without a tab): nothing is listed
    // until one is chosen, least of all the root the empty path would name.
    noLeftFolder,
    noRightFolder,
};

struct CompareFailure
{
    CompareFailureKind kind = CompareFailureKind::none;
    QString detail;

    bool operator==(const CompareFailure &) const = default;
};

// What the end of a comparison reports.
struct CompareSummary
{
    qint64 leftOnly = 0;
    qint64 rightOnly = 0;
    qint64 different = 0;
    qint64 identical = 0;
    // The hash the files were compared by; none: equal name and size counted as identical.
    std::optional<QString> hashType;
    qint64 excluded = 0;
    bool stopped = false;
    // Stored exclusion texts that could not be read (the rules loaded before were used).
    int unreadableRules = 0;
    // Folders that could not be listed ("remote:folder"); the rows across from them are marked unlisted
    // and counted neither as one-sided nor as changed.
    QStringList failedListings;
};

// One side of a comparison: its remote (without the trailing colon) and folder path.
struct CompareSide
{
    std::optional<QString> remote;
    QString path;

    bool operator==(const CompareSide &) const = default;
};

// The display toggles that decide a new row's visible flag.
struct CompareDisplayToggles
{
    bool isShowCopyToRight = false;
    bool isShowCopyToLeft = false;
    bool isShowEqual = false;
    bool isShowNotEqual = false;
    bool isShowError = false;
};

// One comparison of two folders from start to end, apart from any dialog: the checks before it starts, the
// file total that feeds the progress display (counted from the walk's listings), the choice of hash, the exclusion
// rules, the rows and their counters as the walk hands them over, stopping, and the end (folder lists, summary,
// extension statistics). The compare dialog owns one and shows its state.
//
// Every start makes a walk of its own: a comparison still waiting for a listing after Stop ends without
// touching the rows of the next one. Destroying the controller leaves a running walk at its next list.
// UI thread only.
class FolderCompareController : public QObject
{
    Q_OBJECT

public:
    // The tab information as the compare dialog is opened with it: trailing colons dropped; an empty
    // right remote compares two paths of the left remote. A side given neither a remote nor a path (a
    // panel without a tab), and a left side without a remote, have no folder until one is set.
    FolderCompareController(const QString &leftRemoteName, QString leftPath, const QString &rightRemoteName,
                            QString rightPath, QObject *parent = nullptr);

    // The most rows taken in at once (a piece of rowsAppended): a few milliseconds' work with the window's
    // share. Each row is hundreds of bytes written to pages the row list has never used, and the system's
    // first fault on each page is most of the cost: a piece of 2,000 rows held the window for 10 ms.
    static constexpr qsizetype rowsAtOnce = 500;
    ~FolderCompareController() override;

    const std::optional<QString> &leftRemoteName() const { return m_leftRemoteName; }
    const std::optional<QString> &rightRemoteName() const { return m_rightRemoteName; }
    const QString &leftPath() const { return m_leftPath; }
    const QString &rightPath() const { return m_rightPath; }
    // A folder chosen for a side (picked on the path bar).
    void setLeftPath(QString path);
    void setRightPath(QString path);
    // A side moved to another remote (a folder picked there); trailing colon dropped.
    void setLeftRemoteName(const QString &name);
    void setRightRemoteName(const QString &name);
    // Whether the side names a folder to compare (see the constructor).
    bool leftHasFolder() const { return m_leftRemoteName.has_value(); }
    bool rightHasFolder() const { return m_rightRemoteName.has_value() && !m_rightUnset; }
    // The sides the rows in compareItems() were compared on (those of the latest start).
    const CompareSide &comparedLeft() const { return m_comparedLeft; }
    const CompareSide &comparedRight() const { return m_comparedRight; }
    // A side was set to another folder since the latest start: the rows describe folders the path bar no
    // longer shows, and work on them would land at the wrong place.
    bool sidesChanged() const;
    bool useHashes() const { return m_useHashes; }
    void setUseHashes(bool useHashes) { m_useHashes = useHashes; }
    void setDisplayToggles(const CompareDisplayToggles &toggles) { m_toggles = toggles; }

    // Runs one comparison to its end (or until Stop, a new start or the controller's end).
    QCoro::Task<> startComparison();
    void stopComparison();

    bool isComparing() const { return m_isComparing; }
    // Seen by tests: where the comparison stands, for a report of one that does not end: running or not, since
    // when, the rows so far, what it waits for (the walk's listings, a turn of the event loop) and how it ended.
    QString progressReport() const;
    bool isStopRequested() const { return m_isStopRequested; }

    const QList<CompareItem> &compareItems() const { return m_compareItems; }
    QList<CompareItem> &compareItems() { return m_compareItems; }
    // The row index of the row with that key, -1 when there is none.
    int rowIndexOf(const CompareRowKey &key) const;
    // The row index of the file row whose entry on that side has the key's id on that side, -1 when
    // there is none: the row of a file that work on one side was asked for, also after its other side
    // changed.
    int rowIndexOfEntry(const CompareRowKey &key, bool left) const;

    qint64 leftFolderCount() const { return m_leftFolderCount; }
    qint64 leftFileCount() const { return m_leftFileCount; }
    qint64 leftTotalSize() const { return m_leftTotalSize; }
    qint64 rightFolderCount() const { return m_rightFolderCount; }
    qint64 rightFileCount() const { return m_rightFileCount; }
    qint64 rightTotalSize() const { return m_rightTotalSize; }
    // Counts the folders, files and bytes of each side again from the rows as they stand, after copies and
    // deletions have changed them (the counts of the comparison itself stay as they were).
    void recountTotals();
    qint64 excludedCount() const { return m_excludedCount; }
    // The folders with changes, ascending by bytes (by count): {row index, value}.
    const QList<QPair<int, qint64>> &folderSizeList() const { return m_folderSizeList; }
    const QList<QPair<int, qint64>> &folderCountList() const { return m_folderCountList; }
    const QMap<QString, qint64> &leftExtensionStats() const { return m_leftExtensionStats; }
    const QMap<QString, qint64> &rightExtensionStats() const { return m_rightExtensionStats; }
    const CompareSummary &summary() const { return m_summary; }
    const CompareFailure &failure() const { return m_failure; }

    // The hash both remotes can give, by the compare view's preference: crc32, then md5, then the first
    // the left lists that the right lists too.
    static std::optional<QString> chooseHashType(const RemoteItem &left, const RemoteItem &right);
    // Seen by tests: a name's extension as the statistics count it, over names a listing seldom holds
    // The extension a file counts under in the statistics: lower case, "(no ext)" for none.
    static QString extensionOf(const QString &name);

    // The completion message: left-only and right-only counts, different and identical counts, and the
    // notes on hashes that were not compared, rules that could not be read and folders that could not be
    // listed.
    static QString completionMessage(const AppLocalizations &l10n, const CompareSummary &summary);
    // The message of a refused start.
    static QString failureMessage(const AppLocalizations &l10n, const CompareFailure &failure);

Q_SIGNALS:
    void changed();
    // Rows [first, first + count) were appended to compareItems().
    void rowsAppended(int first, int count);
    // The comparison ended (also after Stop); not after a refused start, a new start or the end of the
    // controller.
    void comparisonFinished(const CompareSummary &summary);
    // The start was refused; isComparing() is false again.
    void comparisonFailed(const CompareFailure &failure);

private:
    struct Limits
    {
        std::optional<qint64> maxSize;
        bool hasRules = false;
    };

    void resetState();
    void fail(CompareFailureKind kind, QString detail = {});
    bool isExcluded(const CompareItem &row, const Limits &limits) const;
    void countRow(CompareItem &row, int index);
    void checkChangeFilesInFolder(qint64 size);
    void finish(bool stopped, const QStringList &failedListings);
    // Adds the files of rows [first, end) to the extension statistics.
    void collectExtensionStats(int first);
    // Has the pages of the row list's reserved room just past its rows touched on a thread of their own, so
    // that the rows appended next are written to pages that are there already.
    void touchRowsAhead();

    std::optional<QString> m_leftRemoteName;
    std::optional<QString> m_rightRemoteName;
    QString m_leftPath;
    QString m_rightPath;
    // The right side was given neither a remote nor a path, and no folder was set for it since.
    bool m_rightUnset = false;
    CompareSide m_comparedLeft;
    CompareSide m_comparedRight;
    bool m_useHashes = false;
    CompareDisplayToggles m_toggles;
    std::unique_ptr<FolderComparator> m_comparator;
    std::shared_ptr<CompareWalk> m_walk;
    quint64 m_generation = 0;
    RcloneFilter m_filter;
    int m_unreadableRules = 0;

    bool m_isComparing = false;
    bool m_isStopRequested = false;
    // The latest start, and what its run waits for now (empty while it does not wait).
    QElapsedTimer m_startedAt;
    QString m_waitingOn;
    QList<CompareItem> m_compareItems;
    // The row list's block and the end of the part of its room asked to be touched. The toucher is stopped
    // before the list may move or be freed, and, declared after it, ends before it.
    const void *m_touchedBlock = nullptr;
    quintptr m_touchedUpTo = 0;
    memorytuning::PageToucher m_pageToucher;
    qint64 m_leftFolderCount = 0;
    qint64 m_leftFileCount = 0;
    qint64 m_leftTotalSize = 0;
    qint64 m_rightFolderCount = 0;
    qint64 m_rightFileCount = 0;
    qint64 m_rightTotalSize = 0;
    qint64 m_leftChangedCount = 0;
    qint64 m_rightChangedCount = 0;
    qint64 m_excludedCount = 0;
    qint64 m_differentCount = 0;
    qint64 m_identicalCount = 0;
    int m_currentFolderIndex = 0;
    QMap<int, qint64> m_folderChangedSizes;
    QMap<int, qint64> m_folderChangedCounts;
    QList<QPair<int, qint64>> m_folderSizeList;
    QList<QPair<int, qint64>> m_folderCountList;
    QMap<QString, qint64> m_leftExtensionStats;
    QMap<QString, qint64> m_rightExtensionStats;
    std::optional<QString> m_hashType;
    CompareSummary m_summary;
    CompareFailure m_failure;
};
