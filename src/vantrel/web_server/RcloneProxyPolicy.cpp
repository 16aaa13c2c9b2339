#include "web_server/RcloneProxyPolicy.h"

#include "controller/settings/SettingsController.h"
#include "db/Database.h"
#include "util/ConnectionString.h"
#include "util/KnownSecrets.h"
#include "util/LocalPath.h"
#include "util/PreferenceStore.h"
#include "util/ResolvedPlace.h"
#include "util/RootRefusalReason.h"
#include "web_server/WebServer.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QStandardPaths>

#include <algorithm>
#include <optional>

using namespace Qt::Literals::StringLiterals;

namespace {

const QString policyOnTheFlyRefusal
    = u"On-the-fly remotes and connection strings are not available through the web server"_s;
const QString policyClimbRefusal = u"Paths that climb with \"..\" are not available through the web server"_s;
const QString policyLocationRefusal = u"The path lies inside rclone's configuration, the application's data or the "
                                      u"web front end, which the web server keeps out of reach"_s;
const QString policyHoldsRefusal = u"The path holds rclone's configuration, the application's data or the web front "
                                   u"end, which the web server keeps out of reach"_s;
const QString policyUnresolvedRefusal
    = u"Paths through /proc or a loop of links are not available through the web server"_s;

// Options of rclone's main configuration that name further file systems.
const QStringList policyConfigFsOptions { u"backupdir"_s, u"comparedest"_s, u"copydest"_s };

bool policyWindows(const QString &os)
{
    return os == u"windows"_s;
}

Qt::CaseSensitivity policyCase(const QString &os)
{
    return os == u"windows"_s || os == u"macos"_s ? Qt::CaseInsensitive : Qt::CaseSensitive;
}

bool policyClimbs(const QString &path)
{
    static const QRegularExpression separators(u"[/\\\\]"_s);
    const QStringList segments = path.split(separators);
    return segments.contains(u".."_s);
}

bool policyIsAscii(const QString &text)
{
    return std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 0x80; });
}

// A "_config" or "_filter" value: rclone takes an object, or a text holding one.
std::optional<QJsonObject> policyStructOf(const QJsonValue &value)
{
    if (value.isObject())
        return value.toObject();
    if (value.isString()) {
        QJsonParseError error;
        const QJsonDocument document = QJsonDocument::fromJson(value.toString().toUtf8(), &error);
        if (error.error == QJsonParseError::NoError && document.isObject())
            return document.object();
    }
    return std::nullopt;
}

// One text or a list of texts; none when the value is something else.
std::optional<QStringList> policyTexts(const QJsonValue &value)
{
    if (value.isString())
        return QStringList { value.toString() };
    if (!value.isArray())
        return std::nullopt;
    QStringList texts;
    for (const QJsonValue &entry : value.toArray()) {
        if (!entry.isString())
            return std::nullopt;
        texts.append(entry.toString());
    }
    return texts;
}

class PolicyReader
{
public:
    explicit PolicyReader(const QString &os)
        : m_os(os)
    {
    }

    QString refusal;
    QStringList localPaths;
    QList<std::pair<QString, QString>> remoteFileSystems;

    // A file system as rclone parses it: a leading ":" starts an on-the-fly backend, a "," before the
    // first ":" starts a connection string's options, a path separator before them makes it a local path.
    void fileSystem(const QString &fs, const QString &inside)
    {
        if (!refusal.isEmpty())
            return;
        if (policyClimbs(fs) || policyClimbs(inside)) {
            refusal = policyClimbRefusal;
            return;
        }
        switch (ConnectionString::kindOf(fs, policyWindows(m_os))) {
        case ConnectionString::FsKind::connectionString:
            refusal = policyOnTheFlyRefusal;
            return;
        case ConnectionString::FsKind::remote:
            remoteFileSystems.append({ fs, inside });
            return;
        case ConnectionString::FsKind::local:
            break;
        }
        if (fs.isEmpty())
            return;
        localPaths.append(inside.isEmpty() ? fs : fs + u"/"_s + inside);
    }

    void localFile(const QString &path)
    {
        if (!refusal.isEmpty())
            return;
        if (policyClimbs(path)) {
            refusal = policyClimbRefusal;
            return;
        }
        localPaths.append(path);
    }

