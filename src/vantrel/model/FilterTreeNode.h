#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

struct FilterTreeNode;
using FilterTreeNodes = std::vector<std::unique_ptr<FilterTreeNode>>;

// One node of the exclusion tree: a category ("Music", "Others") or a file-name pattern ("*.mp3").
// A node is itself only: two nodes of the same name are different nodes, so the view's expansion state
// and the removal of a user pattern go by identity, never by name. Children are owned by their node.
// Plain value, not copyable (deepCopy makes a copy); any thread, one at a time.
struct FilterTreeNode
{
    QString name;
    bool isChecked = false;
    bool isRemovable = false;
    // Derived: some but not all children checked. Set only by the tri-state rule.
    bool isIndeterminate = false;
    FilterTreeNodes children;

    FilterTreeNode(QString name, bool isChecked, bool isRemovable, FilterTreeNodes children = {});
    FilterTreeNode(const FilterTreeNode &) = delete;
    FilterTreeNode &operator=(const FilterTreeNode &) = delete;

    // Same name and marks, isIndeterminate cleared, children copied deeply in order.
    std::unique_ptr<FilterTreeNode> deepCopy() const;
};

namespace filtertree {

// The six built-in categories with their 187 patterns; "Google Docs" and "Box Docs" start checked.
// Made on first use and never changed: users copy it.
const FilterTreeNodes &defaultFilters();

// Visits every node breadth first: the roots in order, then the children of each root in turn.
void walk(const FilterTreeNodes &roots, const std::function<void(FilterTreeNode &)> &visit);

// A node with children takes its marks from its children's check marks: all checked, checked; some,
// indeterminate; none, neither. A node without children keeps its marks.
void applyTriState(FilterTreeNode &node);
void updateIndeterminateState(const FilterTreeNodes &roots);

// The click on a node's check mark: flips it, gives its direct children the new mark, then runs the
// tri-state rule over the tree.
void toggle(const FilterTreeNodes &roots, FilterTreeNode &node);

// Takes the very node out of the parent's children; false when it is not one of them.
bool removeChild(FilterTreeNode &parent, const FilterTreeNode *node);

// The names of the checked patterns, in walk order. Roots are categories and never listed, also an
// "Others" that holds no pattern: a category's name is no pattern of the user's.
QStringList getEnabledFilterRules(const FilterTreeNodes &roots);

// Sets the check marks from a saved list of checked names (exact, case counts, at any level): the list is
// the whole of what is checked, so an empty one leaves every mark off (a job saved with nothing excluded
// excludes nothing). The caller runs updateIndeterminateState next.
void checkEnabledExcludeRules(const FilterTreeNodes &roots, const QStringList &checkedNames);

// Appends one removable, unchecked pattern per saved user pattern to "Others", as stored.
void restoreUserPatterns(FilterTreeNode &others, const QStringList &userPatterns);

} // namespace filtertree
