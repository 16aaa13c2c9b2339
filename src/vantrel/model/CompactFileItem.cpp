/*
 * Copies the listing entry's fields into a smaller value and adds the parent folder.
 */
#include "model/CompactFileItem.h"

#include "model/FileItem.h"

CompactFileItem CompactFileItem::fromFileItem(const FileItem &item, const QString &parentPath)
{
    CompactFileItem compact;
    // An ID that is present but empty is kept; only an absent one falls back to the path.
    compact.ID = item.ID.value_or(item.Path);
    compact.Name = item.Name;
    compact.IsDir = item.IsDir;
    compact.Size = item.Size;
    compact.ModTime = item.ModTime;
    compact.Path = item.Path;
    compact.ParentPath = parentPath;
    if (item.Hashes && !item.Hashes->isEmpty())
        compact.Hash = item.Hashes->first();
    return compact;
}
