#include "util/ConnectionString.h"

#include <QRegularExpression>

#include <algorithm>

using namespace Qt::Literals::StringLiterals;

namespace {

// Nested connection strings deeper than this are read as carrying a program option: rclone has no such
// limit, and a text built to exhaust ours must not pass for harmless.
constexpr int connectionMaxDepth = 8;

bool connectionIsSeparator(QChar c)
{
    return c == u'/' || c == u'\\';
}

// The remote part of a text as rclone's parser walks it, kept as far as it gets: options read before a
// syntax error are still there, so that a text rclone might read differently from us is never passed
// over. `complete` says whether rclone accepts the remote part as written.
struct ConnectionWalk
{
    bool connectionString = false;
    bool complete = false;
    ConnectionString::Parsed parsed;
};

bool connectionIsParamChar(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') || (u >= u'0' && u <= u'9') || u == u'_' || u == u'.';
}

ConnectionWalk connectionWalk(const QString &text)
{
    ConnectionWalk walk;
    if (!text.contains(u':'))
        return walk;
    qsizetype i = text.startsWith(u':') ? 1 : 0;
    for (; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (connectionIsSeparator(c))
            return walk; // a local path (or, after a leading ":", one that rclone refuses)
        if (c == u':' || c == u',')
            break;
    }
    if (i >= text.size())
        return walk;
    walk.parsed.name = text.left(i);
    if (text.at(i) == u':') {
        walk.connectionString = text.startsWith(u':');
        walk.complete = true;
        walk.parsed.path = text.mid(i + 1);
        return walk;
    }
    walk.connectionString = true;
    bool valid = true;
    qsizetype start = i + 1;
    while (true) {
        // One option: a name, then "=" and a value, or "," or ":" for a switch set to true.
        qsizetype end = start;
        while (end < text.size() && text.at(end) != u'=' && text.at(end) != u',' && text.at(end) != u':')
            ++end;
        const QString name = text.mid(start, end - start);
        if (name.isEmpty() || !std::all_of(name.begin(), name.end(), connectionIsParamChar))
            valid = false;
        if (end >= text.size()) {
            if (!name.isEmpty())
                walk.parsed.options.append({ name, QString() });
            return walk;
        }
        QString value = u"true"_s;
        qsizetype next = end;
        if (text.at(end) == u'=') {
            qsizetype v = end + 1;
            if (v < text.size() && (text.at(v) == u'\'' || text.at(v) == u'"')) {
                const QChar quote = text.at(v);
                value.clear();
                qsizetype k = v + 1;
                bool closed = false;
                while (k < text.size()) {
                    if (text.at(k) == quote) {
                        if (k + 1 < text.size() && text.at(k + 1) == quote) {
                            value += quote;
                            k += 2;
                            continue;
                        }
                        closed = true;
                        ++k;
                        break;
                    }
                    value += text.at(k);
                    ++k;
                }
                if (!closed || k >= text.size() || (text.at(k) != u':' && text.at(k) != u',')) {
                    // Unterminated, or text after the closing quote: rclone refuses the whole text.
                    walk.parsed.options.append({ name, value });
                    return walk;
                }
                next = k;
            } else {
                qsizetype k = v;
                while (k < text.size() && text.at(k) != u':' && text.at(k) != u',')
                    ++k;
                value = text.mid(v, k - v);
                if (k >= text.size()) {
                    walk.parsed.options.append({ name, value });
                    return walk;
                }
                next = k;
            }
        }
        walk.parsed.options.append({ name, value });
        if (text.at(next) == u':') {
            walk.complete = valid;
            walk.parsed.path = text.mid(next + 1);
            return walk;
        }
        start = next + 1;
    }
}

void connectionCollect(const QString &text, int depth, QStringList &found);

// An option's value may name file systems itself: whole (an alias's "remote"), as one of a list divided
// by blanks (a union's "upstreams"), or after "=" in such an entry (a combine's "dir=remote:path"),
// quoted or not.
void connectionCollectInValue(const QString &value, int depth, QStringList &found)
{
    static const QRegularExpression blanks(u"\\s+"_s);
    QStringList candidates { value };
    for (const QString &token : value.split(blanks, Qt::SkipEmptyParts)) {
        candidates << token;
        const qsizetype equals = token.indexOf(u'=');
        if (equals >= 0)
            candidates << token.mid(equals + 1);
    }
    for (QString candidate : std::as_const(candidates)) {
        while (candidate.startsWith(u'"') || candidate.startsWith(u'\''))
            candidate.remove(0, 1);
        connectionCollect(candidate, depth + 1, found);
    }
}

void connectionCollect(const QString &text, int depth, QStringList &found)
{
    const ConnectionWalk walk = connectionWalk(text);
    if (!walk.connectionString)
        return;
    for (const ConnectionString::Option &option : walk.parsed.options) {
        if (ConnectionString::runsProgram(option.name) && !found.contains(option.name))
            found.append(option.name);
        if (depth >= connectionMaxDepth) {
            if (option.value.contains(u':') && !found.contains(option.name))
                found.append(option.name);
            continue;
        }
        connectionCollectInValue(option.value, depth, found);
    }
}

} // namespace

namespace ConnectionString {

FsKind kindOf(const QString &fs, bool windowsDrives)
{
    if (fs.startsWith(u':'))
        return FsKind::connectionString;
    for (qsizetype i = 0; i < fs.size(); ++i) {
        const QChar c = fs.at(i);
        if (connectionIsSeparator(c))
            return FsKind::local;
        if (c == u',')
            return FsKind::connectionString;
        if (c == u':')
            return i == 1 && windowsDrives && fs.at(0).isLetter() ? FsKind::local : FsKind::remote;
    }
    return FsKind::local;
}

std::optional<Parsed> parse(const QString &fs)
{
    const ConnectionWalk walk = connectionWalk(fs);
    if (!walk.connectionString || !walk.complete)
        return std::nullopt;
    return walk.parsed;
}

bool runsProgram(const QString &optionName)
{
    const QString name = optionName.trimmed().toLower().replace(u'-', u'_');
    if (!std::all_of(name.begin(), name.end(), [](QChar c) { return c.unicode() < 0x80; }))
        return true;
    return name.contains(u"command"_s) || name == u"ssh"_s;
}

QStringList programOptionsIn(const QString &text)
{
    QStringList found;
    connectionCollect(text, 0, found);
    const QString trimmed = text.trimmed();
    if (trimmed != text)
        connectionCollect(trimmed, 0, found);
    return found;
}

QStringList programOptionsIn(const QString &remote, const QString &path)
{
    QStringList found;
    const QString joined = remote + u":"_s + path;
    for (const QString &text : { remote, path, joined }) {
        for (const QString &name : programOptionsIn(text)) {
            if (!found.contains(name))
                found.append(name);
        }
    }
    return found;
}

} // namespace ConnectionString
