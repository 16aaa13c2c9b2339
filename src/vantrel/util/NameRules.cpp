/*
 * Judges typed names by their characters alone and keeps no state: remote names get a yes or no,
 * item names the first fault found.
 */
#include "util/NameRules.h"

#include <algorithm>

using namespace Qt::Literals::StringLiterals;

namespace namerules {

namespace {

bool isRemoteNameCharacter(QChar c)
{
    // Compared by code unit, so letters outside ASCII, such as "é", are refused.
    const char16_t u = c.unicode();
    return (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') || (u >= u'0' && u <= u'9') || u == u'_' || u == u'-'
        || u == u'.' || u == u' ';
}

} // namespace

bool isValidRemoteName(const QString &name)
{
    if (name.isEmpty())
        return false;
    // front() and back() need the emptiness test above.
    if (name.front() == u'-' || name.front() == u' ' || name.back() == u' ')
        return false;
    return std::all_of(name.begin(), name.end(), isRemoteNameCharacter);
}

bool isControlCharacter(QChar c)
{
    return c.category() == QChar::Other_Control || c.category() == QChar::Separator_Line
        || c.category() == QChar::Separator_Paragraph;
}

std::optional<ItemNameFault> itemNameFault(const QString &name, bool windowsSeparators)
{
    if (name == u"."_s || name == u".."_s)
        return ItemNameFault::dotName;
    // The order decides which fault is told: a name with both a tab and "/" reports
    // controlCharacter.
    if (std::any_of(name.begin(), name.end(), isControlCharacter))
        return ItemNameFault::controlCharacter;
    if (name.contains(u'/') || (windowsSeparators && name.contains(u'\\')))
        return ItemNameFault::separator;
    return std::nullopt;
}

} // namespace namerules
