#pragma once

#include <QString>
#include <QStringList>

// Opening a local item in the system's file manager. The command is built by plain functions so that
// each system's form is tested everywhere; which one runs is chosen at run time.
namespace platform {

struct FileManagerCommand
{
    QString program;
    QStringList arguments;

    bool operator==(const FileManagerCommand &) const = default;
};

// Windows: "explorer" with one argument, remote and path joined, every "/" turned into "\".
FileManagerCommand explorerCommand(const QString &remote, const QString &path);
// Linux and other free desktops: "xdg-open" with the item as a file URL.
FileManagerCommand xdgOpenCommand(const QString &remote, const QString &path);
// The command for the system this process runs on.
FileManagerCommand fileManagerCommand(const QString &remote, const QString &path);

// Starts the file manager on remote + path without waiting for it; answers whether it could be started.
bool openInFileManager(const QString &remote, const QString &path);

} // namespace platform
