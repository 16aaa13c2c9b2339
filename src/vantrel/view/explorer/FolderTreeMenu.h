#pragma once

#include "model/FileItem.h"
#include "model/MenuAction.h"

#include <QList>
#include <QString>

class QWidget;

// What decides the entries of a folder tree's context menu besides the node itself.
struct FolderTreeMenuContext
{
    QString remoteType; // of the tab's first remote; "lumafold" is iCloud Photos
    bool tabIsLocal = false; // the tab's first root is a local file system
    bool publicLink = false; // the first remote offers public links
    qsizetype clipboardCount = 0; // items waiting on the explorer's clipboard
    bool tabRoot = false; // the node is one of the tab's roots
};

// The entries offered for a node, in menu order. The empty path is a remote's root: it offers no cut,
// delete, rename or public link. No root of the tab (the home folder, a drive, a cloud-drive folder, a
// volume, a remote's start folder) offers cut, delete or rename either: the tab stands on it. The
// clipboard keys follow the same entries.
QList<MenuAction> folderTreeMenuActions(const FileItem &item, const FolderTreeMenuContext &context);
