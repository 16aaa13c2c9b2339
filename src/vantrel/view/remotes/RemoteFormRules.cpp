/*
 * Works out what a remote's form, usage display and provider list show, from plain values and
 * without touching widgets or running rclone. Upstreams text is taken apart by parseUpstreams and
 * put together by unionUpstreamsText and combineUpstreamsText, which share one quoting rule. The
 * same parsing feeds the search for remotes named inside option values: remotesPointingAt asks
 * remotesReachedBy about each option, and two helpers that call each other walk nested connection
 * strings to a fixed depth. No results are kept between calls.
 */
#include "view/remotes/RemoteFormRules.h"

#include "model/NewRemoteProviderItem.h"
#include "util/ConnectionString.h"
#include "util/RemotePath.h"

#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr int kRemoteFormWrapWidth = 65;

bool remoteFormHasBlank(const QString &text)
{
    return std::any_of(text.cbegin(), text.cend(), [](QChar c) { return c.isSpace(); });
}

bool remoteFormIsQuoted(const QString &text)
{
    return text.size() >= 2 && text.startsWith(u'"') && text.endsWith(u'"');
}

// Quotes only text that holds a blank, and never twice: `my disk:x` becomes `"my disk:x"`, while
// `disk:x` stays as it is. Quotes inside the text are not escaped.
QString remoteFormQuoted(const QString &text)
{
    if (!remoteFormHasBlank(text) || remoteFormIsQuoted(text))
        return text;
    return u'"' + text + u'"';
}

// Nested connection strings deeper than this are not followed: rclone has no such limit, but a remote's
// option built to exhaust the walk names nothing more that matters.
constexpr int kRemoteFormReachDepth = 8;

QString remoteFormUnquoted(const QString &name)
{
    // The size check keeps a lone quote character from counting as both ends of a pair.
    if (name.size() >= 2 && (name.front() == u'"' || name.front() == u'\'') && name.back() == name.front())
        return name.mid(1, name.size() - 2);
    return name;
}

// Declared ahead because this function and remoteFormCollectInValue call each other.
void remoteFormCollectReached(const QString &text, int depth, QStringList &names);

// An option's value may name file systems whole (an alias's "remote"), as entries divided by blanks (a
// union's "upstreams", quoted or not), or after "=" in such an entry (a combine's "dir=remote:path").
void remoteFormCollectInValue(const QString &value, int depth, QStringList &names)
{
    static const QRegularExpression blanks(u"\\s+"_s);
    QStringList candidates { value };
    // Both splits are needed: parseUpstreams keeps a quoted entry with blanks whole, the plain
    // split cuts at every blank.
    candidates << remoteform::parseUpstreams(value) << value.split(blanks, Qt::SkipEmptyParts);
    // Walks a copy, since appending to the list being iterated would invalidate its iterators.
    // `docs=gdrive:Docs` adds the candidate `gdrive:Docs`; an entry that starts with "=" adds
    // nothing.
    for (const QString &candidate : QStringList(candidates)) {
        const qsizetype equals = candidate.indexOf(u'=');
        if (equals > 0)
            candidates << candidate.mid(equals + 1);
    }
    // The splits often yield the same text, and each repeat would be walked again with everything
    // nested in it.
    candidates.removeDuplicates();
    for (const QString &candidate : std::as_const(candidates))
        remoteFormCollectReached(candidate, depth, names);
}