    // "_config": options that run programs are refused, those that name file systems are checked.
    std::optional<QJsonObject> mainOptions(const QJsonValue &value)
    {
        const std::optional<QJsonObject> options = policyStructOf(value);
        if (!options) {
            refusal = u"\"_config\" must be a JSON object"_s;
            return std::nullopt;
        }
        for (auto it = options->begin(); it != options->end() && refusal.isEmpty(); ++it) {
            // rclone matches these names without regard to case, Unicode folding included.
            const QString name = it.key().toLower();
            if (ConnectionString::runsProgram(it.key())) {
                refusal = u"The option \""_s + it.key().left(100) + u"\" is not available through the web server"_s;
            } else if (policyConfigFsOptions.contains(name)) {
                const std::optional<QStringList> targets = policyTexts(it.value());
                if (!targets)
                    refusal = u"The option \""_s + it.key() + u"\" must be text"_s;
                else
                    for (const QString &target : *targets)
                        fileSystem(target, QString());
            }
        }
        return options;
    }

    // "_filter": the files its rules are read from are local paths.
    std::optional<QJsonObject> filterOptions(const QJsonValue &value)
    {
        const std::optional<QJsonObject> options = policyStructOf(value);
        if (!options) {
            refusal = u"\"_filter\" must be a JSON object"_s;
            return std::nullopt;
        }
        for (auto it = options->begin(); it != options->end() && refusal.isEmpty(); ++it) {
            const QString name = it.key().toLower();
            if (!policyIsAscii(name)) {
                refusal
                    = u"The filter option \""_s + it.key().left(100) + u"\" is not available through the web server"_s;
            } else if (name.contains(u"from"_s)) {
                const std::optional<QStringList> files = policyTexts(it.value());
                if (!files)
                    refusal = u"The filter option \""_s + it.key() + u"\" must be text"_s;
                else
                    for (const QString &file : *files)
                        localFile(file);
            }
        }
        return options;
    }

private:
    QString m_os;
};

// The absolute, cleaned form with "/" separators; relative paths start at workingFolder.
QString policyAbsolute(QString path, const QString &workingFolder, const QString &os)
{
    if (policyWindows(os))
        path.replace(u'\\', u'/');
    if (RcloneProxyPolicy::isRelative(path, os))
        path = workingFolder + u"/"_s + path;
    return QDir::cleanPath(path);
}

// Whether the rclone of a connection reporting `os` names local places as this system does, so that this
// machine's file system can tell where one leads (the embedded rclone, and any other on this machine).
bool policyResolvesHere(const QString &os)
{
#ifdef Q_OS_WIN
    return policyWindows(os);
#else
    return !policyWindows(os);
#endif
}

// Where an absolute local path leads: its links followed where this machine can tell, else its cleaned text.
ResolvedPlace policyResolved(const QString &absolute, const QString &os)
{
    if (policyResolvesHere(os))
        return resolvePlace(absolute);
    return { QDir::cleanPath(absolute), false };
}

} // namespace

RcloneProxyPolicy::Review RcloneProxyPolicy::review(const QByteArray &body, const QString &os)
{
    Review result;
    if (body.trimmed().isEmpty()) {
        result.body = body;
        return result;
    }
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(body, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject()) {
        result.refusal = u"The request body must be a JSON object"_s;
        result.malformed = true;
        return result;
    }
    QJsonObject parameters = document.object();
    PolicyReader reader(os);
    const QStringList keys = parameters.keys();
    for (const QString &key : keys) {
        const QJsonValue value = parameters.value(key);
        if (key == u"_config"_s) {
            if (const auto options = reader.mainOptions(value))
                parameters.insert(key, *options);
        } else if (key == u"_filter"_s) {
            if (const auto options = reader.filterOptions(value))
                parameters.insert(key, *options);
        } else if (key.endsWith(u"fs"_s, Qt::CaseInsensitive)) {
            // "fs" goes with "remote", "srcFs" with "srcRemote", and so on.
            const QString prefix = key.chopped(2);
            const QJsonValue inside = parameters.value(prefix.isEmpty() ? u"remote"_s : QString(prefix + u"Remote"_s));
            if (!value.isString() || !(inside.isString() || inside.isUndefined() || inside.isNull()))
                reader.refusal = u"The parameter \""_s + key.left(100) + u"\" and its path must be text"_s;
            else
                reader.fileSystem(value.toString(), inside.toString());
        }
        if (!reader.refusal.isEmpty())
            break;
    }
    if (!reader.refusal.isEmpty()) {
        result.refusal = reader.refusal;
        return result;
    }
    // A path inside a file system may climb out of it, whichever remote that is.
    for (const QString &key : keys) {
        if ((key == u"remote"_s || key.endsWith(u"Remote"_s)) && policyClimbs(parameters.value(key).toString())) {
            result.refusal = policyClimbRefusal;
            return result;
        }
    }
    result.localPaths = reader.localPaths;
    result.remoteFileSystems = reader.remoteFileSystems;
    // What the web page sends under a secret name is redacted from rclone's output from now on.
    knownsecrets::addFrom(parameters);
    result.body = QJsonDocument(parameters).toJson(QJsonDocument::Compact);
    return result;
}

