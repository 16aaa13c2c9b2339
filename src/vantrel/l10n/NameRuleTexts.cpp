/*
 * Asks the name rules for a verdict first and words it from the given catalogue only when the name
 * is refused. An empty optional means the name passed, so callers test for a value, not for an
 * empty text.
 */
#include "l10n/NameRuleTexts.h"

#include "l10n/AppLocalizations.h"
#include "util/NameRules.h"

using namespace Qt::Literals::StringLiterals;

namespace namerules {

std::optional<QString> remoteNameRefusal(const AppLocalizations &l10n, const QString &name)
{
    if (isValidRemoteName(name))
        return std::nullopt;
    return l10n.remoteNameNotAllowed();
}

std::optional<QString> itemNameRefusal(const AppLocalizations &l10n, const QString &name, bool windowsSeparators)
{
    const std::optional<ItemNameFault> fault = itemNameFault(name, windowsSeparators);
    if (!fault)
        return std::nullopt;
    switch (*fault) {
    case ItemNameFault::dotName:
        return l10n.itemNameDotNotAllowed(name);
    case ItemNameFault::separator:
        // Once refused, a name holding both separators is told about the slash: "a\b/c" gives "/",
        // while "a\b" gives "\".
        return l10n.itemNameSeparatorNotAllowed(name, name.contains(u'/') ? u"/"_s : u"\\"_s);
    case ItemNameFault::controlCharacter:
        // The name itself is not echoed: its line breaks would break the message.
        return l10n.itemNameControlNotAllowed();
    }
    return std::nullopt;
}

} // namespace namerules
