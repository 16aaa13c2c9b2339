#include "view/explorer/ExplorerViewCommands.h"

#include "controller/UsageDataCollector.h"
#include "controller/icloud/ICloudProvider.h"
#include "controller/jobs/FileOperation.h"
#include "controller/jobs/LocalLanding.h"
#include "controller/rc/API.h"
#include "controller/settings/SettingsController.h"
#include "l10n/AppLocalizations.h"
#include "l10n/NameRuleTexts.h"
#include "model/RemoteFsInfo.h"
#include "platform/HostSystem.h"
#include "util/ChosenLocation.h"
#include "util/RemotePath.h"
#include "view/components/DialogSeam.h"
#include "view/components/SnackBar.h"
#include "view/explorer/ExplorerCommandDialogs.h"
#include "view/explorer/ExplorerCommon.h"
#include "view/explorer/ExplorerPanelRules.h"
#include "web_server/RcloneProxyPolicy.h"

#include <QDialog>
#include <QPointer>
#include <QWidget>

#include <functional>

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr int kMessageMs = 2000;
constexpr int kNameMessageMs = 4000;

void logEvent(const QString &name)
{
    UsageDataCollector::instance().logEvent(name);
}

// The place a root of the tab reaches: what the user can browse to in it, not the folder it opens on. A
// local root (the file system "/", a drive "C:/", a cloud-sync folder on its drive) reaches its whole file
// system, whose root itself stays refused; any other root keeps the folder it names (a remote tab names
// none, so its whole remote).
ChosenLocation reachOf(const RemoteItem &root)
{
    return { root.remoteName, root.isLocal ? QString() : root.path };
}

// The places of the tab: what each of its roots reaches. What the tab deletes, renames or receives must lie
// inside one of them.
QList<ChosenLocation> tabPlaces(const ExplorerViewCommands::ViewAccess &access)
{
    QList<ChosenLocation> places;
    if (access.rootRemoteItems) {
        for (const RemoteItem &root : access.rootRemoteItems()) {
            const ChosenLocation place = reachOf(root);
            if (!places.contains(place))
                places.append(place);
        }
    }
    return places;
}

// Where dragged or cut items were listed: what the root of the tab each came from reaches, which the lists
// keep with the item; an item from outside the explorer (a desktop drop) has its own remote's root.
QList<ChosenLocation> sourcePlaces(const QList<FileItem> &items)
{
    QList<ChosenLocation> places;
    for (const FileItem &item : items) {
        const ChosenLocation place
            = item.remoteItem ? reachOf(*item.remoteItem) : ChosenLocation { remoteOf(item), QString() };
        if (!places.contains(place))
            places.append(place);
    }
    return places;
}

// Why a typed name cannot name a file or folder of this folder; nothing when it can. A separator
// would put the item somewhere else, "." and ".." are no names of their own, and a line break would
// show as a blank here and travel on into every later copy.
std::optional<QString> nameProblem(const QString &name, QWidget *context)
{
    return namerules::itemNameRefusal(*AppLocalizations::of(context), name, remotePathRulesUseWindows());
}

// What stands in the way of renaming an item: its folder could not be listed (error), or a sibling already
// carries the new name (taken; on a remote that ignores letter case, in any case). rclone's move would
// replace that file or merge the two folders.
struct RenameClash
{
    std::optional<QString> error;
    std::optional<QString> taken;
};