std::optional<std::pair<QString, QString>> RcloneProxyPolicy::deletionPlace(DeletesAt where, const QByteArray &body)
{
    QString fsKey = u"fs"_s;
    QString insideKey;
    switch (where) {
    case DeletesAt::nowhere:
        return std::nullopt;
    case DeletesAt::fsAndRemote:
        insideKey = u"remote"_s;
        break;
    case DeletesAt::fs:
        break;
    case DeletesAt::destination:
        fsKey = u"dstFs"_s;
        break;
    case DeletesAt::source:
        fsKey = u"srcFs"_s;
        break;
    case DeletesAt::sourceFile:
        fsKey = u"srcFs"_s;
        insideKey = u"srcRemote"_s;
        break;
    }
    // rclone takes a missing file system as the empty text, which is its working folder.
    const QJsonObject parameters = QJsonDocument::fromJson(body).object();
    const QJsonValue fs = parameters.value(fsKey);
    const QJsonValue inside = insideKey.isEmpty() ? QJsonValue() : parameters.value(insideKey);
    if (!(fs.isString() || fs.isUndefined()) || !(inside.isString() || inside.isUndefined() || inside.isNull()))
        return std::nullopt;
    return std::make_pair(fs.toString(), inside.toString());
}

RcloneProxyPolicy::JudgedBody RcloneProxyPolicy::judgedBody(DeletesAt where, const QByteArray &body,
                                                            const QString &workingFolder, const QString &os)
{
    JudgedBody judged { body, {}, {} };
    if (!policyResolvesHere(os))
        return judged;
    QJsonObject parameters = QJsonDocument::fromJson(body).object();
    // Each file system key with the key of its path inside, or none where the call opens it as a whole.
    QList<std::pair<QString, QString>> pairs;
    switch (where) {
    case DeletesAt::nowhere:
        break;
    case DeletesAt::fsAndRemote:
        pairs.append({ u"fs"_s, u"remote"_s });
        break;
    case DeletesAt::fs:
        pairs.append({ u"fs"_s, QString() });
        break;
    case DeletesAt::destination:
        pairs.append({ u"dstFs"_s, QString() });
        break;
    case DeletesAt::source:
        pairs.append({ u"srcFs"_s, QString() });
        break;
    case DeletesAt::sourceFile:
        pairs.append({ u"srcFs"_s, u"srcRemote"_s });
        break;
    }
    // A copy or a move of one file writes over what lies where it lands.
    if (parameters.contains(u"dstRemote"_s))
        pairs.append({ u"dstFs"_s, u"dstRemote"_s });
    const bool windows = policyWindows(os);
    bool changed = false;
    for (const auto &[fsKey, insideKey] : std::as_const(pairs)) {
        const QJsonValue fsValue = parameters.value(fsKey);
        const QJsonValue insideValue = insideKey.isEmpty() ? QJsonValue() : parameters.value(insideKey);
        if (!(fsValue.isString() || fsValue.isUndefined())
            || !(insideValue.isString() || insideValue.isUndefined() || insideValue.isNull()))
            continue;
        const QString fs = fsValue.toString();
        const QString inside = insideValue.toString();
        if (ConnectionString::kindOf(fs, windows) != ConnectionString::FsKind::local)
            continue;
        if (isRelative(fs, os) && workingFolder.isEmpty())
            continue;
        const QString absolute = isRelative(fs, os) ? workingFolder + u"/"_s + fs : fs;
        const QString placed = inside.isEmpty() ? absolute : absolute + u"/"_s + inside;
        const std::optional<LocalRootAndPath> split = splitLocalRoot(placed);
        if (!split)
            continue;
        // rclone opens a file system as a whole, and the item inside it by itself.
        const JudgedPlace place = judgePlace(
            split->root, split->rest, inside.isEmpty() ? JudgedPlace::Opened::asWhole : JudgedPlace::Opened::asItem,
            windows ? PathStyle::Windows : PathStyle::Posix);
        if (place.refusal != RootRefusal::none && !insideKey.isEmpty() && fsKey == u"dstFs"_s
            && where != DeletesAt::destination) {
            // Where a file lands is no deletion place: only where it leads is sent.
            if (place.refusal == RootRefusal::unresolved) {
                judged.refusal = policyUnresolvedRefusal;
                return judged;
            }
            continue;
        }
        if (place.refusal != RootRefusal::none) {
            judged.refusal = u"Not deleting at \""_s + placed + u"\": "_s + rootRefusalReason(place.refusal);
            return judged;
        }
        if (!place.resolved)
            continue;
        judged.places.append(place);
        const QString sent = place.fsText();
        if (insideKey.isEmpty()) {
            parameters.insert(fsKey, sent);
        } else {
            // The folder that holds the item as it was resolved, and the item's own name.
            const qsizetype slash = sent.lastIndexOf(u'/');
            parameters.insert(fsKey, sent.left(slash == 0 || (slash == 2 && sent.at(1) == u':') ? slash + 1 : slash));
            parameters.insert(insideKey, sent.mid(slash + 1));
        }
        changed = true;
    }
    if (changed)
        judged.body = QJsonDocument(parameters).toJson(QJsonDocument::Compact);
    return judged;
}

