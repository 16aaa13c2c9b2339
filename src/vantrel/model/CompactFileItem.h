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

// Its texts are Qt's implicitly shared strings, which hold no pointer into themselves: a list of entries
// may move them in memory as bytes when it grows.
Q_DECLARE_TYPEINFO(CompactFileItem, Q_RELOCATABLE_TYPE);