void remoteFormCollectReached(const QString &text, int depth, QStringList &names)
{
    const QString fs = text.trimmed();
    // The one list shared by the whole recursion takes each name once, in the order found. A name
    // with a leading colon is a backend written in place, not a configured remote.
    const auto add = [&names](const QString &name) {
        const QString plain = remoteFormUnquoted(name.trimmed());
        if (!plain.isEmpty() && !plain.startsWith(u':') && !names.contains(plain))
            names << plain;
    };
    switch (ConnectionString::kindOf(fs)) {
    case ConnectionString::FsKind::local:
        return;
    case ConnectionString::FsKind::remote: {
        const qsizetype colon = fs.indexOf(u':');
        // "name://host" is a URL's scheme, not a remote.
        if (!fs.mid(colon + 1).startsWith(u"//"_s))
            add(fs.left(colon));
        return;
    }
    case ConnectionString::FsKind::connectionString:
        break;
    }
    const std::optional<ConnectionString::Parsed> parsed = ConnectionString::parse(fs);
    if (!parsed) {
        // rclone refuses the text as written; the remote it begins with still counts, so that a remote
        // that may use this one is named rather than left to break.
        static const QRegularExpression head(u"^([^,:]*)[,:]"_s);
        const QRegularExpressionMatch match = head.match(fs);
        if (match.hasMatch())
            add(match.captured(1));
        return;
    }
    // The name is added before the depth check, so at the deepest level the remote still counts
    // and only its options are left unfollowed.
    add(parsed->name);
    if (depth >= kRemoteFormReachDepth)
        return;
    for (const ConnectionString::Option &option : parsed->options)
        remoteFormCollectInValue(option.value, depth + 1, names);
}

} // namespace

