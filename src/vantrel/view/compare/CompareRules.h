#pragma once

#include "controller/compare/FolderCompareController.h"
#include "model/CompareItem.h"
#include "model/FileOperationType.h"

#include <QHash>
#include <QList>
#include <QPair>
#include <QString>

#include <optional>

class AppLocalizations;
struct TransferItemsInfo;

// The plain rules of the compare window, apart from its widgets: the progress and status texts, speed
// and time left, where a copied file goes, which rows show, the selection and the jumps among changed
// folders. Row positions count the visible rows; row indexes count every row of the comparison.
namespace comparerules {

// Every row is 25 pixels high and followed by a 1-pixel divider.
constexpr int rowHeight = 25;
constexpr int rowPitch = 26;

// The top bar's progress text. fileTotal: the running total of both sides' file counts.
QString progressText(const AppLocalizations &l10n, bool isComparing, qint64 leftFiles, qint64 rightFiles,
                     qint64 excluded, qint64 fileTotal);

// hh:mm:ss of the time the rest takes at this speed; the hours are not limited, and a time beyond any
// clock (a speed near nothing) shows as "--:--:--".
QString remainingTime(qint64 total, qint64 received, double speed);
double progress(qint64 received, qint64 total);
// "42%".
QString percentText(qint64 received, qint64 total);

// The folder, on the other side, that receives a file at sourcePath copied from the compared folder
// fromRoot to the compared folder toRoot: the file's folder below fromRoot, put below toRoot. Paths are
// compared by segments, so a root that is only a text prefix of a folder ("/pic" of "/pictures"), a
// trailing "/", backslashes and (caseInsensitive, for Windows) a different case all give the right
// folder. Answers a path beginning with "/", or nothing when the file does not lie below fromRoot.
std::optional<QString> copyDestinationFolder(const QString &sourcePath, const QString &fromRoot, const QString &toRoot,
                                             bool caseInsensitive);

// The row's visible flag for one toggle state, folders aside.
void applyFileVisibility(CompareItem &row, const CompareDisplayToggles &toggles);
// Seen by tests: the whole rule on plain rows, without the window's folder links: file rows by their toggles
// (all rows when no toggle is on), then a folder row shows exactly when a visible file lies directly in it.
void applyVisibility(QList<CompareItem> &rows, const CompareDisplayToggles &toggles);

// Which folder rows each file row lies directly in, kept up to date as rows arrive, so that a toggle
// applies the rule of applyVisibility by row index: it reads no path and looks nothing up, and a toggle
// over 100,000 rows stays a short loop. Rows changed in place (a copy's outcome, a deletion's) keep their
// folder; after rows were taken out, start again with rebuild().
class FolderLinks
{
public:
    void clear();
    // Rows [first, rows.size()) were appended; an earlier first (a new comparison) starts again.
    void append(const QList<CompareItem> &rows, int first);
    void rebuild(const QList<CompareItem> &rows);
    // The rows linked so far.
    int size() const { return int(m_groupOf.size()); }
    // applyVisibility(rows, toggles), and the indexes of the rows now visible, ascending. Rows appended
    // since the last append() are linked first; fewer rows than linked start the links again.
    QList<int> applyVisibility(QList<CompareItem> &rows, const CompareDisplayToggles &toggles);

private:
    int groupFor(QStringView path);

    // Per row: a file row's folder group (its folder's path), -1 for none; a folder row's -1.
    QList<int> m_groupOf;
    // Per group: the folder rows whose left or right path is the group's path.
    QList<QList<int>> m_groupFolders;
    QHash<QString, int> m_groups;
    QList<int> m_folderRows;
    // The last folder path looked up: files of one folder arrive together.
    QString m_lastPath;
    int m_lastGroup = -1;
};

// The selection: positions in the order they were added, and the anchor of Shift and of the folder
// steps.
struct Selection
{
    QList<int> indices;
    std::optional<int> anchor;

    bool operator==(const Selection &) const = default;
};

// A tap on the row at position index with the Ctrl and Shift keys as given.
void tap(Selection &selection, int index, bool ctrl, bool shift);
// The positions a rubber band from y1 to y2 covers over rowCount rows scrolled by offset pixels.
QList<int> rowsInBand(int y1, int y2, int offset, int rowCount);

// The row position of row index k among the visible rows (the sorted indexes of the visible rows): the
// last visible row at or before k; -1 when there is none.
int positionOfIndex(const QList<int> &visible, int k);

// Lower Folder and Upper Folder: the position of the next (previous) folder row, or nothing.
std::optional<int> lowerFolder(const QList<CompareItem> &rows, const QList<int> &visible, const Selection &selection);
std::optional<int> upperFolder(const QList<CompareItem> &rows, const QList<int> &visible, const Selection &selection);

using FolderList = QList<QPair<int, qint64>>;

// A jump among the changed folders: where to (a row position, when a visible folder was found) and the
// slider's new value (when it moves).
struct FolderJump
{
    std::optional<int> position;
    std::optional<double> slider;

    bool operator==(const FolderJump &) const = default;
};

FolderJump smallestFolder(const FolderList &list, const QList<CompareItem> &rows, const QList<int> &visible);
FolderJump largestFolder(const FolderList &list, const QList<CompareItem> &rows, const QList<int> &visible);
// larger: the next larger change from the one selected folder; otherwise the next smaller.
FolderJump stepFolder(const FolderList &list, const QList<CompareItem> &rows, const QList<int> &visible,
                      const Selection &selection, bool larger);
FolderJump sliderFolder(const FolderList &list, const QList<CompareItem> &rows, const QList<int> &visible,
                        double value);
// The left label under the slider: the least change as a share of the most, "0%" for no folders.
QString sliderLeftLabel(const FolderList &list);

// The status line for the selection, previewing the operation under the pointer.
QString selectionStatus(const AppLocalizations &l10n, FileOperationType operation, const QList<CompareItem> &rows,
                        const QList<int> &visible, const QList<int> &selected);
// The status line of a copy run: under way, or its result once every item has ended.
QString transferStatus(const AppLocalizations &l10n, const TransferItemsInfo &info, bool isCopyCancelled);
bool transferComplete(const TransferItemsInfo &info);

// The row after its file on one side was deleted: a one-sided row loses its entry, a pair becomes
// one-sided on the other side. Answers false when the row is left with neither entry.
bool applyDeletion(CompareItem &row, bool isLeftSide);

} // namespace comparerules
