#pragma once

#include "model/ExcludeRule.h"

#include <QList>
#include <QString>

#include <optional>

class FilterSettingsNotifier;
class FilterTree;

// The exclusion rules of the folder comparison as the settings dialog edits them: a category tree and a
// size limit. Plain functions over values; UI thread (the notifier is).
namespace filtersettings {

// The size limit's box and field as the rules give them.
struct SizeLimitForm
{
    bool isChecked = false;
    QString text;
};

// Builds the tree anew from stored rules: no category ticked, every pattern ticked whose name a
// category rule holds (patterns only, never a category itself), an "Others" holding the custom rules in
// order, ticked when one of that text is; then the tri-state rule. Answers the first size rule's box and
// number (an empty field and an unticked box without one).
SizeLimitForm buildTree(FilterTree &tree, const QList<ExcludeRule> &rules);

// What OK stores: the custom rules in the order of "Others", then every ticked node without children as a
// category rule (breadth first, a ticked empty "Others" included), then the size rule when the field is
// not empty. Nothing when the field holds no number that fits a 64-bit count of megabytes, so that the
// stored rules are not cleared for a list that cannot be written.
std::optional<QList<ExcludeRule>> rulesToStore(const FilterTree &tree, bool isMaxSizeChecked, const QString &sizeText);

// Replaces the stored rules by rules: cleared first, then each added and the list saved. Answers whether
// the store took the list.
bool store(FilterSettingsNotifier &notifier, const QList<ExcludeRule> &rules);

} // namespace filtersettings
