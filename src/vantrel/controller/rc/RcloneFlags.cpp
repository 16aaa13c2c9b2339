#include "controller/rc/RcloneFlags.h"

#include "l10n/AppLocalizations.h"

#include <QRegularExpression>

using namespace Qt::Literals::StringLiterals;

namespace rcloneflags {

namespace {

// rclone's flag names are exact; the other spellings are compared too, so that no variant of a name
// slips past the rules below.
QString flagsNormalName(const QString &name)
{
    return name.toLower().replace(u'_', u'-');
}

} // namespace

FlagKinds parseFlagKinds(const QString &help)
{
    // pflag's listing: "  -n, --dry-run   usage", "      --exclude stringArray   usage",
    // "  -v, --verbose count   usage", "      --name string[=\"x\"]   usage".
    static const QRegularExpression line(
        u"^\\s+(?:-[^-\\s], )?--([A-Za-z0-9][A-Za-z0-9_.-]*)(?: ([^\\s\\[]+))?(\\[=[^\\]]*\\])?(?:\\s|$)"_s);
    FlagKinds kinds;
    for (const QString &text : help.split(u'\n')) {
        const QRegularExpressionMatch match = line.match(text);
        if (!match.hasMatch())
            continue;
        const QString name = match.captured(1);
        const QString valueName = match.captured(2);
        if (match.hasCaptured(3) || valueName.isEmpty() || valueName == u"count"_s)
            kinds.standAlone.insert(name);
        else
            kinds.needValue.insert(name);
    }
    return kinds;
}

bool reachesOutside(const QString &name)
{
    static const QStringList named { u"config"_s, u"cache-dir"_s,   u"temp-dir"_s, u"log-file"_s,     u"backup-dir"_s,
                                     u"dump"_s,   u"interactive"_s, u"i"_s,        u"ask-password"_s, u"sftp-ssh"_s };
    const QString flag = flagsNormalName(name);
    // Families rather than single names: every program-running option ends in "command" (the password
    // command, a backend's server command), every remote-control server option is "rc" or begins with
    // "rc-", and every profile is written to a file.
    return named.contains(flag) || flag.endsWith(u"command"_s) || flag == u"rc"_s || flag.startsWith(u"rc-"_s)
        || flag.endsWith(u"profile"_s) || flag.startsWith(u"dump-"_s);
}

bool isUnsafeForDryRun(const QString &name)
{
    const QString flag = flagsNormalName(name);
    return flag == u"dry-run"_s || flag == u"n"_s || reachesOutside(flag);
}

std::optional<QStringList> dryRunArguments(const QStringList &positionals, const QStringList &flags,
                                           const std::optional<FlagKinds> &kinds, QString *error)
{
    static const QRegularExpression flagWord(u"^--([A-Za-z0-9][A-Za-z0-9_.-]*)(=.*)?$"_s,
                                             QRegularExpression::DotMatchesEverythingOption);
    QStringList args { u"--dry-run"_s };
    for (const QString &flag : flags) {
        const QRegularExpressionMatch match = flagWord.match(flag);
        if (!match.hasMatch()) {
            *error = AppLocalizationsFrame::of(nullptr)->dryRunNotAFlag(flag);
            return std::nullopt;
        }
        const QString name = match.captured(1);
        if (isUnsafeForDryRun(name))
            continue;
        if (match.hasCaptured(2) || (kinds && kinds->standAlone.contains(name))) {
            args << flag;
            continue;
        }
        if (kinds && kinds->needValue.contains(name)) {
            *error = AppLocalizationsFrame::of(nullptr)->dryRunFlagNeedsValue(name);
            return std::nullopt;
        }
        args << flag + u"=true"_s;
    }
    args << u"--"_s << positionals;
    return args;
}

} // namespace rcloneflags
