#include "util/ConnectionString.h"

#include <QRegularExpression>

#include <algorithm>

using namespace Qt::Literals::StringLiterals;

namespace {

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
    // Where the colon that ends the remote part stands; -1 when the walk found none.
    qsizetype end = -1;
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
        walk.end = i;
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
            walk.end = next;
            return walk;
        }
        start = next + 1;
    }
}

// Whether rclone 1.60 takes the text as a configured remote's name: ASCII letters, digits, "_", "-",
// "." and blanks. Anything else before the colon is a name rclone refuses, or options.
bool connectionIsPlainName(const QString &name)
{
    if (name.isEmpty())
        return false;
    return std::all_of(name.begin(), name.end(),
                       [](QChar c) { return connectionIsParamChar(c) || c == u'-' || c == u' '; });
}

// The remote part of a connection string as written: up to the colon that ends its options, or the
// whole text when rclone's reading finds no such colon.
QString connectionRemotePart(const QString &text)
{
    const ConnectionWalk walk = connectionWalk(text);
    return walk.end >= 0 ? text.left(walk.end) : text;
}

void connectionAdd(QStringList &into, const QStringList &found)
{
    for (const QString &text : found) {
        if (!into.contains(text))
            into.append(text);
    }
}

QString connectionUnquoted(QString text)
{
    while (!text.isEmpty() && (text.front() == u'"' || text.front() == u'\''))
        text.remove(0, 1);
    while (!text.isEmpty() && (text.back() == u'"' || text.back() == u'\''))
        text.chop(1);
    return text;
}

} // namespace

namespace ConnectionString {

FsKind kindOf(const QString &fs, bool windowsDrives)
{
    // Without a colon rclone reads any text as a local path.
    if (!fs.contains(u':'))
        return FsKind::local;
    if (fs.startsWith(u':'))
        return FsKind::connectionString;
    for (qsizetype i = 0; i < fs.size(); ++i) {
        const QChar c = fs.at(i);
        if (connectionIsSeparator(c))
            return FsKind::local;
        if (c == u',')
            return FsKind::connectionString;
        if (c == u':') {
            if (i == 1 && windowsDrives && fs.at(0).isLetter())
                return FsKind::local;
            return connectionIsPlainName(fs.left(i)) ? FsKind::remote : FsKind::connectionString;
        }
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

QStringList connectionStringsIn(const QString &fs)
{
    QStringList found;
    for (const QString &text : { fs, fs.trimmed() }) {
        if (kindOf(text) == FsKind::connectionString)
            connectionAdd(found, { connectionRemotePart(text) });
    }
    return found;
}

QStringList connectionStringsIn(const QString &remote, const QString &path)
{
    QStringList found = connectionStringsIn(path);
    if (!remote.isEmpty()) {
        connectionAdd(found, connectionStringsIn(remote + u":"_s));
        connectionAdd(found, connectionStringsIn(remote + u":"_s + path));
    } else if (kindOf(path) == FsKind::remote) {
        // The runners give an empty remote's path to rclone after a colon, which makes a remote name at
        // its start a backend: "local:/x" becomes ":local:/x".
        connectionAdd(found, connectionStringsIn(u":"_s + path));
    }
    return found;
}

QStringList connectionStringsInFlag(const QString &text)
{
    static const QRegularExpression flag(u"^-*[A-Za-z0-9_.-]+="_s);
    QStringList found;
    const auto read = [&found](const QString &candidate) {
        const QString trimmed = candidate.trimmed();
        const QString unquoted = connectionUnquoted(trimmed);
        // A quoted value is read as the reader that takes its quotes away reads it.
        connectionAdd(found, connectionStringsIn(unquoted == trimmed ? candidate : unquoted));
    };
    // A flag ("-name", "name=value") is read from what follows its "="s; anything else whole too.
    if (!text.trimmed().startsWith(u'-') && !flag.match(text.trimmed()).hasMatch())
        read(text);
    for (qsizetype equals = text.indexOf(u'='); equals >= 0; equals = text.indexOf(u'=', equals + 1))
        read(text.mid(equals + 1));
    return found;
}

QStringList connectionStringsInFlags(const QString &text)
{
    static const QRegularExpression blanks(u"\\s+"_s);
    static const QRegularExpression flag(u"^-*[A-Za-z0-9_.-]+="_s);
    // The whole text may be one value with blanks in it (a flag's value); a flag list is read word by word.
    QStringList found;
    if (!text.trimmed().startsWith(u'-') && !flag.match(text.trimmed()).hasMatch())
        found = connectionStringsInFlag(text);
    for (const QString &word : text.split(blanks, Qt::SkipEmptyParts))
        connectionAdd(found, connectionStringsInFlag(word));
    return found;
}

} // namespace ConnectionString
