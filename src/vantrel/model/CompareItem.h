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

    bool operator==(const CompareItem &) const = default;
};
