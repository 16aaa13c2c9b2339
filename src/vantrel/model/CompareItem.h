#pragma once

#include "model/CompactFileItem.h"

#include <optional>

// The verdict of one compared row.
enum class FileComparisonType { copyToRight, none, copyToLeft, equal, notEqual };

// One row of a folder comparison: the left and right entries and the verdict computed when made.
// Rows that hold a folder entry without being folder rows (made only for rclone's check answer)
// carry no verdict.
struct CompareItem
{
    CompareItem() = default;
    CompareItem(std::optional<CompactFileItem> fromItem, std::optional<CompactFileItem> toItem, bool isDir = false);

    std::optional<CompactFileItem> fromItem;
    std::optional<CompactFileItem> toItem;
    bool isDir = false;
    std::optional<FileComparisonType> type;
    bool visible = true;
    bool error = false;
    // The folder across from this entry could not be listed: whether the other side has it is not known,
    // so a file row carries no verdict rather than a one-sided one.
    bool unlisted = false;

    bool operator==(const CompareItem &) const = default;
};

// Relocatable like its entries: the comparison's row list grows without moving each row.
Q_DECLARE_TYPEINFO(CompareItem, Q_RELOCATABLE_TYPE);

// Names one row of a comparison by the ids of its two entries (an entry's id is its path where the remote
// gives none), so that work requested on a row finds it again after rows have moved or been hidden.

struct CompareRowKey
{
    std::optional<QString> leftId;
    std::optional<QString> rightId;
    bool isDir = false;

    static CompareRowKey of(const CompareItem &item);

    bool operator==(const CompareRowKey &) const = default;
};
