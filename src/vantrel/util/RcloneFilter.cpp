/*
 * Rule lines come in through addRule, which splits off the sign, has globToRegExp turn the glob
 * into a regular expression and appends the result to m_rules. shouldExclude then runs a file's
 * relative path through that list from first to last, a later match overruling an earlier one.
 * m_hasIncludeRules gives the verdict for a path that no rule matches, so it has to change
 * together with the list. Format errors travel back as text in an optional, and a line that fails
 * leaves both members untouched.
 */
#include "util/RcloneFilter.h"

#include <QDir>

using namespace Qt::Literals::StringLiterals;

namespace {

// The regex in the result stays an empty pattern, which matches any text, so a caller has to test
// ok() before using it.
GlobTranslation failure(const QString &message)
{
    GlobTranslation result;
    result.error = message;
    return result;
}

// Every ".*" whose "." is not escaped becomes "[^/]*": inside a "{{regexp}}" part a star never crosses
// a folder boundary.
QString confineStars(const QString &text)
{
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        // A backslash right before the dot makes it a literal dot: in "\.*" the star repeats that
        // dot and is left alone.
        const bool escaped = i > 0 && text[i - 1] == u'\\';
        if (text[i] == u'.' && !escaped && i + 1 < text.size() && text[i + 1] == u'*') {
            out += u"[^/]*"_s;
            ++i;
        } else {
            out += text[i];
        }
    }
    return out;
}

} // namespace

QString FilterRule::toString() const
{
    return (isInclude ? u"+ "_s : u"- "_s) + pattern;
}

// The order of the tests in the loop decides what a character means: escaped, inside "{{ }}",
// inside a class, and only then a glob sign. For example "*.{jpg,png}" becomes
// "(^|/)[^/]*\.(jpg|png)$".
GlobTranslation RcloneFilter::globToRegExp(const QString &glob)
{
    QString pattern = glob;
    QString out;
    if (pattern.startsWith(u'/')) {
        pattern.remove(0, 1);
        out = u"^"_s;
    } else {
        out = u"(^|/)"_s;
    }
    if (pattern.endsWith(u'/'))
        pattern += u"**"_s;

    int stars = 0;
    int bracketDepth = 0;
    bool inBraces = false;
    bool slashed = false;
    bool inRegexp = false;
    bool regexpJustClosed = false;

    // Stars are only counted when met and written once their run ends, because one star stops at a
    // folder boundary and two cross it. This has to happen before the next character is written,
    // or the star would land behind it.
    const auto writeStars = [&]() -> bool {
        if (stars == 1)
            out += u"[^/]*"_s;
        else if (stars == 2)
            out += u".*"_s;
        else if (stars > 2)
            return false;
        stars = 0;
        return true;
    };
    const QString tooManyStars = u"Too many stars in glob: "_s + pattern;

    for (qsizetype i = 0; i < pattern.size(); ++i) {
        const QChar c = pattern[i];
        if (slashed) {
            out += c;
            slashed = false;
            continue;
        }
        // Of three closing braces the last two end the part and the first belongs to the
        // expression: "{{\d{2}}}" has given "(\d{2)" so far, which becomes "(\d{2})" here.
        if (regexpJustClosed && c == u'}') {
            out.chop(1);
            out += u"})"_s;
            regexpJustClosed = false;
            continue;
        }
        if (inRegexp) {
            if (c == u'}' && i > 0 && pattern[i - 1] == u'}') {
                out = confineStars(out);
                // Drops the first closing brace, which was copied before the second one showed
                // that the part ends here.
                out.chop(1);
                out += u')';
                inRegexp = false;
                regexpJustClosed = true;
            } else {
                out += c;
                regexpJustClosed = false;
            }
            continue;
        }
        if (c != u'*' && !writeStars())
            return failure(tooManyStars);
        regexpJustClosed = false;
        // Inside a class the glob signs are plain characters and are copied unchanged. Counting
        // the depth lets "[[:alpha:]]" end at its second "]".
        if (bracketDepth > 0) {
            out += c;
            if (c == u'[')
                ++bracketDepth;
            else if (c == u']')
                --bracketDepth;
            continue;
        }
        switch (c.unicode()) {
        case u'\\':
            if (i + 1 >= pattern.size()) {
                out += u"\\\\"_s;
            } else if (QStringView(u"dDsSwW").contains(pattern[i + 1])) {
                out += u'\\';
                out += pattern[++i];
            } else {
                out += u'\\';
                slashed = true;
            }
            break;
        case u'*':
            ++stars;
            break;
        case u'?':
            out += u"[^/]"_s;
            break;
        case u'[':
            out += u'[';
            ++bracketDepth;
            break;
        case u']':
            return failure(u"Mismatched ']' in glob "_s + pattern);
        case u'{':
            if (!inBraces) {
                out += u'(';
                inBraces = true;
            } else if (i > 0 && pattern[i - 1] == u'{') {
                // The "(" written for the first brace stays as the group around the expression.
                // From here inRegexp, no longer inBraces, tells that a part is open.
                inRegexp = true;
                inBraces = false;
            } else {
                return failure(u"Can't nest '{' '}' in glob "_s + pattern);
            }
            break;
        case u'}':
            if (!inBraces)
                return failure(u"Mismatched '{' and '}' in glob "_s + pattern);
            out += u')';
            inBraces = false;
            break;
        case u',':
            out += inBraces ? u'|' : u',';
            break;
        case u'.':
        case u'+':
        case u'(':
        case u')':
        case u'|':
        case u'^':
        case u'$':
        case u'-':
            out += u'\\';
            out += c;
            break;
        default:
            out += c;
            break;
        }
    }
    // Stars at the very end of the glob have no following character that would have written them.
    if (!writeStars())
        return failure(tooManyStars);
    if (bracketDepth > 0)
        return failure(u"Mismatched '[' and ']' in glob "_s + pattern);
    if (inBraces)
        return failure(u"Mismatched '{' and '}' in glob "_s + pattern);
    if (inRegexp)
        return failure(u"Mismatched '{{' and '}}' in glob "_s + pattern);
    out += u'$';

    QRegularExpression regex(out);
    if (!regex.isValid()) {
        return failure(u"Bad glob pattern '"_s + pattern + u"' (regexp '"_s + out + u"'): "_s + regex.errorString());
    }
    regex.optimize();
    GlobTranslation result;
    result.regexText = out;
    result.regex = regex;
    return result;
}

