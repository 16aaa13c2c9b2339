/*
 * Turns a raw listing into the rows of a file table and one item into the text of its cells.
 * filterAndSort works on its own copy of the list, dropping rows first and sorting last. The cell
 * functions share no state with it and answer an empty string where there is nothing to show.
 */
#include "view/pickers/PickerFileRules.h"

#include "util/FileSizeFormatter.h"
#include "view/components/FileDisplay.h"

#include <QDateTime>

#include <algorithm>

using namespace Qt::Literals::StringLiterals;

namespace pickerfiles {

QList<FileItem> filterAndSort(QList<FileItem> items, const QString &fileExtension, std::optional<SortColumn> sortColumn)
{
    if (sortColumn)
        items.removeIf([](const FileItem &item) { return item.Name == u"."_s || item.Name == u".."_s; });
    if (!fileExtension.isEmpty()) {
        // Both sides are lowercased, so ".JSON" keeps "a.json". The test is on plain text: an
        // ending of "json" without its dot would also keep "myjson".
        const QString ending = fileExtension.toLower();
        items.removeIf(
            [&ending](const FileItem &item) { return !item.IsDir && !item.Name.toLower().endsWith(ending); });
    }
    if (!sortColumn) {
        // Names compare by character code, so "Zeta" comes before "alpha".
        std::stable_sort(items.begin(), items.end(), [](const FileItem &a, const FileItem &b) {
            if (a.IsDir != b.IsDir)
                return a.IsDir;
            return a.Name < b.Name;
        });
        return items;
    }
    const bool ascending = sortColumn->ascending;
    // Descending swaps the operands instead of negating the result: equal values stay "not less"
    // both ways, as std::stable_sort requires, and keep their listing order.
    auto ordered = [ascending](const auto &a, const auto &b) { return ascending ? a < b : b < a; };
    switch (sortColumn->column) {
    case Column::name:
        std::stable_sort(items.begin(), items.end(),
                         [&](const FileItem &a, const FileItem &b) { return ordered(a.Name, b.Name); });
        break;
    case Column::dateModified:
        std::stable_sort(items.begin(), items.end(),
                         [&](const FileItem &a, const FileItem &b) { return ordered(a.ModTime, b.ModTime); });
        break;
    case Column::type:
        std::stable_sort(items.begin(), items.end(), [&](const FileItem &a, const FileItem &b) {
            if (a.IsDir != b.IsDir)
                return a.IsDir;
            return ordered(a.MimeType, b.MimeType);
        });
        break;
    case Column::size:
        // Negative sizes, which sizeCell leaves blank, come first when ascending.
        std::stable_sort(items.begin(), items.end(),
                         [&](const FileItem &a, const FileItem &b) { return ordered(a.Size, b.Size); });
        break;
    }
    return items;
}

QString dateModifiedCell(const FileItem &item)
{
    if (item.ModTime.isEmpty())
        return QString();
    const QDateTime time = QDateTime::fromString(item.ModTime, Qt::ISODateWithMs);
    if (!time.isValid())
        return QString();
    return time.toLocalTime().toString(u"MM/dd/yyyy HH:mm"_s);
}

QString typeCell(const FileItem &item, const QString &folderText)
{
    if (item.Name == u".."_s)
        return QString();
    if (item.IsDir)
        return folderText;
    const qsizetype dot = item.Name.lastIndexOf(u'.');
    // "a.tar.gz" gives "gz"; a name without a dot gives an empty extension, leaving the MIME type
    // to decide.
    const QString extension = dot < 0 ? QString() : item.Name.mid(dot + 1);
    return getDisplayFileType(extension, item.MimeType).value_or(QString());
}

QString sizeCell(const FileItem &item)
{
    if (item.IsDir || item.Size < 0)
        return QString();
    return FileSizeFormatter::readableFileSize(double(item.Size));
}

} // namespace pickerfiles