QString RcloneProxyPolicy::changedRefusal(const QList<JudgedPlace> &places)
{
    for (const JudgedPlace &place : places) {
        if (!place.stillJudged())
            return u"The place \""_s + place.fsText() + u"\" changed while the call was checked; it was not sent"_s;
    }
    return {};
}

QString RcloneProxyPolicy::rootRefusal(const std::pair<QString, QString> &place, const QString &workingFolder,
                                       const QString &os, const QString &localRoot)
{
    return rootRefusal(place, workingFolder, os, localRoot, WrappedLocalPlaces {});
}

QString RcloneProxyPolicy::undescribedRefusal(const std::pair<QString, QString> &place)
{
    const QString &fs = place.first;
    const QString where = place.second.isEmpty() || fs.endsWith(u':') || fs.endsWith(u'/')
        ? QString(fs + place.second)
        : QString(fs + u"/"_s + place.second);
    return u"Not deleting at \""_s + where
        + u"\": rclone does not describe the remote, so where it leads cannot be told"_s;
}

QString RcloneProxyPolicy::unresolvedRefusal()
{
    return policyUnresolvedRefusal;
}

QString RcloneProxyPolicy::rootRefusal(const std::pair<QString, QString> &place, const QString &workingFolder,
                                       const QString &os, const QString &localRoot, const WrappedLocalPlaces &wrapped)
{
    const QString &fs = place.first;
    const QString &inside = place.second;
    const bool windows = policyWindows(os);
    QString name;
    QString path;
    switch (ConnectionString::kindOf(fs, windows)) {
    case ConnectionString::FsKind::connectionString:
        return policyOnTheFlyRefusal;
    case ConnectionString::FsKind::remote: {
        const FsAndPath split = rclonePlace(fs, windows ? PathStyle::Windows : PathStyle::Posix);
        name = split.fs;
        path = split.path;
        break;
    }
    case ConnectionString::FsKind::local: {
        if (isRelative(fs, os) && workingFolder.isEmpty())
            return u"Relative local paths are not available through the web server"_s;
        const QString absolute = isRelative(fs, os) ? workingFolder + u"/"_s + fs : fs;
        const std::optional<LocalRootAndPath> split = splitLocalRoot(absolute);
        if (!split)
            return u"Relative local paths are not available through the web server"_s;
        name = split->root;
        path = split->rest;
        break;
    }
    }
    // The shared rule follows a local place's links where rclone names places as this system does.
    const auto judged = [&inside, windows](const QString &root, QString below) {
        if (!inside.isEmpty())
            below = below.isEmpty() ? inside : QString(below + u"/"_s + inside);
        return ::rootRefusal(root, below, windows ? PathStyle::Windows : PathStyle::Posix);
    };
    RootRefusal refusal = judged(name, path);
    // A remote that stands on a local folder (an alias, a local remote) leads where that folder does.
    // So does one that wraps other places (a chunker, a crypt, a union, ...), where each of them leads.
    QStringList localRoots = wrapped.paths;
    if (!localRoot.isEmpty())
        localRoots.prepend(localRoot);
    if (refusal == RootRefusal::none && wrapped.unresolved)
        refusal = RootRefusal::unresolved;
    for (const QString &root : std::as_const(localRoots)) {
        if (refusal != RootRefusal::none)
            break;
        if (const std::optional<LocalRootAndPath> split = splitLocalRoot(root))
            refusal = judged(split->root, split->rest);
        else
            refusal = RootRefusal::unresolved;
    }
    if (refusal == RootRefusal::none)
        return {};
    const QString where = inside.isEmpty() || fs.isEmpty() || fs.endsWith(u':') || fs.endsWith(u'/')
        ? QString(fs + inside)
        : QString(fs + u"/"_s + inside);
    return u"Not deleting at \""_s + where + u"\": "_s + rootRefusalReason(refusal);
}

