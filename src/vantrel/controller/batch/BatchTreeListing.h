#pragma once

#include "controller/rc/ApiTypes.h"
#include "model/FileItem.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>

// The one walk of a folder that the batch steps and their dry runs share, so that a dry run shows the files
// its run touches, in the order the run touches them.

// The folder item of a path on an rclone fs ("remote:"), as a listing asks for it.
FileItem batchFolderItem(const QString &fs, const QString &path);

// The entries of the folder, each folder's entries in rclone's order and, when recursive, a sub-folder's
// whole tree right after the sub-folder's own entry (depth first). A listing that fails anywhere fails whole.
QCoro::Task<ListingResult> listBatchTree(QString fs, QString path, bool recursive);

// A file that a wildcard takes in, with its path relative to the wildcard's base folder.
struct WildcardMatch
{
    FileItem item;
    QString relative;
};

// The files of a tree listed below base that the wildcard's pattern takes in, in the listing's order. A
// pattern with "**" reaches below the base folder and is matched against the path relative to it; any
// other against the file's name. Case is ignored, as the steps do everywhere.
QList<WildcardMatch> matchWildcard(const QList<FileItem> &items, const QString &base, const QString &pattern);
