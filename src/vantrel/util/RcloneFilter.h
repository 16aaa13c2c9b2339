#pragma once

#include <QList>
#include <QRegularExpression>
#include <QString>
#include <QStringList>

#include <optional>

// One include or exclude rule of an RcloneFilter. Immutable once made.
struct FilterRule
{
    // The glob as written after its prefix, trimmed.
    QString pattern;
    QRegularExpression regex;
    bool isInclude = false;

    // "+ pattern" or "- pattern".
    QString toString() const;
};

// The outcome of translating a glob: the regular expression, or the format error that stopped it.
struct GlobTranslation
{
    // The expression's text; empty on failure.
    QString regexText;
    QRegularExpression regex;
    std::optional<QString> error;

    bool ok() const { return !error; }
};

// Decides locally, without asking rclone, whether a file is filtered out by rule lines in rclone's
// filter syntax ("- *.tmp", "+ docs/**", "# comment"). Each glob is compiled once when its rule is
// added. Unlike rclone, which takes the first matching rule, the last matching rule decides; both give
// the same verdict for rule sets of exclude rules only. Real runs send the rules to rclone itself.
// A plain object used by one task at a time.
class RcloneFilter
{
public:
    const QList<FilterRule> &rules() const { return m_rules; }
    // Adds the rules of the lines in order; the first line whose glob cannot be translated stops the
    // call with its error, keeping the rules before it.
    std::optional<QString> addRules(const QStringList &lines);
    // Adds the line's rule (empty lines and comments add none); a translation error adds nothing.
    std::optional<QString> addRule(const QString &line);
    void clearRules();

    // True when the file at fullPath (relative to basePath when it begins with it) is filtered out.
    // Folders never are.
    bool shouldExclude(const QString &fullPath, const QString &basePath, bool isDir) const;

    // rclone's glob dialect as a regular expression searched for in a relative path without a leading "/"
    // ("a/b.txt"; the base itself is the empty path), as rclone itself matches.
    static GlobTranslation globToRegExp(const QString &pattern);

private:
    QList<FilterRule> m_rules;
    bool m_hasIncludeRules = false;
};
