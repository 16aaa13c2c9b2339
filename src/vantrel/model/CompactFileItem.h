#pragma once

#include <QString>
#include <QtGlobal>

#include <optional>

struct FileItem;

// A small listing entry as the folder comparison keeps it.
struct CompactFileItem
{
    QString ID;
    QString Name;
    bool IsDir = false;
    qint64 Size = -1;
    QString ModTime;
    QString Path;
    QString ParentPath;
    std::optional<QString> Hash;

    // From a listing entry of the folder parentPath: the first hash value, when there is one.
    static CompactFileItem fromFileItem(const FileItem &item, const QString &parentPath);

    bool operator==(const CompactFileItem &) const = default;
};

// Holds only Qt's implicitly shared texts and plain values, none of them pointing into the item itself: a
// list of them grows by moving its memory, not item by item (a comparison keeps 100,000 and more).
Q_DECLARE_TYPEINFO(CompactFileItem, Q_RELOCATABLE_TYPE);
