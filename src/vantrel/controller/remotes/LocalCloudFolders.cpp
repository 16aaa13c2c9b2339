/*
 * Finds the folders that desktop cloud-drive programs keep on this computer and adds those lying
 * directly in the profile folder to a listing of it. Environment, registry and drive labels are
 * reached through a CloudFolderProbe, while folders are looked up on the disk directly. For each
 * service candidatePaths proposes paths, getLocalCloudFolders keeps, orders and names them, and
 * injectLocalCloudFolders turns the fitting ones into listing entries. Whatever cannot be read
 * just yields fewer folders. Paths keep the spelling they were found in until they are compared or
 * checked, when they are turned to forward slashes.
 */
#include "controller/remotes/LocalCloudFolders.h"

#include "platform/HostSystem.h"
#include "util/LocalPath.h"
#include "util/RemotePath.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>

#include <algorithm>

using namespace Qt::Literals::StringLiterals;

namespace {

const QString kDriveFsKey = u"HKCU\\Software\\Google\\DriveFS"_s;

// File-system checks take both separators, so the Windows rules can run anywhere.
QString fsPath(const QString &path)
{
    return convertToPosixPath(path);
}

bool isDir(const QString &path)
{
    return !path.isEmpty() && QFileInfo(fsPath(path)).isDir();
}

// A probe without a tool runner, a failed call and a value that is not there all give nothing, so
// callers need not tell them apart.
std::optional<QString> readRegistryValue(const CloudFolderProbe &probe, const QString &key, const QString &valueName)
{
    if (!probe.runTool)
        return std::nullopt;
    const ToolResult result = probe.runTool(u"reg"_s, clouddrivetools::regQueryArguments(key, valueName));
    if (!result.succeeded())
        return std::nullopt;
    return clouddrivetools::parseRegQueryValue(decodeToolOutput(result.standardOutput), valueName);
}

std::optional<QString> readDriveLabel(const CloudFolderProbe &probe, QChar letter)
{
    if (!probe.runTool)
        return std::nullopt;
    return clouddrivetools::parseDriveLabel(
        probe.runTool(u"powershell"_s, clouddrivetools::driveLabelArguments(letter)));
}

// Accepts "G:\" but not "G:" or "G:/". normalizeWindowsMountPoint brings drive letters into just
// this form, which the label check and the final filter rely on.
bool isBackslashDriveRoot(const QString &path)
{
    static const QRegularExpression root(u"^[A-Za-z]:\\\\$"_s);
    return root.match(path).hasMatch();
}

// Proposes paths only; the caller still drops those that do not exist. An empty profile folder
// gives no candidates, except on Windows for Google Drive, which is found through registry and
// drive letters.
QStringList candidatePaths(CloudFolderType type, const CloudFolderProbe &probe)
{
    const QString profile = probe.profileFolder;
    // Adds a slash only where the profile does not end in a separator: "/home/u" gives
    // "/home/u/iCloudDrive", and "C:\" gives "C:\iCloudDrive".
    auto inProfile = [&profile](const QString &name) -> QString {
        if (profile.endsWith(u'/') || profile.endsWith(u'\\'))
            return profile + name;
        return profile + u"/"_s + name;
    };
    switch (type) {
    case CloudFolderType::googleDrive:
        if (probe.windows)
            return cloudfolders::detectWindowsGoogleDriveMountPoints(probe);
        // Without registry and drive letters: a Google Drive folder in the home folder.
        if (!profile.isEmpty() && cloudfolders::isLikelyGoogleDriveMount(inProfile(u"Google Drive"_s), probe))
            return { inProfile(u"Google Drive"_s) };
        return {};
    case CloudFolderType::dropbox:
        return cloudfolders::findPrefixedDirs(profile, u"Dropbox"_s);
    case CloudFolderType::oneDrive:
        return cloudfolders::findPrefixedDirs(profile, u"OneDrive"_s);
    case CloudFolderType::iCloud:
        if (profile.isEmpty())
            return {};
        // Not checked here; the caller's folder test drops it when it does not exist.
        return { inProfile(u"iCloudDrive"_s) };
    }
    return {};
}

// The absolute path of a listed folder on a local file system ("/" or a drive root).
QString absoluteFolderPath(const QString &fs, const QString &path)
{
    QString joined = (fs == u"/"_s ? QString() : fs) + u"/"_s + path;
    static const QRegularExpression slashes(u"/+"_s);
    joined.replace(slashes, u"/"_s);
    return joined.isEmpty() ? u"/"_s : joined;
}

// A path relative to its local file system: "/" loses its leading slashes, a drive root its own text.
QString relativeToFs(const QString &fs, const QString &path)
{
    QString relative = path;
    if (fs == u"/"_s) {
        while (relative.startsWith(u'/'))
            relative.remove(0, 1);
        return relative;
    }
    // The root gets its closing slash before the comparison, so that the rest starts without one:
    // "C:/Users/u/Dropbox" on "C:" becomes "Users/u/Dropbox". Case is ignored, as a drive letter
    // may be written either way; a path outside the root comes back unchanged.
    const QString root = fs.endsWith(u'/') ? fs : fs + u"/"_s;
    if (relative.startsWith(root, Qt::CaseInsensitive))
        relative = relative.mid(root.size());
    return relative;
}

} // namespace

