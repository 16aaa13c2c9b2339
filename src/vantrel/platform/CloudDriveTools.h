#pragma once

#include "platform/ToolProcess.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

// The Windows tools that tell where the cloud-drive programs keep their folders: the registry through
// "reg query" and drive labels through PowerShell. Command builders and output parsers are plain
// functions, so recorded outputs can be checked on any system; the tools run synchronously (the
// detection runs inside a listing) through a runner that tests replace.
namespace clouddrivetools {

inline constexpr int toolTimeoutMs = 10000;

// Runs a program with an argument list (never a shell) and waits at most toolTimeoutMs.
using SyncToolRunner = std::function<ToolResult(const QString &program, const QStringList &arguments)>;
ToolResult runToolSync(const QString &program, const QStringList &arguments);

// "reg" query, key, "/v", value name.
QStringList regQueryArguments(const QString &key, const QString &valueName);
// The data of the value from reg's output: the first line naming the value that splits (at runs of
// two or more white-space characters) into at least three parts gives its last part. None otherwise.
std::optional<QString> parseRegQueryValue(const QString &output, const QString &valueName);

// "powershell" -NoProfile -Command and the one-line query of the drive's volume label.
QStringList driveLabelArguments(QChar driveLetter);
// The label from a finished PowerShell run: its trimmed output when the run succeeded and said
// something; none otherwise.
std::optional<QString> parseDriveLabel(const ToolResult &result);

} // namespace clouddrivetools
