#pragma once

#include "model/FileItem.h"

#include <QList>
#include <QString>

#include <optional>

// The rules of the file table of the remote folder picker in file mode, apart from the widgets.
namespace pickerfiles {

enum class Column { name, dateModified, type, size };

struct SortColumn
{
    Column column = Column::name;
    bool ascending = true;
};

// The rows of the table from a listing: with an ending (".json"), only folders and the files whose name
// ends with it, whatever the case; then sorted. With a sort column (a click on a header) "." and ".."
// go and the list is sorted by that column: name and date modified in text order, type with folders
// before files in either direction and then by MIME type, size by number. Without one: folders first,
// then by name.
QList<FileItem> filterAndSort(QList<FileItem> items, const QString &fileExtension,
                              std::optional<SortColumn> sortColumn);

// The cells of a row.
QString dateModifiedCell(const FileItem &item);
QString typeCell(const FileItem &item, const QString &folderText);
QString sizeCell(const FileItem &item);

} // namespace pickerfiles