QString cloudFolderLabel(CloudFolderType type)
{
    switch (type) {
    case CloudFolderType::googleDrive:
        return u"Google Drive"_s;
    case CloudFolderType::dropbox:
        return u"Dropbox"_s;
    case CloudFolderType::oneDrive:
        return u"OneDrive"_s;
    case CloudFolderType::iCloud:
        return u"iCloud Drive"_s;
    }
    return {};
}

CloudFolderProbe CloudFolderProbe::forThisSystem()
{
    CloudFolderProbe probe;
    probe.windows = platform::operatingSystem() == u"windows"_s;
    // An unset variable gives an empty text, which the detection reads as having no profile
    // folder.
    probe.profileFolder = qEnvironmentVariable(probe.windows ? "USERPROFILE" : "HOME");
    probe.environment = [](const QString &name) -> std::optional<QString> {
        const QByteArray key = name.toLocal8Bit();
        // Keeps an unset variable apart from an empty one: in a registry value the first leaves
        // %NAME% standing, the second replaces it with nothing.
        if (!qEnvironmentVariableIsSet(key.constData()))
            return std::nullopt;
        return qEnvironmentVariable(key.constData());
    };
    probe.runTool = clouddrivetools::runToolSync;
    return probe;
}

namespace cloudfolders {

QStringList findPrefixedDirs(const QString &folder, const QString &prefix)
{
    if (!isDir(folder))
        return {};
    const QString base = fsPath(folder);
    QStringList found;
    const QFileInfoList entries = QDir(base).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden);
    for (const QFileInfo &entry : entries) {
        // A prefix is enough, so that "Dropbox" and "Dropbox (Work)" are both found; "dropbox" is
        // not, as case counts.
        if (entry.fileName().startsWith(prefix, Qt::CaseSensitive))
            found.append(folder.endsWith(u'/') || folder.endsWith(u'\\') ? QString(folder + entry.fileName())
                                                                         : QString(folder + u"/"_s + entry.fileName()));
    }
    return found;
}

QString expandWindowsEnvVars(const QString &text, const CloudFolderProbe &probe)
{
    static const QRegularExpression variable(u"%([^%]+)%"_s);
    QString expanded;
    qsizetype last = 0;
    auto it = variable.globalMatch(text);
    while (it.hasNext()) {
        const QRegularExpressionMatch match = it.next();
        expanded += text.mid(last, match.capturedStart() - last);
        const std::optional<QString> value
            = probe.environment ? probe.environment(match.captured(1)) : std::optional<QString>();
        expanded += value ? *value : match.captured(0);
        last = match.capturedEnd();
    }
    // The text after the last match, or the whole text when there was none.
    expanded += text.mid(last);
    return expanded;
}