QCoro::Task<RenameClash> findRenameClash(FileItem item, QString name)
{
    RenameClash clash;
    FileItem folder;
    folder.IsDir = true;
    folder.Path = getParentPath(item.Path);
    folder.Name = folder.Path.section(u'/', -1);
    folder.Remote = item.Remote;
    folder.remoteItem = item.remoteItem;
    const ListingResult listing = co_await API::fetchChildFileItemsResult(folder, false);
    if (!listing.ok) {
        clash.error = listing.error;
        co_return clash;
    }
    // The item's own entry is no obstacle: a change of letter case alone renames it in place.
    auto others = [&](Qt::CaseSensitivity sensitivity) -> std::optional<QString> {
        for (const FileItem &entry : listing.items) {
            if (entry.Name != item.Name && entry.Name.compare(name, sensitivity) == 0)
                return entry.Name;
        }
        return std::nullopt;
    };
    clash.taken = others(Qt::CaseSensitive);
    if (clash.taken)
        co_return clash;
    // The listing leaves links out: on this disk the name itself is looked at (a rename onto a link would
    // replace it without a question).
    if (name.compare(item.Name, Qt::CaseInsensitive) != 0 && locallanding::nameExists(folder, name).value_or(false)) {
        clash.taken = name;
        co_return clash;
    }
    if (const std::optional<QString> alike = others(Qt::CaseInsensitive)) {
        const std::optional<RemoteFsInfo> info = co_await API::getFsInfo(remoteOf(item));
        if (info && info->features && info->features->value(u"CaseInsensitive"_s, false))
            clash.taken = alike;
    }
    co_return clash;
}

// The entry of the folder that already carries the name (on a remote that ignores letter case, in any case),
// a link on this disk included; none when the name is free or the folder could not be listed (rclone then
// answers for itself).
QCoro::Task<std::optional<QString>> takenName(FileItem folder, QString name)
{
    if (locallanding::nameExists(folder, name).value_or(false))
        co_return name;
    const ListingResult listing = co_await API::fetchChildFileItemsResult(folder, false);
    if (!listing.ok)
        co_return std::nullopt;
    for (const FileItem &entry : listing.items) {
        if (entry.Name == name)
            co_return entry.Name;
    }
    for (const FileItem &entry : listing.items) {
        if (entry.Name.compare(name, Qt::CaseInsensitive) == 0) {
            const std::optional<RemoteFsInfo> info = co_await API::getFsInfo(remoteOf(folder));
            if (info && info->features && info->features->value(u"CaseInsensitive"_s, false))
                co_return entry.Name;
            break;
        }
    }
    co_return std::nullopt;
}

// Whether the folder is the shown folder or lies above it on the same remote.
bool containsFolder(const FileItem &item, const FileItem &shown)
{
    if (!item.IsDir || remoteOf(item) != remoteOf(shown))
        return false;
    return item.Path == shown.Path || item.Path.isEmpty() || shown.Path.startsWith(item.Path + u"/"_s);
}

FileItem parentFolderOf(const FileItem &folder, const FileItem &shown)
{
    FileItem parent;
    parent.ID = QString();
    parent.MimeType = QString();
    parent.ModTime = QString();
    parent.IsDir = true;
    parent.Path = getParentPath(folder.Path);
    parent.Name = parent.Path.isEmpty() ? QString() : parent.Path.section(u'/', -1);
    parent.Size = -1;
    parent.Dirty = false;
    parent.Remote = shown.Remote;
    parent.remoteItem = shown.remoteItem;
    return parent;
}

// Why the items cannot be placed into the folder; none when they can. An item of the same remote that
// already lies in the folder, or a folder put into itself or below itself, would be moved or copied onto
// itself (a move could cost the item, a copy would copy into what it copies); so would a folder whose
// receiving folder leads back into it through a link on this disk.
std::optional<QString> placementRefusal(const QList<FileItem> &items, const FileItem &folder, QWidget *context)
{
    const AppLocalizations *texts = AppLocalizations::of(context);
    for (const FileItem &item : items) {
        if (remoteOf(item) == remoteOf(folder)) {
            if (item.Path == folder.Path
                || (item.IsDir && (item.Path.isEmpty() || folder.Path.startsWith(item.Path + u"/"_s))))
                return texts->placedIntoItself(item.Name);
            if (getParentPath(item.Path) == folder.Path)
                return texts->placedAlreadyThere(item.Name);
        }
        if (locallanding::placesIntoItself(item, folder))
            return texts->placedIntoItselfThroughLink(item.Name, folder.DisplayName.value_or(folder.Name));
    }
    return std::nullopt;
}

