/*
 * Works out the answers the explorer panels need from plain values, with no widget involved.
 * Stored tab texts go out through storedTabText() and come back through parseStoredTab() and
 * isStoredLocalTab(). A dragged tab passes through reorderTarget(), whose result
 * selectionAfterMove() takes as its new index. For the path field, popupQuery() splits the text,
 * filterPopupFolders() narrows the listed folders and pathForPopupChoice() builds the next text.
 */
#include "view/explorer/ExplorerPanelRules.h"

#include "l10n/AppLocalizations.h"
#include "util/RemotePath.h"
#include "view/explorer/LocalDiskRoots.h"

#include <QRegularExpression>

#include <algorithm>
#include <memory>

using namespace Qt::Literals::StringLiterals;

namespace explorerrules {

namespace {

// Both lists of local disk texts below are built from these names. A tab stored under the text of
// a language missing here would be taken for a remote's tab.
const QStringList catalogueLanguages
    = { u"de"_s, u"en"_s, u"es"_s, u"fr"_s, u"id"_s, u"ja"_s, u"ko"_s, u"zh"_s, u"zh_TW"_s };

QString keepAllowedNameCharacters(const QString &text)
{
    QString kept;
    kept.reserve(text.size());
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if ((u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') || (u >= u'0' && u <= u'9') || u == u'_' || u == u'-'
            || u == u'.')
            kept.append(c);
    }
    return kept;
}

QString lastSegment(const QString &path)
{
    const qsizetype slash = path.lastIndexOf(u'/');
    return slash < 0 ? path : path.mid(slash + 1);
}

} // namespace

double tabWidth(int tabCount, double panelWidth)
{
    // Four tabs in 600 pixels want 4 * 150 + 32 = 632, so each gets (600 - 32) / 4 = 142. The test
    // for no tabs also keeps the division below from a zero count.
    if (tabCount <= 0 || tabCount * maxTabWidth + addButtonWidth <= panelWidth)
        return maxTabWidth;
    return (panelWidth - addButtonWidth) / tabCount;
}

int cardColumns(double panelWidth)
{
    if (panelWidth < 500)
        return 2;
    if (panelWidth < 700)
        return 3;
    return 4;
}

QString localTabMarker()
{
    // rclone's remote names never hold "<" or ">".
    return u"<local>"_s;
}

QString storedTabText(const QString &label, const QString &remoteType, const std::optional<QString> &provider)
{
    // A missing provider and an empty one are stored alike, so "work" of type "sftp" becomes
    // "work/sftp/null".
    return label + u'/' + remoteType + u'/' + (provider && !provider->isEmpty() ? *provider : u"null"_s);
}

StoredTab parseStoredTab(const QString &text)
{
    const QStringList fields = text.split(u'/');
    // value() gives an empty string for a field that is not there, so a shorter text still parses.
    return StoredTab { fields.value(0), fields.value(1), fields.value(2) };
}

bool isStoredLocalTab(const QString &name)
{
    if (name == localTabMarker())
        return true;
    // Built at the first call that gets this far and kept for the rest of the run, as loading a
    // catalogue per language for each tab would be wasteful.
    static const QStringList localTexts = [] {
        QStringList texts;
        for (const QString &language : catalogueLanguages) {
            if (const std::unique_ptr<AppLocalizations> catalogue = AppLocalizations::forLocaleName(language))
                texts << catalogue->localDisk();
        }
        return texts;
    }();
    return localTexts.contains(name);
}

QString localRootName(const AppLocalizations &texts, const QString &remoteName)
{
    return texts.localDisk() + u" ("_s + remoteName + u')';
}

std::optional<QString> relabelledLocalRoot(const QString &shown, const QString &remoteName,
                                           const AppLocalizations &texts)
{
    static const QStringList localTexts = [] {
        QStringList names;
        for (const QString &language : catalogueLanguages) {
            if (const std::unique_ptr<AppLocalizations> catalogue = AppLocalizations::forLocaleName(language))
                names << catalogue->localDisk();
        }
        return names;
    }();
    for (const QString &local : localTexts) {
        if (shown == local + u" ("_s + remoteName + u')')
            return localRootName(texts, remoteName);
    }
    return std::nullopt;
}

std::optional<int> reorderTarget(int from, int to)
{
    if (from == to)
        return std::nullopt;
    // Taking the tab out moves the later ones down by one. Tab 1 dropped before tab 3 lands at 2,
    // and dropped before tab 2 it lands at 1, where it already was.
    const int target = from < to ? to - 1 : to;
    if (target == from)
        return std::nullopt;
    return target;
}

int selectionAfterMove(int selected, int from, int newIndex)
{
    if (selected == from)
        return newIndex;
    // The tabs between the old and the new place close the gap. With tab 0 moved to 3, a selected
    // tab 2 becomes 1; moved back from 3 to 0, a selected tab 1 becomes 2.
    if (from < selected && selected <= newIndex)
        return selected - 1;
    if (newIndex <= selected && selected < from)
        return selected + 1;
    return selected;
}

int selectionAfterRemove(int selected, int removed)
{
    // Closing the selected tab selects its left neighbour, and closing the first one leaves the
    // selection at 0.
    if (selected >= removed)
        return std::max(0, selected - 1);
    return selected;
}

QString suggestedAliasName(const FileItem &folder, bool localTab)
{
    // "My Docs" on the remote "work" gives "work_MyDocs". The length is not cut here, as
    // sanitizeAliasName() does for typed text.
    const QString raw = localTab ? folder.Name : QString(folder.Remote.value_or(QString()) + u'_' + folder.Name);
    return keepAllowedNameCharacters(raw);
}

QString folderTitleName(const FileItem &folder)
{
    const QString name = folder.DisplayName.value_or(folder.Name);
    // An empty display name falls through to the path's last segment, then to the remote.
    if (!name.isEmpty())
        return name;
    const QStringList segments = folder.Path.split(u'/', Qt::SkipEmptyParts);
    if (!segments.isEmpty())
        return segments.last();
    const QString remote = folder.Remote.value_or(QString());
    if (remote.isEmpty())
        return u"/"_s;
    return remote.endsWith(u':') || remote.endsWith(u'/') || remote.endsWith(u'\\') ? remote : remote + u':';
}

QString sanitizeAliasName(const QString &text)
{
    return keepAllowedNameCharacters(text).left(maxAliasNameLength);
}

QString submittedPath(const QString &text)
{
    // One slash goes at each end: "/a/b/" becomes "a/b", and "/" becomes the empty path of the
    // root.
    QString path = text;
    if (path.startsWith(u'/'))
        path.remove(0, 1);
    if (path.endsWith(u'/'))
        path.chop(1);
    return path;
}

PopupQuery popupQuery(const QString &text)
{
    QString full = text;
    if (full.startsWith(u'/'))
        full.remove(0, 1);
    // "/docs/re" lists "docs" for the typed part "re", while "docs/" lists "docs" with nothing
    // typed.
    const qsizetype slash = full.lastIndexOf(u'/');
    const QString typed = slash < 0 ? full : full.mid(slash + 1);
    QString parent = full.left(full.size() - typed.size());
    if (parent.endsWith(u'/'))
        parent.chop(1);
    return PopupQuery { parent, typed };
}

QList<FileItem> filterPopupFolders(const QList<FileItem> &folders, const QString &typed)
{
    if (typed.isEmpty())
        return folders;
    QList<FileItem> kept;
    for (const FileItem &folder : folders) {
        if (folder.Name.contains(typed, Qt::CaseInsensitive))
            kept << folder;
    }
    return kept;
}

QString pathForPopupChoice(const QString &text, const QString &name)
{
    if (text.endsWith(u'/'))
        return text + name + u'/';
    // The typed part after the last slash gives way to the chosen name: "docs/re" with "reports"
    // becomes "docs/reports/". The closing slash makes the next popupQuery() list that folder.
    const qsizetype slash = text.lastIndexOf(u'/');
    QString dir = slash < 0 ? QString() : text.left(slash);
    if (dir == u"."_s || dir == u"/"_s)
        dir.clear();
    if (dir.isEmpty())
        return name + u'/';
    return dir + u'/' + name + u'/';
}

QString fullPathWithRemote(const std::optional<QString> &remote, const QString &fieldText)
{
    if (!remote)
        return fieldText;
    QString fs = *remote;
    // "/" and a drive such as "C:/" take the path directly, while a remote needs its colon: "work"
    // with "/docs" gives "work:docs".
    const bool localRoot = fs == u"/"_s || (fs.size() == 3 && fs.endsWith(u":/"_s));
    if (!localRoot && !fs.endsWith(u':'))
        fs += u':';
    QString path = fieldText.trimmed();
    if (path.startsWith(u'/'))
        path.remove(0, 1);
    return fs + path;
}

bool jobEntryMatchesView(const QString &fs, bool localTab, const FileItem &selectedFolder)
{
    if (isLocalFs(fs) && localTab)
        return true;
    return selectedFolder.Remote && *selectedFolder.Remote == fs;
}

bool jobEntryReloadsContent(const QString &entryPath, const QString &shownPath)
{
    // An empty entry path is a prefix of any shown path, so a change at the root reloads whatever
    // folder is shown.
    return entryPath == shownPath || shownPath.startsWith(entryPath);
}

FileItem buildRootFolder(const RemoteItem &root)
{
    FileItem folder;
    folder.IsDir = true;
    const QVariantMap options = root.options.value_or(QVariantMap());
    if (options.value(u"_isLocalCloudFolder"_s).toBool())
        folder.MimeType = options.value(u"_localCloudRemoteType"_s).toString();
    folder.Name = root.isLocal ? root.remoteName : u"/"_s;
    // "/" and a drive are their own root, though the tab opens on the home folder.
    folder.Path = localdisk::rootFolderPath(root);
    folder.Size = -1;
    folder.Remote = root.remoteName;
    folder.DisplayName = root.displayName;
    // The folder keeps its own copy of the item, so it does not depend on how long the caller's
    // lives.
    folder.remoteItem = std::make_shared<const RemoteItem>(root);
    return folder;
}

FileItem buildSelectedFolder(const RemoteItem &item)
{
    FileItem folder;
    folder.IsDir = true;
    folder.Path = item.path;
    // A path that is empty or ends with a slash leaves the name empty, and folderTitleName() then
    // falls back on the path or the remote.
    folder.Name = lastSegment(item.path);
    folder.Size = -1;
    folder.Remote = item.remoteName;
    folder.remoteItem = std::make_shared<const RemoteItem>(item);
    return folder;
}

bool isTabRoot(const FileItem &folder, const QList<FileItem> &rootFolders)
{
    return std::any_of(rootFolders.cbegin(), rootFolders.cend(), [&folder](const FileItem &root) {
        return root.Remote.value_or(QString()) == folder.Remote.value_or(QString()) && root.Path == folder.Path;
    });
}

} // namespace explorerrules