std::optional<QString> normalizeWindowsMountPoint(const QString &text, const CloudFolderProbe &probe)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    // Expanded before the letter test, so a variable that holds just a drive letter is recognised
    // too.
    const QString expanded = expandWindowsEnvVars(trimmed, probe);
    // "g", "g:", "g:/" and "g:\" all become "G:\", so that one drive found in several places
    // counts once. A longer path such as "G:\Drive" does not match and is returned expanded but
    // otherwise unchanged.
    static const QRegularExpression letter(u"^([A-Za-z])(:[\\\\/]?)?$"_s);
    const QRegularExpressionMatch match = letter.match(expanded);
    if (match.hasMatch())
        return match.captured(1).toUpper() + u":\\"_s;
    return expanded;
}

bool isLikelyGoogleDriveMount(const QString &path, const CloudFolderProbe &probe)
{
    // A drive root is judged by its label alone, without looking at its folders; with no label to
    // read it is refused.
    if (isBackslashDriveRoot(path)) {
        const std::optional<QString> label = readDriveLabel(probe, path.at(0).toUpper());
        return label && label->toLower().contains(u"google"_s);
    }
    if (!isDir(path))
        return false;
    // A folder's name proves nothing, so one of the folders expected inside must exist. Both
    // spellings of the shared one are tried because some file systems tell upper from lower case.
    const QDir dir(fsPath(path));
    return QFileInfo(dir.filePath(u"My Drive"_s)).isDir() || QFileInfo(dir.filePath(u"Shared drives"_s)).isDir()
        || QFileInfo(dir.filePath(u"Shared Drives"_s)).isDir();
}

QStringList detectWindowsGoogleDriveMountPoints(const CloudFolderProbe &probe)
{
    // A set, because several keys and accounts may name the same mount point.
    QSet<QString> found;
    const QStringList keys
        = { kDriveFsKey, u"HKLM\\Software\\Google\\DriveFS"_s, u"HKLM\\Software\\Policies\\Google\\DriveFS"_s };
    for (const QString &key : keys) {
        const std::optional<QString> value = readRegistryValue(probe, key, u"DefaultMountPoint"_s);
        if (!value || value->trimmed().isEmpty())
            continue;
        const std::optional<QString> mount = normalizeWindowsMountPoint(*value, probe);
        // The mount can be empty although the value was not, when it consists of a variable that
        // is set to nothing.
        if (mount && !mount->isEmpty() && isLikelyGoogleDriveMount(*mount, probe))
            found.insert(*mount);
    }
    if (const std::optional<QString> preferences = readRegistryValue(probe, kDriveFsKey, u"PerAccountPreferences"_s)) {
        // Searches the text for the member instead of parsing it, and takes single letters only:
        // "mount_point_path":"g" gives "G:\", while a longer path is passed over.
        static const QRegularExpression member(u"\"mount_point_path\"\\s*:\\s*\"([A-Za-z])\""_s);
        auto it = member.globalMatch(*preferences);
        while (it.hasNext()) {
            const std::optional<QString> mount = normalizeWindowsMountPoint(it.next().captured(1) + u":\\"_s, probe);
            if (mount && isLikelyGoogleDriveMount(*mount, probe))
                found.insert(*mount);
        }
    }
    // The usual letter is tried only when the registry led to nothing, and it must pass the same
    // label check.
    if (found.isEmpty()) {
        const std::optional<QString> fallback = normalizeWindowsMountPoint(u"G:\\"_s, probe);
        if (fallback && isLikelyGoogleDriveMount(*fallback, probe))
            found.insert(*fallback);
    }
    // A set has no fixed order; sorting gives the same list on every call.
    QStringList sorted(found.begin(), found.end());
    sorted.sort();
    return sorted;
}

} // namespace cloudfolders

QList<CloudFolder> getLocalCloudFolders()
{
    return getLocalCloudFolders(CloudFolderProbe::forThisSystem());
}

