/*
 * Translates between the stored exclusion rules and what the settings form shows: a tree of
 * patterns to tick and a size limit. buildTree() fills the form from the rules, rulesToStore()
 * reads it back or refuses an invalid size, and store() replaces the notifier's rules with the
 * result and saves them.
 */
#include "controller/compare/FilterSettingsTree.h"

#include "controller/compare/FilterSettingsNotifier.h"
#include "model/FilterTree.h"

#include <QSet>

#include <algorithm>

using namespace Qt::Literals::StringLiterals;

namespace filtersettings {

SizeLimitForm buildTree(FilterTree &tree, const QList<ExcludeRule> &rules)
{
    SizeLimitForm size;
    QSet<QString> categoryNames;
    for (const ExcludeRule &rule : rules) {
        // The presence of a category rule is the tick; its isChecked is not looked at, and
        // rulesToStore() writes it as false.
        if (rule.type == ExcludeRuleType::existRule)
            categoryNames.insert(rule.rule);
    }
    const auto sizeRule = std::find_if(rules.begin(), rules.end(),
                                       [](const ExcludeRule &rule) { return rule.type == ExcludeRuleType::maxSize; });
    if (sizeRule != rules.end()) {
        size.isChecked = sizeRule->isChecked;
        size.text = QString::number(sizeRule->size);
    }

    // A fresh tree carries the built-in marks; the stored rules alone say what is ticked here.
    tree.load({}, {});
    filtertree::walk(tree.roots(), [](FilterTreeNode &node) {
        node.isChecked = false;
        node.isIndeterminate = false;
    });
    for (const auto &root : tree.roots()) {
        for (const auto &pattern : root->children)
            pattern->isChecked = categoryNames.contains(pattern->name);
    }
    // Custom patterns join after the category ticks are set, so one that shares a category rule's
    // name keeps its own tick.
    FilterTreeNode &others = tree.others();
    for (const ExcludeRule &rule : rules) {
        if (rule.type != ExcludeRuleType::customRule)
            continue;
        // If the same text is stored twice, once ticked and once not, both nodes become ticked.
        // rulesToStore() keeps only the first of them, so the tick survives whichever came first.
        const bool ticked = std::any_of(rules.begin(), rules.end(), [&rule](const ExcludeRule &other) {
            return other.type == ExcludeRuleType::customRule && other.rule == rule.rule && other.isChecked;
        });
        others.children.push_back(std::make_unique<FilterTreeNode>(rule.rule, ticked, true));
    }
    // Runs last because the parents' marks depend on the children's final ticks.
    filtertree::updateIndeterminateState(tree.roots());
    return size;
}

std::optional<QList<ExcludeRule>> rulesToStore(const FilterTree &tree, bool isMaxSizeChecked, const QString &sizeText)
{
    std::optional<qint64> size;
    // Empty text means no size rule at all, while "0" makes a rule of 0. "abc", "-5" or a number
    // too large for 64 bits refuses the whole form.
    if (!sizeText.isEmpty()) {
        bool fits = false;
        const qint64 megabytes = sizeText.toLongLong(&fits);
        if (!fits || megabytes < 0)
            return std::nullopt;
        size = megabytes;
    }
    QList<ExcludeRule> rules;
    const auto add = [&rules](const ExcludeRule &rule) {
        for (const ExcludeRule &existing : std::as_const(rules)) {
            if (existing.type == rule.type && existing.rule == rule.rule)
                return;
        }
        rules.append(rule);
    };
    // Unticked custom patterns are stored as well, or they would vanish from the list when the
    // form is next built.
    for (const auto &child : tree.others().children)
        add(ExcludeRule { ExcludeRuleType::customRule, child->name, child->isChecked, 0 });
    filtertree::walk(tree.roots(), [&add](FilterTreeNode &node) {
        if (node.isChecked && node.children.empty())
            add(ExcludeRule { ExcludeRuleType::existRule, node.name, false, 0 });
    });
    if (size)
        add(ExcludeRule { ExcludeRuleType::maxSize, u"maxSize"_s, isMaxSizeChecked, *size });
    return rules;
}

bool store(FilterSettingsNotifier &notifier, const QList<ExcludeRule> &rules)
{
    // addFilter() only appends, so without clearing first, rules unticked in the form would stay
    // in force.
    notifier.clearFilters();
    for (const ExcludeRule &rule : rules)
        notifier.addFilter(rule);
    return notifier.saveFilters();
}

} // namespace filtersettings
