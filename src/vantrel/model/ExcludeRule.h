#pragma once

#include <QString>

#include <optional>

// The kind of an exclusion rule of the folder comparison.
enum class ExcludeRuleType { customRule, existRule, maxSize };

// One exclusion rule of the folder comparison: a pattern the user typed (in force when ticked), a pattern
// ticked in the category tree (always in force), or the size limit in megabytes. Stored as one JSON text
// per rule under the preference "excludedFilters".
struct ExcludeRule
{
    ExcludeRuleType type = ExcludeRuleType::customRule;
    QString rule;
    bool isChecked = false;
    qint64 size = 0;

    // {"type", "rule", "isChecked", "size"} in that order.
    QString toJsonText() const;
    // Nothing for a text that is not a JSON object, an unknown kind, or a missing or mistyped key.
    static std::optional<ExcludeRule> fromJsonText(const QString &text);

    bool operator==(const ExcludeRule &) const = default;
};
