/*
 * Works out what a comparison window shows and does, as functions over the row list with no
 * widgets involved: status texts, which rows are visible, selection by tap or band, jumps between
 * folders, and a row's state after a deletion. File rows get their visibility from the toggles,
 * and folder rows then get theirs from the files directly inside them. The resulting list of
 * visible row indexes is what the selection and jump functions work on. Selections and jump
 * results are positions in that list, whereas folder lists hold row indexes, and positionOfIndex
 * leads from the second to the first.
 */
#include "view/compare/CompareRules.h"

#include "controller/compare/TransferItemsNotifier.h"
#include "l10n/AppLocalizations.h"
#include "util/FileSizeFormatter.h"

#include <QSet>

#include <algorithm>
#include <cmath>
#include <limits>

using namespace Qt::Literals::StringLiterals;

namespace comparerules {

namespace {

QStringList compareRulesSegments(const QString &path)
{
    QString text = path;
    // Both kinds of slash separate and empty parts vanish, so different spellings of a path give
    // the same segments.
    text.replace(u'\\', u'/');
    return text.split(u'/', Qt::SkipEmptyParts);
}

// The folder part of a path (empty for an entry of the root), as a view into the path.
QStringView compareRulesParentView(const QString &path)
{
    const qsizetype slash = path.lastIndexOf(u'/');
    // "/a/b.txt" gives "/a", while "/b.txt" (slash at 0) and "b.txt" (slash at -1) both give an
    // empty view. The view points into the caller's string, which must stay alive and unchanged
    // while it is used.
    if (slash <= 0)
        return {};
    return QStringView(path).left(slash);
}

QString compareRulesTwoDigits(qint64 value)
{
    return QString::number(value).rightJustified(2, u'0');
}

// The entry position in the list of the folder at row index k; -1 when it is not one of them.
int compareRulesEntryOf(const FolderList &list, int k)
{
    for (int e = 0; e < list.size(); ++e) {
        if (list[e].first == k)
            return e;
    }
    return -1;
}

bool compareRulesRowVisible(const QList<CompareItem> &rows, int k)
{
    // An index past the end of the rows counts as hidden, so the jump functions pass over it.
    return k >= 0 && k < rows.size() && rows[k].visible;
}

} // namespace

QString progressText(const AppLocalizations &l10n, bool isComparing, qint64 leftFiles, qint64 rightFiles,
                     qint64 excluded, qint64 fileTotal)
{
    const qint64 compared = leftFiles + rightFiles + excluded;
    // The expected total can lag behind what was counted: 120 compared against a total of 100 is
    // shown as 120 / 120, not as more than the whole.
    const qint64 total = std::max(compared, fileTotal);
    if (isComparing) {
        return l10n.retrievingData() + u"... ("_s + QString::number(compared) + u" / "_s + QString::number(total)
            + u")"_s;
    }
    if (compared != total)
        return l10n.dataRetrieved(compared, total);
    if (excluded < 1)
        return l10n.allDataRetrieved(compared, total);
    return l10n.allDataRetrieved(compared, total) + u", "_s + QString::number(excluded) + u" "_s + l10n.filteredOut();
}

QString remainingTime(qint64 total, qint64 received, double speed)
{
    const qint64 rest = total - received;
    double seconds = 0;
    // With no speed, or more received than expected, the time stays at zero and reads 00:00:00. A
    // rest of 14650 at speed 2 is 7325 seconds, which is written 02:02:05.
    if (rest >= 0 && speed > 0)
        seconds = std::floor(double(rest) / speed);
    // Beyond a hundred years the figure says nothing, and it would not fit the integer below.
    if (!std::isfinite(seconds) || seconds > 100.0 * 365 * 24 * 3600)
        return u"--:--:--"_s;
    const auto whole = qint64(seconds);
    return compareRulesTwoDigits(whole / 3600) + u":"_s + compareRulesTwoDigits(whole / 60 % 60) + u":"_s
        + compareRulesTwoDigits(whole % 60);
}

double progress(qint64 received, qint64 total)
{
    // Not capped: more received than the total gives a value above 1.
    return total > 0 ? double(received) / double(total) : 0.0;
}

QString percentText(qint64 received, qint64 total)
{
    // Rounded to the nearest, so 999 of 1000 already reads 100%.
    return QString::number(total > 0 ? qRound64(double(received) / double(total) * 100) : 0) + u"%"_s;
}

std::optional<QString> copyDestinationFolder(const QString &sourcePath, const QString &fromRoot, const QString &toRoot,
                                             bool caseInsensitive)
{
    const QStringList source = compareRulesSegments(sourcePath);
    const QStringList from = compareRulesSegments(fromRoot);
    // The source has to lie below the root: the root itself, or a shorter path, has no
    // destination.
    if (source.size() <= from.size())
        return std::nullopt;
    const Qt::CaseSensitivity cs = caseInsensitive ? Qt::CaseInsensitive : Qt::CaseSensitive;
    // Whole segments are compared, so "/leftover/x" does not pass as lying under "/left".
    for (int i = 0; i < from.size(); ++i) {
        if (source[i].compare(from[i], cs) != 0)
            return std::nullopt;
    }
    // The segments between the root and the file's own name.
    QStringList folder = compareRulesSegments(toRoot);
    // For "/left/a/b.txt" with roots "/left" and "/right" this takes 3 - 1 - 1 = 1 segment, "a",
    // and the result is "/right/a". A file directly in the root adds nothing and gets the target
    // root.
    folder.append(source.mid(from.size(), source.size() - from.size() - 1));
    return u"/"_s + folder.join(u'/');
}

void applyFileVisibility(CompareItem &row, const CompareDisplayToggles &toggles)
{
    // A row without a type is handled as none and keeps the flag it had, unless all toggles are
    // off. The error toggle brings back failed rows whose own kind is switched off, except for
    // equal rows, which look at their own toggle alone.
    switch (row.type.value_or(FileComparisonType::none)) {
    case FileComparisonType::copyToRight:
        row.visible = toggles.isShowCopyToRight || (row.error && toggles.isShowError);
        break;
    case FileComparisonType::copyToLeft:
        row.visible = toggles.isShowCopyToLeft || (row.error && toggles.isShowError);
        break;
    case FileComparisonType::equal:
        row.visible = toggles.isShowEqual;
        break;
    case FileComparisonType::notEqual:
        row.visible = toggles.isShowNotEqual || (row.error && toggles.isShowError);
        break;
    case FileComparisonType::none:
        break;
    }
    // With all toggles off there is no filter, so the row is shown instead of the table going
    // empty.
    if (!toggles.isShowCopyToRight && !toggles.isShowCopyToLeft && !toggles.isShowEqual && !toggles.isShowNotEqual
        && !toggles.isShowError)
        row.visible = true;
}

// Takes two passes because a folder row may come before its files: the first sets the file rows
// and collects the parents of the shown ones, the second looks the folder rows up there. Only the
// direct parent is collected, so a shown file does not bring up the folders further above.
void applyVisibility(QList<CompareItem> &rows, const CompareDisplayToggles &toggles)
{
    // Views into the rows' own paths: a toggle over 100,000 rows makes no text of its own.
    QSet<QStringView> parents;
    for (CompareItem &row : rows) {
        if (row.isDir)
            continue;
        applyFileVisibility(row, toggles);
        if (!row.visible)
            continue;
        const std::optional<CompactFileItem> &entry = row.fromItem ? row.fromItem : row.toItem;
        if (!entry)
            continue;
        const QStringView parent = compareRulesParentView(entry->Path);
        if (parent != u"/" && parent != u".")
            parents.insert(parent);
    }
    for (CompareItem &row : rows) {
        if (!row.isDir)
            continue;
        // Either side's path may match. Empty paths are ruled out because files of the root put an
        // empty parent into the set.
        row.visible = (row.fromItem && !row.fromItem->Path.isEmpty() && parents.contains(row.fromItem->Path))
            || (row.toItem && !row.toItem->Path.isEmpty() && parents.contains(row.toItem->Path));
    }
}

void FolderLinks::clear()
{
    m_groupOf.clear();
    m_groupFolders.clear();
    m_groups.clear();
    m_folderRows.clear();
    m_lastPath.clear();
    // Has to go together with the groups: a remembered number would point into the emptied list.
    m_lastGroup = -1;
}

// Gives each folder path a number, which is also its place in m_groupFolders. Runs of files from
// one folder are answered from the last path, without building a string or a hash lookup.
int FolderLinks::groupFor(QStringView path)
{
    if (m_lastGroup >= 0 && path == m_lastPath)
        return m_lastGroup;
    QString key = path.toString();
    auto found = m_groups.constFind(key);
    if (found == m_groups.constEnd()) {
        // The new number is the list's size before the append below, so the two must stay
        // together.
        found = m_groups.insert(key, int(m_groupFolders.size()));
        m_groupFolders.append(QList<int>());
    }
    m_lastPath = std::move(key);
    m_lastGroup = *found;
    return m_lastGroup;
}

void FolderLinks::append(const QList<CompareItem> &rows, int first)
{
    // Goes on only where the links ended; a first of 0, a gap or an overlap starts over from row
    // 0, since m_groupOf needs one entry per row in row order.
    if (first <= 0 || first != m_groupOf.size()) {
        clear();
        first = 0;
    }
    for (int i = first; i < rows.size(); ++i) {
        const CompareItem &row = rows[i];
        int group = -1;
        if (row.isDir) {
            m_folderRows.append(i);
            int leftGroup = -1;
            if (row.fromItem && !row.fromItem->Path.isEmpty()) {
                leftGroup = groupFor(row.fromItem->Path);
                m_groupFolders[leftGroup].append(i);
            }
            if (row.toItem && !row.toItem->Path.isEmpty()) {
                const int rightGroup = groupFor(row.toItem->Path);
                // A folder whose two sides have different paths is entered in both groups, so
                // files under either path show it; with the same path it is entered once.
                if (rightGroup != leftGroup)
                    m_groupFolders[rightGroup].append(i);
            }
        } else if (const std::optional<CompactFileItem> &entry = row.fromItem ? row.fromItem : row.toItem) {
            const QStringView parent = compareRulesParentView(entry->Path);
            // Files of the root keep -1, as no folder row depends on them. For others the group is
            // made even if its folder row has not been seen yet, so the order of the rows does not
            // matter.
            if (!parent.isEmpty() && parent != u"/" && parent != u".")
                group = groupFor(parent);
        }
        m_groupOf.append(group);
    }
}

void FolderLinks::rebuild(const QList<CompareItem> &rows)
{
    clear();
    append(rows, 0);
}

QList<int> FolderLinks::applyVisibility(QList<CompareItem> &rows, const CompareDisplayToggles &toggles)
{
    // Fewer rows than linked means the old links are void; more means only the new ones are
    // linked. An equal count is taken as unchanged, so a caller that replaces rows one for one
    // must call rebuild.
    if (rows.size() < size())
        rebuild(rows);
    else if (rows.size() > size())
        append(rows, size());
    const int count = int(rows.size());
    // One pass over the rows themselves; the rest reads these flags.
    QList<bool> shown(count, false);
    QList<bool> groupShown(m_groupFolders.size(), false);
    for (int i = 0; i < count; ++i) {
        CompareItem &row = rows[i];
        if (row.isDir)
            continue;
        applyFileVisibility(row, toggles);
        shown[i] = row.visible;
        if (row.visible && m_groupOf[i] >= 0)
            groupShown[m_groupOf[i]] = true;
    }
    // If folder row 2 and file rows 3 and 4 share a group, one shown file among them marks the
    // group, and this sets shown[2].
    for (int group = 0; group < m_groupFolders.size(); ++group) {
        if (groupShown[group]) {
            for (const int folder : m_groupFolders[group])
                shown[folder] = true;
        }
    }
    for (const int folder : m_folderRows)
        rows[folder].visible = shown[folder];
    QList<int> visible;
    visible.reserve(count);
    // Counting upwards makes the result ascending, which positionOfIndex needs.
    for (int i = 0; i < count; ++i) {
        if (shown[i])
            visible.append(i);
    }
    return visible;
}

// Changes the selection as a click on a line does. Shift takes the range from the anchor,
// replacing the selection unless ctrl is held; without an anchor it acts as if it were not
// pressed. The anchor then moves to the tapped line: after anchor 2, shift on 5 selects 2 to 5,
// and a further shift on 7 selects 5 to 7.
void tap(Selection &selection, int index, bool ctrl, bool shift)
{
    if (shift && selection.anchor) {
        if (!ctrl)
            selection.indices.clear();
        const int from = std::min(*selection.anchor, index);
        const int to = std::max(*selection.anchor, index);
        for (int i = from; i <= to; ++i) {
            if (!selection.indices.contains(i))
                selection.indices.append(i);
        }
    } else if (ctrl) {
        if (selection.indices.contains(index))
            selection.indices.removeAll(index);
        else
            selection.indices.append(index);
    } else if (selection.indices.size() == 1 && selection.indices.first() == index) {
        // A plain tap on the only selected line clears it, and returns early so that the anchor is
        // not set again below.
        selection.indices.clear();
        selection.anchor.reset();
        return;
    } else {
        selection.indices = { index };
    }
    selection.anchor = index;
}

QList<int> rowsInBand(int y1, int y2, int offset, int rowCount)
{
    const int top = std::min(y1, y2);
    const int bottom = std::max(y1, y2);
    // Only the rows the band can reach are looked at: a band over a list of 100,000 rows stays cheap.
    const int first = std::max(0, (top + offset - rowHeight) / rowPitch - 1);
    QList<int> found;
    for (int i = first; i < rowCount; ++i) {
        const int rowTop = rowPitch * i - offset;
        // Lines further down start lower still, so the search can end here.
        if (rowTop > bottom)
            break;
        // Edges count: a band that just touches a line's top or bottom takes it. This test also
        // drops the line or so that the early start included.
        if (top <= rowTop + rowHeight && bottom >= rowTop)
            found.append(i);
    }
    return found;
}

int positionOfIndex(const QList<int> &visible, int k)
{
    // The position of the last visible row at or before k. In {2, 5, 9}, 5 gives 1, the hidden 6
    // also gives 1, and 1 gives -1 as nothing comes before it.
    return int(std::upper_bound(visible.begin(), visible.end(), k) - visible.begin()) - 1;
}

std::optional<int> lowerFolder(const QList<CompareItem> &rows, const QList<int> &visible, const Selection &selection)
{
    // The search starts below the anchor, or at the top when nothing is selected, and does not
    // wrap round.
    const int start = !selection.indices.isEmpty() && selection.anchor ? *selection.anchor + 1 : 0;
    for (int q = std::max(0, start); q < visible.size(); ++q) {
        if (rows[visible[q]].isDir)
            return q;
    }
    return std::nullopt;
}

std::optional<int> upperFolder(const QList<CompareItem> &rows, const QList<int> &visible, const Selection &selection)
{
    const int start
        = !selection.indices.isEmpty() && selection.anchor ? *selection.anchor - 1 : int(visible.size()) - 1;
    // The anchor may lie past the end of a list that has become shorter, so the start is cut to
    // the last line.
    for (int q = std::min(start, int(visible.size()) - 1); q >= 0; --q) {
        if (rows[visible[q]].isDir)
            return q;
    }
    return std::nullopt;
}

FolderJump smallestFolder(const FolderList &list, const QList<CompareItem> &rows, const QList<int> &visible)
{
    FolderJump jump { std::nullopt, 0.0 };
    for (const auto &entry : list) {
        if (compareRulesRowVisible(rows, entry.first)) {
            jump.position = positionOfIndex(visible, entry.first);
            break;
        }
    }
    return jump;
}

FolderJump largestFolder(const FolderList &list, const QList<CompareItem> &rows, const QList<int> &visible)
{
    FolderJump jump { std::nullopt, 1.0 };
    // Walks from the end, where smallestFolder walks from the front: both rely on the list being
    // ordered by size, ascending. The slider goes to its end even when no folder is visible, and
    // the position then stays empty.
    for (auto it = list.rbegin(); it != list.rend(); ++it) {
        if (compareRulesRowVisible(rows, it->first)) {
            jump.position = positionOfIndex(visible, it->first);
            break;
        }
    }
    return jump;
}

FolderJump stepFolder(const FolderList &list, const QList<CompareItem> &rows, const QList<int> &visible,
                      const Selection &selection, bool larger)
{
    // A step needs one starting point, so with no line or several selected the jump stays empty.
    if (selection.indices.size() != 1 || list.isEmpty())
        return {};
    const int q = selection.indices.first();
    const int k = q >= 0 && q < visible.size() ? visible[q] : 0;
    const int e = compareRulesEntryOf(list, k);
    if (e < 0)
        return {};
    const int n = int(list.size());
    std::optional<int> found;
    if (larger) {
        for (int i = e + 1; i < n && !found; ++i) {
            if (compareRulesRowVisible(rows, list[i].first))
                found = list[i].first;
        }
    } else {
        for (int i = e - 1; i >= 0 && !found; --i) {
            if (compareRulesRowVisible(rows, list[i].first))
                found = list[i].first;
        }
    }
    if (!found)
        return {};
    FolderJump jump;
    jump.position = positionOfIndex(visible, *found);
    if (n > 1)
        jump.slider = double(larger ? e + 1 : e - 1) / double(n - 1);
    return jump;
}

FolderJump sliderFolder(const FolderList &list, const QList<CompareItem> &rows, const QList<int> &visible, double value)
{
    FolderJump jump { std::nullopt, value };
    QList<int> shown;
    for (const auto &entry : list) {
        if (compareRulesRowVisible(rows, entry.first))
            shown.append(entry.first);
    }
    if (shown.isEmpty())
        return jump;
    // The slider spreads over the visible folders only: with 5 shown, 0.5 gives round(0.5 * 4) =
    // 2, the third. The clamp below catches a value outside 0 to 1.
    const auto a = int(std::round(value * double(shown.size() - 1)));
    const int position = positionOfIndex(visible, shown[std::clamp(a, 0, int(shown.size()) - 1)]);
    if (position >= 0)
        jump.position = position;
    return jump;
}

QString sliderLeftLabel(const FolderList &list)
{
    if (list.isEmpty() || list.last().second <= 0)
        return u"0%"_s;
    // The smallest size as a share of the largest: 20 against 400 gives 5%. The check above keeps
    // a largest size of 0 out of the division.
    return QString::number(qRound64(double(list.first().second) / double(list.last().second) * 100)) + u"%"_s;
}

QString selectionStatus(const AppLocalizations &l10n, FileOperationType operation, const QList<CompareItem> &rows,
                        const QList<int> &visible, const QList<int> &selected)
{
    if (operation == FileOperationType::none)
        return selected.isEmpty() ? QString() : l10n.itemsSelected(selected.size());
    const bool left = operation == FileOperationType::copyToRight || operation == FileOperationType::deleteLeftSide;
    const bool deleting
        = operation == FileOperationType::deleteLeftSide || operation == FileOperationType::deleteRightSide;
    const FileComparisonType oneSided = left ? FileComparisonType::copyToRight : FileComparisonType::copyToLeft;
    qint64 count = 0;
    qint64 size = 0;
    for (const int q : selected) {
        if (q < 0 || q >= visible.size())
            continue;
        const CompareItem &row = rows[visible[q]];
        const std::optional<FileComparisonType> type = row.type;
        // Counts only the rows the operation concerns. Of three selected rows typed copyToRight,
        // equal and notEqual, copying to the right counts 2 and deleting on the left counts 3, as
        // a deletion takes equal files too.
        if (type != oneSided && type != FileComparisonType::notEqual
            && !(deleting && type == FileComparisonType::equal))
            continue;
        ++count;
        const std::optional<CompactFileItem> &entry = left ? row.fromItem : row.toItem;
        if (entry && entry->Size > 0)
            size += entry->Size;
    }
    const QString sizeText = u" ("_s + FileSizeFormatter::readableFileSize(double(size)) + u")"_s;
    switch (operation) {
    case FileOperationType::copyToRight:
        return l10n.copyItemsRight(count) + sizeText;
    case FileOperationType::copyToLeft:
        return l10n.copyItemsLeft(count) + sizeText;
    default:
        return l10n.deleteItems(count) + sizeText;
    }
}

bool transferComplete(const TransferItemsInfo &info)
{
    return info.totalCount == info.totalCompleteCount;
}

QString transferStatus(const AppLocalizations &l10n, const TransferItemsInfo &info, bool isCopyCancelled)
{
    if (!transferComplete(info)) {
        // Names the item in hand, not the finished ones: with 3 of 10 complete it says 4 of 10.
        return l10n.copyingItems(std::min(info.totalCompleteCount + 1, info.totalCount), info.totalCount) + u"."_s;
    }
    if (info.totalErrorCount < 1) {
        return QString::number(info.totalCompleteCount) + u"/"_s + QString::number(info.totalCount) + u" "_s
            + l10n.copied() + u"."_s;
    }
    // With 10 items and 3 errors this begins "7/10, 3", followed by the word for cancelled or for
    // errors.
    return QString::number(info.totalCount - info.totalErrorCount) + u"/"_s + QString::number(info.totalCount) + u", "_s
        + QString::number(info.totalErrorCount) + u" "_s + (isCopyCancelled ? l10n.cancel() : l10n.errors()) + u"."_s;
}

// Brings a row in line with a file deleted on one side, and returns whether the row still has an
// entry; false means nothing is left to show. An equal file deleted on the left exists only on the
// right, so its type becomes copyToLeft. Folder rows are left as they are, and so is a row whose
// type says that side had no file.
bool applyDeletion(CompareItem &row, bool isLeftSide)
{
    if (row.isDir)
        return true;
    const std::optional<FileComparisonType> type = row.type;
    if (isLeftSide) {
        if (type == FileComparisonType::copyToRight) {
            row.fromItem.reset();
        } else if (type == FileComparisonType::equal || type == FileComparisonType::notEqual) {
            row.fromItem.reset();
            row.type = FileComparisonType::copyToLeft;
        }
    } else {
        if (type == FileComparisonType::copyToLeft) {
            row.toItem.reset();
        } else if (type == FileComparisonType::equal || type == FileComparisonType::notEqual) {
            row.toItem.reset();
            row.type = FileComparisonType::copyToRight;
        }
    }
    return row.fromItem || row.toItem;
}

} // namespace comparerules
