#include "util/ResolvedPlace.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <optional>

#ifndef Q_OS_WIN
#include <cerrno>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>
#endif

using namespace Qt::Literals::StringLiterals;

namespace {

// The kernel gives up after 40 links in one lookup; a longer chain is a loop.
constexpr int resolvedPlaceMaxLinks = 40;

bool resolvedPlaceIsDriveRoot(const QString &path)
{
    return path.size() == 3 && path.at(0).isLetter() && path.at(1) == u':' && path.at(2) == u'/';
}

bool resolvedPlaceHasDrive(const QString &path)
{
    return path.size() >= 2 && path.at(0).isLetter() && path.at(1) == u':';
}

#ifndef Q_OS_WIN
// procfs's magic number (linux/magic.h): what lies below a procfs depends on the process that looks.
constexpr decltype(statfs::f_type) resolvedPlaceProcMagic = 0x9fa0;

// A missing part ends the existing part of a place; any other failure leaves the place untold.
bool resolvedPlaceMissing(int error)
{
    return error == ENOENT || error == ENOTDIR;
}

enum class ResolvedPlacePart { folderOrFile, link, missing, untold };

// What the file system says of one part; for a link, what it says, as its bytes.
ResolvedPlacePart resolvedPlaceLook(const QString &path, QString *linkTarget)
{
    const QByteArray native = QFile::encodeName(path);
    struct stat info
    {
    };
    if (::lstat(native.constData(), &info) != 0)
        return resolvedPlaceMissing(errno) ? ResolvedPlacePart::missing : ResolvedPlacePart::untold;
    if (!S_ISLNK(info.st_mode))
        return ResolvedPlacePart::folderOrFile;
    QByteArray target(4096, '\0');
    const ssize_t length = ::readlink(native.constData(), target.data(), size_t(target.size()));
    if (length <= 0 || length >= target.size())
        return ResolvedPlacePart::untold;
    target.truncate(length);
    *linkTarget = QFile::decodeName(target);
    return ResolvedPlacePart::link;
}

bool resolvedPlaceOnProc(const QString &path)
{
    struct statfs info
    {
    };
    return ::statfs(QFile::encodeName(path).constData(), &info) == 0 && info.f_type == resolvedPlaceProcMagic;
}

// The identities of "/" and of each part of a link-free path, as far as it exists; none when the file
// system will not say.
std::optional<QList<FileIdentity>> resolvedPlaceIdentities(const QStringList &parts)
{
    QList<FileIdentity> identities;
    QString path = u"/"_s;
    for (qsizetype i = 0; i <= parts.size(); ++i) {
        if (i > 0)
            path += (i > 1 ? u"/"_s : QString()) + parts.at(i - 1);
        struct stat info
        {
        };
        if (::stat(QFile::encodeName(path).constData(), &info) != 0) {
            if (resolvedPlaceMissing(errno))
                break;
            return std::nullopt;
        }
        identities.append({ quint64(info.st_dev), quint64(info.st_ino) });
    }
    return identities;
}

std::optional<FileIdentity> resolvedPlaceRootIdentity()
{
    const std::optional<QList<FileIdentity>> root = resolvedPlaceIdentities({});
    if (!root || root->isEmpty())
        return std::nullopt;
    return root->first();
}
#endif

} // namespace

std::optional<FileIdentity> ResolvedPlace::identity() const
{
    if (unresolved || identities.isEmpty())
        return std::nullopt;
    const qsizetype parts = path.split(u'/', Qt::SkipEmptyParts).size();
    if (identities.size() != parts + 1)
        return std::nullopt;
    return identities.last();
}

bool ResolvedPlace::isRoot() const
{
    if (unresolved)
        return false;
    if (path == u"/"_s || resolvedPlaceIsDriveRoot(path))
        return true;
#ifndef Q_OS_WIN
    // A bind mount of "/" is the root under another name.
    if (const std::optional<FileIdentity> own = identity())
        return own == resolvedPlaceRootIdentity();
#endif
    return false;
}

