/*
 * Holds the exclusion rules in memory and moves them to and from the preference store as a list of
 * JSON texts, one per rule. Adding a rule changes only the memory, so saveFilters() must follow
 * for it to last, while clearFilters() empties both at once. A separate helper turns the ticked
 * nodes of a filter tree into rules without touching the state.
 */
#include "controller/compare/FilterSettingsNotifier.h"

#include "util/AppLog.h"
#include "util/PreferenceStore.h"

#include <QSettings>

using namespace Qt::Literals::StringLiterals;

FilterSettingsNotifier &FilterSettingsNotifier::instance()
{
    static FilterSettingsNotifier notifier;
    return notifier;
}

QList<ExcludeRule> FilterSettingsNotifier::loadFilters()
{
    const QStringList texts = store().value(storeKey).toStringList();
    QList<ExcludeRule> rules;
    int unreadable = 0;
    for (const QString &text : texts) {
        if (const auto rule = ExcludeRule::fromJsonText(text))
            rules.append(*rule);
        else
            ++unreadable;
    }
    // Loading is all or nothing: with one unreadable text out of five, the count is 1 and the four
    // good rules are dropped too. A preference that was never stored reads as an empty list and
    // empties the state.
    m_unreadableCount = unreadable;
    if (unreadable > 0) {
        appLogError(u"The stored exclusion rules could not be read ("_s + QString::number(unreadable) + u" of "_s
                    + QString::number(texts.size()) + u"); the rules loaded before stay in force"_s);
        return m_state;
    }
    setState(rules);
    return m_state;
}

bool FilterSettingsNotifier::saveFilters()
{
    QStringList texts;
    for (const ExcludeRule &rule : m_state)
        texts << rule.toJsonText();
    return PreferenceStore::write(store(), storeKey, texts);
}

void FilterSettingsNotifier::addFilter(const ExcludeRule &rule)
{
    for (const ExcludeRule &existing : m_state) {
        // Tick and size are not compared, so a second rule with the same type and text but another
        // size leaves the first in place.
        if (existing.type == rule.type && existing.rule == rule.rule)
            return;
    }
    QList<ExcludeRule> rules = m_state;
    rules.append(rule);
    setState(rules);
}

bool FilterSettingsNotifier::clearFilters()
{
    setState({});
    return PreferenceStore::remove(store(), storeKey);
}

void FilterSettingsNotifier::reset()
{
    // The stored preference is left as it is.
    m_state.clear();
    m_unreadableCount = 0;
    m_store = nullptr;
}

QSettings &FilterSettingsNotifier::store() const
{
    return m_store ? *m_store : PreferenceStore::instance();
}

void FilterSettingsNotifier::setState(QList<ExcludeRule> state)
{
    m_state = std::move(state);
}

namespace {

void collectCheckedFilterNodes(const FilterTreeNode &node, QList<ExcludeRule> &rules)
{
    // A ticked node does not end the descent, so its ticked children get rules of their own.
    if (node.isChecked)
        rules.append(ExcludeRule { ExcludeRuleType::existRule, node.name, false, 0 });
    for (const auto &child : node.children)
        collectCheckedFilterNodes(*child, rules);
}

} // namespace

QList<ExcludeRule> FilterSettingsNotifier::extractCheckedFilters(const FilterTreeNodes &roots)
{
    QList<ExcludeRule> rules;
    for (const auto &root : roots)
        collectCheckedFilterNodes(*root, rules);
    return rules;
}
