#include "view/components/UrlLauncher.h"

#include "util/AppLog.h"

#include <QDesktopServices>
#include <QUrl>

using namespace Qt::Literals::StringLiterals;

bool launchURL(const QString &address)
{
    const QUrl url(address);
    if (url.isValid() && !url.scheme().isEmpty() && QDesktopServices::openUrl(url))
        return true;
    appLogError(u"Could not launch "_s + address);
    return false;
}
