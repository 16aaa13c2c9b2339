/*
 * Computes a row's verdict once, from which sides are present and how they match, and derives the
 * key that finds the row again. Changing the entries later does not update the verdict.
 */
#include "model/CompareItem.h"

CompareItem::CompareItem(std::optional<CompactFileItem> from, std::optional<CompactFileItem> to, bool dir)
    : fromItem(std::move(from))
    , toItem(std::move(to))
    , isDir(dir)
{
    if (fromItem && !toItem && !fromItem->IsDir) {
        type = FileComparisonType::copyToRight;
    } else if (!fromItem && toItem && !toItem->IsDir) {
        type = FileComparisonType::copyToLeft;
    } else if (fromItem && toItem && !fromItem->IsDir && !toItem->IsDir) {
        // Two absent hashes compare equal, so files of the same name and size without hashes count
        // as equal; a hash on one side only gives notEqual.
        if (fromItem->Name != toItem->Name || fromItem->Size != toItem->Size)
            type = FileComparisonType::notEqual;
        else
            type = fromItem->Hash == toItem->Hash ? FileComparisonType::equal : FileComparisonType::notEqual;
    }
    if (isDir)
        type = FileComparisonType::none;
}

CompareRowKey CompareRowKey::of(const CompareItem &item)
{
    CompareRowKey key;
    if (item.fromItem)
        key.leftId = item.fromItem->ID;
    if (item.toItem)
        key.rightId = item.toItem->ID;
    key.isDir = item.isDir;
    return key;
}
