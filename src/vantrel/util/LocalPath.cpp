#include "util/LocalPath.h"

#include <QStringList>

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr int kMaxComponentBytes = 255;

bool isDriveLetter(QChar c)
{
    return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z');
}

bool isReservedDeviceName(const QString &name)
{
    // Windows opens a device for these names, also with any extension ("nul.txt").
    static const QStringList devices
        = { u"CON"_s,  u"PRN"_s,  u"AUX"_s,  u"NUL"_s,  u"COM1"_s, u"COM2"_s, u"COM3"_s, u"COM4"_s,
            u"COM5"_s, u"COM6"_s, u"COM7"_s, u"COM8"_s, u"COM9"_s, u"LPT1"_s, u"LPT2"_s, u"LPT3"_s,
            u"LPT4"_s, u"LPT5"_s, u"LPT6"_s, u"LPT7"_s, u"LPT8"_s, u"LPT9"_s };
    const QString stem = name.section(u'.', 0, 0).trimmed();
    return devices.contains(stem, Qt::CaseInsensitive);
}

} // namespace

std::optional<LocalRootAndPath> splitLocalRoot(const QString &path)
{
    QString text = path;
    // Only a path from a drive or from "\" is a Windows one, where "\" separates; in a POSIX path ("/...") it
    // is part of a name.
    if (text.startsWith(u'\\') || (text.size() >= 2 && isDriveLetter(text.at(0)) && text.at(1) == u':'))
        text.replace(u'\\', u'/');
    if (text.size() >= 2 && isDriveLetter(text.at(0)) && text.at(1) == u':'
        && (text.size() == 2 || text.at(2) == u'/')) {
        QString rest = text.mid(3);
        while (rest.startsWith(u'/'))
            rest.remove(0, 1);
        return LocalRootAndPath { text.left(2) + u"/"_s, rest };
    }
    if (text.startsWith(u'/')) {
        QString rest = text;
        while (rest.startsWith(u'/'))
            rest.remove(0, 1);
        return LocalRootAndPath { u"/"_s, rest };
    }
    return std::nullopt;
}

QString safePathComponent(const QString &name)
{
    QString safe;
    safe.reserve(name.size());
    for (const QChar c : name) {
        const char16_t u = c.unicode();
        const bool refused = u < 0x20 || u == 0x7f || u == u'/' || u == u'\\' || u == u':' || u == u'*' || u == u'?'
            || u == u'"' || u == u'<' || u == u'>' || u == u'|';
        safe += refused ? QChar(u'_') : c;
    }
    safe = safe.trimmed();
    while (safe.endsWith(u'.') || safe.endsWith(u' '))
        safe.chop(1);
    if (safe.isEmpty())
        return u"_"_s;
    if (isReservedDeviceName(safe))
        safe.prepend(u'_');
    // Keep the extension when the name is too long for a file system entry.
    if (safe.toUtf8().size() > kMaxComponentBytes) {
        const qsizetype dot = safe.lastIndexOf(u'.');
        QString extension = dot > 0 && safe.size() - dot <= 16 ? safe.mid(dot) : QString();
        QString stem = safe.left(safe.size() - extension.size());
        while (!stem.isEmpty() && (stem + extension).toUtf8().size() > kMaxComponentBytes) {
            stem.chop(1);
            // Never leave half of a surrogate pair behind.
            if (!stem.isEmpty() && stem.back().isHighSurrogate())
                stem.chop(1);
        }
        safe = stem + extension;
    }
    return safe;
}