QList<CloudFolder> getLocalCloudFolders(const CloudFolderProbe &probe)
{
    QList<CloudFolder> folders;
    for (const CloudFolderType type : { CloudFolderType::googleDrive, CloudFolderType::dropbox,
                                        CloudFolderType::oneDrive, CloudFolderType::iCloud }) {
        CloudFolder folder;
        folder.type = type;
        for (const QString &path : candidatePaths(type, probe)) {
            // A drive root counts when it was accepted; every other candidate must exist.
            if (!path.isEmpty() && (isBackslashDriveRoot(path) || isDir(path)))
                folder.paths.append(path);
        }
        // Paths of equal length keep the order in which they were proposed. The names below are
        // made after this step, so that each stands at the index of its path.
        std::stable_sort(folder.paths.begin(), folder.paths.end(),
                         [](const QString &a, const QString &b) { return a.size() < b.size(); });
        // A single folder takes the name of the service; several are told apart by their last path
        // part, so "Dropbox (Work)" keeps its own name and "G:\" shows as "G:". With no folder the
        // loop does nothing and both lists stay empty.
        if (folder.paths.size() == 1) {
            folder.displayNames.append(cloudFolderLabel(type));
        } else {
            for (const QString &path : std::as_const(folder.paths)) {
                if (type == CloudFolderType::iCloud) {
                    folder.displayNames.append(u"iCloud Drive"_s);
                    continue;
                }
                const QStringList parts = convertToPosixPath(path).split(u'/', Qt::SkipEmptyParts);
                folder.displayNames.append(parts.isEmpty() ? std::optional<QString>() : parts.last());
            }
        }
        folders.append(folder);
    }
    return folders;
}

void injectLocalCloudFolders(QList<FileItem> &listing, const FileItem &folder)
{
    injectLocalCloudFolders(listing, folder, CloudFolderProbe::forThisSystem());
}

void injectLocalCloudFolders(QList<FileItem> &listing, const FileItem &folder, const CloudFolderProbe &probe)
{
    const QString fs = folder.Remote.value_or(QString());
    if (!isLocalFs(fs))
        return;
    QString profile = convertToPosixPath(probe.profileFolder);
    // A trailing slash would defeat the comparison with the listed folder; a lone "/" is kept.
    while (profile.size() > 1 && profile.endsWith(u'/'))
        profile.chop(1);
    if (profile.isEmpty())
        return;
    const QString absolute = absoluteFolderPath(fs, folder.Path);
    // Also keeps browsing quick: the detection, which may start tools and wait for them, runs only
    // for the profile folder itself.
    if (absolute != profile)
        return;

    // Holds the listed names and, further down, the added ones, so that neither an existing entry
    // nor a second candidate of the same name appears twice.
    QSet<QString> names;
    for (const FileItem &item : std::as_const(listing))
        names.insert(item.Name);
    // One copy of the folder, shared as parent by all added entries.
    const auto parent = std::make_shared<const FileItem>(folder);
    for (const CloudFolder &cloud : getLocalCloudFolders(probe)) {
        for (const QString &candidate : cloud.paths) {
            const QString path = convertToPosixPath(candidate);
            const QString prefix = absolute.endsWith(u'/') ? absolute : absolute + u"/"_s;
            // Drops folders outside the profile, such as a Google Drive mounted as its own drive.
            if (!path.startsWith(prefix))
                continue;
            const QString rest = path.mid(prefix.size());
            // Only direct children belong in this listing: "Dropbox" is added, "work/Dropbox" is
            // not.
            if (rest.isEmpty() || rest.contains(u'/') || names.contains(rest))
                continue;
            FileItem entry;
            // Entries carry their path relative to the file system: "/home/u/Dropbox" on "/"
            // becomes "home/u/Dropbox".
            const QString relative = relativeToFs(fs, path);
            entry.ID = relative;
            entry.Path = relative;
            entry.IsDir = true;
            // Holds the name of the service instead of a MIME type, so an added entry can be told
            // from an ordinary folder.
            entry.MimeType = cloudFolderLabel(cloud.type);
            entry.Name = rest;
            entry.Size = -1;
            entry.Remote = fs;
            entry.parent = parent;
            listing.append(entry);
            names.insert(rest);
        }
    }
}