QString RcloneProxyPolicy::localRootOf(const QByteArray &fsinfoAnswer)
{
    const QJsonObject info = QJsonDocument::fromJson(fsinfoAnswer).object();
    if (!info.value(u"String"_s).toString().startsWith(u"Local file system at "_s))
        return {};
    QString root = info.value(u"Root"_s).toString();
    // Windows roots may come in their long form ("//?/C:/...", "//?/UNC/server/share").
    root.replace(u'\\', u'/');
    if (root.startsWith(u"//?/UNC/"_s))
        root = u"//"_s + root.mid(8);
    else if (root.startsWith(u"//?/"_s))
        root = root.mid(4);
    return root;
}

bool RcloneProxyPolicy::isRelative(const QString &path, const QString &os)
{
    if (path.startsWith(u'/'))
        return false;
    if (policyWindows(os)) {
        // "\\server\share", "\\?\C:\..." and "C:\...".
        if (path.startsWith(u'\\'))
            return false;
        if (path.size() >= 2 && path.at(0).isLetter() && path.at(1) == u':')
            return false;
    }
    return true;
}

QString RcloneProxyPolicy::refusalForLocalPaths(const QStringList &paths, const QString &workingFolder,
                                                const QStringList &protectedLocations, const QString &os, Reach reach)
{
    const Qt::CaseSensitivity cs = policyCase(os);
    // Each protected place as named and as it resolves: it may itself be reached through a link, and by
    // another name for the same object (a bind mount of its folder, a hard link to it).
    QList<ResolvedPlace> locations;
    for (const QString &location : protectedLocations) {
        if (location.trimmed().isEmpty())
            continue;
        const QString absolute = policyAbsolute(location, QString(), os);
        locations.append({ absolute, false, {} });
        const ResolvedPlace resolved = policyResolved(absolute, os);
        if (!resolved.unresolved)
            locations.append(resolved);
    }
    for (const QString &path : paths) {
        if (isRelative(path, os) && workingFolder.isEmpty())
            return u"Relative local paths are not available through the web server"_s;
        const QString absolute = policyAbsolute(path, workingFolder, os);
        const ResolvedPlace resolved = policyResolved(absolute, os);
        if (resolved.unresolved)
            return policyUnresolvedRefusal;
        const ResolvedPlace asWritten { absolute, false, {} };
        for (const ResolvedPlace &location : std::as_const(locations)) {
            if (location.holds(asWritten, cs) || location.holds(resolved, cs))
                return policyLocationRefusal;
            if (reach == Reach::placeAndBelow && (asWritten.holds(location, cs) || resolved.holds(location, cs)))
                return policyHoldsRefusal;
        }
    }
    return {};
}

QStringList RcloneProxyPolicy::protectedLocations()
{
    QStringList locations;
    locations.append(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation));
    locations.append(QFileInfo(PreferenceStore::defaultFilePath()).absolutePath());
    const QString database = QDir(currentDatabaseFolder()).filePath(Database::fileName());
    for (const QString &suffix : { QString(), u"-wal"_s, u"-shm"_s, u"-journal"_s })
        locations.append(database + suffix);
    if (const auto frontEnd = WebServer::instance().staticFilesPath())
        locations.append(*frontEnd);
    if (SettingsController::hasInstance())
        locations.append(SettingsController::instance().state().localRcloneConfigLocation);
    locations.append(qEnvironmentVariable("RCLONE_CONFIG"));
    locations.append(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + u"/rclone"_s);
    locations.append(QDir::homePath() + u"/.config/rclone"_s);
    locations.append(QDir::homePath() + u"/.rclone.conf"_s);
    locations.removeAll(QString());
    return locations;
}
