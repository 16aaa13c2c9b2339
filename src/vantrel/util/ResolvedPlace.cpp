#include "util/ResolvedPlace.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <optional>

#ifndef Q_OS_WIN
#include <sys/stat.h>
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
// What the link says, as its bytes; null when the place is no link (or cannot be read).
std::optional<QString> resolvedPlaceLinkTarget(const QString &path)
{
    const QByteArray native = QFile::encodeName(path);
    struct stat info
    {
    };
    if (::lstat(native.constData(), &info) != 0)
        return std::nullopt;
    if (!S_ISLNK(info.st_mode))
        return QString();
    QByteArray target(4096, '\0');
    const ssize_t length = ::readlink(native.constData(), target.data(), size_t(target.size()));
    if (length <= 0 || length >= target.size())
        return std::nullopt;
    target.truncate(length);
    return QFile::decodeName(target);
}
#endif

} // namespace

bool ResolvedPlace::isRoot() const
{
    return !unresolved && (path == u"/"_s || resolvedPlaceIsDriveRoot(path));
}

ResolvedPlace resolvePlace(const QString &absolutePath)
{
    QString text = absolutePath;
    text.replace(u'\\', u'/');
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
    while (!pending.isEmpty()) {
        const QString part = pending.takeFirst();
        if (part == u"."_s)
            continue;
        if (part == u".."_s) {
            if (!reached.isEmpty())
                reached.removeLast();
            continue;
        }
        if (reached.size() == 1 && reached.first() == u"proc"_s) {
            reached.append(part);
            reached.append(pending);
            return { u"/"_s + reached.join(u'/'), true };
        }
        reached.append(part);
        if (!exists)
            continue;
        const std::optional<QString> target = resolvedPlaceLinkTarget(u"/"_s + reached.join(u'/'));
        if (!target) {
            // The longest existing part ends here: the rest is opened as written.
            exists = false;
            continue;
        }
        if (target->isEmpty())
            continue;
        if (++links > resolvedPlaceMaxLinks)
            return { u"/"_s + (reached + pending).join(u'/'), true };
        reached.removeLast();
        if (target->startsWith(u'/'))
            reached.clear();
        pending = target->split(u'/', Qt::SkipEmptyParts) + pending;
    }
    return { u"/"_s + reached.join(u'/'), false };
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