bool ResolvedPlace::holds(const ResolvedPlace &inner, Qt::CaseSensitivity cs) const
{
    if (placeHolds(path, inner.path, cs))
        return true;
    const std::optional<FileIdentity> own = identity();
    return own && !inner.unresolved && inner.identities.contains(*own);
}

ResolvedPlace resolvePlace(const QString &absolutePath)
{
    QString text = absolutePath;
#ifdef Q_OS_WIN
    text.replace(u'\\', u'/');
#endif
    if (!text.startsWith(u'/') && !resolvedPlaceHasDrive(text))
        return { text, true };
    text = QDir::cleanPath(text);
    if (resolvedPlaceHasDrive(text) && text.size() == 2)
        text += u'/';
#ifdef Q_OS_WIN
    // Junctions and links are followed by the system for the longest existing part.
    QString existing = text;
    QString rest;
    while (!QFileInfo::exists(existing)) {
        const qsizetype slash = existing.lastIndexOf(u'/');
        if (slash < 0 || resolvedPlaceIsDriveRoot(existing))
            return { text, false };
        rest = existing.mid(slash) + rest;
        existing = existing.left(std::max<qsizetype>(slash, 1));
        if (resolvedPlaceHasDrive(existing) && existing.size() == 2)
            existing += u'/';
    }
    const QString canonical = QFileInfo(existing).canonicalFilePath();
    return { QDir::cleanPath(canonical.isEmpty() ? text : canonical + rest), false };
#else
    if (resolvedPlaceHasDrive(text))
        return { text, false };
    // Walk the parts as the kernel does: a link's target takes the place of the link, an absolute one from
    // the root, and ".." in a target goes up from where the link led.
    QStringList pending = text.split(u'/', Qt::SkipEmptyParts);
    QStringList reached;
    int links = 0;
    bool exists = true;
    const auto untold = [&reached, &pending] {
        return ResolvedPlace { u"/"_s + (reached + pending).join(u'/'), true };
    };
    while (!pending.isEmpty()) {
        const QString part = pending.takeFirst();
        if (part == u"."_s)
            continue;
        if (part == u".."_s) {
            if (!reached.isEmpty())
                reached.removeLast();
            continue;
        }
        // Below a procfs (the usual /proc, or one mounted anywhere else) the parts name processes.
        if (exists
            && ((reached.size() == 1 && reached.first() == u"proc"_s)
                || resolvedPlaceOnProc(u"/"_s + reached.join(u'/')))) {
            reached.append(part);
            return untold();
        }
        reached.append(part);
        if (!exists)
            continue;
        QString target;
        switch (resolvedPlaceLook(u"/"_s + reached.join(u'/'), &target)) {
        case ResolvedPlacePart::folderOrFile:
            continue;
        case ResolvedPlacePart::missing:
            // The longest existing part ends here: the rest is opened as written.
            exists = false;
            continue;
        case ResolvedPlacePart::untold:
            return untold();
        case ResolvedPlacePart::link:
            break;
        }
        if (++links > resolvedPlaceMaxLinks)
            return untold();
        reached.removeLast();
        if (target.startsWith(u'/'))
            reached.clear();
        pending = target.split(u'/', Qt::SkipEmptyParts) + pending;
    }
    const std::optional<QList<FileIdentity>> identities = resolvedPlaceIdentities(reached);
    if (!identities)
        return untold();
    return { u"/"_s + reached.join(u'/'), false, *identities };
#endif
}

bool placeHolds(const QString &outer, const QString &inner, Qt::CaseSensitivity cs)
{
    if (outer.isEmpty() || inner.isEmpty())
        return false;
    if (inner.compare(outer, cs) == 0)
        return true;
    const QString folder = outer.endsWith(u'/') ? outer : outer + u"/"_s;
    return inner.startsWith(folder, cs);
}
