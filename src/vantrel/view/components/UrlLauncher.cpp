/*
 * Hands addresses to the desktop and local items to the file manager, and answers whether that
 * worked. The two functions that take a context add an error snack bar on its window when it did
 * not, through one shared helper.
 */
#include "view/components/UrlLauncher.h"

#include "l10n/AppLocalizations.h"
#include "platform/FileManager.h"
#include "util/AppLog.h"
#include "view/components/SnackBar.h"

#include <QDesktopServices>
#include <QUrl>

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr int urlLauncherSnackBarMs = 3000;

void urlLauncherSayCouldNotLaunch(QWidget *context, const QString &address)
{
    SnackBar::show(context, AppLocalizations::of(context)->nasCouldNotLaunch(address), urlLauncherSnackBarMs,
                   SnackBar::Tone::error);
}

} // namespace

bool launchURL(const QString &address)
{
    const QUrl url(address);
    // Text without a scheme, such as a bare file name, can still be a valid QUrl, so the scheme is
    // checked separately before the desktop is asked.
    if (url.isValid() && !url.scheme().isEmpty() && QDesktopServices::openUrl(url))
        return true;
    appLogError(u"Could not launch "_s + address);
    return false;
}

bool launchURLOrSay(QWidget *context, const QString &address)
{
    if (launchURL(address))
        return true;
    urlLauncherSayCouldNotLaunch(context, address);
    return false;
}

bool openInFileManagerOrSay(QWidget *context, const QString &remote, const QString &path)
{
    if (platform::openInFileManager(remote, path))
        return true;
    urlLauncherSayCouldNotLaunch(context, remote + path);
    return false;
}