// Why the place on this disk may not be taken away or written over: it is, holds or lies in one of this
// application's own files (the live database, the settings, rclone's configuration), as the web server's
// forwarding refuses them. None when it may, or when it is not on this machine's disk.
std::optional<QString> protectedRefusal(const FileItem &item, QWidget *context)
{
    const std::optional<QString> path = locallanding::diskPathOf(item);
    if (!path)
        return std::nullopt;
    const QString reason = RcloneProxyPolicy::refusalForLocalPaths(
        { *path }, QString(), RcloneProxyPolicy::protectedLocations(), platform::operatingSystem());
    if (reason.isEmpty())
        return std::nullopt;
    return AppLocalizations::of(context)->placeProtected(*path, reason);
}

// The first refusal of taking the items away (a deletion, a move's sources) or of a move's landing places.
std::optional<QString> protectedRefusal(const QList<FileItem> &items, const std::optional<FileItem> &movedInto,
                                        QWidget *context)
{
    for (const FileItem &item : items) {
        if (const std::optional<QString> why = protectedRefusal(item, context))
            return why;
        if (!movedInto)
            continue;
        FileItem landing = *movedInto;
        landing.Path = movedInto->Path.isEmpty() ? item.Name : movedInto->Path + u"/"_s + item.Name;
        if (const std::optional<QString> why = protectedRefusal(landing, context))
            return why;
    }
    return std::nullopt;
}

// The lines of a question that names the links where items would land.
QStringList linkLines(const QList<locallanding::LandingLink> &links, QWidget *context)
{
    const AppLocalizations *texts = AppLocalizations::of(context);
    QStringList lines;
    for (const locallanding::LandingLink &link : links)
        lines << (link.dangling ? texts->dropLandsOnDanglingLinkLine(link.name, link.target)
                                : texts->dropLandsOnLinkLine(link.name, link.target));
    return lines;
}

QString dropTargetName(const FileItem &folder)
{
    if (folder.Path.isEmpty())
        return remoteOf(folder);
    const QString name = folder.DisplayName.value_or(folder.Name);
    return name.isEmpty() ? remoteOf(folder) : name;
}

// Opens the dialog through the seam and answers its answer ("" when cancelled or gone); the dialog is
// deleted afterwards.
QCoro::Task<std::pair<QString, QString>> ask(QDialog *dialog)
{
    QPointer<QDialog> guard(dialog);
    const bool finished = co_await dialogseam::openAndWait(dialog);
    if (!guard)
        co_return {};
    std::pair<QString, QString> answer { finished ? explorerdialogs::dialogAnswer(guard) : QString(),
                                         explorerdialogs::dialogText(guard) };
    guard->deleteLater();
    co_return answer;
}

} // namespace

struct ExplorerViewCommands::Private
{
    ViewAccess access;
    QPointer<QWidget> view;

    QWidget *contextOr(QWidget *context) const { return context ? context : view.data(); }
    ViewRef ref() const { return ViewRef(view.data()); }
    bool isICloudTab() const
    {
        if (!access.rootRemoteItems)
            return false;
        const QList<RemoteItem> roots = access.rootRemoteItems();
        return !roots.isEmpty() && roots.first().remoteType == kICloudRemoteType;
    }
};

