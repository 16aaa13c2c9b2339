/*
 * Words what a flag or a remote given with options would do, so that a person can judge it. A
 * leading dash sends the item to reviewFlag(), which gives one sentence; anything else is parsed
 * as a connection string, which gives one part for each option, joined into one text. Both bring
 * names to one spelling and strip outer quotes from values before they compare or show them. The
 * tests run from specific to general, so their order decides the wording.
 */
#include "controller/rc/ReviewItems.h"

#include "controller/rc/RcloneFlags.h"
#include "l10n/AppLocalizations.h"
#include "util/ConnectionString.h"
#include "util/Redact.h"

#include <algorithm>

using namespace Qt::Literals::StringLiterals;

namespace {

// Brings a flag and a backend option to one form: "--Log-File" becomes "log_file". The names
// compared below must therefore be written in lower case with underscores.
QString reviewNormalName(QString name)
{
    while (name.startsWith(u'-'))
        name.remove(0, 1);
    return name.trimmed().toLower().replace(u'-', u'_');
}

// Strips one matching outer pair, so "'ssh box'" gives "ssh box"; the size test keeps a lone quote
// from counting as both ends.
QString reviewUnquoted(QString value)
{
    value = value.trimmed();
    if (value.size() >= 2 && (value.front() == u'\'' || value.front() == u'"') && value.back() == value.front())
        return value.mid(1, value.size() - 2);
    return value;
}

// An option whose value is where the backend connects: a configured remote sends its stored login there.
bool reviewIsAddressOption(const QString &name, const QString &value)
{
    static const QStringList names { u"url"_s,    u"host"_s,    u"hostname"_s, u"endpoint"_s,
                                     u"server"_s, u"address"_s, u"addr"_s,     u"domain"_s };
    static const QStringList endings { u"_url"_s, u"_host"_s, u"_endpoint"_s, u"_server"_s, u"_address"_s };
    return names.contains(name)
        || std::any_of(endings.cbegin(), endings.cend(),
                       [&name](const QString &ending) { return name.endsWith(ending); })
        || value.contains(u"://"_s);
}

// An option whose value names another file system the backend works on (alias, crypt, union, ...).
bool reviewIsFileSystemOption(const QString &name)
{
    return name == u"remote"_s || name == u"upstreams"_s;
}

// Folds from the left: three parts become both(both(a, b), c). A single part is returned as it is,
// and no parts give an empty string.
QString reviewJoined(const AppLocalizations &l10n, const QStringList &parts)
{
    QString joined;
    for (const QString &part : parts)
        joined = joined.isEmpty() ? part : l10n.reviewBoth(joined, part);
    return joined;
}

QString reviewFlag(const AppLocalizations &l10n, const QString &flag)
{
    // Only the first "=" splits, so "--log-file=a=b" keeps "a=b" as its value. A bare flag has an
    // empty value and gets the wording that names none.
    const qsizetype equals = flag.indexOf(u'=');
    const QString name = reviewNormalName(equals < 0 ? flag : flag.left(equals));
    const QString value = equals < 0 ? QString() : reviewUnquoted(flag.mid(equals + 1));
    if (ConnectionString::runsProgram(name) || name == u"metadata_mapper"_s)
        return value.isEmpty() ? l10n.reviewRunsAProgram() : l10n.reviewRunsProgram(value);
    if (name == u"config"_s)
        return value.isEmpty() ? l10n.reviewReadsAnotherConfiguration() : l10n.reviewReadsConfiguration(value);
    if (name == u"rc"_s || name.startsWith(u"rc_"_s))
        return l10n.reviewOpensServer();
    if (name == u"interactive"_s || name == u"i"_s || name == u"ask_password"_s)
        return l10n.reviewWaitsForConsole();
    static const QStringList written { u"cache_dir"_s, u"temp_dir"_s, u"log_file"_s, u"backup_dir"_s };
    // Must come before the test for names ending in "file": "log_file" and "cpuprofile" end that
    // way too, but are written, not read.
    if (written.contains(name) || name.endsWith(u"profile"_s) || name == u"dump"_s || name.startsWith(u"dump_"_s))
        return value.isEmpty() ? l10n.reviewWritesFilesElsewhere() : l10n.reviewWritesFiles(value);
    if (!value.isEmpty() && (name.endsWith(u"file"_s) || name.endsWith(u"_from"_s)))
        return l10n.reviewReadsFile(value);
    return l10n.reviewReachesOutside();
}

QString reviewConnectionString(const AppLocalizations &l10n, const QString &text)
{
    // The colon that ends a remote is added here for the parser, so the text is expected without
    // it.
    const std::optional<ConnectionString::Parsed> parsed = ConnectionString::parse(text + u":"_s);
    if (!parsed)
        return l10n.reviewNotAConfiguredRemote();
    // A leading colon marks a backend named in place, as in ":sftp,host=box"; otherwise the name
    // is that of a remote, whose stored settings the options change.
    const bool onTheFly = parsed->name.startsWith(u':');
    QStringList parts;
    if (onTheFly)
        parts << l10n.reviewOnTheFly(parsed->name.mid(1));
    else if (parsed->options.isEmpty())
        parts << l10n.reviewNotAConfiguredRemote();
    // The first matching test words the option. An address counts as a mere connection for an
    // on-the-fly backend, but as sending the stored login for a named remote. Options that match
    // no test show their name and value, with the value masked when the name is that of a secret.
    for (const ConnectionString::Option &option : parsed->options) {
        const QString name = reviewNormalName(option.name);
        const QString value = reviewUnquoted(option.value);
        if (ConnectionString::runsProgram(option.name))
            parts << (value.isEmpty() ? l10n.reviewRunsAProgram() : l10n.reviewRunsProgram(value));
        else if (reviewIsAddressOption(name, value))
            parts << (onTheFly ? l10n.reviewConnectsTo(value) : l10n.reviewSendsLogin(parsed->name, value));
        else if (name.endsWith(u"file"_s))
            parts << l10n.reviewReadsFile(value);
        else if (reviewIsFileSystemOption(name))
            parts << l10n.reviewWorksOn(value);
        else if (onTheFly)
            parts << l10n.reviewSetsOption(option.name, isSecretKey(name) ? u"***"_s : value);
        else
            parts << l10n.reviewChangesOption(option.name, parsed->name, isSecretKey(name) ? u"***"_s : value);
    }
    return reviewJoined(l10n, parts);
}

} // namespace

namespace reviewitems {

QString whatItDoes(const AppLocalizations &l10n, const QString &item)
{
    // Trimmed first, so that blanks before the dash do not turn a flag into a remote.
    const QString trimmed = item.trimmed();
    if (trimmed.startsWith(u'-'))
        return reviewFlag(l10n, trimmed);
    return reviewConnectionString(l10n, item);
}

QString line(const AppLocalizations &l10n, const QString &item)
{
    return l10n.reviewItem(item, whatItDoes(l10n, item));
}

// Gives one line for each item in the order given, duplicates included.
QStringList lines(const AppLocalizations &l10n, const QStringList &items)
{
    QStringList result;
    for (const QString &item : items)
        result << line(l10n, item);
    return result;
}

} // namespace reviewitems