std::optional<QString> RcloneFilter::addRules(const QStringList &lines)
{
    for (const QString &line : lines) {
        if (auto error = addRule(line))
            return error;
    }
    return std::nullopt;
}

std::optional<QString> RcloneFilter::addRule(const QString &line)
{
    const QString trimmed = line.trimmed();
    if (trimmed.isEmpty() || trimmed.startsWith(u'#'))
        return std::nullopt;
    // A line without a sign counts as an include rule.
    bool isInclude = true;
    QString pattern = trimmed;
    if (trimmed.startsWith(u'-') || trimmed.startsWith(u'+')) {
        isInclude = trimmed.startsWith(u'+');
        pattern = trimmed.mid(1).trimmed();
    }
    const GlobTranslation translation = globToRegExp(pattern);
    if (!translation.ok())
        return translation.error;
    m_rules.append({ pattern, translation.regex, isInclude });
    m_hasIncludeRules = m_hasIncludeRules || isInclude;
    return std::nullopt;
}

// The flag must go with the rules: left true over an empty list, it would have shouldExclude
// filter out each file.
void RcloneFilter::clearRules()
{
    m_rules.clear();
    m_hasIncludeRules = false;
}

bool RcloneFilter::shouldExclude(const QString &fullPath, const QString &basePath, bool isDir) const
{
    if (isDir)
        return false;
    QString relative = fullPath.startsWith(basePath) ? fullPath.mid(basePath.size()) : fullPath;
    // The rules see the path as rclone does: relative, without a leading "/" that a class, a "?" or an
    // empty "**/" could match. A backslash stays part of the name unless the host takes it as a separator.
    relative = QDir::cleanPath(relative);
    if (relative.startsWith(u'/'))
        relative.remove(0, 1);

    // With the rules "- *.tmp" and "+ keep.tmp", "keep.tmp" matches both and stays, while "a.txt"
    // matches neither and is excluded because an include rule exists.
    bool included = !m_hasIncludeRules;
    for (const FilterRule &rule : m_rules) {
        if (rule.regex.match(relative).hasMatch())
            included = rule.isInclude;
    }
    return !included;
}
