/*
 * Scans rclone's output for its refusal line and words the file and reason found there for the
 * user or the log.
 */
#include "controller/rc/RcloneConfigRefusal.h"

#include "l10n/AppLocalizations.h"
#include "util/Redact.h"

#include <QRegularExpression>

using namespace Qt::Literals::StringLiterals;

std::optional<RcloneConfigRefusal> RcloneConfigRefusal::in(const QString &rcloneOutput)
{
    // After rclone's time stamp, if any; the file name is quoted as Go quotes it.
    static const QRegularExpression line(uR"re(Failed to load config file "((?:[^"\\]|\\.)*)": ([^\r\n]*))re"_s);
    std::optional<RcloneConfigRefusal> last;
    QRegularExpressionMatchIterator matches = line.globalMatch(rcloneOutput);
    while (matches.hasNext()) {
        const QRegularExpressionMatch match = matches.next();
        QString file = match.captured(1);
        // Undoes Go's escaping of quotes and backslashes: "C:\\data\\a.conf" becomes
        // C:\data\a.conf.
        file.replace(u"\\\""_s, u"\""_s).replace(u"\\\\"_s, u"\\"_s);
        // Each match overwrites the one before, so the last refusal wins; without a match the
        // result stays empty.
        last = RcloneConfigRefusal { file, redactText(match.captured(2).trimmed()) };
    }
    return last;
}

QString RcloneConfigRefusal::text(const AppLocalizations &l10n) const
{
    return l10n.rcloneRefusedConfigFile(file, reason);
}

QString RcloneConfigRefusal::logText() const
{
    return u"rclone refused its configuration file "_s + file + u": "_s + reason;
}
