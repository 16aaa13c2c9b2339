/*
 * Looks for what an installed mount driver leaves on a machine: a registered service, a library or
 * folder, or a device with its helper. isDriverInstalled picks the test by the system's name,
 * compared exactly in lower case.
 */
#include "platform/MountDriver.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#ifdef Q_OS_WIN
#include <windows.h>
#endif

using namespace Qt::Literals::StringLiterals;

namespace mountdriver {

bool isDriverInstalled(const QString &os)
{
    if (os == u"windows"_s)
        return isWinFSPInstalled();
    if (os == u"macos"_s)
        return isMacFuseInstalled();
    if (os == u"linux"_s)
        return isFusePresent();
    return false;
}

bool isWinFSPInstalled()
{
#ifdef Q_OS_WIN
    HKEY key = nullptr;
    const LONG opened
        = RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"SYSTEM\\CurrentControlSet\\Services\\WinFsp.Launcher", 0, KEY_READ, &key);
    if (opened != ERROR_SUCCESS)
        return false;
    // Being able to open the key is the whole test, so the handle is closed without reading a
    // value.
    RegCloseKey(key);
    return true;
#else
    return false;
#endif
}

bool isMacFuseInstalled(const QString &libraryFolder, const QString &fuseTFolder)
{
    // Each driver is looked for on its own: FUSE-T needs no library folder, so a missing or unreadable
    // one says nothing about it.
    const QDir libraries(libraryFolder);
    if (libraries.exists() && libraries.isReadable()) {
        const QStringList entries = libraries.entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
        for (const QString &entry : entries) {
            // The version may stand between the two parts, as in libosxfuse.2.dylib.
            if (entry.contains(u"libosxfuse"_s) && entry.endsWith(u".dylib"_s))
                return true;
        }
    }
    return QFileInfo(fuseTFolder).isDir();
}

bool isFusePresent(const QString &device, const QStringList &searchPath)
{
    // Device and helper are both required, so without the device no search is made.
    if (!QFileInfo::exists(device))
        return false;
    for (const QString &helper : { u"fusermount3"_s, u"fusermount"_s }) {
        // Either helper will do.
        if (!QStandardPaths::findExecutable(helper, searchPath).isEmpty())
            return true;
    }
    return false;
}

} // namespace mountdriver