namespace {

using Guard = QPointer<ExplorerViewCommands>;

// The name typed into a rename or new-folder dialog that was confirmed with the button `confirm`; nothing
// when the dialog was left, the commands are gone, the name is blank, or it is no valid name (then the
// user is told why).
QCoro::Task<std::optional<QString>> askName(Guard self, QDialog *dialog, QString confirm, QPointer<QWidget> context)
{
    const auto [answer, text] = co_await ask(dialog);
    if (answer != confirm || !self)
        co_return std::nullopt;
    const QString name = text.trimmed();
    if (name.isEmpty())
        co_return std::nullopt;
    if (const auto problem = nameProblem(name, context)) {
        SnackBar::show(context, *problem, kNameMessageMs);
        co_return std::nullopt;
    }
    co_return name;
}

QCoro::Task<> runDelete(Guard self, ExplorerViewCommands::ViewAccess access, QPointer<QWidget> context, ViewRef ref,
                        QList<FileItem> items)
{
    if (items.isEmpty())
        co_return;
    if (isICloud(items.first())) {
        SnackBar::show(context, AppLocalizations::of(context)->iCloudReadOnly(), kMessageMs);
        co_return;
    }
    logEvent(u"on_delete"_s);
    const auto [answer, text] = co_await ask(explorerdialogs::makeDeleteDialog(items, context));
    if (answer != u"Delete"_s || !self)
        co_return;
    // After the question, as the gate of every deletion: the application's own files are never deleted.
    if (const std::optional<QString> why = protectedRefusal(items, std::nullopt, context)) {
        SnackBar::show(context, *why, kNameMessageMs);
        co_return;
    }
    if (access.selectedFolder && access.selectFolder) {
        const FileItem shown = access.selectedFolder();
        for (const FileItem &item : std::as_const(items)) {
            if (containsFolder(item, shown)) {
                access.selectFolder(parentFolderOf(item, shown));
                break;
            }
        }
    }
    co_await FileOperation::deleteFileItems(ref, items, tabPlaces(access));
}

QCoro::Task<> runRename(Guard self, ExplorerViewCommands::ViewAccess access, bool iCloudTab, QPointer<QWidget> context,
                        ViewRef ref, FileItem item)
{
    logEvent(u"on_rename"_s);
    QDialog *dialog = explorerdialogs::makeRenameDialog(item.Name, context);
    const std::optional<QString> name = co_await askName(self, dialog, u"Rename"_s, context);
    // The same name again would only start a job that moves the item onto itself.
    if (!name || *name == item.Name)
        co_return;
    if (const std::optional<QString> why = protectedRefusal({ item }, std::nullopt, context)) {
        SnackBar::show(context, *why, kNameMessageMs);
        co_return;
    }
    const RenameClash clash = co_await findRenameClash(item, *name);
    if (!self)
        co_return;
    if (clash.error || clash.taken) {
        const QString message = clash.taken ? AppLocalizations::of(context)->renameNameTaken(*clash.taken)
                                            : u"Failed to load data: "_s + *clash.error;
        SnackBar::show(context, message, kNameMessageMs);
        co_return;
    }
    if (iCloudTab && access.reloadRequired && access.selectedFolder)
        access.reloadRequired(access.selectedFolder().Path);
    co_await FileOperation::renameFileItem(ref, item, *name, tabPlaces(access));
}

QCoro::Task<> runCreateDirectory(Guard self, QPointer<QWidget> context, ViewRef ref, FileItem parent)
{
    // The iCloud Photos library takes no folders of ours.
    if (isICloud(parent)) {
        SnackBar::show(context, AppLocalizations::of(context)->iCloudReadOnly(), kMessageMs);
        co_return;
    }
    logEvent(u"on_create_directory"_s);
    QDialog *dialog = explorerdialogs::makeCreateDirectoryDialog(explorerrules::folderTitleName(parent), context);
    const std::optional<QString> name = co_await askName(self, dialog, u"Create"_s, context);
    if (!name)
        co_return;
    // rclone makes a folder that exists already without a word, and follows a link of that name: a name in
    // use (a link included) is said, and nothing is made.
    const std::optional<QString> taken = co_await takenName(parent, *name);
    if (!self)
        co_return;
    if (taken) {
        SnackBar::show(context, AppLocalizations::of(context)->renameNameTaken(*taken), kNameMessageMs);
        co_return;
    }
    co_await FileOperation::createDirectory(ref, parent, *name);
}

QCoro::Task<> runGetSize(Guard self, QPointer<QWidget> context, FileItem folder)
{
    logEvent(u"on_get_size"_s);
    const AppLocalizations *texts = AppLocalizations::of(context);
    auto cancelled = std::make_shared<bool>(false);
    QPointer<QDialog> progress = explorerdialogs::makeProgressDialog(texts->size(), true, context);
    QObject::connect(progress, &QDialog::rejected, progress, [cancelled] { *cancelled = true; });
    // In the dialog seam's test mode the progress stays hidden (tests find it by its name).
    if (!dialogseam::isTestMode())
        progress->open();
    const std::optional<QVariantMap> answer = co_await API::getSize(folder.Remote.value_or(u"/"_s), folder.Path);
    if (progress) {
        if (!*cancelled)
            progress->accept();
        progress->deleteLater();
    }
    if (*cancelled)
        co_return;
    if (!self || !context)
        co_return;
    if (!answer) {
        SnackBar::show(context, AppLocalizations::of(context)->failedToGetSize(), kMessageMs);
        co_return;
    }
    const QVariant count = answer->value(u"count"_s);
    const QVariant bytes = answer->value(u"bytes"_s);
    co_await ask(explorerdialogs::makeSizeDialog(folder.Path, count.toLongLong(), bytes.toLongLong(), context));
}

QCoro::Task<> runGetPublicLink(Guard self, QPointer<QWidget> context, FileItem item)
{
    logEvent(u"on_get_public_link"_s);
    const AppLocalizations *texts = AppLocalizations::of(context);
    QPointer<QDialog> progress = explorerdialogs::makeProgressDialog(texts->publicLink(), false, context);
    if (!dialogseam::isTestMode())
        progress->open();
    const std::optional<QString> link = co_await API::getPublicLink(remoteOf(item), item.Path);
    if (progress) {
        progress->accept();
        progress->deleteLater();
    }
    if (!self || !context)
        co_return;
    if (!link || link->isEmpty()) {
        SnackBar::show(context, AppLocalizations::of(context)->noPublicLinkAvailable(), kMessageMs);
        co_return;
    }
    co_await ask(explorerdialogs::makePublicLinkDialog(*link, context));
}

QCoro::Task<> runReload(Guard self, ExplorerViewCommands::ViewAccess access, bool iCloudTab, QPointer<QWidget> context,
                        FileItem folder)
{
    logEvent(u"on_reload_folder"_s);
    if (iCloudTab) {
        co_await ICloudProvider::instance().incrementalSyncICloudPhotos();
        if (!self)
            co_return;
    }
    if (access.reloadRequired)
        access.reloadRequired(folder.Path);
    if (iCloudTab && context) {
        if (const auto message = ICloudProvider::instance().syncState().message; message && !message->isEmpty())
            SnackBar::show(context, *message, kMessageMs);
    }
}

// `goingOn` runs once the drop is past its confirmation (or had nothing to place), before anything starts.
QCoro::Task<> runDrop(Guard self, ExplorerViewCommands::ViewAccess access, QPointer<QWidget> context, ViewRef ref,
                      QList<FileItem> items, FileItem target, bool ctrlHeld, bool isKeyPaste, bool isCut,
                      std::function<void()> goingOn = {})
{
    if (items.isEmpty())
        co_return;
    const FileItem folder = dropTargetFolder(target);
    if (isICloud(folder)) {
        SnackBar::show(context, AppLocalizations::of(context)->iCloudReadOnly(), kMessageMs);
        co_return;
    }
    const bool move = isDropMove(items.first(), folder, ctrlHeld, isKeyPaste, isCut);
    // A refused paste says why and leaves the clipboard as it was.
    std::optional<QString> refusal = placementRefusal(items, folder, context);
    if (!refusal && move)
        refusal = protectedRefusal(items, folder, context);
    if (refusal) {
        SnackBar::show(context, *refusal, kNameMessageMs);
        co_return;
    }
    // rclone's listing leaves links out, but its writes follow them: a name where the items land that is a
    // link is asked about, whether the drop is confirmed or not, and only OK writes through it.
    const QList<locallanding::LandingLink> links = locallanding::linksWhereItemsLand(items, folder);
    if (SettingsController::instance().state().confirmDragAndDrop || !links.isEmpty()) {
        const auto [answer, text] = co_await ask(explorerdialogs::makeDropConfirmDialog(
            items, move, dropTargetName(folder), context, linkLines(links, context)));
        if (answer != u"OK"_s || !self)
            co_return;
    }
    if (goingOn)
        goingOn();
    if (move)
        co_await FileOperation::moveFileItems(ref, items, folder, sourcePlaces(items), tabPlaces(access));
    else
        co_await FileOperation::copyFileItems(ref, items, folder, tabPlaces(access));
}

// The one paste of the explorer: the paste key of the list and the tree and the Paste of every menu come here.
// The clipboard's items go the drop's way as a key paste (a cut moves, a copy copies, with the drop's
// confirmation and its refusal of iCloud Photos). A cut's items leave their folder with the move, so the
// clipboard is emptied once the move is confirmed: a second paste would move what is gone. A cut whose
// confirmation is refused keeps its clipboard, and a copy stays to be pasted again.
QCoro::Task<> runPaste(Guard self, ExplorerViewCommands::ViewAccess access, QPointer<QWidget> context, ViewRef ref,
                       FileItem target)
{
    const QList<FileItem> items = CutCopyPaste::items();
    if (items.isEmpty())
        co_return;
    const bool cut = CutCopyPaste::isCut();
    std::function<void()> goingOn;
    if (cut)
        goingOn = [] { CutCopyPaste::clearItems(); };
    co_await runDrop(self, access, context, ref, items, target, false, true, cut, std::move(goingOn));
}

} // namespace

