/*
 * Builds the command that opens a local item in the desktop's file manager and starts it detached.
 * The operating system's name picks the form at run time, and only a failed start is logged and
 * reported.
 */
#include "platform/FileManager.h"

#include "platform/HostSystem.h"
#include "util/AppLog.h"

#include <QProcess>
#include <QUrl>

using namespace Qt::Literals::StringLiterals;

namespace platform {

FileManagerCommand explorerCommand(const QString &remote, const QString &path)
{
    // The two parts are joined without a separator, so "C:/" and "a/b" give "C:\a\b".
    QString target = remote + path;
    target.replace(u'/', u'\\');
    return { u"explorer"_s, { target } };
}

FileManagerCommand xdgOpenCommand(const QString &remote, const QString &path)
{
    // A file URL never reads as an option of xdg-open, whatever the item is called.
    return { u"xdg-open"_s, { QUrl::fromLocalFile(remote + path).toString(QUrl::FullyEncoded) } };
}

FileManagerCommand fileManagerCommand(const QString &remote, const QString &path)
{
    if (operatingSystem() == u"windows"_s)
        return explorerCommand(remote, path);
    return xdgOpenCommand(remote, path);
}

bool openInFileManager(const QString &remote, const QString &path)
{
    const FileManagerCommand command = fileManagerCommand(remote, path);
    if (!QProcess::startDetached(command.program, command.arguments)) {
        appLogError(u"Failed to open the file manager: "_s + command.program);
        return false;
    }
    return true;
}

} // namespace platform
