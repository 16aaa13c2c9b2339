#pragma once

#include "model/FilterTreeNode.h"

// The exclusion tree of one filter page: copies of the built-in categories, then "Others" with the
// user's own patterns. Owns its nodes; a node stays the same object until it is removed or the tree is
// built anew. Plain value holder; any thread, one at a time.
class FilterTree
{
public:
    static inline const QString othersName = QStringLiteral("Others");

    // A fresh tree: the built-in categories with their built-in marks, an empty "Others".
    FilterTree();

    const FilterTreeNodes &roots() const { return m_roots; }
    FilterTreeNode &others() const { return *m_others; }

    // Builds the tree anew from saved lists (user patterns, checked names): restore, check, tri-state.
    // The checked names are all that is checked: an empty list checks nothing.
    void load(const QStringList &userPatterns, const QStringList &checkedNames);

    // The user patterns, in order, checked or not.
    QStringList userPatterns() const;
    QStringList enabledRules() const { return filtertree::getEnabledFilterRules(m_roots); }

    // Adds a pattern the user typed under "Others", trimmed, checked or not (the marks of "Others" follow).
    // None when it is blank or "Others" already holds that exact name (a built-in category's pattern of the
    // same name is no obstacle).
    FilterTreeNode *addUserPattern(const QString &text, bool checked = false);
    // Whether addUserPattern would take the text.
    bool acceptsUserPattern(const QString &text) const;

    // The parent of a node of this tree; none for a root or a node not in it.
    FilterTreeNode *parentOf(const FilterTreeNode *node) const;

private:
    FilterTreeNodes m_roots;
    FilterTreeNode *m_others = nullptr;
};
