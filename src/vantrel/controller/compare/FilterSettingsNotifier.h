#pragma once

#include "model/ExcludeRule.h"
#include "model/FilterTreeNode.h"

#include <QList>
#include <QObject>

class QSettings;

// The exclusion rules of the folder comparison, loaded from and saved to the preference "excludedFilters".
// Stored rules that cannot be read are not taken (the rules loaded before stay in force); the failure is
// kept so that the comparison can say so. Process-wide, made on first use, never destroyed. UI thread only.
class FilterSettingsNotifier : public QObject
{
    Q_OBJECT

public:
    static inline const QString storeKey = QStringLiteral("excludedFilters");

    static FilterSettingsNotifier &instance();

    const QList<ExcludeRule> &state() const { return m_state; }
    // How many stored texts the last load could not read (0 when it took them all).
    int unreadableCount() const { return m_unreadableCount; }

    // Reads the stored rules; when every text reads they become the state. Answers the state.
    QList<ExcludeRule> loadFilters();
    // Writes the state to the store; answers whether the store took it.
    bool saveFilters();
    // Appends the rule unless one of the same kind and text is there; stores nothing.
    void addFilter(const ExcludeRule &rule);
    // Empties the state and removes the stored rules.
    bool clearFilters();

    // One category rule per checked node of the tree, depth first with each node before its children,
    // categories included.
    static QList<ExcludeRule> extractCheckedFilters(const FilterTreeNodes &roots);

    // Seen by tests: a store of the test's own in place of the user's settings
    // The store the rules live in; none: PreferenceStore::instance(). Tests give their own.
    void setStore(QSettings *store) { m_store = store; }

    // Seen by tests: forgets the state and the store given, between cases.
    void reset();

private:
    FilterSettingsNotifier() = default;
    void setState(QList<ExcludeRule> state);
    QSettings &store() const;

    QList<ExcludeRule> m_state;
    int m_unreadableCount = 0;
    QSettings *m_store = nullptr;
};