namespace remoteform {

// `a=b` maps a to the fixed value b, and a bare `a` maps to a null string. An entry with more than
// one "=" adds nothing; for a repeated name the last entry wins.
QMap<QString, QString> parseNecessaryOptions(const QStringList &necessaryOptions)
{
    QMap<QString, QString> map;
    for (const QString &entry : necessaryOptions) {
        if (!entry.contains(u'=')) {
            map.insert(entry.trimmed(), QString());
            continue;
        }
        const QStringList pieces = entry.split(u'=');
        if (pieces.size() == 2)
            map.insert(pieces.at(0).trimmed(), pieces.at(1).trimmed());
    }
    return map;
}

// Needed beside parseNecessaryOptions because a QMap sorts by key and so loses the order of the
// row.
QStringList necessaryOrder(const QStringList &necessaryOptions)
{
    QStringList order;
    for (const QString &entry : necessaryOptions)
        order << entry.section(u'=', 0, 0).trimmed();
    return order;
}

// No filter or an empty one shows the option to every provider. A leading "!" negates the whole
// list: `!A,B` hides the option for both A and B. Names are compared exactly, without trimming.
bool shouldShowOption(const std::optional<QString> &filter, const QString &providerType)
{
    if (!filter || filter->isEmpty())
        return true;
    if (filter->startsWith(u'!'))
        return !filter->mid(1).split(u',').contains(providerType);
    return filter->split(u',').contains(providerType);
}

void applyProviderRow(QList<Option> &options, const RemoteProviderInfo &row)
{
    QMap<QString, QString> necessary = parseNecessaryOptions(row.necessaryOptions);
    // The placeholder gets a row with no necessary options past the early return below, so that
    // its options do become advanced.
    if (row.allOptionsAdvanced)
        necessary.insert(u"empty"_s, u"empty"_s);
    if (necessary.isEmpty())
        return;
    const QStringList order = necessaryOrder(row.necessaryOptions);
    for (Option &option : options)
        option.advanced = !necessary.contains(option.name);
    std::stable_sort(options.begin(), options.end(), [&order](const Option &a, const Option &b) {
        if (a.advanced != b.advanced)
            return !a.advanced;
        // Advanced options compare as equal, so the stable sort leaves them in the order they came
        // in.
        if (a.advanced)
            return false;
        return order.indexOf(a.name) < order.indexOf(b.name);
    });
}

// Goes by the options' flags and looks at no value: a required option counts as missing by being
// in the list. One that has a controller is passed over.
std::optional<QString> firstMissingRequired(const QList<Option> &options, const QString &providerType)
{
    for (const Option &option : options) {
        if (option.required && option.controller.isEmpty() && shouldShowOption(option.provider, providerType))
            return option.name;
    }
    return std::nullopt;
}

// An example without a provider matches none, the reverse of an empty filter in shouldShowOption.
bool exampleMatchesProvider(const Example &example, const QString &providerType)
{
    if (example.provider.trimmed().isEmpty())
        return false;
    const QStringList names = example.provider.split(u',');
    return std::any_of(names.cbegin(), names.cend(),
                       [&providerType](const QString &name) { return name.trimmed() == providerType; });
}

QString stripOuterDoubleQuotes(const QString &text)
{
    const QString trimmed = text.trimmed();
    return remoteFormIsQuoted(trimmed) ? trimmed.mid(1, trimmed.size() - 2) : trimmed;
}

QStringList parseUpstreams(const QString &text)
{
    // The quoted form is tried first, so `"a b:x" c:y` gives `a b:x` and `c:y`. Quotes protect
    // blanks only where they open the entry; an unclosed quote falls to the second form and is cut
    // at blanks.
    static const QRegularExpression entry(u"(\".*?\"|\\S+)"_s);
    QStringList entries;
    auto matches = entry.globalMatch(text.trimmed());
    while (matches.hasNext()) {
        QString match = matches.next().captured(1);
        if (match.startsWith(u'"'))
            match.remove(0, 1);
        if (match.endsWith(u'"'))
            match.chop(1);
        if (!match.isEmpty())
            entries << match;
    }
    return entries;
}

QString unionUpstreamsText(const QStringList &entries)
{
    QStringList parts;
    for (const QString &entry : entries) {
        const QString trimmed = entry.trimmed();
        if (!trimmed.isEmpty())
            parts << remoteFormQuoted(trimmed);
    }
    return parts.join(u' ');
}

// Splits at the first "=", so the remote path may hold more of them: `docs=gdrive:a=b` gives
// `docs` and `gdrive:a=b`. Without "=" both halves are null.
std::pair<QString, QString> splitCombineEntry(const QString &entry)
{
    const QString text = stripOuterDoubleQuotes(entry);
    const qsizetype at = text.indexOf(u'=');
    if (at < 0)
        return {};
    return { text.left(at), text.mid(at + 1) };
}

QString combineUpstreamsText(const QList<std::pair<QString, QString>> &pairs)
{
    QStringList parts;
    for (const auto &[dir, remote] : pairs) {
        const QString d = dir.trimmed();
        const QString r = remote.trimmed();
        if (d.isEmpty() || r.isEmpty())
            continue;
        // The whole pair is quoted, not just the path, because parseUpstreams honours only a quote
        // that opens the entry.
        parts << remoteFormQuoted(d + u'=' + r);
    }
    return parts.join(u' ');
}

// `gdrive` and `Docs` give `gdrive:Docs`; a local file system is joined to the path without a
// colon.
QString pickedFolderText(const QString &remote, const QString &path)
{
    if (isLocalFs(remote))
        return remote + path;
    return remote + u':' + path;
}

std::optional<ConsoleCommand> consoleCommand(const QString &os, const QString &rclonePath, const QString &terminal)
{
    if (rclonePath.isEmpty())
        return std::nullopt;
    if (os == u"windows"_s)
        return ConsoleCommand { rclonePath, { u"config"_s }, true };
    // Everything after "--args" is handed to Terminal rather than read by open itself.
    if (os == u"macos"_s)
        return ConsoleCommand { u"open"_s, { u"-n"_s, u"-a"_s, u"Terminal"_s, u"--args"_s, rclonePath, u"config"_s } };
    if (terminal.isEmpty())
        return std::nullopt;
    // Compares the bare file name, so a full path such as `/usr/bin/kgx` is recognised too.
    const QString base = QFileInfo(terminal).fileName();
    // These take the program and its arguments after "--"; the others after "-e".
    if (base == u"gnome-terminal"_s || base == u"kgx"_s)
        return ConsoleCommand { terminal, { u"--"_s, rclonePath, u"config"_s } };
    return ConsoleCommand { terminal, { u"-e"_s, rclonePath, u"config"_s } };
}

QStringList linuxTerminals()
{
    return { u"x-terminal-emulator"_s, u"gnome-terminal"_s, u"konsole"_s, u"xterm"_s };
}

// Reads names from the text alone; whether such a remote exists is not checked.
QStringList remotesReachedBy(const QString &value)
{
    QStringList names;
    remoteFormCollectInValue(value, 0, names);
    return names;
}

// Finds remotes whose own options name this one. If A uses B and B uses C, asking for C gives B
// but not A.
QStringList remotesPointingAt(const QList<RemoteItem> &remotes, const QString &remoteName)
{
    QStringList names;
    for (const RemoteItem &remote : remotes) {
        if (remote.remoteName == remoteName || !remote.options)
            continue;
        for (auto it = remote.options->cbegin(); it != remote.options->cend(); ++it) {
            if (it.key() == u"type"_s || it.key() == u"remoteName"_s)
                continue;
            if (remotesReachedBy(it.value().toString()).contains(remoteName)) {
                names << remote.remoteName;
                // One hit is enough; going on could list the same remote twice.
                break;
            }
        }
    }
    return names;
}

qint64 countedFree(qint64 free)
{
    return free >= 1 ? free : 0;
}

// Used 30 and free 70 give 0.3. With both at 0 the answer is 0.0 instead of a division by zero; a
// used value of -1 gives none.
std::optional<double> usageFraction(const RemoteAbout &about)
{
    if (about.used == -1)
        return std::nullopt;
    const double sum = double(about.used) + double(countedFree(about.free));
    return sum > 0 ? double(about.used) / sum : 0.0;
}

// Percentages of used, free and other together: 50, 30 and 20 of a sum of 200 would be 25, 15 and
// 10 with 100 uncounted, so shares always refer to the three parts' own sum. Unlike in
// usageFraction, a used value of -1 counts as 0.
UsageShares usageShares(const RemoteAbout &about)
{
    UsageShares shares;
    shares.hasOther = about.other != -1;
    const double used = about.used == -1 ? 0 : double(about.used);
    const double free = double(countedFree(about.free));
    const double other = shares.hasOther ? double(about.other) : 0;
    const double sum = used + free + other;
    if (sum == 0)
        return shares;
    shares.used = used * 100 / sum;
    shares.free = free * 100 / sum;
    shares.other = other * 100 / sum;
    return shares;
}

CardMetrics cardMetrics(int width)
{
    CardMetrics metrics;
    metrics.fontSize = width < 100 ? 7 : width < 170 ? 11 : width < 200 ? 13 : 14;
    // This limit is separate from the font steps: widths 150 and 165 both get font size 11, but
    // only 150 is scaled down.
    if (width < 160) {
        metrics.scale = 0.8;
        metrics.spacing = 1;
    }
    return metrics;
}

// Cuts after a fixed number of characters, even inside a word. The last piece also ends in a line
// break; empty text stays empty.
QString wrapText(const QString &text)
{
    QString wrapped;
    for (qsizetype at = 0; at < text.size(); at += kRemoteFormWrapWidth)
        wrapped += text.mid(at, kRemoteFormWrapWidth) + u'\n';
    return wrapped;
}

QList<NewRemoteProviderItem> filterProviders(const QList<NewRemoteProviderItem> &items, const QString &text)
{
    if (text.isEmpty())
        return items;
    const QString needle = text.toLower();
    QList<NewRemoteProviderItem> found;
    for (const NewRemoteProviderItem &item : items) {
        if (item.name.toLower().contains(needle) || item.providerInfo.displayName.toLower().contains(needle))
            found << item;
    }
    return found;
}

QStringList visibleTabs(const QList<NewRemoteProviderItem> &items)
{
    QStringList tabs;
    if (items.isEmpty())
        return tabs;
    tabs << u"all"_s;
    // Tabs follow this order, not that of the items, and a category without items gets none.
    const RemoteCategory order[] = { RemoteCategory::Personal, RemoteCategory::S3Compatible, RemoteCategory::Servers,
                                     RemoteCategory::Virtual, RemoteCategory::Business };
    for (RemoteCategory category : order) {
        if (std::any_of(items.cbegin(), items.cend(), [category](const NewRemoteProviderItem &item) {
                return item.providerInfo.category == category;
            }))
            tabs << remoteCategoryName(category);
    }
    return tabs;
}

} // namespace remoteform
