/*
 * Builds the product's addresses from two build-time strings, each of which a definition given to
 * the compiler replaces. The page and mail addresses are put together from them on each call.
 */
#include "view/components/ProductLinks.h"

#include <QUrl>
#include <QUrlQuery>

using namespace Qt::Literals::StringLiterals;

#ifndef VANTREL_WEBSITE_URL
#define VANTREL_WEBSITE_URL "https://vantrel.example"
#endif
#ifndef VANTREL_SUPPORT_MAIL
#define VANTREL_SUPPORT_MAIL "support@vantrel.example"
#endif

namespace productlinks {

QString webSite()
{
    QString site = QStringLiteral(VANTREL_WEBSITE_URL);
    // A value ending in "//" loses both, so the paths appended below can start with their own
    // slash.
    while (site.endsWith(u'/'))
        site.chop(1);
    return site;
}

QString supportMailbox()
{
    return QStringLiteral(VANTREL_SUPPORT_MAIL);
}

QString feedbackAddress()
{
    return u"mailto:"_s + supportMailbox();
}

QString guidesAddress()
{
    QUrl url(webSite() + u"/support/"_s);
    QUrlQuery query;
    query.addQueryItem(u"utm_source"_s, u"vantrel"_s);
    url.setQuery(query);
    return url.toString();
}

QString eulaAddress()
{
    return webSite() + u"/src/eula.html"_s;
}

} // namespace productlinks