ExplorerViewCommands::ExplorerViewCommands(ViewAccess access, QWidget *view)
    : QObject(view)
    , d(new Private { std::move(access), view })
{
}

ExplorerViewCommands::~ExplorerViewCommands() = default;

ExplorerHandlers ExplorerViewCommands::handlers()
{
    Guard self(this);
    ExplorerHandlers handlers;
    handlers.onDelete = [self](QWidget *context, const QList<FileItem> &items) {
        if (self)
            runDelete(self, self->d->access, self->d->contextOr(context), self->d->ref(), items);
    };
    handlers.onRename = [self](QWidget *context, const FileItem &item) {
        if (self)
            runRename(self, self->d->access, self->d->isICloudTab(), self->d->contextOr(context), self->d->ref(), item);
    };
    handlers.onCreateDirectory = [self](QWidget *context, const FileItem &parent) {
        if (self)
            runCreateDirectory(self, self->d->contextOr(context), self->d->ref(), parent);
    };
    handlers.onGetSize = [self](QWidget *context, const FileItem &folder) {
        if (self)
            runGetSize(self, self->d->contextOr(context), folder);
    };
    handlers.onGetPublicLink = [self](QWidget *context, const FileItem &item) {
        if (self)
            runGetPublicLink(self, self->d->contextOr(context), item);
    };
    handlers.onReload = [self](QWidget *context, const FileItem &folder) {
        if (self)
            runReload(self, self->d->access, self->d->isICloudTab(), self->d->contextOr(context), folder);
    };
    handlers.onDrop = [self](const QList<FileItem> &items, const FileItem &target, bool ctrlHeld, bool isKeyPaste,
                             bool isCut) {
        if (self)
            runDrop(self, self->d->access, self->d->view, self->d->ref(), items, target, ctrlHeld, isKeyPaste, isCut);
    };
    handlers.onPaste = [self](QWidget *context, const FileItem &target) {
        if (self)
            runPaste(self, self->d->access, self->d->contextOr(context), self->d->ref(), target);
    };
    return handlers;
}
