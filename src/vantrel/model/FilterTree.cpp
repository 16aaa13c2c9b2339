/*
 * Builds and edits a two-level exclusion tree whose last root holds the user's patterns.
 * Construction and load() both start from fresh copies of the shared built-in categories, so marks
 * changed here never reach those.
 */
#include "model/FilterTree.h"

namespace {

// Sets others to the last root. The node is on the heap, so the pointer stays good when the vector
// is moved.
FilterTreeNodes freshFilterTreeRoots(FilterTreeNode *&others)
{
    FilterTreeNodes roots;
    for (const auto &category : filtertree::defaultFilters())
        roots.push_back(category->deepCopy());
    roots.push_back(std::make_unique<FilterTreeNode>(FilterTree::othersName, false, false));
    others = roots.back().get();
    return roots;
}

} // namespace

FilterTree::FilterTree()
{
    m_roots = freshFilterTreeRoots(m_others);
}

void FilterTree::load(const QStringList &userPatterns, const QStringList &checkedNames)
{
    // Frees the former nodes: pointers taken from the tree before no longer hold.
    m_roots = freshFilterTreeRoots(m_others);
    // Patterns must exist before names can check them, and the tri-state needs the final marks.
    filtertree::restoreUserPatterns(*m_others, userPatterns);
    filtertree::checkEnabledExcludeRules(m_roots, checkedNames);
    filtertree::updateIndeterminateState(m_roots);
}

QStringList FilterTree::userPatterns() const
{
    QStringList names;
    for (const auto &child : m_others->children)
        names.append(child->name);
    return names;
}

bool FilterTree::acceptsUserPattern(const QString &text) const
{
    const QString name = text.trimmed();
    if (name.isEmpty())
        return false;
    // Case counts: "*.TMP" and "*.tmp" can both be held.
    for (const auto &child : m_others->children) {
        if (child->name == name)
            return false;
    }
    return true;
}

FilterTreeNode *FilterTree::addUserPattern(const QString &text, bool checked)
{
    if (!acceptsUserPattern(text))
        return nullptr;
    const QString name = text.trimmed();
    m_others->children.push_back(std::make_unique<FilterTreeNode>(name, checked, true));
    filtertree::applyTriState(*m_others);
    return m_others->children.back().get();
}

FilterTreeNode *FilterTree::parentOf(const FilterTreeNode *node) const
{
    for (const auto &root : m_roots) {
        for (const auto &child : root->children) {
            if (child.get() == node)
                return root.get();
        }
    }
    return nullptr;
}
