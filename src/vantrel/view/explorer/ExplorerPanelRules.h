#pragma once

#include "model/FileItem.h"
#include "model/RemoteItem.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

class AppLocalizations;

// The plain rules of the explorer panels and their views, kept apart from the widgets so that they can
// be checked one by one: tab sizes, the stored tab texts, tab moves, the path field's texts and the
// match of a finished job's folder with a view.
namespace explorerrules {

constexpr int tabStripHeight = 32;
constexpr int addButtonWidth = 32;
constexpr int maxTabWidth = 150;

// The width of each of tabCount tabs in a panel of panelWidth pixels.
double tabWidth(int tabCount, double panelWidth);
// The columns of remote cards in a panel without tabs.
int cardColumns(double panelWidth);

// One stored tab: "name/type/provider" ("null" for a remote without provider).
struct StoredTab
{
    QString name;
    QString remoteType;
    QString provider;

    bool operator==(const StoredTab &) const = default;
};

// What a local tab is stored as: a name no rclone remote can have, the same in every language.
QString localTabMarker();
QString storedTabText(const QString &label, const QString &remoteType, const std::optional<QString> &provider);
StoredTab parseStoredTab(const QString &text);
// Whether a stored name stands for a local tab: the marker, or the "Local Disk" text of any language
// that earlier versions wrote.
bool isStoredLocalTab(const QString &name);
// The local disk's name for a root of the local file system, as the tab and the tree show it.
QString localRootName(const AppLocalizations &texts, const QString &remoteName);
// A local root's shown name in the current language, when it was made in any language from the
// catalogue's local disk text; none for a name of another kind (a cloud folder's, a user's label).
std::optional<QString> relabelledLocalRoot(const QString &shown, const QString &remoteName,
                                           const AppLocalizations &texts);

// Where a tab taken out at from and dropped before the tab at to lands; none when nothing moves.
std::optional<int> reorderTarget(int from, int to);
// The selected index after the tab at from moved to the index newIndex.
int selectionAfterMove(int selected, int from, int newIndex);
// The selected index after the tab at removed was closed.
int selectionAfterRemove(int selected, int removed);

// The suggested alias name for a folder: its name on a local tab, else remote "_" name, with every
// character but a-z, A-Z, 0-9, "_", "-" and "." dropped.
QString suggestedAliasName(const FileItem &folder, bool localTab);
// The name a dialog gives a folder it acts in: its own name, else (at a root) the remote it is the root of,
// else "/".
QString folderTitleName(const FileItem &folder);
// The text of the alias name field: only the allowed characters, at most 80 of them.
QString sanitizeAliasName(const QString &text);
constexpr int maxAliasNameLength = 80;

// The folder path a submitted text names: one leading and one trailing "/" dropped.
QString submittedPath(const QString &text);
// The parent folder the popup lists for a text, and the part typed after its last "/".
struct PopupQuery
{
    QString parent;
    QString typed;

    bool operator==(const PopupQuery &) const = default;
};
PopupQuery popupQuery(const QString &text);
// The popup's entries: the folders whose names hold the typed part, in any letter case, in order.
QList<FileItem> filterPopupFolders(const QList<FileItem> &folders, const QString &typed);
// The text opened when a popup entry is chosen.
QString pathForPopupChoice(const QString &text, const QString &name);
// What "Copy Full Path" puts on the clipboard.
QString fullPathWithRemote(const std::optional<QString> &remote, const QString &fieldText);

// Whether a view that shows selectedFolder (on a local tab when localTab) takes the folder to refresh
// whose file-system part is fs.
bool jobEntryMatchesView(const QString &fs, bool localTab, const FileItem &selectedFolder);
// Whether its content lists again: the entry's folder is the shown one or a text prefix of it.
bool jobEntryReloadsContent(const QString &entryPath, const QString &shownPath);

// The root folder item of one tab root.
FileItem buildRootFolder(const RemoteItem &root);
// A folder item for a remote item's start path.
FileItem buildSelectedFolder(const RemoteItem &item);
// Whether the folder is one of the tab's roots (same remote and path): a remote's root or start folder, a
// drive, the home folder, a cloud-drive folder or a volume. The tab stands on it, so it is never cut,
// deleted or renamed from the tab.
bool isTabRoot(const FileItem &folder, const QList<FileItem> &rootFolders);

} // namespace explorerrules
