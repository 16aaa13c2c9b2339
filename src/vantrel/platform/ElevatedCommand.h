#pragma once

#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

// Runs a program with administrator rights through PowerShell's Start-Process -Verb RunAs and
// answers the program's own exit code; -2 when PowerShell cannot be launched or does not finish.
// The program path and its arguments reach PowerShell only as single-quoted literals, so no
// character of them is read as script.
QCoro::Task<int> runCommandAsAdminWinAsync(QString program, QStringList arguments);

namespace elevatedtools {

// The elevated run may wait for the user's consent and a download, so it gets a long limit.
inline constexpr int elevatedTimeoutMs = 15 * 60 * 1000;
inline constexpr int launchFailedCode = -2;

// A PowerShell single-quoted literal: every single quotation mark (the typographic ones included,
// which PowerShell also reads as quotes) is doubled.
QString powerShellLiteral(const QString &text);
// One argument for a Windows command line (the rules of CommandLineToArgvW), quoted only when needed.
QString windowsCommandLineArgument(const QString &argument);
// The same, always in quotes.
QString quotedWindowsCommandLineArgument(const QString &argument);
// The argument list given to "powershell".
QStringList elevatedPowerShellArguments(const QString &program, const QStringList &arguments);

} // namespace elevatedtools
