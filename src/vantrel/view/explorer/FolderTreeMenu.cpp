/*
 * Builds the entry list of a folder's context menu by appending in a fixed sequence, so the order
 * of the tests is the order in the menu; sync, copy and reload are in every list.
 */
#include "view/explorer/FolderTreeMenu.h"

using namespace Qt::Literals::StringLiterals;

QList<MenuAction> folderTreeMenuActions(const FileItem &item, const FolderTreeMenuContext &context)
{
    const bool iCloud = context.remoteType == u"lumafold"_s;
    const bool hasPath = !item.Path.isEmpty();
    // A tab root fails this even when its path is not empty, such as a drive, so cut, delete and
    // rename stay off for it.
    const bool movable = hasPath && !context.tabRoot;
    QList<MenuAction> actions { MenuAction::sync };
    if (context.remoteType != u"alias"_s)
        actions << MenuAction::mount;
    if (!context.tabIsLocal)
        actions << MenuAction::download;
    if (!iCloud && !context.tabIsLocal)
        actions << MenuAction::upload;
    if (!iCloud && movable)
        actions << MenuAction::cut;
    actions << MenuAction::copy;
    if (!iCloud && context.clipboardCount > 0)
        actions << MenuAction::paste;
    if (!iCloud && movable)
        actions << MenuAction::delete_ << MenuAction::rename;
    if (!iCloud)
        actions << MenuAction::newFolder;
    if (context.tabIsLocal)
        actions << MenuAction::openInExplorer;
    if (item.IsDir)
        actions << MenuAction::getSize;
    if (hasPath && context.publicLink)
        actions << MenuAction::publicLink;
    actions << MenuAction::reload;
    return actions;
}
