#pragma once

#include <QString>

#include <optional>

class AppLocalizations;

// rclone's refusal of its configuration file, in rclone's own words: the file it names and the reason it
// gives (rclone 1.60 ends with `Failed to load config file "<file>": <reason>` the first time something
// needs a file it cannot read, such as one with an empty section "[   ]"). Plain functions; any thread.
struct RcloneConfigRefusal
{
    QString file;
    QString reason;

    bool operator==(const RcloneConfigRefusal &) const = default;

    // The last refusal in what rclone wrote (its error output, its log, a command's output); none when it
    // wrote none. The reason is redacted.
    static std::optional<RcloneConfigRefusal> in(const QString &rcloneOutput);
    // What the user reads: the file and rclone's reason, in the interface language.
    QString text(const AppLocalizations &l10n) const;
    // The same for the application log, in English.
    QString logText() const;
};
